#pragma once
// What the outside readers make of an exported glTF file.

#include "tests/support/GltfCheck.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <string>

namespace KelmEngine
{
	struct PeerCounts
	{
		unsigned vertices = 0;
		unsigned bones = 0;
		unsigned animations = 0;
	};

	/** The validator and tinygltf accept the file; Assimp reads it. */
	inline PeerCounts CheckWithPeers(const std::string& path, tinygltf::Model* out = nullptr)
	{
		KelmTest::expectValidGltf(path);
		tinygltf::Model model = KelmTest::loadGltf("", path);
		Assimp::Importer importer;
		const aiScene* scene = importer.ReadFile(path, 0);
		PeerCounts counts;
		EXPECT_NE(scene, nullptr) << importer.GetErrorString();
		if (!scene)
			return counts;
		for (unsigned i = 0; i < scene->mNumMeshes; ++i)
		{
			counts.vertices += scene->mMeshes[i]->mNumVertices;
			counts.bones = std::max(counts.bones, scene->mMeshes[i]->mNumBones);
		}
		counts.animations = scene->mNumAnimations;
		// Every channel has as many keys as its accessors have elements.
		for (unsigned a = 0; a < scene->mNumAnimations && a < model.animations.size(); ++a)
		{
			const aiAnimation* animation = scene->mAnimations[a];
			const tinygltf::Animation& written = model.animations[a];
			for (unsigned c = 0; c < animation->mNumChannels; ++c)
			{
				const aiNodeAnim* channel = animation->mChannels[c];
				const size_t keys = model.accessors[(size_t)written.samplers[c * 3].input].count;
				EXPECT_EQ(channel->mNumPositionKeys, keys);
				EXPECT_EQ(channel->mNumRotationKeys, keys);
				EXPECT_EQ(channel->mNumScalingKeys, keys);
			}
		}
		if (out)
			*out = std::move(model);
		return counts;
	}

}
