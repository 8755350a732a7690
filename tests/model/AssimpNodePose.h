#pragma once
// Node transforms as Assimp's reading of a file predicts them at one key of an animation:
// the channel's translation, rotation and scale keys, or the node's own transform when no
// channel animates it.
#include <assimp/anim.h>
#include <assimp/scene.h>

namespace KelmTest
{
	inline aiMatrix4x4 LocalAtKey(const aiNode* node, const aiAnimation* animation, unsigned key)
	{
		for (unsigned c = 0; c < animation->mNumChannels; ++c)
		{
			const aiNodeAnim* channel = animation->mChannels[c];
			if (channel->mNodeName != node->mName)
				continue;
			aiMatrix4x4 t, s;
			aiMatrix4x4::Translation(channel->mPositionKeys[key].mValue, t);
			aiMatrix4x4::Scaling(channel->mScalingKeys[key].mValue, s);
			return t * aiMatrix4x4(channel->mRotationKeys[key].mValue.GetMatrix()) * s;
		}
		return node->mTransformation;
	}

	inline aiMatrix4x4 GlobalAtKey(const aiNode* node, const aiAnimation* animation, unsigned key)
	{
		aiMatrix4x4 m = LocalAtKey(node, animation, key);
		for (const aiNode* p = node->mParent; p; p = p->mParent)
			m = LocalAtKey(p, animation, key) * m;
		return m;
	}
}
