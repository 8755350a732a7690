// kelm runs a block script offscreen on its client block world: templates are
// registered, blocks are written and read through KelmBlockWorld, KelmTerrain
// and the exported C functions (through LuaJIT's FFI), picked, queried,
// selected, exchanged as chunk data and saved to a region file.
#include "tests/KelmChildProcess.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/scriptapi/scene/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
using namespace SceneProgramTest;

// Builds a minimal application folder around the given Lua loop, runs the program there and
// returns its exit code, which is how the script reports its result. The app folder must be new:
// copying the mesh onto an existing file would throw.
int RunLoop(const TempFolder& app, const TempFolder& writable, const std::string& loop)
{
	// The loop is named by a path relative to the app folder, so it has to match the place where
	// the script is written next.
	AppTest::WriteFile(app.Path() + "/config/bootstrapper.xml",
		"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	AppTest::WriteFile(app.Path() + "/script/main_loop.lua", loop);
	// copy_file does not create missing parent folders, so the folder has to come first. The
	// script's custom block models load this mesh as "model/unitbox.x".
	fs::create_directories(app.Path() + "/model");
	fs::copy_file(std::string(KELM_SOURCE_DIR) + "/tests/blockworld/blocks/meshes/unitbox.x", app.Path() + "/model/unitbox.x");
	// The offscreen video driver lets the program run without a display, and the writable path
	// keeps its log apart from the app folder, where the test can find it afterwards.
	return KelmTest::RunToExit(KELM_PROGRAM, app.Path(), {"writablepath=" + writable.Path()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
}

/** Every region file below folder. */
std::string RegionFiles(const std::string& folder)
{
	std::string found;
	// With an error code the iterator does not throw: a folder that is missing or cannot be read
	// gives the end iterator, and the result is an empty string.
	std::error_code ec;
	for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
		if (it->path().extension() == ".raw" && it->path().parent_path().filename() == "blockWorld.lastsave")
			found += it->path().filename().string() + " ";
	// Names are joined with a space after each, so an empty string means that no file matched. A
	// match needs both the extension and the direct parent folder, which leaves out other raw
	// files.
	return found;
}
} // namespace

// The script hands step to the program's loop and counts its calls in the global frames. Call 1
// enables the scene, enters the world and asks for the region; calls 2 to 4 do nothing, which
// gives the load time to finish; call 5 makes all the checks and exits. The scene has to be
// enabled first, or the region load would not finish. fail logs a text and exits with a number
// that belongs to one check, and the return in front of it ends the step, so the first failure
// decides the exit code.
TEST(BlockScriptProgram, BlockScriptRegistersWritesPicksQueriesExchangesAndSaves)
{
	// Both folders have to live until the end of the test, because the log and the region files
	// are read after the program has exited.
	TempFolder app, writable;
	// Ids are cut to 16 bits, so 100 + 65536 is stored as 100. The script's four blocks are at x
	// 100 (y 5, 20 and 33) and x 101 (y 5), with z 100. Divided by 16 and rounded down, x and z
	// give chunk column (6, 6), and the heights give sections 0, 1 and 2. The region query over
	// sections 0 to 2 therefore counts 4. The query with y -5 uses 5, binary 101, as a mask:
	// sections 0 and 2 are read, y 20 is left out, and the count is 3.
	const int code = RunLoop(app, writable, R"LUA(
frames = frames or 0
local bs = 1.0416666
local function fail(code, text) log("block check failed: " .. text .. "\n"); KelmGlobal.Exit(code) end
local function near(a, b) return math.abs(a - b) < 1e-3 end
local function step()
    frames = frames + 1
    if frames == 1 then
        -- the scene steps the client world (its region loads finish) only while enabled
        KelmScene.EnableScene(true)
        KelmBlockWorld.SetBlockWorldYOffset(KelmBlockWorld.GetWorld(nil), 0)
        local w = KelmBlockWorld.GetWorld(nil)
        KelmBlockWorld.EnterWorld(w, "worlds/test/")
        if not KelmTerrain.IsInBlockWorld() then return fail(2, "entered") end
        KelmBlockWorld.LoadRegion(w, 100, 5, 100)
    elseif frames == 5 then
        -- handles: nil, a number and "" name the client world; a name twice one world
        local w = KelmBlockWorld.GetWorld(nil)
        if KelmBlockWorld.GetWorld(5) ~= w or KelmBlockWorld.GetWorld("") ~= w then return fail(3, "client handle") end
        local named = KelmBlockWorld.GetWorld("side")
        if named == w or KelmBlockWorld.GetWorld("side") ~= named then return fail(4, "named handle") end
        if KelmBlockWorld.GetVersion(w) ~= 0 then return fail(5, "version") end

        -- templates
        if KelmBlockWorld.RegisterBlockTemplate(w, 100, 7) ~= true then return fail(10, "register 7") end
        if KelmBlockWorld.RegisterBlockTemplate(w, 100, 7) ~= false then return fail(11, "register twice") end
        if not KelmTerrain.RegisterBlockTemplate(101, {attFlag = 1, texture2 = "Texture/blocks/two.png"}) then return fail(12, "texture2") end
        local models = {customBlockModel = true, attFlag = 0x81, models = {
            {assetfile = "model/unitbox.x", id_data = 2, transform = "0.5,0,0,0,0.5,0,0,0,0.5,0,0,0"},
            {assetfile = "model/unitbox.x", id_data = 5},
            {id_data = 3}}}
        if not KelmBlockWorld.RegisterBlockTemplate(w, 102, models) then return fail(13, "custom models") end

        -- blocks through both namespaces and the C entry points; ids cut to 16 bits
        KelmBlockWorld.SetBlockId(w, 100, 5, 100, 100 + 65536)
        if KelmBlockWorld.GetBlockId(w, 100, 5, 100) ~= 100 or KelmTerrain.GetBlockTemplateByIdx(100, 5, 100) ~= 100 then return fail(20, "set by handle") end
        KelmTerrain.SetBlockTemplateByIdx(101, 5, 100, 101 + 65536)
        if KelmBlockWorld.GetBlockId(w, 101, 5, 100) ~= 101 then return fail(21, "set by terrain") end
        KelmBlockWorld.SetBlockData(w, 100, 5, 100, 9)
        if KelmTerrain.GetBlockUserDataByIdx(100, 5, 100) ~= 9 or KelmBlockWorld.GetBlockData(w, 100, 5, 100) ~= 9 then return fail(22, "data") end
        local id, data = KelmTerrain.GetBlockFullData(100, 5, 100)
        if id ~= 100 or data ~= 9 then return fail(23, "full data " .. tostring(id) .. " " .. tostring(data)) end
        id, data = KelmTerrain.GetBlockFullData(100, 6, 100)
        if id ~= 0 or data ~= 0 then return fail(24, "empty full data") end
        if KelmTerrain.GetBlockTemplate(100.5 * bs, 5.5 * bs, 100.5 * bs) ~= 100 then return fail(25, "by position") end

        local ffi = require("ffi")
        ffi.cdef[[
            void KelmBlockWorld_SetBlockId(void* world, uint16_t x, uint16_t y, uint16_t z, uint32_t id);
            uint16_t KelmBlockWorld_GetBlockId(void* world, uint16_t x, uint16_t y, uint16_t z);
            void KelmBlockWorld_SetBlockData(void* world, uint16_t x, uint16_t y, uint16_t z, uint32_t data);
            uint32_t KelmBlockWorld_GetBlockData(void* world, uint16_t x, uint16_t y, uint16_t z);
            int32_t KelmBlockWorld_FindFirstBlock(void* world, uint16_t x, uint16_t y, uint16_t z, uint16_t side, uint32_t maxLength, uint32_t filter, int category);
            int32_t KelmBlockWorld_GetFirstBlock(void* world, uint16_t x, uint16_t y, uint16_t z, int id, uint16_t side, uint32_t maxLength);
            void KelmTerrain_GetBlockFullData(uint16_t x, uint16_t y, uint16_t z, uint16_t* id, uint32_t* data);
            uint16_t KelmTerrain_GetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z);
            void KelmTerrain_SetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z, uint32_t id);
            int32_t KelmTerrain_FindFirstBlock(uint16_t x, uint16_t y, uint16_t z, uint16_t side, uint32_t maxLength, uint32_t filter, int category);
            bool KelmScene_CheckExist(int id);
        ]]
        local C = ffi.C
        C.KelmBlockWorld_SetBlockId(w, 100, 33, 100, 100 + 65536)
        if KelmBlockWorld.GetBlockId(w, 100, 33, 100) ~= 100 or C.KelmBlockWorld_GetBlockId(w, 100, 33, 100) ~= 100 then return fail(30, "ffi set") end
        C.KelmTerrain_SetBlockTemplateIdByIdx(100, 20, 100, 100)
        if C.KelmTerrain_GetBlockTemplateIdByIdx(100, 20, 100) ~= KelmTerrain.GetBlockTemplateByIdx(100, 20, 100) then return fail(31, "ffi terrain") end
        C.KelmBlockWorld_SetBlockData(w, 100, 33, 100, 4)
        if C.KelmBlockWorld_GetBlockData(w, 100, 33, 100) ~= KelmBlockWorld.GetBlockData(w, 100, 33, 100) then return fail(32, "ffi data") end
        local fid, fdata = ffi.new("uint16_t[1]"), ffi.new("uint32_t[1]")
        C.KelmTerrain_GetBlockFullData(100, 5, 100, fid, fdata)
        if fid[0] ~= 100 or fdata[0] ~= 9 then return fail(33, "ffi full data") end
        if C.KelmBlockWorld_FindFirstBlock(w, 100, 0, 100, 4, 10, 0xFFFFFFFF, -1) ~= KelmBlockWorld.FindFirstBlock(w, 100, 0, 100, 4, 10, 0xFFFFFFFF, -1)
            or C.KelmTerrain_FindFirstBlock(100, 0, 100, 4, 10, 0xFFFFFFFF, -1) ~= 5 then return fail(34, "ffi find") end
        if C.KelmBlockWorld_GetFirstBlock(w, 100, 0, 100, 100, 4, 10) ~= KelmBlockWorld.GetFirstBlock(w, 100, 0, 100, 100, 4, 10) then return fail(35, "ffi first") end
        if C.KelmBlockWorld_GetBlockId(nil, 100, 5, 100) ~= 0 or C.KelmBlockWorld_FindFirstBlock(nil, 100, 0, 100, 4, 10, 0xFFFFFFFF, -1) ~= -1 then return fail(36, "ffi null world") end
        if C.KelmScene_CheckExist(99999999) ~= KelmScene.CheckExist(99999999) then return fail(37, "ffi scene") end

        -- picking: the terrain normalises the direction, the handle's namespace does not
        local ox, oy, oz = 100.5 * bs, 5.5 * bs, 95 * bs
        local t1 = KelmTerrain.Pick(ox, oy, oz, 0, 0, 1, 50, {}, 0xFFFFFFFF)
        local t10 = KelmTerrain.Pick(ox, oy, oz, 0, 0, 10, 50, {}, 0xFFFFFFFF)
        if t1.blockX ~= 100 or t1.blockY ~= 5 or t1.blockZ ~= 100 or not t1.side or not t1.x then return fail(40, "hit keys") end
        if not near(t1.length, 5 * bs) or not near(t10.length, t1.length) then return fail(41, "terrain length " .. tostring(t10.length)) end
        local h1 = KelmBlockWorld.Pick(w, ox, oy, oz, 0, 0, 1, 50, {}, 0xFFFFFFFF)
        local h2 = KelmBlockWorld.Pick(w, ox, oy, oz, 0, 0, 2, 50, {}, 0xFFFFFFFF)
        if not near(h2.length * 2, h1.length) or not near(h2.z, h1.z) then return fail(42, "handle length") end
        local miss = KelmBlockWorld.Pick(w, ox, oy, oz, 0, 0, -1, 50, {kept = 1}, 0xFFFFFFFF)
        if miss.length ~= 10050 or miss.kept ~= 1 or miss.x ~= nil or miss.blockX ~= nil then return fail(43, "miss") end
        if KelmTerrain.Pick(ox, oy, oz, 0, 0, 1, 50, "text", 0xFFFFFFFF) ~= "text" then return fail(44, "string result") end
        -- the pointer counts as inside the window until it leaves: the ray under it is picked
        local under = KelmTerrain.MousePick(50, {kept = 2}, 0xFFFFFFFF)
        if under.kept ~= 2 or type(under.length) ~= "number" then return fail(45, "mouse pick") end
        local under2 = KelmBlockWorld.MousePick(w, 50, {kept = 3}, 0xFFFFFFFF)
        if under2.kept ~= 3 or type(under2.length) ~= "number" then return fail(46, "block world mouse pick") end

        -- queries: a number under "x" is replaced; equal negative y values select sections by mask
        local r = KelmTerrain.GetBlocksInRegion(6, 0, 6, 6, 2, 6, 0xFFFFFFFF, {x = 5})
        if r.count ~= 4 or type(r.x) ~= "table" or #r.x ~= 4 then return fail(50, "region count " .. tostring(r.count)) end
        local s = KelmBlockWorld.GetBlocksInRegion(w, 6, -5, 6, 6, -5, 6, 0xFFFFFFFF, {})
        local ys = {}
        for i = 1, s.count do ys[#ys + 1] = s.y[i] end
        table.sort(ys)
        if s.count ~= 3 or ys[1] ~= 5 or ys[3] ~= 33 then return fail(51, "sections " .. tostring(s.count)) end
        if KelmTerrain.FindFirstBlock(100, 0, 100, 4, 10, 0xFFFFFFFF, -1) ~= 5 or KelmTerrain.GetFirstBlock(100, 0, 100, 100, 4, 10) ~= 5 then return fail(52, "first block") end
        local region = KelmBlockWorld.GetVisibleChunkRegion(w, {})
        if region.minY ~= 0 or region.maxY ~= 15 then return fail(53, "visible region") end

        -- hiding a template through the update path, twice
        local hide = {IsUpdating = true, isVisible = false}
        if not KelmBlockWorld.RegisterBlockTemplate(w, 101, hide) or not KelmBlockWorld.RegisterBlockTemplate(w, 101, hide) then return fail(55, "update") end
        if KelmBlockWorld.FindFirstBlock(w, 101, 0, 100, 4, 10, 0x100000, -1) ~= 5 then return fail(56, "hidden") end
        if KelmBlockWorld.RegisterBlockTemplate(w, 999, hide) ~= false then return fail(57, "update of none") end

        -- custom models: model 0 copies model 2 (the lowest given); the provider covers 0..5
        local m0 = KelmBlockWorld.GetBlockModelInfo(102, 0, 0)
        local m2 = KelmBlockWorld.GetBlockModelInfo(102, 2, 0)
        local m5 = KelmBlockWorld.GetBlockModelInfo(102, 5, 0)
        if #m0.m_Vertices ~= #m2.m_Vertices or m0.m_Vertices[1].position.x ~= m2.m_Vertices[1].position.x then return fail(60, "model 0 copies 2") end
        if m2.m_Vertices[1].position.x == m5.m_Vertices[1].position.x then return fail(61, "model 5 own") end
        if KelmBlockWorld.GetBlockModelInfo(102, 0, 0) ~= m0 or KelmBlockWorld.GetBlockModelInfo(4242, 0, 0) ~= nil then return fail(62, "model cache") end

        -- selection groups and damage
        KelmBlockWorld.SelectBlock(w, 100, 5, 100, true)
        KelmBlockWorld.SelectBlock1(w, 100, 33, 100, true, 3)
        KelmTerrain.SelectBlock(100, 20, 100, true, 3)
        KelmTerrain.SelectBlock(100, 20, 100, false)
        KelmBlockWorld.DeselectAllBlock1(w, 3)
        KelmTerrain.DeselectAllBlock()
        KelmBlockWorld.SetDamagedBlock(w, 100, 5, 100)
        KelmTerrain.SetDamagedDegree(0.5)

        -- chunk data: read the column, clear it, apply the data again
        local bytes = KelmTerrain.GetMapChunkData(6, 6, false, 0xFFFF)
        if bytes:sub(1, 7) ~= "chunkV1" then return fail(70, "chunk data") end
        for _, y in ipairs({5, 20, 33}) do KelmBlockWorld.SetBlockId(w, 100, y, 100, 0) end
        KelmTerrain.SetBlockTemplateByIdx(101, 5, 100, 0)
        if KelmBlockWorld.GetBlockId(w, 100, 33, 100) ~= 0 then return fail(71, "cleared") end
        local out = KelmTerrain.ApplyMapChunkData(6, 6, 0xFFFF, bytes, {})
        if type(out) ~= "table" then return fail(72, "apply output") end
        for _, y in ipairs({5, 20, 33}) do
            if KelmBlockWorld.GetBlockId(w, 100, y, 100) ~= 100 then return fail(73, "restored " .. y) end
        end
        if KelmBlockWorld.GetBlockData(w, 100, 5, 100) ~= 9 or KelmBlockWorld.GetBlockId(w, 101, 5, 100) ~= 101 then return fail(74, "restored data") end
        if KelmTerrain.GetChunkColumnTimeStamp(100, 100) < 0 then return fail(75, "time stamp") end
        KelmTerrain.SaveBlockWorld(true)
        KelmGlobal.Exit(0)
    end
end
QEL.this(step)
)LUA");
	// The log is attached because it holds the failed check's text next to its code. The pick
	// checks follow from the block size bs: a ray from z 95 * bs along +z meets block 100 at 100 *
	// bs, a length of 5 * bs. KelmTerrain normalises the direction, so (0, 0, 10) gives the same
	// length. KelmBlockWorld does not, so (0, 0, 2) reports half the length for the same hit
	// point. A miss sets a length of 10050 for a reach of 50 and adds no position, while keys
	// already in the caller's table stay.
	EXPECT_EQ(code, 0) << ReadText(writable.Path() + "/log.txt");
	// Both folders are searched, so the test does not depend on which one the world is saved
	// under. The script saves on its last step, just before Exit(0), after a round trip of the
	// chunk data: it reads column (6, 6) into a string, sets the four blocks to 0, and applies the
	// string again. Id 100 must return at y 5, 20 and 33, data 9 at y 5, and id 101 beside it. The
	// clearing in between matters, since without it an apply that did nothing would pass.
	EXPECT_NE(RegionFiles(app.Path()) + RegionFiles(writable.Path()), "") << "no region file was saved";
}

// LuaJIT's ffi.C finds functions by name in the running process, so a script can reach these entry
// points only while the program exports them under their plain C names. This test covers names
// that the block script above does not call.
TEST(BlockScriptProgram, ExportsTheBlockAndTerrainEntryPoints)
{
	// -D reads the dynamic symbol table, the one a lookup at run time uses, and --defined-only
	// drops symbols the program merely imports. The quotes keep a path with spaces in one piece.
	const std::string symbols = CommandOutput(std::string("nm -D --defined-only '") + KELM_PROGRAM + "'");
	// Contains every function the block script declares through ffi.cdef, along with further
	// terrain functions.
	const char* names[] = {
		"KelmBlockWorld_SetBlockId", "KelmBlockWorld_GetBlockId", "KelmBlockWorld_SetBlockData", "KelmBlockWorld_GetBlockData",
		"KelmBlockWorld_FindFirstBlock", "KelmBlockWorld_GetFirstBlock",
		"KelmTerrain_GetBlockFullData", "KelmTerrain_GetElevation", "KelmTerrain_SelectBlock", "KelmTerrain_SetBlockTemplateId",
		"KelmTerrain_SetBlockTemplateIdByIdx", "KelmTerrain_GetBlockTemplateId", "KelmTerrain_GetBlockTemplateIdByIdx",
		"KelmTerrain_SetBlockUserData", "KelmTerrain_SetBlockUserDataByIdx", "KelmTerrain_GetBlockUserData",
		"KelmTerrain_GetBlockUserDataByIdx", "KelmTerrain_UpdateHoles", "KelmTerrain_IsHole", "KelmTerrain_SetHole",
		"KelmTerrain_FindFirstBlock", "KelmTerrain_GetFirstBlock", "KelmTerrain_LoadBlockAsync", "KelmTerrain_SetBlockMaterial",
		"KelmTerrain_GetBlockMaterial", "KelmScene_CheckExist"};
	// nm marks a global function in the code section with T. The space in front and the line end
	// behind make the match exact: without the line end, KelmTerrain_GetBlockTemplateIdByIdx would
	// also satisfy the search for KelmTerrain_GetBlockTemplateId. A function with C++ linkage
	// would be listed under a mangled name and fail here. The check is not fatal, so one run
	// reports every missing name.
	for (const char* name : names)
		EXPECT_NE(symbols.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
}
