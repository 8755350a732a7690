// Height queries and ray picking of one terrain tile, and height queries through a 3 x 3
// lattice of tiles, against hand-written references: the same triangle plane read straight
// from a float grid, and a ray tested against every triangle of the tile.
#include "bench/RatioReporter.h"
#include "terrain/DynamicTerrainLoader.h"
#include "terrain/TerrainLattice.h"
#include "terrain/tile/Terrain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
	struct BenchTile
	{
		int n;
		float size;
		std::vector<float> heights;
		std::unique_ptr<KelmTerrain::Terrain> tile;

		// Heights are stored row by row, with c along x and r along y. The tile is filled from the
		// same array that GridElevation reads, so both answer from the same surface.
		BenchTile(int side, float tileSize) : n(side), size(tileSize), heights(static_cast<size_t>(side) * static_cast<size_t>(side))
		{
			for (int r = 0; r < n; ++r)
				for (int c = 0; c < n; ++c)
					heights[static_cast<size_t>(r * n + c)] = std::trunc((20.f * std::sin(c * 0.07f) * std::cos(r * 0.05f) + 30.f) * 100.f) / 100.f;
			tile = std::make_unique<KelmTerrain::Terrain>();
			tile->SetAllElevations(heights.data(), n, n, size, 1.f);
		}

		/** The B-C split of the grid cell under (x, y), as a plane through three points. Kept
		* out of line, as the tile's query is a call into the terrain library. */
		__attribute__((noinline)) float GridElevation(float x, float y) const
		{
			// n points make n - 1 cells: the small tile has 128 cells of about 4.17 units a side.
			const float s = size / static_cast<float>(n - 1);
			// A point on the far edge would give cell 128, whose right-hand points do not exist;
			// the clamp puts it in cell 127. Coordinates must not be negative.
			const int c = std::min(static_cast<int>(x / s), n - 2), r = std::min(static_cast<int>(y / s), n - 2);
			const float fx = x - c * s, fy = y - r * s;
			const float a = heights[static_cast<size_t>(r * n + c)], b = heights[static_cast<size_t>(r * n + c + 1)];
			const float cc = heights[static_cast<size_t>((r + 1) * n + c)], d = heights[static_cast<size_t>((r + 1) * n + c + 1)];
			// The diagonal from b to cc is the line fx + fy = s. With a 10, b 14, cc 12, d 20 and
			// s 4, the point (1, 1) lies on the near side and gives 10 + 1 + 0.5 = 11.5.
			if (fx + fy <= s)
				return a + (b - a) * fx / s + (cc - a) * fy / s;
			// The far triangle is measured back from d: with the same numbers, (3, 3) gives 20 - 2
			// - 1.5 = 16.5. On the diagonal both formulas agree, so the surface has no step.
			return d + (cc - d) * (s - fx) / s + (b - d) * (s - fy) / s;
		}
	};

	const BenchTile& SmallTile()
	{
		static const BenchTile tile(129, 533.333f);
		return tile;
	}

	// 513 points a side give 512 x 512 cells, or 524288 triangles, enough to set a ray search
	// apart from a full scan.
	const BenchTile& LargeTile()
	{
		static const BenchTile tile(513, 533.333f);
		return tile;
	}

	// The fixed seed makes the points depend on size alone, so the two benchmarks of a pair query
	// identical places.
	std::vector<std::pair<float, float>> BenchPoints(float size)
	{
		std::mt19937 rng(7);
		std::uniform_real_distribution<float> u(0.f, size);
		std::vector<std::pair<float, float>> points(4096);
		for (auto& p : points)
			p = { u(rng), u(rng) };
		return points;
	}

	void BM_TileGetElevation(benchmark::State& state)
	{
		const BenchTile& t = SmallTile();
		const auto points = BenchPoints(t.size);
		for (auto _ : state)
		{
			float sum = 0.f;
			for (const auto& p : points)
				sum += t.tile->GetElevation(p.first, p.second);
			// Using the sum keeps the compiler from dropping the queries as dead work.
			benchmark::DoNotOptimize(sum);
		}
	}

	void BM_GridPlane(benchmark::State& state)
	{
		const BenchTile& t = SmallTile();
		const auto points = BenchPoints(t.size);
		for (auto _ : state)
		{
			float sum = 0.f;
			for (const auto& p : points)
				sum += t.GridElevation(p.first, p.second);
			benchmark::DoNotOptimize(sum);
		}
	}

	/** the 3 x 3 tiles around the origin tile, each the small tile's grid */
	struct BenchLattice
	{
		// Declared before the lattice, which is given its address, so it is destroyed after it.
		KelmTerrain::CDynamicTerrainLoader loader{ nullptr };
		std::unique_ptr<KelmTerrain::TerrainLattice> lattice;

		BenchLattice()
		{
			const BenchTile& t = SmallTile();
			lattice = std::make_unique<KelmTerrain::TerrainLattice>(&loader, false);
			// The size is set before the first tile is created, and equals the size passed with
			// the heights below.
			lattice->SetTileSize(t.size);
			for (int x = 0; x < 3; ++x)
				for (int y = 0; y < 3; ++y)
					lattice->CreateTerrainTile(x, y)->SetAllElevations(t.heights.data(), t.n, t.n, t.size, 1.f);
		}
	};

	BenchLattice& Lattice3x3()
	{
		static BenchLattice lattice;
		return lattice;
	}

	void BM_LatticeGetElevation(benchmark::State& state)
	{
		KelmTerrain::TerrainLattice& lattice = *Lattice3x3().lattice;
		const auto points = BenchPoints(3.f * SmallTile().size);
		for (auto _ : state)
		{
			float sum = 0.f;
			for (const auto& p : points)
				sum += lattice.GetElevation(p.first, p.second);
			benchmark::DoNotOptimize(sum);
		}
	}

	/** the same plane found by hand: the tile under the point, then its grid cell */
	void BM_LatticeGridPlane(benchmark::State& state)
	{
		const BenchTile& t = SmallTile();
		const auto points = BenchPoints(3.f * t.size);
		for (auto _ : state)
		{
			float sum = 0.f;
			for (const auto& p : points)
			{
				// With tiles 533.333 wide, x = 1200 falls in tile 2 at local x 133.33. The tiles
				// all hold the same grid, so the index is needed only to shift the point.
				const float tx = std::floor(p.first / t.size), ty = std::floor(p.second / t.size);
				sum += t.GridElevation(p.first - tx * t.size, p.second - ty * t.size);
			}
			benchmark::DoNotOptimize(sum);
		}
	}

	/** rays from above towards random ground points */
	struct BenchRay
	{
		float ox, oy, oz, dx, dy, dz;
	};

	std::vector<BenchRay> BenchRays(float size)
	{
		std::vector<BenchRay> rays;
		for (const auto& p : BenchPoints(size))
		{
			const float dx = 0.3f, dy = -0.2f, dz = -1.f;
			// The origin lies 80 steps back from the point on the plane z = 0. It starts at z 80,
			// above the highest ground of 50, and meets heights of 10 to 50 after 70 to 30 steps.
			rays.push_back({ p.first - dx * 80.f, p.second - dy * 80.f, 80.f, dx, dy, dz });
			// Sixteen rays are enough: against every triangle of the large tile they already cost
			// about 8.4 million tests per iteration.
			if (rays.size() == 16)
				break;
		}
		return rays;
	}

	void BM_TileIntersectRay(benchmark::State& state)
	{
		const BenchTile& t = LargeTile();
		const auto rays = BenchRays(t.size);
		for (auto _ : state)
		{
			float sum = 0.f;
			for (const BenchRay& r : rays)
			{
				float hx = 0.f, hy = 0.f, hz = 0.f;
				// 1.0e6 is the same limit that BM_EveryTriangle starts its best distance from.
				sum += t.tile->IntersectRay(r.ox, r.oy, r.oz, r.dx, r.dy, r.dz, hx, hy, hz, 1.0e6f);
			}
			benchmark::DoNotOptimize(sum);
		}
	}

	/** Moller-Trumbore against every triangle of the grid */
	void BM_EveryTriangle(benchmark::State& state)
	{
		const BenchTile& t = LargeTile();
		const auto rays = BenchRays(t.size);
		// Read as packed x, y, z triples in the row order of the grid, so vertex i starts at v[3 *
		// i].
		const float* v = t.tile->GetVertices();
		const int n = t.n;
		// Returns the nearer of best and this triangle's hit, and hands best back unchanged on a
		// miss, so calls can be chained over the grid.
		auto hit = [v](const BenchRay& r, int a, int b, int c, float best) {
			const float e1x = v[3 * b] - v[3 * a], e1y = v[3 * b + 1] - v[3 * a + 1], e1z = v[3 * b + 2] - v[3 * a + 2];
			const float e2x = v[3 * c] - v[3 * a], e2y = v[3 * c + 1] - v[3 * a + 1], e2z = v[3 * c + 2] - v[3 * a + 2];
			const float px = r.dy * e2z - r.dz * e2y, py = r.dz * e2x - r.dx * e2z, pz = r.dx * e2y - r.dy * e2x;
			const float det = e1x * px + e1y * py + e1z * pz;
			// A determinant near zero means the ray runs parallel to the triangle, and dividing by
			// it would blow up. Only the magnitude is tested, so both faces count as hits.
			if (std::fabs(det) < 1e-12f)
				return best;
			const float inv = 1.f / det;
			const float tx = r.ox - v[3 * a], ty = r.oy - v[3 * a + 1], tz = r.oz - v[3 * a + 2];
			const float u = (tx * px + ty * py + tz * pz) * inv;
			if (u < 0.f || u > 1.f)
				return best;
			const float qx = ty * e1z - tz * e1y, qy = tz * e1x - tx * e1z, qz = tx * e1y - ty * e1x;
			const float w = (r.dx * qx + r.dy * qy + r.dz * qz) * inv;
			// u and w are the weights of corners b and c; a sum above 1 puts the point beyond the
			// edge between them.
			if (w < 0.f || u + w > 1.f)
				return best;
			const float d = (e2x * qx + e2y * qy + e2z * qz) * inv;
			// A negative d lies behind the origin. The ray direction is not of unit length, so d
			// counts multiples of it.
			return d >= 0.f && d < best ? d : best;
		};
		for (auto _ : state)
		{
			float sum = 0.f;
			for (const BenchRay& r : rays)
			{
				float best = 1.0e6f;
				for (int row = 0; row < n - 1; ++row)
				{
					for (int col = 0; col < n - 1; ++col)
					{
						const int a = row * n + col;
						// The two triangles share the edge from a + 1 to a + n, the same diagonal
						// that GridElevation splits on.
						best = hit(r, a, a + n, a + 1, best);
						best = hit(r, a + 1, a + n, a + n + 1, best);
					}
				}
				sum += best;
			}
			benchmark::DoNotOptimize(sum);
		}
	}
}

BENCHMARK(BM_TileGetElevation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridPlane)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatticeGetElevation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatticeGridPlane)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileIntersectRay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EveryTriangle)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// Each library query comes first and its reference second; both sides of a pair work on the
	// same tile data and the same points or rays.
	reporter.printRatio("BM_TileGetElevation", "BM_GridPlane", 1.5);
	reporter.printRatio("BM_LatticeGetElevation", "BM_LatticeGridPlane", 3.0);
	reporter.printRatio("BM_TileIntersectRay", "BM_EveryTriangle", 0.05);
	benchmark::Shutdown();
	return 0;
}
