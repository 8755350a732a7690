/*
 * Checks how selected blocks turn into highlight faces. The fixture enters a world, each test
 * selects blocks into numbered groups, and a callback records the face count of each batch drawn.
 * The last two tests call static functions and need no world.
 */
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/render/BlockWorldClient.h"
#include "blockworld/render/ChunkVertexBuilderManager.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;

namespace
{
	const int C = 1000;

	class BlockSelectionTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			world.SetUseAsyncLoadWorld(false);
			world.GetWorldInfo().ResetWorldName("kelm_test_no_world");
			world.RegisterTemplate(1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_CUBE_MODEL, 0);
			world.EnterWorld("", C * BlockConfig::g_blockSize, 100.f, C * BlockConfig::g_blockSize);
			world.SetEyeBlockId(Uint16x3(C, 100, C));
		}
		void TearDown() override { world.LeaveWorld(); }

		std::vector<int> Batches(int group)
		{
			std::vector<int> batches;
			// The callback runs once per batch, so the vector keeps both the batch order and the
			// split.
			world.BatchSelectionFaces(group, 1.f, Vector3(0.f, 0.f, 0.f), [&](int faces) { batches.push_back(faces); });
			return batches;
		}

		BlockWorldClient world;
	};
}

TEST_F(BlockSelectionTest, SixHundredSeparateBlocksDrawInTwoBatches)
{
	// Steps of 2 in x and y leave air between the blocks, so each keeps six faces: 600 * 6 = 3600
	// = 2994 + 606.
	for (int i = 0; i < 600; ++i)
		world.SelectBlock(static_cast<uint16_t>(C - 40 + 2 * (i % 40)), static_cast<uint16_t>(100 + 2 * (i / 40)), C, 0);
	EXPECT_EQ(Batches(0), std::vector<int>({ 2994, 606 }));
	// The buffer keeps room for 500 cubes even though the last batch fills only 606 * 4 = 2424
	// vertices.
	EXPECT_EQ(world.GetSelectionVertices().size(), 24u * 500u);
}

TEST_F(BlockSelectionTest, MaskZeroSkippedUnlessInvertedAndInvertedFacesTowardBlocks)
{
	// two touching selected blocks: their shared sides are not drawn
	world.SelectBlock(C, 100, C, 1);
	world.SelectBlock(C + 1, 100, C, 1);
	// Two cubes have 12 sides, less the two that touch.
	EXPECT_EQ(Batches(1), std::vector<int>({ 10 }));

	// a block enclosed by selected blocks has mask 0: skipped
	for (int i = 1; i <= 6; ++i)
	{
		const Int16x3& o = BlockCommon::NeighborOfsTable[i];
		world.SelectBlock(static_cast<uint16_t>(C + 10 + o.x), static_cast<uint16_t>(100 + o.y), static_cast<uint16_t>(C + o.z), 2);
	}
	world.SelectBlock(C + 10, 100, C, 2);
	int total = 0;
	for (int f : Batches(2))
		total += f;
	// Each outer block loses only the side facing the centre; the centre adds none.
	EXPECT_EQ(total, 6 * 5);

	// inverted: surrounded by air, the mask's faces; a block beside it turns that face
	CBlockSelectGroup* g = world.GetSelectedBlocks(3);
	g->m_bTwoSided = true;
	world.SelectBlock(C, 110, C, 3);
	EXPECT_EQ(Batches(3), std::vector<int>({ 6 }));
	{
		// The block is written under the world's write lock, released before the faces are read.
		Scoped_WriteLock lock(world.GetReadWriteLock());
		world.SetBlockTemplateIdByIdx(C, 111, C, 1);
	}
	std::vector<SelectBlockVertex> out(24);
	const int faces = world.FillSelectBlockInvert(0x3F, C, 110, C, out.data(), Vector3(0.f, 0.f, 0.f), 1.f, 0.f, 1.f);
	ASSERT_EQ(faces, 1);
	EXPECT_FLOAT_EQ(out[0].y, 1.f) << "the +y face toward the block above";
}

TEST(BlockSelectionLight, HighlightPulses)
{
	EXPECT_FLOAT_EQ(BlockWorldClient::SelectionLight(false, 1234.0), 1.f);
	float lo = 1.f, hi = 0.f;
	for (int t = 0; t < 4000; t += 7)
	{
		const float l = BlockWorldClient::SelectionLight(true, t);
		lo = std::min(lo, l);
		hi = std::max(hi, l);
	}
	EXPECT_NEAR(lo, 0.f, 0.01f);
	EXPECT_NEAR(hi, 0.4f, 0.01f);
}

TEST(BlockSelectionFaces, FacesFollowTheMaskInTableOrder)
{
	std::vector<SelectBlockVertex> out(24);
	// Bits 0 and 5 choose the two faces, four vertices each, so the second starts at out[4]. With
	// origin (1, 2, 3) and size 2, its x is 1 + 2 and its z is 3 + 2.
	EXPECT_EQ(BlockWorldClient::FillSelectBlockVertice(0x1 | 0x20, 0, 0, 0, out.data(), Vector3(1.f, 2.f, 3.f), 2.f, 0.25f, 0.5f), 2);
	// +y first: (x, y+s, z), then +z: (x+s, y, z+s)
	EXPECT_FLOAT_EQ(out[0].y, 4.f);
	EXPECT_FLOAT_EQ(out[0].v, 0.75f);
	EXPECT_FLOAT_EQ(out[1].v, 0.25f);
	EXPECT_FLOAT_EQ(out[4].x, 3.f);
	EXPECT_FLOAT_EQ(out[4].z, 5.f);
}
