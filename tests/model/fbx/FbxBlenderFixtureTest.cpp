// Files Blender made (make_blender_fixtures.py, committed under blender/) read through the
// whole import and compared with what Assimp reads from the same bytes with the same flags:
// the character's bones, keys and weights (as FBX and as GLB), the props file's node and
// material conventions, a two-mesh static scene and a box 120 units tall.
#include "model/fbx/FBXParser.h"

#include "tests/model/AssimpNodePose.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// The folder comes from a compile-time macro, so the tests don't depend on the directory they
	// are started from.
	const std::string kFolder = std::string(KELM_SOURCE_DIR) + "/tests/model/fbx/blender";

	// Binary mode keeps the bytes as stored, without newline translation. A file that can't be
	// opened yields an empty string and no error here; the null checks in the tests have to catch
	// it.
	std::string ReadBytes(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	}

	/** A fixture file read twice: by Assimp alone and through the importer. */
	struct Imported
	{
		// Members are initialised in the order they are declared, not in the order of this list.
		// path must stay declared ahead of bytes and parser, since both are built from it.
		explicit Imported(const std::string& name, const char* hint) : path(kFolder + "/" + name), bytes(ReadBytes(path)), parser(path)
		{
			// Data in memory has no file name, so the hint tells Assimp which format to expect.
			// The importer owns the returned scene, which is why it is kept as a member: the scene
			// pointer is valid just as long as the importer lives.
			scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0x800048, hint);
			model.reset(parser.ParseKelmXModel(bytes.data(), (int)bytes.size(), hint));
		}

		// Returns -1 when no bone has the name, and the first match if several share it. It reads
		// model without a check, so tests assert that model is set before they call it.
		int BoneIndex(const std::string& name) const
		{
			for (size_t i = 0; i < model->bones.size(); ++i)
				if (model->bones[i].GetName() == name)
					return (int)i;
			return -1;
		}

		// Walks the tree with an explicit stack: a parent comes out before its children, and
		// siblings come out last one first. Needs a scene that was read successfully.
		std::vector<const aiNode*> Nodes() const
		{
			std::vector<const aiNode*> out, stack{scene->mRootNode};
			while (!stack.empty())
			{
				const aiNode* node = stack.back();
				stack.pop_back();
				out.push_back(node);
				for (unsigned i = 0; i < node->mNumChildren; ++i)
					stack.push_back(node->mChildren[i]);
			}
			return out;
		}

		std::string path;
		std::string bytes;
		Assimp::Importer importer;
		const aiScene* scene = nullptr;
		FBXParser parser;
		std::unique_ptr<CKelmXModel> model;
	};

	std::string Name(const aiString& s) { return std::string(s.C_Str(), s.length); }

	/** A bone per node with its name and its parent's name. */
	void ExpectBonePerNode(const Imported& file)
	{
		for (const aiNode* node : file.Nodes())
		{
			const int bone = file.BoneIndex(Name(node->mName));
			// A failed ASSERT leaves this helper but not the test that called it, so the caller
			// carries on with its next check.
			ASSERT_GE(bone, 0) << Name(node->mName);
			const int parent = file.model->bones[bone].parentIndex;
			if (node->mParent == nullptr)
				EXPECT_EQ(parent, -1) << Name(node->mName);
			else
			{
				ASSERT_GE(parent, 0) << Name(node->mName);
				EXPECT_EQ(file.model->bones[parent].GetName(), Name(node->mParent->mName));
			}
		}
	}

	/** Every vertex weight Assimp reads, as the byte trunc(w · 255) on a slot naming its bone. */
	void ExpectWeights(const Imported& file)
	{
		// Assimp numbers vertices per mesh, while the model keeps one joined list. first is where
		// the current mesh starts in that list: after a mesh of 100 vertices, vertex 5 of the next
		// one is looked up at 105. This relies on the importer joining the meshes in scene order.
		size_t first = 0, weights = 0;
		for (unsigned m = 0; m < file.scene->mNumMeshes; ++m)
		{
			const aiMesh* mesh = file.scene->mMeshes[m];
			for (unsigned b = 0; b < mesh->mNumBones; ++b)
			{
				const aiBone* bone = mesh->mBones[b];
				const int index = file.BoneIndex(Name(bone->mName));
				ASSERT_GE(index, 0) << Name(bone->mName);
				weights += bone->mNumWeights;
				for (unsigned w = 0; w < bone->mNumWeights; ++w)
				{
					const aiVertexWeight& weight = bone->mWeights[w];
					ASSERT_LT(first + weight.mVertexId, file.model->vertices.size());
					const ModelVertex& v = file.model->vertices[first + weight.mVertexId];
					bool found = false;
					// The order of the four slots is left open, so a match in any of them counts.
					// The cast drops the fraction: a weight of 0.5 gives 127.5 and is expected as
					// 127.
					for (int k = 0; k < 4; ++k)
						found = found || (v.bones[k] == index && v.weights[k] == (int)(weight.mWeight * 255.f));
					EXPECT_TRUE(found) << Name(bone->mName) << " vertex " << weight.mVertexId << " weight " << weight.mWeight;
				}
			}
			// Advances for meshes without bones too, or the meshes after them would be looked up
			// at the wrong place.
			first += mesh->mNumVertices;
		}
		EXPECT_EQ(first, file.model->vertices.size());
		// Without this total a file with no bones at all would skip the inner loops and pass.
		EXPECT_GE(weights, first) << "every vertex of the body is skinned";
	}
}

TEST(FbxBlenderFixture, CharacterBonesKeysAndWeightsMatchAssimp)
{
	// The hint doubles as the file extension, so the same checks run on hero.fbx and hero.glb.
	for (const char* hint : {"fbx", "glb"})
	{
		SCOPED_TRACE(hint);
		const Imported file(std::string("hero.") + hint, hint);
		// Checked before the helpers run, because they follow the scene and model pointers without
		// testing them.
		ASSERT_NE(file.scene, nullptr) << file.importer.GetErrorString();
		ASSERT_NE(file.model, nullptr);
		EXPECT_TRUE(file.model->Validate(file.path));
		ExpectBonePerNode(file);
		ExpectWeights(file);
		for (const char* name : {"base", "mid", "tip", "mount3"})
			EXPECT_GE(file.BoneIndex(name), 0) << name;
		const int mount = file.BoneIndex("mount3");
		ASSERT_GE(mount, 0);
		EXPECT_TRUE(file.model->bones[mount].IsAttachment());
		// The mount point test further down asks for its matrix by this same id, 22.
		EXPECT_EQ(file.model->bones[mount].GetAttachmentId(), 22);
		EXPECT_EQ(file.model->GetStrAnimIds(), "0;");

		// keys per channel: count, times trunc(float(trunc(t)) · f), conjugated rotations
		ASSERT_EQ(file.scene->mNumAnimations, 1u);
		const aiAnimation* animation = file.scene->mAnimations[0];
		// Milliseconds per tick: at 25 ticks per second f is 40.
		const float f = (float)(1000.0 / animation->mTicksPerSecond);
		// Guards against an empty pass: with no channels the loop below would check nothing.
		EXPECT_GT(animation->mNumChannels, 0u);
		for (unsigned c = 0; c < animation->mNumChannels; ++c)
		{
			const aiNodeAnim* channel = animation->mChannels[c];
			const int index = file.BoneIndex(Name(channel->mNodeName));
			ASSERT_GE(index, 0) << Name(channel->mNodeName);
			const Bone& bone = file.model->bones[index];
			// The counts must agree before the loops index the bone's keys by the channel's key
			// number.
			ASSERT_EQ(bone.rot.keyValues.size(), channel->mNumRotationKeys) << Name(channel->mNodeName);
			ASSERT_EQ(bone.trans.keyValues.size(), channel->mNumPositionKeys);
			ASSERT_EQ(bone.scale.keyValues.size(), channel->mNumScalingKeys);
			for (unsigned k = 0; k < channel->mNumRotationKeys; ++k)
			{
				const aiQuatKey& key = channel->mRotationKeys[k];
				// The fraction is cut twice, first on the tick and then on the product. With f =
				// 40, tick 7.9 becomes 7 and then 280, not 316. Rounding once at the end would
				// give other times.
				EXPECT_EQ(bone.rot.keyTimes[k], (int32_t)((float)std::trunc(key.mTime) * f));
				const Quaternion& q = bone.rot.keyValues[k];
				// The model stores the opposite rotation: x, y and z change sign and w stays. For
				// a unit quaternion this is the inverse.
				EXPECT_FLOAT_EQ(q.x, -key.mValue.x);
				EXPECT_FLOAT_EQ(q.y, -key.mValue.y);
				EXPECT_FLOAT_EQ(q.z, -key.mValue.z);
				EXPECT_FLOAT_EQ(q.w, key.mValue.w);
			}
			for (unsigned k = 0; k < channel->mNumPositionKeys; ++k)
				EXPECT_EQ(bone.trans.keyTimes[k], (int32_t)((float)std::trunc(channel->mPositionKeys[k].mTime) * f));
		}
	}
}

namespace
{
	const aiNode* FindNode(const aiScene& scene, const char* name) { return scene.mRootNode->FindNode(name); }

	// Multiplies each parent on the left on the way up to the root, because Assimp's matrices act
	// on column vectors. It uses the nodes' own transforms and ignores animation.
	aiMatrix4x4 GlobalTransform(const aiNode* node)
	{
		aiMatrix4x4 m = node->mTransformation;
		for (const aiNode* p = node->mParent; p; p = p->mParent)
			m = p->mTransformation * m;
		return m;
	}

	unsigned NodeVertices(const aiScene& scene, const char* name)
	{
		const aiNode* node = FindNode(scene, name);
		unsigned n = 0;
		// The test of node makes a missing name count as 0 vertices instead of following a null
		// pointer.
		for (unsigned i = 0; node && i < node->mNumMeshes; ++i)
			n += scene.mMeshes[node->mMeshes[i]]->mNumVertices;
		return n;
	}
}

TEST(FbxBlenderFixture, PropsFileNodeAndMaterialConventions)
{
	const Imported file("props.fbx", "fbx");
	ASSERT_NE(file.scene, nullptr) << file.importer.GetErrorString();
	ASSERT_NE(file.model, nullptr);
	const CKelmXModel& model = *file.model;

	// "Show" false leaves the hidden mesh out; the "aabb" mesh is the box, not geometry
	EXPECT_GT(NodeVertices(*file.scene, "hidden"), 0u);
	// An exact sum: it fails if the hidden mesh or the box mesh slips in, and also if vertices are
	// merged or dropped.
	EXPECT_EQ(model.vertices.size(), NodeVertices(*file.scene, "trunk") + NodeVertices(*file.scene, "window"));
	const aiNode* aabb = FindNode(*file.scene, "aabb");
	// Both conditions are needed before the next line follows the pointer and takes mesh 0.
	ASSERT_TRUE(aabb != nullptr && aabb->mNumMeshes == 1);
	const aiMesh* box = file.scene->mMeshes[aabb->mMeshes[0]];
	// The limits start inverted, so the first vertex replaces both of them.
	aiVector3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
	for (unsigned i = 0; i < box->mNumVertices; ++i)
	{
		lo = aiVector3D(std::min(lo.x, box->mVertices[i].x), std::min(lo.y, box->mVertices[i].y), std::min(lo.z, box->mVertices[i].z));
		hi = aiVector3D(std::max(hi.x, box->mVertices[i].x), std::max(hi.y, box->mVertices[i].y), std::max(hi.z, box->mVertices[i].z));
	}
	const aiMatrix4x4 place = GlobalTransform(aabb);
	// Two corners are enough as long as the node's transform maps axes onto axes. Such a turn can
	// swap low and high on an axis, which is why the checks below sort each pair again. A slanted
	// rotation would need all eight corners.
	const aiVector3D a = place * lo, b = place * hi;
	const Vector3 min = model.GetMinExtent(), max = model.GetMaxExtent();
	EXPECT_NEAR(min.x, std::min(a.x, b.x), 1e-3f);
	EXPECT_NEAR(min.y, std::min(a.y, b.y), 1e-3f);
	EXPECT_NEAR(min.z, std::min(a.z, b.z), 1e-3f);
	EXPECT_NEAR(max.x, std::max(a.x, b.x), 1e-3f);
	EXPECT_NEAR(max.y, std::max(a.y, b.y), 1e-3f);
	EXPECT_NEAR(max.z, std::max(a.z, b.z), 1e-3f);

	// the bark material: name flags, the embedded PNG under its key, particles on the node
	// naming it under "ps_material", two texture-animation keys
	bool sawBark = false, sawGlass = false;
	// No pass order is assumed: the unlit flag picks out the bark and order 10 the glass.
	for (const ModelRenderPass& pass : model.passes)
	{
		if (pass.renderstateBitWise & ModelRenderPass::RS_UNLIT)
		{
			sawBark = true;
			EXPECT_TRUE(pass.renderstateBitWise & ModelRenderPass::RS_ZWRITE_OFF);
			ASSERT_LT(pass.tex, file.parser.Textures().size());
			// The embedded image is named as if the FBX file were a folder holding it.
			EXPECT_EQ(file.parser.Textures()[pass.tex].fileName, kFolder + "/props.fbx/bark.png");
			// The sign is tested first because the cast on the next line would turn a negative
			// index into a huge one.
			ASSERT_GE(pass.texanim, 0);
			ASSERT_LT((size_t)pass.texanim, model.texAnims.size());
			const TextureAnim& anim = model.texAnims[pass.texanim];
			ASSERT_EQ(anim.trans.keyValues.size(), 2u);
			EXPECT_FLOAT_EQ(anim.trans.keyValues[1].x, 0.5f);
			EXPECT_FLOAT_EQ(anim.trans.keyValues[1].y, 0.25f);
		}
		else if (pass.order == 10)
		{
			sawGlass = true;
			EXPECT_EQ((int)pass.p, 3);
			EXPECT_TRUE(pass.renderstateBitWise & ModelRenderPass::RS_CATEGORY);
		}
	}
	// If no pass matched, the loop would have checked nothing; these two flags turn that into a
	// failure.
	EXPECT_TRUE(sawBark);
	EXPECT_TRUE(sawGlass);
	ASSERT_EQ(model.particleSystems.size(), 1u);
	EXPECT_EQ(model.particleSystems[0]->parent, file.BoneIndex("trunk"));
	ASSERT_EQ(model.particleSystems[0]->rate.keyValues.size(), 1u);
	EXPECT_FLOAT_EQ(model.particleSystems[0]->rate.keyValues[0], 20.f);
}

TEST(FbxBlenderFixture, StaticSceneAndTallBox)
{
	{
		const std::string path = kFolder + "/scene.fbx";
		const std::string bytes = ReadBytes(path);
		Assimp::Importer importer;
		const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0x800048, "fbx");
		ASSERT_NE(scene, nullptr);
		FBXParser parser(path);
		// Stops at the intermediate scene and doesn't build a model, so meshes and materials can
		// be compared one by one. The caller owns the returned scene.
		std::unique_ptr<XFile::Scene> parsed(parser.ParseFBXFile(bytes.data(), (int)bytes.size()));
		ASSERT_NE(parsed, nullptr);
		// Both counts are asserted because the loop below indexes the two lists with fixed
		// numbers.
		ASSERT_EQ(parsed->globalMeshes.size(), 2u);
		ASSERT_EQ(scene->mNumMeshes, 2u);
		std::vector<std::string> materials;
		for (unsigned i = 0; i < 2; ++i)
		{
			EXPECT_EQ(parsed->globalMeshes[i]->positions.size(), scene->mMeshes[i]->mNumVertices);
			EXPECT_EQ(parsed->globalMeshes[i]->faces.size(), scene->mMeshes[i]->mNumFaces);
			for (const XFile::Material& m : parsed->globalMeshes[i]->materials)
				materials.push_back(m.name);
		}
		// Sorting makes the comparison independent of mesh order, while the exact match still
		// rejects missing, extra and repeated materials.
		std::sort(materials.begin(), materials.end());
		EXPECT_EQ(materials, (std::vector<std::string>{"stone", "wood"}));
	}
	{
		// 120 units tall: the root bone takes the scale 0.01
		const Imported file("box120.fbx", "fbx");
		ASSERT_NE(file.model, nullptr);
		const Vector3 size = file.model->GetMaxExtent() - file.model->GetMinExtent();
		// Takes the longest side, so the result doesn't depend on which axis the importer treats
		// as up.
		EXPECT_NEAR(std::max({size.x, size.y, size.z}), 1.2f, 1e-3f);
	}
}


TEST(FbxBlenderFixture, MountPointFollowsAssimpNodeTransforms)
{
	// an offset-matrix bone maps mesh space to the pose: the mount point at a key is where
	// Assimp's node transforms put the node's origin
	const Imported file("hero.fbx", "fbx");
	ASSERT_NE(file.model, nullptr);
	const aiAnimation& take = *file.scene->mAnimations[0];
	const aiNode* mount = FindNode(*file.scene, "mount3");
	ASSERT_NE(mount, nullptr);
	const float f = (float)(1000.0 / take.mTicksPerSecond);
	// The same key number is used in each channel on the path from the mount to the root, so those
	// channels need at least 30 position, rotation and scale keys.
	for (unsigned key : {0u, 7u, 15u, 29u})
	{
		SCOPED_TRACE(key);
		// Transforming the origin leaves the translation part of the node's global matrix.
		const aiVector3D expected = KelmTest::GlobalAtKey(mount, &take, key) * aiVector3D(0.f, 0.f, 0.f);
		AnimIndex cur = file.model->GetAnimIndexByID(0);
		// The frame is a time in milliseconds, computed just like the key times checked in the
		// character test. Channel 0 supplies the time for all channels, so they have to share
		// their key times.
		cur.currentFrame = (int)((float)std::trunc(take.mChannels[0]->mPositionKeys[key].mTime) * f);
		Matrix4 at;
		// Just cur selects an animation; the other indices are defaults and both factors are 0.
		ASSERT_TRUE(file.model->GetAttachmentMatrix(&at, 22, cur, AnimIndex(), 0.f, AnimIndex(), AnimIndex(), 0.f, true, nullptr));
		EXPECT_NEAR(at.getTrans().x, expected.x, 1e-3f);
		EXPECT_NEAR(at.getTrans().y, expected.y, 1e-3f);
		EXPECT_NEAR(at.getTrans().z, expected.z, 1e-3f);
	}
}
