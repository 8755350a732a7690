// Distance maps of small synthetic glyph bitmaps.
#include "OpenGLWrapper/DistanceField.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace KelmEngine;

namespace
{
	struct FreeDeleter
	{
		void operator()(unsigned char* p) const { std::free(p); }
	};
	typedef std::unique_ptr<unsigned char, FreeDeleter> MapPtr;

	/** A w x h bitmap: rows [fullFrom, h) fully covered, row halfRow at 50 %. */
	std::vector<unsigned char> HalfPlane(int w, int h, int fullFrom, int halfRow)
	{
		std::vector<unsigned char> img((size_t)(w * h), 0);
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				img[(size_t)(y * w + x)] = y >= fullFrom ? 255 : (y == halfRow ? 128 : 0);
		return img;
	}
}

TEST(GlyphDistanceMapTest, StraightEdgeIsTheMiddleValueAndFarPixelsClamp)
{
	const int w = 24, h = 40;
	// Rows 13.. are ink, row 12 is half covered: the edge runs through row 12.
	const std::vector<unsigned char> img = HalfPlane(w, h, 13, 12);
	MapPtr map(makeDistanceMap(img.data(), w, h));
	ASSERT_TRUE(map);
	const int mw = w + 6;
	const int midX = 3 + w / 2;
	// 128 / 255 is not exactly 0.5: the edge value stays within one level of 128.
	EXPECT_NEAR(map.get()[(3 + 12) * mw + midX], 128, 1);
	// Inside grows by 16 a pixel, outside falls by 16 a pixel.
	EXPECT_NEAR(map.get()[(3 + 13) * mw + midX], 144, 2);
	EXPECT_NEAR(map.get()[(3 + 11) * mw + midX], 112, 2);
	// 8 and more pixels outside the glyph: 0.
	EXPECT_EQ(map.get()[(3 + 4) * mw + midX], 0);
	EXPECT_EQ(map.get()[0 * mw + midX], 0);
	// Inside: 128 + 16 x the distance to the background, capped at 255 (the
	// bitmap's bottom edge meets the empty border).
	EXPECT_NEAR(map.get()[(3 + 37) * mw + midX], 128 + 16 * 2.5, 2);
	EXPECT_EQ(map.get()[(3 + 26) * mw + midX], 255);
}

TEST(GlyphDistanceMapTest, EmptyBitmapMapsToZeroAndOnePixelGetsTheBorder)
{
	const std::vector<unsigned char> empty(5 * 4, 0);
	MapPtr map(makeDistanceMap(empty.data(), 5, 4));
	ASSERT_TRUE(map);
	for (int i = 0; i < 11 * 10; ++i)
		ASSERT_EQ(map.get()[i], 0) << i;

	const unsigned char dot = 255;
	MapPtr small(makeDistanceMap(&dot, 1, 1));
	ASSERT_TRUE(small);
	// 7 x 7: the covered pixel in the centre is the highest value, corners the lowest.
	EXPECT_GT(small.get()[3 * 7 + 3], 128);
	EXPECT_LT(small.get()[0], small.get()[3 * 7 + 3]);
	EXPECT_EQ(small.get()[0], small.get()[6 * 7 + 6]);

	EXPECT_EQ(makeDistanceMap(&dot, 0, 1), nullptr);
}

TEST(GlyphDistanceMapTest, GradientIsAcrossTheEdge)
{
	const int w = 5, h = 5;
	struct Case { const char* name; bool vertical; };
	for (const Case& c : {Case{"vertical edge", true}, Case{"horizontal edge", false}})
	{
		std::vector<double> img((size_t)(w * h), 0.0), gx(img.size(), 0.0), gy(img.size(), 0.0);
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
			{
				const int along = c.vertical ? x : y;
				img[(size_t)(y * w + x)] = along > 2 ? 1.0 : (along == 2 ? 0.5 : 0.0);
			}
		computegradient(img.data(), w, h, gx.data(), gy.data());
		const size_t k = (size_t)(2 * w + 2);
		if (c.vertical)
		{
			EXPECT_DOUBLE_EQ(gy[k], 0.0) << c.name;
			EXPECT_NEAR(gx[k], 1.0, 1e-9) << c.name;
		}
		else
		{
			EXPECT_DOUBLE_EQ(gx[k], 0.0) << c.name;
			EXPECT_NEAR(gy[k], 1.0, 1e-9) << c.name;
		}
	}
	// edgedf: an axis-aligned edge at half coverage passes through the centre.
	EXPECT_DOUBLE_EQ(edgedf(1.0, 0.0, 0.5), 0.0);
	EXPECT_DOUBLE_EQ(edgedf(1.0, 0.0, 0.25), 0.25);
	EXPECT_NEAR(edgedf(1.0, 1.0, 0.5), 0.0, 1e-12);
}
