// A static model written as glTF and read by the outside readers.
#include "model/gltf/GltfModel.h"

#include "tests/model/gltf/GltfPeerCounts.h"
#include "tests/model/gltf/GltfTestImages.h"

#include "assets/world/KelmWorldAsset.h"
#include "model/static/KelmXStaticModel.h"
#include "model/xfile/XFileScene.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

TEST(GltfStaticPeersTest, TexturedStaticModel)
{
	const KelmTest::TempDir folder;
	// Called for the file it writes; the returned bytes are not needed, as the material below
	// names the file by its path.
	EncodedImage(folder, "wall.png");
	ref_ptr<CKelmWorldAsset> world(new CKelmWorldAsset());
	auto mesh = std::make_unique<XFile::Mesh>();
	// Enough vertices that indices pass 40000; the last face has no texture and is not drawn.
	const uint32_t faces = 13400;
	// 13400 faces with three vertices of their own make 40200 vertices. The indices still fit 16
	// unsigned bits but pass 32767, so treating them as signed would turn them negative.
	for (uint32_t f = 0; f < faces; ++f)
	{
		for (int c = 0; c < 3; ++c)
		{
			mesh->positions.emplace_back((float)(f % 100) + (float)c, (float)(c == 2), (float)(f / 100));
			mesh->normals.emplace_back(0.f, 0.f, 1.f);
			mesh->textureCoords[0].emplace_back((float)c, 0.f);
		}
		XFile::Face face;
		for (int c = 0; c < 3; ++c)
			face.indices[c] = (uint16_t)(f * 3 + c);
		mesh->faces.push_back(face);
		// Only the last face uses material 1, the one without a texture.
		mesh->faceMaterials.push_back(f + 1 == faces ? 1 : 0);
	}
	mesh->textureCoordSetCount = 1;
	XFile::Material textured;
	textured.diffuse = LinearColor(1.f, 1.f, 1.f, 1.f);
	textured.textures.push_back({folder.file("wall.png"), false});
	XFile::Material plain;
	plain.diffuse = LinearColor(1.f, 1.f, 1.f, 1.f);
	mesh->materials = {textured, plain};
	auto scene = std::make_unique<XFile::Scene>();
	scene->globalMeshes.push_back(std::move(mesh));
	CKelmXStaticModel model("wall.x");
	ASSERT_EQ(model.Create(std::move(scene)), 0);
	// One pass for each material, though only the textured one becomes a primitive below.
	ASSERT_EQ(model.GetPasses().size(), 2u);

	// The static export is a building block of characters: a document of its node alone.
	GltfModel exporter;
	const std::string path = folder.file("static/wall.gltf");
	// The steps depend on each other: the document is started, the scene made, the node added to
	// it, and only then does FinishExport write the file.
	exporter.StartExport(path);
	exporter.SetExportAnimation(false);
	auto node = exporter.ExportSceneNode(&model, exporter.ExportScene());
	ASSERT_TRUE(exporter.FinishExport(path));
	// The texture is copied next to the glTF file byte for byte, not encoded again.
	EXPECT_EQ(KelmTest::ReadFile(folder.file("static/image_0.png")), KelmTest::ReadFile(folder.file("wall.png")));
	const Json::Value& root = exporter.GetRoot();
	ASSERT_EQ(root["meshes"][0]["primitives"].size(), 1u);
	const Json::Value& indices = root["accessors"][root["meshes"][0]["primitives"][0]["indices"].asUInt()];
	EXPECT_TRUE(indices["max"][0].isUInt());
	// The last drawn face is number 13398, so the highest index it uses is 13398 * 3 + 2 = 40196.
	EXPECT_GE(indices["max"][0].asUInt(), 40000u);
	EXPECT_EQ(root["samplers"][0]["magFilter"].asInt(), 9728);
	EXPECT_EQ(root["samplers"][0]["minFilter"].asInt(), 9984);
	EXPECT_FALSE(root["materials"][0]["doubleSided"].asBool());
	EXPECT_EQ(node->index, 0u);
	const PeerCounts counts = CheckWithPeers(path);
	// The vertices of the face that isn't drawn are written as well, so the full 40200 are
	// expected.
	EXPECT_EQ(counts.vertices, faces * 3);
}

