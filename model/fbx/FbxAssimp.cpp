#include "model/fbx/FbxAssimp.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <cstring>

namespace KelmEngine
{
	std::string FbxMaterialName(const aiMaterial& material)
	{
		aiString name;
		if (aiGetMaterialString(&material, AI_MATKEY_NAME, &name) != AI_SUCCESS)
			return std::string();
		return std::string(name.C_Str(), name.length);
	}

	std::string FbxMaterialTexturePath(const aiMaterial& material)
	{
		aiString path;
		unsigned int uvIndex = 0;
		ai_real blend = 0;
		aiTextureOp op = aiTextureOp_Multiply;
		if (aiGetMaterialTexture(&material, aiTextureType_DIFFUSE, 0, &path, nullptr, &uvIndex, &blend, &op, nullptr, nullptr) != AI_SUCCESS)
			return std::string();
		return std::string(path.C_Str(), path.length);
	}

	bool FbxFindEmbeddedTexture(const aiScene& scene, const std::string& path, std::string* bytes, bool exactFileName)
	{
		if (scene.mTextures == nullptr || scene.mNumTextures == 0)
			return false;
		const aiTexture* found = nullptr;
		if (exactFileName)
		{
			for (unsigned int i = 0; i < scene.mNumTextures && found == nullptr; ++i)
			{
				const aiTexture* t = scene.mTextures[i];
				if (t != nullptr && t->mFilename.length == path.size() && std::memcmp(t->mFilename.C_Str(), path.data(), path.size()) == 0)
					found = t;
			}
		}
		else
			found = scene.GetEmbeddedTexture(path.c_str());
		if (found == nullptr)
			return false;
		bytes->clear();
		if (found->mHeight == 0 && found->mWidth != 0 && found->pcData != nullptr)
			bytes->assign(reinterpret_cast<const char*>(found->pcData), found->mWidth);
		return true;
	}
}
