// Input from peers on loopback against the real engine program: what waits
// in a state's queue counts against the memory cap of peers until it is
// processed, a peer's part of the cap is its own, UDP senders hold only what
// has arrived and their routes are bounded, and refused messages are logged
// within a bound and summed up.
#include "QELProgramSupport.h"

#include "qel/net/QELNetCommon.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace QELProgramTest;

namespace
{
#if defined(__SANITIZE_THREAD__)
constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
#else
constexpr bool kMemoryMeasurable = true;
#endif

/** The engine with a TCP server on port (and a UDP server on udpPort when
 * not 0); "script/quit.lua" (public, id 9) ends it, "script/recv.lua"
 * (public, id 1) logs what arrived. A state "slow" that nobody runs yet
 * starts when "script/go.lua" (public, id 2) arrives. */
std::string ServerLoop(int port, int udpPort)
{
	return R"LUA(
local function activate()
    if started then return end
    started = true
    QEL.CreateRuntimeState("slow", 0)
    QEL.AddPublicFile("script/recv.lua", 1)
    QEL.AddPublicFile("script/go.lua", 2)
    QEL.AddPublicFile("script/quit.lua", 9)
    QEL.StartNetServer("127.0.0.1", ")LUA" + std::to_string(port) + R"LUA(")
    if )LUA" + std::to_string(udpPort) + R"LUA( ~= 0 then
        QEL.GetAttributeObject():SetField("EnableUDPServer", )LUA" + std::to_string(udpPort) + R"LUA()
    end
    log("net test: listening\n")
end
QEL.this(activate)
)LUA";
}

void WriteServerFiles(App& app)
{
	app.Write("script/recv.lua", R"LUA(
QEL.this(function()
    received = (received or 0) + 1
    log(string.format("net test: received %d in %s, %d bytes\n", received, __rts__:GetName(), #(msg.s or "")))
end)
)LUA");
	app.Write("script/go.lua", "QEL.this(function() QEL.GetRuntimeState('slow'):Start() end)\n");
	app.Write("script/quit.lua", "QEL.this(function() log('net test: quit\\n') KelmGlobal.Exit(0) end)\n");
}

/** The engine of app running its server; waits until it listens. */
std::unique_ptr<KelmTest::ChildProcess> StartServer(const App& app, int port)
{
	KelmTest::ChildProcess::Environment env;
	// freed memory is given back at once, so that the process's size shows what it holds
	const char* asan = std::getenv("ASAN_OPTIONS");
	env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=0");
	auto kelm = std::make_unique<KelmTest::ChildProcess>(KELM_PROGRAM, app.Dir(), app.Args(), env);
	WaitFor([&] { return kelm->Poll() >= 0 || TcpPeer(port).Ok(); }, 60);
	return kelm;
}

int Quit(KelmTest::ChildProcess& kelm, int port)
{
	TcpPeer peer(port);
	peer.Send(WireMessage("script/quit.lua", ""));
	return kelm.WaitForExit(30);
}

std::string Compressed(const std::string& bytes)
{
	uLongf size = compressBound((uLong)bytes.size());
	std::string out(size, '\0');
	compress2((Bytef*)out.data(), &size, (const Bytef*)bytes.data(), (uLong)bytes.size(), 9);
	out.resize(size);
	return out;
}
} // namespace

// 40 compressed messages of 15 MB each to a state that does not run yet: what
// waits in its queue counts until it is processed, so the messages past the
// peer's part of the cap are refused and the engine stays small; what was
// queued is processed when the state starts.
TEST(QELNetProgram, QueuedMessagesCountAgainstTheCapUntilProcessed)
{
	const int port = FreePort(SOCK_STREAM);
	ASSERT_NE(port, 0);
	App app(ServerLoop(port, 0));
	WriteServerFiles(app);
	auto kelm = StartServer(app, port);
	ASSERT_TRUE(WaitFor([&] { return app.Log().find("net test: listening") != std::string::npos; }, 30)) << app.Log();
	const long before = StatusKB(kelm->Pid(), "VmRSS");

	const std::string body = Compressed("s=\"" + std::string(15 << 20, 'a') + "\",");
	const std::string one = "A (slow)script/recv.lua\n\n" + std::to_string(body.size()) + ">" + body;
	{
		TcpPeer flood(port);
		ASSERT_TRUE(flood.Ok());
		for (int i = 0; i < 40; ++i)
			ASSERT_TRUE(flood.Send(one)) << i;
	}
	// The messages past the peer's part of the cap are refused as they come;
	// once the peer has gone, the refusals not logged one by one are summed up.
	ASSERT_TRUE(WaitFor([&] { return app.Log().find("were not logged one by one") != std::string::npos; }, 60)) << app.Log();
	EXPECT_NE(app.Log().find("is refused: the messages of peers that wait hold as many bytes as they may"), std::string::npos);
	const long peak = StatusKB(kelm->Pid(), "VmHWM");
	if (kMemoryMeasurable)
	{
		EXPECT_LT(peak - before, 350L * 1024) << "the engine grew from " << before << " kB to " << peak << " kB";
	}

	// another peer is not starved by the first one's waiting messages
	{
		TcpPeer other(port);
		ASSERT_TRUE(other.Send(WireMessage("script/recv.lua", "s=\"" + std::string(3 << 20, 'b') + "\",")));
		EXPECT_TRUE(WaitFor([&] { return app.Log().find("in main, 3145728 bytes") != std::string::npos; }, 30)) << app.Log();
	}
	{
		TcpPeer go(port);
		go.Send(WireMessage("script/go.lua", ""));
	}
	EXPECT_TRUE(WaitFor([&] { return app.Log().find("in slow, 15728640 bytes") != std::string::npos; }, 30));
	const std::string log = app.Log();
	const int queued = CountOf(log, "in slow, 15728640 bytes");
	EXPECT_GE(queued, 1);
	EXPECT_LT(queued, 40);
	EXPECT_EQ(Quit(*kelm, port), 0) << app.Log();
}

// 1400 datagrams from as many loopback senders, each declaring a body of
// 60 MB: a sender holds only what has arrived, the routes stay bounded (the
// idlest go at once, with one line), and a TCP peer's 3 MB message is taken.
TEST(QELNetProgram, UdpSendersHoldOnlyWhatArrivedAndTheirRoutesAreBounded)
{
	const int port = FreePort(SOCK_STREAM);
	const int udpPort = FreePort(SOCK_DGRAM);
	ASSERT_NE(port, 0);
	ASSERT_NE(udpPort, 0);
	App app(ServerLoop(port, udpPort));
	WriteServerFiles(app);
	auto kelm = StartServer(app, port);
	ASSERT_TRUE(WaitFor([&] { return app.Log().find("QEL UDP server") != std::string::npos; }, 30)) << app.Log();
	for (int i = 0; i < 1400; ++i)
	{
		ASSERT_TRUE(SendDatagramFromNewPort(udpPort, "A script/recv.lua\n\n60000000:s=\"")) << i;
		if (i % 50 == 49)
			std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the socket's buffer keeps up
	}
	EXPECT_TRUE(WaitFor([&] { return app.Log().find("UDP routes of senders idle longest are closed") != std::string::npos; }, 30))
		<< app.Log();
	{
		TcpPeer peer(port);
		ASSERT_TRUE(peer.Send(WireMessage("script/recv.lua", "s=\"" + std::string(3 << 20, 'c') + "\",")));
		EXPECT_TRUE(WaitFor([&] { return app.Log().find("in main, 3145728 bytes") != std::string::npos; }, 30)) << app.Log();
	}
	EXPECT_EQ(app.Log().find("pass the memory cap"), std::string::npos) << app.Log();
	EXPECT_EQ(Quit(*kelm, port), 0) << app.Log();
}

// 5000 tiny messages to a file that is not public: the first few refusals are
// logged one by one, the rest in one line when the peer goes.
TEST(QELNetProgram, RefusedMessagesOfAPeerAreLoggedWithinABound)
{
	const int port = FreePort(SOCK_STREAM);
	ASSERT_NE(port, 0);
	App app(ServerLoop(port, 0));
	WriteServerFiles(app);
	auto kelm = StartServer(app, port);
	ASSERT_TRUE(WaitFor([&] { return app.Log().find("net test: listening") != std::string::npos; }, 30)) << app.Log();
	{
		std::string stream;
		for (int i = 0; i < 5000; ++i)
			stream += WireMessage("script/secret.lua", "x=1,");
		TcpPeer peer(port);
		ASSERT_TRUE(peer.Send(stream));
	}
	ASSERT_TRUE(WaitFor([&] { return app.Log().find("messages refused from") != std::string::npos; }, 30)) << app.Log();
	const std::string log = app.Log();
	EXPECT_EQ(CountOf(log, "error: QEL remote file access denied: script/secret.lua"), (int)QEL::QELRefusalLog::LinesPerWindow) << log;
	EXPECT_NE(log.find("warning: " + std::to_string(5000 - QEL::QELRefusalLog::LinesPerWindow) + " messages refused from ~"), std::string::npos) << log;
	EXPECT_LT(log.size(), 64u * 1024);
	EXPECT_EQ(Quit(*kelm, port), 0) << app.Log();
}

// Routing as a script meets it: an "http" address answers 0 and runs its
// callback in the main state with msgerror set; a network id of two
// backslashes and a host name goes by TCP even when UDP is asked for.
TEST(QELNetProgram, HttpAndHostNameAddressesRouteAsScriptsExpect)
{
	const int port = FreePort(SOCK_STREAM);
	ASSERT_NE(port, 0);
	const std::string p = std::to_string(port);
	App app(R"LUA(
QEL.this(function()
    if started then return end
    started = true
    QEL.AddPublicFile("script/recv.lua", 1)
    QEL.StartNetServer("127.0.0.1", ")LUA" + p + R"LUA(")
    QEL.AddQELRuntimeAddress({host = "127.0.0.1", port = ")LUA" + p + R"LUA(", nid = "\\\\localhost )LUA" + p + R"LUA("})
    QEL.RegisterWSCallBack("http://svc/x", "log('route test: callback msgerror ' .. tostring(msgerror) .. '\\n')")
    log("route test: http answers " .. QEL.activate("http://svc/x", {}) .. "\n")
    QEL.SetTimer(1, 0.02, "script/send.lua;")
end)
)LUA");
	// sent once the server listens
	app.Write("script/send.lua", R"LUA(
QEL.this(function()
    if not QEL.GetAttributeObject():GetField("IsServerStarted", false) then return end
    QEL.KillTimer(1)
    log("route test: host name answers " .. QEL.activate("\\\\localhost )LUA" + p + R"LUA(:script/recv.lua", {}, 0, 2, 0) .. "\n")
end)
)LUA");
	app.Write("script/recv.lua", "QEL.this(function() log('route test: received by tcp\\n') KelmGlobal.Exit(0) end)\n");
	KelmTest::ChildProcess kelm(KELM_PROGRAM, app.Dir(), app.Args());
	ASSERT_TRUE(kelm.Started());
	const int status = kelm.WaitForExit(30);
	const std::string log = app.Log();
	EXPECT_EQ(status, 0) << log;
	for (const char* line : {"route test: http answers 0\n", "route test: callback msgerror 1\n", "route test: host name answers 0\n",
			 "route test: received by tcp\n"})
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}
