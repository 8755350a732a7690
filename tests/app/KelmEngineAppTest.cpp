/*
 * Drives the desktop application through start-up, frames, suspension, exit and shutdown, with a
 * fake window, context and device in place of a real renderer. AppFixture creates an uninitialised
 * application for each test, and the test decides how to call InitApp. FakeContext publishes the
 * device it makes in g_lastDevice, where tests read the recorded calls. Script effects are read
 * back from Lua globals or from the log text after a saved position. The logger, events centre and
 * frame-rate controllers outlive a single application, so tests compare from a saved position,
 * unregister their events and carry the clock forward.
 */
#include "AppTestEnvironment.h"

#include "app/AISimulator.h"
#include "app/EventsCenter.h"
#include "app/FrameRateController.h"
#include "app/Globals.h"
#include "app/IRenderContext.h"
#include "app/IRenderDevice.h"
#include "app/IRenderWindow.h"
#include "app/KelmEngineAppOSX.h"
#include "app/KelmEngineSettings.h"
#include "app/KelmTimer.h"
#include "core/RefCounted.h"
#include "math/Color.h"
#include "math/Vector2.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
/// A window that never asks to close; records nothing.
class FakeWindow : public IRenderWindow
{
public:
    int GetWidth() override { return 320; }
    int GetHeight() override { return 200; }
    bool ShouldClose() override { return closeRequested; }
    void PollEvents() override { ++polls; }
    bool closeRequested = false;
    int polls = 0;
};

/// Records the device calls the frame makes.
class FakeDevice : public IRenderDevice
{
public:
    bool BeginScene() override { calls.push_back("begin"); return true; }
    bool EndScene() override { calls.push_back("end"); return true; }
    bool Present() override { calls.push_back("present"); return true; }
    bool Flush() override { calls.push_back("flush"); return true; }
    // The state, texture and draw methods give fixed answers and record nothing, so they cannot
    // disturb a comparison of the recorded calls.
    uint32_t GetRenderState(const ERenderState&) override { return 0; }
    bool SetRenderState(ERenderState, uint32_t) override { return false; }
    bool SetClipPlane(uint32_t, const float*) override { return true; }
    bool ReadPixels(int, int, int, int, void*, uint32_t, uint32_t) override { return true; }
    int GetMaxSimultaneousTextures() override { return 4; }
    bool SetTexture(uint32_t, GLTexture2D*) override { return true; }
    bool DrawPrimitive(EPrimitiveType, uint32_t, uint32_t) override { return true; }
    bool DrawIndexedPrimitive(EPrimitiveType, int, uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }
    bool DrawPrimitiveUP(EPrimitiveType, uint32_t, const void*, uint32_t) override { return true; }
    bool DrawIndexedPrimitiveUP(EPrimitiveType, uint32_t, uint32_t, uint32_t, const void*, uint32_t, const void*, uint32_t) override { return true; }
    bool SetTransform(ETransformsStateType, KELMMATRIX*) override { return true; }
    bool SetFVF(uint32_t) override { return true; }
    void SetCursorPosition(int, int, uint32_t) override {}
    bool SetSamplerState(uint32_t, ESamplerStateType, uint32_t) override { return true; }
    bool GetSamplerState(uint32_t, ESamplerStateType, uint32_t*) override { return true; }
    bool SetVertexDeclaration(CVertexDeclaration*) override { return true; }
    // Refuses and leaves the output pointer unwritten.
    bool CreateVertexDeclaration(VertexElement*, CVertexDeclaration**) override { return false; }
    bool SetIndices(uint32_t) override { return true; }
    bool SetStreamSource(uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }
    // Gives an empty viewport, not the one last set; tests read the viewport member instead.
    KelmViewport GetViewport() override { return KelmViewport{}; }
    bool SetClearColor(const Color4f&) override { return true; }
    bool SetClearDepth(float) override { return true; }
    bool SetClearStencil(int) override { return true; }
    bool Clear(bool, bool, bool) override { calls.push_back("clear"); return true; }
    bool SetScissorRect(tagRECT*) override { return true; }
    bool GetScissorRect(tagRECT*) override { return true; }
    bool SetViewport(const KelmViewport& vp) override { viewport = {int(vp.X), int(vp.Y), int(vp.Width), int(vp.Height)}; return true; }
    // Holds begin, clear, end, present and flush in call order. Tests empty it before the frame
    // they want to examine.
    std::vector<std::string> calls;
    // X, Y, width and height from the last SetViewport call; empty until the first one.
    std::vector<int> viewport;
};

// Makes FakeContext::CreateDevice return null. It is global because the application makes the
// context through the factory, out of the test's reach; TearDown resets it.
bool g_deviceFails = false;
// Does not own the device. Each successful CreateDevice overwrites it, so a test that needs the
// earlier device must save the pointer first.
FakeDevice* g_lastDevice = nullptr;

// Keeps no record of the devices it hands out; the latest one is reachable only through
// g_lastDevice.
class FakeContext : public IRenderContext
{
public:
    IRenderDevice* CreateDevice(const RenderConfiguration&) override
    {
        if (g_deviceFails)
            return nullptr;
        g_lastDevice = new FakeDevice();
        return g_lastDevice;
    }
    bool ResetDevice(IRenderDevice*, const RenderConfiguration&) override { return true; }
};

IRenderContext* MakeFakeContext() { return new FakeContext(); }

// Returns the log text from pos on. Take pos with GetPos before the action under test, so that
// lines from earlier tests cannot match. A null answer becomes an empty string, which lets callers
// search it directly.
std::string LogSince(int pos)
{
    const char* text = CLogger::GetSingleton().GetLog(pos, -1);
    return text ? text : "";
}

class AppFixture : public ::testing::Test
{
protected:
    // The folder is named after the running test, which keeps the files of different tests apart.
    void SetUp() override
    {
        m_dir = AppTest::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_app = CreateKelmEngineApp();
    }
    void TearDown() override
    {
        // Deleting null does nothing, so a test that deletes the application itself must set m_app
        // to null, or it would be deleted twice here.
        delete m_app;
        // The factory is process-wide: left in place, it would give a renderer to the next test,
        // and WindowWithoutRendererFailsStartUp needs none.
        IRenderContext::SetFactory(nullptr);
        g_deviceFails = false;
        g_lastDevice = nullptr;
    }
    std::string ServerCommandLine(const std::string& extra = "") const
    {
        // The path is joined without a separator, so m_dir is expected to end in a slash. Further
        // options in extra follow after a space and bring their own quotes.
        return "servermode=\"true\" writablepath=\"" + m_dir + "writable/\" " + extra;
    }
    /// A script file that counts its game-loop activations in the global ticks.
    std::string WriteCountingLoop()
    {
        const std::string path = m_dir + "loop.lua";
        // The count starts at 0 only if the global is absent, so running the file again does not
        // reset it. Activations that carry a message are not counted.
        AppTest::WriteFile(path, "ticks = ticks or 0\n"
                                 "QEL.this(function() if msg == nil then ticks = ticks + 1 end end)\n");
        return path;
    }
    // Reads a number from the main Lua state. It returns -1 if there is no main state or the
    // global is not a number, which cannot be confused with a tick count, as those start at 0.
    static double MainGlobal(const char* name)
    {
        QEL::CQELRuntimeState_ptr state = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState();
        if (!state)
            return -1;
        lua_State* L = state->GetLuaState();
        lua_getglobal(L, name);
        const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1;
        // Removes the value pushed by lua_getglobal, so that repeated reads leave the Lua stack as
        // it was.
        lua_pop(L, 1);
        return v;
    }

    std::string m_dir;
    CKelmEngineAppOSX* m_app = nullptr;
};
} // namespace

TEST_F(AppFixture, FreshApplicationState)
{
    EXPECT_EQ(m_app->GetAppState(), KelmEngineAppState_None);
    EXPECT_TRUE(m_app->IsAppActive());
    EXPECT_FLOAT_EQ(m_app->GetRefreshTimer(), 1.f / 60.f);
    EXPECT_EQ(m_app->GetFPS(), 0.f);
    EXPECT_EQ(m_app->GetRenderWindow(), nullptr);
    EXPECT_EQ(CGlobals::GetApp(), m_app);
    EXPECT_EQ(m_app->GetFrameController().GetType(), CFrameRateController::FRC_NONE);
    EXPECT_TRUE(m_app->IsWindowedMode());
    EXPECT_TRUE(m_app->IsServerMode());
    // Starts away from zero, so a result of 0 shows that the call wrote the vector.
    Vector2 resolution(5.f, 5.f);
    m_app->GetScreenResolution(&resolution);
    EXPECT_EQ(resolution.x, 0.f);
    m_app->GetVisibleSize(&resolution);
    EXPECT_EQ(resolution.x, 0.f);

    // Deleted inside the test to see that the destructor also clears the global application
    // pointer.
    delete m_app;
    m_app = nullptr;
    EXPECT_EQ(CGlobals::GetApp(), nullptr);
}

TEST_F(AppFixture, DesktopAnswersDifferFromTheBase)
{
    // The desktop application ignores the new interval: the next read still gives 1/60 s, not 0.5
    // s.
    m_app->SetRefreshTimer(0.5f, 1);
    EXPECT_FLOAT_EQ(m_app->GetRefreshTimer(), 1.f / 60.f);
    EXPECT_STREQ(m_app->ReadRegStr("a", "b", "c"), "");
    // The qualified name bypasses the virtual call and reaches the base version, which answers
    // null where the desktop one answers an empty string.
    EXPECT_EQ(m_app->CKelmEngineAppBase::ReadRegStr("a", "b", "c"), nullptr);
    EXPECT_TRUE(m_app->GetToggleSoundWhenNotFocused());
}

TEST_F(AppFixture, ServerModeStartUpRunsWithoutRenderer)
{
    ASSERT_TRUE(m_app->InitApp(nullptr, ServerCommandLine().c_str()));
    EXPECT_EQ(m_app->GetAppState(), KelmEngineAppState_Running);
    EXPECT_FALSE(m_app->Is3DRenderingEnabled());
    EXPECT_FALSE(m_app->IsAudioStarted());
    EXPECT_EQ(m_app->GetAttributeObject(), &KelmEngineSettings::GetSingleton());
    EXPECT_NE(CGlobals::GetEnvSim(), nullptr);
    // The game controller is left out; these three must be unthrottled in type yet carry an
    // interval of 1/30 s.
    for (int i : {CFrameRateController::FRC_RENDER, CFrameRateController::FRC_SIM, CFrameRateController::FRC_IO})
    {
        EXPECT_EQ(CGlobals::GetFrameRateController(i)->GetType(), CFrameRateController::FRC_NONE);
        EXPECT_FLOAT_EQ(CGlobals::GetFrameRateController(i)->GetInterval(), 1.f / 30.f);
    }
}

TEST_F(AppFixture, WindowWithoutRendererFailsStartUp)
{
    auto* window = new FakeWindow();
    // Server mode does not excuse a window that cannot be drawn to: with no context factory
    // installed, start-up must fail.
    EXPECT_FALSE(m_app->InitApp(window, ServerCommandLine().c_str()));
    EXPECT_NE(m_app->GetAppState(), KelmEngineAppState_Running);
    EXPECT_EQ(m_app->GetRenderDevice(), nullptr);

    // A context whose device cannot be made fails the same way.
    delete m_app;
    // The second attempt needs a fresh application but reuses the window, so the test relies on
    // the window outliving the first application.
    m_app = CreateKelmEngineApp();
    IRenderContext::SetFactory(&MakeFakeContext);
    g_deviceFails = true;
    EXPECT_FALSE(m_app->InitApp(window, ServerCommandLine().c_str()));
    EXPECT_EQ(CGlobals::GetRenderDevice(), nullptr);
    m_app->OnRendererDestroyed(); // the context and the window
}

TEST_F(AppFixture, WindowWithRendererDrawsAndPresentsEachFrame)
{
    auto* window = new FakeWindow();
    IRenderContext::SetFactory(&MakeFakeContext);
    ASSERT_TRUE(m_app->InitApp(window, ServerCommandLine().c_str()));
    ASSERT_NE(g_lastDevice, nullptr);
    EXPECT_EQ(CGlobals::GetRenderDevice(), g_lastDevice);
    // The viewport must cover the whole window, whose size FakeWindow fixes at 320 by 200.
    EXPECT_EQ(g_lastDevice->viewport, (std::vector<int>{0, 0, 320, 200}));

    m_app->FrameMove(0.0);
    // Drops what start-up and the first FrameMove recorded, so the list compared below holds one
    // frame only.
    g_lastDevice->calls.clear();
    // Wait until the application time moved so a frame is due.
    const auto start = std::chrono::steady_clock::now();
    // Starts non-zero so that the loop is entered. DoWork returns 0 once it has done a frame, and
    // the two-second limit keeps a stalled clock from hanging the test.
    int result = 1;
    while (result != 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
        result = m_app->DoWork();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(g_lastDevice->calls, (std::vector<std::string>{"begin", "clear", "end", "present"}));

    m_app->OnPause();
    // A paused application refuses even a forced frame; after OnResume the same call succeeds.
    EXPECT_FALSE(m_app->ForceRender());
    m_app->OnResume();
    g_lastDevice->calls.clear();
    EXPECT_TRUE(m_app->ForceRender());
    // A forced frame ends with a flush, whereas the scheduled frame above ends with present.
    EXPECT_EQ(g_lastDevice->calls.back(), "flush");
    m_app->OnRendererDestroyed(); // device, context and window
    EXPECT_EQ(CGlobals::GetRenderDevice(), nullptr);
}

TEST_F(AppFixture, FramesRunTheGameLoopAndSuspendedFramesDoNothing)
{
    const std::string loop = WriteCountingLoop();
    ASSERT_TRUE(m_app->InitApp(nullptr, ServerCommandLine("bootstrapper=\"" + loop + "\"").c_str()));
    EXPECT_EQ(CAISimulator::GetSingleton()->GetGameLoop(), loop);
    // A large elapsed value makes the game loop due on the very first frame instead of after its
    // normal interval.
    CAISimulator::SetGameLoopElapsed(1000.f);

    // Times continue the application clock: the frame-rate controllers are
    // process-wide and never step backwards.
    double t = KelmTimer::GetAbsoluteTime() + 0.05;
    m_app->FrameMove(t);
    EXPECT_EQ(MainGlobal("ticks"), 1);
    // These frames fall 0.2, 0.4 and 0.6 s after the first activation. Only one more activation
    // fits in, so the count goes from 1 to 2, not to 4.
    for (int i = 0; i < 3; ++i)
        m_app->FrameMove(t += 0.2);
    EXPECT_EQ(MainGlobal("ticks"), 2); // 0.6 s after the first activation

    const double gameTime = CGlobals::GetGameTime();
    m_app->SetAppState(KelmEngineAppState_Suspended);
    // Five steps of 0.2 s make a full second, long enough for the loop to have run again if
    // suspension did not stop it.
    for (int i = 0; i < 5; ++i)
        m_app->FrameMove(t += 0.2);
    EXPECT_EQ(MainGlobal("ticks"), 2);
    // Exact equality is meant: suspended frames must not advance the game time at all.
    EXPECT_EQ(CGlobals::GetGameTime(), gameTime);
}

TEST_F(AppFixture, ExitStoresTheCodeAndEndsTheLoop)
{
    ASSERT_TRUE(m_app->InitApp(nullptr, ServerCommandLine().c_str()));
    const int pos = CLogger::GetSingleton().GetPos();
    m_app->Exit(5);
    EXPECT_EQ(m_app->GetReturnCode(), 5);
    EXPECT_EQ(m_app->GetAppState(), KelmEngineAppState_Exiting);
    EXPECT_NE(LogSince(pos).find("program exited with code 5"), std::string::npos);

    const auto start = std::chrono::steady_clock::now();
    // Run returns 0 even though the exit code is 5; the code is available only from GetReturnCode.
    // The time limit shows that the loop ends promptly once the state is Exiting.
    EXPECT_EQ(m_app->Run(nullptr), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(AppFixture, ScriptExitEndsTheMainLoop)
{
    const std::string loop = m_dir + "exit.lua";
    // The script asks for the exit on its first activation, from inside a frame, so Run must
    // notice the state change made by its own work.
    AppTest::WriteFile(loop, "QEL.this(function() KelmGlobal.Exit(4) end)\n");
    ASSERT_TRUE(m_app->InitApp(nullptr, ServerCommandLine("bootstrapper=\"" + loop + "\"").c_str()));
    CAISimulator::SetGameLoopElapsed(1000.f);
    EXPECT_EQ(m_app->Run(nullptr), 0);
    EXPECT_EQ(m_app->GetReturnCode(), 4);
}

TEST_F(AppFixture, ShutdownFiresTheEndEventOnceBeforeTheRuntimeGoes)
{
    ASSERT_TRUE(m_app->InitApp(nullptr, ServerCommandLine().c_str()));
    // The handler is inline script text, not a file name. It needs a live main state to run, which
    // is why its place in the log matters.
    CEventsCenter::GetInstance()->RegisterEvent("_sAppTestEnd", ";log('app test: simulation ended\\n')");
    const int pos = CLogger::GetSingleton().GetPos();

    m_app->StopApp();
    const std::string first = LogSince(pos);
    const size_t fired = first.find("app test: simulation ended");
    ASSERT_NE(fired, std::string::npos);
    // The handler's line must stand before the runtime's own exit line in the log.
    EXPECT_LT(fired, first.find("QEL State main exited"));
    EXPECT_EQ(m_app->GetWorldAsset(), nullptr);
    EXPECT_EQ(m_app->GetRootScene(), nullptr);

    // A new position hides the line from the first shutdown, so a match after it could only come
    // from the event firing a second time.
    const int pos2 = CLogger::GetSingleton().GetPos();
    m_app->StopApp();
    m_app->FinalCleanup();
    EXPECT_EQ(LogSince(pos2).find("app test: simulation ended"), std::string::npos);
    // The events centre is not tied to this application; a handler left registered would fire in
    // later tests that shut down.
    CEventsCenter::GetInstance()->UnregisterEvent("_sAppTestEnd");
}

TEST_F(AppFixture, DestroyingAnUninitialisedApplicationFiresNothing)
{
    CEventsCenter::GetInstance()->RegisterEvent("_sAppTestNever", ";log('app test: should not fire\\n')");
    const int pos = CLogger::GetSingleton().GetPos();
    // InitApp was never called, so there is no simulation to end and the destructor must not fire
    // the event.
    delete m_app;
    m_app = nullptr;
    EXPECT_EQ(LogSince(pos).find("app test: should not fire"), std::string::npos);
    CEventsCenter::GetInstance()->UnregisterEvent("_sAppTestNever");
}

TEST_F(AppFixture, SingletonReleasePoolKeepsObjectsUntilStop)
{
    ASSERT_TRUE(m_app->InitApp(nullptr, ServerCommandLine().c_str()));
    // Reports its own destruction through a flag that the test owns, because the object itself
    // cannot be examined once it is gone.
    struct Tracked : CRefCounted
    {
        explicit Tracked(bool* gone) : gone(gone) {}
        ~Tracked() override { *gone = true; }
        bool* gone;
    };
    // Declared before the object, since the destructor writes to it through the stored pointer.
    bool gone = false;
    auto* object = new Tracked(&gone);
    // The pool returns the pointer it was given and takes over the release; the test does not
    // delete the object.
    EXPECT_EQ(m_app->AddToSingletonReleasePool(object), object);
    CObjectAutoReleasePool::GetInstance()->clear(); // the per-frame pool is another pool
    EXPECT_FALSE(gone);
    m_app->StopApp();
    EXPECT_TRUE(gone);
}

TEST_F(AppFixture, RecreatedRendererBecomesTheGlobalDevice)
{
    auto* window = new FakeWindow();
    IRenderContext::SetFactory(&MakeFakeContext);
    ASSERT_TRUE(m_app->InitApp(window, ServerCommandLine().c_str()));
    // Saved now because OnRendererRecreated makes a new device and overwrites g_lastDevice.
    FakeDevice* first = g_lastDevice;

    m_app->OnRendererRecreated(window);
    // The first device is still allocated here, so the new one cannot have received the same
    // address by chance.
    EXPECT_NE(g_lastDevice, first);
    EXPECT_EQ(CGlobals::GetRenderDevice(), g_lastDevice);
    // The new device starts without a viewport, so it must be given the window's size again.
    EXPECT_EQ(g_lastDevice->viewport, (std::vector<int>{0, 0, 320, 200}));
    EXPECT_TRUE(m_app->IsAppActive());
    delete first; // the old device died with its context; the application forgets it
    m_app->OnRendererDestroyed();
}
