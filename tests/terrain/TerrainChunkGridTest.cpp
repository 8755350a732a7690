// The chunk grid a tile builds in the geo-mipmap style: chunks of the block size with their
// bounds and first vertices in the chunk layout, their levels, the tile's ray picking
// through the chunks and the recalculation after a height edit.
#include "terrain/tile/Terrain.h"
#include "terrain/tile/TerrainBlock.h"
#include "terrain/tile/TerrainView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace KelmTerrain;

namespace
{
	/** a 33 x 33 tile of 32 units, built in the chosen style with heights h(column, row) */
	void MakeTile(Terrain& tile, bool geoMipmap, const std::function<float(int, int)>& h)
	{
		std::vector<float> g(33 * 33);
		for (int r = 0; r < 33; ++r)
			for (int c = 0; c < 33; ++c)
				g[static_cast<size_t>(r * 33 + c)] = h(c, r);
		tile.SetGeoMipmapStyle(geoMipmap);
		tile.SetMaximumVisibleBlockSize(16);
		tile.SetAllElevations(g.data(), 33, 33, 32.f, 1.f);
	}

	float Ramp(int c, int r) { return static_cast<float>(c + 100 * r); }

	float Rough(int c, int r) { return static_cast<float>((c * 7 + r * 3) % 5) + 0.25f * static_cast<float>(c % 3); }
}

TEST(TerrainChunkGrid, ChunksCoverTheTileInTheChunkLayout)
{
	Terrain tile;
	MakeTile(tile, true, Ramp);
	TerrainBlock* root = tile.GetRootBlock();
	ASSERT_NE(root, nullptr);
	EXPECT_TRUE(root->IsGeoMipmap());
	ASSERT_EQ(root->GetChunksPerSide(), 2);
	EXPECT_EQ(root->GetMinElevation(), 0.f);
	EXPECT_EQ(root->GetMaxElevation(), 32.f + 3200.f);

	// child index = first index x n + second; the first index is the chunk's column
	struct Row
	{
		int index, column, row;
	};
	const Row rows[] = { { 0, 0, 0 }, { 1, 0, 1 }, { 2, 1, 0 }, { 3, 1, 1 } };
	for (const Row& c : rows)
	{
		const TerrainBlock* chunk = root->GetChildBlock(c.index);
		ASSERT_NE(chunk, nullptr) << c.index;
		EXPECT_EQ(chunk->GetStride(), 16);
		EXPECT_EQ(chunk->GetParent(), root);
		EXPECT_EQ(chunk->GetCellIndex(), c.column + 2 * c.row) << c.index;
		EXPECT_EQ(chunk->GetHomeVertex(), 17 * 17 * (c.column + 2 * c.row)) << c.index;
		EXPECT_EQ(chunk->GetHomeVertex(), tile.GetBuffer().GetChunkVertexOffset(c.column, c.row));
		EXPECT_EQ(chunk->GetMinElevation(), Ramp(16 * c.column, 16 * c.row)) << c.index;
		EXPECT_EQ(chunk->GetMaxElevation(), Ramp(16 * c.column + 16, 16 * c.row + 16)) << c.index;
	}
	EXPECT_EQ(root->GetChildBlock(4), nullptr);
	EXPECT_EQ(root->GetChildBlock(-1), nullptr);

	// the chunks are decided for the view, but nothing is drawn as strips
	TerrainView::Current() = TerrainView();
	EXPECT_EQ(tile.ModelViewMatrixChanged(), 0);
	EXPECT_EQ(tile.GetStripCount(), 0u);
	for (int i = 0; i < 4; ++i)
		EXPECT_TRUE(root->GetChildBlock(i)->IsActive()) << i;

	// a quadtree tile of the same grid numbers its texture cells in the grid instead
	Terrain quadtree;
	MakeTile(quadtree, false, Ramp);
	EXPECT_FALSE(quadtree.GetRootBlock()->IsGeoMipmap());
	EXPECT_EQ(quadtree.GetBuffer().GetChunkVertexOffset(1, 1), (1 + 33) * 16);
}

TEST(TerrainChunkGrid, BlockLevelsGoToTheChunkOfTheirIndex)
{
	Terrain tile;
	MakeTile(tile, true, Ramp);
	tile.SetBlockLod(1, 0, 2, ChunkStitchXMin);
	tile.SetBlockLod(1, 1, 1, ChunkStitchAll);
	tile.SetBlockLod(5, 5, 2, ChunkStitchYMin); // outside the grid: nothing
	const TerrainBlock* root = tile.GetRootBlock();
	const int levels[4] = { 0, 2, 0, 1 };
	const GeoMipmapChunkType types[4] = { ChunkNoStitch, ChunkStitchXMin, ChunkNoStitch, ChunkStitchAll };
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(root->GetChildBlock(i)->GetLod(), levels[i]) << i;
		EXPECT_EQ(root->GetChildBlock(i)->GetChunkType(), types[i]) << i;
	}
}

TEST(TerrainChunkGrid, RaysOnAPlaneHitWhereTheQuadtreeHits)
{
	// on a plane both arrangements' triangles lie in the same surface
	const auto plane = [](int c, int r) { return 2.f + 0.3f * static_cast<float>(c) + 0.7f * static_cast<float>(r); };
	Terrain chunks, quadtree;
	MakeTile(chunks, true, plane);
	MakeTile(quadtree, false, plane);
	struct Ray
	{
		float ox, oy, oz, dx, dy, dz;
		bool hits;
	};
	const Ray rays[] = {
		{ 3.3f, 2.7f, 80.f, 0.f, 0.f, -1.f, true },		// straight down inside chunk (0, 0)
		{ 20.6f, 5.2f, 80.f, 0.f, 0.f, -1.f, true },		// inside chunk (1, 0)
		{ 9.1f, 27.9f, 80.f, 0.f, 0.f, -1.f, true },		// inside chunk (0, 1)
		{ 31.5f, 31.2f, 80.f, 0.f, 0.f, -1.f, true },		// the far corner's cell
		{ -10.f, -10.f, 40.f, 0.6f, 0.6f, -0.53f, true },	// oblique, across chunk borders
		{ 5.f, 5.f, -20.f, 0.f, 0.f, 1.f, false },		// from below: the triangles face upward
		{ 50.f, 50.f, 50.f, 0.f, 0.f, -1.f, false },		// beside the tile
	};
	for (const Ray& r : rays)
	{
		float ax = 0.f, ay = 0.f, az = 0.f, bx = 0.f, by = 0.f, bz = 0.f;
		const float a = chunks.IntersectRay(r.ox, r.oy, r.oz, r.dx, r.dy, r.dz, ax, ay, az, 1000.f);
		const float b = quadtree.IntersectRay(r.ox, r.oy, r.oz, r.dx, r.dy, r.dz, bx, by, bz, 1000.f);
		// the two walks meet the plane through differently made triangles: single-precision noise
		EXPECT_NEAR(a, b, 1e-2f) << r.ox << "," << r.oy;
		EXPECT_EQ(a >= 0.f, r.hits) << r.ox << "," << r.oy;
		if (r.hits)
		{
			EXPECT_NEAR(ax, bx, 1e-2f);
			EXPECT_NEAR(ay, by, 1e-2f);
			EXPECT_NEAR(az, bz, 1e-2f);
		}
	}
}

TEST(TerrainChunkGrid, RaysOnRoughGroundHitTheChunkTriangles)
{
	// a chunk cell is split along its diagonal from (column, row) to (column + 1, row + 1)
	Terrain tile;
	MakeTile(tile, true, Rough);
	const float points[][2] = { { 3.3f, 2.7f }, { 3.7f, 2.2f }, { 20.6f, 5.2f }, { 16.25f, 16.75f }, { 31.5f, 31.2f }, { 0.1f, 31.8f } };
	for (const auto& p : points)
	{
		const int c = static_cast<int>(p[0]), r = static_cast<int>(p[1]);
		const float fx = p[0] - static_cast<float>(c), fy = p[1] - static_cast<float>(r);
		const float h00 = Rough(c, r), h10 = Rough(c + 1, r), h01 = Rough(c, r + 1), h11 = Rough(c + 1, r + 1);
		const float expected = fx >= fy ? h00 + fx * (h10 - h00) + fy * (h11 - h10) : h00 + fy * (h01 - h00) + fx * (h11 - h01);
		float hx = 0.f, hy = 0.f, hz = 0.f;
		const float d = tile.IntersectRay(p[0], p[1], 50.f, 0.f, 0.f, -1.f, hx, hy, hz, 1000.f);
		EXPECT_NEAR(d, 50.f - expected, 1e-3f) << p[0] << "," << p[1];
		EXPECT_NEAR(hz, expected, 1e-3f) << p[0] << "," << p[1];
	}
}

TEST(TerrainChunkGrid, AHeightEditRecalculatesTheChunkBounds)
{
	Terrain tile;
	MakeTile(tile, true, [](int, int) { return 1.f; });
	tile.SetVertexElevation(20 + 33 * 5, 500.f, true); // column 20, row 5: chunk (1, 0)
	const TerrainBlock* root = tile.GetRootBlock();
	EXPECT_EQ(root->GetMaxElevation(), 500.f);
	EXPECT_EQ(root->GetChildBlock(2)->GetMaxElevation(), 500.f);
	EXPECT_EQ(root->GetChildBlock(0)->GetMaxElevation(), 1.f);
	EXPECT_EQ(root->GetChildBlock(1)->GetMaxElevation(), 1.f);
}
