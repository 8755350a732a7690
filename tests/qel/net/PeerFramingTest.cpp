// WebSocket frames and HTTP request framing from raw peers on loopback, as
// the standards define them: fragmented messages joined, protocol errors
// answered with a close frame, Content-Length read by any case of its name
// and a request with two different lengths refused.
#include "NetTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NetTest;

namespace
{
std::string FramingHost()
{
	static int next = 0;
	const int n = next++;
	return "127.2." + std::to_string(n / 250 % 250) + "." + std::to_string(1 + n % 250);
}

// A frame as a client writes it: masked with a fixed key (unless told not
// to), the length in its shortest form; flags are the FIN and reserved bits.
std::string Frame(int opcode, const std::string& payload, int flags = 0x80, bool masked = true)
{
	std::string f;
	f.push_back((char)(flags | opcode));
	const std::size_t n = payload.size();
	const char mask = masked ? (char)0x80 : 0;
	if (n < 126)
		f.push_back((char)(mask | (char)n));
	else
	{
		f.push_back((char)(mask | 126));
		f.push_back((char)(n >> 8));
		f.push_back((char)n);
	}
	const unsigned char key[4] = {0x37, 0xFA, 0x21, 0x3D};
	if (masked)
		f.append((const char*)key, 4);
	for (std::size_t i = 0; i < n; ++i)
		f.push_back(masked ? (char)(payload[i] ^ key[i & 3]) : payload[i]);
	return f;
}

class PeerFraming : public ::testing::Test
{
protected:
	void SetUp() override
	{
		port = b.Listen();
		ASSERT_NE(port, 0);
		// "/ws" upgrades (the handshake itself is the scripts' and not under
		// test here); any other request is answered with its body
		const std::string http = dir.Write("http.lua",
			"QEL_this(function() if msg.url == '/ws' then ws_up = (ws_up or 0) + 1; net_set_protocol(msg.tid, 1); return end"
			" http_got = (http_got or 0) + 1; http_body = msg.body;"
			" net_send(msg.tid .. ':http', 'HTTP/1.1 200 OK\\r\\nContent-Length: ' .. #msg.body .. '\\r\\n\\r\\n' .. msg.body) end)");
		const std::string ws = dir.Write("ws.lua",
			"QEL_this(function() ws_got = (ws_got or 0) + 1; ws_last = msg[1] end)");
		b.dispatcher().AddPublicFile(http, -10);
		b.dispatcher().AddPublicFile(ws, -20);
	}
	/** A client in WebSocket mode, from a host of its own. */
	std::unique_ptr<RawClient> Upgraded()
	{
		const double before = b.Number("ws_up");
		auto c = std::make_unique<RawClient>(port, FramingHost().c_str());
		EXPECT_TRUE(c->Send("GET /ws HTTP/1.1\r\nHost: x\r\n\r\n"));
		EXPECT_TRUE(PumpUntil({&b}, [&] { return b.Number("ws_up") > before; }));
		return c;
	}
	QELTest::TempDir dir;
	Peer b;
	int port = 0;
};
} // namespace

// A message in fragments is delivered once, whole; a control frame between
// its fragments is answered on its own and does not break it.
TEST_F(PeerFraming, FragmentedWebSocketMessagesAreJoined)
{
	auto c = Upgraded();
	ASSERT_TRUE(c->Send(Frame(1, "ab", 0) + Frame(0, "cd")));
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Number("ws_got") >= 1; }));
	EXPECT_EQ(b.String("ws_last"), "abcd");

	ASSERT_TRUE(c->Send(Frame(2, "12", 0) + Frame(0, "34", 0) + Frame(9, "p") + Frame(0, "56") + Frame(8, "")));
	const std::string reply = c->ReadAll();
	EXPECT_TRUE(PumpUntil({&b}, [&] { return b.Number("ws_got") >= 2; }));
	EXPECT_EQ(b.Number("ws_got"), 2);
	EXPECT_EQ(b.String("ws_last"), "123456");
	// the pong of the ping that came between the fragments, then the close
	EXPECT_EQ(reply, std::string("\x8A\x01p\x88\x00", 5));
}

// Each frame breaks the protocol: the connection is sent a close frame with
// code 1002 and closed, and nothing reaches the scripts (a ping above 125
// bytes gets no pong).
TEST_F(PeerFraming, WebSocketProtocolErrorsCloseWith1002)
{
	struct Case { const char* name; std::string bytes; };
	const std::vector<Case> cases = {
		{"ping above 125 bytes", Frame(9, std::string(126, 'p'))},
		{"close above 125 bytes", Frame(8, std::string(200, 'c'))},
		{"fragmented ping", Frame(9, "p", 0) + Frame(0, "q")},
		{"reserved bit without an extension", Frame(1, "hi", 0x80 | 0x40)},
		{"unmasked client frame", Frame(1, "hi", 0x80, false)},
		{"continuation without a message", Frame(0, "cd")},
		{"new message before the last one ended", Frame(1, "ab", 0) + Frame(1, "cd")},
		{"reserved opcode", Frame(3, "x")},
	};
	for (const Case& c : cases)
	{
		QELTest::LogCapture log;
		auto client = Upgraded();
		ASSERT_TRUE(client->Send(c.bytes)) << c.name;
		// the close frame, and then the end of the stream
		EXPECT_EQ(client->ReadAll(), std::string("\x88\x02\x03\xEA", 4)) << c.name;
		PumpUntil({&b}, [&] { return log.Contains("websocket message parsing failed"); }, 3000);
		EXPECT_TRUE(log.Contains("websocket message parsing failed")) << c.name;
		EXPECT_EQ(b.Number("ws_got"), 0) << c.name;
	}
}

// A fragmented message is bounded as a whole: fragments each under the limit
// that together pass it close the connection with 1009.
TEST_F(PeerFraming, FragmentsTogetherAboveTheLimitCloseWith1009)
{
	QEL::QELNetLimits& limits = QEL::QELNetLimits::Get();
	const int saved = limits.maxFrameLength;
	limits.maxFrameLength = 1000;
	auto c = Upgraded();
	ASSERT_TRUE(c->Send(Frame(1, std::string(600, 'a'), 0) + Frame(0, std::string(600, 'b'))));
	EXPECT_EQ(c->ReadAll(), std::string("\x88\x02\x03\xF1", 4));
	limits.maxFrameLength = saved;
	EXPECT_EQ(b.Number("ws_got"), 0);
}

// Content-Length is found by any case of its name; lengths that disagree or
// are no number leave the request's end unknown: 400, and the connection is
// closed without reading what follows as another request.
TEST_F(PeerFraming, HttpContentLengthHeaders)
{
	const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
	const std::string refused = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
	const std::string notImplemented = "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
	struct Case { const char* name; std::string headers; bool accepted; std::string reply = {}; };
	const std::vector<Case> cases = {
		{"lower case", "content-length: 5\r\n", true},
		{"mixed case, the same length twice", "CONTENT-length: 5\r\nContent-Length: 5\r\n", true},
		{"two different lengths", "Content-Length: 5\r\ncontent-length: 9\r\n", false, refused},
		{"a list that differs", "Content-Length: 5, 9\r\n", false, refused},
		{"not a number", "Content-Length: -5\r\n", false, refused},
		// a chunked body would otherwise be read as the next request
		{"a transfer coding", "Transfer-Encoding: chunked\r\n", false, notImplemented},
		{"a transfer coding with a length", "Content-Length: 5\r\ntransfer-encoding: chunked\r\n", false, notImplemented},
	};
	int answered = 0;
	for (const Case& c : cases)
	{
		RawClient client(port, FramingHost().c_str());
		ASSERT_TRUE(client.ok()) << c.name;
		const std::string request = "POST /echo HTTP/1.1\r\nHost: x\r\n" + c.headers + "\r\nhello";
		if (c.accepted)
		{
			ASSERT_TRUE(client.Send(request)) << c.name;
			++answered;
			ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Number("http_got") >= answered; })) << c.name;
			EXPECT_EQ(b.String("http_body"), "hello") << c.name;
			EXPECT_EQ(client.Read(ok.size()), ok) << c.name;
			continue;
		}
		// what follows would be a second request if the end of the first
		// were taken from one of the headers
		ASSERT_TRUE(client.Send(request + "GET /x HTTP/1.1\r\nHost: x\r\n\r\n")) << c.name;
		EXPECT_EQ(client.ReadAll(), c.reply) << c.name;
		// anything delivered before the close would be in the queue by now
		b.runtime->Run();
		EXPECT_EQ(b.Number("http_got"), answered) << c.name;
	}
}
