// The engine program with a window on SDL's offscreen driver: start-up
// registers the built-in effect texts as files scripts can read, maps the
// built-in technique handles and compiles their effects with the device.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
	void WriteProgramFile(const fs::path& path, const std::string& text)
	{
		fs::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << text;
	}

	TEST(EffectProgram, StartUpRegistersTheBuiltinEffectsAndCompilesThem)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_effect_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		WriteProgramFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteProgramFile(app / "script/main_loop.lua", R"LUA(
local f = KelmIO.open(":IDR_FX_SKYDOME", "r")
local text = f:IsValid() and f:GetText() or ""
log(string.format("skydome: %d bytes, day pass %s\n", #text, tostring(text:find("dayMain", 1, true) ~= nil)))
f:close()
local function activate()
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
		const int code = KelmTest::RunToExit(KELM_PROGRAM, app.string(), {"writablepath=" + writable.string()},
			{{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
		ASSERT_EQ(code, 0);
		std::ifstream in(writable / "log.txt", std::ios::binary);
		std::ostringstream out;
		out << in.rdbuf();
		const std::string log = out.str();
		EXPECT_NE(log.find("skydome: "), std::string::npos) << log;
		EXPECT_NE(log.find("day pass true"), std::string::npos) << log;
		for (const char* name : {":IDR_FX_BLOCK", ":IDR_FX_SINGLECOLOR", ":IDR_FX_SIMPLE_MESH_NORMAL", ":IDR_FX_SIMPLE_PARTICLE",
				 ":IDR_FX_GUI", ":IDR_FX_GUI_TEXT", ":IDR_FX_SKY", ":IDR_FX_SKYDOME", ":IDR_FX_TERRAIN_NORMAL", ":IDR_FX_BMAXMODEL"})
			EXPECT_NE(log.find(std::string("[") + name + "] Generate passes succeeded.\n"), std::string::npos) << name;
		fs::remove_all(dir);
	}
}
