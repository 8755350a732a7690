// Block-max files loaded as model assets by a servermode script in the engine program: the
// "bmax" reader row reads them on the loader's thread; a hostile file loads as an empty model
// and the engine runs on.
#include "tests/support/ModelLoadScript.h"
#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
	using namespace KelmAssetTests;

	std::string Repeat(const std::string& s, int n)
	{
		std::string out;
		for (int i = 0; i < n; ++i)
			out += s;
		return out;
	}

	TEST(BMaxProgram, ScriptsLoadBlockMaxAssets)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_bmax_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app", writable = dir / "writable";
		fs::create_directories(writable);
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteFile(app / "model/slab.bmax", "<ke:blocktemplate><ke:blocks>{{0,0,0,10,0},{1,0,0,10,0}}</ke:blocks></ke:blocktemplate>");
		WriteFile(app / "model/nested.bmax", "<ke:blocktemplate>" + Repeat("<a>", 100000) + "</ke:blocktemplate>");
		WriteFile(app / "model/noise.bmax", Repeat("\xE4\x00{", 1000));
		WriteFile(app / "script/main_loop.lua", KelmTest::ModelLoadScript({"slab", "nested", "noise"}, ".bmax"));
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		const std::string log = ReadFile(writable / "log.txt");
		for (const char* line : {"slab: loaded=true valid=true", "nested: loaded=true valid=true", "noise: loaded=true valid=true", "engine still runs"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		// without the reader row the loader finds no model for a block-max file
		EXPECT_EQ(std::string::npos, log.find("cannot load KelmX model file")) << log;
		fs::remove_all(dir);
	}
}
