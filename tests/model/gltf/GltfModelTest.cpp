// The text is compared with jsoncpp's compact writer, deprecated in jsoncpp 1.9.5.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

#include "model/gltf/GltfModel.h"

#include "tests/model/gltf/GltfTestModels.h"
#include "tests/support/GltfCheck.h"

#include "assets/model/ModelCanvas.h"
#include "character/CharModelInstance.h"
#include "character/model/KelmXGltfExport.h"
#include "core/AttributeClass.h"
#include "model/gltf/GltfExportLayer.h"
#include "util/StringHelper.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <cmath>
#include <sys/stat.h>

using namespace KelmEngine;

namespace
{
	const Json::Value& Accessor(GltfModel& exporter, const Json::Value& index) { return exporter.GetRoot()["accessors"][index.asUInt()]; }

	/** The float values of an accessor of the exporter's current document. */
	std::vector<float> Floats(const GltfModel& exporter, const Json::Value& index)
	{
		// Reads the values the exporter holds in memory, without decoding the base64 buffer. An
		// index past the accessor list throws from at() and fails the test.
		return exporter.GetDocument()->accessors.at(index.asUInt())->bufferView->floats;
	}

	// Tells only whether the path exists, so a directory counts too.
	bool FileExists(const std::string& path)
	{
		struct stat st;
		return ::stat(path.c_str(), &st) == 0;
	}

	// One quad drawn by a single pass of six indices. The last corner lies at z = 2, so the
	// default box measures 4 by 1 by 2 and a mix-up of axes shows in the bounds.
	std::unique_ptr<CKelmXModel> Quad(float x0 = -1.f, float x1 = 3.f)
	{
		return MakeMeshModel({Vector3(x0, 0.f, 0.f), Vector3(x1, 0.f, 0.f), Vector3(x1, 1.f, 0.f), Vector3(x0, 1.f, 2.f)}, {MakePass(6)});
	}
}

// The first three views take 12, 12 and 8 bytes, so the fourth starts at 32. Its five pairs of
// floats take 40 bytes and bring the buffer to 72.
TEST(GltfModelTest, BufferViewsAreAlignedAndPlacedInOrder)
{
	GltfModel exporter;
	exporter.Init();
	exporter.ExportBufferView(1, VEC3, FLOAT, ARRAY_BUFFER);
	exporter.ExportBufferView(3, SCALAR, UNSIGNED_INT, ELEMENT_ARRAY_BUFFER);
	exporter.ExportBufferView(2, VEC4, UNSIGNED_BYTE, ARRAY_BUFFER);
	auto fourth = exporter.ExportBufferView(5, VEC2, FLOAT, NONE_TARGET);
	EXPECT_EQ(fourth->byteOffset, 32u);
	EXPECT_EQ(fourth->padding, 0u);
	EXPECT_EQ(exporter.GetDocument()->buffers[0]->byteLength, 72u);

	// A float view after an odd byte count is aligned to its component size.
	auto bytes = exporter.ExportBufferView(1, SCALAR, UNSIGNED_BYTE, NONE_TARGET);
	// The single byte before it ends at 73, and a float must start at a multiple of 4, so 3 bytes
	// of padding move this view to 76.
	auto floats = exporter.ExportBufferView(1, SCALAR, FLOAT, NONE_TARGET);
	EXPECT_EQ(bytes->byteOffset, 72u);
	EXPECT_EQ(floats->padding, 3u);
	EXPECT_EQ(floats->byteOffset, 76u);

	// The cast makes a type value the exporter has no name for. It must give no bounds, a zero
	// stride and an empty name instead of reading past a table.
	auto odd = exporter.ExportAccessor(2, (GLTFType)9, FLOAT, NONE_TARGET);
	EXPECT_TRUE(odd->max.empty());
	EXPECT_EQ(odd->bufferView->byteStride, 0u);
	EXPECT_STREQ(GltfTypeName((GLTFType)9), "");
}

// The exporter moves the positions so that their lowest corner becomes the origin. Here the lowest
// x is -1, so x values of -1 and 3 become 0 and 4, while y and z already start at 0.
TEST(GltfModelTest, PositionsAreRebasedAndAttributesWritten)
{
	auto model = Quad();
	GltfModel exporter;
	// An empty path builds the whole document but writes no file, which is how most tests here
	// look at the JSON.
	exporter.Export(model.get(), "");
	const Json::Value& root = exporter.GetRoot();
	const Json::Value& primitive = root["meshes"][0]["primitives"][0];
	const Json::Value& position = Accessor(exporter, primitive["attributes"]["POSITION"]);
	EXPECT_EQ(position["min"], JsonArray({0.0, 0.0, 0.0}));
	EXPECT_DOUBLE_EQ(position["max"][0].asDouble(), 4.0);
	EXPECT_DOUBLE_EQ(position["max"][1].asDouble(), 1.0);
	EXPECT_DOUBLE_EQ(position["max"][2].asDouble(), 2.0);
	const std::vector<float> p = Floats(exporter, primitive["attributes"]["POSITION"]);
	EXPECT_EQ(p, (std::vector<float>{0, 0, 0, 4, 0, 0, 4, 1, 0, 0, 1, 2}));
	// Normals and texture coordinates are not moved.
	EXPECT_EQ(Floats(exporter, primitive["attributes"]["TEXCOORD_0"]), (std::vector<float>{-1, 0, 3, 0, 3, 1, -1, 1}));
	// The quad has no colours, bones or animations, and the matching keys must be missing
	// altogether, not present and empty.
	EXPECT_FALSE(primitive["attributes"].isMember("COLOR_0"));
	EXPECT_FALSE(primitive["attributes"].isMember("JOINTS_0"));
	EXPECT_FALSE(root.isMember("skins"));
	EXPECT_FALSE(root.isMember("animations"));
	EXPECT_EQ(primitive["mode"].asInt(), 4);
}

TEST(GltfModelTest, IndicesAddTheGeosetBaseAndBoundsAreIntegers)
{
	auto model = Quad();
	// The vertex start is added to each stored index, so 0, 1, 2, 0, 2, 3 become 100, 101, 102,
	// 100, 102, 103. The result isn't checked against the vertex count: the model has only four
	// vertices.
	model->geosets[0].SetVertexStart(100);
	GltfModel exporter;
	exporter.Init();
	auto indices = exporter.ExportIndices(model.get(), model->passes[0]);
	EXPECT_EQ(indices->bufferView->uints, (std::vector<uint32_t>{100, 101, 102, 100, 102, 103}));
	const Json::Value json = exporter.ExportJsonAccessor(indices);
	// Index bounds must be JSON integers, where position bounds are floats. Going through a float
	// would also lose precision for indices above 2^24.
	EXPECT_TRUE(json["max"][0].isUInt());
	EXPECT_EQ(json["max"][0].asUInt(), 103u);
	EXPECT_EQ(json["min"][0].asUInt(), 100u);
	EXPECT_EQ(json["componentType"].asInt(), 5125);

	// A pass reaching past the index list keeps only the indices that exist.
	ModelRenderPass beyond = MakePass(30);
	// Of the six indices in the list, a start of 3 leaves three, although the pass asks for 30.
	beyond.SetStartIndex(3);
	EXPECT_EQ(exporter.ExportIndices(model.get(), beyond)->count, 3u);
}

TEST(GltfModelTest, EmptyModelWritesZeroBoundsAndEmptyBuffer)
{
	// With no vertices and no indices, a running minimum and maximum is never updated and would
	// keep its starting values. The bounds have to be written as zeros instead.
	auto model = MakeMeshModel({}, {MakePass(0)});
	GltfModel exporter;
	exporter.Export(model.get(), "");
	const Json::Value& root = exporter.GetRoot();
	ASSERT_EQ(root["accessors"].size(), 4u);
	for (const Json::Value& accessor : root["accessors"])
	{
		EXPECT_EQ(accessor["count"].asUInt(), 0u);
		for (const char* key : {"max", "min"})
			for (const Json::Value& bound : accessor[key])
				EXPECT_EQ(bound.asDouble(), 0.0) << key;
	}
	for (const Json::Value& view : root["bufferViews"])
		EXPECT_EQ(view["byteLength"].asUInt(), 0u);
	EXPECT_EQ(root["buffers"][0]["byteLength"].asUInt(), 0u);
	EXPECT_EQ(root["buffers"][0]["uri"].asString(), "data:application/octet-stream;base64,");
	// The JSON writer prints an infinite number as 1e+9999, so finding this text would mean that
	// an untouched bound reached the file.
	EXPECT_EQ(exporter.ToJsonText().find("e+9999"), std::string::npos);
}

TEST(GltfModelTest, WeightsAreNormalisedPerVertexAndJointsKept)
{
	struct Case
	{
		uint8_t weights[4];
		float expected[4];
	};
	const Case cases[] = {
		{{255, 0, 0, 0}, {1.f, 0.f, 0.f, 0.f}},
		{{127, 127, 0, 0}, {0.5f, 0.5f, 0.f, 0.f}},
		{{0, 0, 0, 0}, {1.f, 0.f, 0.f, 0.f}},
		{{100, 50, 25, 25}, {0.5f, 0.25f, 0.125f, 0.125f}},
	};
	auto model = MakeTwoBoneModel();
	for (size_t i = 0; i < 4; ++i)
	{
		std::memcpy(model->vertices[i].weights, cases[i].weights, 4);
		// Bone 1 stands before bone 0, so a writer that sorted the joints would fail the check at
		// the end.
		model->vertices[i].bones[0] = 1;
		model->vertices[i].bones[1] = 0;
	}
	GltfModel exporter;
	exporter.Init();
	const std::vector<float> weights = exporter.ExportWeights(model.get())->bufferView->floats;
	for (size_t i = 0; i < 4; ++i)
	{
		float sum = 0.f;
		for (size_t k = 0; k < 4; ++k)
		{
			EXPECT_FLOAT_EQ(weights[i * 4 + k], cases[i].expected[k]) << i << "," << k;
			sum += weights[i * 4 + k];
		}
		EXPECT_NEAR(sum, 1.f, 1e-6f);
	}
	// Joints are written as bytes in the vertex's own slot order, so that they still pair with the
	// weights at the same positions.
	auto joints = exporter.ExportJoints(model.get());
	EXPECT_EQ(joints->componentType, UNSIGNED_BYTE);
	EXPECT_EQ(joints->bufferView->bytes[0], 1u);
	EXPECT_EQ(joints->bufferView->bytes[1], 0u);
}

TEST(GltfModelTest, SoftwareSkinnedModelIsPosedOnlyWithoutAnimation)
{
	auto model = MakeTwoBoneModel();
	for (Bone& bone : model->bones)
	{
		bone.finalMatrix = Matrix4::IDENTITY;
		bone.finalMatrix.setScale(Vector3(2.f, 2.f, 2.f));
		// Deliberately different from finalMatrix: it turns the x axis into the y axis without
		// scaling. A normal of (1, 0, 0) therefore comes out as (0, 1, 0), which shows that
		// normals use this matrix and positions use the other.
		bone.finalRotMatrix = Matrix4(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
	}
	model->vertices[0].normal = Vector3(1.f, 0.f, 0.f);
	// The second weight byte 0 stops the sum even when the third is set.
	model->vertices[0].weights[2] = 200;
	model->vertices[0].bones[2] = 1;
	ASSERT_EQ(model->GetRenderMethod(), CKelmXModel::SOFT_ANIM);

	GltfModel exporter;
	exporter.Init();
	// With animation export off the file can't pose the model itself, so the current pose is baked
	// into the vertices: the scale of 2 takes the largest x from 2 to 4.
	exporter.SetExportAnimation(false);
	auto posed = exporter.ExportVertices(model.get());
	EXPECT_NEAR(posed->max[0], 4.f, 1e-5f);
	auto normals = exporter.ExportNormals(model.get());
	EXPECT_NEAR(normals->bufferView->floats[0], 0.f, 1e-6f);
	EXPECT_NEAR(normals->bufferView->floats[1], 1.f, 1e-5f);

	// Init also turns animation export back on. The bones are unchanged, so the stored positions
	// and normals that follow come from that setting alone.
	exporter.Init();
	auto stored = exporter.ExportVertices(model.get());
	EXPECT_FLOAT_EQ(stored->max[0], 2.f);
	EXPECT_FLOAT_EQ(exporter.ExportNormals(model.get())->bufferView->floats[0], 1.f);
}

// Moving the positions to the origin has to be undone before a bone's own offset applies, or the
// skinned mesh would be displaced. Each inverse bind matrix therefore starts by adding the removed
// corner back.
TEST(GltfModelTest, InverseBindMatricesFollowTheRebasedPositions)
{
	auto model = MakeTwoBoneModel();
	for (ModelVertex& v : model->vertices)
		v.pos += Vector3(-1.f, -2.f, -3.f);
	// With the corner at (-1, -2, -3), bone 0 gets just that as its translation, and bone 1 gets
	// (5 - 1, -2, -3) = (4, -2, -3).
	model->bones[1].offsetMatrix.setTrans(Vector3(5.f, 0.f, 0.f));
	GltfModel exporter;
	exporter.Export(model.get(), "");
	const Json::Value& skin = exporter.GetRoot()["skins"][0];
	const std::vector<float> m = Floats(exporter, skin["inverseBindMatrices"]);
	// Two matrices of 16 floats, one per bone. The translation is in elements 12 to 15 of each,
	// which is why the checks read 12 to 16 and 28 to 32.
	ASSERT_EQ(m.size(), 32u);
	EXPECT_EQ(std::vector<float>(m.begin() + 12, m.begin() + 16), (std::vector<float>{-1, -2, -3, 1}));
	EXPECT_EQ(std::vector<float>(m.begin() + 28, m.begin() + 32), (std::vector<float>{4, -2, -3, 1}));
	EXPECT_EQ(m[0], 1.f);
}

TEST(GltfModelTest, JsonWriterLayout)
{
	auto model = Quad();
	GltfModel exporter;
	exporter.Export(model.get(), "");
	const Json::Value& root = exporter.GetRoot();
	const std::string text = exporter.ToJsonText();
	ASSERT_FALSE(text.empty());
	EXPECT_EQ(text.back(), '\n');
	// The first newline is also the last character, so the whole document is one line.
	EXPECT_EQ(text.find('\n'), text.size() - 1);
	// Keys are in byte order, where a capital V comes before a small s. The colon in the search
	// below keeps "scene" from being confused with a value.
	EXPECT_LT(text.find("\"bufferViews\""), text.find("\"buffers\""));
	EXPECT_LT(text.find("\"scene\":"), text.find("\"scenes\""));
	EXPECT_EQ(root["asset"]["generator"].asString(), "KelmEngine");
	EXPECT_EQ(root["asset"]["version"].asString(), "2.0");
	EXPECT_EQ(root["scene"].asInt(), 0);
	for (const Json::Value& view : root["bufferViews"])
	{
		// A view without a target reads as 0 here. This model has neither skin nor animation, so
		// every view must have a target, and only the vertex views have a stride.
		const int target = view.get("target", 0).asInt();
		EXPECT_EQ(view.isMember("byteStride"), target == ARRAY_BUFFER);
		EXPECT_NE(target, 0);
	}
	// The buffer is exactly the views' bytes.
	const std::string uri = root["buffers"][0]["uri"].asString();
	const std::string prefix = "data:application/octet-stream;base64,";
	ASSERT_EQ(uri.compare(0, prefix.size(), prefix), 0);
	// Decoding the URI and comparing it with both byteLength and the exporter's bytes catches
	// wrong padding as well as wrong base64.
	const std::string bytes = StringHelper::unbase64(uri.substr(prefix.size()));
	EXPECT_EQ(bytes.size(), root["buffers"][0]["byteLength"].asUInt());
	EXPECT_EQ(bytes, exporter.GetBufferBytes());

	// The buffer's URI is put into the text verbatim: the same text as the compact writer's.
	EXPECT_EQ(text, Json::FastWriter().write(root));

	// Animation data views have no target and no stride.
	GltfModel animated;
	auto skinned = MakeTwoBoneModel();
	animated.Export(skinned.get(), "");
	// Makes sure the loop met at least one view without a target. Otherwise its check could pass
	// without running.
	bool sawUntargeted = false;
	for (const Json::Value& view : animated.GetRoot()["bufferViews"])
		if (!view.isMember("target"))
		{
			sawUntargeted = true;
			EXPECT_FALSE(view.isMember("byteStride"));
		}
	EXPECT_TRUE(sawUntargeted);
}

TEST(GltfModelTest, FileIsOneLineWithKeysInByteOrder)
{
	const KelmTest::TempDir folder;
	auto model = MakeTwoBoneModel();
	const std::string path = folder.file("deep/er/two.gltf");
	ASSERT_TRUE(GltfModel().Export(model.get(), path));
	const std::string text = KelmTest::ReadFile(path);
	EXPECT_EQ(text.find('\n'), text.size() - 1);
	// Python walks every object in file order and refuses non-JSON numbers.
	const KelmTest::CommandResult check = KelmTest::runCommand(
		"/usr/bin/python3 -c 'import json,sys\n"
		"def pairs(p):\n"
		"    keys=[k for k,_ in p]\n"
		"    assert keys==sorted(keys,key=lambda k:k.encode()), keys\n"
		"    return dict(p)\n"
		"def bad(c): raise ValueError(c)\n"
		"json.load(open(sys.argv[1]),object_pairs_hook=pairs,parse_constant=bad)\n"
		"print(\"ok\")' '" + path + "' 2>&1");
	// The command sends Python's errors into the same output, so a failed run prints its traceback
	// here, along with the keys that were out of order.
	EXPECT_EQ(check.output, "ok\n");
}

// Of the six passes, the third names geoset -1 and the fourth the hidden geoset 1, and both are
// dropped. Materials 0 to 3 therefore belong to passes 0, 1, 4 and 5.
TEST(GltfModelTest, PassesMaterialsAndSamplers)
{
	const KelmTest::TempDir folder;
	auto model = MakeMeshModel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)},
		{MakePass(6, 0, ModelRenderPass::RS_CULL_BACK), MakePass(6, 0, 0), MakePass(6, 0, 0, -1), MakePass(6, 0, 0, 1),
			MakePass(3, 5, 0), MakePass(3, 1, 0)});
	// A copy of the first geoset under index 1, which the next line hides. The fourth pass points
	// at it, so that pass is dropped because of visibility and not because of a bad index.
	model->geosets.push_back(model->geosets[0]);
	model->showGeosets = {true, false};
	model->AddTexture(HeldTexture("a.png", EncodedImage(folder, "a.png")).get());
	model->AddTexture(nullptr);
	GltfModel exporter;
	exporter.Export(model.get(), "");
	const Json::Value& root = exporter.GetRoot();
	// geoset -1 and the hidden geoset give no primitive.
	const Json::Value& primitives = root["meshes"][0]["primitives"];
	ASSERT_EQ(primitives.size(), 4u);
	const Json::Value& materials = root["materials"];
	ASSERT_EQ(materials.size(), 4u);
	// The first pass culls back faces and becomes single sided. The second is the same except for
	// that flag and becomes double sided.
	EXPECT_FALSE(materials[0]["doubleSided"].asBool());
	EXPECT_TRUE(materials[1]["doubleSided"].asBool());
	// One slot used twice: two images, samplers and textures.
	ASSERT_EQ(root["images"].size(), 2u);
	EXPECT_EQ(root["images"][0]["uri"].asString(), "image_0.png");
	// Image names count uses, not texture slots: the first two passes both use slot 0 and still
	// get image_0 and image_1.
	EXPECT_EQ(root["images"][1]["uri"].asString(), "image_1.png");
	ASSERT_EQ(root["textures"].size(), 2u);
	EXPECT_EQ(root["textures"][1]["source"].asInt(), 1);
	EXPECT_EQ(root["textures"][1]["sampler"].asInt(), 1);
	EXPECT_EQ(materials[1]["pbrMetallicRoughness"]["baseColorTexture"]["index"].asInt(), 1);
	const Json::Value& sampler = root["samplers"][0];
	EXPECT_EQ(sampler["magFilter"].asInt(), 9729);
	EXPECT_EQ(sampler["minFilter"].asInt(), 9986);
	EXPECT_EQ(sampler["wrapS"].asInt(), 10497);
	EXPECT_EQ(sampler["wrapT"].asInt(), 10497);
	// A slot past the texture count, and an empty slot, give no texture.
	EXPECT_FALSE(materials[2]["pbrMetallicRoughness"].isMember("baseColorTexture"));
	EXPECT_FALSE(materials[3]["pbrMetallicRoughness"].isMember("baseColorTexture"));
	EXPECT_EQ(materials[0]["alphaMode"].asString(), "MASK");
	EXPECT_DOUBLE_EQ(materials[0]["alphaCutoff"].asDouble(), 0.5);
	EXPECT_DOUBLE_EQ(materials[0]["pbrMetallicRoughness"]["roughnessFactor"].asDouble(), 1.0);

	// All passes skipped: an empty primitive list and no materials.
	model->showGeosets = {false, false};
	// The same exporter is used again, so this also shows that Export starts a new document and
	// keeps nothing from the first. The root is fetched afresh because the references above belong
	// to the earlier document.
	exporter.Export(model.get(), "");
	EXPECT_EQ(exporter.GetRoot()["meshes"][0]["primitives"].size(), 0u);
	EXPECT_FALSE(exporter.GetRoot().isMember("materials"));
}

TEST(GltfModelTest, BlockModelsCarryColoursWithoutMaterial)
{
	auto model = Quad(0.f, 1.f);
	KelmXHeaderDef header = KelmXHeaderDef::Default();
	// The header type is what makes GetRenderMethod report a block model, as the assertion below
	// confirms before anything is exported.
	header.type = 4;
	model->SetHeader(header);
	ASSERT_EQ(model->GetRenderMethod(), CKelmXModel::BMAX_MODEL);
	GltfModel exporter;
	exporter.Export(model.get(), "");
	const Json::Value& primitive = exporter.GetRoot()["meshes"][0]["primitives"][0];
	EXPECT_FALSE(primitive.isMember("material"));
	const std::vector<float> colours = Floats(exporter, primitive["attributes"]["COLOR_0"]);
	// Byte colours are scaled to the range 0 to 1: 0x33 is 51, and 51 / 255 is 0.2. 0x99 is 153,
	// which gives 0.6.
	EXPECT_FLOAT_EQ(colours[0], 0x33 / 255.f);
	EXPECT_FLOAT_EQ(colours[2], 0x99 / 255.f);
	EXPECT_TRUE(primitive["attributes"].isMember("COLOR_1"));
	EXPECT_FALSE(exporter.GetRoot().isMember("materials"));
}

// Each pass uses its own slot, so image n belongs to slot n. Slot 0 holds PNG bytes in memory,
// slot 1 a JPEG file, slot 2 a texture that can't be found, and slot 3 a replaceable texture.
TEST(GltfModelTest, ImagesAreWrittenBesideTheFile)
{
	const KelmTest::TempDir folder;
	const std::string png = EncodedImage(folder, "skin.png");
	const std::string jpg = EncodedImage(folder, "skin.jpg", 8, 8);
	ASSERT_FALSE(jpg.empty());
	auto model = MakeMeshModel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0)}, {MakePass(3, 0), MakePass(3, 1), MakePass(3, 2), MakePass(3, 3)});
	model->AddTexture(HeldTexture("embedded.png", png).get());
	ref_ptr<TextureEntity> fromFile(new TextureEntity(folder.file("skin.jpg")));
	model->AddTexture(fromFile.get());
	ref_ptr<TextureEntity> nothing(new TextureEntity("missing/none.png"));
	model->AddTexture(nothing.get());
	// A replaceable slot takes the model's replacement texture.
	model->AddTexture(nothing.get());
	// Slot 3 is mapped to replacement 7, whose texture is used in place of the missing one just
	// added to that slot.
	model->specialTextures[3] = 7;
	model->replaceTextures[7] = HeldTexture("replacement.png", png);

	const std::string path = folder.file("out/hero.gltf");
	ASSERT_TRUE(GltfModel().Export(model.get(), path));
	// PNG data already in memory is written byte for byte, not decoded and encoded again.
	EXPECT_EQ(KelmTest::ReadFile(folder.file("out/image_0.png")), png);
	// The source is a JPEG, so a PNG here shows that the image was converted and not just copied
	// under a new name.
	EXPECT_TRUE(IsPngFile(folder.file("out/image_1.png")));
	// An image that can't be loaded leaves no file, but it keeps its number, so the next one is
	// still image_3.
	EXPECT_FALSE(FileExists(folder.file("out/image_2.png")));
	EXPECT_EQ(KelmTest::ReadFile(folder.file("out/image_3.png")), png);

	// An empty path writes neither the file nor images.
	::remove("image_0.png");
	GltfModel exporter;
	// Export returns false because no file was written, yet the document is complete and lists all
	// four images. Their names are relative, so a stray write would land in the working directory,
	// where the checks below look.
	EXPECT_FALSE(exporter.Export(model.get(), ""));
	EXPECT_EQ(exporter.GetRoot()["images"].size(), 4u);
	EXPECT_FALSE(FileExists("image_0.png"));
	EXPECT_FALSE(FileExists(".temp.gltf"));
}

TEST(GltfModelTest, FailedWriteIsReported)
{
	const KelmTest::TempDir folder;
	KelmTest::WriteFile(folder.file("plain"), "x");
	auto model = Quad();
	// "plain" is a regular file, so it can't serve as a directory and the write must fail. The
	// failure has to come back as false, with no file left behind.
	EXPECT_FALSE(GltfModel().Export(model.get(), folder.file("plain/x.gltf")));
	EXPECT_FALSE(FileExists(folder.file("plain/x.gltf")));
	// The cast chooses the overload for a single model, since a bare nullptr doesn't say which
	// kind of object is meant.
	EXPECT_FALSE(GltfModel().Export((CKelmXModel*)nullptr, folder.file("none.gltf")));
	EXPECT_FALSE(FileExists(folder.file("none.gltf")));

	// Through the character layer's hook, once the exporter is registered.
	SetKelmXGltfWriter(nullptr);
	EXPECT_FALSE(SaveKelmXModelToGltf(model.get(), folder.file("hook.gltf").c_str()));
	RegisterGltfExportLayer();
	EXPECT_TRUE(SaveKelmXModelToGltf(model.get(), folder.file("hook.gltf").c_str()));
	EXPECT_TRUE(FileExists(folder.file("hook.gltf")));
	// The model's "SaveToGltf" field writes through the same hook; an empty name writes nothing.
	CAttributeField* field = model->GetAttributeClass()->GetField("SaveToGltf");
	ASSERT_NE(nullptr, field);
	// Setting the field runs the export at once, with the value as the file name. The file on disk
	// is the evidence, as the result isn't returned here.
	field->Set<const char*>(model.get(), folder.file("field.gltf").c_str());
	EXPECT_TRUE(FileExists(folder.file("field.gltf")));
	EXPECT_FALSE(model->SaveToGltf(""));
	// Takes the writer out again, so later tests don't find one they didn't register. The model's
	// own SaveToGltf must then fail like the first call through the hook did.
	UnregisterGltfExportLayer();
	EXPECT_FALSE(model->SaveToGltf(folder.file("unregistered.gltf")));
	EXPECT_FALSE(FileExists(folder.file("unregistered.gltf")));
}
