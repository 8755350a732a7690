#include "qel/net/QELNetCommon.h"
#include "qel/net/QELWireFormat.h"
#include "qel/runtime/QELCodec.h"
#include "qel/runtime/QELFileName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace QEL;

namespace
{
struct Parsed
{
	std::vector<QELMsgIn> messages;
	QELMsgIn_parser::result_type last = QELMsgIn_parser::needs_more;
};

// Feeds the bytes in chunks of at most step bytes, collecting complete messages.
// intoText: activation bodies go into the message text, as a connection reads them.
Parsed Feed(const std::string& bytes, std::size_t step = 0, bool intoText = false)
{
	Parsed out;
	QELMsgIn msg;
	QELMsgIn_parser parser;
	parser.SetBodyIntoText(intoText);
	if (step == 0)
		step = bytes.size() ? bytes.size() : 1;
	for (std::size_t off = 0; off < bytes.size(); off += step)
	{
		const char* p = bytes.data() + off;
		const char* end = bytes.data() + std::min(bytes.size(), off + step);
		while (p < end)
		{
			const char* next = end;
			out.last = parser.parse(msg, p, end, &next);
			if (out.last == QELMsgIn_parser::bad)
				return out;
			if (out.last == QELMsgIn_parser::complete)
				out.messages.push_back(msg);
			p = next;
			if (out.last != QELMsgIn_parser::complete)
				break;
		}
	}
	return out;
}
} // namespace

TEST(QELWireFormat, ActivationWithStateNameAndBody)
{
	const std::string wire = std::string("A (gl)script/test.lua\n\n3:x=1");
	for (std::size_t step : {0, 1, 2, 5})
	{
		Parsed r = Feed(wire, step);
		ASSERT_EQ(r.messages.size(), 1u) << "step " << step;
		const QELMsgIn& m = r.messages[0];
		EXPECT_EQ(m.m_method, "A");
		EXPECT_EQ(m.m_stateName, "gl");
		EXPECT_EQ(m.m_fileName, "script/test.lua");
		EXPECT_EQ(m.m_fileId, 0);
		EXPECT_EQ(m.m_code, "x=1");
		EXPECT_EQ(m.m_versionMajor, 1);
	}
}

// A reader that writes activation bodies into the message text: plain
// activation bodies of TextMinBody bytes or more, and compressed ones once
// inflated, end up there whole (m_code empty), with room after them for the
// fields delivery appends; every other body stays in m_code.
TEST(QELWireFormat, LargeActivationBodiesGoIntoTheMessageText)
{
	const std::size_t min = QELMsgIn_parser::TextMinBody;
	const std::string at = "s=\"" + std::string(min - 4, 'a') + "\"";
	const std::string below = at.substr(1);
	const std::string big = "s=\"" + std::string(200000, 'b') + "\"";
	const auto wire = [](const std::string& first, const std::string& body, char sep = ':') {
		return first + "\n\n" + std::to_string(body.size()) + sep + body;
	};
	std::string packed;
	ASSERT_EQ(QELCodec::Compress(packed, big.data(), (int)big.size(), -1), 1);
	const struct
	{
		std::string wire;
		std::vector<std::string> texts; // per message: the text, or "" for none
		std::vector<std::string> codes;
	} cases[] = {
		{wire("A f.lua", at), {"msg={" + at}, {""}},
		{wire("\xFF (st)7", at), {"msg={" + at}, {""}},
		{wire("A f.lua", at) + wire("A g.lua", big), {"msg={" + at, "msg={" + big}, {"", ""}},
		{wire("A f.lua", below) + wire("A g.lua", at), {"", "msg={" + at}, {below, ""}},
		{wire("A f.lua", "x=1"), {""}, {"x=1"}},
		{wire("A f.lua", packed, '>'), {"msg={" + big}, {""}},
		{"POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(at.size()) + "\r\n\r\n" + at, {""}, {at}},
		{wire("qel connect_overriden", at), {""}, {at}},
	};
	for (const auto& c : cases)
	{
		for (std::size_t step : {0, 1, 7, 4096})
		{
			if (step == 1 && c.wire.size() > 100000)
				continue; // byte by byte through a large body says nothing more
			Parsed r = Feed(c.wire, step, true);
			ASSERT_EQ(r.messages.size(), c.texts.size()) << c.wire.substr(0, 40) << " step " << step;
			for (std::size_t i = 0; i < c.texts.size(); ++i)
			{
				const QELMsgIn& m = r.messages[i];
				EXPECT_EQ(m.m_code, c.codes[i]) << c.wire.substr(0, 40) << " step " << step;
				if (c.texts[i].empty())
				{
					EXPECT_FALSE(m.m_text) << c.wire.substr(0, 40) << " step " << step;
					continue;
				}
				ASSERT_TRUE(m.m_text) << c.wire.substr(0, 40) << " step " << step;
				QELMessage::CodeBuffer& text = m.m_text->GetCodeBuffer();
				EXPECT_EQ(std::string(text.str(), (std::size_t)text.size()), c.texts[i]) << c.wire.substr(0, 40) << " step " << step;
				EXPECT_GE(text.capacity(), text.size() + QELMsgIn_parser::TextTailRoom);
			}
		}
	}
	// the same bytes without the message text keep every body in m_code
	Parsed plain = Feed(wire("A f.lua", at), 0, false);
	ASSERT_EQ(plain.messages.size(), 1u);
	EXPECT_EQ(plain.messages[0].m_code, at);
	EXPECT_FALSE(plain.messages[0].m_text);
}

// A body longer than the room reserved at its start grows by doubling, not by
// each read: its bytes are copied a few times, not once per read.
TEST(QELWireFormat, LongBodyInTheMessageTextGrowsByDoubling)
{
	const std::string body = "s=\"" + std::string(8 * 1024 * 1024, 'd') + "\"";
	const std::string wire = "A f.lua\n\n" + std::to_string(body.size()) + ":" + body;
	QELMsgIn msg;
	QELMsgIn_parser parser;
	parser.SetBodyIntoText(true);
	std::vector<std::size_t> capacities;
	const char* p = wire.data();
	const char* const end = wire.data() + wire.size();
	QELMsgIn_parser::result_type r = QELMsgIn_parser::needs_more;
	while (p < end && r != QELMsgIn_parser::complete)
	{
		const char* next = nullptr;
		r = parser.parse(msg, p, std::min(end, p + 65536), &next);
		ASSERT_NE(r, QELMsgIn_parser::bad);
		p = next;
		if (msg.m_text && (capacities.empty() || capacities.back() != (std::size_t)msg.m_text->GetCodeBuffer().capacity()))
			capacities.push_back((std::size_t)msg.m_text->GetCodeBuffer().capacity());
	}
	ASSERT_EQ(r, QELMsgIn_parser::complete);
	ASSERT_TRUE(msg.m_text);
	EXPECT_EQ(std::string(msg.m_text->GetCodeBuffer().str(), 5), "msg={");
	EXPECT_EQ((std::size_t)msg.m_text->GetCodeBuffer().size(), body.size() + 5);
	// the room of the first read, then doublings up to the declared size
	for (std::size_t i = 1; i + 1 < capacities.size(); ++i)
		EXPECT_GE(capacities[i], 2 * capacities[i - 1]) << i;
	EXPECT_EQ(capacities.back(), body.size() + 5 + QELMsgIn_parser::TextTailRoom);
}

// A body read into the message text counts against the cap of all peers as
// one in m_code does, with what has arrived of it: a declared length alone
// holds nothing; past the cap the message is bad (over the limit), and what
// the reader held is given back when it goes.
TEST(QELWireFormat, MessageTextCountsAgainstTheCap)
{
	QELNetLimits& limits = QELNetLimits::Get();
	const QELNetLimits saved = limits;
	const int64_t before = QELNetBufferBudget::TotalHeld();
	limits.maxBufferedTotal = before + 200000;
	const std::string body = "s=\"" + std::string(300000, 'c') + "\"";
	const std::string wire = "A f.lua\n\n" + std::to_string(body.size()) + ":" + body;
	for (const bool intoText : {true, false})
	{
		QELMsgIn msg;
		QELMsgIn_parser parser;
		parser.SetBodyIntoText(intoText);
		const char* next = nullptr;
		EXPECT_EQ(parser.parse(msg, wire.data(), wire.data() + 1000, &next), QELMsgIn_parser::needs_more) << intoText;
		EXPECT_LT(QELNetBufferBudget::TotalHeld() - before, 4096) << intoText;
		EXPECT_EQ(parser.parse(msg, next, wire.data() + wire.size(), &next), QELMsgIn_parser::bad) << intoText;
		EXPECT_TRUE(parser.IsOverLimit()) << intoText;
		EXPECT_LE(QELNetBufferBudget::TotalHeld() - before, 200000) << intoText;
	}
	limits.maxBufferedTotal = before + 1000000;
	{
		QELMsgIn msg;
		QELMsgIn_parser parser;
		parser.SetBodyIntoText(true);
		const char* next = nullptr;
		EXPECT_EQ(parser.parse(msg, wire.data(), wire.data() + 100000, &next), QELMsgIn_parser::needs_more);
		EXPECT_GE(QELNetBufferBudget::TotalHeld() - before, 100000 - 20);
		EXPECT_EQ(parser.parse(msg, next, wire.data() + wire.size(), &next), QELMsgIn_parser::complete);
		ASSERT_TRUE(msg.m_text);
		EXPECT_EQ((std::size_t)msg.m_text->GetCodeBuffer().size(), body.size() + 5);
	}
	EXPECT_EQ(QELNetBufferBudget::TotalHeld(), before);
	limits = saved;
}

// A reader may receive the rest of a body into the message text itself: the
// room it is given grows as parsed bytes grow the text and within the cap
// of all peers; the message is complete with its last byte and the parser
// then reads the next one from its first byte.
TEST(QELWireFormat, BodyReceivedIntoTheTextByTheReader)
{
	QELNetLimits& limits = QELNetLimits::Get();
	const QELNetLimits saved = limits;
	const int64_t before = QELNetBufferBudget::TotalHeld();
	const std::string body = "s=\"" + std::string(3 << 20, 'r') + "\"";
	const std::string wire = "A f.lua\n\n" + std::to_string(body.size()) + ":" + body + "A g.lua\n\n3:x=1";
	const std::size_t head = wire.find(':') + 1;
	struct Case { const char* name; int64_t cap; bool fits; };
	// parse reserves the first BodyReserveLimit bytes of the body at once
	for (const Case c : {Case{"within the cap", before + (8 << 20), true}, Case{"past the cap", before + (3 << 19), false}})
	{
		limits.maxBufferedTotal = c.cap;
		QELMsgIn msg;
		QELMsgIn_parser parser;
		parser.SetBodyIntoText(true);
		const char* next = nullptr;
		// the header and the body's first bytes come through parse
		ASSERT_EQ(parser.parse(msg, wire.data(), wire.data() + head + 10, &next), QELMsgIn_parser::needs_more) << c.name;
		const std::size_t missing = body.size() - 10;
		EXPECT_EQ(parser.TextBodyMissing(msg), missing) << c.name;
		EXPECT_EQ(parser.TextBodyRoom(msg, missing + 1), nullptr) << c.name;
		char* room = parser.TextBodyRoom(msg, missing);
		if (!c.fits)
		{
			// refused without holding more: the same bytes through parse are bad
			EXPECT_EQ(room, nullptr) << c.name;
			EXPECT_LE(QELNetBufferBudget::TotalHeld(), c.cap) << c.name;
			EXPECT_EQ(parser.parse(msg, next, wire.data() + wire.size(), &next), QELMsgIn_parser::bad) << c.name;
			EXPECT_TRUE(parser.IsOverLimit()) << c.name;
			continue;
		}
		ASSERT_NE(room, nullptr) << c.name;
		// written in two pieces, the room asked for again before the second
		std::memcpy(room, wire.data() + head + 10, 1000);
		EXPECT_EQ(parser.TextBodyWritten(msg, 1000), QELMsgIn_parser::needs_more) << c.name;
		room = parser.TextBodyRoom(msg, missing - 1000);
		ASSERT_NE(room, nullptr) << c.name;
		std::memcpy(room, wire.data() + head + 1010, missing - 1000);
		EXPECT_EQ(parser.TextBodyWritten(msg, missing - 1000), QELMsgIn_parser::complete) << c.name;
		EXPECT_EQ(parser.TextBodyMissing(msg), 0u) << c.name;
		ASSERT_TRUE(msg.m_text) << c.name;
		QELMessage::CodeBuffer& text = msg.m_text->GetCodeBuffer();
		EXPECT_EQ(std::string(text.str(), (std::size_t)text.size()), "msg={" + body) << c.name;
		EXPECT_GE(text.capacity(), text.size() + QELMsgIn_parser::TextTailRoom) << c.name;
		msg.reset();
		EXPECT_EQ(parser.parse(msg, wire.data() + head + body.size(), wire.data() + wire.size(), &next), QELMsgIn_parser::complete) << c.name;
		EXPECT_EQ(msg.m_fileName, "g.lua") << c.name;
		EXPECT_EQ(msg.m_code, "x=1") << c.name;
	}
	EXPECT_EQ(QELNetBufferBudget::TotalHeld(), before);
	limits = saved;
}

TEST(QELWireFormat, FirstLineFileIds)
{
	struct Case { const char* wire; int id; const char* name; const char* state; };
	const Case cases[] = {
		{"A 12\n\n0:", 12, "12", ""},
		{"A file12\n\n0:", 0, "file12", ""},
		{"A (gl)12\n\n0:", 12, "12", "gl"},
		{"\r\n A script/a.lua\n\n0>", 0, "script/a.lua", ""},
	};
	for (const Case& c : cases)
	{
		Parsed r = Feed(c.wire);
		ASSERT_EQ(r.messages.size(), 1u) << c.wire;
		EXPECT_EQ(r.messages[0].m_fileId, c.id) << c.wire;
		EXPECT_EQ(r.messages[0].m_fileName, c.name);
		EXPECT_EQ(r.messages[0].m_stateName, c.state);
		EXPECT_TRUE(r.messages[0].m_code.empty());
	}
}

// The bytes that end the target and the state name in the first line, the
// same whether the line comes in one piece or byte by byte.
TEST(QELWireFormat, FirstLineNamesEndAtTheirOwnBytes)
{
	struct Case { const char* wire; const char* name; const char* state; };
	const Case cases[] = {
		{"A a)b\xff.lua\n\n0:", "a)b\xff.lua", ""},
		{"A (g(l\x80 )x\n\n0:", "x", "g(l\x80 "},
		{"A x y\n\n0:", "x", ""},
		{"A a\x7f\n0:", "a", ""},
		{"A a\rb:c\n\n0:", "a", ""},
		{"A (s)t(u)v\n\n0:", "tv", "su"},
	};
	for (const Case& c : cases)
		for (std::size_t step : {std::size_t(0), std::size_t(1)})
		{
			const Parsed r = Feed(c.wire, step);
			ASSERT_EQ(r.messages.size(), 1u) << c.wire << " step " << step;
			EXPECT_EQ(r.messages[0].m_fileName, c.name) << c.wire << " step " << step;
			EXPECT_EQ(r.messages[0].m_stateName, c.state) << c.wire << " step " << step;
		}
}

// A file name long enough to be scanned several bytes at a time ends at its
// first stop byte wherever that falls in a word, next to bytes (high ones,
// and those just above or below the stops) that end nothing; one piece and
// byte by byte read the same.
TEST(QELWireFormat, LongFileNamesEndAtTheirFirstStopByte)
{
	const std::string plain = "a\x80\xff!)'~/\x7e\x21\x27\x29\x81";
	struct Stop { char byte; const char* after; bool parses; };
	const Stop stops[] = {
		{'(', "s)z\n\n1:x", true},
		{' ', "/1.0\n\n1:x", true},
		{'\n', "\n1:x", true},
		{'\x01', "\n\n1:x", false},
		{'\t', "\n\n1:x", false},
		{'\x1f', "\n\n1:x", false},
		{'\x7f', "\n\n1:x", false},
	};
	for (const Stop& stop : stops)
		for (std::size_t at = 0; at < 26; ++at)
		{
			std::string name;
			for (std::size_t i = 0; i < at; ++i)
				name += plain[i % plain.size()];
			const std::string wire = "A " + name + stop.byte + stop.after;
			const std::string what = "stop " + std::to_string((unsigned char)stop.byte) + " at " + std::to_string(at);
			const Parsed whole = Feed(wire, 0);
			const Parsed bytewise = Feed(wire, 1);
			EXPECT_EQ(whole.last, bytewise.last) << what;
			ASSERT_EQ(whole.messages.size(), bytewise.messages.size()) << what;
			if (at == 0 && stop.byte != '(')
				continue; // no name: nothing to compare but the refusal
			if (!stop.parses)
			{
				EXPECT_TRUE(whole.messages.empty()) << what;
				continue;
			}
			ASSERT_EQ(whole.messages.size(), 1u) << what;
			EXPECT_EQ(whole.messages[0].m_fileName, stop.byte == '(' ? name + "z" : name) << what;
			EXPECT_EQ(bytewise.messages[0].m_fileName, whole.messages[0].m_fileName) << what;
			EXPECT_EQ(whole.messages[0].m_code, "x") << what;
		}
}

// A whole short activation at the start of the bytes is taken in one step;
// the same bytes read one at a time, or cut after their first byte (which
// leaves only the byte-wise reading), give the same messages, the same result
// and error, and leave the parser holding the same bytes of the cap.
TEST(QELWireFormat, ShortActivationsTakenWholeReadAsByteByByte)
{
	QELNetLimits& limits = QELNetLimits::Get();
	const QELNetLimits saved = limits;
	limits.maxLineLength = 4096;
	// each case is the pieces of one stream, a message (or what comes between
	// messages) each
	struct Case
	{
		const char* name;
		std::vector<std::string> pieces;
		bool intoText;
	};
	const std::string longName(5000, 'n');
	const std::string heapName(40, 'h');
	const std::string textBody = "s=\"" + std::string(QELMsgIn_parser::TextMinBody, 't') + "\"";
	const std::string textWire = "A a\n\n" + std::to_string(textBody.size()) + ":" + textBody;
	const Case cases[] = {
		{"id target", {"\xFF 1\n\n16:x=1,name=\"small\""}, false},
		{"named target", {"A recv.lua\n\n3:x=1"}, true},
		{"leading zeros", {"\xFF 0012\n\n002:ab"}, false},
		{"two and a part", {"A a\n\n3:x=1", "\xFF 7\n\n2:y=", "A b\n\n9:z="}, false},
		{"buffers kept from a longer message", {"A " + heapName + "\n\n20:" + std::string(20, 'b'), "\xFF 2\n\n1:y", "A c\n\n2:zz"}, false},
		{"empty body", {"A a\n\n0:", "A b\n\n1:c"}, false},
		{"nine digits past the bound", {"A a\n\n999999999:x"}, false},
		{"ten digits", {"A a\n\n0000000003:abc"}, false},
		{"compressed", {"A a\n\n3>abc"}, false},
		{"name past the bound", {"A " + longName + "\n\n1:x"}, false},
		{"name past the inline room", {"A " + std::string(16, 'm') + "\n\n1:x", "A " + std::string(17, 'o') + "\n\n1:y"}, false},
		{"names of the line bound", {"A " + std::string(4096, 'b') + "\n\n1:x", "A " + std::string(4096, 'c') + "\n\n1:y"}, false},
		{"name past the kept room, then within it", {"A " + std::string(300, 'k') + "\n\n1:x", "A " + std::string(200, 'j') + "\n\n1:y", "A " + std::string(256, 'i') + "\n\n1:z"}, false},
		{"state name", {"A (s)f\n\n1:x"}, false},
		{"carriage return", {"A a\r\n\n1:x"}, false},
		{"version", {"A a /1.0\n\n1:x"}, false},
		{"header", {"A a\nk:v\n\n1:x"}, false},
		{"other method", {"B a\n\n1:x"}, false},
		{"space between", {"\n ", "A a\n\n1:x", " ", "\xFF 2\n\n1:y"}, false},
		{"bad after good", {"A a\n\n1:x", "\x80junk"}, false},
		{"body for the text", {textWire}, true},
		{"body for the text, kept in m_code", {textWire, "A b\n\n1:c"}, false},
	};
	struct Result
	{
		std::vector<QELMsgIn> messages;
		QELMsgIn_parser::result_type last = QELMsgIn_parser::needs_more;
		std::string error;
		int64_t held = 0;
		int64_t headBytes = 0;
	};
	// the bytes in the chunks that end at cuts (and the last at the end)
	auto feed = [](const std::string& bytes, std::vector<std::size_t> cuts, bool intoText) {
		Result out;
		QELMsgIn msg;
		QELMsgIn_parser parser;
		parser.SetBodyIntoText(intoText);
		cuts.push_back(bytes.size());
		std::size_t off = 0;
		for (const std::size_t cut : cuts)
		{
			const char* p = bytes.data() + off;
			const char* end = bytes.data() + cut;
			off = cut;
			while (p < end && out.last != QELMsgIn_parser::bad)
			{
				const char* next = end;
				out.last = parser.parse(msg, p, end, &next);
				if (out.last == QELMsgIn_parser::complete)
					out.messages.push_back(msg);
				else
					break;
				p = next;
			}
		}
		out.error = parser.GetError();
		out.held = parser.GetBudget().Held();
		out.headBytes = parser.HeadBytes();
		return out;
	};
	auto same = [](const Result& a, const Result& b, const std::string& what, bool held) {
		EXPECT_EQ(a.last, b.last) << what;
		EXPECT_EQ(a.error, b.error) << what;
		if (held)
		{
			EXPECT_EQ(a.held, b.held) << what;
			EXPECT_EQ(a.headBytes, b.headBytes) << what;
		}
		ASSERT_EQ(a.messages.size(), b.messages.size()) << what;
		for (std::size_t i = 0; i < a.messages.size(); ++i)
		{
			const QELMsgIn& x = a.messages[i];
			const QELMsgIn& y = b.messages[i];
			EXPECT_EQ(x.m_method, y.m_method) << what << " " << i;
			EXPECT_EQ(x.m_stateName, y.m_stateName) << what << " " << i;
			EXPECT_EQ(x.m_fileName, y.m_fileName) << what << " " << i;
			EXPECT_EQ(x.m_fileId, y.m_fileId) << what << " " << i;
			EXPECT_EQ(x.m_versionMajor, y.m_versionMajor) << what << " " << i;
			EXPECT_EQ(x.m_versionMinor, y.m_versionMinor) << what << " " << i;
			EXPECT_EQ(x.m_headers, y.m_headers) << what << " " << i;
			EXPECT_EQ(x.m_length, y.m_length) << what << " " << i;
			EXPECT_EQ(x.m_code, y.m_code) << what << " " << i;
			ASSERT_EQ(!x.m_text, !y.m_text) << what << " " << i;
			if (x.m_text)
				EXPECT_EQ(std::string(x.m_text->GetCodeBuffer().str(), x.m_text->GetCodeBuffer().size()),
					std::string(y.m_text->GetCodeBuffer().str(), y.m_text->GetCodeBuffer().size()))
					<< what << " " << i;
		}
	};
	for (const Case& c : cases)
	{
		std::string wire;
		// cut after the first byte of every piece: a message then never
		// begins with all of it at hand, and each is read byte-wise
		std::vector<std::size_t> afterFirstBytes;
		for (const std::string& piece : c.pieces)
		{
			afterFirstBytes.push_back(wire.size() + 1);
			wire += piece;
		}
		const Result whole = feed(wire, {}, c.intoText);
		std::vector<std::size_t> everyByte;
		for (std::size_t i = 1; i < wire.size(); ++i)
			everyByte.push_back(i);
		same(whole, feed(wire, everyByte, c.intoText), std::string(c.name) + ", byte by byte", false);
		same(whole, feed(wire, afterFirstBytes, c.intoText), std::string(c.name) + ", cut after first bytes", true);
	}
	// the form the engine sends is the one taken whole
	const Result sent = feed("\xFF 1\n\n16:x=1,name=\"small\"", {}, false);
	ASSERT_EQ(sent.messages.size(), 1u);
	EXPECT_EQ(sent.messages[0].m_fileId, 1);
	EXPECT_EQ(sent.messages[0].m_code, "x=1,name=\"small\"");
	limits = saved;
}

TEST(QELWireFormat, TwoMessagesInOneBufferAndSplitAnywhere)
{
	const std::string wire = "A a.lua\n\n3:x=1A b.lua\n\n5:y=\"2\"";
	for (std::size_t step = 0; step <= 7; ++step)
	{
		Parsed r = Feed(wire, step);
		ASSERT_EQ(r.messages.size(), 2u) << step;
		EXPECT_EQ(r.messages[0].m_code, "x=1");
		EXPECT_EQ(r.messages[1].m_fileName, "b.lua");
		EXPECT_EQ(r.messages[1].m_code, "y=\"2\"");
	}
}

TEST(QELWireFormat, HttpRequestWithContentLength)
{
	const std::string wire = "GET /index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello";
	Parsed r = Feed(wire, 3);
	ASSERT_EQ(r.messages.size(), 1u);
	const QELMsgIn& m = r.messages[0];
	EXPECT_EQ(m.m_method, "GET");
	EXPECT_EQ(m.m_fileName, "/index.html");
	EXPECT_EQ(m.m_versionMajor, 1);
	EXPECT_EQ(m.m_versionMinor, 1);
	ASSERT_EQ(m.m_headers.size(), 2u);
	EXPECT_EQ(m.m_headers[0].first, "Host");
	EXPECT_EQ(m.m_headers[0].second, "x");
	EXPECT_EQ(m.m_code, "hello");
}

// Header names are of any case: a lower-case length is the body's length.
TEST(QELWireFormat, LowerCaseContentLengthIsTheLength)
{
	Parsed r = Feed("GET / HTTP/1.1\r\nHost: x\r\ncontent-length: 5\r\n\r\nhello");
	ASSERT_EQ(r.messages.size(), 1u);
	EXPECT_EQ(r.messages[0].m_code, "hello");
}

TEST(QELWireFormat, CompressedBodyInflates)
{
	std::string packed;
	const std::string text(5000, 'z');
	ASSERT_EQ(QELCodec::Compress(packed, text.data(), (int)text.size(), -1), 1);
	const std::string wire = "A f.lua\n\n" + std::to_string(packed.size()) + ">" + packed;
	Parsed r = Feed(wire, 100);
	ASSERT_EQ(r.messages.size(), 1u);
	EXPECT_EQ(r.messages[0].m_code, text);
}

// Crafted inputs the parser must refuse; over-limit ones are flagged as such.
TEST(QELWireFormat, MalformedInputIsBad)
{
	QELNetLimits& limits = QELNetLimits::Get();
	const QELNetLimits saved = limits;
	limits.maxBodyLength = 1000;
	limits.maxInflatedLength = 1000;
	limits.maxLineLength = 64;
	limits.maxHeaderCount = 4;

	std::string bomb;
	const std::string big(100000, 'a');
	QELCodec::Compress(bomb, big.data(), (int)big.size(), 9);
	std::string truncatedZ = bomb.substr(0, bomb.size() / 2);

	struct Case { std::string name; std::string wire; bool overLimit; };
	const std::vector<Case> cases = {
		{"nul at start", std::string("\0A x\n\n0:", 8), false},
		{"high byte at start", "\x85 x\n\n0:", false},
		{"crlf after qel first line", "A x\r\n\n0:", false},
		{"letter as body length", "A x\n\nzz", false},
		{"tab in header value", "GET / HTTP/1.1\r\nA: b\tc\r\n\r\n", false},
		{"space before header colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", false},
		{"lying huge length", "A x\n\n99999999999:abc", true},
		{"http length above limit", "POST / HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", true},
		{"long url", "GET /" + std::string(100, 'u') + " HTTP/1.1\r\n\r\n", true},
		{"long file name", "A " + std::string(65, 'f') + "\n\n0:", true},
		{"long state name", "A (" + std::string(65, 's') + ")x\n\n0:", true},
		{"control byte in the state name", "A (s\tt)x\n\n0:", false},
		{"too many headers", "GET / HTTP/1.1\r\na:1\r\nb:1\r\nc:1\r\nd:1\r\ne:1\r\n\r\n", true},
		{"zip bomb", "A x\n\n" + std::to_string(bomb.size()) + ">" + bomb, true},
		{"bad zlib", "A x\n\n5>hello", true},
		{"truncated zlib", "A x\n\n" + std::to_string(truncatedZ.size()) + ">" + truncatedZ, true},
	};
	for (const Case& c : cases)
	{
		QELMsgIn msg;
		QELMsgIn_parser parser;
		const char* next = nullptr;
		EXPECT_EQ(parser.parse(msg, c.wire.data(), c.wire.data() + c.wire.size(), &next), QELMsgIn_parser::bad) << c.name;
		EXPECT_EQ(parser.IsOverLimit(), c.overLimit) << c.name;
	}
	// names of exactly the line limit are read whole, in one piece or byte by byte
	const std::string atLimit = "A (" + std::string(64, 's') + ")" + std::string(64, 'f') + "\n\n0:";
	for (std::size_t step : {std::size_t(0), std::size_t(1)})
	{
		const Parsed p = Feed(atLimit, step);
		EXPECT_NE(p.last, QELMsgIn_parser::bad) << step;
		ASSERT_EQ(p.messages.size(), 1u) << step;
		EXPECT_EQ(p.messages[0].m_stateName, std::string(64, 's'));
		EXPECT_EQ(p.messages[0].m_fileName, std::string(64, 'f'));
	}
	limits = saved;
}

// With the default limits, a small compressed body may not grow into tens of
// megabytes (59 KB on the wire used to become 60 MB).
TEST(QELWireFormat, DefaultLimitStopsAmplifiedBodies)
{
	std::string bomb;
	const std::string zeros(60 << 20, '\0');
	ASSERT_EQ(QELCodec::Compress(bomb, zeros.data(), (int)zeros.size(), 9), 1);
	ASSERT_LT(bomb.size(), 100000u);
	const std::string wire = "A x\n\n" + std::to_string(bomb.size()) + ">" + bomb;
	QELMsgIn msg;
	QELMsgIn_parser parser;
	EXPECT_EQ(parser.parse(msg, wire.data(), wire.data() + wire.size(), nullptr), QELMsgIn_parser::bad);
	EXPECT_TRUE(parser.IsOverLimit());
	EXPECT_LT(msg.m_code.capacity(), (std::size_t)QELNetLimits::Get().maxInflatedLength + 1);
}

TEST(QELWireFormat, GeneratorWritesFirstLineAndBodies)
{
	struct Case { const char* address; int id; const char* msg; int level; std::string expect; };
	const Case cases[] = {
		{"(worker)script/test.lua", -1, "msg={x=1}", 0, "A (worker)script/test.lua\n\n3:x=1"},
		{"script/test.lua", 7, "msg={}", 0, "A 7\n\n0:"},
		{"a.lua", 65535, "oops", 0, "A a.lua\n\n0:"},
	};
	for (const Case& c : cases)
	{
		QELMsgOut out;
		CQELMsgOut_gen gen(out);
		gen.AddFirstLine(QELFileName(c.address), c.id);
		gen.AddMsgBody(c.msg, -1, c.level);
		EXPECT_EQ(out.m_data, c.expect) << c.address;
	}
	CQELMsgOut_gen::g_enable_ansi_mode = false;
	QELMsgOut out;
	CQELMsgOut_gen(out).AddFirstLine(QELFileName("b.lua"), 0);
	CQELMsgOut_gen::g_enable_ansi_mode = true;
	EXPECT_EQ(out.m_data, "\xFF b.lua\n");
}

// The head a sender makes outside the send lock is byte for byte what the
// generator writes before the same body, and a head without room is refused
// whole.
TEST(QELWireFormat, ShortHeadIsTheGeneratorsFirstLineAndLength)
{
	struct Case { std::string address; int id; int bodyLength; bool ansi; };
	const std::string longPath(300, 'p');
	const Case cases[] = {
		{"script/test.lua", 0, 12, true},
		{"(worker)script/test.lua", -1, 0, true},
		{"(gl)a.lua", 7, 2147483647, true},
		{"b:script/t.lua", 65534, 5, true},
		{"a.lua", 65535, 100000, true},
		{"(w)a.lua", 1, 3, false},
		{"(" + std::string(200, 's') + ")" + longPath, 9, 1, true}, // a long path named by its id
	};
	for (const Case& c : cases)
	{
		CQELMsgOut_gen::g_enable_ansi_mode = c.ansi;
		const QELFileName file(c.address);
		std::string expect;
		CQELMsgOut_gen gen(expect);
		gen.AddFirstLine(file, c.id);
		gen.AddBodyLength(c.bodyLength);
		char head[CQELMsgOut_gen::ShortHeadBytes];
		const std::size_t n = CQELMsgOut_gen::ShortHead(head, file, c.id, c.bodyLength);
		CQELMsgOut_gen::g_enable_ansi_mode = true;
		EXPECT_EQ(std::string(head, n), expect) << c.address.substr(0, 40) << " id " << c.id;
	}
	// a path or state name that does not fit leaves the head to the generator
	for (const std::string& address : {longPath, "(" + longPath + ")a.lua", std::string(230, 'q')})
	{
		char head[CQELMsgOut_gen::ShortHeadBytes];
		EXPECT_EQ(CQELMsgOut_gen::ShortHead(head, QELFileName(address), 0, 2147483647), 0u) << address.size();
	}
}

TEST(QELWireFormat, CompressedRoundTrip)
{
	const std::string body = "x=\"" + std::string(3000, 'q') + "\"";
	QELMsgOut out;
	CQELMsgOut_gen gen(out);
	gen.AddFirstLine(QELFileName("f.lua"), 0);
	gen.AddMsgBody(("msg={" + body + "}").c_str(), -1, -1);
	ASSERT_NE(out.m_data.find('>'), std::string::npos);
	Parsed r = Feed(out.m_data, 13);
	ASSERT_EQ(r.messages.size(), 1u);
	EXPECT_EQ(r.messages[0].m_code, body);
}
