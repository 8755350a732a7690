// KelmX models in the engine program: characters of models whose animation records a
// file may get wrong are refused at load and the engine keeps drawing; a script reads a
// loaded model's raw arrays through the attribute fields and LuaJIT's foreign-function
// interface, as native readers do.
#include "tests/KelmChildProcess.h"

#include "character/KelmXModel.h"
#include "model/xfile/XFileCharModelExporter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	using namespace KelmEngine;

	// Times are unsigned 32-bit milliseconds, so a record can hold an end of 0xFFFFFFFF.
	struct AnimRecord
	{
		uint32_t id, start, end;
	};

	/** A one-triangle model on one bone with the given animation records, written as a KelmX file. */
	bool WriteAnimatedModel(const std::string& path, const std::vector<AnimRecord>& records)
	{
		KelmXHeaderDef header = KelmXHeaderDef::Default();
		header.AnimationBitwise = 0x05;
		header.maxExtent = Vector3(2.f, 1.f, 1.f);
		CKelmXModel model(header);
		std::vector<ModelVertex> vertices(3);
		// Clearing leaves the bone indices of each vertex at 0, which is the only bone this model
		// has.
		std::memset(static_cast<void*>(vertices.data()), 0, sizeof(ModelVertex) * 3);
		for (int i = 0; i < 3; ++i)
		{
			// Gives (0, 0, 0), (1, 1, 0) and (2, 0, 0). The script that reads the raw arrays
			// expects the last of these.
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
		Bone root;
		root.SetName("Root");
		root.SetStaticTransform(Matrix4::IDENTITY);
		model.bones = {root};
		// The ranges are copied as given, without a check here, so that a bad record can reach the
		// file and be judged when the engine loads it.
		for (const AnimRecord& r : records)
		{
			ModelAnimation anim;
			anim.animID = r.id;
			anim.timeStart = r.start;
			anim.timeEnd = r.end;
			model.anims.push_back(anim);
		}
		return XFileCharModelExporter::Export(path, &model);
	}

	// A file that does not exist reads as an empty string, so a run that wrote no log fails at the
	// search for its lines.
	std::string ReadFile(const fs::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream out;
		out << in.rdbuf();
		return out.str();
	}

	// Lays out a small application on disk: a configuration that names the main loop script, a
	// model folder, and a separate writable folder where the log is looked for. A test adds its
	// models and script, runs the engine as a child process and then judges it by exit code and
	// log.
	class KelmXModelProgram : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Only the process id is in the name, so tests run in one process reuse the same
			// directory and rely on TearDown to empty it.
			m_dir = fs::temp_directory_path() / ("kelm_kelmx_model_program_" + std::to_string(getpid()));
			m_app = m_dir / "app";
			m_writable = m_dir / "writable";
			fs::create_directories(m_writable);
			fs::create_directories(m_app / "model");
			fs::create_directories(m_app / "script");
			fs::create_directories(m_app / "config");
			std::ofstream(m_app / "config/bootstrapper.xml", std::ios::binary)
				<< "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
		}
		void TearDown() override { fs::remove_all(m_dir); }

		void WriteMainLoop(const std::string& script) { std::ofstream(m_app / "script/main_loop.lua", std::ios::binary) << script; }
		std::string Log() const { return ReadFile(m_writable / "log.txt"); }

		fs::path m_dir, m_app, m_writable;
	};
}

TEST_F(KelmXModelProgram, AnimationsThatEndBeforeTheyStartAreRefusedAndTheEngineDrawsOn)
{
	// the player wraps frames into an animation's length plus one: these lengths plus one are 0
	ASSERT_TRUE(WriteAnimatedModel((m_app / "model/good.x").string(), {{0, 0, 1000}, {4, 1000, 2000}}));
	// 999 - 1000 + 1 is 0, and an integer remainder by 0 has no defined result, so this record
	// must not reach the player.
	ASSERT_TRUE(WriteAnimatedModel((m_app / "model/backwards.x").string(), {{0, 1000, 999}}));
	// This record does not run backwards. Its length of 0xFFFFFFFF plus one overflows 32 bits to
	// 0, which is why it is refused with a message of its own.
	ASSERT_TRUE(WriteAnimatedModel((m_app / "model/endless.x").string(), {{0, 0, 0xFFFFFFFFu}}));
	// The first turn loads the three assets. Later turns wait, up to turn 600, until none is
	// pending; a refused asset is neither loaded nor valid, so it does not hold up the wait.
	// Characters are then made from all three, refused ones included, to show that drawing them
	// does no harm. Four turns later the script logs the validity of each asset and exits with 0.
	WriteMainLoop(R"LUA(
local frames, started = 0, nil
local names = {"good", "backwards", "endless"}
local assets, characters = {}, {}
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		KelmScene.EnableScene(true)
		for _, name in ipairs(names) do
			assets[name] = KelmAsset.LoadKelmX(name, "model/" .. name .. ".x")
			assets[name]:LoadAsset()
		end
		return
	end
	if not started then
		local pending = false
		for _, name in ipairs(names) do
			-- a refused model turns invalid instead of loaded
			if not assets[name]:IsLoaded() and assets[name]:IsValid() then pending = true end
		end
		if pending and frames < 600 then return end
		for i, name in ipairs(names) do
			local c = KelmScene.CreateCharacter("g_" .. name, assets[name], "", true, 0.35, 0, 1)
			c:SetPosition(100 + 2 * i, 0, 100)
			KelmScene.Attach(c)
			c:ToCharacter():PlayAnimation(0)
			characters[name] = c
		end
		characters.good:ToCharacter():SetFocus()
		KelmCamera.FollowObject(characters.good)
		KelmCamera.ThirdPerson(0, 8, 0.3, 0)
		started = frames
		return
	end
	-- the game loop runs twice a second; the scene draws many frames in between
	if frames == started + 4 then
		for _, name in ipairs(names) do
			log(string.format("%s: valid=%s\n", name, tostring(assets[name]:IsValid())))
		end
		log("engine still draws\n")
		KelmGlobal.Exit(0)
	end
end)
)LUA");
	// The offscreen video driver of SDL lets the scene draw without a display. The log is added to
	// the failure message because the fixture deletes it afterwards.
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), {"writablepath=" + m_writable.string()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0))
		<< Log();
	const std::string log = Log();
	// Each line is searched for separately, so their order and other log output do not matter. The
	// script does not print the two "animation 0" lines, so they show that the engine refused each
	// file for the expected reason.
	for (const char* line : {"good: valid=true", "backwards: valid=false", "endless: valid=false", "animation 0 ends before it starts",
			 "animation 0 ends past the longest time", "engine still draws"})
		EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
}

TEST_F(KelmXModelProgram, NativeReadersReachTheRawArraysThroughTheFields)
{
	ASSERT_TRUE(WriteAnimatedModel((m_app / "model/walker.x").string(), {{0, 0, 1000}, {4, 1000, 2000}}));
	// Field pointers belong to the object last chosen with SelectAttributeObject, so the model is
	// selected before the first lookup. The script then steps through the arrays by element: a
	// 48-byte vertex is 12 floats, so v[24] is the x of vertex 2, and a 68-byte animation record
	// is 17 integers, so a[17] to a[19] are the id, start and end of the second record. A change
	// to either record's layout has to be followed here.
	WriteMainLoop(R"LUA(
local ffi = require("ffi")
ffi.cdef[[ bool KelmGlobal_GetFieldCData(const char* name, void* data); ]]
local frames, m = 0, nil
local function field(name)
	local out = ffi.new("void*[1]")
	if not ffi.C.KelmGlobal_GetFieldCData(name, out) then return nil end
	return out[0]
end
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		m = KelmAsset.LoadKelmX("walker", "model/walker.x")
		m:LoadAsset()
		return
	end
	if not m:IsLoaded() and frames < 600 then return end
	-- the model of the asset's first level
	local model = m:GetAttributeObject():GetChildAt(0, 0)
	log("types: " .. model:GetFieldType(model:GetFieldIndex("ObjectNum")) .. "|" .. model:GetFieldType(model:GetFieldIndex("Vertices")) .. "|\n")
	KelmGlobal.SelectAttributeObject(model)
	local n = ffi.cast("int32_t*", field("ObjectNum"))
	log(string.format("counts: sequences=%d anims=%d bones=%d vertices=%d indices=%d\n", n[0], n[1], n[2], n[3], n[4]))
	-- a vertex record is 48 bytes, its position first; an animation record 68 bytes: id, start, end
	local v = ffi.cast("float*", field("Vertices"))
	local i = ffi.cast("uint16_t*", field("Indices"))
	local a = ffi.cast("uint32_t*", field("Animations"))
	log(string.format("arrays: vertex2=%g,%g index2=%d anim2=%d,%d,%d passes=%s geosets=%s\n", v[24], v[25], i[2], a[17], a[18], a[19],
		tostring(field("RenderPasses") ~= nil), tostring(field("Geosets") ~= nil)))
	KelmGlobal.Exit(0)
end)
)LUA");
	// Nothing is drawn in this test, so the engine runs in server mode and no video driver is set.
	const int status = KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), {"servermode=true", "writablepath=" + m_writable.string()});
	ASSERT_EQ(0, status) << Log();
	const std::string log = Log();
	// The values come from WriteAnimatedModel and the records above: vertex 2 lies at (2, 0, 0),
	// the third index is 2, and the second record is {4, 1000, 2000}.
	for (const char* line : {"types: ||", "counts: sequences=0 anims=2 bones=1 vertices=3 indices=3",
			 "arrays: vertex2=2,0 index2=2 anim2=4,1000,2000 passes=true geosets=true"})
		EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
}
