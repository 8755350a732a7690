/*
 * Drives runtime states from Lua and compares what scripts see with what the native runtime holds.
 * Run executes a chunk and returns its error text, empty on success, while Get evaluates an
 * expression. The tests follow a state from creation through peeking, popping and ticking to
 * deletion or a thread of its own, and the last one covers the statistics query.
 */
#include "ScriptApiTestState.h"

#include "KelmScriptBindings/KelmScriptingNetwork.h"
#include "tests/qel/ThreadProbe.h"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

using namespace ScriptApiTest;

namespace
{
class RuntimeStateHandleTest : public ScriptTest
{
};

TEST_F(RuntimeStateHandleTest, HandleOfADeletedStateIsEmpty)
{
	// Two handles name one state, so deleting it through h must empty copy as well.
	ASSERT_EQ("", Run("h = QEL.CreateRuntimeState('gone', 1); copy = QEL.GetRuntimeState('gone')"));
	EXPECT_EQ("gone", Get<std::string>("h:GetName()"));
	EXPECT_TRUE(Get<bool>("QEL.DeleteRuntimeState(h)"));
	EXPECT_FALSE(runtime->GetRuntimeState("gone"));
	// every method checks the state first
	EXPECT_TRUE(Get<bool>("not h:IsValid() and h:GetName() == nil and copy:GetCurrentQueueSize() == 0"));
	ASSERT_EQ("", Run("h:Reset(); h:SetMsgQueueSize(3); h:Start(); copy:SetField('MsgQueueSize', 1)"));
	// The key table is also the result. An empty handle leaves it untouched, so filename still
	// holds the true that asked for it; a live state with an empty queue writes false instead, as
	// the next test shows.
	EXPECT_TRUE(Get<bool>("h:PeekMessage(0, {filename = true}).filename == true and h:Stop()"));
	// Deleting again, or deleting a handle that never had a state, still answers true.
	EXPECT_TRUE(Get<bool>("QEL.DeleteRuntimeState(h) and QEL.DeleteRuntimeState(QEL.KelmQELRuntimeState())"));
}

TEST_F(RuntimeStateHandleTest, PeekAndPopCopyWhatTheKeysAsk)
{
	ASSERT_EQ("", Run("s = QEL.CreateRuntimeState('q', 1)"));
	EXPECT_TRUE(Get<bool>("s:PeekMessage(0, {filename = true, msg = true}).filename == false"));
	ASSERT_EQ("", Run("QEL.activate('(q)x.lua', {x = 1}); QEL.activate('(q)y.lua', 'msg=')"
					  "a = s:PeekMessage(0, {filename = true, msg = true}); b = s:PeekMessage(1, {msg = true, code = true})"));
	EXPECT_TRUE(Get<bool>("a.filename == 'x.lua' and a.msg.x == 1 and a.code == nil"));
	// The text 'msg=' gives no value to read, so msg keeps the true from the request, while code
	// receives the raw text.
	EXPECT_TRUE(Get<bool>("b.msg == true and b.code == 'msg='"));
	EXPECT_EQ(2, Get<int>("s:GetCurrentQueueSize()"));
	// Indexes count from zero, so 1 takes y.lua and leaves x.lua queued.
	ASSERT_EQ("", Run("p = s:PopMessageAt(1, {filename = true})"));
	EXPECT_TRUE(Get<bool>("p.filename == 'y.lua' and s:GetCurrentQueueSize() == 1"));
}

TEST_F(RuntimeStateHandleTest, PopAndProcessRunsOnlyOnTheStatesOwnThread)
{
	const std::string file = WriteFile("p.lua", "QEL.this(function() ran = (ran or 0) + 1 end)");
	// the calling state's own queue: processed at once
	ASSERT_EQ("", Run("QEL.activate('" + file + "', {}); r = __rts__:PopMessageAt(0, {process = true})"));
	EXPECT_TRUE(Get<bool>("r.result == 0 and ran == 1"));
	// a state hosted on no thread of the caller: the message goes back to its queue
	auto other = runtime->CreateRuntimeState("elsewhere", 0);
	ASSERT_FALSE(other->IsHostedOnMainThread());
	ASSERT_EQ("", Run("o = QEL.GetRuntimeState('elsewhere'); QEL.activate('(elsewhere)" + file + "', {})"
					  "r2 = o:PopMessageAt(0, {process = true, filename = true})"));
	// The result is 0 here too, so it cannot tell a processed message from one put back. The queue
	// count and the handler's global below make that difference visible.
	EXPECT_TRUE(Get<bool>("r2.result == 0 and r2.filename == '" + file + "'"));
	EXPECT_EQ(1, other->GetCurrentQueueSize());
	lua_State* otherL = other->GetLuaState();
	// Globals belong to one Lua state, so the ran counted in the calling state does not show here.
	// A nil means the handler has not run in this one.
	lua_getglobal(otherL, "ran");
	EXPECT_TRUE(lua_isnil(otherL, -1));
	lua_pop(otherL, 1);
}

// Popping the pending tick from a script must not stop the state's ticks.
TEST_F(RuntimeStateHandleTest, PoppingATickKeepsLaterTicksComing)
{
	auto q = runtime->CreateGetRuntimeState("ticked", 1);
	ASSERT_EQ("", Run("q = QEL.GetRuntimeState('ticked')"));
	q->SendTick();
	ASSERT_EQ(1, q->GetCurrentQueueSize());
	ASSERT_EQ("", Run("q:PopMessageAt(0, {})"));
	EXPECT_EQ(0, q->GetCurrentQueueSize());
	// The count goes 1, 0, 1: the second tick is queued although the first was popped and never
	// processed.
	q->SendTick();
	EXPECT_EQ(1, q->GetCurrentQueueSize());
}

// A state that the main thread hosts moves to a thread of its own on Start:
// from then on exactly one thread, not the main one, runs it.
TEST_F(RuntimeStateHandleTest, StartMovesAMainHostedStateToOneThread)
{
	QELTest::ThreadProbe probe;
	// The twenty messages are queued before Start, so the move to another thread must carry
	// waiting messages along.
	ASSERT_EQ("", Run("w = QEL.CreateGetRuntimeState('w', 0) "
					  "for i = 1, 20 do QEL.activate('(w)test/probe.cpp', {}) end "
					  "started = w:Start()"));
	EXPECT_EQ(0, Get<int>("started"));
	auto w = runtime->GetRuntimeState("w");
	ASSERT_TRUE(w);
	EXPECT_FALSE(w->IsHostedOnMainThread());
	// The wait is bounded: after 2000 rounds of at least a millisecond each, the assertion on the
	// call count fails instead of the test hanging.
	for (int frame = 0; frame < 2000 && probe.Calls() < 20; ++frame)
	{
		runtime->Run();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	ASSERT_EQ(20, probe.Calls());
	EXPECT_TRUE(w->HasOwnThread());
	EXPECT_FALSE(probe.Overlapped());
	const std::set<std::thread::id> threads = probe.Threads();
	EXPECT_EQ(1u, threads.size());
	EXPECT_EQ(0u, threads.count(std::this_thread::get_id()));
	// a second Start changes nothing
	ASSERT_EQ("", Run("w:Start()"));
	runtime->Run();
	EXPECT_EQ(threads, probe.Threads());
}

class TwoPeers : public KelmScripting::IScriptNetworkPeers
{
public:
	int GetConnectionCount() override { return 3; }
	std::vector<std::string> GetAcceptedNids() override { return {"a", "b"}; }
};

TEST_F(RuntimeStateHandleTest, StatsReadNamesFromKeys)
{
	TwoPeers peers;
	KelmScripting::SetScriptNetworkPeers(&peers);
	// Names are read from keys. In {'connection_count'} the name is the value at key 1, so nothing
	// is asked for, and a number in place of the table also gives an empty result.
	ASSERT_EQ("", Run("st = QEL.GetStats({connection_count = true, nids = true, nids_str = true, loadedfiles = true, other = 1})"
					  "none = QEL.GetStats({'connection_count'}); bad = QEL.GetStats(5)"));
	KelmScripting::SetScriptNetworkPeers(nullptr);
	// Each nid is followed by a comma, the last one included, hence 'a,b,'.
	EXPECT_TRUE(Get<bool>("st.connection_count == 3 and st.nids_str == 'a,b,' and #st.nids == 2 and st.nids[2] == 'b'"));
	EXPECT_TRUE(Get<bool>("type(st.loadedfiles) == 'table' and st.other == nil and next(none) == nil and next(bad) == nil"));
}
} // namespace
