#include "AppTestEnvironment.h"

#include "app/AppStartup.h"
#include "app/BootStrapper.h"
#include "app/CommandLineParams.h"
#include "app/EventHandler.h"
#include "app/EventsCenter.h"
#include "io/KelmFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace KelmEngine;
namespace fs = std::filesystem;

namespace
{
/// Records the start-up hooks the steps call.
class RecordingHost : public IStartupHost
{
public:
    void Enable3DRendering(bool enable) override { rendering.push_back(enable); }
    void SetHasNewConfig(bool v) override { hasNewConfig = v; }
    void SetAssetLoaderLogLevel(int level) override { assetLogLevel = level; }
    void LoadSettingsFromString(const std::string& text) override { settings.push_back(text); }
    void LoadFileInMainState(const std::string& file) override { mainFiles.push_back(file); }

    // Keeps one entry per call, in order, so a single host can be passed through several start-up
    // calls and checked at the end.
    std::vector<bool> rendering;
    bool hasNewConfig = false;
    // Starts at -1 so that an expected 0 can only come from a call to the hook.
    int assetLogLevel = -1;
    std::vector<std::string> settings;
    std::vector<std::string> mainFiles;
};

/// Every test starts from the default boot-strapper.
class BootStrapperTest : public ::testing::Test
{
protected:
    // The boot-strapper is one object for the whole process. The config file name is cleared
    // separately here, so that a name set by an earlier test cannot reach the next one.
    void SetUp() override
    {
        boot = CBootStrapper::GetSingleton();
        boot->LoadDefault();
        boot->SetConfigFile("");
    }
    // Resets after the test as well, so tests outside this fixture do not see the last test's main
    // loop.
    void TearDown() override { SetUp(); }
    CBootStrapper* boot = nullptr;
};

// A name ending in .lua or .qel becomes the main loop itself, whether or not such a file exists,
// and a leading "./" is dropped. A load that fails leaves the earlier main loop in place.
TEST_F(BootStrapperTest, ScriptNamesAreTakenWithoutReadingAFile)
{
    EXPECT_TRUE(boot->IsEmpty());
    EXPECT_TRUE(boot->LoadFromFile("./script/missing/main.lua"));
    EXPECT_EQ(boot->GetMainLoopFile(), "script/missing/main.lua");
    EXPECT_FALSE(boot->IsEmpty());
    EXPECT_TRUE(boot->LoadFromFile("x.qel"));
    EXPECT_EQ(boot->GetMainLoopFile(), "x.qel");
    // Four characters are too short to be a script name; no such file either.
    EXPECT_FALSE(boot->LoadFromFile(".lua"));
    EXPECT_EQ(boot->GetMainLoopFile(), "x.qel");
}

TEST_F(BootStrapperTest, ReadsElementsOfAnXmlFile)
{
    const std::string dir = AppTest::MakeTempDir("boot");
    // The two elements stand side by side with no common root element, and both are still found.
    AppTest::WriteFile(dir + "b.xml",
                       "<?xml version=\"1.0\"?><MainGameLoop>script/a.lua</MainGameLoop><ConfigFile>cfg.txt</ConfigFile>");
    EXPECT_TRUE(boot->LoadFromFile(dir + "b.xml"));
    EXPECT_EQ(boot->GetMainLoopFile(), "script/a.lua");
    EXPECT_EQ(boot->GetConfigFile(), "cfg.txt");

    // Without this reset the loop would still be script/a.lua, and the check below could not show
    // that a file lacking the element leaves the default alone.
    boot->LoadDefault();
    AppTest::WriteFile(dir + "noloop.xml", "<?xml version=\"1.0\"?><Other>x</Other>");
    EXPECT_TRUE(boot->LoadFromFile(dir + "noloop.xml"));
    EXPECT_EQ(boot->GetMainLoopFile(), CBootStrapper::DefaultMainLoopFile());

    // Not well formed: what was parsed before the error still counts.
    AppTest::WriteFile(dir + "broken.xml", "<MainGameLoop>script/b.lua</MainGameLoop><ConfigFile>");
    EXPECT_TRUE(boot->LoadFromFile(dir + "broken.xml"));
    EXPECT_EQ(boot->GetMainLoopFile(), "script/b.lua");

    // An empty file is a failed load, unlike the broken one above, which yields at least one
    // element.
    AppTest::WriteFile(dir + "empty.xml", "");
    EXPECT_FALSE(boot->LoadFromFile(dir + "empty.xml"));
}

TEST_F(BootStrapperTest, SaveThenLoadKeepsTheLoopButNotTheConfigFile)
{
    const std::string file = AppTest::MakeTempDir("save") + "boot.xml";
    boot->SetMainLoopFile("script/saved.lua");
    boot->SetConfigFile("my.txt");
    ASSERT_TRUE(boot->SaveToFile(file));
    // Both values are wiped between saving and loading, so whatever is read back can only come
    // from the file. The loop returns and the config file name stays empty.
    boot->LoadDefault();
    boot->SetConfigFile("");
    ASSERT_TRUE(boot->LoadFromFile(file));
    EXPECT_EQ(boot->GetMainLoopFile(), "script/saved.lua");
    EXPECT_EQ(boot->GetConfigFile(), "");
}

TEST_F(BootStrapperTest, FindBootStrapperFromTheCommandLine)
{
    CCommandLineParams params("bootstrapper=\"script/none/exists.lua\"");
    EXPECT_TRUE(CAppStartup::FindBootStrapper(params));
    EXPECT_EQ(boot->GetMainLoopFile(), "script/none/exists.lua");
}

// The missing name ends in .xml, so it is looked for as a file rather than taken as a script.
// Output is captured because the error and the fallback are reported on standard output only as
// text; the loop itself is read from the singleton.
TEST_F(BootStrapperTest, MissingBootStrapperFileFallsBackToTheWebServer)
{
    const std::string missing = AppTest::Root() + "nowhere/boot.xml";
    CCommandLineParams params(("bootstrapper=" + missing).c_str());
    ::testing::internal::CaptureStdout();
    CAppStartup::FindBootStrapper(params);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(boot->GetMainLoopFile(), "script/apps/WebServer/WebServer.lua");
    EXPECT_NE(out.find("error: can not find bootstrapper file at " + missing + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("We are using default bootstrapper at script/apps/WebServer/WebServer.lua\n"), std::string::npos);
    EXPECT_NE(out.find("main loop: script/apps/WebServer/WebServer.lua \n"), std::string::npos);
}

TEST_F(BootStrapperTest, NoKeyAndNoFileUsesTheDefaultWithoutError)
{
    // The default file is looked up below the working folder, which is the test root. One left
    // there by another test would be loaded and the web server fallback would never be reached.
    ASSERT_FALSE(fs::exists(AppTest::Root() + "config/bootstrapper.xml"));
    CCommandLineParams params("a=1");
    ::testing::internal::CaptureStdout();
    CAppStartup::FindBootStrapper(params);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(boot->GetMainLoopFile(), "script/apps/WebServer/WebServer.lua");
    EXPECT_EQ(out.find("error: can not find bootstrapper"), std::string::npos) << out;
    EXPECT_NE(out.find("We are using default bootstrapper at"), std::string::npos);
    // The lookup stored its default.
    EXPECT_STREQ(params.GetAppCommandLineByParam("bootstrapper", nullptr), "");
}

// The default file is found, so the web server fallback does not apply: the loop stays at the
// built-in default while the config file name is taken from the XML.
TEST_F(BootStrapperTest, DefaultFileWithoutLoopElementKeepsTheDefault)
{
    AppTest::WriteFile(AppTest::Root() + "config/bootstrapper.xml", "<?xml version=\"1.0\"?><ConfigFile>c.txt</ConfigFile>");
    CCommandLineParams params("");
    CAppStartup::FindBootStrapper(params);
    // Removed before the checks, since the test above requires that this file does not exist.
    fs::remove(AppTest::Root() + "config/bootstrapper.xml");
    EXPECT_EQ(boot->GetMainLoopFile(), "(gl)script/gameinterface.lua");
    EXPECT_EQ(boot->GetConfigFile(), "c.txt");
}

// With neither a key nor a default file, a main loop that was already set to something other than
// the default is kept instead of the web server script.
TEST_F(BootStrapperTest, PackageGivenLoopIsTried)
{
    boot->SetMainLoopFile("pkg/start.lua");
    CCommandLineParams params("");
    ::testing::internal::CaptureStdout();
    CAppStartup::FindBootStrapper(params);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(boot->GetMainLoopFile(), "pkg/start.lua");
    EXPECT_NE(out.find("try bootstrapper in loadpackage command: pkg/start.lua\n"), std::string::npos) << out;
}

TEST(VerifyCommandLine, CompletesScriptWords)
{
    // The last word that ends as a script gets the prefix: "a.lua b.qel" changes only b.qel. Words
    // are split at spaces even inside quotes, so "my dir/x.lua" is cut in two, and a closing quote
    // does not hide the ending. The whole word counts, hence name=app.lua becomes
    // bootstrapper=name=app.lua. The text "bootstrapper" anywhere in the line, even within
    // mybootstrapperish, turns completion off.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"script/main.lua a=1", "bootstrapper=script/main.lua a=1"},
        {"a=1 b/c.lua", "a=1 bootstrapper=b/c.lua"},
        {"name=app.lua", "bootstrapper=name=app.lua"},
        {"a.lua b.qel", "a.lua bootstrapper=b.qel"},
        {"a=\"my dir/x.lua\"", "a=\"my bootstrapper=dir/x.lua\""},
        {"x=mybootstrapperish y.lua", "x=mybootstrapperish y.lua"},
    };
    for (const Case& c : cases)
    {
        std::string out;
        CAppStartup::VerifyCommandLine(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
    // A null command line leaves the output string as it was, rather than clearing it.
    std::string kept = "keep me";
    CAppStartup::VerifyCommandLine(nullptr, kept);
    EXPECT_EQ(kept, "keep me");
}

// The value is joined to the given line after one space, with its trailing blanks cut and the
// comment and other keys ignored. The second half shows that a value holding only dev="." is not
// joined at all.
TEST(VerifyCommandLine, AppendsTheCmdlineAttributeOfConfigTxt)
{
    const std::string config = AppTest::Root() + "config.txt";
    AppTest::WriteFile(config, "-- a comment\ncmdline = bootstrapper=\"script/x.lua\" dev=\".\"  \nother=1\n");
    std::string out;
    CAppStartup::VerifyCommandLine("a=1", out);
    EXPECT_EQ(out, "a=1 bootstrapper=\"script/x.lua\" dev=\".\"");

    AppTest::WriteFile(config, "cmdline=dev=\".\"\n");
    out.clear();
    CAppStartup::VerifyCommandLine("a=1", out);
    EXPECT_EQ(out, "a=1");
    // A config.txt left in the root could add its value to the lines that other tests complete.
    fs::remove(config);
}

// Pairs from earlier command lines persist, so the calls build on each other. Rendering goes true
// for a=1, false for i=true, false for servermode=true even though i is now false, and true once
// servermode is false too, with i=false still held from the line before.
TEST(InitCommandLineParams, AppliesTheEngineKeys)
{
    RecordingHost host;
    CCommandLineParams params("a=1");
    CAppStartup::InitCommandLineParams(params, host);
    params.SetAppCommandLine("i=true");
    CAppStartup::InitCommandLineParams(params, host);
    params.SetAppCommandLine("i=false servermode=true assetlog_level=2");
    CAppStartup::InitCommandLineParams(params, host);
    params.SetAppCommandLine("servermode=false");
    CAppStartup::InitCommandLineParams(params, host);
    EXPECT_EQ(host.rendering, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(host.assetLogLevel, 0);
}

TEST(InitCommandLineParams, DevDotMeansTheRootFolder)
{
    RecordingHost host;
    for (const char* line : {"dev=.", "dev=", "dev=/"})
    {
        // The dev folder is process-wide. Without clearing it on each turn, the folder set by the
        // first spelling would satisfy the checks for the other two.
        CKelmFile::SetDevDirectory("");
        CCommandLineParams params(line);
        CAppStartup::InitCommandLineParams(params, host);
        EXPECT_EQ(CKelmFile::GetDevDirectory(), CKelmFile::GetCurDirectory(0)) << line;
    }
    CKelmFile::SetDevDirectory("");
}

// Adds the removal of the folder that holds the engine's config files, because those have fixed
// names and would otherwise be picked up by the next test.
class EngineConfigTest : public BootStrapperTest
{
protected:
    std::string configDir() { return CKelmFile::GetCurDirectory(11); }
    void TearDown() override
    {
        fs::remove_all(configDir());
        BootStrapperTest::TearDown();
    }
};

TEST_F(EngineConfigTest, NewConfigIsReadOnceThenDeleted)
{
    AppTest::WriteFile(configDir() + "config.new.txt", "Volume = 1\n");
    AppTest::WriteFile(configDir() + "config.txt", "Volume = 2\n");
    RecordingHost first;
    CAppStartup::LoadEngineConfig(first);
    EXPECT_TRUE(first.hasNewConfig);
    ASSERT_EQ(first.settings.size(), 1u);
    EXPECT_EQ(first.settings[0], "Volume = 1\n");
    EXPECT_FALSE(fs::exists(configDir() + "config.new.txt"));

    // A fresh host, so the false flag and the single settings text belong to the second load
    // alone. With config.new.txt gone, that load falls through to config.txt.
    RecordingHost second;
    CAppStartup::LoadEngineConfig(second);
    EXPECT_FALSE(second.hasNewConfig);
    ASSERT_EQ(second.settings.size(), 1u);
    EXPECT_EQ(second.settings[0], "Volume = 2\n");
}

// A config file named in the boot-strapper is the only one read, yet config.new.txt is still
// deleted, so it cannot take effect on a later start either.
TEST_F(EngineConfigTest, NamedConfigWinsAndNewConfigIsDeletedUnread)
{
    const std::string named = AppTest::MakeTempDir("named") + "mine.txt";
    AppTest::WriteFile(named, "Mine = yes\n");
    AppTest::WriteFile(configDir() + "config.new.txt", "Volume = 1\n");
    boot->SetConfigFile(named);
    RecordingHost host;
    CAppStartup::LoadEngineConfig(host);
    ASSERT_EQ(host.settings.size(), 1u);
    EXPECT_EQ(host.settings[0], "Mine = yes\n");
    EXPECT_FALSE(fs::exists(configDir() + "config.new.txt"));
}

TEST_F(EngineConfigTest, MissingConfigIsSkipped)
{
    RecordingHost host;
    CAppStartup::LoadEngineConfig(host);
    EXPECT_TRUE(host.settings.empty());
}

class CapturingRunner : public IEventScriptRunner
{
public:
    int QELActivate(const char* file, const char* code, int length) override
    {
        files.push_back(file);
        // Built from pointer and length, so the recorded code is exactly the bytes passed, without
        // relying on a terminator.
        codes.emplace_back(code, length);
        return 0;
    }
    int QELDoString(const char*, int) override { return 0; }
    std::vector<std::string> files, codes;
};

// The command line arrives as a quoted msg string in the script code, so its own quotes must be
// escaped: a="b" turns into a=\"b\". Exactly one recorded call also proves that the empty command
// line fires no event.
TEST(OnCmdLine, FiresTheCommandLineSystemEvent)
{
    CapturingRunner runner;
    CEventsCenter::SetScriptRunner(&runner);
    CEventsCenter* center = CEventsCenter::GetInstance();
    center->RegisterEvent("_scmd", "cmd.lua");
    CAppStartup::OnCmdLine("kelm://open?a=\"b\"");
    CAppStartup::OnCmdLine(""); // only logged
    center->UnregisterEvent("_scmd");
    // The runner is a local of this test, so its address must be withdrawn before the test
    // returns.
    CEventsCenter::SetScriptRunner(nullptr);
    ASSERT_EQ(runner.codes.size(), 1u);
    EXPECT_EQ(runner.files[0], "cmd.lua");
    EXPECT_EQ(runner.codes[0], "msg=\"kelm://open?a=\\\"b\\\"\";event_type=0;");
}
} // namespace
