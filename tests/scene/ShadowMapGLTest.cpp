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

#include "math/MatrixFunctions.h"
#include "scene/effects/SceneEffectScene.h"

namespace
{
/** The scene as the shadow map reads it: the sun at noon, one caster box and a
* fixed frustum over the ground. */
class NoonShadowScene : public CSceneEffectScene
{
public:
	EffectSunLight* GetSunLight() override
	{
		m_noon.direction = Vector3(0.f, -1.f, 0.f);
		return &m_noon;
	}
	void GetShadowCasterBoxes(std::vector<CShapeAABB>& boxes) override
	{
		CShapeAABB box;
		box.SetMinMax(Vector3(-0.5f, 1.5f, -0.5f), Vector3(0.5f, 2.5f, 0.5f));
		boxes.push_back(box);
	}
	bool GetShadowFrustumCorners(Vector3 corners[8]) override
	{
		int i = 0;
		for (float z : {-10.f, 10.f})
			for (float y : {0.f, 4.f})
				for (float x : {-10.f, 10.f})
					corners[i++] = Vector3(x, y, z);
		return true;
	}

private:
	EffectSunLight m_noon;
};

/** A blue cube of the caster box, drawn straight into light clip space as casters are. */
void DrawBlueCube()
{
	glUseProgram(0);
	glMatrixMode(GL_PROJECTION);
	glLoadMatrixf(&CGlobals::GetProjectionMatrixStack().back()._11);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glDisable(GL_CULL_FACE);
	glDisable(GL_BLEND);
	glDisable(GL_TEXTURE_2D);
	glColor4f(0.f, 0.f, 1.f, 1.f);
	glBegin(GL_QUADS);
	for (float y : {1.5f, 2.5f})
	{
		glVertex3f(-0.5f, y, -0.5f);
		glVertex3f(0.5f, y, -0.5f);
		glVertex3f(0.5f, y, 0.5f);
		glVertex3f(-0.5f, y, 0.5f);
	}
	glEnd();
}
} // namespace

TEST_F(ShadowMapGLTest, TheCasterLandsWhereTheTextureMatrixMapsItAndTheGroundBelow)
{
	EffectManager* manager = CGlobals::GetEffectManager();
	IEffectScene* previous = manager->GetScene();
	NoonShadowScene scene;
	manager->SetScene(&scene);
	CShadowMap* map = manager->GetShadowMap();
	map->SetShadowMapTexelSize(256, 256);
	ASSERT_EQ(map->BeginShadowPass(), 0);
	DrawBlueCube();
	map->EndShadowPass();
	manager->SetScene(previous);

	auto texelOf = [&](const Vector3& p) {
		Vector3 t;
		KelmVec3TransformCoord(&t, &p, map->GetTexViewProjMatrix());
		return TexelAt(*map, (int)(t.x * 256.f), (int)(t.y * 256.f));
	};
	const std::vector<int> centre = texelOf(Vector3(0.f, 2.f, 0.f)), below = texelOf(Vector3(0.f, 0.f, 0.f)),
						   aside = texelOf(Vector3(3.f, 0.f, 0.f));
	EXPECT_EQ(centre, below) << "straight down the sun's rays, one texel";
	EXPECT_EQ(centre, (std::vector<int>{0, 0, 255, 255}));
	EXPECT_EQ(aside, (std::vector<int>{255, 255, 255, 255})) << "3 units aside the map keeps its clear value";
}

#include "scene/SceneState.h"
#include "scene/graph/SceneObject.h"
#include "scene/object/TileObject.h"

namespace
{
/** A unit box standing on its position that only counts its draws; it draws with the
* static mesh effect, whose shadow technique writes into the map, unless told another. */
class CountingCaster : public CTileObject
{
public:
	explicit CountingCaster(const DVector3& position, int nTechnique = TECH_STATIC_MESH)
	{
		SetBoundingBox(1.f, 1.f, 1.f, 0.f);
		SetPosition(position);
		SetPrimaryTechniqueHandle(nTechnique);
	}
	int Draw(SceneState*) override
	{
		++draws;
		return 0;
	}
	int draws = 0;
};
} // namespace

TEST_F(ShadowMapGLTest, CastersTheLightBoxLeavesOutAreNotDrawn)
{
	EffectManager* manager = CGlobals::GetEffectManager();
	IEffectScene* previous = manager->GetScene();
	NoonShadowScene noon;
	manager->SetScene(&noon);
	CShadowMap* map = manager->GetShadowMap();
	map->SetShadowMapTexelSize(256, 256);
	CSceneObject* scene = CSceneObject::GetInstance();
	ASSERT_NE(scene, nullptr);
	SceneState* state = scene->GetSceneState();

	// the frustum spans -10..10 in x and z from the ground to 4 units up; the
	// light box reaches 100 units above it toward the noon sun and ends at the ground
	struct Case
	{
		const char* where;
		DVector3 position;
		bool drawn;
		int technique;
	};
	const Case cases[] = {
		{"inside", DVector3(2.0, 0.0, 3.0), true, TECH_STATIC_MESH},
		{"straddling the map's edge", DVector3(10.0, 0.0, 0.0), true, TECH_STATIC_MESH},
		{"high above, toward the sun", DVector3(0.0, 60.0, 0.0), true, TECH_STATIC_MESH},
		{"30 units aside", DVector3(30.0, 0.0, 0.0), false, TECH_STATIC_MESH},
		{"behind the map's far end", DVector3(0.0, -300.0, 0.0), false, TECH_STATIC_MESH},
		// an effect without a shadow technique casts nothing, and neither does no effect
		{"inside, with the GUI effect", DVector3(2.0, 0.0, 3.0), false, TECH_GUI},
		{"inside, without an effect", DVector3(2.0, 0.0, 3.0), false, 77},
	};
	std::vector<ref_ptr<CountingCaster>> casters;
	state->m_ShadowCasterList.clear();
	for (const Case& c : cases)
	{
		casters.emplace_back(new CountingCaster(c.position, c.technique));
		state->m_ShadowCasterList.push_back(PostRenderObject(casters.back().get(), 1.f, 0));
	}
	ASSERT_EQ(map->BeginShadowPass(), 0);
	scene->RenderShadowCasters(state, *map);
	map->EndShadowPass();
	manager->SetScene(previous);
	state->m_ShadowCasterList.clear();
	for (size_t i = 0; i < casters.size(); ++i)
		EXPECT_EQ(casters[i]->draws, cases[i].drawn ? 1 : 0) << cases[i].where;
	// without a fitted projection (no caster boxes) nothing is left out
	CShapeAABB far;
	far.SetMinMax(Vector3(500.f, 0.f, 0.f), Vector3(501.f, 1.f, 1.f));
	ASSERT_EQ(map->BeginShadowPass(), 0);
	map->EndShadowPass();
	EXPECT_TRUE(map->CanReachMap(far));
}
