/*
 * Checks the arithmetic of block coordinates, sides, packed keys, light and column heights against
 * fixed expected values. Table-driven tests stream the input into the failure message, so a broken
 * row can be found. The vertical offset belongs to BlockCommon itself and not to an object, so the
 * test that changes it must put it back to 0 for the tests that run later in the same process.
 */
#include "blockworld/core/BlockCommon.h"

#include <gtest/gtest.h>

#include "math/DVector3.h"

using namespace KelmEngine;

namespace
{
	struct IndexCase
	{
		float x, y, z;
		uint16_t bx, by, bz;
	};

	TEST(BlockCommon, ConvertToBlockIndex)
	{
		const IndexCase cases[] = {
			{ -0.5f, 0.f, 3.0f, 0, 0, 2 },          // negative and zero give index 0, never wrap
			{ 1.0416666f, 0.f, 0.f, 1, 0, 0 },      // exactly one block size is index 1
			{ 1.0416665f, 0.f, 0.f, 0, 0, 0 },
			{ 534.f, 267.f, 10.f, 512, 256, 9 },
			{ -1e30f, 1e30f, 0.f, 0, 65535, 0 },    // huge values keep their low bits of a clamped value
		};
		for (const IndexCase& c : cases)
		{
			// Start at 7, which no case expects, so a conversion that leaves an output unwritten
			// cannot pass as a 0.
			uint16_t bx = 7, by = 7, bz = 7;
			BlockCommon::ConvertToBlockIndex(c.x, c.y, c.z, bx, by, bz);
			EXPECT_EQ(bx, c.bx) << c.x;
			EXPECT_EQ(by, c.by) << c.y;
			EXPECT_EQ(bz, c.bz) << c.z;
		}
	}

	TEST(BlockCommon, VerticalOffsetShiftsRows)
	{
		BlockCommon::SetVerticalOffset(10.f);
		uint16_t bx, by, bz;
		// The offset comes off before the division: 12.1 - 10 = 2.1, and 2.1 / 1.0416666 is about
		// 2.02, so row 2. Without the offset the row would be 11.
		BlockCommon::ConvertToBlockIndex(0.f, 10.f + 2.1f, 0.f, bx, by, bz);
		EXPECT_EQ(by, 2);
		EXPECT_FLOAT_EQ(BlockCommon::ConvertToRealY(0), 10.f);
		// Side 99 names no face, so the result is the block's minimum corner: the offset plus one
		// block size for row 1.
		EXPECT_FLOAT_EQ(BlockCommon::ConvertToRealPosition(0, 1, 0, 99).y, 10.f + 1.0416666f);
		BlockCommon::SetVerticalOffset(0.f);
	}

	struct RealCase
	{
		int side;
		Vector3 expected;
	};

	TEST(BlockCommon, ConvertToRealPositionBySide)
	{
		const float h = 0.5208333f, b = 1.0416666f;
		// For block (0, 0, 0), side -1 gives the block centre and sides 0 to 5 give the centre of
		// one face. Side 0 is the +x face, so x is the full size b while y and z stay at the half
		// size h. Side 9 falls back to the minimum corner.
		const RealCase cases[] = {
			{ -1, { h, h, h } }, { 0, { b, h, h } }, { 1, { 0, h, h } }, { 2, { h, h, b } },
			{ 3, { h, h, 0 } }, { 4, { h, b, h } }, { 5, { h, 0, h } }, { 9, { 0, 0, 0 } },
		};
		for (const RealCase& c : cases)
		{
			const Vector3 v = BlockCommon::ConvertToRealPosition(0, 0, 0, c.side);
			EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.side;
			EXPECT_FLOAT_EQ(v.y, c.expected.y) << c.side;
			EXPECT_FLOAT_EQ(v.z, c.expected.z) << c.side;
		}
		// Each coordinate is turned into an index first, then moved to the middle: -3 becomes
		// index 0 and gives h, 2.2 / 1.0416666 is about 2.11 and gives 2.5 * b.
		const Vector3 center = BlockCommon::GetBlockCenter(-3.f, 1.5f, 2.2f);
		EXPECT_FLOAT_EQ(center.x, h);
		EXPECT_FLOAT_EQ(center.y, 1.5f * b);
		EXPECT_FLOAT_EQ(center.z, 2.5f * b);
	}

	TEST(BlockCommon, SidesAndDirections)
	{
		struct SideCase { int side; Int32x3 offset; int opposite; int blockSide; };
		// Sides pair up as 0/1 on x, 2/3 on z and 4/5 on y. A value outside 0 to 5 has a zero
		// offset and maps to 6.
		const SideCase cases[] = {
			{ 0, { 1, 0, 0 }, 1, 1 }, { 1, { -1, 0, 0 }, 0, 0 }, { 2, { 0, 0, 1 }, 3, 3 },
			{ 3, { 0, 0, -1 }, 2, 2 }, { 4, { 0, 1, 0 }, 5, 5 }, { 5, { 0, -1, 0 }, 4, 4 },
			{ 6, { 0, 0, 0 }, 6, 6 }, { -1, { 0, 0, 0 }, 6, 6 },
		};
		for (const SideCase& c : cases)
		{
			EXPECT_EQ(BlockDirection::GetOffsetBySide(c.side), c.offset) << c.side;
			EXPECT_EQ(BlockDirection::GetOpSide(c.side), c.opposite) << c.side;
			EXPECT_EQ(BlockDirection::GetBlockSide(c.side), c.blockSide) << c.side;
			const Vector3 n = BlockCommon::GetNormalBySide(c.side);
			EXPECT_EQ(n, Vector3(float(c.offset.x), float(c.offset.y), float(c.offset.z)));
			int32_t x = 10, y = 10, z = 10;
			BlockCommon::GetBlockPosBySide(x, y, z, c.side);
			EXPECT_EQ(Int32x3(x, y, z), Int32x3(10 + c.offset.x, 10 + c.offset.y, 10 + c.offset.z));
		}
		int level = 0;
		// The level is the value shifted right by 8 with its sign kept, so 0x312 gives 3 and -256
		// gives -1. The low part goes through the same mapping as GetBlockSide: 2 becomes 3, 0
		// becomes 1, and 15 is no side and becomes 6.
		EXPECT_EQ(BlockDirection::GetBlockSideAndLevelData(0x312, &level), 3);
		EXPECT_EQ(level, 3);
		EXPECT_EQ(BlockDirection::GetBlockSideAndLevelData(0x10F, &level), 6);
		EXPECT_EQ(BlockDirection::GetBlockSideAndLevelData(-256, &level), 1);
		EXPECT_EQ(level, -1);

		// Opposite means the same axis but different sides, corner means different axes. A side
		// paired with itself is therefore neither.
		EXPECT_TRUE(BlockCommon::IsOppositeSide(0, 1));
		EXPECT_TRUE(BlockCommon::IsOppositeSide(5, 4));
		EXPECT_FALSE(BlockCommon::IsOppositeSide(1, 2));
		EXPECT_FALSE(BlockCommon::IsOppositeSide(3, 3));
		EXPECT_TRUE(BlockCommon::IsCornerSide(1, 2));
		EXPECT_FALSE(BlockCommon::IsCornerSide(3, 3));
		EXPECT_FALSE(BlockCommon::IsCornerSide(2, 3));
	}

	TEST(BlockCommon, NeighbourTablesAgree)
	{
		// the cube faces (top, front, bottom, left, right, back) name +y, -z, -y, -x, +x, +z
		const Int16x3 faces[6] = { { 0, 1, 0 }, { 0, 0, -1 }, { 0, -1, 0 }, { -1, 0, 0 }, { 1, 0, 0 }, { 0, 0, 1 } };
		for (int f = 0; f < 6; ++f)
		{
			EXPECT_EQ(BlockCommon::NeighborOfsTable[BlockCommon::RBP_SixNeighbors[f]], faces[f]) << f;
			for (int v = 0; v < 4; ++v)
			{
				// every light neighbour of a face's vertex lies on that face's side
				const int* row = BlockCommon::NeighborLightOrder[f * 4 + v];
				EXPECT_EQ(row[0], BlockCommon::RBP_SixNeighbors[f]);
				for (int k = 0; k < 4; ++k)
				{
					const Int16x3& o = BlockCommon::NeighborOfsTable[row[k]];
					// The dot product is 1 when the offset steps one block along the face normal.
					// The other two axes stay free, so for the top face (1, 1, 0) passes as well
					// as (0, 1, 0).
					EXPECT_EQ(o.x * faces[f].x + o.y * faces[f].y + o.z * faces[f].z, 1) << f << " " << v << " " << k;
				}
			}
		}
	}

	// light spreads down, up, -z, +z, -x, +x; each side's opposite points back
	TEST(BlockCommon, LightSpreadingOrder)
	{
		// This numbering differs from BlockDirection, where side 0 is +x. Here side 0 is down, so
		// side values must not be passed between the two.
		const int expected[6][3] = { { 0, -1, 0 }, { 0, 1, 0 }, { 0, 0, -1 }, { 0, 0, 1 }, { -1, 0, 0 }, { 1, 0, 0 } };
		for (int side = 0; side < 6; ++side)
		{
			EXPECT_EQ(BlockFacing::offsetsXForSide[side], expected[side][0]) << side;
			EXPECT_EQ(BlockFacing::offsetsYForSide[side], expected[side][1]) << side;
			EXPECT_EQ(BlockFacing::offsetsZForSide[side], expected[side][2]) << side;
			const int back = BlockFacing::oppositeSide[side];
			EXPECT_EQ(BlockFacing::offsetsXForSide[back], -expected[side][0]) << side;
			EXPECT_EQ(BlockFacing::offsetsYForSide[back], -expected[side][1]) << side;
			EXPECT_EQ(BlockFacing::offsetsZForSide[back], -expected[side][2]) << side;
		}
	}

	TEST(BlockCommon, PackedKeys)
	{
		uint16_t x, y, z;
		// x sits from bit 32 up, y from bit 16 and z in the low 16 bits. A z of 65535 fills its
		// field and shows that nothing spills into y.
		const int64_t key = BlockCommon::GetSparseBlockIndex(32767, 255, 65535);
		EXPECT_EQ(key, (int64_t(32767) << 32) | (255 << 16) | 65535);
		BlockCommon::FromBlockSparseIndex(key, x, y, z);
		EXPECT_EQ(Uint16x3(x, y, z), Uint16x3(32767, 255, 65535));

		const ChunkLocation loc(0x1234u << 16 | 0xABCDu);
		EXPECT_EQ(loc.m_chunkX, 0x1234);
		EXPECT_EQ(loc.m_chunkZ, 0xABCD);
		EXPECT_EQ(loc.GetPackedChunkPos(), ChunkLocation::FromChunkToPackedChunk(0x1234, 0xABCD));
		// A chunk is 16 blocks wide, so the centre is 2 * 16 + 8 = 40 and 3 * 16 + 8 = 56.
		EXPECT_EQ(ChunkLocation(2, 3).GetCenterWorldX(), 40);
		EXPECT_EQ(ChunkLocation(2, 3).GetCenterWorldZ(), 56);
		EXPECT_EQ(ChunkLocation(2, 3).DistanceToSquared(ChunkLocation(5, 7)), 25);
		// 3 + 2 + 0 = 5. The y step goes from 2 down to 0 and must not wrap, although the fields
		// are unsigned.
		EXPECT_EQ(Uint16x3(1, 2, 3).AbsDistanceTo(Uint16x3(4, 0, 3)), 5);
	}

	TEST(BlockCommon, Int16ArithmeticWrapsAndTruncates)
	{
		Int16x3 a(-7, 7, 32767);
		a.Mod(4);
		// The remainder keeps the sign of the dividend, so -7 gives -3 and not 1. Division
		// likewise truncates toward zero.
		EXPECT_EQ(a, Int16x3(-3, 3, 3));
		Int16x3 b(-7, 7, 32767);
		b.Divide(2);
		EXPECT_EQ(b, Int16x3(-3, 3, 16383));
		Int16x3 c(32767, -32768, 0);
		c.Add(1);
		EXPECT_EQ(c, Int16x3(-32768, -32767, 1));
		c.Abs();
		// -32768 has no positive counterpart in 16 bits, so Abs leaves it negative.
		EXPECT_EQ(c, Int16x3(-32768, 32767, 1));
		Int16x3 d;
		Int16x3(5, 6, 7).Subtract(Int16x3(1, 1, 1), d);
		EXPECT_EQ(d, Int16x3(4, 5, 6));
	}

	TEST(BlockCommon, LightAndHeights)
	{
		LightData light{ 0xF3 };
		// With false the low four bits are replaced, with true the high four, and the other half
		// must survive: 0xF3 becomes 0xF7, then 0x27.
		light.SetBrightness(7, false);
		EXPECT_EQ(light.m_value, 0xF7);
		light.SetBrightness(2, true);
		EXPECT_EQ(light.m_value, 0x27);
		light.LoadBrightness(12, 3);
		// The first brightness is scaled before the larger one is taken: 12 * 0.5 = 6 beats 3, but
		// 12 * 0.2 = 2.4 loses to 3.
		EXPECT_EQ(light.GetMaxBrightness(0.5f), 6);
		EXPECT_EQ(light.GetMaxBrightness(0.2f), 3);

		ChunkMaxHeight h(10, 12);
		h.AddBlockHeight(5, false);
		EXPECT_EQ(h.GetMaxSolidHeight(), 10);
		EXPECT_EQ(h.GetMaxHeight(), 12);
		// With true only the overall height rises. With false, as for 20 below, the solid height
		// rises too.
		h.AddBlockHeight(14, true);
		EXPECT_EQ(h.GetMaxSolidHeight(), 10);
		EXPECT_EQ(h.GetMaxHeight(), 14);
		// SetHeight overwrites instead of raising, so both heights can drop to 3.
		h.SetHeight(3, true);
		EXPECT_EQ(h.GetMaxSolidHeight(), 3);
		EXPECT_EQ(h.GetMaxHeight(), 3);
		h.AddBlockHeight(20, false);
		EXPECT_EQ(h.GetMaxSolidHeight(), 20);
		EXPECT_EQ(h.GetMaxHeight(), 20);
	}

	TEST(BlockCommon, ConstrainPositions)
	{
		const Vector3 lo(0, 0, 0), hi(10, 10, 10);
		Vector3 p(-1, 5, 11);
		BlockCommon::ConstrainPos(p, lo, hi);
		EXPECT_EQ(p, Vector3(0, 5, 10));
		DVector3 d(-1, 5, 11);
		BlockCommon::ConstrainPos(d, lo, hi);
		EXPECT_EQ(d.x, 0.0);
		EXPECT_EQ(d.z, 10.0);

		Vector3 onMin(0, 5, 9.5f);
		BlockCommon::ConstrainPosOuter(onMin, lo, hi, 0.f);
		EXPECT_EQ(onMin, Vector3(0, 5, 9.5f));
		// Inside the box, a coordinate within the margin of a face snaps onto it: 0.4 goes to 0
		// and 9.5 to 10, while 5 is too far from either face.
		Vector3 near(0.4f, 5, 9.5f);
		BlockCommon::ConstrainPosOuter(near, lo, hi, 0.5f);
		EXPECT_EQ(near, Vector3(0, 5, 10));
		// One axis outside the box is enough to leave the whole point alone. Otherwise 0.2 on y
		// and z would have snapped to 0.
		Vector3 outside(-0.1f, 0.2f, 0.2f);
		BlockCommon::ConstrainPosOuter(outside, lo, hi, 0.5f);
		EXPECT_EQ(outside, Vector3(-0.1f, 0.2f, 0.2f));
	}
}
