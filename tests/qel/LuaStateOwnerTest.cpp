// In builds with the owner check, an entry into a runtime state's Lua state
// from a thread that does not own it ends the process with a report naming
// both threads (QELRuntimeTest shows how the runtime hands a state on).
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
			for (int i = 0; i < 2000 && probe.Calls() == 0; ++i)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			w->DoString("x = 2", 5);
		},
		"entered the Lua state of runtime state \"w\" \\(DoString\\).*last outermost entry: ProcessMsg");
#endif
}
