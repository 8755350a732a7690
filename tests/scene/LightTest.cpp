/*
 * Checks lights from the plain parameter record up to the scene object. A record turns its facing
 * into a direction and reads and writes a line of text; the manager holds pointers to records,
 * stores a score in them and sorts by it; the light object works on one record and recomputes its
 * direction on demand. The attachment test installs a local scene as the process-wide IScene
 * instance and has to remove it again.
 */
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/light/LightManager.h"
#include "scene/light/LightObject.h"
#include "scene/light/LightParam.h"

#include "assets/AssetEntity.h"
#include "math/Matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <climits>

using namespace KelmEngine;

namespace
{
const float kHalfPi = 1.57079633f;

void ExpectNear(const Vector3& a, const Vector3& b)
{
	EXPECT_NEAR(a.x, b.x, 1e-5f);
	EXPECT_NEAR(a.y, b.y, 1e-5f);
	EXPECT_NEAR(a.z, b.z, 1e-5f);
}
} // namespace

TEST(LightParam, DirectionFollowsTheFacing)
{
	CLightParam p;
	p.MakeRedPointLight();
	p.RecalculateDirection(nullptr);
	ExpectNear(p.Direction, Vector3(0.f, 0.f, 1.f));
	p.m_yaw = kHalfPi;
	p.RecalculateDirection(nullptr);
	ExpectNear(p.Direction, Vector3(1.f, 0.f, 0.f));
}

TEST(LightParam, TextRoundTrip)
{
	CLightParam point;
	point.MakeRedPointLight();
	EXPECT_EQ(point.ToString(), "1 3.000000 (1.000000 0.000000 1.000000 1.000000) 0.300000 0.100000 1.000000");

	CLightParam spot;
	spot.MakeRedSpotLight();
	// The text has no place for Direction and Theta, so reading a point light's text into a spot
	// light must leave them as they were.
	spot.Direction = Vector3(0.f, -1.f, 0.f);
	spot.FromString(point.ToString().c_str());
	EXPECT_EQ(spot.Type, 1);
	EXPECT_FLOAT_EQ(spot.Diffuse.g, 0.f);
	EXPECT_FLOAT_EQ(spot.Diffuse.b, 1.f);
	EXPECT_FLOAT_EQ(spot.Ambient.r, 0.f);
	EXPECT_EQ(spot.Position, Vector3(0.f, 0.f, 0.f));
	EXPECT_EQ(spot.Direction, Vector3(0.f, -1.f, 0.f));
	EXPECT_FLOAT_EQ(spot.Theta, 0.8f);

	// The nine fields survive a round trip, also for numbers far from the presets.
	CLightParam wide;
	wide.Type = 3;
	// Numbers are written in plain decimals, so 1e30 takes 31 digits before the point and a short
	// fixed buffer would cut the line.
	wide.Range = 1e30f;
	wide.Diffuse = LinearColor(0.25f, -1e20f, 3e25f, 0.5f);
	wide.Attenuation0 = 7.5f;
	wide.Attenuation1 = -2e30f;
	wide.Attenuation2 = 0.125f;
	CLightParam back;
	back.FromString(wide.ToString().c_str());
	EXPECT_EQ(back.Type, 3);
	EXPECT_FLOAT_EQ(back.Range, wide.Range);
	EXPECT_FLOAT_EQ(back.Diffuse.r, 0.25f);
	EXPECT_FLOAT_EQ(back.Diffuse.g, -1e20f);
	EXPECT_FLOAT_EQ(back.Diffuse.b, 3e25f);
	EXPECT_FLOAT_EQ(back.Diffuse.a, 0.5f);
	EXPECT_FLOAT_EQ(back.Attenuation0, 7.5f);
	EXPECT_FLOAT_EQ(back.Attenuation1, -2e30f);
	EXPECT_FLOAT_EQ(back.Attenuation2, 0.125f);
}

TEST(LightParam, UnreadableTextKeepsFieldsButZeroesTheType)
{
	CLightParam p;
	p.MakeRedSpotLight();
	// The type is cleared even when nothing can be read, while the range keeps the preset's 3.
	p.FromString("junk");
	EXPECT_EQ(p.Type, 0);
	EXPECT_FLOAT_EQ(p.Range, 3.f);
	p.MakeRedSpotLight();
	// Reading stops where the text does: type, range and red are taken, green keeps the preset's
	// 1.
	p.FromString("2 5.5 (0.5");
	EXPECT_EQ(p.Type, 2);
	EXPECT_FLOAT_EQ(p.Range, 5.5f);
	EXPECT_FLOAT_EQ(p.Diffuse.r, 0.5f);
	EXPECT_FLOAT_EQ(p.Diffuse.g, 1.f);
	p.FromString(nullptr);
	EXPECT_EQ(p.Type, 0);
}

TEST(LightManager, ScoreOrder)
{
	CLightManager m;
	CLightParam sun, lamp, spot;
	sun.MakeRedDirectionalLight();
	lamp.MakeRedPointLight();
	lamp.Range = 10.f;
	lamp.Position = Vector3(5.f, 0.f, 0.f);
	spot.MakeRedSpotLight();
	// Registered in the reverse of the expected ranking, so the order found later comes from the
	// scores. Registering the lamp twice succeeds without adding an entry.
	EXPECT_TRUE(m.RegisterLight(&spot));
	EXPECT_TRUE(m.RegisterLight(&sun));
	EXPECT_TRUE(m.RegisterLight(&lamp));
	EXPECT_TRUE(m.RegisterLight(&lamp));
	EXPECT_FALSE(m.RegisterLight(nullptr));
	EXPECT_EQ(m.GetNumLights(), 3);

	EXPECT_EQ(m.GetBestLights(Vector3(0.f, 0.f, 0.f), 1.f, 8), 3);
	const std::vector<CLightParam*>& r = m.GetLastResult();
	EXPECT_EQ(r[0], &lamp);
	EXPECT_EQ(r[1], &sun);
	EXPECT_EQ(r[2], &spot);
	// The lamp's score fits 100 * ((radius + range)^2 - distance^2) / radius^2, here 100 * (11 *
	// 11 - 5 * 5) / 1 = 9600.
	EXPECT_EQ(lamp.m_nScore, 9600);
	EXPECT_EQ(sun.m_nScore, 100);
	EXPECT_EQ(spot.m_nScore, 1);

	EXPECT_EQ(m.GetBestLights(Vector3(0.f, 0.f, 0.f), 1.f, 1), 1);
	// The result vector still holds the three sorted lights although one was asked for, so readers
	// must stop at GetLastResultNum.
	EXPECT_EQ(m.GetLastResult().size(), 3u);
	EXPECT_EQ(m.GetLastResultNum(), 1);
	EXPECT_EQ(m.GetBestLights(Vector3(0.f, 0.f, 0.f), 1.f, 0), 0);
	EXPECT_EQ(m.GetLastResultNum(), 0);

	EXPECT_TRUE(m.UnRegisterLight(&sun));
	EXPECT_EQ(m.GetNumLights(), 2);
}

TEST(LightManager, PointLightOutOfReachIsNeverChosen)
{
	CLightManager m;
	CLightParam lamp;
	lamp.MakeRedPointLight();
	lamp.Position = Vector3(100.f, 0.f, 0.f);
	m.RegisterLight(&lamp);
	std::vector<CLightParam*> out;
	// With range 3 and radius 1 the squared reach is 16, far below the squared distance of 10000,
	// so the lamp is left out rather than ranked last.
	EXPECT_EQ(m.GetBestLights(Vector3(0.f, 0.f, 0.f), 1.f, out, 4), 0);
	EXPECT_TRUE(out.empty());
}

TEST(LightManager, ZeroRadiusAndHugeScoresStayInRange)
{
	struct Case { float radius; float range; int expected; };
	// A radius of zero or less takes the largest score, and 1e10 against 1e-20 would overflow an
	// int, so it is capped. The plain case gives 100 * (1 + 1)^2 / 1 = 400.
	const Case cases[] = {{0.f, 3.f, INT_MAX}, {-1.f, 3.f, INT_MAX}, {1e-20f, 1e10f, INT_MAX}, {1.f, 1.f, 400}};
	for (const Case& c : cases)
	{
		CLightParam lamp;
		lamp.MakeRedPointLight();
		lamp.Range = c.range;
		CLightManager::ComputeLightScore(&lamp, Vector3(0.f, 0.f, 0.f), c.radius);
		EXPECT_EQ(lamp.m_nScore, c.expected) << c.radius << " " << c.range;
	}
}

TEST(LightObject, NewLightIsAPointPresetThatCastsNoShadow)
{
	CLightObject l;
	EXPECT_EQ(l.GetLightType(), 1);
	EXPECT_FLOAT_EQ(l.GetRange(), 3.f);
	EXPECT_FLOAT_EQ(l.GetDiffuse().b, 1.f);
	EXPECT_EQ(l.GetPrimaryTechniqueHandle(), 35);
	EXPECT_EQ(l.GetType(), 0x4000);
	EXPECT_TRUE(l.CheckAttribute(OBJ_NO_SHADOW_CASTER));
	EXPECT_EQ(l.GetMyType(), _LightObject);
	l.SetLightType(2);
	EXPECT_EQ(l.GetPrimaryTechniqueHandle(), 36);
	l.SetLightType(3);
	EXPECT_EQ(l.GetPrimaryTechniqueHandle(), 37);
}

TEST(LightObject, RangeSetsAttenuation)
{
	struct Case { float range; bool automatic; float a0, a1, a2; };
	// With the usual falloff 1 / (a0 + a1 * d + a2 * d * d), both automatic rows reach a tenth at
	// the edge of the range: 1 + 4 + 0.3125 * 16 = 10 and 1 + 0.5 * 18 = 10. The manual row keeps
	// the preset's values.
	const Case cases[] = {{4.f, true, 1.f, 1.f, 0.3125f}, {18.f, true, 1.f, 0.5f, 0.f}, {4.f, false, 0.3f, 0.1f, 1.f}};
	for (const Case& c : cases)
	{
		CLightObject l;
		l.SetAutoAttenuation(c.automatic);
		l.SetRange(c.range);
		EXPECT_FLOAT_EQ(l.GetAttenuation0(), c.a0) << c.range;
		EXPECT_FLOAT_EQ(l.GetAttenuation1(), c.a1) << c.range;
		EXPECT_FLOAT_EQ(l.GetAttenuation2(), c.a2) << c.range;
	}
}

TEST(LightObject, DirectionIsRecomputedLazily)
{
	CLightObject l;
	l.SetYaw(kHalfPi);
	EXPECT_TRUE(l.IsRotationDirty());
	ExpectNear(l.GetDirection(), Vector3(1.f, 0.f, 0.f));
	EXPECT_FALSE(l.IsRotationDirty());
	// Straight up cannot come from the yaw, so reading it back shows that the getter does not
	// overwrite a direction that was set.
	l.SetDirection(Vector3(0.f, 1.f, 0.f));
	ExpectNear(l.GetDirection(), Vector3(0.f, 1.f, 0.f));

	Matrix4 before, after;
	l.GetLocalTransform(&before);
	// A rotation by zero leaves the matrix as it was but still marks the direction for
	// recomputing.
	l.Rotate(0.f, 0.f, 0.f);
	l.GetLocalTransform(&after);
	EXPECT_EQ(before, after);
	EXPECT_TRUE(l.IsRotationDirty());
}

TEST(LightObject, SharedRecordOutlivesTheLight)
{
	CLightParam shared;
	shared.MakeRedSpotLight();
	shared.Range = 7.f;
	{
		CLightObject l;
		// The light works on the caller's record instead of a copy: SetRange below writes 4 into
		// shared, and the light must not free it, as it lives on the stack.
		l.InitObject(&shared, Vector3(1.f, 2.f, 3.f), Matrix4::IDENTITY, false);
		EXPECT_FLOAT_EQ(l.GetRadius(), 7.f);
		EXPECT_DOUBLE_EQ(l.GetObjectCenter().y, 2.0);
		l.SetRange(4.f);
	}
	EXPECT_EQ(shared.Type, 2);
	EXPECT_FLOAT_EQ(shared.Range, 4.f);
}

TEST(LightObject, ScriptTextOfADefaultLight)
{
	CLightObject l;
	l.SetPosition(DVector3(0.0, -0.5, 0.0));
	EXPECT_EQ(l.ToString(0u),
		"player = KelmScene.CreateLightObject(\"\", 0.000000,0.000000,0.000000, "
		"\"1 3.000000 (1.000000 0.000000 1.000000 1.000000) 0.300000 0.100000 1.000000\","
		"\"1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000\");\n"
		"KelmScene.Attach(player);\n");
	// Far-away lights are written whole.
	l.SetPosition(DVector3(1e100, 1e100, 1e100));
	l.SetRange(3e38f);
	const std::string text = l.ToString(0u);
	// Each coordinate has 101 digits before the point; finding the closing quote and the Attach
	// line shows that the end was not cut off.
	EXPECT_GT(text.size(), 500u);
	EXPECT_NE(text.find("KelmScene.Attach(player);\n"), std::string::npos);
	EXPECT_NE(text.find("\");\n"), std::string::npos);
}

namespace
{
/** A model with one attachment point, translated by (1, 2, 3), over an asset of its own. */
class PointModel : public IKelmXModel
{
public:
	bool IsLoaded() override { return true; }
	AssetEntity* GetAsset() override { return &asset; }
	AssetEntity asset;
	bool GetAttachmentMatrix(Matrix4& out, int id, int anim) override
	{
		if (id != 0)
			return false;
		out = Matrix4::IDENTITY;
		out.setTrans(Vector3(1.f, 2.f, 3.f));
		return true;
	}
};

/** A scene that hands out the one model. */
class ModelScene : public IScene
{
public:
	IKelmXModel* LoadKelmX(const std::string& name) override { return name == "lamp.x" ? &model : nullptr; }
	PointModel model;
};

/** A light with a chosen scaling. */
class ScaledLight : public CLightObject
{
public:
	float GetScaling() override { return scale; }
	float scale = 1.f;
};
} // namespace

TEST(LightObject, AttachmentMatrixIsScaledOnlyBeyondRounding)
{
	ModelScene scene;
	// The test's own reference. The model is a member of the scene object, so its count must not
	// fall to zero when the light lets go of it.
	scene.model.addref();
	IScene::SetInstance(&scene);
	{
		ScaledLight l;
		Matrix4 out;
		EXPECT_FALSE(l.GetAttachmentMatrix(out));
		l.SetAssetFileName("lamp.x");
		EXPECT_TRUE(l.IsGeometryDirty());
		// the primary asset is the asset entity, as for every other object
		EXPECT_EQ(l.GetPrimaryAsset(), static_cast<void*>(&scene.model.asset));
		struct Case { float scale; float x; };
		// 1.00005 is close enough to 1 to be skipped, so x stays 1; a scale of 2 moves the
		// translation from 1 to 2.
		for (const Case& c : {Case{1.00005f, 1.f}, Case{2.f, 2.f}})
		{
			l.scale = c.scale;
			ASSERT_TRUE(l.GetAttachmentMatrix(out));
			EXPECT_FLOAT_EQ(out.getTrans().x, c.x) << c.scale;
		}
		EXPECT_FALSE(l.GetAttachmentMatrix(out, 1));
		EXPECT_EQ(scene.model.GetRefCount(), 2);
	}
	EXPECT_EQ(scene.model.GetRefCount(), 1);
	IScene::SetInstance(nullptr);
}

TEST(LightObject, DeferredMeshOnlyInTheShadowPass)
{
	CLightObject l;
	SceneState state;
	EXPECT_FALSE(l.RenderDeferredLightMesh(&state));
	state.SetShadowPass(true);
	EXPECT_TRUE(l.RenderDeferredLightMesh(&state));
}
