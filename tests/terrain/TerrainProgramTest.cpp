// Starts kelm in server mode on a lattice world written by the test: scripts create the
// world, read heights, cut holes, paint and save through KelmTerrain, and a second run
// reads the saved files back. The last tests draw the terrain in kelm's frame.
#include "tests/KelmChildProcess.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/util/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	/** Runs kelm in server mode on a game loop that defines check() and exits with its result.
	* The app folder is also the writable folder, so saved files land where the next run reads. */
	int RunTerrainCheck(const std::string& appPath, const std::string& checkFunction)
	{
		// Both files are rewritten by each call, while the rest of the folder stays. A second call
		// therefore runs a new script in a new process on whatever the first one saved.
		AppTest::WriteFile(appPath + "/config/bootstrapper.xml",
			"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		// The check is a local function, so the loop that calls it has to be in the same Lua
		// chunk. Its return value becomes the exit code of the process: 0 is success, and the
		// other numbers tell which condition in the script failed.
		AppTest::WriteFile(appPath + "/script/main_loop.lua",
			checkFunction + "QEL.this(function()\n    KelmGlobal.Exit(check())\nend)\n");
		return KelmTest::RunToExit(KELM_PROGRAM, appPath, {"servermode=true", "writablepath=" + appPath});
	}

	/** A 64-unit lattice world whose tile (0, 0) is a 9 x 9 grid rising one unit per column;
	* the world configuration's keys after TileSize and the tile configuration's first lines
	* may be given. */
	void WriteLatticeWorld(const std::string& appPath, const std::string& worldKeys = "", const std::string& tileKeys = "")
	{
		// The given keys stand before the tile list, as an extra line such as "TextureMaskWidth =
		// 16" that must end with its own newline.
		AppTest::WriteFile(appPath + "/worlds/w/w.worldconfig.txt",
			"type = lattice\nTileSize = 64\n" + worldKeys + "(0,0) = %WORLD%/config/w_0_0.config.txt\n");
		AppTest::WriteFile(appPath + "/worlds/w/config/w_0_0.config.txt",
			tileKeys + "Heightmapfile = %WORLD%/elev/w_0_0.raw\nElevScale = 1\nMaxBlockSize = 8\n");
		// Nine vertices span 64 units, so they are 8 units apart and the height at x is x / 8
		// whatever z is: 2.5 at x = 20 and 5 at x = 40. The scripts below rely on these two
		// values.
		std::vector<float> heights(81);
		for (int i = 0; i < 81; ++i)
			heights[static_cast<size_t>(i)] = static_cast<float>(i % 9);
		AppTest::WriteFile(appPath + "/worlds/w/elev/w_0_0.raw",
			std::string(reinterpret_cast<const char*>(heights.data()), heights.size() * sizeof(float)));
	}
}

// The two runs are separate processes, so the second can learn about the edits only from the files
// that the first one saved.
TEST(TerrainProgram, ScriptsEditALatticeWorldAndASecondRunReadsItBack)
{
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	WriteLatticeWorld(app);
	// The order of the script matters. The default height is set back to 0 before the world is
	// made, so 2.5 can only come from the tile. The unmodified state is checked before the first
	// edit, a hole is queried after UpdateHoles, and the modified flags are checked on both sides
	// of the save. The tile's attribute object is fetched before the save and read again after it,
	// so it must see the flag change.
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
	// The script file did not exist before the run: marking the content as modified made the save
	// write it, with a managed loader named after the file.
	std::ifstream onLoad(app + "/worlds/w/script/w_0_0.onload.lua");
	// The extra parentheses round the first iterator keep this from being parsed as the
	// declaration of a function.
	const std::string script((std::istreambuf_iterator<char>(onLoad)), std::istreambuf_iterator<char>());
	EXPECT_NE(script.find("KelmScene.CreateManagedLoader(\"w_0_0.onload.lua\")"), std::string::npos) << script;

	// Height 5 at x = 40 is column 5 of the grid. The unpainted, uncut places are checked as well,
	// so a save that spread a hole over the tile would fail too.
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

// The new world has two tiles of 64 units a side, so (100, 100) lies on the tile (1, 1) and (200,
// 10) on none. All tiles begin with the same height file, which makes it important that an edit to
// one does not reach the others.
TEST(TerrainProgram, AScriptMadeEmptyWorldIsEditedSavedAndReadBack)
{
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	// Every edit goes to the tile (0, 0), and after each kind of edit the script asks the tile (1,
	// 1) or its attribute object whether it stayed as it was. The codes 10 to 19 follow the order
	// of the checks.
	EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function check()
    local file = KelmWorld.NewEmptyWorld("worlds/e", 64, 2)
    if file ~= "worlds/e/worldconfig.txt" then print(file) return 10 end
    KelmScene.CreateWorld("e", 128, file)
    if KelmTerrain.GetTerrainElevFile(20, 10) ~= "worlds/e/flat.raw" then print(KelmTerrain.GetTerrainElevFile(20, 10)) return 11 end
    if KelmTerrain.GetTerrainElevFile(100, 100) ~= "worlds/e/flat.raw" or KelmTerrain.GetTerrainElevFile(200, 10) ~= "" then return 12 end
    if KelmTerrain.GetElevation(20, 10) ~= 0 or KelmTerrain.GetElevation(100, 100) ~= 0 or KelmTerrain.IsModified() then return 13 end
    KelmTerrain.SetVertexElevation(32, 32, 5)
    if KelmTerrain.GetElevation(32, 32) ~= 5 then print(KelmTerrain.GetElevation(32, 32)) return 14 end
    KelmTerrain.SetHole(20, 10, true)
    KelmTerrain.UpdateHoles(20, 10)
    if not KelmTerrain.IsHole(20, 10) or KelmTerrain.IsHole(100, 100) then return 15 end
    KelmTerrain.Paint("Texture/grass.png", 4, 1, 1, false, 40, 40)
    if KelmTerrain.GetTextureCount(40, 40) ~= 1 or KelmTerrain.GetTextureCount(100, 100) ~= 0 then return 16 end
    local tile = KelmTerrain.GetAttributeObjectAt(20, 10)
    if not tile:IsValid() or tile:GetField("IsModified", false) ~= true or tile:GetField("Size", 0) ~= 64 then return 17 end
    if KelmTerrain.GetAttributeObjectAt(100, 100):GetField("IsModified", true) ~= false then return 18 end
    KelmTerrain.SaveTerrain(true, true)
    if KelmTerrain.IsModified() or tile:GetField("IsModified", true) ~= false then return 19 end
    return 0
end
)LUA"));
	// The point (96, 96) has the same place in tile (1, 1) as the raised vertex (32, 32) has in
	// tile (0, 0). If the edit had been saved into the shared map, the height 5 would show up
	// there.
	EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function check()
    KelmScene.CreateWorld("e", 128, "worlds/e/worldconfig.txt")
    if KelmTerrain.GetElevation(32, 32) ~= 5 then print(KelmTerrain.GetElevation(32, 32)) return 20 end
    if KelmTerrain.GetElevation(100, 100) ~= 0 or KelmTerrain.GetElevation(96, 96) ~= 0 then return 21 end
    if not KelmTerrain.IsHole(20, 10) or KelmTerrain.IsHole(100, 100) then return 22 end
    if KelmTerrain.GetTextureCount(40, 40) ~= 1 or KelmTerrain.GetTextureCount(100, 100) ~= 0 then return 23 end
    return 0
end
)LUA"));
	// The other tiles still read the world's shared flat map: 129 x 129 zeros.
	std::ifstream in(app + "/worlds/e/flat.raw", std::ios::binary);
	const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// The comparison covers the length too: 129 x 129 floats are 66564 bytes. The edited tile must
	// therefore have been saved to a file of its own.
	EXPECT_EQ(raw, std::string(129 * 129 * 4, '\0'));
}

namespace
{
	/** Runs a shell command and returns what it printed. */
	std::string CommandOutput(const std::string& command)
	{
		// A pipe that cannot be opened gives an empty string, and the exit status of the command
		// is dropped. Callers notice a failed command by parsing the text. Only standard output is
		// captured.
		std::string out;
		if (FILE* pipe = ::popen(command.c_str(), "r"))
		{
			// A line longer than 255 characters arrives in several pieces, which the appending
			// joins again.
			char buffer[256];
			while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
				out += buffer;
			::pclose(pipe);
		}
		return out;
	}

	std::string ReadAll(const std::string& path)
	{
		// A file that cannot be opened reads as an empty string, so a search in it fails and the
		// failure message shows nothing.
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	/** A 64-unit lattice world of 17 x 17 tiles at (0,0), (1,0), (0,1), (1,1) and (3,0), rough heights. */
	void WriteBrushWorld(const std::string& appPath)
	{
		std::string config = "type = lattice\nTileSize = 64\n";
		// The first four tiles form a square that meets at (64, 64). The fifth begins at x = 192,
		// a whole tile away from the others, which end at x = 128, so it serves as the tile that
		// no brush touches.
		const int tiles[5][2] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 }, { 3, 0 } };
		for (const auto& t : tiles)
		{
			const std::string name = "w_" + std::to_string(t[0]) + "_" + std::to_string(t[1]);
			config += "(" + std::to_string(t[0]) + "," + std::to_string(t[1]) + ") = %WORLD%/config/" + name + ".config.txt\n";
			AppTest::WriteFile(appPath + "/worlds/w/config/" + name + ".config.txt",
				"Heightmapfile = %WORLD%/elev/" + name + ".raw\nElevScale = 1\nMaxBlockSize = 4\n");
			std::vector<float> heights(17 * 17);
			for (int r = 0; r < 17; ++r)
				for (int c = 0; c < 17; ++c)
				{
					// world vertex (X, Z) in steps of 4: the same height wherever tiles share it
					const int x = t[0] * 16 + c, z = t[1] * 16 + r;
					// A tile has 17 vertices a side but advances by 16, because neighbours share
					// their border. Column 16 of tile (0, 0) and column 0 of tile (1, 0) both have
					// x = 16, which in the first row gives 112 % 5 = 2 in both files. The border
					// comparison after the save depends on this equal start.
					heights[static_cast<size_t>(r * 17 + c)] = static_cast<float>((x * 7 + z * 3) % 5);
				}
			AppTest::WriteFile(appPath + "/worlds/w/elev/" + name + ".raw",
				std::string(reinterpret_cast<const char*>(heights.data()), heights.size() * sizeof(float)));
		}
		AppTest::WriteFile(appPath + "/worlds/w/w.worldconfig.txt", config);
	}
}

// Brushes are centred on or near the corner that four tiles share. Each shared vertex is stored
// once per tile, so an edit has to reach every copy, and the saved files are compared outside the
// engine to prove it.
TEST(TerrainProgram, BrushesEditAcrossTileBordersAndSaveOnlyChangedTiles)
{
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	WriteBrushWorld(app);
	// an ImageMagick float32 height map of 9 x 9 samples from 0 to 1
	ASSERT_EQ(0, std::system(("convert -size 9x9 gradient: -depth 32 -define quantum:format=floating-point gray:'" + app + "/bump.raw'").c_str()));
	// The bytes are taken before the engine starts, as the reference for the tile that must not
	// change.
	const std::string untouched = ReadAll(app + "/worlds/w/elev/w_3_0.raw");
	// Vertices are 4 units apart, so the snap rounds 65.9 / 4 = 16.475 down and 62.1 / 4 = 15.525
	// up, both to 16, which is 64. Data is painted and read with the same mask and shift, and
	// (200, 200) lies on no tile and answers 0. For the ring, (106, 96) is 10 units from the
	// centre, halfway between 4 and 16, while the centre itself is inside the inner radius and
	// must keep its exact height.
	EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function check()
    KelmScene.CreateWorld("w", 512, "worlds/w/w.worldconfig.txt")
    local x, z, extra = KelmTerrain.SnapPointToVertexGrid(65.9, 62.1)
    if x ~= 64 or z ~= 64 or extra ~= nil then print("snap", x, z, extra) return 10 end
    KelmTerrain.Flatten(64, 64, 10, 2, 3, 1)
    if math.abs(KelmTerrain.GetElevation(64, 64) - 3) > 1e-3 then print("flatten", KelmTerrain.GetElevation(64, 64)) return 11 end
    KelmTerrain.GaussianHill(60, 70, 12, 4, 0.2, 0)
    KelmTerrain.Ramp(40, 40, 90, 90, 6, 0.2, 1)
    local before = KelmTerrain.GetElevation(68, 68)
    KelmTerrain.AddHeightField(68, 68, "bump.raw", 0)
    if KelmTerrain.GetElevation(68, 68) <= before then print("add", before, KelmTerrain.GetElevation(68, 68)) return 12 end
    KelmTerrain.PaintTerrainData(64, 64, 4, 6, 0xFFFFFF00, 0)
    if KelmTerrain.GetTerrainData(64, 64, 0xFFFFFF00, 0) ~= 6 then return 13 end
    if KelmTerrain.GetTerrainData(200, 200, 0xFFFFFF00, 0) ~= 0 then return 14 end
    -- a huge brush returns at once with its warning and changes nothing
    local h = KelmTerrain.GetElevation(30, 30)
    KelmTerrain.Flatten(30, 30, 1000000, 2, 50, 1)
    if KelmTerrain.GetElevation(30, 30) ~= h then return 15 end
    -- one ring between 4 and 16 units around the centre, highest in its middle
    local centre, ring = KelmTerrain.GetElevation(96, 96), KelmTerrain.GetElevation(106, 96)
    KelmTerrain.RadialScale(96, 96, 3, 4, 16, 0.5)
    if KelmTerrain.GetElevation(106, 96) <= ring or KelmTerrain.GetElevation(96, 96) ~= centre then
        print("ring", ring, KelmTerrain.GetElevation(106, 96), centre, KelmTerrain.GetElevation(96, 96)) return 17
    end
    KelmTerrain.SaveTerrain(true, true)
    if KelmTerrain.IsModified() then return 16 end
    return 0
end
)LUA"));
	// The writable folder is the app folder, so the engine's log lies there. It is read after the
	// process has ended.
	std::ifstream in(app + "/log.txt", std::ios::binary);
	const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// This is the answer to the Flatten call with a radius of 1000000. The script has already
	// checked that the height stayed the same.
	EXPECT_NE(log.find("warning: terrain brush"), std::string::npos);
	EXPECT_EQ(ReadAll(app + "/worlds/w/elev/w_3_0.raw"), untouched) << "a tile no brush reached is not rewritten";
	// Debian's python3 with numpy reads the saved maps: shared border vertices are equal
	const std::string script =
		"import numpy as np, sys\n"
		"d = sys.argv[1] + '/worlds/w/elev/'\n"
		"t = {(x, y): np.fromfile(d + 'w_%d_%d.raw' % (x, y), dtype='<f4').reshape(17, 17) for x in (0, 1) for y in (0, 1)}\n"
		"bad = 0\n"
		"bad += int(np.abs(t[(0, 0)][:, 16] - t[(1, 0)][:, 0]).max() > 0)\n"
		"bad += int(np.abs(t[(0, 1)][:, 16] - t[(1, 1)][:, 0]).max() > 0)\n"
		"bad += int(np.abs(t[(0, 0)][16, :] - t[(0, 1)][0, :]).max() > 0)\n"
		"bad += int(np.abs(t[(1, 0)][16, :] - t[(1, 1)][0, :]).max() > 0)\n"
		"c = {t[(0, 0)][16, 16], t[(1, 0)][16, 0], t[(0, 1)][0, 16], t[(1, 1)][0, 0]}\n"
		"print(bad, len(c), round(float(t[(1, 1)][0, 0]), 3))\n";
	// numpy indexes the grids by row and then column. Neighbours in x are compared by column 16
	// against column 0, and neighbours in y by row 16 against row 0. The set of the four corner
	// copies has one member only when all of them are equal.
	AppTest::WriteFile(app + "/check.py", script);
	const std::string out = CommandOutput("/usr/bin/python3 '" + app + "/check.py' '" + app + "'");
	// The start values cannot pass the checks below, so they never look like a result.
	int bad = -1, corners = -1;
	float corner = 0.f;
	// If Python or numpy is missing, the output has no numbers, and the test stops here with
	// whatever was printed.
	ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %f", &bad, &corners, &corner), 3) << out;
	EXPECT_EQ(bad, 0) << out;
	EXPECT_EQ(corners, 1) << out;
}

// A tile keeps a set of textures, and each of its cells lists the layers it uses by their index in
// that set. The script edits both levels and checks that a change to one cell does not shrink the
// set.
TEST(TerrainProgram, ScriptsReadReplaceAndRemoveTheTexturesOfATileAndItsCells)
{
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	WriteLatticeWorld(app);
	// a common texture must exist as a file, else the tile falls back to its default one
	fs::create_directories(app + "/Texture");
	ASSERT_EQ(0, std::system(("convert -size 4x4 xc:red '" + app + "/Texture/sand.png'").c_str()));
	// Painting order gives the indices: grass 0, rock 1. Taking index 0 out of the cell leaves "1"
	// there, but the count is still 2 when it is checked later, since the set keeps the entry.
	// Replacing works on the set itself, and the value 3, which is neither a name nor a handle,
	// deletes entry 1 and brings the count to 1. The calls that only log run after that, so the
	// final count of 1 shows that they changed nothing. The FFI calls find their functions among
	// the symbols exported by the running program.
	EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function cell(x, z)
    local t = {}
    KelmTerrain.GetTexturesInCell(x, z, t)
    return table.concat(t, ",")
end
local function check()
    -- no world yet: no tile, no textures
    if KelmTerrain.GetTexture(44, 44, 0):IsValid() then return 9 end
    KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
    KelmTerrain.Paint("Texture/grass.png", 2, 1, 1, false, 44, 44)
    KelmTerrain.Paint("Texture/rock.png", 2, 1, 1, false, 44, 44)
    if KelmTerrain.GetTextureCount(44, 44) ~= 2 then return 10 end
    local grass = KelmTerrain.GetTexture(44, 44, 0)
    if not grass:IsValid() or grass:GetKeyName() ~= "Texture/grass.png" then print("grass", grass:GetKeyName()) return 11 end
    if KelmTerrain.GetTexture(44, 44, 1):GetKeyName() ~= "Texture/rock.png" then return 12 end
    -- past the set's end and below -2: empty handles
    for _, i in ipairs({2, -3}) do
        if KelmTerrain.GetTexture(44, 44, i):IsValid() then return 13 end
    end
    if cell(44, 44) ~= "0,1" then print("cell", cell(44, 44)) return 14 end
    -- a cell nobody painted has no layers; the result table stays empty
    if cell(4, 4) ~= "" then return 15 end
    KelmTerrain.RemoveTextureInCell(44, 44, 0)
    if cell(44, 44) ~= "1" then return 16 end
    if not KelmTerrain.IsModified() then return 17 end
    -- a texture handle replaces a set entry; -1 renames the common texture
    local sand = KelmAsset.LoadTexture("", "Texture/sand.png", 1)
    if not KelmTerrain.ReplaceTexture(44, 44, 1, sand) then return 18 end
    if KelmTerrain.GetTexture(44, 44, 1):GetKeyName() ~= "Texture/sand.png" then return 19 end
    if not KelmTerrain.ReplaceTexture(44, 44, -1, "Texture/sand.png") then return 20 end
    if KelmTerrain.GetTexture(44, 44, -1):GetFileName() ~= "Texture/sand.png" then print("common", KelmTerrain.GetTexture(44, 44, -1):GetFileName()) return 21 end
    -- an asset of another kind is refused and changes nothing
    if KelmTerrain.ReplaceTexture(44, 44, 1, KelmAsset.LoadKelmX("m", "m.x")) then return 22 end
    if KelmTerrain.GetTextureCount(44, 44) ~= 2 then return 23 end
    -- any other value removes the entry and answers false
    if KelmTerrain.ReplaceTexture(44, 44, 1, 3) then return 24 end
    if KelmTerrain.GetTextureCount(44, 44) ~= 1 then return 25 end
    -- the entries that only log
    KelmTerrain.Paint(0, 2, 1, 1, false, 44, 44)
    KelmTerrain.ReloadTerrain(true, true)
    KelmTerrain.UpdateTerrain()
    KelmTerrain.UpdateTerrain(true)
    if KelmTerrain.GetTextureCount(44, 44) ~= 1 then return 26 end
    -- the plain C entries of the kelm program reach the same terrain
    local ffi = require("ffi")
    ffi.cdef[[
        float KelmTerrain_GetElevation(float x, float z);
        void KelmTerrain_UpdateHoles(float x, float z);
        bool KelmTerrain_IsHole(float x, float z);
        void KelmTerrain_SetHole(float x, float z, bool hole);
    ]]
    if ffi.C.KelmTerrain_GetElevation(20, 10) ~= KelmTerrain.GetElevation(20, 10) then return 27 end
    ffi.C.KelmTerrain_SetHole(12, 12, true)
    ffi.C.KelmTerrain_UpdateHoles(12, 12)
    if not ffi.C.KelmTerrain_IsHole(12, 12) or not KelmTerrain.IsHole(12, 12) or ffi.C.KelmTerrain_IsHole(60, 60) then return 28 end
    return 0
end
)LUA"));
	std::ifstream in(app + "/log.txt", std::ios::binary);
	const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// The warning comes from passing the mesh asset to ReplaceTexture. The other two come from
	// Paint with a number as its texture and from ReloadTerrain.
	for (const char* line : { "warning: KelmTerrain::ReplaceTexture() must use a texture asset.",
		"KelmTerrain::Paint_ is not implemented yet.", "KelmTerrain::ReloadTerrain is not implemented yet." })
		EXPECT_NE(log.find(line), std::string::npos) << line;
}

namespace
{
	/** every file under a folder, by its path inside the folder */
	std::map<std::string, std::string> FilesUnder(const std::string& folder)
	{
		// Paths relative to the folder serve as keys, so two snapshots can be compared file by
		// file. The contents are kept whole, in memory, which suits the small worlds of these
		// tests.
		std::map<std::string, std::string> files;
		for (const auto& entry : fs::recursive_directory_iterator(folder))
			if (entry.is_regular_file())
				files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path().string());
		return files;
	}
}

// The first run edits and saves, and the second loads, checks and saves again. Equal bytes after
// both saves mean that loading loses nothing which saving writes.
TEST(TerrainProgram, ASavedLatticeWorldReloadsEqualInAFreshEngine)
{
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	const std::string world = app + "/worlds/w";
	// tile (0, 0) is kept under a name the world's scheme does not give: saving renames it
	AppTest::WriteFile(world + "/w.worldconfig.txt",
		"type = lattice\nTileSize = 64\n(0,0) = %WORLD%/custom/first.config.txt\n(1,0) = %WORLD%/config/w_1_0.config.txt\n");
	// The second letter of the folder tells the two apart: "/custom" selects the height map
	// "first", and "/config" selects "w_1_0".
	for (const char* config : { "/custom/first.config.txt", "/config/w_1_0.config.txt" })
		AppTest::WriteFile(world + config, std::string("Heightmapfile = %WORLD%/elev/") + (config[1] == 'c' && config[2] == 'u' ? "first" : "w_1_0") + ".raw\nElevScale = 1\nMaxBlockSize = 8\n");
	// The vertices are 4 units apart and the heights rise by 0.5 per column, from 0 to 8. Both
	// tiles start from the same bytes.
	std::vector<float> heights(17 * 17);
	for (size_t i = 0; i < heights.size(); ++i)
		heights[i] = static_cast<float>(i % 17) * 0.5f;
	const std::string raw(reinterpret_cast<const char*>(heights.data()), heights.size() * sizeof(float));
	AppTest::WriteFile(world + "/elev/first.raw", raw);
	AppTest::WriteFile(world + "/elev/w_1_0.raw", raw);

	// Each edit feeds a different saved file: paint goes to the masks of both tiles, elevations to
	// the height maps, painted data to the information file, and the region fields to the
	// configuration. Grass and rock overlap round (20, 20), which gives that cell two layers. The
	// heights 5.5 and -2.25 are exact in binary, so the second run can compare them without a
	// tolerance.
	EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function check()
    KelmScene.CreateWorld("w", 256, "worlds/w/w.worldconfig.txt")
    KelmTerrain.Paint("Texture/grass.png", 3, 1, 1, false, 20, 20)
    KelmTerrain.Paint("Texture/rock.png", 3, 0.5, 1, false, 22, 20)
    KelmTerrain.Paint("Texture/sand.png", 3, 1, 1, false, 90, 30)
    KelmTerrain.SetVertexElevation(8, 8, 5.5)
    KelmTerrain.SetVertexElevation(72, 16, -2.25)
    KelmTerrain.SetHole(40, 40, true)
    KelmTerrain.UpdateHoles(40, 40)
    KelmTerrain.PaintTerrainData(20, 20, 4, 6, 0xFFFFFF00, 0)
    local tile = KelmTerrain.GetAttributeObjectAt(20, 20)
    tile:SetField("CurrentRegionName", "area")
    tile:SetField("CurrentRegionFilepath", "worlds/w/area.raw")
    KelmTerrain.SaveTerrain(true, true)
    if KelmTerrain.IsModified() then return 10 end
    return 0
end
)LUA"));
	// The world configuration must have been rewritten along with the tile's, or it would still
	// point at the old name.
	const std::string table = ReadAll(world + "/w.worldconfig.txt");
	EXPECT_EQ(table.find("custom/first"), std::string::npos) << table;
	EXPECT_NE(table.find("(0,0) = %WORLD%/config/w_0_0.config.txt"), std::string::npos) << table;
	// This snapshot is taken before the second run overwrites the files.
	const std::map<std::string, std::string> saved = FilesUnder(world);
	for (const char* file : { "config/w_0_0.config.txt", "config/w_0_0.mask", "config/w_1_0.mask", "elev/w_0_0.raw", "elev/w_0_0_info.raw", "elev/w_1_0.raw" })
		EXPECT_EQ(saved.count(file), 1u) << file;

	// a fresh engine reads the same world and, told that everything changed, writes the same bytes
	EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function cell(x, z)
    local t = {}
    KelmTerrain.GetTexturesInCell(x, z, t)
    return table.concat(t, ",")
end
local function check()
    KelmScene.CreateWorld("w", 256, "worlds/w/w.worldconfig.txt")
    if KelmTerrain.GetElevation(8, 8) ~= 5.5 then print(KelmTerrain.GetElevation(8, 8)) return 20 end
    if KelmTerrain.GetElevation(72, 16) ~= -2.25 then return 21 end
    if not KelmTerrain.IsHole(40, 40) or KelmTerrain.IsHole(20, 20) then return 22 end
    if KelmTerrain.GetTerrainData(20, 20, 0xFFFFFF00, 0) ~= 6 or KelmTerrain.GetTerrainData(28, 28, 0xFFFFFF00, 0) ~= 0 then return 23 end
    if KelmTerrain.GetTextureCount(20, 20) ~= 2 or KelmTerrain.GetTextureCount(90, 30) ~= 1 then return 24 end
    if cell(20, 20) ~= "0,1" then print(cell(20, 20)) return 25 end
    local tile = KelmTerrain.GetAttributeObjectAt(20, 20)
    if tile:GetField("NumOfRegions", 0) ~= 1 then return 26 end
    if tile:GetField("ConfigFile", "") ~= "worlds/w/config/w_0_0.config.txt" then print(tile:GetField("ConfigFile", "")) return 27 end
    KelmTerrain.SetAllLoadedModified(true, 7)
    KelmTerrain.SaveTerrain(true, true)
    return 0
end
)LUA"));
	// The second run marks the loaded tiles as modified first. Without that, its save could skip
	// them, and the comparison would only look at the files of the first run.
	const std::map<std::string, std::string> again = FilesUnder(world);
	// With equal counts and each earlier file found again, there can be no additional file either.
	ASSERT_EQ(again.size(), saved.size());
	for (const auto& [file, bytes] : saved)
		EXPECT_TRUE(again.count(file) == 1 && again.at(file) == bytes) << file;
}

TEST(TerrainProgram, OpeningATileFieldInTheDefaultEditorAnswersFalseAndChangesNothing)
{
	// The desktop build has no default-editor service: a field that names an existing file
	// reaches it and gets false, as do fields without a file and fields that name none.
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	WriteLatticeWorld(app);
	// Row i fails with the code 20 + i, so 23 is the height map row. The comparison with false
	// also rejects nil. The indices 999 and -1 lie outside the field list on both sides.
	// Afterwards the configuration name, the modified flag and the height 2.5 must be as before.
	EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function check()
    KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
    local tile = KelmTerrain.GetAttributeObjectAt(20, 10)
    if not tile:IsValid() then return 10 end
    local config = tile:GetField("ConfigFile", "")
    if config == "" or not KelmIO.DoesFileExist(config) then print(config) return 11 end
    local rows = {
        { tile:GetFieldIndex("ConfigFile"), "existing configuration file" },
        { tile:GetFieldIndex("OnloadScript"), "no on-load script" },
        { tile:GetFieldIndex("height map"), "a file field not opened in an editor" },
        { tile:GetFieldIndex("IsModified"), "not a file" },
        { 999, "no such field" },
        { -1, "no such field" },
    }
    for i, row in ipairs(rows) do
        if tile:InvokeEditor(row[1], "") ~= false then print(row[2]) return 20 + i end
    end
    if tile:GetField("ConfigFile", "") ~= config or tile:GetField("IsModified", true) ~= false then return 12 end
    if math.abs(KelmTerrain.GetElevation(20, 10) - 2.5) > 1e-4 then return 13 end
    return 0
end
)LUA"));
}

namespace
{
	/** n x n float32 heights, all h */
	std::string FlatHeights(int n, float h)
	{
		// The grid for (9, 3) is 81 copies of 3, which makes a string of 324 bytes.
		const std::vector<float> heights(static_cast<size_t>(n * n), h);
		return std::string(reinterpret_cast<const char*>(heights.data()), heights.size() * sizeof(float));
	}
}

// One process moves from a single tile to a lattice world, so the script also checks that the
// terrain object's child changes with the kind of terrain.
TEST(TerrainProgram, ASingleTileFromAHeightMapAndAHiddenTerrainThatHoldsNothingUp)
{
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	WriteLatticeWorld(app);
	AppTest::WriteFile(app + "/h.raw", FlatHeights(9, 3.f));
	// The pick starts at height 50 and points almost straight down with a reach of 100, so it
	// meets the ground at height 3 after about 47 units. With rendering off, the same ray must hit
	// nothing, and the height query answers -1000. Turning it on again brings the height back
	// without a reload. In the lattice world a height query comes before the children are counted,
	// because it loads the one tile that is expected in the cache.
	EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function check()
    KelmScene.CreateGlobalTerrain(128, 2, "h.raw", 64, 1, 0, "", "", 8, 10)
    if math.abs(KelmTerrain.GetElevation(20, 10) - 3) > 1e-4 then print("single", KelmTerrain.GetElevation(20, 10)) return 10 end
    local terrain = KelmTerrain.GetAttributeObject()
    local tile = terrain:GetChildAt(0)
    if not tile:IsValid() or tile:GetClassName() ~= "CTerrain" or tile:GetField("Size", 0) ~= 64 then return 11 end
    if not KelmScene.Pick(20, 50, 10, 0.1, -1, 0, 100, "terrain"):IsValid() then return 12 end
    -- hidden: no ground, holes everywhere, no picks
    terrain:SetField("RenderTerrain", false)
    if KelmTerrain.GetElevation(20, 10) ~= -1000 or not KelmTerrain.IsHole(20, 10) then return 13 end
    if KelmScene.Pick(20, 50, 10, 0.1, -1, 0, 100, "terrain"):IsValid() then return 14 end
    terrain:SetField("RenderTerrain", true)
    if math.abs(KelmTerrain.GetElevation(20, 10) - 3) > 1e-4 or KelmTerrain.IsHole(20, 10) then return 15 end
    -- a lattice world: the terrain's child is the lattice, whose children are the cached tiles
    KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
    KelmTerrain.GetElevation(20, 10)
    local lattice = terrain:GetChildAt(0)
    if lattice:GetClassName() ~= "TerrainLattice" or lattice:GetChildCount() ~= 1 then print(lattice:GetClassName(), lattice:GetChildCount()) return 16 end
    if lattice:GetChildAt(0):GetField("Size", 0) ~= 64 or lattice:GetChildAt(1):IsValid() then return 17 end
    return 0
end
)LUA"));
}

TEST(TerrainProgram, SavedTerrainFilesEncodeTheirPathsOnlyWhileTheWorldSaysSo)
{
	struct Row
	{
		const char* name;
		const char* setting;
		const char* prefix;
	};
	// The setting is a complete Lua line that is placed straight after the creation of the world.
	// The prefix is what the saved paths must then begin with.
	const Row rows[] = {
		{ "default", "", "%WORLD%" },
		{ "encoding off", "    KelmWorld.SetEnablePathEncoding(false)\n", "worlds/w" },
	};
	for (const Row& row : rows)
	{
		KelmTest::TempDir dir;
		const std::string app = dir.path() + "app";
		WriteLatticeWorld(app);
		// The three edits make the save write all the files that are checked: the vertex and the
		// paint concern the tile, the mask width concerns the world. The painted texture lies
		// inside the world's folder, so its name is one that can be shortened to the prefix. The
		// last line turns the modified flag into 10 or 0 with Lua's and/or form.
		EXPECT_EQ(0, RunTerrainCheck(app, std::string(R"LUA(
local function check()
    KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
)LUA") + row.setting + R"LUA(
    KelmTerrain.SetVertexElevation(32, 32, 2)
    KelmTerrain.Paint("worlds/w/tex/grass.png", 4, 1, 1, false, 20, 20)
    -- a new mask width rewrites the world configuration too
    KelmTerrain.GetAttributeObject():SetField("TextureMaskWidth", 64)
    KelmTerrain.SaveTerrain(true, true)
    return KelmTerrain.IsModified() and 10 or 0
end
)LUA")) << row.name;
		const std::string prefix = row.prefix;
		// The three files are checked separately, since each of them stores paths of its own: the
		// height map, the tile's configuration and the texture of a layer.
		EXPECT_NE(ReadAll(app + "/worlds/w/config/w_0_0.config.txt").find("Heightmapfile = " + prefix + "/elev/w_0_0.raw"), std::string::npos)
			<< row.name << "\n" << ReadAll(app + "/worlds/w/config/w_0_0.config.txt");
		EXPECT_NE(ReadAll(app + "/worlds/w/w.worldconfig.txt").find(prefix + "/config/w_0_0.config.txt"), std::string::npos)
			<< row.name << "\n" << ReadAll(app + "/worlds/w/w.worldconfig.txt");
		EXPECT_NE(ReadAll(app + "/worlds/w/config/w_0_0.mask").find(prefix + "/tex/grass.png"), std::string::npos) << row.name;
	}
}

// The first layer is painted with masks 16 wide and the second after the change to 32. The points
// (20, 20) and (24, 20) are closer than the radius 6, so the second stroke blends into the
// converted first one.
TEST(TerrainProgram, AfterANewMaskWidthTheLayersOfEveryCellStillAddUpTo255)
{
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	// The width is given in the world configuration, so it is in force before the tile is loaded.
	WriteLatticeWorld(app, "TextureMaskWidth = 16\n");
	EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function check()
    KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
    KelmTerrain.Paint("worlds/w/tex/red.png", 6, 1, 1, false, 20, 20)
    KelmTerrain.GetAttributeObject():SetField("TextureMaskWidth", 32)
    if KelmTerrain.GetAttributeObject():GetField("TextureMaskWidth", 0) ~= 32 then return 10 end
    KelmTerrain.Paint("worlds/w/tex/green.png", 6, 0.5, 1, false, 24, 20)
    KelmTerrain.SaveTerrain(true, true)
    return 0
end
)LUA"));
	const std::string peer = std::string(KELM_SOURCE_DIR) + "/tests/terrain/mask_file_peer.py";
	// The mask file is read by a Python script instead of the engine, so an error shared by the
	// engine's own reader and writer cannot hide.
	const std::string out = CommandOutput("/usr/bin/python3 '" + peer + "' sums '" + app + "/worlds/w/config/w_0_0.mask'");
	// The text before " painted" lists the widths found. Anything but the single width 32 means
	// that some mask was not converted.
	EXPECT_EQ(out.substr(0, out.find(" painted")), "widths 32") << out;
	int painted = 0, off = -1;
	ASSERT_EQ(std::sscanf(out.c_str() + out.find("painted"), "painted %d off %d", &painted, &off), 2) << out;
	// Without painted entries, a count of 0 for "off" would prove nothing.
	EXPECT_GT(painted, 1) << out;
	EXPECT_EQ(off, 0) << out;
}

TEST(TerrainProgram, ATileOnLoadScriptListedInTheAssetManifestRunsFromTheCache)
{
	struct Row
	{
		const char* name;
		bool listed;
		const char* ran;
	};
	// The two scripts log different words, so the log shows which copy ran.
	const Row rows[] = {
		{ "listed", true, "tile script: cache" },
		{ "local", false, "tile script: local" },
	};
	for (const Row& row : rows)
	{
		KelmTest::TempDir dir;
		const std::string app = dir.path() + "app";
		// The key is placed in the tile's configuration, so the script belongs to the tile and not
		// to the world.
		WriteLatticeWorld(app, "", "OnLoadFile = %WORLD%/script/w_0_0.onload.lua\n");
		AppTest::WriteFile(app + "/worlds/w/script/w_0_0.onload.lua", "log(\"tile script: local\\n\")\n");
		if (row.listed)
		{
			// a downloaded world: the script is in the cache under its digest and size
			const std::string body = "log(\"tile script: cache\\n\")\n";
			AppTest::WriteFile(app + "/body.txt", body);
			std::string digest = CommandOutput("md5sum '" + app + "/body.txt'");
			// The output of md5sum is the digest in 32 hexadecimal digits followed by the file
			// name, which is cut off here.
			digest = digest.substr(0, 32);
			const std::string size = std::to_string(body.size());
			// A manifest line holds the name, the digest and the size. The cache file is stored in
			// a folder named by the first digit of the digest, and its own name is the digest
			// directly followed by the size, here 28. Both must agree with the body or the entry
			// is not found.
			AppTest::WriteFile(app + "/assets_manifest.txt", "worlds/w/script/w_0_0.onload.lua," + digest + "," + size + "\n");
			AppTest::WriteFile(app + "/temp/cache/" + digest.substr(0, 1) + "/" + digest + size, body);
			// With the local copy gone, only the cache can supply the script.
			fs::remove(app + "/worlds/w/script/w_0_0.onload.lua");
		}
		// The height query makes the lattice load the tile, and with it the tile's script.
		EXPECT_EQ(0, RunTerrainCheck(app, R"LUA(
local function check()
    KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
    KelmTerrain.GetElevation(20, 10)
    return 0
end
)LUA")) << row.name;
		const std::string log = ReadAll(app + "/log.txt");
		EXPECT_NE(log.find(row.ran), std::string::npos) << row.name << "\n" << log;
	}
}

// kelm on SDL's offscreen driver (Mesa llvmpipe): a focused character makes the scene draw,
// the camera looks down on the terrain, the scene viewport draws into a render target that a
// later frame saves, and Pillow reads the PNG.
namespace
{
	std::string Floats(const std::vector<float>& v) { return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float)); }

	/** 16 x 16 PNGs of one colour each, written by ImageMagick */
	void WriteTextures(const std::string& folder)
	{
		// Writing a file creates the folder, which must exist before ImageMagick can save into it.
		AppTest::WriteFile(folder + "/.keep", "");
		const char* colours[][2] = { { "white", "white" }, { "green", "rgb(0,255,0)" }, { "red", "rgb(255,0,0)" } };
		// A failed assertion here leaves only this helper, not the test that called it. The
		// message names the colour whose picture could not be written.
		for (const auto& c : colours)
			ASSERT_EQ(0, std::system(("convert -size 16x16 'xc:" + std::string(c[1]) + "' '" + folder + "/" + c[0] + ".png'").c_str())) << c[0];
	}

	/** A lattice world of 64-unit tiles, 33 x 33 heights each, white base and green common
	* texture; the tiles (x, y) for x, y below side, heights height(world column, world row). */
	void WritePixelWorld(const std::string& app, int side, float (*height)(int, int))
	{
		WriteTextures(app + "/worlds/w/tex");
		// The tile lines are collected during the loops, and the world configuration is written
		// once at the end, when the list is complete.
		std::string config = "type = lattice\nTileSize = 64\n";
		for (int x = 0; x < side; ++x)
			for (int y = 0; y < side; ++y)
			{
				const std::string name = "t_" + std::to_string(x) + "_" + std::to_string(y);
				config += "(" + std::to_string(x) + "," + std::to_string(y) + ") = %WORLD%/config/" + name + ".config.txt\n";
				AppTest::WriteFile(app + "/worlds/w/config/" + name + ".config.txt",
					"Heightmapfile = %WORLD%/elev/" + name + ".raw\nMainTextureFile = %WORLD%/tex/white.png\n"
					"CommonTextureFile = %WORLD%/tex/green.png\nElevScale = 1\nMaxBlockSize = 8\n");
				// Tiles advance by 32 columns but store 33, so column 32 of one tile and column 0
				// of the next ask the height function for the same world column. The borders
				// therefore match in the files, and a gap in the picture cannot come from the
				// data.
				std::vector<float> h(33 * 33);
				for (int r = 0; r < 33; ++r)
					for (int c = 0; c < 33; ++c)
						h[static_cast<size_t>(r * 33 + c)] = height(x * 32 + c, y * 32 + r);
				AppTest::WriteFile(app + "/worlds/w/elev/" + name + ".raw", Floats(h));
			}
		AppTest::WriteFile(app + "/worlds/w/w.worldconfig.txt", config);
	}

	float Flat(int, int) { return 0.f; }

	/** small bumps: blocks far from the eye are drawn coarse beside finer neighbours */
	float Rough(int c, int r) { return 0.15f * static_cast<float>((c * 7 + r * 3) % 5) + 0.1f * static_cast<float>((c * c + r) % 3); }

	/** Frame 1 makes the world and the view, frame 20 runs the last lines, saves the render
	* target and exits. */
	void WritePixelScript(const std::string& app, float centre, float liftUp, const std::string& edits, const std::string& last = "")
	{
		AppTest::WriteFile(app + "/config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		// The number becomes Lua source text, for example 32.000000, and is used for both x and z
		// of the character.
		const std::string c = std::to_string(centre);
		// The C++ values are spliced between pieces of the Lua text. The edits run in frame 1,
		// after the world exists, and the last lines run in frame 20, before the picture is saved.
		// The frames between them give the scene time to draw into the render target. The clear
		// colour is magenta because neither the ground textures nor the paint contain it, so such
		// pixels show where no ground was drawn.
		AppTest::WriteFile(app + "/script/main_loop.lua", R"LUA(
frames = frames or 0
QEL.this(function()
    frames = frames + 1
    local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
    if frames == 1 then
        KelmScene.EnableScene(true)
        KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
        -- the terrain effect draws vertices with normals
        KelmTerrain.EnableLighting(true)
        scene:SetField("EnableFog", false)
        scene:SetField("ShowSky", false)
        -- the clear colour is the fog colour
        scene:SetField("FogColor", {1, 0, 1})
        scene:SetField("FogDensity", 1)
        KelmEngine.GetViewportAttributeObject(1):SetField("RenderTargetName", "rt_view")
        hero = KelmScene.CreateCharacter("g_hero", "", "", true, 0.35, 0, 1)
        KelmScene.Attach(hero)
        hero:SetPosition()LUA" + c + ", 0, " + c + R"LUA()
        hero:ToCharacter():SetFocus()
        KelmCamera.ThirdPerson(0, 20, )LUA" + std::to_string(liftUp) + R"LUA(, 0)
)LUA" + edits + R"LUA(
    elseif frames == 20 then
)LUA" + last + R"LUA(
        scene:GetChild("CRenderTarget"):GetChild("rt_view"):SetField("SaveToFile", "rt_view.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA");
	}

	// The defaults mark a picture that could not be read: width 0 and colours of -1, which no
	// pixel has. Tests check the width first and stop there.
	struct Pixels
	{
		int width = 0, height = 0;
		int centre[3] = { -1, -1, -1 };
		int corner[3] = { -1, -1, -1 };
		/** pixels of the magenta clear colour (the scene tints its fog colour), pixels of the common texture's green */
		int clear = -1, green = -1;
	};

	/** Debian's own python3 reads the PNG with Pillow. */
	Pixels ReadPixels(const std::string& png)
	{
		// Ten numbers are printed in the order in which they are parsed below: the size, the
		// middle pixel, a pixel a sixteenth in from the corner, and the two counts. A pixel counts
		// as clear when red and blue are above 120 and green is below 100, and as green when each
		// channel is within 8 of pure green.
		const std::string out = CommandOutput(
			"/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size; "
			"px = list(im.getdata()); near = lambda p, q: all(abs(a - b) <= 8 for a, b in zip(p, q)); "
			"print(w, h, *im.getpixel((w // 2, h // 2)), *im.getpixel((w // 16, h // 16)), "
			"sum(1 for p in px if p[0] > 120 and p[2] > 120 and p[1] < 100), sum(1 for p in px if near(p, (0, 255, 0))))\" '" + png + "'");
		Pixels p;
		std::sscanf(out.c_str(), "%d %d %d %d %d %d %d %d %d %d", &p.width, &p.height, &p.centre[0], &p.centre[1], &p.centre[2], &p.corner[0],
			&p.corner[1], &p.corner[2], &p.clear, &p.green);
		return p;
	}
}

TEST(TerrainPixelProgram, TheTerrainDrawsItsTexturesPaintAndHolesInKelmsFrame)
{
	struct Row
	{
		const char* name;
		const char* edits;
		int centre[3];
	};
	// The edits are centred on (32, 32), the middle of the tile and the place the camera looks at.
	// The hole covers 13 x 13 points, from 26 to 38 on both axes, with one UpdateHoles call after
	// all of them.
	const Row rows[] = {
		// the white base texture multiplies the green common texture
		{ "common texture", "", { 0, 255, 0 } },
		{ "painted", "        KelmTerrain.Paint(\"worlds/w/tex/red.png\", 6, 1, 1, false, 32, 32)\n", { 255, 0, 0 } },
		{ "hole",
			"        for x = 26, 38 do for z = 26, 38 do KelmTerrain.SetHole(x, z, true) end end\n"
			"        KelmTerrain.UpdateHoles(32, 32)\n",
			{ 255, 0, 255 } },
	};
	for (const Row& row : rows)
	{
		KelmTest::TempDir dir;
		const std::string app = dir.path() + "app";
		// Each row starts with a new folder and a flat world of one tile, so no paint or hole
		// carries over.
		WritePixelWorld(app, 1, Flat);
		WritePixelScript(app, 32.f, 1.5f, row.edits);
		ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, app, { "writablepath=" + app }, { { "SDL_VIDEODRIVER", "offscreen" } }, 120.0)) << row.name;
		const Pixels p = ReadPixels(app + "/rt_view.png");
		ASSERT_GT(p.width, 0) << row.name;
		// Blue is expected in the middle only for the hole, so the clear colour must appear in
		// that row and in no other.
		EXPECT_EQ(p.clear > 0, row.centre[2] > 0) << row.name;
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_NEAR(p.centre[i], row.centre[i], 40) << row.name << " channel " << i;
			// far from the edit the ground keeps the common texture's green
			EXPECT_NEAR(p.corner[i], i == 1 ? 255 : 0, 8) << row.name << " channel " << i;
		}
	}
}

// The script that runs in the last frame calls two C++ functions by their mangled names and passes
// the report object as the first argument. A change to their namespace, name or parameters
// compiles but breaks the lookup when the script runs, and the declarations there must follow it.
TEST(TerrainPixelProgram, ARoughLatticeSeenObliquelyHasNoCracks)
{
	// The eye stands over the middle tile of a 3 x 3 lattice and every view ray meets the
	// ground: a pixel of the clear colour is a crack within or between tiles.
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	// The middle tile spans 64 to 128, so the character placed at 96 in the call below stands at
	// its centre.
	WritePixelWorld(app, 3, Rough);
	// The scene's frame report keeps the lattice's "Terra" line: the triangles each visible
	// tile drew. No script entry reads the report, so the script calls the engine's own
	// functions, which kelm exports, through LuaJIT's FFI.
	WritePixelScript(app, 96.f, 1.0f, "        scene:SetField(\"GenerateReport\", true)\n", R"LUA(
        local ffi = require("ffi")
        ffi.cdef[[
            void* _ZN10KelmEngine8CGlobals9GetReportEv();
            void _ZNK10KelmEngine7CReport13GetItemReportEPKcPc(void* report, const char* name, char* line);
        ]]
        local line = ffi.new("char[4096]")
        ffi.C._ZNK10KelmEngine7CReport13GetItemReportEPKcPc(ffi.C._ZN10KelmEngine8CGlobals9GetReportEv(), "Terra", line)
        print("terrain report: " .. ffi.string(line) .. ";")
)LUA");
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, app, { "writablepath=" + app }, { { "SDL_VIDEODRIVER", "offscreen" } }, 120.0));
	const Pixels p = ReadPixels(app + "/rt_view.png");
	ASSERT_GT(p.width, 0);
	EXPECT_EQ(p.clear, 0);
	// A picture that is neither magenta nor green, such as a black one, would pass the check
	// above. This one requires ground in more than half of the pixels.
	EXPECT_GT(p.green, p.width * p.height / 2);

	// "Terra=<cached> cached tiles:(x,y)=<triangles>..." for each tile around the eye that drew
	const std::string log = ReadAll(app + "/log.txt");
	const size_t at = log.find("terrain report: Terra=");
	ASSERT_NE(at, std::string::npos) << log;
	// The script ends the report with a semicolon, which separates it from the rest of the log.
	const std::string report = log.substr(at, log.find(';', at) - at);
	int tiles = 0, triangles = 0;
	// Each ")=" closes the coordinates of a tile and precedes its triangle count, so ")=512" adds
	// one tile and 512 triangles. atoi stops at the first character that is not a digit, and the
	// search goes on behind the mark.
	for (size_t eq = report.find(")="); eq != std::string::npos; eq = report.find(")=", eq + 2))
	{
		++tiles;
		triangles += std::atoi(report.c_str() + eq + 2);
	}
	// All nine tiles are cached, and the tile under the eye is listed first.
	EXPECT_NE(report.find("Terra=9 cached tiles:(1,1)="), std::string::npos) << report;
	ASSERT_GT(tiles, 1) << report;
	// fewer than the full grids of those tiles: 32 x 32 cells, two triangles a cell
	EXPECT_LT(triangles, tiles * 32 * 32 * 2) << report;
}

namespace
{
	/** kelm on SDL's offscreen driver: the app folder is the writable folder */
	int RunOffscreen(const std::string& app, const std::string& mainLoop)
	{
		AppTest::WriteFile(app + "/config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		AppTest::WriteFile(app + "/script/main_loop.lua", mainLoop);
		// The whole main loop comes from the caller, so it has to call KelmGlobal.Exit itself. A
		// loop that never does so is ended by the time limit of 180 seconds.
		return KelmTest::RunToExit(KELM_PROGRAM, app, { "writablepath=" + app }, { { "SDL_VIDEODRIVER", "offscreen" } }, 180.0);
	}

	/** The number after the label in the log, or 1e9 when the label is missing. */
	double LoggedNumber(const std::string& log, const std::string& label)
	{
		// The first occurrence counts. For "rest" the number is read six characters on, past the
		// label, the colon and the space, and text that is no number leaves the 1e9 in place.
		const size_t at = log.find(label + ": ");
		double value = 1e9;
		if (at != std::string::npos)
			std::sscanf(log.c_str() + at + label.size() + 2, "%lf", &value);
		return value;
	}
}

TEST(TerrainPixelProgram, ACharacterStandsOnBlocksAndNotOnAHiddenTerrainAboveThem)
{
	// A floor of blocks whose top is at 6.25 under a single-tile terrain at height 10: the
	// character dropped from 14 lands on the terrain while it is drawn, on the blocks while
	// "RenderTerrain" is off.
	struct Row
	{
		const char* name;
		const char* render;
		double rest;
	};
	// The blocks lie in layer 5, so their top is six block heights above zero: 6 x 1.0416666 =
	// 6.25.
	const Row rows[] = {
		{ "terrain drawn", "true", 10.0 },
		{ "terrain hidden", "false", 6 * 1.0416666 },
	};
	for (const Row& row : rows)
	{
		KelmTest::TempDir dir;
		const std::string app = dir.path() + "app";
		// The same flat terrain is used in both rows, and only the rendering switch differs.
		AppTest::WriteFile(app + "/h.raw", FlatHeights(9, 10.f));
		// The world is made in frame 1 and the floor in frame 5, where the script reads one block
		// back and exits with 3 if it was not stored. The floor is 11 x 11 blocks, and 100.5 block
		// sizes is the middle of its central block. From frame 11 on, the height is compared with
		// that of the previous frame. Four small changes in a row count as rest, so one slow frame
		// is not enough, and frame 201 ends a fall that never settles.
		ASSERT_EQ(0, RunOffscreen(app, std::string(R"LUA(
local bs = 1.0416666
local frames, char, last, still = 0, nil, 1e9, 0
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        KelmScene.EnableScene(true)
        KelmScene.CreateGlobalTerrain(256, 2, "h.raw", 256, 1, 0, "", "", 8, 10)
        KelmTerrain.GetAttributeObject():SetField("RenderTerrain", )LUA") + row.render + R"LUA()
        local w = KelmBlockWorld.GetWorld(nil)
        KelmBlockWorld.SetBlockWorldYOffset(w, 0)
        KelmBlockWorld.EnterWorld(w, "worlds/blocks/")
        KelmBlockWorld.LoadRegion(w, 100, 5, 100)
        KelmBlockWorld.RegisterBlockTemplate(w, 100, {attFlag = 0x45})
    elseif frames == 5 then
        local w = KelmBlockWorld.GetWorld(nil)
        for x = 95, 105 do for z = 95, 105 do KelmBlockWorld.SetBlockId(w, x, 5, z, 100) end end
        if KelmBlockWorld.GetBlockId(w, 100, 5, 100) ~= 100 then log("floor not written\n") KelmGlobal.Exit(3) end
        char = KelmScene.CreateCharacter("walker", "", "", true, 0.35, 0, 1)
        KelmScene.Attach(char)
        char:SetPosition(100.5 * bs, 14, 100.5 * bs)
        char:ToCharacter():SetFocus()
        char:ToCharacter():FallDown()
    elseif frames > 10 then
        local _, y = char:GetPosition()
        if math.abs(y - last) < 1e-4 then still = still + 1 else still = 0 end
        last = y
        if still >= 4 or frames > 200 then
            log(string.format("rest: %.3f\n", y))
            KelmGlobal.Exit(0)
        end
    end
end)
)LUA")) << row.name;
		const std::string log = ReadAll(app + "/log.txt");
		// The two resting heights are 3.75 apart, so the tolerance of 0.05 cannot confuse them.
		EXPECT_NEAR(LoggedNumber(log, "rest"), row.rest, 0.05) << row.name << "\n" << log;
	}
}

TEST(TerrainPixelProgram, AnEditedLatticeKeepsItsEditsAndCutsItsTileCacheBack)
{
	// Two rows of twelve tiles, each with a vertex raised to its column number plus one as
	// soon as the world is made: all 24 are loaded and modified. The focused character then
	// walks, so the camera moves every frame; tiles leave the cache, each saved first, until
	// it holds its 18 again, and every edit reads back.
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	std::string config = "type = lattice\nTileSize = 64\n";
	// Twelve columns and two rows make the 24 tiles, all flat at 0, so a file that differs from
	// the flat grid must have been saved after an edit.
	for (int x = 0; x < 12; ++x)
		for (int y = 0; y < 2; ++y)
		{
			const std::string name = "w_" + std::to_string(x) + "_" + std::to_string(y);
			config += "(" + std::to_string(x) + "," + std::to_string(y) + ") = %WORLD%/config/" + name + ".config.txt\n";
			AppTest::WriteFile(app + "/worlds/w/config/" + name + ".config.txt", "Heightmapfile = %WORLD%/elev/" + name + ".raw\nMaxBlockSize = 8\n");
			AppTest::WriteFile(app + "/worlds/w/elev/" + name + ".raw", FlatHeights(9, 0.f));
		}
	AppTest::WriteFile(app + "/worlds/w/w.worldconfig.txt", config);
	// The edited points are tile centres, such as (32, 32) and (32, 96), which are vertices of the
	// 9 x 9 grids. From the third tick on, the script waits until the cache holds at most 18
	// tiles, but no longer than tick 40. It logs the cache size before it reads the heights back,
	// because a query for a tile that has left the cache loads it again from its saved file. The
	// row of heights 1 to 12 shows a tile that came back with the wrong contents.
	ASSERT_EQ(0, RunOffscreen(app, R"LUA(
local ticks, hero = 0, nil
QEL.this(function()
    ticks = ticks + 1
    local lattice = KelmTerrain.GetAttributeObject():GetChildAt(0)
    if ticks == 1 then
        KelmScene.EnableScene(true)
        KelmScene.CreateWorld("w", 1024, "worlds/w/w.worldconfig.txt")
        for step = 0, 11 do
            KelmTerrain.SetVertexElevation(64 * step + 32, 32, step + 1)
            KelmTerrain.SetVertexElevation(64 * step + 32, 96, step + 1)
        end
        hero = KelmScene.CreateCharacter("g_hero", "", "", true, 0.35, 0, 1)
        KelmScene.Attach(hero)
        hero:SetPosition(32, 0, 64)
        hero:ToCharacter():SetFocus()
        hero:ToCharacter():SetSpeedScale(4)
        hero:ToCharacter():MoveTo(64 * 11 + 32, 0, 64)
        log(string.format("tiles after the edits: %d\n", KelmTerrain.GetAttributeObject():GetChildAt(0):GetChildCount()))
        return
    end
    if ticks == 40 or (ticks > 2 and lattice:GetChildCount() <= 18) then
        log(string.format("tiles in the cache: %d\n", lattice:GetChildCount()))
        local kept = 0
        for step = 0, 11 do
            for _, z in ipairs({32, 96}) do
                if math.abs(KelmTerrain.GetElevation(64 * step + 32, z) - (step + 1)) < 1e-4 then kept = kept + 1 end
            end
        end
        log(string.format("edits kept: %d\n", kept))
        KelmGlobal.Exit(0)
    end
end)
)LUA"));
	const std::string log = ReadAll(app + "/log.txt");
	EXPECT_GE(LoggedNumber(log, "tiles after the edits"), 24) << log;
	EXPECT_LE(LoggedNumber(log, "tiles in the cache"), 18) << log;
	// Each of the 24 edits counts once, whether its tile stayed in the cache or was read again
	// from disk.
	EXPECT_EQ(LoggedNumber(log, "edits kept"), 24) << log;
	// the tiles that left the cache were written first
	int written = 0;
	for (const auto& entry : fs::directory_iterator(app + "/worlds/w/elev"))
		written += ReadAll(entry.path().string()) != FlatHeights(9, 0.f) ? 1 : 0;
	// Going from 24 tiles to 18 removes at least 6, and each of those had an edit to save.
	EXPECT_GE(written, 6);
}

// Sizes that no tile can have, from a tile configuration, a world configuration or a script:
// the terrain refuses them with an "error:" line and the height queries that follow (which
// characters and cameras make every frame) answer without reaching outside any grid.
TEST(TerrainProgram, TileSizesThatAreNoSizeAreRefusedAndQueriesStayInside)
{
	// A null pointer means that the line is left out. The world line also selects the kind of
	// world: with it the tile belongs to a lattice, without it the tile's configuration is the
	// world.
	struct Case
	{
		const char* name;
		const char* tileSize;  // the tile configuration's "Size" line, or none
		const char* worldSize; // the world configuration's "TileSize" line; none: a single tile
		const char* create;    // the script that makes the terrain
		const char* logged;    // the refusal's line
	};
	// The refusals print the size with six decimals, so 1e-38 appears as 0.000000. In the row of
	// the script's 0/0, the expected text begins at "nan", so a sign printed before it does not
	// matter.
	const Case cases[] = {
		{ "tile nan", "Size = nan\n", nullptr, "KelmScene.CreateWorld('t', 128, 'worlds/t/t.config.txt')", "error: terrain tile worlds/t/t.config.txt has the size nan" },
		{ "tile tiny", "Size = 1e-38\n", nullptr, "KelmScene.CreateWorld('t', 128, 'worlds/t/t.config.txt')", "error: terrain tile worlds/t/t.config.txt has the size 0.000000" },
		{ "tile negative", "Size = -64\n", nullptr, "KelmScene.CreateWorld('t', 128, 'worlds/t/t.config.txt')", "error: terrain tile worlds/t/t.config.txt has the size -64.000000" },
		{ "tile infinite", "Size = inf\n", nullptr, "KelmScene.CreateWorld('t', 128, 'worlds/t/t.config.txt')", "error: terrain tile worlds/t/t.config.txt has the size inf" },
		{ "world nan", nullptr, "TileSize = nan\n", "KelmScene.CreateWorld('t', 128, 'worlds/t/t.worldconfig.txt')", "error: world configuration worlds/t/t.worldconfig.txt has the tile size nan" },
		{ "script nan", nullptr, nullptr, "KelmScene.CreateGlobalTerrain(64, 2, 'worlds/t/h.raw', 0/0, 1, 0, '', '', 8, 10)", "nan cannot be made: a size is a finite number above 0" },
		{ "script zero", nullptr, nullptr, "KelmScene.CreateGlobalTerrain(64, 2, 'worlds/t/h.raw', 0, 1, 0, '', '', 8, 10)", "error: a terrain of the size 0.000000 cannot be made" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		KelmTest::TempDir dir;
		const std::string app = dir.path() + "app";
		std::vector<float> heights(81, 2.f);
		AppTest::WriteFile(app + "/worlds/t/h.raw", std::string(reinterpret_cast<const char*>(heights.data()), heights.size() * sizeof(float)));
		// The size line goes between two keys that are the same in each case, so the size is the
		// only thing that can be refused.
		const std::string tile = std::string("Heightmapfile = %WORLD%/h.raw\n") + (c.tileSize ? c.tileSize : "") + "MaxBlockSize = 8\n";
		// The lattice case needs two files, as its world configuration refers to the tile's. The
		// script cases use neither and name the height map directly.
		if (c.worldSize != nullptr)
		{
			AppTest::WriteFile(app + "/worlds/t/t.worldconfig.txt", std::string("type = lattice\n") + c.worldSize + "(0,0) = %WORLD%/t_0_0.config.txt\n");
			AppTest::WriteFile(app + "/worlds/t/t_0_0.config.txt", tile);
		}
		else
			AppTest::WriteFile(app + "/worlds/t/t.config.txt", tile);
		// The points include a border, a negative coordinate, a huge one, a NaN and an infinity. A
		// NaN is the only value that differs from itself, so h ~= h finds a NaN height and returns
		// 10. The results of the hole and file queries are not compared: these calls only have to
		// return.
		EXPECT_EQ(0, RunTerrainCheck(app, std::string("local function check()\n    ") + c.create + R"LUA(
    -- every point a character or a camera could stand on, the tile's corners and beyond
    local points = { {0, 0}, {1, 1}, {32, 32}, {63.9, 0.5}, {64, 64}, {-1, 5}, {1e30, 2}, {0/0, 0}, {5, 1/0} }
    for _, p in ipairs(points) do
        local h = KelmTerrain.GetElevation(p[1], p[2])
        if h ~= h then return 10 end
        KelmTerrain.IsHole(p[1], p[2])
        KelmTerrain.GetTerrainElevFile(p[1], p[2])
    end
    log("queries answered\n")
    return 0
end
)LUA")) << ReadAll(app + "/log.txt");
		const std::string log = ReadAll(app + "/log.txt");
		EXPECT_NE(log.find(c.logged), std::string::npos) << log;
		// The script writes this line after its last point, so it shows that every query came
		// back.
		EXPECT_NE(log.find("queries answered"), std::string::npos) << log;
	}
}
