// kelm runs a physics script offscreen: a character with dynamic physics dropped above a floor
// of blocks written through KelmBlockWorld rests on it while the world's "IsAutoPhysics" is on
// and falls through with it off; it rests on a mesh physics object and on a BMaxObject with
// physics, and falls once either is deleted. The character is a block model of two cells; the
// camera follows it, so it is drawn and takes its size from its model.
#include "tests/KelmChildProcess.h"
#include "tests/scriptapi/scene/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
	/** A square 8 units wide at y = 0 around the origin, facing both ways: a physics floor. */
	const char* kFloorX = R"(xof 0303txt 0032
Mesh {
 4;
 -4;0;-4;, 4;0;-4;, 4;0;4;, -4;0;4;;
 4;
 3;0,2,1;, 3;0,3,2;, 3;0,1,2;, 3;0,2,3;;
 MeshMaterialList { 1; 4; 0,0,0,0;; Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
}
)";

	/** A slab of 8 x 8 solid blocks, one block high, as a block-max file. */
	std::string SlabBMax()
	{
		std::string text = "<ke:blocktemplate auto_scale=\"false\"><ke:blocks>{";
		for (int x = 0; x < 8; ++x)
			for (int z = 0; z < 8; ++z)
				text += "{" + std::to_string(x) + ",0," + std::to_string(z) + ",100,0},";
		return text + "}</ke:blocks></ke:blocktemplate>";
	}

	const char* kScript = R"LUA(
local bs = 1.0416666
local frames, phase, asset, char, watch = 0, 0, nil, nil, nil
local floorAsset, floorMesh, slab
local floorTop = 6 * bs
local function fail(text) log("physics script failed: " .. text .. "\n"); KelmGlobal.Exit(3) end

-- Drops the character at (x, y, z) and watches it until it has not moved for 5 script frames
-- (resting) or has fallen below stopBelow; then calls done(y).
local function drop(x, y, z, stopBelow, done)
	char:SetField("EnableDynamicPhysics", false)
	char:SetPosition(x, y, z)
	char:SetField("EnableDynamicPhysics", true)
	if not char:GetField("EnableDynamicPhysics", false) then return fail("dynamic physics not on") end
	watch = {last = y, still = 0, frames = 0, stopBelow = stopBelow, done = done}
end

local function step()
	frames = frames + 1
	if watch then
		local _, y = char:GetPosition()
		watch.frames = watch.frames + 1
		if math.abs(y - watch.last) < 1e-4 then watch.still = watch.still + 1 else watch.still = 0 end
		watch.last = y
		if watch.still >= 5 or y < watch.stopBelow or watch.frames > 6000 then
			local w = watch
			watch = nil
			w.done(y)
		end
		return
	end
	if frames == 1 then
		KelmScene.EnableScene(true)
		local w = KelmBlockWorld.GetWorld(nil)
		KelmBlockWorld.SetBlockWorldYOffset(w, 0)
		KelmBlockWorld.EnterWorld(w, "worlds/test/")
		KelmBlockWorld.LoadRegion(w, 100, 5, 100)
		if not KelmBlockWorld.RegisterBlockTemplate(w, 100, {attFlag = 0x45}) then return fail("template") end
		asset = KelmAsset.LoadKelmX("box", "model/box.bmax")
		asset:LoadAsset()
		char = KelmScene.CreateCharacter("dropped", asset, "", false, 0.4, 0, 1)
		char:SetPosition(100.5 * bs, floorTop + 2, 100.5 * bs)
		KelmScene.Attach(char)
		-- the camera keeps the character in view: drawn, it takes its size from its model
		KelmCamera.FollowObject(char)
		phase = 1
	elseif phase == 1 then
		-- the region loads in the background before blocks can be written
		if frames < 5 or (not asset:IsLoaded() and frames < 600) then return end
		local w = KelmBlockWorld.GetWorld(nil)
		for x = 95, 105 do
			for z = 95, 105 do
				KelmBlockWorld.SetBlockId(w, x, 5, z, 100)
			end
		end
		KelmBlockWorld.GetBlockAttributeObject(w):SetField("IsAutoPhysics", true)
		if KelmBlockWorld.GetBlockId(w, 100, 5, 100) ~= 100 then return fail("floor not written") end
		phase = 2
		drop(100.5 * bs, floorTop + 2, 100.5 * bs, floorTop - 3, function(y)
			log(string.format("blocks auto physics on: %.3f\n", y - floorTop))
			KelmBlockWorld.GetBlockAttributeObject(KelmBlockWorld.GetWorld(nil)):SetField("IsAutoPhysics", false)
			phase = 3
		end)
	elseif phase == 3 then
		phase = 4
		drop(96.5 * bs, floorTop + 2, 96.5 * bs, floorTop - 3, function(y)
			log(string.format("blocks auto physics off: %.3f\n", y - floorTop))
			phase = 5
		end)
	elseif phase == 5 then
		floorAsset = KelmAsset.LoadStaticMesh("floor", "model/floor.x")
		floorAsset:LoadAsset()
		floorMesh = KelmScene.CreateMeshPhysicsObject("floor", floorAsset, 8, 0.1, 8, true, "1,0,0,0,1,0,0,0,1,0,0,0")
		floorMesh:SetPosition(300, 20, 300)
		-- built at once: a mesh still under construction has no physics
		floorMesh:SetField("progress", 1)
		KelmScene.Attach(floorMesh)
		phase = 6
	elseif phase == 6 then
		if not floorAsset:IsLoaded() and frames < 3000 then return end
		phase = 7
		drop(300, 22, 300, 17, function(y)
			log(string.format("mesh floor: %.3f\n", y - 20))
			KelmScene.Delete(floorMesh)
			floorMesh = nil
			phase = 8
		end)
	elseif phase == 8 then
		phase = 9
		watch = {last = 1e9, still = 0, frames = 0, stopBelow = 17, done = function(y)
			log(string.format("mesh floor deleted: %.3f\n", y - 20))
			phase = 10
		end}
	elseif phase == 10 then
		slab = KelmScene.CreateObject("BMaxObject", "slab", 500, 30, 500)
		slab:SetField("assetfile", "model/slab.bmax")
		slab:SetField("EnablePhysics", true)
		KelmScene.Attach(slab)
		phase = 11
	elseif phase == 11 then
		phase = 12
		drop(500, 33, 500, 27, function(y)
			log(string.format("block model: %.3f\n", y - 30))
			KelmScene.Delete(slab)
			slab = nil
			phase = 13
		end)
	elseif phase == 13 then
		phase = 14
		watch = {last = 1e9, still = 0, frames = 0, stopBelow = 27, done = function(y)
			log(string.format("block model deleted: %.3f\n", y - 30))
			KelmGlobal.Exit(0)
		end}
	end
end
QEL.this(step)
)LUA";
}

TEST(PhysicsScriptProgram, ACharacterRestsOnBlocksMeshesAndBlockModelsUntilTheyGo)
{
	SceneProgramTest::TempFolder app("kelm_physics_script_"), writable("kelm_physics_script_w_");
	fs::create_directories(app.Path() + "/config");
	fs::create_directories(app.Path() + "/script");
	fs::create_directories(app.Path() + "/model");
	std::ofstream(app.Path() + "/config/bootstrapper.xml") << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
	std::ofstream(app.Path() + "/script/main_loop.lua") << kScript;
	// the character: a column of two blocks
	std::ofstream(app.Path() + "/model/box.bmax") << "<ke:blocktemplate><ke:blocks>{{0,0,0,100,0},{0,1,0,100,0}}</ke:blocks></ke:blocktemplate>";
	std::ofstream(app.Path() + "/model/floor.x") << kFloorX;
	std::ofstream(app.Path() + "/model/slab.bmax") << SlabBMax();
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Path(), {"writablepath=" + writable.Path()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 300.0);
	const std::string log = SceneProgramTest::ReadText(writable.Path() + "/log.txt");
	ASSERT_EQ(status, 0) << log;
	auto heightAfter = [&](const std::string& label) {
		const size_t at = log.find(label + ": ");
		double value = 1e9;
		if (at != std::string::npos)
			std::sscanf(log.c_str() + at + label.size() + 2, "%lf", &value);
		return value;
	};
	// heights above the floor's top when the character stopped
	EXPECT_NEAR(heightAfter("blocks auto physics on"), 0.0, 0.05) << log;
	EXPECT_LT(heightAfter("blocks auto physics off"), -2.0) << log;
	EXPECT_NEAR(heightAfter("mesh floor"), 0.0, 0.05) << log;
	EXPECT_LT(heightAfter("mesh floor deleted"), -2.0) << log;
	// the slab is one cell thick, a cell one unit at scale 1
	EXPECT_NEAR(heightAfter("block model"), 1.0, 0.05) << log;
	EXPECT_LT(heightAfter("block model deleted"), -2.0) << log;
}
