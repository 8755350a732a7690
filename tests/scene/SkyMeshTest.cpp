/*
 * Tests the sky object through its members and its named attribute fields: the generated dome, the
 * mesh and dome modes, the colours by day and night, the scrolling clouds and the positions set by
 * a draw. The last two tests work with a root scene. The drawing one also installs it as the
 * global instance and pushes a view matrix, and undoes both at its end.
 */
#include "app/Globals.h"
#include "core/AttributeClass.h"
#include "renderer/EffectManager.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/effects/SkyMesh.h"
#include "scene/effects/SunLight.h"
#include "scene/graph/SceneObject.h"
#include "tests/scene/MeshTestObjects.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;

namespace
{
	CAttributeField* Field(CSkyMesh& sky, const char* name)
	{
		CAttributeField* f = sky.GetAttributeClass()->GetField(name);
		EXPECT_NE(f, nullptr) << name;
		return f;
	}

	Vector3 GetV3(CSkyMesh& sky, const char* name)
	{
		// Starts from -1, so that a Get that writes nothing shows up as a wrong colour.
		Vector3 v(-1.f, -1.f, -1.f);
		Field(sky, name)->Get(&sky, &v);
		return v;
	}
}

TEST(SkyMesh, DomeGeometry)
{
	struct Case
	{
		int rings, segments;
		size_t vertices, indices;
	};
	// There is one vertex per ring and segment plus the top: 16 * 32 + 1 = 513. The 15 bands
	// between rings take 2 * 32 + 2 indices each and the cap 2 * 32 + 1, so 990 + 65 = 1055. With
	// no rings just the top vertex remains.
	const Case cases[] = {
		{16, 32, 513, 1055},
		{1, 32, 33, 2 * 32 + 1}, // only the cap
		{2, 4, 9, 2 * 4 + 2 + 2 * 4 + 1},
		{0, 32, 1, 0},
	};
	for (const Case& c : cases)
	{
		std::vector<SkyDomeVertex> v;
		std::vector<uint16_t> i;
		CSkyMesh::BuildDomeGeometry(c.rings, c.segments, 16.f, 64.f, v, i);
		EXPECT_EQ(v.size(), c.vertices) << c.rings << "x" << c.segments;
		EXPECT_EQ(i.size(), c.indices) << c.rings << "x" << c.segments;
		for (uint16_t index : i)
			ASSERT_LT(index, v.size());
		EXPECT_EQ(v.back().y, 16.f);
		EXPECT_EQ(v.back().u, 0.5f);
	}

	std::vector<SkyDomeVertex> v;
	std::vector<uint16_t> i;
	CSkyMesh::BuildDomeGeometry(16, 32, 16.f, 64.f, v, i);
	// the lowest ring lies on the ground at the full radius, texture coordinates span 0..1
	EXPECT_NEAR(v[0].x, 64.f, 1e-4f);
	EXPECT_EQ(v[0].y, 0.f);
	EXPECT_NEAR(v[0].u, 1.f, 1e-6f);
	// Vertex 8 of 32 is a quarter turn round the lowest ring, where v reaches its end.
	EXPECT_NEAR(v[8].v, 1.f, 1e-6f);
	EXPECT_EQ(i[1055 - 1], 15 * 32); // the strip ends on the cap's first vertex

	CSkyMesh sky;
	EXPECT_EQ(sky.GetVertexCount(), 513);
	EXPECT_EQ(sky.GetIndexCount(), 1055);
	// A triangle strip of n indices makes n - 2 triangles, degenerate ones included.
	EXPECT_EQ(sky.GetPrimitiveCount(), 1053);
	sky.m_vCloudOffset = Vector2(0.5f, 0.5f);
	sky.CreateSkySimulated(1, 10, 8.f, 20.f);
	EXPECT_EQ(sky.GetVertexCount(), 11);
	EXPECT_EQ(sky.GetIndexCount(), 21);
	EXPECT_EQ(sky.GetPrimitiveCount(), 19);
	EXPECT_EQ(sky.m_vCloudOffset.y, 0.f);
}

TEST(SkyMesh, ModesAndFields)
{
	CSkyMesh sky;
	EXPECT_EQ(sky.GetPrimaryTechniqueHandle(), TECH_SKY_MESH);
	EXPECT_EQ(sky.GetType(), 4);
	EXPECT_STREQ(sky.GetAttributeClassName(), "CSkyMesh");
	Field(sky, "SimulatedSky")->Set<bool>(&sky, true);
	EXPECT_EQ(sky.GetPrimaryTechniqueHandle(), TECH_SKY_DOME);
	EXPECT_EQ(sky.GetSkyType(), 1);
	bool simulated = false;
	Field(sky, "SimulatedSky")->Get(&sky, &simulated);
	EXPECT_TRUE(simulated);

	const char* text = nullptr;
	Field(sky, "CloudTexture")->Get(&sky, &text);
	EXPECT_STREQ(text, "Texture/common/cloud.dds");
	Field(sky, "SunGlowTexture")->Get(&sky, &text);
	EXPECT_STREQ(text, "Texture/common/Sunset.dds");
	sky.SetCloudTexture(nullptr); // ignored
	Field(sky, "CloudTexture")->Get(&sky, &text);
	EXPECT_STREQ(text, "Texture/common/cloud.dds");

	Vector3 light = GetV3(sky, "LightSkyColor");
	EXPECT_NEAR(light.y, 0.831f, 1e-6f);
	Vector2 size;
	Field(sky, "MoonSize")->Get(&sky, &size);
	EXPECT_EQ(size.y, 100.f);
	EXPECT_STREQ(sky.GetAttributeClass()->GetField("SunColor")->GetSchematicsType(), ":rgb");

	Field(sky, "SkyColor")->Set<Vector3>(&sky, Vector3(0.5f, 0.25f, 1.f));
	// The field carries three components; alpha becomes 1.
	EXPECT_EQ(sky.m_skyColor.a, 1.f);
	EXPECT_EQ(GetV3(sky, "SkyColor").y, 0.25f);

	CSkyMesh other;
	Field(sky, "SkyFogAngleTo")->Set<float>(&sky, -0.5f);
	float to = 0.f;
	Field(other, "SkyFogAngleTo")->Get(&other, &to);
	EXPECT_EQ(to, -0.5f) << "the fog angles are shared by every sky";
	// The member is static, so the -0.5 would otherwise reach later tests.
	CSkyMesh::s_fFogAngleTo = 0.6f;

	CSkyMesh box;
	EXPECT_TRUE(box.CreateSkyStaticMesh("box", nullptr, 100.f, 3.f, 20.f, 0.f));
	EXPECT_EQ(box.GetIdentifier(), "box");
	EXPECT_NEAR(box.GetWidth(), 10.f, 1e-5f);
	EXPECT_NEAR(box.GetHeight(), 3.f, 1e-5f);
	EXPECT_EQ(box.GetSkyMeshObject(), nullptr) << "no mesh asset: no sky mesh";
}

TEST(SkyMesh, DayAndNightColours)
{
	CSkyMesh sky;
	sky.m_skyColor = LinearColor(0.9f, 0.8f, 0.7f, 1.f);
	// Here 0 is noon and 0.5 midnight. At night the clouds take the fog colour instead of
	// m_skyColor, its red being 0.7529412 * 0.06 = 0.045.
	sky.UpdateSkyColors(0.5f); // midnight
	EXPECT_FALSE(sky.IsDayPass());
	const LinearColor fog = CSkyMesh::GetFogColorAt(0.5f);
	EXPECT_EQ(GetV3(sky, "CloudColor").x, fog.r);
	EXPECT_EQ(GetV3(sky, "CloudColor").z, fog.b);
	EXPECT_NEAR(fog.r, 0.7529412f * 0.06f, 1e-6f);
	EXPECT_NEAR(fog.b, 0.09f, 1e-6f);
	EXPECT_NEAR(GetV3(sky, "LightSkyColor").z, 0.4f, 1e-6f);

	sky.UpdateSkyColors(0.f); // noon
	EXPECT_TRUE(sky.IsDayPass());
	EXPECT_NEAR(GetV3(sky, "CloudColor").x, 0.9f, 1e-6f);
	EXPECT_NEAR(GetV3(sky, "LightSkyColor").x, 0.627f, 1e-6f);

	// a script's colour is replaced at the next draw; without automatic day time only the cloud colour follows the sky colour
	sky.m_bAutoDayTime = false;
	sky.m_vLightSkyColor = Vector3(1.f, 0.f, 0.f);
	// The same 0.5 that gave the night pass above now leaves the day pass and the light sky colour
	// alone, while the clouds still get their 0.7 from m_skyColor.
	sky.UpdateSkyColors(0.5f);
	EXPECT_TRUE(sky.IsDayPass());
	EXPECT_EQ(GetV3(sky, "LightSkyColor").x, 1.f);
	EXPECT_NEAR(GetV3(sky, "CloudColor").z, 0.7f, 1e-6f);
}

TEST(SkyMesh, CloudsWrapEveryFiveHundredSeconds)
{
	CSkyMesh sky;
	sky.m_vCloudVelocity = Vector2(5.f, 0.002f); // x has no effect: the direction's x is 0
	int wraps = 0;
	float last = 0.f;
	// At 0.002 a second the offset covers 1 in 500 steps, so 1001 steps hold two wraps even if
	// rounding delays one by a step. A drop in y marks a wrap.
	for (int second = 1; second <= 1001; ++second)
	{
		sky.AdvanceClouds(1.0);
		const float y = sky.m_vCloudOffset.y;
		ASSERT_GE(y, 0.f);
		ASSERT_LT(y, 1.f);
		if (y < last)
		{
			++wraps;
			EXPECT_NEAR(second, 500 * wraps, 1) << "wrap " << wraps;
		}
		last = y;
		if (second == 250)
			EXPECT_NEAR(y, 0.5f, 1e-3f);
	}
	EXPECT_EQ(wraps, 2);
	EXPECT_EQ(sky.m_vCloudOffset.x, 0.f);
}

TEST(SkyMesh, DrawMovesTheSunAboveTheCamera)
{
	ref_ptr<CSceneObject> scene(new CSceneObject());
	IScene::SetInstance(scene.get());
	CSunLight& sun = *scene->GetSunLight();
	CGlobals::GetViewMatrixStack().push_back(Matrix4::IDENTITY);
	// This is a reference into the stack, so setTrans alters the matrix on top of it. Without
	// rotation the eye is minus the translation.
	Matrix4& view = CGlobals::GetViewMatrixStack().back();
	view.setTrans(Vector3(-3.f, -4.f, -5.f)); // the eye at (3, 4, 5)

	CSkyMesh sky;
	SceneState state;
	sky.Draw(&state);
	const Vector3 p = sun.GetSunPosition();
	// The sun stands 100 units straight above the eye: 4 + 100 = 104 in y.
	EXPECT_NEAR(p.x, 3.f, 1e-5f);
	EXPECT_NEAR(p.y, 104.f, 1e-5f);
	EXPECT_NEAR(p.z, 5.f, 1e-5f);
	EXPECT_NEAR(sky.GetPosition().y, 4.0, 1e-5);

	CGlobals::GetViewMatrixStack().pop_back();
	scene->Cleanup();
	// The global instance is cleared before the local reference goes out of scope, so that later
	// tests do not find this scene.
	IScene::SetInstance(nullptr);
	CObjectAutoReleasePool::GetInstance()->clear();
}

TEST(SkyMesh, RootSceneKeepsSkiesByName)
{
	ref_ptr<CSceneObject> scene(new CSceneObject());
	ref_ptr<KelmTest::LoadedMeshEntity> mesh(new KelmTest::LoadedMeshEntity("sky.x", 3));
	ref_ptr<KelmTest::LoadedMeshEntity> broken(new KelmTest::LoadedMeshEntity("broken.x", 3));
	broken->SetValid(false);
	EXPECT_EQ(scene->GetCurrentSky(), nullptr);
	// an invalid or missing asset makes no sky
	EXPECT_FALSE(scene->CreateSkyBox("a", broken.get(), 1.f, 1.f, 1.f, 0.f));
	EXPECT_FALSE(scene->CreateSkyBox("a", nullptr, 1.f, 1.f, 1.f, 0.f));
	EXPECT_EQ(scene->GetCurrentSky(), nullptr);
	EXPECT_TRUE(scene->CreateSkyBox("a", mesh.get(), 1.f, 1.f, 1.f, 0.f));
	CSkyMesh* a = scene->GetCurrentSky();
	EXPECT_TRUE(scene->CreateSkyBox("b", mesh.get(), 1.f, 1.f, 1.f, 0.f));
	EXPECT_EQ(scene->GetCurrentSky()->GetIdentifier(), "b");
	// A known name needs no asset: the null refused above is accepted now that "a" exists, and the
	// same object becomes current again.
	EXPECT_TRUE(scene->CreateSkyBox("a", nullptr, 1.f, 1.f, 1.f, 0.f));
	EXPECT_EQ(scene->GetCurrentSky(), a) << "an existing sky moves to the end";
	scene->Cleanup();
	CObjectAutoReleasePool::GetInstance()->clear();
}
