// Starts kelm in server mode on a script that asks KelmPainter outside painting, in the main
// state and in a second state, and reaches the exported functions through LuaJIT's FFI.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Reads the bytes unchanged in binary mode. A path that cannot be opened gives an empty string, so
// a run that wrote no log fails the find checks below instead of throwing here.
std::string ReadText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

/** What a shell command prints. */
std::string CommandOutput(const std::string& command)
{
	// Stays empty when the pipe cannot be opened. The command's exit status is dropped and its
	// error stream is not captured, so callers have to judge success by the printed text.
	std::string out;
	if (FILE* pipe = ::popen(command.c_str(), "r"))
	{
		char buffer[512];
		size_t n = 0;
		// Reads until fread returns 0 and appends n bytes, not the buffer size, because the last
		// block is usually short. The pipe is drained before pclose waits for the command to end.
		while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
			out.append(buffer, n);
		::pclose(pipe);
	}
	return out;
}
} // namespace

// Frame 1 of the main script does the checks and starts the second state; frame 6 exits, which
// leaves the other state some frames to load its script and log. The results come back through
// log.txt, which is read once the process has ended.
TEST(KelmPainterProgramTest, EveryStateHasTheNamespaceAndTheExportsAreReachable)
{
	// mkdtemp replaces the X characters inside the buffer it is given, so the template must be a
	// writable string; root then takes a copy of the finished path. Each run gets a directory of
	// its own.
	std::string tmpl = (fs::temp_directory_path() / "kelm_painter_XXXXXX").string();
	const std::string root = ::mkdtemp(tmpl.data());
	fs::create_directories(root + "/config");
	fs::create_directories(root + "/script");
	fs::create_directories(root + "/writable");
	// The stream is a temporary, so it is flushed and closed at the end of this statement. The
	// file is therefore complete before the program starts.
	std::ofstream(root + "/config/bootstrapper.xml")
		<< "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/painter_check.lua</MainGameLoop>\n";
	// The "and" keeps a missing namespace from raising: the script would then log "nil nil", which
	// fails the check with a readable log, where an index into nil would leave no line at all.
	std::ofstream(root + "/script/other.lua") << R"(
local function activate()
	log("painter: other " .. type(KelmPainter) .. " " .. type(KelmPainter and KelmPainter.DrawLine) .. "\n")
end
QEL.this(activate)
)";
	// A call with a message returns at once, so frames counts plain ticks of the main loop. LuaJIT
	// looks a C symbol up when ffi.C is indexed, which happens inside each wrapped function, so
	// pcall turns a missing export into a count. The two getters run in the log line itself: if
	// one did not resolve, the line would be missing. A new export needs both a declaration in the
	// cdef text and a call in the table.
	std::ofstream(root + "/script/painter_check.lua") << R"(
local frames = 0
local function activate()
	if msg ~= nil then return end
	frames = frames + 1
	if frames == 1 then
		log(string.format("painter: neutral %s %s %s\n", tostring(KelmPainter.GetCompositionMode()),
			tostring(KelmPainter.HasClipping()), tostring(KelmPainter.GetTransform(5))))
		KelmPainter.DrawLine(1, 2, 3, 4)
		KelmPainter.DrawLineList({}, 1e9, 0)
		local ffi = require("ffi")
		ffi.cdef[[
			typedef struct { float x, y, z; } KelmVector3;
			void KelmPainter_Flush();
			void KelmPainter_Save();
			void KelmPainter_Restore();
			void KelmPainter_CallField(const char* name);
			void KelmPainter_SetCompositionMode(int mode);
			int KelmPainter_GetCompositionMode();
			void KelmPainter_SetOpacity(float opacity);
			void KelmPainter_Rotate(float degrees);
			void KelmPainter_SetClipRegion(int x, int y, int w, int h);
			void KelmPainter_SetClipping(bool on);
			bool KelmPainter_HasClipping();
			void KelmPainter_Scale(float sx, float sy);
			void KelmPainter_Shear(float sh, float sv);
			void KelmPainter_Translate(float dx, float dy);
			void KelmPainter_DrawPoint(float x, float y);
			void KelmPainter_DrawLine(float x1, float y1, float x2, float y2);
			void KelmPainter_DrawRect(float x, float y, float w, float h);
			void KelmPainter_DrawText(float x, float y, const char* text);
			void KelmPainter_DrawText2(float x, float y, float w, float h, const char* text, int flags);
			void KelmPainter_SetPenStr(const char* color);
			void KelmPainter_SetPenInt(uint32_t color);
			void KelmPainter_DrawTriangleList(const KelmVector3* vertices, int triangleCount, int vertexOffset);
			void KelmPainter_DrawLineList(const KelmVector3* vertices, int lineCount, int vertexOffset);
		]]
		-- every export resolves, and outside painting each one does nothing
		local v = ffi.new("KelmVector3[3]")
		local calls = {
			function() ffi.C.KelmPainter_Flush() end, function() ffi.C.KelmPainter_Save() end,
			function() ffi.C.KelmPainter_Restore() end, function() ffi.C.KelmPainter_CallField("Save") end,
			function() ffi.C.KelmPainter_SetCompositionMode(3) end, function() ffi.C.KelmPainter_SetOpacity(0.5) end,
			function() ffi.C.KelmPainter_Rotate(30) end, function() ffi.C.KelmPainter_SetClipRegion(0, 0, 4, 4) end,
			function() ffi.C.KelmPainter_SetClipping(true) end, function() ffi.C.KelmPainter_Scale(2, 2) end,
			function() ffi.C.KelmPainter_Shear(1, 0) end, function() ffi.C.KelmPainter_Translate(1, 1) end,
			function() ffi.C.KelmPainter_DrawPoint(1, 1) end, function() ffi.C.KelmPainter_DrawLine(0, 0, 1, 1) end,
			function() ffi.C.KelmPainter_DrawRect(0, 0, 1, 1) end, function() ffi.C.KelmPainter_DrawText(0, 0, nil) end,
			function() ffi.C.KelmPainter_DrawText2(0, 0, 9, 9, "x", 0) end, function() ffi.C.KelmPainter_SetPenStr("#ff0000") end,
			function() ffi.C.KelmPainter_SetPenInt(0xff00ff00) end, function() ffi.C.KelmPainter_DrawTriangleList(v, 1, 0) end,
			function() ffi.C.KelmPainter_DrawLineList(v, 1, 0) end,
		}
		local failed = 0
		for _, call in ipairs(calls) do
			if not pcall(call) then failed = failed + 1 end
		end
		log(string.format("painter: ffi %d %s %d of %d failed\n", ffi.C.KelmPainter_GetCompositionMode(),
			tostring(ffi.C.KelmPainter_HasClipping()), failed, #calls + 2))
		local worker = QEL.CreateRuntimeState("painterworker", 0)
		worker:Start()
		QEL.activate("(painterworker)script/other.lua", {})
	elseif frames == 6 then
		KelmGlobal.Exit(0)
	end
end
QEL.this(activate)
)";
	// The status is checked with EXPECT, so a failing run still goes on to the log checks, which
	// print the whole log.
	const int status = KelmTest::RunToExit(KELM_PROGRAM, root, {"servermode=true", "writablepath=" + root + "/writable"});
	EXPECT_EQ(status, 0);
	const std::string log = ReadText(root + "/writable/log.txt");
	// Outside painting the composition mode reads 1, clipping reads false, and GetTransform hands
	// back its argument, here 5.
	EXPECT_NE(log.find("painter: neutral 1 false 5"), std::string::npos) << log;
	// The 23 are the 21 wrapped calls plus the two getters in the log line. The leading "1 false"
	// shows that SetCompositionMode(3) and SetClipping(true) left nothing behind.
	EXPECT_NE(log.find("painter: ffi 1 false 0 of 23 failed"), std::string::npos) << log;
	EXPECT_NE(log.find("painter: other table function"), std::string::npos) << log;
	// With an error code the removal does not throw, so leftovers in the temporary directory
	// cannot change the outcome of the test.
	std::error_code ec;
	fs::remove_all(root, ec);
}

// Frame 1 sets the target up, frames 2 to 9 draw it, and frame 10 logs the counter and the texture
// list. The counter and the paint function are Lua globals, since the "On_Paint" text names the
// function and the main loop reads what it counted.
TEST(KelmPainterProgramTest, DrawTextureReadsTextureParametersWhilePainting)
{
	std::string tmpl = (fs::temp_directory_path() / "kelm_painter_XXXXXX").string();
	const std::string root = ::mkdtemp(tmpl.data());
	fs::create_directories(root + "/config");
	fs::create_directories(root + "/script");
	fs::create_directories(root + "/writable");
	// a 12 x 12 skin (Debian's Pillow)
	const std::string made = CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (12, 12), (255, 0, 0))"
		".save(sys.argv[1]); print('made')\" '" + root + "/skin.png'");
	// The word is printed after the save, so it proves that the image exists; CommandOutput gives
	// no exit status to look at. Without the image the later texture checks would mean nothing,
	// hence the ASSERT.
	ASSERT_EQ(made, "made\n");
	std::ofstream(root + "/config/bootstrapper.xml")
		<< "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
	// A mini scene graph's render target runs its "On_Paint" script while its painter paints. The
	// texture text names the file and four margins: the world asset manager then holds the file
	// "skin.png", not the whole text. (Pixels of nine-tile drawing: tests/gui/GUIDrawingGLTest.cpp.)
	std::ofstream(root + "/script/main_loop.lua") << R"LUA(
frames = frames or 0
function paint_skin()
	KelmPainter.SetPen("#ffffff")
	KelmPainter.DrawTexture(2, 2, 36, 16, "skin.png:4 4 4 4")
	KelmPainter.DrawTexture(2, 2, 36, 16, 42)
	if KelmPainter.GetAttributeObject():IsValid() then painted = (painted or 0) + 1 end
end
local function activate()
	frames = frames + 1
	local graph = KelmScene.GetMiniSceneGraph("skin_target")
	local fields = graph:GetAttributeObject()
	if frames == 1 then
		fields:SetField("RenderTargetSize", {40, 20})
		fields:SetField("On_Paint", ";paint_skin()")
		graph:EnableCamera(true)
	elseif frames < 10 then
		graph:Draw(0)
	else
		local textures = KelmEngine.GetAttributeObject():GetChild("AssetManager"):GetChild("TextureManager")
		local names = {}
		for i = 0, textures:GetChildCount(0) - 1 do
			local t = textures:GetChildAt(i, 0)
			names[#names + 1] = t:GetField("name", "") .. "=" .. tostring(t:GetField("IsValid", false))
		end
		table.sort(names)
		log("painted " .. tostring(painted or 0) .. " textures: " .. table.concat(names, ",") .. ";\n")
		KelmGlobal.Exit(0)
	end
end
QEL.this(activate)
)LUA";
	// This run is not in server mode, because the graph has to be painted. SDL's offscreen driver
	// lets it render without a display.
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, root, {"writablepath=" + root + "/writable"}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));
	const std::string log = ReadText(root + "/writable/log.txt");
	// Eight is one painting for each of the frames 2 to 9. The script counts after both
	// DrawTexture calls, so an error raised by either, including the one given the number 42,
	// would leave the count short.
	EXPECT_NE(log.find("painted 8 textures: "), std::string::npos) << log;
	// The script logs each texture as name=IsValid, so this asks for an entry under the bare file
	// name that also loaded.
	EXPECT_NE(log.find("skin.png=true"), std::string::npos) << log;
	EXPECT_EQ(log.find("skin.png:4"), std::string::npos) << "the text is parsed, not taken as a file name: " << log;
	std::error_code ec;
	fs::remove_all(root, ec);
}

// A light object and a character carry a KelmX model (a text X file of one triangle); self-painted
// controls draw each object with KelmPainter.DrawSceneObject in the pen colour, and another
// control draws the same triangle from a vertex table with KelmPainter.DrawTriangleList. The
// engine's screenshot shows the same triangle in all three controls.
TEST(KelmPainterProgramTest, DrawSceneObjectDrawsTheTrianglesOfTheObjectsModel)
{
	std::string tmpl = (fs::temp_directory_path() / "kelm_painter_XXXXXX").string();
	const std::string root = ::mkdtemp(tmpl.data());
	// The folders come first because an output stream does not create missing directories.
	for (const char* folder : {"/config", "/script", "/model", "/writable"})
		fs::create_directories(root + folder);
	std::ofstream(root + "/config/bootstrapper.xml")
		<< "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
	// One face over the corners (0,0,0), (160,0,0) and (0,-160,0). The "table" control below
	// passes the same three corners to DrawTriangleList, so change both together or the controls
	// stop matching.
	std::ofstream(root + "/model/wedge.x") << "xof 0303txt 0032\nMesh { 3; 0;0;0;, 160;0;0;, 0;-160;0;; 1; 3;0,1,2;;\n"
											  " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } }\n}\n";
	// The objects are Lua globals because the "ondraw" texts refer to them by name, which a local
	// of this function would not satisfy. The controls share size and top edge and differ in their
	// left edge, 100, 400 and 700, which the pixel reading uses as offsets. The raw string needs
	// its LUA delimiter, since the script contains a parenthesis followed by a quote.
	std::ofstream(root + "/script/main_loop.lua") << R"LUA(
frames = frames or 0
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		lamp = KelmScene.CreateObject("CLightObject", "lamp", 0, 0, 0)
		lamp:SetField("assetfile", "model/wedge.x")
		KelmScene.Attach(lamp)
		hero = KelmScene.CreateCharacter("g_wedge", KelmAsset.LoadKelmX("", "model/wedge.x"), "", true, 0.35, 0, 1)
		KelmScene.Attach(hero)
		local function canvas(name, left, ondraw)
			local c = KelmUI.CreateUIObject("container", name, "_lt", left, 100, 200, 200)
			c:AttachToRoot()
			c:SetField("OwnerDraw", true)
			c.ondraw = ";KelmPainter.SetPen('#00ff00');" .. ondraw
		end
		canvas("object", 100, "KelmPainter.DrawSceneObject(lamp, 0)")
		canvas("table", 400, "KelmPainter.DrawTriangleList({{0, 0, 0}, {160, 0, 0}, {0, -160, 0}}, 1, 0)")
		canvas("character", 700, "KelmPainter.DrawSceneObject(hero, 0)")
	elseif frames == 8 then
		log("painter: asset " .. tostring(lamp:GetPrimaryAsset():GetFileName()) .. "\n")
		if not KelmMovie.TakeScreenShot("shot.png") then log("painter: no screenshot\n") end
	elseif frames == 9 then
		KelmGlobal.Exit(0)
	end
end)
)LUA";
	// The null driver of OpenAL Soft lets the program run on a machine without a sound device.
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, root, {"writablepath=" + root + "/writable"}, {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}}, 180.0));
	const std::string log = ReadText(root + "/writable/log.txt");
	// Shows that the light object took the model file, so a blank picture can be told apart from a
	// model that was not assigned.
	EXPECT_NE(log.find("painter: asset model/wedge.x"), std::string::npos) << log;
	// per point of the triangle's neighbourhood: whether each control shows the pen colour there
	const std::string pixels = CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
											 "green = lambda p: int(p[0] < 60 and p[1] > 200 and p[2] < 60); "
											 "print(' '.join('%d%d%d' % (green(im.getpixel((100 + x, 100 + y))), green(im.getpixel((400 + x, 100 + y))), "
											 "green(im.getpixel((700 + x, 100 + y)))) "
											 "for x in (10, 60, 120) for y in (-120, -60, -10, 10, 60)))\" '" +
		root + "/writable/shot.png'");
	// the three controls alike at every point, and the triangle is there
	int shown = 0, alike = 0, points = 0;
	// Each point prints three digits and a separator, hence the step of 4. Fifteen points make 60
	// characters with the final newline, and the last group starts at 56. Adding 2 to i, not
	// taking 2 from the size, keeps empty output from wrapping the unsigned size.
	for (size_t i = 0; i + 2 < pixels.size(); i += 4, ++points)
	{
		// Adds 1 when the three digits of the group are equal, so "000" counts as alike just as
		// "111" does.
		alike += pixels[i] == pixels[i + 1] && pixels[i + 2] == pixels[i + 1];
		// Looking at the first control is enough, because the alike check ties the other two to
		// it.
		shown += pixels[i] == '1';
	}
	// Three x values times five y values. Empty output from the Python command ends here with 0
	// points instead of passing the comparison below as 0 alike of 0.
	EXPECT_EQ(points, 15) << pixels;
	EXPECT_EQ(alike, points) << pixels;
	// Three blank controls would also be alike at every point, so at least one point has to show
	// the pen colour.
	EXPECT_GT(shown, 0) << pixels;
	std::error_code ec;
	fs::remove_all(root, ec);
}
