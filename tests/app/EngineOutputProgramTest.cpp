// What kelm writes for its user: the log and standard output read as a log, one
// message a line; at exit the terminal shows only the engine's own lines (debug
// records go to the log file alone); and the log file keeps a size bound, moving to
// one previous file when full.
#include "tests/KelmChildProcess.h"
#include "tests/KelmLogLines.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/** A package of one game-loop script, with a writable folder beside it; both removed at the end. */
class ScriptPackage
{
public:
    explicit ScriptPackage(const std::string& script)
    {
        std::string tmpl = (fs::temp_directory_path() / "kelm_output_XXXXXX").string();
        m_root = ::mkdtemp(tmpl.data());
        fs::create_directories(m_root / "config");
        fs::create_directories(m_root / "script");
        fs::create_directories(m_root / "writable");
        std::ofstream(m_root / "config/bootstrapper.xml")
            << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
        std::ofstream(m_root / "script/main_loop.lua") << script;
    }
    ~ScriptPackage()
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    /** Runs kelm on the package to its exit (more name="value" arguments and environment
    * given), its standard output into Stdout() or the file given; its exit status. */
    int Run(const std::vector<std::string>& extra, const KelmTest::ChildProcess::Environment& env, std::string out = "")
    {
        if (out.empty())
            out = Stdout().string();
        std::vector<std::string> args = {"writablepath=" + (m_root / "writable").string() + "/"};
        args.insert(args.end(), extra.begin(), extra.end());
        KelmTest::ChildProcess::Environment all = {{"ALSOFT_DRIVERS", "null"}};
        all.insert(all.end(), env.begin(), env.end());
        return KelmTest::RunToExit(KELM_PROGRAM, m_root.string(), args, all, 240.0, {out, ""});
    }

    fs::path Stdout() const { return m_root / "stdout.txt"; }
    void Write(const std::string& relative, const std::string& text) const { std::ofstream(m_root / relative) << text; }
    fs::path Writable() const { return m_root / "writable"; }
    std::string Log() const { return ReadFile(Writable() / "log.txt"); }

private:
    fs::path m_root;
};

const char* const kFramesThenExit = R"(
local frames = 0
QEL.this(function()
	if msg ~= nil then return end
	frames = frames + 1
	if frames == 3 then
		log("output: done\n")
		KelmGlobal.Exit(0)
	end
end)
)";
} // namespace

// A run that renders (effects compiled, fonts made): every line of the log is one
// message, and so is every line on standard output. At exit the terminal shows only
// lines the engine also wrote to its log; the programs freed at exit are debug records,
// in the log file alone.
TEST(EngineOutput, OneMessageALineAndAtExitOnlyTheEnginesLines)
{
    ScriptPackage package(kFramesThenExit);
    ASSERT_EQ(package.Run({}, {{"SDL_VIDEODRIVER", "offscreen"}}), 0) << package.Log();
    const std::string log = package.Log();
    const std::string out = ReadFile(package.Stdout());

    const std::vector<std::string> beginnings = {"CAsyncLoader", "Compile Pass", "successfully linked shader program",
        "GLFontAtlasCache", "Available Audio", "QEL State", "program exited", "output: done", "~GLProgram"};
    for (const std::string* text : {&log, &out})
    {
        const std::vector<std::string> joined = KelmTest::LinesWithTwoMessages(*text, beginnings);
        EXPECT_TRUE(joined.empty()) << joined.front() << "\n" << *text;
        ASSERT_FALSE(text->empty());
        EXPECT_EQ(text->back(), '\n');
    }
    EXPECT_NE(log.find("\nCompile Pass 0\nsuccessfully linked shader program"), std::string::npos) << log;
    EXPECT_NE(log.find("\nCAsyncLoader IO Thread started\n"), std::string::npos) << log;

    // from the program's exit on, standard output holds only lines of the log
    const size_t exit = out.find("program exited with code 0\n");
    ASSERT_NE(exit, std::string::npos) << out;
    const std::vector<std::string> logLines = KelmTest::Lines(log);
    for (const std::string& line : KelmTest::Lines(out.substr(exit)))
        EXPECT_NE(std::find(logLines.begin(), logLines.end(), line), logLines.end()) << "not a line of the log: " << line;
    EXPECT_EQ(out.find("deallocing GLProgram"), std::string::npos) << out;
    // the debug records, level 0 and their own lines, after the exit
    EXPECT_NE(log.find("|0|~GLProgram 101 deallocing GLProgram: 0x", log.find("program exited with code 0\n")), std::string::npos)
        << log;
}

// A script that writes more than the log file's bound: the full file moves to
// "log.txt.1" at the end of a line and the log goes on in a new "log.txt", so the two
// files together stay within twice the bound, whatever is written. The new file begins
// with the engine's start-up lines again (at most 16 KB of them, between two marking
// lines: the lines before the application's first script, its configuration script,
// ran, and none of the application's own), then the next line.
TEST(EngineOutput, AFullLogFileMovesToOnePreviousFile)
{
    ScriptPackage package(R"(
log("output: the game loop's first line\n")
local line = string.rep("x", 1000)
QEL.this(function()
	if msg ~= nil then return end
	for i = 1, 34 * 1024 do
		log(i .. " " .. line .. "\n")
	end
	log("output: after the bound\n")
	KelmGlobal.Exit(0)
end)
)");
    package.Write("script/config.lua", "log(\"output: the configuration script\\n\")\n");
    ASSERT_EQ(package.Run({"servermode=true"}, {}, "/dev/null"), 0);
    const fs::path previous = package.Writable() / "log.txt.1";
    ASSERT_TRUE(fs::exists(previous));
    const uintmax_t bound = KelmEngine::CLogger::MaxFileBytes;
    EXPECT_GE(fs::file_size(previous), bound);
    EXPECT_LT(fs::file_size(previous), bound + 2048);
    // the previous file ends with a whole line, the new one starts with the next
    const std::string old = ReadFile(previous);
    EXPECT_EQ(old.back(), '\n');
    const std::string log = package.Log();
    EXPECT_LT(log.size(), 4u << 20);
    const size_t lastOld = old.rfind('\n', old.size() - 2);
    const long lastNumber = std::stol(old.substr(lastOld + 1));
    const std::string begin = "--- the start-up lines of this run, again ---\n", end = "--- end of the start-up lines ---\n";
    ASSERT_EQ(log.rfind(begin, 0), 0u) << log.substr(0, 200);
    const size_t endAt = log.find(end);
    ASSERT_NE(endAt, std::string::npos);
    const std::string startup = log.substr(begin.size(), endAt - begin.size());
    EXPECT_LE(startup.size(), 16u << 10);
    EXPECT_TRUE(old.compare(0, startup.size(), startup) == 0) << "the start-up lines are the first lines of the run";
    EXPECT_NE(old.find("output: the configuration script\n"), std::string::npos);
    EXPECT_EQ(startup.find("output: "), std::string::npos) << startup;
    EXPECT_EQ(startup.find(" xxxx"), std::string::npos) << startup;
    // the engine's last start-up step before the configuration script is in them
    EXPECT_NE(startup.find("\nCAsyncLoader is started with "), std::string::npos) << startup;
    const std::string nextLine = std::to_string(lastNumber + 1) + " x";
    EXPECT_EQ(log.compare(endAt + end.size(), nextLine.size(), nextLine), 0) << log.substr(endAt, 80);
    EXPECT_NE(log.find("output: after the bound\n"), std::string::npos);
    EXPECT_NE(log.find("program exited with code 0\n"), std::string::npos);
}
