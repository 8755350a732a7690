/*
 * Runs CKelmAudioEngine without a sound card by rendering its mix into memory and measuring the
 * pitch and peak of the result. The suite first records a tone through CKelmAudioCapture to get an
 * Ogg fixture; each test then gets a fresh loopback engine at 44100 Hz. Tests create sources from
 * memory, disk or raw samples, start them, call Render to move playback on, and inspect the
 * samples or the events counted by CountingHandler. Listener state is also read straight from
 * OpenAL, to see what the engine passed on.
 */
#include "app/ClassDescriptor.h"
#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "plugins/audio/KelmAudioCapture.h"
#include "plugins/audio/KelmAudioEngine.h"
#include "plugins/audiolib/AudioCapture.h"
#include "tests/plugins/AudioFixtures.h"
#include "tests/util/TempDir.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace KelmEngine;
using namespace AudioTest;

namespace
{
// No sound card: OpenAL Soft's null output, set before the first OpenAL call.
const int g_nullDriver = setenv("ALSOFT_DRIVERS", "null", 0);

/// A capture source that hands out a one-second 440 Hz tone at 44100 Hz.
class ToneBackend : public AudioLib::ICaptureBackend
{
public:
    bool open(const std::string&, unsigned int frequency, int format, unsigned int) override
    {
        // Refuses the other pairs, so the capture object's search ends at 44100 Hz, 16-bit mono,
        // which is what read() produces.
        return frequency == 44100 && format == 2;
    }
    void close() override {}
    // Each start offers 44100 frames, one second. stop() leaves the count alone, so the frames can
    // still be fetched after it.
    void start() override { m_left = 44100; }
    void stop() override {}
    unsigned int available() override { return m_left; }
    void read(void* output, unsigned int frames) override
    {
        int16_t* out = (int16_t*)output;
        // m_at runs on across calls, so the sine has no jump where one read ends and the next
        // begins. frames must not exceed m_left, which is unsigned and would wrap.
        for (unsigned int i = 0; i < frames; ++i, ++m_at)
            out[i] = (int16_t)(16000 * std::sin(2 * M_PI * 440 * m_at / 44100.0));
        m_left -= frames;
    }

private:
    unsigned int m_left = 0;
    unsigned int m_at = 0;
};

struct CountingHandler : IAudioSourceEventHandler
{
    int updates = 0, releases = 0, plays = 0, stops = 0, pauses = 0;
    void onUpdate() override { ++updates; }
    void onRelease() override { ++releases; }
    void onPlay() override { ++plays; }
    void onStop() override { ++stops; }
    void onPause() override { ++pauses; }
};

class KelmAudioEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Our own Ogg writer makes the Ogg fixture.
        AudioLib::SetCaptureBackendFactory([] { return new ToneBackend(); });
        CKelmFile::SetWritablePath(s_dir->path());
        // Built after the factory is set, because the constructor opens the device.
        CKelmAudioCapture capture;
        capture.beginCapture();
        capture.stopCapture();
        ASSERT_GT(capture.saveToFile("tone440.ogg", 0.5f), 0);
        AudioLib::SetCaptureBackendFactory(nullptr);
    }

    void SetUp() override
    {
        m_engine = new CKelmAudioEngine();
        // Each frame rendered later is 1/44100 of a second of playback, so the tests don't depend
        // on the wall clock.
        ASSERT_TRUE(m_engine->initializeLoopback(44100));
    }
    void TearDown() override
    {
        // The panning test leaves the system at 0. Putting 1 back while the engine still exists
        // keeps that choice from reaching another test.
        m_engine->SetCoordinateSystem(1);
        m_engine->Release();
    }

    std::vector<int16_t> Render(int frames)
    {
        // The output is interleaved stereo, left sample first, hence two values per frame: 30000
        // frames give 60000 values, about 0.68 seconds.
        std::vector<int16_t> pcm(frames * 2);
        EXPECT_TRUE(m_engine->renderLoopback(pcm.data(), frames));
        return pcm;
    }

    static std::string OggFixture() { return s_dir->path() + "tone440.ogg"; }

    CKelmAudioEngine* m_engine = nullptr;
    static KelmTest::TempDir* s_dir;
};
KelmTest::TempDir* KelmAudioEngineTest::s_dir = new KelmTest::TempDir();
} // namespace

TEST_F(KelmAudioEngineTest, PlaysEveryFormatFromMemoryAndFromDisk)
{
    struct Case
    {
        std::string path;
        const char* ext;
    } cases[] = {{Fixture("tone440.wav"), "wav"},
                 {OggFixture(), "ogg"},
                 {Fixture("tone440.mp3"), "mp3"},
                 {Fixture("tone440_id3v2.mp3"), "mp3"},
                 {Fixture("tone440_id3v1.mp3"), "mp3"}};
    for (const Case& c : cases)
    {
        for (bool fromDisk : {false, true})
        {
            SCOPED_TRACE(c.path + (fromDisk ? " streamed from disk" : " from memory"));
            const std::vector<char> bytes = ReadBytes(c.path);
            IKelmAudioSource* source = fromDisk ? m_engine->create("s", c.path.c_str(), true)
                                                : m_engine->createFromMemory("s", bytes.data(), bytes.size(), c.ext);
            ASSERT_NE(source, nullptr);
            EXPECT_TRUE(source->play2d(false));
            const std::vector<int16_t> pcm = Render(30000);
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_NEAR(ZeroCrossingHz(pcm, 2, ch, 44100), 440.0, 6.0);
                // OpenAL Soft's stereo panning puts a centred mono source at
                // about 0.6 of its level in each channel.
                EXPECT_NEAR(Peak(pcm, 2, ch), 16000 * 0.6, 900);
            }
            // Released before the next pass, or a source that is still playing would add to the
            // next one's mix and raise its peak.
            m_engine->release(source);
        }
    }
}

TEST_F(KelmAudioEngineTest, PauseSilencesAndMasterVolumeScales)
{
    const std::vector<char> bytes = ReadBytes(Fixture("tone440.wav"));
    IKelmAudioSource* source = m_engine->createFromMemory("tone", bytes.data(), bytes.size(), "wav");
    ASSERT_NE(source, nullptr);
    source->play2d(true);
    const int full = Peak(Render(8000), 2, 0);
    // Makes sure the reference is loud; with a silent one the half-volume comparison at the end
    // would pass without showing anything.
    EXPECT_GT(full, 5000);

    source->pause();
    EXPECT_TRUE(source->isPaused());
    Render(1000); // the mixer fades out over the first few samples
    EXPECT_LE(Peak(Render(4000), 2, 0), 2);
    source->play();
    EXPECT_TRUE(source->isPlaying());

    m_engine->setMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(m_engine->getMasterVolume(), 0.5f);
    Render(2000); // let the gain change settle
    // The margin is 5 percent of the full level: a full peak of 9600 must come down to 4800, give
    // or take 480.
    EXPECT_NEAR(Peak(Render(8000), 2, 0), full / 2, full / 20);
}

TEST_F(KelmAudioEngineTest, LoopingOutlastsTheFileAndEndsWithStop)
{
    const std::vector<char> bytes = ReadBytes(Fixture("tone440.mp3"));
    IKelmAudioSource* source = m_engine->createFromMemory("loop", bytes.data(), bytes.size(), "mp3");
    CountingHandler handler;
    source->registerEventHandler(&handler);
    source->play2d(true);
    Render(44100 * 2);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_GT(Peak(Render(4000), 2, 0), 5000);
    // Turning looping off doesn't cut the sound: the current pass plays out, and the source must
    // have stopped by itself within the next two seconds.
    source->loop(false);
    Render(44100 * 2);
    EXPECT_TRUE(source->isStopped());
    // Going round the loop is not a new play, and running out at the end is reported as one stop.
    EXPECT_EQ(handler.plays, 1);
    EXPECT_EQ(handler.stops, 1);
    EXPECT_EQ(handler.pauses, 0);
    EXPECT_GT(handler.updates, 0);
    // The handler lives on this test's stack, so the source is released while the handler can
    // still be called.
    m_engine->release(source);
    EXPECT_EQ(handler.releases, 1);
}

TEST_F(KelmAudioEngineTest, CoordinatesAndThreeDimensionalPanning)
{
    // In system 0 the engine flips z on its way to OpenAL and flips it back when asked, so 3 is
    // stored as -3 and read as 3. System 1 passes z through unchanged.
    m_engine->SetCoordinateSystem(0);
    m_engine->setPosition(KELMVECTOR3(1, 2, 3));
    float x, y, z;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_EQ(x, 1.f);
    EXPECT_EQ(y, 2.f);
    EXPECT_EQ(z, -3.f);
    const KELMVECTOR3 back = m_engine->getPosition();
    EXPECT_EQ(back.z, 3.f);
    m_engine->SetCoordinateSystem(1);
    m_engine->setPosition(KELMVECTOR3(1, 2, 3));
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_EQ(z, 3.f);

    // Engine coordinates: looking along +z with +y up, +x is on the right.
    m_engine->SetCoordinateSystem(0);
    m_engine->setPosition(KELMVECTOR3(0, 0, 0));
    m_engine->setDirection(KELMVECTOR3(0, 0, 1));
    m_engine->setUpVector(KELMVECTOR3(0, 1, 0));
    const std::vector<char> bytes = ReadBytes(Fixture("tone440.wav"));
    IKelmAudioSource* source = m_engine->createFromMemory("3d", bytes.data(), bytes.size(), "wav");
    source->play3d(KELMVECTOR3(3, 0, 0), 1.f, true);
    const KELMVECTOR3 pos = source->getPosition();
    EXPECT_EQ(pos.x, 3.f);
    const std::vector<int16_t> pcm = Render(8000);
    // Channel 1 is the right one. The source sits three units along +x, so it must be more than
    // twice as loud there as on the left.
    EXPECT_GT(Peak(pcm, 2, 1), Peak(pcm, 2, 0) * 2);

    m_engine->move(KELMVECTOR3(0, 0, 2));
    // The listener was at the origin, so the velocity equals the move, with z in the engine's sign
    // and not OpenAL's.
    const KELMVECTOR3 velocity = m_engine->getVelocity();
    EXPECT_EQ(velocity.z, 2.f);
}

TEST_F(KelmAudioEngineTest, WrappersHandlersAndRelease)
{
    const std::vector<char> bytes = ReadBytes(Fixture("tone440.wav"));
    // A second source of the same name takes the name; the first stays alive
    // until it is released, and each wrapper controls its own library source.
    IKelmAudioSource* first = m_engine->createFromMemory("same", bytes.data(), bytes.size(), "wav");
    ASSERT_NE(first, nullptr);
    IKelmAudioSource* second = m_engine->createFromMemory("same", bytes.data(), bytes.size(), "wav");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(m_engine->getSoundByName("same"), nullptr);
    const size_t both = m_engine->GetManager()->getSourceCount();
    EXPECT_TRUE(first->isValid());
    EXPECT_GT(first->getTotalAudioTime(), 0.f);
    EXPECT_TRUE(first->play2d(false));
    EXPECT_TRUE(first->isPlaying());
    EXPECT_FALSE(second->isPlaying()) << "each wrapper controls its own library source";
    first->stop();

    CountingHandler a, b;
    second->registerEventHandler(&a);
    // A source keeps the first handler it was given: while a is registered, b is ignored and
    // counts nothing. The list has to be emptied before b can take over.
    second->registerEventHandler(&b);
    second->play2d(false);
    second->stop();
    EXPECT_EQ(a.plays, 1);
    EXPECT_EQ(a.stops, 1);
    EXPECT_EQ(b.plays + b.stops, 0);
    second->unRegisterAllEventHandlers();
    second->registerEventHandler(&b);
    // The source is already stopped here, yet pausing it still reports a pause.
    second->pause();
    EXPECT_EQ(b.pauses, 1);
    EXPECT_EQ(a.pauses, 0);
    second->unRegisterAllEventHandlers();

    // either one, released, frees its library source at once
    m_engine->release(first);
    EXPECT_EQ(m_engine->GetManager()->getSourceCount(), both - 1);
    EXPECT_TRUE(second->isValid());
    // Releasing null is accepted and changes nothing, which the count two lines on confirms.
    m_engine->release(nullptr);
    m_engine->release(second);
    EXPECT_EQ(m_engine->GetManager()->getSourceCount(), both - 2);
    // Each failure gives null: data that can't be decoded, an extension without a decoder even
    // though the bytes are a good WAV, and a file that doesn't exist.
    EXPECT_EQ(m_engine->createFromMemory("bad", "not audio", 9, "wav"), nullptr);
    EXPECT_EQ(m_engine->createFromMemory("bad", bytes.data(), bytes.size(), "flac"), nullptr);
    EXPECT_EQ(m_engine->create("bad", "/nonexistent/file.wav", false), nullptr);

    const std::vector<char> raw(8000, 0);
    IKelmAudioSource* rawSource = m_engine->createFromRaw("raw", raw.data(), raw.size(), 8000, EAF_16BIT_MONO);
    ASSERT_NE(rawSource, nullptr);
    // 8000 bytes are 4000 samples of 16 bits, which last half a second at 8000 Hz.
    EXPECT_FLOAT_EQ(rawSource->getTotalAudioTime(), 0.5f);
    // The engine's own reference is not dropped: the wrapper stays usable.
    EXPECT_FALSE(rawSource->drop());
    EXPECT_TRUE(rawSource->isValid());
}

TEST(AudioEngineClassDescTest, DescribesTheEngine)
{
    ClassDescriptor* desc = AudioEngine_GetClassDesc();
    EXPECT_EQ(desc, AudioEngine_GetClassDesc());
    EXPECT_STREQ(desc->ClassName(), "IKelmAudioEngine");
    EXPECT_STREQ(desc->Category(), "AudioEngine");
    EXPECT_TRUE(desc->ClassID() == Class_ID(0x2b903a29, 0x57e409cf));
    EXPECT_EQ(desc->InstanceHandle(), nullptr);
    IKelmAudioEngine* engine = (IKelmAudioEngine*)desc->Create(false);
    ASSERT_NE(engine, nullptr);
    // Device-name queries share one buffer per thread.
    const char* first = engine->getDefaultDeviceName();
    // Writes to the buffer that first points at, so a caller must copy a device name it wants to
    // keep before asking for another.
    engine->getAvailableDeviceName(1000);
    EXPECT_STREQ(first, "");
    engine->Release();
}
