#include "qel/runtime/NeuronFileState.h"

#include "LogCapture.h"
#include "TestScriptApi.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <gtest/gtest.h>
#include <lua.hpp>

using namespace QEL;
using namespace QELTest;

namespace
{
class NeuronFileTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		RegisterTestApi();
		runtime.reset(new CQELRuntime());
		main = runtime->GetMainRuntimeState();
	}
	void TearDown() override { runtime.reset(); }

	int Send(const std::string& file, const std::string& msg)
	{
		return runtime->QEL_Activate(main, file.c_str(), msg.c_str(), (int)msg.size());
	}
	double G(const char* name) { return GlobalNumber(*main, name); }
	/** Whether the registry's __co table holds a coroutine for the file. */
	bool HasSuspendedCoroutine(const std::string& file)
	{
		lua_State* L = main->GetLuaState();
		lua_getfield(L, LUA_REGISTRYINDEX, "__co");
		bool has = false;
		if (lua_istable(L, -1))
		{
			lua_getfield(L, -1, file.c_str());
			has = lua_isthread(L, -1);
			lua_pop(L, 1);
		}
		lua_pop(L, 1);
		return has;
	}

	TempDir dir;
	std::unique_ptr<CQELRuntime> runtime;
	CQELRuntimeState_ptr main;
};

// A loop that needs far more instructions than one slice of 1000.
const char* const s_longJob =
	"QEL_preempt(1000)\n"
	"QEL_this(function()\n"
	"  started = (started or 0) + 1\n"
	"  local s = 0\n"
	"  for i = 1, msg.n do s = s + i end\n"
	"  done = (done or 0) + 1; last = s; order = (order or '') .. msg.tag\n"
	"end)\n";

TEST(CNeuronFileState, QueueBoundAndClearRequest)
{
	CNeuronFileState f("a.lua");
	EXPECT_EQ(1000, f.GetMaxQueueSize());
	EXPECT_FALSE(f.IsPreemptive());
	f.SetMaxQueueSize(2);
	QELMessage_ptr m(new QELMessage());
	EXPECT_TRUE(f.PushMessage(m));
	EXPECT_TRUE(f.PushMessage(m));
	EXPECT_FALSE(f.PushMessage(m));
	EXPECT_EQ(2, f.GetQueueSize());
	EXPECT_FALSE(f.PopClearState());
	f.ClearMessage();
	EXPECT_TRUE(f.PopClearState());
	EXPECT_FALSE(f.PopClearState());
	f.ClearMessageImp();
	EXPECT_TRUE(f.IsEmpty());
}

TEST_F(NeuronFileTest, FirstActivationLoadsAndRunsThenEachMessageActivates)
{
	const std::string f = dir.Write("first.lua", "loads = (loads or 0) + 1\nQEL_this(function() sum = (sum or 0) + msg.x end)");
	Send(f, "msg={x=1}");
	Send(f, "msg={x=2}");
	runtime->Run();
	EXPECT_EQ(1, G("loads"));
	EXPECT_EQ(3, G("sum"));
	Send(f, "msg={x=4}");
	runtime->Run();
	EXPECT_EQ(1, G("loads"));
	EXPECT_EQ(7, G("sum"));
	CNeuronFileState* record = main->GetNeuronFileState(f, false);
	ASSERT_NE(nullptr, record);
	EXPECT_EQ(500, record->GetMaxQueueSize()); // the state's queue capacity
	EXPECT_EQ(0, main->GetBusyFileCount());     // never busy when not preemptive
}

// The state remembers the record it found last: lookups in any order give
// each file its own record, and a reset forgets them all.
TEST_F(NeuronFileTest, RecordLookupsFollowTheFileAndAReset)
{
	CNeuronFileState* a = main->GetNeuronFileState("a.lua", true);
	CNeuronFileState* b = main->GetNeuronFileState("b.lua", true);
	ASSERT_NE(nullptr, a);
	ASSERT_NE(nullptr, b);
	EXPECT_NE(a, b);
	EXPECT_EQ("a.lua", a->GetFileName());
	EXPECT_EQ("b.lua", b->GetFileName());
	const struct
	{
		const char* file;
		CNeuronFileState* record;
	} lookups[] = {{"b.lua", b}, {"a.lua", a}, {"a.lua", a}, {"c.lua", nullptr}, {"a.lu", nullptr}, {"a.luax", nullptr}, {"b.lua", b}};
	for (const auto& lookup : lookups)
	{
		SCOPED_TRACE(lookup.file);
		EXPECT_EQ(lookup.record, main->GetNeuronFileState(lookup.file, false));
	}
	EXPECT_EQ(b, main->GetNeuronFileState("b.lua", true));
	main->Reset(nullptr);
	runtime->Run();
	EXPECT_EQ(nullptr, main->GetNeuronFileState("b.lua", false));
	EXPECT_EQ(nullptr, main->GetNeuronFileState("a.lua", false));
	CNeuronFileState* again = main->GetNeuronFileState("b.lua", true);
	ASSERT_NE(nullptr, again);
	EXPECT_EQ("b.lua", again->GetFileName());
	EXPECT_EQ(again, main->GetNeuronFileState("b.lua", false));
}

TEST_F(NeuronFileTest, LoadMessageLoadsWithoutRecord)
{
	const std::string f = dir.Write("loadonly.lua", "loads = (loads or 0) + 1");
	main->Loadfile_async(f, 0);
	runtime->Run();
	EXPECT_EQ(1, G("loads"));
	EXPECT_EQ(nullptr, main->GetNeuronFileState(f, false));
}

TEST_F(NeuronFileTest, PreemptiveFileYieldsAfterItsBudgetAndResumes)
{
	const std::string f = dir.Write("job.lua", s_longJob);
	Send(f, "msg={n=20000,tag='a'}");
	runtime->Run(); // loads the file; the message waits in the file's queue
	CNeuronFileState* record = main->GetNeuronFileState(f, false);
	ASSERT_NE(nullptr, record);
	EXPECT_TRUE(record->IsPreemptive());
	EXPECT_EQ(1, main->GetBusyFileCount());
	runtime->Run(); // first slice
	EXPECT_EQ(1, G("started"));
	EXPECT_EQ(0, G("done"));
	EXPECT_TRUE(record->IsProcessing());
	EXPECT_TRUE(HasSuspendedCoroutine(f));
	// a message that arrives meanwhile waits behind the running one
	Send(f, "msg={n=10,tag='b'}");
	int frames = 1;
	while (G("done") == 0 && frames < 10000)
	{
		runtime->Run();
		++frames;
	}
	EXPECT_GT(frames, 3);
	EXPECT_EQ(1, G("done"));
	EXPECT_EQ(200010000.0, G("last"));
	// the next message starts at the tick after the one that finished the first
	EXPECT_EQ(1, G("started"));
	runtime->Run();
	EXPECT_EQ(2, G("done"));
	lua_getglobal(main->GetLuaState(), "order");
	EXPECT_STREQ("ab", lua_tostring(main->GetLuaState(), -1));
	lua_pop(main->GetLuaState(), 1);
	EXPECT_FALSE(HasSuspendedCoroutine(f));
	EXPECT_EQ(0, main->GetBusyFileCount());
}

TEST_F(NeuronFileTest, ShortPreemptiveMessagesFinishInOneTick)
{
	const std::string f = dir.Write("short.lua", s_longJob);
	Send(f, "msg={n=3,tag='a'}");
	Send(f, "msg={n=3,tag='b'}");
	runtime->Run();
	EXPECT_EQ(0, G("done"));
	runtime->Run();
	EXPECT_EQ(2, G("done"));
	EXPECT_EQ(0, main->GetBusyFileCount());
}

TEST_F(NeuronFileTest, CompiledCodeIsStillPreempted)
{
	// The loop runs hot (and is compiled) before the file becomes preemptive.
	const std::string f = dir.Write("hot.lua",
		"QEL_this(function() local s = 0; for i = 1, msg.n do s = s + i end; done = (done or 0) + 1 end)");
	Send(f, "msg={n=200000}");
	runtime->Run();
	EXPECT_EQ(1, G("done"));
	main->GetNeuronFileState(f, false)->SetPreemptiveInstructionCount(1000);
	Send(f, "msg={n=2000000}");
	runtime->Run();
	runtime->Run();
	EXPECT_EQ(1, G("done"));
	EXPECT_TRUE(main->GetNeuronFileState(f, false)->IsProcessing());
}

TEST_F(NeuronFileTest, ClearDropsSuspendedActivationAndWaitingMessages)
{
	const std::string f = dir.Write("clear.lua", s_longJob);
	Send(f, "msg={n=1000000,tag='a'}");
	runtime->Run();
	runtime->Run();
	CNeuronFileState* record = main->GetNeuronFileState(f, false);
	ASSERT_TRUE(record->IsProcessing());
	for (int i = 0; i < 3; ++i)
		Send(f, "msg={n=1,tag='x'}");
	runtime->Run(); // the three wait in the file's queue
	record->ClearMessage();
	runtime->Run();
	EXPECT_FALSE(HasSuspendedCoroutine(f));
	EXPECT_TRUE(record->IsEmpty());
	EXPECT_FALSE(record->IsProcessing());
	EXPECT_EQ(0, main->GetBusyFileCount());
	EXPECT_EQ(0, G("done"));
}

TEST_F(NeuronFileTest, ErrorInFirstSliceIsLoggedAndNextMessageStartsInTheSameTick)
{
	LogCapture log;
	const std::string f = dir.Write("err.lua",
		"QEL_preempt(1000)\nQEL_this(function() if msg.fail then error('boom', 0) end; ok = (ok or 0) + 1 end)");
	Send(f, "msg={fail=true}");
	Send(f, "msg={}");
	runtime->Run();
	runtime->Run();
	EXPECT_EQ(1, G("ok"));
	EXPECT_TRUE(log.Contains("boom in file:" + f + " <Runtime error>\r\n"));
	EXPECT_EQ(0, main->GetBusyFileCount());
}

TEST_F(NeuronFileTest, PausedStateDoesNothingOnTicks)
{
	const std::string f = dir.Write("pause.lua", s_longJob);
	Send(f, "msg={n=20000,tag='a'}");
	runtime->Run();
	runtime->Run();
	ASSERT_EQ(1, G("started"));
	main->PauseAllPreemptiveFunction(true);
	for (int i = 0; i < 200; ++i)
		runtime->Run();
	EXPECT_EQ(0, G("done"));
	main->PauseAllPreemptiveFunction(false);
	for (int i = 0; i < 10000 && G("done") == 0; ++i)
		runtime->Run();
	EXPECT_EQ(1, G("done"));
	EXPECT_EQ(1, G("started")); // continued where it stopped
}

TEST_F(NeuronFileTest, FullFileQueueDropsMessages)
{
	const std::string f = dir.Write("full.lua", s_longJob);
	Send(f, "msg={n=1000000,tag='a'}");
	runtime->Run();
	CNeuronFileState* record = main->GetNeuronFileState(f, false);
	record->SetMaxQueueSize(3);
	for (int i = 0; i < 5; ++i)
		Send(f, "msg={n=1,tag='x'}");
	runtime->Run();
	EXPECT_EQ(3, record->GetQueueSize());
}
} // namespace
