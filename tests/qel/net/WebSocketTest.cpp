#include "qel/net/QELNetCommon.h"
#include "qel/net/WebSocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QEL::WebSocket;

namespace
{
// A client frame: masked with a fixed key, the length in its shortest form.
std::string ClientFrame(int opcode, const std::string& payload, bool fin = true)
{
	std::string f;
	f.push_back((char)((fin ? 0x80 : 0) | opcode));
	const std::size_t n = payload.size();
	if (n < 126)
		f.push_back((char)(0x80 | n));
	else if (n < 65536)
	{
		f.push_back((char)0xFE);
		f.push_back((char)(n >> 8));
		f.push_back((char)n);
	}
	else
	{
		f.push_back((char)0xFF);
		for (int i = 7; i >= 0; --i)
			f.push_back((char)(n >> (8 * i)));
	}
	const unsigned char key[4] = {0x11, 0x22, 0x33, 0x44};
	f.append((const char*)key, 4);
	for (std::size_t i = 0; i < n; ++i)
		f.push_back((char)(payload[i] ^ key[i & 3]));
	return f;
}

struct Frame
{
	int opcode;
	std::string payload;
};

// Feeds the bytes in chunks of step, as a connection does, collecting frames;
// the close code of a refusal goes to closeCode.
bool Read(const std::string& bytes, std::size_t step, std::vector<Frame>& frames, bool requireMask = true, int* closeCode = nullptr)
{
	WebSocketReader reader;
	reader.setRequireMask(requireMask);
	for (std::size_t off = 0; off < bytes.size(); off += step)
	{
		ByteBuffer buf = WebSocketReader::load(bytes.data() + off, (int)std::min(step, bytes.size() - off));
		while (buf.bytesRemaining() > 0)
		{
			if (!reader.parseFrame(buf))
			{
				if (closeCode)
					*closeCode = reader.getCloseCode();
				return false;
			}
			if (reader.getStatus() == WebSocketReader::Status_Complete)
			{
				std::vector<char> data;
				reader.getFrame().loadData(data);
				frames.push_back({reader.getFrame().getOpcode(), std::string(data.begin(), data.end())});
				reader.reset();
			}
		}
	}
	return true;
}
} // namespace

TEST(WebSocket, MaskedFramesOfEachLengthFormInAnyChunking)
{
	const std::string p5 = "hello", p300(300, 'x'), p70000(70000, 'y');
	const std::string wire = ClientFrame(1, p5) + ClientFrame(2, p300) + ClientFrame(1, p70000);
	EXPECT_EQ((unsigned char)ClientFrame(1, p300)[1], 0xFE);
	for (std::size_t step : {wire.size(), (std::size_t)1, (std::size_t)3, (std::size_t)8192})
	{
		std::vector<Frame> frames;
		ASSERT_TRUE(Read(wire, step, frames)) << step;
		ASSERT_EQ(frames.size(), 3u) << step;
		EXPECT_EQ(frames[0].payload, p5);
		EXPECT_EQ(frames[1].opcode, 2);
		EXPECT_EQ(frames[1].payload, p300);
		EXPECT_EQ(frames[2].payload, p70000);
	}
}

// A large payload arriving in many reads is assembled with a few geometric
// reallocations, not one (and a full copy) per read.
TEST(WebSocket, LargePayloadGrowsGeometrically)
{
	const std::string payload(4 << 20, 'z');
	const std::string wire = ClientFrame(2, payload);
	WebSocketReader reader;
	int reallocations = 0;
	uint32_t capacity = reader.getFrame().getPayload().capacity();
	for (std::size_t off = 0; off < wire.size(); off += 4096)
	{
		ByteBuffer buf = WebSocketReader::load(wire.data() + off, (int)std::min<std::size_t>(4096, wire.size() - off));
		ASSERT_TRUE(reader.parseFrame(buf));
		const uint32_t now = reader.getFrame().getPayload().capacity();
		reallocations += now != capacity;
		capacity = now;
	}
	ASSERT_EQ(reader.getStatus(), WebSocketReader::Status_Complete);
	EXPECT_LE(reallocations, 16);
	std::vector<char> data;
	reader.getFrame().loadData(data);
	EXPECT_EQ(std::string(data.begin(), data.end()), payload);
}

TEST(WebSocket, EmptyControlFramesComplete)
{
	std::vector<Frame> frames;
	ASSERT_TRUE(Read(ClientFrame(9, "") + ClientFrame(8, "") + ClientFrame(1, ""), 64, frames));
	ASSERT_EQ(frames.size(), 3u);
	EXPECT_EQ(frames[0].opcode, 9);
	EXPECT_EQ(frames[1].opcode, 8);
	EXPECT_EQ(frames[2].opcode, 1);
	EXPECT_TRUE(frames[2].payload.empty());
}

TEST(WebSocket, RefusedFrames)
{
	QEL::QELNetLimits& limits = QEL::QELNetLimits::Get();
	const int saved = limits.maxFrameLength;
	limits.maxFrameLength = 1000;
	const std::string huge64 = std::string("\x81\xFF\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10);
	std::string rsv3 = ClientFrame(1, "abc");
	rsv3[0] = (char)(rsv3[0] | 0x10);
	struct Case { std::string bytes; int code; };
	const Case cases[] = {
		{ClientFrame(0, "abc"), 1002},
		{ClientFrame(3, "abc"), 1002},
		{ClientFrame(11, ""), 1002},
		{rsv3, 1002},
		{std::string("\x81\x03" "abc", 5), 1002},
		{ClientFrame(10, std::string(126, 'p')), 1002},
		{ClientFrame(8, "", false), 1002},
		{ClientFrame(2, "ab", false) + ClientFrame(2, "cd"), 1002},
		{ClientFrame(1, std::string(1001, 'a')), 1009},
		{ClientFrame(1, std::string(500, 'a'), false) + ClientFrame(0, std::string(501, 'a')), 1009},
		{huge64, 1009},
	};
	for (const Case& c : cases)
	{
		for (std::size_t step : {c.bytes.size(), (std::size_t)1})
		{
			std::vector<Frame> frames;
			int code = 0;
			EXPECT_FALSE(Read(c.bytes, step, frames, true, &code));
			EXPECT_EQ(code, c.code) << step;
		}
	}
	limits.maxFrameLength = saved;
}

// The frames of a fragmented message complete as one frame of the first
// frame's opcode, whatever the reads cut; a ping between them completes on
// its own, before the message.
TEST(WebSocket, FragmentsJoinInAnyChunking)
{
	const std::string big(70000, 'q');
	const std::string wire = ClientFrame(2, "ab", false) + ClientFrame(9, "p") + ClientFrame(0, big, false) +
		ClientFrame(0, "cd") + ClientFrame(1, "next");
	for (std::size_t step : {wire.size(), (std::size_t)1, (std::size_t)5, (std::size_t)4096})
	{
		std::vector<Frame> frames;
		ASSERT_TRUE(Read(wire, step, frames)) << step;
		ASSERT_EQ(frames.size(), 3u) << step;
		EXPECT_EQ(frames[0].opcode, 9);
		EXPECT_EQ(frames[0].payload, "p");
		EXPECT_EQ(frames[1].opcode, 2);
		EXPECT_EQ(frames[1].payload, "ab" + big + "cd");
		EXPECT_EQ(frames[2].payload, "next");
	}
}

TEST(WebSocket, WriterUsesShortestLengthForm)
{
	struct Case { std::size_t n; std::string header; };
	const Case cases[] = {
		{5, std::string("\x81\x05", 2)},
		{200, std::string("\x81\x7E\x00\xC8", 4)},
		{65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
	};
	WebSocketWriter writer;
	for (const Case& c : cases)
	{
		const std::string text(c.n, 't');
		std::vector<char> out;
		writer.generate(text.data(), (int)text.size(), out);
		ASSERT_EQ(out.size(), c.header.size() + c.n);
		EXPECT_EQ(std::string(out.begin(), out.begin() + c.header.size()), c.header);
		// and the reader reads it back (as a client would: server frames are unmasked)
		std::vector<Frame> frames;
		ASSERT_TRUE(Read(std::string(out.begin(), out.end()), 1000, frames, false));
		ASSERT_EQ(frames.size(), 1u);
		EXPECT_EQ(frames[0].payload, text);
	}
}

TEST(WebSocket, ByteBufferReadsPastEndGiveZero)
{
	const uint8_t bytes[] = {1, 2, 3};
	ByteBuffer b(bytes, 3);
	EXPECT_EQ(b.getInt(0), 0u);
	b.skip(2);
	EXPECT_EQ(b.get(), 3);
	EXPECT_EQ(b.get(), 0);
	EXPECT_EQ(b.bytesRemaining(), -1);
	b.put(9, 10); // outside the stored range: nothing happens
	EXPECT_EQ(b.size(), 3u);
}
