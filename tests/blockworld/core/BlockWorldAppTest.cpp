// The stand-in client world as kelm runs it: a server-mode application whose script frame
// holds the world's lock and whose default scene drives the world each frame.
#include "../../app/AppTestEnvironment.h"

#include "app/AISimulator.h"
#include "app/DefaultScene.h"
#include "app/IRootScene.h"
#include "app/KelmEngineAppOSX.h"
#include "app/KelmEngineSettings.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/core/BlockWorldLayer.h"
#include "blockworld/core/BlockWorldManager.h"
#include "math/DVector3.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace KelmEngine;

namespace
{
	// Written by the reader thread and read by the game loop's thread without a common lock, hence
	// atomic.
	std::atomic<bool> g_readerEntered{ false };
	// Starts as true so that the test also fails if the probe never runs and leaves no result
	// here.
	bool g_readerEnteredDuringFrame = true;
	// Kept outside the probe because it can't be joined there: the reader waits for the lock that
	// the script frame holds, so a join inside the frame would never return.
	std::thread g_reader;

	/** called by the game loop inside a script frame: a reader of the world's lock must wait */
	int ProbeWorldLock(lua_State*)
	{
		g_readerEntered = false;
		g_reader = std::thread([] {
			BlockReadWriteLock& lock = GetStandInBlockWorld()->GetReadWriteLock();
			lock.BeginRead();
			g_readerEntered = true;
			lock.EndRead();
		});
		// Gives the reader time to start and reach BeginRead while the frame still holds the write
		// lock.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		// The result is copied now, still inside the frame. Once the frame ends the reader gets
		// its lock and sets g_readerEntered to true, so the later value says nothing about the
		// frame.
		g_readerEnteredDuringFrame = g_readerEntered.load();
		return 0;
	}

	// Fixture that starts a complete application per test, with its own folder, and drives it by
	// hand. Code that must run inside a script frame is registered as the Lua global "probe" and
	// started through CAISimulator; scene work such as opening loaded regions is stepped with
	// SceneFrame.
	class BlockWorldAppTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Comes before the application is created, and TearDown unregisters it after the
			// application is deleted, so the layer is present for the application's whole life.
			RegisterBlockWorldLayer();
			m_dir = AppTest::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
			const std::string loop = m_dir + "loop.lua";
			// The loop calls "probe" in frames without a message, and only while that global
			// exists. A test that sets no probe gets an idle loop.
			AppTest::WriteFile(loop, "QEL.this(function() if msg == nil and probe then probe() end end)\n");
			// Appends one "region_x,region_y,chunk_x,chunk_z;" record per call to the global
			// "generated", so a test can search for one region among several calls.
			AppTest::WriteFile(m_dir + "gen.lua",
				"QEL.this(function() generated = (generated or '') .. string.format('%d,%d,%d,%d;', msg.region_x, msg.region_y, msg.chunk_x, msg.chunk_z) end)\n");
			m_app = CreateKelmEngineApp();
			const std::string cmd = "servermode=\"true\" writablepath=\"" + m_dir + "w/\" bootstrapper=\"" + loop + "\"";
			// A failure here ends SetUp with m_world still null; the test framework then skips the
			// test body but still runs TearDown.
			ASSERT_TRUE(m_app->InitApp(nullptr, cmd.c_str()));
			m_world = GetStandInBlockWorld();
			m_world->RegisterBlockTemplate(&m_stone);
		}
		void TearDown() override
		{
			// The sandbox setting is static and would outlive this application. Resetting it here
			// also covers a sandbox test that stopped early at a failed ASSERT.
			KelmEngineSettings::SetSandboxMode(false);
			delete m_app;
			UnregisterBlockWorldLayer();
		}

		static lua_State* MainState() { return QEL::CQELRuntime::GetInstance()->GetMainRuntimeState()->GetLuaState(); }
		// Returns the named global of the main state, or "" when it is not a string. The type is
		// checked first because lua_tostring gives NULL for nil, which std::string can't take; the
		// pop leaves the Lua stack as it was.
		static std::string MainString(const char* name)
		{
			lua_State* L = MainState();
			lua_getglobal(L, name);
			std::string v = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
			lua_pop(L, 1);
			return v;
		}
		/** the scene's frame step, as the application runs it after the script frame */
		void SceneFrame(const DVector3* eye = nullptr)
		{
			// With an eye position the frame hook is called directly, so the test decides where
			// the camera is. Without one the root scene is animated and takes its usual way to the
			// world.
			if (eye)
				CDefaultRootScene::GetFrameHook()->OnSceneFrame(eye, true);
			else
				m_app->GetRootScene()->Animate(0.01, 0);
		}
		/** frames until no region is loading; false when that takes more than a few seconds */
		bool FinishLoads()
		{
			// At most 500 rounds of 10 ms, about five seconds. The sleep lets the loader threads
			// work, and the frame after it opens the regions they have finished.
			for (int i = 0; i < 500 && m_world->GetNumOfLockedBlockRegion() > 0; ++i)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
				SceneFrame();
			}
			return m_world->GetNumOfLockedBlockRegion() == 0;
		}
		// The horizontal centre of a block in world units, at a fixed height of 10. The half block
		// keeps rounding from moving the eye into a neighbour: x = 1000 gives 1000.5 block sizes.
		static DVector3 EyeAtBlock(int x, int z)
		{
			return DVector3((x + 0.5) * BlockConfig::g_dBlockSize, 10.0, (z + 0.5) * BlockConfig::g_dBlockSize);
		}

		std::string m_dir;
		CKelmEngineAppOSX* m_app = nullptr;
		CBlockWorld* m_world = nullptr;
		BlockTemplate m_stone{ 1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION };
	};

	TEST_F(BlockWorldAppTest, ScriptFrameHoldsTheWorldsWriteLock)
	{
		lua_register(MainState(), "probe", &ProbeWorldLock);
		// A large elapsed time makes the game loop due, so the single short FrameMove below runs
		// it.
		CAISimulator::SetGameLoopElapsed(1000.f);
		CAISimulator::GetSingleton()->FrameMove(0.01f);
		// Shows that the probe ran. Joining a thread that was never started would throw instead of
		// failing the test cleanly.
		ASSERT_TRUE(g_reader.joinable());
		// The frame is over and its lock released, so the reader can finish. Its flag may be
		// checked for true after this join.
		g_reader.join();
		EXPECT_FALSE(g_readerEnteredDuringFrame);
		EXPECT_TRUE(g_readerEntered.load());
	}

	TEST_F(BlockWorldAppTest, BlocksSurviveSaveLeaveAndEnter)
	{
		// the generator file is loaded before the world calls it
		lua_State* L = MainState();
		ASSERT_EQ(luaL_dostring(L, ("QEL.load('" + m_dir + "gen.lua')").c_str()), 0);
		// Set before the world is entered, because entering already creates the regions around the
		// camera and those are the ones to be generated.
		m_world->AddScriptCallback(CBlockWorld::Type_GeneratorScript, m_dir + "gen.lua");
		const std::string worldDir = m_dir + "w/worlds/first";
		const DVector3 eye = EyeAtBlock(1000, 1000);
		m_world->EnterWorld(worldDir, float(eye.x), float(eye.y), float(eye.z));
		// A region is 512 blocks wide, so block 1000 lies in region 1 on both axes (1000 / 512 =
		// 1.95).
		BlockRegion* region = m_world->GetRegion(uint16_t(1), uint16_t(1));
		ASSERT_NE(region, nullptr);
		// an asynchronous load ends on its thread; the region opens in the frame after
		for (int i = 0; i < 500 && region->GetLoadState() == 0; ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		// The state leaves 0 on the loader thread. It is 2 here, where nothing has been saved for
		// this world yet. The region stays locked and its blocks read as 0 until a frame opens it,
		// which the next lines check on both sides of SceneFrame.
		ASSERT_EQ(region->GetLoadState(), 2);
		EXPECT_TRUE(region->IsLocked());
		EXPECT_EQ(m_world->GetBlockId(1000, 5, 1000), 0);
		SceneFrame();
		EXPECT_FALSE(region->IsLocked());
		// Regions near the camera are generated in no fixed order, so the record is searched for.
		// Both chunk values are -1 in a call made for a region.
		EXPECT_NE(MainString("generated").find("1,1,-1,-1;"), std::string::npos);
		ASSERT_TRUE(FinishLoads());

		{
			// edits come from a script frame, which holds the world's write lock
			// while the light thread (started by the frames above) reads
			Scoped_WriteLock frame(m_world->GetReadWriteLock());
			// Twenty blocks, 990 to 1009, in one row. They lie within region 1, which spans blocks
			// 512 to 1023, so the one file 1_1.raw holds the whole edit.
			for (uint16_t x = 990; x < 1010; ++x)
				ASSERT_TRUE(m_world->SetBlockTemplate(x, 5, 1000, &m_stone));
		}
		m_world->SaveToFile();
		EXPECT_TRUE(std::filesystem::exists(worldDir + "/blockWorld.lastsave/1_1.raw"));
		m_world->LeaveWorld();
		EXPECT_EQ(m_world->GetNumOfBlockRegion(), 0);

		// Leaving the world drops its templates. The stone must be registered again before the
		// saved blocks are loaded, since they refer to it by id.
		m_world->RegisterBlockTemplate(&m_stone);
		m_world->EnterWorld(worldDir, float(eye.x), float(eye.y), float(eye.z));
		ASSERT_TRUE(FinishLoads());
		// Reads five blocks beyond either end of the row, so a load that shifts or widens the row
		// fails as well as one that loses it.
		for (uint16_t x = 985; x < 1015; ++x)
			EXPECT_EQ(m_world->GetBlockId(x, 5, 1000), x >= 990 && x < 1010 ? 1 : 0) << x;
		m_world->LeaveWorld();
	}

	TEST_F(BlockWorldAppTest, RegionsFollowTheCameraAndFarOnesAreTrimmed)
	{
		const DVector3 start = EyeAtBlock(1000, 1000);
		m_world->EnterWorld(m_dir + "w/worlds/moving", float(start.x), float(start.y), float(start.z));
		// A low count makes trimming start after a few moves.
		m_world->SetMaxCacheRegionCount(4);
		ASSERT_TRUE(FinishLoads());
		EXPECT_NE(m_world->GetRegion(uint16_t(1), uint16_t(1)), nullptr);
		for (int step = 1; step <= 3; ++step)
		{
			// The eye goes to blocks 2500, 4000 and 5500, which lie in regions 4, 7 and 10 on x.
			// Each move is longer than two regions, so those left behind become far enough to
			// trim.
			const DVector3 eye = EyeAtBlock(1000 + step * 1500, 1000);
			SceneFrame(&eye);
			ASSERT_TRUE(FinishLoads());
		}
		// the camera is now at block 5500: regions 10 and 11 around it, the first ones gone
		EXPECT_NE(m_world->GetRegion(uint16_t(10), uint16_t(1)), nullptr);
		EXPECT_EQ(m_world->GetRegion(uint16_t(1), uint16_t(1)), nullptr);
		// The bound is looser than the count of 4 because trimming spares regions near the camera,
		// which can keep the total above the count.
		EXPECT_LE(m_world->GetNumOfBlockRegion(), 8);
		m_world->LeaveWorld();
	}

	TEST_F(BlockWorldAppTest, ManagedWorldsFinishTheirLoadsEachFrame)
	{
		// The second call with the same name must return the same world, while GetBlockWorld is a
		// plain lookup that creates nothing for an unknown name.
		CBlockWorld* other = CBlockWorldManager::GetSingleton()->CreateGetBlockWorld("other");
		EXPECT_EQ(CBlockWorldManager::GetSingleton()->CreateGetBlockWorld("other"), other);
		EXPECT_EQ(CBlockWorldManager::GetSingleton()->GetBlockWorld("none"), nullptr);
		other->EnterWorld(m_dir + "w/worlds/other", 100.f, 0.f, 100.f);
		// Loading is asynchronous, so regions are still locked right after entering. Without this
		// check the loop below could pass without any work to finish.
		EXPECT_GT(other->GetNumOfLockedBlockRegion(), 0);
		for (int i = 0; i < 500 && other->GetNumOfLockedBlockRegion() > 0; ++i)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			// The test never steps this world itself: the scene's frame has to reach the manager's
			// worlds as well as the main one.
			SceneFrame();
		}
		EXPECT_EQ(other->GetNumOfLockedBlockRegion(), 0);
		// removed while entered: it is left first, its loaders joined
		CBlockWorldManager::GetSingleton()->RemoveBlockWorld("other");
		EXPECT_EQ(CBlockWorldManager::GetSingleton()->GetBlockWorld("other"), nullptr);
	}

	TEST_F(BlockWorldAppTest, SandboxedWorldWritesNothingOutside)
	{
		KelmEngineSettings::SetSandboxMode(true);
		// Regions are loaded before EnterWorld returns, so blocks can be set at once without
		// waiting for frames.
		m_world->SetUseAsyncLoadWorld(false);
		m_world->EnterWorld("../out", 10.f, 0.f, 10.f);
		// Gives the save something to write; an unmodified region would prove nothing.
		ASSERT_TRUE(m_world->SetBlockTemplate(3, 3, 3, &m_stone));
		m_world->SaveToFile();
		BlockRegion* region = m_world->GetRegion(uint16_t(0), uint16_t(0));
		ASSERT_NE(region, nullptr);
		// Still modified after SaveToFile, which shows that the region was not written at all.
		EXPECT_TRUE(region->IsModified());
		// "../out" would end here if it were resolved from the writable folder w/, and beside the
		// current folder if resolved from there. Both places are checked.
		EXPECT_FALSE(std::filesystem::exists(m_dir + "out"));
		EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path().parent_path() / "out"));
		m_world->SetUseAsyncLoadWorld(true);
		m_world->LeaveWorld();
	}
}

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/luabind/luabind.hpp"

namespace
{
	TEST_F(BlockWorldAppTest, ScriptsReadAndWriteWorldAndRegionFields)
	{
		m_world->SetUseAsyncLoadWorld(false);
		m_world->EnterWorld(m_dir + "w/worlds/fields", 10.f, 0.f, 10.f);
		lua_State* L = MainState();
		luabind::globals(L)["world"] = KelmScripting::KelmAttributeObject(m_world);
		// Sets fields through the script binding and reads them back joined by commas, so one
		// comparison covers values that are stored, limited and refused.
		const char* script =
			"world:SetField('RenderDist', 200)\n"
			"world:SetField('MaxCacheRegionCount', 3)\n"
			"world:SetField('SunIntensity', 1.5)\n"
			"world:SetField('GeneratorScript', 'gen.lua;x=1')\n"
			"world:SetField('IsReadOnly', true)\n"
			"world:SetField('SetChunkColumnTimeStamp', {16, 32, 5})\n"
			"world:CallField('SuspendLightUpdate')\n"
			"local region = world:GetChild('region_0_0')\n"
			"region:SetField('Tag', 'from script')\n"
			"result = table.concat({world:GetField('RenderDist', 0), world:GetField('MaxCacheRegionCount', 0),\n"
			"  world:GetField('SunIntensity', 0), world:GetField('GeneratorScript', ''), tostring(world:GetField('IsReadOnly', false)),\n"
			"  tostring(world:GetField('IsLightUpdateSuspended', false)), world:GetField('NumOfBlockRegion', 0), world:GetChildCount(),\n"
			"  region:GetField('RegionX', -1), region:GetField('Tag', ''), tostring(region:GetField('IsModified', true))}, ',')\n";
		ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
		// A cache count below 4 is refused, so 16 stays in force instead of 3, and the sun
		// intensity of 1.5 is limited to 1. The last value shows that neither the tag nor the time
		// stamp marks the region as modified.
		EXPECT_EQ(MainString("result"), "200,16,1,gen.lua;x=1,true,true,1,1,0,from script,false");
		EXPECT_EQ(m_world->GetChunkColumnTimeStamp(16, 32), 5);
		// Drops the script's handle to the world before the world is left and the application
		// deleted.
		ASSERT_EQ(luaL_dostring(L, "world = nil; collectgarbage()"), 0);
		m_world->ResumeLightUpdate();
		m_world->SetUseAsyncLoadWorld(true);
		m_world->LeaveWorld();
	}
}

#include "blockworld/blocks/BlockLightGridClient.h"

namespace
{
	// At namespace scope because PlaceTorch is a plain Lua C function and can't capture a template
	// from the test.
	BlockTemplate g_torch{ 2, BlockTemplate::ATT_LIGHT };

	/** called by the game loop inside a script frame: a torch in the open */
	int PlaceTorch(lua_State*)
	{
		// Takes no lock of its own: the script frame that calls it already holds the world's write
		// lock.
		GetStandInBlockWorld()->SetBlockTemplate(100, 40, 100, &g_torch);
		return 0;
	}

	TEST_F(BlockWorldAppTest, TorchSetInAScriptFrameIsLitWithinAFewFrames)
	{
		auto* grid = dynamic_cast<CBlockLightGridClient*>(&m_world->GetLightGrid());
		ASSERT_NE(grid, nullptr);
		m_world->RegisterBlockTemplate(&g_torch);
		m_world->SetUseAsyncLoadWorld(false);
		const DVector3 eye = EyeAtBlock(100, 100);
		m_world->EnterWorld(m_dir + "w/worlds/lit", float(eye.x), float(eye.y), float(eye.z));
		// the chunk columns around the camera, stamped as a generator would
		for (uint16_t cx = 0; cx < 14; ++cx)
			for (uint16_t cz = 0; cz < 14; ++cz)
				m_world->SetChunkColumnTimeStamp(static_cast<uint16_t>(cx * 16), static_cast<uint16_t>(cz * 16), 1);
		lua_register(MainState(), "probe", &PlaceTorch);
		CAISimulator::SetGameLoopElapsed(1000.f);
		CAISimulator::GetSingleton()->FrameMove(0.01f);
		// Removes the probe, so that a later script frame would not place the torch again.
		lua_pushnil(MainState());
		lua_setglobal(MainState(), "probe");
		ASSERT_EQ(m_world->GetBlockId(100, 40, 100), 2);

		uint8_t light[2] = {};
		int frames = 0;
		for (; frames < 1000; ++frames)
		{
			// Called before the write lock is taken. The lock is held just for the reading below
			// and let go at the end of the round, so the light thread can work during the frame
			// and the sleep.
			SceneFrame(&eye);
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
			Scoped_WriteLock frame(m_world->GetReadWriteLock());
			m_world->GetBlockBrightness(Uint16x3(101, 40, 100), light, 1, 2);
			// The block beside the torch must read 14 and no dirty block may be left. The
			// brightness alone could be right while the light thread still has work queued.
			if (light[0] == 14 && m_world->GetDirtyBlockCount() == 0)
				break;
		}
		EXPECT_EQ(light[0], 14) << "after " << frames << " frames";
		EXPECT_EQ(m_world->GetDirtyBlockCount(), 0);
		EXPECT_TRUE(grid->IsLightThreadStarted());

		// a script drops the torch's chunk column from the light grid; it is lit again
		{
			Scoped_WriteLock frame(m_world->GetReadWriteLock());
			// Column 6 is the torch's: 100 / 16 = 6 on both axes.
			ASSERT_TRUE(grid->IsChunkColumnLoaded(6, 6));
			luabind::globals(MainState())["world"] = KelmScripting::KelmAttributeObject(m_world);
			ASSERT_EQ(luaL_dostring(MainState(), "world:GetChild('region_0_0'):SetField('RefreshLightChunkColumns', {6, 6, 1})"), 0) << lua_tostring(MainState(), -1);
			// Checked under the same lock as the script call, before the light thread can load the
			// column again. The neighbour (7, 6) must be untouched.
			EXPECT_FALSE(grid->IsChunkColumnLoaded(6, 6));
			EXPECT_TRUE(grid->IsChunkColumnLoaded(7, 6));
		}
		ASSERT_EQ(luaL_dostring(MainState(), "world = nil; collectgarbage()"), 0);
		bool relit = false;
		for (frames = 0; frames < 1000 && !relit; ++frames)
		{
			SceneFrame(&eye);
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
			Scoped_WriteLock frame(m_world->GetReadWriteLock());
			m_world->GetBlockBrightness(Uint16x3(101, 40, 100), light, 1, 2);
			// The brightness was already 14 before the column was dropped, so the column must also
			// be loaded again for the round to count.
			relit = grid->IsChunkColumnLoaded(6, 6) && light[0] == 14 && m_world->GetDirtyBlockCount() == 0;
		}
		EXPECT_TRUE(relit) << "after " << frames << " frames";
		// leaving joins the light thread
		m_world->LeaveWorld();
		EXPECT_FALSE(grid->IsLightThreadStarted());
		m_world->SetUseAsyncLoadWorld(true);
	}
}

#include "assets/world/KelmWorldAsset.h"
#include "blockworld/blocks/BlockMaterial.h"
#include "scene/IBlockMaterials.h"
#include "blockworld/core/BlockMaterialFile.h"

namespace
{
	TEST_F(BlockWorldAppTest, ScriptsReadAndWriteBlockMaterialFields)
	{
		CBlockMaterialManager* manager = CBlockMaterialManager::GetRegistered();
		ASSERT_NE(manager, nullptr);
		EXPECT_EQ(CKelmWorldAsset::GetKindManager(AssetKindSlot::BlockMaterial).GetAttributeObject(), manager);
		// a world's material file fills the engine's materials when the world is entered
		const std::string worldDir = m_dir + "w/worlds/materials";
		BlockMaterialTable table;
		table[3].CreateGetParameter("Opacity")->SetValueByString("0.5", CParameter::PARAM_FLOAT);
		table[3].CreateGetParameter("Diffuse")->SetValueByString("wood.png", CParameter::PARAM_STRING);
		// Written into blockWorld/, the folder a world is read from, and before EnterWorld, which
		// is when the file is taken in. Saving goes to blockWorld.lastsave/ instead.
		ASSERT_TRUE(WriteFileReplacing(worldDir + "/blockWorld/blockMaterial.xml", WriteBlockMaterialXml(table), "block material file"));
		m_world->SetUseAsyncLoadWorld(false);
		m_world->EnterWorld(worldDir, 10.f, 0.f, 10.f);
		CBlockMaterial* fromFile = manager->GetBlockMaterialByID(3);
		ASSERT_NE(fromFile, nullptr);
		CBlockMaterial* fresh = manager->CreateBlockMaterial();
		// New materials are numbered after the highest id in use: the file brought in 3, so this
		// one gets 4.
		EXPECT_EQ(fresh->GetKey(), "4");
		// scene objects read the same materials by id
		ASSERT_NE(IBlockMaterials::GetInstance(), nullptr);
		// Compares addresses: scene objects share the material's own parameter block, so a later
		// change by a script reaches them too.
		EXPECT_EQ(IBlockMaterials::GetInstance()->GetMaterialParams(3), fromFile->GetParamBlock());
		EXPECT_EQ(IBlockMaterials::GetInstance()->GetMaterialParams(99), nullptr);

		lua_State* L = MainState();
		luabind::globals(L)["fresh"] = KelmScripting::KelmAttributeObject(fresh);
		luabind::globals(L)["loaded"] = KelmScripting::KelmAttributeObject(fromFile);
		// The colours 0.5 and 0.25 are exact as floats and print unchanged, while the default
		// Specular is formatted to two digits. The brackets around Normal tell an empty value from
		// the '?' given for a missing field.
		const char* script =
			"fresh:SetField('BaseColor', {0.5, 0.25, 1, 1})\n"
			"fresh:SetField('Opacity', 0.75)\n"
			"local c = fresh:GetField('BaseColor', {0, 0, 0, 0})\n"
			"local uv = fresh:GetField('MaterialUV', {0, 0, 0, 0})\n"
			"result = table.concat({string.format('%.2f', fresh:GetField('Specular', 0)), c[1], c[2], c[3], c[4], uv[1], uv[2], uv[3], uv[4],\n"
			"  fresh:GetField('Opacity', 0), loaded:GetField('Opacity', 0), loaded:GetField('Diffuse', ''), '[' .. fresh:GetField('Normal', '?') .. ']'}, ',')\n"
			"fresh = nil; loaded = nil; collectgarbage()\n";
		ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
		EXPECT_EQ(MainString("result"), "0.20,0.5,0.25,1,1,1,1,0,0,0.75,0.5,wood.png,[]");
		// the float went in as exactly 4 bytes
		EXPECT_EQ(fresh->GetParamBlock()->GetParameter("Opacity")->GetRawDataLength(), 4u);

		// saving writes the engine's materials; they read back into a table equal
		m_world->SaveToFile();
		std::ifstream saved(worldDir + "/blockWorld.lastsave/blockMaterial.xml", std::ios::binary);
		const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
		BlockMaterialTable back;
		ASSERT_TRUE(ReadBlockMaterialXml(text, back));
		// Must come before back[4], because operator[] would quietly add an empty material for a
		// missing id.
		ASSERT_EQ(back.count(4), 1u);
		EXPECT_EQ(back[4].GetParameter("Opacity")->GetValueByString(), fresh->GetParamBlock()->GetParameter("Opacity")->GetValueByString());
		EXPECT_EQ(back[3].GetParameter("Diffuse")->GetValueByString(), "wood.png");
		m_world->LeaveWorld();
		m_world->SetUseAsyncLoadWorld(true);

		// numbering: ids only grow until the manager is emptied
		manager->Cleanup();
		struct Step
		{
			int request; // -100: CreateBlockMaterial
			const char* key;
			int nextId;
		};
		// A request above the counter raises it (10), one below it leaves it alone (3 keeps 11),
		// and zero or a negative request takes the next free number, as CreateBlockMaterial does:
		// 12, then 13.
		const Step steps[] = { { -100, "1", 1 }, { 10, "10", 10 }, { -100, "11", 11 }, { 3, "3", 11 }, { 0, "12", 12 }, { -5, "13", 13 } };
		for (const Step& s : steps)
		{
			CBlockMaterial* m = s.request == -100 ? manager->CreateBlockMaterial() : manager->CreateGetBlockMaterialByID(s.request);
			EXPECT_EQ(m->GetKey(), s.key);
			EXPECT_EQ(manager->GetNextId(), s.nextId);
		}
		EXPECT_EQ(manager->CreateGetBlockMaterialByID(3), manager->GetBlockMaterialByID(3));
		// 7 is below the counter but was never requested, so the skipped numbers between 3 and 10
		// hold no materials.
		EXPECT_EQ(manager->GetBlockMaterialByID(7), nullptr);
		manager->Cleanup();
		EXPECT_EQ(manager->CreateBlockMaterial()->GetKey(), "1");
		manager->Cleanup();
	}
}

#include "scene/ISceneBlockWorld.h"

namespace
{
	// Liquid but not solid, so a search for solid blocks passes through it.
	BlockTemplate g_water{ 3, BlockTemplate::ATT_LIQUID };
	BlockTemplate g_ladder{ 4, BlockTemplate::ATT_CLIMBABLE | BlockTemplate::ATT_OBSTRUCTION };

	// characters, mesh light and weather read the drawn world through the scene's seam
	TEST_F(BlockWorldAppTest, TheScenesSeamAnswersForTheDrawnWorld)
	{
		// Taken before a world is entered and used throughout, so the same object must follow the
		// world from not entered to entered and left.
		ISceneBlockWorld& seam = ISceneBlockWorld::Current();
		uint32_t flags = 0;
		float height = 0.f;
		EXPECT_FALSE(seam.IsInBlockWorld()) << "no world entered yet";
		EXPECT_EQ(-1, seam.FindFirstBlock(100, 255, 100, 5, 255, BlockTemplate::ATT_SOLID));

		m_world->RegisterBlockTemplate(&g_water);
		m_world->RegisterBlockTemplate(&g_ladder);
		m_world->SetUseAsyncLoadWorld(false);
		const DVector3 eye = EyeAtBlock(100, 100);
		m_world->EnterWorld(m_dir + "w/worlds/seam", float(eye.x), float(eye.y), float(eye.z));
		ASSERT_TRUE(seam.IsInBlockWorld());
		ASSERT_TRUE(m_world->SetBlockTemplate(100, 10, 100, &m_stone));
		ASSERT_TRUE(m_world->SetBlockTemplate(100, 11, 100, &g_water));
		ASSERT_TRUE(m_world->SetBlockTemplate(101, 11, 100, &g_ladder));
		m_world->SetBlockUserDataByIdx(101, 11, 100, 3);

		EXPECT_FALSE(seam.GetBlockTemplateInfo(100, 12, 100, flags, height)) << "air has no template";
		ASSERT_TRUE(seam.GetBlockTemplateInfo(101, 11, 100, flags, height));
		EXPECT_NE(0u, flags & ISceneBlockWorld::kAttClimbable);
		EXPECT_NE(0u, flags & ISceneBlockWorld::kAttObstruction);
		EXPECT_EQ(3u, seam.GetBlockUserData(101, 11, 100));
		EXPECT_TRUE(seam.IsPointUnderWater(seam.ConvertToBlockCenter(100, 11, 100)));
		EXPECT_FALSE(seam.IsPointUnderWater(seam.ConvertToBlockCenter(100, 12, 100)));

		// the first solid block straight down from the top, and its template
		uint16_t templateId = 0;
		// The result is a distance, not a height: from y = 255 down to the stone at y = 10 is 245.
		// The water at y = 11 is passed over because it lacks the solid attribute.
		EXPECT_EQ(255 - 10, seam.FindFirstBlock(100, 255, 100, 5, 255, BlockTemplate::ATT_SOLID, &templateId));
		EXPECT_EQ(1, templateId);
		EXPECT_FLOAT_EQ(m_world->GetSunIntensity(), seam.GetSunIntensity());
		EXPECT_FLOAT_EQ(m_world->GetLightBrightnessLinearFloat(3), seam.GetLightBrightnessLinearFloat(3));
		// Filled with values above the permitted 16, so an output that is never written fails the
		// checks below.
		uint8_t light[2] = { 99, 99 };
		EXPECT_TRUE(seam.GetBlockMeshBrightness(100, 12, 100, light, 2));
		EXPECT_LE(light[0], 16);
		EXPECT_LE(light[1], 16);
		m_world->LeaveWorld();
		EXPECT_FALSE(seam.IsInBlockWorld());
	}
}
