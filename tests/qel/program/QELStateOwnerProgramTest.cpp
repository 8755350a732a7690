// One thread in a Lua state at a time, in the engine program: engine calls
// that are meant for a state another thread runs (a viewport's render script
// for the main state once it runs on its own thread, the remote-asset script
// that a state on its own thread starts in the main state) go through that
// state's queue and run on its thread. The scripts log through the engine's
// logger, whose lines carry the kernel id of the writing thread.
#include "QELProgramSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace QELProgramTest;

namespace
{
/** A state hosted on the main thread that ends the program once "main" reports. */
const char* const kHostScript = R"LUA(
QEL.this(function()
    log("owner test: " .. msg.from .. " done\n")
    KelmGlobal.Exit(0)
end)
)LUA";

/** An application whose state "host", hosted on the main thread, ends the program. */
class HostedApp : public App
{
public:
	explicit HostedApp(const std::string& mainLoop) : App(mainLoop) { Write("script/host.lua", kHostScript); }
};

/** The thread id of the logger's line "date time|tid|0|marker||", or -1. */
int ThreadOfLine(const std::string& log, const std::string& marker)
{
	std::istringstream lines(log);
	std::string line;
	while (std::getline(lines, line))
	{
		const std::size_t end = line.find("|0|" + marker + "||");
		const std::size_t first = line.find('|');
		if (end == std::string::npos || first == std::string::npos || first >= end)
			continue;
		return std::atoi(line.c_str() + first + 1);
	}
	return -1;
}
} // namespace

// The reproduction of a crash: a viewport's render script, which allocates,
// ran in the main state from the render thread while the main state, started
// on its own thread, allocated there as well. The render script now runs on
// the main state's own thread; before the start it ran on the main thread.
TEST(QELStateOwnerProgram, ARenderScriptRunsOnTheThreadOfTheMainState)
{
	HostedApp app(R"LUA(
local logger = KelmGlobal.GetLogger("")
QEL.this(function()
    frames = (frames or 0) + 1
    if frames == 1 then
        KelmGlobal.SetGameLoopInterval(0.01)
        QEL.CreateGetRuntimeState("host", 0)
        KelmEngine.GetViewportAttributeObject(1):SetField("RenderScript", [[
rs = (rs or 0) + 1
local t = {} for i = 1, 3000 do t[i] = {i, tostring(i)} end
if rs == 5 then KelmGlobal.GetLogger(""):log(0, "render script before start") end
if rs == afterMark then KelmGlobal.GetLogger(""):log(0, "render script after start") end
]])
        logger:log(0, "loop before start")
    elseif frames == 3 then
        startedAt = rs or 0
        QEL.GetRuntimeState("main"):Start()
    elseif frames > 3 then
        if frames == 4 then
            logger:log(0, "loop after start")
            afterMark = (rs or 0) + 20
        end
        local t = {} for i = 1, 3000 do t[i] = {i, tostring(i)} end
        if not reported and frames >= 60 and (rs or 0) - startedAt >= 300 then
            reported = true
            QEL.activate("(host)script/host.lua", {from = "main"})
        end
    end
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), {"writablepath=" + app.WritableDir()},
		{{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}}, 180.0);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find("owner test: main done"), std::string::npos) << log;
	const int mainThread = ThreadOfLine(log, "loop before start");
	const int ownThread = ThreadOfLine(log, "loop after start");
	ASSERT_GT(mainThread, 0) << log;
	ASSERT_GT(ownThread, 0) << log;
	EXPECT_NE(mainThread, ownThread) << log;
	EXPECT_EQ(ThreadOfLine(log, "render script before start"), mainThread) << log;
	EXPECT_EQ(ThreadOfLine(log, "render script after start"), ownThread) << log;
}

// The reproduction of the other crash: a state on its own thread loads
// remote textures, and each one calls the main state's remote-asset script
// while the main thread runs the main state's game loop. The asset
// namespace is main thread only: the state's own call is refused, and it
// asks the main state by message instead; each remote call runs in the main
// state, on the main thread, and every one of them arrives.
TEST(QELStateOwnerProgram, RemoteTexturesOfAThreadedStateCallTheMainStateOnItsThread)
{
	HostedApp app(R"LUA(
local logger = KelmGlobal.GetLogger("")
local count = 20000
QEL.this(function()
    frames = (frames or 0) + 1
    if frames == 1 then
        KelmGlobal.SetGameLoopInterval(0.01)
        QEL.GetRuntimeState("main"):SetMsgQueueSize(count + 1000)
        QEL.CreateGetRuntimeState("host", 0)
        logger:log(0, "main loop")
        remote = 0
        KelmAsset.GetRemoteTexture = function(name)
            remote = remote + 1
            if remote == 1 then logger:log(0, "remote texture script") end
            if name ~= "http://127.0.0.1:9/t" .. remote .. ".png" then
                log("owner test: out of order " .. name .. "\n")
            end
            if remote == count then
                log("owner test: remote calls " .. remote .. "\n")
                QEL.activate("(host)script/host.lua", {from = "main"})
            end
        end
        local w = QEL.CreateGetRuntimeState("w", 0)
        w:Start()
        QEL.activate("(w)script/load.lua", {count = count})
    end
    local t = {} for i = 1, 3000 do t[i] = {i, tostring(i)} end
end)
)LUA");
	app.Write("script/load.lua", R"LUA(
QEL.this(function()
    KelmGlobal.GetLogger(""):log(0, "loader")
    local ok, err = pcall(KelmAsset.LoadTexture, "", "http://127.0.0.1:9/t0.png", 1)
    log("owner test: loader " .. tostring(ok) .. " " .. tostring(err) .. "\n")
    QEL.activate("(main)script/load_main.lua", {count = msg.count})
end)
)LUA");
	app.Write("script/load_main.lua", R"LUA(
QEL.this(function()
    for i = 1, msg.count do
        KelmAsset.LoadTexture("", "http://127.0.0.1:9/t" .. i .. ".png", 1)
        local t = {i, tostring(i)}
    end
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 180);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find("owner test: loader false KelmAsset.LoadTexture: main thread only"), std::string::npos) << log;
	EXPECT_NE(log.find("owner test: remote calls 20000"), std::string::npos) << log;
	EXPECT_EQ(log.find("owner test: out of order"), std::string::npos) << log;
	const int mainThread = ThreadOfLine(log, "main loop");
	const int loader = ThreadOfLine(log, "loader");
	ASSERT_GT(mainThread, 0) << log;
	ASSERT_GT(loader, 0) << log;
	EXPECT_NE(mainThread, loader) << log;
	EXPECT_EQ(ThreadOfLine(log, "remote texture script"), mainThread) << log;
}

// The runtime-state fields that look into a Lua state (the file it is
// loading, its debug hook) answer the state's own scripts; a script of
// another state, on another thread, reads them while the state runs a file
// and gets the empty answer instead of reading a Lua state that thread does
// not own.
TEST(QELStateOwnerProgram, AnotherThreadReadsNoFieldThatLooksIntoALuaState)
{
	HostedApp app(R"LUA(
QEL.this(function()
    if started then return end
    started = true
    QEL.CreateGetRuntimeState("host", 0)
    local w = QEL.CreateGetRuntimeState("w", 0)
    w:Start()
    QEL.activate("(w)script/busy.lua", {})
end)
)LUA");
	// w reports from inside its load of busy.lua and waits there until main has read
	app.Write("script/busy.lua", R"LUA(
log("owner test: own filename " .. __rts__:GetField("filename", "?") .. "\n")
QEL.activate("(main)script/read.lua", {})
for i = 1, 2000 do
    if string.find(KelmGlobal.GetLog(0, -1), "owner test: read by main", 1, true) then break end
    KelmEngine.Sleep(0.01)
end
QEL.this(function() end)
)LUA");
	app.Write("script/read.lua", R"LUA(
QEL.this(function()
    local w = QEL.GetRuntimeState("w")
    log(string.format("owner test: read by main [%s] %s\n", w:GetField("filename", "?"), tostring(w:GetField("HasDebugHook", "?"))))
    QEL.activate("(host)script/host.lua", {from = "main"})
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 60);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find("owner test: own filename script/busy.lua"), std::string::npos) << log;
	EXPECT_NE(log.find("owner test: read by main [] false"), std::string::npos) << log;
}
