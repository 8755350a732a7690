// Peers that go and come back, against the engine program on loopback: a
// client reaches a server again each time it is stopped and started, a
// client that never started its own TCP server is told so instead of losing
// its messages, a server hears its accepted peers leave, an incomplete UDP
// message is dropped close to its timeout, the protobuf module refuses
// numbers that are not finite, and the servers start and stop from four
// states on their own threads at once.
#include "QELProgramSupport.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace QELProgramTest;

namespace
{
/** A server on port whose "script/recv.lua" (public, id 1) accepts each new
 * peer under the name it sends ("who", else "client") and logs the first
 * message of each start of the server; "script/bounce.lua" (id 2) stops the
 * server and starts it again half a second later; "script/quit.lua" (id 9)
 * ends the program. Network events are logged as "peers test: event <code>
 * <nid>". extra runs once at the start. */
void WriteServerApp(App& app, int port, const std::string& extra = "")
{
	const std::string at = "\"127.0.0.1\", \"" + std::to_string(port) + "\"";
	app.Write("script/main_loop.lua", R"LUA(
QEL.this(function()
    if not started then
        started = true
        KelmGlobal.SetGameLoopInterval(0.02)
        QEL.AddPublicFile("script/recv.lua", 1)
        QEL.AddPublicFile("script/bounce.lua", 2)
        QEL.AddPublicFile("script/quit.lua", 9)
        QEL.RegisterEvent(0, "peers", "script/event.lua;")
        )LUA" + extra + R"LUA(
        QEL.StartNetServer()LUA" + at + R"LUA()
        starts = 1
    end
    if down then
        down = down - 1
        if down == 0 then
            down = nil
            starts = starts + 1
            QEL.StartNetServer()LUA" + at + R"LUA()
            log("peers test: started " .. starts .. "\n")
        end
    end
end)
)LUA");
	app.Write("script/recv.lua", R"LUA(
QEL.this(function()
    if msg.tid then
        QEL.accept(msg.tid, msg.who or "client")
        log("peers test: accepted " .. (msg.who or "client") .. "\n")
    end
    if seen ~= starts then
        seen = starts
        log("peers test: reached in start " .. starts .. "\n")
    end
end)
)LUA");
	app.Write("script/bounce.lua", "QEL.this(function() QEL.StopNetServer() down = 25 log('peers test: stopped\\n') end)\n");
	app.Write("script/event.lua", "QEL.this(function() log('peers test: event ' .. msg.code .. ' ' .. tostring(msg.nid) .. '\\n') end)\n");
	app.Write("script/quit.lua", "QEL.this(function() KelmGlobal.Exit(0) end)\n");
}

/** A client that declares the server at port as "srv" and activates its
 * "script/recv.lua" every frame (of 20 ms); start runs once at the start. */
void WriteClientApp(App& app, int port, const std::string& start, const std::string& eachFrame = "")
{
	app.Write("script/main_loop.lua", R"LUA(
QEL.this(function()
    if not started then
        started = true
        KelmGlobal.SetGameLoopInterval(0.02)
        QEL.AddQELRuntimeAddress({host = "127.0.0.1", port = ")LUA" + std::to_string(port) + R"LUA(", nid = "srv"})
        )LUA" + start + R"LUA(
    end
    sent = (sent or 0) + 1
    local result = QEL.activate("srv:script/recv.lua", {n = sent})
    )LUA" + eachFrame + R"LUA(
end)
)LUA");
}

/** Runs the child on the first processor the test may use, alone. */
void OnOneProcessor()
{
	cpu_set_t mine;
	CPU_ZERO(&mine);
	if (::sched_getaffinity(0, sizeof(mine), &mine) != 0)
		return;
	for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
	{
		if (!CPU_ISSET(cpu, &mine))
			continue;
		cpu_set_t one;
		CPU_ZERO(&one);
		CPU_SET(cpu, &one);
		::sched_setaffinity(0, sizeof(one), &one);
		return;
	}
}
} // namespace

// A client that sends every 20 ms to a server that is stopped and started
// again three times reaches it again after each start. The client runs on one
// processor: a connection refused there fails before the send that opened it
// is done with it, and a connection that had stopped was kept for the nid
// for good (every later send answered 2).
TEST(QELNetPeersProgram, AServerThatComesBackIsReachedAgain)
{
	ListeningEngine server([](App& app, int port) { WriteServerApp(app, port); });
	ASSERT_TRUE(server.Ready()) << server.app.Log();
	App client(std::string{});
	WriteClientApp(client, server.port, "QEL.StartNetServer(\"127.0.0.1\", \"0\")");
	KelmTest::ChildProcess kelm(KELM_PROGRAM, client.Dir(), client.Args(), {}, {}, OnOneProcessor);
	ASSERT_TRUE(server.LogHas("peers test: reached in start 1")) << server.app.Log() << "\n" << client.Log();
	for (int start = 2; start <= 4; ++start)
	{
		TcpPeer bounce(server.port);
		ASSERT_TRUE(bounce.Send(WireMessage("2", "")));
		ASSERT_TRUE(server.LogHas("peers test: started " + std::to_string(start))) << server.app.Log();
		EXPECT_TRUE(server.LogHas("peers test: reached in start " + std::to_string(start)))
			<< "start " << start << "\n" << server.app.Log() << "\n" << client.Log();
	}
	EXPECT_EQ(server.Quit(), 0) << server.app.Log();
}

// A client that never started a TCP server of its own has nothing to connect
// it: its sends answer 1 and the log says why, once; the messages it sends
// once it has started one (for outgoing connections only, port "0") arrive.
TEST(QELNetPeersProgram, AClientWithoutItsOwnServerIsToldSo)
{
	ListeningEngine server([](App& app, int port) { WriteServerApp(app, port); });
	ASSERT_TRUE(server.Ready()) << server.app.Log();
	App client(std::string{});
	WriteClientApp(client, server.port, "",
		"if sent <= 10 then log('client test: send ' .. sent .. ' answered ' .. result .. '\\n') end"
		" if sent == 10 then QEL.StartNetServer('127.0.0.1', '0') end");
	KelmTest::ChildProcess kelm(KELM_PROGRAM, client.Dir(), client.Args());
	EXPECT_TRUE(server.LogHas("peers test: reached in start 1")) << client.Log();
	const std::string log = client.Log();
	for (int n = 1; n <= 10; ++n)
		EXPECT_NE(log.find("client test: send " + std::to_string(n) + " answered 1\n"), std::string::npos) << n << "\n" << log;
	EXPECT_EQ(CountOf(log, "warning: no connection to srv is opened: the TCP server is not started"), 1) << log;
	EXPECT_EQ(server.Quit(), 0) << server.app.Log();
}

// Accepted peers that go away, killed or by closing their socket: the server
// hears each leave at once (event 13, the peer sends no more) and the
// connection close once it timed out (event 12).
TEST(QELNetPeersProgram, AServerHearsItsAcceptedPeersLeave)
{
	ListeningEngine server([](App& app, int port) {
		WriteServerApp(app, port, "QEL.GetAttributeObject():SetField('IdleTimeoutPeriod', 3000)");
	});
	ASSERT_TRUE(server.Ready()) << server.app.Log();
	const std::string peer = R"PY(
import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
body = 'who="%s"' % sys.argv[2]
s.sendall(("A script/recv.lua\n\n%d:%s" % (len(body), body)).encode())
time.sleep(60)
)PY";
	struct Case
	{
		const char* who;
		int signal; // 0: a socket of the test that it closes
	};
	const Case cases[] = {{"killed", SIGKILL}, {"terminated", SIGTERM}, {"closed", 0}};
	for (const Case& c : cases)
	{
		if (c.signal == 0)
		{
			TcpPeer socket(server.port);
			ASSERT_TRUE(socket.Send(WireMessage("1", std::string("who=\"") + c.who + "\",")));
			ASSERT_TRUE(server.LogHas(std::string("peers test: accepted ") + c.who)) << server.app.Log();
		}
		else
		{
			KelmTest::ChildProcess python("/usr/bin/python3", "", {"-c", peer, std::to_string(server.port), c.who});
			ASSERT_TRUE(server.LogHas(std::string("peers test: accepted ") + c.who)) << server.app.Log();
			::kill(python.Pid(), c.signal);
			python.WaitForExit(10);
		}
		EXPECT_TRUE(server.LogHas(std::string("peers test: event 13 ") + c.who + "\n")) << c.who << "\n" << server.app.Log();
		EXPECT_TRUE(server.LogHas(std::string("peers test: event 12 ") + c.who + "\n")) << c.who << "\n" << server.app.Log();
	}
	EXPECT_EQ(server.Quit(), 0) << server.app.Log();
}

// With "UDPMessageTimeout" at 300 ms, a message whose datagrams stop coming
// is dropped within a second of its first one: for two such messages a
// second apart, whatever the moment of the first. (The sweep of slow
// messages came every 2 s, so one of the two waited past a second.)
TEST(QELNetPeersProgram, AnIncompleteUdpMessageIsDroppedCloseToItsTimeout)
{
	int udpPort = 0;
	ListeningEngine server(
		[&](App& app, int port) {
			udpPort = FreePort(SOCK_DGRAM);
			WriteServerApp(app, port,
				"local rt = QEL.GetAttributeObject() rt:SetField('UDPMessageTimeout', 300) rt:SetField('EnableUDPServer', " +
					std::to_string(udpPort) + ") log('peers test: udp ready\\n')");
		},
		"peers test: udp ready");
	ASSERT_TRUE(server.Ready()) << server.app.Log();
	using Clock = std::chrono::steady_clock;
	UdpPeer first, second;
	ASSERT_TRUE(first.Ok() && second.Ok());
	// a body of 40 bytes declared, 3 of them sent
	const std::string part = "A script/recv.lua\n\n40:x=\"";
	const auto dropped = [&](const UdpPeer& p) {
		return "UDP message from ~udp127.0.0.1_" + std::to_string(p.Port()) + " not complete after 300 ms; dropped";
	};
	// the log is read every 20 ms from the first datagram on; the second
	// goes a second after the first
	Clock::time_point sentSecond{}, seenFirst{}, seenSecond{};
	const Clock::time_point sentFirst = Clock::now();
	ASSERT_TRUE(first.Send(udpPort, part));
	WaitFor([&] {
		const Clock::time_point now = Clock::now();
		if (sentSecond == Clock::time_point{} && now - sentFirst >= std::chrono::milliseconds(1000))
		{
			sentSecond = now;
			second.Send(udpPort, part);
		}
		const std::string log = server.app.Log();
		if (seenFirst == Clock::time_point{} && log.find(dropped(first)) != std::string::npos)
			seenFirst = now;
		if (seenSecond == Clock::time_point{} && log.find(dropped(second)) != std::string::npos)
			seenSecond = now;
		return seenFirst != Clock::time_point{} && seenSecond != Clock::time_point{};
	}, 10);
	ASSERT_NE(seenFirst, Clock::time_point{}) << server.app.Log();
	ASSERT_NE(seenSecond, Clock::time_point{}) << server.app.Log();
	const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
	for (const auto& [name, waited] : {std::pair{"first", ms(seenFirst - sentFirst)}, std::pair{"second", ms(seenSecond - sentSecond)}})
	{
		EXPECT_GE(waited, 300) << name;
		EXPECT_LT(waited, 1000) << name;
	}
	EXPECT_EQ(server.Quit(), 0) << server.app.Log();
}

// The protobuf module's functions take no bound, size or integer from a
// number that is not finite (NaN as a buffer's end was cast to a size): such
// a number raises an error, a finite one past an integer's range saturates,
// and the float formats keep NaN and the infinities.
TEST(QELNetPeersProgram, TheProtobufModuleRefusesNumbersThatAreNotFinite)
{
	App app(R"LUA(
QEL.this(function()
    frames = (frames or 0) + 1
    if frames == 1 then QEL.activate("protocol/pb.cpp", {}) return end
    if frames ~= 2 then return end
    local b = pb.new_iostring()
    b:write("abcd")
    local function bytes(f, ...) local out = "" f(function(s) out = out .. s end, ...) return #out end
    local cases = {
        {"sub to NaN", function() return b:sub(1, 0/0) end},
        {"sub from NaN", function() return b:sub(0/0, 2) end},
        {"sub to infinity", function() return b:sub(1, 1/0) end},
        {"sub from minus infinity", function() return b:sub(-1/0, 2) end},
        {"varint of NaN", function() return bytes(pb.varint_encoder, 0/0) end},
        {"signed varint of minus infinity", function() return bytes(pb.signed_varint_encoder, -1/0) end},
        {"varint past the range", function() return bytes(pb.varint_encoder, 1e300) end},
        {"signed varint past the range", function() return bytes(pb.signed_varint_encoder, -1e300) end},
        {"pack I of NaN", function() return bytes(pb.struct_pack, 73, 0/0) end},
        {"pack q of infinity", function() return bytes(pb.struct_pack, 113, 1/0) end},
        {"pack d of NaN", function() return bytes(pb.struct_pack, 100, 0/0) end},
        {"pack f past its range", function() return bytes(pb.struct_pack, 102, 1e300) end},
        {"zig-zag 32 of NaN", function() return pb.zig_zag_encode32(0/0) end},
        {"zig-zag 64 of infinity", function() return pb.zig_zag_decode64(1/0) end},
        {"decode at NaN", function() return pb.varint_decoder("\1", 0/0) end},
        {"unpack at infinity", function() return pb.struct_unpack(73, "abcd", 1/0) end},
    }
    for _, c in ipairs(cases) do
        local ok, r = pcall(c[2])
        -- an error's text without the place it was raised at
        log("pb test: " .. c[1] .. ": " .. (ok and tostring(r) or (tostring(r):gsub("^.*:%s*", ""))) .. "\n")
    end
    KelmGlobal.Exit(0)
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Dir(), app.Args(), {}, 60);
	const std::string log = app.Log();
	ASSERT_EQ(status, 0) << log;
	const char* const expected[] = {
		"sub to NaN: Out of range",
		"sub from NaN: Out of range",
		"sub to infinity: Out of range",
		"sub from minus infinity: Out of range",
		"varint of NaN: Not a finite number",
		"signed varint of minus infinity: Not a finite number",
		"varint past the range: 10",
		"signed varint past the range: 10",
		"pack I of NaN: Not a finite number",
		"pack q of infinity: Not a finite number",
		"pack d of NaN: 8",
		"pack f past its range: 4",
		"zig-zag 32 of NaN: Not a finite number",
		"zig-zag 64 of infinity: Not a finite number",
		"decode at NaN: Out of range",
		"unpack at infinity: Out of range",
	};
	for (const char* line : expected)
		EXPECT_NE(log.find(std::string("pb test: ") + line + "\n"), std::string::npos) << line << "\n" << log;
}

// Four states on their own threads start and stop the TCP server and the UDP
// server (StartNetServer and StopNetServer, the runtime's fields
// "EnableUDPServer" and "DisableUDPServer") at once, 20 times each, while the
// main state runs frames: one start or stop runs at a time (a thread of a
// server was made twice, or joined twice, and the program ended in
// std::terminate). Then the main state starts both servers once more, and
// they serve. (The states take and drop their handles of the runtime's
// fields one after another, by messages: handles of one object made at once
// are not what this test is about.)
TEST(QELNetPeersProgram, ServersStartAndStopFromFourThreadedStatesAtOnce)
{
	int udpPort = 0;
	ListeningEngine e(
		[&](App& app, int port) {
			udpPort = FreePort(SOCK_DGRAM);
			std::string ports;
			for (int i = 0; i < 4; ++i)
				ports += "{tcp = \"" + std::to_string(FreePort(SOCK_STREAM)) + "\", udp = " + std::to_string(FreePort(SOCK_DGRAM)) + "},";
			app.Write("script/main_loop.lua", R"LUA(
QEL.this(function()
    if started then return end
    started = true
    QEL.AddPublicFile("script/quit.lua", 9)
    QEL.AddPublicFile("script/mark.lua", 4)
    QEL.GetAttributeObject()
    for i = 1, 4 do QEL.CreateGetRuntimeState("servers" .. i, 0):Start() end
    QEL.activate("(servers1)script/servers.lua", {step = "take"})
end)
)LUA");
			// "take" and "drop" go from state to state; "go" to all four at once
			app.Write("script/servers.lua", R"LUA(
local ports = {)LUA" + ports + R"LUA(}
QEL.this(function()
    local i = tonumber(__rts__:GetName():match("%d+"))
    local next = i < 4 and "(servers" .. (i + 1) .. ")script/servers.lua" or "(main)script/done.lua"
    if msg.step == "take" then
        rt = QEL.GetAttributeObject()
        QEL.activate(next, {step = "take"})
    elseif msg.step == "drop" then
        rt = nil
        collectgarbage("collect")
        QEL.activate(next, {step = "drop"})
    else
        -- all four begin at the same moment
        while KelmGlobal.timeGetTime() < msg.at do end
        for n = 1, 20 do
            QEL.StartNetServer("127.0.0.1", ports[i].tcp)
            rt:SetField("EnableUDPServer", ports[i].udp)
            rt:GetField("IsServerStarted", false)
            rt:GetField("HostPort", "")
            QEL.StopNetServer()
            rt:GetField("UDPHostIP", "")
            rt:CallField("DisableUDPServer")
        end
        QEL.activate("(main)script/done.lua", {step = "ran"})
    end
end)
)LUA");
			app.Write("script/done.lua", R"LUA(
QEL.this(function()
    if msg.step == "take" then
        local at = KelmGlobal.timeGetTime() + 200
        for i = 1, 4 do QEL.activate("(servers" .. i .. ")script/servers.lua", {step = "go", at = at}) end
    elseif msg.step == "ran" then
        ran = (ran or 0) + 1
        if ran == 4 then
            log("threaded test: all ran\n")
            QEL.activate("(servers1)script/servers.lua", {step = "drop"})
        end
    else
        local rt = QEL.GetAttributeObject()
        QEL.StopNetServer()
        rt:CallField("DisableUDPServer")
        QEL.StartNetServer("127.0.0.1", ")LUA" + std::to_string(port) + R"LUA(")
        rt:SetField("EnableUDPServer", )LUA" + std::to_string(udpPort) + R"LUA()
        log("threaded test: both started\n")
    end
end)
)LUA");
			app.Write("script/mark.lua", "QEL.this(function() log('threaded test: mark ' .. tostring(msg.m) .. '\\n') end)\n");
			app.Write("script/quit.lua", "QEL.this(function() KelmGlobal.Exit(0) end)\n");
		},
		"threaded test: both started");
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	// the last start listens (once its I/O thread is there): both servers deliver
	EXPECT_TRUE(WaitFor([&] {
		TcpPeer peer(e.port);
		return peer.Send(WireMessage("4", "m=\"tcp\",")) && e.LogHas("threaded test: mark tcp", 0.5);
	}, 30)) << e.app.Log();
	UdpPeer udp;
	EXPECT_TRUE(WaitFor([&] { return udp.Send(udpPort, WireMessage("4", "m=\"udp\",")) && e.LogHas("threaded test: mark udp", 0.5); }, 30))
		<< e.app.Log();
	EXPECT_EQ(e.Quit(), 0) << e.app.Log();
}
