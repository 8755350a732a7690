// glTF export through the engine program (offscreen): a script exports the Blender character
// with an object on its mount point (both in the file), a character with a static mesh attached, refuses a path outside the writable folder, saves the
// model through its "SaveToGltf" field and exports blocks of two templates it registered,
// and a block whose template's model is the Blender static FBX scene; a rigged model whose one
// animation moves no bone is written without that animation.
// The validator checks what was written, images included.
#include "tests/model/program/ScriptAppFolder.h"
#include "tests/KelmChildProcess.h"
#include "tests/support/GltfCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	using namespace KelmAssetTests;

	TEST(GltfExportProgram, ScriptsExportCharactersModelsAndBlocks)
	{
		const KelmTest::ScriptAppFolder folder("gltf_program");
		folder.CopyBlenderFixtures({"hero.fbx", "box120.fbx", "scene.fbx"});
		folder.WriteMainLoop(R"LUA(
local frames, started = 0, nil
local hero, box, character
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		KelmScene.EnableScene(true)
		hero = KelmAsset.LoadKelmX("hero", "model/hero.fbx"); hero:LoadAsset()
		box = KelmAsset.LoadKelmX("box", "model/box120.fbx"); box:LoadAsset()
		return
	end
	if not started then
		if not (hero:IsLoaded() and box:IsLoaded()) and frames < 600 then return end
		-- away from the origin, so that a box placed anywhere but on the mount point shows
		character = KelmScene.CreateCharacter("g_hero", hero, "", true, 0.35, 0, 1)
		character:SetPosition(10, 0, 20)
		KelmScene.Attach(character)
		character:ToCharacter():AddAttachment(box, 22)
		started = frames
		return
	end
	if frames == started + 5 then
		KelmEngine.GetAttributeObject():SetField("SandboxMode", true)
		local mx, my, mz = character:GetAttachmentPosition(22)
		local cx, cy, cz = character:GetPosition()
		log(string.format("mount offset: %.4f %.4f %.4f\n", mx - cx, my - cy, mz - cz))
		log(string.format("export: character=%s outside=%s\n", tostring(character:Export("exports/character.gltf", "")),
			tostring(character:Export("../../x.gltf", ""))))
		-- the model of the asset's first level
		hero:GetAttributeObject():GetChildAt(0, 0):SetField("SaveToGltf", "exports/model.gltf")
		local w = KelmBlockWorld.GetWorld(nil)
		local solid = 0x45
		log(string.format("templates: %s %s\n", tostring(KelmBlockWorld.RegisterBlockTemplate(w, 300, {attFlag = solid})),
			tostring(KelmBlockWorld.RegisterBlockTemplate(w, 301, {attFlag = solid}))))
		KelmScene.BlocksExportTo_glTF("{{0,0,0,300,0},{1,0,0,301,0},{0,1,0,300,0}}", "exports/blocks.gltf")
		-- a template whose block model is the static FBX scene
		log(string.format("fbx template: %s\n", tostring(KelmBlockWorld.RegisterBlockTemplate(w, 302,
			{customBlockModel = true, attFlag = 0x81, models = {{assetfile = "model/scene.fbx", id_data = 0}}}))))
		KelmScene.BlocksExportTo_glTF("{{0,0,0,302,0}}", "exports/fbxblock.gltf")
		KelmScene.BlocksExportTo_glTF("{{0,0,0,300,0}}", "exports/cube.gltf")
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, folder.app.string(), {"writablepath=" + folder.writable.string()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));
		const std::string log = folder.Log();
		const fs::path& writable = folder.writable;
		for (const char* line : {"export: character=true outside=false", "templates: true true"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		EXPECT_FALSE(fs::exists(folder.dir / "x.gltf"));
		EXPECT_FALSE(fs::exists(writable.parent_path().parent_path() / "x.gltf"));
		for (const char* name : {"character.gltf", "model.gltf", "blocks.gltf", "fbxblock.gltf", "cube.gltf"})
		{
			const fs::path path = writable / "exports" / name;
			ASSERT_TRUE(fs::exists(path)) << name << "\n" << log;
			KelmTest::expectValidGltf(path.string());
		}
		EXPECT_TRUE(fs::exists(writable / "exports/image_0.png")) << "the character's embedded texture";
		// the character: the hero and the box on its mount point, both root nodes placed by
		// matrices, without skins or animations
		const tinygltf::Model character = KelmTest::loadGltf("", (writable / "exports/character.gltf").string());
		ASSERT_EQ(character.scenes.size(), 1u);
		ASSERT_EQ(character.scenes[0].nodes.size(), 2u);
		for (int node : character.scenes[0].nodes)
			ASSERT_EQ(character.nodes[(size_t)node].matrix.size(), 16u);
		// the file is laid out in the character's own frame: the character at its origin, the box
		// where the mount point is, as far from the character as in the scene
		float offset[3] = {};
		const size_t at = log.find("mount offset: ");
		ASSERT_NE(at, std::string::npos) << log;
		ASSERT_EQ(3, std::sscanf(log.c_str() + at, "mount offset: %f %f %f", &offset[0], &offset[1], &offset[2])) << log;
		EXPECT_GT(std::abs(offset[1]), 1.f) << "the mount point is above the feet";
		const std::vector<double>& body = character.nodes[(size_t)character.scenes[0].nodes[0]].matrix;
		const std::vector<double>& carried = character.nodes[(size_t)character.scenes[0].nodes[1]].matrix;
		for (int k = 0; k < 3; ++k)
		{
			EXPECT_NEAR(body[12 + k], 0.0, 1e-4) << k;
			EXPECT_NEAR(carried[12 + k], offset[k], 2e-3) << k << "\n" << log;
		}
		EXPECT_TRUE(character.skins.empty());
		EXPECT_TRUE(character.animations.empty());
		const tinygltf::Model model = KelmTest::loadGltf("", (writable / "exports/model.gltf").string());
		EXPECT_EQ(model.skins.size(), 1u) << "the KelmX model is written with its skin";
		// the FBX scene's two boxes make the block model: twice the vertices of a plain cube
		auto positions = [](const tinygltf::Model& m) {
			size_t n = 0;
			for (const tinygltf::Mesh& mesh : m.meshes)
				for (const tinygltf::Primitive& p : mesh.primitives)
					n += m.accessors[(size_t)p.attributes.at("POSITION")].count;
			return n;
		};
		const size_t cube = positions(KelmTest::loadGltf("", (writable / "exports/cube.gltf").string()));
		EXPECT_GT(cube, 0u);
		EXPECT_EQ(positions(KelmTest::loadGltf("", (writable / "exports/fbxblock.gltf").string())), 2 * cube);
	}

	// A static mesh (a textured text X box of 0.3 half size) attached to a character: the
	// exported file holds the box's geometry as a root node of its own beside the character.
	TEST(GltfExportProgram, ACharacterExportsTheStaticMeshAttachedToIt)
	{
		const KelmTest::ScriptAppFolder folder("gltf_static_attachment");
		folder.CopyBlenderFixtures({"hero.fbx"});
		std::string box = "xof 0303txt 0032\nMesh { 8;";
		for (int i = 0; i < 8; ++i)
			box += std::string(" ") + ((i & 1) ? "" : "-") + "0.3;" + ((i & 2) ? "" : "-") + "0.3;" + ((i & 4) ? "" : "-") + "0.3;" + (i == 7 ? ";" : ",");
		const std::string faces = " 12; 3;0,2,1;, 3;1,2,3;, 3;4,5,6;, 3;5,7,6;, 3;0,1,4;, 3;1,5,4;, 3;2,6,3;, 3;3,6,7;, 3;0,4,2;, 3;2,4,6;, 3;1,3,5;, 3;3,7,5;;\n";
		// each corner's normal points away from the centre
		std::string normals = " MeshNormals { 8;";
		for (int i = 0; i < 8; ++i)
			normals += std::string(" ") + ((i & 1) ? "" : "-") + "0.57735;" + ((i & 2) ? "" : "-") + "0.57735;" + ((i & 4) ? "" : "-") + "0.57735;" + (i == 7 ? ";" : ",");
		box += faces + normals + faces + " }\n"
			   " MeshMaterialList { 1; 12; 0,0,0,0,0,0,0,0,0,0,0,0;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"model/crate.png\"; } } }\n"
			   " MeshTextureCoords { 8; 0;0;, 1;0;, 0;1;, 1;1;, 1;0;, 0;0;, 1;1;, 0;1;; }\n}\n";
		KelmAssetTests::WriteFile(folder.app / "model/crate.x", box);
		ASSERT_EQ(KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (4, 4), (200, 120, 40)).save(sys.argv[1]); "
										  "print('made')\" '" + (folder.app / "model/crate.png").string() + "'"),
			"made\n");
		folder.WriteMainLoop(R"LUA(
local frames, started = 0, nil
local hero, crate, character
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		KelmScene.EnableScene(true)
		hero = KelmAsset.LoadKelmX("hero", "model/hero.fbx"); hero:LoadAsset()
		crate = KelmAsset.LoadStaticMesh("crate", "model/crate.x"); crate:LoadAsset()
		return
	end
	if not started then
		if not (hero:IsLoaded() and crate:IsLoaded()) and frames < 600 then return end
		character = KelmScene.CreateCharacter("g_hero", hero, "", true, 0.35, 0, 1)
		KelmScene.Attach(character)
		character:ToCharacter():AddAttachment(crate, 22)
		started = frames
		return
	end
	if frames == started + 5 then
		log(string.format("export: %s\n", tostring(character:Export("exports/character.gltf", ""))))
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, folder.app.string(), {"writablepath=" + folder.writable.string()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));
		const std::string log = folder.Log();
		ASSERT_NE(log.find("export: true"), std::string::npos) << log;
		const fs::path path = folder.writable / "exports/character.gltf";
		KelmTest::expectValidGltf(path.string());
		const tinygltf::Model character = KelmTest::loadGltf("", path.string());
		ASSERT_EQ(character.scenes.size(), 1u);
		EXPECT_EQ(character.scenes[0].nodes.size(), 2u) << "the character and the crate";
		// one mesh holds the crate: 0.3 from the centre on every axis
		int crates = 0;
		for (const tinygltf::Mesh& mesh : character.meshes)
			for (const tinygltf::Primitive& p : mesh.primitives)
			{
				const tinygltf::Accessor& a = character.accessors[(size_t)p.attributes.at("POSITION")];
				if (a.minValues.size() != 3 || a.maxValues.size() != 3)
					continue;
				bool crate = true;
				for (int k = 0; k < 3; ++k)
					crate = crate && std::abs(a.minValues[k] + 0.3) < 1e-4 && std::abs(a.maxValues[k] - 0.3) < 1e-4;
				crates += crate;
			}
		EXPECT_EQ(crates, 1) << log;
	}
	// A rigged model without animation keys (a mesh skinned to two bones, no take) carries
	// the engine's one default animation, which moves no bone: the export writes the skin
	// and leaves that animation out (glTF has no animation without channels), and the log
	// says so.
	TEST(GltfExportProgram, AnAnimationThatMovesNoBoneIsLeftOut)
	{
		const KelmTest::ScriptAppFolder folder("gltf_still_rig");
		const std::string identity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1";
		const auto model = [](int id, const char* name, const char* kind) {
			return "\tModel: " + std::to_string(id) + ", \"Model::" + name + "\", \"" + kind + "\" {\n\t\tVersion: 232\n\t}\n";
		};
		const auto cluster = [&](int id, const char* name, const char* indexes, int count) {
			std::string weights;
			for (int i = 0; i < count; ++i)
				weights += i ? ",1" : "1";
			return "\tDeformer: " + std::to_string(id) + ", \"SubDeformer::" + name + "\", \"Cluster\" {\n\t\tVersion: 100\n\t\tIndexes: *" +
				   std::to_string(count) + " {\n\t\t\ta: " + indexes + "\n\t\t}\n\t\tWeights: *" + std::to_string(count) + " {\n\t\t\ta: " + weights +
				   "\n\t\t}\n\t\tTransform: *16 {\n\t\t\ta: " + identity + "\n\t\t}\n\t\tTransformLink: *16 {\n\t\t\ta: " + identity + "\n\t\t}\n\t}\n";
		};
		const auto link = [](int child, int parent) { return "\tC: \"OO\"," + std::to_string(child) + "," + std::to_string(parent) + "\n"; };
		const std::string fbx = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
								"GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n\t}\n}\nObjects:  {\n" +
			model(200, "body", "Mesh") +
			"\tGeometry: 100, \"Geometry::tri\", \"Mesh\" {\n\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
			"\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t\tGeometryVersion: 124\n\t}\n"
			"\tMaterial: 300, \"Material::skin\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t\tProperties70:  {\n\t\t}\n\t}\n"
			"\tDeformer: 500, \"Deformer::skin\", \"Skin\" {\n\t\tVersion: 101\n\t}\n" +
			cluster(501, "root", "0,1", 2) + cluster(502, "tip", "2", 1) + model(600, "root", "LimbNode") + model(601, "tip", "LimbNode") +
			"}\nConnections:  {\n" + link(200, 0) + link(100, 200) + link(300, 200) + link(500, 100) + link(501, 500) + link(502, 500) + link(600, 0) +
			link(601, 600) + link(600, 501) + link(601, 502) + "}\n";
		KelmAssetTests::WriteFile(folder.app / "model/rig.fbx", fbx);
		folder.WriteMainLoop(R"LUA(
local frames, rig = 0, nil
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		rig = KelmAsset.LoadKelmX("rig", "model/rig.fbx"); rig:LoadAsset()
		return
	end
	if not rig:IsLoaded() and frames < 600 then return end
	rig:GetAttributeObject():GetChildAt(0, 0):SetField("SaveToGltf", "exports/rig.gltf")
	KelmGlobal.Exit(0)
end)
)LUA");
		ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, folder.app.string(), {"writablepath=" + folder.writable.string()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));
		const std::string log = folder.Log();
		const fs::path path = folder.writable / "exports/rig.gltf";
		ASSERT_TRUE(fs::exists(path)) << log;
		KelmTest::expectValidGltf(path.string());
		const tinygltf::Model rig = KelmTest::loadGltf("", path.string());
		EXPECT_EQ(rig.skins.size(), 1u);
		EXPECT_TRUE(rig.animations.empty());
		EXPECT_NE(log.find("warning: glTF export: the model's animation 0 animates no bone and is left out"), std::string::npos) << log;
	}
}
