// The player's camera in the engine program on SDL's offscreen driver, in a
// block world a script builds.
#include "tests/KelmChildProcess.h"
#include "tests/app/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

// A wall of blocks behind the followed object keeps the camera's eye on the
// object's side of it, a margin from its face; with block collision off the
// eye goes into the wall.
TEST(CameraProgram, TheEyeStaysOutOfABlockWall)
{
	std::string tmpl = (fs::temp_directory_path() / "kelm_camera_program_XXXXXX").string();
	const fs::path root = ::mkdtemp(tmpl.data());
	const fs::path app = root / "app", writable = root / "writable";
	fs::create_directories(writable);
	AppTest::WriteFile((app / "config/bootstrapper.xml").string(), "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	AppTest::WriteFile((app / "script/main_loop.lua").string(), R"LUA(
local bs = 1.0416666269302368
QEL.this(function()
	frames = (frames or 0) + 1
	local w = KelmBlockWorld.GetWorld(nil)
	if frames == 1 then
		-- enabled first: the scene finishes the region's load in its frame step
		KelmScene.EnableScene(true)
		KelmBlockWorld.SetBlockWorldYOffset(w, 0)
		KelmBlockWorld.EnterWorld(w, "worlds/camera/")
		KelmBlockWorld.LoadRegion(w, 100, 5, 100)
	elseif frames == 2 then
		KelmBlockWorld.RegisterBlockTemplate(w, 100, {attFlag = 0x45})
		-- a wall seven blocks thick whose +x face is at block x 97
		for x = 90, 96 do
			for y = 0, 12 do
				for z = 94, 106 do KelmBlockWorld.SetBlockId(w, x, y, z, 100) end
			end
		end
		target = KelmScene.CreateObject("CLightObject", "target", 100.5 * bs, 5.5 * bs, 100.5 * bs)
		KelmScene.Attach(target)
		KelmCamera.FollowObject(target)
		-- eight units behind along -x: inside the wall
		KelmCamera.ThirdPerson(0, 8, 0.2, 0)
	elseif frames == 8 then
		local x, y, z = KelmCamera.GetPosition()
		log(string.format("with blocks: eye %.3f face %.3f\n", x, 97 * bs))
		KelmCamera.GetAttributeObject():SetField("EnableBlockCollision", false)
	elseif frames == 14 then
		local x, y, z = KelmCamera.GetPosition()
		log(string.format("without blocks: eye %.3f face %.3f\n", x, 97 * bs))
		KelmGlobal.Exit(0)
	end
end)
)LUA");
	const int code = KelmTest::RunToExit(KELM_PROGRAM, app.string(), {"writablepath=" + writable.string()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
	std::ifstream in(writable / "log.txt", std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	const std::string log = out.str();
	fs::remove_all(root);
	ASSERT_EQ(code, 0) << log;
	double eye = 0.0, face = 0.0, freeEye = 0.0, freeFace = 0.0;
	const size_t with = log.find("with blocks: "), without = log.find("without blocks: ");
	ASSERT_NE(with, std::string::npos) << log;
	ASSERT_NE(without, std::string::npos) << log;
	ASSERT_EQ(2, std::sscanf(log.c_str() + with, "with blocks: eye %lf face %lf", &eye, &face));
	ASSERT_EQ(2, std::sscanf(log.c_str() + without, "without blocks: eye %lf face %lf", &freeEye, &freeFace));
	// the eye keeps 0.15 block from the face it was pushed from
	EXPECT_NEAR(eye, face + 0.15 * 1.0416666, 0.05) << log;
	EXPECT_LT(freeEye, face - 1.0) << log;
}
