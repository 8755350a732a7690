// FBX files through the engine program: a servermode script loads an animated
// FBX model and one whose node links form a cycle; the first loads as a valid
// model, the second is refused with its line (the asset ends without a valid
// model) and the script goes on.
#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
	using namespace KelmAssetTests;

	TEST(FbxProgram, ScriptLoadsAnAnimatedFbxAndSurvivesAHostileOne)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_fbx_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app", writable = dir / "writable";
		fs::create_directories(writable);
		fs::create_directories(app / "model");
		const std::string script = std::string(KELM_SOURCE_DIR) + "/tests/model/fbx/make_hostile_files.py";
		ASSERT_EQ(0, std::system(("/usr/bin/python3 '" + script + "' '" + (app / "model").string() + "'").c_str()));
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteFile(app / "script/main_loop.lua", R"LUA(
local frames, models = 0, {}
local names = {"walk", "cycle"}
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		for _, name in ipairs(names) do
			models[name] = KelmAsset.LoadKelmX(name, "model/" .. name .. ".fbx")
			models[name]:LoadAsset()
		end
		return
	end
	if models.walk:IsLoaded() or frames > 300 then
		for _, name in ipairs(names) do
			local m = models[name]
			log(string.format("%s: loaded=%s valid=%s\n", name, tostring(m:IsLoaded()), tostring(m:IsValid())))
		end
		log("engine still runs\n")
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		const std::string log = ReadFile(writable / "log.txt");
		for (const char* line : {"walk: loaded=true valid=true", "cycle: loaded=true valid=false", "cycle.fbx': 'node links form a cycle'",
				 "engine still runs"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		fs::remove_all(dir);
	}
}
