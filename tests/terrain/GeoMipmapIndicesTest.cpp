// The geo-mipmap index tables: counts, positions, cover, winding and coarse edges.
#include "terrain/tile/GeoMipmapIndicesGroup.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KelmTerrain;

TEST(GeoMipmapIndices, CountsAndPositionsOfTheLatticeTables)
{
	// The totals come from ten tables per level. At level 0 a plain table has 16 x 16 x 6 = 1536
	// indices, and a coarse edge halves its 16 segments, which drops 8 triangles or 24 indices.
	// The ten types have 16 coarse edges between them, so 10 x 1536 - 16 x 24 = 14976.
	GeoMipmapIndicesGroup group;
	ASSERT_TRUE(group.CreateIndex(0, 129, 1, 3));
	EXPECT_EQ(group.GetLevelIndexCount(0), 14976);
	EXPECT_EQ(group.GetLevelIndexCount(1), 3648);
	EXPECT_EQ(group.GetLevelIndexCount(2), 864);
	EXPECT_EQ(group.GetIndexCount(), 19488);
	const GeoMipmapChunkIndexInfo* info = group.GetChunkIndexInfo(2, ChunkStitchYMin);
	ASSERT_NE(info, nullptr);
	// The last table of the last level: 19398 + 90 reaches the total of 19488. One coarse edge at
	// step 4 drops two triangles, 96 - 6 = 90.
	EXPECT_EQ(info->start, 19398);
	EXPECT_EQ(info->count, 90);
	EXPECT_EQ(group.GetChunkIndexInfo(3, ChunkNoStitch), nullptr);
	EXPECT_EQ(group.GetChunkIndexInfo(0, static_cast<GeoMipmapChunkType>(10)), nullptr);
	// type 0 at step 4: the 16 quads in row-major order, (A, D, C) then (A, B, D)
	const GeoMipmapChunkIndexInfo* plain = group.GetChunkIndexInfo(2, ChunkNoStitch);
	const uint16_t* p = group.GetIndices() + plain->start;
	EXPECT_EQ(plain->count, 96);
	EXPECT_EQ((std::vector<int>{ p[0], p[1], p[2], p[3], p[4], p[5] }), (std::vector<int>{ 0, 4 * 17 + 4, 4 * 17, 0, 4, 4 * 17 + 4 }));
	// The second quad starts one step to the right, at column 4 of row 0.
	EXPECT_EQ(p[6], 4);

	GeoMipmapIndicesGroup empty;
	EXPECT_TRUE(empty.CreateIndex(0, 129, 1, 0));
	EXPECT_EQ(empty.GetIndexCount(), 0);
	EXPECT_EQ(empty.GetChunkIndexInfo(0, ChunkNoStitch), nullptr);
}

TEST(GeoMipmapIndices, EveryPatternCoversTheChunkOnceWithOneWindingAndCoarseEdges)
{
	GeoMipmapIndicesGroup group;
	ASSERT_TRUE(group.CreateIndex(0, 129, 1, 3));
	for (int level = 0; level < 3; ++level)
	{
		// Distance between neighbouring vertices of this level, in cells of the finest grid: 1, 2,
		// 4.
		const int v = 1 << level;
		for (int type = 0; type <= 9; ++type)
		{
			const GeoMipmapChunkIndexInfo* info = group.GetChunkIndexInfo(level, static_cast<GeoMipmapChunkType>(type));
			ASSERT_NE(info, nullptr);
			ASSERT_EQ(info->count % 3, 0);
			// coarse edges of each type: row 0, column 0, row 16, column 16
			const bool coarse[10][4] = { { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, { 1, 1, 0, 0 }, { 0, 1, 0, 0 }, { 0, 1, 1, 0 }, { 0, 0, 1, 0 },
				{ 0, 0, 1, 1 }, { 0, 0, 0, 1 }, { 1, 0, 0, 1 }, { 1, 0, 0, 0 } };
			// cover: sample each cell's four quarter points and count the triangles holding it
			std::vector<int> cover(16 * 16 * 4, 0);
			const uint16_t* idx = group.GetIndices() + info->start;
			for (int t = 0; t < info->count; t += 3)
			{
				int r[3], c[3];
				for (int k = 0; k < 3; ++k)
				{
					// A chunk has 17 x 17 vertices numbered row by row, so index 72 is row 4,
					// column 4.
					r[k] = idx[t + k] / 17;
					c[k] = idx[t + k] % 17;
					const bool onEdge[4] = { r[k] == 0, c[k] == 0, r[k] == 16, c[k] == 16 };
					for (int e = 0; e < 4; ++e)
						if (coarse[type][e] && onEdge[e])
						{
							const int along = e == 0 || e == 2 ? c[k] : r[k];
							EXPECT_EQ(along % (2 * v), 0) << "level " << level << " type " << type;
						}
				}
				// Twice the signed area. (A, D, C) at step 4 gives 4 x 4 - 4 x 0 = 16; a flipped
				// triangle would be negative, a degenerate one zero.
				const int area = (c[1] - c[0]) * (r[2] - r[0]) - (r[1] - r[0]) * (c[2] - c[0]);
				EXPECT_GT(area, 0) << "level " << level << " type " << type;
				for (int cell = 0; cell < 256; ++cell)
					for (int q = 0; q < 4; ++q)
					{
						// The small offsets keep the samples off the diagonals. At exactly (0.25,
						// 0.25) a sample would lie on the shared edge, and the strict tests below
						// would count it in neither triangle.
						const double py = cell / 16 + (q / 2 ? 0.75 : 0.25) + 0.01 * q, px = cell % 16 + (q % 2 ? 0.75 : 0.25) + 0.013;
						auto side = [&](int a, int b) { return (c[b] - c[a]) * (py - r[a]) - (r[b] - r[a]) * (px - c[a]); };
						if (side(0, 1) > 0 && side(1, 2) > 0 && side(2, 0) > 0)
							++cover[static_cast<size_t>(cell * 4 + q)];
					}
			}
			for (size_t i = 0; i < cover.size(); ++i)
				ASSERT_EQ(cover[i], 1) << "level " << level << " type " << type << " sample " << i;
		}
	}
}
