/*
 * Writes small world configurations to a temporary folder, reads them through the loader and
 * compares the tile table, the shared settings and the log with what is expected. Saved tables are
 * read back to show that the written runs stand for the same positions. The two line scanners are
 * then compared with regular expressions over a large set of short lines, and the last test loads
 * terrain tiles through their entries. The texture mask width lives in a singleton that reading
 * and saving both use, so tests set it explicitly where it matters and the fixture restores it.
 */
#include "terrain/DynamicTerrainLoader.h"

#include "app/TerrainSettings.h"
#include "terrain/TerrainLattice.h"
#include "util/Logger.h"

#include "tests/terrain/TerrainTestLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using KelmEngine::CLogger;
using KelmTerrain::CDynamicTerrainLoader;
using KelmTerrain::Settings;
using KelmTerrain::TerrainLattice;

namespace
{
	using PositionNames = std::map<std::pair<int, int>, std::string>;

	// Turns tile IDs back into positions, so expected tables can be written as x and y and compare
	// equal whatever the order of the loader's own table.
	PositionNames NamesOf(const CDynamicTerrainLoader& loader)
	{
		PositionNames names;
		for (const auto& [id, entry] : loader.GetTileTable())
		{
			int x = 0, y = 0;
			TerrainLattice::GetXYFromTileID(id, &x, &y);
			names[{ x, y }] = entry.file;
		}
		return names;
	}

	class DynamicTerrainLoaderTest : public ::testing::Test
	{
	protected:
		void SetUp() override { std::filesystem::create_directories(m_dir); }
		void TearDown() override
		{
			std::filesystem::remove_all(m_dir);
			// Reading a lattice file changes this process-wide setting, so it is put back for the
			// tests that follow.
			Settings::GetInstance().SetTextureMaskWidth(128);
		}

		std::string Write(const std::string& text, const char* name = "w.worldconfig.txt") const
		{
			const std::string path = (m_dir / name).string();
			// The temporary stream closes at the end of the statement, so the whole text is on
			// disk before a loader opens the file.
			std::ofstream(path, std::ios::binary) << text;
			return path;
		}

		/** the log written while reading the text as a world configuration */
		std::string LogOfReading(const std::string& text, std::unique_ptr<CDynamicTerrainLoader>& loader) const
		{
			const std::string path = Write(text);
			// Taken before the loader is built, so the text returned holds only what was logged
			// from here on.
			const int pos = CLogger::GetSingleton().GetPos();
			loader = std::make_unique<CDynamicTerrainLoader>(path.c_str());
			return KelmTerrainTest::LogSince(pos);
		}

		// The process ID keeps test programs that run at the same time out of each other's folder.
		std::filesystem::path m_dir = std::filesystem::temp_directory_path() / ("kelm_worldconfig_" + std::to_string(::getpid()));
	};

	TEST_F(DynamicTerrainLoaderTest, TileLines)
	{
		struct Case
		{
			const char* what;
			std::string lines;
			PositionNames names;
		};
		// In [-3--2] the middle dash separates and the others are signs: -3 to -2. The position
		// ends at the last closing bracket followed by '=', so "(1,2) = x(y) = z" yields "1,2) =
		// x(y", which is no position. Coordinates must stay below 23000, which leaves 22998 and
		// 22999 of the rectangle up to 23001. Blanks before a name are dropped, blanks after it
		// kept.
		const Case cases[] = {
			{ "rectangle", "([0-2],[0-1]) = a.txt\n",
				{ { { 0, 0 }, "a.txt" }, { { 0, 1 }, "a.txt" }, { { 1, 0 }, "a.txt" }, { { 1, 1 }, "a.txt" }, { { 2, 0 }, "a.txt" }, { { 2, 1 }, "a.txt" } } },
			{ "later line wins", "(3,4) = b.txt\n(3,4) = c.txt\n", { { { 3, 4 }, "c.txt" } } },
			{ "reversed rectangle", "([2-1],[0-0]) = a.txt\n", {} },
			{ "negative positions", "(-1,0) = a.txt\n([-3--2],[-1-0]) = b.txt\n",
				{ { { -1, 0 }, "a.txt" }, { { -3, -1 }, "b.txt" }, { { -3, 0 }, "b.txt" }, { { -2, -1 }, "b.txt" }, { { -2, 0 }, "b.txt" } } },
			{ "spaces, comments and CR line ends", "  -- comment\r\r(1 , 2)=\t name with spaces  \r", { { { 1, 2 }, "name with spaces  " } } },
			{ "malformed lines", "(1,2,3) = a\n(x,1) = a\n1,2 = a\n([1-2],3) = a\n()= a\n", {} },
			{ "last closing bracket before '='", "((1,2)) = a\n(1,2) = x(y) = z\n", {} },
			{ "far positions are skipped", "([22998-23001],[0-0]) = a\n(99999999999999999999,0) = b\n", { { { 22998, 0 }, "a" }, { { 22999, 0 }, "a" } } },
		};
		for (const Case& c : cases)
		{
			std::unique_ptr<CDynamicTerrainLoader> loader;
			LogOfReading("type = lattice\n" + c.lines, loader);
			EXPECT_EQ(NamesOf(*loader), c.names) << c.what;
		}
	}

	TEST_F(DynamicTerrainLoaderTest, AttributesTileSizeAndMaskWidth)
	{
		struct Case
		{
			std::string text;
			float tileSize;
			int maskWidth;
			const char* log;
			size_t tiles;
		};
		// A lattice file without a mask width sets 128, even though 64 was set before. A refused
		// width, 300 or 0, leaves the 64 in place. Any type other than the exact word lattice
		// leaves the table empty and the settings alone.
		const Case cases[] = {
			{ "type = lattice\n(0,0) = a\n", 533.333f, 128, "", 1 },
			{ "type = lattice\nTileSize = 1000\nTextureMaskWidth = 256\n(0,0) = a\n", 1000.f, 256, "", 1 },
			{ "type = lattice\nTextureMaskWidth = 300\n", 533.333f, 64, "warning: texture mask width 300", 0 },
			{ "type = lattice\nTextureMaskWidth = 0\n", 533.333f, 64, "warning: texture mask width 0", 0 },
			{ "type = grid\n(0,0) = a\n", 533.333f, 64, "", 0 },
			{ "type = Lattice\n(0,0) = a\n", 533.333f, 64, "", 0 },
		};
		for (const Case& c : cases)
		{
			// Differs from the 128 a lattice file brings by default, so the table can tell a value
			// that was set from one left alone.
			Settings::GetInstance().SetTextureMaskWidth(64);
			std::unique_ptr<CDynamicTerrainLoader> loader;
			const std::string log = LogOfReading(c.text, loader);
			EXPECT_FLOAT_EQ(loader->GetTileWidth(), c.tileSize) << c.text;
			EXPECT_FLOAT_EQ(loader->GetTileHeight(), c.tileSize) << c.text;
			EXPECT_EQ(Settings::GetInstance().GetTextureMaskWidth(), c.maskWidth) << c.text;
			EXPECT_NE(log.find(c.log), std::string::npos) << c.text;
			EXPECT_EQ(loader->GetTileTable().size(), c.tiles) << c.text;
		}
		// A file that does not exist gives a loader with an empty table and an empty file name.
		CDynamicTerrainLoader missing((m_dir / "none.worldconfig.txt").string().c_str());
		EXPECT_TRUE(missing.GetTileTable().empty());
		EXPECT_TRUE(missing.GetWorldConfigFile().empty());
	}

	TEST_F(DynamicTerrainLoaderTest, HostileFilesStayBounded)
	{
		struct Case
		{
			const char* what;
			std::string text;
			const char* log;
			size_t tiles;
		};
		// The table holds at most 65536 entries, 256 * 256. A rectangle that would exceed this is
		// dropped whole with a warning, after it has been clipped to the lattice: -22999 to 22999
		// makes 45999 positions, which fit. In the long-line case "(5,5) = b" is the tail of one
		// line; reading in fixed pieces could mistake it for a line of its own.
		const Case cases[] = {
			{ "huge rectangle", "type = lattice\n([0-3000000],[100-3000000]) = a.txt\n", "warning: world configuration", 0 },
			{ "long lines read whole", "type = lattice\n(0,0) = " + std::string(1 << 20, 'n') + "\n(1,1) = " + std::string(1 << 20, 'm') + "(5,5) = b\n", "", 1 },
			{ "a full table", "type = lattice\n([0-255],[0-255]) = a\n", "", 65536 },
			{ "a line past the full table", "type = lattice\n([0-255],[0-255]) = a\n(300,0) = b\n([0-1],[0-0]) = c\n", "warning: world configuration", 65536 },
			{ "a line across the lattice", "type = lattice\n([-3000000-3000000],[0-0]) = a\n", "", 45999 },
		};
		for (const Case& c : cases)
		{
			std::unique_ptr<CDynamicTerrainLoader> loader;
			const std::string log = LogOfReading(c.text, loader);
			EXPECT_EQ(loader->GetTileTable().size(), c.tiles) << c.what;
			EXPECT_NE(log.find(c.log), std::string::npos) << c.what;
		}
		std::unique_ptr<CDynamicTerrainLoader> loader;
		LogOfReading("type = lattice\n(0,0) = " + std::string(1 << 20, 'n') + "\n(1,1) = " + std::string(1 << 20, 'm') + "(5,5) = b\n", loader);
		// Stops the test here when the entry is missing, since the next line dereferences it.
		ASSERT_NE(loader->GetTileEntry(0, 0), nullptr);
		EXPECT_EQ(loader->GetTileEntry(0, 0)->file.size(), 1u << 20);
		EXPECT_EQ(loader->GetTileEntry(5, 5), nullptr);
		// A full table still takes new names for positions it already has; only new positions are
		// refused.
		LogOfReading("type = lattice\n([0-255],[0-255]) = a\n([0-1],[0-0]) = c\n", loader);
		EXPECT_EQ(loader->GetTileEntry(1, 0)->file, "c");
	}

	TEST_F(DynamicTerrainLoaderTest, SavingWritesRunsThatReadBack)
	{
		struct Case
		{
			const char* what;
			PositionNames names;
			std::string lines;
		};
		// Positions are walked column by column, y within x, and neighbours with the same name
		// form a run. A run that starts or ends inside a column is split: (0,1) to (2,1) is
		// written as the rest of column 0, then the start of column 2, then the full column 1
		// between them. A single position gets the short form.
		const Case cases[] = {
			{ "square and a single",
				{ { { 0, 0 }, "a.txt" }, { { 0, 1 }, "a.txt" }, { { 1, 0 }, "a.txt" }, { { 1, 1 }, "a.txt" }, { { 2, 0 }, "b.txt" } },
				"([0-1],[0-1]) = a.txt\n(2,0) = b.txt\n" },
			{ "run across columns",
				{ { { 0, 0 }, "x" }, { { 0, 1 }, "a" }, { { 0, 2 }, "a" }, { { 1, 0 }, "a" }, { { 1, 1 }, "a" }, { { 1, 2 }, "a" }, { { 2, 0 }, "a" }, { { 2, 1 }, "a" }, { { 2, 2 }, "y" } },
				"(0,0) = x\n([0-0],[1-2]) = a\n([2-2],[0-1]) = a\n([1-1],[0-2]) = a\n(2,2) = y\n" },
			{ "last position differs", { { { 0, 0 }, "a" }, { { 0, 1 }, "a" }, { { 0, 2 }, "b" } }, "([0-0],[0-1]) = a\n(0,2) = b\n" },
			{ "negative positions", { { { -2, -1 }, "n" }, { { -2, 0 }, "n" }, { { -1, -1 }, "n" }, { { -1, 0 }, "m" } }, "([-1--1],[-1--1]) = n\n([-2--2],[-1-0]) = n\n(-1,0) = m\n" },
			{ "empty table", {}, "" },
		};
		for (const Case& c : cases)
		{
			const std::string path = Write("type = lattice\n");
			CDynamicTerrainLoader loader(path.c_str());
			for (const auto& [position, name] : c.names)
				ASSERT_TRUE(loader.UpdateTileConfigFile(position.first, position.second, name));
			ASSERT_TRUE(loader.SaveWorldConfigFile()) << c.what;
			std::ifstream in(path, std::ios::binary);
			const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			// 533.333008 is the float nearest to 533.333, printed with six decimals. No mask width
			// line appears, because the setting is at 128.
			EXPECT_EQ(written, "-- Auto generated by KelmEngine \ntype = lattice\nTileSize = 533.333008\n" + c.lines) << c.what;
			CDynamicTerrainLoader again(path.c_str());
			// Reading the file back must give the same table, which also shows that the order of
			// the pieces of a run does not matter.
			EXPECT_EQ(NamesOf(again), c.names) << c.what;
		}
	}

	TEST_F(DynamicTerrainLoaderTest, UpdatesMaskWidthAndFailedSaves)
	{
		const std::string path = Write("type = lattice\nTileSize = 1000\n(0,0) = a\n(1,0) = b\n");
		CDynamicTerrainLoader loader(path.c_str());
		// An empty name removes the entry, so (1,0) is absent from the saved text below.
		EXPECT_TRUE(loader.UpdateTileConfigFile(1, 0, ""));
		EXPECT_TRUE(loader.UpdateTileConfigFile(0, 0, "c"));
		loader.GetTileEntry(0, 0)->valid = false; // a renamed entry keeps its flag
		EXPECT_TRUE(loader.UpdateTileConfigFile(0, 0, "d"));
		EXPECT_FALSE(loader.GetTileEntry(0, 0)->valid);
		// Saving takes the mask width from the settings at that moment, not from the file that was
		// read, and writes it when it is not 128.
		Settings::GetInstance().SetTextureMaskWidth(256);
		ASSERT_TRUE(loader.SaveWorldConfigFile());
		std::ifstream in(path, std::ios::binary);
		const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		EXPECT_EQ(written, "-- Auto generated by KelmEngine \ntype = lattice\nTileSize = 1000.000000\nTextureMaskWidth = 256\n(0,0) = d\n");

		// the world folder became a plain file: the file cannot be created, the save fails and says so
		std::filesystem::create_directories(m_dir / "moved");
		std::filesystem::copy_file(path, m_dir / "moved" / "w.worldconfig.txt");
		CDynamicTerrainLoader moved((m_dir / "moved" / "w.worldconfig.txt").string().c_str());
		std::filesystem::remove_all(m_dir / "moved");
		// A plain file now has the folder's name, so the path the loader remembers can no longer
		// be opened for writing.
		Write("plain", "moved");
		const int pos = CLogger::GetSingleton().GetPos();
		EXPECT_FALSE(moved.SaveWorldConfigFile());
		EXPECT_NE(KelmTerrainTest::LogSince(pos).find("error:"), std::string::npos);
	}
}

#include <regex>

namespace
{
	/** fails when the scanners and the patterns they stand for disagree about one line */
	void CompareWithPatterns(const std::string& line)
	{
		SCOPED_TRACE(line);
		// The greedy first group runs to the last closing bracket that is followed by '='. The
		// search may start anywhere, so text before the first opening bracket is ignored.
		static const std::regex splitPattern("\\((.+)\\)\\s*=\\s*(.*)");
		static const std::regex onePattern("^(-?\\d+)\\s*,\\s*(-?\\d+)$");
		static const std::regex rectPattern("^\\[(-?\\d+)-(-?\\d+)\\]\\s*,\\s*\\[(-?\\d+)-(-?\\d+)\\]$");
		std::smatch split;
		const bool regexSplit = std::regex_search(line, split, splitPattern);
		// Both views point into line, which outlives them.
		std::string_view position, file;
		// An ASSERT leaves only this helper, so the callers' loops go on with their next line.
		ASSERT_EQ(KelmTerrain::SplitWorldConfigTileLine(line, position, file), regexSplit);
		if (!regexSplit)
			return;
		EXPECT_EQ(split[1].str(), position);
		EXPECT_EQ(split[2].str(), file);
		const std::string text(position);
		std::smatch numbers;
		const bool one = std::regex_search(text, numbers, onePattern);
		// The rectangle pattern is tried only when the first one failed, because another search
		// would overwrite the groups in numbers that are read below.
		const bool rect = !one && std::regex_search(text, numbers, rectPattern);
		KelmTerrain::WorldConfigRect r;
		ASSERT_EQ(KelmTerrain::ParseWorldConfigPosition(position, r), one || rect);
		if (!(one || rect))
			return;
		// Reads the groups of whichever pattern matched last: x and y for a single position, or
		// both x bounds and then both y bounds for a rectangle.
		const auto value = [&numbers](size_t group) { return std::strtoll(numbers[group].str().c_str(), nullptr, 10); };
		if (one)
			EXPECT_TRUE(r.x1 == value(1) && r.x2 == value(1) && r.y1 == value(2) && r.y2 == value(2));
		else
			EXPECT_TRUE(r.x1 == value(1) && r.x2 == value(2) && r.y1 == value(3) && r.y2 == value(4));
	}

	TEST(WorldConfigScanners, AgreeWithTheReferencePatterns)
	{
		const char* lines[] = {
			"(0,0) = a", "([0-2],[0-1]) = a.txt", "(1 , 2)=\t x ", "((1,2)) = a", "(1,2) = x(y) = z", "()= a", "(()= a",
			"x(1,2)  =  y", "(1,2)", "(1,2) =", "([-3--2],[-1-0]) = b", "([1-2],3) = a", "(-,1) = a", "(1,-) = a",
			"([1-2] , [3-4]) = a", "( 1,2) = a", "(1,2 ) = a", "(1,2)\v=\fa", "(a)(1,2) = b",
		};
		for (const char* line : lines)
			CompareWithPatterns(line);
		// The explicit lengths keep the zero byte and what follows it in the line; a plain literal
		// would end there.
		CompareWithPatterns(std::string("(1,2) = a\0b", 11));
		CompareWithPatterns(std::string("(1\0,2) = a", 10));
		// every line of up to five characters over the characters that matter
		const std::string alphabet = "()=,-[]1 a";
		std::string line;
		// Ten characters at lengths one to five make 111110 lines.
		for (size_t length = 1; length <= 5; ++length)
		{
			// Counts like an odometer with the first character turning fastest; digit holds the
			// alphabet index of each character in line.
			std::vector<size_t> digit(length, 0);
			line.assign(length, alphabet[0]);
			for (;;)
			{
				CompareWithPatterns(line);
				size_t i = 0;
				// Carries over: "a(" has the digits 9 and 0, so the first wraps to '(' and the
				// second moves on to ')', giving "()".
				while (i < length && ++digit[i] == alphabet.size())
				{
					digit[i] = 0;
					line[i] = alphabet[0];
					++i;
				}
				// Every place has wrapped, so all lines of this length have been compared.
				if (i == length)
					break;
				line[i] = alphabet[digit[i]];
			}
		}
	}
}

#include "terrain/tile/Terrain.h"

namespace
{
	TEST_F(DynamicTerrainLoaderTest, TilesAreLoadedFromTheirEntriesOnce)
	{
		std::filesystem::create_directories(m_dir / "config");
		std::filesystem::create_directories(m_dir / "elev");
		const std::vector<float> heights(9, 4.f);
		// Nine floats, 36 bytes, form a grid of 3 by 3 with height 4 everywhere.
		std::ofstream((m_dir / "elev" / "a.raw").string(), std::ios::binary).write(reinterpret_cast<const char*>(heights.data()), 36);
		std::ofstream((m_dir / "config" / "a.config.txt").string()) << "Heightmapfile = elev/a.raw\n";
		std::ofstream((m_dir / "config" / "bad.config.txt").string()) << "Heightmapfile = elev/bad.raw\n";
		std::ofstream((m_dir / "elev" / "bad.raw").string(), std::ios::binary) << std::string(4 * 130 * 130, '\0');
		const std::string path = Write("type = lattice\nTileSize = 1000\n(2,3) = config/a.config.txt\n(0,0) = config/bad.config.txt\n(1,1) = config/none.config.txt\n");
		CDynamicTerrainLoader loader(path.c_str());

		// The returned tile belongs to the caller, hence the unique_ptr. Its offset is the
		// position times the tile size: 2 * 1000 and 3 * 1000.
		std::unique_ptr<KelmTerrain::Terrain> tile(loader.LoadTerrainAt(nullptr, 2, 3, false));
		EXPECT_FLOAT_EQ(tile->GetOffsetX(), 2000.f);
		EXPECT_FLOAT_EQ(tile->GetOffsetY(), 3000.f);
		EXPECT_FALSE(tile->IsEmpty());
		// Takes world coordinates; the point is the middle of the tile.
		EXPECT_FLOAT_EQ(tile->GetElevationW(2500.f, 3500.f), 4.f);

		// a grid of the wrong size is refused with a warning and never read again
		const int pos = CLogger::GetSingleton().GetPos();
		std::unique_ptr<KelmTerrain::Terrain> bad(loader.LoadTerrainAt(nullptr, 0, 0, false));
		EXPECT_TRUE(bad->IsEmpty());
		EXPECT_NE(KelmTerrainTest::LogSince(pos).find("warning: TERRAIN ERROR"), std::string::npos);
		EXPECT_FALSE(loader.GetTileEntry(0, 0)->valid);
		// An entry whose configuration file does not exist also gives an empty tile and loses its
		// valid flag.
		std::unique_ptr<KelmTerrain::Terrain> missing(loader.LoadTerrainAt(nullptr, 1, 1, false));
		EXPECT_TRUE(missing->IsEmpty());
		EXPECT_FALSE(loader.GetTileEntry(1, 1)->valid);
		// A position without an entry still gets a tile, empty but placed at its offset, so
		// callers receive an object in this case too.
		std::unique_ptr<KelmTerrain::Terrain> none(loader.LoadTerrainAt(nullptr, 5, 5, false));
		EXPECT_TRUE(none->IsEmpty());
		EXPECT_FLOAT_EQ(none->GetOffsetX(), 5000.f);
	}
}
