/*
 * Checks MD5, SHA-1, whole-string Base64 and SimpleEncode against fixed digests and by round
 * trips. The digest classes are also fed in pieces and out of order, to pin down how they keep
 * state between calls. The SimpleEncode key and the logger singleton outlive a test, so the tests
 * that change them put the old values back.
 */
#include "util/Logger.h"
#include "util/MD5.h"
#include "util/SHA1.h"
#include "util/StringHelper.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace KelmEngine;

TEST(MD5Test, Rfc1321Vectors)
{
    struct Case { std::string in, hex; };
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringHelper::md5(c.in), c.hex) << c.in;
}

TEST(MD5Test, PiecewiseFeedingAndForms)
{
    MD5 whole;
    whole.feed("abc");
    MD5 parts;
    parts.feed("a");
    parts.feed(std::string("bc"));
    // Neither a length of -1 nor a null text may add anything: the digest must stay that of "abc".
    parts.feed((const unsigned char*)"zzz", -1);
    parts.feed((const char*)nullptr);
    EXPECT_EQ(parts.hex(true), whole.hex(true));
    // Reading a digest must not disturb it: whole is read here in several forms and once more at
    // the end of the test.
    EXPECT_EQ(whole.hex(false), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(whole.binary().size(), 16u);
    EXPECT_EQ(StringHelper::md5("", true).size(), 16u);

    // unaligned input across block boundaries
    std::string big(1000, 'x');
    MD5 a;
    // 999 bytes are 15 blocks of 64 and 39 left over, read from one byte past the start of the
    // buffer.
    a.feed((const unsigned char*)big.data() + 1, 999);
    MD5 b;
    // The same 999 bytes in 27 pieces of 37; the second piece covers bytes 37 to 73 and so crosses
    // the first block boundary at 64.
    for (size_t i = 1; i < big.size(); i += 37)
        b.feed((const unsigned char*)big.data() + i, (int)std::min<size_t>(37, big.size() - i));
    EXPECT_EQ(a.hex(), b.hex());
    // After a digest has been read, reset() must make the object usable for a new message.
    a.reset();
    a.feed("abc");
    EXPECT_EQ(a.hex(), whole.hex());
}

TEST(SHA1Test, Rfc3174Vectors)
{
    EXPECT_EQ(StringHelper::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(StringHelper::sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // This text has 56 bytes; with the padding byte and the 8 length bytes it no longer fits one
    // 64-byte block, so a second block is needed.
    EXPECT_EQ(StringHelper::sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
        "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(StringHelper::sha1("abc", true).size(), 20u);
}

TEST(SHA1Test, InputAfterResultIsAStateError)
{
    SHA1Context ctx;
    uint8_t digest[SHA1HashSize];
    ASSERT_EQ(SHA1Reset(&ctx), shaSuccess);
    ASSERT_EQ(SHA1Input(&ctx, (const uint8_t*)"abc", 3), shaSuccess);
    ASSERT_EQ(SHA1Result(&ctx, digest), shaSuccess);
    // Taking the result closes the context: more input is refused, and the result call after that
    // refusal reports the same error.
    EXPECT_EQ(SHA1Input(&ctx, (const uint8_t*)"x", 1), shaStateError);
    EXPECT_EQ(SHA1Result(&ctx, digest), shaStateError);
    EXPECT_EQ(SHA1Reset(nullptr), shaNull);
    // An empty input succeeds even with a null pointer and a context already in error.
    EXPECT_EQ(SHA1Input(&ctx, nullptr, 0), shaSuccess);
}

TEST(Base64StringTest, WholeStrings)
{
    EXPECT_EQ(StringHelper::base64("abc"), "YWJj");
    EXPECT_EQ(StringHelper::base64(""), "");
    EXPECT_EQ(StringHelper::unbase64("YWJj"), "abc");
    EXPECT_EQ(StringHelper::unbase64("YQ=="), "a");
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once.
    std::string binary("\0\x01\xff", 3);
    EXPECT_EQ(StringHelper::unbase64(StringHelper::base64(binary)), binary);
    try
    {
        StringHelper::unbase64("abcde");
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Invalid source, size is not a multiple of 4");
    }
}

TEST(SimpleEncodeTest, RoundTripsAndKeepsEvery30thByte)
{
    EXPECT_EQ(StringHelper::SimpleEncode(""), "");
    std::string one = StringHelper::SimpleEncode("x");
    // One byte gives four Base64 characters ending in "==", so the encoding adds no bytes of its
    // own.
    EXPECT_EQ(one.size(), 4u);
    EXPECT_EQ(one.substr(2), "==");

    std::string text31;
    for (int i = 0; i < 31; ++i)
        text31 += (char)('A' + i % 26);
    std::string enc = StringHelper::SimpleEncode(text31);
    std::string raw = StringHelper::unbase64(enc);
    ASSERT_EQ(raw.size(), 31u);
    // Index 29 is the 30th byte, 'D' here, and passes through unchanged; 31 characters are enough
    // to go one past it.
    EXPECT_EQ(raw[29], text31[29]);
    EXPECT_NE(raw[0], text31[0]);
    EXPECT_EQ(StringHelper::SimpleDecode(enc), text31);
}

TEST(SimpleEncodeTest, KeyIsASetting)
{
    std::string defaultKey = StringHelper::GetSimpleEncodeKey();
    EXPECT_EQ(defaultKey.size(), 29u);
    std::string enc = StringHelper::SimpleEncode("secret text");
    StringHelper::SetSimpleEncodeKey("another key of my own choosing");
    EXPECT_NE(StringHelper::SimpleEncode("secret text"), enc);
    EXPECT_EQ(StringHelper::SimpleDecode(StringHelper::SimpleEncode("secret text")), "secret text");
    // Needed before enc can be decoded, as it was made with the default key. The EXPECT checks
    // above do not end the test, so a failed one still reaches this line.
    StringHelper::SetSimpleEncodeKey(defaultKey);
    EXPECT_EQ(StringHelper::SimpleDecode(enc), "secret text");
}

TEST(SimpleEncodeTest, BadLengthIsLoggedAndEmpty)
{
    KelmTest::TempDir dir;
    CLogger& log = CLogger::GetSingleton();
    std::string old = log.GetLogFile();
    log.SetLogFile(dir.file("log.txt"));
    testing::internal::CaptureStdout();
    // The same text makes unbase64() throw; SimpleDecode() logs a message and returns an empty
    // string instead.
    EXPECT_EQ(StringHelper::SimpleDecode("abcde"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "invalid source length when calling KelmMisc.SimpleDecode()\n");
    // Moves the shared logger off the temporary folder before dir goes out of scope.
    log.SetLogFile(old);
}
