// FBX files through the engine program: a servermode script loads an animated
// FBX model, one whose node links form a cycle, one in a folder whose name looks
// like a reference animation name, one that takes its animations from a
// reference file, and one whose array is longer than its file; the cycle and the
// array are refused with their lines (the asset ends without a valid model), the
// others load, and the script goes on. Offscreen, a script plays the Blender character,
// reads its animation ids (with and without a side file) and its mount point at two
// key times, and places the Blender static scene as a mesh object.
#include "tests/assets/AssetTestHelpers.h"
#include "tests/model/program/ScriptAppFolder.h"
#include "tests/KelmChildProcess.h"
#include "tests/model/AssimpNodePose.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	using namespace KelmAssetTests;

	TEST(FbxProgram, ScriptLoadsAnAnimatedFbxAndSurvivesAHostileOne)
	{
		const KelmTest::ScriptAppFolder folder("fbx_program");
		const std::string script = std::string(KELM_SOURCE_DIR) + "/tests/model/fbx/make_hostile_files.py";
		ASSERT_EQ(0, std::system(("/usr/bin/python3 '" + script + "' '" + (folder.app / "model").string() + "'").c_str()));
		// a folder whose name looks like a reference animation file name, holding a model
		// named like the reference: the folder's name refers to nothing
		std::filesystem::create_directories(folder.app / "model/d_RAF(walk)");
		std::filesystem::copy_file(folder.app / "model/walk.fbx", folder.app / "model/d_RAF(walk)/walk.fbx");
		// a model that takes its skeleton and animations from walk.fbx beside it
		std::filesystem::copy_file(folder.app / "model/walk.fbx", folder.app / "model/hero_RAF(walk).fbx");
		folder.WriteMainLoop(R"LUA(
local frames, models = 0, {}
local names = {"walk", "cycle", "huge_array", "d_RAF(walk)/walk", "hero_RAF(walk)"}
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		for _, name in ipairs(names) do
			models[name] = KelmAsset.LoadKelmX(name, "model/" .. name .. ".fbx")
			models[name]:LoadAsset()
		end
		return
	end
	local all = true
	for _, name in ipairs(names) do all = all and models[name]:IsLoaded() end
	if all or frames > 300 then
		for _, name in ipairs(names) do
			local m = models[name]
			-- the model's fields sit on the asset's first level; a model that failed to load has none
			local level = m:GetAttributeObject():GetChildAt(0, 0)
			local anims = level and level:IsValid() and level:GetField("strAnimIds", "") or ""
			log(string.format("%s: loaded=%s valid=%s anims=%s\n", name, tostring(m:IsLoaded()), tostring(m:IsValid()), tostring(anims)))
		end
		log("engine still runs\n")
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		ASSERT_EQ(0, RunProgram(folder.app.string(), {"servermode=true", "writablepath=" + folder.writable.string()}));
		const std::string log = folder.Log();
		for (const char* line : {"walk: loaded=true valid=true", "cycle: loaded=true valid=false", "cycle.fbx': 'node links form a cycle'",
				 "huge_array: loaded=true valid=false", "huge_array.fbx': 'an array declares more values than the file holds'",
				 "d_RAF(walk)/walk: loaded=true valid=true", "hero_RAF(walk): loaded=true valid=true anims=0;", "engine still runs"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
	}

	/** The engine's time of a key of the file's animation: trunc(float(trunc(t)) · f). */
	int KeyMs(const aiAnimation& animation, double ticks)
	{
		const float f = (float)(1000.0 / animation.mTicksPerSecond);
		return (int)((float)std::trunc(ticks) * f);
	}

	TEST(FbxProgram, ScriptPlaysTheBlenderCharacterAndPlacesTheStaticScene)
	{
		const KelmTest::ScriptAppFolder folder("fbx_character");
		folder.CopyBlenderFixtures({"hero.fbx", "scene.fbx"});
		// the same file with a side file cutting two animations out of its take
		fs::copy_file(folder.BlenderFixture("hero.fbx"), folder.app / "model/hero_cut.fbx");
		WriteFile(folder.app / "model/hero_cut.xml", "<model><anim id=\"4\" starttick=\"0\" endtick=\"14\"/><anim id=\"0\" starttick=\"15\" endtick=\"29\"/></model>");

		// where Assimp's node transforms put the mount point (bone mount3) at keys 0 and 15
		Assimp::Importer importer;
		const aiScene* scene = importer.ReadFile(folder.BlenderFixture("hero.fbx"), 0x800048);
		ASSERT_TRUE(scene && scene->mNumAnimations == 1);
		const aiAnimation& take = *scene->mAnimations[0];
		const aiNode* mount = scene->mRootNode->FindNode("mount3");
		ASSERT_NE(mount, nullptr);
		const unsigned keys[2] = {0, 15};
		aiVector3D posed[2];
		int times[2];
		for (int i = 0; i < 2; ++i)
		{
			times[i] = KeyMs(take, take.mChannels[0]->mPositionKeys[keys[i]].mTime);
			posed[i] = KelmTest::GlobalAtKey(mount, &take, keys[i]) * aiVector3D(0.f, 0.f, 0.f);
		}

		folder.WriteMainLoop("local times = {" + std::to_string(times[0]) + ", " + std::to_string(times[1]) + "}\n" + R"LUA(
local frames, started, mountAt = 0, nil, nil
local hero, cut, scene, character, mesh
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		KelmScene.EnableScene(true)
		hero = KelmAsset.LoadKelmX("hero", "model/hero.fbx"); hero:LoadAsset()
		cut = KelmAsset.LoadKelmX("hero_cut", "model/hero_cut.fbx"); cut:LoadAsset()
		scene = KelmAsset.LoadStaticMesh("", "model/scene.fbx"); scene:LoadAsset()
		return
	end
	if not started then
		if not (hero:IsLoaded() and cut:IsLoaded() and scene:IsLoaded()) and frames < 600 then return end
		log(string.format("ids: hero=%s cut=%s\n", tostring(hero:GetAttributeObject():GetChildAt(0, 0):GetField("strAnimIds", "")),
			tostring(cut:GetAttributeObject():GetChildAt(0, 0):GetField("strAnimIds", ""))))
		character = KelmScene.CreateCharacter("g_hero", hero, "", true, 0.35, 0, 1)
		character:SetPosition(10, 0, 20)
		KelmScene.Attach(character)
		character:ToCharacter():PlayAnimation(0)
		mesh = KelmScene.CreateMeshObject("g_scene", scene, 1, 1, 1, 0, true, "")
		mesh:SetPosition(30, 0, 20)
		KelmScene.Attach(mesh)
		local box = scene:GetBoundingBox({})
		log(string.format("scene: valid=%s attached=%s box=%.3f,%.3f,%.3f/%.3f,%.3f,%.3f\n", tostring(mesh:IsValid()), tostring(mesh:IsAttached()),
			box.min_x, box.min_y, box.min_z, box.max_x, box.max_y, box.max_z))
		started = frames
		return
	end
	-- the animation plays; then it holds still at each key time for one drawn frame
	if frames == started + 30 then
		log(string.format("playing: anim=%s\n", tostring(character:GetField("AnimID", -1))))
		KelmCamera.FollowObject(character)
		character:SetField("EnableAnim", false)
		character:SetField("AnimFrame", times[1])
	elseif frames == started + 32 then
		mountAt = {}
		mountAt[1] = string.format("%.4f %.4f %.4f", character:GetAttachmentPosition(22))
		character:SetField("AnimFrame", times[2])
	elseif frames == started + 34 then
		mountAt[2] = string.format("%.4f %.4f %.4f", character:GetAttachmentPosition(22))
		log("mount: " .. mountAt[1] .. " / " .. mountAt[2] .. "\n")
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, folder.app.string(), {"writablepath=" + folder.writable.string()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0));
		const std::string log = folder.Log();
		for (const char* line : {"ids: hero=0; cut=4;0;", "scene: valid=true attached=true box=", "playing: anim=0"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		const size_t at = log.find("mount: ");
		ASSERT_NE(at, std::string::npos) << log;
		float p[2][3] = {};
		ASSERT_EQ(6, std::sscanf(log.c_str() + at, "mount: %f %f %f / %f %f %f", &p[0][0], &p[0][1], &p[0][2], &p[1][0], &p[1][1], &p[1][2])) << log;
		// the character at (10, 0, 20), facing 0, carries the mount point where Assimp puts it
		EXPECT_GT((posed[1] - posed[0]).Length(), 0.1f);
		for (int i = 0; i < 2; ++i)
		{
			EXPECT_NEAR(p[i][0], 10.f + posed[i].x, 2e-3f) << log;
			EXPECT_NEAR(p[i][1], posed[i].y, 2e-3f) << log;
			EXPECT_NEAR(p[i][2], 20.f + posed[i].z, 2e-3f) << log;
		}
	}

	/** A glTF document with one triangle (x up to 4, y up to 2) whose buffer is the file `bin`
	* and whose material's colour texture is the image file `image`. */
	std::string TriangleGltf(const std::string& bin, const std::string& image)
	{
		return "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"uri\":\"" + bin + "\",\"byteLength\":36}],"
			   "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,"
			   "\"count\":3,\"type\":\"VEC3\",\"max\":[4,2,0],\"min\":[0,0,0]}],\"images\":[{\"uri\":\"" + image + "\"}],"
			   "\"textures\":[{\"source\":0}],\"materials\":[{\"name\":\"paint\",\"pbrMetallicRoughness\":{\"baseColorTexture\":"
			   "{\"index\":0}}}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"material\":0}]}],"
			   "\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0}";
	}

	/** A main loop that, after `first` (Lua code), loads the models of the names as KelmX assets
	* and, once all have loaded, logs "name: valid=... max=x,y" for each and exits. */
	std::string LoadModelsLoop(const std::vector<std::string>& names, const std::string& first)
	{
		std::string list = "local names = {";
		for (const std::string& name : names)
			list += "\"" + name + "\", ";
		return list + "}\n" + R"LUA(
local frames, models = 0, {}
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
)LUA" + first + R"LUA(
		for _, name in ipairs(names) do
			models[name] = KelmAsset.LoadKelmX(name, name)
			models[name]:LoadAsset()
		end
		return
	end
	local all = true
	for _, name in ipairs(names) do all = all and models[name]:IsLoaded() end
	if all or frames > 300 then
		for _, name in ipairs(names) do
			local m = models[name]
			local box = m:GetBoundingBox({})
			log(string.format("%s: valid=%s max=%.1f,%.1f\n", name, tostring(m:IsValid()), box.max_x or -1, box.max_y or -1))
		end
		KelmGlobal.Exit(0)
	end
end)
)LUA";
	}

	/** A small white PNG made with Pillow, for the models' images; false when it was not made. */
	bool WriteWhitePng(const std::string& path)
	{
		return KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (4, 4), (255, 255, 255)).save(sys.argv[1]); "
									   "print('made')\" '" + path + "'") == "made\n";
	}

	TEST(FbxProgram, ScriptLoadsGltfWhoseBufferLiesBesideIt)
	{
		const KelmTest::ScriptAppFolder folder("gltf_buffers");
		const float triangle[9] = {0, 0, 0, 4, 0, 0, 0, 2, 0};
		const std::string bytes(reinterpret_cast<const char*>(triangle), sizeof triangle);
		// on disk: the buffer and image beside the document, and a buffer in a folder below it
		const std::string png = (folder.app / "model/boat.png").string();
		WriteFile(folder.app / "model/boat.gltf", TriangleGltf("boat.bin", "boat.png"));
		WriteFile(folder.app / "model/boat.bin", bytes);
		ASSERT_TRUE(WriteWhitePng(png));
		WriteFile(folder.app / "model/raft.gltf", TriangleGltf("parts/raft.bin", "boat.png"));
		WriteFile(folder.app / "model/parts/raft.bin", bytes);
		// in an archive: the document, its buffer and its image
		const std::string make = "/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
								 "z.writestr('packed/ship.gltf',sys.argv[2]); z.write(sys.argv[3],'packed/ship.bin'); "
								 "z.write(sys.argv[4],'packed/ship.png'); z.close()\" '" + (folder.app / "pack.zip").string() + "' '" +
								 TriangleGltf("ship.bin", "ship.png") + "' '" + (folder.app / "model/boat.bin").string() + "' '" + png + "'";
		ASSERT_EQ(0, std::system(make.c_str()));
		folder.WriteMainLoop(LoadModelsLoop({"model/boat.gltf", "model/raft.gltf", "packed/ship.gltf"},
			"log(\"archive: \" .. tostring(KelmAsset.OpenArchive(\"pack.zip\")) .. \"\\n\")"));
		ASSERT_EQ(0, RunProgram(folder.app.string(), {"servermode=true", "writablepath=" + folder.writable.string()}));
		const std::string log = folder.Log();
		for (const char* line : {"archive: true", "model/boat.gltf: valid=true max=4.0,2.0", "model/raft.gltf: valid=true max=4.0,2.0",
				 "packed/ship.gltf: valid=true max=4.0,2.0"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		EXPECT_EQ(std::string::npos, log.find("not exist")) << "every image is found beside its document\n" << log;
	}

	// glTF names its buffers and images as URI references: escaped names load from the files
	// they decode to, and an escaped ".." or separator is refused as the plain one is, so a
	// buffer never comes from outside the document's folder.
	TEST(FbxProgram, ScriptLoadsGltfWhoseFileNamesAreEscaped)
	{
		const KelmTest::ScriptAppFolder folder("gltf_escaped");
		const float triangle[9] = {0, 0, 0, 4, 0, 0, 0, 2, 0};
		const std::string bytes(reinterpret_cast<const char*>(triangle), sizeof triangle);
		struct Case
		{
			const char* document;
			const char* buffer; // the uri
			const char* image;  // the uri
			bool valid;
		};
		const Case cases[] = {
			{ "model/spaced.gltf", "my%20part.bin", "my%20skin.png", true },
			{ "model/below.gltf", "parts%2Fraft%2Bkeel.bin", "my%20skin.png", true },
			{ "model/above.gltf", "%2E%2E/secret.bin", "my%20skin.png", false },
			{ "model/nul.gltf", "my%00part.bin", "my%20skin.png", false },
		};
		WriteFile(folder.app / "model/my part.bin", bytes);
		WriteFile(folder.app / "model/parts/raft+keel.bin", bytes);
		WriteFile(folder.app / "secret.bin", bytes);
		ASSERT_TRUE(WriteWhitePng((folder.app / "model/my skin.png").string()));
		std::vector<std::string> names;
		for (const Case& c : cases)
		{
			WriteFile(folder.app / c.document, TriangleGltf(c.buffer, c.image));
			names.push_back(c.document);
		}
		folder.WriteMainLoop(LoadModelsLoop(names, ""));
		ASSERT_EQ(0, RunProgram(folder.app.string(), {"servermode=true", "writablepath=" + folder.writable.string()}));
		const std::string log = folder.Log();
		for (const Case& c : cases)
		{
			const std::string line = std::string(c.document) + ": valid=" + (c.valid ? "true" : "false");
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		}
		EXPECT_EQ(std::string::npos, log.find("not exist")) << "the escaped image name is found\n" << log;
	}
}
