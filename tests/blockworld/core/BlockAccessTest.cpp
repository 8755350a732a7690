/*
 * Exercises the block access of an entered world: reading and writing by index or world position,
 * ray picking, searches along a side, selection groups, hiding templates and loading into a locked
 * region. The fixture registers two templates and brings region (0, 0) into memory, and the tests
 * place blocks there. Positions outside the world or in regions not in memory are used to show how
 * each call fails.
 */
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "tests/blockworld/core/TestBlockWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace KelmEngine;

namespace
{
	const uint32_t kStone = BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID;
	const float kSize = BlockConfig::g_blockSize;

	/** an entered world whose region (0, 0) is in memory */
	class BlockAccessTest : public ::testing::Test
	{
	protected:
		// Both templates are registered before the world is entered at block (100, 100), which
		// lies in region (0, 0). A failed assert here keeps the test body from running.
		void SetUp() override
		{
			m_world.RegisterBlockTemplate(&m_stone);
			m_world.RegisterBlockTemplate(&m_glass);
			m_world.EnterWorld("", 100 * kSize, 0.f, 100 * kSize);
			ASSERT_NE(m_world.GetRegion(uint16_t(0), uint16_t(0)), nullptr);
		}
		// Half a block is added on each axis, so a ray along an axis from here meets the cell's
		// border after 0.5 * kSize.
		static Vector3 Centre(int x, int y, int z) { return Vector3((x + 0.5f) * kSize, (y + 0.5f) * kSize, (z + 0.5f) * kSize); }

		TestBlockWorld m_world;
		BlockTemplate m_stone{ 1, kStone };
		BlockTemplate m_glass{ 2, BlockTemplate::ATT_TRANSPARENT };
	};

	TEST_F(BlockAccessTest, BlocksByIndex)
	{
		EXPECT_TRUE(m_world.SetBlockTemplateIdByIdx(10, 5, 10, 1));
		// Only the low 16 bits are kept: 0x12345 reads back as 0x2345.
		m_world.SetBlockUserDataByIdx(10, 5, 10, 0x12345);
		EXPECT_EQ(m_world.GetBlockTemplateIdByIdx(10, 5, 10), 1);
		EXPECT_EQ(m_world.GetBlockUserDataByIdx(10, 5, 10), 0x2345u);
		EXPECT_TRUE(m_world.IsObstructionBlock(10, 5, 10));
		// an id without a template removes the block, as id 0 does
		m_world.SetBlockTemplateIdByIdx(10, 5, 10, 77);
		EXPECT_EQ(m_world.GetBlockTemplateIdByIdx(10, 5, 10), 0);
		EXPECT_EQ(m_world.GetBlockMaterial(10, 5, 10, 0), -1);
		// unavailable positions: outside the world, a row above 255, a region not in memory
		EXPECT_FALSE(m_world.SetBlockTemplateIdByIdx(40000, 5, 10, 1));
		EXPECT_FALSE(m_world.SetBlockTemplateIdByIdx(10, 300, 10, 1));
		EXPECT_FALSE(m_world.SetBlockTemplateIdByIdx(5000, 5, 5000, 1));
		EXPECT_EQ(m_world.GetHighestBlock(5000, 5000), nullptr);
	}

	TEST_F(BlockAccessTest, PickWalksTheGrid)
	{
		m_world.SetBlockTemplateIdByIdx(12, 5, 10, 1);
		m_world.SetBlockTemplateIdByIdx(10, 6, 11, 1); // behind both the y and the z boundary
		m_world.SetBlockTemplateIdByIdx(10, 5, 11, 2);
		struct Case
		{
			const char* name;
			Vector3 origin, direction;
			uint32_t attributes;
			bool hit;
			int x, y, z, side;
			// Measured in lengths of the direction as given, so (0, 1, 1) yields 0.5 * kSize and
			// not 0.707 * kSize.
			float distance;
		};
		const float inf = std::numeric_limits<float>::infinity();
		// From x 10.5 the border of block 12 is 1.5 blocks off. On the diagonal both borders are
		// met at 0.5: stepping z first enters the glass at (10, 5, 11), while y first would pass
		// (10, 6, 10) and meet the stone at (10, 6, 11). The side tells how the block was entered:
		// 0 going +x, 2 going +z, 3 going -z.
		const Case cases[] = {
			{ "along +x", Centre(10, 5, 10), Vector3(1, 0, 0), BlockTemplate::ATT_OBSTRUCTION, true, 12, 5, 10, 0, 1.5f * kSize },
			{ "filter skips glass", Centre(10, 5, 10), Vector3(0, 0, 1), BlockTemplate::ATT_OBSTRUCTION, false, 0, 0, 0, 0, 0 },
			{ "glass hit from -z", Centre(10, 5, 12), Vector3(0, 0, -1), 0xFFFFFFFF, true, 10, 5, 11, 3, 0.5f * kSize },
			{ "z steps before y on a tie", Centre(10, 5, 10), Vector3(0, 1, 1), 0xFFFFFFFF, true, 10, 5, 11, 2, 0.5f * kSize },
			{ "zero direction", Centre(10, 5, 10), Vector3(0, 0, 0), 0xFFFFFFFF, false, 0, 0, 0, 0, 0 },
			{ "non-finite direction", Centre(10, 5, 10), Vector3(inf, 0, 0), 0xFFFFFFFF, false, 0, 0, 0, 0, 0 },
			{ "up from row 250 leaves the world", Centre(20, 250, 20), Vector3(0, 1, 0), 0xFFFFFFFF, false, 0, 0, 0, 0, 0 },
			{ "down into negative rows", Centre(20, 3, 20), Vector3(0, -1, 0), 0xFFFFFFFF, false, 0, 0, 0, 0, 0 },
			{ "towards a region not in memory", Centre(20, 3, 20), Vector3(1, 0, 0), 0xFFFFFFFF, false, 0, 0, 0, 0, 0 },
		};
		for (const Case& c : cases)
		{
			PickResult r;
			ASSERT_EQ(m_world.Pick(c.origin, c.direction, 100000.f, r, c.attributes), c.hit) << c.name;
			if (!c.hit)
				continue;
			EXPECT_EQ(r.m_blockX, c.x) << c.name;
			EXPECT_EQ(r.m_blockY, c.y) << c.name;
			EXPECT_EQ(r.m_blockZ, c.z) << c.name;
			EXPECT_EQ(r.m_side, c.side) << c.name;
			EXPECT_NEAR(r.m_fDistance, c.distance, 1e-4f) << c.name;
		}
		// the block whose entry lies beyond the maximum distance is not reached
		PickResult r;
		// The stone's border is 1.5 blocks away, beyond the limit of 0.4.
		EXPECT_FALSE(m_world.Pick(Centre(10, 5, 10), Vector3(1, 0, 0), 0.4f * kSize, r, BlockTemplate::ATT_OBSTRUCTION));
	}

	TEST_F(BlockAccessTest, PickMeetsTheBoxesOfPartialShapes)
	{
		BlockTemplate slab(3, BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL);
		slab.LoadModel("slab");
		m_world.RegisterBlockTemplate(&slab);
		m_world.SetBlockTemplateIdByIdx(12, 5, 12, 3); // data 0: the lower half
		m_world.SetBlockTemplateIdByIdx(14, 5, 12, 1);
		m_world.SetBlockTemplateIdByIdx(16, 5, 16, 3);
		m_world.SetBlockUserDataByIdx(16, 5, 16, 1); // data 1: the upper half
		// At height 5.75 the ray is above the lower slab, which fills 5.0 to 5.5, so it passes
		// block 12 and meets the stone after 14 - 10.5 = 3.5 blocks. Cube mode takes the slab as a
		// full block and stops after 12 - 10.5 = 1.5.
		const Vector3 aboveLower((10.5f) * kSize, 5.75f * kSize, 12.5f * kSize);
		struct Case
		{
			const char* name;
			bool cubeMode;
			Vector3 origin, direction;
			int x, z, side;
			float distance;
		};
		// The downward rays start at 8.5: the lower slab's top at 5.5 is 3.0 away, the upper
		// slab's top at 6.0 is 2.5 away. The last ray, at 5.25, runs below the upper slab's box of
		// 5.5 to 6.0.
		const Case cases[] = {
			{ "over the lower slab to the stone", false, aboveLower, Vector3(1, 0, 0), 14, 12, 0, 3.5f * kSize },
			{ "cube mode stops at the slab", true, aboveLower, Vector3(1, 0, 0), 12, 12, 0, 1.5f * kSize },
			{ "down onto the lower slab's top", false, Centre(12, 8, 12), Vector3(0, -1, 0), 12, 12, 5, 3.0f * kSize },
			{ "down onto the upper slab's top", false, Centre(16, 8, 16), Vector3(0, -1, 0), 16, 16, 5, 2.5f * kSize },
			{ "under the upper slab from the side", false, Vector3(14.5f * kSize, 5.25f * kSize, 16.5f * kSize), Vector3(1, 0, 0), -1, -1, -1, 0.f },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			m_world.SetCubeModePicking(c.cubeMode);
			PickResult r;
			const bool hit = m_world.Pick(c.origin, c.direction, 10.f, r, BlockTemplate::ATT_OBSTRUCTION);
			// An x of -1 in the table stands for an expected miss.
			ASSERT_EQ(hit, c.x >= 0);
			if (!hit)
				continue;
			EXPECT_EQ(r.m_blockX, c.x);
			EXPECT_EQ(r.m_blockY, 5);
			EXPECT_EQ(r.m_blockZ, c.z);
			EXPECT_EQ(r.m_side, c.side);
			EXPECT_NEAR(r.m_fDistance, c.distance, 1e-4f);
		}
		m_world.SetCubeModePicking(false);
		// the physical height follows the block's data through the template's models
		EXPECT_FLOAT_EQ(slab.GetPhysicalHeight(&m_world, 12, 5, 12), BlockConfig::g_half_blockSize);
		EXPECT_FLOAT_EQ(slab.GetPhysicalHeight(&m_world, 16, 5, 16), BlockConfig::g_blockSize);
		EXPECT_FLOAT_EQ(slab.GetPhysicalHeight(&m_world, 18, 5, 16), 0.5f);
		// The world was given a pointer to the local slab, so it is left while slab still exists.
		m_world.LeaveWorld();
	}

	TEST_F(BlockAccessTest, SearchesAlongASide)
	{
		m_world.SetBlockTemplateIdByIdx(30, 10, 30, 1);
		m_world.SetBlockTemplateIdByIdx(30, 11, 30, 2);
		struct Case
		{
			const char* name;
			int y, side;
			uint32_t maxDistance, attributes;
			// Steps from the start row to the match: 20 - 10 = 10 down to the stone, 11 - 5 = 6 up
			// to the glass, and -1 for no match. Attributes of 0 look for an empty position, so
			// row 19 answers with 1.
			int expected;
		};
		const Case cases[] = {
			{ "down to the stone", 20, 5, 50, BlockTemplate::ATT_SOLID, 10 },
			{ "down, first free position above the column", 20, 5, 50, 0, 1 },
			{ "up to the glass", 5, 4, 50, BlockTemplate::ATT_TRANSPARENT, 6 },
			{ "up, nothing in reach", 5, 4, 3, BlockTemplate::ATT_TRANSPARENT, -1 },
			{ "huge maximum ends at the world's edge", 5, 0, 4000000000u, BlockTemplate::ATT_LIQUID, -1 },
		};
		for (const Case& c : cases)
			EXPECT_EQ(m_world.FindFirstBlock(30, uint16_t(c.y), 30, uint16_t(c.side), c.maxDistance, c.attributes), c.expected) << c.name;
		// GetFirstBlock matches a template id instead of attributes and returns the same kind of
		// distance.
		EXPECT_EQ(m_world.GetFirstBlock(30, 20, 30, 1, 5, 50), 10);
		EXPECT_EQ(m_world.GetFirstBlock(30, 20, 30, 3, 1, 4000000000u), -1);
	}

	TEST_F(BlockAccessTest, SelectionMasks)
	{
		m_world.SelectBlock(5, 5, 5, 3);
		CBlockSelectGroup* group = m_world.GetSelectedBlocks(3);
		ASSERT_NE(group, nullptr);
		// 63 is six set bits, one per side. A selected neighbour clears the bit of the shared side
		// in both blocks, 63 & ~1 = 62 below and 63 & ~4 = 59 above, and deselecting it sets the
		// bit again.
		EXPECT_EQ(group->m_blocks[BlockCommon::GetSparseBlockIndex(5, 5, 5)], 63);
		m_world.SelectBlock(5, 6, 5, 3);
		EXPECT_EQ(group->m_blocks[BlockCommon::GetSparseBlockIndex(5, 5, 5)], 63 & ~1);
		EXPECT_EQ(group->m_blocks[BlockCommon::GetSparseBlockIndex(5, 6, 5)], 63 & ~4);
		m_world.DeselectBlock(5, 6, 5, 3);
		EXPECT_EQ(group->m_blocks[BlockCommon::GetSparseBlockIndex(5, 5, 5)], 63);
		EXPECT_EQ(m_world.GetSelectedBlocks(10), nullptr);

		struct Case
		{
			int group;
			int firstKept; // groups below it are emptied
		};
		// 0 empties group 0 alone, -1 empties groups 0 and 1, and -20 all ten. An emptied group
		// can still be fetched; only its m_blocks is empty.
		for (const Case& c : { Case{ -1, 2 }, Case{ -20, 10 }, Case{ 0, 1 } })
		{
			for (int g = 0; g < 10; ++g)
				m_world.SelectBlock(1, 1, 1, g);
			m_world.DeselectAllBlock(c.group);
			for (int g = 0; g < 10; ++g)
				EXPECT_EQ(m_world.GetSelectedBlocks(g)->m_blocks.empty(), g < c.firstKept) << c.group << " " << g;
		}
		EXPECT_TRUE(m_world.GetSelectedBlocks(1)->m_bWireFrame);
		EXPECT_TRUE(m_world.GetSelectedBlocks(4)->m_bTwoSided);
	}

	TEST_F(BlockAccessTest, HidingATemplateKeepsItsFirstSettings)
	{
		m_stone.SetTorchLight(7);
		m_stone.SetLightOpacity(15);
		EXPECT_TRUE(m_world.SetBlockVisible(1, false, false));
		// The second hide changes nothing and answers false. Were it to save the settings again,
		// it would store the hidden state's opacity of 0, and showing the template could not bring
		// back 15.
		EXPECT_FALSE(m_world.SetBlockVisible(1, false, false));
		EXPECT_TRUE(m_stone.IsMatchAttribute(BlockTemplate::ATT_INVISIBLE));
		EXPECT_EQ(m_stone.GetLightOpacity(), 0);
		EXPECT_TRUE(m_world.SetBlockVisible(1, true, false));
		EXPECT_FALSE(m_stone.IsMatchAttribute(BlockTemplate::ATT_INVISIBLE | BlockTemplate::ATT_TRANSPARENT));
		EXPECT_EQ(m_stone.GetLightOpacity(), 15);
		EXPECT_EQ(m_stone.GetTorchLight(), 7);
		EXPECT_FALSE(m_world.SetBlockVisible(99, false));
	}

	TEST_F(BlockAccessTest, HidingWithRefreshMarksTheChunksThatHoldTheTemplate)
	{
		m_world.SetBlockTemplateIdByIdx(40, 5, 40, 1);
		m_world.SetBlockTemplateIdByIdx(200, 5, 40, 2);
		BlockRegion* region = m_world.GetRegion(uint16_t(0), uint16_t(0));
		// x 40 and x 200 fall in different 16-wide chunks, 40 / 16 = 2 and 200 / 16 = 12.
		const uint16_t stoneChunk = BlockRegion::ChunkIndex(40, 5, 40), glassChunk = BlockRegion::ChunkIndex(200, 5, 40);
		// The flags are cleared after the blocks are placed, so that a dirty chunk below can only
		// come from the visibility change or the refresh.
		region->SetChunkDirty(stoneChunk, false);
		region->SetChunkDirty(glassChunk, false);
		ASSERT_FALSE(region->IsChunkDirty(stoneChunk));
		// with refresh the template changes but the answer is false
		EXPECT_FALSE(m_world.SetBlockVisible(1, false));
		EXPECT_TRUE(m_stone.IsMatchAttribute(BlockTemplate::ATT_INVISIBLE));
		EXPECT_TRUE(region->IsChunkDirty(stoneChunk));
		EXPECT_FALSE(region->IsChunkDirty(glassChunk));
		m_world.RefreshBlockTemplate(2);
		EXPECT_TRUE(region->IsChunkDirty(glassChunk));
	}

	TEST_F(BlockAccessTest, WorldPositionsAndTwins)
	{
		// world positions go through the block index conversion: (10.5 blocks) -> index 10
		const Vector3 p = Centre(10, 5, 10);
		EXPECT_TRUE(m_world.SetBlockTemplateId(p.x, p.y, p.z, 1));
		EXPECT_EQ(m_world.GetBlockId(10, 5, 10), 1);
		EXPECT_EQ(m_world.GetBlockTemplateId(p.x, p.y, p.z), 1);
		m_world.SetBlockUserData(p.x, p.y, p.z, 0x10007);
		EXPECT_EQ(m_world.GetBlockData(10, 5, 10), 7u);
		EXPECT_EQ(m_world.GetBlockUserData(p.x, p.y, p.z), 7u);
		m_world.SetBlockData(10, 5, 10, 9);
		EXPECT_EQ(m_world.GetBlockUserDataByIdx(10, 5, 10), 9u);
		EXPECT_EQ(m_world.SetBlockId(10, 5, 10, 0), 0);
		EXPECT_EQ(m_world.GetBlockTemplate(Uint16x3(10, 5, 10)), nullptr);
		// a negative world coordinate is index 0
		EXPECT_TRUE(m_world.SetBlockTemplateId(-3.f, p.y, p.z, 2));
		EXPECT_EQ(m_world.GetBlockId(0, 5, 10), 2);

		LightData light;
		EXPECT_FALSE(m_world.GetLightData(300, 100, 300, light));
		// With the last argument true, a position near which no block was set still answers, but a
		// region not in memory fails either way.
		EXPECT_TRUE(m_world.GetLightData(300, 100, 300, light, true));
		EXPECT_FALSE(m_world.GetLightData(5000, 100, 5000, light, true));

		BlockRegion* region = m_world.GetRegion(uint16_t(0), uint16_t(0));
		// (0, 5, 10) holds the glass placed through x -3 above. Its neighbour at x 1 is empty and
		// matches not even the full mask.
		EXPECT_TRUE(region->IntersectBlock(0, 5, 10, BlockTemplate::ATT_TRANSPARENT));
		EXPECT_FALSE(region->IntersectBlock(0, 5, 10, BlockTemplate::ATT_OBSTRUCTION));
		EXPECT_FALSE(region->IntersectBlock(1, 5, 10, 0xFFFFFFFF));
	}

	TEST_F(BlockAccessTest, LoadBlockAsyncActsOnlyOnALockedRegion)
	{
		BlockRegion* region = m_world.GetRegion(uint16_t(0), uint16_t(0));
		// Has no effect, since the region is not locked yet.
		m_world.LoadBlockAsync(20, 5, 20, 1, 3);
		EXPECT_EQ(m_world.GetBlockId(20, 5, 20), 0);
		m_world.SetBlockTemplateIdByIdx(21, 5, 20, 1);
		region->SetLocked(true);
		m_world.LoadBlockAsync(20, 5, 20, 1, 3);
		m_world.LoadBlockAsync(21, 5, 20, 77, 0); // unknown id clears the position
		EXPECT_FALSE(region->IntersectBlock(20, 5, 20, 0xFFFFFFFF)); // locked answers nothing
		// Reads find nothing while the region is locked, so the loaded blocks are checked only
		// after unlocking.
		region->SetLocked(false);
		EXPECT_EQ(m_world.GetBlockId(20, 5, 20), 1);
		EXPECT_EQ(m_world.GetBlockData(20, 5, 20), 3u);
		EXPECT_EQ(m_world.GetBlockId(21, 5, 20), 0);
		EXPECT_TRUE(region->IsChunkDirty(BlockRegion::ChunkIndex(20, 5, 20)));
	}
}
