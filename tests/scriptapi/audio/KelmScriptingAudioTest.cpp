/*
 * Runs short Lua snippets against the audio namespace and compares the answers with the audio
 * engine's state and the files on disk. The fixture first installs a fake capture device, a
 * temporary writable folder and sandboxed file services, then starts the engine singleton and
 * registers the namespace in a new Lua state. One test follows a sound from creation to release,
 * the other a recording from start to saved file. Engine, services and capture factory are
 * process-wide, so teardown has to undo them before the next test.
 */
#include "scriptapi/audio/KelmScriptingAudio.h"
#include "audio/AudioEngine2.h"
#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "plugins/audio/KelmAudioEngine.h"
#include "plugins/audiolib/AudioCapture.h"
#include "tests/KelmScriptBindings/LuaTestState.h"
#include "tests/plugins/AudioFixtures.h"
#include "tests/util/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>

using namespace KelmEngine;
using namespace KelmScripting;

namespace
{
// Set during static initialisation, before gtest runs a test and so before the engine can open a
// device. The last argument 0 keeps a value that the environment already has.
const int g_nullDriver = setenv("ALSOFT_DRIVERS", "null", 0);

/// A capture device at 16 kHz mono that has recorded 1000 bytes once started.
class RecordedBackend : public AudioLib::ICaptureBackend
{
public:
    bool open(const std::string&, unsigned int frequency, int format, unsigned int) override
    {
        // Refuses every other pair of rate and format; read() relies on this by filling two bytes
        // per frame.
        return frequency == 16000 && format == 2;
    }
    void close() override {}
    // 500 frames of two bytes make the 1000 bytes the tests expect. The count is set, not added
    // to, so a second recording has the same size.
    void start() override { m_frames = 500; }
    void stop() override {}
    unsigned int available() override { return m_frames; }
    void read(void* output, unsigned int frames) override
    {
        // The count is unsigned: asking for more than available() reports would wrap it to a huge
        // number.
        std::memset(output, 7, frames * 2);
        m_frames -= frames;
    }

private:
    unsigned int m_frames = 0;
};

class KelmScriptingAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AudioLib::SetCaptureBackendFactory([] { return new RecordedBackend(); });
        CKelmFile::SetWritablePath(m_dir.path());
        SetFileAppServices(&m_sandbox);
        // A fatal failure in SetUp makes gtest skip the test body, so no snippet runs on an engine
        // that failed to start.
        ASSERT_EQ(CAudioEngine2::GetInstance().InitAudioEngine(new CKelmAudioEngine()), 0);
        KelmAudio::RegisterNamespace(m_lua.L);
    }
    void TearDown() override
    {
        // The engine goes first, while the services it was started with are still installed. The
        // file services pointer must then be cleared because m_sandbox dies with the fixture.
        CAudioEngine2::GetInstance().CleanupAudioEngine();
        SetFileAppServices(nullptr);
        AudioLib::SetCaptureBackendFactory(nullptr);
    }
    bool Exists(const std::string& path)
    {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    // Destroyed after TearDown with the other members, so sound handles left in Lua outlive the
    // engine's cleanup.
    LuaTestState m_lua;
    KelmTest::TempDir m_dir;
    AudioTest::SandboxServices m_sandbox;
};
} // namespace

TEST_F(KelmScriptingAudioTest, SourcesThroughTheNamespace)
{
    // in sandbox mode a script reads sounds inside the allowed folders (the writable folder
    // here) and no others
    const std::string outside = AudioTest::Fixture("tone440.wav");
    // The file exists, as its bytes are copied further down, so a refusal comes from its folder.
    // Both values of the stream flag have to refuse.
    for (const char* stream : {"false", "true"})
        EXPECT_FALSE(m_lua.Get<bool>("KelmAudio.Create('outside', '" + outside + "', " + stream + "):IsValid()")) << stream;
    const std::string wav = m_dir.path() + "tone440.wav";
    {
        const std::vector<char> bytes = AudioTest::ReadBytes(outside);
        // The temporary stream closes at the end of this statement, so the copy is complete before
        // the script opens it.
        std::ofstream(wav, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
    }
    ASSERT_EQ(m_lua.Run("s = KelmAudio.Create('voice', '" + wav + "', false)"), "");
    EXPECT_TRUE(m_lua.Get<bool>("s:IsValid()"));
    EXPECT_EQ(m_lua.Get<std::string>("s.name"), "voice");
    EXPECT_NEAR(m_lua.Get<float>("s.TotalAudioTime"), 1.f, 0.01f);
    EXPECT_TRUE(m_lua.Get<bool>("s:play2d(true)"));
    EXPECT_FALSE(m_lua.Get<bool>("s:play2d(true)")); // playing: not restarted
    EXPECT_TRUE(m_lua.Get<bool>("s:isLooping()"));
    ASSERT_EQ(m_lua.Run("s.Volume = 0.25; s:setPosition(1, 2, 3)"), "");
    EXPECT_FLOAT_EQ(m_lua.Get<float>("s.Volume"), 0.25f);
    // getPosition returns three values; select(3, ...) leaves the last, z.
    EXPECT_FLOAT_EQ(m_lua.Get<float>("select(3, s:getPosition())"), 3.f);
    EXPECT_TRUE(m_lua.Get<bool>("KelmAudio.StopWaveFile('voice')"));
    EXPECT_TRUE(m_lua.Get<bool>("s:isStopped()"));
    ASSERT_EQ(m_lua.Run("s:release()"), "");
    // The Lua handle survives the release but turns invalid, and a lookup by the old name yields
    // an invalid handle rather than nil.
    EXPECT_FALSE(m_lua.Get<bool>("s:IsValid()"));
    EXPECT_FALSE(m_lua.Get<bool>("KelmAudio.Get('voice'):IsValid()"));

    ASSERT_EQ(m_lua.Run("KelmAudio.SetVolume(0.5)"), "");
    EXPECT_FLOAT_EQ(m_lua.Get<float>("KelmAudio.GetVolume()"), 0.5f);
    // The engine is shared by later tests, so full volume is put back.
    ASSERT_EQ(m_lua.Run("KelmAudio.SetVolume(1)"), "");

    struct Case
    {
        const char* call;
        bool result;
    } cases[] = {
        {"KelmAudio.PlayWaveFile('song.mid')", true},    // the MIDI player's
        {"KelmAudio.PlayWaveFile('')", true},            // the MIDI player's as well
        {"KelmAudio.PlayWaveFile('song.MID')", false},   // reaches the manager: no such file
        {"KelmAudio.ReleaseWaveFile('unknown')", true},
        {"KelmAudio.StopWaveFile('unknown', false)", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_lua.Get<bool>(c.call), c.result) << c.call;

    // A disabled engine still answers true for MIDI names, but refuses a wave file that exists and
    // a stop that it would accept for an unknown name when enabled.
    CAudioEngine2::GetInstance().EnableAudioEngine(false);
    EXPECT_TRUE(m_lua.Get<bool>("KelmAudio.PlayWaveFile('x.mid')"));
    EXPECT_FALSE(m_lua.Get<bool>("KelmAudio.PlayWaveFile('" + wav + "')"));
    EXPECT_FALSE(m_lua.Get<bool>("KelmAudio.StopWaveFile('x')"));
    CAudioEngine2::GetInstance().EnableAudioEngine(true);
}

TEST_F(KelmScriptingAudioTest, SaveRecordingStaysInTheWritableFolder)
{
    // With nothing recorded yet there is nothing to save.
    EXPECT_FALSE(m_lua.Get<bool>("KelmAudio.SaveRecording('before.raw')"));
    EXPECT_TRUE(m_lua.Get<bool>("KelmAudio.StartRecording()"));
    ASSERT_EQ(m_lua.Run("KelmAudio.StopRecording()"), "");

    // Outside the writable folder nothing is written and the recording stays.
    for (const char* path : {"/etc/kelm_audio_test.raw", "../kelm_audio_escape.raw", "/etc/kelm_audio_test.wav"})
    {
        EXPECT_FALSE(m_lua.Get<bool>(std::string("KelmAudio.SaveRecording('") + path + "')")) << path;
        // Checked after every refused path, since a refusal that dropped the bytes would make the
        // valid save below fail.
        EXPECT_EQ(CAudioEngine2::GetInstance().CreateGetAudioCapture()->getCurrentCapturedAudioSize(), 1000u);
    }
    EXPECT_FALSE(Exists("/etc/kelm_audio_test.raw"));

    // Raw bytes for any other extension, "WAV" in capitals included.
    EXPECT_TRUE(m_lua.Get<bool>("KelmAudio.SaveRecording('take.WAV')"));
    EXPECT_EQ(AudioTest::ReadBytes(m_dir.path() + "take.WAV").size(), 1000u);
    EXPECT_FALSE(m_lua.Get<bool>("KelmAudio.SaveRecording('again.raw')")); // taken

    EXPECT_TRUE(m_lua.Get<bool>("KelmAudio.StartRecording()"));
    // Saving works without a StopRecording call in between.
    EXPECT_TRUE(m_lua.Get<bool>("KelmAudio.SaveRecording('take.wav')"));
    // 1000 bytes of samples plus the 44-byte WAV header; the capitalised extension above got no
    // header.
    EXPECT_EQ(AudioTest::ReadBytes(m_dir.path() + "take.wav").size(), 1044u);
}
