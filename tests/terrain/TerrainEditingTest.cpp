// Height-field filters on their own, and lattice editing across tile borders on a lattice
// of in-memory tiles.
#include "terrain/DynamicTerrainLoader.h"
#include "terrain/HeightFieldBuffer.h"
#include "terrain/TerrainFilters.h"
#include "terrain/TerrainLattice.h"
#include "terrain/tile/Terrain.h"
#include "terrain/tile/TerrainBlock.h"

#include "tests/terrain/TerrainTestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

using KelmEngine::CTerrainFilters;
using KelmEngine::TTerrain;
using namespace KelmTerrain;

namespace
{
	// Callbacks take (column, row), the same order as SetHeight. CreatePlane runs first, so a
	// field that an earlier filter changed starts again from a known size and height.
	void Fill(TTerrain& t, int n, const std::function<float(int, int)>& h)
	{
		t.CreatePlane(n, 0.f, 1.f);
		for (int r = 0; r < n; ++r)
			for (int c = 0; c < n; ++c)
				t.SetHeight(c, r, h(c, r));
	}
}

TEST(TerrainFilters, FlattenFillAndLevel)
{
	CTerrainFilters f;
	TTerrain& t = *f.GetTerrainData();
	Fill(t, 21, [](int c, int) { return static_cast<float>(c) / 20.f; });
	// On 21 samples, (2, 10) lies at 0.1 across the field, 0.4 from the centre and so inside the
	// radius of 0.5; its height goes from 0.1 to 0.5. The corner is about 0.71 away and starts 0.5
	// below the target, so the two checks below hold only if it moved without arriving.
	f.Flatten(CTerrainFilters::Level, 0.5f, 1.f, 0.5f, 0.5f, 0.5f);
	// every sample within the inscribed circle is exactly the target; corners move part of the way
	EXPECT_FLOAT_EQ(t.GetHeight(10, 10), 0.5f);
	EXPECT_FLOAT_EQ(t.GetHeight(2, 10), 0.5f);
	EXPECT_GT(std::fabs(t.GetHeight(0, 0) - 0.5f), 0.f);
	EXPECT_LT(std::fabs(t.GetHeight(0, 0) - 0.5f), 0.5f);

	Fill(t, 21, [](int c, int) { return static_cast<float>(c) / 20.f; });
	// Fill only raises: column 15 starts at 15 / 20 = 0.75, above the target, and stays, while
	// column 5 starts at 0.25 and is lifted to 0.5.
	f.Flatten(CTerrainFilters::Fill, 0.5f, 1.f, 0.5f, 0.5f, 0.5f);
	EXPECT_FLOAT_EQ(t.GetHeight(15, 10), 0.75f) << "samples above the target keep their height";
	EXPECT_FLOAT_EQ(t.GetHeight(5, 10), 0.5f);
}

TEST(TerrainFilters, FiltersAndTheirOutOfRangeArguments)
{
	CTerrainFilters f;
	TTerrain& t = *f.GetTerrainData();
	struct Case
	{
		const char* name;
		std::function<void()> run;
		bool changes;
	};
	// The lambdas hold f by reference and run later, in the loop, on a flat zero field. An entry
	// marked false must leave every sample at exactly 0, which is how a refused argument shows
	// here.
	const std::vector<Case> cases = {
		{ "hill", [&] { f.GaussianHill(0.5f, 0.5f, 0.3f, 1.f, 0.1f, 0.f); }, true },
		{ "hill sigma 0", [&] { f.GaussianHill(0.5f, 0.5f, 0.3f, 1.f, 0.f, 0.f); }, false },
		{ "hill sigma below 0", [&] { f.GaussianHill(0.5f, 0.5f, 0.3f, 1.f, -1.f, 0.f); }, false },
		{ "hill smooth 2", [&] { f.GaussianHill(0.5f, 0.5f, 0.3f, 1.f, 0.1f, 2.f); }, false },
		{ "flatten outside", [&] { f.Flatten(CTerrainFilters::Level, 1.f, 1.f, 1.5f, 0.5f, 0.5f); }, false },
		{ "flatten op 7", [&] { f.Flatten(static_cast<CTerrainFilters::FlattenOperation>(7), 1.f, 1.f, 0.5f, 0.5f, 0.5f); }, false },
		{ "radial", [&] { f.RadialScale(0.5f, 0.5f, 1.f, 0.1f, 0.4f, 0.5f, 1); }, true },
		{ "radial equal", [&] { f.RadialScale(0.5f, 0.5f, 1.f, 0.4f, 0.4f, 0.5f, 1); }, false },
		{ "ramp", [&] { f.Ramp(0.1f, 0.5f, 0.f, 0.9f, 0.5f, 1.f, 0.2f, 0.1f, 1.f); }, true },
		{ "ramp same ends", [&] { f.Ramp(0.5f, 0.5f, 0.f, 0.5f, 0.5f, 1.f, 0.2f, 0.1f, 1.f); }, false },
		{ "spherical 2", [&] { f.Spherical(2.f); }, false },
		{ "smooth factor 2", [&] { f.Roughen_Smooth(false, false, 2.f); }, false },
		{ "edge 0 width", [&] { f.SetConstEdgeHeight(1.f, 0); }, false },
	};
	for (const Case& c : cases)
	{
		// All cases work on the one field inside f, so it is flattened again each time; otherwise
		// the hill of the first case would count as a change in the second.
		Fill(t, 17, [](int, int) { return 0.f; });
		c.run();
		bool changed = false;
		for (int i = 0; i < 17 * 17; ++i)
			changed = changed || t.GetHeights()[i] != 0.f;
		EXPECT_EQ(changed, c.changes) << c.name;
	}

	// smoothing never changes the outer ring
	Fill(t, 9, [](int c, int r) { return static_cast<float>((c * 3 + r * 5) % 4); });
	// The filter works in place, so the old heights are copied first. The copy is row by row:
	// sample (c, r) is at r * 9 + c, which makes i the top row, i * 9 the left column and i * 9 +
	// 8 the right one.
	std::vector<float> before(t.GetHeights(), t.GetHeights() + 81);
	f.Roughen_Smooth(false, true, 1.f);
	for (int i = 0; i < 9; ++i)
	{
		EXPECT_EQ(t.GetHeight(i, 0), before[static_cast<size_t>(i)]);
		EXPECT_EQ(t.GetHeight(0, i), before[static_cast<size_t>(i * 9)]);
		EXPECT_EQ(t.GetHeight(8, i), before[static_cast<size_t>(i * 9 + 8)]);
	}

	// edge height 0 over 3 rings: 0, one third, two thirds, then the old height
	Fill(t, 9, [](int, int) { return 3.f; });
	// Row 4 is four samples from the top and bottom edges, outside their three rings, so only the
	// left and right edges act on the samples read here. Column 7 is ring 1 from the right, hence
	// 3 * 1/3 = 1.
	f.SetConstEdgeHeight(0.f, 3);
	EXPECT_FLOAT_EQ(t.GetHeight(0, 4), 0.f);
	EXPECT_FLOAT_EQ(t.GetHeight(1, 4), 1.f);
	EXPECT_FLOAT_EQ(t.GetHeight(2, 4), 2.f);
	EXPECT_FLOAT_EQ(t.GetHeight(4, 4), 3.f);
	EXPECT_FLOAT_EQ(t.GetHeight(8, 4), 0.f);
	EXPECT_FLOAT_EQ(t.GetHeight(7, 4), 1.f);
}

TEST(TerrainFilters, MergeOperationsAndAZeroDivisor)
{
	CTerrainFilters f;
	TTerrain& d = *f.GetTerrainData();
	TTerrain a, b;
	Fill(a, 5, [](int c, int) { return static_cast<float>(c); });
	// The row offset gives both values the test needs: row 2 holds 1 for the table of operations,
	// and row 0 holds -1 for the zero divisor.
	Fill(b, 5, [](int, int r) { return static_cast<float>(r) - 1.f; });
	struct Case
	{
		CTerrainFilters::MergeOperation op;
		// Multiply and Divide work on heights raised by one: (3 + 1) * (1 + 1) = 8 and (3 + 1) /
		// (1 + 1) = 2. Add, Subtract, Min and Max use the heights as they are.
		float expected; // at (3, 2): a = 3, b = 1
	};
	for (const Case& c : { Case{ CTerrainFilters::Add, 4.f }, Case{ CTerrainFilters::Subtract, 2.f }, Case{ CTerrainFilters::Multiply, 8.f },
			 Case{ CTerrainFilters::Divide, 2.f }, Case{ CTerrainFilters::Min, 1.f }, Case{ CTerrainFilters::Max, 3.f } })
	{
		// None of the operations yields -7 at (3, 2), so a sample that was never written can't
		// pass for a result.
		Fill(d, 5, [](int, int) { return -7.f; });
		f.Merge(&a, &b, 1.f, 1.f, c.op);
		EXPECT_FLOAT_EQ(d.GetHeight(3, 2), c.expected) << c.op;
	}
	// row 0 of b is -1: b + 1 = 0 leaves the destination sample as it was
	Fill(d, 5, [](int, int) { return -7.f; });
	f.Merge(&a, &b, 1.f, 1.f, CTerrainFilters::Divide);
	EXPECT_FLOAT_EQ(d.GetHeight(3, 0), -7.f);
	// An operation value outside the six above must write nothing. The field still holds -7 at (3,
	// 0) from the step before; an Add, for example, would have put 3 - 1 = 2 there.
	f.Merge(&a, &b, 1.f, 1.f, static_cast<CTerrainFilters::MergeOperation>(6));
	EXPECT_FLOAT_EQ(d.GetHeight(3, 0), -7.f);
}

namespace
{
	/** A lattice loader that makes n x n tiles of height h(world x, world z), 64 units wide. */
	class GridLoader final : public TerrainLatticeLoader
	{
	public:
		// n is the number of samples along one side and must be at least 2, since the sample
		// spacing divides by n - 1.
		GridLoader(int n, std::function<float(float, float)> h) : m_n(n), m_h(std::move(h)) {}
		// The tile's y runs along world z. Positions outside 0..3 on either axis give a placed
		// tile without heights, so a neighbour lookup past the edge still gets an object.
		Terrain* LoadTerrainAt(Terrain*, int x, int y, bool) override
		{
			auto* tile = new Terrain(0, static_cast<float>(x) * 64.f, static_cast<float>(y) * 64.f);
			tile->SetLatticePosition(x, y);
			if (x < 0 || y < 0 || x > 3 || y > 3)
				return tile;
			std::vector<float> g(static_cast<size_t>(m_n * m_n));
			// The last column of a tile lies on the first column of the next one: with n = 17 the
			// spacing is 64 / 16 = 4, and column 16 of tile 0 is at 64, where tile 1 begins. Both
			// call h with the same position there, so borders start out equal.
			const float s = 64.f / static_cast<float>(m_n - 1);
			for (int r = 0; r < m_n; ++r)
				for (int c = 0; c < m_n; ++c)
					g[static_cast<size_t>(r * m_n + c)] = m_h(static_cast<float>(x) * 64.f + static_cast<float>(c) * s, static_cast<float>(y) * 64.f + static_cast<float>(r) * s);
			tile->SetAllElevations(g.data(), m_n, m_n, 64.f, 1.f);
			tile->CreateTerrainInfoData();
			return tile;
		}
		// Nothing is kept on disk: unloading does no work and the two save calls below simply
		// report success.
		void UnloadTerrain(int, int, Terrain*) override {}
		float GetTileWidth() override { return 64.f; }
		float GetTileHeight() override { return 64.f; }
		bool UpdateTileConfigFile(int, int, const std::string&) override { return true; }
		bool SaveWorldConfigFile() override { return true; }

	private:
		int m_n;
		std::function<float(float, float)> m_h;
	};

	/** the heights of the four tiles around (64, 64) */
	std::vector<float> Heights(TerrainLattice& lattice)
	{
		// The order is fixed, tiles row by row and then vertices by index, so two results can be
		// compared element by element when the lattices use the same tile resolution.
		std::vector<float> out;
		for (int y = 0; y < 2; ++y)
			for (int x = 0; x < 2; ++x)
			{
				Terrain* t = lattice.GetTerrain(x, y);
				for (int i = 0; i < t->GetNumberOfVertices(); ++i)
					out.push_back(t->GetVertexElevation(i));
			}
		return out;
	}
}

TEST(TerrainLatticeEditing, CornerVertexReachesAllFourTiles)
{
	GridLoader loader(17, [](float, float) { return 0.f; });
	TerrainLattice lattice(&loader, false);
	lattice.SetVertexElevation(64.f, 64.f, 7.f, true);
	// Each entry is tile x, tile y and the index of world point (64, 64) in that tile, row * 17 +
	// column. It is the last vertex of (0, 0), the first of (1, 1), row 16 column 0 of (1, 0) and
	// row 0 column 16 of (0, 1).
	const int corners[4][3] = { { 0, 0, 16 * 17 + 16 }, { 1, 0, 16 * 17 }, { 0, 1, 16 }, { 1, 1, 0 } };
	for (const auto& c : corners)
	{
		Terrain* t = lattice.GetTerrain(c[0], c[1]);
		EXPECT_FLOAT_EQ(t->GetVertexElevation(c[2]), 7.f) << c[0] << "," << c[1];
		EXPECT_TRUE(t->IsModified(Terrain::MODIFIED_HEIGHTMAP));
	}
	// Tile (2, 1) begins at x = 128 and does not contain the vertex, so it must stay unmarked.
	EXPECT_FALSE(lattice.GetTerrain(2, 1)->IsModified());
}

TEST(TerrainLatticeEditing, TerrainInfoOfASmallRadiusSetsOneVertex)
{
	GridLoader loader(17, [](float, float) { return 0.f; });
	TerrainLattice lattice(&loader, false);
	// Vertices are 4 units apart, so a radius of 1 around (20, 20) holds just column 5, row 5. The
	// mask covers the bits outside the value: 5 sits in the low eight bits, which 0xFFFFFF00
	// leaves out, and it reads back as 5.
	lattice.SetTerrainInfo(20.f, 20.f, 1.f, 5, 0xFFFFFF00u, 0);
	int set = 0;
	Terrain* t = lattice.GetTerrain(0, 0);
	for (int i = 0; i < t->GetNumberOfVertices(); ++i)
		set += t->GetVertexInfo(i, 0xFFFFFF00u, 0) != 0 ? 1 : 0;
	EXPECT_EQ(set, 1);
	EXPECT_EQ(lattice.GetTerrainInfo(20.f, 20.f, 0xFFFFFF00u, 0), 5u);
	float x = 21.9f, z = -0.1f;
	// Both arguments are changed in place to the nearest vertex: 21.9 / 4 = 5.475 goes to 5, so
	// 20, and -0.1 goes to 0 although it lies just outside tile row 0.
	EXPECT_TRUE(lattice.SnapPointToVertexGrid(x, z));
	EXPECT_FLOAT_EQ(x, 20.f);
	EXPECT_FLOAT_EQ(z, 0.f);
}

TEST(TerrainLatticeEditing, BrushesChangeOnlyTheTilesTheyCover)
{
	// Sine plus cosine never exceeds 2, so any height above 2 later in the test must come from a
	// brush.
	GridLoader loader(17, [](float x, float z) { return std::sin(x * 0.2f) + std::cos(z * 0.3f); });
	TerrainLattice lattice(&loader, false);
	// inside tile (0, 0): only that tile changes
	lattice.Flatten(32.f, 32.f, 8.f, CTerrainFilters::Level, 3.f, 1.f);
	EXPECT_NEAR(lattice.GetElevation(32.f, 32.f), 3.f, 1e-3f);
	EXPECT_TRUE(lattice.GetTerrain(0, 0)->IsModified());
	EXPECT_FALSE(lattice.GetTerrain(1, 0)->IsModified());
	EXPECT_FALSE(lattice.GetTerrain(0, 1)->IsModified());
	// The surface began at 2 or less, so the root block can report 3 only if its bounds were
	// rebuilt after the edit.
	EXPECT_FLOAT_EQ(lattice.GetTerrain(0, 0)->GetRootBlock()->GetMaxElevation() >= 3.f ? 1.f : 0.f, 1.f) << "geometry recalculated";
	// over the corner (64, 64): all four change and keep their shared border equal
	lattice.GaussianHill(64.f, 64.f, 16.f, 5.f, 0.2f, 0.f);
	for (int y = 0; y < 2; ++y)
		for (int x = 0; x < 2; ++x)
			EXPECT_TRUE(lattice.GetTerrain(x, y)->IsModified()) << x << "," << y;
	Terrain* a = lattice.GetTerrain(0, 0);
	Terrain* b = lattice.GetTerrain(1, 0);
	for (int r = 0; r < 17; ++r)
		EXPECT_FLOAT_EQ(a->GetVertexElevation(r * 17 + 16), b->GetVertexElevation(r * 17)) << r;
	EXPECT_GT(lattice.GetElevation(64.f, 64.f), 2.f);
}

TEST(TerrainLatticeEditing, HugeBrushesAreRefusedWithOneWarning)
{
	GridLoader loader(17, [](float, float) { return 1.f; });
	TerrainLattice lattice(&loader, false);
	// Marks the current end of the log, so that messages from earlier tests aren't counted.
	const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
	lattice.Flatten(32.f, 32.f, 1.0e6f, CTerrainFilters::Level, 3.f, 1.f);
	lattice.SetTerrainInfo(32.f, 32.f, 1.0e6f, 1, 0u, 0);
	lattice.SetTerrainInfo(32.f, 32.f, INFINITY, 1, 0u, 0);
	const std::string log = KelmTerrainTest::LogSince(pos);
	size_t warnings = 0;
	// Each search resumes one character after the last hit. Three refused calls, the infinite
	// radius included, must give exactly three warnings.
	for (size_t at = log.find("warning: terrain brush"); at != std::string::npos; at = log.find("warning: terrain brush", at + 1))
		++warnings;
	EXPECT_EQ(warnings, 3u) << log;
	EXPECT_FLOAT_EQ(lattice.GetElevation(32.f, 32.f), 1.f);
	EXPECT_FALSE(lattice.GetTerrain(0, 0)->IsModified());
	EXPECT_EQ(lattice.GetTerrainInfo(32.f, 32.f, 0u, 0), 0u);
}

TEST(TerrainLatticeEditing, AddHeightFieldIsMergeWithAddAndUnitWeights)
{
	const std::string file = (std::filesystem::temp_directory_path() / "kelm_add_height_field.raw").string();
	{
		std::vector<float> h(9 * 9);
		for (int i = 0; i < 81; ++i)
			h[static_cast<size_t>(i)] = static_cast<float>(i % 9) * 0.5f;
		// The file is 81 bare floats, 324 bytes, with no header. The stream is a temporary that
		// closes at the end of the statement, so the data is on file before a lattice reads it.
		std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size() * 4));
	}
	// Both lattices start from the same slope, so a difference in the end can only come from the
	// two calls.
	GridLoader loaderA(17, [](float x, float) { return x * 0.01f; });
	GridLoader loaderB(17, [](float x, float) { return x * 0.01f; });
	TerrainLattice a(&loaderA, false), b(&loaderB, false);
	a.AddHeightField(62.f, 62.f, file.c_str(), 2);
	b.MergeHeightField(62.f, 62.f, file.c_str(), CTerrainFilters::Add, 1.f, 1.f, 2);
	// The comparison is exact, without tolerance: both calls must reach the same floats, not just
	// close ones.
	EXPECT_EQ(Heights(a), Heights(b));
	EXPECT_TRUE(a.GetTerrain(1, 1)->IsModified());
	// Taken after the first merge, so the failed load below has to keep that result and not merely
	// the starting slope.
	const std::vector<float> before = Heights(b);
	b.MergeHeightField(62.f, 62.f, "no/such/file.raw", CTerrainFilters::Add, 1.f, 1.f, 2);
	EXPECT_EQ(Heights(b), before);
	std::filesystem::remove(file);
}
