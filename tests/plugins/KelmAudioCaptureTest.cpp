/*
 * Checks how CKelmAudioCapture opens a device, records and saves, using a fake microphone. The
 * fixture installs a factory whose FakeBackend works on a FakeDevice that the test can see and
 * change. A test picks the accepted format, queues raw PCM, stops the capture and saves it, then
 * reads the file back as bytes, through Python's wave module, ogginfo or the library's Ogg
 * decoder. The factory, the writable path and the file services are global, so SetUp installs them
 * and TearDown puts them back.
 */
#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "plugins/audio/KelmAudioCapture.h"
#include "plugins/audiolib/AudioCapture.h"
#include "plugins/audiolib/PcmDecoders.h"
#include "tests/plugins/AudioFixtures.h"
#include "tests/util/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

using namespace KelmEngine;
using namespace AudioTest;

namespace
{
/// A capture device that accepts one frequency and format and hands out
/// the samples a test queued.
struct FakeDevice
{
    unsigned int acceptFrequency = 16000;
    int acceptFormat = 2;
    std::vector<std::pair<unsigned int, int>> attempts;
    std::vector<char> pending;
    int frameBytes = 2;
    bool started = false;
};

// Keeps a bare pointer to the device, so the test can steer and inspect it from outside. The
// device must outlive each backend.
class FakeBackend : public AudioLib::ICaptureBackend
{
public:
    explicit FakeBackend(FakeDevice* device) : m_device(device) {}
    bool open(const std::string&, unsigned int frequency, int format, unsigned int) override
    {
        m_device->attempts.emplace_back(frequency, format);
        // Turns bytes into frames later on: one channel of 16 bits gives 1 * 16 / 8 = 2 bytes, two
        // channels give 4. A refused open sets it too, and the accepted one then overwrites it.
        m_device->frameBytes = AudioFormatChannels(format) * AudioFormatBits(format) / 8;
        return frequency == m_device->acceptFrequency && format == m_device->acceptFormat;
    }
    void close() override {}
    void start() override { m_device->started = true; }
    void stop() override { m_device->started = false; }
    unsigned int available() override
    {
        // Nothing is on offer unless the device runs, so queued samples must be read before
        // stop(). The division drops a partial frame: 5 bytes at 2 per frame count as 2 frames.
        return m_device->started ? (unsigned int)(m_device->pending.size() / m_device->frameBytes) : 0;
    }
    // Takes frames from the front of the queue, so the next read goes on from there. The count
    // must not exceed what available() returned.
    void read(void* output, unsigned int frames) override
    {
        const size_t n = (size_t)frames * m_device->frameBytes;
        std::memcpy(output, m_device->pending.data(), n);
        m_device->pending.erase(m_device->pending.begin(), m_device->pending.begin() + n);
    }

private:
    FakeDevice* m_device;
};

class KelmAudioCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be set before a capture object is built, because the constructor already tries to
        // open the device. The lambda holds this, so TearDown clears the factory while the fixture
        // still exists.
        AudioLib::SetCaptureBackendFactory([this] { return new FakeBackend(&m_device); });
        m_savedWritable = CKelmFile::GetWritablePath();
        CKelmFile::SetWritablePath(m_dir.path());
        SetFileAppServices(&m_sandbox);
    }
    void TearDown() override
    {
        SetFileAppServices(nullptr);
        CKelmFile::SetWritablePath(m_savedWritable);
        AudioLib::SetCaptureBackendFactory(nullptr);
    }

    /// Records the given bytes through a new capture object.
    CKelmAudioCapture* Record(std::vector<char> bytes)
    {
        CKelmAudioCapture* capture = new CKelmAudioCapture();
        EXPECT_TRUE(capture->beginCapture());
        // Queued between begin and stop, so the bytes reach the recording only if they are read
        // before the device stops. The caller owns the returned object.
        m_device.pending = std::move(bytes);
        capture->stopCapture();
        return capture;
    }

    // Makes a 440 Hz sine for a 16000 Hz device, with the same value in each channel. 16000 mono
    // frames are one second and 32000 bytes.
    static std::vector<char> Tone16(int frames, int channels)
    {
        std::vector<char> pcm(frames * channels * 2);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const int16_t v = (int16_t)(12000 * std::sin(2 * M_PI * 440 * i / 16000.0));
                std::memcpy(&pcm[(i * channels + c) * 2], &v, 2);
            }
        return pcm;
    }

    static bool Exists(const std::string& path)
    {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    FakeDevice m_device;
    KelmTest::TempDir m_dir;
    AudioTest::SandboxServices m_sandbox;
    std::string m_savedWritable;
};

std::string RunPython(const std::string& code)
{
    std::string out;
    // The shell gets the code in single quotes, so the code itself must use double quotes. If the
    // pipe can't be opened, the result is an empty string.
    FILE* p = popen(("/usr/bin/python3 -c '" + code + "'").c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p)
        pclose(p);
    return out;
}
} // namespace

TEST_F(KelmAudioCaptureTest, TriesFrequenciesThenFormatsInOrder)
{
    // The last pair in the search order, so all 6 * 4 = 24 attempts are made before one succeeds.
    // Attempt 5, for example, is rates[1] with formats[1]: 22050 and 3.
    m_device.acceptFrequency = 8000;
    m_device.acceptFormat = 1;
    CKelmAudioCapture capture;
    ASSERT_EQ(m_device.attempts.size(), 24u);
    const unsigned int rates[] = {16000, 22050, 48000, 44100, 32000, 8000};
    const int formats[] = {2, 3, 0, 1};
    for (size_t i = 0; i < 24; ++i)
    {
        EXPECT_EQ(m_device.attempts[i].first, rates[i / 4]);
        EXPECT_EQ(m_device.attempts[i].second, formats[i % 4]);
    }
    EXPECT_TRUE(capture.isReady());

    // No attempt uses a frequency of 1, so each open fails and the object must refuse to begin.
    m_device.acceptFrequency = 1;
    CKelmAudioCapture none;
    EXPECT_FALSE(none.isReady());
    EXPECT_FALSE(none.beginCapture());
}

TEST_F(KelmAudioCaptureTest, SavesWaveThatPythonReads)
{
    std::unique_ptr<CKelmAudioCapture> capture(Record(Tone16(16000, 1)));
    ASSERT_EQ(capture->getCurrentCapturedAudioSize(), 32000u);
    // The return value is the file size: 32000 bytes of samples plus a 44-byte header. The RIFF
    // size field leaves out its first 8 bytes, hence 32036 below.
    EXPECT_EQ(capture->saveToFile("rec.wav", 0.1f), 32044);
    const std::string path = m_dir.path() + "rec.wav";
    const std::vector<char> file = ReadBytes(path);
    ASSERT_EQ(file.size(), 32044u);
    uint32_t riff, byteRate;
    std::memcpy(&riff, &file[4], 4);
    std::memcpy(&byteRate, &file[28], 4);
    EXPECT_EQ(riff, 32036u);
    EXPECT_EQ(byteRate, 32000u);
    EXPECT_EQ(RunPython("import wave; w = wave.open(\"" + path +
                        "\"); print(w.getnchannels(), w.getframerate(), w.getsampwidth() * 8, w.getnframes())"),
              "1 16000 16 16000\n");
    // The recording was taken: a second save has nothing.
    EXPECT_EQ(capture->saveToFile("again.wav", 0.1f), 0);
    EXPECT_FALSE(Exists(m_dir.path() + "again.wav"));
}

TEST_F(KelmAudioCaptureTest, SavesOggThatOgginfoAcceptsAndDecodesBack)
{
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        m_device.acceptFormat = channels == 1 ? 2 : 3;
        std::unique_ptr<CKelmAudioCapture> capture(Record(Tone16(16000, channels)));
        const std::string path = m_dir.path() + "rec.ogg";
        const int written = capture->saveToFile("rec.ogg", 0.1f);
        ASSERT_GT(written, 0);
        const std::vector<char> bytes = ReadBytes(path);
        EXPECT_EQ((size_t)written, bytes.size());

        std::string info;
        FILE* p = popen(("ogginfo '" + path + "' 2>&1").c_str(), "r");
        char buf[512];
        while (p && fgets(buf, sizeof buf, p))
            info += buf;
        EXPECT_EQ(pclose(p), 0) << info;
        EXPECT_NE(info.find("ENCODER=QEL/KelmEngine KelmAudioCapture"), std::string::npos) << info;

        AudioLib::MemorySource* src = new AudioLib::MemorySource(bytes.data(), bytes.size());
        AudioLib::OggDecoder* dec = new AudioLib::OggDecoder(src);
        // Gives up the test's own reference; the decoder still reads from the source afterwards
        // and must hold one itself.
        src->drop();
        ASSERT_TRUE(dec->isValid());
        EXPECT_EQ(dec->getFrequency(), 16000);
        EXPECT_EQ(dec->getFormat(), channels == 1 ? 2 : 3);
        EXPECT_EQ(dec->getTotalSize(), 16000 * channels * 2);
        std::vector<int16_t> pcm;
        char out[4096];
        for (int n; (n = dec->readAudioData(out, sizeof out)) > 0;)
            pcm.insert(pcm.end(), (int16_t*)out, (int16_t*)(out + n));
        // Looks at the last channel, so the stereo pass checks the right one.
        EXPECT_NEAR(ZeroCrossingHz(pcm, channels, channels - 1, 16000), 440.0, 5.0);
        dec->drop();
    }
}

TEST_F(KelmAudioCaptureTest, RefusedSavesKeepTheRecording)
{
    std::unique_ptr<CKelmAudioCapture> capture(Record(Tone16(1000, 1)));
    // Upper-case extension, no base name, unsupported type, missing directory, absolute path and a
    // step out of the writable directory. A refusal must leave the samples in place, whereas a
    // successful save takes them.
    const char* refused[] = {"rec.WAV", ".wav", "rec.mp3", "missing/dir/rec.wav", "/etc/kelm_rec.wav",
                             "../escape.wav"};
    for (const char* name : refused)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(capture->saveToFile(name, 0.1f), 0);
        EXPECT_EQ(capture->getCurrentCapturedAudioSize(), 2000u);
    }
    EXPECT_FALSE(Exists("/etc/kelm_rec.wav"));
    EXPECT_EQ(capture->saveToFile("kept.wav", 0.1f), 2044);
}

TEST_F(KelmAudioCaptureTest, EightBitRecordingsEncodeAroundTheMiddle)
{
    m_device.acceptFormat = 0;
    std::vector<char> pcm(16000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = (char)(128 + (int)(100 * std::sin(2 * M_PI * 440 * i / 16000.0)));
    std::unique_ptr<CKelmAudioCapture> capture(Record(pcm));
    ASSERT_GT(capture->saveToFile("eight.ogg", 0.1f), 0);
    const std::vector<char> bytes = ReadBytes(m_dir.path() + "eight.ogg");
    AudioLib::MemorySource* src = new AudioLib::MemorySource(bytes.data(), bytes.size());
    AudioLib::OggDecoder* dec = new AudioLib::OggDecoder(src);
    src->drop();
    std::vector<int16_t> out(16000);
    int got = 0;
    for (int n; (n = dec->readAudioData((char*)out.data() + got, 32000 - got)) > 0;)
        got += n;
    // 8-bit samples are unsigned with silence at 128, so a swing of 100 becomes 100 * 256 = 25600
    // in 16 bits. The tolerance allows for lossy coding.
    EXPECT_NEAR(Peak(out, 1, 0), 100 * 256, 2500);
    EXPECT_NEAR(ZeroCrossingHz(out, 1, 0, 16000), 440.0, 5.0);
    dec->drop();
}

TEST_F(KelmAudioCaptureTest, BeginTwiceRestartsAndNothingCapturedSavesNothing)
{
    CKelmAudioCapture capture;
    EXPECT_TRUE(capture.beginCapture());
    m_device.pending = Tone16(100, 1);
    // Beginning while already capturing must succeed and leave the device running.
    EXPECT_TRUE(capture.beginCapture());
    EXPECT_TRUE(m_device.started);
    capture.stopCapture();
    EXPECT_FALSE(m_device.started);
    CKelmAudioCapture empty;
    EXPECT_EQ(empty.saveToFile("empty.wav", 0.1f), 0);
    EXPECT_FALSE(Exists(m_dir.path() + "empty.wav"));
}
