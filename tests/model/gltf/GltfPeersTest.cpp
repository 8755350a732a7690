// Outside readers on exported files: the Khronos validator (images included), tinygltf and
// Assimp.
#include "model/gltf/GltfModel.h"

#include "tests/model/gltf/GltfTestModels.h"
#include "tests/model/AssimpNodePose.h"
#include "tests/model/gltf/GltfPeerCounts.h"

#include "assets/model/ModelCanvas.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	// Extends the two-bone model with a texture in slot 0, a second animation and a vertex shared
	// by both bones, so that one export covers an image, a skin with split weights and more than
	// one animation.
	std::unique_ptr<CKelmXModel> TexturedSkinnedModel(const KelmTest::TempDir& folder)
	{
		auto model = MakeTwoBoneModel();
		model->AddTexture(HeldTexture("skin.png", EncodedImage(folder, "src.png")).get());
		model->passes[0].tex = 0;
		// A second animation with an id the lookup by 0 .. count - 1 never reaches.
		ModelAnimation run = model->anims[0];
		// With two animations the ids looked up would be 0 and 1, so 9 can only be found by
		// walking the list itself.
		run.animID = 9;
		run.timeStart = 1000;
		model->anims.push_back(run);
		for (Bone& bone : model->bones)
		{
			// A track needs one range per animation. Repeating range 0 lets the second animation
			// play the same keys; without it that animation would have no channels and would be
			// left out of the file. Tracks without ranges stay unanimated.
			for (auto* ranges : {&bone.trans.animRanges, &bone.rot.animRanges, &bone.scale.animRanges})
				if (!ranges->empty())
					ranges->push_back((*ranges)[0]);
		}
		// Half and half between the two bones, as imported bytes hold it.
		model->vertices[1].weights[0] = 127;
		// The two bytes add up to 254, not 255. Divided by 255 each weight would be about 0.498;
		// divided by their sum it is exactly 0.5.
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
	// The largest bone count of a single mesh, not a sum over the meshes.
	EXPECT_EQ(counts.bones, 2u);
	// The animation with id 9 has to arrive as well as the one with id 0.
	EXPECT_EQ(counts.animations, 2u);
	ASSERT_EQ(written.skins.size(), 1u);
	EXPECT_EQ(written.skins[0].joints.size(), 2u);
	EXPECT_EQ(written.images.size(), 1u);
}

// Poses each vertex twice at the same moment, once from what Assimp reads in the file and once
// with the engine's own bones, and compares the positions.
TEST(GltfPeersTest, SkinnedPositionsMatchTheEnginePose)
{
	const KelmTest::TempDir folder;
	auto model = TexturedSkinnedModel(folder);
	// Bone 1 binds through its offset matrix, as imported skins do.
	model->bones[1].offsetMatrix.setTrans(Vector3(0.f, 0.5f, 0.f));
	model->bones[1].flags |= Bone::BONE_OFFSET_MATRIX;
	// Rotation and scale leave a vertex at the origin where it is, so vertices moved away from it
	// show errors in those parts too.
	for (ModelVertex& v : model->vertices)
		v.pos += Vector3(-3.f, 2.f, 1.f);
	const std::string path = folder.file("posed.gltf");
	ASSERT_TRUE(GltfModel().Export(model.get(), path));
	Assimp::Importer importer;
	const aiScene* scene = importer.ReadFile(path, 0);
	ASSERT_NE(scene, nullptr) << importer.GetErrorString();
	// The index i below is used for the file's mesh and for the model's vertices alike, which only
	// works with a single mesh in the same vertex order.
	ASSERT_EQ(scene->mNumMeshes, 1u);
	ASSERT_GE(scene->mNumAnimations, 1u);
	const aiMesh* mesh = scene->mMeshes[0];
	const aiAnimation* animation = scene->mAnimations[0];

	// Key 1 is 1000 ms into animation 0.
	AnimIndex cur(0);
	cur.currentFrame = 1000;
	// GetFinalMatrix below reads the pose computed here, so this has to run before the comparison
	// loop.
	model->calcBones(nullptr, cur, AnimIndex(), 0.f, AnimIndex(), AnimIndex(), 0.f);
	for (unsigned i = 0; i < mesh->mNumVertices; ++i)
	{
		aiVector3D skinned(0.f, 0.f, 0.f);
		for (unsigned b = 0; b < mesh->mNumBones; ++b)
		{
			const aiBone* bone = mesh->mBones[b];
			const aiNode* joint = scene->mRootNode->FindNode(bone->mName);
			ASSERT_NE(joint, nullptr);
			// Assimp lists weights by bone, so each bone's list is searched for vertex i. Its
			// matrices stand left of the vertex, while the engine's expression below has the
			// vertex on the left.
			for (unsigned w = 0; w < bone->mNumWeights; ++w)
				if (bone->mWeights[w].mVertexId == i)
					skinned += (KelmTest::GlobalAtKey(joint, animation, 1) * bone->mOffsetMatrix * mesh->mVertices[i]) * bone->mWeights[w].mWeight;
		}
		// The engine's pose of the vertex, with the weights as the file holds them (each
		// vertex's bytes over their sum).
		const ModelVertex& v = model->vertices[i];
		const float sum = (float)(v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3]);
		Vector3 expected(0.f, 0.f, 0.f);
		// The first weight is taken in any case and the loop ends at the first zero after it:
		// weights 127, 127, 0, 0 use k = 0 and 1.
		for (int k = 0; k < 4 && (k == 0 || v.weights[k] != 0); ++k)
			expected += (v.pos * model->bones[v.bones[k]].GetFinalMatrix()) * (v.weights[k] / sum);
		EXPECT_NEAR(skinned.x, expected.x, 1e-3f) << i;
		EXPECT_NEAR(skinned.y, expected.y, 1e-3f) << i;
		EXPECT_NEAR(skinned.z, expected.z, 1e-3f) << i;
	}
}

TEST(GltfPeersTest, CharacterWithAttachment)
{
	const KelmTest::TempDir folder;
	ref_ptr<KelmXEntity> base(new KelmXEntity("base.x"));
	PutLoadedModel(*base, TexturedSkinnedModel(folder).release());
	ref_ptr<KelmXEntity> hat(new KelmXEntity("hat.x"));
	// Four positions give the triangles 0, 1, 2 and 0, 2, 3, which are the six indices of the
	// pass.
	PutLoadedModel(*hat, MakeMeshModel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)}, {MakePass(6)}).release());
	KelmXModelCanvas canvas;
	canvas.InitBaseModel(base.get());
	canvas.addAttachment(hat.get(), 11, 0, 1.5f)->SetOffset(0.f, 2.f, 0.f);
	const std::string path = folder.file("character.gltf");
	ASSERT_TRUE(GltfModel().Export(canvas.root.get(), path));
	const PeerCounts counts = CheckWithPeers(path);
	// Four vertices of the base model and four of the hat.
	EXPECT_EQ(counts.vertices, 8u);
	// The base model has bones and animations, but an export that starts from a canvas root writes
	// neither.
	EXPECT_EQ(counts.bones, 0u);
	EXPECT_EQ(counts.animations, 0u);
}

TEST(GltfPeersTest, BlockModelWithColours)
{
	const KelmTest::TempDir folder;
	// Five positions make three triangles around vertex 0, hence nine indices.
	auto model = MakeMeshModel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0), Vector3(0, 1, 1)}, {MakePass(9)});
	KelmXHeaderDef header = KelmXHeaderDef::Default();
	header.type = 4;
	model->SetHeader(header);
	const std::string path = folder.file("blocks.gltf");
	ASSERT_TRUE(GltfModel().Export(model.get(), path));
	EXPECT_EQ(CheckWithPeers(path).vertices, 5u);
}
