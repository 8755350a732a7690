// Images carried inside imported files: raw pixels become PNG file bytes (rgba8888 with its
// alpha, rgba8880 opaque, other layouts nothing), and the static import hands its embedded
// images to the static model, which registers each once with the texture manager.
#include "model/fbx/FBXParser.h"
#include "model/fbx/FbxAssimp.h"
#include "model/static/KelmXStaticModel.h"

#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "OpenGLWrapper/KelmImage.h"
#include "FbxSceneBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace KelmEngine;
using KelmTest::FbxSceneBuilder;

namespace
{
	/** A 4 x 2 raw texture with the hint; texel i is b = i, g = 10 + i, r = 20 + i, a = 30 + i. */
	aiTexture* RawTexture(const char* hint)
	{
		// In assimp a texture with a nonzero height holds raw texels, mWidth times mHeight of
		// them, so 4 x 2 needs the eight allocated below.
		aiTexture* t = new aiTexture();
		t->mWidth = 4;
		t->mHeight = 2;
		// The aiTexture constructor zeroes the hint field, so copying at most its size less one
		// leaves a terminated string.
		std::strncpy(t->achFormatHint, hint, sizeof(t->achFormatHint) - 1);
		t->pcData = new aiTexel[8];
		for (unsigned char i = 0; i < 8; ++i)
			t->pcData[i] = aiTexel{i, (unsigned char)(10 + i), (unsigned char)(20 + i), (unsigned char)(30 + i)};
		t->mFilename = aiString("bark.png");
		return t;
	}

	aiTexture* CompressedTexture(const std::string& bytes, const char* name)
	{
		aiTexture* t = new aiTexture();
		// A height of 0 marks pcData as a whole image file in assimp, and mWidth then counts its
		// bytes instead of its columns.
		t->mWidth = (unsigned)bytes.size();
		t->mHeight = 0;
		t->pcData = reinterpret_cast<aiTexel*>(new char[bytes.size()]);
		std::memcpy(t->pcData, bytes.data(), bytes.size());
		t->mFilename = aiString(name);
		return t;
	}

	void SetTextures(aiScene& scene, std::initializer_list<aiTexture*> textures)
	{
		// The scene's destructor frees the array and each texture in it, so the textures passed in
		// must come from new and have no other owner.
		scene.mNumTextures = (unsigned)textures.size();
		scene.mTextures = new aiTexture*[textures.size()];
		unsigned i = 0;
		for (aiTexture* t : textures)
			scene.mTextures[i++] = t;
	}
}

TEST(FbxEmbeddedTexture, RawPixelsTravelAsPng)
{
	struct Row
	{
		const char* hint;
		bool png;
		int alpha; // of texel 5, -1 when no image
	};
	for (const Row& row : {Row{"rgba8888", true, 35}, Row{"rgba8880", true, 255}, Row{"argb8888", false, -1}, Row{"rgba5650", false, -1}})
	{
		SCOPED_TRACE(row.hint);
		aiScene scene;
		SetTextures(scene, {RawTexture(row.hint)});
		// Starting with text in the string shows that a layout without a conversion clears it,
		// while the call still returns true because "*0" names a texture that exists.
		std::string bytes = "left over";
		ASSERT_TRUE(FbxFindEmbeddedTexture(scene, "*0", &bytes, false));
		if (!row.png)
		{
			EXPECT_TRUE(bytes.empty());
			continue;
		}
		ref_ptr<KelmImage> image(new KelmImage());
		image->Release();
		ASSERT_TRUE(image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), (int64_t)bytes.size()));
		ASSERT_EQ(image->getWidth(), 4);
		ASSERT_EQ(image->getHeight(), 2);
		// Texel 5 is the second one of the second row (5 = 1 * 4 + 1), at four bytes per pixel. It
		// was stored as b 5, g 15, r 25, so reading 25, 15, 5 proves the swap to red first.
		const unsigned char* texel = image->getData() + 5 * 4;
		EXPECT_EQ(texel[0], 25) << "red";
		EXPECT_EQ(texel[1], 15) << "green";
		EXPECT_EQ(texel[2], 5) << "blue";
		EXPECT_EQ(texel[3], row.alpha);
	}
}

TEST(FbxEmbeddedTexture, StaticImportRegistersEmbeddedImagesOnce)
{
	CKelmWorldAsset world;
	const std::unique_ptr<aiTexture> source(RawTexture("rgba8888"));
	const std::string png = FbxTexelsToPng(source->pcData, 4, 2, true);
	ASSERT_FALSE(png.empty());
	FbxSceneBuilder b;
	b.AddMaterial("bark", "*0");
	// This material gives a path instead of an index; it still finds the first texture, whose file
	// name is the last part of that path.
	b.AddMaterial("bark_again", "textures\\bark.png");
	b.AddMaterial("raw", "*1");
	b.AddMesh(b.Root(), {{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}}, {0, 1, 2}, 0);
	b.AddMesh(b.Root(), {{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 1.f, 1.f}}, {0, 1, 2}, 2);
	aiScene& scene = b.Scene();
	SetTextures(scene, {CompressedTexture(png, "bark.png"), RawTexture("rgba8880")});

	FBXParser parser("art/props.fbx");
	std::unique_ptr<XFile::Scene> parsed(parser.ConvertStaticScene(scene));
	ASSERT_TRUE(parsed);
	ASSERT_EQ(parsed->globalMeshes.size(), 2u);
	const auto& first = parsed->globalMeshes[0]->materials;
	ASSERT_EQ(first.size(), 2u) << "bark and the unused bark_again on mesh 0";
	EXPECT_EQ(first[0].textures[0].fileName, "art/props.fbx/*0");
	EXPECT_EQ(first[1].textures[0].fileName, "art/props.fbx/bark.png");
	// Two images give three entries, since the PNG is stored once for each name that a material
	// uses to reach it.
	ASSERT_EQ(parsed->embeddedTextures.size(), 3u);
	EXPECT_EQ(parsed->embeddedTextures["art/props.fbx/*0"], png);
	EXPECT_EQ(parsed->embeddedTextures["art/props.fbx/bark.png"], png);
	// Copied out now because Create takes the scene over below, and the bytes are compared after
	// that.
	const std::string raw = parsed->embeddedTextures["art/props.fbx/*1"];
	EXPECT_TRUE(KelmImage::isPng(reinterpret_cast<const unsigned char*>(raw.data()), (int64_t)raw.size()));

	// a texture already known under a name keeps its content
	TextureEntity* known = world.LoadTexture("", "art/props.fbx/bark.png", TextureEntity::StaticTexture);
	ASSERT_NE(known, nullptr);
	known->SetRawData(new char[3]{'o', 'l', 'd'}, 3);

	CKelmXStaticModel model("art/props.fbx");
	ASSERT_EQ(model.Create(std::move(parsed)), 0);
	for (const char* name : {"art/props.fbx/*0", "art/props.fbx/*1"})
	{
		TextureEntity* texture = world.GetTextureManager().GetEntity(name);
		ASSERT_NE(texture, nullptr) << name;
		ASSERT_NE(texture->GetRawData(), nullptr) << name;
		// The length is passed because PNG data contains zero bytes, where a plain C string would
		// end.
		const std::string held(texture->GetRawData(), (size_t)texture->GetRawDataSize());
		EXPECT_EQ(held, name == std::string("art/props.fbx/*0") ? png : raw) << name;
	}
	EXPECT_EQ(known->GetRawDataSize(), 3);
}
