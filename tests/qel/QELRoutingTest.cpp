#include "qel/runtime/QELRuntime.h"

#include "LogCapture.h"
#include "TestScriptApi.h"
#include "qel/runtime/IQELNetworkDispatcher.h"
#include "qel/runtime/QELFileName.h"
#include "qel/runtime/QELRuntimeState.h"

#include <gtest/gtest.h>

using namespace QEL;
using namespace QELTest;

namespace
{
/** Records what routing hands to the networking layer. */
class RecordingDispatcher : public IQELNetworkDispatcher
{
public:
	int Activate(const QELFileName& address, const char* code, int length, int queueFlag, int transport) override
	{
		nids.push_back(address.nid);
		paths.push_back(address.relativePath);
		lastTransport = transport;
		lastFlag = queueFlag;
		return 17;
	}
	std::vector<std::string> nids, paths;
	int lastTransport = -1, lastFlag = -1;
};

class RoutingTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		RegisterTestApi();
		runtime.reset(new CQELRuntime());
		main = runtime->GetMainRuntimeState();
		other = runtime->CreateRuntimeState("other", 0); // not processed: its queue shows what arrived
	}
	void TearDown() override { runtime.reset(); }

	std::unique_ptr<CQELRuntime> runtime;
	CQELRuntimeState_ptr main, other;
};

TEST_F(RoutingTest, LocalTargets)
{
	const struct { const char* address; const char* state; const char* path; } cases[] = {
		{"script/a.lua", "other", "script/a.lua"},       // the sending state
		{"(gl)script/a.lua", "other", "script/a.lua"},   // "gl" is the sender
		{"(main)script/b.lua", "main", "script/b.lua"},  // a named state
		{"(other)c.lua", "other", "c.lua"},
	};
	for (const auto& c : cases)
	{
		const int mainBefore = main->GetCurrentQueueSize();
		const int otherBefore = other->GetCurrentQueueSize();
		EXPECT_EQ(0, runtime->QEL_Activate(other, c.address, "msg=nil;", 0)) << c.address;
		CQELRuntimeState_ptr target = std::string(c.state) == "main" ? main : other;
		const int before = target == main ? mainBefore : otherBefore;
		ASSERT_EQ(before + 1, target->GetCurrentQueueSize()) << c.address;
		EXPECT_EQ(c.path, target->PeekMessage(before)->m_fileName) << c.address;
	}
}

TEST_F(RoutingTest, MissingStateGivesMinusOne)
{
	LogCapture log;
	EXPECT_EQ(-1, runtime->QEL_Activate(other, "(nosuch)a.lua", "msg=nil;", 0));
	EXPECT_EQ(-1, runtime->Activate(other.get(), "(nosuch)a.lua", "msg=nil;", 0, 0, 2, 3));
	EXPECT_TRUE(log.Contains("warning: runtime state nosuch does not exist\n"));
	EXPECT_EQ(0, other->GetCurrentQueueSize());
}

TEST_F(RoutingTest, NamedTargetFollowsDeletionAndRecreation)
{
	// routing remembers its last target per thread: a deleted state must not
	// receive, and a new state of the same name must
	ASSERT_EQ(0, runtime->QEL_Activate(main, "(other)a.lua", "msg=nil;", 0));
	ASSERT_EQ(1, other->GetCurrentQueueSize());
	runtime->DeleteRuntimeState(other);
	{
		LogCapture log;
		EXPECT_EQ(-1, runtime->QEL_Activate(main, "(other)a.lua", "msg=nil;", 0));
		EXPECT_TRUE(log.Contains("warning: runtime state other does not exist\n"));
	}
	EXPECT_EQ(1, other->GetCurrentQueueSize());
	CQELRuntimeState_ptr again = runtime->CreateRuntimeState("other", 0);
	ASSERT_EQ(0, runtime->QEL_Activate(main, "(other)b.lua", "msg=nil;", 0));
	ASSERT_EQ(1, again->GetCurrentQueueSize());
	EXPECT_EQ("b.lua", again->PeekMessage(0)->m_fileName);
	// a second runtime's state of the same name is its own target
	CQELRuntime second;
	CQELRuntimeState_ptr secondOther = second.CreateRuntimeState("other", 0);
	ASSERT_EQ(0, second.QEL_Activate(second.GetMainRuntimeState(), "(other)c.lua", "msg=nil;", 0));
	EXPECT_EQ(1, secondOther->GetCurrentQueueSize());
	EXPECT_EQ(1, again->GetCurrentQueueSize());
}

// Without a sending state the main state's queue gets the message under the
// address's path, whatever state part or network id the address has.
TEST_F(RoutingTest, WithoutSenderMainGetsThePath)
{
	RecordingDispatcher net;
	runtime->SetNetworkDispatcher(&net);
	const struct { const char* address; const char* path; } cases[] = {
		{"(other)x.lua", "x.lua"},
		{"y.lua", "y.lua"},
		{"(nosuch)z.lua", "z.lua"},
		{"(w1)peer1:a.lua", "a.lua"},
	};
	for (const auto& c : cases)
	{
		const int before = main->GetCurrentQueueSize();
		EXPECT_EQ(0, runtime->QEL_Activate(nullptr, c.address, "msg=nil;", 0)) << c.address;
		EXPECT_EQ(0, runtime->Activate(nullptr, c.address, "msg=nil;", 0, 0, 2, 3)) << c.address;
		ASSERT_EQ(before + 2, main->GetCurrentQueueSize()) << c.address;
		EXPECT_EQ(c.path, main->PeekMessage(before)->m_fileName) << c.address;
	}
	EXPECT_EQ(0, other->GetCurrentQueueSize());
	EXPECT_TRUE(net.nids.empty());
	runtime->SetNetworkDispatcher(nullptr);
}

TEST_F(RoutingTest, NetworkIdsGoToTheDispatcher)
{
	EXPECT_EQ(1, runtime->QEL_Activate(other, "(w1)peer1:script/a.lua@srv", "msg=nil;", 0)); // nobody registered
	RecordingDispatcher net;
	runtime->SetNetworkDispatcher(&net);
	EXPECT_EQ(17, runtime->QEL_Activate(other, "(w1)peer1:script\\a.lua@srv", "msg=nil;", 0, 0, 1, 3));
	EXPECT_EQ(17, runtime->QEL_Activate(other, "*9000:a.lua", "msg=nil;", 0, 0, 2, 0));
	ASSERT_EQ(2u, net.nids.size());
	EXPECT_EQ("peer1", net.nids[0]);
	EXPECT_EQ("script/a.lua", net.paths[0]);
	EXPECT_EQ("*9000", net.nids[1]);
	EXPECT_EQ(0, net.lastTransport);
	EXPECT_EQ(0, net.lastFlag);
	// a drive letter is not a network id
	EXPECT_EQ(0, runtime->QEL_Activate(other, "C:\\a.lua", "msg=nil;", 0));
	EXPECT_EQ(2u, net.nids.size());
	runtime->SetNetworkDispatcher(nullptr);
}

// A thread that routes the same address again reuses its parse: each
// address of a stream that changes between peers, states, paths and server
// names (and the same text again after others) reaches the dispatcher with
// its own names, also when the dispatcher routes another address meanwhile.
TEST_F(RoutingTest, RepeatedAndChangingAddressesKeepTheirOwnNames)
{
	struct NestingDispatcher : RecordingDispatcher
	{
		int Activate(const QELFileName& address, const char* code, int length, int queueFlag, int transport) override
		{
			states.push_back(address.stateName);
			servers.push_back(address.serverName);
			const int r = RecordingDispatcher::Activate(address, code, length, queueFlag, transport);
			if (address.nid == "nest" && runtime)
			{
				// routed while the outer address is: names of its own
				CQELRuntime* rt = runtime;
				runtime = nullptr;
				rt->QEL_Activate(caller, "inner:x\\y.lua", "msg=nil;", 0);
				runtime = rt;
				// the outer names are still the outer address's
				outerAfterNested = address.nid + ":" + address.relativePath;
			}
			return r;
		}
		std::vector<std::string> states, servers;
		CQELRuntime* runtime = nullptr;
		CQELRuntimeState_ptr caller;
		std::string outerAfterNested;
	} net;
	net.runtime = runtime.get();
	net.caller = other;
	runtime->SetNetworkDispatcher(&net);
	struct Case { const char* address; const char* nid; const char* path; const char* state; const char* server; };
	const Case cases[] = {
		{"p1:a.lua", "p1", "a.lua", "", ""},
		{"p1:a.lua", "p1", "a.lua", "", ""},
		{"p2:a.lua", "p2", "a.lua", "", ""},
		{"p1:a.lua@srv", "p1", "a.lua", "", "srv"},
		{"(s)p1:b\\c.lua", "p1", "b/c.lua", "s", ""},
		{"p1:a.lua", "p1", "a.lua", "", ""},
		{"p1:a.lu", "p1", "a.lu", "", ""},
		{"nest:o.lua", "nest", "o.lua", "", ""},
		{"nest:o.lua", "nest", "o.lua", "", ""},
		{"p1:a.lua", "p1", "a.lua", "", ""},
	};
	std::vector<std::string> nids, paths, states, servers;
	for (const Case& c : cases)
	{
		EXPECT_EQ(17, runtime->QEL_Activate(other, c.address, "msg=nil;", 0)) << c.address;
		nids.push_back(c.nid);
		paths.push_back(c.path);
		states.push_back(c.state);
		servers.push_back(c.server);
		if (std::string(c.nid) == "nest")
		{
			nids.push_back("inner");
			paths.push_back("x/y.lua");
			states.push_back("");
			servers.push_back("");
			EXPECT_EQ(net.outerAfterNested, "nest:o.lua");
		}
		// a local address parsed between them does not reach the dispatcher
		EXPECT_EQ(0, runtime->QEL_Activate(other, "(other):a.lua", "msg=nil;", 0));
	}
	EXPECT_EQ(net.nids, nids);
	EXPECT_EQ(net.paths, paths);
	EXPECT_EQ(net.states, states);
	EXPECT_EQ(net.servers, servers);
	runtime->SetNetworkDispatcher(nullptr);
}

TEST_F(RoutingTest, PriorityChoosesTheEndOfTheQueue)
{
	runtime->QEL_Activate(other, "a.lua", "msg=nil;", 0, 0, 2);
	runtime->QEL_Activate(other, "b.lua", "msg=nil;", 0, 0, 1);
	runtime->QEL_Activate(other, "c.lua", "msg=nil;", 0, 0, 0);
	runtime->QEL_Activate(other, "d.lua", "msg=nil;", 0, 0, 5);
	const char* order[] = {"c.lua", "b.lua", "a.lua", "d.lua"};
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(order[i], other->PeekMessage(i)->m_fileName);
}

TEST_F(RoutingTest, WebServiceActivationFailsAndRunsTheCallbackInMain)
{
	LogCapture log;
	runtime->QEL_RegisterWSCallBack("http://svc/x", "ws_cb = (msgerror or 0) + 10");
	// not from the main thread's frame: the failure is queued for main; the
	// activation itself answers 0
	EXPECT_EQ(0, runtime->QEL_Activate(other, "http://svc/x", "msg={}", 0));
	EXPECT_TRUE(log.Contains("error: unable to activate web service file, because following web service file can not be opened: http://svc/x\r\n"));
	runtime->Run();
	EXPECT_EQ(11, GlobalNumber(*main, "ws_cb"));
	// from the thread that runs main, it runs at once
	runtime->QEL_RegisterWSCallBack("http://svc/x", "ws_cb = 20");
	EXPECT_EQ(0, runtime->QEL_Activate(nullptr, "http://svc/x", "msg={}", 0));
	EXPECT_EQ(20, GlobalNumber(*main, "ws_cb"));
	runtime->QEL_UnregisterWSCallBack(nullptr);
	EXPECT_EQ(0, runtime->QEL_Activate(nullptr, "http://svc/x", "msg={}", 0));
	EXPECT_EQ(20, GlobalNumber(*main, "ws_cb"));
}

TEST_F(RoutingTest, CallUsesOnlyThePath)
{
	TempDir dir;
	const std::string f = dir.Write("called.lua", "QEL_this(function() called = (called or 0) + msg.n end)");
	main->call(("(other)" + f).c_str(), "msg={n=3}", 0);
	EXPECT_EQ(3, GlobalNumber(*main, "called"));
	EXPECT_EQ(0, other->GetCurrentQueueSize());
}
} // namespace
