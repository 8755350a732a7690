// The layers that kelm registers at start-up answer what parameter blocks read
// by name: the render layer's effect manager its transforms and depth test,
// the block world its block light, the asset layer its textures. Scripts set
// such names through KelmParamBlock:SetParam and texture parameters by file.
#include "assets/AssetLayer.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "app/Globals.h"
#include "blockworld/core/BlockWorldLayer.h"
#include "blockworld/render/BlockWorldClient.h"
#include "core/ParameterBlock.h"
#include "renderer/EffectManager.h"
#include "renderer/RendererLayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace KelmEngine;

namespace
{
std::vector<float> Floats(const CParameter& p)
{
	std::vector<float> v(p.GetRawDataLength() / 4);
	if (!v.empty())
		std::memcpy(v.data(), p.GetRawData(), v.size() * 4);
	return v;
}

Matrix4 Translation(float x, float y, float z)
{
	Matrix4 m = Matrix4::IDENTITY;
	m.m[3][0] = x;
	m.m[3][1] = y;
	m.m[3][2] = z;
	return m;
}
} // namespace

TEST(RenderParamSources, TheEffectManagerAnswersTransformsAndSwitchesTheDepthTest)
{
	RegisterRendererLayer();
	EffectManager* effects = CGlobals::GetEffectManager();
	ASSERT_NE(effects, nullptr);
	const Matrix4 world = Translation(1.f, 2.f, 3.f), view = Translation(0.f, 0.f, 10.f), proj = Translation(0.f, 7.f, 0.f);
	// the transforms of the object being drawn, as the drawing code pushes them
	CGlobals::GetWorldMatrixStack().push_back(world);
	CGlobals::GetViewMatrixStack().push_back(view);
	CGlobals::GetProjectionMatrixStack().push_back(proj);

	CParameterBlock block;
	struct Case { const char* semantic; Matrix4 expected; };
	const Case cases[] = {
		{"mat4World", world},
		{"mat4Projection", proj},
		{"mat4ModelView", world * view},
		{"mat4WorldViewProjection", world * view * proj},
		{"mat4ViewInverse", view.inverse()},
	};
	for (const Case& c : cases)
	{
		block.SetParamByStringValue("m", c.semantic);
		const CParameter* p = block.GetParameter("m");
		ASSERT_NE(p, nullptr) << c.semantic;
		const Matrix4 stored = c.expected.transpose();
		const std::vector<float> expected(&stored.m[0][0], &stored.m[0][0] + 16);
		EXPECT_EQ(Floats(*p), expected) << c.semantic;
	}
	CGlobals::GetWorldMatrixStack().pop_back();
	CGlobals::GetViewMatrixStack().pop_back();
	CGlobals::GetProjectionMatrixStack().pop_back();

	// "ztest" switches the effect manager's depth test around one object's drawing
	effects->EnableZTest(true, true);
	block.SetParamBoolean("ztest", false);
	{
		CApplyObjectLevelParamBlock scope(&block);
		EXPECT_FALSE(effects->IsZTestEnabled());
	}
	EXPECT_TRUE(effects->IsZTestEnabled());
	UnregisterRendererLayer();
}

TEST(RenderParamSources, TheClientBlockWorldAnswersItsBlockLight)
{
	RegisterBlockWorldLayer();
	ASSERT_NE(BlockWorldClient::GetInstance(), nullptr);
	BlockWorldClient::GetInstance()->SetBlockLightColor(LinearColor(0.5f, 0.25f, 1.f, 1.f));
	CParameterBlock block;
	block.SetParamByStringValue("light", "vec3BlockLightColor");
	EXPECT_EQ(Floats(*block.GetParameter("light")), (std::vector<float>{0.5f, 0.25f, 1.f}));
	UnregisterBlockWorldLayer();
}

TEST(RenderParamSources, TextureParametersLoadTheirTexturesThroughTheWorldAssetManager)
{
	RegisterAssetLayer();
	CKelmWorldAsset* world = new CKelmWorldAsset();
	world->addref();
	CParameter p("tex");
	EXPECT_TRUE(p.SetValueByString("Texture/grass.png", CParameter::PARAM_TEXTURE_ENTITY));
	TextureEntity* texture = p.GetTexture();
	EXPECT_NE(texture, nullptr);
	if (texture)
	{
		EXPECT_EQ(p.GetValueByString(), texture->GetIdentifier());
		EXPECT_EQ(p.GetValueByString(), "Texture/grass.png");
	}
	world->Release();
	ShutdownAssetLayer();
}
