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
		// The process id in the folder name keeps two test processes running at once out of each
		// other's files.
		const fs::path dir = fs::temp_directory_path() / ("kelm_texture_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(app / "img");
		fs::create_directories(writable);
		const std::string convert = "/usr/bin/convert ";
		// std::system hands the line to a shell, so the quotes keep the parentheses of the colour
		// from being read as shell syntax.
		ASSERT_EQ(0, std::system((convert + "-size 3x2 xc:'rgb(10,20,30)' -type TrueColor " + (app / "img/rgb.png").string()).c_str()));
		// The grey JPEG checks that one channel is spread over three: the first pixel must come
		// back as 128,128,128 with an alpha of 255. Quality 100 keeps the loss low, because the
		// value is compared exactly.
		ASSERT_EQ(0, std::system((convert + "-size 8x8 xc:'gray(128)' -colorspace Gray -quality 100 " + (app / "img/grey.jpg").string()).c_str()));
		ASSERT_EQ(0, std::system((convert + "-size 8x4 xc:red -define dds:compression=dxt1 -define dds:mipmaps=0 " +
									 (app / "img/red.dds").string()).c_str()));
		WriteFile(app / "img/bad.png", "not an image");
		// The config and script folders are not created above, so this relies on WriteFile making
		// missing parent folders.
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		// The read order matters in describe: four ReadInt calls consume the 16 header bytes, so
		// the ReadString(4) after them lands on the first pixel. IsValid is asked first because
		// the bad file has no header to read.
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
		// The size is 16 header bytes plus width * height * 4: 16 + 3*2*4 = 40 here, 16 + 8*8*4 =
		// 272 for the JPEG and 16 + 8*4*4 = 144 for the DDS.
		EXPECT_NE(std::string::npos, log.find("rgb: 0 3x2 4 size=40 first=10,20,30,255")) << log;
		EXPECT_NE(std::string::npos, log.find("grey: 0 8x8 4 size=272 first=128,128,128,255")) << log;
		// DXT1 keeps red in 5 bits, so full red is stored as 31 and expected back as 31 * 8 = 248,
		// not 255.
		EXPECT_NE(std::string::npos, log.find("dds: 0 8x4 4 size=144 first=248,0,0,255")) << log;
		EXPECT_NE(std::string::npos, log.find("bad: invalid")) << log;
		EXPECT_NE(std::string::npos, log.find("warning:unable to load image when doing GetImageInfo, img/bad.png")) << log;
		// A failed EXPECT still reaches this line, but a failed ASSERT returns earlier and leaves
		// the folder on disk.
		fs::remove_all(dir);
	}

	// Animated textures unloaded or refreshed while their frames are still being
	// read, or downloaded through the asset manifest, load their frames again;
	// the loads asked for before take nothing into the frames that went.
	TEST(TextureProgram, AnimatedTexturesUnloadedOrRefreshedWhileTheirFramesLoad)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_animated_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		const fs::path served = dir / "served";
		fs::create_directories(app / "tex");
		fs::create_directories(served / "tex");
		fs::create_directories(writable);
		std::string manifest;
		// The water frames lie in the program folder, while the remote frames exist only in the
		// served folder and must be downloaded. Different sizes, 6x2 and 4x2, tell the two
		// textures apart in the log, and a colour for each remote frame gives each its own bytes
		// and digest.
		for (int i = 1; i <= 3; ++i)
		{
			const std::string frame = "tex/water_a00" + std::to_string(i) + ".png";
			ASSERT_EQ(0, std::system(("/usr/bin/convert -size 6x2 xc:blue " + (app / frame).string()).c_str()));
			const std::string remote = "tex/remote_a00" + std::to_string(i) + ".png";
			const char* colours[] = {"green", "yellow", "cyan"};
			ASSERT_EQ(0, std::system(("/usr/bin/convert -size 4x2 xc:" + std::string(colours[i - 1]) + " " + (served / remote).string()).c_str()));
			const std::string bytes = ReadFile(served / remote);
			manifest += remote + "," + Md5Of(bytes) + "," + std::to_string(bytes.size()) + "\n";
		}
		WriteFile(app / "assets_manifest.txt", manifest);
		// Set before the peer is made, since a process inherits the environment as it stands when
		// it is started.
		setenv("KELM_FILES_DIR", served.c_str(), 1);
		UrlTestPeer peer(UrlServerScript());
		ASSERT_GT(peer.Port(), 0);
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		// Tick 1 loads both textures, unloads everything and asks again; tick 2 refreshes water
		// alone; from tick 3 the script waits for both widths. Exit code 2 after 100 ticks turns a
		// texture that never loads into a failure with its widths logged. The base line is joined
		// on in C++ because the port is known only at run time.
		WriteFile(app / "script/main_loop.lua", "local base = \"http://127.0.0.1:" + std::to_string(peer.Port()) + "\"\n" + R"LUA(
local water, remote = KelmAsset.LoadTexture("water", "tex/water_a003.png", 1), KelmAsset.LoadTexture("remote", "tex/remote_a003.png", 1)
QEL.this(function()
	ticks = (ticks or 0) + 1
	if ticks == 1 then
		KelmAsset.SetAssetServerUrl(base .. "/files/")
		water:LoadAsset()
		remote:LoadAsset()
		-- every frame is still on its way (the remote ones download)
		KelmAsset.UnloadAll()
		water:LoadAsset()
		remote:LoadAsset()
		return
	end
	-- what is drawn asks for its textures every frame
	water:LoadAsset()
	remote:LoadAsset()
	if ticks == 2 then
		water:Refresh()
	elseif water:GetWidth() > 0 and remote:GetWidth() > 0 then
		log(string.format("animated: water %dx%d remote %dx%d\n", water:GetWidth(), water:GetHeight(), remote:GetWidth(), remote:GetHeight()))
		KelmGlobal.Exit(0)
	elseif ticks > 100 then
		log(string.format("animated: not loaded: water %d remote %d\n", water:GetWidth(), remote:GetWidth()))
		KelmGlobal.Exit(2)
	end
end)
)LUA");
		// The exit code is kept and judged later, so the variable is cleared and the log read
		// first, and a failure can print that log.
		const int code = KelmTest::RunToExit(KELM_PROGRAM, app.string(), {"writablepath=" + writable.string()},
			{{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
		unsetenv("KELM_FILES_DIR");
		const std::string log = ReadFile(writable / "log.txt");
		EXPECT_EQ(0, code) << log;
		EXPECT_NE(std::string::npos, log.find("animated: water 6x2 remote 4x2")) << log;
		fs::remove_all(dir);
	}
	// An animated texture of 30 large frames, unloaded or refreshed while one of its frame
	// uploads is locked (the frames of that load are still on their way), loads again: the
	// first use after the upload asks for every frame anew.
	TEST(TextureProgram, AnAnimatedTextureUnloadedWhileAFrameUploadIsLockedLoadsAgain)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_animated_locked_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(app / "tex");
		fs::create_directories(writable);
		// A noisy picture compresses poorly, and each frame is 1024 * 1024 * 4 bytes, or 4 MiB, as
		// RGBA pixels. Thirty of them keep the loader busy long enough for the script to meet a
		// locked upload.
		ASSERT_EQ(0, std::system(("/usr/bin/convert -size 1024x1024 plasma:fractal -seed 7 " + (app / "tex/big_a001.png").string()).c_str()));
		for (int i = 2; i <= 30; ++i)
		{
			char name[32];
			std::snprintf(name, sizeof(name), "tex/big_a%03d.png", i);
			fs::copy_file(app / "tex/big_a001.png", app / name);
		}
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		for (const char* unload : {"KelmAsset.UnloadAll()", "big:Refresh()"})
		{
			SCOPED_TRACE(unload);
			// Without this, lines logged by the first variant could satisfy the checks of the
			// second. On the first pass there is no file, which fs::remove does not treat as an
			// error.
			fs::remove(writable / "log.txt");
			// The script polls IsLocked on each tick and unloads at the first locked one. A load
			// that finishes unseen is refreshed to try again, up to 20 loads, then exit code 3
			// says that the case was never reached. After the unload, 2000 ticks without a width
			// end in exit code 2.
			WriteFile(app / "script/main_loop.lua", std::string(R"LUA(
-- the loop runs every frame, where the loader's uploads start and end
KelmGlobal.SetGameLoopInterval(0.01)
local big = KelmAsset.LoadTexture("big", "tex/big_a030.png", 1)
local fields = big:GetAttributeObject()
)LUA") + "local function Unload() " + unload + " end\n" + R"LUA(
local unloadedAt, loads = nil, 1
QEL.this(function()
	ticks = (ticks or 0) + 1
	-- what is drawn asks for its textures every frame
	big:LoadAsset()
	if not unloadedAt then
		if fields:GetField("IsLocked", false) then
			Unload()
			big:LoadAsset()
			unloadedAt = ticks
			log(string.format("animated: unloaded while locked, width %d\n", big:GetWidth()))
		elseif big:GetWidth() > 0 and not fields:GetField("IsLocked", false) and loads < 20 then
			-- a load that ended between two frames: the next one may be caught locked
			big:Refresh()
			loads = loads + 1
		elseif loads >= 20 then
			log("animated: no upload was ever seen locked\n")
			KelmGlobal.Exit(3)
		end
	elseif big:GetWidth() > 0 then
		log(string.format("animated: loaded again %dx%d\n", big:GetWidth(), big:GetHeight()))
		KelmGlobal.Exit(0)
	elseif ticks > unloadedAt + 2000 then
		log(string.format("animated: not loaded again: initialised %s locked %s width %d\n", tostring(fields:GetField("IsInitialized", false)),
			tostring(fields:GetField("IsLocked", false)), big:GetWidth()))
		KelmGlobal.Exit(2)
	end
end)
)LUA");
			const int code = KelmTest::RunToExit(KELM_PROGRAM, app.string(), {"writablepath=" + writable.string()},
				{{"SDL_VIDEODRIVER", "offscreen"}}, 180.0);
			const std::string log = ReadFile(writable / "log.txt");
			EXPECT_EQ(0, code) << log;
			// The width of -1 is read straight after the unload and the new request, so it shows
			// that no size of the old load was carried over.
			EXPECT_NE(std::string::npos, log.find("animated: unloaded while locked, width -1")) << log;
			EXPECT_NE(std::string::npos, log.find("animated: loaded again 1024x1024")) << log;
		}
		fs::remove_all(dir);
	}
} // namespace
