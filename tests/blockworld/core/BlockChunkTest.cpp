/*
 * Checks how a chunk stores its 4096 slots: records shared by equal blocks, dirty flags, face
 * materials, visibility, light bytes and the bulk loads, and at the end what a template derives
 * from its attribute flags. Tests that stay inside one chunk build it without a region; those that
 * need column heights, neighbouring chunks or the sky take chunks from the regions of a
 * TestBlockWorld. The bulk loads are judged against LoadBlock called index by index, which serves
 * as the reference.
 */
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "tests/blockworld/core/TestBlockWorld.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace KelmEngine;

namespace
{
	const uint32_t kStone = BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID;
	const uint32_t kWater = BlockTemplate::ATT_TRANSPARENT | BlockTemplate::ATT_LIQUID;
	const uint32_t kGlass = BlockTemplate::ATT_TRANSPARENT | BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION;

	TEST(BlockChunk, RecordsAreSharedAndRecycled)
	{
		BlockTemplate stone(1, kStone);
		BlockChunk chunk(0, nullptr);
		// Slots with the same template and data share one record that counts them, so filling all
		// 16 * 16 * 16 slots makes one record with a count of 4096.
		for (uint16_t i = 0; i < 4096; ++i)
			chunk.SetBlockTemplate(i, &stone);
		ASSERT_EQ(chunk.GetBlockCount(), 1);
		EXPECT_EQ(chunk.GetBlockByIndex(0).m_instanceCount, 4096);
		for (uint16_t i = 0; i < 4096; ++i)
			EXPECT_TRUE(chunk.SetBlockToAir(i));
		EXPECT_FALSE(chunk.SetBlockToAir(uint16_t(7)));
		EXPECT_EQ(chunk.GetBlockByIndex(0).m_pTemplate, nullptr);
		// The record that lost its last slot, marked by a null template, is taken again, so the
		// number of records stays 1.
		chunk.SetBlock(5, &stone, 3);
		EXPECT_EQ(chunk.GetBlockCount(), 1);
		EXPECT_EQ(chunk.GetBlock(5)->m_blockData, 3);
		EXPECT_EQ(chunk.GetBlock(6), nullptr);
	}

	TEST(BlockChunk, SettersKeepOrMoveUserData)
	{
		BlockTemplate stone(1, kStone);
		BlockChunk chunk(0, nullptr);
		chunk.SetBlock(10, &stone, 9);
		chunk.SetBlockTemplate(10, &stone);
		EXPECT_EQ(chunk.GetBlock(10)->m_blockData, 9u);

		// An equal template and equal data give the very same record. Changing the data to 4 moves
		// slot 11 to a record of its own and leaves slot 10 as it was.
		chunk.SetBlock(11, &stone, 9);
		EXPECT_EQ(chunk.GetBlock(11), chunk.GetBlock(10));
		chunk.SetBlock(11, &stone, 4);
		EXPECT_NE(chunk.GetBlock(11), chunk.GetBlock(10));
		EXPECT_EQ(chunk.GetBlockCount(), 2);

		// Data needs a block: on an empty slot the call has no effect.
		chunk.SetBlockData(12, 5);
		EXPECT_EQ(chunk.GetBlock(12), nullptr);

		// Cut to 16 bits: 70000 - 65536 = 4464.
		chunk.SetBlockData(10, 70000);
		EXPECT_EQ(chunk.GetBlock(10)->m_blockData, 4464u);
		// a value above 16 bits never matches the stored one: bound again each time, no growth
		const int records = chunk.GetBlockCount();
		chunk.SetBlockData(10, 70000);
		EXPECT_EQ(chunk.GetBlock(10)->m_blockData, 4464u);
		EXPECT_EQ(chunk.GetBlockCount(), records);
	}

	TEST(BlockChunk, DirtyFlags)
	{
		BlockChunk chunk(0, nullptr);
		EXPECT_FALSE(chunk.IsLightingInitialized());
		chunk.SetDirty(false);
		EXPECT_TRUE(chunk.IsLightingInitialized());
		chunk.SetDirty(true);
		// A neighbour's change is not recorded on a chunk already dirty through its own blocks.
		// After SetDirty(false) it is, and it can stand beside the light flag until SetDirty(true)
		// clears that one.
		chunk.SetDirtyByNeighbor();
		EXPECT_TRUE(chunk.IsDirtyByBlockChange());
		EXPECT_FALSE(chunk.IsDirtyByNeighbor());
		chunk.SetDirty(false);
		chunk.SetDirtyByNeighbor();
		chunk.SetLightDirty();
		EXPECT_TRUE(chunk.IsDirtyByNeighbor());
		EXPECT_TRUE(chunk.IsDirtyByLight());
		chunk.SetDirty(true);
		EXPECT_FALSE(chunk.IsDirtyByLight());
		// Replaces the flags set before, leaving 0x10 alone. Initializing again leaves 1, and a
		// repeated call changes nothing.
		chunk.SetLightingInitialized(false);
		EXPECT_EQ(chunk.GetDirtyFlags(), 0x10u);
		chunk.SetLightingInitialized(true);
		EXPECT_EQ(chunk.GetDirtyFlags(), 1u);
		chunk.SetLightingInitialized(true);
		EXPECT_EQ(chunk.GetDirtyFlags(), 1u);
	}

	TEST(BlockChunk, FaceMaterials)
	{
		BlockTemplate stone(1, kStone);
		BlockTemplate water(2, kWater);
		BlockTemplate custom(3, BlockTemplate::ATT_TRANSPARENT | BlockTemplate::ATT_CUSTOM_MODEL);
		BlockChunk chunk(0, nullptr);
		chunk.SetBlockTemplate(1, &stone);
		chunk.ApplyBlockMaterial(1, 2, 100);
		// A second material for the same face replaces the first, so there is still one entry.
		chunk.ApplyBlockMaterial(1, 2, 101);
		EXPECT_EQ(chunk.GetBlockFaceMaterial(1, 2), 101);
		EXPECT_EQ(chunk.GetFaceMaterials().size(), 1u);
		chunk.ApplyBlockMaterial(1, 3, 102);
		chunk.RemoveBlockMaterial(1, 2);
		EXPECT_EQ(chunk.GetBlockFaceMaterial(1, 2), -1);
		EXPECT_TRUE(chunk.HasBlockMaterial(uint16_t(1)));
		chunk.RemoveBlockMaterial(1, 3);
		EXPECT_FALSE(chunk.HasBlockMaterial(uint16_t(1)));

		// an empty slot takes materials (restored before its block); face -1 clears all
		chunk.ApplyBlockMaterial(2, 0, 7);
		chunk.ApplyBlockMaterial(2, 5, 8);
		chunk.RemoveBlockMaterial(2, -1);
		EXPECT_FALSE(chunk.HasBlockMaterial(uint16_t(2)));
		EXPECT_TRUE(chunk.GetFaceMaterials().empty());

		// The call is dropped for the water block but accepted for the custom-model block below,
		// where one material answers for other faces too: set on face 0, it is read on face 5.
		chunk.SetBlockTemplate(3, &water);
		chunk.ApplyBlockMaterial(3, 0, 9);
		EXPECT_FALSE(chunk.HasBlockMaterial(uint16_t(3)));

		chunk.SetBlockTemplate(4, &custom);
		chunk.ApplyBlockMaterial(4, 0, 11);
		EXPECT_EQ(chunk.GetBlockFaceMaterial(4, 5), 11);
		chunk.SetBlockToAir(uint16_t(4));
		EXPECT_TRUE(chunk.GetFaceMaterials().empty());
	}

	TEST(BlockChunk, VisibilityOfInteriorBlocks)
	{
		struct Case { const char* name; uint32_t centre; uint32_t around; bool sameTemplate; bool visible; };
		// Opaque stone hides what it surrounds and glass does not, while water is hidden by its
		// own template but not by another water template.
		const Case cases[] = {
			{ "stone in stone", kStone, kStone, false, false },
			{ "stone in glass", kStone, kGlass, false, true },
			{ "glass in stone", kGlass, kStone, false, false },
			{ "water in same water", kWater, kWater, true, false },
			{ "water in other water", kWater, kWater, false, true },
			{ "invisible", kStone | BlockTemplate::ATT_INVISIBLE, kStone, false, false },
		};
		for (const Case& c : cases)
		{
			BlockTemplate centre(1, c.centre);
			BlockTemplate around(2, c.around);
			BlockTemplate* neighbour = c.sameTemplate ? &centre : &around;
			BlockChunk chunk(0, nullptr);
			// Away from the chunk's borders, so all six neighbours lie in this chunk and no region
			// is needed.
			const uint16_t index = BlockChunk::BlockIndex(5, 5, 5);
			chunk.SetBlockTemplate(index, &centre);
			for (int side = 0; side < 6; ++side)
			{
				const Int32x3 o = BlockDirection::GetOffsetBySide(side);
				chunk.SetBlockTemplate(BlockChunk::BlockIndex(uint16_t(5 + o.x), uint16_t(5 + o.y), uint16_t(5 + o.z)), neighbour);
			}
			EXPECT_EQ(chunk.IsVisibleBlock(index), c.visible) << c.name;
			// One open side is enough to make a block visible, unless it has ATT_INVISIBLE.
			chunk.SetBlockToAir(BlockChunk::BlockIndex(6, 5, 5));
			const bool opened = !(c.centre & BlockTemplate::ATT_INVISIBLE);
			EXPECT_EQ(chunk.IsVisibleBlock(index), opened) << c.name;
		}
	}

	TEST(BlockChunk, LoadBlocksSharesOneRecordAndRaisesColumns)
	{
		TestBlockWorld world;
		BlockRegion* region = world.CreateGetRegion(0, 0);
		BlockTemplate stone(1, kStone);
		BlockTemplate torch(2, BlockTemplate::ATT_LIGHT | BlockTemplate::ATT_TRANSPARENT);
		// The chunk begins at row 32, so its row 0 is 32 and its row 5 is 37 in the column heights
		// below.
		BlockChunk* chunk = region->GetChunk(BlockRegion::ChunkIndex(0, 32, 0), true);
		chunk->SetBlock(BlockChunk::BlockIndex(1, 0, 0), &torch, 0);
		EXPECT_EQ(chunk->LoadBlocks({ 0, 1, 2, 3 }, &stone), 4);
		EXPECT_EQ(chunk->GetBlock(0), chunk->GetBlock(3));
		EXPECT_EQ(chunk->GetBlock(0)->m_instanceCount, 4);
		EXPECT_EQ(region->GetHighestBlock(1, 0).GetMaxSolidHeight(), 32);
		chunk->LoadBlock(BlockChunk::BlockIndex(4, 5, 0), &torch);
		EXPECT_EQ(chunk->GetLightEmitters().count(BlockChunk::BlockIndex(4, 5, 0)), 1u);
		EXPECT_EQ(region->GetHighestBlock(4, 0).GetMaxHeight(), 37);
		// The torch is not solid, so it raises the column's height but leaves the solid height at
		// 0.
		EXPECT_EQ(region->GetHighestBlock(4, 0).GetMaxSolidHeight(), 0);
		EXPECT_EQ(chunk->LoadBlocks({}, &stone), 0);
	}

	// LoadBlocks against LoadBlock block by block on the same chunk: the same template at
	// every index, the same instance count, emitters and column heights, whatever the chunk
	// held before and however the indices come (runs across 64-index words, repeats, gaps).
	TEST(BlockChunk, LoadBlocksMatchesLoadingBlockByBlock)
	{
		BlockTemplate stone(1, kStone);
		BlockTemplate dirt(2, kStone);
		BlockTemplate torch(3, BlockTemplate::ATT_LIGHT | BlockTemplate::ATT_TRANSPARENT);
		BlockTemplate glass(4, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_TRANSPARENT);
		struct Case
		{
			const char* name;
			BlockTemplate* loaded;
			BlockTemplate* before; // what every third index held before, or none
			int percent;           // share of the chunk's indices listed
			bool repeat;           // every listed index given twice
			BlockTemplate* above;  // what every other column held higher up before, or none
			bool unfilled = false; // the first set of a chunk made unfilled (before: none)
		};
		const Case cases[] = {
			{ "a fresh chunk, 30 %", &stone, nullptr, 30, false, nullptr },
			{ "a fresh chunk, every index", &stone, nullptr, 100, false, nullptr },
			{ "a fresh chunk, a few indices a word", &stone, nullptr, 3, false, nullptr },
			{ "a fresh chunk, indices given twice", &dirt, nullptr, 40, true, nullptr },
			{ "a fresh chunk of a light emitter", &torch, nullptr, 50, false, &stone },
			{ "over blocks of another template", &stone, &dirt, 60, false, nullptr },
			{ "over blocks of the same template", &stone, &stone, 60, false, nullptr },
			{ "indices given twice", &dirt, &stone, 50, true, nullptr },
			{ "a light emitter", &torch, &stone, 20, false, nullptr },
			{ "every index over blocks of another template", &stone, &dirt, 100, false, nullptr },
			{ "every index over blocks of the same template", &stone, &stone, 100, true, nullptr },
			{ "every index of a see-through template", &glass, nullptr, 100, false, &stone },
			{ "every index under higher columns", &stone, nullptr, 100, false, &glass },
			{ "every index under higher solid columns", &dirt, &stone, 100, false, &stone },
			{ "an unfilled chunk, 30 %", &stone, nullptr, 30, false, nullptr, true },
			{ "an unfilled chunk, every index", &stone, nullptr, 100, false, nullptr, true },
			{ "an unfilled chunk, a few indices a word", &stone, nullptr, 3, false, nullptr, true },
			{ "an unfilled chunk, no index of most words", &dirt, nullptr, 1, false, nullptr, true },
			{ "an unfilled chunk, indices given twice", &dirt, nullptr, 40, true, nullptr, true },
			{ "an unfilled chunk of a light emitter", &torch, nullptr, 50, false, &stone, true },
			{ "an unfilled chunk of a see-through template", &glass, nullptr, 100, false, &stone, true },
		};
		for (const Case& c : cases)
		{
			TestBlockWorld world;
			// Two regions of one world take the same steps: the bulk load under test runs in one,
			// LoadBlock index by index in the other.
			BlockRegion* fast = world.CreateGetRegion(0, 0);
			BlockRegion* reference = world.CreateGetRegion(1, 0);
			// an unfilled chunk's slots hold what its memory held: here all taken
			alignas(BlockChunk) unsigned char unfilledMemory[sizeof(BlockChunk)];
			// Slots are 16 bits wide, so each reads 0x0101 = 257 until written. The slot check
			// below rejects that number because it is not below the chunk's record count.
			std::memset(unfilledMemory, 0x01, sizeof(unfilledMemory));
			// The chunk is built in the local buffer, so the deleter runs the destructor and frees
			// nothing; in the other cases the pointer is null and the deleter is not called. The
			// world and the buffer are declared earlier and so outlive the chunk.
			std::unique_ptr<BlockChunk, void (*)(BlockChunk*)> unfilled(
				c.unfilled ? new (unfilledMemory) BlockChunk(BlockRegion::ChunkIndex(0, 16, 0), fast, BlockChunk::Unfilled{}) : nullptr,
				[](BlockChunk* chunk) { chunk->~BlockChunk(); });
			// The unfilled chunk does not come from GetChunk but is handed the region, so that its
			// column heights land there.
			BlockChunk* a = c.unfilled ? unfilled.get() : fast->GetChunk(BlockRegion::ChunkIndex(0, 16, 0), true);
			BlockChunk* b = reference->GetChunk(BlockRegion::ChunkIndex(0, 16, 0), true);
			// Without c.above the loop ends at once. Otherwise half of the columns get a block at
			// row 40, above the tested chunk's rows 16 to 31, so the load must not lower their
			// heights.
			for (uint16_t x = 0; c.above && x < 16; ++x)
				for (uint16_t z = 0; z < 16; ++z)
				{
					if ((x + z) % 2 == 0)
					{
						fast->GetChunk(BlockRegion::ChunkIndex(x, 40, z), true)->LoadBlock(BlockChunk::BlockIndex(x, 40, z), c.above);
						reference->GetChunk(BlockRegion::ChunkIndex(x, 40, z), true)->LoadBlock(BlockChunk::BlockIndex(x, 40, z), c.above);
					}
				}
			std::vector<uint16_t> indices;
			// The fixed seed makes the linear congruential steps below list the same indices on
			// every run. They use the upper bits because the low bits of such a generator repeat
			// with short periods. A percent of 100 takes every index, as the remainder is at most
			// 99.
			uint32_t seed = 12345;
			for (uint16_t i = 0; i < 4096; ++i)
			{
				if (c.before && i % 3 == 0)
				{
					a->LoadBlock(i, c.before);
					b->LoadBlock(i, c.before);
				}
				seed = seed * 1103515245u + 12345u;
				if (static_cast<int>((seed >> 16) % 100) < c.percent)
				{
					indices.push_back(i);
					if (c.repeat)
						indices.push_back(i);
				}
			}
			if (c.unfilled)
			{
				BlockChunk::IndexSet set;
				for (const uint16_t i : indices)
					set.Add(i);
				// Repeats count in the answer: an index added twice adds 2, as it does for
				// LoadBlocks below.
				EXPECT_EQ(a->LoadFirstBlockSet(set, c.loaded), static_cast<int>(indices.size())) << c.name;
			}
			else
				EXPECT_EQ(a->LoadBlocks(indices, c.loaded), static_cast<int>(indices.size())) << c.name;
			for (uint16_t i : indices)
				b->LoadBlock(i, c.loaded);
			int instances[2] = { 0, 0 };
			for (uint16_t i = 0; i < 4096; ++i)
			{
				// every slot written: empty or a record of the chunk
				const uint16_t slot = a->GetSlots()[i];
				ASSERT_TRUE(slot == BlockChunk::EMPTY_SLOT || slot < a->GetBlockCount()) << c.name << " at " << i;
				ASSERT_EQ(a->GetBlockTemplate(i), b->GetBlockTemplate(i)) << c.name << " at " << i;
				ASSERT_EQ(a->GetBlock(i) != nullptr, b->GetBlock(i) != nullptr) << c.name << " at " << i;
			}
			// Only the totals are compared, so the two chunks may spread their blocks over records
			// differently. Records with a null template are free and add nothing.
			for (int k = 0; k < a->GetBlockCount(); ++k)
				instances[0] += a->GetBlockByIndex(k).m_pTemplate ? a->GetBlockByIndex(k).m_instanceCount : 0;
			for (int k = 0; k < b->GetBlockCount(); ++k)
				instances[1] += b->GetBlockByIndex(k).m_pTemplate ? b->GetBlockByIndex(k).m_instanceCount : 0;
			EXPECT_EQ(instances[0], instances[1]) << c.name;
			EXPECT_EQ(a->GetLightEmitters(), b->GetLightEmitters()) << c.name;
			for (uint16_t x = 0; x < 16; ++x)
				for (uint16_t z = 0; z < 16; ++z)
				{
					EXPECT_EQ(fast->GetHighestBlock(x, z).GetMaxHeight(), reference->GetHighestBlock(x, z).GetMaxHeight()) << c.name;
					EXPECT_EQ(fast->GetHighestBlock(x, z).GetMaxSolidHeight(), reference->GetHighestBlock(x, z).GetMaxSolidHeight()) << c.name;
				}
		}
	}

	TEST(BlockChunk, NeighboursAcrossChunksAndSky)
	{
		TestBlockWorld world;
		world.EnterWorld("", 0.f, 0.f, 0.f);
		BlockRegion* region = world.CreateGetRegion(1, 1);
		BlockTemplate stone(1, kStone);
		world.SetBlockTemplate(600 + 16, 40, 600, &stone);
		// (600, 40, 600) is x 88 in region 1: the chunk at region-local x 80..95
		BlockChunk* chunk = region->GetChunk(BlockRegion::ChunkIndex(600 & 511, 40, 600 & 511), true);
		Block* out[6] = { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
		const Uint16x3 pos(600 & 511, 40, 600 & 511);
		// World x 601 is region-local 89, right beside pos, and fills out[0]. The block at 616 is
		// local 104, in the next chunk along x.
		world.SetBlockTemplate(600 + 1, 40, 600, &stone);
		chunk->QueryNeighborBlockData(pos, out, 1, 6);
		EXPECT_NE(out[0], nullptr);
		EXPECT_EQ(out[1], nullptr);
		// This query takes world positions: row 41, just above the stone, sees the sky, and the
		// stone's own position does not.
		EXPECT_TRUE(chunk->CanBlockSeeTheSkyWS(601, 41, 600));
		EXPECT_FALSE(chunk->CanBlockSeeTheSkyWS(601, 40, 600));
	}

	TEST(BlockChunk, CountsChunksInMemory)
	{
		// The counter is shared by all chunks of the process, so the test compares against its
		// value beforehand. The inner scope destroys both chunks before the last check.
		const int before = BlockChunk::GetTotalChunksInMemory();
		{
			BlockChunk a(0, nullptr), b(1, nullptr);
			EXPECT_EQ(BlockChunk::GetTotalChunksInMemory(), before + 2);
			EXPECT_EQ(a.GetTotalBytes(), 12480);
		}
		EXPECT_EQ(BlockChunk::GetTotalChunksInMemory(), before);
	}

	TEST(BlockChunk, LightBytesReadWhileLightThreadWrites)
	{
		BlockChunk chunk(0, nullptr);
		std::thread light([&] {
			for (int round = 0; round < 50; ++round)
				for (uint16_t i = 0; i < 4096; ++i)
				{
					LightData d;
					d.LoadBrightness(15, uint8_t(round & 15));
					chunk.SetLightData(i, d);
					chunk.SetLightDirty();
				}
		});
		// the chunk builder reads while the light thread writes (checked under ThreadSanitizer)
		for (int round = 0; round < 50; ++round)
			(void)chunk.IsInfluenceBySunLight();
		// Until here the reader may see either answer, so its results are dropped; after the join
		// the writes are complete and the answer is fixed. The join must also come before chunk,
		// captured by reference, is destroyed.
		light.join();
		EXPECT_TRUE(chunk.IsInfluenceBySunLight());
		chunk.ClearAllLight();
		EXPECT_FALSE(chunk.IsInfluenceBySunLight());
	}
}

namespace
{
	TEST(BlockTemplateInChunk, InitDerivesLightAndRenderOrder)
	{
		struct Case { uint32_t flags; int category, priority, opacity; uint8_t torch; float height; bool uniform; };
		// 0x118 and 0x108 differ in bit 0x10 alone, which lowers the opacity from 2 to 1; 0x25
		// adds bit 0x20 to 0x5 and gets a torch light of 15. The rows without bit 0x1 have height
		// -1, and of the rows with it 0x8001 alone has 0 instead of 1.
		const Case cases[] = {
			{ 0x5, 0, 0, 15, 0, 1.0f, false },
			{ 0x118, 3, 1, 1, 0, -1.0f, false },
			{ 0x108, 3, 1, 2, 0, -1.0f, false },
			{ 0x505, 1, 4, 1, 0, 1.0f, false },
			{ 0x180, 0, 3, 1, 0, -1.0f, true },
			{ 0x8001, 0, 0, 1, 0, 0.0f, false },
			{ 0x25, 0, 0, 15, 15, 1.0f, false },
		};
		for (const Case& c : cases)
		{
			BlockTemplate t(1, c.flags);
			EXPECT_EQ(t.GetCategoryRender(), c.category) << std::hex << c.flags;
			EXPECT_EQ(t.GetRenderPriority(), c.priority) << std::hex << c.flags;
			EXPECT_EQ(t.GetLightOpacity(), c.opacity) << std::hex << c.flags;
			EXPECT_EQ(t.GetTorchLight(), c.torch) << std::hex << c.flags;
			EXPECT_EQ(t.GetPhysicalHeight(), c.height) << std::hex << c.flags;
			EXPECT_EQ(t.GetBlockModel().m_bUniformLighting, c.uniform) << std::hex << c.flags;
			EXPECT_EQ(t.GetBlockModel().IsCubeAABB(), !c.uniform) << std::hex << c.flags;
		}
	}
}
