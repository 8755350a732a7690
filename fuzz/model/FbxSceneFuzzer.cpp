// The conversion of an imported scene into a KelmX model and a static scene, over
// scenes built from the input: a node tree with repeated names and metadata, meshes
// whose faces and bone weights may name any vertex, materials with names, texture
// animation keys and particle parameter texts, and animations with any frame rate,
// duration and key times; then a side-file text read by the side-file reader.
#include "model/fbx/FBXParser.h"

#include <assimp/anim.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
	using namespace KelmEngine;

	// Nodes, bones and animation channels all draw from this one list, so a bone or channel can
	// match one node, several or none. The draws use the fixed range 0 to 8 for its nine entries,
	// so a change in length needs the same change at each draw.
	const char* const kNames[] = {"root", "body", "aabb", "hair_2", "mount3", "spine", "Bip01 Head", "12_3", "boots"};

	// Copies the pointers into a new[] array, the kind Assimp's destructors free; the items pass
	// to the object that receives the array. An empty list gives null, to go with a count of zero.
	template <class T>
	T** Array(const std::vector<T*>& items)
	{
		if (items.empty())
			return nullptr;
		T** out = new T*[items.size()];
		for (size_t i = 0; i < items.size(); ++i)
			out[i] = items[i];
		return out;
	}

	aiMesh* MakeMesh(FuzzedDataProvider& in, unsigned int numMaterials)
	{
		aiMesh* mesh = new aiMesh();
		mesh->mNumVertices = in.ConsumeIntegralInRange<unsigned int>(0, 64);
		if (mesh->mNumVertices > 0)
		{
			mesh->mVertices = new aiVector3D[mesh->mNumVertices];
			mesh->mNormals = new aiVector3D[mesh->mNumVertices];
			for (unsigned int v = 0; v < mesh->mNumVertices; ++v)
				mesh->mVertices[v] = aiVector3D(in.ConsumeIntegral<int8_t>(), in.ConsumeIntegral<int8_t>() * 4.f, in.ConsumeIntegral<int8_t>());
			if (in.ConsumeBool())
			{
				mesh->mColors[0] = new aiColor4D[mesh->mNumVertices];
				for (unsigned int v = 0; v < mesh->mNumVertices; ++v)
					mesh->mColors[0][v] = aiColor4D(in.ConsumeProbability<float>(), 0.5f, 0.5f, 1.f);
			}
		}
		mesh->mNumFaces = in.ConsumeIntegralInRange<unsigned int>(0, 32);
		if (mesh->mNumFaces > 0)
		{
			mesh->mFaces = new aiFace[mesh->mNumFaces];
			for (unsigned int f = 0; f < mesh->mNumFaces; ++f)
			{
				const unsigned int n = in.ConsumeIntegralInRange<unsigned int>(1, 3);
				mesh->mFaces[f].mNumIndices = n;
				mesh->mFaces[f].mIndices = new unsigned int[n];
				// A true flag gives any 32-bit index, a false one 0 to 70, which stays near the
				// real range: with 64 vertices, 63 is the last valid index and 64 to 70 lie just
				// past the end.
				for (unsigned int k = 0; k < n; ++k)
					mesh->mFaces[f].mIndices[k] = in.ConsumeBool() ? in.ConsumeIntegral<unsigned int>() : in.ConsumeIntegralInRange<unsigned int>(0, 70);
			}
		}
		// With two materials the draw is 0 to 3, where 2 and 3 name no material; with none, both 0
		// and 1 are out of range.
		mesh->mMaterialIndex = in.ConsumeIntegralInRange<unsigned int>(0, numMaterials + 1);
		const unsigned int bones = in.ConsumeIntegralInRange<unsigned int>(0, 6);
		std::vector<aiBone*> list;
		for (unsigned int b = 0; b < bones; ++b)
		{
			aiBone* bone = new aiBone();
			bone->mName = aiString(kNames[in.ConsumeIntegralInRange<size_t>(0, 8)]);
			bone->mNumWeights = in.ConsumeIntegralInRange<unsigned int>(0, 8);
			if (bone->mNumWeights > 0)
			{
				bone->mWeights = new aiVertexWeight[bone->mNumWeights];
				// Vertex numbers reach 80 although a mesh has at most 64 vertices, and a weight
				// can be any finite float, negative or huge, so the weights of a vertex need not
				// add up to one.
				for (unsigned int w = 0; w < bone->mNumWeights; ++w)
					bone->mWeights[w] = aiVertexWeight(in.ConsumeIntegralInRange<unsigned int>(0, 80), in.ConsumeFloatingPoint<float>());
			}
			list.push_back(bone);
		}
		mesh->mNumBones = (unsigned int)list.size();
		mesh->mBones = Array(list);
		return mesh;
	}

	aiMaterial* MakeMaterial(FuzzedDataProvider& in)
	{
		aiMaterial* m = new aiMaterial();
		aiString name(in.ConsumeRandomLengthString(24));
		// AddProperty copies the value into the material, so the local string may end with this
		// function.
		m->AddProperty(&name, AI_MATKEY_NAME);
		if (in.ConsumeBool())
		{
			aiString texture(in.ConsumeRandomLengthString(24));
			m->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
		}
		if (in.ConsumeBool())
		{
			float opacity = in.ConsumeFloatingPoint<float>();
			m->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
		}
		const unsigned int keys = in.ConsumeIntegralInRange<unsigned int>(0, 6);
		for (unsigned int k = 0; k < keys; ++k)
		{
			// The key ends at its first zero byte because it is passed as a C string, and fewer
			// than five bytes follow the prefix when the input runs low. Of two equal keys only
			// the later property remains.
			const std::string key = "$raw.TexAnims_key" + in.ConsumeBytesAsString(5);
			float v[3] = {in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>()};
			m->AddProperty(v, in.ConsumeIntegralInRange<unsigned int>(1, 3), key.c_str(), 0, 0);
		}
		if (in.ConsumeBool())
		{
			aiString param(in.ConsumeRandomLengthString(96));
			m->AddProperty(&param, "$raw.ps_param", 0, 0);
		}
		return m;
	}

	aiAnimation* MakeAnimation(FuzzedDataProvider& in)
	{
		aiAnimation* a = new aiAnimation();
		// The free draws cover the finite doubles, so rate and duration can each be zero, negative
		// or enormous. The plain ones give at most 900 ticks at 30 per second, which is 30
		// seconds.
		a->mTicksPerSecond = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>() : 30.0;
		a->mDuration = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>() : in.ConsumeIntegralInRange<int>(0, 900);
		const unsigned int channels = in.ConsumeIntegralInRange<unsigned int>(0, 3);
		std::vector<aiNodeAnim*> list;
		for (unsigned int c = 0; c < channels; ++c)
		{
			aiNodeAnim* ch = new aiNodeAnim();
			ch->mNodeName = aiString(kNames[in.ConsumeIntegralInRange<size_t>(0, 8)]);
			ch->mNumPositionKeys = in.ConsumeIntegralInRange<unsigned int>(0, 4);
			if (ch->mNumPositionKeys > 0)
			{
				ch->mPositionKeys = new aiVectorKey[ch->mNumPositionKeys];
				// Key times are not sorted, so they can run backwards, repeat or lie outside the
				// duration.
				for (unsigned int k = 0; k < ch->mNumPositionKeys; ++k)
					ch->mPositionKeys[k] = aiVectorKey(in.ConsumeFloatingPoint<double>(), aiVector3D(1.f, 2.f, 3.f));
			}
			ch->mNumRotationKeys = in.ConsumeIntegralInRange<unsigned int>(0, 3);
			if (ch->mNumRotationKeys > 0)
			{
				ch->mRotationKeys = new aiQuatKey[ch->mNumRotationKeys];
				for (unsigned int k = 0; k < ch->mNumRotationKeys; ++k)
					ch->mRotationKeys[k] = aiQuatKey(in.ConsumeIntegralInRange<int>(0, 900), aiQuaternion(1.f, 0.f, 0.f, 0.f));
			}
			list.push_back(ch);
		}
		a->mNumChannels = (unsigned int)list.size();
		a->mChannels = Array(list);
		return a;
	}
}

// Needs no size check: a provider that has run out returns the lowest value of a range, so empty
// input yields a lone root node without meshes, materials or animations.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FuzzedDataProvider in(data, size);
	std::unique_ptr<aiScene> scene(new aiScene());
	std::vector<aiMaterial*> materials;
	const unsigned int nMaterials = in.ConsumeIntegralInRange<unsigned int>(0, 4);
	for (unsigned int i = 0; i < nMaterials; ++i)
		materials.push_back(MakeMaterial(in));
	std::vector<aiMesh*> meshes;
	const unsigned int nMeshes = in.ConsumeIntegralInRange<unsigned int>(0, 4);
	for (unsigned int i = 0; i < nMeshes; ++i)
		meshes.push_back(MakeMesh(in, nMaterials));
	std::vector<aiAnimation*> anims;
	const unsigned int nAnims = in.ConsumeIntegralInRange<unsigned int>(0, 2);
	for (unsigned int i = 0; i < nAnims; ++i)
		anims.push_back(MakeAnimation(in));

	// a tree: each new node hangs under an earlier one
	std::vector<aiNode*> nodes{new aiNode("root")};
	// children[i] holds the children of nodes[i], so the two lists must grow together. The final
	// counts are known only after the last node, which is why the nodes' own arrays are filled in
	// a later loop.
	std::vector<std::vector<aiNode*>> children(1);
	const unsigned int nNodes = in.ConsumeIntegralInRange<unsigned int>(0, 12);
	for (unsigned int i = 0; i < nNodes; ++i)
	{
		aiNode* node = new aiNode(kNames[in.ConsumeIntegralInRange<size_t>(0, 8)]);
		// The new node is not in the list yet, so it cannot become its own parent and the tree
		// stays free of cycles, which its recursive destruction relies on.
		const size_t parent = in.ConsumeIntegralInRange<size_t>(0, nodes.size() - 1);
		node->mParent = nodes[parent];
		children[parent].push_back(node);
		const unsigned int nm = in.ConsumeIntegralInRange<unsigned int>(0, 2);
		if (nm > 0)
		{
			node->mNumMeshes = nm;
			node->mMeshes = new unsigned int[nm];
			// With three meshes, 3 and 4 name none; several nodes may also share one mesh.
			for (unsigned int k = 0; k < nm; ++k)
				node->mMeshes[k] = in.ConsumeIntegralInRange<unsigned int>(0, nMeshes + 1);
		}
		if (in.ConsumeBool())
		{
			node->mMetaData = aiMetadata::Alloc(2);
			node->mMetaData->Set(0, "Show", in.ConsumeBool());
			node->mMetaData->Set(1, "ps_material", aiString(in.ConsumeRandomLengthString(12)));
		}
		node->mTransformation.a4 = in.ConsumeIntegral<int8_t>();
		nodes.push_back(node);
		children.emplace_back();
	}
	for (size_t i = 0; i < nodes.size(); ++i)
	{
		nodes[i]->mNumChildren = (unsigned int)children[i].size();
		nodes[i]->mChildren = Array(children[i]);
	}
	// Once these fields are set, the scene owns the tree, materials, meshes and animations, and
	// its destructor frees them together with their arrays.
	scene->mRootNode = nodes[0];
	scene->mNumMaterials = (unsigned int)materials.size();
	scene->mMaterials = Array(materials);
	scene->mNumMeshes = (unsigned int)meshes.size();
	scene->mMeshes = Array(meshes);
	scene->mNumAnimations = (unsigned int)anims.size();
	scene->mAnimations = Array(anims);

	const std::string sideFile = in.ConsumeRandomLengthString(256);
	{
		FBXParser parser("fuzz/scene.fbx");
		parser.SetAnimSplitterFilename();
		std::unique_ptr<CKelmXModel> model(parser.ConvertKelmXModel(*scene));
		// Getting no model is accepted, but a returned one must have no index outside its lists,
		// even though the faces built above may hold such indices.
		if (model && !model->FindInvalidIndex().empty())
			__builtin_trap();
	}
	{
		FBXParser parser("fuzz/scene.fbx");
		std::unique_ptr<XFile::Scene> out(parser.ConvertStaticScene(*scene));
	}
	FBXModelInfo info;
	info.LoadFromBuffer(sideFile.c_str(), (int)sideFile.size());
	return 0;
}
