/*
 * Checks the weights a brush computes for its width and the limit that a mask width puts on that
 * width. The constructor, SetWidth and CutToMaskWidth must all end in the same shape for the same
 * width.
 */
#include "terrain/Brush.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using KelmTerrain::Brush;

namespace
{
	TEST(Brush, ShapeFallsOffLinearlyFromTheCentre)
	{
		struct Case
		{
			int width;
			std::vector<uint8_t> shape;
		};
		// Weights are 255 * (1 - distance / (width / 2)), cut to whole numbers and measured from
		// width / 2. For width 3, cell (1,1) lies 0.707 from the centre at 1.5, giving 134. Width
		// 1 is a case of its own: 255.
		const Case cases[] = {
			{ 1, { 255 } },
			{ 3, { 0, 0, 0, 0, 134, 134, 0, 134, 134 } },
			{ 4, { 0, 0, 0, 0, 0, 74, 127, 74, 0, 127, 255, 127, 0, 74, 127, 74 } },
			{ 5, { 0, 0, 0, 0, 0, 0, 38, 93, 93, 38, 0, 93, 182, 182, 93, 0, 93, 182, 182, 93, 0, 38, 93, 93, 38 } },
		};
		for (const Case& c : cases)
		{
			Brush brush(c.width);
			EXPECT_EQ(brush.GetShape(), c.shape) << c.width;
			Brush resized;
			resized.SetWidth(c.width);
			EXPECT_EQ(resized.GetShape(), c.shape) << c.width;
		}
		for (int w : { 0, -5 })
		{
			Brush brush(7);
			brush.SetWidth(w);
			EXPECT_EQ(brush.GetWidth(), 1);
			EXPECT_EQ(brush.GetShape(), std::vector<uint8_t>{ 255 });
		}
	}

	TEST(Brush, WideBrushesAreCutBeforeTheyAreBuilt)
	{
		struct Case
		{
			float wanted;
			int maskWidth;
			int width;
		};
		// The limit is 2 * maskWidth - 1, so 64 allows 127. NaN and negative widths become 1.
		const Case cases[] = {
			{ 255.f, 64, 127 },
			{ 5.f, 64, 5 },
			{ 1.0e30f, 128, 255 },
			{ std::numeric_limits<float>::infinity(), 128, 255 },
			{ std::numeric_limits<float>::quiet_NaN(), 128, 1 },
			{ -7.f, 128, 1 },
		};
		for (const Case& c : cases)
			EXPECT_EQ(Brush::CutWidth(c.wanted, c.maskWidth), c.width) << c.wanted;

		// the cut brush is the shape of its own width, read with its own stride
		Brush brush(255);
		brush.CutToMaskWidth(64);
		EXPECT_EQ(brush.GetWidth(), 127);
		EXPECT_EQ(brush.GetShape(), Brush(127).GetShape());
		// A second cut changes nothing.
		brush.CutToMaskWidth(64);
		EXPECT_EQ(brush.GetWidth(), 127);
	}
}
