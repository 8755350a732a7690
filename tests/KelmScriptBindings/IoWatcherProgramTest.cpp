// kelm runs scripts that watch folders by the names scripts use and write and
// wait for files there: each change reaches the callback of the state that
// added it. Threaded states use watchers with the main state at once, and all
// watchers together hold one inotify instance and a bounded number of watches.
#include "tests/qel/program/QELProgramSupport.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

namespace
{
/** A game loop that runs setup (Lua) in its first frame, with a step of 10 ms, and then
 * every frame each (Lua); it exits with 3 when a minute passes first. */
std::string WatchLoop(const std::string& setup, const std::string& each = "")
{
	return "QEL.this(function()\n    frames = (frames or 0) + 1\n    if frames == 1 then\n"
		   "        KelmGlobal.SetGameLoopInterval(0.01)\n        stop = KelmGlobal.timeGetTime() + 60000\n" +
		setup + "        return\n    end\n" + each + "    if KelmGlobal.timeGetTime() > stop then KelmGlobal.Exit(3) end\nend)\n";
}

/** kelm on the application until its log has the line ready; then act() and the
 * program's exit status (-1 when it did not get ready). */
int RunWhenReady(const QELProgramTest::App& app, const std::string& ready, const std::function<void(pid_t)>& act)
{
	KelmTest::ChildProcess kelm(KELM_PROGRAM, app.Dir(), app.Args());
	if (!kelm.Started() || !QELProgramTest::WaitFor([&] { return app.Log().find(ready) != std::string::npos; }, 60))
		return -1;
	act(kelm.Pid());
	return kelm.WaitForExit(60);
}

/** The inotify instances of a process and the folder watches they hold. */
struct InotifyUse
{
	int instances = 0;
	int watches = 0;
};

InotifyUse InotifyUseOf(pid_t pid)
{
	InotifyUse use;
	const std::string proc = "/proc/" + std::to_string(pid);
	std::error_code ec;
	for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ec))
	{
		std::error_code lec;
		if (std::filesystem::read_symlink(entry.path(), lec).string() != "anon_inode:inotify")
			continue;
		++use.instances;
		std::ifstream info(proc + "/fdinfo/" + entry.path().filename().string());
		for (std::string line; std::getline(info, line);)
			use.watches += line.rfind("inotify wd:", 0) == 0 ? 1 : 0;
	}
	return use;
}
} // namespace

// Four states on threads of their own and the main state get, watch, unwatch
// and delete watchers of the same names at once while files change in the
// folders and the main thread dispatches the watchers' events every frame:
// nothing breaks, and the program ends when all have finished.
TEST(IoWatcherProgram, ThreadedStatesAndTheMainStateUseWatchersAtOnce)
{
	QELProgramTest::App app(WatchLoop(R"LUA(
        local at = KelmGlobal.timeGetTime() + 300
        for i = 1, 4 do
            KelmIO.CreateDirectory("temp/w" .. i .. "/")
            QEL.CreateGetRuntimeState("churn" .. i, 0):Start()
            QEL.activate("(churn" .. i .. ")script/churn.lua", {i = i, at = at})
        end
)LUA", R"LUA(
    -- the main state takes part: the same names, and files that give events
    local w = KelmIO.GetFileSystemWatcher("shared" .. (frames % 3))
    w:AddDirectory("temp/w" .. (frames % 4 + 1) .. "/")
    if frames % 5 == 0 then w:AddCallback(";main_events = (main_events or 0) + 1") end
    local f = KelmIO.open("temp/w" .. (frames % 4 + 1) .. "/main" .. (frames % 7) .. ".txt", "w")
    f:WriteString("m" .. frames)
    f:close()
    if frames % 10 == 0 then KelmIO.DeleteFileSystemWatcher("shared" .. (frames % 3)) end
    if (finished or 0) == 4 then
        log("watch churn: all finished\n")
        KelmGlobal.Exit(0)
    end
)LUA"));
	app.Write("script/churn.lua", R"LUA(
QEL.this(function()
    while KelmGlobal.timeGetTime() < msg.at do end
    local i = msg.i
    local folder = "temp/w" .. i .. "/"
    for n = 1, 300 do
        local w = KelmIO.GetFileSystemWatcher("shared" .. (n % 3))
        w:AddDirectory(folder)
        w:AddDirectory("temp/w" .. (n % 4 + 1) .. "/")
        if n % 50 == 0 then w:AddCallback(";churn_events = (churn_events or 0) + 1") end
        local own = KelmIO.GetFileSystemWatcher("own" .. i .. "_" .. (n % 5))
        own:AddDirectory(folder)
        local f = KelmIO.open(folder .. "churn" .. (n % 9) .. ".txt", "w")
        f:WriteString("c" .. n)
        f:close()
        own:RemoveDirectory(folder)
        w:RemoveDirectory(folder)
        if n % 30 == 0 then
            KelmIO.DeleteFileSystemWatcher("shared" .. (n % 3))
            KelmIO.DeleteFileSystemWatcher("own" .. i .. "_" .. (n % 5))
        end
    end
    QEL.activate("(main)script/finished.lua", {})
end)
)LUA");
	app.Write("script/finished.lua", "QEL.this(function() finished = (finished or 0) + 1 end)\n");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 120);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find("watch churn: all finished"), std::string::npos) << log;
}

// A callback runs in the runtime state that added it: "file;code" activates the
// file there with the event in msg after running the code, ";code" runs there
// as code, and the main state's own callback runs in the main state.
TEST(IoWatcherProgram, ACallbackRunsInTheStateThatAddedIt)
{
	QELProgramTest::App app(WatchLoop(R"LUA(
        KelmIO.CreateDirectory("temp/cb/")
        local w = KelmIO.GetFileSystemWatcher("callbacks")
        w:AddDirectory("temp/cb/")
        w:AddCallback("script/seen.lua;origin = 'main file'")
        QEL.CreateGetRuntimeState("worker", 0):Start()
        QEL.activate("(worker)script/add.lua", {})
)LUA"));
	app.Write("script/add.lua", R"LUA(
QEL.this(function()
    local w = KelmIO.GetFileSystemWatcher("callbacks")
    w:AddCallback("script/seen.lua;origin = 'worker file'")
    w:AddCallback(";log('watch code in ' .. __rts__:GetName() .. ' ' .. msg.type .. ' ' .. msg.filename .. '\\n')")
    local f = KelmIO.open("temp/cb/made.txt", "w")
    f:WriteString("x")
    f:close()
end)
)LUA");
	app.Write("script/seen.lua", R"LUA(
QEL.this(function()
    log("watch file in " .. __rts__:GetName() .. " by " .. tostring(origin) .. " " .. msg.type .. " " .. msg.filename .. "\n")
    if __rts__:GetName() == "main" then QEL.activate("(main)script/done.lua", {}) end
end)
)LUA");
	// the main state ends once the worker's callbacks had their turn too: they come first in its queue
	app.Write("script/done.lua", R"LUA(
QEL.this(function()
    done = (done or 0) + 1
    if done == 1 then QEL.activate("(worker)script/report.lua", {}) end
end)
)LUA");
	app.Write("script/report.lua", "QEL.this(function() QEL.activate('(main)script/exit.lua', {}) end)\n");
	app.Write("script/exit.lua", "QEL.this(function() KelmGlobal.Exit(0) end)\n");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 60);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find("watch file in main by main file 5 made.txt"), std::string::npos) << log;
	EXPECT_NE(log.find("watch file in worker by worker file 5 made.txt"), std::string::npos) << log;
	EXPECT_NE(log.find("watch code in worker 5 made.txt"), std::string::npos) << log;
	EXPECT_EQ(log.find("watch file in main by worker"), std::string::npos) << log;
	EXPECT_EQ(log.find("watch code in main"), std::string::npos) << log;
	EXPECT_EQ(log.find("error"), std::string::npos) << log;
}

// The engine writes a file through a temporary name beside it: that name is
// never reported, only the file's own. A relative folder that the application
// folder has is watched also where the script's writes land, in the writable
// folder, so what the script writes there is reported.
TEST(IoWatcherProgram, WritesIntoTheWritableCopyAreReportedByTheirOwnNames)
{
	QELProgramTest::App app(WatchLoop(R"LUA(
        local w = KelmIO.GetFileSystemWatcher("copies")
        w:AddDirectory("shared/")
        w:AddCallback(";seen = seen or {}; seen[msg.filename] = true; log('watch event ' .. msg.type .. ' ' .. msg.dirname .. ' ' .. msg.filename .. '\\n')")
        local f = KelmIO.open("shared/by_script.txt", "w")
        f:WriteString("x")
        f:close()
        log("watching\n")
)LUA", R"LUA(
    if seen and seen["by_script.txt"] and seen["in_app.txt"] then KelmGlobal.Exit(0) end
)LUA"));
	app.Write("shared/keep.txt", "");
	const int status = RunWhenReady(app, "watching", [&](pid_t) { QELProgramTest::WriteText(app.Dir() + "/shared/in_app.txt", "z"); });
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find(app.WritableDir() + "/shared/ by_script.txt"), std::string::npos) << log;
	EXPECT_NE(log.find("shared/ in_app.txt"), std::string::npos) << log;
	EXPECT_EQ(log.find(".tmp\n"), std::string::npos) << log;
}

// However many watchers a script makes, the engine holds one inotify instance,
// and a folder that several of them watch has one watch; a tree with more
// folders than the watchers' bound is refused with a line that says so, so
// the user's other programs can still watch folders.
TEST(IoWatcherProgram, WatchersShareOneInotifyInstanceAndABoundOfWatches)
{
	QELProgramTest::App app(WatchLoop(R"LUA(
        KelmIO.CreateDirectory("temp/many/")
        for i = 1, 300 do
            KelmIO.GetFileSystemWatcher("many" .. i):AddDirectory("temp/many/")
        end
        KelmIO.GetFileSystemWatcher("many1"):AddCallback(";if msg.filename == 'stop.txt' then KelmGlobal.Exit(0) end")
        KelmIO.GetFileSystemWatcher("big"):AddDirectory("temp/big/")
        log("watchers made\n")
)LUA"));
	// more folders than the engine watches in all
	const std::string big = app.WritableDir() + "/temp/big";
	for (int i = 0; i < 4200; ++i)
		std::filesystem::create_directories(big + "/d" + std::to_string(i / 100) + "/" + std::to_string(i % 100));
	InotifyUse use;
	int otherProgram = -1;
	const int status = RunWhenReady(app, "watchers made", [&](pid_t pid) {
		use = InotifyUseOf(pid);
		// another program of the user watches a folder meanwhile
		const int fd = inotify_init1(IN_CLOEXEC);
		otherProgram = fd < 0 ? -1 : inotify_add_watch(fd, app.WritableDir().c_str(), IN_CREATE);
		if (fd >= 0)
			close(fd);
		QELProgramTest::WriteText(app.WritableDir() + "/temp/many/stop.txt", "");
	});
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_EQ(use.instances, 1);
	EXPECT_EQ(use.watches, 1);
	EXPECT_GE(otherProgram, 0);
	EXPECT_NE(log.find("warning: directory watchers watch at most "), std::string::npos) << log;
	EXPECT_NE(log.find("temp/big with the folders below it is not watched"), std::string::npos) << log;
}
