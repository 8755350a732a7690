/*
 * Checks the keyed byte coding and the zlib streams of QELCodec. The coding key sits in one static
 * 64-byte buffer, so the fixture copies it before a test and writes it back afterwards, and a test
 * may change the key without disturbing the next. The zlib tests feed the output of Compress to
 * Decompress.
 */
#include "qel/runtime/QELCodec.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace QEL;

namespace
{
class QELCodecTest : public ::testing::Test
{
protected:
	void SetUp() override { std::memcpy(m_saved, QELCodec::GetKeyBuffer(), 64); }
	void TearDown() override { QELCodec::SetGenericKey((const char*)m_saved, 64); }
	unsigned char m_saved[64];
};

TEST_F(QELCodecTest, XorRoundTripAndKeyForms)
{
	const std::string data = "some message text \x01\x02";
	// 63 leaves one key byte before the buffer ends, so the 20 bytes of data run past it; 100
	// starts beyond the end.
	for (unsigned start : {0u, 5u, 63u, 100u})
	{
		std::string enc(data.size(), 0), dec(data.size(), 0);
		EXPECT_EQ((int)data.size(), QELCodec::Encode(&enc[0], data.data(), (int)data.size(), start));
		QELCodec::Decode(&dec[0], enc.data(), (int)enc.size(), start);
		EXPECT_EQ(data, dec);
	}
	char out[4] = {0};
	EXPECT_EQ(0, QELCodec::Encode(out, "abc", 0));
	QELCodec::SetGenericKey("", 0);
	std::string same(3, 0);
	QELCodec::Encode(&same[0], "abc", 3, 7);
	EXPECT_EQ("abc", same);
	// Coding zero bytes yields the key bytes themselves. Offset 5 lies past this three-byte key
	// and begins at its first byte, not at 5 mod 3 = 2.
	QELCodec::SetGenericKey("\x01\x02\x03", 3);
	std::string k(4, 0);
	QELCodec::Encode(&k[0], "\0\0\0\0", 4, 5);
	EXPECT_EQ(std::string("\x01\x02\x03\x01", 4), k);
	QELCodec::UsePlainTextEncoding(false);
	EXPECT_EQ(0x80, QELCodec::GetKeyBuffer()[10]);
	QELCodec::UsePlainTextEncoding(true);
	EXPECT_EQ(0, QELCodec::GetKeyBuffer()[10]);
	QELCodec::SetGenericKey(nullptr, 5);
	EXPECT_EQ(1, QELCodec::GetKeyBuffer()[0]);
}

TEST_F(QELCodecTest, ZlibStreams)
{
	std::string z, back;
	EXPECT_EQ(1, QELCodec::Compress(z, "", 0));
	EXPECT_EQ(1, QELCodec::Decompress(back, z.data(), (int)z.size()));
	EXPECT_EQ("", back);
	const std::string big(100000, 'q');
	z.clear();
	back.clear();
	EXPECT_EQ(1, QELCodec::Compress(z, big.data(), (int)big.size(), 9));
	EXPECT_EQ(1, QELCodec::Decompress(back, z.data(), (int)z.size()));
	EXPECT_EQ(big, back);
	QELTest::LogCapture log;
	back.clear();
	EXPECT_EQ(-1, QELCodec::Decompress(back, "not zlib", 8));
	EXPECT_TRUE(log.Contains("an error occurred that was not EOF"));
}

TEST_F(QELCodecTest, DecompressRefusesTruncatedAndOversizeStreamsWithoutOutput)
{
	const std::string big(100000, 'q');
	std::string z;
	ASSERT_EQ(1, QELCodec::Compress(z, big.data(), (int)big.size(), 9));
	QELTest::LogCapture log;
	std::string out = "kept";
	// The last four bytes of a zlib stream are its checksum, so all the data is present here and
	// the stream still counts as unfinished.
	EXPECT_EQ(-1, QELCodec::Decompress(out, z.data(), (int)z.size() - 4));
	EXPECT_EQ("kept", out);
	EXPECT_EQ(-1, QELCodec::Decompress(out, z.data(), (int)z.size(), big.size() - 1));
	EXPECT_EQ("kept", out);
	EXPECT_TRUE(log.Contains("inflates past the limit"));
	EXPECT_EQ(1, QELCodec::Decompress(out, z.data(), (int)z.size(), big.size()));
	EXPECT_EQ("kept" + big, out);
}
} // namespace
