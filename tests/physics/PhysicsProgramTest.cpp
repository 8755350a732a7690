// kelm in server mode: the default root scene starts its physics world on the
// built-in Bullet plug-in once, steps it and releases it at shutdown.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

// Runs the whole program as a child process and judges it by its exit status and its log.
TEST(KelmPhysicsProgram, TheSceneLoadsTheBulletPluginOnce)
{
	// mkdtemp replaces the X characters in place, so it needs the writable buffer of a string.
	std::string tmpl = (fs::temp_directory_path() / "kelm_physics_XXXXXX").string();
	const std::string root = ::mkdtemp(tmpl.data());
	fs::create_directories(root + "/config");
	fs::create_directories(root + "/script");
	fs::create_directories(root + "/writable");
	// The temporary stream closes at the end of the statement, so the file is complete before the
	// child starts.
	std::ofstream(root + "/config/bootstrapper.xml")
		<< "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/physics_check.lua</MainGameLoop>\n";
	std::ofstream(root + "/script/physics_check.lua") << R"(
local frames = 0
local function activate()
	if msg ~= nil then return end
	frames = frames + 1
	if frames == 3 then
		log("physics check: done\n")
		KelmGlobal.Exit(0)
	end
end
QEL.this(activate)
)";
	const int status = KelmTest::RunToExit(KELM_PROGRAM, root, {"servermode=true", "writablepath=" + root + "/writable"});
	std::ifstream in(root + "/writable/log.txt", std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	const std::string log = text.str();
	// The log is already in memory here, and the error code keeps a failed removal from throwing.
	std::error_code ec;
	fs::remove_all(root, ec);

	EXPECT_EQ(status, 0) << log;
	EXPECT_NE(log.find("physics check: done\n"), std::string::npos) << log;
	const size_t first = log.find("physics BT engine loaded statically\n");
	// The search below relies on this stop: npos + 1 wraps to 0 and would search from the
	// beginning.
	ASSERT_NE(first, std::string::npos) << log;
	EXPECT_EQ(log.find("physics BT engine loaded statically", first + 1), std::string::npos) << log;
	EXPECT_EQ(log.find("no physics engine found"), std::string::npos) << log;
}
