/*
 * Exports small models built in memory and checks the JSON and the buffer floats that the exporter
 * still holds afterwards. The skin tests fill bone tracks by hand and follow the keys into
 * samplers, channels and joints. The scene tests hang attachments on a canvas or a character
 * instance, or build a model from block text, and also check that a refused export leaves no file
 * behind. The static export functions share the exporter behind GetInstance, so its document is
 * read right after the call that filled it.
 */
#include "model/gltf/GltfModel.h"

#include "tests/model/gltf/GltfTestModels.h"

#include "assets/model/ModelCanvas.h"
#include "character/CharModelInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

using namespace KelmEngine;

namespace
{
	// Returns a copy, so the floats outlive the next export. It takes the whole buffer view, which
	// equals the accessor's data only when the accessor has that view to itself. An index outside
	// the list throws through at().
	std::vector<float> AccessorFloats(const GltfModel& exporter, const Json::Value& index)
	{
		return exporter.GetDocument()->accessors.at(index.asUInt())->bufferView->floats;
	}

	/** A model with one bone and one animation; the test fills the bone's tracks. */
	std::unique_ptr<CKelmXModel> OneBoneModel(uint32_t start = 0)
	{
		auto model = MakeTwoBoneModel();
		model->bones.resize(1);
		// A fresh bone drops the tracks and flags of the two-bone model, so only what a test sets
		// can reach the file.
		model->bones[0] = Bone();
		// Bone 1 no longer exists, so no vertex may still name it in its first slot.
		for (ModelVertex& v : model->vertices)
			v.bones[0] = 0;
		model->anims[0].animID = 0;
		model->anims[0].timeStart = start;
		model->anims[0].timeEnd = start + 3000;
		return model;
	}

	// Fills twelve keys, 0 to 11, at multiples of step and all with the same value, then gives
	// animation 0 the keys first to last. Both ends count: 0 to 9 is ten keys.
	template <class T>
	void SetTrack(Animated<T>& track, uint32_t first, uint32_t last, int step, const T& value)
	{
		track.isUsed = true;
		track.keyTimes.clear();
		track.keyValues.clear();
		for (uint32_t k = 0; k <= 11; ++k)
		{
			track.keyTimes.push_back((int)k * step);
			track.keyValues.push_back(value);
		}
		track.animRanges = {AnimRange(first, last)};
	}
}

// The three tracks of a bone share one list of key times. The cases expect it to come from the
// track with the most keys in range, and on a tie from translation before rotation before scale.
// In the second case translation has 3 keys and rotation and scale have 10 each, so the rotation's
// times are written.
TEST(GltfSkinTest, KeyRangeAndKeySourceChoice)
{
	struct Case
	{
		// First and last key of the translation, rotation and scale range.
		uint32_t t[2], r[2], s[2];
		uint32_t keys;
		int step; // of the track whose times are written
	};
	// Times: translation steps 100 ms, rotation 110 ms, scale 120 ms.
	const Case cases[] = {
		{{0, 9}, {0, 9}, {0, 0}, 10, 100},
		{{0, 2}, {0, 9}, {0, 9}, 10, 110},
		{{0, 11}, {0, 2}, {0, 2}, 12, 100},
		{{0, 9}, {0, 9}, {0, 9}, 10, 100},
	};
	for (const Case& c : cases)
	{
		auto model = OneBoneModel();
		Bone& bone = model->bones[0];
		SetTrack(bone.trans, c.t[0], c.t[1], 100, Vector3(1.f, 2.f, 3.f));
		SetTrack(bone.rot, c.r[0], c.r[1], 110, Quaternion::IDENTITY);
		SetTrack(bone.scale, c.s[0], c.s[1], 120, Vector3(1.f, 1.f, 1.f));
		GltfModel exporter;
		exporter.Export(model.get(), "");
		const Json::Value& animation = exporter.GetRoot()["animations"][0];
		ASSERT_EQ(animation["samplers"].size(), 3u);
		const Json::Value& input = animation["samplers"][0]["input"];
		const std::vector<float> times = AccessorFloats(exporter, input);
		ASSERT_EQ(times.size(), c.keys) << c.t[1] << "," << c.r[1];
		// Track times are milliseconds and glTF times are seconds: a step of 110 gives 0.11 for
		// key 1. The different steps tell which track the times came from.
		EXPECT_FLOAT_EQ(times[1], c.step / 1000.f) << c.t[1] << "," << c.r[1];
		for (int j = 0; j < 3; ++j)
		{
			EXPECT_EQ(animation["samplers"][j]["input"], input);
			EXPECT_EQ(animation["samplers"][j]["interpolation"].asString(), "LINEAR");
			EXPECT_EQ(animation["channels"][j]["sampler"].asInt(), j);
			// Shorter tracks are filled up to the shared count: in the first case the scale has
			// one key in range but still writes ten values.
			EXPECT_EQ(exporter.GetRoot()["accessors"][animation["samplers"][j]["output"].asUInt()]["count"].asUInt(), c.keys);
		}
		EXPECT_EQ(animation["channels"][1]["target"]["path"].asString(), "rotation");
	}
}

TEST(GltfSkinTest, KeyTimesValuesAndTheStartKey)
{
	auto model = OneBoneModel(500);
	Bone& bone = model->bones[0];
	bone.trans.isUsed = true;
	bone.trans.keyTimes = {0, 1000, 2000};
	bone.trans.keyValues = {Vector3(0.f, 0.f, 0.f), Vector3(2.f, 0.f, 0.f), Vector3(4.f, 0.f, 0.f)};
	bone.trans.animRanges = {AnimRange(0, 2)};
	bone.rot.isUsed = true;
	bone.rot.keyTimes = {0};
	bone.rot.keyValues = {Quaternion(0.f, 0.f, 0.7071068f, 0.7071068f)};
	bone.rot.animRanges = {AnimRange(0, 0)};
	// The pivot terms cancel without rotation or scale; here the rotation turns them.
	bone.usesPivot = false;
	GltfModel exporter;
	exporter.Export(model.get(), "");
	const Json::Value& animation = exporter.GetRoot()["animations"][0];
	// The key before the start is written at 0 with the values at the start.
	EXPECT_EQ(AccessorFloats(exporter, animation["samplers"][0]["input"]), (std::vector<float>{0.f, 0.5f, 1.5f}));
	const std::vector<float> t = AccessorFloats(exporter, animation["samplers"][0]["output"]);
	EXPECT_FLOAT_EQ(t[0], 1.f);
	// Three floats make one translation, so element 3 is the x of the second key.
	EXPECT_FLOAT_EQ(t[3], 2.f);
	const std::vector<float> r = AccessorFloats(exporter, animation["samplers"][1]["output"]);
	// The exporter conjugates rotations: x, y and z change sign and w stays. Since -0 equals 0 in
	// a float comparison, the signs of the zeros are not tested.
	EXPECT_EQ(std::vector<float>(r.begin(), r.begin() + 4), (std::vector<float>{-0.f, -0.f, -0.7071068f, 0.7071068f}));
	const Json::Value& input = exporter.GetRoot()["accessors"][animation["samplers"][0]["input"].asUInt()];
	// glTF allows no negative key times; taking 500 ms off key 0 without the clamp would give
	// -0.5.
	EXPECT_GE(input["min"][0].asDouble(), 0.0);
	// The joint's rest rotation is conjugated too.
	const Json::Value& joint = exporter.GetRoot()["nodes"][1];
	EXPECT_FLOAT_EQ(joint["rotation"][2].asFloat(), -0.7071068f);
}

// Moving by the pivot and back again adds nothing when the bone neither turns nor scales. A pivot
// term left over would show up as a nonzero x, since the pivot lies on x and the keys only move
// along y.
TEST(GltfSkinTest, PivotTermsCancelWithoutRotationAndScale)
{
	auto model = OneBoneModel();
	Bone& bone = model->bones[0];
	bone.pivot = Vector3(1.f, 0.f, 0.f);
	bone.usesPivot = true;
	bone.trans.isUsed = true;
	bone.trans.keyTimes = {0, 1000};
	bone.trans.keyValues = {Vector3(0.f, 3.f, 0.f), Vector3(0.f, 5.f, 0.f)};
	bone.trans.animRanges = {AnimRange(0, 1)};
	GltfModel exporter;
	exporter.Export(model.get(), "");
	const std::vector<float> t = AccessorFloats(exporter, exporter.GetRoot()["animations"][0]["samplers"][0]["output"]);
	EXPECT_EQ(t, (std::vector<float>{0.f, 3.f, 0.f, 0.f, 5.f, 0.f}));
	const Json::Value& joint = exporter.GetRoot()["nodes"][1];
	// The joint at rest takes the value of the first key.
	EXPECT_FLOAT_EQ(joint["translation"][1].asFloat(), 3.f);
}

// Node 0 holds the mesh and bone n becomes node n + 1, so the expected numbers below are bone
// indices plus one.
TEST(GltfSkinTest, JointHierarchyAndUnusedBones)
{
	auto model = MakeTwoBoneModel();
	// Bone 0 hangs on bone 1, listed after it; bone 1 is the root.
	model->bones[0].parentIndex = 1;
	model->bones[1].parentIndex = -1;
	model->bones.emplace_back();
	model->bones[2].boneIndex = 2;
	GltfModel exporter;
	exporter.Export(model.get(), "");
	const Json::Value& root = exporter.GetRoot();
	const Json::Value& skin = root["skins"][0];
	ASSERT_EQ(skin["joints"].size(), 3u);
	EXPECT_EQ(root["nodes"][0]["skin"].asInt(), 0);
	// A node without children has no such member; reading it through the const root gives a null
	// value, and the loop yields an empty list.
	const auto children = [&](int node) {
		std::vector<unsigned> out;
		for (const Json::Value& v : root["nodes"][node]["children"])
			out.push_back(v.asUInt());
		return out;
	};
	// Bones 1 and 2 have no parent and hang on the mesh node, while bone 0 hangs on bone 1.
	EXPECT_EQ(children(0), (std::vector<unsigned>{2, 3}));
	EXPECT_EQ(children(2), (std::vector<unsigned>{1}));
	// Bone 2 has no tracks. It still needs a joint node, so that bone indices and joint indices
	// stay equal, but it gets a neutral transform and no channels.
	const Json::Value& unused = root["nodes"][3];
	EXPECT_EQ(unused["translation"], JsonArray({0.0, 0.0, 0.0}));
	EXPECT_EQ(unused["rotation"], JsonArray({0.0, 0.0, 0.0, 1.0}));
	EXPECT_EQ(unused["scale"], JsonArray({1.0, 1.0, 1.0}));
	for (const Json::Value& channel : root["animations"][0]["channels"])
		EXPECT_NE(channel["target"]["node"].asInt(), 3);
	// Two animated bones with three channels each.
	EXPECT_EQ(root["animations"][0]["channels"].size(), 6u);
	// This index depends on the order in which accessors are written; another accessor ahead of
	// the joints would shift it.
	EXPECT_EQ(root["meshes"][0]["primitives"][0]["attributes"]["JOINTS_0"].asInt(), 3);
}

TEST(GltfSkinTest, EveryAnimationIdOnceAndTracksWithoutRanges)
{
	auto model = MakeTwoBoneModel();
	ModelAnimation a = model->anims[0];
	model->anims.clear();
	// The ids have a gap and a repeat: with four entries, 4 and 5 lie outside 0 .. 3.
	for (uint32_t id : {0u, 4u, 5u, 4u})
	{
		a.animID = id;
		model->anims.push_back(a);
	}
	// Tracks keep one range entry: only the first animation has keys; the others read
	// nothing outside the tracks, move no bone and are left out (glTF has no animation
	// without channels).
	GltfModel exporter;
	exporter.Export(model.get(), "");
	const Json::Value& animations = exporter.GetRoot()["animations"];
	ASSERT_EQ(animations.size(), 1u);
	EXPECT_EQ(animations[0]["channels"].size(), 6u);

	// No animations at all: a skin with joints at their neutral transforms.
	model->anims.clear();
	// The same exporter runs again, so anything left from the first document would show up here as
	// an animations member.
	exporter.Export(model.get(), "");
	EXPECT_FALSE(exporter.GetRoot().isMember("animations"));
	EXPECT_EQ(exporter.GetRoot()["skins"][0]["joints"].size(), 2u);
}

namespace
{
	/** A loaded model asset holding the model. */
	ref_ptr<KelmXEntity> LoadedAsset(const std::string& key, std::unique_ptr<CKelmXModel> model)
	{
		ref_ptr<KelmXEntity> asset(new KelmXEntity(key));
		// The unique_ptr gives up the model here, and the asset holds it from then on.
		PutLoadedModel(*asset, model.release());
		return asset;
	}
}

TEST(GltfSceneTest, CharacterAttachmentsArePlacedByMatrices)
{
	auto base = MakeTwoBoneModel();
	base->attLookup.assign(CKelmXModel::MAX_ATTACHMENT_ID, -1);
	base->NewAttachment(true, 11, 1, Vector3(0.f, 0.f, 1.f));
	base->bones[1].finalMatrix = Matrix4::IDENTITY;
	// The pose is set by hand instead of by calcBones, so the expected matrix of the attachment on
	// this bone is known exactly.
	base->bones[1].finalMatrix.setTrans(Vector3(3.f, 0.f, 0.f));
	ref_ptr<KelmXEntity> baseAsset = LoadedAsset("base.x", std::move(base));
	ref_ptr<KelmXEntity> hat = LoadedAsset("hat.x", MakeMeshModel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}, {MakePass(3)}));

	KelmXModelCanvas canvas;
	canvas.InitBaseModel(baseAsset.get());
	ASSERT_TRUE(canvas.root);
	// The base model defines only attachment 11, so this one follows no bone and is placed by its
	// offset and scale alone.
	CanvasAttachment* scaled = canvas.addAttachment(hat.get(), 5, 0, 2.f);
	ASSERT_NE(scaled, nullptr);
	scaled->SetOffset(0.f, 1.f, 0.f);
	CanvasAttachment* onBone = canvas.addAttachment(hat.get(), 11, 1, 1.f);
	ASSERT_NE(onBone, nullptr);
	// Neither this attachment nor its child gets a node: the canvas holds the root and four
	// attachments, yet three nodes are expected.
	CanvasAttachment* hidden = canvas.addAttachment(hat.get(), 1, 2, 1.f);
	ASSERT_NE(hidden, nullptr);
	hidden->addChild(hat.get(), 5, 0, 1.f);

	const KelmTest::TempDir folder;
	GltfModel exporter;
	ASSERT_TRUE(exporter.Export(canvas.root.get(), folder.file("hero.gltf")));
	const Json::Value& root = exporter.GetRoot();
	// Three root nodes: the animated base model without skin, and two attachments.
	ASSERT_EQ(root["scenes"][0]["nodes"].size(), 3u);
	EXPECT_EQ(root["nodes"].size(), 3u);
	EXPECT_FALSE(root.isMember("skins"));
	EXPECT_FALSE(root.isMember("animations"));
	EXPECT_FALSE(root["meshes"][0]["primitives"][0]["attributes"].isMember("JOINTS_0"));
	// glTF lists a matrix column by column, so elements 12 to 14 are the translation. Node 1 has
	// 0, 2, 0, its offset of 1 doubled by the scale; node 2 has 3, 0, 1, from the bone's 3 on x
	// and the attachment's 1 on z.
	const auto matrix = [&](int node) {
		std::vector<float> m;
		for (const Json::Value& v : root["nodes"][node]["matrix"])
			m.push_back(v.asFloat());
		return m;
	};
	EXPECT_EQ(matrix(0), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
	// T(0, 1, 0) x S(2): the offset is applied before the scale.
	EXPECT_EQ(matrix(1), (std::vector<float>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 2, 0, 1}));
	// T(attachment position) x the bone's final matrix.
	EXPECT_EQ(matrix(2), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 1, 1}));
	EXPECT_EQ(exporter.GetDocument()->nodes[2]->boneIndex, 1);

	// The character's instance exports its canvas: the base model and what hangs on it.
	CharModelInstance instance;
	instance.InitBaseModel(baseAsset.get());
	instance.AddAttachment(hat.get(), 11, 1, 1.f, nullptr, -1);
	EXPECT_TRUE(GltfModel::ExportCharModel(&instance, folder.file("instance.gltf").c_str()));
	EXPECT_EQ(GltfModel::GetInstance().GetRoot()["scenes"][0]["nodes"].size(), 2u);
	EXPECT_EQ(GltfModel::GetInstance().GetDocument()->nodes[1]->boneIndex, 1);
	// An instance without a base model has nothing to export and is refused.
	CharModelInstance bare;
	EXPECT_FALSE(GltfModel::ExportCharModel(&bare, folder.file("none.gltf").c_str()));
	// A null instance or root writes nothing.
	EXPECT_FALSE(GltfModel::ExportCharModel(nullptr, folder.file("none.gltf").c_str()));
	// Export is overloaded for models and canvas attachments, so a bare nullptr needs the cast to
	// pick one.
	EXPECT_FALSE(exporter.Export((CanvasAttachment*)nullptr, folder.file("none.gltf")));
	struct stat st;
	// The three refused exports above use the same name, so one look covers them all.
	EXPECT_NE(::stat(folder.file("none.gltf").c_str(), &st), 0);
}

namespace
{
	// Stands in for the real builder: empty text gives no model, and other text gives the same
	// two-vertex-wide triangle whatever it says.
	std::unique_ptr<CKelmXModel> BlockModel(const std::string& text)
	{
		if (text.empty())
			return nullptr;
		auto model = MakeMeshModel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0)}, {MakePass(3)});
		KelmXHeaderDef header = KelmXHeaderDef::Default();
		header.type = 4;
		model->SetHeader(header);
		return model;
	}
}

TEST(GltfSceneTest, BlockListsNeedTheBuilder)
{
	const KelmTest::TempDir folder;
	// The builder is static and shared by the whole process, so the test sets the state it starts
	// from.
	GltfModel::SetBlockModelBuilder(nullptr);
	EXPECT_FALSE(GltfModel::ExportBlocks("{{0,0,0,1}}", folder.file("none.gltf").c_str()));
	GltfModel::SetBlockModelBuilder(&BlockModel);
	// Here a builder is registered but returns null, which has to fail like a missing one.
	EXPECT_FALSE(GltfModel::ExportBlocks("", folder.file("none.gltf").c_str()));
	struct stat st;
	EXPECT_NE(::stat(folder.file("none.gltf").c_str(), &st), 0);
	EXPECT_TRUE(GltfModel::ExportBlocks("{{0,0,0,1}}", folder.file("blocks.gltf").c_str()));
	const Json::Value& primitive = GltfModel::GetInstance().GetRoot()["meshes"][0]["primitives"][0];
	EXPECT_FALSE(primitive.isMember("material"));
	EXPECT_TRUE(primitive["attributes"].isMember("COLOR_0"));
	// Puts the shared builder back to null so that later tests don't find this one.
	GltfModel::SetBlockModelBuilder(nullptr);
}
