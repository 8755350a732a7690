// A script particle object in the application's frame on SDL's offscreen
// driver (llvmpipe): one red particle placed where the camera looks turns the
// centre of the frame red once its texture has loaded.
#include "SceneAppFrameFixture.h"
#include "app/IRenderDevice.h"
#include "core/AttributesManager.h"
#include "scene/camera/BaseCamera.h"
#include "scene/effects/ScriptParticle.h"
#include "scene/graph/SceneObject.h"
#include "tests/scene/SceneTestObjects.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
class QuietPlayer : public KelmTest::CTestSceneObject
{
public:
	QuietPlayer() : CTestSceneObject("player") { SetMyType(_Biped); }
	bool IsGlobal() override { return true; }
	int Draw(SceneState*) override { return 0; }
};

class ScriptParticleFrameTest : public SceneAppFrameTest
{
protected:
	const char* TempDirName() const override { return "script_particle_frame"; }

	/** RGB of the window pixel, rows from the bottom as GL counts them. */
	static std::vector<int> PixelAt(int x, int y)
	{
		unsigned char rgba[4] = {0, 0, 0, 0};
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
		return {rgba[0], rgba[1], rgba[2]};
	}
};
} // namespace

TEST_F(ScriptParticleFrameTest, OneRedParticleWhereTheCameraLooksTurnsTheCentreRed)
{
	// a white 8 x 8 texture the particle's colour tints
	std::filesystem::create_directories("Texture/test");
	ASSERT_EQ(std::system("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGBA', (8, 8), (255, 255, 255, 255)).save('Texture/test/white.png')\""), 0);
	CSceneObject* scene = CSceneObject::GetInstance();
	ASSERT_NE(scene, nullptr);
	scene->EnableScene(true);
	scene->SetFogColorFactor(LinearColor(0.f, 0.f, 0.f, 1.f));
	scene->SetBackGroundColor(LinearColor(0.f, 0.f, 0.f, 1.f));
	// the scene draws while it has a player; this one draws nothing itself
	ref_ptr<QuietPlayer> player(new QuietPlayer());
	player->SetPosition(DVector3(10.0, 0.0, 20.0));
	scene->AttachObject(player.get());
	scene->SetCurrentPlayer(player.get());
	for (int i = 0; i < 3; ++i)
		ASSERT_TRUE(RenderFrame());
	CBaseCamera* camera = scene->GetCurrentCamera();
	ASSERT_NE(camera, nullptr);
	const int centreX = 320, centreY = 180;
	const std::vector<int> before = PixelAt(centreX, centreY);
	ASSERT_LT(before[0], 100) << "the frame is not red before the particle";

	ref_ptr<IAttributeFields> made(CAttributesManager::GetSingleton().CreateObject("CScriptParticle"));
	auto* particles = dynamic_cast<CScriptParticle*>(made.get());
	ASSERT_NE(particles, nullptr);
	const DVector3 eye = camera->GetEyePosition();
	const DVector3 at = camera->GetLookAtPosition();
	// 10 units along the view direction
	DVector3 ahead = at - eye;
	const double length = std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y + ahead.z * ahead.z);
	ASSERT_GT(length, 0.0);
	particles->SetPosition(DVector3(eye.x + ahead.x * 10.0 / length, eye.y + ahead.y * 10.0 / length, eye.z + ahead.z * 10.0 / length));
	particles->SetBoundingBox(2.f, 2.f, 2.f, 0.f);
	particles->setTexture("Texture/test/white.png");
	particles->beginParticle();
	particles->setParticlePosition(0.f, 0.f, 0.f);
	particles->setParticleSize(4.f, 4.f);
	particles->setParticleColour(1.f, 0.f, 0.f, 1.f);
	particles->endParticle();
	scene->AttachObject(particles);

	std::vector<int> centre;
	for (int i = 0; i < 60; ++i)
	{
		ASSERT_TRUE(RenderFrame());
		centre = PixelAt(centreX, centreY);
		if (centre[0] > 200)
			break;
	}
	EXPECT_GT(centre[0], 200) << centre[0] << "," << centre[1] << "," << centre[2];
	EXPECT_LT(centre[1], 60);
	EXPECT_LT(centre[2], 60);
	// a corner of the frame stays as it was
	const std::vector<int> corner = PixelAt(5, 5);
	EXPECT_LT(corner[0], 100);
	scene->DetachObject(particles);
	scene->SetCurrentPlayer(nullptr);
	scene->DetachObject(player.get());
}
