// The engine program's application object seen from scripts: the settings
// tree's rows, the order of the final clean-up, and plug-in libraries that a
// package holds, which reach the engine's global accessors.
#include "AppTestEnvironment.h"
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/** An application folder whose game loop is the test's script, and a writable folder. */
class AppLifecycleProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / ("kelm_app_life_" + std::to_string(::getpid()) + "_" + info->name());
        m_app = m_dir / "app";
        m_writable = m_dir / "writable";
        fs::create_directories(m_writable);
        WriteFile(m_app / "config/bootstrapper.xml",
                  "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    /** Runs the script as the game loop in server mode; the log. */
    std::string Run(const std::string& script, const std::vector<std::string>& extra = {})
    {
        WriteFile(m_app / "script/main_loop.lua", script);
        std::vector<std::string> args = {"servermode=true", "writablepath=" + m_writable.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), args, {}, 120.0));
        return ReadFile(m_writable / "log.txt");
    }

    static void ExpectLines(const std::string& log, const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            EXPECT_NE(std::string::npos, log.find(line + "\n")) << line << "\n" << log;
    }

    fs::path m_dir, m_app, m_writable;
};

TEST_F(AppLifecycleProgram, SettingsTreeLeadsToTheGUIPainterAndAServerOpensNoConsole)
{
    const std::string log = Run(R"LUA(
local function activate()
	local settings = KelmEngine.GetAttributeObject()
	local byName, byRow = settings:GetChild("Painter"), settings:GetChildAt(6)
	log("painter: " .. tostring(byName:IsValid()) .. " " .. byName:GetClassName() .. " same=" .. tostring(byName:equals(byRow)) ..
		" rows=" .. settings:GetChildCount() .. "\n")
	-- without a render window nothing would feed a console window
	settings:CallField("AllocConsole")
	log("after console\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
    ExpectLines(log, {"painter: true CPainter same=true rows=12", "warning: the console window needs the render window; none is open",
                      "after console"});
}

TEST_F(AppLifecycleProgram, NamedBlockWorldsAreGoneWhenTheEndOfSimulationEventRuns)
{
    // The end-of-simulation handler runs while the runtime still works, after the
    // named block worlds were destroyed; the client world stays until later.
    const std::string log = Run(R"LUA(
second = nil
function on_system_event()
	log("system event " .. tostring(event_type) .. ": second=" .. tostring(KelmBlockWorld.GetBlockAttributeObject(second):IsValid()) ..
		" client=" .. tostring(KelmBlockWorld.GetBlockAttributeObject(KelmBlockWorld.GetWorld(nil)):IsValid()) .. "\n")
end
local function activate()
	KelmScene.RegisterEvent("_s_exit", ";on_system_event()")
	second = KelmBlockWorld.GetWorld("second")
	log("running: second=" .. tostring(KelmBlockWorld.GetBlockAttributeObject(second):IsValid()) .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
    ExpectLines(log, {"running: second=true", "system event 3: second=false client=true"});
}

/** The probe plug-in's bytes. */
std::string ProbeLibrary()
{
    return ReadFile(fs::path(KELM_PROBE_PLUGIN_DIR) / "libKelmGlobalsProbe.so");
}

// The script mounts a package and activates the library it holds, which loads
// the library and runs its entry.
const char* const kActivateProbe = R"LUA(
local function activate()
	log("mounted: " .. tostring(KelmAsset.OpenArchive(KelmEngine.GetAppCommandLineByParam("package", ""))) .. "\n")
	QEL.activate("KelmGlobalsProbe.so", {})
	log("activated\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA";

TEST_F(AppLifecycleProgram, ALibraryOnlyInAnApplicationPackageIsDeployedAndReachesTheGlobals)
{
    const std::string library = ProbeLibrary();
    ASSERT_FALSE(library.empty());
    const fs::path package = m_app / "plugins.zip";
    AppTest::WriteZip(package.string(), {{"libKelmGlobalsProbe.so", library}});
    const std::string log = Run(kActivateProbe, {"package=" + package.string()});
    const std::string deployed = (fs::canonical(m_writable) / "temp/plugins/libKelmGlobalsProbe.so").string();
    ExpectLines(log, {"mounted: true",
                      "Security warning: dll file libKelmGlobalsProbe.so is deployed from zip archive to " + deployed + " ",
                      "probe 2: selection=1 ocean=1 light=1 world=1 state=1 terrain=1 materials=1 providers=1 network=1"});
    EXPECT_NE(std::string::npos, log.find("Plug-in loaded: " + deployed + " version: 1 ")) << log;
    EXPECT_EQ(ReadFile(deployed), library);
}

TEST_F(AppLifecycleProgram, ALibraryInAPackageOfTheWritableFolderIsNotLoaded)
{
    // the writable folder is where downloads and files from peers land
    const fs::path package = m_writable / "downloaded.zip";
    AppTest::WriteZip(package.string(), {{"libKelmGlobalsProbe.so", ProbeLibrary()}});
    const std::string log = Run(kActivateProbe, {"package=" + package.string()});
    ExpectLines(log, {"mounted: true", "activated"});
    EXPECT_NE(std::string::npos, log.find("Security warning: dll file libKelmGlobalsProbe.so is in the package " + package.string() +
                                          ", which is not one of the application's; it is not loaded"))
        << log;
    EXPECT_EQ(std::string::npos, log.find("probe 2:")) << log;
    EXPECT_FALSE(fs::exists(m_writable / "temp/plugins/libKelmGlobalsProbe.so"));
}
} // namespace
