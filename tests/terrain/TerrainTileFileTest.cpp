/*
 * Runs configuration files and raw height maps from a temporary world folder through a tile's load
 * and save. The fixture creates the folder and makes it the current world before a test, then
 * switches to the empty world and deletes it. Tests write their input files first, load a tile
 * from them, and check its state, the files it saves or a second tile loaded from those. Warnings
 * and errors are found by noting the log position before the call and searching what was written
 * after it.
 */
#include "terrain/tile/Terrain.h"

#include "app/TerrainSettings.h"
#include "scene/graph/ObjectEvents.h"
#include "terrain/TerrainRegions.h"
#include "terrain/texture/DetailTexture.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "util/Logger.h"

#include "tests/terrain/TerrainTestLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

using namespace KelmTerrain;
namespace fs = std::filesystem;

namespace
{
	std::string ReadAll(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	}

	/** a world folder "w" with one tile at (0, 0), as the world name scheme places it */
	class TerrainTileFileTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			fs::create_directories(m_dir / "config");
			fs::create_directories(m_dir / "elev");
			m_previousWorld = KelmEngine::CWorldInfo::GetSingleton().GetWorldPath();
			KelmEngine::CWorldInfo::GetSingleton().ResetWorldName((m_dir / "w.worldconfig.txt").string());
		}
		void TearDown() override
		{
			KelmEngine::CWorldInfo::GetSingleton().ResetWorldName("_emptyworld/_emptyworld.worldconfig.txt");
			// the per-process folder above "w" goes too
			fs::remove_all(m_dir.parent_path());
		}

		std::string Path(const std::string& name) const { return (m_dir / name).string(); }
		std::string WorldConfig() const { return Path("w.worldconfig.txt"); }

		// Writes bare 4-byte floats without a header, so a reader has only the file size to tell
		// the grid's side. The callback gets the running index, not a row and column. The
		// temporary stream closes at the end of its statement, so the file is complete when the
		// tile loads it.
		void WriteFloats(const std::string& name, int count, float (*h)(int))
		{
			std::vector<float> v(static_cast<size_t>(count));
			for (int i = 0; i < count; ++i)
				v[static_cast<size_t>(i)] = h(i);
			std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
		}

		// The folder in the name must already exist, as a stream creates no directories. An
		// existing file of that name is overwritten.
		std::string WriteConfig(const std::string& text, const char* name = "config/w_0_0.config.txt")
		{
			std::ofstream(Path(name), std::ios::binary) << text;
			return Path(name);
		}

		// The process id keeps test programs that run at the same time out of each other's files.
		fs::path m_dir = fs::temp_directory_path() / ("kelm_tile_files_" + std::to_string(::getpid())) / "w";
		std::string m_previousWorld;
	};

	TEST_F(TerrainTileFileTest, ConfigurationKeys)
	{
		WriteFloats("elev/w_0_0.raw", 129 * 129, [](int i) { return static_cast<float>(i % 129) * 0.5f; });
		// The order of the keys matters: the "late" tile further down shows that a height map
		// named after the size is not picked up.
		const std::string config = WriteConfig(
			"-- tile\nOnLoadFile = script/w_0_0.onload.lua\nHeightmapfile = elev/w_0_0.raw\nMainTextureFile = Texture/main.dds\n"
			"Size = 500\nElevScale = 2\nDetailThreshold = 80\nMaxBlockSize = 32\nhole\n(10.5, 10.5)\n(300, 20)\n(-5, 3)\n"
			"NumOfDetailTextures = 0\nNumOfRegions=2\n(sound, a.raw)\nno region here\n");
		Terrain tile;
		const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
		ASSERT_TRUE(tile.LoadFromConfigFile(config.c_str(), 0.f, WorldConfig().c_str()));
		EXPECT_NE(KelmTerrainTest::LogSince(pos).find("warning: MaxBlockSize in"), std::string::npos);
		EXPECT_FLOAT_EQ(tile.GetWidth(), 500.f);
		// The 32 from the file is lowered to 16, and the DetailThreshold of 80 likewise reads back
		// as 50.
		EXPECT_EQ(tile.GetMaximumVisibleBlockSize(), 16);
		EXPECT_FLOAT_EQ(tile.GetDetailThreshold(), 50.f);
		EXPECT_EQ(tile.GetWidthVertices(), 129);
		EXPECT_FLOAT_EQ(tile.GetVertexElevation(3), 3.f); // 1.5 scaled by 2
		EXPECT_TRUE(tile.IsHole(10.5f, 10.5f));
		EXPECT_TRUE(tile.IsHole(300.f, 20.f));
		EXPECT_FALSE(tile.IsHole(30.f, 30.f));
		// Two regions are announced, but the second line lacks the bracket form, so only the first
		// becomes a layer.
		EXPECT_EQ(tile.GetNumOfRegions(), 1);
		EXPECT_EQ(tile.GetNumberOfTextureCells(), 64);
		EXPECT_FALSE(tile.IsModified());

		// a file that SaveConfig wrote reads back to the same keys
		const std::string text = tile.WriteConfig();
		const std::string copy = WriteConfig(text, "config/copy.config.txt");
		Terrain again;
		ASSERT_TRUE(again.LoadFromConfigFile(copy.c_str(), 0.f, WorldConfig().c_str()));
		EXPECT_FLOAT_EQ(again.GetWidth(), 500.f);
		EXPECT_FLOAT_EQ(again.GetHighResTextureRadius(), 30.f);
		EXPECT_TRUE(again.IsHole(10.5f, 10.5f));
		EXPECT_TRUE(again.IsHole(300.f, 20.f));
		EXPECT_EQ(again.GetNumOfRegions(), 1);
		// Writing what was read gives the same text again, so values already limited on the first
		// load do not drift with further saves.
		EXPECT_EQ(again.WriteConfig(), text);

		// keys out of the table's order are not seen
		Terrain late;
		ASSERT_TRUE(late.LoadFromConfigFile(WriteConfig("Size = 300\nHeightmapfile = elev/w_0_0.raw\n", "config/late.config.txt").c_str(), 0.f, WorldConfig().c_str()));
		EXPECT_TRUE(late.GetTerrainElevFile().empty());
		EXPECT_FLOAT_EQ(late.GetWidth(), Terrain::DEFAULT_SIZE);
		Terrain given;
		// A size passed by the caller wins over the one in the file: 256 here, although the copy
		// says 500. Passing 0 leaves the choice to the file.
		ASSERT_TRUE(given.LoadFromConfigFile(copy.c_str(), 256.f, WorldConfig().c_str()));
		EXPECT_FLOAT_EQ(given.GetWidth(), 256.f);
		// A configuration file that does not exist gives false, not an exception.
		EXPECT_FALSE(Terrain().LoadFromConfigFile(Path("config/none.config.txt").c_str(), 0.f, nullptr));
	}

	TEST_F(TerrainTileFileTest, HostileTileFilesStayBounded)
	{
		struct Case
		{
			const char* what;
			int floats;
			std::string config;
			// Separates two outcomes of a bad height map: 0 or 3 floats still load with true but
			// leave an empty tile, while 130 x 130 floats throw.
			bool throws;
			bool empty;
		};
		const Case cases[] = {
			{ "MaxBlockSize 0 with a 3 x 3 map", 9, "Heightmapfile = elev/h.raw\nMaxBlockSize = 0\n", false, false },
			{ "NumOfRegions of a billion", 9, "Heightmapfile = elev/h.raw\nNumOfRegions=1000000000\n(a, b)\n", false, false },
			{ "no floats", 0, "Heightmapfile = elev/h.raw\n", false, true },
			{ "three floats", 3, "Heightmapfile = elev/h.raw\n", false, true },
			{ "130 x 130 floats", 130 * 130, "Heightmapfile = elev/h.raw\n", true, true },
			{ "hole points far away", 9, "Heightmapfile = elev/h.raw\nhole\n(1e30, 1e30)\n(nan, 1)\n(-1e30, 2)\n", false, false },
		};
		for (const Case& c : cases)
		{
			// Each case rewrites the same two files, and opening them for writing drops the old
			// content, so a short map is not followed by leftovers of a longer one.
			WriteFloats("elev/h.raw", c.floats, [](int i) { return static_cast<float>(i); });
			const std::string config = WriteConfig(c.config, "config/h.config.txt");
			Terrain tile;
			if (c.throws)
			{
				EXPECT_THROW(tile.LoadFromConfigFile(config.c_str(), 0.f, WorldConfig().c_str()), TerrainException) << c.what;
			}
			else
			{
				EXPECT_TRUE(tile.LoadFromConfigFile(config.c_str(), 0.f, WorldConfig().c_str())) << c.what;
				// Holds for a MaxBlockSize of 0 too, which must not survive as the block size.
				EXPECT_GE(tile.GetMaximumVisibleBlockSize(), 1) << c.what;
			}
			// Checked after a throw as well: the refused map must leave the tile empty, not half
			// filled.
			EXPECT_EQ(tile.IsEmpty(), c.empty) << c.what;
		}
	}

	TEST_F(TerrainTileFileTest, SavedTileReloadsEqual)
	{
		// Heights grow by 1 per column and 0.25 per row, so neighbouring rows and columns differ
		// and the repeated edges checked later cannot match by chance.
		WriteFloats("elev/w_0_0.raw", 128 * 128, [](int i) { return static_cast<float>(i % 128) + static_cast<float>(i / 128) * 0.25f; });
		const std::string config = WriteConfig("Heightmapfile = elev/w_0_0.raw\nSize = 512\n");
		Terrain tile;
		tile.SetLatticePosition(0, 0);
		ASSERT_TRUE(tile.LoadFromConfigFile(config.c_str(), 0.f, WorldConfig().c_str()));
		EXPECT_FALSE(tile.SaveToFile(nullptr)); // nothing modified
		// Over 512 units the saved 129 x 129 grid has a vertex every 4 units, so position 10 lies
		// 2.5 steps in. The script below expects the 77 at row 3, column 3.
		tile.SetVertexElevation(10.f, 10.f, 77.f);
		tile.SetHole(100.f, 100.f, true);
		tile.SetVertexInfo(5, 3, 0, 0);
		// The cast gives the null argument a type, which selects the constructor that takes a
		// Texture pointer.
		tile.GetTextureCell(0)->AddDetail(new DetailTexture(nullptr, static_cast<Texture*>(nullptr)));
		tile.CreateGetRegions()->LoadRegion("area", "r.raw");
		tile.SetModified(true, Terrain::MODIFIED_TEXTURE | Terrain::MODIFIED_HEIGHTMAP);
		ASSERT_TRUE(tile.SaveToFile(nullptr));
		EXPECT_TRUE(tile.IsModified(Terrain::MODIFIED_CONFIGURATION)); // the information file got its name

		// 128 x 128 heights are saved as the 129 x 129 grid: last row and column repeated
		const std::string raw = Path("elev/w_0_0.raw");
		// 129 * 129 vertices of 4 bytes each make 66564 bytes, so the file has no header.
		EXPECT_EQ(fs::file_size(raw), 66564u);
		// Reads the file without the tile's own loader, so a mistake shared by saving and loading
		// would still show. The "<" demands little-endian floats, and a failed assert ends Python
		// with a non-zero status.
		const std::string check = "/usr/bin/python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); n=129; v=struct.unpack('<%df' % (n*n), d); "
			"assert all(v[r*n+128]==v[r*n+127] for r in range(n)) and all(v[128*n+c]==v[127*n+c] for c in range(n)), 'edges'; "
			"assert v[n*3+3]==77.0, v[n*3+3]\" ";
		EXPECT_EQ(std::system((check + raw).c_str()), 0);
		// Raw data carries no description of itself, so the size, depth, float format and byte
		// order all have to be given on the command line.
		EXPECT_EQ(std::system(("convert -size 129x129 -depth 32 -define quantum:format=floating-point -endian LSB gray:" + raw + " -format %w,%h info: > " + Path("size.txt")).c_str()), 0);
		EXPECT_EQ(ReadAll(Path("size.txt")), "129,129");

		Terrain again;
		ASSERT_TRUE(again.LoadFromConfigFile(config.c_str(), 0.f, WorldConfig().c_str()));
		ASSERT_EQ(again.GetNumberOfVertices(), tile.GetNumberOfVertices());
		// Compared exactly, without a tolerance, since binary floats lose nothing on the way to
		// disk and back. The ASSERT on the counts keeps the index valid for both tiles.
		for (int i = 0; i < tile.GetNumberOfVertices(); ++i)
			ASSERT_EQ(again.GetVertexElevation(i), tile.GetVertexElevation(i)) << i;
		// The first configuration text had neither a hole nor a region, so both must come from
		// what the save wrote.
		EXPECT_TRUE(again.IsHole(100.f, 100.f));
		EXPECT_EQ(again.GetVertexInfo(5, 0, 0), 3u);
		EXPECT_EQ(again.GetNumOfRegions(), 1);
		EXPECT_EQ(again.WriteConfig(), tile.WriteConfig());
	}

	TEST_F(TerrainTileFileTest, FailedSavesSayWhyAndKeepTheBits)
	{
		WriteFloats("elev/w_0_0.raw", 9, [](int) { return 1.f; });
		const std::string config = WriteConfig("Heightmapfile = elev/w_0_0.raw\n");
		Terrain tile;
		ASSERT_TRUE(tile.LoadFromConfigFile(config.c_str(), 0.f, WorldConfig().c_str()));
		// the world's elevation folder became a plain file: the height map cannot be created
		fs::remove_all(m_dir / "elev");
		// With a plain file in place of the folder, creating a file below it fails whatever rights
		// the user has. The swap comes after loading, which still needs the height map.
		std::ofstream(Path("elev")) << "plain";
		tile.SetModified(true, Terrain::MODIFIED_HEIGHTMAP);
		const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
		EXPECT_FALSE(tile.SaveToFile(nullptr));
		EXPECT_NE(KelmTerrainTest::LogSince(pos).find("error:"), std::string::npos);
		// The bit has to outlive the failed save, or the next one would find nothing to write and
		// the edit would be lost.
		EXPECT_TRUE(tile.IsModified(Terrain::MODIFIED_HEIGHTMAP));
	}
}
