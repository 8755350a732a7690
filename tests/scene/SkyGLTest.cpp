// The simulated sky dome on llvmpipe: drawn by the root scene's current sky
// with the built-in "skydome" effect, read back with glReadPixels just above
// the horizon at noon (day pass) and at midnight (night pass).
#include "SceneAppFrameFixture.h"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "renderer/EffectManager.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/effects/SkyMesh.h"
#include "scene/effects/SunLight.h"
#include "scene/graph/SceneObject.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

using namespace KelmEngine;

namespace
{
constexpr int kWidth = 640, kHeight = 360;

class SkyGLTest : public SceneAppFrameTest
{
protected:
	const char* TempDirName() const override { return "sky_gl"; }

	void SetUp() override
	{
		SceneAppFrameTest::SetUp();
		if (HasFatalFailure())
			return;
		scene = CSceneObject::GetInstance();
		ASSERT_NE(scene, nullptr);
		ASSERT_NE(scene->GetCurrentCamera(), nullptr);
	}

	/** Draws the sky seen from the origin looking along +z, level with the
	* horizon, over a background cleared to the grey level, and returns the RGB
	* of the pixel the given rows above the centre. */
	std::vector<int> DrawAndRead(CSkyMesh& sky, float background, int rowsAboveHorizon)
	{
		Matrix4 proj;
		KelmMatrixPerspectiveFovLH(&proj, Math::PI / 3, (float)kWidth / kHeight, 0.5f, 200.f);
		CGlobals::GetViewMatrixStack().push_back(Matrix4::IDENTITY);
		CGlobals::GetProjectionMatrixStack().push_back(proj);
		CGlobals::GetWorldMatrixStack().push_back(Matrix4::IDENTITY);
		glViewport(0, 0, kWidth, kHeight);
		glClearColor(background, background, background, 1.f);
		glClearDepth(1.0);
		glDepthMask(GL_TRUE);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		SceneState state(scene);
		sky.Draw(&state);
		glFinish();
		unsigned char rgba[4] = {0, 0, 0, 0};
		glReadPixels(kWidth / 2, kHeight / 2 + rowsAboveHorizon, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
		CGlobals::GetWorldMatrixStack().pop_back();
		CGlobals::GetProjectionMatrixStack().pop_back();
		CGlobals::GetViewMatrixStack().pop_back();
		return {rgba[0], rgba[1], rgba[2]};
	}

	/** The dome's own colour and coverage at a pixel: drawn over black and
	* over white, the dome covers a = 1 - (white - black) and its colour is black / a. */
	struct Seen
	{
		float alpha;
		Vector3 color;
	};
	Seen SeenAt(CSkyMesh& sky, int rowsAboveHorizon)
	{
		const std::vector<int> black = DrawAndRead(sky, 0.f, rowsAboveHorizon);
		const std::vector<int> white = DrawAndRead(sky, 1.f, rowsAboveHorizon);
		Seen seen;
		seen.alpha = 1.f - (white[1] - black[1]) / 255.f;
		const float a = seen.alpha > 0.f ? seen.alpha : 1.f;
		seen.color = Vector3(black[0] / a, black[1] / a, black[2] / a);
		return seen;
	}

	CSceneObject* scene = nullptr;
};

void ExpectNear(const std::vector<int>& got, int r, int g, int b, int tolerance)
{
	ASSERT_EQ(got.size(), 3u);
	EXPECT_NEAR(got[0], r, tolerance) << got[0] << "," << got[1] << "," << got[2];
	EXPECT_NEAR(got[1], g, tolerance) << got[0] << "," << got[1] << "," << got[2];
	EXPECT_NEAR(got[2], b, tolerance) << got[0] << "," << got[1] << "," << got[2];
}
} // namespace

TEST_F(SkyGLTest, DomeShowsTheLightSkyColourByDayAndTheNightColourAtMidnight)
{
	ref_ptr<CSkyMesh> sky(new CSkyMesh());
	sky->EnableSimulatedSky(true);
	CSunLight& sun = *scene->GetSunLight();
	struct Case
	{
		const char* what;
		float time;
		bool dayPass;
		Vector3 light, dark; // the gradient's ends, 0..255
	};
	const Case cases[] = {
		{"noon of an 18000-second day", 9000.f, true, Vector3(160.f, 212.f, 255.f), Vector3(0.f, 63.75f, 114.75f)},
		{"midnight: with night hours time 0", 0.f, false, Vector3(51.f, 51.f, 102.f), Vector3(0.f, 25.5f, 51.f)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		sun.SetTimeOfDay(c.time);
		// just above the horizon the dome shows the light end of its gradient, fading into the background
		const Seen low = SeenAt(*sky, 3);
		EXPECT_TRUE(sun.HasNightHours()) << "the dome turns the sun's night hours on";
		EXPECT_EQ(sky->IsDayPass(), c.dayPass);
		EXPECT_GT(low.alpha, 0.02f);
		EXPECT_LT(low.alpha, 0.3f);
		EXPECT_NEAR(low.color.x, c.light.x, 16.f);
		EXPECT_NEAR(low.color.y, c.light.y, 16.f);
		EXPECT_NEAR(low.color.z, c.light.z, 16.f);
		// higher up the coverage is twice the height fraction and the colour its point on the gradient
		const Seen high = SeenAt(*sky, 60);
		ASSERT_GT(high.alpha, 0.3f);
		const float h = high.alpha / 2.f;
		EXPECT_NEAR(high.color.x, c.light.x + (c.dark.x - c.light.x) * h, 4.f);
		EXPECT_NEAR(high.color.y, c.light.y + (c.dark.y - c.light.y) * h, 4.f);
		EXPECT_NEAR(high.color.z, c.light.z + (c.dark.z - c.light.z) * h, 4.f);
	}
}
