// Starts kelm in server mode on scripts that play sounds through KelmAudio
// and checks the log, with OpenAL Soft's null output and with no output; the
// listener's place is read from the mix that OpenAL Soft's wave writer saves.
#include "tests/KelmChildProcess.h"
#include "tests/util/FileMd5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const char* const kPlayScript = R"(
local frames = 0
local function activate()
	if msg ~= nil then return end
	frames = frames + 1
	if frames == 1 then
		log("audio: wav " .. tostring(KelmAudio.PlayWaveFile("tone.wav")) .. "\n")
		log("audio: mp3 " .. tostring(KelmAudio.PlayWaveFile("tone.mp3", 1)) .. "\n")
		log("audio: missing " .. tostring(KelmAudio.PlayWaveFile("missing.wav")) .. "\n")
		log("audio: broken " .. tostring(KelmAudio.PlayWaveFile("broken.wav")) .. "\n")
		log("audio: midi " .. tostring(KelmAudio.PlayWaveFile("song.mid")) .. "\n")
		local s = KelmAudio.Get("tone.mp3")
		log("audio: looping " .. tostring(s:isLooping()) .. " playing " .. tostring(s:isPlaying()) .. "\n")
		local none = KelmAudio.Get("nothing")
		local x, y, z = none:getPosition()
		log(string.format("audio: none %s %s %s '%s' %g %g %g\n", tostring(none:IsValid()),
			tostring(none:isPaused()), tostring(none:isStopped()), none.name, x, y, z))
	elseif frames == 2 then
		KelmGlobal.Exit(0)
	end
end
QEL.this(activate)
)";

/// A folder with the script application and a writable folder inside.
struct ScriptApp
{
    explicit ScriptApp(const char* script = kPlayScript)
    {
        std::string tmpl = (fs::temp_directory_path() / "kelm_audio_XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        fs::create_directories(root + "/config");
        fs::create_directories(root + "/script");
        fs::create_directories(root + "/writable");
        std::ofstream(root + "/config/bootstrapper.xml")
            << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/audio_check.lua</MainGameLoop>\n";
        fs::copy_file(std::string(AUDIO_FIXTURES) + "/tone440.wav", root + "/tone.wav");
        fs::copy_file(std::string(AUDIO_FIXTURES) + "/tone440_id3v1.mp3", root + "/tone.mp3");
        std::ofstream(root + "/broken.wav") << "RIFF....WAVEjunk";
        std::ofstream(root + "/script/audio_check.lua") << script;
    }
    ~ScriptApp()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    /// Runs kelm with the OpenAL driver list (and more environment, and its standard
    /// output and error into files when given); returns its log.
    std::string Run(const char* drivers, KelmTest::ChildProcess::Environment env = {},
        const KelmTest::ChildProcess::Output& output = {})
    {
        env.emplace_back("ALSOFT_DRIVERS", drivers);
        const int status = KelmTest::RunToExit(KELM_PROGRAM, root, {"servermode=true", "writablepath=" + root + "/writable"},
            env, 30.0, output);
        EXPECT_EQ(status, 0) << "kelm did not exit in time or failed";
        return ReadFile(root + "/writable/log.txt");
    }

    std::string root;
};
} // namespace

TEST(KelmAudioProgram, PlaysThroughTheNullOutput)
{
    ScriptApp app;
    const std::string log = app.Run("null");
    for (const char* line : {"Available Audio Playback Devices: \n", "0 : No Output [DEFAULT]\n", "audio: wav true\n",
                             "audio: mp3 true\n", "audio: missing false\n",
                             "unable to prepare wave file missing.wav\r\n", "audio: broken false\n",
                             "audio: midi true\n", "audio: looping true playing true\n",
                             "audio: none false true true '' 0 0 0\n", "cAudioEngine: "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("Audio engine init fail!"), std::string::npos) << log;
}

TEST(KelmAudioProgram, RunsOnWithoutAnyOutput)
{
    ScriptApp app;
    const std::string log = app.Run("none");
    EXPECT_NE(log.find("Audio engine init fail!(audio engine plugin)\n"), std::string::npos) << log;
    // The frames go on: the script's first frame ran and refused to play.
    EXPECT_NE(log.find("audio: wav false\n"), std::string::npos) << log;
}

// Without a sound card ALSA, which OpenAL Soft loads, prints its own messages for the
// failed opening (a screenful on a machine without one): they are one line of the audio
// library's, with ALSA's first message as the reason, and OpenAL Soft's own error line is
// quiet; the program runs on without audio. An ALSA configuration that defines no device
// makes the default device fail on any machine.
TEST(KelmAudioProgram, WithoutASoundCardAlsaIsOneLineOfTheEngines)
{
    ScriptApp app;
    std::ofstream(app.root + "/asound.conf") << "# no devices\n";
    const std::string errors = app.root + "/stderr.txt";
    const std::string log = app.Run("alsa", {{"ALSA_CONFIG_PATH", app.root + "/asound.conf"}}, {"", errors});
    const std::string text = ReadFile(errors);
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
    EXPECT_EQ(text.find("AL lib"), std::string::npos) << text;
    EXPECT_NE(text.find("[AudioManager] Failed to create the OpenAL device ALSA Default (ALSA: Unknown PCM default).\n"),
        std::string::npos)
        << text;
    EXPECT_NE(log.find("Audio engine init fail!(audio engine plugin)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("audio: wav false\n"), std::string::npos) << log;
}

// Named sources of one file each keep their own sound: releasing one (by its
// name or by the file's) leaves the others playable.
TEST(KelmAudioProgram, SourcesOfOneFileStayApart)
{
    ScriptApp app(R"(
QEL.this(function()
	if msg ~= nil then return end
	local a = KelmAudio.Create("a", "tone.wav", false)
	local b = KelmAudio.Create("b", "tone.wav", false)
	a:play()
	log(string.format("share: a playing %s, b playing %s\n", tostring(a:isPlaying()), tostring(b:isPlaying())))
	KelmAudio.ReleaseWaveFile("b")
	log(string.format("share: a after b %.2f %s\n", a.TotalAudioTime, tostring(a:isPlaying())))
	local c = KelmAudio.Create("c", "tone.wav", false)
	KelmAudio.PlayWaveFile("tone.wav")
	KelmAudio.ReleaseWaveFile("tone.wav")
	log(string.format("share: c after the file %.2f %s\n", c.TotalAudioTime, tostring(c:play())))
	KelmGlobal.Exit(0)
end)
)");
    const std::string log = app.Run("null");
    for (const char* line : {"share: a playing true, b playing false\n", "share: a after b 1.00 true\n",
                             "share: c after the file 1.00 true\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A sound of the asset manifest that a script streams plays from its copy beside the cached
// file in the writable folder, wherever the program runs from (the copy was sought in the
// working folder, where it never is).
TEST(KelmAudioProgram, AStreamedManifestSoundPlaysFromItsCopyInTheWritableFolder)
{
    ScriptApp app(R"(
QEL.this(function()
	if msg ~= nil then return end
	local s = KelmAudio.Create("music", "music/tone.wav", true)
	log(string.format("stream: valid %s, %.2f s, playing %s\n", tostring(s:IsValid()), s.TotalAudioTime, tostring(s:play2d(false))))
	KelmGlobal.Exit(0)
end)
)");
    const std::string tone = app.root + "/tone.wav";
    const std::string digest = KelmTest::FileMd5(tone);
    ASSERT_EQ(digest.size(), 32u);
    const std::string size = std::to_string(fs::file_size(tone));
    std::ofstream(app.root + "/assets_manifest.txt") << "music/tone.wav," << digest << "," << size << "\n";
    const std::string cache = app.root + "/writable/temp/cache/" + digest.substr(0, 1) + "/";
    fs::create_directories(cache);
    fs::copy_file(tone, cache + digest + size);
    fs::remove(tone);
    const std::string log = app.Run("null");
    EXPECT_NE(log.find("stream: valid true, 1.00 s, playing true\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_regular_file(cache + digest + size + ".wav")) << log;
}

// Choosing a device after the start found no output starts the engine linked
// into the program again (its device list is logged a second time).
// Named sources of one file made and released round after round: a released source gives
// its voice back, so the last round's sources are as valid as the first's.
TEST(KelmAudioProgram, ReleasedSourcesOfOneFileAreFreedRoundAfterRound)
{
    ScriptApp app(R"(
QEL.this(function()
	if msg ~= nil then return end
	local full, worst = 0, 30
	for round = 1, 300 do
		local sources, valid = {}, 0
		for i = 1, 30 do
			sources[i] = KelmAudio.Create("s" .. i, "tone.wav", false)
			if sources[i]:IsValid() and sources[i].TotalAudioTime > 0 then valid = valid + 1 end
		end
		if valid == 30 then full = full + 1 end
		worst = math.min(worst, valid)
		for i = 1, 30 do sources[i]:release() end
	end
	log(string.format("rounds: %d of 300 with all 30 valid, the fewest %d\n", full, worst))
	KelmGlobal.Exit(0)
end)
)");
    const std::string log = app.Run("null");
    EXPECT_NE(log.find("rounds: 300 of 300 with all 30 valid, the fewest 30\n"), std::string::npos) << log;
}

TEST(KelmAudioProgram, DeviceResetAfterAFailedStartUsesTheLinkedInEngine)
{
    ScriptApp app(R"(
QEL.this(function()
	if msg ~= nil then return end
	KelmEngine.GetAttributeObject():SetField("ResetAudioDevice", "")
	log("reset: done\n")
	KelmGlobal.Exit(0)
end)
)");
    const std::string log = app.Run("none");
    const std::string listing = "Available Audio Playback Devices: \n";
    const size_t first = log.find(listing);
    ASSERT_NE(first, std::string::npos) << log;
    const size_t reset = log.find("reset: done\n");
    ASSERT_NE(reset, std::string::npos) << log;
    EXPECT_NE(log.find(listing, first + 1), std::string::npos) << log;
    EXPECT_LT(log.find(listing, first + 1), reset) << log;
    EXPECT_EQ(log.find("failed loading audio plugin"), std::string::npos) << log;
}

namespace
{
/// Peak of each channel of a 32-bit float stereo WAV from the wave writer,
/// over the part of its frames from `from` to `to` (fractions of the file).
std::pair<float, float> ChannelPeaks(const std::string& bytes, double from, double to)
{
    const size_t data = bytes.find("data");
    if (data == std::string::npos || bytes.size() < data + 8)
        return {0.f, 0.f};
    const size_t frames = (bytes.size() - data - 8) / 8;
    std::pair<float, float> peak{0.f, 0.f};
    for (size_t i = (size_t)(frames * from); i < (size_t)(frames * to); ++i)
    {
        float lr[2];
        std::memcpy(lr, bytes.data() + data + 8 + i * 8, sizeof lr);
        peak.first = std::max(peak.first, std::fabs(lr[0]));
        peak.second = std::max(peak.second, std::fabs(lr[1]));
    }
    return peak;
}
} // namespace

// The listener follows the camera: a looping tone at (3, 0, 0) is on the right
// while the eye is at the origin looking along +z, and on the left once the
// eye has moved to (6, 0, 0) looking the same way.
TEST(KelmAudioProgram, ListenerFollowsTheCamera)
{
    ScriptApp app(R"(
local frames = 0
local function place(x)
	local camera = KelmCamera.GetAttributeObject()
	camera:SetField("Eye position", {x, 0, 0})
	camera:SetField("Lookat position", {x, 0, 10})
end
QEL.this(function()
	if msg ~= nil then return end
	frames = frames + 1
	if frames == 1 then
		place(0)
		KelmAudio.Create("tone", "tone.wav", false):play3d(3, 0, 0, 1, true)
	elseif frames == 4 then
		place(6)
	elseif frames == 7 then
		KelmGlobal.Exit(0)
	end
end)
)");
    const std::string wave = app.root + "/writable/mix.wav";
    std::ofstream(app.root + "/alsoft.conf") << "[general]\ndrivers=wave\n[wave]\nfile=" << wave << "\n";
    app.Run("wave", {{"ALSOFT_CONF", app.root + "/alsoft.conf"}});
    const std::string bytes = ReadFile(wave);
    ASSERT_GT(bytes.size(), 44100u * 8) << "less than a second of mix";
    const auto early = ChannelPeaks(bytes, 0.1, 0.35);
    const auto late = ChannelPeaks(bytes, 0.75, 0.95);
    EXPECT_GT(early.second, early.first * 2 + 0.01f) << early.first << " " << early.second;
    EXPECT_GT(late.first, late.second * 2 + 0.01f) << late.first << " " << late.second;
}

namespace
{
/// Seconds of a 32-bit float stereo WAV from the wave writer in which either channel is
/// above a small level: how long sound played.
double AudibleSeconds(const std::string& bytes)
{
    const size_t format = bytes.find("fmt ");
    const size_t data = bytes.find("data");
    if (format == std::string::npos || data == std::string::npos || bytes.size() < data + 8 || bytes.size() < format + 16)
        return 0.0;
    uint32_t rate = 0;
    std::memcpy(&rate, bytes.data() + format + 12, sizeof rate);
    const size_t frames = (bytes.size() - data - 8) / 8;
    size_t audible = 0;
    for (size_t i = 0; i < frames; ++i)
    {
        float lr[2];
        std::memcpy(lr, bytes.data() + data + 8 + i * 8, sizeof lr);
        if (std::fabs(lr[0]) > 0.01f || std::fabs(lr[1]) > 0.01f)
            ++audible;
    }
    return rate > 0 ? double(audible) / rate : 0.0;
}
} // namespace

// A file has one source: playing it again while it plays answers true and changes nothing.
// The second call asks for a loop and comes after a seek to the middle of the one-second
// tone: a restart would play it longer than the half second left and a loop would not
// end; a second copy started beside the first would raise the mix's peak. The mix is
// compared with a run that plays the file once, seeked the same way.
TEST(KelmAudioProgram, PlayingAFileAgainWhileItPlaysKeepsItsOneSource)
{
    const std::string script = R"(
local frames, tone = 0, nil
QEL.this(function()
	if msg ~= nil then return end
	frames = frames + 1
	if frames == 1 then
		local first = KelmAudio.PlayWaveFile("tone.wav")
		tone = KelmAudio.Get("tone.wav")
		tone:seek(0.5, false)
		if AGAIN then
			local again = KelmAudio.PlayWaveFile("tone.wav", 1)
			local same = KelmAudio.Get("tone.wav")
			log(string.format("again: %s %s, looping %s, playing %s\n", tostring(first), tostring(again),
				tostring(same:isLooping()), tostring(same:isPlaying())))
		else
			log(string.format("once: %s\n", tostring(first)))
		end
	elseif not tone:isPlaying() then
		log(string.format("ended after %d frames\n", frames))
		KelmGlobal.Exit(0)
	elseif frames > 40 then
		log("still playing\n")
		KelmGlobal.Exit(0)
	end
end)
)";
    struct Mix
    {
        std::string log;
        float peak = 0.f;
        double seconds = 0.0;
    };
    auto run = [&](bool again) {
        ScriptApp app((std::string("AGAIN = ") + (again ? "true" : "false") + "\n" + script).c_str());
        const std::string wave = app.root + "/writable/mix.wav";
        std::ofstream(app.root + "/alsoft.conf") << "[general]\ndrivers=wave\n[wave]\nfile=" << wave << "\n";
        Mix mix;
        mix.log = app.Run("wave", {{"ALSOFT_CONF", app.root + "/alsoft.conf"}});
        const std::string bytes = ReadFile(wave);
        const auto peak = ChannelPeaks(bytes, 0.0, 1.0);
        mix.peak = std::max(peak.first, peak.second);
        mix.seconds = AudibleSeconds(bytes);
        return mix;
    };
    const Mix once = run(false);
    const Mix twice = run(true);
    EXPECT_NE(once.log.find("once: true\n"), std::string::npos) << once.log;
    EXPECT_NE(once.log.find("ended after "), std::string::npos) << once.log;
    ASSERT_GT(once.peak, 0.1f) << "the tone is in the mix";
    ASSERT_NEAR(once.seconds, 0.5, 0.1) << "the seek to the middle";
    // both calls answer true; the source does not loop and ends
    EXPECT_NE(twice.log.find("again: true true, looping false, playing true\n"), std::string::npos) << twice.log;
    EXPECT_NE(twice.log.find("ended after "), std::string::npos) << twice.log;
    EXPECT_LT(twice.peak, once.peak * 1.2f) << "a second copy played";
    EXPECT_NEAR(twice.seconds, once.seconds, 0.1) << "the play restarted";
}
