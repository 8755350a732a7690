// kelm itself: a script enters the client block world, edits and saves it, and enters it
// again. World files are read through the file layer (the writable folder, the
// application's folder, search paths and mounted archives) and written only into the
// writable folder, inside the world's own folder.
#include "tests/assets/AssetTestHelpers.h"
#include "tests/blockworld/core/WorldTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
	using namespace KelmAssetTests;
	using WorldTestFiles::OneBlockRegionFile;

	/** An application folder and a writable folder, removed at the end. */
	class BlockWorldProgram : public ::testing::Test
	{
	protected:
		// The process id in the folder name keeps test processes running side by side apart. The
		// bootstrapper file names the loop script that Run writes anew for each start.
		void SetUp() override
		{
			m_dir = fs::temp_directory_path() / ("kelm_world_program_" + std::to_string(getpid()));
			m_app = m_dir / "app";
			m_writable = m_dir / "writable";
			fs::create_directories(m_writable);
			WriteFile(m_app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
		void TearDown() override { fs::remove_all(m_dir); }

		/** Runs the main loop script in server mode; the exit code. */
		int Run(const std::string& loop)
		{
			// The helpers come first, so the test's script can call Steps, Enter, Place and Holds.
			// The program exits with 0 when the last step is done, with 90 when a step takes too
			// long, or with the code a test passes to fail.
			WriteFile(m_app / "script/main_loop.lua", kHelpers + loop);
			// Each call starts the program afresh. A second Run in a test therefore sees what the
			// first left on disk and nothing of its memory.
			return RunProgram(m_app.string(), {"servermode=true", "writablepath=" + m_writable.string()});
		}
		std::string Log() const { return ReadFile(m_writable / "log.txt"); }

		/** The files below a folder, relative to it, the log left out. */
		static std::vector<std::string> FilesBelow(const fs::path& folder)
		{
			// The directory iterator gives no fixed order, so callers sort the list before they
			// compare it.
			std::vector<std::string> files;
			for (const auto& entry : fs::recursive_directory_iterator(folder))
				if (entry.is_regular_file() && entry.path().filename() != "log.txt")
					files.push_back(fs::relative(entry.path(), folder).string());
			return files;
		}

		/** Runs the script's frames until one returns true, or fails after 300 frames. */
		static constexpr const char* kHelpers = R"LUA(
frames = frames or 0
local steps, step = {}, 1
function fail(code, text) log("world check failed: " .. text .. "\n"); KelmGlobal.Exit(code) end
function Steps(list) steps = list end
QEL.this(function()
    frames = frames + 1
    if frames > 300 then return fail(90, "step " .. step .. " never finished") end
    if steps[step] and steps[step](KelmBlockWorld.GetWorld(nil)) then step = step + 1 end
    if not steps[step] then KelmGlobal.Exit(0) end
end)
-- the block at (x, y, z) once its region has opened
function Holds(w, x, y, z, id) return KelmBlockWorld.GetBlockId(w, x, y, z) == id end
function Place(w, x, y, z, id) KelmBlockWorld.SetBlockId(w, x, y, z, id); return Holds(w, x, y, z, id) end
-- leaves the world, enters the named one with one template and loads the region of (x, y, z)
function Enter(w, name, id, flags, x, y, z)
    -- the scene steps the client world only while it is enabled
    KelmScene.EnableScene(true)
    KelmBlockWorld.LeaveWorld(w)
    KelmBlockWorld.EnterWorld(w, name)
    KelmBlockWorld.RegisterBlockTemplate(w, id, flags)
    KelmBlockWorld.LoadRegion(w, x, y, z)
    return true
end
)LUA";

		fs::path m_dir, m_app, m_writable;
	};

	TEST_F(BlockWorldProgram, AWorldSavedWithAWritablePathLandsUnderItAndLoadsFromThere)
	{
		// the region callback sees the material file already written: it is saved first
		WriteFile(m_app / "script/onsave.lua", R"LUA(
QEL.this(function()
    local material = KelmIO.GetWritablePath() .. "worlds/saved/blockWorld.lastsave/blockMaterial.xml"
    log(string.format("saved region %d %d, material file %s\n", msg.x, msg.y, tostring(KelmIO.DoesFileExist(material, false))))
end)
)LUA");
		// A step is repeated each frame until it returns true. Place relies on this: it sets the
		// block again until the region has opened and the block reads back. Block 1100 lies in
		// region 2 on both axes (1100 / 512 = 2.1), hence the file name 2_2.raw.
		ASSERT_EQ(0, Run(R"LUA(
Steps({
    function(w)
        QEL.load("script/onsave.lua")
        KelmTerrain.GetBlockAttributeObject():SetField("OnSaveRegionCallbackScript", "script/onsave.lua")
        return Enter(w, "worlds/saved/", 100, 7, 1100, 5, 1100)
    end,
    function(w) return Place(w, 1100, 5, 1100, 100) end,
    function(w) KelmBlockWorld.SaveBlockWorld(w, true) return true end,
})
)LUA")) << Log();
		EXPECT_NE(std::string::npos, Log().find("saved region 2 2, material file true\n")) << Log();
		// Compared as a complete list, so a stray file anywhere in the writable folder fails the
		// test as surely as a missing one.
		const std::vector<std::string> expected = {"worlds/saved/blockWorld.lastsave/2_2.raw", "worlds/saved/blockWorld.lastsave/blockMaterial.xml"};
		std::vector<std::string> written = FilesBelow(m_writable);
		std::sort(written.begin(), written.end());
		EXPECT_EQ(expected, written);
		EXPECT_FALSE(fs::exists(m_app / "worlds")) << "the working folder got world files";

		// The second start places nothing, so block 100 can be there only if it was loaded from
		// the saved file. The template is registered again because it is not kept from the first
		// start.
		ASSERT_EQ(0, Run(R"LUA(
Steps({
    function(w) return Enter(w, "worlds/saved/", 100, 7, 1100, 5, 1100) end,
    function(w) return Holds(w, 1100, 5, 1100, 100) end,
})
)LUA")) << Log();
	}

	TEST_F(BlockWorldProgram, WorldsInAMountedZipAndOnASearchPathLoad)
	{
		// Lies outside both the application and the writable folder, so the program can reach
		// these files only through the archive.
		WriteFile(m_dir / "zipped/worlds/zipped/blockWorld/2_2.raw", OneBlockRegionFile());
		WriteFile(m_dir / "zipped/worlds/zipped/blockWorld/blockMaterial.xml", "<BlockMaterials><Material Id=\"7\" Opacity=\"0.5\"/></BlockMaterials>");
		// Changes into the folder first so that the names inside the archive start with "worlds/",
		// the same relative names the script enters.
		const std::string zip = "cd '" + (m_dir / "zipped").string() + "' && /usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('" +
			(m_app / "worlds.zip").string() + "', 'w'); [z.write(f) for f in ('worlds/zipped/blockWorld/2_2.raw', 'worlds/zipped/blockWorld/blockMaterial.xml')]\"";
		ASSERT_EQ(0, std::system(zip.c_str()));
		// Not reachable as "worlds/searched/" from the application folder itself; it takes the
		// search path "extra/" to find it.
		WriteFile(m_app / "extra/worlds/searched/blockWorld/2_2.raw", OneBlockRegionFile());
		// Block 1024 is the first of region 2 on x and z (2 * 512), which matches the file
		// 2_2.raw. The two worlds are entered in turn, and exit codes 2 and 3 tell a failed
		// archive from a failed search path.
		ASSERT_EQ(0, Run(R"LUA(
local function enter(w, name) return Enter(w, name, 1, 7, 1024, 0, 1024) end
Steps({
    function(w)
        if not KelmAsset.OpenArchive("worlds.zip") then return fail(2, "archive") end
        if not KelmIO.AddSearchPath("extra/") then return fail(3, "search path") end
        return enter(w, "worlds/zipped/")
    end,
    function(w) return Holds(w, 1024, 0, 1024, 1) end,
    -- the material file read from the archive is saved into the writable folder
    function(w) KelmBlockWorld.SaveBlockWorld(w, true) return true end,
    function(w) return enter(w, "worlds/searched/") end,
    function(w) return Holds(w, 1024, 0, 1024, 1) end,
})
)LUA")) << Log();
		// The world was not edited, so this file shows that materials read from the archive are
		// written out to the writable folder. The opacity 0.5 comes back with six decimals.
		const std::string saved = ReadFile(m_writable / "worlds/zipped/blockWorld.lastsave/blockMaterial.xml");
		EXPECT_NE(std::string::npos, saved.find("<Material Id=\"7\" ")) << saved;
		EXPECT_NE(std::string::npos, saved.find(" Opacity=\"0.500000\" ")) << saved;
	}

	// A region file that is not found by its name is sought beside the terrain's media
	// folder (for a lattice, the folder of the world configuration its tiles came from).
	TEST_F(BlockWorldProgram, ARegionFileIsAlsoSoughtBesideTheTerrainsMediaFolder)
	{
		WriteFile(m_app / "worlds/t/t.worldconfig.txt", "type = lattice\nTileSize = 64\n(0,0) = %WORLD%/config/t_0_0.config.txt\n");
		WriteFile(m_app / "worlds/t/config/t_0_0.config.txt", "Heightmapfile = %WORLD%/elev/t_0_0.raw\nElevScale = 1\nMaxBlockSize = 8\n");
		// 81 zero floats, a flat grid of 9 by 9 heights.
		WriteFile(m_app / "worlds/t/elev/t_0_0.raw", std::string(81 * sizeof(float), '\0'));
		// The script enters the world as "blocks/", and the application folder has no folder of
		// that name at its top. The file can be found only relative to worlds/t, where the world
		// configuration lies.
		WriteFile(m_app / "worlds/t/blocks/blockWorld.lastsave/2_2.raw", OneBlockRegionFile());
		// The elevation is asked for before the world is entered, so that tile (0,0) is loaded
		// first: the point (20, 10) lies within its 64 units. The tile is what leads to the folder
		// that is searched.
		ASSERT_EQ(0, Run(R"LUA(
Steps({
    function(w)
        KelmScene.CreateWorld("t", 128, "worlds/t/t.worldconfig.txt")
        KelmTerrain.GetElevation(20, 10)
        return Enter(w, "blocks/", 1, 7, 1024, 0, 1024)
    end,
    function(w) return Holds(w, 1024, 0, 1024, 1) end,
})
)LUA")) << Log();
	}

	TEST_F(BlockWorldProgram, AWorldEnteredWithoutANameSavesOnlyInsideItsFolder)
	{
		// An empty folder name put before "/blockWorld.lastsave" would give this absolute path at
		// the root of the file system.
		const fs::path root = "/blockWorld.lastsave/2_2.raw";
		std::error_code ec;
		// Uses the form with an error code because the file normally doesn't exist. An error means
		// it was absent, and the later check then expects it to be absent still.
		const auto rootTimeBefore = fs::last_write_time(root, ec);
		const bool rootExisted = !ec;
		// An empty name falls back to the folder _emptyworld, which also goes into the region's
		// file name. The name "/" leaves no folder, so its edit at y = 6 must reach no file and
		// give the warning checked below.
		ASSERT_EQ(0, Run(R"LUA(
local function edit(w, name) return Enter(w, name, 100, 7, 1100, 5, 1100) end
Steps({
    -- no name: the engine's current world
    function(w) return edit(w, "") end,
    function(w) return Place(w, 1100, 5, 1100, 100) end,
    function(w) KelmBlockWorld.SaveBlockWorld(w, true) return true end,
    -- a name without a folder: nothing is saved at all
    function(w) return edit(w, "/") end,
    function(w) return Place(w, 1100, 6, 1100, 100) end,
    function(w) KelmBlockWorld.SaveBlockWorld(w, true) return true end,
})
)LUA")) << Log();
		const std::vector<std::string> expected = {"_emptyworld/blockWorld.lastsave/_emptyworld_2_2.raw", "_emptyworld/blockWorld.lastsave/blockMaterial.xml"};
		std::vector<std::string> written = FilesBelow(m_writable);
		std::sort(written.begin(), written.end());
		EXPECT_EQ(expected, written);
		EXPECT_NE(std::string::npos, Log().find("warning: the block world has no folder: nothing is saved\n")) << Log();
		// A file that was there before the test can't be expected to be gone, so its unchanged
		// write time is the proof in that case.
		if (rootExisted)
			EXPECT_EQ(rootTimeBefore, fs::last_write_time(root, ec)) << "a region file was written at the root";
		else
			EXPECT_FALSE(fs::exists(root)) << "a region file was written at the root";
		EXPECT_FALSE(fs::exists(m_app / "_emptyworld"));
	}

	TEST_F(BlockWorldProgram, ACustomModelBlockTakesTheBoxOfTheObjectStandingInIt)
	{
		fs::create_directories(m_app / "model");
		fs::copy_file(std::string(KELM_SOURCE_DIR) + "/tests/blockworld/blocks/meshes/unitbox.x", m_app / "model/unitbox.x");
		// The ray starts 20 blocks up, over the centre of the block, and goes straight down. The
		// helper gives -1 unless the block hit is (1100, 5, 1100), so the object's box must still
		// count as that block although it is taller. The same ray is cast before and after the
		// object is attached.
		ASSERT_EQ(0, Run(R"LUA(
local bs = 1.0416666
local function down(w)
    local hit = KelmBlockWorld.Pick(w, 1100.5 * bs, 20 * bs, 1100.5 * bs, 0, -1, 0, 50, {}, 0xFFFFFFFF)
    return hit.blockX == 1100 and hit.blockY == 5 and hit.length or -1
end
Steps({
    function(w)
        KelmBlockWorld.SetBlockWorldYOffset(w, 0)
        -- a custom model: its box is model 0's, the whole block, unless an object stands in it
        return Enter(w, "worlds/boxes/", 102, 0x81, 1100, 5, 1100)
    end,
    function(w) return Place(w, 1100, 5, 1100, 102) end,
    function(w)
        log(string.format("model box hit %.3f\n", down(w)))
        -- an object named by the block position, three units tall, standing on the block's floor
        local asset = KelmAsset.LoadStaticMesh("box", "model/unitbox.x")
        asset:LoadAsset()
        local obj = KelmScene.CreateMeshPhysicsObject("1100,5,1100", asset, 1, 3, 1, false, "1,0,0,0,1,0,0,0,1,0,0,0")
        obj:SetPosition(1100.5 * bs, 5 * bs, 1100.5 * bs)
        KelmScene.Attach(obj)
        log(string.format("object box hit %.3f\n", down(w)))
        return true
    end,
})
)LUA")) << Log();
		// Starts at -1, which matches neither expected length.
		float model = -1.f, object = -1.f;
		const std::string log = Log();
		ASSERT_NE(std::string::npos, log.find("model box hit ")) << log;
		ASSERT_EQ(1, std::sscanf(log.c_str() + log.find("model box hit "), "model box hit %f", &model)) << log;
		ASSERT_EQ(1, std::sscanf(log.c_str() + log.find("object box hit "), "object box hit %f", &object)) << log;
		// the ray from 20 blocks up meets the object's top, 3 above the block's floor
		EXPECT_NEAR(15 * 1.0416666f - 3.f, object, 1e-3f) << log;
		EXPECT_NEAR(14 * 1.0416666f, model, 1e-3f) << log;
	}
}
