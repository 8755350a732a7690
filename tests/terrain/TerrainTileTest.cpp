/*
 * Builds small height tiles from lambdas and checks what a Terrain reports about them: stored
 * heights, surface height and normals, ray hits, holes, walkability, painted masks, region layers
 * and block building. A case fills a tile through SetAllElevations, often by way of MakeTile, then
 * queries it, or edits it and queries again. Heights run along z, and a vertex index is row *
 * width + column. Settings and the hole callback are shared by the whole process, so cases that
 * change them put them back for those that follow.
 */
#include "terrain/tile/Terrain.h"

#include "app/TerrainSettings.h"
#include "math/Vector3.h"
#include "scene/graph/ObjectEvents.h"
#include "terrain/TerrainRegions.h"
#include "terrain/tile/TerrainBlock.h"
#include "util/Logger.h"

#include "tests/terrain/TerrainTestLog.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace KelmTerrain;

namespace
{
	/** an n x n grid of heights h(column, row) */
	std::vector<float> Grid(int n, const std::function<float(int, int)>& h)
	{
		std::vector<float> g(static_cast<size_t>(n) * static_cast<size_t>(n));
		for (int r = 0; r < n; ++r)
			for (int c = 0; c < n; ++c)
				g[static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(c)] = h(c, r);
		return g;
	}

	void MakeTile(Terrain& tile, int n, float size, const std::function<float(int, int)>& h)
	{
		const std::vector<float> g = Grid(n, h);
		tile.SetAllElevations(g.data(), n, n, size, 1.f);
	}

	TEST(TerrainTile, GridSizesAndStoredHeights)
	{
		Terrain a;
		MakeTile(a, 129, 512.f, [](int c, int r) { return static_cast<float>(c + r); });
		EXPECT_EQ(a.GetWidthVertices(), 129);
		EXPECT_FALSE(a.IsEmpty());

		Terrain b;
		// 128 samples a side are one short of 2^7 + 1, so the tile is widened to 129 vertices. The
		// formula shows which sample was repeated: index 128 is column 128 of row 0 and holds
		// column 127, 127 * 1000 + 0; index 128 * 129 + 5 holds row 127, 5 * 1000 + 127.
		MakeTile(b, 128, 512.f, [](int c, int r) { return static_cast<float>(c * 1000 + r); });
		ASSERT_EQ(b.GetWidthVertices(), 129);
		EXPECT_FLOAT_EQ(b.GetVertexElevation(128), 127000.f);             // last column repeats
		EXPECT_FLOAT_EQ(b.GetVertexElevation(128 * 129 + 5), 5127.f);     // last row repeats
		EXPECT_FLOAT_EQ(b.GetVertices()[3 * 128], 512.f);

		Terrain c;
		// 130 is neither 2^k nor 2^k + 1, so the build throws and the tile stays empty.
		EXPECT_THROW(MakeTile(c, 130, 512.f, [](int, int) { return 0.f; }), TerrainException);
		EXPECT_TRUE(c.IsEmpty());

		Terrain d;
		const std::vector<float> one = Grid(3, [](int, int) { return 1.239f; });
		d.SetAllElevations(one.data(), 3, 3, 10.f, 2.f);
		// Decimals past the second are cut before the factor is applied: 1.239 becomes 1.23, and
		// 1.23 * 2 is 2.46. Cutting after scaling would give 2.47.
		EXPECT_FLOAT_EQ(d.GetVertexElevation(4), 2.46f);

		Terrain e;
		const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
		MakeTile(e, 3, 10.f, [](int c, int) { return c == 1 ? std::nanf("") : 1.f; });
		EXPECT_FLOAT_EQ(e.GetVertexElevation(1), 0.f);
		EXPECT_NE(KelmTerrainTest::LogSince(pos).find("warning: terrain height map"), std::string::npos);
	}

	TEST(TerrainTile, ElevationIsThePlaneOfTheTriangleUnderThePoint)
	{
		Terrain flat;
		MakeTile(flat, 129, 512.f, [](int, int) { return 10.f; });
		struct Case
		{
			float x, y, expected;
		};
		// The far edge still belongs to the tile, so 512 answers 10. A point just outside or a NaN
		// coordinate answers 0, which the flat height of 10 makes visible.
		const Case flatCases[] = { { 1.f, 1.f, 10.f }, { 511.9f, 3.f, 10.f }, { 512.f, 512.f, 10.f }, { -0.01f, 5.f, 0.f }, { 512.01f, 5.f, 0.f }, { std::nanf(""), 1.f, 0.f } };
		for (const Case& c : flatCases)
			EXPECT_FLOAT_EQ(flat.GetElevation(c.x, c.y), c.expected) << c.x << "," << c.y;

		// one raised corner D of cell (0, 0): the lower triangle A B C stays flat, the upper one rises
		Terrain bump;
		MakeTile(bump, 3, 2.f, [](int c, int r) { return c == 1 && r == 1 ? 4.f : 0.f; });
		// Cells are 1 unit wide here. Past the diagonal x + y = 1 the height is 4 * (x + y - 1),
		// so (0.75, 0.75) gives 2; a bilinear blend would give 4 * 0.75 * 0.75 = 2.25.
		const Case bumpCases[] = { { 0.2f, 0.2f, 0.f }, { 0.5f, 0.5f, 0.f }, { 0.75f, 0.75f, 2.f }, { 1.f, 0.5f, 2.f }, { 1.f, 1.f, 4.f } };
		for (const Case& c : bumpCases)
			EXPECT_NEAR(bump.GetElevation(c.x, c.y), c.expected, 1e-5f) << c.x << "," << c.y;

		float nx = 0.f, ny = 0.f, nz = 0.f;
		flat.GetNormal(100.f, 100.f, nx, ny, nz);
		EXPECT_FLOAT_EQ(nz, 1.f);
		ASSERT_TRUE(flat.GenerateTerrainNormal(false));
		EXPECT_FLOAT_EQ(flat.GetNormals()[3 * 0 + 2], 1.f);
		EXPECT_FLOAT_EQ(flat.GetNormals()[3 * 5000 + 2], 1.f);
		// Vertices are 4 units apart, and 4.1 / 4 and 3.9 / 4 both round to 1. Rounding down would
		// land in row 0.
		EXPECT_EQ(flat.GetVertex(4.1f, 3.9f), 129 + 1);
	}

	TEST(TerrainTile, HolesRaysAndWalkability)
	{
		static int cleanups = 0;
		Terrain::SetTerrainCacheCleanup([] { ++cleanups; });
		Terrain tile;
		MakeTile(tile, 129, 512.f, [](int, int) { return 10.f; });
		float hx = 0.f, hy = 0.f, hz = 0.f;
		EXPECT_NEAR(tile.IntersectRay(100.f, 100.f, 50.f, 0.f, 0.f, -1.f, hx, hy, hz, 1000.f), 40.f, 1e-3f);
		EXPECT_NEAR(hz, 10.f, 1e-4f);
		EXPECT_FLOAT_EQ(tile.IntersectRay(100.f, 100.f, 50.f, 0.f, 0.f, -1.f, hx, hy, hz, 30.f), -1.f); // too far
		EXPECT_FLOAT_EQ(tile.IntersectRay(100.f, 100.f, 0.f, 0.f, 0.f, 1.f, hx, hy, hz, 1000.f), -1.f);  // from below

		tile.SetHole(101.f, 101.f, true);
		tile.SetHole(101.f, 101.f, true);
		// The second identical call changes nothing, so it triggers no second cleanup.
		EXPECT_EQ(cleanups, 1);
		ASSERT_TRUE(tile.UpdateHoles());
		EXPECT_TRUE(tile.IsHole(101.f, 101.f));
		EXPECT_FLOAT_EQ(tile.GetElevation(101.f, 101.f), Terrain::NO_GROUND);
		EXPECT_FLOAT_EQ(tile.IntersectRay(101.f, 101.f, 50.f, 0.f, 0.f, -1.f, hx, hy, hz, 1000.f), -1.f);
		EXPECT_NE(tile.GetRootBlock()->GetFlags() & TerrainBlock::FLAG_HAS_HOLE, 0);
		// The callback is static to Terrain and would otherwise keep counting for the tiles of
		// later tests.
		Terrain::SetTerrainCacheCleanup(nullptr);

		Terrain empty;
		EXPECT_NEAR(empty.IntersectRay(1.f, 1.f, 0.f, 0.f, 0.f, -1.f, hx, hy, hz, 10.f), 1000.f, 1e-3f);

		KelmEngine::Vector3 normal;
		EXPECT_TRUE(tile.IsWalkable(1.f, 1.f, normal));
		// The mask holds the bits to keep: 0xFFFFFFFE with shift 0 frees bit 0 for the value 1,
		// and 0xFFFF00FF with shift 8 further down frees bits 8 to 15 for the 5.
		tile.SetVertexInfo(0, 1, 0xFFFFFFFE, 0);
		tile.SetVertexInfo(1, 1, 0xFFFFFFFE, 0);
		EXPECT_TRUE(tile.IsWalkable(0.5f, 0.5f, normal)); // two corners of A B C
		// Vertices 0, 1 and 129 are corners A, B and C of cell (0, 0); the triangle is blocked
		// only once all three carry the bit.
		tile.SetVertexInfo(129, 1, 0xFFFFFFFE, 0);
		EXPECT_FALSE(tile.IsWalkable(0.5f, 0.5f, normal));
		// The engine vector has its up axis in y, while the tile's own normals keep it in z.
		EXPECT_FLOAT_EQ(normal.y, 1.f);
		tile.SetVertexInfo(7, 5, 0xFFFF00FF, 8);
		EXPECT_EQ(tile.GetVertexInfo(7, 0xFFFF00FF, 8), 5u);
		const std::vector<uint32_t> small(128 * 128, 1);
		tile.SetTerrainInfoData(small.data(), 128);
		EXPECT_FALSE(tile.HasTerrainInfoData());
	}

	TEST(TerrainTile, ARayHitNamesItsTextureCellAndANormalIsRecomputedAtThePoint)
	{
		Terrain tile;
		MakeTile(tile, 9, 64.f, [](int, int) { return 2.f; });
		tile.AllocateTextureCells(8, 8); // cells 8 units a side
		float hx = 0.f, hy = 0.f, hz = 0.f, u = -1.f, v = -1.f;
		int column = -1, row = -1;
		// 20.5 / 8 = 2.5625 gives column 2 and u 0.5625; 13 / 8 = 1.625 gives row 1 and v 0.625.
		EXPECT_NEAR(tile.IntersectRay(20.5f, 13.f, 12.f, 0.f, 0.f, -1.f, hx, hy, hz, 100.f, column, row, u, v), 10.f, 1e-3f);
		EXPECT_EQ(column, 2);
		EXPECT_EQ(row, 1);
		EXPECT_NEAR(u, 0.5625f, 1e-5f);
		EXPECT_NEAR(v, 0.625f, 1e-5f);
		// a miss leaves the cell as it was
		EXPECT_FLOAT_EQ(tile.IntersectRay(20.5f, 13.f, 12.f, 0.f, 0.f, 1.f, hx, hy, hz, 100.f, column, row, u, v), -1.f);
		EXPECT_EQ(column, 2);
		EXPECT_NEAR(u, 0.5625f, 1e-5f);

		ASSERT_TRUE(tile.GenerateTerrainNormal(false));
		const int vertex = 4 * 9 + 4; // at (32, 32)
		EXPECT_FLOAT_EQ(tile.GetNormals()[3 * vertex + 2], 1.f);
		tile.SetVertexElevation(40.f, 32.f, 10.f); // the neighbour east rises; normals stay as they were
		EXPECT_FLOAT_EQ(tile.GetNormals()[3 * vertex + 2], 1.f);
		tile.RecalcNormal(33.f, 31.f); // the vertex nearest the point
		EXPECT_LT(tile.GetNormals()[3 * vertex + 2], 1.f);
		EXPECT_LT(tile.GetNormals()[3 * vertex], 0.f); // leaning away from the rise
	}

	TEST(TerrainTile, HeightEditsRefreshTheBlocks)
	{
		Terrain tile;
		MakeTile(tile, 17, 16.f, [](int, int) { return 0.f; });
		EXPECT_FLOAT_EQ(tile.GetRootBlock()->GetMaxVertexError(), 0.f);
		// One raised vertex lifts the root's maximum and gives it an error, with no separate call
		// to rebuild the blocks.
		tile.SetVertexElevation(8.f, 8.f, 5.f);
		EXPECT_FLOAT_EQ(tile.GetRootBlock()->GetMaxElevation(), 5.f);
		EXPECT_GT(tile.GetRootBlock()->GetMaxVertexError(), 0.f);
		tile.DigCrater(4.f, 4.f, 4.f, 0);
		EXPECT_FLOAT_EQ(tile.GetVertexElevation(4 * 17 + 4), -2.f);
		EXPECT_FLOAT_EQ(tile.GetRootBlock()->GetMinElevation(), -2.f);
	}

	TEST(TerrainTile, OnLoadNameReachesTheScriptAsItsExactBytes)
	{
		const std::string dir = (std::filesystem::temp_directory_path() / ("kelm_onload_" + std::to_string(::getpid()))).string();
		std::filesystem::create_directories(dir);
		std::ofstream(dir + "/t.config.txt") << "OnLoadFile = x\n";
		Terrain tile;
		ASSERT_TRUE(tile.LoadFromConfigFile((dir + "/t.config.txt").c_str(), 0.f, nullptr));
		EXPECT_EQ(tile.GetOnloadScript(), "x");
		std::filesystem::remove_all(dir);

		// the code, given a name with quotes and escapes, loads exactly that name
		for (const char* sandbox : { "KelmSandBox = { ver = 1, load = function(n) loaded = n end }", "QEL = { load = function(n) loaded = n end }" })
		{
			Terrain named;
			// The name holds a backslash followed by a quote. In a single-quoted Lua string,
			// escaping the quote alone would yield an escaped backslash and then a closing quote,
			// and the rest of the name would run as code.
			std::ofstream(std::filesystem::temp_directory_path() / "kelm_onload_name.config.txt") << "OnLoadFile = " << "a\\');os.exit(7)--" << "\n";
			ASSERT_TRUE(named.LoadFromConfigFile((std::filesystem::temp_directory_path() / "kelm_onload_name.config.txt").string().c_str(), 0.f, nullptr));
			// No standard libraries are opened in this state, so a name that leaked into code
			// would show up as a failed dostring and not as an exit of the test process.
			lua_State* L = luaL_newstate();
			ASSERT_EQ(luaL_dostring(L, sandbox), 0);
			ASSERT_EQ(luaL_dostring(L, named.GetOnLoadCode().c_str()), 0) << named.GetOnLoadCode();
			lua_getglobal(L, "loaded");
			const std::string loaded = lua_tostring(L, -1);
			// The same generated code serves both sandboxes: KelmSandBox receives the bare name,
			// QEL receives it with "(gl)" in front.
			EXPECT_EQ(loaded, std::string(sandbox[0] == 'K' ? "" : "(gl)") + "a\\');os.exit(7)--");
			lua_close(L);
		}
		std::filesystem::remove(std::filesystem::temp_directory_path() / "kelm_onload_name.config.txt");
	}
}

#include "terrain/Brush.h"
#include "terrain/texture/DetailTexture.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "terrain/texture/TextureSet.h"

namespace
{
	/** a flat 129 x 129 tile of size 512 with 8 x 8 cells of 64 units and masks of 8 texels */
	class TerrainPaintTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The mask width has to be set before painting creates masks, because the tests index
			// them as 8 bytes a row. Texture 0 is added last, as the layer that Paint refers to by
			// index.
			Settings::GetInstance().SetTextureMaskWidth(8);
			MakeTile(m_tile, 129, 512.f, [](int, int) { return 0.f; });
			m_tile.AllocateTextureCells(8, 8);
			m_tile.GetTextureSet()->AddTexture(new Texture());
		}
		void TearDown() override { Settings::GetInstance().SetTextureMaskWidth(128); }

		Terrain m_tile;
	};

	TEST_F(TerrainPaintTest, BrushMovesBytesTowardsTheTargetOnly)
	{
		struct Case
		{
			int start;
			float maxIntensity;
			bool erase;
			int expected;
		};
		// The target is maxIntensity * 255 cut to an integer, so 0.5 gives 127. Painting only
		// raises a byte to it and erasing only lowers a byte to it, which is why erasing 200 at
		// intensity 1 (target 255) leaves 200.
		const Case cases[] = {
			{ 100, 0.5f, false, 127 }, { 200, 0.5f, false, 200 }, { 200, 0.5f, true, 127 }, { 100, 0.5f, true, 100 }, { 200, 1.f, true, 200 }, { 0, 1.f, false, 255 },
		};
		for (const Case& c : cases)
		{
			int w = 0, h = 0;
			m_tile.GetMaskBits(3, 3, -1, w, h); // a full base keeps the painted byte from being renormalised
			uint8_t* bits = m_tile.GetMaskBits(3, 3, 0, w, h);
			ASSERT_NE(bits, nullptr);
			bits[4 * 8 + 4] = static_cast<uint8_t>(c.start);
			Brush brush(1);
			brush.SetMaxIntensity(c.maxIntensity);
			brush.SetErase(c.erase);
			brush.Paint(&m_tile, 0, 3, 3, 4, 4);
			EXPECT_EQ(m_tile.GetMaskBits(3, 3, 0, w, h)[4 * 8 + 4], c.expected) << c.start << " " << c.maxIntensity << " " << c.erase;
		}
	}

	TEST_F(TerrainPaintTest, CornerPointReachesThreeNeighbours)
	{
		Brush brush(5);
		// A width of 5 covers two texels on either side of texel (0, 0), so it spills into the
		// cell to the left, the one above or below in row 0, and the one diagonal to them. Cells
		// out of reach must not gain a layer.
		brush.Paint(&m_tile, 0, 1, 1, 0, 0);
		for (int row = 0; row < 8; ++row)
		{
			for (int column = 0; column < 8; ++column)
			{
				const bool painted = column <= 1 && row <= 1;
				EXPECT_EQ(m_tile.GetTextureCell(column, row)->GetNumberOfDetails(), painted ? 1 : 0) << column << "," << row;
			}
		}
	}

	TEST_F(TerrainPaintTest, BrushWidthIsCutBeforeItIsBuilt)
	{
		struct Case
		{
			int maskWidth;
			float radius;
			int width;
		};
		// The uncut width is trunc(mask * radius * 2 / 64) * 2 + 1 and the limit is 2 * mask - 1,
		// which gives 255 and 15. The half width then stays below one mask, so a brush reaches no
		// further than the adjacent cells. The cut must precede the integer conversion, which 1e30
		// would overflow.
		const Case cases[] = {
			{ 128, 64.f, 255 },   // one cell: 513 texels wanted, two masks at most
			{ 8, 4.f, 3 },        // trunc(8 * 4 * 2 / 64) * 2 + 1
			{ 8, 1.0e30f, 15 },
			{ 8, std::nanf(""), 1 },
		};
		for (const Case& c : cases)
		{
			Settings::GetInstance().SetTextureMaskWidth(c.maskWidth);
			m_tile.Paint(0, c.radius, 1.f, 1.f, false, 100.f, 100.f);
			EXPECT_EQ(Brush::GetSharedBrush().GetWidth(), c.width) << c.radius;
			EXPECT_EQ(Brush::GetSharedBrush().GetShape().size(), static_cast<size_t>(c.width) * c.width) << c.radius;
		}
	}
}

namespace
{
	TEST(TerrainTile, RegionForwardsWithoutLayersAndTheDefaultBaseMask)
	{
		Terrain tile;
		EXPECT_EQ(tile.GetCurrentRegionIndex(), -1);
		EXPECT_EQ(tile.GetCurrentRegionName(), "");
		EXPECT_EQ(tile.GetCurrentRegionFilepath(), "");
		EXPECT_EQ(tile.GetRegionValueW("sound", 1.f, 1.f), 0u);
		EXPECT_EQ(tile.GetRegions(), nullptr);
		// a setter makes the layers
		tile.SetCurrentRegionName("sound");
		EXPECT_NE(tile.GetRegions(), nullptr);

		// The mask is made on first request and kept, so the second call returns the same pointer.
		DetailTexture* mask = tile.GetDefaultBaseLayerMask();
		ASSERT_NE(mask, nullptr);
		EXPECT_EQ(tile.GetDefaultBaseLayerMask(), mask);
	}
}

TEST(TerrainTile, VerboseBlockBuildingReportsTheBlocksAndAboutThirtyMarks)
{
	struct Row
	{
		int width;
		const char* blocks;
		const char* bytes;
	};
	// Each level has four times the blocks of the one above, down to blocks 2 cells wide: 17
	// vertices give 1 + 4 + 16 + 64 = 85. The byte counts are 88 per block, so a change to the
	// size of a block changes these strings.
	const Row rows[] = { { 129, "5461", "480568" }, { 17, "85", "7480" }, { 3, "1", "88" } };
	KelmTerrain::Settings::GetInstance().SetVerbose(true);
	for (const Row& row : rows)
	{
		KelmTerrain::Terrain tile;
		std::vector<float> h(static_cast<size_t>(row.width * row.width), 0.f);
		testing::internal::CaptureStdout();
		tile.SetAllElevations(h.data(), row.width, row.width, 64.f, 1.f);
		// This also ends the capture, which must happen before the next round starts one.
		const std::string out = testing::internal::GetCapturedStdout();
		EXPECT_NE(out.find(std::string("TERRAIN: Building ") + row.blocks + " blocks; please wait..."), std::string::npos) << out;
		EXPECT_NE(out.find(std::string("TERRAIN: Memory required at runtime for blocks = ") + row.bytes + " bytes"), std::string::npos) << out;
		const size_t ruler = out.find("..............................");
		ASSERT_NE(ruler, std::string::npos) << out;
		const long marks = std::count(out.begin() + static_cast<long>(ruler), out.end(), '#');
		// With 5461 blocks the marks can follow the 30 dots to within one. The smaller tiles are
		// only required to show some progress.
		if (row.width == 129)
		{
			EXPECT_GE(marks, 29) << out;
			EXPECT_LE(marks, 31) << out;
		}
		else
			EXPECT_GE(marks, 1) << out;
	}
	KelmTerrain::Settings::GetInstance().SetVerbose(false);
	// quiet by default
	KelmTerrain::Terrain tile;
	std::vector<float> h(17 * 17, 0.f);
	testing::internal::CaptureStdout();
	tile.SetAllElevations(h.data(), 17, 17, 64.f, 1.f);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
