#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/RenderableChunk.h"
#include "tests/blockworld/core/TestBlockWorld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;

namespace
{
	/** Records every script activation; before-load callbacks answer with a set result. */
	class RecordingActivator : public IScriptActivator
	{
	public:
		struct Call
		{
			std::string file;
			std::string text;
			bool now;
		};
		int ActivateAsync(const std::string& file, const char* code, int length) override
		{
			m_calls.push_back({ file, std::string(code ? code : "", static_cast<size_t>(length)), false });
			return 0;
		}
		int ActivateLocalNow(const std::string& file, const char* code, int length) override
		{
			m_calls.push_back({ file, std::string(code ? code : "", static_cast<size_t>(length)), true });
			return file == "script/beforeload.lua" ? m_beforeLoadResult : 0;
		}
		std::vector<Call> m_calls;
		int m_beforeLoadResult = 0;
	};

	/** world position of the centre of block (x, y, z) */
	void MoveViewToBlock(CBlockWorld& world, int x, int y, int z)
	{
		const float size = BlockConfig::g_blockSize;
		world.OnViewCenterMove((x + 0.5f) * size, (y + 0.5f) * size, (z + 0.5f) * size);
	}

	class BlockWorldTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			IScriptActivator::SetActivator(&m_activator);
			std::filesystem::create_directories(m_dir);
		}
		void TearDown() override
		{
			IScriptActivator::SetActivator(nullptr);
			std::filesystem::remove_all(m_dir);
		}

		/** the chunk position each slot shows, slot by slot */
		static std::vector<Int16x3> SlotSnapshot(CBlockWorld& world)
		{
			std::vector<Int16x3> slots;
			const int d = world.GetActiveChunkDim();
			for (int y = 0; y < 16; ++y)
				for (int x = 0; x < d; ++x)
					for (int z = 0; z < d; ++z)
						slots.push_back(world.GetActiveChunk(int16_t(x), int16_t(y), int16_t(z)).GetChunkPosWs());
			return slots;
		}
		/** every position of the active box is shown by its slot */
		static bool BoxIsShown(CBlockWorld& world)
		{
			const Int16x3 min = world.GetMinActiveChunkId();
			const int d = world.GetActiveChunkDim();
			for (int y = 0; y < 16; ++y)
				for (int x = min.x; x < min.x + d; ++x)
					for (int z = min.z; z < min.z + d; ++z)
						if (!world.GetRenderableChunk(Int16x3(int16_t(x), int16_t(y), int16_t(z))))
							return false;
			return true;
		}

		std::filesystem::path m_dir = std::filesystem::temp_directory_path() / ("kelm_world_" + std::to_string(::getpid()));
		RecordingActivator m_activator;
	};

	TEST_F(BlockWorldTest, ActiveBoxFollowsTheViewCentre)
	{
		struct Case
		{
			const char* name;
			int dx, dz;           // move in chunks from chunk (100, 4, 100)
			int reassignedSlots;  // slots that show another chunk afterwards
		};
		const int d = 27;
		const Case cases[] = {
			{ "within one chunk", 0, 0, 0 },
			{ "one column on x", 1, 0, d * 16 },
			{ "one row back on z", 0, -1, d * 16 },
			{ "two on x, one on z", 2, 1, (2 * d + d - 2) * 16 },
			{ "teleport of a box width", d, 0, d * d * 16 },
		};
		for (const Case& c : cases)
		{
			TestBlockWorld world(m_dir.string());
			world.EnterWorld("", 0, 0, 0);
			MoveViewToBlock(world, 100 * 16 + 3, 70, 100 * 16 + 3);
			ASSERT_TRUE(BoxIsShown(world)) << c.name;
			EXPECT_EQ(world.GetMinActiveChunkId(), Int16x3(100 - d / 2, 0, 100 - d / 2)) << c.name;
			const std::vector<Int16x3> before = SlotSnapshot(world);
			// within one chunk: the block moves, the chunk does not
			MoveViewToBlock(world, (100 + c.dx) * 16 + (c.dx == 0 ? 12 : 3), 70, (100 + c.dz) * 16 + 3);
			const std::vector<Int16x3> after = SlotSnapshot(world);
			int changed = 0;
			for (size_t i = 0; i < before.size(); ++i)
				changed += before[i] == after[i] ? 0 : 1;
			EXPECT_EQ(changed, c.reassignedSlots) << c.name;
			EXPECT_TRUE(BoxIsShown(world)) << c.name;
			EXPECT_EQ(world.GetMinActiveChunkId(), Int16x3(int16_t(100 + c.dx - d / 2), 0, int16_t(100 + c.dz - d / 2))) << c.name;
			world.LeaveWorld();
		}
	}

	TEST_F(BlockWorldTest, ActiveRadiusOnlyGrows)
	{
		struct Case
		{
			int radius;
			int dimension;
		};
		const Case cases[] = { { 2, 27 }, { 65, 27 }, { 10, 27 }, { 12, 27 }, { 20, 43 } };
		TestBlockWorld world(m_dir.string());
		world.EnterWorld("", 1600 * BlockConfig::g_blockSize, 0, 1600 * BlockConfig::g_blockSize);
		for (const Case& c : cases)
		{
			world.SetActiveChunkRadius(c.radius);
			EXPECT_EQ(world.GetActiveChunkDim(), c.dimension) << c.radius;
		}
		EXPECT_TRUE(BoxIsShown(world));
		world.LeaveWorld();
	}

	// With render distance 96 a region may be trimmed from 96 + 256 = 352 blocks on.
	TEST_F(BlockWorldTest, RegionCacheTrimsOnlyFarUnmodifiedRegions)
	{
		struct Case
		{
			int viewX;        // block x of the view centre; region (0, 0) has its centre at 256
			int maxCount;
			bool unloaded;
		};
		const Case cases[] = {
			{ 256 + 352, 4, true },
			{ 256 + 351, 4, false },
			{ 256 + 352, 16, false }, // regions in memory do not exceed the count
		};
		BlockTemplate stone(1, BlockTemplate::ATT_SOLID);
		for (const Case& c : cases)
		{
			TestBlockWorld world(m_dir.string());
			world.SetReadOnly(true); // the modified regions are not written when left
			world.AddScriptCallback(CBlockWorld::Type_UnLoadBlockRegion, "script/unload.lua");
			world.EnterWorld("", 0, 0, 0);
			ASSERT_EQ(world.GetRenderDist(), 96);
			world.SetMaxCacheRegionCount(c.maxCount);
			MoveViewToBlock(world, c.viewX + 64, 0, 256);
			// four modified regions that the cache must keep, whatever their distance
			for (uint16_t rx = 1; rx <= 2; ++rx)
				for (uint16_t rz = 0; rz <= 1; ++rz)
					world.CreateGetRegion(rx, rz)->SetBlockTemplateByIndex(0, 0, 0, &stone);
			ASSERT_NE(world.GetRegion(uint16_t(0), uint16_t(0)), nullptr);
			ASSERT_EQ(world.GetNumOfBlockRegion(), 5);
			m_activator.m_calls.clear();
			MoveViewToBlock(world, c.viewX, 0, 256);
			// the active box still reaches region (0, 0), so an unloaded one comes back at once
			EXPECT_EQ(m_activator.m_calls.size(), c.unloaded ? 1u : 0u) << c.viewX;
			if (c.unloaded && m_activator.m_calls.size() == 1)
			{
				EXPECT_EQ(m_activator.m_calls[0].text, "msg={x=0,y=0};");
			}
			world.LeaveWorld();
			EXPECT_EQ(world.GetNumOfBlockRegion(), 0);
		}
	}

	TEST_F(BlockWorldTest, RegionsAndCallbacks)
	{
		TestBlockWorld world(m_dir.string());
		world.AddScriptCallback(CBlockWorld::Type_GeneratorScript, "script/gen.lua;Generate()");
		world.AddScriptCallback(CBlockWorld::Type_BeforeLoadBlockRegion, "script/beforeload.lua");
		world.AddScriptCallback(CBlockWorld::Type_UnLoadBlockRegion, "script/unload.lua");
		world.AddScriptCallback(CBlockWorld::Type_SaveRegionCallbackScript, "script/save.lua");
		EXPECT_EQ(world.CreateGetRegion(64, 0), nullptr);
		EXPECT_EQ(world.GetRegion(uint16_t(64), uint16_t(0)), nullptr);
		world.SetMaxWorldPos(Int32x3(2047, 255, 32767));
		EXPECT_EQ(world.CreateGetRegion(4, 0), nullptr);

		BlockRegion* region = world.CreateGetRegion(3, 2);
		ASSERT_NE(region, nullptr);
		EXPECT_EQ(region->GetIdentifier(), "region_3_2");
		ASSERT_EQ(m_activator.m_calls.size(), 2u);
		EXPECT_EQ(m_activator.m_calls[0].text, "msg={x=3,y=2};");
		EXPECT_EQ(m_activator.m_calls[1].file, "script/gen.lua");
		EXPECT_EQ(m_activator.m_calls[1].text, "msg={region_x=3, region_y=2,chunk_x=-1, chunk_z=-1};Generate()");

		// a script that takes the load over leaves the region created and empty
		m_activator.m_calls.clear();
		m_activator.m_beforeLoadResult = 1;
		ASSERT_NE(world.CreateGetRegion(1, 1), nullptr);
		ASSERT_EQ(m_activator.m_calls.size(), 1u);
		EXPECT_EQ(world.GetNumOfBlockRegion(), 2);

		// unloading saves a modified region into the last-save folder, then tells the script
		BlockTemplate stone(1, BlockTemplate::ATT_SOLID);
		region->SetBlockTemplateByIndex(1, 2, 3, &stone);
		m_activator.m_calls.clear();
		world.UnloadRegion(region, true);
		EXPECT_TRUE(std::filesystem::exists(m_dir / "blockWorld.lastsave" / "3_2.raw"));
		ASSERT_EQ(m_activator.m_calls.size(), 2u);
		EXPECT_EQ(m_activator.m_calls[0].text, "msg={x=3,y=2,type=\"raw\"};");
		EXPECT_EQ(m_activator.m_calls[1].text, "msg={x=3,y=2};");
		EXPECT_FALSE(m_activator.m_calls[1].now);
		EXPECT_EQ(world.GetRegion(uint16_t(3), uint16_t(2)), nullptr);

		// a region outside the table is handed over and destroyed; one another world's
		// table holds is left to that world
		struct CountedRegion : BlockRegion
		{
			CountedRegion(CBlockWorld* w, int* destroyed) : BlockRegion(5, 5, w), m_destroyed(destroyed) {}
			~CountedRegion() override { ++*m_destroyed; }
			int* m_destroyed;
		};
		int destroyed = 0;
		world.UnloadRegion(new CountedRegion(&world, &destroyed), false);
		EXPECT_EQ(destroyed, 1);
		EXPECT_EQ(world.GetNumOfBlockRegion(), 1);
		TestBlockWorld other(m_dir.string());
		other.EnterWorld("", 0, 0, 0);
		BlockRegion* held = other.CreateGetRegion(0, 0);
		ASSERT_NE(held, nullptr);
		world.UnloadRegion(held, false);
		EXPECT_EQ(other.GetRegion(uint16_t(0), uint16_t(0)), held);
		EXPECT_EQ(held->GetRegionX(), 0);
		other.LeaveWorld();
	}

	TEST_F(BlockWorldTest, EnterOnceAndLeaveWithoutSaving)
	{
		BlockTemplate stone(1, BlockTemplate::ATT_SOLID);
		TestBlockWorld world(m_dir.string());
		EXPECT_EQ(world.GetChunkColumnTimeStamp(0, 0), 0xFFFF);
		world.EnterWorld("", 10, 0, 10);
		world.SetMaxCacheRegionCount(7);
		world.EnterWorld(m_dir.string() + "/other", 10, 0, 10);
		EXPECT_EQ(world.GetMaxCacheRegionCount(), 7);
		EXPECT_TRUE(world.IsInBlockWorld());
		EXPECT_EQ(world.GetChunkColumnTimeStamp(0, 0), 0);
		EXPECT_FALSE(world.ChunkColumnExists(0, 0));
		world.SetChunkColumnTimeStamp(0, 0, 3);
		EXPECT_TRUE(world.ChunkColumnExists(0, 0));
		EXPECT_TRUE(world.CheckChunkColumnsExist(0, 0, 0, 15, 10, 15));
		EXPECT_FALSE(world.CheckChunkColumnsExist(0, 0, 0, 16, 10, 15));
		EXPECT_FALSE(world.CheckChunkColumnsExist(0, 256, 0, 15, 300, 15));
		EXPECT_TRUE(world.IsChunkLocked(40000, 0));
		EXPECT_FALSE(world.IsChunkLocked(0, 0));
		ASSERT_TRUE(world.SetBlockTemplate(5, 5, 5, &stone));
		world.LeaveWorld();
		EXPECT_FALSE(world.IsInBlockWorld());
		EXPECT_EQ(world.GetNumOfBlockRegion(), 0);
		EXPECT_FALSE(std::filesystem::exists(m_dir / "blockWorld.lastsave"));
		EXPECT_EQ(world.GetBlockTemplate(1), nullptr);
	}

	TEST_F(BlockWorldTest, BlockRecordsOfLockedAndLoadingRegions)
	{
		BlockTemplate stone(1, BlockTemplate::ATT_SOLID);
		TestBlockWorld world(m_dir.string());
		world.EnterWorld("", 10, 0, 10);
		ASSERT_TRUE(world.SetBlockTemplate(5, 5, 5, &stone));
		BlockRegion* region = world.GetRegion(uint16_t(0), uint16_t(0));
		ASSERT_NE(region, nullptr);
		// a script's lock leaves the records in place: only the unlocked read refuses them
		region->SetLocked(true);
		EXPECT_NE(world.GetBlock(5, 5, 5), nullptr);
		EXPECT_EQ(world.GetUnlockBlock(5, 5, 5), nullptr);
		region->SetLocked(false);
		EXPECT_NE(world.GetUnlockBlock(5, 5, 5), nullptr);
		world.SaveToFile();
		world.LeaveWorld();

		// a region its loader thread fills gives no records, locked or not, until it opens
		world.SetUseAsyncLoadWorld(true);
		world.RegisterTemplate(1, BlockTemplate::ATT_SOLID, 0);
		world.EnterWorld("", 10, 0, 10);
		region = world.GetRegion(uint16_t(0), uint16_t(0));
		ASSERT_NE(region, nullptr);
		for (int i = 0; i < 500 && region->GetLoadState() == 0; ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		ASSERT_EQ(region->GetLoadState(), 1);
		EXPECT_TRUE(region->IsLoading());
		EXPECT_EQ(world.GetBlock(5, 5, 5), nullptr);
		EXPECT_EQ(world.GetUnlockBlock(5, 5, 5), nullptr);
		world.OnFrameMove();
		EXPECT_NE(world.GetBlock(5, 5, 5), nullptr);
		EXPECT_NE(world.GetUnlockBlock(5, 5, 5), nullptr);
		world.LeaveWorld();
	}
}

namespace
{
	/** a world whose renderer side counts cache clears and keeps the render method */
	class SettingsWorld : public TestBlockWorld
	{
	public:
		void ClearBlockRenderCache() override { ++m_clears; }
		void SetBlockRenderMethod(int method) override { m_blockRenderMethod = method; }
		int m_clears = 0;
	};

	TEST(BlockWorldSettings, BrightnessTables)
	{
		SettingsWorld world;
		const int curve[16] = { 0, 4, 9, 14, 21, 28, 36, 45, 56, 69, 85, 103, 127, 157, 198, 255 };
		for (int i = 0; i < 16; ++i)
			EXPECT_EQ(world.GetLightBrightnessInt(uint8_t(i)), curve[i]) << i;
		EXPECT_FLOAT_EQ(world.GetLightBrightnessFloat(1), 1.f / 57.f);
		EXPECT_EQ(world.GetLightBrightnessInt(16), 255);
		EXPECT_EQ(world.GetBlockRenderMethod(), 1);
		// the renderer's cache is dropped once per change of table
		world.GenerateLightBrightnessTable(true);
		world.GenerateLightBrightnessTable(true);
		EXPECT_EQ(world.m_clears, 1);
		for (int i = 0; i < 16; ++i)
			EXPECT_EQ(world.GetLightBrightnessInt(uint8_t(i)), 17 * i) << i;
		EXPECT_FLOAT_EQ(world.GetLightBrightnessLinearFloat(3), 0.2f);
	}

	TEST(BlockWorldSettings, RenderDistanceSizesTheBoxLightGridAndCache)
	{
		struct Case
		{
			int distance, dim, renderDist, gridSize, cacheCount;
		};
		// a fresh world: dimension 27, render distance 96, cache count 0
		const Case cases[] = {
			{ 96, 27, 96, 14, 0 },
			{ 20, 27, 20, 4, 0 }, // radius 1 is refused: the box keeps its size
			{ 1000, 129, 1000, 127, 1 }, // t = (1 + 2) xor 2 raises only an empty count
			{ 5000, 27, 216, 29, 0 }, // radius 313 is refused: the box caps the distance
		};
		for (const Case& c : cases)
		{
			SettingsWorld world;
			world.SetRenderDist(c.distance);
			EXPECT_EQ(world.GetActiveChunkDim(), c.dim) << c.distance;
			EXPECT_EQ(world.GetRenderDist(), c.renderDist) << c.distance;
			EXPECT_EQ(static_cast<int>(world.GetLightGrid().GetLightGridSize()), c.gridSize) << c.distance;
			EXPECT_EQ(world.GetMaxCacheRegionCount(), c.cacheCount) << c.distance;
		}
		SettingsWorld world;
		world.SetMaxCacheRegionCount(3);
		EXPECT_EQ(world.GetMaxCacheRegionCount(), 0);
		world.SetMaxCacheRegionCount(4);
		EXPECT_EQ(world.GetMaxCacheRegionCount(), 4);
	}

	TEST(BlockWorldSettings, WorldBoundsLimitRegions)
	{
		SettingsWorld world;
		world.EnterWorld("", 10.f, 10.f, 10.f);
		world.SetMaxWorldPos(Int32x3(40000, 255, 40000));
		EXPECT_NE(world.CreateGetRegion(63, 0), nullptr);
		world.SetMaxWorldPos(Int32x3(1000, 255, 1000));
		EXPECT_NE(world.CreateGetRegion(1, 1), nullptr);
		EXPECT_EQ(world.CreateGetRegion(2, 0), nullptr);
		world.SetMinWorldPos(Int32x3(600, 0, 0));
		EXPECT_EQ(world.CreateGetRegion(0, 1), nullptr);
		EXPECT_EQ(world.GetMinWorldPos().x, 600);
		world.LeaveWorld();
	}

	TEST(BlockWorldSettings, SunFallRebuildsSunlitSlotsOnlyWithRenderMethodZero)
	{
		SettingsWorld world;
		world.EnterWorld("", 100.f, 10.f, 100.f);
		BlockChunk* chunk = world.GetChunk(96, 5, 96, true);
		ASSERT_NE(chunk, nullptr);
		LightData sun;
		sun.LoadBrightness(15, 0);
		chunk->SetLightData(0, sun);
		world.UpdateAllActiveChunks();
		RenderableChunk* slot = world.GetRenderableChunk(Int16x3(6, 0, 6));
		ASSERT_NE(slot, nullptr);
		ASSERT_EQ(slot->GetChunk(), chunk);
		slot->SetRebuildNeeded(false); // as a build would leave it

		world.SetSunIntensity(0.5f); // render method 1: nothing marked
		EXPECT_FALSE(slot->IsRebuildNeeded());
		world.SetBlockRenderMethod(0);
		world.SetSunIntensity(1.5f);
		EXPECT_FLOAT_EQ(world.GetSunIntensity(), 1.0f);
		EXPECT_FALSE(slot->IsRebuildNeeded()); // a rise only stores the value
		world.SetSunIntensity(0.86f);
		EXPECT_FALSE(slot->IsRebuildNeeded()); // a fall of 0.15 or less
		world.SetSunIntensity(0.7f);
		EXPECT_TRUE(slot->IsRebuildNeeded());
		world.LeaveWorld();
	}
}
