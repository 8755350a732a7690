#include "blockworld/blocks/BlockLightGridClient.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "tests/blockworld/core/TestBlockWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <memory>
#include <thread>
#include <vector>

using namespace KelmEngine;

namespace
{
	const uint32_t kStoneFlags = BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID;

	/** An entered world with a working light grid whose chunk columns are stamped as a
	* generator would stamp them; the test thread runs the light thread's passes. */
	class LitWorld
	{
	public:
		LitWorld(int centerX, int centerZ)
		{
			m_world.SetLightGrid(std::make_unique<CBlockLightGridClient>(m_world.GetLightGrid().GetLightGridSize(), &m_world));
			m_grid = static_cast<CBlockLightGridClient*>(&m_world.GetLightGrid());
			m_glass.SetLightOpacity(1);
			m_slab.SetLightOpacity(5);
			for (BlockTemplate* t : { &m_stone, &m_torch, &m_glass, &m_slab })
				m_world.RegisterBlockTemplate(t);
			m_world.EnterWorld("", centerX * BlockConfig::g_blockSize, 30.f, centerZ * BlockConfig::g_blockSize);
			for (int cx = std::max(0, centerX / 16 - 8); cx <= centerX / 16 + 8; ++cx)
			{
				for (int cz = std::max(0, centerZ / 16 - 8); cz <= centerZ / 16 + 8; ++cz)
				{
					m_world.CreateGetRegion(static_cast<uint16_t>(cx >> 5), static_cast<uint16_t>(cz >> 5));
					m_world.SetChunkColumnTimeStamp(static_cast<uint16_t>(cx * 16), static_cast<uint16_t>(cz * 16), 1);
				}
			}
		}
		~LitWorld()
		{
			m_world.LeaveWorld();
		}

		void Set(int x, int y, int z, uint16_t id)
		{
			Scoped_WriteLock lock(m_world.GetReadWriteLock());
			m_world.SetBlockTemplateIdByIdx(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), id);
		}

		/** runs light passes until one does nothing */
		void Drain()
		{
			Scoped_ReadLock readLock(m_world.GetReadWriteLock());
			while (m_grid->RunLightPass(readLock) > 0)
			{
			}
		}

		TestBlockWorld m_world;
		CBlockLightGridClient* m_grid = nullptr;
		BlockTemplate m_stone{ 1, kStoneFlags };
		BlockTemplate m_torch{ 2, BlockTemplate::ATT_LIGHT };
		BlockTemplate m_glass{ 3, BlockTemplate::ATT_TRANSPARENT | BlockTemplate::ATT_SOLID };
		BlockTemplate m_slab{ 4, BlockTemplate::ATT_OBSTRUCTION };
	};

	/** Light from scratch by the value rule: full sun above a column's highest solid block,
	* else a block's own torch light, else the best face neighbour minus the block's effective
	* opacity. Iterated to its least fixed point over a box; outside the box the air is open
	* (sun 15, torch 0). */
	class ReferenceLight
	{
	public:
		ReferenceLight(CBlockWorld& world, int x0, int z0, int x1, int z1, int y1)
			: m_world(world), m_x0(x0), m_z0(z0), m_x1(x1), m_z1(z1), m_y1(y1)
		{
			for (int sun = 0; sun < 2; ++sun)
				Solve(sun == 1, m_values[sun]);
		}
		int Get(int x, int y, int z, bool sun) const { return m_values[sun ? 1 : 0][Index(x, y, z)]; }

	private:
		size_t Index(int x, int y, int z) const { return (static_cast<size_t>(y) * (m_z1 - m_z0) + (z - m_z0)) * (m_x1 - m_x0) + (x - m_x0); }

		int At(const std::vector<int>& v, int x, int y, int z, bool sun) const
		{
			if (y < 0)
				return 0;
			if (x < m_x0 || x >= m_x1 || z < m_z0 || z >= m_z1 || y >= m_y1)
				return sun ? 15 : 0;
			return v[Index(x, y, z)];
		}

		void Solve(bool sun, std::vector<int>& v)
		{
			v.assign(static_cast<size_t>(m_x1 - m_x0) * (m_z1 - m_z0) * m_y1, 0);
			const int offsets[6][3] = { { 0, -1, 0 }, { 0, 1, 0 }, { 0, 0, -1 }, { 0, 0, 1 }, { -1, 0, 0 }, { 1, 0, 0 } };
			for (bool changed = true; changed;)
			{
				changed = false;
				for (int y = 0; y < m_y1; ++y)
					for (int z = m_z0; z < m_z1; ++z)
						for (int x = m_x0; x < m_x1; ++x)
						{
							const uint16_t bx = static_cast<uint16_t>(x), by = static_cast<uint16_t>(y), bz = static_cast<uint16_t>(z);
							int value;
							ChunkMaxHeight* column = m_world.GetHighestBlock(bx, bz);
							BlockTemplate* t = m_world.GetBlockTemplate(bx, by, bz);
							const int own = t && !sun ? t->GetTorchLight() : 0;
							int opacity = t ? std::max(1, t->GetLightOpacity()) : 1;
							if (t && opacity >= 15 && t->GetTorchLight() != 0)
								opacity = 1;
							if (sun && (!column || column->GetMaxSolidHeight() < y))
								value = 15;
							else if (opacity > 14)
								value = 0;
							else
							{
								value = own;
								for (const auto& o : offsets)
									value = std::max(value, At(v, x + o[0], y + o[1], z + o[2], sun) - opacity);
							}
							int& slot = v[Index(x, y, z)];
							if (value != slot)
							{
								slot = value;
								changed = true;
							}
						}
			}
		}

		CBlockWorld& m_world;
		int m_x0, m_z0, m_x1, m_z1, m_y1;
		std::vector<int> m_values[2];
	};

	struct Room
	{
		int x0, z0; // lower corner; the room is 11 x 11 wide from y 20 to y 30
	};

	void BuildRoom(LitWorld& w, const Room& r)
	{
		for (int x = r.x0; x <= r.x0 + 10; ++x)
			for (int z = r.z0; z <= r.z0 + 10; ++z)
				for (int y = 20; y <= 30; ++y)
				{
					const bool shell = x == r.x0 || x == r.x0 + 10 || z == r.z0 || z == r.z0 + 10 || y == 20 || y == 30;
					if (shell)
						w.Set(x, y, z, 1);
				}
	}

	TEST(BlockLight, DrainedLightEqualsTheReference)
	{
		struct Case
		{
			const char* name;
			Room room;
			std::function<void(LitWorld&, const Room&)> build;
			std::function<void(LitWorld&, const Room&)> change;
			bool torchLightLeft;
		};
		const Case cases[] = {
			{ "torch in a sealed room", { 40, 40 }, [](LitWorld& w, const Room& r) { w.Set(r.x0 + 5, 25, r.z0 + 5, 2); }, nullptr, true },
			{ "sunlight through a hole in the roof", { 40, 40 }, [](LitWorld& w, const Room& r) { w.Set(r.x0 + 5, 30, r.z0 + 5, 0); }, nullptr, false },
			{ "the torch removed", { 40, 40 }, [](LitWorld& w, const Room& r) { w.Set(r.x0 + 5, 25, r.z0 + 5, 2); },
				[](LitWorld& w, const Room& r) { w.Set(r.x0 + 5, 25, r.z0 + 5, 0); }, false },
			{ "a slab and glass in the path", { 40, 40 },
				[](LitWorld& w, const Room& r) {
					w.Set(r.x0 + 2, 25, r.z0 + 5, 2);
					for (int z = r.z0 + 1; z < r.z0 + 10; ++z)
						for (int y = 21; y < 30; ++y)
						{
							w.Set(r.x0 + 4, y, z, 4);
							w.Set(r.x0 + 6, y, z, 3);
						}
				},
				nullptr, true },
			{ "a torch beside a region border", { 507, 40 }, [](LitWorld& w, const Room& r) { w.Set(511, 25, r.z0 + 5, 2); }, nullptr, true },
			{ "two torches, one removed", { 40, 40 },
				[](LitWorld& w, const Room& r) {
					w.Set(r.x0 + 2, 25, r.z0 + 2, 2);
					w.Set(r.x0 + 8, 24, r.z0 + 7, 2);
				},
				[](LitWorld& w, const Room& r) { w.Set(r.x0 + 2, 25, r.z0 + 2, 0); }, true },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			LitWorld w(c.room.x0 + 5, c.room.z0 + 5);
			w.Drain();
			BuildRoom(w, c.room);
			c.build(w, c.room);
			w.Drain();
			if (c.change)
			{
				c.change(w, c.room);
				w.Drain();
			}
			EXPECT_EQ(w.m_grid->GetDirtyBlockCount(), 0);
			const ReferenceLight reference(w.m_world, c.room.x0 - 20, c.room.z0 - 20, c.room.x0 + 31, c.room.z0 + 31, 60);
			int mismatches = 0, torchLit = 0, sunInside = 0;
			for (int y = 12; y < 40; ++y)
				for (int z = c.room.z0 - 3; z <= c.room.z0 + 13; ++z)
					for (int x = c.room.x0 - 3; x <= c.room.x0 + 13; ++x)
					{
						uint8_t light[2] = {};
						w.m_world.GetBlockBrightness(Uint16x3(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)), light, 1, 2);
						for (int sun = 0; sun < 2; ++sun)
						{
							const int want = reference.Get(x, y, z, sun == 1);
							const bool inside = x > c.room.x0 && x < c.room.x0 + 10 && z > c.room.z0 && z < c.room.z0 + 10 && y > 20 && y < 30;
							torchLit += sun == 0 && light[0] > 0;
							sunInside += sun == 1 && inside && light[1] > 0;
							if (light[sun] != want && ++mismatches <= 5)
								ADD_FAILURE() << (sun ? "sun" : "torch") << " at " << x << "," << y << "," << z << ": " << int(light[sun]) << " want " << want;
						}
					}
			EXPECT_EQ(mismatches, 0);
			EXPECT_EQ(torchLit > 0, c.torchLightLeft);
			// only the hole lets the sun into the sealed room
			EXPECT_EQ(sunInside > 0, std::string(c.name) == "sunlight through a hole in the roof");
		}
	}
}

namespace
{
	TEST(BlockLight, RequestsAndPasses)
	{
		LitWorld w(40, 40);
		w.Drain();
		CBlockLightGridClient& grid = *w.m_grid;
		// requests of one kind keep the larger value; the other kind stays unrequested
		grid.SetLightDirty(Uint16x3(45, 25, 45), true, 1);
		grid.SetLightDirty(Uint16x3(45, 25, 45), true, 3);
		EXPECT_TRUE(grid.IsLightDirty(Uint16x3(45, 25, 45)));
		// suspended: requests are dropped
		grid.SuspendLightUpdate();
		grid.SetLightDirty(Uint16x3(46, 25, 45), false, 1);
		grid.ResumeLightUpdate();
		EXPECT_FALSE(grid.IsLightDirty(Uint16x3(46, 25, 45)));

		// 120 waiting blocks hold the columns back until 99 or fewer wait
		for (uint16_t i = 0; i < 119; ++i)
			grid.SetLightDirty(Uint16x3(static_cast<uint16_t>(100 + i), 200, 100), false, 1);
		// columns at the grid's edge lack neighbours and wait for ever
		const int waitingColumns = grid.GetDirtyColumnCount();
		grid.SetColumnUnloaded(3, 3);
		grid.AddDirtyColumn(3, 3);
		{
			Scoped_ReadLock readLock(w.m_world.GetReadWriteLock());
			EXPECT_EQ(grid.RunLightPass(readLock), 1);
			EXPECT_EQ(grid.GetDirtyBlockCount(), 120);
			EXPECT_EQ(grid.GetDirtyColumnCount(), waitingColumns + 1);
			EXPECT_FALSE(grid.IsChunkColumnLoaded(3, 3));
			EXPECT_EQ(grid.RunLightPass(readLock), 2); // 70 wait: the column goes first
			EXPECT_EQ(grid.GetDirtyColumnCount(), waitingColumns);
			EXPECT_TRUE(grid.IsChunkColumnLoaded(3, 3));
		}
		w.Drain();

		// a lit column is not forced again; a queued one is added once
		EXPECT_EQ(grid.ForceAddChunkColumn(3, 3), 0);
		grid.SetColumnUnloaded(4, 4);
		EXPECT_EQ(grid.ForceAddChunkColumn(4, 4), 2);
		EXPECT_EQ(grid.ForceAddChunkColumn(4, 4), 2);
		EXPECT_EQ(grid.GetForcedChunkColumnCount(), 1);

		// brightness modes: mode 3 writes three bytes per position
		uint8_t out[4] = { 99, 99, 99, 99 };
		EXPECT_TRUE(grid.GetBrightness(Uint16x3(45, 50, 45), out, 1, 3));
		EXPECT_EQ(out[0], 15);
		EXPECT_EQ(out[1], 0);
		EXPECT_EQ(out[2], 15);
		EXPECT_EQ(out[3], 99);
		EXPECT_FALSE(grid.GetBrightness(Uint16x3(45, 50, 45), nullptr, 1, 3));

		// entering again keeps queued blocks, leaving discards them
		grid.SetLightDirty(Uint16x3(45, 26, 45), false, 1);
		grid.OnEnterWorld();
		EXPECT_TRUE(grid.IsLightDirty(Uint16x3(45, 26, 45)));
		grid.OnLeaveWorld();
		EXPECT_FALSE(grid.IsLightDirty(Uint16x3(45, 26, 45)));
	}

	TEST(BlockLight, BigBatchesLeaveAtMostAMillionWaiting)
	{
		LitWorld w(40, 40);
		CBlockLightGridClient& grid = *w.m_grid;
		// positions outside loaded regions: each refresh is cheap
		for (uint32_t i = 0; i < 1200000; ++i)
			grid.SetLightDirty(Uint16x3(static_cast<uint16_t>(20000 + i % 1000), static_cast<uint16_t>(i / 1000 % 200), static_cast<uint16_t>(20000 + i / 200000)), false, 1);
		Scoped_ReadLock readLock(w.m_world.GetReadWriteLock());
		grid.RunLightPass(readLock);
		EXPECT_EQ(grid.GetDirtyBlockCount(), 1200000);
		grid.SetLightDirty(Uint16x3(1, 1, 1), false, 1);
		grid.RunLightPass(readLock);
		EXPECT_EQ(grid.GetDirtyBlockCount(), 1000000);
		grid.RunLightPass(readLock);
		EXPECT_EQ(grid.GetDirtyBlockCount(), 999950);
	}
}

namespace
{
	TEST(BlockLightThread, WritersGetInWhileARelightRuns)
	{
		LitWorld w(40, 40);
		CBlockLightGridClient& grid = *w.m_grid;
		w.Drain();
		// a field of torches: thousands of light requests, each spreading far
		{
			Scoped_WriteLock lock(w.m_world.GetReadWriteLock());
			for (uint16_t x = 10; x < 120; x += 2)
				for (uint16_t z = 10; z < 120; z += 2)
					w.m_world.SetBlockTemplateIdByIdx(x, 40, z, 2);
		}
		// a long time slice: the thread keeps its read lock across passes and gives it up
		// only at its hand-overs to waiting writers
		grid.SetLightCalculationStep(100000);
		grid.UpdateLighting();
		for (int i = 0; i < 2000 && grid.GetDirtyBlockCount() == 0; ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		ASSERT_GT(grid.GetDirtyBlockCount(), 0);
		const int yieldsBefore = grid.GetYieldCount();
		{
			// the frame's writer gets in at the thread's next hand-over, long before the work ends
			Scoped_WriteLock frame(w.m_world.GetReadWriteLock());
			EXPECT_GT(grid.GetYieldCount(), yieldsBefore);
			EXPECT_GT(grid.GetDirtyBlockCount(), 0);
			w.m_world.SetBlockTemplateIdByIdx(11, 40, 11, 2);
		}

		// leaving with the write lock held two deep joins the thread and restores both levels
		BlockReadWriteLock& lock = w.m_world.GetReadWriteLock();
		lock.BeginWrite();
		lock.BeginWrite();
		w.m_world.LeaveWorld();
		EXPECT_EQ(lock.GetWritelockRecursiveDepth(), 2);
		EXPECT_TRUE(lock.IsCurrentThreadHasWriterLock());
		EXPECT_FALSE(grid.IsLightThreadStarted());
		EXPECT_EQ(grid.GetDirtyBlockCount(), 0);
		lock.EndWrite();
		lock.EndWrite();

		// entering again starts a new thread after the old one was joined
		w.m_world.EnterWorld("", 40 * BlockConfig::g_blockSize, 30.f, 40 * BlockConfig::g_blockSize);
		grid.UpdateLighting();
		EXPECT_TRUE(grid.IsLightThreadStarted());
	}
}

namespace
{
	// With step 0 every pass uses up its slice: the thread gives its read lock up after each
	// pass, so a writer gets in although no hand-over happens (suspended light runs no
	// relight, whose hand-overs would let it in too) and the requests still wait.
	TEST(BlockLightThread, StepZeroGivesTheLockUpEveryPass)
	{
		LitWorld w(40, 40);
		w.Drain();
		CBlockLightGridClient& grid = *w.m_grid;
		const Uint16x3 waiting(45, 25, 45);
		{
			Scoped_WriteLock lock(w.m_world.GetReadWriteLock());
			for (uint16_t i = 0; i < 10; ++i)
				grid.SetLightDirty(Uint16x3(static_cast<uint16_t>(45 + i), 25, 45), false, 1);
		}
		grid.SuspendLightUpdate();
		grid.SetLightCalculationStep(0);
		grid.UpdateLighting();
		// the thread's first pass publishes the number of waiting requests
		for (int i = 0; i < 5000 && grid.GetDirtyBlockCount() == 0; ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		ASSERT_EQ(grid.GetDirtyBlockCount(), 10);
		const int yields = grid.GetYieldCount();
		for (int frame = 0; frame < 3; ++frame)
		{
			Scoped_WriteLock lock(w.m_world.GetReadWriteLock());
			EXPECT_EQ(grid.GetYieldCount(), yields);
			EXPECT_TRUE(grid.IsLightDirty(waiting));
		}
		grid.ResumeLightUpdate();
		for (int i = 0; i < 5000 && grid.GetDirtyBlockCount() != 0; ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		Scoped_WriteLock lock(w.m_world.GetReadWriteLock());
		EXPECT_FALSE(grid.IsLightDirty(waiting));
	}
}

namespace
{
	TEST(BlockLight, ARegionItsLoaderFillsTakesNoLightAndNoNewChunks)
	{
		// region (1, 0) is being filled by its loader while a torch burns beside its border
		LitWorld w(507, 40);
		BlockRegion* loading = w.m_world.GetRegion(1, 0);
		ASSERT_NE(loading, nullptr);
		loading->SetLocked(true);
		w.Set(511, 25, 45, 2);
		w.Drain();
		EXPECT_EQ(w.m_grid->GetDirtyBlockCount(), 0);
		uint8_t light[2] = {};
		w.m_world.GetBlockBrightness(Uint16x3(510, 25, 45), light, 1, 2);
		EXPECT_GT(w.m_grid->GetSavedLightValue(511, 25, 45, false), 1);
		EXPECT_EQ(light[0], w.m_grid->GetSavedLightValue(511, 25, 45, false) - 1) << "the torch lights its own region";
		for (uint16_t index = 0; index < 16384; ++index)
			ASSERT_EQ(loading->GetChunk(index, false), nullptr) << "the light made chunk " << index << " in a loading region";
		EXPECT_EQ(w.m_grid->GetSavedLightValue(512, 25, 45, false), 0);
		loading->SetLocked(false);
	}
}
