// Starts the real engine program on the bundled sample in server mode and
// watches its log: the start-up lines in order, the game loop every half
// second with an empty message, the sample's message exchange, and the exit
// code the sample's script asked for, all through the engine's script API.
#include "AppTestEnvironment.h"
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

/// A temporary writable folder, removed afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        std::string tmpl = (fs::temp_directory_path() / "kelm_program_XXXXXX").string();
        m_path = ::mkdtemp(tmpl.data());
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

/// The engine program as a child process; killed if still running at the end.
class Child : public KelmTest::ChildProcess
{
public:
    Child(const std::string& workingDir, const std::vector<std::string>& args)
        : ChildProcess(KELM_PROGRAM, workingDir, args)
    {
    }
};
} // namespace

TEST(KelmProgram, ServerModeRunsTheSampleAndExitsWithTheScriptsCode)
{
    TempFolder writable;
    const std::string log = writable.Path() + "/log.txt";
    const std::string sample = std::string(KELM_SOURCE_DIR) + "/samples/hello";
    Child child(sample, {"servermode=true", "writablepath=" + writable.Path(), "exitcode=3", "frames=6"});
    ASSERT_TRUE(child.Started());

    // Poll the log and note when each game-loop frame line first appears.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::vector<Clock::time_point> frameSeen;
    int status = -1;
    while (Clock::now() < deadline)
    {
        status = child.Poll();
        const int frames = CountOf(ReadFile(log), "msg=nil\n");
        while ((int)frameSeen.size() < frames)
            frameSeen.push_back(Clock::now());
        if (status >= 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(status, 0) << "the program did not exit in time";
    EXPECT_EQ(status, 3);

    const std::string text = ReadFile(log);
    // Start-up lines, in order.
    const std::vector<std::string> ordered = {"QEL Runtime started", "QEL bin dir: ", "WorkingDir: ",
                                              "WritablePath: " + writable.Path(), "main loop: script/hello/main_loop.lua",
                                              "hello: game loop frame 1 msg=nil", "hello: echo received ping",
                                              "hello: got reply pong:ping", "hello: game loop frame 6 msg=nil",
                                              "program exited with code 3"};
    size_t at = 0;
    for (const std::string& line : ordered)
    {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(CountOf(text, "msg=nil\n"), 6);
    // The engine's script API served every entry the sample calls.
    EXPECT_EQ(text.find("<Runtime error>"), std::string::npos) << text;
    EXPECT_EQ(text.find("registering the script API"), std::string::npos) << text;

    // The game loop comes about every half second (the first at once).
    ASSERT_EQ(frameSeen.size(), 6u);
    std::vector<double> gaps;
    for (size_t i = 1; i < frameSeen.size(); ++i)
        gaps.push_back(std::chrono::duration<double>(frameSeen[i] - frameSeen[i - 1]).count());
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps[gaps.size() / 2];
    EXPECT_GT(median, 0.35);
    EXPECT_LT(median, 0.8);
}

// Outside files read at start-up with very long lines or names: the program
// reads past them and runs the sample to its end.
TEST(KelmProgram, StartsOnAConfigWithAHugeLineAndAnArchiveWithALongEntryName)
{
    TempFolder work;
    TempFolder writable;
    fs::copy(std::string(KELM_SOURCE_DIR) + "/samples/hello", work.Path(), fs::copy_options::recursive);
    AppTest::WriteFile(work.Path() + "/config/config.txt",
                       "junk " + std::string(4 << 20, 'x') + "\nbig = " + std::string(4 << 20, 'v') + "\n");
    fs::create_directories(work.Path() + "/qel_packages");
    AppTest::WriteZip(work.Path() + "/qel_packages/main.zip", {{std::string(65000, 'n'), "data"}});

    const int status = KelmTest::RunToExit(KELM_PROGRAM, work.Path(), {"servermode=true", "writablepath=" + writable.Path(), "exitcode=3", "frames=2"});
    const std::string text = ReadFile(writable.Path() + "/log.txt");
    EXPECT_EQ(status, 3) << text.substr(0, 2000);
    EXPECT_NE(text.find("hello: game loop frame 2 msg=nil"), std::string::npos) << text.substr(0, 2000);
}

TEST(KelmProgram, ScriptsTranslatePythonThroughTheEngineSetting)
{
    TempFolder writable;
    const std::string log = writable.Path() + "/log.txt";
    const std::string fixture = std::string(KELM_SOURCE_DIR) + "/tests/python2lua/program";
    const int status = KelmTest::RunToExit(KELM_PROGRAM, fixture, {"servermode=true", "writablepath=" + writable.Path()});
    ASSERT_EQ(status, 0) << ReadFile(log);

    const std::string text = ReadFile(log);
    for (const char* line : {"python2lua: before \"\"\n", "python2lua: answer 42\n",
                             "python2lua: invalid false ", "PythonToLua: UTF-8 string contains an illegal byte sequence\n",
                             "python2lua: kept true\n"})
        EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\n" << text;
}
