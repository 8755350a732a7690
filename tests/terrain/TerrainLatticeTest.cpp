/*
 * Checks how lattice positions map to tile ids, and how the lattice loads, evicts, saves and
 * paints its tiles. The id tests call static functions and need no lattice. In the cache tests the
 * loader is declared before the lattice, which uses it and is destroyed first. Camera moves load
 * the tiles around the camera and evict old ones; edits set modified bits, which a successful save
 * clears. Tests that use a world folder on disk reset the world name held by a singleton before
 * they delete the folder.
 */
#include "terrain/TerrainLattice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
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
			// 99 appears nowhere in the table, so an output that was left unwritten shows up.
			int x = 99, y = 99;
			ASSERT_TRUE(TerrainLattice::GetXYFromTileID(c.id, &x, &y));
			EXPECT_EQ(x, c.x);
			EXPECT_EQ(y, c.y);
		}
		int x = 7, y = 8;
		// A negative id is refused and both outputs keep the values they had.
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
				// insert reports false for an id already in the set, so two of the 81 * 81
				// positions sharing an id would fail here.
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
		// The limit is on |x| + |y|, which may be at most 22999: 11499 + 11500 is accepted, 11500
		// + 11500 = 23000 is not. The last entry is the smallest int, written as a subtraction
		// because 2147483648 doesn't fit an int; its absolute value doesn't fit one either.
		const Case cases[] = {
			{ 22999, 0, true }, { -22999, 0, true }, { 0, -22999, true }, { 11499, -11500, true },
			{ 23000, 0, false }, { -23000, 0, false }, { 11500, 11500, false }, { 2147483647, 0, false }, { -2147483647 - 1, 5, false },
		};
		for (const Case& c : cases)
		{
			const int id = TerrainLattice::GetTileIDFromXY(c.x, c.y);
			EXPECT_EQ(id >= 0, c.onLattice) << c.x << "," << c.y;
			// Positions off the lattice get a negative id, which has nothing to decode.
			if (id < 0)
				continue;
			int x = 0, y = 0;
			ASSERT_TRUE(TerrainLattice::GetXYFromTileID(id, &x, &y));
			EXPECT_EQ(x, c.x);
			EXPECT_EQ(y, c.y);
		}
	}
}

#include "scene/graph/ObjectEvents.h"
#include "terrain/DynamicTerrainLoader.h"
#include "terrain/tile/Terrain.h"
#include "tests/terrain/TerrainTestLog.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace
{
	using KelmTerrain::CDynamicTerrainLoader;
	using KelmTerrain::Terrain;

	TEST(TerrainLatticeCache, CameraWalkFillsThenEvictsOnePerCall)
	{
		CDynamicTerrainLoader loader(nullptr);
		TerrainLattice lattice(&loader, false);
		const float w = loader.GetTileWidth();
		// nothing is old enough to go before the seventh call; from then on one tile goes per call
		const int expected[] = { 9, 12, 15, 18, 21, 24, 26, 28, 30 };
		// The camera stands in the middle of column step and needs the 3 x 3 tiles around it, so
		// each step adds one column of three: 9, 12, up to 24. From the seventh call on one tile
		// leaves as well: 24 + 3 - 1 = 26.
		for (int step = 0; step < 9; ++step)
		{
			lattice.SetCameraPosition((static_cast<float>(step) + 0.5f) * w, 0.5f * w, 0.f);
			EXPECT_EQ(lattice.GetCachedTileCount(), expected[step]) << step;
		}
		// standing still, one tile goes per call until the maximum is reached
		for (int call = 0; call < 12; ++call)
		{
			lattice.SetCameraPosition(8.5f * w, 0.5f * w, 0.f);
			EXPECT_EQ(lattice.GetCachedTileCount(), 29 - call) << call;
		}
		// The twelve calls above brought the count from 30 to 18. One more call must not go below
		// that, and the nine tiles around the camera must be among those left.
		lattice.SetCameraPosition(8.5f * w, 0.5f * w, 0.f);
		EXPECT_EQ(lattice.GetCachedTileCount(), 18);
		for (int dx = -1; dx <= 1; ++dx)
			for (int dy = -1; dy <= 1; ++dy)
				EXPECT_TRUE(lattice.IsCached(8 + dx, dy)) << dx << "," << dy;
	}

	TEST(TerrainLatticeCache, AModifiedTileIsSavedBeforeItIsEvictedAndStaysWhileItCannotBe)
	{
		// The process id keeps parallel runs apart. The inner folder w has the same name as the
		// world file, and the cleanup removes its parent with everything in it.
		const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kelm_lattice_evict_" + std::to_string(::getpid())) / "w";
		std::filesystem::create_directories(dir);
		std::ofstream((dir / "w.worldconfig.txt").string()) << "type = lattice\nTileSize = 64\n";
		CDynamicTerrainLoader loader((dir / "w.worldconfig.txt").string().c_str());
		TerrainLattice lattice(&loader, false);
		// Nine heights make a tile of 3 x 3 samples, so the point (32, 32) set to 7 further down
		// is the centre vertex of a 64 unit tile.
		const std::vector<float> heights(9, 2.f);
		for (int x : { 0, 1 })
		{
			Terrain* tile = lattice.CreateTerrainTile(x, 0);
			tile->SetAllElevations(heights.data(), 3, 3, 64.f, 1.f);
			tile->SetModified(true, Terrain::MODIFIED_HEIGHTMAP);
		}
		// tile (1, 0) cannot be written: a folder stands where its height map goes
		lattice.GetTerrain(1, 0)->SetVertexElevation(32.f, 32.f, 7.f);
		// Opening a path for writing fails when a directory has that name, so saving this one tile
		// fails while its neighbour's save works.
		std::filesystem::create_directories(dir / "elev" / "w_1_0.raw");

		// the camera walks away along x and stays: the cache fills and is cut back to its size
		auto walkAway = [&lattice]() {
			// Column 3 needs columns 2 to 4, so the walk never touches tiles 0 and 1 and they grow
			// old. The camera reaches column 20 after 18 calls; the other 39 calls stand still
			// there, which gives the one-per-call eviction time to cut the cache down.
			for (int step = 3; step < 60; ++step)
				lattice.SetCameraPosition(64.f * static_cast<float>(std::min(step, 20)) + 32.f, 32.f, 0.f);
		};
		const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
		walkAway();
		// the saved tile left the cache; the one whose save failed stays, warned about once
		EXPECT_FALSE(lattice.IsCached(0, 0));
		// Cached state is asked before any height query on the tile, because such a query loads a
		// missing tile and would hide an eviction.
		EXPECT_TRUE(lattice.IsCached(1, 0));
		EXPECT_TRUE(lattice.GetTerrain(1, 0)->IsModified());
		EXPECT_EQ(lattice.GetCachedTileCount(), lattice.GetMaxTileCacheSize());
		const std::string log = KelmTerrainTest::LogSince(pos);
		const std::string warning = "warning: terrain tile (1, 0) could not be saved; it stays loaded with its changes";
		ASSERT_NE(log.find(warning), std::string::npos) << log;
		// A second search from just past the first hit must find nothing, although the tile
		// remains a candidate through many calls.
		EXPECT_EQ(log.find(warning, log.find(warning) + 1), std::string::npos) << log;
		EXPECT_TRUE(std::filesystem::exists(dir / "elev" / "w_0_0.raw"));
		ASSERT_NE(loader.GetTileEntry(0, 0), nullptr);

		// the evicted tile comes back from its files with its heights
		EXPECT_FLOAT_EQ(lattice.GetElevation(32.f, 32.f), 2.f);
		// Loading heights from file must not count as a change, or the tile would be saved again
		// at its next eviction.
		EXPECT_FALSE(lattice.GetTerrain(0, 0)->IsModified());
		// once it can be written an explicit save lets the kept tile go too
		std::filesystem::remove_all(dir / "elev" / "w_1_0.raw");
		EXPECT_TRUE(lattice.SaveTerrain(false, false));
		walkAway();
		EXPECT_FALSE(lattice.IsCached(1, 0));
		// World x = 96 is 64 + 32, the centre vertex of tile (1, 0). The tile has just left the
		// cache, so the 7 comes from the file the explicit save wrote.
		EXPECT_FLOAT_EQ(lattice.GetElevation(96.f, 32.f), 7.f);
		// The world name lives in a singleton that outlasts the test, so it is set back before the
		// folder goes away.
		KelmEngine::CWorldInfo::GetSingleton().ResetWorldName("_emptyworld/_emptyworld.worldconfig.txt");
		std::filesystem::remove_all(dir.parent_path());
	}

	TEST(TerrainLatticeCache, FarPointsHaveNoTileAndLoadNothing)
	{
		CDynamicTerrainLoader loader(nullptr);
		TerrainLattice lattice(&loader, false);
		// Values too large for a column, not a number, infinite, and a finite one in column 23000,
		// one past the last valid position. A query gives height 0 and no hole, and neither it nor
		// the camera may load a tile.
		for (float x : { 1.0e30f, -1.0e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 23000.f * 533.34f })
		{
			EXPECT_FLOAT_EQ(lattice.GetElevation(x, 0.f), 0.f) << x;
			EXPECT_FALSE(lattice.IsHole(0.f, x)) << x;
			lattice.SetCameraPosition(x, x, 0.f);
		}
		EXPECT_EQ(lattice.GetCachedTileCount(), 0);

		// the camera's column divides whole numbers, a point query divides floats
		lattice.SetTileSize(533.3333f);
		// In whole numbers 533 / 533 = 1, so the camera is in column 1; as floats 533.2 / 533.3333
		// is just under 1, so the height query falls in column 0.
		lattice.SetCameraPosition(533.2f, 1.f, 0.f);
		EXPECT_TRUE(lattice.IsCached(2, 0)); // camera column 1 and its east neighbour
		lattice.GetElevation(533.2f, 1.f);
		EXPECT_TRUE(lattice.IsCached(0, 0));
		lattice.SetTileSize(0.5f); // a tile narrower than one unit gives the camera no column
		// Cut to a whole number, 0.5 becomes 0, and an integer division by it would be undefined.
		// The call only has to return.
		lattice.SetCameraPosition(10.f, 10.f, 0.f);
	}

	TEST(TerrainLatticeCache, SavingClearsBitsOnlyAfterTheFilesAreWritten)
	{
		const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kelm_lattice_save_" + std::to_string(::getpid())) / "w";
		std::filesystem::create_directories(dir);
		std::ofstream((dir / "w.worldconfig.txt").string()) << "type = lattice\nTileSize = 64\n";
		CDynamicTerrainLoader loader((dir / "w.worldconfig.txt").string().c_str());
		TerrainLattice lattice(&loader, false);
		Terrain* tile = lattice.CreateTerrainTile(0, 0);
		const std::vector<float> heights(9, 2.f);
		tile->SetAllElevations(heights.data(), 3, 3, 64.f, 1.f);
		tile->SetModified(true, Terrain::MODIFIED_HEIGHTMAP);
		Terrain* empty = lattice.CreateTerrainTile(1, 0);
		// This tile has no heights, yet its bits must be cleared by the save as well.
		empty->SetModified(true);

		ASSERT_TRUE(lattice.SaveTerrain(false, false));
		EXPECT_FALSE(tile->IsModified());
		EXPECT_FALSE(empty->IsModified());
		EXPECT_TRUE(std::filesystem::exists(dir / "elev" / "w_0_0.raw"));
		EXPECT_TRUE(std::filesystem::exists(dir / "config" / "w_0_0.config.txt"));
		ASSERT_NE(loader.GetTileEntry(0, 0), nullptr);
		EXPECT_NE(std::ifstream((dir / "w.worldconfig.txt").string()).peek(), EOF);

		// the height map folder became a file: the save fails, says so and keeps the bits
		std::filesystem::remove_all(dir / "elev");
		// With a plain file named elev, no path below it can be created, so the height map can't
		// be written.
		std::ofstream((dir / "elev").string()) << "plain";
		// The first save cleared the bit; without setting it again there would be no change to
		// write and no failure to see.
		tile->SetModified(true, Terrain::MODIFIED_HEIGHTMAP);
		const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
		EXPECT_FALSE(lattice.SaveTerrain(false, false));
		EXPECT_NE(KelmTerrainTest::LogSince(pos).find("error:"), std::string::npos);
		EXPECT_TRUE(tile->IsModified(Terrain::MODIFIED_HEIGHTMAP));
		KelmEngine::CWorldInfo::GetSingleton().ResetWorldName("_emptyworld/_emptyworld.worldconfig.txt");
		std::filesystem::remove_all(dir.parent_path());
	}
}

namespace
{
	TEST(TerrainLatticeCache, BrushAcrossACornerPaintsEachTileOnce)
	{
		CDynamicTerrainLoader loader(nullptr);
		TerrainLattice lattice(&loader, false);
		// The tile size is set before tiles are created, so that the 64 unit height fields match
		// the lattice spacing.
		lattice.SetTileSize(64.f);
		const std::vector<float> flat(9, 0.f);
		for (int x = 0; x <= 1; ++x)
		{
			for (int y = 0; y <= 1; ++y)
			{
				Terrain* tile = lattice.CreateTerrainTile(x, y);
				tile->SetAllElevations(flat.data(), 3, 3, 64.f, 1.f);
				tile->AllocateTextureCells(2, 2);
			}
		}
		// A radius of 4 around (10, 10) reaches from 6 to 14 on both axes, well inside the tile;
		// around (64, 64) it reaches from 60 to 68 and so touches all four tiles.
		lattice.Paint(nullptr, 4.f, 1.f, 1.f, false, 10.f, 10.f); // inside tile (0, 0)
		EXPECT_TRUE(lattice.GetTerrain(0, 0)->IsModified(Terrain::MODIFIED_TEXTURE));
		EXPECT_FALSE(lattice.GetTerrain(1, 1)->IsModified());
		lattice.Paint(nullptr, 4.f, 1.f, 1.f, false, 64.f, 64.f); // across the corner
		for (int x = 0; x <= 1; ++x)
			for (int y = 0; y <= 1; ++y)
				EXPECT_TRUE(lattice.GetTerrain(x, y)->IsModified(Terrain::MODIFIED_TEXTURE)) << x << "," << y;
		// Still the four tiles created above: painting loaded no further neighbours.
		EXPECT_EQ(lattice.GetCachedTileCount(), 4);
	}
}
