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

#include <algorithm>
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

#include "app/IRenderDevice.h"
#include "assets/world/KelmWorldAsset.h"
#include "model/ModelFileReaders.h"
#include "scene/mesh/MeshEntity.h"

#include <string>

namespace
{
/** A cube from -1 to 1 around its origin in one textured material, every face in
* both windings: a sky box as a plain X file. */
const char* const kSkyBoxMesh =
	"xof 0303txt 0032\n"
	"Mesh {\n 8;\n -1;-1;-1;, 1;-1;-1;, -1;1;-1;, 1;1;-1;, -1;-1;1;, 1;-1;1;, -1;1;1;, 1;1;1;;\n"
	" 24;\n 3;0,1,3;, 3;0,3,1;, 3;0,3,2;, 3;0,2,3;, 3;4,6,7;, 3;4,7,6;, 3;4,7,5;, 3;4,5,7;, 3;0,4,5;, 3;0,5,4;, 3;0,5,1;, 3;0,1,5;,\n"
	" 3;2,3,7;, 3;2,7,3;, 3;2,7,6;, 3;2,6,7;, 3;0,2,6;, 3;0,6,2;, 3;0,6,4;, 3;0,4,6;, 3;1,5,7;, 3;1,7,5;, 3;1,7,3;, 3;1,3,7;;\n"
	" MeshTextureCoords { 8; 0.5;0.5;, 0.5;0.5;, 0.5;0.5;, 0.5;0.5;, 0.5;0.5;, 0.5;0.5;, 0.5;0.5;, 0.5;0.5;; }\n"
	" MeshMaterialList { 1; 24; 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0;;\n"
	"  Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"skybox.png\"; } } }\n"
	"}\n";
} // namespace

TEST_F(SkyGLTest, SkyBoxFogsTowardTheHorizon)
{
	RegisterModelFileReaders();
	const std::string dir = AppTest::MakeTempDir("sky_box_gl");
	const std::string file = dir + "skybox.x";
	std::ofstream(file, std::ios::binary) << kSkyBoxMesh;
	ASSERT_EQ(0, std::system(("/usr/bin/convert -size 4x4 xc:white -type TrueColor " + dir + "skybox.png").c_str()));
	auto* mesh = static_cast<MeshEntity*>(CKelmWorldAsset::GetSingleton()->LoadMesh("sky_box_fog", file));
	ASSERT_NE(mesh, nullptr);
	mesh->CreateMeshFromFile_Serial(CGlobals::GetRenderDevice(), nullptr);
	ASSERT_TRUE(mesh->IsLoaded());

	ref_ptr<CSkyMesh> sky(new CSkyMesh());
	sky->SetSkyMesh(mesh, 0.f);
	// a black sky colour factor makes the box itself black: what shows is the fog alone
	sky->m_skyColor = LinearColor(0.f, 0.f, 0.f, 1.f);
	const bool fogWas = scene->IsFogEnabled();
	const float densityWas = scene->GetFogDensity();
	scene->SetFogDensity(1.f);
	const LinearColor fogColourWas = scene->GetFogColor();
	scene->EnableFog(true);
	scene->SetFogColor(LinearColor(0.8f, 0.4f, 0.2f, 1.f));
	const LinearColor fog = scene->GetFogColor();
	// the first draw decides the box's technique; its texture arrives through the loader's frames
	for (int i = 0; i < 50 && DrawAndRead(*sky, 0.5f, 0) == std::vector<int>{128, 128, 128}; ++i)
		ASSERT_TRUE(RenderFrame());

	// the box is 2 units high around its origin, which is the camera: the fog
	// factor grows from the tangent of -0.2 radians over the band up to 0.6 radians
	const float start = std::tan(-0.2f), range = std::tan(0.6f) - std::tan(-0.2f);
	for (int rows : {-90, -30, 0, 45, 90, 175})
	{
		// the tangent of the pixel's elevation: its centre on the projection's y axis
		const float t = ((2.f * (kHeight / 2 + rows) + 1.f) / kHeight - 1.f) * std::tan(Math::PI / 6);
		const float fogged = 1.f - std::clamp((t - start) / range, 0.f, 1.f);
		SCOPED_TRACE(rows);
		ExpectNear(DrawAndRead(*sky, 0.5f, rows), (int)std::lround(255.f * fog.r * fogged), (int)std::lround(255.f * fog.g * fogged),
			(int)std::lround(255.f * fog.b * fogged), 6);
	}
	EXPECT_FALSE(scene->GetSunLight()->HasNightHours()) << "a sky box turns the sun's night hours off";

	scene->EnableFog(fogWas);
	scene->SetFogDensity(densityWas);
	scene->SetFogColor(fogColourWas);
	// the box's buffers go while the GL context is still there; the asset manager outlives it
	sky = nullptr;
	mesh->DeleteDeviceObjects();
	UnregisterModelFileReaders();
}
