// The life of runtime states in the engine program, from scripts of states on
// threads of their own: states created, started, reset and deleted leave
// nothing behind (their threads end, their Lua states close; the sanitizer
// build looks for leaks at exit), the main state cannot be deleted, and the
// bounds of a state's queue (messages and bytes) are its owners' alone.
#include "QELProgramSupport.h"

#include <gtest/gtest.h>

using namespace QELProgramTest;

namespace
{
/** script/report.lua in "main": logs each report and exits once `expected` came. */
const char* const kReportScript = R"LUA(
QEL.this(function()
    reports = (reports or 0) + 1
    log("lifecycle test: " .. msg.text .. "\n")
    if reports == expected then
        log("lifecycle test: all reported\n")
        KelmGlobal.Exit(0)
    end
end)
)LUA";
} // namespace

// Four states on their own threads each create, start, reset and delete 500
// states, and one state deletes itself and then asks for its own reset (the
// reset comes before the exit that the deletion queued). Every deleted state
// ends: its thread goes and its handle empties, and nothing of the engine
// library registered in its Lua state is left (the leak check at exit).
TEST(QELStateLifecycleProgram, DeletedStatesEndAndLeaveNothingBehind)
{
	App app(R"LUA(
QEL.this(function()
    if not started then
        started = true
        KelmGlobal.SetGameLoopInterval(0.01)
        expected = 5
        for i = 1, 4 do
            QEL.CreateGetRuntimeState("churn" .. i, 0):Start()
            QEL.activate("(churn" .. i .. ")script/churn.lua", {n = 500})
        end
        selfDeleting = QEL.CreateRuntimeState("self_deleting", 0)
        selfDeleting:Start()
        QEL.activate("(self_deleting)script/delete_self.lua", {})
    elseif selfDeleting and not selfDeleting:IsValid() then
        -- the handle empties once the state's thread has ended and let it go
        selfDeleting = nil
        QEL.activate("script/report.lua", {text = "self_deleting ended"})
    end
end)
)LUA");
	app.Write("script/report.lua", kReportScript);
	app.Write("script/churn.lua", R"LUA(
QEL.this(function()
    local kept = {}
    for i = 1, msg.n do
        local s = QEL.CreateRuntimeState(__rts__:GetName() .. "_" .. i, 0)
        s:Start()
        s:Reset()
        -- every other one is deleted while its reset may be running
        if i % 2 == 0 then
            while s:GetProcessedMsgCount() < 1 do end
        end
        QEL.DeleteRuntimeState(s)
        kept[#kept + 1] = s
    end
    local stop = KelmGlobal.timeGetTime() + 60000
    local left
    repeat
        left = 0
        for _, s in ipairs(kept) do if s:IsValid() then left = left + 1 end end
    until left == 0 or KelmGlobal.timeGetTime() > stop
    QEL.activate("(main)script/report.lua", {text = __rts__:GetName() .. " left " .. left})
end)
)LUA");
	app.Write("script/delete_self.lua", R"LUA(
QEL.this(function()
    QEL.DeleteRuntimeState(__rts__)
    __rts__:Reset()
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 240);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	for (int i = 1; i <= 4; ++i)
		EXPECT_NE(log.find("lifecycle test: churn" + std::to_string(i) + " left 0\n"), std::string::npos) << log;
	EXPECT_NE(log.find("lifecycle test: self_deleting ended\n"), std::string::npos) << log;
	EXPECT_NE(log.find("QEL State self_deleting exited"), std::string::npos) << log;
}

// A state on a thread of its own asks to delete the main state: it is refused
// (false, with a warning), and the main state goes on running the game loop.
TEST(QELStateLifecycleProgram, TheMainStateCannotBeDeleted)
{
	App app(R"LUA(
QEL.this(function()
    frames = (frames or 0) + 1
    if frames == 1 then
        KelmGlobal.SetGameLoopInterval(0.01)
        QEL.CreateGetRuntimeState("deleter", 0):Start()
        QEL.activate("(deleter)script/delete_main.lua", {})
    elseif answered and frames >= answered + 5 then
        log("lifecycle test: the game loop still runs\n")
        KelmGlobal.Exit(0)
    end
end)
)LUA");
	app.Write("script/delete_main.lua", R"LUA(
QEL.this(function()
    local deleted = QEL.DeleteRuntimeState(QEL.GetRuntimeState("main"))
    local found = QEL.GetRuntimeState("main"):IsValid()
    QEL.activate("(main)script/answer.lua", {text = "deleted " .. tostring(deleted) .. ", found " .. tostring(found)})
end)
)LUA");
	app.Write("script/answer.lua", R"LUA(
QEL.this(function()
    log("lifecycle test: " .. msg.text .. "\n")
    answered = frames
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 60);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find("lifecycle test: deleted false, found true\n"), std::string::npos) << log;
	EXPECT_NE(log.find("warning: the main runtime state can not be deleted\n"), std::string::npos) << log;
	EXPECT_NE(log.find("lifecycle test: the game loop still runs\n"), std::string::npos) << log;
}

// The bounds of a state's queue (how many messages, how many bytes) are set by
// the state itself and by the state that created it. Another state's script
// may not raise or lower them (through the handle or the attribute field; one
// warning line a second at most); when it floods the state, the byte bound
// refuses what would pass it (result 3, a bounded count of log lines),
// whatever number of messages the queue's owner allowed.
TEST(QELStateLifecycleProgram, OnlyItsOwnersChangeAQueuesBoundsAndItsBytesStayBounded)
{
	App app(R"LUA(
QEL.this(function()
    if started then return end
    started = true
    expected = 3
    -- nobody runs the target: what is sent to it stays queued
    local target = QEL.CreateRuntimeState("target", 0)
    target:SetMsgQueueSize(2000000000)
    target:SetMsgQueueByteLimit(1048576)
    QEL.activate("script/report.lua", {text = "creator set " .. target:GetMsgQueueSize() .. " messages, " ..
        target:GetMsgQueueByteLimit() .. " bytes"})
    QEL.CreateGetRuntimeState("intruder", 0):Start()
    QEL.activate("(intruder)script/intrude.lua", {})
end)
)LUA");
	app.Write("script/report.lua", kReportScript);
	app.Write("script/intrude.lua", R"LUA(
QEL.this(function()
    local target, main = QEL.GetRuntimeState("target"), QEL.GetRuntimeState("main")
    target:SetMsgQueueSize(5)
    target:SetField("MsgQueueSize", 7)
    target:SetMsgQueueByteLimit(2147483647)
    target:SetField("MsgQueueByteLimit", 2000000000)
    main:SetMsgQueueSize(1)
    main:SetMsgQueueByteLimit(100)
    QEL.activate("(main)script/report.lua", {text = string.format("after the intruder: target %d messages, %d bytes; main %d messages, %d bytes",
        target:GetMsgQueueSize(), target:GetField("MsgQueueByteLimit", -1), main:GetMsgQueueSize(), main:GetMsgQueueByteLimit())})
    -- its own bounds are its to set
    __rts__:SetMsgQueueSize(1000)
    __rts__:SetMsgQueueByteLimit(4194304)
    local big = {s = string.rep("x", 100000)}
    local taken, refused = 0, 0
    for i = 1, 1000 do
        if QEL.activate("(target)script/none.lua", big) == 0 then taken = taken + 1 else refused = refused + 1 end
    end
    -- as many as a megabyte holds of 100 kB texts (each in a buffer of its own size or a little more)
    local bounded = taken >= 5 and taken <= 10 and taken == target:GetCurrentQueueSize() and taken + refused == 1000
    local own = __rts__:GetMsgQueueByteLimit()
    -- a limit too small for any message is raised to the least one
    __rts__:SetMsgQueueByteLimit(100)
    QEL.activate("(main)script/report.lua", {text = string.format("flood bounded %s (%d taken, %d refused); own %d messages, %d bytes, at least %d",
        tostring(bounded), taken, refused, __rts__:GetMsgQueueSize(), own, __rts__:GetMsgQueueByteLimit())})
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 60);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	EXPECT_NE(log.find("lifecycle test: creator set 2000000000 messages, 1048576 bytes\n"), std::string::npos) << log;
	EXPECT_NE(log.find("lifecycle test: after the intruder: target 2000000000 messages, 1048576 bytes; main 500 messages, 134217728 bytes\n"),
		std::string::npos) << log;
	EXPECT_NE(log.find("warning: runtime state intruder may not change the queue bounds of runtime state target"), std::string::npos) << log;
	EXPECT_NE(log.find("warning: runtime state intruder may not change the queue bounds of runtime state main"), std::string::npos) << log;
	EXPECT_NE(log.find("lifecycle test: flood bounded true ("), std::string::npos) << log;
	EXPECT_NE(log.find("); own 1000 messages, 4194304 bytes, at least 65536\n"), std::string::npos) << log;
	const int lines = CountOf(log, "warning: runtime state target refused");
	EXPECT_GE(lines, 1) << log;
	EXPECT_LT(lines, 30) << log;
}
