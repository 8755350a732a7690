// Level of detail of one tile on the CPU: strip and fan expansion, the quadtree's
// decisions, crack repair and the neighbour exchange between tiles.
#include "terrain/tile/Terrain.h"
#include "terrain/tile/TerrainBlock.h"
#include "terrain/tile/TerrainView.h"
#include "terrain/tile/Triangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <vector>

using namespace KelmTerrain;

namespace
{
	void MakeTile(Terrain& tile, int n, float size, const std::function<float(int, int)>& h, int maxBlock = 16)
	{
		std::vector<float> g(static_cast<size_t>(n * n));
		for (int r = 0; r < n; ++r)
			for (int c = 0; c < n; ++c)
				g[static_cast<size_t>(r * n + c)] = h(c, r);
		tile.SetMaximumVisibleBlockSize(maxBlock);
		tile.SetAllElevations(g.data(), n, n, size, 1.f);
	}

	/** places the eye (scene x, height, scene z) for the next tessellation; no frustum, no fog */
	void SetEye(float x, float h, float z)
	{
		TerrainView& view = TerrainView::Current();
		view = TerrainView();
		view.eye = KelmEngine::Vector3(x, h, z);
	}

	/** the triangles of this pass (strips enabled, then fans) as vertex index triples */
	std::vector<std::array<int, 3>> Triangles(const Terrain& tile)
	{
		std::vector<std::array<int, 3>> out;
		for (unsigned i = 0; i < tile.GetStripCount(); ++i)
		{
			const TriangleStrip& s = tile.GetStrips()[i];
			if (!s.enabled)
				continue;
			for (int j = 0; j + 2 < s.count; ++j)
				out.push_back((j & 1) ? std::array<int, 3>{ s.vertices[j + 1], s.vertices[j], s.vertices[j + 2] }
									  : std::array<int, 3>{ s.vertices[j], s.vertices[j + 1], s.vertices[j + 2] });
		}
		for (unsigned i = 0; i < tile.GetFanCount(); ++i)
		{
			const TriangleFan& f = tile.GetFans()[i];
			for (int j = 1; j + 1 < f.count; ++j)
				out.push_back({ f.vertices[0], f.vertices[j], f.vertices[j + 1] });
		}
		return out;
	}

	/** twice the signed ground area of a triangle of grid indices (column, row axes) */
	int SignedArea2(const std::array<int, 3>& t, int w)
	{
		const int x0 = t[0] % w, y0 = t[0] / w, x1 = t[1] % w, y1 = t[1] / w, x2 = t[2] % w, y2 = t[2] / w;
		return (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
	}

	/** No vertex of the pass lies strictly inside a drawn triangle's edge: the mesh has no T-junction. */
	void ExpectWatertight(const Terrain& tile)
	{
		const int w = tile.GetWidthVertices();
		const std::vector<std::array<int, 3>> tris = Triangles(tile);
		std::set<int> used;
		long area = 0;
		for (const auto& t : tris)
		{
			used.insert(t.begin(), t.end());
			const int a = SignedArea2(t, w);
			EXPECT_LT(a, 0) << "every triangle has the winding of the first";
			area += -a;
		}
		EXPECT_EQ(area, 2L * (w - 1) * (w - 1)) << "the triangles cover the tile once";
		for (const auto& t : tris)
			for (int e = 0; e < 3; ++e)
			{
				const int a = t[e], b = t[(e + 1) % 3];
				const int ax = a % w, ay = a / w, bx = b % w, by = b / w;
				for (int v : used)
				{
					const int vx = v % w, vy = v / w;
					if (v == a || v == b)
						continue;
					const bool collinear = (bx - ax) * (vy - ay) - (by - ay) * (vx - ax) == 0;
					const bool inside = std::min(ax, bx) <= vx && vx <= std::max(ax, bx) && std::min(ay, by) <= vy && vy <= std::max(ay, by);
					EXPECT_FALSE(collinear && inside) << "vertex " << v << " splits edge " << a << "-" << b;
				}
			}
	}
}

TEST(TerrainStrips, ExpansionKeepsTheWindingAndFansShareTheCentre)
{
	Terrain tile;
	MakeTile(tile, 5, 4.f, [](int c, int r) { return static_cast<float>(c * 10 + r); });
	tile.Tessellate();
	struct Case
	{
		int count;
		std::vector<std::array<int, 3>> expected;
	};
	TriangleStrip strip;
	for (int i = 0; i < 6; ++i)
		strip.vertices[i] = 10 + i;
	strip.enabled = true;
	const Case strips[] = { { 3, { { 10, 11, 12 } } }, { 4, { { 10, 11, 12 }, { 12, 11, 13 } } },
		{ 6, { { 10, 11, 12 }, { 12, 11, 13 }, { 12, 13, 14 }, { 14, 13, 15 } } } };
	for (const Case& c : strips)
	{
		strip.count = static_cast<uint8_t>(c.count);
		std::vector<terrain_vertex> out(40, terrain_vertex{ -1, -1, -1, -1, -1, -1, -1 });
		ASSERT_EQ(strip.BuildTriangles(&tile, out.data(), 5), c.count - 2);
		EXPECT_EQ(out[4].x, -1.f);
		EXPECT_EQ(out[5 + 3 * (c.count - 2)].x, -1.f) << "nothing past the triangles";
		for (size_t t = 0; t < c.expected.size(); ++t)
			for (int k = 0; k < 3; ++k)
			{
				const int v = c.expected[t][static_cast<size_t>(k)];
				const terrain_vertex& o = out[5 + 3 * t + static_cast<size_t>(k)];
				// scene order: x, height, y
				EXPECT_FLOAT_EQ(o.x, tile.GetVertices()[3 * v]);
				EXPECT_FLOAT_EQ(o.y, tile.GetVertices()[3 * v + 2]);
				EXPECT_FLOAT_EQ(o.z, tile.GetVertices()[3 * v + 1]);
			}
	}
	TriangleFan fan;
	for (int i = 0; i < 10; ++i)
		fan.vertices[i] = i;
	fan.cellX = 0.f;
	fan.cellY = 0.f;
	fan.textureGroup = 0;
	for (int count : { 3, 10 })
	{
		fan.count = static_cast<uint8_t>(count);
		std::vector<terrain_vertex_normal> out(30);
		ASSERT_EQ(fan.BuildTriangles(&tile, out.data(), 0), count - 2);
		for (int t = 0; t < count - 2; ++t)
		{
			EXPECT_FLOAT_EQ(out[static_cast<size_t>(3 * t)].x, tile.GetVertices()[0]);
			EXPECT_FLOAT_EQ(out[static_cast<size_t>(3 * t + 1)].x, tile.GetVertices()[3 * (t + 1)]);
		}
	}
	// a vertex whose low-resolution coordinates equal the cell's gets (0, 0)
	const float* low = tile.GetLowResTexCoords();
	TriangleFan cellFan = fan;
	cellFan.count = 3;
	cellFan.vertices[0] = 4;
	cellFan.cellX = low[8];
	cellFan.cellY = low[9];
	terrain_vertex v[3];
	cellFan.BuildTriangles(&tile, v, 0);
	EXPECT_FLOAT_EQ(v[0].u0, 0.f);
	EXPECT_FLOAT_EQ(v[0].v0, 0.f);
}

TEST(TerrainLod, DecisionsOfTheQuadtree)
{
	// a flat tile: every block up to the block size is drawn whole once the eye is off its box
	Terrain flat;
	MakeTile(flat, 17, 16.f, [](int, int) { return 0.f; }, 4);
	SetEye(8.f, 5.f, 8.f);
	flat.Tessellate();
	EXPECT_EQ(flat.GetStripCount(), 16u);
	SetEye(8.f, 0.f, 8.f); // the eye on the surface: the blocks around it are at distance 0 and subdivide
	flat.Tessellate();
	EXPECT_GT(flat.GetStripCount(), 16u);
	const int centre = 8 * 17 + 8;
	EXPECT_EQ(flat.GetVertexStatus()[centre - 1], 1) << "full resolution at the eye";

	// 17 x 17 with B 16 is one strip from afar; with B 8 it is always subdivided
	Terrain one;
	MakeTile(one, 17, 16.f, [](int, int) { return 0.f; }, 16);
	SetEye(8.f, 100.f, 8.f);
	one.Tessellate();
	EXPECT_EQ(one.GetStripCount(), 1u);
	Terrain eight;
	MakeTile(eight, 17, 16.f, [](int, int) { return 0.f; }, 8);
	eight.Tessellate();
	EXPECT_EQ(eight.GetStripCount(), 4u);

	// a 3 x 3 tile with a bump in the middle: error e; whole exactly when distance > 50 e
	Terrain bump;
	MakeTile(bump, 3, 2.f, [](int c, int r) { return c == 1 && r == 1 ? 0.1f : 0.f; }, 16);
	const float e = bump.GetRootBlock()->GetMaxVertexError();
	ASSERT_GT(e, 0.f);
	const float top = bump.GetRootBlock()->GetMaxElevation();
	struct Case
	{
		float eyeHeight;
		unsigned strips;
	};
	for (const Case& c : { Case{ top + 50.f * e + 0.01f, 1u }, Case{ top + 50.f * e, 2u }, Case{ top + 1.f, 2u } })
	{
		SetEye(1.f, c.eyeHeight, 1.f);
		bump.Tessellate();
		EXPECT_EQ(bump.GetStripCount(), c.strips) << c.eyeHeight;
	}
}

TEST(TerrainLod, HoleAtAStrideTwoCentreIsNeverDrawn)
{
	Terrain tile;
	MakeTile(tile, 17, 16.f, [](int, int) { return 0.f; }, 16);
	tile.SetHole(5.f, 5.f, true); // cell of the stride-2 block at home vertex (4, 4)
	tile.UpdateHoles();
	SetEye(8.f, 1000.f, 8.f);
	tile.Tessellate();
	for (unsigned i = 0; i < tile.GetStripCount(); ++i)
	{
		const TriangleStrip& s = tile.GetStrips()[i];
		for (int k = 0; k < s.count; ++k)
			EXPECT_NE(s.vertices[k], 5 * 17 + 5) << "the hole block's centre is never drawn";
	}
	EXPECT_GT(tile.GetStripCount(), 1u) << "the ancestors subdivide";
}

TEST(TerrainLod, CrackRepairLeavesNoTJunction)
{
	// rough in one corner only: fine blocks there meet coarse ones elsewhere
	Terrain tile;
	MakeTile(tile, 33, 32.f, [](int c, int r) { return c <= 16 && r <= 16 ? static_cast<float>((c * 7 + r * 13) % 5) : 0.f; }, 16);
	SetEye(30.f, 3.f, 30.f);
	tile.Tessellate();
	tile.RepairCracks();
	EXPECT_GT(tile.GetFanCount(), 0u);
	bool continuation = false;
	for (unsigned i = 0; i < tile.GetFanCount(); ++i)
	{
		const TriangleFan& f = tile.GetFans()[i];
		EXPECT_LE(f.count, 9);
		EXPECT_GE(f.count, 3);
		for (int k = 1; k < f.count; ++k)
			EXPECT_NE(f.vertices[k], f.vertices[k - 1]) << "no vertex twice in a row";
		continuation = continuation || (i > 0 && f.vertices[0] == tile.GetFans()[i - 1].vertices[0]);
	}
	EXPECT_TRUE(continuation) << "a long border continues in a second fan";
	ExpectWatertight(tile);
}

TEST(TerrainLod, RayFromBelowDoesNotHit)
{
	Terrain tile;
	MakeTile(tile, 17, 16.f, [](int, int) { return 1.f; }, 16);
	float hx = 0, hy = 0, hz = 0;
	EXPECT_GE(tile.IntersectRay(5.3f, 5.7f, 10.f, 0.f, 0.f, -1.f, hx, hy, hz, 100.f), 0.f);
	EXPECT_LT(tile.IntersectRay(5.3f, 5.7f, -10.f, 0.f, 0.f, 1.f, hx, hy, hz, 100.f), 0.f);
}

TEST(TerrainLod, NeighboursExchangeEnabledEdgeVerticesOnlyBetweenEqualGrids)
{
	Terrain a, b, big;
	MakeTile(a, 17, 16.f, [](int, int) { return 0.f; }, 1);
	MakeTile(b, 17, 16.f, [](int, int) { return 0.f; }, 16);
	MakeTile(big, 33, 16.f, [](int, int) { return 0.f; }, 16);
	SetEye(8.f, 0.f, 8.f);
	a.Tessellate(); // full resolution: every vertex enabled
	SetEye(8.f, 1000.f, 8.f);
	b.Tessellate(); // one strip: corners only
	big.Tessellate();
	b.GetVertexStatus()[17 * 5] = 0;
	a.UpdateNeighbor(&b, 3); // a's last column to b's first column
	for (int r = 0; r < 17; ++r)
		EXPECT_EQ(b.GetVertexStatus()[r * 17], 1) << r;
	EXPECT_EQ(b.GetVertexStatus()[17 * 5 + 1], 0);
	// copying never clears: b back to a changes nothing that was set
	b.UpdateNeighbor(&a, 7);
	EXPECT_EQ(a.GetVertexStatus()[16], 1);
	// different grids exchange nothing, in either direction and along every direction
	const std::vector<uint8_t> before(big.GetVertexStatus(), big.GetVertexStatus() + 33 * 33);
	for (int d = 1; d <= 8; ++d)
	{
		a.UpdateNeighbor(&big, d);
		big.UpdateNeighbor(&a, d);
	}
	EXPECT_EQ(std::vector<uint8_t>(big.GetVertexStatus(), big.GetVertexStatus() + 33 * 33), before);
}

TEST(TerrainLod, EveryBlockNamesTheTextureCellOfItsHomeVertex)
{
	// grids whose largest visible block is the cell side, or smaller than it
	struct Case
	{
		int grid, cells, blockSize;
	};
	const Case cases[] = { { 33, 8, 4 }, { 33, 2, 4 }, { 33, 2, 2 }, { 17, 1, 4 }, { 65, 4, 8 } };
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.grid) + " vertices, " + std::to_string(c.cells) + " cells, blocks of " + std::to_string(c.blockSize));
		Terrain tile;
		std::vector<float> h(static_cast<size_t>(c.grid * c.grid), 0.f);
		tile.SetMaximumVisibleBlockSize(c.blockSize);
		tile.SetAllElevations(h.data(), c.grid, c.grid, static_cast<float>(c.grid - 1), 1.f);
		tile.AllocateTextureCells(c.cells, c.cells);
		ASSERT_EQ(tile.GetMaximumVisibleBlockSize(), c.blockSize);
		ASSERT_NE(tile.GetRootBlock(), nullptr);
		const int side = (c.grid - 1) / c.cells;
		int checked = 0;
		std::function<void(const TerrainBlock*)> visit = [&](const TerrainBlock* block) {
			if (block->GetStride() <= c.blockSize)
			{
				const int home = block->GetHomeVertex();
				EXPECT_EQ(block->GetCellIndex(), (home / c.grid) / side * c.cells + (home % c.grid) / side) << "home vertex " << home;
				++checked;
			}
			for (int i = 0; i < 4; ++i)
				if (const TerrainBlock* child = block->GetChildBlock(i))
					visit(child);
		};
		visit(tile.GetRootBlock());
		EXPECT_GT(checked, 0);
	}
}
