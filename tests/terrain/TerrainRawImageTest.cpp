// A tile's textures from pixels in memory and from decoded image files: the base image cut
// into cell textures (with and without shared borders), the common texture, and the image
// decoder ImageMagick's files go through.
#include "terrain/tile/Terrain.h"

#include "app/TerrainSettings.h"
#include "terrain/TerrainLoader.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "tests/util/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace KelmTerrain;

namespace
{
	using Rgb = std::array<int, 3>;

	/** a pixel that names its own position */
	Rgb PixelAt(int x, int y) { return { x % 251, y % 251, (x / 251 + 3 * (y / 251)) % 256 }; }

	// Packs the pixels row by row, three bytes each and no padding, so pixel (x, y) starts at byte
	// (y * width + x) * 3. In a 64 wide image pixel (63, 31) starts at byte (31 * 64 + 63) * 3 =
	// 6141.
	std::vector<uint8_t> Image(int width, int height)
	{
		std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < width; ++x)
			{
				// Coordinates wrap at 251 and the third channel counts the wraps: (5, 5) gives 5,
				// 5, 0 while (256, 256) gives 5, 5, 4. Without that count a cell cut from the
				// wrong place could still show matching pixels.
				const Rgb p = PixelAt(x, y);
				for (int k = 0; k < 3; ++k)
					rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(k)] = static_cast<uint8_t>(p[static_cast<size_t>(k)]);
			}
		return rgb;
	}

	// Uses the texture's own width as the row length. Neither the buffer nor the coordinates are
	// checked, so the caller has to know that the pixel exists.
	Rgb TexturePixel(const Texture* t, int x, int y)
	{
		const uint8_t* p = t->GetBuffer() + (static_cast<size_t>(y) * static_cast<size_t>(t->GetWidth()) + static_cast<size_t>(x)) * 3;
		return { p[0], p[1], p[2] };
	}

	/** a 33 x 33 tile 512 units wide */
	void MakeTile(Terrain& tile)
	{
		const std::vector<float> heights(33 * 33, 1.f);
		tile.SetAllElevations(heights.data(), 33, 33, 512.f, 1.f);
	}

	/** the message of the terrain exception the call throws, "" when none */
	template <class F>
	std::string ThrownMessage(F call)
	{
		// Only TerrainException is turned into text. Another exception type leaves this helper and
		// fails the test that called it.
		try
		{
			call();
		}
		catch (const TerrainException& e)
		{
			return e.GetMessage();
		}
		return std::string();
	}

	class TerrainRawImage : public testing::Test
	{
	protected:
		// The settings are one object shared by the whole process, and TearDown also runs after a
		// failed ASSERT, so a test that stops halfway does not pass its flags on to the next one.
		void TearDown() override
		{
			Settings::GetInstance().SetUseBorders(false);
			Settings::GetInstance().SetHeadless(false);
		}
	};

	TEST_F(TerrainRawImage, BaseImagesAreCutIntoCellTexturesOrRefused)
	{
		const std::string tooSmall = "TERRAIN ERROR: The overall terrain texture must be > 256 in both width and height";
		const std::string notPower = "TERRAIN ERROR: The texture is NOT a power of 2 in both width and height.\nTextures must be a power of 2 in both width and height.";
		struct Case
		{
			int width, height;
			bool borders, headless;
			// Empty for an accepted image. For a refused one the three counts below are never
			// read, because the loop moves on after comparing the message.
			std::string error;
			int across, down, side;
		} cases[] = {
			{ 512, 512, false, false, "", 2, 2, 256 },
			{ 1024, 512, false, false, "", 4, 2, 256 },
			// shared borders: cells 258 pixels wide, one pixel shared with the neighbour
			{ 515, 515, true, false, "", 2, 2, 258 },
			{ 384, 512, true, false, "", 1, 1, 258 },
			{ 384, 512, false, false, notPower, 0, 0, 0 },
			{ 256, 512, false, false, tooSmall, 0, 0, 0 },
			{ 512, 256, true, false, tooSmall, 0, 0, 0 },
			// headless keeps only the size
			{ 512, 512, false, true, "", 0, 0, 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.borders ? " borders" : "") + (c.headless ? " headless" : ""));
			Settings::GetInstance().SetUseBorders(c.borders);
			Settings::GetInstance().SetHeadless(c.headless);
			Terrain tile;
			MakeTile(tile);
			// SetTexture has to replace this 8 x 8 grid: the counts below expect 2 x 2 cells for a
			// 512 x 512 image and none in headless mode.
			tile.AllocateTextureCells(8, 8);
			const std::vector<uint8_t> rgb = Image(c.width, c.height);
			// A refusal leaves the lambda before the inner EXPECT_TRUE is evaluated, so such rows
			// are judged by the message alone. Accepted rows need both a true result and no
			// exception.
			EXPECT_EQ(ThrownMessage([&] { EXPECT_TRUE(tile.SetTexture(rgb.data(), c.width, c.height)); }), c.error);
			if (!c.error.empty())
				continue;
			EXPECT_EQ(tile.GetBaseTextureWidth(), c.width);
			EXPECT_EQ(tile.GetBaseTextureHeight(), c.height);
			ASSERT_EQ(tile.GetNumberOfTextureTilesWidth(), c.across);
			ASSERT_EQ(tile.GetNumberOfTextureTilesHeight(), c.down);
			ASSERT_EQ(tile.GetNumberOfTextureCells(), c.across * c.down);
			// With borders, cells start 257 pixels apart: in the 515 wide image the first covers 0
			// to 257 and the second 257 to 514. The 384 x 512 image holds a single cell, since two
			// in a row would need 515 pixels.
			const int step = c.borders ? c.side - 1 : c.side;
			for (int row = 0; row < c.down; ++row)
				for (int column = 0; column < c.across; ++column)
				{
					TextureCell* cell = tile.GetTextureCell(row * c.across + column);
					ASSERT_NE(cell, nullptr);
					EXPECT_EQ(cell->GetCellIndex(), row * c.across + column);
					const Texture* t = cell->GetTexture();
					ASSERT_TRUE(t != nullptr && t->GetBuffer() != nullptr);
					ASSERT_EQ(t->GetWidth(), c.side);
					ASSERT_EQ(t->GetHeight(), c.side);
					EXPECT_EQ(TexturePixel(t, 0, 0), PixelAt(column * step, row * step));
					// The far edges are where a wrong step or row length shows: for the second
					// bordered cell x is 257 + 257 = 514, the last column of the image.
					EXPECT_EQ(TexturePixel(t, c.side - 1, 7), PixelAt(column * step + c.side - 1, row * step + 7));
					EXPECT_EQ(TexturePixel(t, 3, c.side - 1), PixelAt(column * step + 3, row * step + c.side - 1));
				}
		}
	}

	TEST_F(TerrainRawImage, CommonTexturesArePowersOfTwo)
	{
		Terrain tile;
		MakeTile(tile);
		const std::vector<uint8_t> rgb = Image(64, 32);
		EXPECT_TRUE(tile.SetCommonTexture(rgb.data(), 64, 32));
		const Texture* common = tile.GetCommonTexture();
		ASSERT_TRUE(common != nullptr && common->GetBuffer() != nullptr);
		EXPECT_EQ(common->GetWidth(), 64);
		EXPECT_EQ(common->GetHeight(), 32);
		EXPECT_EQ(TexturePixel(common, 63, 31), PixelAt(63, 31));
		// 48 x 32 needs fewer bytes than the 64 x 32 buffer holds, so only the width of 48 breaks
		// the rule.
		EXPECT_EQ(ThrownMessage([&] { tile.SetCommonTexture(rgb.data(), 48, 32); }),
			"TERRAIN ERROR: The detail texture image file is NOT a power of 2 in both width and height.\nTexture files must be a power of 2 in both width and height.");
		EXPECT_EQ(tile.GetCommonTexture(), common) << "a refused image leaves the common texture";
	}

	std::string ReadAll(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	TEST_F(TerrainRawImage, ImageMagickFilesDecodeToRgbAndFeedTheTile)
	{
		KelmTest::TempDir dir;
		const std::string d = dir.path();
		// red, green, blue in one row; a translucent pixel keeps its colour without the alpha
		ASSERT_EQ(0, std::system(("convert xc:red xc:lime xc:blue +append '" + d + "row.png'").c_str()));
		ASSERT_EQ(0, std::system(("convert -size 1x1 xc:'rgba(10,20,30,0.5)' png32:'" + d + "alpha.png'").c_str()));
		struct Case
		{
			std::string file;
			int width, height;
			std::vector<uint8_t> rgb;
		} cases[] = {
			{ "row.png", 3, 1, { 255, 0, 0, 0, 255, 0, 0, 0, 255 } },
			{ "alpha.png", 1, 1, { 10, 20, 30 } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.file);
			const std::string bytes = ReadAll(d + c.file);
			int width = 0, height = 0;
			unsigned char* pixels = nullptr;
			ASSERT_TRUE(LoadImage(bytes.data(), static_cast<int>(bytes.size()), width, height, &pixels, false));
			// The caller owns the decoded pixels as a new[] array. Taking them over before the
			// next ASSERT keeps an early return from leaking them.
			const std::unique_ptr<unsigned char[]> owned(pixels);
			ASSERT_EQ(width, c.width);
			ASSERT_EQ(height, c.height);
			EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + c.rgb.size()), c.rgb);
		}
		int width = 0, height = 0;
		// Starts as a non-null address, so the null check below proves that a failed decode resets
		// the pointer.
		unsigned char* pixels = reinterpret_cast<unsigned char*>(&width);
		const std::string junk = "not an image at all";
		EXPECT_FALSE(LoadImage(junk.data(), static_cast<int>(junk.size()), width, height, &pixels, false));
		EXPECT_EQ(pixels, nullptr);

		// the loader's files: a 512 x 512 base image, a 64 x 64 common texture, a 48 x 64 refusal
		ASSERT_EQ(0, std::system(("convert -size 512x512 gradient:red-blue '" + d + "base.png'").c_str()));
		ASSERT_EQ(0, std::system(("convert -size 64x64 xc:'rgb(1,2,3)' '" + d + "common.png'").c_str()));
		ASSERT_EQ(0, std::system(("convert -size 48x64 xc:white '" + d + "odd.png'").c_str()));
		Terrain tile;
		MakeTile(tile);
		// The last argument picks the target: true cuts a base image, here 512 / 256 = 2 cells
		// each way, and false sets the common texture.
		EXPECT_TRUE(Loader::GetInstance().ApplyTexture(&tile, (d + "base.png").c_str(), true));
		EXPECT_EQ(tile.GetNumberOfTextureCells(), 4);
		EXPECT_TRUE(Loader::GetInstance().ApplyTexture(&tile, (d + "common.png").c_str(), false));
		ASSERT_NE(tile.GetCommonTexture(), nullptr);
		EXPECT_EQ(TexturePixel(tile.GetCommonTexture(), 5, 5), (Rgb{ 1, 2, 3 }));
		EXPECT_THROW(Loader::GetInstance().ApplyTexture(&tile, (d + "odd.png").c_str(), false), TerrainException);
		// A missing file is reported by false, while an image of unfit size throws. After both
		// failures the four cells of the base image are still there.
		EXPECT_FALSE(Loader::GetInstance().ApplyTexture(&tile, (d + "missing.png").c_str(), true));
		EXPECT_EQ(tile.GetNumberOfTextureCells(), 4);
	}
}
