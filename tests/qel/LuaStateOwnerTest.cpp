// The owner thread of a runtime state's Lua state: the runtime hands it to
// the thread that processes the state (the main thread while it hosts the
// state, the state's own thread once that runs, the thread that stopped it),
// and in builds with the owner check an entry from any other thread ends the
// process with a report naming both threads.
#include "qel/runtime/LuaStateOwner.h"

#include "TestScriptApi.h"
#include "ThreadProbe.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace QEL;
using namespace QELTest;

namespace
{
/** Runs frames of the runtime until pred holds or about two seconds pass. */
bool RunUntil(CQELRuntime& runtime, const std::function<bool()>& pred)
{
	for (int i = 0; i < 2000; ++i)
	{
		runtime.Run();
		if (pred())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return false;
}
} // namespace

TEST(LuaStateOwner, TheRuntimeHandsAStateToTheThreadThatProcessesIt)
{
	RegisterTestApi();
	CQELRuntime runtime;
	const std::thread::id self = std::this_thread::get_id();
	// made here and not yet hosted or started: this thread owns it
	CQELRuntimeState_ptr w = runtime.CreateRuntimeState("w", 0);
	EXPECT_EQ(self, w->GetOwnerThread());
	EXPECT_EQ(self, runtime.GetMainRuntimeState()->GetOwnerThread());

	// started: its own thread owns it, from its first message on
	ThreadProbe probe;
	ASSERT_TRUE(runtime.StartStateThread(w));
	w->ActivateLocal(ThreadProbe::File, "msg=nil;", 8, 0);
	ASSERT_TRUE(RunUntil(runtime, [&] { return probe.Calls() == 1; }));
	ASSERT_EQ(1u, probe.Threads().size());
	EXPECT_EQ(*probe.Threads().begin(), w->GetOwnerThread());
	EXPECT_FALSE(w->IsOwnedByCallingThread());

	// hosted on the main thread again (its thread stopped and joined): back here
	runtime.AddStateToMainThread(w);
	EXPECT_EQ(self, w->GetOwnerThread());
	EXPECT_TRUE(w->IsOwnedByCallingThread());
	EXPECT_EQ(7, w->DoString("return 7", 8));

	// the main state asked for its own thread keeps the main thread until the
	// frame ends, then belongs to its thread
	CQELRuntimeState_ptr main = runtime.GetMainRuntimeState();
	ASSERT_TRUE(runtime.StartStateThread(main));
	EXPECT_EQ(self, main->GetOwnerThread());
	ASSERT_TRUE(RunUntil(runtime, [&] { return main->GetOwnerThread() != self; }));
	main->Stop();
	EXPECT_EQ(self, main->GetOwnerThread());
}

namespace
{
struct ForeignEntry
{
	const char* what;
	const char* entry; // the entry the report names
	std::function<void(CQELRuntimeState&)> enter;
};
} // namespace

// Each kind of entry, made from a thread that does not own the state, is
// caught at the entry, and the report tells where the owner entered last.
TEST(LuaStateOwnerDeathTest, AnEntryFromAThreadThatDoesNotOwnTheStateEndsTheProcess)
{
#if !KELM_CHECK_STATE_OWNER
	GTEST_SKIP() << "this build has no owner check";
#else
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const ForeignEntry entries[] = {
		{"code text", "DoString", [](CQELRuntimeState& s) { s.DoString("x = 1", 5); }},
		{"an activation", "ActivateFile", [](CQELRuntimeState& s) { s.ActivateFile("", "msg={};", 7); }},
		{"a file", "LoadFile", [](CQELRuntimeState& s) { s.LoadFile("script/none.lua"); }},
		{"a file of any kind", "LoadAnyFile", [](CQELRuntimeState& s) { s.LoadAnyFile("script/none.lua"); }},
		{"a queued message", "ProcessMsg", [](CQELRuntimeState& s) {
			 s.ActivateLocal(nullptr, "x = 1", 5, 0);
			 s.Process();
		 }},
	};
	for (const ForeignEntry& e : entries)
	{
		EXPECT_DEATH(
			{
				RegisterTestApi();
				CQELRuntime runtime;
				CQELRuntimeState_ptr main = runtime.GetMainRuntimeState();
				main->DoString("y = 2", 5);
				std::thread other([&] { e.enter(*main); });
				other.join();
			},
			std::string("fatal error: thread [0-9]+ entered the Lua state of runtime state \"main\" \\(") + e.entry +
				"\\) that another thread owns.*the owner \\(thread [0-9]+\\) has left the state.*last outermost entry: DoString")
			<< e.what;
	}
#endif
}

// The main thread entering a state that runs on its own thread is caught;
// the report says where that thread was.
TEST(LuaStateOwnerDeathTest, TheMainThreadEnteringAStateOnItsOwnThreadEndsTheProcess)
{
#if !KELM_CHECK_STATE_OWNER
	GTEST_SKIP() << "this build has no owner check";
#else
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(
		{
			RegisterTestApi();
			CQELRuntime runtime;
			ThreadProbe probe;
			CQELRuntimeState_ptr w = runtime.CreateRuntimeState("w", 0);
			w->Run_Async();
			w->ActivateLocal(ThreadProbe::File, "msg=nil;", 8, 0);
			while (probe.Calls() == 0)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			w->DoString("x = 2", 5);
		},
		"entered the Lua state of runtime state \"w\" \\(DoString\\).*last outermost entry: ProcessMsg");
#endif
}
