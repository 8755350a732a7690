// The S3TC block decoder: palettes of the three block formats and the walk
// over levels, including sides that are not multiples of 4.
#include "OpenGLWrapper/s3tc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace KelmEngine;

namespace
{
	typedef std::array<uint8_t, 4> Pixel;

	std::vector<uint8_t> ColourPart(uint16_t c0, uint16_t c1, uint32_t indices)
	{
		return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
			uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
	}

	std::vector<uint8_t> Block(uint64_t alpha, const std::vector<uint8_t>& colour)
	{
		std::vector<uint8_t> b;
		for (int i = 0; i < 8; ++i)
			b.push_back(uint8_t(alpha >> (8 * i)));
		b.insert(b.end(), colour.begin(), colour.end());
		return b;
	}

	std::vector<Pixel> Decode(const std::vector<uint8_t>& blocks, int w, int h, S3TCDecodeFlag flag)
	{
		std::vector<uint8_t> out(w * h * 4, 0);
		s3tc_decode(blocks.data(), out.data(), w, h, flag);
		std::vector<Pixel> pixels(w * h);
		for (int i = 0; i < w * h; ++i)
			pixels[i] = {out[i * 4], out[i * 4 + 1], out[i * 4 + 2], out[i * 4 + 3]};
		return pixels;
	}

	// Pixel k of a block takes index k in an index word 0xE4E4E4E4: 0,1,2,3,...
	const uint32_t kIndexRamp = 0xE4E4E4E4;
}

TEST(S3TCTest, Dxt1Palettes)
{
	struct Case { uint16_t c0, c1; Pixel p0, p1, p2, p3; };
	const Case cases[] = {
		{0xFFFF, 0x0000, {248, 255, 248, 255}, {0, 0, 0, 255}, {162, 167, 162, 255}, {81, 83, 81, 255}},
		// equal colours: three-colour form, index 3 is transparent black
		{0xF800, 0xF800, {248, 0, 0, 255}, {248, 0, 0, 255}, {248, 0, 0, 255}, {0, 0, 0, 0}},
		{0x0000, 0xFFFF, {0, 0, 0, 255}, {248, 255, 248, 255}, {124, 127, 124, 255}, {0, 0, 0, 0}},
	};
	for (const Case& c : cases)
	{
		auto px = Decode(ColourPart(c.c0, c.c1, kIndexRamp), 4, 4, DXT1);
		EXPECT_EQ(px[0], c.p0) << c.c0;
		EXPECT_EQ(px[1], c.p1) << c.c0;
		EXPECT_EQ(px[2], c.p2) << c.c0;
		EXPECT_EQ(px[3], c.p3) << c.c0;
		EXPECT_EQ(px[15], c.p3) << c.c0;
	}
}

TEST(S3TCTest, Dxt3AlphaAndFourColourForm)
{
	// Pixel 0 has 4-bit alpha 1, the rest 15; colours equal yet four-colour form.
	auto px = Decode(Block(0xFFFFFFFFFFFFFFF1ull, ColourPart(0x0000, 0xFFFF, 0xFFFFFFFF)), 4, 4, DXT3);
	EXPECT_EQ(px[0], (Pixel{162, 167, 162, 17}));
	EXPECT_EQ(px[5], (Pixel{162, 167, 162, 255}));
}

TEST(S3TCTest, Dxt5AlphaPalettes)
{
	struct Case { uint8_t a0, a1; std::array<uint8_t, 8> want; };
	const Case cases[] = {
		{255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
		{0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
	};
	// pixels 0..7 take alpha indices 0..7
	uint64_t indices = 0;
	for (uint64_t k = 0; k < 8; ++k)
		indices |= k << (3 * k);
	for (const Case& c : cases)
	{
		uint64_t alpha = c.a0 | (uint64_t(c.a1) << 8) | (indices << 16);
		auto px = Decode(Block(alpha, ColourPart(0x001F, 0x001F, 0)), 4, 4, DXT5);
		for (int k = 0; k < 8; ++k)
			EXPECT_EQ(px[k][3], c.want[k]) << int(c.a0) << " index " << k;
		EXPECT_EQ(px[0][2], 248); // four-colour form: entry 0 is colour0, blue
	}
}

TEST(S3TCTest, LevelsReadWholeAndClippedBlocks)
{
	const auto red = ColourPart(0xF800, 0xF800, 0);
	const auto green = ColourPart(0x07E0, 0x07E0, 0);
	std::vector<uint8_t> two = red;
	two.insert(two.end(), green.begin(), green.end());

	struct Case { int w, h; std::vector<uint8_t> blocks; int greenFrom; };
	const Case cases[] = {
		{4, 4, red, 99},
		{8, 4, two, 4},  // two blocks side by side
		{6, 6, {}, 4},   // 2 x 2 blocks, clipped at right and bottom
		{2, 2, red, 99}, // small mip level: one clipped block
		{1, 1, red, 99},
	};
	for (const Case& c : cases)
	{
		std::vector<uint8_t> blocks = c.blocks;
		if (blocks.empty())
			blocks = {red.begin(), red.end()}, blocks.insert(blocks.end(), green.begin(), green.end()),
			blocks.insert(blocks.end(), red.begin(), red.end()), blocks.insert(blocks.end(), green.begin(), green.end());
		ASSERT_EQ((int64_t)blocks.size(), s3tc_level_size(c.w, c.h, DXT1));
		auto px = Decode(blocks, c.w, c.h, DXT1);
		for (int y = 0; y < c.h; ++y)
			for (int x = 0; x < c.w; ++x)
			{
				Pixel want = x >= c.greenFrom ? Pixel{0, 255, 0, 255} : Pixel{248, 0, 0, 255};
				EXPECT_EQ(px[y * c.w + x], want) << c.w << "x" << c.h << " at " << x << "," << y;
			}
	}
}
