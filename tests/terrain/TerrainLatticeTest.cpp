#include "terrain/TerrainLattice.h"

#include <gtest/gtest.h>

#include <set>

using KelmTerrain::TerrainLattice;

namespace
{
	TEST(TerrainLattice, TileIds)
	{
		struct Case
		{
			int x, y, id;
		};
		const Case cases[] = {
			{ 0, 0, 5 }, { 1, 0, 18 }, { 0, 1, 19 }, { 0, -1, 17 }, { 1, 1, 40 },
			{ 1, -1, 38 }, { -1, 0, 22 }, { -1, -1, 44 }, { -1, 1, 46 },
		};
		for (const Case& c : cases)
		{
			EXPECT_EQ(TerrainLattice::GetTileIDFromXY(c.x, c.y), c.id) << c.x << "," << c.y;
			int x = 99, y = 99;
			ASSERT_TRUE(TerrainLattice::GetXYFromTileID(c.id, &x, &y));
			EXPECT_EQ(x, c.x);
			EXPECT_EQ(y, c.y);
		}
		int x = 7, y = 8;
		EXPECT_FALSE(TerrainLattice::GetXYFromTileID(-1, &x, &y));
		EXPECT_EQ(x, 7);
		EXPECT_EQ(y, 8);
	}

	TEST(TerrainLattice, EverySquarePositionHasItsOwnIdThatDecodesBack)
	{
		std::set<int> ids;
		for (int x = -40; x <= 40; ++x)
		{
			for (int y = -40; y <= 40; ++y)
			{
				const int id = TerrainLattice::GetTileIDFromXY(x, y);
				ASSERT_GE(id, 0);
				EXPECT_TRUE(ids.insert(id).second) << x << "," << y;
				int dx = 0, dy = 0;
				ASSERT_TRUE(TerrainLattice::GetXYFromTileID(id, &dx, &dy));
				ASSERT_EQ(dx, x);
				ASSERT_EQ(dy, y);
			}
		}
	}

	TEST(TerrainLattice, FarPositionsHaveNoId)
	{
		struct Case
		{
			int x, y;
			bool onLattice;
		};
		const Case cases[] = {
			{ 22999, 0, true }, { -22999, 0, true }, { 0, -22999, true }, { 11499, -11500, true },
			{ 23000, 0, false }, { -23000, 0, false }, { 11500, 11500, false }, { 2147483647, 0, false }, { -2147483647 - 1, 5, false },
		};
		for (const Case& c : cases)
		{
			const int id = TerrainLattice::GetTileIDFromXY(c.x, c.y);
			EXPECT_EQ(id >= 0, c.onLattice) << c.x << "," << c.y;
			if (id < 0)
				continue;
			int x = 0, y = 0;
			ASSERT_TRUE(TerrainLattice::GetXYFromTileID(id, &x, &y));
			EXPECT_EQ(x, c.x);
			EXPECT_EQ(y, c.y);
		}
	}
}
