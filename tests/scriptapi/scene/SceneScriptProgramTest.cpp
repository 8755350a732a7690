// kelm runs a scene script offscreen: it creates a mesh and a light, attaches,
// finds, moves the camera, picks, queries, projects points, reads back what it
// wrote and deletes; a mini scene graph draws into a PNG that Pillow reads.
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

/** Runs the game loop offscreen; the exit code of its check, the log for failures. */
int RunScene(const TempFolder& app, const TempFolder& writable, const std::string& loop)
{
	// Kelm finds its game loop through this file, so the path named here must be that of the
	// script written next.
	AppTest::WriteFile(app.Path() + "/config/bootstrapper.xml",
		"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	AppTest::WriteFile(app.Path() + "/script/main_loop.lua", loop);
	fs::create_directories(app.Path() + "/model");
	// The attribute test runs two scripts over one app folder. Without overwrite_existing the
	// second copy would throw, because the mesh is already there.
	fs::copy_file(std::string(KELM_SOURCE_DIR) + "/tests/blockworld/blocks/meshes/unitbox.x", app.Path() + "/model/unitbox.x", fs::copy_options::overwrite_existing);
	// The log and the files a script saves go to the writable folder, which the tests read once
	// the process has ended. The result is the number the script passed to KelmGlobal.Exit, so 0
	// is kept for success and the scripts' failure codes start at 10.
	return KelmTest::RunToExit(KELM_PROGRAM, app.Path(), {"writablepath=" + writable.Path()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
}
} // namespace

// The script is a sequence driven by its frame counter: frame 1 loads the mesh asset and attaches
// a light, frame 3 attaches the mesh and points the camera at it, frame 6 checks picks, queries,
// projection and reading back, and frame 8 confirms the deletion and draws a picture. The frames
// between let the engine act on what was set, such as moving the camera away from the origin.
// Handles needed in a later frame are Lua globals. Failures have their own codes, 10 to 40, so the
// exit code alone tells which check stopped the run.
TEST(SceneScriptProgram, ScriptBuildsFindsPicksAndQueriesTheScene)
{
	// Both folders remove themselves when the test returns, also when a failed ASSERT leaves it
	// early, so whatever is read from them must be read before that.
	TempFolder app, writable;
	// The pick ray starts at x = 90 and runs along +x, with the mesh 10 units ahead at x = 100.
	// The tables given to the queries already hold a "kept" entry at 5 or 9, which must survive:
	// results are filled in from index 1 and the table is not cleared. The point behind the camera
	// is the look-at point mirrored through the eye, so an eye at 0 looking at 8 gives -8. The
	// distance reported is squared: 0.05 from the eye gives 0.0025. SetScaling multiplies, so
	// calling it twice with 2 gives a scale of 4.
	const int code = RunScene(app, writable, R"LUA(
frames = frames or 0
local function fail(code, text) log("scene check failed: " .. text .. "\n"); KelmGlobal.Exit(code) end
local function near(a, b) return math.abs(a - b) < 1e-3 end
local function step()
    frames = frames + 1
    if frames == 1 then
        KelmScene.EnableScene(true)
        asset = KelmAsset.LoadStaticMesh("", "model/unitbox.x")
        light = KelmScene.CreateObject("CLightObject", "g_light", 110, 1, 100)
        if not light:IsValid() then return fail(10, "light") end
        KelmScene.Attach(light)
    elseif frames == 3 then
        mesh = KelmScene.CreateMeshObject("g_mesh", asset, 1, 1, 1, 0, true, "")
        if not mesh:IsValid() then return fail(11, "mesh from " .. tostring(asset:IsValid())) end
        mesh:SetPosition(100, 0, 100)
        KelmScene.Attach(mesh)
        if not mesh:IsAttached() then return fail(12, "attached") end
        local params = mesh:GetEffectParamBlock()
        if not params:IsValid() then return fail(17, "effect parameters") end
        params:SetFloat("g_opacity", 0.5)
        if not KelmScene.GetObject("g_mesh"):equals(mesh) then return fail(13, "by name") end
        if not KelmScene.GetObject(mesh:GetID()):equals(mesh) then return fail(14, "by id") end
        if not KelmScene.GetObject(light:GetID()):equals(light) or light:GetType() ~= "CLightObject" then return fail(15, "light by id") end
        if KelmScene.GetObject("<player>"):IsValid() and KelmScene.GetObject("<player>"):GetName() == "g_mesh" then return fail(16, "player") end
        -- the camera
        KelmCamera.FollowObject(mesh)
        KelmCamera.ThirdPerson(0, 8, 0.4, 0)
        KelmCamera.Fixed(0, 0, 2, -8)
        KelmCamera.FollowObject("g_mesh")
    elseif frames == 6 then
        local x, y, z = KelmCamera.GetPosition()
        log(string.format("camera at %f %f %f\n", x, y, z))
        if near(x, 0) and near(y, 0) and near(z, 0) then return fail(20, "camera never moved") end
        -- picks along a ray
        local function pick(filter) return KelmScene.Pick(90, 0.25, 100, 1, 0, 0, 60, filter):GetName() end
        if pick("mesh") ~= "g_mesh" then return fail(21, "mesh pick: " .. pick("mesh")) end
        if pick("cmesh") ~= "g_mesh" then return fail(22, "cmesh") end
        if pick("12abc") == "g_mesh" then return fail(23, "12abc") end
        if pick("p:") ~= "g_mesh" then return fail(24, "p:") end
        -- queries
        local t = {[5] = "kept"}
        local n = KelmScene.GetObjectsBySphere(t, 100, 0, 100, 20, "")
        if n < 1 or not t[1]:IsValid() or t[5] ~= "kept" then return fail(25, "sphere " .. n) end
        local r = {[9] = "kept"}
        local m = KelmScene.GetObjectsByScreenRect(r, 0, 0, 4000, 4000, "", 500)
        if r[9] ~= "kept" or (m > 0 and not r[1]:IsValid()) then return fail(26, "screen rect") end
        local box = mesh:GetViewBox({})
        if KelmScene.GetObjectByViewBox(box):GetName() ~= "g_mesh" then return fail(27, "view box") end
        -- projection
        local cx, cy, cz = KelmCamera.GetPosition()
        local lx, ly, lz = KelmCamera.GetLookAtPosition()
        local ahead = {}
        if not KelmScene.GetScreenPosFrom3DPoint(lx, ly, lz, ahead) or ahead.visible ~= true or ahead.x <= 0 or ahead.y <= 0 then return fail(28, "in front") end
        local behind = {}
        if KelmScene.GetScreenPosFrom3DPoint(2 * cx - lx, 2 * cy - ly, 2 * cz - lz, behind) or behind.visible ~= nil or behind.distance == nil then return fail(29, "behind") end
        local closeBy = {}
        KelmScene.GetScreenPosFrom3DPoint(cx, cy + 0.05, cz, closeBy)
        if not near(closeBy.distance, 0.0025) then return fail(30, "0.05 from the eye: " .. closeBy.distance) end
        -- read back
        local x, y, z = mesh:GetPosition()
        if x ~= 100 or y ~= 0 or z ~= 100 then return fail(31, "position") end
        local q = mesh:GetRotation({})
        if q.w == nil then return fail(32, "rotation") end
        if box.pos_x ~= 100 or box.obb_x == nil then return fail(33, "view box table") end
        mesh:SetFacing(0.5)
        if not near(mesh:GetField("facing", 0), 0.5) then return fail(34, "facing " .. tostring(mesh:GetField("facing", 0))) end
        mesh:SetScaling(2); mesh:SetScaling(2)
        if not near(mesh:GetScale(), 4) then return fail(35, "scaling") end
        KelmScene.Delete(mesh)
        if mesh:IsValid() then return fail(36, "deleted") end
        params:SetFloat("g_opacity", 1)
        if KelmScene.GetObject(9999999):IsValid() or KelmScene.CheckExist(9999999) then return fail(38, "no such id") end
    elseif frames == 8 then
        if KelmScene.GetObject("g_mesh"):IsValid() then return fail(37, "still found") end
        -- a mini scene graph drawn and saved
        local g = KelmScene.GetMiniSceneGraph("api_preview")
        g:SetRenderTargetSize(32, 16)
        g:SetBackGroundColor("0 255 0")
        g:EnableCamera(true)
        g:Draw(0)
        g:SaveToFile("mini.png", 64)
        KelmScene.DeleteMiniSceneGraph("api_preview")
        if g:IsValid() or g:GetName() ~= nil or g:CreateSkyBox("s", "k", 1, 1, 1, 0) then return fail(40, "deleted graph") end
        KelmGlobal.Exit(0)
    end
end
QEL.this(step)
)LUA");
	// An EXPECT and not an ASSERT, so the picture is still examined after a failed script and both
	// results are reported.
	EXPECT_EQ(code, 0) << ReadText(writable.Path() + "/log.txt");

	// Pillow prints the width, the height and the colour of the middle pixel, which is (16, 8) for
	// a picture of 32 x 16. Converting to RGB first gives exactly three colour numbers, whatever
	// format the PNG was saved in.
	const std::string out = CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
										  "print(im.size[0], im.size[1], *im.getpixel((im.size[0] // 2, im.size[1] // 2)))\" '" + writable.Path() + "/mini.png'");
	// The colours start at -1 so that a value that was never read cannot pass for a real 0.
	int w = 0, h = 0, r = -1, g = -1, b = -1;
	// CommandOutput returns just what the command printed to its standard output. If the picture
	// is missing or Python fails, that text is empty, sscanf does not reach five values and the
	// test stops here.
	ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %d", &w, &h, &r, &g, &b), 5) << out;
	EXPECT_EQ(w, 32);
	EXPECT_EQ(h, 16);
	// The graph draws nothing but its background "0 255 0", so the middle pixel must be pure
	// green.
	EXPECT_EQ(r, 0);
	EXPECT_EQ(g, 255);
	EXPECT_EQ(b, 0);
}

namespace
{
/** Runs a Lua game loop that does its checks in the first frame (exit code 0 when they pass). */
int RunWorldScript(const TempFolder& app, const TempFolder& writable, const std::string& body)
{
	// The body is pasted into the step function in front of Exit(0). A check that fails must
	// therefore use "return fail(...)": the return leaves the step before Exit(0) can replace the
	// failure code. The doubled backslash leaves \n for Lua to turn into a line break.
	return RunScene(app, writable, "local function fail(code, text) log('world check failed: ' .. tostring(text) .. '\\n'); KelmGlobal.Exit(code) end\n"
								   "local function step()\n" + body + "\nKelmGlobal.Exit(0)\nend\nQEL.this(step)\n");
}

std::string Sqlite(const std::string& db, const std::string& sql)
{
	// The statement stands inside double quotes for the shell, so SQL passed here must write its
	// texts in single quotes. The path is in single quotes and must contain none itself.
	std::string out = CommandOutput("/usr/bin/sqlite3 '" + db + "' \"" + sql + "\"");
	// The sqlite3 program ends its answer with a line break, which is removed so that callers can
	// compare with the plain value.
	while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
		out.pop_back();
	return out;
}
} // namespace

// The script first makes worlds without the sandbox and compares the returned paths, then turns
// SandboxMode on and expects an empty string for the refused names, sizes and counts. Python
// afterwards compares the files on disk byte for byte and looks for leftovers of refused calls.
// Both halves are needed: a call could return the right text and still write the wrong file, or
// refuse a name after creating its folder.
TEST(SceneScriptProgram, NewWorldsMatchTheirFormatsAndRefusedNamesCreateNothing)
{
	TempFolder app, writable, outside;
	// A real base world outside the writable folder. With it in place, the refusal of
	// "worlds/exfil" is due to where the base lies and not to a missing file.
	AppTest::WriteFile(outside.Path() + "/base/worldconfig.txt", "type = lattice\n");
	// 7 characters of "worlds/", 80 times 10 and a final "w" make a path of 808 characters. The
	// single folder names stay short, so the length of the whole path is what gets tested, in the
	// returned text as well as in the written files.
	const std::string deep = "worlds/" + [] { std::string s; for (int i = 0; i < 80; ++i) s += "abcdefghi/"; return s; }() + "w";
	// The calls in "made" build on one another, so their order matters: worlds/test must exist
	// before it serves as a base, and worlds/copy is made twice, so that the second call meets a
	// tile file already there. "worlds/shared" follows the call with nil, which creates
	// _emptyworld, because its tile then refers to _emptyworld/flat.raw. Failures give 10 + i for
	// the 11 worlds made and 30 + i for the 16 refusals. The second loop counts to 16 itself,
	// since ipairs would stop at a nil result and skip the rest.
	const int code = RunWorldScript(app, writable, R"LUA(
    local made = {
        {KelmWorld.NewEmptyWorld("worlds/test", 533.3333, 64), "worlds/test/worldconfig.txt"},
        {KelmWorld.NewEmptyWorld("worlds/one", 100, 1), "worlds/one/worldconfig.txt"},
        {KelmWorld.NewEmptyWorld("worlds/named/Named.worldconfig.txt", 1, 2), "worlds/named/named.worldconfig.txt"},
        {KelmWorld.NewEmptyWorld(")LUA" + deep + R"LUA(", 7.5, 3), ")LUA" + deep + R"LUA(/worldconfig.txt"},
        {KelmWorld.NewWorld("worlds/dflt", ""), "worlds/dflt/worldconfig.txt"},
        {KelmWorld.NewEmptyWorld("worlds/copy", 10, 2), "worlds/copy/worldconfig.txt"},
        {KelmWorld.NewWorld("worlds/copy", "worlds/test/worldconfig.txt"), "worlds/copy/worldconfig.txt"},
        {KelmWorld.NewWorld("worlds/fresh", "worlds/test/worldconfig.txt"), "worlds/fresh/worldconfig.txt"},
        {KelmWorld.NewWorld("worlds/nobase", "worlds/none/worldconfig.txt"), ""},
        {KelmWorld.NewEmptyWorld(nil, 533.3333, 64), "_emptyworld/worldconfig.txt"},
        {KelmWorld.NewEmptyWorld("worlds/shared", 10, 2), "worlds/shared/worldconfig.txt"},
    }
    for i, c in ipairs(made) do
        if c[1] ~= c[2] then return fail(10 + i, c[1]) end
    end
    KelmEngine.GetAttributeObject():SetField("SandboxMode", true)
    local refused = {
        KelmWorld.NewEmptyWorld("worlds/../../kelm_refused_up", 10, 2),
        KelmWorld.NewEmptyWorld(")LUA" + outside.Path() + R"LUA(/abs", 10, 2),
        KelmWorld.NewWorld(")LUA" + outside.Path() + R"LUA(/copy", "worlds/test/worldconfig.txt"),
        KelmWorld.NewEmptyWorld("worlds/line\nbreak", 10, 2),
        KelmWorld.NewEmptyWorld("worlds/zero\0byte", 10, 2),
        KelmWorld.NewWorld("worlds/tab\tname", ""),
        KelmWorld.NewEmptyWorld("", 10, 2),
        KelmWorld.NewWorld(nil, "worlds/test/worldconfig.txt"),
        KelmWorld.NewWorld("worlds/exfil", ")LUA" + outside.Path() + R"LUA(/base/worldconfig.txt"),
        -- a lattice of no tiles, or of tiles without a size, is no world
        KelmWorld.NewEmptyWorld("worlds/least", 1, -2147483648),
        KelmWorld.NewEmptyWorld("worlds/nocount", 10, 0),
        KelmWorld.NewEmptyWorld("worlds/minus", 10, -1),
        KelmWorld.NewEmptyWorld("worlds/nan", 0/0, 2),
        KelmWorld.NewEmptyWorld("worlds/inf", math.huge, 2),
        KelmWorld.NewEmptyWorld("worlds/zerosize", 0, 2),
        KelmWorld.NewEmptyWorld("worlds/negative", -1, 2),
    }
    -- the sandbox stays on: a script cannot turn it off
    for i = 1, 16 do
        if refused[i] ~= "" then return fail(30 + i, refused[i]) end
    end
)LUA");
	// Comparing files makes sense only if the script got through its list, so the test ends here
	// otherwise.
	ASSERT_EQ(code, 0) << ReadText(writable.Path() + "/log.txt");
	// This warning belongs to the second call for worlds/copy. Its configuration is replaced by
	// the one from worlds/test, but the flat.txt of the first call stays, which is why the Python
	// table expects size 10 in that tile beside a configuration of 533.3333.
	EXPECT_NE(ReadText(writable.Path() + "/log.txt").find("warning: unable to copy default terrain tile worlds/test/flat.txt file in KelmWorld.NewWorld()"), std::string::npos);
	// A refusal also has to say why, with the value it received: the count -1 from worlds/minus,
	// and math.huge from worlds/inf printed as "inf".
	for (const char* refusal : {"error: KelmWorld.NewEmptyWorld refused the tile count -1: it must be 1 or more\n", "error: KelmWorld.NewEmptyWorld refused the tile size inf: it must be a positive number\n"})
		EXPECT_NE(ReadText(writable.Path() + "/log.txt").find(refusal), std::string::npos) << refusal;

	// Python renders the formats and reads the height map.
	AppTest::WriteFile(app.Path() + "/check.py", R"PY(
import os, struct, sys
root, deep = sys.argv[1], sys.argv[2]
f32 = lambda v: struct.unpack('<f', struct.pack('<f', v))[0]
def world(size, count):
    return "-- Auto generated by KelmEngine \ntype = lattice\nTileSize = %f\n([0-%d],[0-%d]) = %%WORLD%%/flat.txt\n" % (f32(size), count - 1, count - 1)
def tile(heightmap, size):
    return ("-- auto gen by KelmEngine\nHeightmapfile = %s\nMainTextureFile = terrain/data/MainTexture.dds\n"
            "CommonTextureFile = terrain/data/CommonTexture.dds\nSize = %f\nElevScale = 1.0\nSwapvertical = 1\n"
            "HighResRadius = 30\nDetailThreshold = 50.000000\nMaxBlockSize = 64\nDetailTextureMatrixSize = 64\n"
            "NumOfDetailTextures = 0\n") % (heightmap, f32(size))
expected = {
    "worlds/test/worldconfig.txt": world(533.3333, 64),
    "worlds/test/flat.txt": tile("worlds/test/flat.raw", 533.3333),
    "worlds/one/worldconfig.txt": world(100, 1),
    "worlds/named/named.worldconfig.txt": world(1, 2),
    deep + "/worldconfig.txt": world(7.5, 3),
    deep + "/flat.txt": tile(deep + "/flat.raw", 7.5),
    "worlds/dflt/worldconfig.txt": world(533.3333, 64),
    "worlds/dflt/flat.txt": tile("worlds/dflt/flat.raw", 533.3333),
    "worlds/copy/worldconfig.txt": world(533.3333, 64),
    "worlds/copy/flat.txt": tile("worlds/copy/flat.raw", 10),
    "worlds/fresh/worldconfig.txt": world(533.3333, 64),
    "worlds/fresh/flat.txt": tile("worlds/test/flat.raw", 533.3333),
    "_emptyworld/worldconfig.txt": world(533.3333, 64),
    "_emptyworld/flat.txt": tile("_emptyworld/flat.raw", 533.3333),
    "worlds/shared/flat.txt": tile("_emptyworld/flat.raw", 10),
}
bad = [name for name, text in expected.items() if open(os.path.join(root, name), "rb").read() != text.encode()]
for raw in ("worlds/test/flat.raw", deep + "/flat.raw", "_emptyworld/flat.raw"):
    data = open(os.path.join(root, raw), "rb").read()
    if len(data) != 129 * 129 * 4 or any(struct.unpack("<%df" % (129 * 129), data)):
        bad.append(raw)
for absent in ("worlds/least", "worlds/nocount", "worlds/minus", "worlds/nan", "worlds/inf", "worlds/zerosize", "worlds/negative",
               "worlds/shared/flat.raw", "worlds/nobase", "worlds/exfil", "../kelm_refused_up", "worlds/line", "worlds/line\nbreak", "worlds/zero", "worlds/tab\tname"):
    if os.path.lexists(os.path.join(root, absent)):
        bad.append(absent)
print("bad: " + ", ".join(bad) if bad else "ok")
)PY");
	// Sizes pass through a 32-bit float before printing, so 533.3333 is expected as 533.333313,
	// and a count of 64 gives the ranges [0-63]. A flat height map is 129 x 129 floats, 66564
	// bytes, and must be zero throughout. A copied tile keeps the height map of its base, so
	// worlds/fresh still names worlds/test/flat.raw. If the Python script fails, it prints no "ok"
	// and the comparison fails too.
	EXPECT_EQ(CommandOutput("/usr/bin/python3 '" + app.Path() + "/check.py' '" + writable.Path() + "' '" + deep + "'"), "ok\n");
	// These two targets lie in the other temporary folder, which the Python check does not visit.
	EXPECT_FALSE(fs::exists(outside.Path() + "/abs"));
	EXPECT_FALSE(fs::exists(outside.Path() + "/copy"));
	// From worlds inside the writable folder, the two ".." steps lead to that folder's parent, so
	// a file made by the refused name would appear beside it.
	EXPECT_FALSE(fs::exists(fs::path(writable.Path()).parent_path() / "kelm_refused_up"));
}

// Kelm is started twice on one database, with the sqlite3 program reading and adding rows in
// between. This shows that values reach the file and are not just remembered by the running
// process. The second script also fills selection group 2 with a light and then a button. The
// light is item 0 and has an object, while item 1, the button, counts as an item but gives an
// invalid handle.
TEST(SceneScriptProgram, AttributeDatabaseAndSelectionGroupsThroughScripts)
{
	TempFolder app, writable;
	const std::string db = writable.Path() + "/attr/world.db";
	// SQLite creates a missing database file but not the folder it belongs in.
	fs::create_directories(writable.Path() + "/attr");
	// Values the script stores read back in the sqlite3 CLI as their texts.
	ASSERT_EQ(RunWorldScript(app, writable, R"LUA(
    KelmWorld.SetAttributeProvider(")LUA" + db + R"LUA(")
    local p = KelmWorld.GetAttributeProvider()
    if not p:IsValid() or p:GetTableName() ~= "" then return fail(10, "provider") end
    p:SetTableName("WorldAttributes")
    if p:GetTableName() ~= "WorldAttributes" then return fail(15, "table") end
    if not p:UpdateAttribute("n", 2) or not p:UpdateAttribute("flag", true) or not p:InsertAttribute("s", "text") then return fail(11, "writes") end
    if p:UpdateAttribute("t", {}) or p:InsertAttribute("t", nil) or p:DoesAttributeExists("t") then return fail(12, "other types store nothing") end
    if not p:ExecSQL("this is not sql at all") then return fail(13, "malformed ExecSQL") end
    if p:GetAttribute("n", 0) ~= 2 or p:GetNPCCount() ~= -1 then return fail(14, "read back") end
)LUA"), 0) << ReadText(writable.Path() + "/log.txt");
	// Must be the name the scripts pass to SetTableName, as the statements below go straight to
	// that table.
	const std::string table = "WorldAttributes";
	// Kelm has exited by now, so these reads see what was really stored. The values are kept as
	// text: the number 2 with six decimals, and the boolean as the word true.
	EXPECT_EQ(Sqlite(db, "select Value from " + table + " where Name='n'"), "2.000000");
	EXPECT_EQ(Sqlite(db, "select Value from " + table + " where Name='flag'"), "true");
	EXPECT_EQ(Sqlite(db, "select Value from " + table + " where Name='s'"), "text");
	// The rows share the type 0, so the differing results in the next script come from the default
	// passed to GetAttribute. With a boolean default 'nil' reads as false but '0' as true; with a
	// string default 'nil' stays the text "nil". 'abc' cannot become a number, so the default 7
	// comes back, while '3.25' gives 3.25. A table default is returned as the very same table,
	// which rawequal checks. "flag" is still there from the first run.
	Sqlite(db, "insert into " + table + "(Name, Type, Value, Desc, Schematics) values ('r_nil', 0, 'nil', '', ''), ('r_zero', 0, '0', '', ''), "
			   "('r_abc', 0, 'abc', '', ''), ('r_num', 0, '3.25', '', '')");

	// Rows the CLI inserted come back by the default's type; GUI controls join groups but are no objects.
	ASSERT_EQ(RunWorldScript(app, writable, R"LUA(
    KelmWorld.SetAttributeProvider(")LUA" + db + R"LUA(")
    local p = KelmWorld.GetAttributeProvider()
    p:SetTableName("WorldAttributes")
    local t = {}
    local cases = {
        {"r_nil", true, false}, {"r_zero", true, true}, {"r_nil", "x", "nil"}, {"r_abc", 7, 7},
        {"r_num", 0, 3.25}, {"r_abc", "d", "abc"}, {"missing", 5, 5}, {"r_num", t, t}, {"flag", false, true},
    }
    for i, c in ipairs(cases) do
        local got = p:GetAttribute(c[1], c[2])
        if not rawequal(got, c[3]) then return fail(10 + i, c[1] .. " gave " .. tostring(got)) end
    end
    if not p:DeleteAttribute("r_abc") or p:DoesAttributeExists("r_abc") then return fail(20, "delete") end

    local button = KelmUI.CreateUIObject("button", "sel_button", "_lt", 0, 0, 10, 10)
    button:AttachToRoot()
    local light = KelmScene.CreateObject("CLightObject", "sel_light", 0, 0, 0)
    KelmScene.Attach(light)
    KelmSelection.SetMaxItemNumberInGroup(2, 5)
    KelmSelection.AddObject(light, 2)
    if not KelmSelection.AddUIObject("sel_button", 2) or KelmSelection.AddUIObject("no_such_control", 2) then return fail(30, "AddUIObject") end
    if KelmSelection.GetItemNumInGroup(2) ~= 2 or KelmSelection.GetMaxItemNumberInGroup(2) ~= 5 then return fail(31, "count") end
    if KelmSelection.GetObject(2, 0):GetName() ~= "sel_light" then return fail(32, "object") end
    if KelmSelection.GetObject(2, 1):IsValid() or KelmSelection.GetObject(2, 2):IsValid() or KelmSelection.GetObject(9, 0):IsValid() then return fail(33, "control or no item") end
    if not KelmSelection.RemoveUIObject("sel_button") or KelmSelection.RemoveUIObject("no_such_control") then return fail(34, "RemoveUIObject") end
    KelmSelection.RemoveObject(light)
    if KelmSelection.GetItemNumInGroup(2) ~= 0 then return fail(35, "removed") end
)LUA"), 0) << ReadText(writable.Path() + "/log.txt");
	// The script has already seen the row disappear; the count taken from outside shows that the
	// deletion reached the file.
	EXPECT_EQ(Sqlite(db, "select count(*) from " + table + " where Name='r_abc'"), "0");
}

// Frame 1 holds nearly the whole test: moves, walk and run mode, controllers, the post-processing
// graph and skies take effect within the step that sets them. Deleting the character is different.
// Frame 4 deletes it and frame 7 looks at the handles, because the scene releases deleted objects
// only after the frame. The last calls through the dead handles must do nothing and raise no
// error, or the script would not reach Exit(0).
TEST(SceneScriptProgram, ScriptDrivesARealCharacterSkiesAndThePostProcessingGraph)
{
	TempFolder app, writable;
	// MoveTo takes an offset: from (50, 0, 50), the step (1, 0, 2) ends at x = 51 and z = 52, and
	// MoveAndTurn with -1 brings x back to 50 with a facing of 1.25. The character is not
	// sentient, so it arrives at once and the position can be read on the next line. "follow" is
	// switched on by a target's name and off by "false". For skies, DeleteSkyBox(nil) leaves sky_a
	// in place, while an empty name releases the ones that remain.
	const int code = RunScene(app, writable, R"LUA(
frames = frames or 0
local function fail(code, text) log("character check failed: " .. text .. "\n"); KelmGlobal.Exit(code) end
local function near(a, b) return math.abs(a - b) < 1e-4 end
local function step()
    frames = frames + 1
    if frames == 1 then
        KelmScene.EnableScene(true)
        hero = KelmScene.CreateCharacter("g_hero", "", "", true, 0.35, 0, 1)
        KelmScene.Attach(hero)
        hero:SetPosition(50, 0, 50)
        c = hero:ToCharacter()
        if not c:IsValid() or not hero:IsCharacter() then return fail(10, "the character") end
        -- moves of a character that is not sentient end at once
        c:MoveTo(1, 0, 2)
        local x, y, z = hero:GetPosition()
        if x ~= 51 or z ~= 52 then return fail(11, string.format("moved to %f %f", x, z)) end
        c:MoveAndTurn(-1, 0, 0, 1.25)
        x, y, z = hero:GetPosition()
        if x ~= 50 or not near(hero:GetFacing(), 1.25) or not near(hero:GetField("facing", 0), 1.25) then return fail(12, "turned") end
        -- actions reach the state manager
        c:AddAction(26, "_toggletowalk")
        if not c:WalkingOrRunning() then return fail(13, "walk mode") end
        c:AddAction(26, 1)
        if c:WalkingOrRunning() then return fail(14, "run mode") end
        c:Stop()
        -- the NPC module and its controllers
        if c:IsAIControllerEnabled("face") then return fail(15, "no module yet") end
        c:AssignAIController("face", "true")
        c:AssignAIController("follow", "g_other")
        if not c:IsAIControllerEnabled("face") or not c:IsAIControllerEnabled("follow") then return fail(16, "controllers on") end
        face = c:GetFaceTrackingController()
        if not face:IsValid() then return fail(17, "face controller") end
        face:FaceTarget(0, 1, 0, 1)
        c:AssignAIController("follow", "false")
        if c:IsAIControllerEnabled("follow") then return fail(18, "following off") end
        -- the hidden post-processing graph
        local ps = KelmScene.GetPostProcessingScene()
        if not ps:IsValid() or ps:GetName() ~= "_ps" or ps:IsVisible() then return fail(20, "post-processing graph") end
        KelmScene.EnablePostProcessing(true, "postprocess()")
        if not KelmScene.IsPostProcessingEnabled() then return fail(21, "post-processing switch") end
        -- skies deleted by name
        if KelmScene.CreateSkyBox("sky_none", "", 1, 1, 1, 0) or KelmScene.GetAttributeObjectSky():IsValid() then return fail(24, "a sky without a mesh") end
        KelmAsset.LoadStaticMesh("sky_mesh", "model/unitbox.x")
        if not KelmScene.CreateSkyBox("sky_a", "sky_mesh", 1, 1, 1, 0) then return fail(25, "sky_a") end
        KelmScene.CreateSkyBox("sky_b", "sky_mesh", 1, 1, 1, 0)
        KelmScene.DeleteSkyBox("sky_b"); KelmScene.DeleteSkyBox(nil)
        if not KelmScene.GetAttributeObjectSky():IsValid() then return fail(22, "sky_a stays") end
        KelmScene.DeleteSkyBox("")
        if KelmScene.GetAttributeObjectSky():IsValid() then return fail(23, "every sky released") end
    elseif frames == 4 then
        hero:AddEvent("stop", 0, true)
        KelmScene.Delete(hero)
    elseif frames == 7 then
        -- the scene releases deleted objects after the frame
        if c:IsValid() or face:IsValid() then return fail(30, "handles of the deleted character") end
        face:FaceTarget(1, 1, 1, 1); c:MoveTo(1, 1, 1)
        KelmGlobal.Exit(0)
    end
end
QEL.this(step)
)LUA");
	// The log holds the text given to fail, which names the check and, for the move, the position
	// reached.
	EXPECT_EQ(code, 0) << ReadText(writable.Path() + "/log.txt");
}

// Water and ocean are two views of one state, so the script writes through one and reads through
// the other: SetGlobalWater(true, 2.5) shows up in the ocean's fields, and setting the WaterLevel
// field to 4 changes GetGlobalWaterLevel. Some fields do not take what they are given:
// RenderTechnique still reads 3 after 7 was set. Frame 20 returns to the clock, which must have
// moved on by itself since frame 1.
TEST(SceneScriptProgram, WaterTimeOfDayOceanFieldsAndMissilesThroughKelmScene)
{
	TempFolder app, writable;
	// The clock in numbers: a day length of 10 is 10 minutes, or 600 seconds, and the standard
	// time is (t - 300) / 300. So 300 seconds gives 0, a standard time of 0.5 is 450 seconds, and
	// advancing by 30 gives 480 seconds, or 0.6. AdvanceTimeOfDay returns the new time, which must
	// agree with GetTimeOfDay. The value kept in "started" is read after these changes, so the
	// comparison in frame 20 measures the simulation and not the script's own settings.
	const int code = RunScene(app, writable, R"LUA(
frames = frames or 0
local function fail(code, text) log("effects check failed: " .. text .. "\n"); KelmGlobal.Exit(code) end
local function near(a, b) return math.abs(a - b) < 1e-3 end
local function step()
    frames = frames + 1
    if frames == 1 then
        KelmScene.EnableScene(true)
        -- the global water
        if KelmScene.IsGlobalWaterEnabled() then return fail(10, "water on at start") end
        KelmScene.SetGlobalWater(true, 2.5)
        if not KelmScene.IsGlobalWaterEnabled() or KelmScene.GetGlobalWaterLevel() ~= 2.5 then return fail(11, "set water") end
        KelmScene.AddWaterRipple(1, 2.5, 1)
        KelmScene.UpdateOcean()
        -- the ocean's fields
        local ocean = KelmScene.GetAttributeObjectOcean()
        if not ocean:IsValid() then return fail(12, "ocean object") end
        if ocean:GetField("DrawOcean", false) ~= true or ocean:GetField("WaterLevel", 0) ~= 2.5 then return fail(13, "ocean reads the water") end
        ocean:SetField("WaterLevel", 4)
        if KelmScene.GetGlobalWaterLevel() ~= 4 then return fail(14, "water level field") end
        local c = ocean:GetField("OceanColor", {0, 0, 0})
        if not (near(c[1], 0.2) and near(c[2], 0.3) and near(c[3], 0.3)) then return fail(15, "ocean colour") end
        ocean:SetField("OceanColor", {0.5, 0.25, 1})
        c = ocean:GetField("OceanColor", {0, 0, 0})
        if not (near(c[1], 0.5) and near(c[2], 0.25) and near(c[3], 1)) then return fail(16, "set ocean colour") end
        if ocean:GetField("UnderWater", true) ~= false then return fail(17, "under water") end
        if ocean:GetField("WindSpeed", 0) ~= 32 or ocean:GetField("WindDirection", 1) ~= 0 then return fail(18, "wind") end
        ocean:SetField("RenderTechnique", 7)
        if ocean:GetField("RenderTechnique", 0) ~= 3 then return fail(19, "technique is fixed") end
        ocean:SetField("EnableMeshReflection", true)
        if ocean:GetField("EnableMeshReflection", false) ~= true or ocean:GetField("EnableTerrainReflection", true) ~= false then return fail(20, "reflections") end
        if ocean:GetField("IsAnimateFFT", false) ~= true then return fail(21, "animate FFT") end
        ocean:CallField("CleanupTerrainCache")
        ocean:SetField("DrawOcean", false)
        if KelmScene.IsGlobalWaterEnabled() then return fail(22, "water off by field") end
        -- the time of day
        KelmScene.SetDayLength(10)
        if not near(KelmScene.GetDayLength(), 10) then return fail(30, "day length") end
        KelmScene.SetTimeOfDay(300)
        if not near(KelmScene.GetTimeOfDay(), 300) or not near(KelmScene.GetTimeOfDaySTD(), 0) then return fail(31, "time of day") end
        KelmScene.SetTimeOfDaySTD(0.5)
        if not near(KelmScene.GetTimeOfDaySTD(), 0.5) then return fail(32, "standard time " .. KelmScene.GetTimeOfDaySTD()) end
        local advanced = KelmScene.AdvanceTimeOfDay(30)
        if not near(advanced, KelmScene.GetTimeOfDay()) or not near(KelmScene.GetTimeOfDaySTD(), 0.6) then return fail(33, "advanced") end
        KelmScene.SetMaximumAngle(1.2)
        started = KelmScene.GetTimeOfDay()
        -- missiles of a model file and of a built-in model number
        KelmScene.FireMissile("model/unitbox.x", 10, 0, 0, 0, 0, 0, 3)
        KelmScene.FireMissile(2, 10, 0, 0, 0, 0, 0, 3)
    elseif frames == 20 then
        -- simulation steps moved the sun's clock on
        if not (KelmScene.GetTimeOfDay() > started) then return fail(40, "time stood still at " .. KelmScene.GetTimeOfDay()) end
        KelmGlobal.Exit(0)
    end
end
QEL.this(step)
)LUA");
	// Read once, so that the failure message and the search below look at the same text.
	const std::string log = ReadText(writable.Path() + "/log.txt");
	// Must come before the search: a script that stopped early fired no missile, and the missing
	// error line would then prove nothing.
	ASSERT_EQ(code, 0) << log;
	// both found a model to fly
	EXPECT_EQ(log.find("failed creating missile object."), std::string::npos) << log;
}

// A managed loader found by its kind, a mini scene graph's sky and sun as attribute objects, a
// character made not global found by a sphere query, and an effect cast at a named object
// flying from the caster as a missile of the scene's pool (row 13 of its second column).
TEST(SceneScriptProgram, LoadersGraphSkiesLocalCharactersAndCastEffects)
{
	// The temporary folders must outlive the log text read below, which is why they are declared
	// at the top of the test.
	TempFolder app, writable;
	// The walker at x = 200 is tested before the caster and the target exist, and the sphere of
	// radius 2 holds nobody else, so exactly one biped must be found. For the missile, the pool's
	// child count is taken before the cast. Indices start at 0, so that count is also the index of
	// the new child. The missile must start at the caster's view centre and by frame 6 lie between
	// x = 300.5 and 330: it has left the caster at 300 and not yet passed the target.
	const int code = RunScene(app, writable, R"LUA(
frames = frames or 0
local function fail(code, text) log("scene check failed: " .. tostring(text) .. "\n"); KelmGlobal.Exit(code) end
local function step()
    frames = frames + 1
    if frames == 1 then
        KelmScene.EnableScene(true)
        asset = KelmAsset.LoadStaticMesh("", "model/unitbox.x")
    elseif frames == 3 then
        local loader = KelmScene.CreateManagedLoader("props")
        if not KelmScene.GetObject("<managed_loader>props"):equals(loader) then return fail(10, "managed loader") end
        if KelmScene.GetObject("<managed_loader>none"):IsValid() then return fail(11, "no such loader") end
        local graph = KelmScene.GetMiniSceneGraph("preview")
        if graph:GetAttributeObject("sky"):IsValid() then return fail(20, "a sky before there is one") end
        if graph:GetAttributeObject("sun"):GetField("ClassName", "") ~= "CSunLight" then return fail(21, "sun") end
        if not graph:CreateSkyBox("dome", asset, 10, 10, 10, 0) then return fail(22, "sky box") end
        if graph:GetAttributeObject("sky"):GetField("ClassName", "") ~= "CSkyMesh" then return fail(23, "sky") end
        KelmScene.DeleteMiniSceneGraph("preview")
        local walker = KelmScene.CreateCharacter("walker", "", "", false, 0.5, 0, 1)
        walker:SetPosition(200, 0, 200)
        KelmScene.Attach(walker)
        local near = {}
        if KelmScene.GetObjectsBySphere(near, 200, 0, 200, 2, "biped") ~= 1 or not near[1]:equals(walker) or walker:IsGlobal() then return fail(30, "a character made not global") end
        caster = KelmScene.CreateCharacter("g_caster", "", "", true, 0.5, 0, 1)
        caster:SetPosition(300, 0, 300)
        KelmScene.Attach(caster)
        local target = KelmScene.CreateCharacter("g_target", "", "", true, 0.5, 0, 1)
        target:SetPosition(330, 0, 300)
        KelmScene.Attach(target)
        pool = KelmScene.GetAttributeObject():GetChildAt(13, 1)
        local before = pool:GetChildCount()
        caster:ToCharacter():CastEffect(0, "g_target")
        if pool:GetChildCount() ~= before + 1 then return fail(40, "missiles " .. before .. " then " .. pool:GetChildCount()) end
        missile = pool:GetChildAt(before)
        local p = missile:GetField("position", {0, 0, 0})
        local x, y, z = caster:GetViewCenter()
        if math.abs(p[1] - x) > 1e-3 or math.abs(p[2] - y) > 1e-3 or math.abs(p[3] - z) > 1e-3 then return fail(41, "the missile starts at the caster") end
    elseif frames == 6 then
        local p = missile:GetField("position", {0, 0, 0})
        if not (p[1] > 300.5 and p[1] < 330) then return fail(42, "the missile flies toward its target: " .. p[1]) end
        KelmGlobal.Exit(0)
    end
end
QEL.this(step)
)LUA");
	const std::string log = ReadText(writable.Path() + "/log.txt");
	// Ends the test first if a check failed, since the log says nothing about the missile when the
	// cast was never reached.
	ASSERT_EQ(code, 0) << log;
	EXPECT_EQ(log.find("failed creating missile object."), std::string::npos) << log;
}

// A character on a floor of blocks turned to a facing reads it back and, fed "walk forward"
// in that direction, keeps the facing and walks along (cos facing, -sin facing) on x and z: 0
// along +x, pi / 2 along -z, 2.5 between -x and -z.
TEST(SceneScriptProgram, ACharacterWalksForwardAlongItsFacing)
{
	// Starts with an empty writable folder, so the block world "worlds/walk/" holds nothing from
	// an earlier run and the floor is just what the script lays down.
	TempFolder app, writable;
	// Frame 1 enters the block world and asks for the region; frame 5 lays the floor and reads a
	// block back, as writing needs the loaded region. Blocks at y = 5 end at 6 block heights, so
	// floorTop is 6 * 1.0416666, about 6.25, and 100.5 puts the start in the middle of a block.
	// From there the three facings run in turn, with Stop and a return to the start first. Setting
	// "walk" to nil starts the next case. The last digit of a failure code is the case: 42 is the
	// second facing walking the wrong way.
	const int code = RunScene(app, writable, R"LUA(
frames = frames or 0
local bs = 1.0416666
local floorTop = 6 * bs
local startX, startZ = 100.5 * bs, 100.5 * bs
local facings = {0, math.pi / 2, 2.5}
local function fail(code, text) log("walk check failed: " .. text .. "\n"); KelmGlobal.Exit(code) end
-- the difference of two angles, in -pi..pi
local function turn(a, b) return math.atan2(math.sin(a - b), math.cos(a - b)) end
local function step()
    frames = frames + 1
    if frames == 1 then
        KelmScene.EnableScene(true)
        local w = KelmBlockWorld.GetWorld(nil)
        KelmBlockWorld.SetBlockWorldYOffset(w, 0)
        KelmBlockWorld.EnterWorld(w, "worlds/walk/")
        KelmBlockWorld.LoadRegion(w, 100, 5, 100)
        if not KelmBlockWorld.RegisterBlockTemplate(w, 100, {attFlag = 0x45}) then return fail(10, "template") end
        walker = KelmScene.CreateCharacter("g_walker", "", "", true, 0.35, 0, 1)
        walker:SetPosition(startX, floorTop, startZ)
        walker:SetAlwaysSentient(true)
        KelmScene.Attach(walker)
        -- the camera's object is moved each frame
        KelmCamera.FollowObject(walker)
        c = walker:ToCharacter()
        if not c:IsValid() then return fail(11, "the character") end
    elseif frames == 5 then
        -- the region has loaded: a floor 21 blocks wide around the start
        local w = KelmBlockWorld.GetWorld(nil)
        for x = 90, 110 do
            for z = 90, 110 do
                KelmBlockWorld.SetBlockId(w, x, 5, z, 100)
            end
        end
        if KelmBlockWorld.GetBlockId(w, 100, 5, 100) ~= 100 then return fail(12, "floor not written") end
    elseif frames > 5 then
        if walk == nil then
            local case = (done or 0) + 1
            if case > #facings then return KelmGlobal.Exit(0) end
            local f = facings[case]
            c:Stop()
            walker:SetPosition(startX, floorTop, startZ)
            walker:SetFacing(f)
            if math.abs(turn(walker:GetFacing(), f)) > 1e-4 then return fail(20 + case, string.format("facing %g read back as %g", f, walker:GetFacing())) end
            walk = {case = case, facing = f, frames = 0}
        end
        -- walks forward until it is half a block away from the start
        local x, y, z = walker:GetPosition()
        local dx, dz = x - startX, z - startZ
        local moved = math.sqrt(dx * dx + dz * dz)
        if moved < 0.5 * bs then
            walk.frames = walk.frames + 1
            if walk.frames > 200 then return fail(30 + walk.case, string.format("facing %g: moved %g in %d frames", walk.facing, moved, walk.frames)) end
            -- walk forward, its direction the facing it keeps
            c:AddAction(6, walk.facing)
            return
        end
        local f = walk.facing
        log(string.format("walked at facing %g: %g %g %g in %d frames, facing %g\n", f, dx, y - floorTop, dz, walk.frames, walker:GetFacing()))
        -- within 0.3 radians of (cos f, -sin f)
        local along = (dx * math.cos(f) - dz * math.sin(f)) / moved
        if along < math.cos(0.3) then return fail(40 + walk.case, string.format("facing %g walked along %g %g", f, dx / moved, dz / moved)) end
        if math.abs(turn(walker:GetFacing(), f)) > 0.05 then return fail(50 + walk.case, string.format("facing %g turned to %g", f, walker:GetFacing())) end
        if math.abs(y - floorTop) > 0.3 then return fail(60 + walk.case, string.format("facing %g: off the floor at %g", f, y - floorTop)) end
        done, walk = walk.case, nil
    end
end
QEL.this(step)
)LUA");
	// Direction is checked as a cosine: at pi / 2, a walk of dx = 0 and dz = -0.52 gives along =
	// 1, and anything below cos(0.3), about 0.955, fails. Angles are compared through turn, which
	// wraps the difference: 3.1 and -3.1 are 0.08 apart, not 6.2. A case is judged once the
	// character is half a block, about 0.52, from the start, and fails if that takes more than 200
	// frames, so a character that never moves cannot keep the loop going. The log lists the
	// distances walked for the cases that got that far.
	EXPECT_EQ(code, 0) << ReadText(writable.Path() + "/log.txt");
}
