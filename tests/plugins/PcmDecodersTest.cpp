/*
 * Runs the WAV, raw and Ogg decoders on fixtures and hand-built buffers, mostly to pin which input
 * they refuse. Wave builds a file image, Make puts a decoder of the wanted type on top of it, and
 * Valid turns that decoder into a yes or no. Valid also drops the decoder, so a test that needs
 * more than the answer keeps the pointer and drops it itself.
 */
#include "plugins/audiolib/PcmDecoders.h"
#include "tests/plugins/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace AudioLib;
using namespace AudioTest;

namespace
{
// dataLength is what the header claims and present is how many zero bytes really follow, so the
// two can disagree. Fields are copied in host byte order, which matches the format on
// little-endian machines.
std::vector<char> Wave(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataLength, size_t present)
{
    std::vector<char> w(44 + present, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&w[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&w[at], &v, 2); };
    std::memcpy(&w[0], "RIFF", 4);
    put32(4, (uint32_t)(36 + present));
    std::memcpy(&w[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, channels);
    put32(24, rate);
    put32(28, rate * channels * bits / 8);
    put16(32, channels * bits / 8);
    put16(34, bits);
    std::memcpy(&w[36], "data", 4);
    put32(40, dataLength);
    return w;
}

// A size of 30 ends the image inside the "fmt " fields, which occupy bytes 20 to 35.
std::vector<char> Truncated(std::vector<char> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

bool Valid(IAudioDecoder* dec)
{
    // Read before drop(), which may destroy the decoder.
    const bool valid = dec->isValid();
    dec->drop();
    return valid;
}

template <class D, class... A> D* Make(const std::vector<char>& bytes, A... args)
{
    MemorySource* src = new MemorySource(bytes.data(), bytes.size());
    D* dec = new D(src, args...);
    src->drop();
    return dec;
}
} // namespace

TEST(WaveDecoderTest, ReadsFixtureAndChecksHeaders)
{
    WaveDecoder* dec = Make<WaveDecoder>(ReadBytes(Fixture("tone440.wav")));
    ASSERT_TRUE(dec->isValid());
    EXPECT_EQ(dec->getFormat(), 2);
    EXPECT_EQ(dec->getFrequency(), 44100);
    EXPECT_EQ(dec->getTotalSize(), 88200);
    EXPECT_TRUE(dec->seek(0.5f, false));
    // Mono 16-bit at 44100 Hz is 88200 bytes a second, so 0.5 s is byte 44100.
    EXPECT_EQ(dec->getCurrentPosition(), 44100);
    dec->drop();

    struct Case
    {
        const char* what;
        std::vector<char> bytes;
        bool valid;
        int size;
    } cases[] = {
        {"stereo 8-bit", Wave(2, 22050, 8, 100, 100), true, 100},
        {"length past the end plays what is present", Wave(1, 8000, 16, 1000000, 64), true, 64},
        {"three channels", Wave(3, 8000, 16, 60, 60), false, 0},
        {"24-bit", Wave(1, 8000, 24, 60, 60), false, 0},
        {"rate 0", Wave(1, 0, 16, 60, 60), false, 0},
        {"rate 10 MHz", Wave(1, 10000000, 16, 60, 60), false, 0},
        {"no samples", Wave(1, 8000, 16, 0, 0), false, 0},
        {"truncated header", Truncated(Wave(1, 8000, 16, 8, 8), 30), false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WaveDecoder* d = Make<WaveDecoder>(c.bytes);
        EXPECT_EQ(d->isValid(), c.valid);
        EXPECT_EQ(d->getTotalSize(), c.size);
        d->drop();
    }
}

TEST(WaveDecoderTest, HugeChunkSizeEndsTheWalk)
{
    std::vector<char> w = Wave(1, 8000, 16, 8, 8);
    // A "LIST" chunk claiming 4 GB before "fmt ".
    std::vector<char> list = {'L', 'I', 'S', 'T', '\xf0', '\xff', '\xff', '\xff'};
    // Offset 12 is right after "WAVE", so the walk meets this chunk first. Its data starts at 20,
    // and 20 + 0xfffffff0 wraps to 4 in 32 bits, which would send the walk backwards.
    w.insert(w.begin() + 12, list.begin(), list.end());
    EXPECT_FALSE(Valid(Make<WaveDecoder>(w)));
}

TEST(RawDecoderTest, FormatsAndRates)
{
    const std::vector<char> bytes(101, 0);
    RawDecoder* decoder = Make<RawDecoder>(bytes, 8000u, 3);
    // The odd last byte cannot complete a sample, so 100 of the 101 bytes count.
    EXPECT_EQ(decoder->getTotalSize(), 100);
    decoder->drop();
    EXPECT_FALSE(Valid(Make<RawDecoder>(bytes, 8000u, 4)));
    EXPECT_FALSE(Valid(Make<RawDecoder>(bytes, 0u, 2)));
}

TEST(OggDecoderTest, RefusesGarbage)
{
    // The bytes repeat the first letter of the "OggS" page mark without ever completing it.
    EXPECT_FALSE(Valid(Make<OggDecoder>(std::vector<char>(300, 'O'))));
    EXPECT_FALSE(Valid(Make<OggDecoder>(ReadBytes(Fixture("tone440.wav")))));
}
