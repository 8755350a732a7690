// The viewport manager inside the application's frame on SDL's offscreen
// driver: viewports follow the window and a viewport with a render script
// sets its rectangle on the device before the script runs.
#include "../app/AppTestEnvironment.h"
#include "app/Globals.h"
#include "app/IRenderContext.h"
#include "app/IRenderDevice.h"
#include "app/IRootScene.h"
#include "app/IViewportManager.h"
#include "app/KelmEngineAppOSX.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/RendererLayer.h"
#include "scene/SceneLayer.h"
#include "scene/graph/Viewport.h"
#include "scene/graph/ViewportManager.h"
#include "tests/OpenGLWrapper/GLDriverLibraries.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace KelmEngine;

TEST(ViewportFrameTest, RenderScriptViewportSetsItsRectangleOnTheDevice)
{
	setenv("SDL_VIDEODRIVER", "offscreen", 1);
	unsetenv("DISPLAY");
	RenderWindowSDL::RegisterFactories();
	RegisterRendererLayer();
	RegisterSceneLayer();
	const std::string dir = AppTest::MakeTempDir("viewport_frame");
	CKelmEngineAppOSX* app = CreateKelmEngineApp();
	auto* window = new RenderWindowSDL(640, 360);
	const std::string cmd = "servermode=\"true\" writablepath=\"" + dir + "writable/\"";
	ASSERT_TRUE(app->InitApp(window, cmd.c_str()));
	KelmTest::KeepGLDriversLoaded();

	auto* manager = dynamic_cast<CViewportManager*>(CGlobals::GetViewportManager()->GetAttributeObject());
	ASSERT_NE(manager, nullptr);
	CViewport* scene = manager->CreateGetViewPort(1);
	ASSERT_EQ(scene->GetIdentifier(), "scene");
	scene->SetPosition("_lt", 10, 20, 300, 200);
	scene->SetPipelineOrder(51);
	scene->SetRenderScript("viewport_frame_ran = true");

	app->FrameMove(0.0);
	const auto start = std::chrono::steady_clock::now();
	bool rendered = false;
	while (!rendered && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
		rendered = app->DoWork() == 0;
	ASSERT_TRUE(rendered);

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

	app->OnRendererDestroyed();
	delete app;
	UnregisterRendererLayer();
	IViewportManager::SetFactory(nullptr);
	IRootScene::SetFactory(nullptr);
	IRenderContext::SetFactory(nullptr);
}
