// Scripts in the engine program open image files: KelmIO.open(path, "image")
// and openimage give the header (0, width, height, 4) and RGBA pixels for PNG,
// JPEG and DDS files, and an empty handle with a warning for a bad file.
#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	using namespace KelmAssetTests;

	TEST(TextureProgram, ScriptsOpenImagesAsFourBytesPerPixel)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_texture_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(app / "img");
		fs::create_directories(writable);
		const std::string convert = "/usr/bin/convert ";
		ASSERT_EQ(0, std::system((convert + "-size 3x2 xc:'rgb(10,20,30)' -type TrueColor " + (app / "img/rgb.png").string()).c_str()));
		ASSERT_EQ(0, std::system((convert + "-size 8x8 xc:'gray(128)' -colorspace Gray -quality 100 " + (app / "img/grey.jpg").string()).c_str()));
		ASSERT_EQ(0, std::system((convert + "-size 8x4 xc:red -define dds:compression=dxt1 -define dds:mipmaps=0 " +
									 (app / "img/red.dds").string()).c_str()));
		WriteFile(app / "img/bad.png", "not an image");
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteFile(app / "script/main_loop.lua", R"LUA(
local function describe(f)
	if not f:IsValid() then return "invalid" end
	local zero, w, h, bpp = f:ReadInt(), f:ReadInt(), f:ReadInt(), f:ReadInt()
	local px = f:ReadString(4)
	return string.format("%d %dx%d %d size=%d first=%d,%d,%d,%d", zero, w, h, bpp, f:GetFileSize(),
		px:byte(1), px:byte(2), px:byte(3), px:byte(4))
end
local function activate()
	log("rgb: " .. describe(KelmIO.open("img/rgb.png", "image")) .. "\n")
	log("grey: " .. describe(KelmIO.openimage("img/grey.jpg", "r")) .. "\n")
	log("dds: " .. describe(KelmIO.open("img/red.dds", "image")) .. "\n")
	log("bad: " .. describe(KelmIO.open("img/bad.png", "image")) .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		const std::string log = ReadFile(writable / "log.txt");
		EXPECT_NE(std::string::npos, log.find("rgb: 0 3x2 4 size=40 first=10,20,30,255")) << log;
		EXPECT_NE(std::string::npos, log.find("grey: 0 8x8 4 size=272 first=128,128,128,255")) << log;
		EXPECT_NE(std::string::npos, log.find("dds: 0 8x4 4 size=144 first=248,0,0,255")) << log;
		EXPECT_NE(std::string::npos, log.find("bad: invalid")) << log;
		EXPECT_NE(std::string::npos, log.find("warning:unable to load image when doing GetImageInfo, img/bad.png")) << log;
		fs::remove_all(dir);
	}
} // namespace
