/*
 * Checks the MP3 decoder against libmpg123's own count of the same fixture files, then its answers
 * for input without frames and its positioning. Bytes reach the decoder through an in-memory
 * source, PCM is pulled until a read returns nothing, and sizes, times and tone are compared with
 * what the frame count predicts. A decoder made by Open belongs to the test, which ends its use
 * with drop().
 */
#include "plugins/audiolib/MP3Decoder.h"
#include "tests/plugins/AudioFixtures.h"

#include <gtest/gtest.h>
#include <mpg123.h>

using namespace AudioLib;
using namespace AudioTest;

namespace
{
// samplesPerFrame counts one channel, so the PCM size to expect is frames * samplesPerFrame *
// channels * 2 bytes.
struct Mp3Reference
{
    long frames = 0;
    long samplesPerFrame = 0;
    int channels = 0;
};

// libmpg123's own view of the file: frame count and samples per frame.
Mp3Reference ReferenceCount(const std::string& path)
{
    mpg123_init();
    Mp3Reference ref;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Gapless handling trims encoder delay and padding; it is off so that the reference describes
    // whole frames.
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    EXPECT_EQ(mpg123_open(h, path.c_str()), MPG123_OK);
    // The scan walks the entire file, which makes the frame length below exact instead of an
    // estimate.
    EXPECT_EQ(mpg123_scan(h), MPG123_OK);
    ref.frames = (long)mpg123_framelength(h);
    ref.samplesPerFrame = mpg123_spf(h);
    long rate;
    int enc;
    mpg123_getformat(h, &rate, &ref.channels, &enc);
    mpg123_close(h);
    mpg123_delete(h);
    return ref;
}

// The source's creation reference is given up once the decoder is built, so this relies on the
// decoder holding its own. The caller releases only the decoder.
cMP3Decoder* Open(const std::vector<char>& bytes)
{
    MemorySource* src = new MemorySource(bytes.data(), bytes.size());
    cMP3Decoder* dec = new cMP3Decoder(src);
    src->drop();
    return dec;
}

std::vector<int16_t> DecodeAll(IAudioDecoder* dec, int chunk)
{
    std::vector<int16_t> pcm;
    std::vector<char> buf(chunk);
    for (;;)
    {
        const int n = dec->readAudioData(buf.data(), chunk);
        if (n <= 0)
            break;
        // Bytes are reread as 16-bit samples, so n has to be even: 1000 bytes append 500 samples.
        pcm.insert(pcm.end(), (int16_t*)buf.data(), (int16_t*)(buf.data() + n));
    }
    return pcm;
}
} // namespace

TEST(MP3DecoderTest, ScansFixturesLikeLibmpg123AndDecodes440Hz)
{
    struct Case
    {
        const char* file;
        // Byte offset of the first frame: an ID3v2 tag precedes the audio, an ID3v1 tag follows it
        // and leaves the offset at 0.
        int dataStart;
    } cases[] = {{"tone440.mp3", 0}, {"tone440_id3v2.mp3", 265}, {"tone440_id3v1.mp3", 0}, {"tone440_stereo.mp3", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const Mp3Reference ref = ReferenceCount(Fixture(c.file));
        cMP3Decoder* dec = Open(ReadBytes(Fixture(c.file)));
        ASSERT_TRUE(dec->isValid());
        EXPECT_EQ(dec->getDataStart(), c.dataStart);
        EXPECT_EQ(dec->getFrequency(), 44100);
        EXPECT_EQ(dec->getFormat(), ref.channels == 1 ? 2 : 3);
        EXPECT_EQ(dec->getTotalSize(), ref.frames * ref.samplesPerFrame * ref.channels * 2);
        EXPECT_FLOAT_EQ(dec->getTotalTime(), (float)dec->getTotalSize() / (44100.f * ref.channels * 2));

        // Reads smaller than a frame deliver it in pieces.
        const std::vector<int16_t> pcm = DecodeAll(dec, 1000);
        EXPECT_EQ((int)pcm.size() * 2, dec->getTotalSize());
        EXPECT_EQ(dec->getCurrentPosition(), dec->getTotalSize());
        for (int ch = 0; ch < ref.channels; ++ch)
        {
            // The codec is lossy, hence the tolerances: 5 Hz on the pitch and 10% on the peak.
            EXPECT_NEAR(ZeroCrossingHz(pcm, ref.channels, ch, 44100), 440.0, 5.0);
            EXPECT_NEAR(Peak(pcm, ref.channels, ch), 16000, 1600);
        }
        dec->drop();
    }
}

TEST(MP3DecoderTest, RefusesStreamsWithoutFrames)
{
    std::vector<char> noise(5000, 0x11);
    // The four 0x7f bytes are the largest size an ID3v2 header can state, 268435455 bytes, while
    // the data ends after 11.
    std::vector<char> truncatedTag = {'I', 'D', '3', 3, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f, 0};
    for (const auto& bytes : {noise, truncatedTag})
    {
        cMP3Decoder* dec = Open(bytes);
        EXPECT_FALSE(dec->isValid());
        EXPECT_EQ(dec->getFormat(), 0);
        EXPECT_EQ(dec->getFrequency(), 0);
        char out[64];
        EXPECT_EQ(dec->readAudioData(out, sizeof out), 0);
        EXPECT_FALSE(dec->setPosition(0, false));
        dec->drop();
    }
    // A frame behind more than 4096 bytes of junk is not found.
    std::vector<char> late(4200, 0);
    const std::vector<char> mp3 = ReadBytes(Fixture("tone440.mp3"));
    // The same fixture is valid when it starts at offset 0, so the 4200 bytes in front are what
    // make this one fail.
    late.insert(late.end(), mp3.begin(), mp3.end());
    cMP3Decoder* dec = Open(late);
    EXPECT_FALSE(dec->isValid());
    dec->drop();
}

TEST(MP3DecoderTest, SetPositionAndSeekLandOnFrames)
{
    cMP3Decoder* dec = Open(ReadBytes(Fixture("tone440_id3v2.mp3")));
    ASSERT_TRUE(dec->isValid());
    EXPECT_TRUE(dec->setPosition(0, false));
    EXPECT_EQ(dec->getCurrentCompressedPosition(), 265);
    EXPECT_EQ(dec->getCurrentPosition(), 0);

    // Half of the stream by bytes: whole frames are skipped and the rest decodes.
    const int half = (dec->getCompressedSize() - 265) / 2;
    EXPECT_TRUE(dec->setPosition(half, false));
    // A mono frame holds 1152 samples of 2 bytes, 2304 in all; a remainder would mean a landing
    // inside a frame.
    EXPECT_EQ(dec->getCurrentPosition() % 2304, 0);
    const int skipped = dec->getCurrentPosition();
    EXPECT_GT(skipped, 0);
    const std::vector<int16_t> rest = DecodeAll(dec, 4096);
    // Skipped and decoded bytes add up to the total, so no frame is lost or delivered twice at the
    // landing point.
    EXPECT_EQ((int)rest.size() * 2 + skipped, dec->getTotalSize());

    EXPECT_TRUE(dec->seek(dec->getTotalTime() / 2, false));
    // Seeking is only frame-accurate: one frame lasts about 0.026 s, and the tolerance is just
    // under two.
    EXPECT_NEAR(dec->getCurrentTime(), dec->getTotalTime() / 2, 0.05);
    EXPECT_FALSE(dec->setPosition(dec->getCompressedSize() * 2, false));
    // The refused move does not keep the position reached by seek: the decoder is back at its
    // first frame.
    EXPECT_EQ(dec->getCurrentCompressedPosition(), 265);
    dec->drop();
}
