// Starts kelm in server mode with a game loop that reads and writes the root
// scene's fields through the engine's attribute tree, as scripts meet them.
#include "tests/KelmChildProcess.h"
#include "tests/app/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	// Owns a new temporary directory from construction to destruction, so two tests never share
	// files. The directory also goes away when an ASSERT ends a test early.
	class SceneProgramFolder
	{
	public:
		SceneProgramFolder()
		{
			// mkdtemp overwrites the six X's in place, so it needs a writable buffer rather than a
			// literal. It returns a pointer into tmpl, and the assignment copies the finished name
			// before tmpl goes out of scope.
			std::string tmpl = (fs::temp_directory_path() / "kelm_scene_XXXXXX").string();
			m_path = ::mkdtemp(tmpl.data());
		}
		~SceneProgramFolder()
		{
			// The overload that takes an error code reports a failed removal there instead of
			// throwing. An exception leaving a destructor would end the whole test program.
			std::error_code ec;
			fs::remove_all(m_path, ec);
		}
		const std::string& Path() const { return m_path; }

	private:
		std::string m_path;
	};

	/** Runs kelm in server mode on a game loop that defines check() and exits with its result. */
	int RunCheckInKelm(const std::string& checkFunction)
	{
		// One folder holds what the engine reads and the other takes what it writes. Both live
		// until the return expression is done, so neither is removed while the child still runs.
		SceneProgramFolder app, writable;
		AppTest::WriteFile(app.Path() + "/config/bootstrapper.xml",
			"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		// The check text comes first in the same Lua chunk, so its local function is visible to
		// the loop's closure. It must end in a line break, because QEL.this is appended directly
		// to it.
		AppTest::WriteFile(app.Path() + "/script/main_loop.lua",
			checkFunction + "QEL.this(function()\n    KelmGlobal.Exit(check())\nend)\n");
		// The child's exit code carries the verdict back: 0 means that every check passed, and
		// another number names the check that stopped the script.
		return KelmTest::RunToExit(KELM_PROGRAM, app.Path(), {"servermode=true", "writablepath=" + writable.Path()});
	}
}

TEST(SceneProgram, ScriptsReachTheRootSceneFields)
{
	// Every default given to GetField differs from the expected answer, so a read that merely
	// hands the default back fails. Some writes have effects elsewhere or none: a caster limit of
	// 0 turns SetShadow off and raising it to 5 does not turn it on again, PasueScene is read back
	// through PauseScene, and MaxLightsNum still reads 0 after 3 is written. Colours may be off by
	// one 8-bit step: 0.25 held as 64/255 is 0.251 and passes.
	EXPECT_EQ(0, RunCheckInKelm(R"LUA(
local function check()
    local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
    if not scene:IsValid() then return 10 end
    if scene:GetField("FogEnd", 0) ~= 100 then return 11 end
    scene:SetField("FogDensity", 0.5)
    if math.abs(scene:GetField("FogDensity", 0) - 0.5) > 1e-6 then return 12 end
    scene:SetField("EnableScene", true)
    if scene:GetField("EnableScene", false) ~= true then return 13 end
    scene:SetField("MaxNumShadowCaster", 0)
    if scene:GetField("SetShadow", true) ~= false then return 14 end
    if not scene:GetChild("SceneState"):IsValid() then return 15 end
    scene:SetField("PasueScene", true)
    if scene:GetField("PauseScene", false) ~= true then return 16 end
    scene:SetField("MaxNumShadowCaster", 5)
    if scene:GetField("SetShadow", true) ~= false then return 17 end
    scene:SetField("MaxLightsNum", 3)
    scene:SetField("FullScreenGlow", true)
    if scene:GetField("MaxLightsNum", -1) ~= 0 or scene:GetField("FullScreenGlow", true) ~= false then return 18 end
    local glow = scene:GetField("Glowness", {1, 1, 1, 1})
    if glow[1] ~= 0 or glow[4] ~= 0 then return 19 end
    scene:SetField("BackgroundColor", {0.5, 0.25, 1})
    local bg = scene:GetField("BackgroundColor", {0, 0, 0})
    if math.abs(bg[1] - 0.5) > 1 / 255 or math.abs(bg[2] - 0.25) > 1 / 255 or bg[3] ~= 1 then return 20 end
    if scene:GetField("AllMiniSceneGraphNames", "x") ~= "" then return 21 end
    if scene:GetField("OnClickDistance", 0) ~= 50 or scene:GetField("MaxCharTriangles", 0) ~= 50000 then return 22 end
    scene:SetField("BlockInput", true)
    if scene:GetField("BlockInput", false) ~= true then return 23 end
    local selection = KelmEngine.GetAttributeObject():GetChild("SelectionManager")
    if not selection:IsValid() then return 24 end
    return 0
end
)LUA"));
}

TEST(SceneProgram, ScriptsReachTheViewports)
{
	// A viewport is reached by index or by name, and both ways must lead to the same object:
	// zorder 7 is written through index 1 and read through the child "scene". A widthPerDegree of
	// 0 is not kept but reads back as 4, and index 10 gives an invalid handle. Deleting "GUI"
	// closes the gap in the list, so "scene" moves from index 1 to index 0.
	EXPECT_EQ(0, RunCheckInKelm(R"LUA(
local function check()
    local manager = KelmEngine.GetAttributeObject():GetChild("ViewportManager")
    if not manager:IsValid() then return 10 end
    if manager:GetField("layout", -1) ~= 0 then return 11 end
    if manager:GetField("viewPortCount", 0) ~= 2 then return 12 end
    local scene = KelmEngine.GetViewportAttributeObject(1)
    if scene:GetField("name", "") ~= "scene" then return 13 end
    if scene:GetField("PipelineOrder", 0) ~= -1 then return 14 end
    scene:SetField("zorder", 7)
    if manager:GetChild("scene"):GetField("zorder", 0) ~= 7 then return 15 end
    manager:SetField("widthPerDegree", 0)
    if manager:GetField("widthPerDegree", 0) ~= 4 then return 16 end
    if KelmEngine.GetViewportAttributeObject(10):IsValid() then return 17 end
    manager:SetField("DeleteViewportByName", "GUI")
    if KelmEngine.GetViewportAttributeObject(0):GetField("name", "") ~= "scene" then return 18 end
    return 0
end
)LUA"));
}

TEST(SceneProgram, ScriptsReachTheCurrentCameraAndKeyMap)
{
	// Key slot 2 keeps its value, while a write to slot 12 is dropped without an error and reads
	// back as 0. The eye position is set through the attribute object and read through
	// GetPosition, so both must work on the same camera. Whole numbers are used because they
	// compare exactly.
	EXPECT_EQ(0, RunCheckInKelm(R"LUA(
local function check()
    if type(KelmCamera) ~= "table" or type(KelmScene.RegisterEvent) ~= "function" then return 10 end
    KelmCamera.SetKeyMap(2, 200)
    if KelmCamera.GetKeyMap(2) ~= 200 then return 11 end
    KelmCamera.SetKeyMap(12, 5)
    if KelmCamera.GetKeyMap(12) ~= 0 then return 12 end
    local camera = KelmCamera.GetAttributeObject()
    if not camera:IsValid() then return 13 end
    camera:SetField("Eye position", {1, 2, 3})
    local x, y, z = KelmCamera.GetPosition()
    if x ~= 1 or y ~= 2 or z ~= 3 then return 14 end
    return 0
end
)LUA"));
}

namespace
{
	/** Runs a shell command and returns what it printed. */
	std::string CommandOutput(const std::string& command)
	{
		std::string out;
		// Only standard output is collected. If the command prints nothing there, or the pipe
		// cannot be opened, the result is an empty string, which callers notice when they fail to
		// parse their numbers.
		if (FILE* pipe = ::popen(command.c_str(), "r"))
		{
			char buffer[256];
			// fgets hands over at most 255 characters at a time, so a longer line arrives in
			// pieces that are joined here.
			while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
				out += buffer;
			::pclose(pipe);
		}
		return out;
	}
}

TEST(SceneProgram, ViewportRenderTargetSavesTheSceneInTheFogColour)
{
	// This test sets up its folders itself instead of calling RunCheckInKelm, because it needs a
	// run that draws and has to read the writable folder after the child has ended.
	SceneProgramFolder app, writable;
	AppTest::WriteFile(app.Path() + "/config/bootstrapper.xml",
		"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	// Frame 1 points the scene viewport at a render target; a later frame saves what was drawn into it.
	AppTest::WriteFile(app.Path() + "/script/main_loop.lua", R"LUA(
frames = frames or 0
local function activate()
    frames = frames + 1
    local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
    local viewport = KelmEngine.GetViewportAttributeObject(1)
    if frames == 1 then
        scene:SetField("FogDensity", 0.5)
        viewport:SetField("RenderTargetName", "rt_view")
    elseif frames == 5 then
        local target = scene:GetChild("CRenderTarget"):GetChild("rt_view")
        if not target:IsValid() then KelmGlobal.Exit(10) return end
        local size = target:GetField("RenderTargetSize", {0, 0})
        log(string.format("target size: %d %d\n", size[1], size[2]))
        target:SetField("SaveToFile", "rt_view.png")
        KelmGlobal.Exit(0)
    end
end
QEL.this(activate)
)LUA");
	// Without servermode the engine renders, and SDL's offscreen driver lets it do so with no
	// display. The script's exit code 10 means that the render target was not found. The assertion
	// is fatal because the log and the picture read below come from this run.
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, app.Path(), {"writablepath=" + writable.Path()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));

	// The script's log() output ends up in log.txt in the writable folder, which is how the target
	// size gets back to the test; an exit code could not carry two numbers.
	std::ifstream in(writable.Path() + "/log.txt", std::ios::binary);
	std::ostringstream log;
	log << in.rdbuf();
	int width = 0;
	int height = 0;
	// The position must be checked before it is used as an offset below, since npos added to the
	// pointer would lead outside the text.
	const size_t at = log.str().find("target size: ");
	ASSERT_NE(at, std::string::npos) << log.str();
	// log.str() returns a temporary string, so its pointer is used up within this one expression
	// and not stored.
	ASSERT_EQ(std::sscanf(log.str().c_str() + at, "target size: %d %d", &width, &height), 2);
	// The script falls back to a size of 0, 0 when the field cannot be read, and this stops such a
	// run from counting as a real size.
	ASSERT_GT(width, 0);
	// the target's texture carries the viewport's target name
	EXPECT_NE(log.str().find("CRenderTarget: rt_view render target renewed (" + std::to_string(width) + " " + std::to_string(height) + ")"), std::string::npos)
		<< log.str();

	// Debian's own python3 reads the file with Pillow: size and the centre pixel.
	const std::string png = writable.Path() + "/rt_view.png";
	// The Python text stands in double quotes for the shell and so uses single quotes inside; the
	// path arrives as argv[1]. Converting to RGB gives three channels whatever the file holds, so
	// exactly five numbers are printed: width, height, red, green and blue.
	const std::string out = CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
										  "print(im.size[0], im.size[1], *im.getpixel((im.size[0] // 2, im.size[1] // 2)))\" '" + png + "'");
	int pw = 0, ph = 0, r = -1, g = -1, b = -1;
	// If Python fails, its message goes to standard error and out stays empty, so sscanf does not
	// return 5 and the test stops before comparing the starting values.
	ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %d", &pw, &ph, &r, &g, &b), 5) << out;
	EXPECT_EQ(pw, width);
	EXPECT_EQ(ph, height);
	// The scene's fog colour 0, 191, 255 at density 0.5.
	EXPECT_NEAR(r, 0, 1);
	// Green is 191 * 0.5 = 95.5, which an 8-bit channel can only hold as 95 or 96; the tolerance
	// of 1 accepts both.
	EXPECT_NEAR(g, 95.5, 1);
	// Blue is 255 * 0.5 = 127.5, so 127 and 128 both pass.
	EXPECT_NEAR(b, 127.5, 1);
}

TEST(SceneProgram, ScriptDrawsAMiniSceneGraphIntoItsTexture)
{
	// The script's order matters: the size and colour are set before Draw, the picture is saved
	// after Draw, and the graph is deleted last, because a deleted graph has nothing left to save.
	// Each listed name ends in a comma, so one graph reads "preview," and none reads as an empty
	// string.
	SceneProgramFolder app, writable;
	AppTest::WriteFile(app.Path() + "/config/bootstrapper.xml",
		"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	// The graph is made, reached through the scene's "miniSceneGraphs" row, drawn on demand,
	// saved, and deleted; its handle then reads invalid.
	AppTest::WriteFile(app.Path() + "/script/main_loop.lua", R"LUA(
frames = frames or 0
local function check()
    local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
    local graph = KelmScene.GetMiniSceneGraph("preview")
    if not graph:IsValid() or graph:GetName() ~= "preview" then return 10 end
    if scene:GetField("AllMiniSceneGraphNames", "") ~= "preview," then return 11 end
    local row = scene:GetChildAt(8, 1)
    if row:GetChildCount(0) ~= 1 or row:GetChildAt(0, 0):GetField("RenderPipelineOrder", 0) ~= 1 then return 12 end
    local fields = graph:GetAttributeObject()
    fields:SetField("RenderTargetSize", {40, 20})
    fields:SetField("BackgroundColor", {1, 0.5, 0})
    graph:CameraSetEyePosByAngle(0, 0.5, 8)
    local rotY, lift, dist = graph:CameraGetEyePosByAngle()
    if math.abs(lift - 0.5) > 1e-6 or math.abs(dist - 8) > 1e-6 then return 13 end
    graph:EnableCamera(true)
    if not graph:IsCameraEnabled() then return 14 end
    graph:Draw(0)
    fields:SetField("SaveToFile", "mini.png")
    if KelmScene.DeleteMiniSceneGraph("preview") ~= 1 or graph:IsValid() then return 15 end
    if scene:GetField("AllMiniSceneGraphNames", "x") ~= "" then return 16 end
    return 0
end
local function activate()
    frames = frames + 1
    if frames == 3 then KelmGlobal.Exit(check()) end
end
QEL.this(activate)
)LUA");
	// Each failed check has its own exit code from 10 to 16, and 14 for example means that the
	// camera did not report itself enabled. The picture exists only if the script got past that
	// point.
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, app.Path(), {"writablepath=" + writable.Path()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));

	// The script saves under a bare file name, which the engine places in the writable folder.
	const std::string png = writable.Path() + "/mini.png";
	const std::string out = CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
										  "print(im.size[0], im.size[1], *im.getpixel((im.size[0] // 2, im.size[1] // 2)))\" '" + png + "'");
	int pw = 0, ph = 0, r = -1, g = -1, b = -1;
	ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %d", &pw, &ph, &r, &g, &b), 5) << out;
	// The picture must have the 40 by 20 size set through RenderTargetSize. Unequal sides would
	// also reveal a swap of width and height.
	EXPECT_EQ(pw, 40);
	EXPECT_EQ(ph, 20);
	// The graph's background colour, quantised to 8 bits.
	EXPECT_EQ(r, 255);
	// 0.5 * 255 = 127.5 falls between two 8-bit values, so either neighbour passes, while 1 and 0
	// convert exactly and are compared without tolerance.
	EXPECT_NEAR(g, 127.5, 1);
	EXPECT_EQ(b, 0);
}

TEST(SceneProgram, ScriptsListZonesPortalsAndManagedLoadersByName)
{
	// The loaders are created as "b" then "a" but must be listed as "a" then "b", which shows that
	// the order comes from the name and not from creation. Index 2, one past the end, gives an
	// invalid handle. The new zone must raise the count in row 10 to 1 and leave row 11 at 0.
	EXPECT_EQ(0, RunCheckInKelm(R"LUA(
local function check()
    local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
    KelmScene.CreateManagedLoader("b")
    KelmScene.CreateManagedLoader("a")
    local loaders = scene:GetChildAt(12, 1)
    if loaders:GetClassName() ~= "CMapAttributeProxy" then return 10 end
    if loaders:GetChildCount(0) ~= 2 then return 11 end
    if loaders:GetChildAt(0, 0):GetField("name", "") ~= "a" or loaders:GetChildAt(1, 0):GetField("name", "") ~= "b" then return 12 end
    if loaders:GetChildAt(2, 0):IsValid() then return 13 end
    KelmScene.CreateZone("z", "", 1, 1, 1, 0)
    if scene:GetChildAt(10, 1):GetChildCount(0) ~= 1 or scene:GetChildAt(11, 1):GetChildCount(0) ~= 0 then return 14 end
    return 0
end
)LUA"));
}

TEST(SceneProgram, MiniSceneGraphFogComesFromItsOwnSun)
{
	// CreateSkyBox with a mesh that does not exist must give a false result and leave the graph
	// usable, since the same graph is drawn right afterwards. Fog is enabled and coloured before
	// the first Draw, because that drawing produces the colour with which the second one clears.
	SceneProgramFolder app, writable;
	AppTest::WriteFile(app.Path() + "/config/bootstrapper.xml",
		"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	// The graph's clock is its own; drawn twice with fog on, its clear colour is the fog
	// colour of its first drawing: its sun's fog colour, here with green and blue factored out.
	AppTest::WriteFile(app.Path() + "/script/main_loop.lua", R"LUA(
frames = frames or 0
local function check()
    local graph = KelmScene.GetMiniSceneGraph("sunlit")
    graph:SetTimeOfDaySTD(0.5)
    if math.abs(graph:GetTimeOfDaySTD() - 0.5) > 1e-4 then return 10 end
    if graph:CreateSkyBox("sky", "no such mesh", 1, 1, 1, 0) then return 12 end
    local fields = graph:GetAttributeObject()
    fields:SetField("RenderTargetSize", {16, 8})
    fields:SetField("EnableFog", true)
    fields:SetField("FogColor", {1, 0, 0})
    fields:SetField("FogDensity", 1)
    graph:EnableCamera(true)
    graph:Draw(0)
    graph:Draw(0)
    fields:SetField("SaveToFile", "sunlit.png")
    return 0
end
local function activate()
    frames = frames + 1
    if frames == 3 then KelmGlobal.Exit(check()) end
end
QEL.this(activate)
)LUA");
	// Exit code 10 means that the graph's time did not read back as 0.5, and 12 that the sky box
	// without a mesh was accepted.
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, app.Path(), {"writablepath=" + writable.Path()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));

	const std::string png = writable.Path() + "/sunlit.png";
	const std::string out = CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
										  "print(im.size[0], im.size[1], *im.getpixel((im.size[0] // 2, im.size[1] // 2)))\" '" + png + "'");
	int pw = 0, ph = 0, r = -1, g = -1, b = -1;
	ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %d", &pw, &ph, &r, &g, &b), 5) << out;
	EXPECT_EQ(pw, 16);
	EXPECT_EQ(ph, 8);
	// Not the stored 0xFF00BFFF: the sun's red, with green and blue factored out.
	EXPECT_GT(r, 20);
	// FogColor has 0 for green and blue, and anything multiplied by 0 is 0, so these two are
	// compared exactly.
	EXPECT_EQ(g, 0);
	EXPECT_EQ(b, 0);
}

// A script's first pick of the shown frame, in the script frame in which it
// first asks for the "backbuffer" picking asset, reads that frame's pixels.
TEST(SceneProgram, TheFirstBackBufferPickReadsTheShownFrame)
{
	SceneProgramFolder app, writable;
	AppTest::WriteFile(app.Path() + "/config/bootstrapper.xml",
		"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	// Frame 1 makes the background red and frame 5 does the whole pick in one activation:
	// position, size, then the reads. The remainder by 0x1000000 keeps the low 24 bits and drops
	// the top byte, so 0xFFFF0000 is logged as ff0000.
	AppTest::WriteFile(app.Path() + "/script/main_loop.lua", R"LUA(
QEL.this(function()
    frames = (frames or 0) + 1
    if frames == 1 then
        KelmEngine.GetAttributeObject():GetChild("Scene"):SetField("BackgroundColor", {1, 0, 0})
    elseif frames == 5 then
        local p = KelmEngine.GetAttributeObject():GetChild("BufferPicking")
        p:SetField("PickLeftTop", {640, 360})
        p:SetField("PickWidthHeight", {1, 1})
        local id = p:GetField("PickingID", 0)
        log(string.format("first pick: count %d rgb %06x\n", p:GetField("PickingCount", -1), id % 0x1000000))
        KelmGlobal.Exit(0)
    end
end)
)LUA");
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, app.Path(), {"writablepath=" + writable.Path()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));
	std::ifstream in(writable.Path() + "/log.txt", std::ios::binary);
	std::ostringstream log;
	log << in.rdbuf();
	// Count and colour are looked for as one text, so a pick that found nothing or read another
	// colour does not match.
	EXPECT_NE(log.str().find("first pick: count 1 rgb ff0000"), std::string::npos) << log.str();
}

namespace
{
	/** Runs kelm in server mode in an app folder that is also its writable folder (saved
	* files land where the next run reads them) on a game loop whose check() gives the exit code. */
	int RunCheckInOwnFolder(const std::string& appPath, const std::string& checkFunction)
	{
		// The caller owns the folder and may run several checks in it. Each call puts its own
		// script at the same path, while files saved by an earlier run stay for the next one.
		AppTest::WriteFile(appPath + "/config/bootstrapper.xml",
			"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		AppTest::WriteFile(appPath + "/script/main_loop.lua", checkFunction + "QEL.this(function()\n    KelmGlobal.Exit(check())\nend)\n");
		return KelmTest::RunToExit(KELM_PROGRAM, appPath, {"servermode=true", "writablepath=" + appPath});
	}

	std::string ReadWholeFile(const std::string& path)
	{
		// A file that cannot be opened gives an empty string rather than an error, so callers must
		// check for the text they expect.
		std::ifstream in(path, std::ios::binary);
		std::ostringstream out;
		out << in.rdbuf();
		return out.str();
	}
}

TEST(SceneProgram, ASavedTerrainTileKeepsTheMeshesOfItsObjects)
{
	// Two separate engine runs share this one folder: the first saves the tile and the second has
	// only the saved files to rebuild the objects from. In the second script, codes 21 and 22 mean
	// a missing box, 31 and 32 a wrong mesh, and 41 and 42 a wrong position.
	SceneProgramFolder app;
	const std::string dir = app.Path();
	// one 64-unit tile of flat ground, and the mesh the objects show
	AppTest::WriteFile(dir + "/worlds/w/w.worldconfig.txt", "type = lattice\nTileSize = 64\n(0,0) = %WORLD%/config/w_0_0.config.txt\n");
	AppTest::WriteFile(dir + "/worlds/w/config/w_0_0.config.txt", "Heightmapfile = %WORLD%/elev/w_0_0.raw\nElevScale = 1\nMaxBlockSize = 8\n");
	// The height file is raw floats with no header: 9 x 9 points enclose 8 x 8 cells of 8 units,
	// which makes up the 64-unit tile. Zero bytes read as 0.0, so the ground is flat.
	AppTest::WriteFile(dir + "/worlds/w/elev/w_0_0.raw", std::string(9 * 9 * sizeof(float), '\0'));
	// copy_file does not create missing directories, so the target folder has to exist first.
	fs::create_directories(dir + "/model");
	fs::copy_file(std::string(KELM_SOURCE_DIR) + "/tests/blockworld/blocks/meshes/unitbox.x", dir + "/model/unitbox.x");
	// The boxes stand at (10, 0, 20) and (20, 0, 20), both inside the tile. Marking the content at
	// (20, 20) as modified comes before SaveTerrain, so that the tile has a change to save.
	ASSERT_EQ(0, RunCheckInOwnFolder(dir, R"LUA(
local function check()
    KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
    local asset = KelmAsset.LoadStaticMesh("", "model/unitbox.x")
    for i, name in ipairs({"g_box1", "g_box2"}) do
        local box = KelmScene.CreateMeshPhysicsObject(name, asset, 1, 1, 1, false, "1,0,0,0,1,0,0,0,1,0,0,0")
        if not box:IsValid() then return 10 + i end
        box:SetPosition(10 * i, 0, 20)
        KelmScene.Attach(box)
    end
    KelmTerrain.SetContentModified(20, 20, true)
    KelmTerrain.SaveTerrain(true, true)
    return 0
end
)LUA"));
	const std::string script = ReadWholeFile(dir + "/worlds/w/script/w_0_0.onload.lua");
	// one asset line before the two objects that share the mesh
	const size_t line = script.find("\tasset = KelmAsset.LoadStaticMesh(\"\", \"model/unitbox.x\");\n");
	ASSERT_NE(line, std::string::npos) << script;
	// The search starts at the end of the asset line found above, so any further load call after
	// it, such as one per object, makes the test fail.
	EXPECT_EQ(script.find("LoadStaticMesh", script.find('\n', line)), std::string::npos) << script;
	EXPECT_LT(line, script.find("g_box1")) << script;

	// a fresh engine loads the tile and runs its script
	EXPECT_EQ(0, RunCheckInOwnFolder(dir, R"LUA(
local function check()
    KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
    -- the tile loads, and runs its script, when the ground under it is first asked for
    KelmTerrain.GetElevation(20, 20)
    for i, name in ipairs({"g_box1", "g_box2"}) do
        local box = KelmScene.GetObject(name)
        if not box:IsValid() then return 20 + i end
        if box:GetPrimaryAsset():GetKeyName() ~= "model/unitbox.x" then return 30 + i end
        local x, y, z = box:GetPosition()
        if x ~= 10 * i or z ~= 20 then return 40 + i end
    end
    return 0
end
)LUA"));
}

TEST(SceneProgram, ChangedTerrainPutsTheCharactersOnItBackOnTheGround)
{
	SceneProgramFolder app;
	const std::string dir = app.Path();
	// a tile whose ground rises one unit per column of its 9 x 9 grid (8 units a column)
	AppTest::WriteFile(dir + "/worlds/w/w.worldconfig.txt", "type = lattice\nTileSize = 64\n(0,0) = %WORLD%/config/w_0_0.config.txt\n");
	AppTest::WriteFile(dir + "/worlds/w/config/w_0_0.config.txt", "Heightmapfile = %WORLD%/elev/w_0_0.raw\nElevScale = 1\nMaxBlockSize = 8\n");
	std::vector<float> heights(81);
	// The remainder is the column, so each row holds 0 to 8 and the height depends on x alone. At
	// x = 20 the ground is 20 / 8 = 2.5, the value the script expects.
	for (int i = 0; i < 81; ++i)
		heights[(size_t)i] = (float)(i % 9);
	// The floats are written byte for byte as they lie in memory, 81 * 4 = 324 bytes.
	AppTest::WriteFile(dir + "/worlds/w/elev/w_0_0.raw", std::string(reinterpret_cast<const char*>(heights.data()), heights.size() * sizeof(float)));
	// The changed circle has its centre at (20, 10) and a radius of 5. The sunk character at x =
	// 20 is lifted from -1 to 2.5, and the high one at x = 21 keeps its 30. The one at x = 50 is
	// 30 units from the centre and keeps -1, although the ground there is 6.25.
	EXPECT_EQ(0, RunCheckInOwnFolder(dir, R"LUA(
local function check()
    KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
    local ground = KelmTerrain.GetElevation(20, 10)
    if math.abs(ground - 2.5) > 1e-3 then return 10 end
    local function character(name, x, y, z)
        local c = KelmScene.CreateCharacter(name, "", "", true, 0.35, 0, 1)
        c:SetPosition(x, y, z)
        KelmScene.Attach(c)
        return c
    end
    local sunk = character("g_sunk", 20, -1, 10)
    local high = character("g_high", 21, 30, 10)
    local away = character("g_away", 50, -1, 10)
    KelmScene.OnTerrainChanged(20, 10, 5)
    local _, y = sunk:GetPosition()
    -- below the ground it stands on the ground again
    if math.abs(y - ground) > 1e-3 then print("sunk", y) return 11 end
    -- above it, it is left to fall; outside the circle nothing changes
    _, y = high:GetPosition()
    if y ~= 30 then print("high", y) return 12 end
    _, y = away:GetPosition()
    if y ~= -1 then print("away", y) return 13 end
    return 0
end
)LUA"));
}

TEST(SceneProgram, ShadowsAndFogThroughTheScriptEntries)
{
	// Each switch is put back before the next cause is tested, so that a false answer has a single
	// reason. UseSunlightShadowMap returns to true before the sun goes down, and the time returns
	// to 0 before SetShadowMethod(0). Turning the block world's use of the map off must hide it
	// there even while the scene still has one.
	EXPECT_EQ(0, RunCheckInKelm(R"LUA(
local function check()
    local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
    -- the shadow map is in use while shadows are on and the sun stands high
    KelmScene.SetTimeOfDaySTD(0)
    scene:SetField("SetShadow", true)
    if scene:GetField("SetShadow", false) ~= true or KelmScene.GetShadowMethod() ~= 1 then return 10 end
    -- the block world uses the sun's shadow map while it may and the scene has one
    local blocks = KelmBlockWorld.GetBlockAttributeObject(KelmBlockWorld.GetWorld(nil))
    if blocks:GetField("HasSunlightShadowMap", false) ~= true then return 15 end
    blocks:SetField("UseSunlightShadowMap", false)
    if blocks:GetField("HasSunlightShadowMap", true) ~= false then return 16 end
    blocks:SetField("UseSunlightShadowMap", true)
    KelmScene.SetTimeOfDaySTD(1)
    if scene:GetField("SetShadow", true) ~= false then return 11 end
    if blocks:GetField("HasSunlightShadowMap", true) ~= false then return 17 end
    KelmScene.SetTimeOfDaySTD(0)
    KelmScene.SetShadowMethod(0)
    if scene:GetField("SetShadow", true) ~= false then return 12 end
    -- the fog's five values at once
    KelmScene.SetFog(true, "255 0 0", 10, 20, 0.5)
    if scene:GetField("EnableFog", false) ~= true or scene:GetField("FogStart", 0) ~= 10 or scene:GetField("FogEnd", 0) ~= 20 then return 13 end
    if math.abs(scene:GetField("FogDensity", 0) - 0.5) > 1e-6 then return 14 end
    return 0
end
)LUA"));
}

TEST(SceneProgram, TheRootScenesSecondColumnShowsItsModelsAndLists)
{
	// The row handles are fetched once and read again after FireMissile and Reset, so they must
	// show the current lists and not a copy from the time of the call. The missile count goes from
	// 0 to 1 and back to 0, while the camera row holds one entry before and after the reset.
	EXPECT_EQ(0, RunCheckInKelm(R"LUA(
local function check()
    local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
    if scene:GetChildCount(1) ~= 14 then return 10 end
    local rows = {}
    for i = 0, 13 do rows[i] = scene:GetChildAt(i, 1) end
    if rows[0]:GetClassName() ~= "CTerrainTileRoot" or rows[5]:GetClassName() ~= "SceneState" then return 11 end
    if rows[3]:GetClassName() ~= "CSunLight" or rows[4]:GetClassName() ~= "CGlobalTerrain" then return 12 end
    if not rows[1]:IsValid() or not rows[2]:IsValid() then return 13 end
    local names = {[6] = "cameras", [7] = "skymeshes", [8] = "miniSceneGraphs", [13] = "missiles"}
    for row, name in pairs(names) do
        if rows[row]:GetField("name", "") ~= name then print(row, rows[row]:GetField("name", "")) return 14 end
    end
    -- the scene's own camera, made by its reset
    if rows[6]:GetChildCount(0) ~= 1 or rows[6]:GetChildAt(0, 0):GetClassName() ~= "CAutoCamera" then return 15 end
    if rows[7]:GetChildCount(0) ~= 0 or rows[13]:GetChildCount(0) ~= 0 then return 16 end
    KelmScene.FireMissile("model/missile.x", 10, 0, 0, 0, 1, 0, 0)
    if rows[13]:GetChildCount(0) ~= 1 then return 17 end
    -- a reset keeps one camera and releases the missiles
    KelmScene.Reset()
    if rows[6]:GetChildCount(0) ~= 1 or rows[13]:GetChildCount(0) ~= 0 then return 18 end
    return 0
end
)LUA"));
}
