// The Blender character (tests/model/fbx/blender/hero.fbx) imported through the FBX importer
// and exported: the outside readers accept the file and its image, Assimp's skinned positions
// at a key match the engine's own pose, the file loads back through the importer, and the
// character with an object on its mount point exports as well.
#include "model/fbx/FBXParser.h"
#include "model/gltf/GltfModel.h"

#include "tests/model/AssimpNodePose.h"
#include "tests/model/gltf/GltfPeerCounts.h"
#include "tests/model/gltf/GltfTestModels.h"

#include "assets/model/ModelCanvas.h"
#include "assets/world/KelmWorldAsset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace KelmEngine;

namespace
{
	// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
	// can't be opened gives an empty string, not an error, so a wrong path shows up later, in the
	// parse.
	std::string ReadBytes(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	}

	std::unique_ptr<CKelmXModel> ImportHero()
	{
		const std::string path = std::string(KELM_SOURCE_DIR) + "/tests/model/fbx/blender/hero.fbx";
		const std::string bytes = ReadBytes(path);
		FBXParser parser(path);
		// The parser returns a raw pointer that the caller takes over here. A failed parse can
		// arrive as null, which both tests check before using the model.
		return std::unique_ptr<CKelmXModel>(parser.ParseKelmXModel(bytes.data(), (int)bytes.size(), "fbx"));
	}

}

TEST(GltfBlenderCharacterTest, ExportedCharacterMatchesTheEnginePoseAndLoadsBack)
{
	const KelmTest::TempDir folder;
	ref_ptr<CKelmWorldAsset> world(new CKelmWorldAsset());
	std::unique_ptr<CKelmXModel> model = ImportHero();
	ASSERT_NE(model, nullptr);
	ASSERT_NE(model->GetTexture(0), nullptr) << "the embedded skin texture";
	const std::string path = folder.file("hero.gltf");
	ASSERT_TRUE(GltfModel().Export(model.get(), path));
	EXPECT_TRUE(std::filesystem::exists(folder.file("image_0.png")));

	tinygltf::Model written;
	// The parsed document comes back along with the counts, so the number of bones can be compared
	// with the joints the file really lists.
	const PeerCounts counts = CheckWithPeers(path, &written);
	EXPECT_EQ(counts.vertices, model->vertices.size());
	ASSERT_EQ(written.skins.size(), 1u);
	EXPECT_EQ(counts.bones, written.skins[0].joints.size());
	// Several entries of the model may share one animID, so the set counts distinct ids. The file
	// may hold more animations than that, hence the lower bound below.
	std::set<int> ids;
	for (const ModelAnimation& a : model->anims)
		ids.insert((int)a.animID);
	EXPECT_GE(counts.animations, ids.size());

	// Assimp's skinned positions at a key against the engine's pose of the same time
	Assimp::Importer importer;
	const aiScene* scene = importer.ReadFile(path, 0);
	ASSERT_NE(scene, nullptr) << importer.GetErrorString();
	ASSERT_GE(scene->mNumAnimations, 1u);
	const aiAnimation* animation = scene->mAnimations[0];
	ASSERT_GT(animation->mNumChannels, 0u);
	// Key 10 lies away from the start of the animation, where a pose could still look like the
	// bind pose. A channel with fewer keys uses its last one, so 5 keys give key 4.
	const unsigned key = std::min(10u, animation->mChannels[0]->mNumPositionKeys - 1);
	const double ticks = animation->mChannels[0]->mPositionKeys[key].mTime;
	// Without a rate in the scene, a tick is taken as a millisecond.
	const double tps = animation->mTicksPerSecond > 0 ? animation->mTicksPerSecond : 1000.0;
	AnimIndex cur = model->GetAnimIndexByID(0);
	// The engine's frame is in milliseconds and counted from the animation's timeStart, while
	// Assimp's key time starts at the animation itself. For example, tick 400 at 1000 ticks per
	// second with a timeStart of 2000 gives frame 2400.
	cur.currentFrame = (int)std::lround(ticks * 1000.0 / tps) + (int)model->anims[cur.animIndex].timeStart;
	// Poses the model's bones for that frame with no blending. It has to run before the comparison
	// loop, which reads each bone's final matrix.
	model->calcBones(nullptr, cur, AnimIndex(), 0.f, AnimIndex(), AnimIndex(), 0.f);
	unsigned checked = 0;
	for (unsigned m = 0; m < scene->mNumMeshes; ++m)
	{
		const aiMesh* mesh = scene->mMeshes[m];
		// Each mesh must carry the model's whole vertex list, because the loop below uses the same
		// index i on both sides.
		ASSERT_EQ(mesh->mNumVertices, model->vertices.size());
		std::vector<aiVector3D> skinned(mesh->mNumVertices, aiVector3D(0.f, 0.f, 0.f));
		for (unsigned b = 0; b < mesh->mNumBones; ++b)
		{
			const aiBone* bone = mesh->mBones[b];
			const aiNode* joint = scene->mRootNode->FindNode(bone->mName);
			ASSERT_NE(joint, nullptr);
			// Assimp multiplies column vectors, so this reads from right to left: the offset
			// matrix takes a vertex from mesh space to the bone's space, then the joint's global
			// matrix at the key puts it in the pose.
			const aiMatrix4x4 m4 = KelmTest::GlobalAtKey(joint, animation, key) * bone->mOffsetMatrix;
			for (unsigned w = 0; w < bone->mNumWeights; ++w)
				skinned[bone->mWeights[w].mVertexId] += (m4 * mesh->mVertices[bone->mWeights[w].mVertexId]) * bone->mWeights[w].mWeight;
		}
		for (unsigned i = 0; i < mesh->mNumVertices; ++i)
		{
			const ModelVertex& v = model->vertices[i];
			// The stored weights are whole numbers, and dividing by their sum makes the shares add
			// up to 1: 127 and 127 become 0.5 each.
			const float sum = (float)(v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3]);
			Vector3 expected(0.f, 0.f, 0.f);
			// The first influence is always used, and the loop stops at the first zero weight
			// after it. The engine multiplies row vectors, so the position stands on the left,
			// unlike Assimp's side above.
			for (int k = 0; k < 4 && (k == 0 || v.weights[k] != 0); ++k)
				expected += (v.pos * model->bones[v.bones[k]].GetFinalMatrix()) * (v.weights[k] / sum);
			EXPECT_NEAR(skinned[i].x, expected.x, 1e-3f) << i;
			EXPECT_NEAR(skinned[i].y, expected.y, 1e-3f) << i;
			EXPECT_NEAR(skinned[i].z, expected.z, 1e-3f) << i;
			++checked;
		}
	}
	// Without this, a scene with no meshes or no vertices would pass with nothing compared.
	EXPECT_GT(checked, 0u);

	// loads back through the importer: the same vertices and a bone for every joint
	const std::string bytes = ReadBytes(path);
	FBXParser parser(path);
	std::unique_ptr<CKelmXModel> back(parser.ParseKelmXModel(bytes.data(), (int)bytes.size(), "gltf"));
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->vertices.size(), model->vertices.size());
	// the joints as Assimp names them (the file's nodes carry no names)
	size_t joints = 0;
	for (unsigned m = 0; m < scene->mNumMeshes; ++m)
		for (unsigned b = 0; b < scene->mMeshes[m]->mNumBones; ++b)
		{
			const std::string name = scene->mMeshes[m]->mBones[b]->mName.C_Str();
			bool found = false;
			for (const Bone& bone : back->bones)
				found = found || bone.GetName() == name;
			EXPECT_TRUE(found) << name;
			++joints;
		}
	// Assimp lists bones per mesh, so a joint used by two meshes is counted twice. The total can
	// exceed the skin's joints but must not fall below them.
	EXPECT_GE(joints, written.skins[0].joints.size());
}

TEST(GltfBlenderCharacterTest, CharacterWithAnObjectOnItsMount)
{
	const KelmTest::TempDir folder;
	ref_ptr<CKelmWorldAsset> world(new CKelmWorldAsset());
	std::unique_ptr<CKelmXModel> hero = ImportHero();
	ASSERT_NE(hero, nullptr);
	// Taken now because release() below leaves hero null.
	const size_t heroVertices = hero->vertices.size();
	ref_ptr<KelmXEntity> base(new KelmXEntity("hero.fbx"));
	PutLoadedModel(*base, hero.release());
	ref_ptr<KelmXEntity> lamp(new KelmXEntity("lamp.x"));
	// The attached object is a quad of four vertices, which gives the 4 added to the hero's count
	// at the end.
	PutLoadedModel(*lamp, MakeMeshModel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)}, {MakePass(6)}).release());
	KelmXModelCanvas canvas;
	canvas.InitBaseModel(base.get());
	ASSERT_NE(canvas.addAttachment(lamp.get(), 22, 0, 1.f), nullptr);
	const std::string path = folder.file("mounted.gltf");
	// Exporting from the canvas root, not from one model, is what brings the mounted object into
	// the same file as the hero.
	ASSERT_TRUE(GltfModel().Export(canvas.root.get(), path));
	const PeerCounts counts = CheckWithPeers(path);
	EXPECT_EQ(counts.vertices, heroVertices + 4);
}
