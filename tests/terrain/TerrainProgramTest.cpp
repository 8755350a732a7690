// Starts kelm in server mode on a lattice world written by the test: scripts create the
// world, read heights, cut holes, paint and save through KelmTerrain, and a second run
// reads the saved files back.
#include "tests/KelmChildProcess.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/util/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	/** Runs kelm in server mode on a game loop that defines check() and exits with its result.
	* The app folder is also the writable folder, so saved files land where the next run reads. */
	int RunTerrainCheck(const std::string& appPath, const std::string& checkFunction)
	{
		AppTest::WriteFile(appPath + "/config/bootstrapper.xml",
			"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		AppTest::WriteFile(appPath + "/script/main_loop.lua",
			checkFunction + "QEL.this(function()\n    KelmGlobal.Exit(check())\nend)\n");
		return KelmTest::RunToExit(KELM_PROGRAM, appPath, {"servermode=true", "writablepath=" + appPath});
	}

	/** A 64-unit lattice world whose tile (0, 0) is a 9 x 9 grid rising one unit per column. */
	void WriteLatticeWorld(const std::string& appPath)
	{
		AppTest::WriteFile(appPath + "/worlds/w/w.worldconfig.txt",
			"type = lattice\nTileSize = 64\n(0,0) = %WORLD%/config/w_0_0.config.txt\n");
		AppTest::WriteFile(appPath + "/worlds/w/config/w_0_0.config.txt",
			"Heightmapfile = %WORLD%/elev/w_0_0.raw\nElevScale = 1\nMaxBlockSize = 8\n");
		std::vector<float> heights(81);
		for (int i = 0; i < 81; ++i)
			heights[static_cast<size_t>(i)] = static_cast<float>(i % 9);
		AppTest::WriteFile(appPath + "/worlds/w/elev/w_0_0.raw",
			std::string(reinterpret_cast<const char*>(heights.data()), heights.size() * sizeof(float)));
	}
}

TEST(TerrainProgram, ScriptsEditALatticeWorldAndASecondRunReadsItBack)
{
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	WriteLatticeWorld(app);
	EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function check()
    -- before a world: the plane of the default height
    local terrain = KelmTerrain.GetAttributeObject()
    terrain:SetField("DefaultHeight", 12.5)
    if KelmTerrain.GetElevation(20, 10) ~= 12.5 then return 9 end
    terrain:SetField("DefaultHeight", 0)
    KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
    local h = KelmTerrain.GetElevation(20, 10)
    if math.abs(h - 2.5) > 1e-4 then print("elevation", h) return 10 end
    if KelmTerrain.GetTerrainElevFile(20, 10) ~= "worlds/w/elev/w_0_0.raw" then print(KelmTerrain.GetTerrainElevFile(20, 10)) return 11 end
    if KelmTerrain.IsModified() then return 12 end
    if KelmTerrain.IsHole(20, 10) then return 13 end
    KelmTerrain.SetHole(20, 10, true)
    KelmTerrain.UpdateHoles(20, 10)
    if not KelmTerrain.IsHole(20, 10) then return 14 end
    KelmTerrain.Paint("Texture/grass.png", 4, 1, 1, false, 40, 40)
    if KelmTerrain.GetTextureCount(40, 40) ~= 1 then return 15 end
    if not KelmTerrain.IsModified() then return 16 end
    local tile = KelmTerrain.GetAttributeObjectAt(20, 10)
    if not tile:IsValid() or tile:GetField("IsModified", false) ~= true then return 18 end
    if tile:GetField("Size", 0) ~= 64 then return 19 end
    if KelmTerrain.GetAttributeObjectAt(-80, 10):GetField("IsEmpty", false) ~= true then return 25 end
    -- the on-load bit: the scene objects on the tile become its on-load script
    KelmTerrain.SetContentModified(20, 10, true)
    KelmTerrain.SaveTerrain(true, true)
    if KelmTerrain.IsModified() or tile:GetField("IsModified", true) ~= false then return 17 end
    if KelmTerrain.GetTerrainOnloadScript(20, 10) ~= "worlds/w/script/w_0_0.onload.lua" then return 26 end
    return 0
end
)LUA"));
	EXPECT_TRUE(fs::exists(app + "/worlds/w/elev/w_0_0.raw"));
	std::ifstream onLoad(app + "/worlds/w/script/w_0_0.onload.lua");
	const std::string script((std::istreambuf_iterator<char>(onLoad)), std::istreambuf_iterator<char>());
	EXPECT_NE(script.find("KelmScene.CreateManagedLoader(\"w_0_0.onload.lua\")"), std::string::npos) << script;

	EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function check()
    KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
    if math.abs(KelmTerrain.GetElevation(40, 10) - 5) > 1e-4 then return 20 end
    if not KelmTerrain.IsHole(20, 10) then return 21 end
    if KelmTerrain.IsHole(40, 40) then return 22 end
    if KelmTerrain.GetTextureCount(40, 40) ~= 1 then return 23 end
    -- a point outside every listed tile has no ground of its own
    if KelmTerrain.GetTerrainElevFile(-80, 10) ~= "" then return 24 end
    if KelmTerrain.GetTerrainOnloadScript(20, 10) ~= "worlds/w/script/w_0_0.onload.lua" then return 25 end
    return 0
end
)LUA"));
}
