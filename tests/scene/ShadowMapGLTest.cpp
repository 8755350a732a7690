// The sun's shadow map on llvmpipe: its framebuffer is built by the first
// pass, cleared to white, rebuilt after the device objects are invalidated,
// and a framebuffer GL cannot render to fails the pass instead of drawing
// into nothing.
#include "SceneAppFrameFixture.h"
#include "app/Globals.h"
#include "renderer/EffectManager.h"
#include "renderer/ShadowMap.h"

#include <epoxy/gl.h>

#include <vector>

using namespace KelmEngine;

namespace
{
class ShadowMapGLTest : public SceneAppFrameTest
{
protected:
	const char* TempDirName() const override { return "shadow_map_gl"; }

	/** RGBA of a texel of the shadow map's framebuffer. */
	static std::vector<int> TexelAt(CShadowMap& map, int x, int y)
	{
		GLint previous = 0;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
		glBindFramebuffer(GL_FRAMEBUFFER, map.GetFrameBuffer());
		unsigned char rgba[4] = {0, 0, 0, 0};
		glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
		glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
		return {rgba[0], rgba[1], rgba[2], rgba[3]};
	}
};
} // namespace

TEST_F(ShadowMapGLTest, PassClearsTheMapToWhiteAndRebuildsAfterInvalidation)
{
	EffectManager* manager = CGlobals::GetEffectManager();
	ASSERT_NE(manager, nullptr);
	CShadowMap* map = manager->GetShadowMap();
	ASSERT_NE(map, nullptr);
	map->SetShadowMapTexelSize(64, 64);
	EXPECT_EQ(map->GetFrameBuffer(), 0u) << "no GL objects before the first pass";
	const size_t views = CGlobals::GetViewMatrixStack().size(), projections = CGlobals::GetProjectionMatrixStack().size();

	ASSERT_EQ(map->BeginShadowPass(), 0);
	EXPECT_NE(map->GetFrameBuffer(), 0u);
	EXPECT_EQ(CGlobals::GetViewMatrixStack().size(), views + 1);
	EXPECT_EQ(map->EndShadowPass(), 0);
	EXPECT_EQ(CGlobals::GetViewMatrixStack().size(), views);
	EXPECT_EQ(CGlobals::GetProjectionMatrixStack().size(), projections);
	EXPECT_EQ(*map->GetViewProjMatrix(), Matrix4::IDENTITY) << "no casters: the identity";
	EXPECT_EQ(TexelAt(*map, 10, 20), (std::vector<int>{255, 255, 255, 255}));

	map->InvalidateDeviceObjects();
	EXPECT_EQ(map->GetFrameBuffer(), 0u);
	ASSERT_EQ(map->BeginShadowPass(), 0);
	EXPECT_NE(map->GetFrameBuffer(), 0u) << "the next pass rebuilds the framebuffer";
	map->EndShadowPass();
	EXPECT_EQ(TexelAt(*map, 63, 63), (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(ShadowMapGLTest, AFramebufferGLCannotCompleteFailsThePass)
{
	CShadowMap* map = CGlobals::GetEffectManager()->GetShadowMap();
	GLint maxSize = 0;
	glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
	// a depth buffer larger than GL allows leaves the framebuffer incomplete
	map->SetShadowMapTexelSize(maxSize * 2, 1);
	const size_t views = CGlobals::GetViewMatrixStack().size();
	EXPECT_EQ(map->BeginShadowPass(), (int)0x80000008);
	EXPECT_EQ(map->GetFrameBuffer(), 0u);
	EXPECT_EQ(CGlobals::GetViewMatrixStack().size(), views) << "a failed pass pushes nothing";
	while (glGetError() != GL_NO_ERROR)
	{
	}
	map->SetShadowMapTexelSize(64, 64);
	EXPECT_EQ(map->BeginShadowPass(), 0);
	map->EndShadowPass();
}
