// Input from peers on loopback against the real engine program: what waits
// in a state's queue counts against the memory cap of peers until it is
// processed, from the first byte of a message on; every connection and route
// of one host (address) shares that host's part of the cap and of each queue;
// UDP senders hold only what has arrived and their routes are bounded; the
// log lines a host causes are written within a bound and summed up; the UDP
// server serves the interface of the TCP server.
#include "QELProgramSupport.h"

#include "qel/net/QELNetCommon.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sched.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

using namespace QELProgramTest;

namespace
{
/** The engine with a TCP server on host and port (and a UDP server on
 * udpPort when not 0); "script/quit.lua" (public, id 9) ends it,
 * "script/recv.lua" (public, id 1) logs what arrived, "script/who.lua" (id 3)
 * the field who and "script/mark.lua" (id 4) the field m. A state "slow"
 * that nobody runs yet starts when "script/go.lua" (public, id 2) arrives. */
std::string ServerLoop(int port, int udpPort, const std::string& host = "127.0.0.1", const std::string& extra = "")
{
	return R"LUA(
local function activate()
    if started then return end
    started = true
    )LUA" + extra + R"LUA(
    QEL.CreateRuntimeState("slow", 0)
    QEL.AddPublicFile("script/recv.lua", 1)
    QEL.AddPublicFile("script/go.lua", 2)
    QEL.AddPublicFile("script/who.lua", 3)
    QEL.AddPublicFile("script/mark.lua", 4)
    QEL.AddPublicFile("script/quit.lua", 9)
    QEL.StartNetServer(")LUA" + host + R"LUA(", ")LUA" + std::to_string(port) + R"LUA(")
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
	app.Write("script/who.lua", "QEL.this(function() log('net test: from ' .. tostring(msg.who) .. ' in ' .. __rts__:GetName() .. '\\n') end)\n");
	app.Write("script/mark.lua", "QEL.this(function() log('net test: mark ' .. tostring(msg.m) .. '\\n') end)\n");
	app.Write("script/quit.lua", "QEL.this(function() log('net test: quit\\n') KelmGlobal.Exit(0) end)\n");
}

std::string Compressed(const std::string& bytes)
{
	uLongf size = compressBound((uLong)bytes.size());
	std::string out(size, '\0');
	compress2((Bytef*)out.data(), &size, (const Bytef*)bytes.data(), (uLong)bytes.size(), 9);
	out.resize(size);
	return out;
}

/** Writes an application whose TCP server listens on port (and, when
 * udpPort is not 0, whose UDP server is bound to udpPort). */
using AppWriter = std::function<void(App& app, int port, int udpPort)>;

/** ServerLoop with the server files. */
void WriteServerApp(App& app, int port, int udpPort)
{
	app.Write("script/main_loop.lua", ServerLoop(port, udpPort));
	WriteServerFiles(app);
}

/** The engine of an application write makes (by default ServerLoop's), its
 * TCP server (and, with udp, its UDP server) on a port of its own, started
 * again on other ports until its servers listen (see ListeningEngine). With
 * udp, the application logs "net test: listening" after it started the UDP
 * server. Freed memory is given back at once, so that the process's size
 * shows what it holds. */
struct Engine : ListeningEngine
{
	explicit Engine(bool withUdp = false, const AppWriter& write = WriteServerApp, const KelmTest::ChildProcess::Preparation& prepare = {})
	{
		const KelmTest::ChildProcess::Environment env = MemoryMeasuringEnvironment();
		Start(
			[&](App& app, int port) {
				udp = withUdp ? FreePort(SOCK_DGRAM) : 0;
				write(app, port, udp);
			},
			withUdp ? "net test: listening" : "", env, prepare);
	}
	/** Waits until the log holds the mark m (sent by a peer after what it flooded). */
	bool Marked(const std::string& m) const { return LogHas("net test: mark " + m + "\n", 60); }
	/** From host, a message whose field s has bytes bytes: true once the main state has it. */
	bool Delivers(const char* host, int bytes) const
	{
		TcpPeer peer(port, host);
		return peer.Send(WireMessage("script/recv.lua", "s=\"" + std::string((std::size_t)bytes, 'd') + "\",")) &&
			LogHas("in main, " + std::to_string(bytes) + " bytes");
	}
	int Quit() { return ListeningEngine::Quit("script/quit.lua"); }

	/** The UDP server's port, 0 without one. */
	int udp = 0;
};
} // namespace

// 40 compressed messages of 15 MB each to a state that does not run yet: what
// waits in its queue counts until it is processed, so the messages past the
// peer's part of the cap are refused and the engine stays small; what was
// queued is processed when the state starts.
TEST(QELNetProgram, QueuedMessagesCountAgainstTheCapUntilProcessed)
{
	Engine e;
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const long before = StatusKB(e.kelm->Pid(), "VmRSS");

	const std::string body = Compressed("s=\"" + std::string(15 << 20, 'a') + "\",");
	const std::string one = "A (slow)script/recv.lua\n\n" + std::to_string(body.size()) + ">" + body;
	{
		TcpPeer flood(e.port);
		ASSERT_TRUE(flood.Ok());
		for (int i = 0; i < 40; ++i)
			ASSERT_TRUE(flood.Send(one)) << i;
	}
	// The messages past the peer's part of the cap are refused as they come;
	// once the peer has gone, the refusals not logged one by one are summed up.
	ASSERT_TRUE(e.LogHas("were not logged one by one", 60)) << e.app.Log();
	EXPECT_NE(e.app.Log().find("is refused: the messages of peers that wait hold as many bytes as they may"), std::string::npos);
	const long peak = StatusKB(e.kelm->Pid(), "VmHWM");
	if (kMemoryMeasurable)
	{
		EXPECT_LT(peak - before, 350L * 1024) << "the engine grew from " << before << " kB to " << peak << " kB";
	}

	// another host is not starved by the first one's waiting messages
	EXPECT_TRUE(e.Delivers("127.0.0.2", 3 << 20)) << e.app.Log();
	{
		TcpPeer go(e.port);
		go.Send(WireMessage("script/go.lua", ""));
	}
	EXPECT_TRUE(e.LogHas("in slow, 15728640 bytes"));
	const std::string log = e.app.Log();
	const int queued = CountOf(log, "in slow, 15728640 bytes");
	EXPECT_GE(queued, 1);
	EXPECT_LT(queued, 40);
	EXPECT_EQ(e.Quit(), 0) << e.app.Log();
}

// 1400 datagrams from as many loopback senders, each declaring a body of
// 60 MB: a sender holds only what has arrived, the routes stay bounded (the
// idlest go at once, with one line), and a TCP peer's 3 MB message is taken.
TEST(QELNetProgram, UdpSendersHoldOnlyWhatArrivedAndTheirRoutesAreBounded)
{
	Engine e(true);
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const int udpPort = e.udp;
	for (int i = 0; i < 1400; ++i)
	{
		ASSERT_TRUE(SendDatagramFromNewPort(udpPort, "A script/recv.lua\n\n60000000:s=\"")) << i;
		if (i % 50 == 49)
			std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the socket's buffer keeps up
	}
	EXPECT_TRUE(e.LogHas("UDP routes of senders idle longest are closed")) << e.app.Log();
	EXPECT_TRUE(e.Delivers("127.0.0.1", 3 << 20)) << e.app.Log();
	EXPECT_EQ(e.app.Log().find("pass the memory cap"), std::string::npos) << e.app.Log();
	EXPECT_EQ(e.Quit(), 0) << e.app.Log();
}

// 5000 tiny messages to a file that is not public: the first few refusals are
// logged one by one, the rest in one line when the peer goes.
TEST(QELNetProgram, RefusedMessagesOfAPeerAreLoggedWithinABound)
{
	Engine e;
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	{
		std::string stream;
		for (int i = 0; i < 5000; ++i)
			stream += WireMessage("script/secret.lua", "x=1,");
		TcpPeer peer(e.port);
		ASSERT_TRUE(peer.Send(stream));
	}
	ASSERT_TRUE(e.LogHas("messages refused from")) << e.app.Log();
	const std::string log = e.app.Log();
	EXPECT_EQ(CountOf(log, "error: QEL remote file access denied: script/secret.lua"), (int)QEL::QELRefusalLog::LinesPerWindow) << log;
	EXPECT_NE(log.find("warning: " + std::to_string(5000 - QEL::QELRefusalLog::LinesPerWindow) + " messages refused from 127.0.0.1 "), std::string::npos) << log;
	EXPECT_LT(log.size(), 64u * 1024);
	EXPECT_EQ(e.Quit(), 0) << e.app.Log();
}

// Routing as a script meets it: an "http" address answers 0 and runs its
// callback in the main state with msgerror set; a network id of two
// backslashes and a host name goes by TCP even when UDP is asked for.
TEST(QELNetProgram, HttpAndHostNameAddressesRouteAsScriptsExpect)
{
	Engine e(false, [](App& app, int port, int) {
		const std::string p = std::to_string(port);
		app.Write("script/main_loop.lua", R"LUA(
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
	});
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const int status = e.kelm->WaitForExit(30);
	const std::string log = e.app.Log();
	EXPECT_EQ(status, 0) << log;
	for (const char* line : {"route test: http answers 0\n", "route test: callback msgerror 1\n", "route test: host name answers 0\n",
			 "route test: received by tcp\n"})
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

namespace
{
/** The peers' cap and one host's part of it, in kB. */
constexpr long kCapKB = 256L * 1024;
constexpr long kHostShareKB = 128L * 1024;

std::string Mark(const std::string& m) { return WireMessage("script/mark.lua", "m=\"" + m + "\","); }
} // namespace

// Connections from one host that send a first line and header lines as long
// as a line may be, and never the empty line that ends them: what the
// headers take counts against the host's part of the cap from their first
// byte, so the connections past it are cut, the engine stays under the cap
// and another host's 3 MB message is delivered.
TEST(QELNetProgram, HeaderLinesCountAgainstTheCapFromTheFirstByte)
{
	Engine e;
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const long before = StatusKB(e.kelm->Pid(), "VmRSS");

	// 255 headers of a 64 KB name and a 64 KB value each: 33 MB a connection
	std::string head = "A script/recv.lua\n";
	for (int i = 0; i < 255; ++i)
		head += "h" + std::to_string(100 + i) + std::string(65531, 'n') + ":" + std::string(65535, 'v') + "\n";
	// Ten connections hold more than the whole cap without the bound; under
	// TSan, whose engine's memory says nothing, five show the delivery.
	const int connections = kMemoryMeasurable ? 10 : 5;
	std::vector<std::unique_ptr<TcpPeer>> peers;
	for (int i = 0; i < connections; ++i)
	{
		peers.push_back(std::make_unique<TcpPeer>(e.port));
		ASSERT_TRUE(peers.back()->Ok()) << i;
		peers.back()->Send(head); // fails for the connections the engine cuts
	}
	EXPECT_TRUE(e.Delivers("127.0.0.2", 3 << 20)) << e.app.Log();
	const long peak = StatusKB(e.kelm->Pid(), "VmHWM");
	if (kMemoryMeasurable)
	{
		EXPECT_LT(peak - before, kCapKB) << "the engine grew from " << before << " kB to " << peak << " kB";
	}
	EXPECT_NE(e.app.Log().find("pass the memory cap"), std::string::npos);
	EXPECT_EQ(e.Quit(), 0) << e.app.Log();
}

// 200 connections from four hosts (50 each, within a host's connections)
// that each declare a 64 MB body and send its first ten bytes: a declared
// length holds only what has arrived, so none of them is cut and another
// host's 1 MB and 3 MB messages are delivered.
TEST(QELNetProgram, ADeclaredBodyHoldsOnlyWhatHasArrived)
{
	Engine e;
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	std::vector<std::unique_ptr<TcpPeer>> peers;
	for (int i = 0; i < 200; ++i)
	{
		static const char* const hosts[] = {"127.0.0.1", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
		peers.push_back(std::make_unique<TcpPeer>(e.port, hosts[i % 4]));
		ASSERT_TRUE(peers.back()->Send("A script/recv.lua\n\n67108864:s=\"xxxxxxxxxx")) << i;
	}
	// read after the others' bytes were
	{
		TcpPeer last(e.port);
		ASSERT_TRUE(last.Send(Mark("declared")));
		ASSERT_TRUE(e.Marked("declared")) << e.app.Log();
	}
	EXPECT_TRUE(e.Delivers("127.0.0.2", 1 << 20)) << e.app.Log();
	EXPECT_TRUE(e.Delivers("127.0.0.2", 3 << 20)) << e.app.Log();
	EXPECT_EQ(e.app.Log().find("pass the memory cap"), std::string::npos) << e.app.Log();
	EXPECT_EQ(e.Quit(), 0) << e.app.Log();
}

// 16 connections from one host, each with two compressed 15 MB messages to a
// state that does not run yet: together they hold no more than the host's
// part of the cap (8 of the messages), and another host's 3 MB message is
// delivered.
TEST(QELNetProgram, TheConnectionsOfOneHostShareItsPartOfTheCap)
{
	Engine e;
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const long before = StatusKB(e.kelm->Pid(), "VmRSS");
	const std::string body = Compressed("s=\"" + std::string(15 << 20, 'a') + "\",");
	const std::string one = "A (slow)script/recv.lua\n\n" + std::to_string(body.size()) + ">" + body;
	std::vector<std::unique_ptr<TcpPeer>> peers;
	for (int i = 0; i < 16; ++i)
	{
		peers.push_back(std::make_unique<TcpPeer>(e.port));
		peers.back()->Send(one + one + Mark(std::to_string(i)));
	}
	// each connection was cut for a message past the host's part, or its
	// messages are in
	for (int i = 0; i < 16; ++i)
		ASSERT_TRUE(WaitFor([&] { return peers[i]->ClosedNow() || e.app.Log().find("net test: mark " + std::to_string(i) + "\n") != std::string::npos; }, 60))
			<< i << "\n" << e.app.Log();
	if (kMemoryMeasurable)
	{
		const long peak = StatusKB(e.kelm->Pid(), "VmHWM");
		EXPECT_LT(peak - before, kHostShareKB + 64L * 1024) << "the engine grew from " << before << " kB to " << peak << " kB";
	}
	EXPECT_TRUE(e.Delivers("127.0.0.2", 3 << 20)) << e.app.Log();
	{
		TcpPeer go(e.port, "127.0.0.2");
		ASSERT_TRUE(go.Send(WireMessage("script/go.lua", "")));
	}
	ASSERT_TRUE(e.LogHas("in slow, 15728640 bytes")) << e.app.Log();
	EXPECT_EQ(e.Quit(), 0) << e.app.Log();
	const int queued = CountOf(e.app.Log(), "in slow, 15728640 bytes");
	EXPECT_LE(queued, (int)(kHostShareKB / (15 * 1024))) << e.app.Log();
}

// One host's single write of 20,000 small messages to a state that does not
// run yet fills only its part of that state's queue, and its connection is
// held back there (it is read no further): another host's message is queued
// and arrives once the state runs, and then every one of the flood's
// messages arrives too, none dropped.
TEST(QELNetProgram, OneHostsFloodIsHeldBackAndLeavesOtherHostsTheirPartOfTheQueue)
{
	Engine e;
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	std::string flood;
	for (int i = 0; i < 20000; ++i)
		flood += WireMessage("(slow)script/who.lua", "who=\"a" + std::to_string(i) + "\",");
	TcpPeer a(e.port);
	ASSERT_TRUE(a.Send(flood));
	TcpPeer b(e.port, "127.0.0.2");
	ASSERT_TRUE(b.Send(WireMessage("(slow)script/who.lua", "who=\"b\",") + WireMessage("script/go.lua", "")));
	EXPECT_TRUE(e.LogHas("net test: from b in slow\n")) << e.app.Log();
	EXPECT_TRUE(e.LogHas("net test: from a19999 in slow\n", 120)) << e.app.Log().substr(0, 8192);
	EXPECT_EQ(e.Quit(), 0);
	const std::string log = e.app.Log();
	EXPECT_EQ(CountOf(log, "net test: from a"), 20000);
	EXPECT_EQ(log.find("QEL_QueueIsFull"), std::string::npos);
}

// A burst of 1,000 messages in one write to the running main state, whose
// queue holds 500 (its peer's host half of that): the connection is held
// back while its part of the queue is full and resumed as it drains, so
// every message arrives.
TEST(QELNetProgram, ABurstToTheRunningMainStateIsHeldBackNotDropped)
{
	Engine e;
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	std::string burst;
	for (int i = 0; i < 1000; ++i)
		burst += WireMessage("script/recv.lua", "s=\"" + std::to_string(i) + "\",");
	TcpPeer peer(e.port, "127.0.0.61");
	ASSERT_TRUE(peer.Send(burst + Mark("burst")));
	ASSERT_TRUE(e.Marked("burst")) << e.app.Log().substr(0, 8192);
	const std::string log = e.app.Log();
	EXPECT_NE(log.find("net test: received 1000 in main"), std::string::npos);
	EXPECT_EQ(log.find("QEL_QueueIsFull"), std::string::npos);
	EXPECT_EQ(e.Quit(), 0);
}

// Floods of what makes the engine write a log line, each from a host of its
// own: a network command per message (over TCP and in datagrams), a bad
// datagram from a fresh port each, a new connection with one refused message
// each. Every case adds at most a few kB to the log; what was not written one
// by one is summed up.
TEST(QELNetProgram, TheLogLinesAHostCausesAreBounded)
{
	Engine e(true);
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const int udpPort = e.udp;
	auto command = [](int i) {
		const std::string body = "data=\"" + std::to_string(i) + "\"";
		return "qel ping\n\n" + std::to_string(body.size()) + ":" + body;
	};
	// a mark in a datagram goes until one arrives: datagrams may be dropped
	auto markByDatagram = [&](const char* host, const std::string& m) {
		return WaitFor([&] {
			SendDatagramFromNewPort(udpPort, Mark(m), host);
			return e.app.Log().find("net test: mark " + m + "\n") != std::string::npos;
		}, 60);
	};
	struct Case
	{
		const char* name;
		const char* host;
		std::function<bool()> flood; // true once the engine has read it all
	};
	const Case cases[] = {
		{"20,000 network commands on one connection", "127.0.0.11", [&] {
			std::string stream;
			for (int i = 0; i < 20000; ++i)
				stream += command(i);
			TcpPeer peer(e.port, "127.0.0.11");
			return peer.Send(stream + Mark("commands")) && e.Marked("commands");
		}},
		{"20,000 network commands in datagrams from one port", "127.0.0.12", [&] {
			UdpPeer peer("127.0.0.12");
			std::string datagram;
			for (int i = 0; i < 20000; ++i)
			{
				datagram += command(i);
				if (datagram.size() > 8000 || i == 19999)
				{
					if (!peer.Send(udpPort, datagram))
						return false;
					datagram.clear();
					std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the socket's buffer keeps up
				}
			}
			return markByDatagram("127.0.0.12", "datagrams");
		}},
		{"20,000 bad datagrams, each from a fresh port", "127.0.0.13", [&] {
			for (int i = 0; i < 20000; ++i)
			{
				if (!SendDatagramFromNewPort(udpPort, std::string(1, '\0'), "127.0.0.13"))
					return false;
				if (i % 100 == 99)
					std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
			return markByDatagram("127.0.0.13", "bad datagrams");
		}},
		{"2,000 connections with one refused message each", "127.0.0.14", [&] {
			for (int i = 0; i < 2000; ++i)
			{
				TcpPeer peer(e.port, "127.0.0.14");
				if (!peer.Send(WireMessage("script/secret.lua", "x=1,")))
					return false;
			}
			TcpPeer last(e.port, "127.0.0.14");
			return last.Send(Mark("connections")) && e.Marked("connections");
		}},
	};
	for (const Case& c : cases)
	{
		const std::size_t before = e.app.Log().size();
		ASSERT_TRUE(c.flood()) << c.name << "\n" << e.app.Log().substr(before, 4096);
		const std::size_t added = e.app.Log().size() - before;
		EXPECT_LT(added, 8u * 1024) << c.name << "\n" << e.app.Log().substr(before, 16384);
	}
	EXPECT_EQ(e.Quit(), 0) << e.app.Log();
	// at the end at the latest, each host's lines not written are summed up
	const std::string log = e.app.Log();
	for (const Case& c : cases)
		EXPECT_NE(log.find(std::string(" about ") + c.host + " were not written one by one\n"), std::string::npos) << c.name << "\n" << log.substr(log.size() > 8192 ? log.size() - 8192 : 0);
	EXPECT_NE(log.find("messages refused from 127.0.0.14 were not logged one by one\n"), std::string::npos);
}

// Without a host of its own the UDP server serves the interface the TCP
// server was given: the socket the engine binds is on that address.
TEST(QELNetProgram, TheUdpServerBindsTheAddressTheTcpServerWasGiven)
{
	struct Case { const char* tcpHost; const char* udpAddress; }; // as /proc/net/udp writes it
	for (const Case c : {Case{"127.0.0.1", "0100007F"}, Case{"localhost", "0100007F"}, Case{"0.0.0.0", "00000000"}})
	{
		Engine e(true, [&](App& app, int port, int udpPort) {
			app.Write("script/main_loop.lua", ServerLoop(port, udpPort, c.tcpHost));
			WriteServerFiles(app);
		});
		ASSERT_TRUE(e.Ready()) << c.tcpHost << "\n" << e.app.Log();
		const int udpPort = e.udp;
		const App& app = e.app;
		char port4[8];
		std::snprintf(port4, sizeof(port4), ":%04X", udpPort);
		std::string local;
		ASSERT_TRUE(WaitFor([&] {
			std::ifstream in("/proc/net/udp");
			std::string line;
			while (std::getline(in, line))
			{
				std::istringstream fields(line);
				std::string slot, address;
				fields >> slot >> address;
				if (address.size() > 5 && address.compare(address.size() - 5, 5, port4) == 0)
				{
					local = address.substr(0, address.size() - 5);
					return true;
				}
			}
			return false;
		}, 30)) << c.tcpHost << "\n" << app.Log();
		EXPECT_EQ(local, c.udpAddress) << c.tcpHost << "\n" << app.Log();
		// it ends by a datagram: a TCP server on "localhost" may listen on IPv6
		UdpPeer peer;
		ASSERT_TRUE(WaitFor([&] { peer.Send(udpPort, WireMessage("script/quit.lua", "")); return e.kelm->Poll() >= 0; }, 30));
		EXPECT_EQ(e.kelm->Poll(), 0) << app.Log();
	}
}

namespace
{
/** A loopback TCP peer of either family that can end its sending side and
 * read what the engine writes. */
class StreamPeer
{
public:
	/** From host (an address of 127/8, or an IPv6 address of this machine) to port on to. */
	StreamPeer(int port, const char* host, const char* to = "127.0.0.1")
	{
		const bool v6 = std::strchr(to, ':') != nullptr;
		m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
		timeval tv{5, 0};
		::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
		int one = 1;
		::setsockopt(m_fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof(one));
		if (v6)
		{
			sockaddr_in6 self{}, a{};
			self.sin6_family = a.sin6_family = AF_INET6;
			::inet_pton(AF_INET6, host, &self.sin6_addr);
			::inet_pton(AF_INET6, to, &a.sin6_addr);
			a.sin6_port = htons((uint16_t)port);
			m_ok = ::bind(m_fd, (const sockaddr*)&self, sizeof(self)) == 0 && ::connect(m_fd, (const sockaddr*)&a, sizeof(a)) == 0;
		}
		else
		{
			const sockaddr_in self = Loopback(0, host);
			const sockaddr_in a = Loopback(port, to);
			m_ok = ::bind(m_fd, (const sockaddr*)&self, sizeof(self)) == 0 && ::connect(m_fd, (const sockaddr*)&a, sizeof(a)) == 0;
		}
	}
	~StreamPeer()
	{
		if (m_fd >= 0)
			::close(m_fd);
	}
	StreamPeer(const StreamPeer&) = delete;
	StreamPeer& operator=(const StreamPeer&) = delete;
	bool Ok() const { return m_ok; }
	bool Send(const std::string& bytes)
	{
		for (std::size_t off = 0; off < bytes.size();)
		{
			const ssize_t n = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
			if (n <= 0)
				return false;
			off += (std::size_t)n;
		}
		return true;
	}
	void EndSending() { ::shutdown(m_fd, SHUT_WR); }
	/** What the engine writes until it closes the connection (or seconds pass). */
	std::string ReadToEnd(double seconds)
	{
		std::string got;
		const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		char buf[65536];
		while (std::chrono::steady_clock::now() < end)
		{
			const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
			if (n > 0)
				got.append(buf, (std::size_t)n);
			else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
				break;
		}
		return got;
	}
	/** True when the engine has closed (or reset) the connection by now. */
	bool ClosedNow()
	{
		char buf[4096];
		for (;;)
		{
			const ssize_t n = ::recv(m_fd, buf, sizeof(buf), MSG_DONTWAIT);
			if (n == 0)
				return true;
			if (n < 0)
				return errno != EAGAIN && errno != EWOULDBLOCK;
		}
	}

private:
	int m_fd = -1;
	bool m_ok = false;
};

/** ServerLoop whose HTTP handler (public id -10) answers "/big" with
 * 128 KB and any other URL with "reply to <url>", and whose
 * "script/answer.lua" (public, id 5) writes "answer <m>" back raw. */
void WriteHttpApp(App& app, int port, int udpPort)
{
	app.Write("script/main_loop.lua", ServerLoop(port, udpPort, "127.0.0.1",
		"QEL.AddPublicFile('script/http.lua', -10) QEL.AddPublicFile('script/answer.lua', 5)"));
	WriteServerFiles(app);
	app.Write("script/http.lua", R"LUA(
QEL.this(function()
    big = big or string.rep("r", 131072)
    local body = msg.url == "/big" and big or ("reply to " .. msg.url)
    QEL.activate(msg.tid .. ":http", "HTTP/1.1 200 OK\r\nContent-Length: " .. #body .. "\r\n\r\n" .. body)
end)
)LUA");
	app.Write("script/answer.lua", "QEL.this(function() QEL.activate(msg.tid .. ':http', 'answer ' .. tostring(msg.m) .. '\\n') end)\n");
}

/** Descriptors the process pid has open. */
int OpenDescriptors(pid_t pid)
{
	std::error_code ec;
	int n = 0;
	for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
		 !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
		++n;
	return n;
}
} // namespace

// 1,000 connections from one host, each sending one 8 KB message: the host
// has 64 open at most, the rest are closed as they come with a line within
// the host's bound, the engine stays small and another host is answered.
TEST(QELNetProgram, OneHostsConnectionsAreBoundedAndHoldLittle)
{
	Engine e;
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const long before = StatusKB(e.kelm->Pid(), "VmRSS");
	const std::string message = WireMessage("script/recv.lua", "s=\"" + std::string(8192, 'c') + "\",");
	std::vector<std::unique_ptr<StreamPeer>> peers;
	for (int i = 0; i < 1000; ++i)
	{
		peers.push_back(std::make_unique<StreamPeer>(e.port, "127.0.0.21"));
		ASSERT_TRUE(peers.back()->Ok()) << i;
		peers.back()->Send(message); // fails for the connections the engine closed
	}
	{
		StreamPeer other(e.port, "127.0.0.22");
		ASSERT_TRUE(other.Send(Mark("connections")));
		ASSERT_TRUE(e.Marked("connections")) << e.app.Log().substr(0, 8192);
	}
	const long peak = StatusKB(e.kelm->Pid(), "VmHWM");
	std::printf("1,000 connections of one host: the engine grew from %ld kB to %ld kB\n", before, peak);
	int closed = 0;
	ASSERT_TRUE(WaitFor([&] {
		closed = 0;
		for (auto& p : peers)
			closed += p->ClosedNow() ? 1 : 0;
		return closed >= 1000 - 64;
	}, 30)) << closed;
	EXPECT_EQ(closed, 1000 - 64);
	if (kMemoryMeasurable)
	{
		EXPECT_LT(peak - before, 24L * 1024) << "the engine grew from " << before << " kB to " << peak << " kB";
	}
	const std::string log = e.app.Log();
	const int lines = CountOf(log, "warning: connection from 127.0.0.21 is refused: the host has as many connections open as it may");
	EXPECT_GE(lines, 1);
	EXPECT_LE(lines, (int)QEL::QELRefusalLog::LinesPerWindow);
	EXPECT_EQ(e.Quit(), 0);
}

// A peer that sends 2,000 HTTP requests for 128 KB each and reads nothing:
// once more than the bound of replies (8 MB) waits for it, its connection
// is closed with one line, and the engine stays small.
TEST(QELNetProgram, APeerThatReadsNoneOfItsRepliesIsCutAtItsBound)
{
	Engine e(false, WriteHttpApp);
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const long before = StatusKB(e.kelm->Pid(), "VmRSS");
	std::string requests;
	for (int i = 0; i < 2000; ++i)
		requests += "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";
	StreamPeer peer(e.port, "127.0.0.31");
	ASSERT_TRUE(peer.Send(requests));
	const bool cut = e.LogHas("bytes wait to be written to it, more than it or its host may hold", 60);
	const long peak = StatusKB(e.kelm->Pid(), "VmHWM");
	std::printf("2,000 unread replies of 128 KB: the engine grew from %ld kB to %ld kB\n", before, peak);
	ASSERT_TRUE(cut) << e.app.Log().substr(0, 8192);
	if (kMemoryMeasurable)
	{
		EXPECT_LT(peak - before, 64L * 1024) << "the engine grew from " << before << " kB to " << peak << " kB";
	}
	EXPECT_TRUE(WaitFor([&] { return !peer.ReadToEnd(1).empty() || peer.ClosedNow(); }, 30));
	EXPECT_EQ(CountOf(e.app.Log(), "more than it or its host may hold"), 1);
	EXPECT_TRUE(e.Delivers("127.0.0.32", 1 << 20)) << e.app.Log().substr(0, 8192);
	EXPECT_EQ(e.Quit(), 0);
}

// A peer that sends a complete request and then ends its sending side (as
// socat does) still gets its reply: the connection stays until it is
// written.
TEST(QELNetProgram, AHalfClosedConnectionGetsItsReplies)
{
	Engine e(false, WriteHttpApp);
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	struct Case
	{
		const char* name;
		std::string request;
		const char* reply;
	};
	const Case cases[] = {
		{"an HTTP request", "GET /half HTTP/1.1\r\nHost: x\r\n\r\n", "reply to /half"},
		{"a QEL activation answered raw", WireMessage("script/answer.lua", "m=\"half\","), "answer half\n"},
	};
	for (const Case& c : cases)
	{
		StreamPeer peer(e.port, "127.0.0.33");
		ASSERT_TRUE(peer.Send(c.request)) << c.name;
		peer.EndSending();
		const std::string got = peer.ReadToEnd(20);
		EXPECT_NE(got.find(c.reply), std::string::npos) << c.name << ": " << got << "\n" << e.app.Log().substr(0, 8192);
	}
	EXPECT_EQ(e.Quit(), 0);
}

// One 60 MB POST of NUL bytes: its raw bytes count as they arrive, and its
// escaped form (four bytes each) is counted before it is made: it is refused
// instead of taking half a gigabyte, and another host is served.
TEST(QELNetProgram, ALargePostIsCountedBeforeItIsEscaped)
{
	Engine e(false, WriteHttpApp);
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const long before = StatusKB(e.kelm->Pid(), "VmRSS");
	const std::size_t size = 60u << 20;
	{
		StreamPeer peer(e.port, "127.0.0.34");
		ASSERT_TRUE(peer.Send("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n"));
		ASSERT_TRUE(peer.Send(std::string(size, '\0')));
		ASSERT_TRUE(e.LogHas("is refused: the messages of peers that wait hold as many bytes as they may", 60)) << e.app.Log().substr(0, 8192);
	}
	const long peak = StatusKB(e.kelm->Pid(), "VmHWM");
	std::printf("a 60 MB POST of NUL bytes: the engine grew from %ld kB to %ld kB\n", before, peak);
	if (kMemoryMeasurable)
	{
		EXPECT_LT(peak - before, 200L * 1024) << "the engine grew from " << before << " kB to " << peak << " kB";
	}
	EXPECT_EQ(e.app.Log().find("reply to /upload"), std::string::npos);
	EXPECT_TRUE(e.Delivers("127.0.0.35", 3 << 20)) << e.app.Log().substr(0, 8192);
	EXPECT_EQ(e.Quit(), 0);
}

// Two hosts that each send compressed messages of 1 MB and then of 256 KB to
// a state that does not run yet, until their part of the cap refuses more:
// together they leave the part of the cap kept for hosts that hold little,
// so a third host's 1 MB and 3 MB messages are delivered.
TEST(QELNetProgram, TwoHostsCannotDenyAThirdAFewMegabytes)
{
	Engine e;
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const long before = StatusKB(e.kelm->Pid(), "VmRSS");
	auto message = [](int bytes) {
		const std::string body = Compressed("s=\"" + std::string((std::size_t)bytes, 'a') + "\",");
		return "A (slow)script/recv.lua\n\n" + std::to_string(body.size()) + ">" + body;
	};
	std::string flood;
	for (int i = 0; i < 80; ++i)
		flood += message(1 << 20);
	for (int i = 0; i < 80; ++i)
		flood += message(256 << 10);
	for (const char* host : {"127.0.0.51", "127.0.0.52"})
	{
		StreamPeer peer(e.port, host);
		peer.Send(flood + Mark(host)); // fails if the engine cuts the connection
		ASSERT_TRUE(WaitFor([&] { return peer.ClosedNow() || e.app.Log().find(std::string("net test: mark ") + host) != std::string::npos; }, 60))
			<< host << "\n" << e.app.Log().substr(0, 8192);
	}
	EXPECT_TRUE(e.Delivers("127.0.0.53", 1 << 20)) << e.app.Log().substr(0, 8192);
	EXPECT_TRUE(e.Delivers("127.0.0.53", 3 << 20)) << e.app.Log().substr(0, 8192);
	const long peak = StatusKB(e.kelm->Pid(), "VmHWM");
	std::printf("two hosts at their share and a third host's 3 MB: the engine grew from %ld kB to %ld kB\n", before, peak);
	if (kMemoryMeasurable)
	{
		EXPECT_LT(peak - before, kCapKB + 64L * 1024) << "the engine grew from " << before << " kB to " << peak << " kB";
	}
	EXPECT_EQ(e.Quit(), 0);
}

// An engine with 256 descriptors. One host opening 300 connections has 64 of
// them; other hosts are still answered. Five more hosts of 64 connections
// each would take the rest: the engine stops accepting before its last
// descriptors go, writes its accept lines within a bound, and accepts again
// once connections close.
TEST(QELNetProgram, DescriptorsAreKeptForTheEngineAndForOtherHosts)
{
	constexpr int kLimit = 256;
	Engine e(false, WriteServerApp, [] {
		rlimit r{kLimit, kLimit};
		::setrlimit(RLIMIT_NOFILE, &r);
	});
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	std::vector<std::unique_ptr<StreamPeer>> flood;
	for (int i = 0; i < 300; ++i)
		flood.push_back(std::make_unique<StreamPeer>(e.port, "127.0.0.41"));
	{
		StreamPeer other(e.port, "127.0.0.42");
		ASSERT_TRUE(other.Send(Mark("one host")));
		ASSERT_TRUE(e.Marked("one host")) << e.app.Log().substr(0, 8192);
	}
	std::vector<std::unique_ptr<StreamPeer>> many[5];
	for (int h = 0; h < 5; ++h)
	{
		const std::string host = "127.0.0." + std::to_string(43 + h);
		for (int i = 0; i < 64; ++i)
			many[h].push_back(std::make_unique<StreamPeer>(e.port, host.c_str()));
	}
	// the engine takes what it may, and no more
	ASSERT_TRUE(e.LogHas("accepts no connection for now", 30)) << e.app.Log().substr(0, 8192);
	EXPECT_LE(OpenDescriptors(e.kelm->Pid()), kLimit - 24);
	StreamPeer late(e.port, "127.0.0.48");
	ASSERT_TRUE(late.Send(Mark("late")));
	// connections close: the late host is answered
	flood.clear();
	many[0].clear();
	many[1].clear();
	EXPECT_TRUE(e.Marked("late")) << e.app.Log().substr(0, 8192);
	const std::string log = e.app.Log();
	EXPECT_LT(CountOf(log, "CQELNetServer"), 2 * (int)QEL::QELRefusalLog::LinesPerWindow + 4) << log.substr(0, 8192);
	EXPECT_EQ(log.find("Too many open files"), std::string::npos) << log.substr(0, 8192);
	EXPECT_EQ(e.Quit(), 0);
}

namespace
{
/** The CPU time (user and system, all threads) the process pid has used, in seconds. */
double CpuSeconds(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// the fields after the command name, which is in parentheses
	std::istringstream fields(stat.substr(stat.rfind(')') + 2));
	std::string field;
	long long ticks = 0;
	for (int i = 3; fields >> field; ++i)
	{
		if (i == 14 || i == 15)
			ticks += std::stoll(field);
		if (i == 15)
			break;
	}
	return (double)ticks / (double)::sysconf(_SC_CLK_TCK);
}

/** The descriptor limit of this process raised to the hard limit: the limit then. */
rlim_t RaiseDescriptorLimit()
{
	rlimit r{};
	::getrlimit(RLIMIT_NOFILE, &r);
	r.rlim_cur = r.rlim_max;
	::setrlimit(RLIMIT_NOFILE, &r);
	return r.rlim_cur;
}

/** The i-th of many loopback addresses of 127.<net>/16. */
std::string ManyHostsAddress(int net, int i) { return "127." + std::to_string(net) + "." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250); }

/** ServerLoop whose peers' cap (and, with queue, the queue of the state
 * "slow") is lowered by the runtime's settings. */
AppWriter CappedServerApp(int peerCap, int slowQueue = 0)
{
	return [peerCap, slowQueue](App& app, int port, int udpPort) {
		std::string extra = "QEL.GetAttributeObject():SetField('MaxPeerBufferedBytes', " + std::to_string(peerCap) + ")";
		if (slowQueue > 0)
			extra += " QEL.CreateRuntimeState('slow', 0):SetMsgQueueSize(" + std::to_string(slowQueue) + ")";
		app.Write("script/main_loop.lua", ServerLoop(port, udpPort, "127.0.0.1", extra));
		WriteServerFiles(app);
	};
}
} // namespace

// Compressed messages of 1 MB (inflated) from one host to a state that does
// not run yet, whose queue holds 4 (the host's half: 2): what waits for a
// place holds its inflated bytes against the host's part of the cap (16 MB
// of 32 MB) as a queued message does, so the engine stays within it; what
// passes it is refused with a line; and once the state runs, everything that
// waited is delivered, none dropped.
TEST(QELNetProgram, CompressedMessagesThatWaitForRoomAreCountedAndDelivered)
{
	constexpr int kCap = 32 << 20;
	constexpr int kConnections = 20;
	Engine e(false, CappedServerApp(kCap, 4));
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const long before = StatusKB(e.kelm->Pid(), "VmRSS");
	const std::string body = Compressed("s=\"" + std::string(1 << 20, 'c') + "\",");
	const std::string one = "A (slow)script/recv.lua\n\n" + std::to_string(body.size()) + ">" + body;
	std::vector<std::unique_ptr<TcpPeer>> peers;
	for (int i = 0; i < kConnections; ++i)
	{
		peers.push_back(std::make_unique<TcpPeer>(e.port, "127.0.0.71"));
		ASSERT_TRUE(peers.back()->Send(one + one + Mark("c" + std::to_string(i)))) << i;
	}
	// The host's part holds the two queued messages and one waiting message
	// of each held connection; the messages of the connections after those
	// are refused (their lines are the first the host may write one by one).
	const std::string refused = "is refused: the messages of peers that wait hold as many bytes as they may";
	WaitFor([&] { return CountOf(e.app.Log(), refused) >= (int)QEL::QELRefusalLog::LinesPerWindow - 2; }, 30);
	const long peak = StatusKB(e.kelm->Pid(), "VmHWM");
	std::printf("compressed messages waiting for room: the engine grew from %ld kB to %ld kB\n", before, peak);
	if (kMemoryMeasurable)
	{
		EXPECT_LT(peak - before, (kCap / 2 + (8 << 20)) / 1024) << "the engine grew from " << before << " kB to " << peak << " kB";
	}
	{
		TcpPeer go(e.port, "127.0.0.72");
		ASSERT_TRUE(go.Send(WireMessage("script/go.lua", "")));
	}
	// no connection is cut: each one's mark comes after its messages
	for (int i = 0; i < kConnections; ++i)
	{
		const std::string mark = "net test: mark c" + std::to_string(i) + "\n";
		WaitFor([&] { return peers[i]->ClosedNow() || e.app.Log().find(mark) != std::string::npos; }, 60);
		EXPECT_NE(e.app.Log().find(mark), std::string::npos) << i << "\n" << e.app.Log().substr(0, 8192);
	}
	EXPECT_EQ(e.Quit(), 0);
	const std::string log = e.app.Log();
	// every message is delivered or refused with a line: none is dropped
	const int delivered = CountOf(log, "in slow, 1048576 bytes");
	int summed = 0;
	const std::string summary = " messages refused from 127.0.0.71 were not logged one by one";
	if (const std::size_t at = log.find(summary); at != std::string::npos)
		summed = std::atoi(log.c_str() + log.rfind("warning: ", at) + 9);
	EXPECT_EQ(delivered + CountOf(log, refused) + summed, 2 * kConnections) << log.substr(0, 8192);
	EXPECT_GE(delivered, 4);
	EXPECT_EQ(log.find("QEL_QueueIsFull"), std::string::npos);
}

// 200 compressed bodies of 64 KB from one host, each of which inflates past
// the limit (16 MB): inflating stops at the limit, and after one such body
// the host's compressed bodies are refused for a while without being
// inflated, so the 200 cost the engine a few inflates, not 200; another
// host's compressed message is delivered meanwhile.
TEST(QELNetProgram, BodiesThatInflatePastTheLimitCostAFewInflates)
{
	Engine e;
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const std::string bomb = Compressed(std::string(64 << 20, '\0'));
	const std::string one = "A script/recv.lua\n\n" + std::to_string(bomb.size()) + ">" + bomb;
	const double before = CpuSeconds(e.kelm->Pid());
	for (int i = 0; i < 200; ++i)
	{
		TcpPeer peer(e.port, "127.0.0.81");
		ASSERT_TRUE(peer.Ok()) << i;
		peer.Send(one); // fails once the engine has refused the body
		EXPECT_TRUE(peer.ClosedByEngine()) << i;
	}
	const double spent = CpuSeconds(e.kelm->Pid()) - before;
	std::printf("200 bodies that inflate past the limit: %.2f s of CPU\n", spent);
	// one inflate to the limit takes tens of milliseconds: 200 took seconds
	EXPECT_LT(spent, 2.5);
	// an honest host's compressed message inflates as before
	{
		const std::string body = Compressed("s=\"" + std::string(3 << 20, 'h') + "\",");
		TcpPeer other(e.port, "127.0.0.82");
		ASSERT_TRUE(other.Send("A script/recv.lua\n\n" + std::to_string(body.size()) + ">" + body));
		EXPECT_TRUE(e.LogHas("in main, 3145728 bytes")) << e.app.Log().substr(0, 8192);
	}
	EXPECT_NE(e.app.Log().find("compressed body inflates past the limit"), std::string::npos);
	EXPECT_EQ(e.Quit(), 0);
}

// Accepting connections from many hosts costs the same for each: the table of
// hosts is not walked at every new one. The engine's CPU time per accepted
// connection of 6,000 hosts after the first 3,000 stays near that of the
// first 3,000 (walking the table at each one made it ten times more).
TEST(QELNetProgram, AcceptingFromManyHostsCostsTheSameForEach)
{
	constexpr int kFirst = 3000, kMore = 6000;
	const rlim_t limit = RaiseDescriptorLimit();
	ASSERT_GE(limit, (rlim_t)(kFirst + kMore + 512)) << "the test needs a descriptor for each connection";
	Engine e(false, WriteServerApp, [] { RaiseDescriptorLimit(); });
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	std::vector<std::unique_ptr<TcpPeer>> peers;
	auto connect = [&](int from, int to) {
		for (int i = from; i < to; ++i)
		{
			peers.push_back(std::make_unique<TcpPeer>(e.port, ManyHostsAddress(100, i).c_str()));
			if (!peers.back()->Send("A scr"))
				return false;
		}
		// read after every connection before it was
		TcpPeer last(e.port, ManyHostsAddress(101, to).c_str());
		return last.Send(Mark("hosts" + std::to_string(to))) && e.Marked("hosts" + std::to_string(to));
	};
	const double start = CpuSeconds(e.kelm->Pid());
	ASSERT_TRUE(connect(0, kFirst)) << e.app.Log().substr(0, 8192);
	const double first = CpuSeconds(e.kelm->Pid()) - start;
	ASSERT_TRUE(connect(kFirst, kFirst + kMore)) << e.app.Log().substr(0, 8192);
	const double more = CpuSeconds(e.kelm->Pid()) - start - first;
	std::printf("accepting: %.2f s for %d hosts, then %.2f s for %d more\n", first, kFirst, more, kMore);
	EXPECT_LT(more / kMore, 3 * first / kFirst + 0.0001);
	peers.clear();
	EXPECT_EQ(e.Quit(), 0);
}

// With a peers' cap of 16 MB: 3,000 idle connections from as many hosts, a
// few bytes each, hold what each connection's record and buffers take, so the
// engine stays within the cap (connections past it are refused, or the ones
// idle longest closed); and neither those nor 400 hosts that each hold a
// 60 KB header line and send nothing more keep another host from a 512 KB
// message: stalled connections are closed for it.
TEST(QELNetProgram, IdleConnectionsOfManyHostsHoldTheirRecordsAgainstTheCap)
{
	constexpr int kCap = 16 << 20;
	const struct
	{
		const char* name;
		int net; // the hosts are 127.<net>/16
		int connections;
		std::string bytes;
	} cases[] = {
		{"idle connections", 110, 3000, "A scr"},
		{"header lines", 111, 400, "A script/recv.lua\nh:" + std::string(60 << 10, 'v')},
	};
	const rlim_t limit = RaiseDescriptorLimit();
	ASSERT_GE(limit, (rlim_t)(3000 + 512)) << "the test needs a descriptor for each connection";
	for (const auto& c : cases)
	{
		Engine e(false, CappedServerApp(kCap), [] { RaiseDescriptorLimit(); });
		ASSERT_TRUE(e.Ready()) << e.app.Log();
		const long before = StatusKB(e.kelm->Pid(), "VmRSS");
		std::vector<std::unique_ptr<TcpPeer>> peers;
		for (int i = 0; i < c.connections; ++i)
		{
			peers.push_back(std::make_unique<TcpPeer>(e.port, ManyHostsAddress(c.net, i).c_str()));
			peers.back()->Send(c.bytes); // fails for the connections the engine refused
		}
		// The honest host tries again while its connection is refused: the
		// stalled connections closed for it have sent nothing for a second by then.
		const std::string message = WireMessage("script/recv.lua", "s=\"" + std::string(512 << 10, 'd') + "\",");
		EXPECT_TRUE(WaitFor([&] {
			TcpPeer honest(e.port, "127.0.0.92");
			return honest.Send(message) && e.LogHas("in main, 524288 bytes", 2);
		}, 60)) << c.name << "\n" << e.app.Log().substr(0, 8192);
		int closed = 0;
		for (auto& p : peers)
			closed += p->ClosedNow() ? 1 : 0;
		const long peak = StatusKB(e.kelm->Pid(), "VmHWM");
		std::printf("%d connections of as many hosts (%s), %d of them closed: the engine grew from %ld kB to %ld kB\n", c.connections,
			c.name, closed, before, peak);
		// all of them do not fit: what the cap has no room for goes
		EXPECT_GT(closed, 0) << c.name;
		if (kMemoryMeasurable)
		{
			EXPECT_LT(peak - before, (kMemoryScale * kCap + (8 << 20)) / 1024) << c.name << ": the engine grew from " << before << " kB to " << peak << " kB";
		}
		peers.clear();
		EXPECT_EQ(e.Quit(), 0) << c.name;
	}
}

// IPv6 peers of one /64 are one host: in a network of the test's own, 40
// connections from each of two addresses of fd6b::/64 share that host's 64.
// The last case of the suite: its process stays in that network.
TEST(QELNetProgram, AnIPv6HostIsItsSlash64)
{
	if (::unshare(CLONE_NEWNET) != 0)
	{
		const uid_t uid = ::getuid();
		const gid_t gid = ::getgid();
		if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
			GTEST_SKIP() << "no network namespace of its own: " << std::strerror(errno);
		std::ofstream("/proc/self/setgroups") << "deny";
		std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
		std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
	}
	ASSERT_EQ(std::system("ip link set lo up && ip -6 addr add fd6b::1/64 dev lo nodad && ip -6 addr add fd6b::2/64 dev lo nodad"
						  " && ip -6 addr add fd6b::3/64 dev lo nodad"),
		0);
	Engine e(false, [](App& app, int port, int udpPort) {
		app.Write("script/main_loop.lua", ServerLoop(port, udpPort, "::"));
		WriteServerFiles(app);
	});
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	std::vector<std::unique_ptr<StreamPeer>> peers;
	for (int i = 0; i < 80; ++i)
	{
		peers.push_back(std::make_unique<StreamPeer>(e.port, i % 2 ? "fd6b::2" : "fd6b::3", "fd6b::1"));
		ASSERT_TRUE(peers.back()->Ok()) << i << " " << std::strerror(errno);
	}
	ASSERT_TRUE(e.LogHas("warning: connection from fd6b::/64 is refused", 30)) << e.app.Log().substr(0, 8192);
	int closed = 0;
	ASSERT_TRUE(WaitFor([&] {
		closed = 0;
		for (auto& p : peers)
			closed += p->ClosedNow() ? 1 : 0;
		return closed >= 16;
	}, 30)) << closed;
	EXPECT_EQ(closed, 16);
	EXPECT_EQ(e.Quit(), 0) << e.app.Log().substr(0, 8192);
}
