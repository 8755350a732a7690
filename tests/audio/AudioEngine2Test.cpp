/*
 * Runs the audio manager on OpenAL's null driver, so that plays, pauses and stops can be checked
 * without a sound device. The fixture works on the one CAudioEngine2 of the process and gives it a
 * clock the test sets, a fake manifest and a log file in a temporary directory. Start hands the
 * manager an engine; tests that leave it out see how it behaves with placeholders alone. Manifest
 * files arrive only when a test calls CompleteFetch, so the states before and after a download can
 * be checked apart. Because the manager outlives each test, TearDown resets engine, volume, camera
 * and manifest.
 */
#include "app/FrameRateController.h"
#include "audio/AudioEngine2.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "plugins/audio/KelmAudioEngine.h"
#include "tests/plugins/AudioFixtures.h"
#include "tests/util/TempDir.h"
#include "util/Logger.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

using namespace KelmEngine;
using namespace AudioTest;

namespace
{
// Set while the globals are initialised, before a test can open a device. The last argument 0
// keeps a driver that the environment already names.
const int g_nullDriver = setenv("ALSOFT_DRIVERS", "null", 0);
constexpr int E_FAIL_ = CAudioEngine2::E_FAIL_;

/// A manifest file that is fetched when the test says the next frame came.
class FakeEntry : public IAssetFileEntry
{
public:
    FakeEntry(std::string local, std::string fixture) : m_local(std::move(local)), m_fixture(std::move(fixture)) {}
    const std::string& GetLocalFileName() override { return m_local; }
    bool DoesFileExist() override
    {
        // Asks the disk, so an entry counts as missing until CompleteFetch has written its file.
        struct stat st;
        return ::stat(m_local.c_str(), &st) == 0;
    }
    // Fetching at once is refused, which leaves SyncFile_Async as the way to request a file.
    bool SyncFile() override { return false; }
    bool SyncFile_Async(const SyncCallback& callback) override
    {
        ++fetches;
        // Kept and not called here, so the caller goes on without the file, as with a real
        // download.
        m_pending.push_back(callback);
        return true;
    }
    /// The fetch ends on a later frame.
    void CompleteFetch()
    {
        // The file is written before any callback runs, because a callback may open it straight
        // away. With nothing pending this simply puts the file in place.
        std::ifstream in(m_fixture, std::ios::binary);
        std::ofstream(m_local, std::ios::binary) << in.rdbuf();
        std::vector<SyncCallback> pending;
        // The list is moved out first: a callback that asks for another fetch appends to
        // m_pending, which would otherwise be the vector being looped over.
        pending.swap(m_pending);
        for (auto& callback : pending)
            callback(0, this);
    }
    int fetches = 0;

private:
    std::string m_local, m_fixture;
    std::vector<SyncCallback> m_pending;
};

class FakeManifest : public IFileAssetServices
{
public:
    bool ReplaceFile(std::string&) override { return false; }
    std::shared_ptr<IAssetFileEntry> GetAssetFile(const std::string& name, bool, bool) override
    {
        auto it = entries.find(name);
        // The result points at the entry without owning it, through an empty shared_ptr, so
        // releasing it never deletes the entry; the map does that. An unknown name gives null,
        // meaning the file is not in the manifest.
        return it == entries.end() ? nullptr : std::shared_ptr<IAssetFileEntry>(std::shared_ptr<IAssetFileEntry>(), it->second.get());
    }
    void LoaderLog(const std::string&) override {}
    std::map<std::string, std::unique_ptr<FakeEntry>> entries;
};

class AudioEngine2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read anew on every query, so a test moves the clock by assigning m_time.
        m_manager.SetGameTimeQuery([this] { return m_time; });
        SetFileAssetServices(&m_manifest);
        m_logPath = m_dir.path() + "log.txt";
        CLogger::GetSingleton().SetLogFile(m_logPath);
    }
    void TearDown() override
    {
        m_manager.CleanupAudioEngine();
        // The volume belongs to the manager and not to the engine, so it would otherwise carry
        // over into the next test.
        m_manager.SetGlobalVolume(1.f);
        // A test's camera query may refer to local variables that are gone by now.
        m_manager.SetCameraQuery(nullptr);
        SetFileAssetServices(nullptr);
    }
    // Gives a new engine to the manager and returns the pointer so that a test can compare the
    // engine's own state with the manager's.
    CKelmAudioEngine* Start()
    {
        CKelmAudioEngine* engine = new CKelmAudioEngine();
        EXPECT_EQ(m_manager.InitAudioEngine(engine), 0);
        return engine;
    }
    FakeEntry* AddManifestFile(const std::string& name, const char* fixture)
    {
        // Numbered by the entries present so far, cache_0, then cache_1, which keeps local names
        // distinct. They have no extension, and the file does not exist yet.
        FakeEntry* entry = new FakeEntry(m_dir.path() + "cache_" + std::to_string(m_manifest.entries.size()),
                                         Fixture(fixture));
        m_manifest.entries[name].reset(entry);
        return entry;
    }
    std::string Log()
    {
        // Reads the whole file anew, so each call also sees the lines written since the last one.
        std::ifstream in(m_logPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Sources report plays and stops to the process's manager.
    CAudioEngine2& m_manager = CAudioEngine2::GetInstance();
    KelmTest::TempDir m_dir;
    FakeManifest m_manifest;
    std::string m_logPath;
    int m_time = 0;
};
} // namespace

TEST_F(AudioEngine2Test, WithoutAnEngineEverythingIsRefused)
{
    EXPECT_EQ(m_manager.GetDeviceCount(), 0);
    EXPECT_EQ(m_manager.GetCaptureFrequency(), 0);
    EXPECT_EQ(m_manager.CreateGetAudioCapture(), nullptr);
    // No device gives an empty string, not null.
    EXPECT_STREQ(m_manager.GetDeviceName(0u), "");
    EXPECT_EQ(m_manager.PlayWaveFile(Fixture("tone440.wav").c_str(), false), E_FAIL_);
    EXPECT_EQ(m_manager.StopWaveFile("x"), E_FAIL_);
    EXPECT_EQ(m_manager.ReleaseWaveFile("x"), E_FAIL_);
    // Create without an engine still hands out a placeholder.
    AudioSourcePtr source = m_manager.Create("n", "f.wav", false);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->m_pSource, nullptr);
}

TEST_F(AudioEngine2Test, StartLogsDevicesAndSetsTheCoordinateSystem)
{
    CKelmAudioEngine* engine = Start();
    const std::string log = Log();
    EXPECT_NE(log.find("Available Audio Playback Devices: \n"), std::string::npos) << log;
    EXPECT_NE(log.find("0 : No Output [DEFAULT]\n"), std::string::npos) << log;
    EXPECT_EQ(m_manager.GetDeviceCount(), 1);
    EXPECT_STREQ(m_manager.GetDeviceName(0u), "No Output");

    m_manager.setPosition(KELMVECTOR3(1, 2, 3));
    float x, y, z;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    // The manager's z axis points the other way from OpenAL's: 3 goes in, the listener gets -3,
    // and getPosition turns it back into 3.
    EXPECT_EQ(z, -3.f);
    EXPECT_EQ(m_manager.getPosition().z, 3.f);

    // "DeviceName" reads device 0, and a library line reaches the log.
    CAttributeClass* cls = m_manager.GetAttributeClass();
    const char* name = nullptr;
    cls->GetField("DeviceName")->Get(&m_manager, &name);
    EXPECT_STREQ(name, "No Output");
    cls->GetField("DeviceName")->Set<const char*>(&m_manager, "");
    EXPECT_NE(Log().find("cAudioEngine: "), std::string::npos);
    EXPECT_EQ(m_manager.GetInterface(), engine);
}

TEST_F(AudioEngine2Test, VolumeAndSwitch)
{
    CKelmAudioEngine* engine = Start();
    m_manager.OnSwitch(true); // nothing to restore yet
    EXPECT_FLOAT_EQ(engine->getMasterVolume(), 1.f);
    // Traced: 0.5 is set, switching off gives 0 in both engine and manager, and switching on
    // restores 0.5 rather than 1. As -1 and 1 are marks here, neither can be used as a volume in
    // this table.
    const float steps[][2] = {{0.5f, 0.5f}, {-1.f, 0.f}, {1.f, 0.5f}}; // -1: switch off, 1: switch on
    for (const auto& step : steps)
    {
        if (step[0] == -1.f)
            m_manager.OnSwitch(false);
        else if (step[0] == 1.f)
            m_manager.OnSwitch(true);
        else
            m_manager.SetGlobalVolume(step[0]);
        EXPECT_FLOAT_EQ(engine->getMasterVolume(), step[1]);
        EXPECT_FLOAT_EQ(m_manager.GetGlobalVolume(), step[1]);
    }
    m_manager.OnSwitch(false);
    EXPECT_EQ(m_manager.PlayWaveFile(Fixture("tone440.wav").c_str(), false), E_FAIL_);
    // A refused play must not leave an entry behind either.
    EXPECT_FALSE(m_manager.IsWaveFileInQueue(Fixture("tone440.wav")));
}

TEST_F(AudioEngine2Test, UpdateFollowsTheCameraOnlyWhenThereIsOne)
{
    CKelmAudioEngine* engine = Start();
    m_manager.setPosition(KELMVECTOR3(7, 7, 7));
    m_manager.Update(); // no camera query: the listener stays
    EXPECT_EQ(engine->getPosition().x, 7.f);
    bool haveCamera = false;
    // The state is filled in even when the answer is false, so an unmoved listener proves that
    // Update goes by the return value.
    m_manager.SetCameraQuery([&](AudioCameraState& camera) {
        camera.eye = KELMVECTOR3(1, 2, 3);
        camera.up = KELMVECTOR3(0, 1, 0);
        camera.forward = KELMVECTOR3(0, 0, 1);
        return haveCamera;
    });
    m_manager.Update();
    EXPECT_EQ(engine->getPosition().x, 7.f);
    haveCamera = true;
    // Now there is a camera, but a disabled engine must not follow it.
    m_manager.EnableAudioEngine(false);
    m_manager.Update();
    EXPECT_EQ(engine->getPosition().x, 7.f);
    m_manager.EnableAudioEngine(true);
    m_manager.Update();
    const KELMVECTOR3 p = engine->getPosition();
    EXPECT_EQ(p.x, 1.f);
    EXPECT_EQ(p.z, 3.f);
    // The velocity is the step since the last position: x went from 7 to 1, and 1 - 7 = -6.
    EXPECT_EQ(engine->getVelocity().x, -6.f);
    EXPECT_EQ(engine->getDirection().z, 1.f);
}

TEST_F(AudioEngine2Test, WaveFilesPlayStopAndFailedLoadsRetry)
{
    Start();
    const std::string wav = Fixture("tone440.wav"), mp3 = Fixture("tone440.mp3");
    EXPECT_EQ(m_manager.PlayWaveFile(wav.c_str(), false), 0);
    EXPECT_EQ(m_manager.PlayWaveFile(mp3.c_str(), true), 0);
    EXPECT_TRUE(m_manager.IsWaveFileLoopPlaying(mp3));
    EXPECT_FALSE(m_manager.IsWaveFileLoopPlaying(wav));
    EXPECT_EQ(m_manager.PlayWaveFile(mp3.c_str(), true), 0); // already playing: left alone
    EXPECT_EQ(m_manager.StopWaveFile(mp3.c_str()), 0);
    EXPECT_FALSE(m_manager.IsWaveFileLoopPlaying(mp3));
    // With an engine, stopping or releasing an unknown name counts as success; without one the
    // same calls fail.
    EXPECT_EQ(m_manager.StopWaveFile("not there"), 0);
    EXPECT_EQ(m_manager.ReleaseWaveFile("not there"), 0);

    // A missing file fails every time, with the log line each time.
    const std::string missing = m_dir.path() + "later.wav";
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(m_manager.PlayWaveFile(missing.c_str(), false), E_FAIL_);
    const std::string line = "unable to prepare wave file " + missing + "\r\n";
    const std::string log = Log();
    // First and last match differ only if the line occurs at least twice. Were it absent, both
    // searches would give npos and the check would fail.
    EXPECT_NE(log.find(line), log.rfind(line));
    // Once the file exists the placeholder loads it.
    std::ifstream in(wav, std::ios::binary);
    std::ofstream(missing, std::ios::binary) << in.rdbuf();
    EXPECT_EQ(m_manager.PlayWaveFile(missing.c_str(), false), 0);
    EXPECT_TRUE(m_manager.Get(missing.c_str())->m_pSource->isPlaying());

    // Releasing takes the file out of the queue, which stopping alone is not checked to do.
    EXPECT_EQ(m_manager.ReleaseWaveFile(wav), 0);
    EXPECT_FALSE(m_manager.IsWaveFileInQueue(wav));
}

TEST_F(AudioEngine2Test, PauseAllTwiceResumesNothing)
{
    Start();
    const std::string wav = Fixture("tone440.wav");
    // Looped, so the short tone cannot end by itself during the test.
    m_manager.PlayWaveFile(wav.c_str(), true);
    AudioSourcePtr placeholder = m_manager.Create("pending", "", false);
    placeholder->play2d(true);
    EXPECT_TRUE(placeholder->IsAsyncLoadingWhileLoopPlaying());

    m_manager.PauseAll();
    EXPECT_TRUE(m_manager.Get(wav.c_str())->m_pSource->isPaused());
    // Pausing also drops the loop request of a placeholder, so it will not start by itself later.
    EXPECT_FALSE(placeholder->IsPlaying());
    m_manager.PauseAll();
    // ResumeAll covers what the latest PauseAll paused. The second one found nothing playing, so
    // nothing is resumed.
    m_manager.ResumeAll();
    EXPECT_TRUE(m_manager.Get(wav.c_str())->m_pSource->isPaused());

    m_manager.PauseAll();
    // Started by hand, so the next PauseAll has a playing source to remember and ResumeAll brings
    // it back.
    m_manager.Get(wav.c_str())->m_pSource->play();
    m_manager.PauseAll();
    m_manager.ResumeAll();
    EXPECT_TRUE(m_manager.Get(wav.c_str())->m_pSource->isPlaying());
}

TEST_F(AudioEngine2Test, ManifestFetchesCompleteOnALaterFrame)
{
    Start();
    FakeEntry* looped = AddManifestFile("music/loop.wav", "tone440.wav");
    // The first call starts the fetch but reports failure, since there is nothing to play yet.
    EXPECT_EQ(m_manager.PlayWaveFile("music/loop.wav", true), E_FAIL_);
    EXPECT_EQ(looped->fetches, 1);
    // While the fetch runs the placeholder answers S_OK and plays nothing.
    EXPECT_EQ(m_manager.PlayWaveFile("music/loop.wav", true), 0);
    // Leaves a loop request on the placeholder, which the end of the fetch then carries out.
    m_manager.Get("music/loop.wav")->play2d(true); // pending loop
    looped->CompleteFetch();
    AudioSourcePtr source = m_manager.Get("music/loop.wav");
    ASSERT_TRUE(source && source->m_pSource);
    EXPECT_TRUE(source->m_pSource->isPlaying());
    // After the fetch the source refers to the local copy, not to the manifest name.
    EXPECT_EQ(source->GetFilename(), looped->GetLocalFileName());

    // Not looped: prepared only; the next PlayWaveFile starts it.
    FakeEntry* once = AddManifestFile("sfx/once.wav", "tone440.wav");
    m_manager.PlayWaveFile("sfx/once.wav", false);
    once->CompleteFetch();
    ASSERT_TRUE(m_manager.Get("sfx/once.wav")->m_pSource);
    EXPECT_FALSE(m_manager.Get("sfx/once.wav")->m_pSource->isPlaying());
    EXPECT_EQ(m_manager.PlayWaveFile("sfx/once.wav", false), 0);
    EXPECT_TRUE(m_manager.Get("sfx/once.wav")->m_pSource->isPlaying());
}

TEST_F(AudioEngine2Test, StreamedManifestFilesReuseTheirCopy)
{
    Start();
    FakeEntry* entry = AddManifestFile("music/stream.mp3", "tone440.mp3");
    // Nobody has asked for the file yet, so this only makes it present on disk before the first
    // play.
    entry->CompleteFetch();
    EXPECT_EQ(m_manager.PlayWaveFile("music/stream.mp3", false, true), 0);
    // The local name has no extension; the streamed play uses a copy that has one.
    const std::string copy = entry->GetLocalFileName() + ".mp3";
    EXPECT_EQ(m_manager.Get("music/stream.mp3")->GetFilename(), copy);
    // Mark the copy: a second stream of the file must not overwrite it.
    std::ofstream(copy, std::ios::binary | std::ios::app) << "x";
    // One byte longer than the fixture. A fresh copy would be one byte shorter, so the size shows
    // whether it was overwritten.
    const size_t marked = ReadBytes(copy).size();
    // Released so that the next play has to prepare the file again instead of reusing the loaded
    // source.
    m_manager.ReleaseWaveFile("music/stream.mp3");
    EXPECT_EQ(m_manager.PlayWaveFile("music/stream.mp3", false, true), 0);
    EXPECT_EQ(ReadBytes(copy).size(), marked);

    // Create twice: the same object, reloaded.
    CKelmAudioEngine* engine = static_cast<CKelmAudioEngine*>(m_manager.GetInterface());
    AudioSourcePtr a = m_manager.Create("voice", Fixture("tone440.wav").c_str(), false);
    a->play2d(true);
    const size_t before = engine->GetManager()->getSourceCount();
    AudioSourcePtr b = m_manager.Create("voice", Fixture("tone440.mp3").c_str(), true);
    EXPECT_EQ(a, b);
    ASSERT_NE(b->m_pSource, nullptr);
    // The old source was looping; the reload must not carry that on.
    EXPECT_FALSE(b->m_pSource->isPlaying());
    EXPECT_EQ(b->GetFilename(), Fixture("tone440.mp3"));
    // The replaced plug-in source was handed back, also when the new one has
    // the same plug-in name (the file's).
    EXPECT_EQ(engine->GetManager()->getSourceCount(), before);
    // The same file with only the last argument changed still reloads in place, and the source
    // count stays level.
    AudioSourcePtr c = m_manager.Create("voice", Fixture("tone440.mp3").c_str(), false);
    EXPECT_EQ(a, c);
    EXPECT_EQ(engine->GetManager()->getSourceCount(), before);
}

TEST(AudioEngine2GameTime, PlaysAreStampedWithTheGameClock)
{
    CFrameRateController::GetGlobal(CFrameRateController::FRC_GAME)->SetTime(4321);
    // The two clocks get different values, so reading the wrong one gives 99 and not 4321.
    CFrameRateController::GetGlobal(CFrameRateController::FRC_SIM)->SetTime(99);
    // A manager of its own, since the fixture gives the shared one a time query.
    CAudioEngine2 manager;
    EXPECT_EQ(manager.GetGameTime(), 4321);
}

TEST_F(AudioEngine2Test, HistoryStampsPlaysAndStops)
{
    Start();
    const std::string wav = Fixture("tone440.wav");
    AudioSourcePtr source = m_manager.Create("s", wav.c_str(), false);
    m_time = 100;
    source->play2d(false); // not recording yet
    EXPECT_TRUE(m_manager.GetPlaybackHistory().empty());
    EXPECT_EQ(source->m_nStartTime, 100);

    m_time = 1000;
    // A sound that is already playing enters the history at the time recording begins, 1000, and
    // not at its real start of 100. The reference shows later changes as well.
    auto& history = m_manager.SetHistoryWithCaptureBegin();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].m_nStartTime, 1000);
    // -1 means that no stop has been seen yet.
    EXPECT_EQ(history[0].m_nStopTime, -1);
    // Records carry the file name, not the name "s" given to Create.
    EXPECT_EQ(history[0].m_name, wav);
    EXPECT_EQ(history[0].m_nLength, 1);

    m_time = 1500;
    source->stop();
    EXPECT_EQ(history[0].m_nStopTime, 1500);
    m_time = 2000;
    EXPECT_TRUE(source->play2d(true));
    // The second argument asks to leave a playing source alone, so the call returns false and adds
    // nothing.
    EXPECT_FALSE(source->play2d(true, true)); // playing: skipped, no record
    ASSERT_EQ(history.size(), 2u);
    // The new record starts at 2000 but still shows the stop at 1500, so until it is stamped its
    // stop lies before its start.
    EXPECT_EQ(history[1].m_nStopTime, 1500); // the previous stop, until the next one
    EXPECT_TRUE(source->play3d(KELMVECTOR3(), 1.f, false) == false);
    EXPECT_EQ(history.size(), 2u);

    m_time = 3000;
    // Ending the capture stamps the sound that is still playing with 3000; the first record keeps
    // its real stop.
    m_manager.SetHistoryWithCaptureEnd();
    EXPECT_EQ(history[0].m_nStopTime, 1500);
    EXPECT_EQ(history[1].m_nStopTime, 3000);
}

TEST_F(AudioEngine2Test, PlaceholdersRememberLoopRequests)
{
    AudioSourcePtr p = new CAudioSource2("p", nullptr);
    // Nothing was started, hence false, but the request is remembered and IsPlaying answers true.
    EXPECT_FALSE(p->play2d(true));
    EXPECT_TRUE(p->IsPlaying());
    EXPECT_TRUE(p->IsWaveFileLoopPlaying());
    // Pausing forgets the request, and so does stopping below.
    p->pause();
    EXPECT_FALSE(p->IsAsyncLoadingWhileLoopPlaying());
    p->play2d(true);
    p->stop();
    EXPECT_FALSE(p->IsPlaying());
    // A file name equal to the source's name is not stored; GetFilename falls back to the name.
    p->SetFilename("p");
    EXPECT_TRUE(p->m_filename.empty());
    EXPECT_EQ(p->GetFilename(), "p");
}
