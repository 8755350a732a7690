// Several runtime states on threads of their own, in the engine program, at
// the same shared things at once: the main state's attribute fields (whose
// class is made on first use), the main state's loaded-file map in the
// statistics, and one state name that each of them creates and starts. The
// scripts log through the engine's logger, whose lines carry the kernel id of
// the writing thread.
#include "QELProgramSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace QELProgramTest;

namespace
{
/** The main loop's part that ends the program: script/done.lua, activated in
 * "main" once by each of `expected` workers, exits when all have reported. */
const char* const kDoneScript = R"LUA(
QEL.this(function()
    reports = (reports or 0) + 1
    if msg.text then log("threaded test: " .. msg.text .. "\n") end
    if reports == expected then
        log("threaded test: all reported\n")
        KelmGlobal.Exit(0)
    end
end)
)LUA";

/** Thread id of every logger line "date time|tid|0|marker||", by marker. */
std::map<std::string, int> ThreadsOfLines(const std::string& log)
{
	std::map<std::string, int> threads;
	std::istringstream lines(log);
	std::string line;
	while (std::getline(lines, line))
	{
		const std::size_t first = line.find('|');
		const std::size_t level = first == std::string::npos ? first : line.find("|0|", first);
		const std::size_t end = level == std::string::npos ? level : line.find("||", level + 3);
		if (end == std::string::npos)
			continue;
		threads[line.substr(level + 3, end - level - 3)] = std::atoi(line.c_str() + first + 1);
	}
	return threads;
}
} // namespace

// Four states on their own threads start at one frame's end and read the main
// state's fields at once, the first reads of that class of object in the
// program: one of them makes the class, the others wait for it and read the
// same fields, and every read gives the value.
TEST(QELThreadedStatesProgram, StatesReadTheFieldsOfAClassMadeOnFirstUseAtOnce)
{
	App app(R"LUA(
QEL.this(function()
    if started then return end
    started = true
    expected = 4
    local at = KelmGlobal.timeGetTime() + 300
    for i = 1, 4 do
        QEL.CreateGetRuntimeState("reader" .. i, 0):Start()
        QEL.activate("(reader" .. i .. ")script/reader.lua", {at = at})
    end
end)
)LUA");
	app.Write("script/done.lua", kDoneScript);
	app.Write("script/reader.lua", R"LUA(
QEL.this(function()
    -- all four begin at the same moment
    while KelmGlobal.timeGetTime() < msg.at do end
    local bad = 0
    for n = 1, 300 do
        local main = QEL.GetRuntimeState("main")
        if main:GetField("ClassName", "?") ~= "CQELRuntimeState" then bad = bad + 1 end
        if main:GetField("MsgQueueSize", -1) <= 0 then bad = bad + 1 end
        if main:GetField("ProcessedMsgCount", -1) < 0 then bad = bad + 1 end
        if main:GetField("NoSuchField", "none") ~= "none" then bad = bad + 1 end
    end
    QEL.activate("(main)script/done.lua", {text = __rts__:GetName() .. " bad reads " .. bad})
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 120);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find("threaded test: all reported"), std::string::npos) << log;
	for (int i = 1; i <= 4; ++i)
		EXPECT_NE(log.find("threaded test: reader" + std::to_string(i) + " bad reads 0"), std::string::npos) << log;
}

// While the main thread loads one file after another into the main state,
// four states on their own threads ask for the statistics with the main
// state's loaded files: each gets a whole copy of the map, taken under its
// lock, with the main loop's file in it.
TEST(QELThreadedStatesProgram, StatisticsOfLoadedFilesAreReadWhileTheMainStateLoads)
{
	App app(R"LUA(
QEL.this(function()
    frames = (frames or 0) + 1
    if frames == 1 then
        KelmGlobal.SetGameLoopInterval(0.01)
        expected = 4
        for i = 1, 4 do
            QEL.CreateGetRuntimeState("stats" .. i, 0):Start()
            QEL.activate("(stats" .. i .. ")script/stats.lua", {})
        end
    end
    -- every frame loads more files: the map changes while the others read it
    for i = 1, 20 do
        loaded = (loaded or 0) + 1
        if loaded <= 1000 then QEL.activate("script/part" .. loaded .. ".lua", {}) end
    end
end)
)LUA");
	for (int i = 1; i <= 1000; ++i)
		app.Write("script/part" + std::to_string(i) + ".lua", "QEL.this(function() end)\n");
	app.Write("script/done.lua", kDoneScript);
	app.Write("script/stats.lua", R"LUA(
QEL.this(function()
    local missing = 0
    -- while the main thread loads the files (its loop loads 20 a frame)
    local stop = KelmGlobal.timeGetTime() + 500
    repeat
        local files = QEL.GetStats({loadedfiles = true}).loadedfiles
        if not (files and files["script/main_loop.lua"]) then missing = missing + 1 end
    until KelmGlobal.timeGetTime() >= stop
    QEL.activate("(main)script/done.lua", {text = __rts__:GetName() .. " missing " .. missing})
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 120);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find("threaded test: all reported"), std::string::npos) << log;
	for (int i = 1; i <= 4; ++i)
		EXPECT_NE(log.find("threaded test: stats" + std::to_string(i) + " missing 0"), std::string::npos) << log;
}

// Four states on their own threads each create (or get) the same names and
// start them, then send each a message. Each name is one state, which gets
// all four messages and, once the frame of its Start is over, runs on a
// thread of its own (no Start is lost to a state left on the main thread);
// and the program exits.
TEST(QELThreadedStatesProgram, StatesCreateAndStartTheSameNamesAtOnce)
{
	App app(R"LUA(
QEL.this(function()
    if started then return end
    started = true
    KelmGlobal.GetLogger(""):log(0, "main thread")
    expected = 4 * 30
    local at = KelmGlobal.timeGetTime() + 300
    for i = 1, 4 do
        QEL.CreateGetRuntimeState("starter" .. i, 0):Start()
        QEL.activate("(starter" .. i .. ")script/starter.lua", {at = at})
    end
end)
)LUA");
	// once every state has had its four messages, each says where it runs now
	app.Write("script/done.lua", R"LUA(
QEL.this(function()
    reports = (reports or 0) + 1
    if reports == expected then
        for i = 1, 30 do QEL.activate("(xk" .. i .. ")script/where.lua", {}) end
    end
end)
)LUA");
	app.Write("script/where.lua", R"LUA(
QEL.this(function()
    KelmGlobal.GetLogger(""):log(0, __rts__:GetName() .. " runs")
    QEL.activate("(main)script/final.lua", {})
end)
)LUA");
	app.Write("script/final.lua", R"LUA(
QEL.this(function()
    finals = (finals or 0) + 1
    if finals == 30 then
        log("threaded test: all reported\n")
        KelmGlobal.Exit(0)
    end
end)
)LUA");
	app.Write("script/starter.lua", R"LUA(
QEL.this(function()
    for i = 1, 30 do
        -- the four starters ask for each name at the same moment
        while KelmGlobal.timeGetTime() < msg.at + 10 * i do end
        local name = "xk" .. i
        local s = QEL.CreateGetRuntimeState(name, 0)
        s:Start()
        QEL.activate("(" .. name .. ")script/xk.lua", {from = __rts__:GetName()})
    end
end)
)LUA");
	app.Write("script/xk.lua", R"LUA(
QEL.this(function()
    got = (got or 0) + 1
    QEL.activate("(main)script/done.lua", {})
    if got == 4 then log("threaded test: " .. __rts__:GetName() .. " got 4\n") end
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 120);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find("threaded test: all reported"), std::string::npos) << log;
	const std::map<std::string, int> threads = ThreadsOfLines(log);
	ASSERT_TRUE(threads.count("main thread")) << log;
	const int mainThread = threads.at("main thread");
	std::map<int, std::string> byThread;
	for (int i = 1; i <= 30; ++i)
	{
		const std::string name = "xk" + std::to_string(i);
		EXPECT_NE(log.find("threaded test: " + name + " got 4"), std::string::npos) << name << "\n" << log;
		ASSERT_TRUE(threads.count(name + " runs")) << name << "\n" << log;
		const int thread = threads.at(name + " runs");
		EXPECT_NE(thread, mainThread) << name << " was left on the main thread\n" << log;
		// a thread of its own: no other state ran there
		EXPECT_TRUE(byThread.emplace(thread, name).second) << name << " shares a thread with " << byThread[thread];
	}
	EXPECT_EQ(CountOf(log, "is hosted on the main thread and is not started"), 0) << log;
}

// While the light thread lights the client world, four states on their own
// threads send the main state one block edit after another. Each edit runs
// when a message wakes the main loop between frames, not in a frame; it runs
// holding the world's write lock as the frame's scripts do, so the light
// thread, which reads the blocks and the light requests under the read lock,
// never meets it (the thread sanitizer build reports any such meeting and
// ends the program).
TEST(QELThreadedStatesProgram, BlockEditsOfMessagesFromThreadedStatesHoldTheWorldLock)
{
	App app(R"LUA(
local frames = 0
QEL.this(function()
    frames = frames + 1
    local w = KelmBlockWorld.GetWorld(nil)
    if frames == 1 then
        KelmGlobal.SetGameLoopInterval(0.01)
        -- the scene steps the client world, and its light thread, only while it is enabled
        KelmScene.EnableScene(true)
        KelmBlockWorld.EnterWorld(w, "worlds/edits/")
        KelmBlockWorld.RegisterBlockTemplate(w, 100, 7)
        KelmBlockWorld.RegisterBlockTemplate(w, 101, {attFlag = 7, torchLightValue = 15})
        KelmBlockWorld.LoadRegion(w, 1100, 5, 1100)
    elseif not started then
        KelmBlockWorld.SetBlockId(w, 1100, 5, 1100, 101)
        if KelmBlockWorld.GetBlockId(w, 1100, 5, 1100) == 101 then
            started = true
            expected = 4
            for i = 1, 4 do
                QEL.CreateGetRuntimeState("editor" .. i, 0):Start()
                QEL.activate("(editor" .. i .. ")script/editor.lua", {row = i})
            end
        elseif frames > 300 then
            log("threaded test: the region never opened\n")
            KelmGlobal.Exit(3)
        end
    end
end)
)LUA");
	// the edits: blocks that emit light and blocks that block it, on and off
	app.Write("script/edit.lua", R"LUA(
QEL.this(function()
    local w = KelmBlockWorld.GetWorld(nil)
    local id = msg.n % 3 == 0 and 0 or (msg.n % 3 == 1 and 101 or 100)
    KelmBlockWorld.SetBlockId(w, 1096 + msg.n % 8, 6 + msg.row, 1096 + msg.n % 9, id)
    edits = (edits or 0) + 1
end)
)LUA");
	app.Write("script/editor.lua", R"LUA(
QEL.this(function()
    local n, refused = 0, 0
    while n < 300 do
        if QEL.activate("(main)script/edit.lua", {row = msg.row, n = n}) == 0 then
            n = n + 1
        else
            refused = refused + 1
        end
        -- a little apart, so that each wakes the main loop on its own
        local t = KelmGlobal.timeGetTime() + 1
        while KelmGlobal.timeGetTime() < t do end
    end
    QEL.activate("(main)script/done.lua", {text = __rts__:GetName() .. " sent " .. n})
end)
)LUA");
	app.Write("script/done.lua", R"LUA(
QEL.this(function()
    reports = (reports or 0) + 1
    log("threaded test: " .. msg.text .. "\n")
    if reports == expected then
        log("threaded test: edits " .. tostring(edits) .. "\n")
        KelmGlobal.Exit(0)
    end
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 180);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	for (int i = 1; i <= 4; ++i)
		EXPECT_NE(log.find("threaded test: editor" + std::to_string(i) + " sent 300"), std::string::npos) << log;
	// the reports come after their edits: every edit ran
	EXPECT_NE(log.find("threaded test: edits 1200\n"), std::string::npos) << log;
}
