#include "qel/runtime/QELRuntime.h"

#include "LogCapture.h"
#include "TestScriptApi.h"
#include "ThreadProbe.h"
#include "qel/runtime/IQELMainThreadWaker.h"
#include "qel/runtime/QELRuntimeState.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <atomic>
#include <functional>
#include <cstdio>
#include <chrono>
#include <thread>

using namespace QEL;
using namespace QELTest;

namespace
{
class RuntimeTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		RegisterTestApi();
		runtime.reset(new CQELRuntime());
		main = runtime->GetMainRuntimeState();
		ASSERT_TRUE(main);
	}
	void TearDown() override { runtime.reset(); }

	/** Runs frames until pred holds or about two seconds pass. */
	template <class Pred> bool RunUntil(Pred pred)
	{
		for (int i = 0; i < 2000; ++i)
		{
			runtime->Run();
			if (pred())
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}

	/** Starts a threaded state of that name, sends it count messages made by
	 * message(i) for i = 1..count for the worker file, and runs frames until
	 * main's global back counts them all. Returns the state. */
	template <class Message>
	CQELRuntimeState_ptr SendThereAndBack(const char* stateName, const std::string& worker, int count, Message message)
	{
		auto w = runtime->CreateRuntimeState(stateName, 0);
		w->SetMsgQueueSize(5000);
		main->SetMsgQueueSize(5000);
		w->Run_Async();
		const std::string target = "(" + std::string(stateName) + ")" + worker;
		for (int i = 1; i <= count; ++i)
		{
			const std::string m = message(i);
			while (runtime->QEL_Activate(main, target.c_str(), m.c_str(), 0) == QEL_QueueIsFull)
				std::this_thread::yield();
		}
		EXPECT_TRUE(RunUntil([&] { return GlobalNumber(*main, "back") >= count; }));
		runtime->Run();
		return w;
	}

	TempDir dir;
	std::unique_ptr<CQELRuntime> runtime;
	CQELRuntimeState_ptr main;
};

TEST_F(RuntimeTest, RegistryBasics)
{
	EXPECT_EQ(main, runtime->GetRuntimeState(""));
	EXPECT_EQ(main.get(), runtime->GetState(nullptr));
	auto x = runtime->CreateRuntimeState("x", 1);
	EXPECT_EQ(x, runtime->CreateRuntimeState("x", 0));
	EXPECT_EQ(1, x->GetType());
	EXPECT_FALSE(x->IsHostedOnMainThread());
	auto y = runtime->CreateGetRuntimeState("y", 0);
	EXPECT_TRUE(y->IsHostedOnMainThread());
	EXPECT_EQ(main, runtime->CreateRuntimeState("", 0));
	EXPECT_EQ(3, runtime->GetChildAttributeObjectCount());
	EXPECT_EQ(main.get(), runtime->GetChildAttributeObject(0)); // "main" < "x" < "y"
	EXPECT_TRUE(runtime->DeleteRuntimeState(x));
	EXPECT_FALSE(runtime->GetRuntimeState("x"));
	EXPECT_FALSE(runtime->DeleteRuntimeState(x));
	EXPECT_TRUE(runtime->DeleteRuntimeState(nullptr));
	EXPECT_FALSE(runtime->DeleteState(nullptr));
}

TEST_F(RuntimeTest, StateFieldsAreReflected)
{
	auto s = runtime->CreateRuntimeState("fields", 0);
	s->ActivateLocal("a.lua", "msg=nil;", 0, 0);
	KelmEngine::CAttributeClass* cls = s->GetAttributeClass();
	ASSERT_NE(nullptr, cls);
	KelmEngine::CAttributeField* size = cls->GetField("CurrentQueueSize");
	ASSERT_NE(nullptr, size);
	int value = -1;
	size->Get(s.get(), &value);
	EXPECT_EQ(1, value);
	KelmEngine::CAttributeField* capacity = cls->GetField("MsgQueueSize");
	ASSERT_NE(nullptr, capacity);
	capacity->Get(s.get(), &value);
	EXPECT_EQ(500, value);
	EXPECT_STREQ("CQELRuntimeState", s->GetAttributeClassName());
	EXPECT_EQ("fields", s->GetIdentifier());
}

TEST_F(RuntimeTest, MainToMainActivation)
{
	const std::string f = dir.Write("echo.lua", "QEL_this(function() got = (got or 0) + msg.x end)");
	EXPECT_EQ(0, runtime->QEL_Activate(nullptr, f.c_str(), "msg={x=2}", 0));
	EXPECT_EQ(0, runtime->QEL_Activate(main, ("(gl)" + f).c_str(), "msg={x=3}", 0));
	runtime->Run();
	EXPECT_EQ(5, GlobalNumber(*main, "got"));
	EXPECT_EQ(2, main->GetProcessedMsgCount() - 1); // the frame's tick is counted too
}

// A state given a new Lua state keeps its files' records: a file loaded into
// the new one is activated there with its own function.
TEST_F(RuntimeTest, AFileIsActivatedInTheLuaStateThatReplacedTheFirst)
{
	const std::string f = dir.Write("again.lua", "QEL_this(function() got = (got or 0) + msg.x end)");
	EXPECT_EQ(0, runtime->QEL_Activate(main, f.c_str(), "msg={x=2}", 0));
	runtime->Run();
	EXPECT_EQ(2, GlobalNumber(*main, "got"));
	main->CreateSetState(nullptr);
	main->LoadQELState();
	main->LoadFile(f);
	EXPECT_EQ(0, runtime->QEL_Activate(main, f.c_str(), "msg={x=3}", 0));
	runtime->Run();
	EXPECT_EQ(3, GlobalNumber(*main, "got"));
}

TEST_F(RuntimeTest, MissingNamedStateWarnsAndReturnsMinusOne)
{
	LogCapture log;
	EXPECT_EQ(-1, runtime->QEL_Activate(main, "(nosuch)a.lua", "msg=nil;", 0));
	EXPECT_TRUE(log.Contains("warning: runtime state nosuch does not exist\n"));
	EXPECT_EQ(-1, runtime->ActivateLocalNow("(nosuch)a.lua", "msg=nil;", 0));
}

TEST_F(RuntimeTest, FullQueueReturnsThree)
{
	auto q = runtime->CreateRuntimeState("q", 0); // nobody processes it
	q->SetMsgQueueSize(2);
	EXPECT_EQ(0, runtime->QEL_Activate(main, "(q)a.lua", "msg=nil;", 0));
	EXPECT_EQ(0, runtime->QEL_Activate(main, "(q)a.lua", "msg=nil;", 0));
	EXPECT_EQ(QEL_QueueIsFull, runtime->QEL_Activate(main, "(q)a.lua", "msg=nil;", 0));
	EXPECT_EQ(2, q->GetCurrentQueueSize());
	// high priority goes to the front and drops the newest
	EXPECT_EQ(0, runtime->QEL_Activate(main, "(q)b.lua", "msg=nil;", 0, 0, 1));
	EXPECT_EQ("b.lua", q->PeekMessage(0)->m_fileName);
	EXPECT_EQ(2, q->GetCurrentQueueSize());
}

TEST_F(RuntimeTest, ThreadedStateRunsOnItsOwnThread)
{
	const std::string worker = dir.Write("worker.lua",
		"QEL_this(function() QEL_activate('(main)' .. msg.reply, {tid=thread_id(), n=msg.n}) end)");
	const std::string sink = dir.Write("sink.lua",
		"QEL_this(function() replies = (replies or 0) + 1; worker_tid = msg.tid; sum = (sum or 0) + msg.n end)");
	auto w = runtime->CreateRuntimeState("w1", 0);
	w->Run_Async();
	EXPECT_TRUE(w->HasOwnThread());
	const std::string target = "(w1)" + worker;
	// from the main thread and from a third thread
	const std::string m1 = "msg={reply=\"" + sink + "\",n=1}";
	EXPECT_EQ(0, runtime->QEL_Activate(main, target.c_str(), m1.c_str(), 0));
	std::thread poster([&] {
		const std::string m2 = "msg={reply=\"" + sink + "\",n=10}";
		EXPECT_EQ(0, runtime->QEL_Activate(main, target.c_str(), m2.c_str(), 0));
	});
	poster.join();
	ASSERT_TRUE(RunUntil([&] { return GlobalNumber(*main, "replies") == 2; }));
	EXPECT_EQ(11, GlobalNumber(*main, "sum"));
	lua_State* L = main->GetLuaState();
	lua_pushcfunction(L, L_thread_id);
	lua_call(L, 0, 1);
	const double mainTid = lua_tonumber(L, -1);
	lua_pop(L, 1);
	EXPECT_NE(mainTid, GlobalNumber(*main, "worker_tid"));
}

TEST_F(RuntimeTest, ThousandsOfMessagesArriveOnceAndInOrder)
{
	// main -> threaded state -> main: every message checked against the next
	// expected number and its table content on both hops
	const std::string sink = dir.Write("order_sink.lua",
		"QEL_this(function() back = (back or 0) + 1; if msg.n ~= back or msg.s ~= 'v' .. msg.n then bad = (bad or 0) + 1 end end)");
	const std::string worker = dir.Write("order_worker.lua",
		"QEL_this(function() seen = (seen or 0) + 1; if msg.n ~= seen or msg.t[2] ~= msg.n * 0.5 then bad = (bad or 0) + 1 end "
		"QEL_activate('(main)' .. msg.reply, {n = msg.n, s = 'v' .. msg.n}) end)");
	const int count = 3000;
	SendThereAndBack("order", worker, count, [&](int i) {
		return "msg={n=" + std::to_string(i) + ",t={'x'," + std::to_string(i * 0.5) + "},reply=\"" + sink + "\"}";
	});
	EXPECT_EQ(count, GlobalNumber(*main, "back"));
	EXPECT_EQ(0, GlobalNumber(*main, "bad"));
}

// Messages laid out alike are read by the kept form of their layout: each
// must still arrive with its own values, also when a value turns nil or the
// spacing changes now and then (another layout), on both hops.
TEST_F(RuntimeTest, MessagesOfOneLayoutArriveWithTheirOwnValues)
{
	const char* const check = "local n = msg.n; local ok; if n % 7 ~= 0 then ok = n % 2 == 0 end "
							  "if msg.x ~= n * 0.25 or msg.name ~= 's' .. n or msg.ok ~= ok or msg.neg ~= -n then bad = (bad or 0) + 1 end ";
	const std::string sink = dir.Write("layout_sink.lua",
		std::string("QEL_this(function() back = (back or 0) + 1; if msg.n ~= back then bad = (bad or 0) + 1 end ") + check + "end)");
	const std::string worker = dir.Write("layout_worker.lua",
		std::string("QEL_this(function() seen = (seen or 0) + 1; if msg.n ~= seen then bad = (bad or 0) + 1 end ") + check +
			"QEL_activate('(main)' .. msg.reply, {n = msg.n, x = msg.x, name = msg.name, ok = msg.ok, neg = msg.neg}) end)");
	const int count = 3000;
	const auto w = SendThereAndBack("layout", worker, count, [&](int i) {
		const std::string ok = i % 7 == 0 ? "nil" : (i % 2 == 0 ? "true" : "false");
		const char* comma = i % 11 == 0 ? ", " : ",";
		char x[32];
		std::snprintf(x, sizeof(x), "%.17g", i * 0.25);
		return "msg={n=" + std::to_string(i) + comma + "x=" + x + comma + "name=\"s" + std::to_string(i) + "\"" + comma + "ok=" + ok +
			comma + "neg=-" + std::to_string(i) + comma + "reply=\"" + sink + "\"}";
	});
	EXPECT_EQ(count, GlobalNumber(*w, "seen"));
	EXPECT_EQ(0, GlobalNumber(*w, "bad"));
	EXPECT_EQ(count, GlobalNumber(*main, "back"));
	EXPECT_EQ(0, GlobalNumber(*main, "bad"));
}

TEST_F(RuntimeTest, MovingThreadedStateToMainJoinsFirst)
{
	const std::string f = dir.Write("count.lua", "QEL_this(function() n = (n or 0) + 1 end)");
	auto w = runtime->CreateRuntimeState("w2", 0);
	w->Run_Async();
	runtime->QEL_Activate(main, ("(w2)" + f).c_str(), "msg=nil;", 0);
	runtime->AddStateToMainThread(w);
	EXPECT_FALSE(w->HasOwnThread());
	EXPECT_TRUE(w->IsHostedOnMainThread());
	runtime->QEL_Activate(main, ("(w2)" + f).c_str(), "msg=nil;", 0);
	ASSERT_TRUE(RunUntil([&] { return GlobalNumber(*w, "n") == 2; }));
}

TEST_F(RuntimeTest, StateAsksFromItsOwnThreadToMoveToMain)
{
	const std::string f = dir.Write("mover.lua", "QEL_this(function() n = (n or 0) + 1; if msg and msg.move then move_to_main() end end)");
	auto w = runtime->CreateRuntimeState("w3", 0);
	w->Run_Async();
	runtime->QEL_Activate(main, ("(w3)" + f).c_str(), "msg={move=true}", 0);
	// the thread ends after this message and hands the state over
	for (int i = 0; i < 2000 && !w->IsHostedOnMainThread(); ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_TRUE(w->IsHostedOnMainThread());
	EXPECT_FALSE(w->IsThreadRunning());
	runtime->QEL_Activate(main, ("(w3)" + f).c_str(), "msg={}", 0);
	ASSERT_TRUE(RunUntil([&] { return GlobalNumber(*w, "n") == 2; }));
}

TEST_F(RuntimeTest, TicksNeverDisplaceScriptMessages)
{
	auto s = runtime->CreateGetRuntimeState("t", 0);
	s->SetMsgQueueSize(3);
	runtime->SetHostMainStatesInFrameMove(true); // no change, no log
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(0, s->ActivateLocal("a.lua", "msg=nil;", 0, 0));
	// fill: the tick finds no room and no message is dropped
	s->SendTick();
	EXPECT_EQ(3, s->GetCurrentQueueSize());
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ("a.lua", s->PeekMessage(i)->m_fileName);
	auto idle = runtime->CreateRuntimeState("idle", 0);
	s->SetMsgQueueSize(500);
	s->SendTick();
	s->SendTick();
	EXPECT_EQ(4, s->GetCurrentQueueSize()); // one pending tick at most
	runtime->Run();
	EXPECT_EQ(0, s->GetCurrentQueueSize());
	EXPECT_EQ(0, idle->GetCurrentQueueSize()); // not running: no tick
}

TEST_F(RuntimeTest, OutsideMessagesAreDataOnly)
{
	const std::string f = dir.Write("in.lua", "QEL_this(function() seen = msg.v end)");
	EXPECT_EQ(0, main->ActivateFromOutside(f, "msg={v=4}", 0, 0));
	EXPECT_EQ(0, main->ActivateFromOutside(f, "msg={v=os.exit(1)}", 0, 0));
	EXPECT_EQ(0, main->ActivateFromOutside(f, "pwned=1", 0, 0));
	runtime->Run();
	EXPECT_EQ(4, GlobalNumber(*main, "seen"));
	EXPECT_EQ(0, GlobalNumber(*main, "pwned"));
}

TEST_F(RuntimeTest, ProcessHandlesAtMost5000PerCall)
{
	auto s = runtime->CreateGetRuntimeState("many", 0);
	s->SetMsgQueueSize(6000);
	for (int i = 0; i < 6000; ++i)
		s->ActivateLocal(nullptr, "msg=nil;", 0, 0);
	s->Process();
	EXPECT_EQ(1000, s->GetCurrentQueueSize());
}

TEST_F(RuntimeTest, ResetRunsCodeInFreshState)
{
	main->DoString("old = 1", 0);
	main->ActivateLocal(nullptr, "msg=nil;", 0, 0);
	main->Reset("fresh = 2");
	main->ActivateLocal(nullptr, "msg=nil;", 0, 0);
	runtime->Run();
	EXPECT_EQ(0, GlobalNumber(*main, "old"));
	EXPECT_EQ(2, GlobalNumber(*main, "fresh"));
}

TEST_F(RuntimeTest, HostingOffStartsThreads)
{
	LogCapture log;
	const std::string f = dir.Write("bg.lua", "QEL_this(function() bg_tid = thread_id() end)");
	runtime->SetHostMainStatesInFrameMove(false);
	EXPECT_TRUE(log.Contains("(main) state is now running in a separate thread."));
	// the threads start at the frame boundary
	EXPECT_FALSE(main->HasOwnThread());
	runtime->Run();
	EXPECT_TRUE(main->HasOwnThread());
	runtime->SetHostMainStatesInFrameMove(true);
	EXPECT_TRUE(log.Contains("warning: SetHostMainStatesInFrameMove can only be called once with false"));
	runtime->QEL_Activate(nullptr, f.c_str(), "msg=nil;", 0);
	for (int i = 0; i < 2000 && main->GetProcessedMsgCount() == 0; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_GE(main->GetProcessedMsgCount(), 1);
}

// Switching hosting off from inside an activation that the main thread runs:
// the rest of the frame stays on the main thread, the state's own thread takes
// over afterwards, and the two never run the state at once.
TEST_F(RuntimeTest, HostingSwitchedOffInsideAnActivationWaitsForTheFrameEnd)
{
	ThreadProbe probe([this] { runtime->SetHostMainStatesInFrameMove(false); });
	for (int i = 0; i < 20; ++i)
		main->ActivateLocal(ThreadProbe::File, "msg=nil;", 8, 0);
	runtime->Run();
	EXPECT_EQ(20, probe.Calls());
	EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, probe.Threads());
	EXPECT_TRUE(main->HasOwnThread());
	EXPECT_FALSE(main->IsHostedOnMainThread());
	for (int i = 0; i < 10; ++i)
		main->ActivateLocal(ThreadProbe::File, "msg=nil;", 8, 0);
	ASSERT_TRUE(RunUntil([&] { return probe.Calls() == 30; }));
	EXPECT_FALSE(probe.Overlapped());
	EXPECT_EQ(2u, probe.Threads().size());
}

// A main-hosted state given a thread of its own leaves the main thread at once
// and gets its thread at the frame boundary; no two threads ever run it.
TEST_F(RuntimeTest, StartingAMainHostedStateMovesItAtTheFrameEnd)
{
	ThreadProbe probe;
	auto w = runtime->CreateGetRuntimeState("w", 0);
	for (int i = 0; i < 20; ++i)
		w->ActivateLocal(ThreadProbe::File, "msg=nil;", 8, 0);
	EXPECT_TRUE(runtime->StartStateThread(w));
	EXPECT_FALSE(w->IsHostedOnMainThread());
	EXPECT_FALSE(w->HasOwnThread());
	ASSERT_TRUE(RunUntil([&] { return probe.Calls() == 20; }));
	EXPECT_TRUE(w->HasOwnThread());
	EXPECT_FALSE(probe.Overlapped());
	const auto threads = probe.Threads();
	EXPECT_EQ(1u, threads.size());
	EXPECT_EQ(0u, threads.count(std::this_thread::get_id()));
	// starting a hosted state's thread directly is refused with a log line
	LogCapture log;
	auto h = runtime->CreateGetRuntimeState("h", 0);
	EXPECT_EQ(-1, h->Run_Async());
	EXPECT_FALSE(h->HasOwnThread());
	EXPECT_TRUE(log.Contains("warning: runtime state h is hosted on the main thread"));
}

// A second start before the frame's end is no start: the main thread may
// still be running the state, and its one thread comes at the boundary.
TEST_F(RuntimeTest, StartingAStateTwiceInAFrameStartsOneThreadAtTheFrameEnd)
{
	ThreadProbe probe;
	auto w = runtime->CreateGetRuntimeState("twice", 0);
	EXPECT_TRUE(runtime->StartStateThread(w));
	EXPECT_TRUE(runtime->StartStateThread(w));
	EXPECT_FALSE(w->HasOwnThread());
	EXPECT_FALSE(w->IsHostedOnMainThread());
	w->ActivateLocal(ThreadProbe::File, "msg=nil;", 8, 0);
	ASSERT_TRUE(RunUntil([&] { return probe.Calls() == 1; }));
	EXPECT_TRUE(w->HasOwnThread());
	EXPECT_TRUE(runtime->StartStateThread(w)); // started: nothing changes
	EXPECT_EQ(0u, probe.Threads().count(std::this_thread::get_id()));
}

// The owner thread of a state's Lua state, which alone may enter it: the
// runtime hands it to the thread that processes the state (the main thread
// while it hosts the state, the state's own thread once that runs, the thread
// that stopped it).
TEST_F(RuntimeTest, TheRuntimeHandsAStateToTheThreadThatProcessesIt)
{
	const std::thread::id self = std::this_thread::get_id();
	// made here and not yet hosted or started: this thread owns it
	CQELRuntimeState_ptr w = runtime->CreateRuntimeState("w", 0);
	EXPECT_EQ(self, w->GetOwnerThread());
	EXPECT_EQ(self, main->GetOwnerThread());

	// started: its own thread owns it, from its first message on
	ThreadProbe probe;
	ASSERT_TRUE(runtime->StartStateThread(w));
	w->ActivateLocal(ThreadProbe::File, "msg=nil;", 8, 0);
	ASSERT_TRUE(RunUntil([&] { return probe.Calls() == 1; }));
	ASSERT_EQ(1u, probe.Threads().size());
	EXPECT_EQ(*probe.Threads().begin(), w->GetOwnerThread());
	EXPECT_FALSE(w->IsOwnedByCallingThread());

	// hosted on the main thread again (its thread stopped and joined): back here
	runtime->AddStateToMainThread(w);
	EXPECT_EQ(self, w->GetOwnerThread());
	EXPECT_TRUE(w->IsOwnedByCallingThread());
	EXPECT_EQ(7, w->DoString("return 7", 8));

	// the main state asked for its own thread keeps the main thread until the
	// frame ends, then belongs to its thread
	ASSERT_TRUE(runtime->StartStateThread(main));
	EXPECT_EQ(self, main->GetOwnerThread());
	ASSERT_TRUE(RunUntil([&] { return main->GetOwnerThread() != self; }));
	main->Stop();
	EXPECT_EQ(self, main->GetOwnerThread());
}

// Once a state runs on its own thread (or waits for it), a synchronous
// activation from the main thread is queued to it instead of running its Lua
// state on the main thread.
TEST_F(RuntimeTest, ActivateLocalNowOfAStateOnItsOwnThreadIsQueued)
{
	ThreadProbe probe;
	EXPECT_TRUE(runtime->StartStateThread(main));
	EXPECT_EQ(0, runtime->ActivateLocalNow(ThreadProbe::File, "msg=nil;", 8));
	EXPECT_EQ(0, probe.Calls());
	EXPECT_EQ(1, main->GetCurrentQueueSize());
	ASSERT_TRUE(RunUntil([&] { return probe.Calls() == 1; }));
	EXPECT_EQ(0, runtime->ActivateLocalNow(ThreadProbe::File, "msg=nil;", 8));
	ASSERT_TRUE(RunUntil([&] { return probe.Calls() == 2; }));
	EXPECT_FALSE(probe.Overlapped());
	EXPECT_EQ(0u, probe.Threads().count(std::this_thread::get_id()));
	// hosted on the main thread again, it runs at once
	runtime->AddStateToMainThread(main);
	const std::string f = dir.Write("now.lua", "QEL_this(function() now_ran = (now_ran or 0) + 1 end)");
	main->LoadFile(f);
	runtime->ActivateLocalNow(f.c_str(), "msg=nil;", 8);
	EXPECT_EQ(1, GlobalNumber(*main, "now_ran"));
}

// A tick that leaves the queue without being processed (dropped for a front
// message on a full queue, or by a smaller capacity) no longer counts as
// pending: the next frame's tick is queued.
TEST_F(RuntimeTest, ATickDroppedFromTheQueueIsSentAgain)
{
	const struct { const char* name; std::function<void(CQELRuntimeState&)> drop; } cases[] = {
		{"front push on a full queue", [](CQELRuntimeState& s) {
			 s.SetMsgQueueSize(2);
			 s.ActivateLocal("a.lua", "msg=nil;", 0, 1);
			 s.ActivateLocal("b.lua", "msg=nil;", 0, 1); // the tick is the newest: dropped
		 }},
		{"smaller capacity", [](CQELRuntimeState& s) {
			 s.ActivateLocal("a.lua", "msg=nil;", 0, 1);
			 s.SetMsgQueueSize(1);
		 }},
	};
	for (const auto& c : cases)
	{
		auto s = runtime->CreateRuntimeState(c.name, 0); // nobody processes it
		s->SendTick();
		ASSERT_EQ(QELMessageType_Tick, s->PeekMessage(0)->m_type) << c.name;
		c.drop(*s);
		for (int i = 0; i < s->GetCurrentQueueSize(); ++i)
			ASSERT_NE(QELMessageType_Tick, s->PeekMessage(i)->m_type) << c.name;
		s->SetMsgQueueSize(10);
		s->SendTick();
		EXPECT_EQ(QELMessageType_Tick, s->PeekMessage(0)->m_type) << c.name;
	}
}

// Two states the main thread hosts answer each other: the whole exchange is
// handled in one frame, whichever of them the frame runs first.
TEST_F(RuntimeTest, MainHostedStatesAnswerEachOtherInOneFrame)
{
	const std::string ping = dir.Write("ping.lua",
		"QEL_this(function() if msg.n < 100 then "
		"QEL_activate('(' .. msg.to .. ')' .. msg.file, {n = msg.n + 1, to = msg.from, from = msg.to, file = msg.file}) "
		"else done = msg.n end end)");
	auto pong = runtime->CreateGetRuntimeState("pong", 0);
	const std::string first = "msg={n=1,to=\"main\",from=\"pong\",file=\"" + ping + "\"}";
	ASSERT_EQ(0, runtime->QEL_Activate(main, ("(pong)" + ping).c_str(), first.c_str(), 0));
	runtime->Run();
	const double doneMain = GlobalNumber(*main, "done"), donePong = GlobalNumber(*pong, "done");
	EXPECT_EQ(100, doneMain + donePong);
}

// A state that keeps sending to itself still handles at most 5000 messages in
// a frame, and the frame ends.
TEST_F(RuntimeTest, AStateThatFeedsItselfHandles5000PerFrame)
{
	const std::string loop = dir.Write("self.lua", "QEL_this(function() n = (n or 0) + 1; QEL_activate(msg.me, {me = msg.me}) end)");
	const std::string first = "msg={me=\"" + loop + "\"}";
	ASSERT_EQ(0, runtime->QEL_Activate(main, loop.c_str(), first.c_str(), 0));
	const int before = main->GetProcessedMsgCount();
	runtime->Run();
	EXPECT_EQ(CQELRuntimeState::MaxMessagesPerProcess, main->GetProcessedMsgCount() - before);
	EXPECT_EQ(1, main->GetCurrentQueueSize());
}

class CountingWaker : public IQELMainThreadWaker
{
public:
	void WakeMainThread() override { ++wakes; }
	std::atomic<int> wakes{0};
};

// Messages from other threads to a main-hosted state wake the main loop once
// per pass; the loop's pass handles them between frames. The main thread's own
// messages, and states with threads of their own, wake nobody.
TEST_F(RuntimeTest, MessagesFromOtherThreadsWakeTheMainLoopOncePerPass)
{
	const std::string f = dir.Write("woken.lua", "QEL_this(function() n = (n or 0) + 1 end)");
	CountingWaker waker;
	runtime->SetMainThreadWaker(&waker);
	auto worker = runtime->CreateRuntimeState("waker_worker", 0);
	worker->Run_Async();
	const auto postFromThread = [&](const std::string& address, int count) {
		std::thread t([&] {
			for (int i = 0; i < count; ++i)
				EXPECT_EQ(0, runtime->QEL_Activate(main, address.c_str(), "msg={}", 0));
		});
		t.join();
	};
	postFromThread(f, 50);
	EXPECT_EQ(1, waker.wakes.load());
	runtime->ProcessMainThreadMessages();
	EXPECT_EQ(50, GlobalNumber(*main, "n"));
	runtime->QEL_Activate(main, f.c_str(), "msg={}", 0); // from the main thread itself
	postFromThread("(waker_worker)" + f, 5);
	EXPECT_EQ(1, waker.wakes.load());
	postFromThread(f, 3);
	EXPECT_EQ(2, waker.wakes.load());
	runtime->ProcessMainThreadMessages();
	EXPECT_EQ(54, GlobalNumber(*main, "n"));
	runtime->SetMainThreadWaker(nullptr);
	postFromThread(f, 1);
	EXPECT_EQ(2, waker.wakes.load());
}
} // namespace
