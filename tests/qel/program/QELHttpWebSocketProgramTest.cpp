// HTTP requests and WebSocket frames from raw peers on loopback against the
// engine program, as the standards frame them: what a request's framing
// leaves ambiguous (a folded line, a bare CR, a space before a colon, a host
// named twice or not at all, a bad version or target) is answered 400 and
// its connection closed, a request that asks for the close (or is HTTP/1.0)
// has it after its answer, and one no script can answer gets 404; a text
// message that is not UTF-8 and a close frame with a bad code or reason
// fail the WebSocket connection with 1007 or 1002.
#include "QELProgramSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace QELProgramTest;

namespace
{
/** Its HTTP handler (public id -10) answers "reply to <url>" in one send,
 * "/parts" with the head and the body in two sends, and upgrades "/ws" to
 * WebSocket; "script/ws.lua" (id -20) echoes each message and logs it;
 * "script/nohttp.lua" (public, id 6) removes the HTTP handler. */
void WriteFramingApp(App& app, int port)
{
	app.Write("script/main_loop.lua", R"LUA(
QEL.this(function()
    if started then return end
    started = true
    QEL.AddPublicFile("script/http.lua", -10)
    QEL.AddPublicFile("script/ws.lua", -20)
    QEL.AddPublicFile("script/nohttp.lua", 6)
    QEL.AddPublicFile("script/quit.lua", 9)
    QEL.StartNetServer("127.0.0.1", ")LUA" + std::to_string(port) + R"LUA(")
end)
)LUA");
	app.Write("script/http.lua", R"LUA(
QEL.this(function()
    local to = msg.tid or msg.nid
    if msg.url == "/ws" then
        QEL.SetProtocol(to, 1)
        QEL.activate(to .. ":http", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n")
        return
    end
    local body = "reply to " .. msg.url
    local head = "HTTP/1.1 200 OK\r\nContent-Length: " .. #body .. "\r\n\r\n"
    if msg.url == "/parts" then
        QEL.activate(to .. ":http", head)
        QEL.activate(to .. ":http", body)
    else
        QEL.activate(to .. ":http", head .. body)
    end
end)
)LUA");
	app.Write("script/ws.lua", R"LUA(
QEL.this(function()
    log("ws test: got " .. msg[1] .. "\n")
    QEL.activate((msg.tid or msg.nid) .. ":websocket", "echo " .. msg[1])
end)
)LUA");
	app.Write("script/nohttp.lua", "QEL.this(function() QEL.AddPublicFile('', -10) log('http test: no handler\\n') end)\n");
	app.Write("script/quit.lua", "QEL.this(function() KelmGlobal.Exit(0) end)\n");
}


/** The script's answer to a request for url. */
std::string Reply(const std::string& url)
{
	const std::string body = "reply to " + url;
	return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

/** What the engine answers a request it refuses itself. */
std::string Refusal(const std::string& status)
{
	return "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

/** A client's frame: FIN unless told otherwise, masked with a fixed key. */
std::string MaskedFrame(int opcode, const std::string& payload, bool fin = true)
{
	std::string f(1, (char)((fin ? 0x80 : 0) | opcode));
	f.push_back((char)(0x80 | payload.size())); // the tests' payloads are short
	const char key[4] = {'\x12', '\x34', '\x56', '\x78'};
	f.append(key, 4);
	for (std::size_t i = 0; i < payload.size(); ++i)
		f.push_back((char)(payload[i] ^ key[i & 3]));
	return f;
}

const char* const kUpgraded = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
} // namespace

// Requests each sent on a connection of its own: a request whose framing a
// front end might read otherwise (a folded line that would join "1" and "0"
// into a length of 10, a bare CR, a space before a colon, a line without a
// colon, no Host or two, a version that is not HTTP's, a NUL in the target,
// two spaces, text after the version) is answered 400 and the connection
// closed, without the request hidden after it; HTTP/2.0 gets 505. A request
// that asks for the close, and HTTP/1.0 without keep-alive, are answered
// whole (in two sends too) and then closed; the others keep their connection.
TEST(QELHttpProgram, RequestsAreFramedStrictlyAndClosedWhenTheyAskForIt)
{
	ListeningEngine e(WriteFramingApp);
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const std::string hidden = "ZGET /hidden HTTP/1.1\r\nHost: x\r\n\r\n";
	const std::string bad = Refusal("400 Bad Request");
	struct Case
	{
		const char* name;
		std::string request;
		std::string reply;
		bool closes;
	};
	const std::vector<Case> cases = {
		{"a folded line after a length", "POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n 0\r\n\r\n" + hidden, bad, true},
		{"a bare CR inside a length", "POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r0\r\n\r\n" + hidden, bad, true},
		{"a bare CR after the request line", "GET /a HTTP/1.1\rHost: x\r\n\r\n", bad, true},
		{"a space before the colon", "GET /a HTTP/1.1\r\nHost : x\r\n\r\n", bad, true},
		{"a header line without a colon", "GET /a HTTP/1.1\r\nHost: x\r\nNoColon\r\n\r\n", bad, true},
		{"no Host", "GET /a HTTP/1.1\r\n\r\n", bad, true},
		{"two Hosts", "GET /a HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", bad, true},
		{"a version XYZ/1.1", "GET /a XYZ/1.1\r\nHost: x\r\n\r\n", bad, true},
		{"a NUL in the target", std::string("GET /a") + '\0' + "b HTTP/1.1\r\nHost: x\r\n\r\n", bad, true},
		{"two spaces before the target", "GET  /a HTTP/1.1\r\nHost: x\r\n\r\n", bad, true},
		{"two spaces before the version", "GET /a  HTTP/1.1\r\nHost: x\r\n\r\n", bad, true},
		{"text after the version", "GET /a HTTP/1.1 x\r\nHost: x\r\n\r\n", bad, true},
		{"no version", "GET /a\r\nHost: x\r\n\r\n", bad, true},
		{"HTTP/2.0", "GET /a HTTP/2.0\r\nHost: x\r\n\r\n", Refusal("505 HTTP Version Not Supported"), true},
		{"Connection: close", "GET /c HTTP/1.1\r\nHost: x\r\nConnection: keep-alive, close\r\n\r\nGET /after HTTP/1.1\r\nHost: x\r\n\r\n",
			Reply("/c"), true},
		{"Connection: close, the answer in two sends", "GET /parts HTTP/1.1\r\nHost: x\r\nconnection: Close\r\n\r\n", Reply("/parts"), true},
		{"HTTP/1.0", "GET /old HTTP/1.0\r\n\r\n", Reply("/old"), true},
		{"HTTP/1.0 with keep-alive", "GET /old HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", Reply("/old"), false},
		{"two HTTP/1.1 requests in one write", "GET /one HTTP/1.1\r\nHost: x\r\n\r\nGET /two HTTP/1.1\r\nHost: x\r\n\r\n",
			Reply("/one") + Reply("/two"), false},
	};
	for (const Case& c : cases)
	{
		TcpPeer peer(e.port);
		ASSERT_TRUE(peer.Ok()) << c.name;
		ASSERT_TRUE(peer.Send(c.request)) << c.name;
		if (c.closes)
		{
			bool closed = false;
			const std::string got = peer.ReadUntilClosed(15, &closed);
			EXPECT_EQ(got, c.reply) << c.name;
			EXPECT_TRUE(closed) << c.name << ": the connection is still open";
			continue;
		}
		EXPECT_EQ(peer.Read(c.reply.size(), 15), c.reply) << c.name;
		// the connection stays: it answers the next request
		ASSERT_TRUE(peer.Send("GET /next HTTP/1.1\r\nHost: x\r\n\r\n")) << c.name;
		EXPECT_EQ(peer.Read(Reply("/next").size(), 15), Reply("/next")) << c.name;
	}
	EXPECT_EQ(CountOf(e.app.Log(), "/hidden"), 0) << e.app.Log();

	// with no HTTP handler, a request is answered 404 and closed
	{
		TcpPeer peer(e.port);
		ASSERT_TRUE(peer.Send(WireMessage("6", "")));
		ASSERT_TRUE(e.LogHas("http test: no handler")) << e.app.Log();
	}
	TcpPeer peer(e.port);
	ASSERT_TRUE(peer.Send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
	bool closed = false;
	EXPECT_EQ(peer.ReadUntilClosed(15, &closed), Refusal("404 Not Found"));
	EXPECT_TRUE(closed);
	EXPECT_EQ(e.Quit(), 0) << e.app.Log();
}

// Frames each sent on an upgraded connection of its own: a text message that
// is not UTF-8 (in one frame or across fragments) or a close whose reason is
// not fails the connection with 1007; a close of one byte or with a code no
// peer may send (1005, 999, 2000) with 1002. Nothing of them reaches the
// scripts. A UTF-8 text is delivered and echoed, and a good close is answered
// with a close.
TEST(QELWebSocketProgram, TextMustBeUtf8AndCloseFramesWellFormed)
{
	ListeningEngine e(WriteFramingApp);
	ASSERT_TRUE(e.Ready()) << e.app.Log();
	const std::string protocolError("\x88\x02\x03\xEA", 4);
	const std::string invalidText("\x88\x02\x03\xEF", 4);
	struct Case
	{
		const char* name;
		std::string frames;
		std::string reply;
	};
	const std::vector<Case> cases = {
		{"text that is not UTF-8", MaskedFrame(1, "\xC3\x28"), invalidText},
		{"text cut in a sequence", MaskedFrame(1, "ab\xE2\x82"), invalidText},
		{"an overlong form", MaskedFrame(1, "\xC0\xAF"), invalidText},
		{"a surrogate", MaskedFrame(1, "\xED\xA0\x80"), invalidText},
		{"fragments that are not UTF-8 together", MaskedFrame(1, "\xE2\x82", false) + MaskedFrame(0, "\x28"), invalidText},
		{"a close of one byte", MaskedFrame(8, "\x03"), protocolError},
		{"close code 1005", MaskedFrame(8, "\x03\xED"), protocolError},
		{"close code 999", MaskedFrame(8, "\x03\xE7"), protocolError},
		{"close code 2000", MaskedFrame(8, "\x07\xD0"), protocolError},
		{"a close reason that is not UTF-8", MaskedFrame(8, "\x03\xE8\xFF"), invalidText},
		{"a close without a code", MaskedFrame(8, ""), std::string("\x88\x00", 2)},
		{"a close of 1000 with its reason", MaskedFrame(8, "\x03\xE8" "bye"), std::string("\x88\x05\x03\xE8" "bye", 7)},
		{"a close of 4000", MaskedFrame(8, "\x0F\xA0"), std::string("\x88\x02\x0F\xA0", 4)},
	};
	const auto upgraded = [&](TcpPeer& peer) {
		return peer.Send("GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n") &&
			peer.Read(std::strlen(kUpgraded), 15) == kUpgraded;
	};
	for (const Case& c : cases)
	{
		TcpPeer peer(e.port);
		ASSERT_TRUE(upgraded(peer)) << c.name;
		ASSERT_TRUE(peer.Send(c.frames)) << c.name;
		bool closed = false;
		EXPECT_EQ(peer.ReadUntilClosed(15, &closed), c.reply) << c.name;
		EXPECT_TRUE(closed) << c.name;
	}
	// UTF-8 text reaches the script, whose echo comes back
	TcpPeer peer(e.port);
	ASSERT_TRUE(upgraded(peer));
	ASSERT_TRUE(peer.Send(MaskedFrame(1, "h\xC3\xA9llo \xF0\x9F\x98\x80")));
	const std::string echo = "echo h\xC3\xA9llo \xF0\x9F\x98\x80";
	EXPECT_EQ(peer.Read(2 + echo.size(), 15), std::string("\x81") + (char)echo.size() + echo);
	EXPECT_EQ(CountOf(e.app.Log(), "ws test: got"), 1) << e.app.Log();
	EXPECT_EQ(e.Quit(), 0) << e.app.Log();
}
