// The application on SDL's offscreen driver (Mesa llvmpipe) for tests that
// render real frames through the scene layer.
#pragma once
#include "../app/AppTestEnvironment.h"
#include "app/IRenderContext.h"
#include "assets/AssetLayer.h"
#include "app/IRootScene.h"
#include "app/IViewportManager.h"
#include "app/KelmEngineAppOSX.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/RendererLayer.h"
#include "scene/SceneLayer.h"
#include "tests/OpenGLWrapper/GLDriverLibraries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace KelmEngine
{
/** The application on SDL's offscreen driver with the renderer and scene layers registered. */
class SceneAppFrameTest : public ::testing::Test
{
protected:
	virtual const char* TempDirName() const { return "scene_frame"; }
	void SetUp() override
	{
		setenv("SDL_VIDEODRIVER", "offscreen", 1);
		unsetenv("DISPLAY");
		RenderWindowSDL::RegisterFactories();
		// the world asset manager holds the textures of render targets
		RegisterAssetLayer();
		RegisterRendererLayer();
		RegisterSceneLayer();
		const std::string dir = AppTest::MakeTempDir(TempDirName());
		app = CreateKelmEngineApp();
		auto* window = new RenderWindowSDL(640, 360);
		writableDir = dir + "writable/";
		const std::string cmd = "servermode=\"true\" writablepath=\"" + dir + "writable/\"";
		ASSERT_TRUE(app->InitApp(window, cmd.c_str()));
		KelmTest::KeepGLDriversLoaded();
	}
	void TearDown() override
	{
		app->OnRendererDestroyed();
		delete app;
		UnregisterRendererLayer();
		ShutdownAssetLayer();
		IViewportManager::SetFactory(nullptr);
		IRootScene::SetFactory(nullptr);
		IRenderContext::SetFactory(nullptr);
	}

	/** Runs frames until one has been rendered. */
	bool RenderFrame()
	{
		app->FrameMove(0.0);
		const auto start = std::chrono::steady_clock::now();
		while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
			if (app->DoWork() == 0)
				return true;
		return false;
	}

	CKelmEngineAppOSX* app = nullptr;
	std::string writableDir;
};
}
