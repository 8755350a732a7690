/*
 * Builds an aiScene in memory from small calls, so a test can describe just the content it needs.
 * Nodes are linked into the scene as soon as they are added, while meshes, materials and
 * animations gather in vectors and reach the scene's own arrays when Scene() is called. An index
 * into one of those vectors is therefore also the index in the published scene. The returned
 * pointers stay valid across publishing, so a test can keep editing an object after reading the
 * scene.
 */
#pragma once
// Assimp scenes built in code for the importer's conversion tests: nodes,
// meshes, bones, materials and animations with just the members a case needs.
#include <assimp/anim.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <memory>
#include <string>
#include <vector>

namespace KelmTest
{
	class FbxSceneBuilder
	{
	public:
		FbxSceneBuilder() : m_scene(new aiScene())
		{
			m_scene->mRootNode = new aiNode("root");
		}

		aiScene& Scene()
		{
			// Publishing on each access lets a test add more content between two calls. A
			// reference kept from an earlier call names the same scene, but shows later additions
			// only after Scene() is called again.
			Publish();
			return *m_scene;
		}
		aiNode* Root() { return m_scene->mRootNode; }

		aiNode* AddNode(aiNode* parent, const std::string& name)
		{
			aiNode* node = new aiNode(name);
			node->mParent = parent;
			// Assimp stores children as a plain array with a separate count, so one more child
			// means a new array with the old pointers copied over. The child nodes themselves are
			// not copied, and pointers to them stay valid.
			aiNode** children = new aiNode*[parent->mNumChildren + 1];
			for (unsigned int i = 0; i < parent->mNumChildren; ++i)
				children[i] = parent->mChildren[i];
			children[parent->mNumChildren] = node;
			delete[] parent->mChildren;
			parent->mChildren = children;
			++parent->mNumChildren;
			return node;
		}

		/** A material with the name, a diffuse texture path (none when empty) and an opacity. */
		unsigned int AddMaterial(const std::string& name, const std::string& texture = "", float opacity = 1.f)
		{
			aiMaterial* m = new aiMaterial();
			aiString n(name);
			m->AddProperty(&n, AI_MATKEY_NAME);
			if (!texture.empty())
			{
				aiString t(texture);
				m->AddProperty(&t, AI_MATKEY_TEXTURE_DIFFUSE(0));
			}
			// Full opacity is left out, so a default material has no opacity property and the
			// reader's own default applies.
			if (opacity != 1.f)
				m->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
			m_materials.push_back(m);
			return (unsigned int)m_materials.size() - 1;
		}
		aiMaterial* Material(unsigned int i) { return m_materials[i]; }

		/** A mesh of the vertices and triangles (three indices each), hung at the node. */
		aiMesh* AddMesh(aiNode* node, const std::vector<aiVector3D>& vertices, const std::vector<unsigned int>& triangles, unsigned int material = 0)
		{
			aiMesh* mesh = new aiMesh();
			mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
			mesh->mNumVertices = (unsigned int)vertices.size();
			mesh->mVertices = new aiVector3D[vertices.size()];
			mesh->mNormals = new aiVector3D[vertices.size()];
			for (size_t i = 0; i < vertices.size(); ++i)
			{
				mesh->mVertices[i] = vertices[i];
				mesh->mNormals[i] = aiVector3D(0.f, 1.f, 0.f);
			}
			// Integer division drops an incomplete last triangle: 7 indices give 2 faces and the
			// seventh is ignored.
			mesh->mNumFaces = (unsigned int)(triangles.size() / 3);
			mesh->mFaces = new aiFace[mesh->mNumFaces];
			for (unsigned int f = 0; f < mesh->mNumFaces; ++f)
			{
				mesh->mFaces[f].mNumIndices = 3;
				mesh->mFaces[f].mIndices = new unsigned int[3]{triangles[3 * f], triangles[3 * f + 1], triangles[3 * f + 2]};
			}
			mesh->mMaterialIndex = material;
			m_meshes.push_back(mesh);
			// A null node leaves the mesh in the scene with no node using it. AttachMesh can hang
			// it later, or hang one mesh at several nodes.
			if (node != nullptr)
				AttachMesh(node, (unsigned int)m_meshes.size() - 1);
			return mesh;
		}

		void AttachMesh(aiNode* node, unsigned int meshIndex)
		{
			unsigned int* list = new unsigned int[node->mNumMeshes + 1];
			for (unsigned int i = 0; i < node->mNumMeshes; ++i)
				list[i] = node->mMeshes[i];
			list[node->mNumMeshes] = meshIndex;
			delete[] node->mMeshes;
			node->mMeshes = list;
			++node->mNumMeshes;
		}

		/** Bones of the mesh, each with (vertex, weight) pairs. */
		void SetBones(aiMesh* mesh, const std::vector<std::pair<std::string, std::vector<aiVertexWeight>>>& bones)
		{
			mesh->mNumBones = (unsigned int)bones.size();
			mesh->mBones = new aiBone*[bones.size()];
			for (size_t b = 0; b < bones.size(); ++b)
			{
				aiBone* bone = new aiBone();
				bone->mName = aiString(bones[b].first);
				bone->mNumWeights = (unsigned int)bones[b].second.size();
				bone->mWeights = new aiVertexWeight[bone->mNumWeights];
				for (unsigned int w = 0; w < bone->mNumWeights; ++w)
					bone->mWeights[w] = bones[b].second[w];
				mesh->mBones[b] = bone;
			}
		}

		/** An animation with one translation channel of keys (time in ticks, x). */
		aiAnimation* AddAnimation(double ticksPerSecond, double duration, const std::string& node, const std::vector<std::pair<double, float>>& keys)
		{
			aiAnimation* anim = new aiAnimation();
			anim->mTicksPerSecond = ticksPerSecond;
			anim->mDuration = duration;
			anim->mNumChannels = 1;
			anim->mChannels = new aiNodeAnim*[1];
			aiNodeAnim* channel = new aiNodeAnim();
			channel->mNodeName = aiString(node);
			channel->mNumPositionKeys = (unsigned int)keys.size();
			channel->mPositionKeys = new aiVectorKey[keys.size()];
			// A pair (10, 2.5) becomes a key at tick 10 with position (2.5, 0, 0). No rotation or
			// scaling keys are set.
			for (size_t k = 0; k < keys.size(); ++k)
				channel->mPositionKeys[k] = aiVectorKey(keys[k].first, aiVector3D(keys[k].second, 0.f, 0.f));
			anim->mChannels[0] = channel;
			m_anims.push_back(anim);
			return anim;
		}

	private:
		template <class T>
		static void Move(std::vector<T*>& from, T**& to, unsigned int& count)
		{
			// Only the pointer array is freed, not the objects, because the vector still holds the
			// same pointers and hands them over again. An empty vector leaves a null array with
			// count 0.
			delete[] to;
			to = nullptr;
			count = (unsigned int)from.size();
			if (!from.empty())
			{
				to = new T*[from.size()];
				for (size_t i = 0; i < from.size(); ++i)
					to[i] = from[i];
			}
		}
		void Publish()
		{
			Move(m_meshes, m_scene->mMeshes, m_scene->mNumMeshes);
			Move(m_materials, m_scene->mMaterials, m_scene->mNumMaterials);
			Move(m_anims, m_scene->mAnimations, m_scene->mNumAnimations);
		}

		// The scene owns its nodes and whatever has been published into it, and its destructor
		// frees them. The vectors below hold plain pointers and free nothing.
		std::unique_ptr<aiScene> m_scene;
		std::vector<aiMesh*> m_meshes;
		std::vector<aiMaterial*> m_materials;
		std::vector<aiAnimation*> m_anims;
	};
}
