// The viewport manager inside the application's frame on SDL's offscreen
// driver: viewports follow the window and a viewport with a render script
// sets its rectangle on the device before the script runs; the root scene's
// batched drawer is drawn and emptied each frame.
#include "SceneAppFrameFixture.h"
#include "app/Globals.h"
#include "app/IRenderContext.h"
#include "app/IRenderDevice.h"
#include "app/IRootScene.h"
#include "app/IViewportManager.h"
#include "app/KelmEngineAppOSX.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/RendererLayer.h"
#include "scene/SceneLayer.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/draw/IBatchedDrawTarget.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/Viewport.h"
#include "scene/graph/ViewportManager.h"
#include "tests/OpenGLWrapper/GLDriverLibraries.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace KelmEngine;

namespace
{
class ViewportFrameTest : public SceneAppFrameTest
{
protected:
	const char* TempDirName() const override { return "viewport_frame"; }
};
} // namespace

TEST_F(ViewportFrameTest, RenderScriptViewportSetsItsRectangleOnTheDevice)
{
	auto* manager = dynamic_cast<CViewportManager*>(CGlobals::GetViewportManager()->GetAttributeObject());
	ASSERT_NE(manager, nullptr);
	CViewport* scene = manager->CreateGetViewPort(1);
	ASSERT_EQ(scene->GetIdentifier(), "scene");
	scene->SetPosition("_lt", 10, 20, 300, 200);
	scene->SetPipelineOrder(51);
	scene->SetRenderScript("viewport_frame_ran = true");

	ASSERT_TRUE(RenderFrame());

	// The GUI viewport follows the window; the script viewport's rectangle is the device's viewport.
	EXPECT_EQ(manager->CreateGetViewPort(0)->GetWidth(), 640);
	EXPECT_EQ(manager->CreateGetViewPort(0)->GetHeight(), 360);
	const KelmViewport vp = CGlobals::GetRenderDevice()->GetViewport();
	EXPECT_EQ(vp.X, 10u);
	EXPECT_EQ(vp.Y, 20u);
	EXPECT_EQ(vp.Width, 300u);
	EXPECT_EQ(vp.Height, 200u);
	GLint gl[4] = {};
	glGetIntegerv(GL_VIEWPORT, gl);
	EXPECT_EQ(gl[0], 10);
	EXPECT_EQ(gl[2], 300);
	EXPECT_EQ(gl[3], 200);
}

namespace
{
/** Records the thin-line draws of the frame and the view on the matrix stack at each. */
class LineRecordingTarget : public IBatchedDrawTarget
{
public:
	bool BeginTechnique(int) override { return true; }
	void EndTechnique() override {}
	void CommitChanges() override {}
	void SetRenderState(int, uint32_t) override {}
	void SetTexture(int, TextureEntity*) override {}
	void SetWorldIdentity() override {}
	void SetFVF(uint32_t) override {}
	void SetParticleSampling(bool, bool) override {}
	bool IsTextureLoaded(TextureEntity*) override { return false; }
	void DrawIndexedPrimitiveUP(int, uint32_t, uint32_t, uint32_t count, const uint16_t*, const void*, uint32_t) override
	{
		lines += count;
		views.push_back(CGlobals::GetViewMatrixStack().empty() ? Matrix4::IDENTITY : CGlobals::GetViewMatrixStack().back());
	}
	void DrawPrimitiveUP(int, uint32_t, const void*, uint32_t) override {}
	float GetViewportWidth() override { return 640.f; }
	void GetViewProjection(Matrix4& view, Matrix4& proj) override { view = proj = Matrix4::IDENTITY; }

	uint32_t lines = 0;
	std::vector<Matrix4> views;
};
} // namespace

TEST_F(ViewportFrameTest, RootSceneDrawsItsQueuedLinesEachFrame)
{
	CSceneObject* scene = GetHostedRootScene(CGlobals::GetScene());
	ASSERT_NE(scene, nullptr);
	CBatchedElementDraw* drawer = scene->GetBatchedElementDrawer();
	ASSERT_NE(drawer, nullptr);
	// Physics and scene objects draw through the same drawer.
	EXPECT_EQ(CGlobals::GetScene()->GetDebugDrawer(), drawer);
	EXPECT_EQ(scene->GetSceneState()->GetBatchedElementDrawer(), drawer);

	CBaseCamera* camera = scene->GetCurrentCamera();
	ASSERT_NE(camera, nullptr);
	camera->SetViewParams(DVector3(0.0, 0.0, -10.0), DVector3(0.0, 0.0, 0.0));

	IBatchedDrawTarget* glTarget = IBatchedDrawTarget::GetTarget();
	LineRecordingTarget recording;
	IBatchedDrawTarget::SetTarget(&recording);
	const KELMVECTOR3 red{1.f, 0.f, 0.f};
	drawer->DrawLine(KELMVECTOR3{-50.f, 0.f, 0.f}, KELMVECTOR3{50.f, 0.f, 0.f}, red);
	drawer->DrawLine(KELMVECTOR3{0.f, -50.f, 0.f}, KELMVECTOR3{0.f, 50.f, 0.f}, red);
	const bool rendered = RenderFrame();
	const bool emptied = drawer->IsEmpty();
	// A frame with nothing queued draws nothing.
	const bool renderedAgain = RenderFrame();
	IBatchedDrawTarget::SetTarget(glTarget);

	ASSERT_TRUE(rendered);
	ASSERT_TRUE(renderedAgain);
	EXPECT_TRUE(emptied);
	EXPECT_EQ(recording.lines, 2u);
	ASSERT_EQ(recording.views.size(), 1u);
	EXPECT_EQ(recording.views[0], camera->GetViewMatrix());
}
