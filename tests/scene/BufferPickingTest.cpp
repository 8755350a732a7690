// The picking asset's rectangle, its cut to the source image and the pixel
// conversion to ARGB values.
#include "scene/graph/BufferPicking.h"
#include "math/Vector2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace KelmEngine;

TEST(BufferPicking, RectangleMovesAndResizes)
{
	// A new asset reports a width of -1 and is not dirty; the first change to its rectangle sets
	// the flag.
	CBufferPicking picking("pick_rect");
	EXPECT_EQ(picking.GetPickWidthHeight().x, -1.f);
	EXPECT_FALSE(picking.IsResultDirty());
	picking.SetPickLeftTop(Vector2(10.7f, 20.2f));
	EXPECT_TRUE(picking.IsResultDirty());
	picking.SetPickWidthHeight(Vector2(3.f, 2.f));
	// The fraction is dropped and the right and bottom edges are inclusive: 10 + 3 - 1 = 12 and 20
	// + 2 - 1 = 21.
	const QRect& r = picking.GetPickRect();
	EXPECT_EQ(r.x1, 10);
	EXPECT_EQ(r.y1, 20);
	EXPECT_EQ(r.x2, 12);
	EXPECT_EQ(r.y2, 21);
	// Setting an equal size must leave a clean result clean, while a move marks it dirty and keeps
	// the 3 x 2 size.
	picking.SetResultDirty(false);
	picking.SetPickWidthHeight(Vector2(3.f, 2.f));
	EXPECT_FALSE(picking.IsResultDirty());
	picking.SetPickLeftTop(Vector2(0.f, 0.f));
	EXPECT_TRUE(picking.IsResultDirty());
	EXPECT_EQ(picking.GetPickWidthHeight().x, 3.f);
	EXPECT_EQ(picking.GetPickWidthHeight().y, 2.f);
	EXPECT_EQ(picking.GetPickLeftTop().x, 0.f);

	// sizes and places beyond the int range stay inside it
	picking.SetPickWidthHeight(Vector2(1e20f, 1e20f));
	EXPECT_EQ(picking.GetPickRect().x2, INT32_MAX - 1);
	picking.SetPickLeftTop(Vector2(-1e20f, 5.f));
	EXPECT_EQ(picking.GetPickRect().x1, INT32_MIN);
	EXPECT_EQ(picking.GetPickRect().y1, 5);
	// The far edge must not wrap round below the near one when the left edge sits at INT32_MIN.
	EXPECT_GE(picking.GetPickRect().x2, picking.GetPickRect().x1);
}

TEST(BufferPicking, CutToTheImage)
{
	struct Case
	{
		int64_t left, top, width, height;
		bool inside;
		int out[4];
	};
	// The image is 100 x 50. A left of -5 with width 10 ends at column 5, so 5 columns remain; -10
	// with width 10 ends at 0 and touches none. The row starting at -4e15 needs 64-bit sums.
	const std::vector<Case> cases = {
		{0, 0, 3, 2, true, {0, 0, 3, 2}},
		{-5, -5, 10, 10, true, {0, 0, 5, 5}},
		{95, 45, 10, 10, true, {95, 45, 5, 5}},
		{0, 0, 1000000000, 1000000000, true, {0, 0, 100, 50}},
		{INT64_C(-4000000000000000), 0, INT64_C(8000000000000000), 1, true, {0, 0, 100, 1}},
		{100, 0, 1, 1, false, {}},
		{0, 50, 1, 1, false, {}},
		{-10, 0, 10, 1, false, {}},
		{0, 0, 0, 1, false, {}},
		{0, 0, 1, -1, false, {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
		int out[4] = {-1, -1, -1, -1};
		ASSERT_EQ(CutPickRect(c.left, c.top, c.width, c.height, 100, 50, out), c.inside);
		// The cut rectangle is compared only for cases that overlap the image; the others list no
		// expected values.
		if (c.inside)
			for (int i = 0; i < 4; ++i)
				EXPECT_EQ(out[i], c.out[i]);
	}
}

TEST(BufferPicking, PixelBytesBecomeARGB)
{
	// Bytes come as R, G, B, A: 17, 34, 51, 68 are 0x11, 0x22, 0x33, 0x44, and alpha moves to the
	// top byte.
	const uint8_t bytes[] = {17, 34, 51, 68, 0xFF, 0, 0, 0};
	uint32_t out[2] = {};
	PixelsToARGB(bytes, 2, out);
	EXPECT_EQ(out[0], 0x44112233u);
	EXPECT_EQ(out[1], 0x00FF0000u);
}

TEST(BufferPicking, QueriesWithoutASourceGiveNothing)
{
	// the overlay source needs the scene's head-on displays: nothing is read
	CBufferPicking picking("overlay");
	picking.SetPickLeftTop(Vector2(0.f, 0.f));
	picking.SetPickWidthHeight(Vector2(2.f, 2.f));
	EXPECT_EQ(picking.GetPickingCount(), 0);
	EXPECT_EQ(picking.GetPickingID(-1), 0u);
	EXPECT_EQ(picking.Pick(0, 0), 0u);
	// A query that finds no source still counts as done and leaves the result clean; only clearing
	// it makes it dirty again.
	EXPECT_FALSE(picking.IsResultDirty());
	picking.ClearPickingResult();
	EXPECT_TRUE(picking.IsResultDirty());
}
