// Outside readers on exported files: the Khronos validator (images included), tinygltf and
// Assimp.
#include "model/gltf/GltfModel.h"

#include "tests/model/gltf/GltfTestModels.h"
#include "tests/model/gltf/GltfPeerCounts.h"

#include "assets/model/ModelCanvas.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	std::unique_ptr<CKelmXModel> TexturedSkinnedModel(const KelmTest::TempDir& folder)
	{
		auto model = MakeTwoBoneModel();
		model->AddTexture(HeldTexture("skin.png", EncodedImage(folder, "src.png")).get());
		model->passes[0].tex = 0;
		// A second animation with an id the lookup by 0 .. count - 1 never reaches.
		ModelAnimation run = model->anims[0];
		run.animID = 9;
		run.timeStart = 1000;
		model->anims.push_back(run);
		for (Bone& bone : model->bones)
		{
			for (auto* ranges : {&bone.trans.animRanges, &bone.rot.animRanges, &bone.scale.animRanges})
				if (!ranges->empty())
					ranges->push_back((*ranges)[0]);
		}
		// Half and half between the two bones, as imported bytes hold it.
		model->vertices[1].weights[0] = 127;
		model->vertices[1].weights[1] = 127;
		model->vertices[1].bones[1] = 1;
		return model;
	}
}

TEST(GltfPeersTest, SkinnedAnimatedModel)
{
	const KelmTest::TempDir folder;
	auto model = TexturedSkinnedModel(folder);
	const std::string path = folder.file("out/skinned.gltf");
	ASSERT_TRUE(GltfModel().Export(model.get(), path));
	tinygltf::Model written;
	const PeerCounts counts = CheckWithPeers(path, &written);
	EXPECT_EQ(counts.vertices, 4u);
	EXPECT_EQ(counts.bones, 2u);
	EXPECT_EQ(counts.animations, 2u);
	ASSERT_EQ(written.skins.size(), 1u);
	EXPECT_EQ(written.skins[0].joints.size(), 2u);
	EXPECT_EQ(written.images.size(), 1u);
}

TEST(GltfPeersTest, CharacterWithAttachment)
{
	const KelmTest::TempDir folder;
	ref_ptr<KelmXEntity> base(new KelmXEntity("base.x"));
	PutLoadedModel(*base, TexturedSkinnedModel(folder).release());
	ref_ptr<KelmXEntity> hat(new KelmXEntity("hat.x"));
	PutLoadedModel(*hat, MakeMeshModel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)}, {MakePass(6)}).release());
	KelmXModelCanvas canvas;
	canvas.InitBaseModel(base.get());
	canvas.addAttachment(hat.get(), 11, 0, 1.5f)->SetOffset(0.f, 2.f, 0.f);
	const std::string path = folder.file("character.gltf");
	ASSERT_TRUE(GltfModel().Export(canvas.root.get(), path));
	const PeerCounts counts = CheckWithPeers(path);
	EXPECT_EQ(counts.vertices, 8u);
	EXPECT_EQ(counts.bones, 0u);
	EXPECT_EQ(counts.animations, 0u);
}

TEST(GltfPeersTest, BlockModelWithColours)
{
	const KelmTest::TempDir folder;
	auto model = MakeMeshModel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0), Vector3(0, 1, 1)}, {MakePass(9)});
	KelmXHeaderDef header = KelmXHeaderDef::Default();
	header.type = 4;
	model->SetHeader(header);
	const std::string path = folder.file("blocks.gltf");
	ASSERT_TRUE(GltfModel().Export(model.get(), path));
	EXPECT_EQ(CheckWithPeers(path).vertices, 5u);
}
