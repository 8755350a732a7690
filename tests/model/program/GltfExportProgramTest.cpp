// glTF export through the engine program (offscreen): a script exports the Blender character
// with an object on its mount point (both in the file), refuses a path outside the writable folder, saves the
// model through its "SaveToGltf" field and exports blocks of two templates it registered,
// and a block whose template's model is the Blender static FBX scene.
// The validator checks what was written, images included.
#include "tests/model/program/ScriptAppFolder.h"
#include "tests/KelmChildProcess.h"
#include "tests/support/GltfCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
		character = KelmScene.CreateCharacter("g_hero", hero, "", true, 0.35, 0, 1)
		KelmScene.Attach(character)
		character:ToCharacter():AddAttachment(box, 22)
		started = frames
		return
	end
	if frames == started + 5 then
		KelmEngine.GetAttributeObject():SetField("SandboxMode", true)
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
			EXPECT_EQ(character.nodes[(size_t)node].matrix.size(), 16u);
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
}
