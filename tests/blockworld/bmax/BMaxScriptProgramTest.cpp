// Block-max models through scripts in kelm, offscreen: templates registered with KelmBlockWorld,
// a BMaxObject made by KelmScene.CreateObject draws its model's colour, KelmScene.BmaxExportToSTL
// writes files admesh and numpy-stl read back, and a CAutoRigger made by CreateObject reports a
// refused output path, an empty template list and a cancelled task through its callback.
#include "tests/KelmChildProcess.h"
#include "tests/scriptapi/scene/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
	/** A cube of 4 x 4 x 4 red blocks. */
	std::string CubeBMax()
	{
		// The outer brace is opened here and closed after the loops. Each of the 64 entries ends
		// with a comma, the last one too, which the list reader accepts. Template 10 is the one
		// the script registers as red.
		std::string text = "<ke:blocktemplate><ke:blocks>{";
		for (int x = 0; x < 4; ++x)
			for (int y = 0; y < 4; ++y)
				for (int z = 0; z < 4; ++z)
					text += "{" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ",10,0},";
		return text + "}</ke:blocks></ke:blocktemplate>";
	}

	// Runs once per frame. Frame 1 sets everything up, later frames draw, and frame 30 saves the
	// picture and exits with 0; a failed template registration exits with 3. Sandbox mode is set
	// first so that the /etc paths are refused. The order of the rigger's fields decides its
	// messages: the first AutoRigModel comes before any template, the second has a template and a
	// target but a refused path. The callback field is set before both, since the refusals are
	// reported through it.
	const char* kScript = R"LUA(
local frames, graph, cube = 0, nil, nil
local function fail(text) log("bmax script failed: " .. text .. "\n"); KelmGlobal.Exit(3) end
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		-- scripts may write only inside the allowed folders
		KelmEngine.GetAttributeObject():SetField("SandboxMode", true)
		local w = KelmBlockWorld.GetWorld(nil)
		KelmBlockWorld.EnterWorld(w, "worlds/test/")
		if not KelmBlockWorld.RegisterBlockTemplate(w, 10, {attFlag = 0x45, mapcolor = "#ff0000"}) then return fail("template") end

		graph = KelmScene.GetMiniSceneGraph("view")
		local fields = graph:GetAttributeObject()
		fields:SetField("RenderTargetSize", {64, 64})
		fields:SetField("BackgroundColor", {0, 0, 1})
		cube = KelmScene.CreateObject("BMaxObject", "cube", 0, 0, 0)
		cube:SetField("assetfile", "model/cube.bmax")
		graph:AddChild(cube)
		graph:CameraSetLookAtPos(0, 0.5, 0)
		graph:CameraSetEyePosByAngle(0.5, 0.5, 6)
		graph:EnableCamera(true)

		log("stl binary: " .. tostring(KelmScene.BmaxExportToSTL("model/cube.bmax", "cube.stl", true)) .. "\n")
		log("stl ascii: " .. tostring(KelmScene.BmaxExportToSTL("model/cube.bmax", "cube_ascii.stl", false)) .. "\n")
		log("stl outside: " .. tostring(KelmScene.BmaxExportToSTL("model/cube.bmax", "/etc/kelm_cube.stl", true)) .. "\n")

		local rigger = KelmScene.CreateObject("CAutoRigger", "rigger", 0, 0, 0)
		local rf = rigger:GetAttributeObject()
		rf:SetField("On_AddRiggedFile", "script/rigged.lua")
		rf:SetField("AutoRigModel", "")
		rf:SetField("AddModelTemplate", "model/cube.bmax")
		rf:SetField("SetTargetModel", "model/cube.bmax")
		rf:SetField("SetOutputFilePath", "/etc/rigged.x")
		rf:SetField("AutoRigModel", "")

		-- a task cancelled as it starts reports so and writes nothing
		local cancelled = KelmScene.CreateObject("CAutoRigger", "cancelled", 0, 0, 0):GetAttributeObject()
		cancelled:SetField("On_AddRiggedFile", "script/rigged.lua")
		cancelled:SetField("AddModelTemplate", "model/cube.bmax")
		cancelled:SetField("SetTargetModel", "model/cube.bmax")
		cancelled:SetField("SetOutputFilePath", "rigged_cancelled.x")
		cancelled:SetField("AutoRigModel", "")
		cancelled:CallField("Cancel")
		return
	end
	graph:Draw(0.03)
	if frames == 30 then
		graph:GetAttributeObject():SetField("SaveToFile", "cube.png")
		KelmGlobal.Exit(0)
	end
end)
)LUA";

	/** The auto-rigger's callback: logs the message it is given. */
	const char* kCallback = R"LUA(
local function activate()
	if msg ~= nil then
		log("rig callback: " .. tostring(msg.count) .. "|" .. tostring(msg.filenames) .. "|" .. tostring(msg.msg) .. "\n")
	end
end
QEL.this(activate)
)LUA";

}

// The script does its work in a child process, and the test then judges only what that leaves
// behind: the exit status, the log, the picture and the STL files.
TEST(BMaxScriptProgram, ScriptsDrawExportAndRigBlockModels)
{
	// One folder holds what the program reads, the other receives its log, picture and exports, so
	// a relative output name can be looked up in the second.
	SceneProgramTest::TempFolder app("kelm_bmax_script_"), writable("kelm_bmax_script_w_");
	// The folders must exist first, because std::ofstream does not create them.
	fs::create_directories(app.Path() + "/config");
	fs::create_directories(app.Path() + "/script");
	fs::create_directories(app.Path() + "/model");
	// Each stream is a temporary that closes at the end of its statement, so the files are
	// complete on disk before the program starts.
	std::ofstream(app.Path() + "/config/bootstrapper.xml") << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
	std::ofstream(app.Path() + "/script/main_loop.lua") << kScript;
	std::ofstream(app.Path() + "/script/rigged.lua") << kCallback;
	std::ofstream(app.Path() + "/model/cube.bmax") << CubeBMax();
	// SDL's offscreen driver lets the program draw without a display.
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Path(), {"writablepath=" + writable.Path()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
	const std::string log = SceneProgramTest::ReadText(writable.Path() + "/log.txt");
	ASSERT_EQ(status, 0) << log;
	// Callback lines read count|filenames|message, so 0|| means that no file was rigged and no
	// name was passed. The two refusals and the cancelled task each have their own message.
	for (const char* line : {"stl binary: true", "stl ascii: true", "stl outside: false", "rig callback: 0||empty model templates",
			 "rig callback: 0||invalid output path", "error: auto-rig output path is not writable: /etc/rigged.x", "rig callback: 0||cancelled",
			 "warning: auto-rig task cancelled"})
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
	EXPECT_FALSE(fs::exists(writable.Path() + "/rigged_cancelled.x"));

	// The drawn cube covers the centre in its template's red; the corner shows the background.
	const std::string png = writable.Path() + "/cube.png";
	// Prints six numbers: the red, green and blue of the centre of the 64 x 64 picture, then those
	// of a pixel near its corner.
	const std::string pixels = KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
											 "print(*im.getpixel((32, 32)), *im.getpixel((1, 1)))\" '" + png + "'");
	// The values start at -1, which no pixel can have, and the sscanf count of 6 rejects any other
	// output, such as a Python error.
	int r = -1, g = -1, b = -1, cr = -1, cg = -1, cb = -1;
	ASSERT_EQ(6, std::sscanf(pixels.c_str(), "%d %d %d %d %d %d", &r, &g, &b, &cr, &cg, &cb)) << pixels << log;
	// Limits are used instead of exact values, so a shaded face still passes as long as it is
	// clearly red and not the blue background.
	EXPECT_GT(r, 100) << pixels;
	EXPECT_LT(g, 40) << pixels;
	EXPECT_LT(b, 40) << pixels;
	EXPECT_LT(cr, 30) << pixels;
	EXPECT_GT(cb, 200) << pixels;

	// A 4 x 4 x 4 cube merges into six rectangles: twelve facets in one part; its volume is
	// 64 cells of the model's scale (one block over 4, the power of two that spans the cube).
	const std::string admesh = KelmTest::CommandOutput("admesh '" + writable.Path() + "/cube.stl' 2>&1");
	// Reads the number after the first colon that follows the label. It stays -1 when the label is
	// absent, which no expected count equals.
	auto count = [&](const std::string& label) {
		const size_t at = admesh.find(label);
		int value = -1;
		if (at != std::string::npos)
			std::sscanf(admesh.c_str() + admesh.find(':', at) + 1, "%d", &value);
		return value;
	};
	EXPECT_EQ(count("Number of facets"), 12) << admesh;
	EXPECT_EQ(count("Number of parts"), 1) << admesh;
	// A binary STL has an 80-byte header, a 4-byte facet count and 50 bytes per facet: 84 + 50 *
	// 12 = 684.
	EXPECT_EQ(fs::file_size(writable.Path() + "/cube.stl"), 84u + 50u * 12u);
	// Both files are measured in one run, and the order of the arguments puts the binary volume
	// first.
	const std::string volume = KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from stl import mesh; "
											 "print(*[round(float(mesh.Mesh.from_file(f).get_mass_properties()[0]), 5) for f in sys.argv[1:]])\" '" +
											 writable.Path() + "/cube.stl' '" + writable.Path() + "/cube_ascii.stl'");
	// Each cell has an edge of about 0.2604, so the 64 cells together give 1.0416666 cubed, about
	// 1.1303.
	const double scale = 1.0416666 / 4.0;
	double binaryVolume = -1, asciiVolume = -1;
	ASSERT_EQ(2, std::sscanf(volume.c_str(), "%lf %lf", &binaryVolume, &asciiVolume)) << volume;
	// The volume is compared with its sign. Facets wound inward would make it negative and fail
	// here even though the size is right.
	EXPECT_NEAR(binaryVolume, 64 * scale * scale * scale, 1e-3) << volume;
	EXPECT_NEAR(asciiVolume, 64 * scale * scale * scale, 1e-3) << volume;
}
