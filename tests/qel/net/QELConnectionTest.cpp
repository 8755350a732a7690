// Two runtimes talking over loopback TCP, HTTP and WebSocket peers on the
// message port, and crafted input that must be refused without stopping the
// server.
#include "NetTestUtil.h"

#include "qel/net/QELConnection.h"
#include "qel/runtime/QELCodec.h"

#include <gtest/gtest.h>

#include <future>

using namespace NetTest;

namespace
{
/** A loopback address no earlier connection of this process came from. The log
 * lines a host causes are bounded per process, so a test that waits for one
 * sends from a new host, also when it is run again in the same process. */
std::string NewHost()
{
	static int next = 0;
	const int n = next++;
	return "127.1." + std::to_string(n / 250 % 250) + "." + std::to_string(1 + n % 250);
}

class TcpPair : public ::testing::Test
{
protected:
	void SetUp() override
	{
		port = b.Listen();
		ASSERT_NE(port, 0);
		a.tcp().start("127.0.0.1", "0"); // outgoing connections only
		a.dispatcher().AddQELRuntimeAddress(std::make_shared<QEL::QELRuntimeAddress>("127.0.0.1", std::to_string(port), "peerB"));
		recv = dir.Write("recv.lua",
			"QEL_this(function() got = (got or 0) + 1; last_x = msg.x; last_nid = msg.nid; last_tid = msg.tid;"
			" last_len = msg.s and #msg.s or 0; last_code = msg.code; last_udp = tostring(msg.isUDP) end)");
		b.dispatcher().AddPublicFile(recv, 1);
	}
	QELTest::TempDir dir;
	Peer a, b;
	int port = 0;
	std::string recv;
};
} // namespace

TEST_F(TcpPair, ActivationsBothWaysFirstOneNotLost)
{
	// B answers every message to its sender over the same connection
	const std::string reply = dir.Write("reply.lua",
		"QEL_this(function() QEL_activate(msg.tid .. ':' .. reply_to, {x = msg.x * 10}) end)");
	b.Do("reply_to = [[" + recv + "]]");
	b.dispatcher().AddPublicFile(reply, 2);
	a.dispatcher().AddPublicFile(recv, 1);

	// the very first activation opens the connection and must arrive
	EXPECT_EQ(a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), ("peerB:" + reply).c_str(), "msg={x=4}", 0), 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Number("got") >= 1; }));
	EXPECT_EQ(a.Number("last_x"), 40);
	EXPECT_EQ(a.String("last_nid"), "peerB"); // the connection A opened is trusted by A
	for (int i = 0; i < 20; ++i)
		a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), ("peerB:" + reply).c_str(), "msg={x=1}", 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Number("got") >= 21; }));
}

TEST_F(TcpPair, RepliesOfOneActivationKeepTheirBytesAndOrder)
{
	// The first reply of an activation is written by the replying thread
	// itself; one larger than the socket takes at once is finished by the
	// network thread, and the replies after it queue behind it.
	const std::string sink = dir.Write("sink.lua",
		"QEL_this(function() if msg.n ~= (want or 0) then bad = (bad or 0) + 1 end; want = (want or 0) + 1;"
		" if msg.s then big = #msg.s; big_ok = tostring(msg.s == string.rep('z', #msg.s)) end end)");
	const std::string reply = dir.Write("burst.lua",
		"QEL_this(function() local to = msg.tid .. ':' .. sink_file;"
		" if msg.big then QEL_activate(to, {n = msg.first, s = string.rep('z', 8 * 1024 * 1024)}) end;"
		" for i = 1, msg.count do QEL_activate(to, {n = msg.first + i - (msg.big and 0 or 1)}) end end)");
	b.Do("sink_file = [[" + sink + "]]");
	b.dispatcher().AddPublicFile(reply, 2);
	a.dispatcher().AddPublicFile(sink, 3);
	a.main().SetMsgQueueSize(5000);
	const std::string to = "peerB:" + reply;
	a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), to.c_str(), "msg={big=true,first=0,count=100}", 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Number("want") >= 101; }, 20000));
	EXPECT_EQ(a.Number("big"), 8 * 1024 * 1024);
	EXPECT_EQ(a.String("big_ok"), "true");
	// many activations, each replying at once: direct writes one after another
	for (int i = 0; i < 200; ++i)
	{
		const std::string m = "msg={first=" + std::to_string(101 + i * 3) + ",count=3}";
		a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), to.c_str(), m.c_str(), 0);
	}
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Number("want") >= 701; }, 20000));
	a.runtime->Run();
	EXPECT_EQ(a.Number("want"), 701);
	EXPECT_EQ(a.Number("bad"), 0);
}

TEST_F(TcpPair, BurstOfMixedSizesArrivesInOrderAndLeavesNothingQueued)
{
	// Small messages share batch buffers while a write is pending; every
	// 97th is larger than a batch and travels in a buffer of its own. A
	// refused message (the connection's queue is full) is sent again.
	const std::string sink = dir.Write("order.lua",
		"QEL_this(function() if msg.n ~= (want or 1) then bad = (bad or 0) + 1 end; want = msg.n + 1;"
		" if msg.s and #msg.s ~= msg.len then bad = (bad or 0) + 1 end end)");
	b.dispatcher().AddPublicFile(sink, 4);
	b.main().SetMsgQueueSize(20000);
	const std::string to = "peerB:" + sink;
	const std::string big(70000, 'z');
	const int total = 3000;
	for (int n = 1; n <= total; ++n)
	{
		const std::string text = n % 97 == 0 ? "msg={n=" + std::to_string(n) + ",len=70000,s=\"" + big + "\"}"
											 : "msg={n=" + std::to_string(n) + "}";
		int r;
		while ((r = a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), to.c_str(), text.c_str(), (int)text.size())) == QEL::QEL_QueueIsFull)
			b.runtime->Run();
		ASSERT_EQ(r, 0) << n;
	}
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("want") >= total + 1; }, 20000)) << b.Number("want");
	EXPECT_EQ(b.Number("bad"), 0);
	// every message counted in was counted out: nothing is left unsent and
	// the queue takes new messages
	QEL::CQELConnection_ptr c = a.dispatcher().GetQELConnectionByNID("peerB");
	ASSERT_TRUE(c);
	EXPECT_TRUE(PumpUntil({&a}, [&] { return !c->HasUnsentData(); }));
	EXPECT_EQ(a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), to.c_str(), "msg={n=3001}", 0), 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("want") >= total + 2; }));
	EXPECT_EQ(b.Number("bad"), 0);
}

TEST_F(TcpPair, SenderIdsAreSetByTheEngine)
{
	const std::string forged = "msg={x=2,nid=\"admin\",tid=\"~999\",isUDP=true}";
	a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), ("peerB:" + recv).c_str(), forged.c_str(), 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 1; }));
	EXPECT_EQ(b.Number("last_x"), 2);
	EXPECT_EQ(b.String("last_nid"), "<nil>");
	const std::string tid = b.String("last_tid");
	ASSERT_EQ(tid.substr(0, 1), "~");
	EXPECT_NE(tid, "~999");
	EXPECT_EQ(b.String("last_udp"), "nil");

	// a trailing comment cannot swallow the sender fields, nor does a body
	// that ends with a separator lose them; large bodies (read straight into
	// the queued text) the same as small ones
	{
		const std::string pad = "p=\"" + std::string(QEL::QELMsgIn_parser::TextMinBody, 'p') + "\",";
		const struct { std::string body; int x; } bodies[] = {
			{"x=3,nid=\"admin\"--", 3},
			{pad + "x=4,nid=\"admin\"--", 4},
			{pad + "x=5,nid=\"admin\", ", 5},
		};
		int got = 1;
		for (const auto& c : bodies)
		{
			RawClient raw(port);
			raw.Send("A 1\n\n" + std::to_string(c.body.size()) + ":" + c.body);
			ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= got + 1; })) << c.x;
			++got;
			EXPECT_EQ(b.Number("last_x"), c.x);
			EXPECT_EQ(b.String("last_nid"), "<nil>") << c.x;
			EXPECT_EQ(b.String("last_tid").substr(0, 1), "~") << c.x;
		}
	}

	// once accepted, the connection's messages carry the accepted nid
	b.Do("net_accept('" + tid + "', 'alice')");
	a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), ("peerB:" + recv).c_str(), forged.c_str(), 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 5; }));
	EXPECT_EQ(b.String("last_nid"), "alice");
	// the peer's own tid and isUDP are dropped, not passed on beside the nid
	EXPECT_EQ(b.String("last_tid"), "<nil>");
	EXPECT_EQ(b.String("last_udp"), "nil");
}

TEST_F(TcpPair, CompressedBodies)
{
	a.dispatcher().SetUseCompressionOutgoingConnection(true);
	a.dispatcher().SetCompressionThreshold(100);
	const std::string text = "msg={s=\"" + std::string(100000, 'k') + "\"}";
	a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), ("peerB:" + recv).c_str(), text.c_str(), 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 1; }));
	EXPECT_EQ(b.Number("last_len"), 100000);
}

TEST_F(TcpPair, OneBytePerSend)
{
	RawClient c(port);
	ASSERT_TRUE(c.ok());
	ASSERT_TRUE(c.Send("A 1\n\n3:x=5A " + recv + "\n\n3:x=6", 1));
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Number("got") >= 2; }));
	EXPECT_EQ(b.Number("last_x"), 6);
}

TEST_F(TcpPair, CurlGetsAnswerFromScriptHttpHandler)
{
	const std::string handler = dir.Write("http.lua",
		"QEL_this(function() local body = 'you asked for ' .. msg.url;"
		" net_send(msg.tid .. ':http', 'HTTP/1.1 200 OK\\r\\nContent-Type: text/plain\\r\\nContent-Length: ' .. #body .. '\\r\\nConnection: close\\r\\n\\r\\n' .. body) end)");
	b.dispatcher().AddPublicFile(handler, -10);
	auto answer = std::async(std::launch::async, [&] {
		return RunCommand("curl -s --max-time 5 http://127.0.0.1:" + std::to_string(port) + "/hello?x=1");
	});
	PumpUntil({&b}, [&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 8000);
	EXPECT_EQ(answer.get(), "you asked for /hello?x=1");
}

TEST_F(TcpPair, WebSocketClientHandshakeAndTextFrames)
{
	const std::string handler = dir.Write("ws.lua",
		"QEL_this(function() local key = msg['Sec-WebSocket-Key']; net_set_protocol(msg.tid, 1);"
		" net_send(msg.tid .. ':http', 'HTTP/1.1 101 Switching Protocols\\r\\nUpgrade: websocket\\r\\nConnection: Upgrade\\r\\n'"
		" .. 'Sec-WebSocket-Accept: ' .. ws_accept(key) .. '\\r\\n\\r\\n') end)");
	const std::string echo = dir.Write("wsecho.lua",
		"QEL_this(function() ws_got = (ws_got or 0) + 1; net_send(msg.tid .. ':websocket', 'echo:' .. msg[1]) end)");
	b.dispatcher().AddPublicFile(handler, -10);
	b.dispatcher().AddPublicFile(echo, -20);
	const std::string script =
		"import asyncio, websockets\n"
		"async def main():\n"
		"    async with websockets.connect('ws://127.0.0.1:" + std::to_string(port) + "/', open_timeout=5, close_timeout=2) as ws:\n"
		"        out = []\n"
		"        for t in ['hello', 'x' * 70000, '']:\n"
		"            await ws.send(t)\n"
		"            r = await asyncio.wait_for(ws.recv(), 5)\n"
		"            out.append(str(len(r)) + ':' + r[:10])\n"
		"        pong = await ws.ping()\n"
		"        await asyncio.wait_for(pong, 5)\n"
		"        print(','.join(out) + ',pong')\n"
		"asyncio.run(main())\n";
	const std::string py = dir.Write("client.py", script);
	auto answer = std::async(std::launch::async, [&] { return RunCommand("timeout 20 /usr/bin/python3 " + py + " 2>&1"); });
	PumpUntil({&b}, [&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 20000);
	EXPECT_EQ(answer.get(), "10:echo:hello,70005:echo:xxxxx,5:echo:,pong\n");
	EXPECT_EQ(b.Number("ws_got"), 3);
}

// Crafted input: each case is refused or dropped with a log line, and the
// server still serves a good client afterwards.
TEST_F(TcpPair, MalformedInputIsRefusedAndServerGoesOn)
{
	QEL::QELNetLimits& limits = QEL::QELNetLimits::Get();
	const QEL::QELNetLimits saved = limits;
	limits.maxBodyLength = 1 << 20;
	limits.maxInflatedLength = 1 << 20;
	limits.maxFrameLength = 1 << 16;
	std::string bomb;
	const std::string zeros(4 << 20, '\0');
	QEL::QELCodec::Compress(bomb, zeros.data(), (int)zeros.size(), 9);

	auto msg = [](const std::string& target, const std::string& body) {
		return "A " + target + "\n\n" + std::to_string(body.size()) + ":" + body;
	};
	// a body this long is read into the queued text as it arrives
	const std::string large = "p=\"" + std::string(QEL::QELMsgIn_parser::TextMinBody, 'p') + "\",";
	struct Case { const char* name; std::string bytes; const char* logLine; bool closes; };
	const std::vector<Case> cases = {
		{"code in the body", msg("1", "x=1}; os.exit(1) --[["), "not pure data", false},
		{"call in the body", msg("1", "x=os.exit(1)"), "not pure data", false},
		{"code in a large body", msg("1", large + "x=1}; os.exit(1) --[["), "not pure data", false},
		{"file not public", msg("secret.lua", "x=1"), "remote file access denied", false},
		{"large body to a file not public", msg("secret.lua", large + "x=1"), "remote file access denied", false},
		{"lying length", "A 1\n\n999999999999:x", "message parsing failed", true},
		{"bad zlib", "A 1\n\n5>hello", "does not inflate", true},
		{"zip bomb", "A 1\n\n" + std::to_string(bomb.size()) + ">" + bomb, "inflates past the limit", true},
		{"huge header count", "GET / HTTP/1.1\r\n" + [] { std::string h; for (int i = 0; i < 300; ++i) h += "h" + std::to_string(i) + ": v\r\n"; return h; }(), "too many headers", true},
		{"truncated first line then text: raw data nobody hears", "A 1\n\nxyz", "remote file access denied: (-30)", false},
		{"second message broken", msg("nope.lua", "") + "A 1\n\n3x=1", "message parsing failed", true},
		{"http without handler", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "no HTTP defined", false},
	};
	// each case from a host of its own: its lines are not held back by the others'
	for (const Case& c : cases)
	{
		QELTest::LogCapture log;
		{
			RawClient bad(port, NewHost().c_str());
			ASSERT_TRUE(bad.ok()) << c.name;
			bad.Send(c.bytes);
			if (c.closes)
			{
				EXPECT_TRUE(bad.ClosedByPeer()) << c.name;
			}
			PumpUntil({&b}, [&] { return log.Contains(c.logLine); }, 3000);
		}
		EXPECT_TRUE(log.Contains(c.logLine)) << c.name << "\n" << log.Text();
		EXPECT_EQ(b.Number("got"), 0) << c.name;
	}
	// WebSocket: an oversize frame closes the connection
	{
		QELTest::LogCapture log;
		const std::string handler = dir.Write("wsup.lua", "QEL_this(function() ws_up = 1; net_set_protocol(msg.tid, 1) end)");
		b.dispatcher().AddPublicFile(handler, -10);
		RawClient ws(port, NewHost().c_str());
		ws.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
		PumpUntil({&b}, [&] { return false; }, 200);
		ws.Send(std::string("\x81\xFF\x00\x00\x00\x00\x10\x00\x00\x00", 10));
		EXPECT_EQ(b.Number("ws_up"), 1);
		EXPECT_TRUE(ws.ClosedByPeer());
		PumpUntil({&b}, [&] { return log.Contains("websocket message parsing failed"); }, 2000);
		EXPECT_TRUE(log.Contains("websocket message parsing failed")) << log.Text();
	}
	// only what was changed: the I/O thread reads the other bounds meanwhile
	// (the lines of connections that close)
	limits.maxBodyLength = saved.maxBodyLength;
	limits.maxInflatedLength = saved.maxInflatedLength;
	limits.maxFrameLength = saved.maxFrameLength;

	RawClient good(port);
	ASSERT_TRUE(good.Send("A 1\n\n3:x=9"));
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Number("got") >= 1; }));
	EXPECT_EQ(b.Number("last_x"), 9);
}

// Large bodies are received into their message text straight from the
// socket; small reads and large ones alternate with the sizes. Every byte
// must land in its own message, in order, whatever pieces the peer sends.
TEST_F(TcpPair, LargeBodiesReceivedIntoTheirTextKeepEveryByte)
{
	const std::string check = dir.Write("check.lua",
		"QEL_this(function() local pat = 'abcdefghijklmnopqrstuvwxyz0123456789'; local k = msg.n % 36;"
		" local want = pat:rep(math.floor(msg.len / 36) + 2):sub(1 + k, msg.len + k);"
		" if msg.s ~= want or msg.n ~= (next_n or 1) then bad = (bad or 0) + 1 end; next_n = msg.n + 1 end)");
	b.dispatcher().AddPublicFile(check, 5);
	const std::string pattern = "abcdefghijklmnopqrstuvwxyz0123456789";
	const std::size_t sizes[] = {8192, 24575, 24576, 65536, 65600, 10, (1 << 20) + 3, 70000, 3, 200000};
	std::string wire;
	int n = 0;
	for (const std::size_t len : sizes)
	{
		++n;
		std::string s;
		while (s.size() < len + 36)
			s += pattern;
		const std::string body = "n=" + std::to_string(n) + ",len=" + std::to_string(len) + ",s=\"" + s.substr((std::size_t)n % 36, len) + "\"";
		wire += "A 5\n\n" + std::to_string(body.size()) + ":" + body;
	}
	struct Case { const char* name; std::size_t step; };
	for (const Case c : {Case{"one send", 0}, Case{"pieces of 4093 bytes", 4093}, Case{"pieces of 40000 bytes", 40000}})
	{
		b.Do("next_n = 1; bad = 0");
		RawClient peer(port);
		ASSERT_TRUE(peer.ok()) << c.name;
		ASSERT_TRUE(peer.Send(wire, c.step)) << c.name;
		ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Number("next_n") >= n + 1; }, 20000)) << c.name << " " << b.Number("next_n");
		EXPECT_EQ(b.Number("bad"), 0) << c.name;
	}
}

// A large message sent while the connection is idle is written by the
// sending thread from its text; what the socket does not take at once
// follows through the network thread, and the messages sent meanwhile wait
// behind it. The peer here reads nothing at first, so that writes end part
// way. Every byte of every body arrives, in order.
TEST_F(TcpPair, LargeMessagesWrittenByTheSenderKeepTheirBytesAndOrder)
{
	const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
	int small = 4096;
	::setsockopt(ls, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
	const uint16_t port = BindLoopback(ls);
	ASSERT_NE(port, 0);
	::listen(ls, 1);
	a.dispatcher().AddQELRuntimeAddress(std::make_shared<QEL::QELRuntimeAddress>("127.0.0.1", std::to_string(port), "slow"));

	std::string pattern;
	while (pattern.size() < 200000)
		pattern += "abcdefghijklmnopqrstuvwxyz0123456789";
	std::vector<std::string> bodies;
	auto send = [&](std::size_t size) {
		const std::size_t k = bodies.size();
		bodies.push_back("n=" + std::to_string(k) + ",s=\"" + pattern.substr(k % 36, size) + "\"");
		const std::string text = "msg={" + bodies.back() + "}";
		ASSERT_EQ(a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), "slow:sink.lua", text.c_str(), (int)text.size()), 0);
	};
	send(1); // opens the connection
	const int peer = ::accept(ls, nullptr, nullptr);
	ASSERT_GE(peer, 0);
	QEL::CQELConnection_ptr c;
	ASSERT_TRUE(PumpUntil({&a}, [&] {
		c = a.dispatcher().GetQELConnectionByNID("slow");
		return c && c->IsConnected() && !c->HasUnsentData();
	}));
	// a small send buffer: the socket takes a few kilobytes at a time
	::setsockopt(c->socket().native_handle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
	for (const std::size_t size : {150000, 20000, 5, 70000, 16384, 190000, 3, 40000})
		send(size);

	// the frames of the stream: a first line, a blank line, "length:" and the body
	std::string stream;
	std::size_t at = 0, frames = 0;
	auto readFrames = [&](std::size_t want) {
		char buf[65536];
		while (frames < want)
		{
			const ssize_t n = ::recv(peer, buf, sizeof(buf), 0);
			if (n <= 0)
				return false;
			stream.append(buf, (std::size_t)n);
			for (;;)
			{
				const std::size_t line = stream.find('\n', at);
				const std::size_t colon = line == std::string::npos ? line : stream.find(':', line);
				if (colon == std::string::npos)
					break;
				const std::size_t length = std::stoul(stream.substr(line + 2, colon - line - 2));
				if (stream.size() < colon + 1 + length)
					break;
				EXPECT_EQ(stream.compare(colon + 1, length, bodies[frames]), 0) << "frame " << frames;
				at = colon + 1 + length;
				++frames;
			}
		}
		return true;
	};
	timeval tv{10, 0};
	::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
	ASSERT_TRUE(readFrames(bodies.size())) << frames;
	EXPECT_EQ(at, stream.size());
	// the connection is idle again: the next large one is written at once
	ASSERT_TRUE(PumpUntil({&a}, [&] { return !c->HasUnsentData(); }));
	send(100000);
	ASSERT_TRUE(readFrames(bodies.size())) << frames;
	EXPECT_EQ(at, stream.size());
	::close(peer);
	::close(ls);
}

// The bytes that peers make the engine hold are capped across all
// connections: the peer whose message passes the cap is disconnected with a
// log line, the others go on.
TEST_F(TcpPair, BodiesHeldAcrossConnectionsAreCapped)
{
	QEL::QELNetLimits& limits = QEL::QELNetLimits::Get();
	const QEL::QELNetLimits saved = limits;
	limits.maxBufferedTotal = 300000;
	const std::string body = "s=\"" + std::string(150000, 'k') + "\"";
	const std::string head = "A 1\n\n" + std::to_string(body.size()) + ":";
	const std::string other = "s=\"" + std::string(250000, 'l') + "\"";
	QELTest::LogCapture log;
	// the second from a host of its own: its line is not held back by other tests'
	RawClient first(port), second(port, NewHost().c_str());
	ASSERT_TRUE(first.Send(head + body.substr(0, 100000)));
	ASSERT_TRUE(PumpUntil({&b}, [&] { return QEL::QELNetBufferBudget::TotalHeld() >= 100000; }));
	// the second body would take the bytes held past the cap
	ASSERT_TRUE(second.Send("A 1\n\n" + std::to_string(other.size()) + ":" + other));
	EXPECT_TRUE(second.ClosedByPeer());
	PumpUntil({&b}, [&] { return log.Contains("pass the memory cap"); }, 2000);
	EXPECT_TRUE(log.Contains("pass the memory cap")) << log.Text();
	// the first peer's message still fits
	ASSERT_TRUE(first.Send(body.substr(100000)));
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Number("got") >= 1; }));
	EXPECT_EQ(b.Number("last_len"), 150000);
	limits.maxBufferedTotal = saved.maxBufferedTotal; // the I/O thread reads the other bounds meanwhile
}

TEST_F(TcpPair, MessagesOfOneReadKeepTheirOrderAndAFullQueueHoldsTheirReaderBack)
{
	// The messages of one read are queued to their state together: for the
	// main state with room for 10, then one for another state. The other
	// state is never processed: its queue shows what reached it. What the
	// main state has no room for waits, and its reader with it: nothing is
	// refused, and the other state's message comes after them.
	const std::string sink = dir.Write("seq.lua", "QEL_this(function() seq = (seq or '') .. msg.n .. ',' end)");
	b.dispatcher().AddPublicFile(sink, 5);
	QEL::CQELRuntimeState_ptr side = b.runtime->CreateRuntimeState("side", 0);
	b.main().SetMsgQueueSize(50);
	for (int i = 0; i < 40; ++i)
		ASSERT_EQ(b.main().ActivateLocal(sink.c_str(), "msg={n=0}", 0, 0), 0);
	auto wire = [](const std::string& target, int n) {
		const std::string body = "n=" + std::to_string(n);
		return "A " + target + "\n\n" + std::to_string(body.size()) + ":" + body;
	};
	// 20 for the main state (its host may fill half of it: 25), then one for
	// the other state, in one send
	std::string stream;
	for (int n = 1; n <= 20; ++n)
		stream += wire("5", n);
	stream += wire("(side)5", 99);
	QELTest::LogCapture log;
	// from a host of its own: its places are not taken by other tests' messages
	RawClient peer(port, NewHost().c_str());
	ASSERT_TRUE(peer.Send(stream));
	// the queue had room for the first 10; the rest and the message after
	// them wait until the main state makes room
	ASSERT_TRUE(PumpUntil({}, [&] { return b.main().GetCurrentQueueSize() == 50; }));
	EXPECT_EQ(side->GetCurrentQueueSize(), 0);
	std::string want;
	for (int i = 0; i < 40; ++i)
		want += "0,";
	for (int n = 1; n <= 20; ++n)
		want += std::to_string(n) + ",";
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.String("seq") == want && side->GetCurrentQueueSize() == 1; })) << b.String("seq");
	EXPECT_FALSE(log.Contains("QEL_QueueIsFull incoming msg")) << log.Text();
	// a whole stream of 25 goes in now, around one for the other state, in order
	stream.clear();
	for (int n = 101; n <= 125; ++n)
		stream += wire(n == 110 ? "(side)5" : "5", n);
	ASSERT_TRUE(peer.Send(stream));
	for (int n = 101; n <= 125; ++n)
		if (n != 110)
			want += std::to_string(n) + ",";
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.String("seq") == want; })) << b.String("seq");
	EXPECT_EQ(side->GetCurrentQueueSize(), 2);
}

TEST_F(TcpPair, NonQelPeerBecomesRawDataOnlyFromItsFirstByte)
{
	const std::string raw = dir.Write("raw.lua", "QEL_this(function() raw_n = (raw_n or 0) + 1; raw_data = msg[1] end)");
	b.dispatcher().AddPublicFile(raw, -30);
	{
		RawClient c(port);
		c.Send(std::string("\x01\x02\x03 binary", 10));
		ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Number("raw_n") >= 1; }));
		EXPECT_EQ(b.String("raw_data"), std::string("\x01\x02\x03 binary", 10));
	}
	// a stream that began as QEL and then breaks is closed, not re-delivered raw
	QELTest::LogCapture log;
	RawClient c(port);
	c.Send("A 1\n\n3:x=1");
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Number("got") >= 1; }));
	c.Send(std::string("\x85garbage", 8));
	EXPECT_TRUE(c.ClosedByPeer());
	PumpUntil({&b}, [&] { return false; }, 100);
	EXPECT_EQ(b.Number("raw_n"), 1);
	EXPECT_EQ(b.Number("got"), 1);
}

TEST(QELDispatcher, PublicFileTable)
{
	QEL::CQELDispatcher d(nullptr, nullptr);
	d.AddPublicFile("x", 5);
	d.AddPublicFile("y", 5);  // id taken: nothing changes
	d.AddPublicFile("x", 6);  // name taken: nothing changes
	d.AddPublicFile("z", -1); // -1: nothing
	EXPECT_EQ(d.GetIDByPubFileName("x"), 5);
	EXPECT_EQ(d.GetIDByPubFileName("y"), -1);
	EXPECT_EQ(d.GetIDByPubFileName(""), -1);
	EXPECT_EQ(d.GetIDByPubFileName("z"), -1);
	std::string name = "anything";
	int id = 5;
	EXPECT_TRUE(d.CheckPubFile(name, id));
	EXPECT_EQ(name, "x");
	name = "x";
	id = 0;
	EXPECT_TRUE(d.CheckPubFile(name, id));
	EXPECT_EQ(id, 5);
	name = "";
	id = 0;
	EXPECT_FALSE(d.CheckPubFile(name, id));
	d.AddPublicFile("", 5);
	EXPECT_EQ(d.GetIDByPubFileName("x"), -1);
	EXPECT_TRUE(d.AddQELRuntimeAddress(std::make_shared<QEL::QELRuntimeAddress>("h", "1", "n")));
	EXPECT_FALSE(d.AddQELRuntimeAddress(std::make_shared<QEL::QELRuntimeAddress>("h2", "2", "n")));
	EXPECT_EQ(d.GetQELRuntimeAddress("n")->GetHost(), "h");
}

// A sending thread keeps the id it was last given for a file: the kept id
// follows every change of its table and is never another table's, also of
// a table that took the place of a gone one with the same changes made.
TEST(QELDispatcher, KeptIdOfASentFileFollowsItsOwnTable)
{
	auto first = std::make_unique<QEL::CQELDispatcher>(nullptr, nullptr);
	first->AddPublicFile("f.lua", 3);
	EXPECT_EQ(first->GetIDByPubFileName("f.lua"), 3);
	EXPECT_EQ(first->GetIDByPubFileName("f.lua"), 3);
	first.reset();
	auto second = std::make_unique<QEL::CQELDispatcher>(nullptr, nullptr);
	second->AddPublicFile("f.lua", 4);
	EXPECT_EQ(second->GetIDByPubFileName("f.lua"), 4);
	second->ClearPublicFiles();
	EXPECT_EQ(second->GetIDByPubFileName("f.lua"), -1);
	second->AddPublicFile("f.lua", 9);
	EXPECT_EQ(second->GetIDByPubFileName("f.lua"), 9);
	EXPECT_EQ(second->GetIDByPubFileName("g.lua"), -1);
	EXPECT_EQ(second->GetIDByPubFileName("f.lua"), 9);
	// two tables asked in turn
	QEL::CQELDispatcher other(nullptr, nullptr);
	other.AddPublicFile("f.lua", 2);
	EXPECT_EQ(other.GetIDByPubFileName("f.lua"), 2);
	EXPECT_EQ(second->GetIDByPubFileName("f.lua"), 9);
	EXPECT_EQ(other.GetIDByPubFileName("f.lua"), 2);
}

// A reader's kept answer follows every change of the public files and
// answers only for the file it holds.
TEST(QELDispatcher, KeptPublicFileFollowsTheTable)
{
	QEL::CQELDispatcher d(nullptr, nullptr);
	QEL::QELPubFileMemo memo;
	enum Change { None, Add, Remove, Clear };
	struct Step
	{
		Change change;
		const char* file; // added (Add) or asked for (by name when id is 0)
		int id;
		bool allowed;
		const char* name; // the answer, when allowed
		int answerId;
	};
	const Step steps[] = {
		{Add, "x", 5, true, nullptr, 0},
		{None, "x", 0, true, "x", 5},
		{None, "1", 5, true, "x", 5},
		{None, "x", 5, true, "x", 5},
		{None, "y", 0, false, nullptr, 0},
		{None, "", 6, false, nullptr, 0},
		{Add, "y", 6, true, nullptr, 0},
		{None, "y", 0, true, "y", 6},
		{None, "", 5, true, "x", 5},
		{Remove, "", 5, true, nullptr, 0},
		{None, "x", 0, false, nullptr, 0},
		{None, "", 5, false, nullptr, 0},
		{Add, "x", 7, true, nullptr, 0},
		{None, "x", 0, true, "x", 7},
		{None, "", 5, false, nullptr, 0},
		{Clear, "", 0, true, nullptr, 0},
		{None, "x", 0, false, nullptr, 0},
		{None, "", 7, false, nullptr, 0},
	};
	int n = 0;
	for (const Step& s : steps)
	{
		SCOPED_TRACE(n++);
		if (s.change == Add)
			d.AddPublicFile(s.file, s.id);
		else if (s.change == Remove)
			d.AddPublicFile("", s.id);
		else if (s.change == Clear)
			d.ClearPublicFiles();
		if (s.change != None)
			continue;
		std::string name = s.file, plainName = s.file;
		int id = s.id, plainId = s.id;
		EXPECT_EQ(d.CheckPubFile(name, id, memo), s.allowed);
		EXPECT_EQ(d.CheckPubFile(plainName, plainId), s.allowed);
		if (!s.allowed)
			continue;
		EXPECT_EQ(name, s.name);
		EXPECT_EQ(id, s.answerId);
	}
}

// Text from a peer becomes one message table with the engine's sender fields
// last, whether or not the peer's fields end with a separator, and a
// separator hidden in a comment or long string changes nothing.
TEST(QELDispatcher, PeerFieldsAndSenderFieldsMakeOneTable)
{
	QELTest::TempDir dir;
	Peer p;
	const std::string probe = dir.Write("probe.lua",
		"QEL_this(function() got = (got or 0) + 1; a = msg.a; b = msg.b; tid = msg.tid; nid = tostring(msg.nid) end)");
	const std::string sender = QEL::QELSenderPart("~7", false);
	struct Case
	{
		const char* body;
		int result;
		double a;
		const char* b;
	};
	const Case cases[] = {
		{"a=1,b='x'", 0, 1, "x"},
		{"a=1,b='x',", 0, 1, "x"},
		{"a=1,b='x',\n\t ", 0, 1, "x"},
		{"a=-1,b='x,',", 0, -1, "x,"},
		{"a=1,b='x', -- note,", 0, 1, "x"},
		{"a=1,b='x' -- note,", 0, 1, "x"},
		{"a=1,b=[[x,]],", 0, 1, "x,"},
		{"a=1,b=[==[x]==]", 0, 1, "x"},
		{"a=2,nid='admin',tid='~1',", 0, 2, nullptr},
		{"", 0, 0, nullptr},
		{"a=1,,", QEL::QEL_BodyRefused, 0, nullptr},
		{",", QEL::QEL_BodyRefused, 0, nullptr},
		{"a=os.exit(),", QEL::QEL_BodyRefused, 0, nullptr},
		{"a=1,b=[[x,", QEL::QEL_BodyRefused, 0, nullptr},
	};
	double got = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.body);
		p.Do("a = nil; b = nil; tid = nil; nid = nil");
		EXPECT_EQ(QEL::QELDeliverFromOutside(p.runtime->GetMainRuntimeState(), probe, c.body, sender, nullptr), c.result);
		p.runtime->ProcessMainThreadMessages();
		if (c.result != 0)
		{
			EXPECT_EQ(p.Number("got"), got);
			continue;
		}
		EXPECT_EQ(p.Number("got"), ++got);
		EXPECT_EQ(p.Number("a"), c.a);
		EXPECT_EQ(p.String("b"), c.b ? c.b : "<nil>");
		EXPECT_EQ(p.String("tid"), "~7");
		EXPECT_EQ(p.String("nid"), "nil");
	}
}

TEST(QELNetServer, DefaultsAndAddressHelpers)
{
	QEL::CQELNetServer s(nullptr);
	EXPECT_EQ(s.GetHostIP(), "127.0.0.1");
	EXPECT_EQ(s.GetHostPort(), "60001");
	EXPECT_TRUE(s.IsIdleTimeoutEnabled());
	EXPECT_EQ(s.GetIdleTimeoutPeriod(), 120000);
	EXPECT_EQ(s.GetMaxPendingConnections(), 1000);
	EXPECT_FALSE(s.IsServerStarted());
	s.stop(); // never started: nothing
	EXPECT_EQ(QEL::CQELNetServer::BroadcastAddressOf("192.168.1.23"), "192.168.1.255");
	EXPECT_EQ(QEL::CQELNetServer::BroadcastAddressOf("172.16.5.4"), "172.16.5.255");
	EXPECT_EQ(QEL::CQELNetServer::BroadcastAddressOf("172.32.0.1"), "");
	EXPECT_EQ(QEL::CQELNetServer::BroadcastAddressOf("203.0.113.7"), "");
	EXPECT_EQ(QEL::CQELNetServer::Ping(nullptr, "1"), -1);
	EXPECT_EQ(QEL::QELRedactUrl("http://user:pw@host/x?y"), "http://***@host/x?y");
	EXPECT_EQ(QEL::QELRedactUrl("https://host/a@b"), "https://host/a@b");
}

namespace
{
class EventSink : public QEL::IQELNetworkEventSink
{
public:
	bool PostNetworkEvent(const std::string& text) override
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_events.push_back(text);
		return true;
	}
	bool Has(const std::string& text)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		for (auto& e : m_events)
			if (e == text)
				return true;
		return false;
	}
	std::string All()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		std::string s;
		for (auto& e : m_events)
			s += e + "\n";
		return s;
	}

private:
	std::mutex m_mutex;
	std::vector<std::string> m_events;
};
} // namespace

TEST_F(TcpPair, NetworkEventsAndTakeOver)
{
	// The network thread may still be posting an event (a disconnect as the pair
	// stops) when the test unhooks the sink, as the engine's own sink, which lives
	// as long as the program, allows: this one lives as long too.
	static EventSink sink;
	QEL::SetQELNetworkEventSink(&sink);
	a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), ("peerB:" + recv).c_str(), "msg={x=1}", 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 1; }));
	EXPECT_TRUE(sink.Has("msg={code=9,nid=\"peerB\",};")) << sink.All();
	b.Do("net_accept('" + b.String("last_tid") + "', 'alice')");

	// a second connection accepted as the same nid takes it over: the first
	// peer is told so and reports the connection as overwritten
	RawClient other(port);
	other.Send("A 1\n\n3:x=2");
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 2; }));
	b.Do("net_accept('" + b.String("last_tid") + "', 'alice')");
	EXPECT_TRUE(PumpUntil({&a, &b}, [&] { return sink.Has("msg={code=12,nid=\"peerB\",msg=\"connection_overwrite\",};"); }))
		<< sink.All();
	EXPECT_TRUE(b.dispatcher().GetQELConnectionByNID("alice") != nullptr);
	QEL::SetQELNetworkEventSink(nullptr);
}

TEST_F(TcpPair, OutgoingConnectionsFollowTheNoDelaySetting)
{
	struct Case
	{
		bool noDelay;
	};
	for (const Case c : {Case{false}, Case{true}})
	{
		a.tcp().SetTCPNoDelay(c.noDelay);
		a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), ("peerB:" + recv).c_str(), "msg={x=1}", 0);
		ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 1; }));
		QEL::CQELConnection_ptr out = a.dispatcher().GetQELConnectionByNID("peerB");
		ASSERT_TRUE(out != nullptr);
		EXPECT_EQ(c.noDelay, out->IsNoDelay());
		int on = -1;
		socklen_t len = sizeof(on);
		ASSERT_EQ(0, ::getsockopt(out->socket().native_handle(), IPPROTO_TCP, TCP_NODELAY, &on, &len));
		EXPECT_EQ(c.noDelay, on != 0);
		// the next round opens a new connection
		out->stop(true, 0);
		ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.dispatcher().GetQELConnectionByNID("peerB") == nullptr; }));
		b.Do("got = 0");
	}
}

// A thread that sent to a peer finds that connection again by its nid; once
// the connection is gone from the tables, its next send opens a new one, also
// while something still holds the old connection.
TEST_F(TcpPair, SendAfterTheConnectionIsGoneOpensANewOneWhileTheOldIsHeld)
{
	const std::string to = "peerB:" + recv;
	ASSERT_EQ(0, a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), to.c_str(), "msg={x=1}", 0));
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 1; }));
	const QEL::CQELConnection_ptr old = a.dispatcher().GetQELConnectionByNID("peerB");
	ASSERT_TRUE(old != nullptr);
	EXPECT_EQ(old, a.dispatcher().CreateGetQELConnectionByNID("peerB"));
	EXPECT_EQ(old, a.dispatcher().CreateGetQELConnectionByNID("peerB"));
	old->stop(true, 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.dispatcher().GetQELConnectionByNID("peerB") == nullptr; }));
	for (int x = 2; x <= 3; ++x)
		EXPECT_EQ(0, a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), to.c_str(), ("msg={x=" + std::to_string(x) + "}").c_str(), 0));
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 3; }));
	EXPECT_EQ(b.Number("last_x"), 3);
	const QEL::CQELConnection_ptr now = a.dispatcher().GetQELConnectionByNID("peerB");
	EXPECT_TRUE(now != nullptr);
	EXPECT_NE(now, old);
	EXPECT_EQ(now, a.dispatcher().CreateGetQELConnectionByNID("peerB"));
	// a nid without a connection or an address finds none
	EXPECT_TRUE(a.dispatcher().CreateGetQELConnectionByNID("peerC") == nullptr);
}

TEST(QELNetServerIdle, IdleConnectionsAreSwept)
{
	Peer b;
	b.tcp().SetIdleTimeoutPeriod(200);
	const int port = b.Listen();
	ASSERT_NE(port, 0);
	RawClient c(port);
	ASSERT_TRUE(c.ok());
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.tcp().GetConnectionManager().get_connection_count() == 1; }));
	// first sweep after the period, then every 2 s; the bound is generous for
	// slow (sanitized, loaded) runs, the wait ends as soon as the sweep happens
	EXPECT_TRUE(PumpUntil({&b}, [&] { return b.tcp().GetConnectionManager().get_connection_count() == 0; }, 60000));
	EXPECT_TRUE(c.ClosedByPeer());
}

TEST_F(TcpPair, ServerStoppedMidStreamStartsAgainAndDeliversAfterQuietSpells)
{
	// B's I/O thread stops while a stream to it flows (stop returns and the
	// thread ends), listens again on the same port and still delivers each
	// message of a stream broken by quiet spells, in which it sleeps.
	b.main().SetMsgQueueSize(5000);
	const std::string to = "peerB:" + recv;
	for (int n = 0; n < 300; ++n)
		a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), to.c_str(), "msg={x=1}", 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 1; }));
	b.tcp().stop();
	EXPECT_FALSE(b.tcp().IsServerStarted());
	b.tcp().start("127.0.0.1", std::to_string(port).c_str());
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.tcp().IsServerStarted(); }));
	// A notices the closed connection and opens a new one
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.dispatcher().GetQELConnectionByNID("peerB") == nullptr; }));
	b.Do("got = 0");
	for (int spell = 1; spell <= 4; ++spell)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		const std::string text = "msg={x=" + std::to_string(spell) + "}";
		ASSERT_EQ(a.runtime->QEL_Activate(a.runtime->GetMainRuntimeState(), to.c_str(), text.c_str(), 0), 0);
		ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= spell; })) << spell;
		EXPECT_EQ(b.Number("last_x"), spell);
	}
}
