/*
 * Checks the Base64, Base32 and Base16 codecs against fixed texts in both directions. The wrappers
 * size a string with the codec's length function, convert into it and cut it to the count the
 * codec returns. Later tests call the codecs directly for what the wrappers hide: exact counts,
 * refused lengths and null pointers.
 */
#include "util/CyoDecode.h"
#include "util/CyoEncode.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    std::string Enc64(const std::string& s)
    {
        std::string out(CyoEncode::Base64EncodeGetLength(s.size()), '\0');
        // An empty input still passes a non-null pointer, since &out[0] of an empty string points
        // at its terminator.
        out.resize(CyoEncode::Base64Encode(&out[0], s.data(), s.size()));
        return out;
    }
    std::string Dec64(const std::string& s)
    {
        // The length function sees only the size, so it cannot allow for padding: "Zg==" and
        // "Zm9v" get the same room, though they decode to 1 and 3 bytes.
        std::string out(CyoDecode::Base64DecodeGetLength(s.size()), '\0');
        out.resize(CyoDecode::Base64Decode(&out[0], s.data(), s.size()));
        return out;
    }
    std::string Enc32(const std::string& s)
    {
        std::string out(CyoEncode::Base32EncodeGetLength(s.size()), '\0');
        out.resize(CyoEncode::Base32Encode(&out[0], s.data(), s.size()));
        return out;
    }
    std::string Dec32(const std::string& s)
    {
        std::string out(CyoDecode::Base32DecodeGetLength(s.size()), '\0');
        out.resize(CyoDecode::Base32Decode(&out[0], s.data(), s.size()));
        return out;
    }
    std::string Enc16(const std::string& s)
    {
        std::string out(CyoEncode::Base16EncodeGetLength(s.size()), '\0');
        out.resize(CyoEncode::Base16Encode(&out[0], s.data(), s.size()));
        return out;
    }
    std::string Dec16(const std::string& s)
    {
        std::string out(CyoDecode::Base16DecodeGetLength(s.size()), '\0');
        out.resize(CyoDecode::Base16Decode(&out[0], s.data(), s.size()));
        return out;
    }

    template <typename F>
    std::string ErrorOf(F f)
    {
        try { f(); }
        catch (const std::runtime_error& e) { return e.what(); }
        // An empty result means nothing was thrown, so a call that wrongly succeeds fails the
        // comparison with the expected message. Exceptions other than runtime_error pass through.
        return "";
    }
}

// RFC 4648 section 10 test vectors
TEST(CyoTest, Rfc4648Vectors)
{
    struct Case { const char* in; const char* b64; const char* b32; const char* b16; };
    const std::vector<Case> cases = {
        {"", "", "", ""},
        {"f", "Zg==", "MY======", "66"},
        {"fo", "Zm8=", "MZXQ====", "666F"},
        {"foo", "Zm9v", "MZXW6===", "666F6F"},
        {"foob", "Zm9vYg==", "MZXW6YQ=", "666F6F62"},
        {"fooba", "Zm9vYmE=", "MZXW6YTB", "666F6F6261"},
        {"foobar", "Zm9vYmFy", "MZXW6YTBOI======", "666F6F626172"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Enc64(c.in), c.b64);
        EXPECT_EQ(Dec64(c.b64), c.in);
        EXPECT_EQ(Enc32(c.in), c.b32);
        EXPECT_EQ(Dec32(c.b32), c.in);
        EXPECT_EQ(Enc16(c.in), c.b16);
        EXPECT_EQ(Dec16(c.b16), c.in);
    }
    EXPECT_EQ(Enc64("abc"), "YWJj");
    EXPECT_EQ(CyoEncode::Base64EncodeGetLength(1), 4u);
}

TEST(CyoTest, DecodeCountsRemovePaddingPerGroup)
{
    char buf[16];
    // Eight characters are two groups of 3 bytes, and one '=' takes one byte off: 6 - 1 = 5.
    // Below, 3 - 2 = 1.
    EXPECT_EQ(CyoDecode::Base64Decode(buf, "Zm9vYmE=", 8), 5u);
    EXPECT_EQ(CyoDecode::Base64Decode(buf, "YQ==", 4), 1u);
    EXPECT_EQ(Dec16("ff"), std::string(1, '\xff'));
    EXPECT_EQ(Dec16("FF"), std::string(1, '\xff'));
}

TEST(CyoTest, BadCallsThrow)
{
    char buf[16];
    EXPECT_EQ(ErrorOf([] { CyoDecode::Base64DecodeGetLength(5); }), "Invalid source, size is not a multiple of 4");
    EXPECT_EQ(ErrorOf([] { CyoDecode::Base32DecodeGetLength(7); }), "Invalid source, size is not a multiple of 8");
    EXPECT_EQ(ErrorOf([] { CyoDecode::Base16DecodeGetLength(3); }), "Invalid source, size is not a multiple of 2");
    EXPECT_EQ(ErrorOf([] { CyoDecode::Base16Decode(nullptr, "ff", 2); }), "Invalid parameter");
    EXPECT_EQ(ErrorOf([&] { CyoEncode::Base64Encode(buf, nullptr, 2); }), "Invalid parameter");
    // Zero bytes are a valid request that writes nothing and returns 0, unlike the null source
    // above.
    EXPECT_EQ(CyoEncode::Base64Encode(buf, "x", 0), 0u);
}

TEST(CyoTest, SimpleHexEncode)
{
    std::string out;
    // Two digits per byte, so 0x01 keeps its leading zero.
    KelmEngine::SimpleEncode(out, "\x01\xab", 2);
    EXPECT_EQ(out, "01AB");
}
