// The player's camera in the engine program on SDL's offscreen driver, in a
// block world a script builds.
#include "tests/KelmChildProcess.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/scene/NearPlaneProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
/** What the game loops share: the block size, and a block world of their own whose block
 * type 100 is an obstructing cube, entered in the first frame and ready from the second (when
 * BlockWorldReady answers true once). */
constexpr const char* kBlockWorldLua = R"LUA(
local bs = 1.0416666269302368
local function BlockWorldReady(w, frames)
	if frames == 1 then
		-- enabled first: the scene finishes the region's load in its frame step
		KelmScene.EnableScene(true)
		KelmBlockWorld.SetBlockWorldYOffset(w, 0)
		KelmBlockWorld.EnterWorld(w, "worlds/camera/")
		KelmBlockWorld.LoadRegion(w, 100, 5, 100)
	elseif frames == 2 then
		KelmBlockWorld.RegisterBlockTemplate(w, 100, {attFlag = 0x45})
		return true
	end
	return false
end
)LUA";

/** Runs kelm on a package whose game loop is the script (after kBlockWorldLua), on SDL's
 * offscreen driver, until the script exits; the process's exit code and its log. */
std::pair<int, std::string> RunCameraLoop(const std::string& script)
{
	const std::string loop = std::string(kBlockWorldLua) + script;
	std::string tmpl = (fs::temp_directory_path() / "kelm_camera_program_XXXXXX").string();
	const fs::path root = ::mkdtemp(tmpl.data());
	const fs::path app = root / "app", writable = root / "writable";
	fs::create_directories(writable);
	AppTest::WriteFile((app / "config/bootstrapper.xml").string(), "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	AppTest::WriteFile((app / "script/main_loop.lua").string(), loop);
	const int code = KelmTest::RunToExit(KELM_PROGRAM, app.string(), {"writablepath=" + writable.string()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
	std::ifstream in(writable / "log.txt", std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	fs::remove_all(root);
	return {code, out.str()};
}
} // namespace

// A wall of blocks behind the followed object keeps the camera's eye on the
// object's side of it, a margin from its face; with block collision off the
// eye goes into the wall.
TEST(CameraProgram, TheEyeStaysOutOfABlockWall)
{
	const auto [code, log] = RunCameraLoop(R"LUA(
QEL.this(function()
	frames = (frames or 0) + 1
	local w = KelmBlockWorld.GetWorld(nil)
	if BlockWorldReady(w, frames) then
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

// The camera over the blocks of the ground, under a block ceiling and with a wall at the
// character's back. Looking up at a target from low down, the eye rests on the ground, and the
// bottom of its near plane (0.5 ahead, 60 degrees high) stays above the ground's top, so the
// picture never shows the ground from inside. Blocks just over a character's head or just
// behind its back pull the eye in closer than the character's head room (its radius 0.35 plus
// the near plane), and the eye stays out of them: below the ceiling's face, in front of the
// wall's. Zoomed in closer than that room with no block near, the eye stays where it was put.
TEST(CameraProgram, TheEyeKeepsItsNearPlaneOverTheGroundAndStaysOutOfACharacter)
{
	const auto [code, log] = RunCameraLoop(R"LUA(
local function report(what)
	local ex, ey, ez = KelmCamera.GetPosition()
	local lx, ly, lz = KelmCamera.GetLookAtPosition()
	local dx, dy, dz = lx - ex, ly - ey, lz - ez
	local d = math.sqrt(dx * dx + dy * dy + dz * dz)
	local up = dy / d
	-- the lower edge of the near plane, 0.5 ahead of the eye and 0.2887 below its middle
	local bottom = ey + 0.5 * up - math.tan(math.pi / 6) * 0.5 * math.sqrt(1 - up * up)
	log(string.format("%s: distance %.3f near-plane bottom %.3f ground %.3f\n", what, d, bottom, 5 * bs))
	log(string.format("%s: eye %.3f %.3f %.3f\n", what, ex, ey, ez))
end
QEL.this(function()
	frames = (frames or 0) + 1
	local w = KelmBlockWorld.GetWorld(nil)
	if BlockWorldReady(w, frames) then
		-- ground up to block 4 (its top at 5 blocks), and a ceiling at block 7 over x 100 to 102
		for x = 80, 120 do
			for z = 80, 120 do
				for y = 0, 4 do KelmBlockWorld.SetBlockId(w, x, y, z, 100) end
			end
		end
		for x = 98, 104 do
			for z = 98, 103 do KelmBlockWorld.SetBlockId(w, x, 7, z, 100) end
		end
		KelmScene.EnableScene(true)
		target = KelmScene.CreateObject("CLightObject", "target", 110.5 * bs, 6 * bs, 100.5 * bs)
		KelmScene.Attach(target)
		KelmCamera.FollowObject(target)
		-- eight units away, the eye below the target: the ray toward it meets the ground
		KelmCamera.ThirdPerson(0, 8, -0.2, 0)
	elseif frames == 10 then
		report("over the ground")
		hero = KelmScene.CreateCharacter("hero", "", "", true, 0.35, 0, 1)
		hero:SetPosition(101.5 * bs, 5 * bs, 100.5 * bs)
		KelmScene.Attach(hero)
		hero:ToCharacter():SetFocus()
		local camera = KelmCamera.GetAttributeObject()
		-- the look-at point a third of a block under the ceiling
		camera:SetField("LookAtShiftY", 7 * bs - 5 * bs - 0.333)
		camera:SetField("CameraObjectDistance", 7)
		camera:SetField("CameraLiftupAngle", 0.45)
		camera:SetField("CameraRollbackSpeed", 1000)
	elseif frames == 20 then
		report("under the ceiling")
		-- out in the open, zoomed in closer than the head room (the view of the character's
		-- own eyes): no block pulls the eye in, so it keeps the distance chosen
		hero:SetPosition(110.5 * bs, 5 * bs, 110.5 * bs)
		local camera = KelmCamera.GetAttributeObject()
		camera:SetField("MaxCameraObjectDistance", 0.8)
		camera:SetField("CameraObjectDistance", 0.6)
	elseif frames == 30 then
		report("zoomed in")
		-- the character 0.4 in front of a wall whose face is at block x 107, the camera behind
		-- it, looking along +x: the wall is between the character and the wanted eye
		for y = 5, 10 do
			for z = 105, 116 do KelmBlockWorld.SetBlockId(w, 106, y, z, 100) end
		end
		hero:SetPosition(107 * bs + 0.4, 5 * bs, 110.5 * bs)
		local camera = KelmCamera.GetAttributeObject()
		camera:SetField("LookAtShiftY", 0)
		camera:SetField("MaxCameraObjectDistance", 24)
		camera:SetField("CameraObjectDistance", 7)
		camera:SetField("CameraLiftupAngle", 0.2)
		camera:SetField("CameraRotY", 0)
	elseif frames == 40 then
		report("at the wall")
		log(string.format("wall face %.3f character %.3f\n", 107 * bs, 107 * bs + 0.4))
		KelmGlobal.Exit(0)
	end
end)
)LUA");
	ASSERT_EQ(code, 0) << log;
	double distance = 0.0, bottom = 0.0, ground = 0.0;
	const size_t over = log.find("over the ground: ");
	ASSERT_NE(over, std::string::npos) << log;
	ASSERT_EQ(3, std::sscanf(log.c_str() + over, "over the ground: distance %lf near-plane bottom %lf ground %lf", &distance, &bottom, &ground)) << log;
	EXPECT_LT(distance, 7.0) << "the ground pulls the eye in\n" << log;
	EXPECT_GT(bottom, ground) << log;
	const size_t under = log.find("under the ceiling: ");
	ASSERT_NE(under, std::string::npos) << log;
	ASSERT_EQ(3, std::sscanf(log.c_str() + under, "under the ceiling: distance %lf near-plane bottom %lf ground %lf", &distance, &bottom, &ground)) << log;
	EXPECT_LT(distance, 2.0) << "the ceiling pulls the eye in\n" << log;
	double ex = 0.0, ey = 0.0, ez = 0.0;
	const size_t underEye = log.find("under the ceiling: eye ");
	ASSERT_NE(underEye, std::string::npos) << log;
	ASSERT_EQ(3, std::sscanf(log.c_str() + underEye, "under the ceiling: eye %lf %lf %lf", &ex, &ey, &ez)) << log;
	EXPECT_LT(ey, 7 * 1.0416666) << "the eye stays below the ceiling's face\n" << log;
	const size_t zoomed = log.find("zoomed in: ");
	ASSERT_NE(zoomed, std::string::npos) << log;
	ASSERT_EQ(3, std::sscanf(log.c_str() + zoomed, "zoomed in: distance %lf near-plane bottom %lf ground %lf", &distance, &bottom, &ground)) << log;
	EXPECT_NEAR(distance, 0.6, 0.02) << "only blocks keep the eye at the edge of the head room\n" << log;
	const size_t wall = log.find("at the wall: eye ");
	ASSERT_NE(wall, std::string::npos) << log;
	ASSERT_EQ(3, std::sscanf(log.c_str() + wall, "at the wall: eye %lf %lf %lf", &ex, &ey, &ez)) << log;
	const double face = 107 * 1.0416666;
	EXPECT_GT(ex, face) << "the eye stays on the character's side of the wall's face\n" << log;
	EXPECT_LT(ex, face + 0.4) << "the eye is between the wall and the character\n" << log;
}

// A character among blocks with the camera's own settings: a block within the face margin
// behind its head sets the close view (the eye at the head) and fades it out, as every block
// closer than three blocks does; the eye stays out of the blocks, and the space between the
// eye and the near plane never reaches into one: where the blocks leave no room for the
// near plane at 0.5 the frame is drawn with a nearer one. Zoomed out under a ceiling the
// eye is never nearer than zoomed in.
TEST(CameraProgram, ACharacterFadesAtTheHeadAndTheNearPlaneStaysOutOfBlocks)
{
	const auto [code, log] = RunCameraLoop(std::string(CameraTest::kNearPlaneProbeLua) + R"LUA(
local w
local function fill(x0, x1, y0, y1, z0, z1)
	for x = x0, x1 do
		for y = y0, y1 do
			for z = z0, z1 do KelmBlockWorld.SetBlockId(w, x, y, z, 100) end
		end
	end
end
local function solid(x, y, z) return KelmBlockWorld.GetBlockId(w, math.floor(x / bs), math.floor(y / bs), math.floor(z / bs)) == 100 end
-- The places, each on its own ground (blocks 0 to 4, its top at 5 blocks) at x0: the
-- blocks, the character (in blocks) and the camera (lift, heading, distance); the look-at
-- point is 1.83 over the feet, as a character two blocks tall has it.
local places = {
	{name = "a block 0.1 block behind the head", build = function(x) fill(x - 3, x - 1, 5, 9, 97, 103) end, at = {0.1, 100.5}, lift = 0},
	{name = "a block two blocks behind", build = function(x) fill(x - 3, x - 1, 5, 9, 97, 103) end, at = {2, 100.5}, lift = 0},
	{name = "a wall 0.4 behind", build = function(x) fill(x - 3, x - 1, 5, 9, 97, 103) end, at = {0.4 / bs, 100.5}, lift = 0.45},
	{name = "a one-block ceiling", build = function(x) fill(x - 9, x + 3, 7, 7, 94, 107) end, at = {0.5, 100.5}, lift = 0.45},
	{name = "a one-block ceiling, looking level", build = function(x) fill(x - 9, x + 3, 7, 7, 94, 107) end, at = {0.5, 100.5}, lift = 0},
	{name = "a one-block corridor", build = function(x) fill(x - 10, x + 2, 5, 8, 99, 99); fill(x - 10, x + 2, 5, 8, 101, 101) end,
		at = {0.5, 100.7}, lift = 0.2},
	{name = "a room's corner", build = function(x) fill(x - 3, x - 1, 5, 9, 96, 104); fill(x - 3, x + 4, 5, 9, 96, 98); fill(x - 3, x + 4, 9, 9, 96, 104) end,
		at = {0.4, 99.4}, lift = 0.45, rotY = -math.pi / 4},
	{name = "under a ceiling at lift 0.1, zoomed in", build = function(x) fill(x - 12, x + 3, 7, 7, 94, 107) end, at = {0.5, 100.5}, lift = 0.1, distance = 2},
	{name = "under a ceiling at lift 0.1, zoomed out", build = function(x) fill(x - 12, x + 3, 7, 7, 94, 107) end, at = {0.5, 100.5}, lift = 0.1, distance = 20},
}
local place, settled = 0, 0
QEL.this(function()
	frames = (frames or 0) + 1
	w = KelmBlockWorld.GetWorld(nil)
	if BlockWorldReady(w, frames) then
		for i = 1, #places do
			local x = 40 * i
			fill(x - 14, x + 6, 0, 4, 90, 110)
			places[i].build(x)
		end
		hero = KelmScene.CreateCharacter("hero", "", "", true, 0.35, 0, 1)
		KelmScene.Attach(hero)
		hero:ToCharacter():SetFocus()
		local camera = KelmCamera.GetAttributeObject()
		camera:SetField("IgnoreEyeBlockCollisionInSunlight", false)
		camera:SetField("CameraRollbackSpeed", 1000)
		camera:SetField("MaxCameraObjectDistance", 24)
	elseif frames > 2 and place <= #places then
		if place > 0 then
			settled = settled + 1
			-- a faded character has reached opacity 0; every place gets two seconds of frames
			local opacity = hero:GetAttributeObject():GetField("opacity", -1)
			if settled < 4 or (opacity > 0 and opacity < 1 and settled < 400) then return end
			local p = places[place]
			local ex, ey, ez = KelmCamera.GetPosition()
			local lx, ly, lz = KelmCamera.GetLookAtPosition()
			local n, bad = NearPlaneInBlocks(w)
			-- how far the eye is out along the camera's line from the head, toward the wanted eye
			local hx, hy, hz = hero:GetPosition()
			local lift, rotY = p.lift, p.rotY or 0
			local along = (ex - hx) * -math.cos(lift) * math.cos(rotY) + (ey - hy - 1.83) * math.sin(lift) + (ez - hz) * math.cos(lift) * math.sin(rotY)
			log(string.format("%s: opacity %.2f eye out from the head %.3f eye in a block %s near plane %.3f points in blocks %d\n", p.name, opacity,
				along, tostring(solid(ex, ey, ez)), n, bad))
		end
		place = place + 1
		settled = 0
		if place > #places then
			KelmGlobal.Exit(0)
			return
		end
		local p = places[place]
		local x = 40 * place
		hero:SetPosition((x + p.at[1]) * bs, 5 * bs, p.at[2] * bs)
		local camera = KelmCamera.GetAttributeObject()
		-- the look-at point 1.83 over the feet (this character has no model, so no height of its own)
		camera:SetField("LookAtShiftY", 1.83)
		camera:SetField("CameraLiftupAngle", p.lift)
		camera:SetField("CameraRotY", p.rotY or 0)
		camera:SetField("CameraObjectDistance", p.distance or 7)
	end
end)
)LUA");
	ASSERT_EQ(code, 0) << log;
	struct Expect
	{
		const char* place;
		bool faded;
		bool nearer; // no room for the near plane at 0.5: the frame is drawn with a nearer one
	};
	const Expect expects[] = {
		{"a block 0.1 block behind the head", true, false},
		{"a block two blocks behind", true, false},
		{"a wall 0.4 behind", true, false},
		{"a one-block ceiling", true, false},
		{"a one-block ceiling, looking level", false, true},
		{"a one-block corridor", false, true},
		{"a room's corner", true, false},
		{"under a ceiling at lift 0.1, zoomed in", false, true},
		{"under a ceiling at lift 0.1, zoomed out", true, true},
	};
	std::map<std::string, double> eyeDistance;
	for (const Expect& e : expects)
	{
		const size_t at = log.find(std::string(e.place) + ": ");
		ASSERT_NE(at, std::string::npos) << e.place << "\n" << log;
		const std::string line = log.substr(at, log.find('\n', at) - at);
		double opacity = -1.0, distance = -1.0, near = -1.0;
		char inBlock[8] = {};
		int bad = -1;
		ASSERT_EQ(5, std::sscanf(line.c_str() + std::strlen(e.place) + 2,
						 "opacity %lf eye out from the head %lf eye in a block %7s near plane %lf points in blocks %d", &opacity, &distance,
						 inBlock, &near, &bad))
			<< line;
		eyeDistance[e.place] = distance;
		EXPECT_EQ(opacity, e.faded ? 0.0 : 1.0) << line;
		EXPECT_STREQ(inBlock, "false") << line;
		EXPECT_EQ(bad, 0) << "the near plane reaches into a block: " << line;
		if (e.nearer)
		{
			EXPECT_LT(near, 0.49) << line;
		}
	}
	const double g = 1.0416666;
	// the close view: the eye at the head, within the 0.1 block between it and the wall
	EXPECT_GT(eyeDistance["a block 0.1 block behind the head"], 0.0) << log;
	EXPECT_LT(eyeDistance["a block 0.1 block behind the head"], 0.1 * g) << log;
	// two blocks behind: the eye stays there, the face margin in front of the wall
	EXPECT_NEAR(eyeDistance["a block two blocks behind"], 2 * g - 0.15 * g, 0.02) << log;
	EXPECT_GE(eyeDistance["under a ceiling at lift 0.1, zoomed out"], eyeDistance["under a ceiling at lift 0.1, zoomed in"]) << log;
}
