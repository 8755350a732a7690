// The application object running in the shell's window under a private Xvfb
// display: its frames clear the window to the scene's clear colour, and input
// reaches the engine's queues while it runs.
#include <gtest/gtest.h>

#include "app/DefaultScene.h"
#include "app/IKelmEngineApp.h"
#include "app/KelmEngineAppOSX.h"
#include "math/Color.h"
#include "platform/InputReceiver.h"
#include "platform/RenderWindowSDL.h"
#include "platform/WindowDelegate.h"
#include "PlatformTestSupport.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace KelmEngine;

namespace
{
    // Stands in for the default scene and changes nothing but the clear colour. 0.5 for green and
    // blue comes to about 128 of 255, with red at 0, which the pixel check in the test looks for.
    class TealScene : public CDefaultRootScene
    {
    public:
        LinearColor GetClearColor() override { return LinearColor(0.f, 0.5f, 0.5f, 1.f); }
    };

    // Matches the factory signature that IRootScene::SetFactory takes; every call makes a new
    // scene.
    IRootScene* CreateTealScene() { return new TealScene(); }
}

TEST(EngineWindowTest, FramesClearTheWindowAndInputArrives)
{
    // Declared first so that it is destroyed last: the display must outlive the window and the
    // application that draw on it.
    KelmTest::XvfbDisplay display;
    if (!display.IsRunning())
        GTEST_SKIP() << "Xvfb could not be started";
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/kelm_engine_window_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string root = dir;
    const std::string script = root + "/empty_loop.lua";
    std::ofstream(script) << "-- nothing to do\n";

    WindowDelegate::RegisterPlatformServices();
    // The factory is set before the application is created and initialised, so that its root scene
    // is the teal one. It is process-wide state and is cleared again at the end.
    IRootScene::SetFactory(&CreateTealScene);
    RenderWindowSDL* window = new RenderWindowSDL(1280, 720);
    ASSERT_TRUE(window->IsValid());
    window->addref();
    IKelmEngineApp* app = CreateKelmEngineApp();
    const std::string commandLine = "bootstrapper=\"" + script + "\" writablepath=\"" + root + "/\"";
    ASSERT_TRUE(app->InitApp(window, commandLine.c_str()));
    EXPECT_EQ(app->GetAppState(), KelmEngineAppState_Running);

    // One turn of the main loop: window events first, then a frame. RunProgram gets it too, so
    // frames go on while xdotool runs.
    auto tick = [&] {
        window->PollEvents();
        app->DoWork();
    };
    KelmTest::PumpFor(1.0, tick);

    SDL_SysWMinfo info;
    // SDL reads the version from the struct before filling it, so it must be set before the call.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window->GetNativeHandle()), &info));
    XSync(info.info.x11.display, False);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 300, 200, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // The pixel is read as 0xRRGGBB. 0.5 * 255 is 127.5, which may round either way, hence the
    // tolerance of 2.
    EXPECT_EQ(int((pixel >> 16) & 0xFF), 0);
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), 128, 2);
    EXPECT_NEAR(int(pixel & 0xFF), 128, 2);

    // Drops input left from the earlier frames, so that what is taken below comes from the xdotool
    // run.
    CInputQueues::GetDefault().Clear();
    KelmTest::RunProgram({"xdotool", "windowfocus", "--sync", std::to_string(info.info.x11.window), "key", "z"}, tick);
    KelmTest::PumpFor(0.3, tick);
    bool sawZ = false;
    for (const auto& [key, state] : CInputQueues::GetDefault().TakeKeyEvents())
        sawZ = sawZ || (key == 44 && state == 0);
    EXPECT_TRUE(sawZ);

    // The application goes before the window it was initialised with.
    delete app;
    window->Release();
    IRootScene::SetFactory(nullptr);
    std::remove(script.c_str());
    std::filesystem::remove_all(root);
}
