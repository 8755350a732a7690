// kelm itself: the client block world in the scene's frame. A disabled scene leaves the
// world's region loads pending; over the vertex-buffer budget the world releases the
// chunks that the camera cannot see in the order of their slots, z first, then x, then y.
#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace
{
	using namespace KelmAssetTests;

	/** An application folder and a writable folder, removed at the end. */
	class BlockWorldSceneProgram : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_dir = fs::temp_directory_path() / ("kelm_world_scene_program_" + std::to_string(getpid()));
			m_app = m_dir / "app";
			m_writable = m_dir / "writable";
			fs::create_directories(m_writable);
			WriteFile(m_app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
		void TearDown() override { fs::remove_all(m_dir); }

		/** Runs the main loop script (after the step helpers); the exit code. */
		int Run(const std::string& loop, bool drawn)
		{
			WriteFile(m_app / "script/main_loop.lua", kHelpers + loop);
			std::vector<std::string> args = {"writablepath=" + m_writable.string()};
			if (!drawn)
				args.push_back("servermode=true");
			return KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), args, {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}}, 120.0);
		}
		std::string Log() const { return ReadFile(m_writable / "log.txt"); }

		/** Runs the script's frames until one returns true, or fails after 600 frames. */
		static constexpr const char* kHelpers = R"LUA(
frames = frames or 0
local steps, step = {}, 1
function fail(code, text) log("world check failed: " .. text .. "\n"); KelmGlobal.Exit(code) end
function Steps(list) steps = list end
QEL.this(function()
    frames = frames + 1
    if frames > 600 then return fail(90, "step " .. step .. " never finished") end
    if steps[step] and steps[step](KelmBlockWorld.GetWorld(nil)) then step = step + 1 end
    if not steps[step] then KelmGlobal.Exit(0) end
end)
)LUA";

		fs::path m_dir, m_app, m_writable;
	};

	TEST_F(BlockWorldSceneProgram, ADisabledSceneLeavesTheRegionLoadsOfItsWorldPending)
	{
		// a region is read on the loader's thread and its blocks go in during the scene's
		// frame step: while the scene is disabled no block can be placed in it
		ASSERT_EQ(0, Run(R"LUA(
local waited = 0
Steps({
    function(w)
        KelmScene.EnableScene(false)
        KelmBlockWorld.EnterWorld(w, "worlds/pending/")
        KelmBlockWorld.RegisterBlockTemplate(w, 100, 7)
        KelmBlockWorld.LoadRegion(w, 1100, 5, 1100)
        return true
    end,
    function(w)
        KelmBlockWorld.SetBlockId(w, 1100, 5, 1100, 100)
        if KelmBlockWorld.GetBlockId(w, 1100, 5, 1100) ~= 0 then return fail(2, "a block went into a region still loading") end
        waited = waited + 1
        return waited == 10
    end,
    function(w) KelmScene.EnableScene(true) return true end,
    function(w)
        KelmBlockWorld.SetBlockId(w, 1100, 5, 1100, 100)
        return KelmBlockWorld.GetBlockId(w, 1100, 5, 1100) == 100
    end,
})
)LUA", false)) << Log();
	}

	TEST_F(BlockWorldSceneProgram, OverTheBudgetHiddenChunksAreReleasedZFirst)
	{
		// Two chunks out of view whose buffers are over a budget of one byte: chunk A at
		// slot (x 1, z 0) of the ring holds one block, chunk B at slot (x 0, z 1) two. Both
		// were last drawn in the same frame, so the first one visited is released first,
		// and the budget lets only one go: visited z first, that is A, and B's bytes stay.
		ASSERT_EQ(0, Run(R"LUA(
local bs = 1.0416666
local pool, hero, X, Y, Z, built
local function world(w) return KelmBlockWorld.GetBlockAttributeObject(w) end
local function bytes() return pool:GetField("TotalBufferBytes", -1) end
local function watch(x, z) hero:SetPosition((16 * x + 16) * bs, (16 * Y + 8) * bs, (16 * z + 16) * bs) end
Steps({
    function(w)
        KelmScene.EnableScene(true)
        KelmScene.GetAttributeObject():SetField("EnableFog", false)
        KelmBlockWorld.SetBlockWorldYOffset(w, 0)
        KelmBlockWorld.EnterWorld(w, "worlds/budget/")
        KelmBlockWorld.RegisterBlockTemplate(w, 100, {attFlag = 0x45})
        -- chunks built at once, none kept for being near the eye, freed buffers not pooled
        world(w):SetField("AsyncChunkMode", false)
        world(w):SetField("AlwaysInVertexBufferChunkRadius", 0)
        world(w):SetField("RenderDist", 48)
        pool = KelmEngine.GetAttributeObject():GetChild("AssetManager"):GetChild("VertexBufferPoolManager"):GetChild("chunk")
        pool:SetField("MaxPooledCount", 0)
        hero = KelmScene.CreateCharacter("g_hero", "", "", true, 0.35, 0, 1)
        hero:SetField("AlwaysFlying", true)
        KelmScene.Attach(hero)
        hero:ToCharacter():SetFocus()
        hero:SetPosition(400 * bs, 24 * bs, 400 * bs)
        return true
    end,
    function(w)
        -- the ring's width D, from the active box around the eye; chunks at multiples of it
        -- sit in the ring's first slots
        local r = KelmBlockWorld.GetVisibleChunkRegion(w, {})
        if r.maxX == nil or r.minX <= 0 then return false end
        local d = r.maxX - r.minX + 1
        X, Y = math.ceil(30 / d) * d, 1
        Z = X
        KelmBlockWorld.LoadRegion(w, 16 * X, 16 * Y, 16 * Z)
        -- the camera above the corner where the four chunks meet, looking down
        watch(X, Z)
        KelmCamera.ThirdPerson(0, 12, 1.3, 0)
        return true
    end,
    function(w)
        for cx = X - 2, X + 2 do
            for cz = Z - 2, Z + 2 do world(w):SetField("SetChunkColumnTimeStamp", {cx * 16, cz * 16, 1}) end
        end
        KelmBlockWorld.SetBlockId(w, 16 * (X + 1) + 8, 16 * Y + 8, 16 * Z + 8, 100)
        KelmBlockWorld.SetBlockId(w, 16 * X + 4, 16 * Y + 8, 16 * (Z + 1) + 8, 100)
        KelmBlockWorld.SetBlockId(w, 16 * X + 12, 16 * Y + 8, 16 * (Z + 1) + 8, 100)
        return KelmBlockWorld.GetBlockId(w, 16 * X + 12, 16 * Y + 8, 16 * (Z + 1) + 8) == 100
    end,
    function(w)
        -- both chunks built: three blocks' faces
        if bytes() <= 0 or bytes() % 3 ~= 0 then return false end
        built = bytes()
        log("both chunks hold " .. built .. " bytes\n")
        -- the eye high above: neither chunk is in view any more
        hero:SetPosition((16 * X + 16) * bs, 160 * bs, (16 * Z + 16) * bs)
        KelmCamera.ThirdPerson(0, 4, 0.1, 0)
        return true
    end,
    function(w)
        local x, y, z = KelmCamera.GetPosition()
        if y < 150 * bs then return false end
        if bytes() ~= built then return fail(3, "bytes changed before the budget did: " .. bytes()) end
        world(w):SetField("VertexBufferSizeLimit", 1)
        return true
    end,
    function(w)
        if bytes() == built then return false end
        log("after the budget " .. bytes() .. " bytes\n")
        if bytes() ~= built * 2 / 3 then return fail(4, "chunk B should stay: " .. bytes() .. " of " .. built) end
        return true
    end,
})
)LUA", true)) << Log();
	}
}
