/*
 * Exercises block edits on a region of 512 x 256 x 512 blocks, divided into chunks of 16 per axis.
 * An edit goes through the region to the chunk that holds the block, and the tests then look at
 * what else it touched: dirty marks on nearby chunks, the modified flag, the height column and the
 * reported memory. Edits use region-local positions, while queries on the world use world
 * positions.
 */
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "tests/blockworld/core/TestBlockWorld.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace KelmEngine;

namespace
{
	const uint32_t kStone = BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID;

	// world chunk positions (x, y, z) of the region's chunks that are dirty by neighbour
	std::set<std::tuple<int, int, int>> NeighbourDirtyChunks(BlockRegion& region, uint16_t except)
	{
		std::set<std::tuple<int, int, int>> result;
		// 16384 is 32 * 32 * 16 chunks. The index holds x in its low 5 bits, z in the next 5 and y
		// above them, so index 2 + 2 * 32 + 3 * 1024 = 3138 is chunk (2, 3, 2).
		for (uint16_t i = 0; i < 16384; ++i)
		{
			// Passing false looks a chunk up without creating it, so the check does not alter the
			// region.
			BlockChunk* chunk = region.GetChunk(i, false);
			if (chunk && i != except && chunk->IsDirtyByNeighbor())
				result.insert({ region.GetMinBlockWs().x / 16 + (i & 31), i >> 10, region.GetMinBlockWs().z / 16 + ((i >> 5) & 31) });
		}
		return result;
	}

	TEST(BlockRegion, EditsMarkFaceNeighbourChunks)
	{
		struct Case
		{
			const char* name;
			Uint16x3 pos; // region-local
			std::set<std::tuple<int, int, int>> marked; // world chunk positions
		};
		// the edited block sits in region chunk (2, 3, 2) unless noted
		const Case cases[] = {
			{ "interior", { 37, 53, 37 }, {} },
			{ "x-low, z-high edge", { 32, 53, 47 }, { { 1, 3, 2 }, { 2, 3, 3 }, { 1, 3, 3 } } },
			{ "corner (0,0,0) in row 0", { 32, 0, 32 }, { { 1, 0, 2 }, { 2, 0, 1 }, { 1, 0, 1 } } },
			{ "corner (15,15,15)", { 47, 63, 47 }, { { 3, 3, 2 }, { 2, 4, 2 }, { 2, 3, 3 } } },
			{ "top row", { 37, 255, 37 }, {} },
		};
		// An edit marks neighbours only when the block lies on a chunk border: local position 37
		// is 5 blocks into chunk 2, while 32 is its first block and 47 its last. Rows 0 and 255
		// have no chunk below or above to mark.
		for (const Case& c : cases)
		{
			// A fresh world per case keeps dirty marks from one case out of the next.
			TestBlockWorld world;
			BlockRegion& region = *world.CreateGetRegion(0, 0);
			BlockTemplate stone(1, kStone);
			// make every chunk around the edited one exist and clean
			for (int dx = -1; dx <= 1; ++dx)
				for (int dy = -1; dy <= 1; ++dy)
					for (int dz = -1; dz <= 1; ++dz)
					{
						const int x = c.pos.x + dx * 16, y = c.pos.y + dy * 16, z = c.pos.z + dz * 16;
						// Only y needs a bound. The x and z positions in the table stay far enough
						// from the region border.
						if (y < 0 || y > 255)
							continue;
						// New chunks are cleaned here, so a mark found later can only come from
						// the edit.
						region.GetChunk(BlockRegion::ChunkIndex(uint16_t(x), uint16_t(y), uint16_t(z)), true)->SetDirty(false);
					}
			region.SetBlockTemplateByIndex(c.pos.x, c.pos.y, c.pos.z, &stone);
			const uint16_t own = BlockRegion::ChunkIndex(c.pos.x, c.pos.y, c.pos.z);
			EXPECT_TRUE(region.GetChunk(own, false)->IsDirtyByBlockChange()) << c.name;
			EXPECT_EQ(NeighbourDirtyChunks(region, own), c.marked) << c.name;
		}
	}

	TEST(BlockRegion, EditAtRegionBorderMarksOtherRegionByBlockChange)
	{
		TestBlockWorld world;
		// GetBlockId at the end goes through the world, which answers only while entered.
		world.EnterWorld("", 0.f, 0.f, 0.f);
		BlockTemplate stone(1, kStone);
		BlockRegion& left = *world.CreateGetRegion(0, 0);
		BlockRegion& right = *world.CreateGetRegion(1, 0);
		// Column 511 is the last one of the left region and touches column 0 of the right one,
		// which is world x 512.
		BlockChunk* neighbour = left.GetChunk(BlockRegion::ChunkIndex(511, 40, 40), true);
		neighbour->SetDirty(false);
		right.SetBlockTemplateByIndex(0, 40, 40, &stone);
		// Across a region border the neighbour is marked as changed itself, unlike neighbours
		// within one region.
		EXPECT_TRUE(neighbour->IsDirtyByBlockChange());
		EXPECT_EQ(world.GetBlockId(512, 40, 40), 1);
	}

	TEST(BlockRegion, RowLimitAndRepeatedEdits)
	{
		TestBlockWorld world;
		BlockRegion& region = *world.CreateGetRegion(0, 0);
		BlockTemplate stone(1, kStone);
		// Rows run from 0 to 255, so row 256 is refused and must not set the modified flag.
		region.SetBlockTemplateByIndex(3, 256, 3, &stone);
		EXPECT_FALSE(region.IsModified());
		region.SetBlockTemplateByIndex(3, 255, 3, &stone);
		EXPECT_TRUE(region.IsModified());
		EXPECT_EQ(region.GetBlockTemplateIdByIndex(3, 255, 3), 1);

		region.SetModified(false);
		// Placing the template already there, or clearing an empty block, is no change and leaves
		// the flag alone.
		region.SetBlockTemplateByIndex(3, 255, 3, &stone);
		EXPECT_FALSE(region.IsModified());
		region.SetBlockTemplateByIndex(4, 10, 4, nullptr);
		EXPECT_FALSE(region.IsModified());

		// User data is kept in 16 bits: 70000 - 65536 = 4464.
		region.SetBlockUserDataByIndex(3, 255, 3, 70000);
		EXPECT_EQ(region.GetBlockUserDataByIndex(3, 255, 3), 4464u);
		region.SetBlockMaterial(3, 255, 3, 1, 42);
		EXPECT_EQ(region.GetBlockMaterial(3, 255, 3, 1), 42);
	}

	TEST(BlockRegion, HeightColumnFollowsPlacementAndRemoval)
	{
		TestBlockWorld world;
		BlockRegion& region = *world.CreateGetRegion(0, 0);
		BlockTemplate stone(1, kStone);
		BlockTemplate glass(2, BlockTemplate::ATT_TRANSPARENT | BlockTemplate::ATT_ALPHA_TEST);
		region.SetBlockTemplateByIndex(5, 10, 5, &stone);
		region.SetBlockTemplateByIndex(5, 40, 5, &stone);
		region.SetBlockTemplateByIndex(5, 44, 5, &glass);
		// Held by reference, so the checks after later edits see the updated heights. Glass at row
		// 44 raises only the overall height, not the solid one.
		ChunkMaxHeight& column = region.GetHighestBlock(5, 5);
		EXPECT_EQ(column.GetMaxSolidHeight(), 40);
		EXPECT_EQ(column.GetMaxHeight(), 44);

		region.SetBlockTemplateByIndex(5, 10, 5, nullptr); // below the highest solid: unchanged
		EXPECT_EQ(column.GetMaxSolidHeight(), 40);
		EXPECT_EQ(column.GetMaxHeight(), 44);

		region.SetBlockTemplateByIndex(5, 10, 5, &stone);
		region.SetBlockTemplateByIndex(5, 40, 5, nullptr); // rebuilt downward from row 47
		EXPECT_EQ(column.GetMaxSolidHeight(), 10);
		EXPECT_EQ(column.GetMaxHeight(), 10);
	}

	TEST(BlockRegion, LockedRegionRefusesEditsAndAnswersEmpty)
	{
		TestBlockWorld world;
		BlockRegion& region = *world.CreateGetRegion(0, 0);
		BlockTemplate stone(1, kStone);
		region.SetBlockTemplateByIndex(1, 1, 1, &stone);
		region.SetBlockUserDataByIndex(1, 1, 1, 9);
		region.SetBlockMaterial(1, 1, 1, 0, 5);
		region.SetLocked(true);
		EXPECT_TRUE(region.IsLocked());
		// While locked, reads give the values of an empty block: id 0, user data 0, material -1
		// and no template.
		EXPECT_EQ(region.GetBlockTemplateIdByIndex(1, 1, 1), 0);
		EXPECT_EQ(region.GetBlockUserDataByIndex(1, 1, 1), 0u);
		EXPECT_EQ(region.GetBlockMaterial(1, 1, 1, 0), -1);
		EXPECT_EQ(world.GetBlock(1, 1, 1), nullptr);
		// An edit during the lock is dropped, not queued, so the block is still empty after
		// unlocking. Data stored before the lock comes back.
		region.SetBlockTemplateByIndex(2, 2, 2, &stone);
		region.SetLocked(false);
		EXPECT_EQ(region.GetBlockTemplateIdByIndex(2, 2, 2), 0);
		EXPECT_EQ(region.GetBlockUserDataByIndex(1, 1, 1), 9u);
	}

	TEST(BlockRegion, ColumnStampsAndMemory)
	{
		TestBlockWorld world;
		BlockRegion& region = *world.CreateGetRegion(2, 4);
		EXPECT_EQ(region.GetRegionX(), 2);
		EXPECT_EQ(region.GetRegionZ(), 4);
		// A stamp keeps only its low byte, so 0x102 reads back as 2.
		region.SetChunkColumnTimeStamp(20, 40, 0x102);
		EXPECT_EQ(region.GetChunkColumnTimeStamp(20, 40), 2);
		// the world answers only while entered
		EXPECT_EQ(world.GetChunkColumnTimeStamp(1024 + 20, 2048 + 40), 0xFFFF);
		// z 600 lies in chunk row 37, and 37 * 32 = 1184 is past the last column, 1023.
		region.SetChunkColumnTimeStamp(0, 600, 1); // column 1024 and above: refused
		EXPECT_EQ(region.GetChunkColumnTimeStamp(0, 600), 0);
		EXPECT_EQ(region.GetTotalBytes(), 1024 + 4 * 262144 + 131496);
		BlockTemplate stone(1, kStone);
		region.SetBlockTemplateByIndex(0, 0, 0, &stone);
		// The first block brings its chunk into being, and the total grows by the two extra terms.
		EXPECT_EQ(region.CalculateTotalBytes(), 1024 + 4 * 262144 + 131496 + 12480 + 16);
		// A region position out of range gives null, so callers must check the result before using
		// it.
		EXPECT_EQ(world.CreateGetRegion(0, 78), nullptr);
	}
}
