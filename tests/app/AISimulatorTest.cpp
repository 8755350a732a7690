/*
 * Drives CAISimulator frame by frame in a server-mode application and reads the effects back from
 * Lua globals. The fixture writes a game loop script that counts its own activations, starts the
 * application with it and makes the loop due at once. The tests then call FrameMove with fixed
 * steps and compare the counter, the loop clock or a sandbox's globals. The simulator is a
 * singleton whose pointer is used across application instances, so its settings are put back after
 * each test.
 */
#include "AppTestEnvironment.h"

#include "app/AISimulator.h"
#include "app/DefaultScene.h"
#include "app/IRootScene.h"
#include "app/KelmEngineAppOSX.h"
#include "app/Globals.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <gtest/gtest.h>
#include <lua.hpp>

using namespace KelmEngine;

namespace
{
/// Runs script frames against an initialised server-mode application whose
/// game loop counts its activations.
class ScriptFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = AppTest::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_loop = m_dir + "loop.lua";
        // The counter survives a reload of the script because it is only set when absent, and
        // activations that carry a message are not counted.
        AppTest::WriteFile(m_loop, "ticks = ticks or 0\n"
                                   "QEL.this(function() if msg == nil then ticks = ticks + 1 end end)\n");
        m_app = CreateKelmEngineApp();
        const std::string cmd = "servermode=\"true\" writablepath=\"" + m_dir + "w/\" bootstrapper=\"" + m_loop + "\"";
        ASSERT_TRUE(m_app->InitApp(nullptr, cmd.c_str()));
        m_sim = CAISimulator::GetSingleton();
        m_interval = m_sim->GetGameLoopInterval();
        // Far beyond the interval, so the very first frame activates the loop.
        CAISimulator::SetGameLoopElapsed(1000.f);
    }
    void TearDown() override
    {
        m_sim->SetGameLoopInterval(m_interval);
        m_sim->SetGameLoop(m_loop);
        delete m_app;
    }
    // A global that is missing or not a number reads as 0. The pop leaves the Lua stack as it was
    // found.
    static double MainGlobal(const char* name)
    {
        QEL::CQELRuntimeState_ptr state = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState();
        lua_State* L = state->GetLuaState();
        lua_getglobal(L, name);
        const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
        lua_pop(L, 1);
        return v;
    }

    std::string m_dir, m_loop;
    CKelmEngineAppOSX* m_app = nullptr;
    CAISimulator* m_sim = nullptr;
    float m_interval = 0.5f;
};
} // namespace

TEST_F(ScriptFrameTest, GameLoopRunsOnFirstFrameThenEveryInterval)
{
    // Steps of 0.2 s with an interval of 0.5 s: frames 1, 4 and 7 activate.
    std::vector<int> activatedOn;
    // Frame 1 activates and restarts the clock. Frames 2 and 3 bring it to 0.2 and 0.4, and frame
    // 4 passes 0.5 at 0.6; the same three steps lead to frame 7.
    for (int frame = 1; frame <= 8; ++frame)
    {
        const double before = MainGlobal("ticks");
        m_sim->FrameMove(0.2f);
        if (MainGlobal("ticks") > before)
            activatedOn.push_back(frame);
    }
    EXPECT_EQ(activatedOn, (std::vector<int>{1, 4, 7}));
}

TEST_F(ScriptFrameTest, EmptyGameLoopResetsTheClockButActivatesNothing)
{
    m_sim->SetGameLoop("");
    m_sim->FrameMove(0.1f);
    EXPECT_EQ(MainGlobal("ticks"), 0);
    EXPECT_FLOAT_EQ(CAISimulator::GetGameLoopElapsed(), 0.f);
}

namespace
{
/// The default scene whose world names a script sandbox.
class SandboxScene : public CDefaultRootScene
{
public:
    const char* GetScriptSandBox() override { return "apptest_sandbox"; }
};
IRootScene* MakeSandboxScene() { return new SandboxScene(); }

// Returns -1 when the state does not exist, which keeps that apart from a global that is merely
// unset (0).
double StateGlobal(const char* stateName, const char* name)
{
    QEL::CQELRuntimeState_ptr state = QEL::CQELRuntime::GetInstance()->GetRuntimeState(stateName);
    if (!state)
        return -1;
    lua_State* L = state->GetLuaState();
    lua_getglobal(L, name);
    const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    return v;
}
} // namespace

TEST_F(ScriptFrameTest, SceneScriptsGoToTheWorldSandbox)
{
    delete m_app;
    // The factory has to be in place before InitApp for the new application to get the sandbox
    // scene, and is cleared afterwards so that later tests do not.
    IRootScene::SetFactory(&MakeSandboxScene);
    m_app = CreateKelmEngineApp();
    const std::string cmd = "servermode=\"true\" writablepath=\"" + m_dir + "w/\"";
    ASSERT_TRUE(m_app->InitApp(nullptr, cmd.c_str()));
    IRootScene::SetFactory(nullptr);

    m_app->GetRootScene()->GetScripts().push_back({"", "sandboxed = 1"});
    m_sim->FrameMove(0.1f);
    EXPECT_TRUE(m_app->GetRootScene()->GetScripts().empty());
    m_sim->FrameMove(0.1f);
    EXPECT_EQ(StateGlobal("apptest_sandbox", "sandboxed"), 1);
    // Exactly 0 means that the unnamed state exists and the script did not run there.
    EXPECT_EQ(StateGlobal("", "sandboxed"), 0);
}
