// kelm runs a script that watches folders by the names scripts use and
// writes and waits for files there: each change reaches the script's
// callback code in the main state.
#include "tests/qel/program/QELProgramSupport.h"

#include <gtest/gtest.h>

#include <string>

// The folders as a script names them: one under the writable folder (where
// the script's own writes land), which gets a file the script writes and one
// another process writes, and one of the application's folder, which another
// process writes to. Every change reaches the callback with its folder and
// its name.
TEST(IoWatcherProgram, ChangesInFoldersNamedByTheScriptReachItsCallback)
{
	QELProgramTest::App app(R"LUA(
QEL.this(function()
    frames = (frames or 0) + 1
    if frames == 1 then
        KelmGlobal.SetGameLoopInterval(0.01)
        KelmIO.CreateDirectory("temp/watched/")
        local w = KelmIO.GetFileSystemWatcher("program_test")
        w:AddDirectory("temp/watched/")
        w:AddDirectory("appwatched/")
        w:AddCallback([[
seen = seen or {}
seen[msg.filename] = msg.dirname
log("watch event " .. msg.type .. " " .. msg.dirname .. " " .. msg.filename .. "\n")
]])
        local file = KelmIO.open("temp/watched/by_script.txt", "w")
        file:WriteString("x")
        file:close()
        log("watching\n")
        stop = KelmGlobal.timeGetTime() + 30000
    elseif seen and seen["by_script.txt"] and seen["by_peer.txt"] and seen["in_app.txt"] then
        log("watch test: all seen\n")
        KelmGlobal.Exit(0)
    elseif KelmGlobal.timeGetTime() > stop then
        KelmGlobal.Exit(3)
    end
end)
)LUA");
	app.Write("appwatched/keep.txt", "");
	KelmTest::ChildProcess kelm(KELM_PROGRAM, app.Dir(), app.Args());
	ASSERT_TRUE(kelm.Started());
	ASSERT_TRUE(QELProgramTest::WaitFor([&] { return app.Log().find("watching") != std::string::npos; }, 60)) << app.Log();
	QELProgramTest::WriteText(app.WritableDir() + "/temp/watched/by_peer.txt", "y");
	QELProgramTest::WriteText(app.Dir() + "/appwatched/in_app.txt", "z");
	const int status = kelm.WaitForExit(60);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find("watch test: all seen"), std::string::npos) << log;
	// the writable folder's changes come with its folder on disk
	EXPECT_NE(log.find("temp/watched/ by_peer.txt"), std::string::npos) << log;
	EXPECT_NE(log.find("watch event 1 "), std::string::npos) << log;
	EXPECT_NE(log.find(" in_app.txt"), std::string::npos) << log;
}
