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

#include <cstdio>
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
		std::memset(static_cast<void*>(vertices.data()), 0, sizeof(ModelVertex) * 3);
		for (int i = 0; i < 3; ++i)
		{
			vertices[i].pos = Vector3((float)i, (float)(i % 2), 0.f);
			vertices[i].weights[0] = 255;
		}
		model.initVertices(3, vertices.data());
		const uint16_t indices[3] = {0, 1, 2};
		model.initIndices(3, indices);
		model.geosets.resize(1);
		ModelRenderPass pass;
		pass.indexCount = 3;
		pass.texanim = pass.color = pass.opacity = -1;
		model.passes = {pass};
		model.flags |= 0x08;
		Bone root, child;
		root.SetName("Root");
		root.SetStaticTransform(Matrix4::IDENTITY);
		child.SetName("Child");
		child.parentIndex = parentOfSecondBone;
		child.SetStaticTransform(Matrix4::IDENTITY);
		model.bones = {root, child};
		return XFileCharModelExporter::Export(path, &model);
	}

	/** The triangle model with named bones and animations 0, 4 and 5, written as a KelmX file. */
	bool WriteAnimatedTriangleModel(const std::string& path)
	{
		const std::string plain = path + ".plain";
		if (!WriteTriangleModel(plain, 0))
			return false;
		std::ifstream in(plain, std::ios::binary);
		const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		in.close();
		fs::remove(plain);
		XFileCharModelParser parser(bytes.data(), bytes.size());
		parser.SetFilename(plain);
		std::unique_ptr<CKelmXModel> model(parser.ParseKelmXModel());
		if (!model)
			return false;
		model->bones[0].SetName("Bip01 Pelvis");
		model->bones[1].SetName("Bip01 Head");
		for (int id : {0, 4, 5})
		{
			ModelAnimation anim;
			anim.animID = id;
			anim.timeEnd = 1000;
			model->anims.push_back(anim);
		}
		return XFileCharModelExporter::Export(path, model.get());
	}

	class KelmXProgram : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_dir = fs::temp_directory_path() / ("kelm_kelmx_program_" + std::to_string(getpid()));
			m_app = m_dir / "app";
			m_writable = m_dir / "writable";
			fs::create_directories(m_writable);
			fs::create_directories(m_app / "model");
			WriteFile(m_app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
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
		ASSERT_EQ(0, RunProgram(m_app.string(), {"servermode=true", "writablepath=" + m_writable.string()}));
		const std::string log = ReadFile(m_writable / "log.txt");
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
		ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), {"writablepath=" + m_writable.string()},
						 {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));
		const std::string log = ReadFile(m_writable / "log.txt");
		for (const char* line : {"house: loaded=true valid=true type=", " box=0,0,-4/2,3,0 class=CKelmXStaticModel slots=2 default1=model/wall.png usage=cnt:2;model/wall.png;model/floor_pg2.png;", "missing: loaded=true valid=true", "box=0,0,0/0,0,0 class=CKelmXStaticModel slots=0 default1= usage=cnt:0;",
				 "warning: failed to load mesh file model/missing.x"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
	}

	TEST_F(KelmXProgram, ScriptsReadBonesAndAnimationIdsOfALoadedModel)
	{
		ASSERT_TRUE(WriteAnimatedTriangleModel((m_app / "model/walker.x").string()));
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
		local attr = m:GetAttributeObject()
		local names = {}
		for i = 0, attr:GetChildCount(0) - 1 do
			names[#names + 1] = attr:GetChildAt(i, 0):GetField("name", "")
		end
		log(string.format("walker: class=%s bones=%s anims=%s\n", attr:GetClassName(), table.concat(names, ","),
			tostring(attr:GetField("strAnimIds", ""))))
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		ASSERT_EQ(0, RunProgram(m_app.string(), {"servermode=true", "writablepath=" + m_writable.string()}));
		const std::string log = ReadFile(m_writable / "log.txt");
		EXPECT_NE(std::string::npos, log.find("walker: class=CKelmXModel bones=Bip01 Pelvis,Bip01 Head anims=0;4;5;")) << log;
	}

	TEST_F(KelmXProgram, ACharacterOfAKelmXModelIsDrawnIntoAMiniSceneGraph)
	{
		ASSERT_TRUE(KelmTest::WriteBoardModel((m_app / "model/board.x").string()));
		// Debian's own python3 writes the red texture and reads the drawn picture back.
		const std::string texture = (m_app / "model/red.png").string();
		KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (4, 4), (255, 0, 0)).save(sys.argv[1])\" '" + texture + "'");
		ASSERT_TRUE(fs::exists(texture));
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
		const std::string out = KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
											  "print(*im.getpixel((32, 32)), *im.getpixel((1, 1)))\" '" + png + "'");
		int r = -1, g = -1, b = -1, cr = -1, cg = -1, cb = -1;
		ASSERT_EQ(6, std::sscanf(out.c_str(), "%d %d %d %d %d %d", &r, &g, &b, &cr, &cg, &cb)) << out << log;
		// The board covers the centre in its texture's red, lit; the corner shows the background.
		EXPECT_GT(r, 100) << out;
		EXPECT_LT(g, 30) << out;
		EXPECT_LT(b, 30) << out;
		EXPECT_LT(cr, 30) << out;
		EXPECT_GT(cb, 200) << out;
	}
}
