// kelm itself: the root scene lists its sentient game objects for scripts, where bipeds
// appear once they are made.
#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
	using namespace KelmAssetTests;

	TEST(BipedProgram, TheSceneListsItsSentientObjectsForScripts)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_bipeds_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteFile(app / "script/main_loop.lua", R"LUA(
local function activate()
	local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
	local list = scene:GetChildAt(9, 1)
	log("sentient " .. tostring(list:IsValid()) .. " " .. list:GetChildCount() .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		const std::string log = ReadFile(writable / "log.txt");
		EXPECT_NE(std::string::npos, log.find("sentient true 0\n")) << log;
		fs::remove_all(dir);
	}
}
