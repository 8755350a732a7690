/*
 * Writes height, information and hole files of chosen names and sizes and checks which of them the
 * terrain loader accepts and what grid side it derives. Each test works in a scratch folder that
 * the fixture creates before it and deletes after it. The loader answers with a status, an array
 * that the test frees with delete[], and the side of the square grid. One test compares the loaded
 * floats bit by bit with what Python reads from the same file, and the last goes through the media
 * path and a terrain object instead of calling the loader directly.
 */
#include "terrain/TerrainLoader.h"

#include "app/TerrainSettings.h"
#include "terrain/HeightFieldBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

using KelmTerrain::Loader;

namespace
{
	class TerrainLoaderTest : public ::testing::Test
	{
	protected:
		void SetUp() override { std::filesystem::create_directories(m_dir); }
		void TearDown() override { std::filesystem::remove_all(m_dir); }

		/** a file of the given size whose 32-bit words count up from 0 */
		std::string WriteCounting(const char* name, size_t bytes) const
		{
			const std::string path = (m_dir / name).string();
			// The vector starts zeroed and the loop stops at the last whole word, so left-over
			// bytes stay 0: 17 bytes give the floats 0 to 3 and one zero byte.
			std::vector<char> data(bytes);
			for (size_t i = 0; i + 4 <= bytes; i += 4)
			{
				const float v = static_cast<float>(i / 4);
				std::memcpy(&data[i], &v, 4);
			}
			// The stream is a temporary, so the file is flushed and closed before the path is
			// returned.
			std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
			return path;
		}

		// The process id keeps test programs that run at the same time out of each other's folder.
		std::filesystem::path m_dir = std::filesystem::temp_directory_path() / ("kelm_terrain_loader_" + std::to_string(::getpid()));
	};

	TEST_F(TerrainLoaderTest, ElevationGridSideIsTheSquareRootOfTheFloatCount)
	{
		struct Case
		{
			const char* name;
			size_t bytes;
			uint32_t status;
			int side;
		};
		// 513 x 513 floats are 1052676 bytes. Three odd bytes after 500 x 500 floats are ignored,
		// while three floats alone are refused. The e.RAW row has the size of the first row, so
		// only its name can refuse it. The last two rows lie on either side of the largest side
		// tried here, 2049.
		const Case cases[] = {
			{ "a.raw", 1052676, 0, 513 },
			{ "b.raw", 1000000, 0, 500 },
			{ "c.raw", 1000003, 0, 500 },
			{ "d.raw", 130 * 130 * 4, 0, 130 },
			{ "e.RAW", 1052676, Loader::LOAD_FAILED, 0 },
			{ "f.raw", 0, Loader::LOAD_FAILED, 0 },
			{ "g.raw", 12, Loader::LOAD_FAILED, 0 },
			{ "h.raw", static_cast<size_t>(2049) * 2049 * 4, 0, 2049 },
			{ "i.raw", static_cast<size_t>(2049) * 2049 * 4 + 4, Loader::LOAD_FAILED, 0 },
		};
		for (const Case& c : cases)
		{
			const std::string path = WriteCounting(c.name, c.bytes);
			float* data = nullptr;
			int side = 0;
			EXPECT_EQ(Loader::GetInstance().LoadElevations(&data, &side, path.c_str(), false), c.status) << c.name;
			EXPECT_EQ(side, c.side) << c.name;
			// A refused file leaves no array to look at. For side 513 the checks read element 514,
			// the second of the second row, and element 263168, the last.
			if (data != nullptr)
			{
				// row-major, as stored
				EXPECT_EQ(data[side + 1], static_cast<float>(side + 1)) << c.name;
				EXPECT_EQ(data[side * side - 1], static_cast<float>(side * side - 1)) << c.name;
			}
			delete[] data;
			std::filesystem::remove(path);
		}
		float* data = nullptr;
		int side = 0;
		EXPECT_EQ(Loader::GetInstance().LoadElevations(&data, &side, (m_dir / "missing.raw").string().c_str(), false), Loader::LOAD_FAILED);
	}

	TEST_F(TerrainLoaderTest, HugeSparseFileIsRefusedBeforeItIsRead)
	{
		const std::string path = (m_dir / "sparse.raw").string();
		{
			std::ofstream(path, std::ios::binary).put('\0');
		}
		// The file grows to 5 GiB without its contents being written. A size cut to 32 bits would
		// read as 1 GiB, which is exactly 16384 x 16384 floats and would look like a valid grid.
		std::filesystem::resize_file(path, 5ull << 30);
		float* data = nullptr;
		int side = 0;
		EXPECT_EQ(Loader::GetInstance().LoadElevations(&data, &side, path.c_str(), false), Loader::LOAD_FAILED);
		EXPECT_EQ(data, nullptr);
	}

	TEST_F(TerrainLoaderTest, InformationAndHoleFiles)
	{
		struct Case
		{
			const char* name;
			uint32_t status;
		};
		// The three files have the same 36 bytes, so the name alone decides: both the _info ending
		// and the .raw extension are needed.
		const Case cases[] = { { "a_info.raw", 0 }, { "a_info.dat", Loader::LOAD_FAILED }, { "a.raw", Loader::LOAD_FAILED } };
		for (const Case& c : cases)
		{
			const std::string path = WriteCounting(c.name, 3 * 3 * 4);
			uint32_t* data = nullptr;
			int side = 0;
			EXPECT_EQ(Loader::GetInstance().LoadTerrainInfo(&data, &side, path.c_str()), c.status) << c.name;
			if (c.status == 0)
			{
				EXPECT_EQ(side, 3);
			}
			delete[] data;
		}
		// Hole files hold one byte per cell: 17 bytes give side 4 with one byte left over.
		const std::string holes = WriteCounting("holes.dat", 17);
		uint8_t* bytes = nullptr;
		int side = 0;
		EXPECT_EQ(Loader::GetInstance().LoadHoleFile(&bytes, &side, holes.c_str()), 0u);
		EXPECT_EQ(side, 4);
		delete[] bytes;
	}

	TEST_F(TerrainLoaderTest, ImageMagickGradientReadsAsPythonReadsIt)
	{
		const std::string raw = (m_dir / "gradient.raw").string();
		const std::string words = (m_dir / "words.txt").string();
		ASSERT_EQ(std::system(("convert -size 129x129 gradient:white-black -depth 32 -define quantum:format=floating-point -endian LSB gray:" + raw).c_str()), 0);
		// Python reads the little-endian float32 grid and prints the bits of chosen points
		const std::string python = "/usr/bin/python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
			"w=struct.unpack('<%dI' % (len(d)//4), d); print(len(w)); [print(i, w[i]) for i in (0, 1, 128, 129, 8320, 8385, 16511, 16640)]\" ";
		ASSERT_EQ(std::system((python + raw + " > " + words).c_str()), 0);
		float* data = nullptr;
		int side = 0;
		ASSERT_EQ(Loader::GetInstance().LoadElevations(&data, &side, raw.c_str(), false), 0u);
		std::ifstream in(words);
		size_t count = 0;
		in >> count;
		EXPECT_EQ(static_cast<size_t>(side) * side, count);
		size_t index = 0;
		uint32_t bits = 0;
		int checked = 0;
		while (in >> index >> bits)
		{
			uint32_t engine = 0;
			// Comparing bits instead of floats catches a wrong byte order or any rounding on the
			// way in.
			std::memcpy(&engine, &data[index], 4);
			EXPECT_EQ(engine, bits) << index;
			++checked;
		}
		// Without this count, an empty or shortened listing would end the loop early and pass.
		EXPECT_EQ(checked, 8);
		EXPECT_FLOAT_EQ(data[0], 1.f);
		EXPECT_FLOAT_EQ(data[128 * 129], 0.f);
		delete[] data;
	}

	TEST_F(TerrainLoaderTest, RelativeNamesAreFoundBesideTheMediaPath)
	{
		std::filesystem::create_directories(m_dir / "elev");
		WriteCounting("elev/t.raw", 4 * 4 * 4);
		// The path names a file, and relative height maps are looked up from that file's folder.
		KelmTerrain::Settings::GetInstance().SetMediaPath((m_dir / "world.worldconfig.txt").string().c_str());
		KelmEngine::TTerrain t;
		ASSERT_TRUE(t.CreatePlane("elev/t.raw", 2.f));
		EXPECT_EQ(t.GetGridSize(), 4);
		EXPECT_FLOAT_EQ(t.GetHeight(3, 3), 15.f);
		// A failed load also drops the grid of the earlier successful one.
		EXPECT_FALSE(t.CreatePlane("elev/none.raw", 2.f));
		EXPECT_EQ(t.GetHeights(), nullptr);
		// The settings object outlives this test, so the path into the deleted folder must not
		// stay in it.
		KelmTerrain::Settings::GetInstance().SetMediaPath("");
	}
}
