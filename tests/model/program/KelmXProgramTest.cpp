// KelmX and X model files through the engine program: a servermode script loads
// a KelmX file the writer made, a plain X mesh and a hostile KelmX file; the
// hostile one is refused with its reason in the log and the engine runs on.
#include "tests/KelmChildProcess.h"
#include "tests/support/KelmXBoardModel.h"
#include "tests/support/ModelLoadScript.h"
#include "tests/assets/AssetTestHelpers.h"

#include "character/KelmXModel.h"
#include "model/xfile/XFileCharModelExporter.h"
#include "model/xfile/XFileCharModelParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	using namespace KelmAssetTests;
	using namespace KelmEngine;

	/** A one-triangle model on one bone, written as a KelmX file. */
	bool WriteTriangleModel(const std::string& path, int16_t parentOfSecondBone)
	{
		CKelmXModel model;
		std::vector<ModelVertex> vertices(3);
		// Zeroing the vertices leaves the bone indices and the remaining weights at 0, so the 255
		// set below puts a vertex's full weight on its first bone entry, bone 0. The cast to void*
		// tells the compiler that raw bytes of a class type are cleared on purpose.
		std::memset(static_cast<void*>(vertices.data()), 0, sizeof(ModelVertex) * 3);
		for (int i = 0; i < 3; ++i)
		{
			// Gives the points (0,0,0), (1,1,0) and (2,0,0): i % 2 lifts the middle one off the
			// line, so the triangle has an area.
			vertices[i].pos = Vector3((float)i, (float)(i % 2), 0.f);
			vertices[i].weights[0] = 255;
		}
		model.initVertices(3, vertices.data());
		const uint16_t indices[3] = {0, 1, 2};
		model.initIndices(3, indices);
		model.geosets.resize(1);
		ModelRenderPass pass;
		pass.indexCount = 3;
		// No such entry can have index -1, and the model has no texture animations, colours or
		// opacities for the pass to name.
		pass.texanim = pass.color = pass.opacity = -1;
		model.passes = {pass};
		model.flags |= 0x08;
		Bone root, child;
		root.SetName("Root");
		root.SetStaticTransform(Matrix4::IDENTITY);
		child.SetName("Child");
		// With two bones, valid parents are 0 and 1. Passing 0 hangs the child on the root;
		// passing 9 makes the hostile file. The value goes into the file unchecked here, so
		// refusing it is left to the side that loads it.
		child.parentIndex = parentOfSecondBone;
		child.SetStaticTransform(Matrix4::IDENTITY);
		// The order fixes the bone indices: Root is 0 and Child is 1. The refusal message for
		// "bone 1" and the renaming in WriteAnimatedTriangleModel both depend on it.
		model.bones = {root, child};
		return XFileCharModelExporter::Export(path, &model);
	}

	/** The triangle model with named bones and animations 0, 4 and 5, written as a KelmX file. */
	bool WriteAnimatedTriangleModel(const std::string& path)
	{
		// The basic model makes a round trip through a temporary file beside the target: written,
		// read back and parsed, then extended and written again under the real name. What the
		// program loads has therefore passed the writer twice and the parser once.
		const std::string plain = path + ".plain";
		if (!WriteTriangleModel(plain, 0))
			return false;
		std::ifstream in(plain, std::ios::binary);
		const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		in.close();
		// The bytes are in memory by now, so the file can go before parsing starts. The name
		// handed to the parser below is just a label for a file that no longer exists. The bytes
		// string must stay alive while the parser works on its buffer.
		fs::remove(plain);
		XFileCharModelParser parser(bytes.data(), bytes.size());
		parser.SetFilename(plain);
		std::unique_ptr<CKelmXModel> model(parser.ParseKelmXModel());
		// A failed parse gives null, and the bones below must not be touched then. The false
		// return stops the calling test at its ASSERT_TRUE.
		if (!model)
			return false;
		model->bones[0].SetName("Bip01 Pelvis");
		model->bones[1].SetName("Bip01 Head");
		// The order of the ids matters: the bone and animation test expects them back as "0;4;5;".
		// Ids 1 to 3 are left out, so an id cannot be mistaken for a position in the list: id 4 is
		// at position 1.
		for (int id : {0, 4, 5})
		{
			ModelAnimation anim;
			anim.animID = id;
			anim.timeEnd = 1000;
			model->anims.push_back(anim);
		}
		return XFileCharModelExporter::Export(path, model.get());
	}

	// Fixture that gives a test an application folder and a separate writable folder. A test puts
	// its models and its script/main_loop.lua into the first, runs the engine program as a child
	// process, then judges the run by the log and pictures left in the second.
	class KelmXProgram : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The process id keeps test processes that run at the same time apart. Tests within
			// one process reuse the same path one after another, which works because TearDown
			// empties it in between.
			m_dir = fs::temp_directory_path() / ("kelm_kelmx_program_" + std::to_string(getpid()));
			m_app = m_dir / "app";
			m_writable = m_dir / "writable";
			fs::create_directories(m_writable);
			fs::create_directories(m_app / "model");
			// The program finds its game loop through this file, so a test has to write
			// script/main_loop.lua before it starts the program.
			WriteFile(m_app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
		// The log and pictures vanish with the folder, which is why the checks print the log text
		// or the measured values when they fail.
		void TearDown() override { fs::remove_all(m_dir); }

		fs::path m_dir, m_app, m_writable;
	};

	TEST_F(KelmXProgram, ScriptsLoadWrittenPlainAndHostileModels)
	{
		ASSERT_TRUE(WriteTriangleModel((m_app / "model/good.x").string(), 0));
		ASSERT_TRUE(WriteTriangleModel((m_app / "model/hostile.x").string(), 9)); // a parent past the bones
		WriteFile(m_app / "model/plain.x",
			"xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n");
		WriteFile(m_app / "script/main_loop.lua", KelmTest::ModelLoadScript({"good", "plain", "hostile"}, ".x"));
		// Exit code 0 is the first proof that the hostile file did not bring the program down. The
		// log is read after the process has ended, so nothing is still being written to it.
		ASSERT_EQ(0, RunProgram(m_app.string(), {"servermode=true", "writablepath=" + m_writable.string()}));
		const std::string log = ReadFile(m_writable / "log.txt");
		// A refused file still counts as loaded: loaded=true says the attempt is over, valid=false
		// that the model cannot be used. A script that waited for a valid model would wait forever
		// on the hostile one.
		for (const char* line : {"good: loaded=true valid=true", "plain: loaded=true valid=true", "hostile: loaded=true valid=false",
				 "warn: LoadKelmXMesh error:bone 1 has a parent out of range", "engine still runs"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
	}

	TEST_F(KelmXProgram, ScriptsLoadStaticMeshesFromXFiles)
	{
		// two faces of a texture naming replaceable slot 1, one face of a physics-group texture
		WriteFile(m_app / "model/house.x",
			"xof 0303txt 0032\nMesh { 5; 0;0;0;, 2;0;0;, 0;3;0;, 2;3;0;, 1;1;-4;;\n"
			" 3; 3;0,1,2;, 3;1,3,2;, 3;0,4,1;;\n"
			" MeshMaterialList { 2; 3; 0, 0, 1;;\n"
			"  Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"wall.png;1\"; } }\n"
			"  Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"floor_pg2.png\"; } } }\n}\n");
		// Frame 1 starts the loads and returns, and later frames poll until neither mesh is
		// pending. The 600-frame bound makes a load that never finishes end in a log line with
		// loaded=false instead of a hang. The missing mesh is polled like the other, so it too
		// must reach the loaded state.
		WriteFile(m_app / "script/main_loop.lua", R"LUA(
local frames, meshes = 0, {}
local names = {"house", "missing"}
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		for _, name in ipairs(names) do
			meshes[name] = KelmAsset.LoadStaticMesh(name, "model/" .. name .. ".x")
			meshes[name]:LoadAsset()
		end
		return
	end
	local pending = false
	for _, name in ipairs(names) do
		if not meshes[name]:IsLoaded() then pending = true end
	end
	if not pending or frames > 600 then
		for _, name in ipairs(names) do
			local m = meshes[name]
			local b = m:GetBoundingBox({})
			local attr = m:GetAttributeObject()
			log(string.format("%s: loaded=%s valid=%s type=%d box=%s,%s,%s/%s,%s,%s class=%s slots=%d default1=%s usage=%s\n", name,
				tostring(m:IsLoaded()), tostring(m:IsValid()), m:GetType(), tostring(b.min_x), tostring(b.min_y), tostring(b.min_z),
				tostring(b.max_x), tostring(b.max_y), tostring(b.max_z), attr:GetClassName(), m:GetNumReplaceableTextures(),
				m:GetDefaultReplaceableTexture(1):GetFileName(),
				tostring(attr:GetField("TextureUsage", ""))))
		end
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		// Unlike the servermode tests, this run starts with video, and SDL's offscreen driver lets
		// it do so on a machine without a display.
		ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), {"writablepath=" + m_writable.string()},
						 {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));
		const std::string log = ReadFile(m_writable / "log.txt");
		// The box follows from the five points: x runs from 0 to 2, y from 0 to 3, and the last
		// point (1,1,-4) alone pulls the minimum z to -4. The house line is searched in two
		// pieces, so the number after type= stays free. A missing file still reports valid=true;
		// its empty box, zero slots and the warning tell it apart.
		for (const char* line : {"house: loaded=true valid=true type=", " box=0,0,-4/2,3,0 class=CKelmXStaticModel slots=2 default1=model/wall.png usage=cnt:2;model/wall.png;model/floor_pg2.png;", "missing: loaded=true valid=true", "box=0,0,0/0,0,0 class=CKelmXStaticModel slots=0 default1= usage=cnt:0;",
				 "warning: failed to load mesh file model/missing.x"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
	}

	TEST_F(KelmXProgram, ScriptsReadBonesAndAnimationIdsOfALoadedModel)
	{
		ASSERT_TRUE(WriteAnimatedTriangleModel((m_app / "model/walker.x").string()));
		// The asset's attribute object has the level's model as its child, and that model has the
		// bones as its children. The script walks down this chain and joins the bone names with
		// commas in index order.
		WriteFile(m_app / "script/main_loop.lua", R"LUA(
local frames, m = 0, nil
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		m = KelmAsset.LoadKelmX("walker", "model/walker.x")
		m:LoadAsset()
		return
	end
	if m:IsLoaded() or frames > 600 then
		-- the asset's fields, and its first level's model as its child
		local asset = m:GetAttributeObject()
		local attr = asset:GetChildAt(0, 0)
		local names = {}
		for i = 0, attr:GetChildCount(0) - 1 do
			names[#names + 1] = attr:GetChildAt(i, 0):GetField("name", "")
		end
		log(string.format("walker: asset=%s file=%s levels=%d class=%s bones=%s anims=%s\n", asset:GetClassName(),
			tostring(asset:GetField("FileName", "")), asset:GetChildCount(0), attr:GetClassName(), table.concat(names, ","),
			tostring(attr:GetField("strAnimIds", ""))))
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		ASSERT_EQ(0, RunProgram(m_app.string(), {"servermode=true", "writablepath=" + m_writable.string()}));
		const std::string log = ReadFile(m_writable / "log.txt");
		// The names are those set on bones 0 and 1 before the second export, so the line shows
		// that both names and animation ids survive writing and loading. The id list ends with a
		// semicolon after its last entry.
		EXPECT_NE(std::string::npos, log.find("walker: asset=KelmXEntity file=model/walker.x levels=1 class=CKelmXModel bones=Bip01 Pelvis,Bip01 Head anims=0;4;5;")) << log;
	}

	TEST_F(KelmXProgram, ACharacterOfAKelmXModelIsDrawnIntoAMiniSceneGraph)
	{
		ASSERT_TRUE(KelmTest::WriteBoardModel((m_app / "model/board.x").string()));
		// Debian's own python3 writes the red texture and reads the drawn picture back.
		const std::string texture = (m_app / "model/red.png").string();
		KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (4, 4), (255, 0, 0)).save(sys.argv[1])\" '" + texture + "'");
		// The command's output says nothing about success, so a Python without its imaging library
		// would go unnoticed until the picture came out wrong. Checking for the file stops the
		// test here instead.
		ASSERT_TRUE(fs::exists(texture));
		// Draw comes before the loaded check, so the frame that sets shown may have been drawn
		// without the texture. Saving two frames later leaves two more draws with both in place:
		// loaded at frame 40, frames 41 and 42 are drawn, then the picture is saved. If the time
		// bound strikes first, the log line says false and the check on it fails.
		WriteFile(m_app / "script/main_loop.lua", R"LUA(
local frames, graph, asset, texture, shown, t0 = 0, nil, nil, nil, nil, nil
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		t0 = KelmGlobal.getAccurateTime()
		asset = KelmAsset.LoadKelmX("board", "model/board.x")
		asset:LoadAsset()
		graph = KelmScene.GetMiniSceneGraph("view")
		local fields = graph:GetAttributeObject()
		fields:SetField("RenderTargetSize", {64, 64})
		fields:SetField("BackgroundColor", {0, 0, 1})
		local board = KelmScene.CreateCharacter("board", asset, "", false, 1, 0, 1)
		board:SetPosition(0, 0, 0)
		graph:AddChild(board)
		graph:CameraSetLookAtPos(0, 0, 0)
		graph:CameraSetEyePosByAngle(0, 0.8, 10)
		graph:EnableCamera(true)
		return
	end
	-- the model and its texture load in the background, as fast as the machine allows; once
	-- both are in, the graph draws them (a bound ends a load that never finishes)
	graph:Draw(0.03)
	texture = texture or KelmAsset.LoadTexture("", "model/red.png", 1)
	if not shown and ((asset:IsLoaded() and texture:IsLoaded()) or KelmGlobal.getAccurateTime() - t0 > 100) then
		shown = frames
	end
	if shown and frames == shown + 2 then
		log("board loaded=" .. tostring(asset:IsLoaded()) .. " texture loaded=" .. tostring(texture:IsLoaded()) .. "\n")
		graph:GetAttributeObject():SetField("SaveToFile", "board.png")
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), {"writablepath=" + m_writable.string()},
						 {{"SDL_VIDEODRIVER", "offscreen"}}, 240.0));
		const std::string log = ReadFile(m_writable / "log.txt");
		EXPECT_NE(std::string::npos, log.find("board loaded=true texture loaded=true")) << log;
		const std::string png = (m_writable / "board.png").string();
		// Prints six numbers, red, green and blue of the centre and then of a corner. The target
		// is 64 by 64, so (32, 32) is its middle. Converting to RGB drops an alpha channel, which
		// would otherwise add a fourth number per pixel.
		const std::string out = KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
											  "print(*im.getpixel((32, 32)), *im.getpixel((1, 1)))\" '" + png + "'");
		int r = -1, g = -1, b = -1, cr = -1, cg = -1, cb = -1;
		// If Python fails there are no six numbers to read, and the test stops here rather than
		// comparing the -1 start values, some of which would pass the "less than 30" checks.
		ASSERT_EQ(6, std::sscanf(out.c_str(), "%d %d %d %d %d %d", &r, &g, &b, &cr, &cg, &cb)) << out << log;
		// The board covers the centre in its texture's red, lit; the corner shows the background.
		EXPECT_GT(r, 100) << out;
		// Without the board the centre would show the blue background, failing both the red and
		// the blue check. Red needs to pass just 100 because lighting may darken it.
		EXPECT_LT(g, 30) << out;
		EXPECT_LT(b, 30) << out;
		EXPECT_LT(cr, 30) << out;
		EXPECT_GT(cb, 200) << out;
	}

	/** A square image of one colour, written by Debian's own python3. */
	void WriteColourImage(const fs::path& path, int r, int g, int b)
	{
		// The colour is pasted into the Python code as digits, while the path travels as an
		// argument in quotes. For 255, 0, 0 the code reads Image.new('RGB', (4, 4), (255,0,0)).
		KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (4, 4), (" + std::to_string(r) + "," +
			std::to_string(g) + "," + std::to_string(b) + ")).save(sys.argv[1])\" '" + path.string() + "'");
	}

	/** How many pixels of the picture are mostly the colour (one of "red", "green", "blue"),
	* and the mean column of those pixels. */
	std::string ColourPixels(const fs::path& png, const char* colour)
	{
		// A pixel counts when its own channel is above 100 and the other two are below 60, so grey
		// and white count for no colour. The answer is "count mean": matches in columns 10, 11 and
		// 12 give "3 11". The max(..., 1) avoids a division by zero, so a picture without the
		// colour gives "0 0".
		return KelmTest::CommandOutput(std::string("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
			"c = {'red': 0, 'green': 1, 'blue': 2}[sys.argv[2]]; w, h = im.size; px = im.load(); "
			"xs = [x for y in range(h) for x in range(w) if px[x, y][c] > 100 and all(px[x, y][k] < 60 for k in range(3) if k != c)]; "
			"print(len(xs), sum(xs) // max(len(xs), 1))\" '") + png.string() + "' " + colour);
	}

	/** A box of the given half size around (0, y, 0) as a text X mesh, its faces textured with
	* the texture when one is given; then the rest of the file. */
	std::string BoxMeshFile(float half, float y, const char* texture, const std::string& rest = "")
	{
		std::string box = "xof 0303txt 0032\nMesh { 8;";
		const std::string h = std::to_string(half);
		// The bits of i choose the corner: bit 0 the side in x, bit 1 in y, bit 2 in z. With half
		// 0.5 and y 0.5, corner 5 (binary 101) is at (0.5, 0, 0.5). The sign of x and z is written
		// as text, while y is a computed sum that brings its own. A comma follows a corner, and a
		// second semicolon closes the list after the last.
		for (int i = 0; i < 8; ++i)
			box += " " + std::string((i & 1) ? "" : "-") + h + ";" + std::to_string(y + ((i & 2) ? half : -half)) + ";" +
				   std::string((i & 4) ? "" : "-") + h + ";" + (i == 7 ? ";" : ",");
		// Two triangles for each of the six sides, in pairs: z low, z high, y low, y high, x low,
		// x high. The indices rely on the corner numbering above.
		box += " 12; 3;0,2,1;, 3;1,2,3;, 3;4,5,6;, 3;5,7,6;, 3;0,1,4;, 3;1,5,4;, 3;2,6,3;, 3;3,6,7;, 3;0,4,2;, 3;2,4,6;, 3;1,3,5;, 3;3,7,5;;\n";
		// The twelve zeros give the one material to the twelve triangles. The eight corners are
		// shared between sides, so a corner has one texture coordinate for all of them; that is
		// enough for images of a single colour.
		if (texture)
			box += std::string(" MeshMaterialList { 1; 12; 0,0,0,0,0,0,0,0,0,0,0,0;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"") +
				   texture + "\"; } } }\n MeshTextureCoords { 8; 0;0;, 1;0;, 0;1;, 1;1;, 1;0;, 0;0;, 1;1;, 0;1;; }\n";
		// The brace closes the Mesh block, so the rest stands beside the mesh at the top level of
		// the file, where the tests below put their KelmXRefSection.
		return box + "}\n" + rest;
	}

	// A static mesh whose file places a KelmX model and another static mesh inside it: both are
	// drawn with the mesh, the model with the replaceable texture the mesh object was given,
	// and the model plays its animation, frame after frame.
	TEST_F(KelmXProgram, AModelPlacedInsideAStaticMeshIsDrawnAndAnimates)
	{
		// Red is the placed model's own default and green is what the script gives the holder. The
		// colour in the screenshot therefore tells which texture won.
		WriteColourImage(m_app / "model/red.png", 255, 0, 0);
		WriteColourImage(m_app / "model/green.png", 0, 255, 0);
		// a square whose animation of 2 seconds moves it by half a unit; replaceable texture 2, red by default
		ASSERT_TRUE(KelmTest::WriteMovingBoardModel((m_app / "model/board.x").string(), "model/red.png", Vector3(0.f, 0.f, 0.f), Vector3(0.5f, 0.f, 0.f), 2000, 2));
		ASSERT_TRUE(WriteAnimatedTriangleModel((m_app / "model/walker.x").string()));
		// a blue crate
		WriteColourImage(m_app / "model/blue.png", 0, 0, 255);
		// Blue appears in no other file of this test, so blue pixels can come from nothing but the
		// crate placed by the shelf.
		WriteFile(m_app / "model/crate.x", BoxMeshFile(0.75f, 0.f, "model/blue.png"));
		// small boxes: the square is placed half a unit above the holder's origin, the crate above the shelf's
		WriteFile(m_app / "model/holder.x", BoxMeshFile(0.25f, 0.f, nullptr,
			"KelmXRefSection {\n 1;\n\"model/board.x\"; 0; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1; 0;0.5;0;; 0;0;0; 0;0;0;;\n}\n"));
		// The sixteen numbers form an identity matrix, so the crate is neither turned nor scaled,
		// and 0;0.75;0 is its place. With a half size of 0.75 it reaches from 0 to 1.5 above the
		// shelf's origin, clear over the shelf's own small box.
		WriteFile(m_app / "model/shelf.x", BoxMeshFile(0.25f, 0.f, nullptr,
			"KelmXRefSection {\n 1;\n\"model/crate.x\"; 1; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1; 0;0.75;0;; 0;0;0; 0;0;0;;\n}\n"));
		// player stays nil until the models are in, so the scene is built once and later frames go
		// to the elseif branches. The two AnimFrame readings are one loop step, half a second,
		// apart: a quarter of the board's 2-second animation, so a running one cannot be back at
		// the same frame.
		WriteFile(m_app / "script/main_loop.lua", R"LUA(
local frames, holder, walker, board, first = 0, nil, nil, nil, nil
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		KelmScene.EnableScene(true)
		walker = KelmAsset.LoadKelmX("walker", "model/walker.x")
		walker:LoadAsset()
		board = KelmAsset.LoadKelmX("board", "model/board.x")
		board:LoadAsset()
		return
	end
	if not player then
		if not (walker:IsLoaded() and board:IsLoaded()) and frames < 600 then return end
		holder = KelmScene.CreateMeshObject("holder", KelmAsset.LoadStaticMesh("", "model/holder.x"), 1, 1, 1, 0, true, "")
		-- beyond the player as the camera looks at it, clear of the camera's line of sight
		holder:SetPosition(103, 0.5, 100)
		-- built: drawn with its own effect rather than through the construction stage
		holder:GetAttributeObject():SetField("progress", 1)
		-- the mesh object hands its replaceable textures to the models its file places
		holder:SetReplaceableTexture(2, KelmAsset.LoadTexture("", "model/green.png", 1))
		KelmScene.Attach(holder)
		local shelf = KelmScene.CreateMeshObject("shelf", KelmAsset.LoadStaticMesh("", "model/shelf.x"), 1, 1, 1, 0, true, "")
		shelf:SetPosition(103, 0.5, 96.5)
		shelf:GetAttributeObject():SetField("progress", 1)
		KelmScene.Attach(shelf)
		-- the scene is drawn around its player
		player = KelmScene.CreateCharacter("g_walker", walker, "", true, 0.35, 0, 1)
		player:SetPosition(100, 0, 100)
		KelmScene.Attach(player)
		KelmCamera.FollowObject(player)
		KelmCamera.ThirdPerson(0, 10, 1.2, 0)
		started = frames
	-- the game loop runs every half second
	elseif frames == started + 4 then
		first = holder:GetAttributeObject():GetField("AnimFrame", -1)
	elseif frames == started + 5 then
		log(string.format("xref frames: %d then %d\n", first, holder:GetAttributeObject():GetField("AnimFrame", -1)))
		KelmMovie.TakeScreenShot("shots/xref.png")
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), {"writablepath=" + m_writable.string()},
						 {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));
		const std::string log = ReadFile(m_writable / "log.txt");
		int first = -1, second = -1;
		const size_t at = log.find("xref frames: ");
		// The position has to be checked before it is added to the text pointer below, since npos
		// would point far outside the log.
		ASSERT_NE(at, std::string::npos) << log;
		ASSERT_EQ(2, std::sscanf(log.c_str() + at, "xref frames: %d then %d", &first, &second)) << log;
		// GetField falls back to -1, so a holder without the attribute logs "-1 then -1" and fails
		// here, just like an animation that stands still.
		EXPECT_NE(first, second) << "the placed model's animation runs";
		int green = 0, column = 0, red = 0;
		ASSERT_EQ(2, std::sscanf(ColourPixels(m_writable / "shots/xref.png", "green").c_str(), "%d %d", &green, &column));
		ASSERT_EQ(2, std::sscanf(ColourPixels(m_writable / "shots/xref.png", "red").c_str(), "%d %d", &red, &column));
		EXPECT_GT(green, 2000) << "the placed model is drawn with the mesh object's texture";
		// Not one mostly red pixel is allowed, while the green and blue checks need large areas.
		// The mean column is read because the helper prints it, but this test does not use it.
		EXPECT_EQ(red, 0) << "and not with its own";
		int blue = 0;
		ASSERT_EQ(2, std::sscanf(ColourPixels(m_writable / "shots/xref.png", "blue").c_str(), "%d %d", &blue, &column));
		EXPECT_GT(blue, 1000) << "the placed static mesh is drawn";
	}

	// A character's attachments: a model with an animation of its own plays it on the global
	// clock (the square it carries moves from one shot to the next), and a static mesh
	// attached to it is drawn.
	TEST_F(KelmXProgram, ACharactersAttachedModelsAnimateAndItsMeshesShow)
	{
		WriteColourImage(m_app / "model/red.png", 255, 0, 0);
		WriteColourImage(m_app / "model/green.png", 0, 255, 0);
		WriteColourImage(m_app / "model/blue.png", 0, 0, 255);
		// an animated body: a static one keeps its attachments still as well
		ASSERT_TRUE(WriteAnimatedTriangleModel((m_app / "model/body.x").string()));
		// across the camera's view: the camera behind the character looks along +x
		ASSERT_TRUE(KelmTest::WriteMovingBoardModel((m_app / "model/slider.x").string(), "model/green.png", Vector3(0.f, 0.3f, -6.f), Vector3(0.f, 0.3f, 6.f), 8000));
		// a box 1 unit wide whose faces show model/blue.png
		WriteFile(m_app / "model/box.x", BoxMeshFile(0.5f, 0.5f, "model/blue.png"));
		// The grey background has equal channels, so ColourPixels counts it neither as green nor
		// as blue. The character is created once body, slider and box are in, or at frame 600 at
		// the latest, and the first shot waits four more loop steps.
		WriteFile(m_app / "script/main_loop.lua", R"LUA(
local frames, body, slider, box, character = 0, nil, nil, nil, nil
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		KelmScene.EnableScene(true)
		KelmEngine.GetAttributeObject():GetChild("Scene"):SetField("BackgroundColor", {0.5, 0.5, 0.5})
		body = KelmAsset.LoadKelmX("body", "model/body.x"); body:LoadAsset()
		slider = KelmAsset.LoadKelmX("slider", "model/slider.x"); slider:LoadAsset()
		box = KelmAsset.LoadStaticMesh("", "model/box.x"); box:LoadAsset()
		return
	end
	if not character then
		if not (body:IsLoaded() and slider:IsLoaded() and box:IsLoaded()) and frames < 600 then return end
		character = KelmScene.CreateCharacter("g_body", body, "", true, 0.35, 0, 1)
		character:SetPosition(100, 0, 100)
		KelmScene.Attach(character)
		character:ToCharacter():AddAttachment(slider, 1, 1)
		character:ToCharacter():AddAttachment(box, 2, 2)
		KelmCamera.FollowObject(character)
		KelmCamera.ThirdPerson(0, 14, 1.2, 0)
		started = frames
		return
	end
	-- the game loop runs every half second: the shots are a second apart
	if frames == started + 4 then
		KelmMovie.TakeScreenShot("shots/first.png")
	elseif frames == started + 6 then
		KelmMovie.TakeScreenShot("shots/second.png")
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), {"writablepath=" + m_writable.string()},
						 {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));
		const std::string log = ReadFile(m_writable / "log.txt");
		int green1 = 0, column1 = 0, green2 = 0, column2 = 0, blue = 0, blueColumn = 0;
		ASSERT_EQ(2, std::sscanf(ColourPixels(m_writable / "shots/first.png", "green").c_str(), "%d %d", &green1, &column1)) << log;
		ASSERT_EQ(2, std::sscanf(ColourPixels(m_writable / "shots/second.png", "green").c_str(), "%d %d", &green2, &column2)) << log;
		ASSERT_EQ(2, std::sscanf(ColourPixels(m_writable / "shots/second.png", "blue").c_str(), "%d %d", &blue, &blueColumn)) << log;
		// Both shots need enough green before the columns mean anything: a shot without the square
		// reports column 0, which could look like movement in the check below.
		EXPECT_GT(green1, 500) << "the attached model is drawn";
		EXPECT_GT(green2, 500) << "the attached model is drawn";
		// The square covers 12 units in 8 seconds, about 1.5 units between the shots. The absolute
		// value accepts either direction, since the animation may start over between the shots and
		// put the square back at its other end.
		EXPECT_GT(std::abs(column2 - column1), 10) << "the attached model's square moves on: " << column1 << " then " << column2;
		EXPECT_GT(blue, 100) << "the attached mesh is drawn";
	}
}
