// Runtime states in the real engine program, driven by scripts: states
// started twice, the main state moved to a thread of its own while its
// script runs, a state that keeps its ticks when one is pushed out of its
// queue; the JSON, file and timer entries; and the modules' entry face as a
// script finds it by name.
#include "QELProgramSupport.h"

#include <gtest/gtest.h>

using namespace QELProgramTest;

namespace
{
/** A state hosted on the main thread that ends the program when each of the
 * names it is told of has reported "done". */
const char* const kHostScript = R"LUA(
done = done or {}
QEL.this(function()
    done[msg.from] = true
    log("runtime test: done " .. msg.from .. "\n")
    for _, name in ipairs(expected) do
        if not done[name] then return end
    end
    log("runtime test: all done\n")
    KelmGlobal.Exit(0)
end)
)LUA";
} // namespace

// Start() twice on a state made by CreateGetRuntimeState and on "main" itself,
// from a script of "main" that goes on running after it: each state gets one
// thread at the end of the frame, and no two threads ever run its Lua state.
TEST(QELRuntimeProgram, StatesStartedTwiceRunOnOneThreadEach)
{
	App app(R"LUA(
local function activate()
    if started then return end
    started = true
    local host = QEL.CreateGetRuntimeState("host", 0)
    QEL.activate("(host)script/init.lua", {})
    local w = QEL.CreateGetRuntimeState("w", 0)
    w:Start()
    w:Start()
    for i = 1, 200 do QEL.activate("(w)script/count.lua", {n = i}) end
    -- messages wait in main's own queue while this activation still runs
    for i = 1, 200 do QEL.activate("script/count.lua", {n = i}) end
    local main = QEL.GetRuntimeState("main")
    main:Start()
    main:Start()
    local t = os.clock()
    while os.clock() - t < 0.1 do end
end
QEL.this(activate)
)LUA");
	app.Write("script/init.lua", "QEL.this(function() expected = {'w', 'main'} end)\n");
	app.Write("script/host.lua", kHostScript);
	app.Write("script/count.lua", R"LUA(
QEL.this(function()
    count = (count or 0) + 1
    if count == 200 then
        QEL.activate("(host)script/host.lua", {from = __rts__:GetName()})
    end
end)
)LUA");
	KelmTest::ChildProcess kelm(KELM_PROGRAM, app.Dir(), app.Args());
	ASSERT_TRUE(kelm.Started());
	const int status = kelm.WaitForExit(60);
	const std::string log = app.Log();
	EXPECT_EQ(status, 0) << log;
	EXPECT_NE(log.find("runtime test: all done"), std::string::npos) << log;
	EXPECT_EQ(log.find("<Runtime error>"), std::string::npos) << log;
}

// A tick pushed out of a busy threaded state's queue (by a front message and
// a smaller capacity) does not stop its ticks: a preemptive file, which moves
// on only at ticks, still runs to its end.
TEST(QELRuntimeProgram, APreemptiveFileGoesOnAfterItsStateLostATick)
{
	App app(R"LUA(
local function activate()
    if started then return end
    started = true
    QEL.CreateGetRuntimeState("host", 0)
    QEL.activate("(host)script/init.lua", {})
    local w = QEL.CreateRuntimeState("w", 0)
    w:Start()
    QEL.activate("(w)script/busy.lua", {})
    -- while w is busy, the frames give it a tick; this timer then pushes it out
    QEL.SetTimer(1, 0.05, "script/drop.lua;")
end
QEL.this(activate)
)LUA");
	app.Write("script/init.lua", "QEL.this(function() expected = {'long'} end)\n");
	app.Write("script/host.lua", kHostScript);
	app.Write("script/busy.lua", "QEL.this(function() local t = os.clock() while os.clock() - t < 0.5 do end end)\n");
	app.Write("script/noop.lua", "QEL.this(function() end)\n");
	app.Write("script/drop.lua", R"LUA(
QEL.this(function()
    QEL.KillTimer(1)
    local w = QEL.GetRuntimeState("w")
    log("runtime test: queued before the drop " .. w:GetCurrentQueueSize() .. "\n")
    QEL.activate("(w)script/noop.lua", {}, 0, 1, 3) -- to the front: the tick is now last
    w:SetMsgQueueSize(1)
    w:SetMsgQueueSize(500)
    QEL.activate("(w)script/long.lua", {})
end)
)LUA");
	app.Write("script/long.lua", R"LUA(
QEL.this(function()
    local n = 0
    for i = 1, 20000 do n = n + i end
    QEL.activate("(host)script/host.lua", {from = "long"})
end, {PreemptiveCount = 1000})
)LUA");
	KelmTest::ChildProcess kelm(KELM_PROGRAM, app.Dir(), app.Args());
	ASSERT_TRUE(kelm.Started());
	const int status = kelm.WaitForExit(30);
	const std::string log = app.Log();
	EXPECT_EQ(status, 0) << log;
	// the drop happened while the tick waited in the queue
	EXPECT_NE(log.find("runtime test: queued before the drop 1"), std::string::npos) << log;
	EXPECT_NE(log.find("runtime test: all done"), std::string::npos) << log;
}

// The modules' entry face of the engine program, called by name as a host
// finds it: the core it hands out is the engine core itself, through which the
// module reaches the running application, and the log text goes through the
// application unchanged.
TEST(QELRuntimeProgram, ModulesReachTheCoreAndTheApplicationLog)
{
	App app(R"LUA(
local ffi = require("ffi")
ffi.cdef[[
void WriteLog(const char* text);
void* _Z16GetCoreInterfacev();
void* _ZN10KelmEngine15CKelmEngineCore11GetInstanceEv();
void* _ZN10KelmEngine15CKelmEngineCore15GetAppInterfaceEv(void* core);
void* _ZN10KelmEngine8CGlobals6GetAppEv();
]]
QEL.this(function()
    if done then return end
    done = true
    ffi.C.WriteLog("module test: 100% written")
    ffi.C.WriteLog(" on one line\n")
    local core = ffi.C._Z16GetCoreInterfacev()
    local app = core ~= nil and ffi.C._ZN10KelmEngine15CKelmEngineCore15GetAppInterfaceEv(core) or nil
    log(string.format("module test: core %s, its application %s\n",
        tostring(core ~= nil and core == ffi.C._ZN10KelmEngine15CKelmEngineCore11GetInstanceEv()),
        tostring(app ~= nil and app == ffi.C._ZN10KelmEngine8CGlobals6GetAppEv())))
    KelmGlobal.Exit(0)
end)
)LUA");
	KelmTest::ChildProcess kelm(KELM_PROGRAM, app.Dir(), app.Args());
	ASSERT_TRUE(kelm.Started());
	const int status = kelm.WaitForExit(30);
	const std::string log = app.Log();
	EXPECT_EQ(status, 0) << log;
	EXPECT_NE(log.find("module test: 100% written on one line\n"), std::string::npos) << log;
	EXPECT_NE(log.find("module test: core true, its application true"), std::string::npos) << log;
}

// Script entries of the runtime as a script in the engine program meets them:
// a list with a named key beside it is a JSON array, a file just written by a
// relative name has its size and information, and a timer changed to a due
// time beyond its period fires at the next tick (counted by a fast timer).
TEST(QELRuntimeProgram, JsonFilesAndTimersAsScriptsMeetThem)
{
	App app(R"LUA(
QEL.this(function()
    if started then return end
    started = true
    log("entries test: json " .. QEL.ToJson({1, 2, x = 1}) .. "\n")
    local f = KelmIO.open("entries_test.txt", "w")
    f:WriteString("12345")
    f:close()
    local info = {}
    log(string.format("entries test: size %d info %s %d\n", KelmIO.GetFileSize("entries_test.txt"),
        tostring(KelmIO.GetFileInfo("entries_test.txt", info)), info.size or -1))
    ticks = 0
    QEL.SetTimer(1, 0.01, "script/tick.lua;")
    QEL.SetTimer(2, 100, "script/changed.lua;")
    QEL.ChangeTimer(2, 3000, 1000)
end)
)LUA");
	app.Write("script/tick.lua", "QEL.this(function() ticks = ticks + 1 end)\n");
	app.Write("script/changed.lua", R"LUA(
QEL.this(function()
    log("entries test: changed timer fired after " .. ticks .. " ticks\n")
    KelmGlobal.Exit(ticks < 50 and 0 or 3)
end)
)LUA");
	KelmTest::ChildProcess kelm(KELM_PROGRAM, app.Dir(), app.Args());
	ASSERT_TRUE(kelm.Started());
	const int status = kelm.WaitForExit(30);
	const std::string log = app.Log();
	EXPECT_EQ(status, 0) << log;
	EXPECT_NE(log.find("entries test: json [1,2]\n"), std::string::npos) << log;
	EXPECT_NE(log.find("entries test: size 5 info true 5\n"), std::string::npos) << log;
	EXPECT_NE(log.find("entries test: changed timer fired after "), std::string::npos) << log;
}

// KelmGlobal.Exit from a state on a thread of its own, while the main thread
// runs its frames and reads the application's state: the exit request reaches
// the frame loop, which ends with the code the script gave (the CI runs this
// under ThreadSanitizer, which reports a request that races with the frames).
TEST(QELRuntimeProgram, ExitFromAThreadedStateEndsTheProgramWithItsCode)
{
	App app(R"LUA(
QEL.this(function()
    frames = (frames or 0) + 1
    if frames == 1 then
        local w = QEL.CreateGetRuntimeState("exiter", 0)
        w:Start()
        QEL.activate("(exiter)script/exit.lua", {})
    end
end)
)LUA");
	app.Write("script/exit.lua", R"LUA(
QEL.this(function()
    -- the main thread has run frames of its own meanwhile
    local t = os.clock()
    while os.clock() - t < 0.2 do end
    log("exit test: exiting from " .. __rts__:GetName() .. "\n")
    KelmGlobal.Exit(5)
end)
)LUA");
	KelmTest::ChildProcess kelm(KELM_PROGRAM, app.Dir(), app.Args());
	ASSERT_TRUE(kelm.Started());
	const int status = kelm.WaitForExit(60);
	const std::string log = app.Log();
	EXPECT_EQ(status, 5) << log;
	EXPECT_NE(log.find("exit test: exiting from exiter\n"), std::string::npos) << log;
	EXPECT_NE(log.find("program exited with code 5\n"), std::string::npos) << log;
}
