// The engine program shuts down within a few seconds whatever the scripts of
// its runtime states do, however it is asked to end: a script's Exit, SIGTERM,
// or its window going (under a private Xvfb display). States on threads of
// their own that are stuck in a loop are asked to stop, then their scripts are
// interrupted; a loop the JIT compiled takes no step an interruption can see,
// and its thread is left behind with a warning while the program ends.
#include "AppTestEnvironment.h"
#include "tests/KelmChildProcess.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/qel/program/QELProgramSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace ShutdownTest
{
void WriteFile(const fs::path& path, const std::string& text) { AppTest::WriteFile(path.string(), text); }

/** How the test asks the program to end. */
enum class EndBy
{
    ScriptExit,   // the main state's script calls KelmGlobal.Exit(0)
    ThreadedExit, // a state on a thread of its own calls it
    Terminate,    // SIGTERM
    WindowGone,   // another program destroys the render window
};

struct ShutdownCase
{
    const char* name;
    EndBy endBy;
};

void PrintTo(const ShutdownCase& c, std::ostream* os) { *os << c.name; }

/** The game loop: three states on threads of their own go into loops (one
 * compiled into a bare loop, one that counts, one that calls the engine on
 * each turn) and say so first; once all three have, the program is asked to
 * end as the case says. */
const char* const kMainLoop = R"LUA(
QEL.this(function()
    if started then return end
    started = true
    for i = 1, 3 do
        QEL.CreateGetRuntimeState("stuck" .. i, 0):Start()
        QEL.activate("(stuck" .. i .. ")script/stuck.lua", {kind = i})
    end
end)
)LUA";

const char* const kStuck = R"LUA(
QEL.this(function()
    QEL.activate("(main)script/ready.lua", {})
    if msg.kind == 1 then
        while true do end
    elseif msg.kind == 2 then
        local n = 0
        while true do n = n + 1 end
    else
        while true do KelmGlobal.timeGetTime() end
    end
end)
)LUA";

class AppShutdownProgram : public ::testing::TestWithParam<ShutdownCase>
{
protected:
    void SetUp() override
    {
        m_dir = AppTest::MakeTempDir(std::string("shutdown_") + GetParam().name);
        m_app = fs::path(m_dir) / "app";
        m_writable = fs::path(m_dir) / "writable";
        fs::create_directories(m_writable);
        WriteFile(m_app / "config/bootstrapper.xml",
                  "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
        WriteFile(m_app / "script/main_loop.lua", kMainLoop);
        WriteFile(m_app / "script/stuck.lua", kStuck);
        const char* ending = GetParam().endBy == EndBy::ScriptExit ? "KelmGlobal.Exit(0)"
                             : GetParam().endBy == EndBy::ThreadedExit ? "QEL.activate('(ender)script/exit.lua', {})"
                                                                       : "";
        WriteFile(m_app / "script/ready.lua", std::string(R"LUA(
QEL.this(function()
    ready = (ready or 0) + 1
    if ready == 3 then
        log("shutdown test: all stuck\n")
        )LUA") + ending + R"LUA(
    end
end)
)LUA");
        WriteFile(m_app / "script/exit.lua", "QEL.this(function() KelmGlobal.Exit(0) end)\n");
    }

    std::string Log() const { return KelmTest::ReadText((m_writable / "log.txt").string()); }

    bool WaitForLog(const std::string& text, double seconds) const
    {
        return QELProgramTest::WaitFor([&] { return Log().find(text) != std::string::npos; }, seconds);
    }

    std::string m_dir;
    fs::path m_app, m_writable;
};

TEST_P(AppShutdownProgram, EndsWithinSecondsWhileStatesAreStuckInLoops)
{
    const EndBy endBy = GetParam().endBy;
    std::unique_ptr<KelmTest::XvfbDisplay> display;
    std::vector<std::string> args = {"writablepath=" + m_writable.string()};
    if (endBy == EndBy::WindowGone)
    {
        display = std::make_unique<KelmTest::XvfbDisplay>();
        if (!display->IsRunning())
            GTEST_SKIP() << "Xvfb could not be started";
    }
    else
        args.push_back("servermode=true");
    if (endBy == EndBy::ThreadedExit)
        WriteFile(m_app / "script/main_loop.lua", std::string(kMainLoop) + "QEL.CreateGetRuntimeState('ender', 0):Start()\n");

    KelmTest::ChildProcess kelm(KELM_PROGRAM, m_app.string(), args, {{"ALSOFT_DRIVERS", "null"}});
    ASSERT_TRUE(kelm.Started());
    ASSERT_TRUE(WaitForLog("shutdown test: all stuck\n", 120)) << Log();
    if (endBy == EndBy::Terminate)
        ::kill(kelm.Pid(), SIGTERM);
    else if (endBy == EndBy::WindowGone)
    {
        std::string id;
        KelmTest::RunProgram({"xdotool", "search", "--sync", "--classname", "kelm"}, {}, &id, 60.0);
        ASSERT_FALSE(id.empty()) << Log();
        ASSERT_EQ(KelmTest::RunProgram({"xdotool", "windowclose", id.substr(0, id.find('\n'))}), 0);
    }
    // the stop takes a few seconds; the bound here is for slow sanitizer builds
    EXPECT_EQ(kelm.WaitForExit(60), 0) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("warning: runtime state stuck1 did not stop within"), std::string::npos) << log;
    EXPECT_NE(log.find("warning: runtime state stuck2 did not stop within"), std::string::npos) << log;
    // the loop that calls the engine was interrupted and its state ended
    EXPECT_NE(log.find("the runtime state is stopping (in the runtime state \"stuck3\")"), std::string::npos) << log;
    EXPECT_NE(log.find("QEL State stuck3 exited"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Endings, AppShutdownProgram,
                         ::testing::Values(ShutdownCase{"ScriptExit", EndBy::ScriptExit},
                                           ShutdownCase{"ThreadedExit", EndBy::ThreadedExit},
                                           ShutdownCase{"Terminate", EndBy::Terminate},
                                           ShutdownCase{"WindowGone", EndBy::WindowGone}),
                         [](const ::testing::TestParamInfo<ShutdownCase>& info) { return std::string(info.param.name); });
} // namespace ShutdownTest
