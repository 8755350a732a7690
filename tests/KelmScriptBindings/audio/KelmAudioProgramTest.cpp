// Starts kelm in server mode on a script that plays sounds through KelmAudio
// and checks the log, with OpenAL Soft's null output and with no output.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A file that cannot be opened gives an empty string, so a missing log shows up as failed searches
// in the tests.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// A folder with the script application and a writable folder inside.
struct ScriptApp
{
    ScriptApp()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer and not
        // a temporary's c_str(). Each ScriptApp thus gets a folder of its own.
        std::string tmpl = (fs::temp_directory_path() / "kelm_audio_XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        fs::create_directories(root + "/config");
        fs::create_directories(root + "/script");
        fs::create_directories(root + "/writable");
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the program starts.
        std::ofstream(root + "/config/bootstrapper.xml")
            << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/audio_check.lua</MainGameLoop>\n";
        // This overload of copy_file throws when the fixture is missing, which stops the test
        // before kelm is started.
        fs::copy_file(std::string(AUDIO_FIXTURES) + "/tone440.wav", root + "/tone.wav");
        fs::copy_file(std::string(AUDIO_FIXTURES) + "/tone440_id3v1.mp3", root + "/tone.mp3");
        std::ofstream(root + "/broken.wav") << "RIFF....WAVEjunk";
        // The first frame makes all the calls and the second one exits, so the program ends by
        // itself. Calls that arrive with msg set are not counted as frames. No song.mid is written
        // to the folder, so the "midi true" result does not depend on finding one.
        std::ofstream(root + "/script/audio_check.lua") << R"(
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
    }
    ~ScriptApp()
    {
        // With an error code remove_all reports failure without throwing a filesystem error, which
        // must not leave a destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    /// Runs kelm with the OpenAL driver list; returns its log.
    std::string Run(const char* drivers)
    {
        // The driver list goes to the child as an environment variable, and the writable path is
        // absolute because root starts from the temporary folder.
        const int status = KelmTest::RunToExit(KELM_PROGRAM, root, {"servermode=true", "writablepath=" + root + "/writable"},
            {{"ALSOFT_DRIVERS", drivers}});
        // A non-fatal check: the log is still read and returned, so the caller's messages can show
        // what happened.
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
    // The lines are searched for one by one, so their order in the log is not tested.
    for (const char* line : {"Available Audio Playback Devices: \n", "0 : No Output [DEFAULT]\n", "audio: wav true\n",
                             "audio: mp3 true\n", "audio: missing false\n",
                             "unable to prepare wave file missing.wav\r\n", "audio: broken false\n",
                             "audio: midi true\n", "audio: looping true playing true\n",
                             "audio: none false true true '' 0 0 0\n", "cAudioEngine: "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The text stops before the bracket, so a failure with another name in brackets would be
    // caught too.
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
