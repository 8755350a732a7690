/*
 * Checks how a sun light derives its angle, direction and colours from one clock value, how
 * scripts override the colours through named attribute fields, and how scattering constants are
 * regrouped when a scale changes. A new sun starts at 13500 in a day of 300 x 60 = 18000, and most
 * expected numbers follow from that pair. The last test registers a scene as the global instance,
 * because effect parameters find the sun through it, and undoes the registration before the scene
 * goes.
 */
#include "core/AttributeClass.h"
#include "math/Math.h"
#include "scene/effects/LightScatteringData.h"
#include "scene/effects/SunLight.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;

namespace
{
	CAttributeField* Field(CSunLight& sun, const char* name)
	{
		CAttributeField* f = sun.GetAttributeClass()->GetField(name);
		EXPECT_NE(f, nullptr) << name;
		return f;
	}

	float GetFloat(CSunLight& sun, const char* name)
	{
		// Starts as NaN so that a Get which writes nothing fails the caller's check: NaN equals no
		// number and lies within no tolerance.
		float v = NAN;
		Field(sun, name)->Get(&sun, &v);
		return v;
	}

	void ExpectVec(const Vector3& v, float x, float y, float z, float eps = 1e-5f)
	{
		EXPECT_NEAR(v.x, x, eps);
		EXPECT_NEAR(v.y, y, eps);
		EXPECT_NEAR(v.z, z, eps);
	}
}

TEST(SunLight, DefaultFields)
{
	CSunLight sun;
	EXPECT_EQ(GetFloat(sun, "TimeOfDay"), 13500.f);
	EXPECT_EQ(GetFloat(sun, "DayLength"), 300.f);
	// The noon-centred time is (13500 - 9000) / 9000 = 0.5, where 9000 is half the day. A quarter
	// turn times 0.5 gives the angle of PI / 4 below.
	EXPECT_NEAR(GetFloat(sun, "TimeOfDaySTD"), 0.5f, 1e-6f);
	EXPECT_NEAR(GetFloat(sun, "SunAngle"), Math::PI / 4, 1e-5f);
	EXPECT_EQ(GetFloat(sun, "ShadowFactor"), 0.35f);
	EXPECT_EQ(GetFloat(sun, "MaximumAngle"), 1.5f);
	bool autoColor = false;
	Field(sun, "AutoSunColor")->Get(&sun, &autoColor);
	EXPECT_TRUE(autoColor);
	// With the angle a = PI / 4 and a tilt of 0.3 radians the direction is (sin a * cos 0.3, -cos
	// a, -sin a * sin 0.3), so x is 0.707107 * 0.955336 = 0.675525. y is negative because the
	// vector points from the sun down to the ground.
	ExpectVec(sun.GetSunDirection(), 0.675525f, -0.707107f, -0.208964f);
	// Ambient follows 0.5 * cos a + 0.15 = 0.353553 + 0.15, diffuse follows cos a + 0.2 = 0.707107
	// + 0.2.
	EXPECT_NEAR(sun.GetSunAmbient().r, 0.503553f, 1e-5f);
	EXPECT_NEAR(sun.GetSunDiffuse().g, 0.907107f, 1e-5f);
	EXPECT_EQ(sun.GetD3DLight()->Type, CLightParam::Light_Directional);
	EXPECT_EQ(sun.GetD3DLight()->Range, 150.f);
	EXPECT_STREQ(sun.GetAttributeClassName(), "CSunLight");
	EXPECT_EQ(sun.GetAttributeClassID(), 18);
}

TEST(SunLight, AnglesAndDirectionsOverTheDay)
{
	struct Case
	{
		const char* what;
		bool nightHours;
		float time;
		// NaN marks a row where the celestial angle alone is checked.
		float angle;
		// Fraction of a turn counted from noon: 0.25 is sunset, 0.5 midnight, 0.75 sunrise.
		float celestial;
		Vector3 direction;
	};
	const float nan = NAN;
	// Without night hours the day of 18000 covers the half turn from sunrise to sunset, so a full
	// turn takes 36000. With night hours 18000 is the full turn and sunrise moves to a quarter of
	// it, 4500.
	const Case cases[] = {
		{"sunrise without night hours", false, 0.f, -Math::PI / 2, 0.75f, Vector3(-0.955336f, 0.f, 0.295520f)},
		{"noon", false, 9000.f, 0.f, 0.f, Vector3(0.f, -1.f, 0.f)},
		{"a full turn later is sunrise again", false, 36000.f, -Math::PI / 2, 0.75f, Vector3(-0.955336f, 0.f, 0.295520f)},
		{"midnight with night hours points down", true, 0.f, 0.f, 0.5f, Vector3(0.f, -1.f, 0.f)},
		{"sunrise with night hours", true, 4500.f, -Math::PI / 2, 0.75f, Vector3(-0.955336f, 0.f, 0.295520f)},
		// the remainder keeps the sign: -4500 of 18000 is -0.25 - 0.5 = -0.75, raised once to 0.25
		{"negative time with night hours", true, -4500.f, Math::PI / 2, 0.25f, Vector3(0.955336f, 0.f, -0.295520f)},
		// -13500 gives -0.75 - 0.5, raised once: still -0.25, returned unchanged
		{"negative fraction stays negative", true, -13500.f, nan, -0.25f, Vector3(nan, nan, nan)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		CSunLight sun;
		sun.SetHasNightHours(c.nightHours);
		sun.SetTimeOfDay(c.time);
		EXPECT_NEAR(sun.GetCelestialAngle(), c.celestial, 1e-5f);
		if (std::isnan(c.angle))
			continue;
		EXPECT_NEAR(sun.GetSunAngle(), c.angle, 1e-4f);
		ExpectVec(sun.GetSunDirection(), c.direction.x, c.direction.y, c.direction.z, 1e-4f);
	}
}

TEST(SunLight, ClockAndDayLength)
{
	CSunLight sun;
	const Vector3 before = sun.GetSunDirection();
	EXPECT_EQ(sun.AdvanceTimeOfDay(0.f), 13500.f);
	ExpectVec(sun.GetSunDirection(), before.x, before.y, before.z);
	EXPECT_EQ(sun.AdvanceTimeOfDay(500.f), 14000.f);

	// 0 is the middle of the day. The time -4500 maps to (-4500 - 9000) / 9000 = -1.5, so the
	// value is neither clamped to -1 nor wrapped.
	sun.SetTimeOfDaySTD(0.f);
	EXPECT_EQ(sun.GetTimeOfDay(), 9000.f);
	EXPECT_NEAR(sun.GetSunAngle(), 0.f, 1e-5f);
	sun.SetTimeOfDay(-4500.f);
	EXPECT_NEAR(sun.GetTimeOfDaySTD(), -1.5f, 1e-6f);

	// The length is in minutes and is held to at least 1/60, one second, whether it arrives
	// through the field or the setter. This keeps zero out of the division that turns a time into
	// a fraction of the day.
	Field(sun, "DayLength")->Set<float>(&sun, 0.f);
	EXPECT_NEAR(GetFloat(sun, "DayLength"), 1.f / 60.f, 1e-7f);
	sun.SetDayLength(-5.f);
	EXPECT_NEAR(sun.GetDayLength(), 1.f / 60.f, 1e-7f);
}

TEST(SunLight, ScriptColoursSwitchAutoColourOff)
{
	for (const char* name : {"Ambient", "Diffuse"})
	{
		SCOPED_TRACE(name);
		CSunLight sun;
		// Writing either colour through its field turns the automatic colours off, which lets the
		// value survive the clock step below: at 16500 the automatic ambient red would be about
		// 0.28 instead of 0.1.
		Field(sun, name)->Set<Vector3>(&sun, Vector3(0.1f, 0.2f, 0.3f));
		EXPECT_FALSE(sun.IsAutoSunColorEnable());
		sun.AdvanceTimeOfDay(3000.f);
		Vector3 v;
		Field(sun, name)->Get(&sun, &v);
		ExpectVec(v, 0.1f, 0.2f, 0.3f);
		const LinearColor c = std::string(name) == "Ambient" ? sun.GetSunAmbient() : sun.GetSunDiffuse();
		EXPECT_EQ(c.a, 1.f);
		// Turning the switch on recolours both from the present angle at once, with no clock step
		// in between.
		Field(sun, "AutoSunColor")->Set<bool>(&sun, true);
		const float cosAngle = std::cos(sun.GetSunAngle());
		EXPECT_NEAR(sun.GetSunAmbient().r, 0.5f * cosAngle + 0.15f, 1e-5f);
		EXPECT_NEAR(sun.GetSunDiffuse().b, cosAngle + 0.2f, 1e-5f);
	}

	CSunLight sun;
	// An angle set by hand lasts until the next clock update, even one of zero seconds, which
	// derives it from the time again.
	sun.SetSunAngle(1.f);
	EXPECT_EQ(sun.GetSunAngle(), 1.f);
	EXPECT_FALSE(sun.IsAutoSunColorEnable());
	sun.AdvanceTimeOfDay(0.f);
	EXPECT_NEAR(sun.GetSunAngle(), Math::PI / 4, 1e-5f);
}

TEST(SunLight, SunriseColoursAndFog)
{
	CSunLight sun;
	// A quarter turn from noon puts the sun on the horizon, in the middle of the glow, where the
	// strength in c[3] is 1.
	const float* c = sun.CalcSunriseSunsetColors(0.25f);
	ASSERT_NE(c, nullptr);
	EXPECT_NEAR(c[0], 0.85f, 1e-5f);
	EXPECT_NEAR(c[1], 0.375f, 1e-5f);
	EXPECT_NEAR(c[2], 0.2f, 1e-6f);
	EXPECT_NEAR(c[3], 1.0f, 1e-5f);
	// cos(2 pi f) = +-0.4 at the edges of the glow
	for (float cosine : {0.4f, -0.4f})
	{
		// The factor 0.99999 keeps the sample just inside the band, so that rounding can't push it
		// out and turn the result into null.
		const float f = std::acos(cosine * 0.99999f) / Math::TWO_PI;
		const float* edge = sun.CalcSunriseSunsetColors(f);
		ASSERT_NE(edge, nullptr) << cosine;
		EXPECT_NEAR(edge[3], 0.0001f, 2e-5f) << cosine;
	}
	// At noon the cosine is 1, outside the band, and NaN lies in no range; both answer null.
	EXPECT_EQ(sun.CalcSunriseSunsetColors(0.f), nullptr);
	EXPECT_EQ(sun.CalcSunriseSunsetColors(NAN), nullptr);

	sun.SetSunAmbient(LinearColor(0.5f, 0.5f, 0.5f, 1.f));
	const LinearColor fog = sun.ComputeFogColor();
	EXPECT_NEAR(fog.r, 0.86f, 1e-5f);
	EXPECT_NEAR(fog.g, 0.9f, 1e-5f);
	EXPECT_NEAR(fog.b, 0.94f, 1e-5f);
	EXPECT_NEAR(fog.a, 1.8f, 1e-5f);
}

TEST(LightScatteringData, DerivedGroups)
{
	CLightScatteringData d;
	EXPECT_NEAR(d.m_betaRayleighMie[0], 4.75698e-5f, 1e-9f);
	EXPECT_NEAR(d.m_betaRayleighMie[1], 7.81343e-5f, 1e-9f);
	EXPECT_NEAR(d.m_betaRayleighMie[2], 1.57190e-4f, 1e-9f);
	EXPECT_NEAR(d.m_betaRayleighMie[3], 0.061f, 1e-7f);
	EXPECT_NEAR(d.m_oneOverBetaRayleighMie[0], 21021.75f, 0.5f);
	EXPECT_NEAR(d.m_oneOverBetaRayleighMie[1], 12798.48f, 0.5f);
	EXPECT_NEAR(d.m_oneOverBetaRayleighMie[2], 6361.72f, 0.5f);
	// The fourth reciprocal is 0 and not 1 / 0.061, so readers of this group have to treat its
	// last entry apart.
	EXPECT_EQ(d.m_oneOverBetaRayleighMie[3], 0.f);
	// 1.442695 is log2(e) = 1 / ln 2, which turns an exponent of e into one of 2.
	EXPECT_NEAR(d.m_log2eBetaRayleighMie[3], 0.061f * 1.442695f, 1e-7f);
	EXPECT_EQ(d.m_termMultipliers[0], 0.27f);
	EXPECT_EQ(d.m_termMultipliers[1], 1.33f);
	EXPECT_NEAR(d.m_terrainReflectance[0], 0.138f * 0.2f, 1e-7f);

	// An untouched instance keeps the defaults for comparison: the setter has to double the
	// Rayleigh groups, leave the Mie groups exactly equal, and rebuild the sums and reciprocals in
	// the same call.
	const CLightScatteringData before;
	d.setRayleighScale(0.12f);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_NEAR(d.m_betaRayleigh[i], 2 * before.m_betaRayleigh[i], 1e-9f);
		EXPECT_NEAR(d.m_betaDashRayleigh[i], 2 * before.m_betaDashRayleigh[i], 1e-9f);
		EXPECT_EQ(d.m_betaMie[i], before.m_betaMie[i]);
		EXPECT_EQ(d.m_betaDashMie[i], before.m_betaDashMie[i]);
		EXPECT_NEAR(d.m_betaRayleighMie[i], d.m_betaRayleigh[i] + d.m_betaMie[i], 1e-9f);
	}
	EXPECT_NE(d.m_oneOverBetaRayleighMie[0], before.m_oneOverBetaRayleighMie[0]);

	d.setHenyeyG(0.5f);
	EXPECT_NEAR(d.m_HG[0], 0.75f, 1e-6f);
	EXPECT_NEAR(d.m_HG[1], 1.5f, 1e-6f);
	EXPECT_NEAR(d.m_HG[2], 1.f, 1e-6f);
}

#include "scene/SceneLayer.h"
#include "scene/graph/EnvironmentSim.h"
#include "scene/graph/SceneObject.h"

TEST(SunLight, SimulationStepsAdvanceTheRootScenesClock)
{
	ref_ptr<CSceneObject> scene(new CSceneObject());
	IScene::SetInstance(scene.get());
	scene->EnableScene(true);
	{
		// The inner block destroys the simulator before the scene it was given is cleaned up.
		CEnvironmentSim sim(scene.get());
		sim.Simulate(0.5);
		sim.Simulate(0.25);
		// Floats near 13500 are about 0.001 apart, so a tighter tolerance would mean little.
		EXPECT_NEAR(scene->GetSunLight()->GetTimeOfDay(), 13500.75f, 1e-3f);
		scene->PauseScene(true);
		sim.Simulate(0.5);
		EXPECT_NEAR(scene->GetSunLight()->GetTimeOfDay(), 13500.75f, 1e-3f) << "a paused scene keeps its time";
	}

	// effect parameter blocks read the root scene's sun
	scene->GetSunLight()->SetTimeOfDay(9000.f);
	scene->GetSunLight()->SetShadowFactor(0.5f);
	CSceneRenderParams params;
	EXPECT_NEAR(params.GetTimeOfDaySTD(), 0.f, 1e-6f);
	EXPECT_NEAR(params.GetSunDirection().y, -1.f, 1e-6f);
	// Noon gives cos a = 1, hence 1 + 0.2 for the colour and 0.5 + 0.15 for the ambient.
	EXPECT_NEAR(params.GetSunColor().x, 1.2f, 1e-5f);
	EXPECT_NEAR(params.GetSunAmbient().z, 0.65f, 1e-5f);
	EXPECT_EQ(params.GetShadowFactor(), 0.5f);

	scene->Cleanup();
	// Cleared while the local reference still holds the scene, so the global instance is not left
	// pointing at a destroyed one.
	IScene::SetInstance(nullptr);
	CObjectAutoReleasePool::GetInstance()->clear();
}
