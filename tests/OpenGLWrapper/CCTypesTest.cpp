// The 2D value types: exact comparisons, rectangle geometry and the colour
// conversions with their left-operand-decides comparisons.
#include "OpenGLWrapper/CCTypes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;

// Equality here has no tolerance. 0.1f and 0.1f + 1e-7f are several float steps apart and must
// differ, which a comparison with a small epsilon would miss. The float rules show through as
// well: 0 equals -0, and a NaN width makes a size unequal to itself.
TEST(CCTypesTest, ComparisonsAreExact)
{
	EXPECT_FALSE(CCVector2(0.1f, 0.2f).equals(CCVector2(0.1f + 1e-7f, 0.2f)));
	EXPECT_TRUE(CCVector2(0.f, 1.f).equals(CCVector2(-0.f, 1.f)));
	EXPECT_FALSE(Size(NAN, 1.f).equals(Size(NAN, 1.f)));
	EXPECT_TRUE(CCRect(1, 2, 3, 4).equals(CCRect(CCVector2(1, 2), Size(3, 4))));
	EXPECT_TRUE(CCRect::ZERO.equals(CCRect()));
	EXPECT_EQ(Color4B().a, 0);
	EXPECT_EQ(Color4F().a, 0.f);
}

TEST(CCTypesTest, RectangleQueries)
{
	const CCRect r(0, 0, 10, 10);
	struct PointCase { CCVector2 p; bool inside; };
	// The rectangle is closed on all sides: x = 10 is still inside and 10.001 is not.
	const PointCase points[] = {
		{{0, 0}, true}, {{10, 10}, true}, {{10, 5}, true}, {{10.001f, 5}, false}, {{5, -0.001f}, false},
	};
	for (const PointCase& c : points)
		EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
	// With both edges included, a rectangle of zero size still contains its own origin.
	EXPECT_TRUE(CCRect(3, 3, 0, 0).containsPoint(CCVector2(3, 3)));

	// Sharing just an edge or a single corner counts as intersecting.
	EXPECT_TRUE(r.intersectsRect(CCRect(10, 0, 5, 5)));
	EXPECT_TRUE(r.intersectsRect(CCRect(10, 10, 5, 5)));
	EXPECT_FALSE(r.intersectsRect(CCRect(10.5f, 0, 5, 5)));

	// Corner (10, 10) to centre (13, 14) is exactly 5.
	EXPECT_TRUE(r.intersectsCircle(CCVector2(13, 14), 5.f));
	EXPECT_FALSE(r.intersectsCircle(CCVector2(13, 14), 4.99f));
	// The circle's centre is above the top edge, so the nearest point is (5, 10), exactly 2 away.
	EXPECT_TRUE(r.intersectsCircle(CCVector2(5, 12), 2.f));
	EXPECT_FLOAT_EQ(r.getMidX(), 5.f);
	EXPECT_FLOAT_EQ(CCRect(1, 2, 3, 4).getMaxY(), 6.f);
}

TEST(CCTypesTest, MergeTakesSizesAsTheyAreAndUnionOrdersEdges)
{
	CCRect merged(0, 0, 10, 10);
	// A width of -5 at x = 20 puts the right edge at 15, so merge reaches 15. The union below
	// sorts the edges 20 and 15 first and reaches 20.
	merged.merge(CCRect(20, 0, -5, 5));
	EXPECT_TRUE(merged.equals(CCRect(0, 0, 15, 10)));

	const CCRect a(0, 0, 10, 10), b(20, 0, -5, 5);
	EXPECT_TRUE(a.unionWithRect(b).equals(CCRect(0, 0, 20, 10)));
	EXPECT_TRUE(a.equals(CCRect(0, 0, 10, 10)));
	EXPECT_TRUE(b.equals(CCRect(20, 0, -5, 5)));
}

TEST(CCTypesTest, ColourConversionsAndMixedComparisons)
{
	// 0.5 x 255 = 127.5 is cut to 127, so the bytes match. With the operands swapped, 127 / 255 =
	// 0.498 is held against 0.5 and differs.
	EXPECT_TRUE(Color4F(0.5f, 0.5f, 0.5f, 1.f) == Color3B(127, 127, 127));
	EXPECT_FALSE(Color3B(127, 127, 127) == Color4F(0.5f, 0.5f, 0.5f, 1.f));
	EXPECT_TRUE(Color3B(127, 127, 127) != Color4F(0.5f, 0.5f, 0.5f, 1.f));
	// A colour without alpha compares as opaque, so 254 is already a mismatch.
	EXPECT_FALSE(Color3B(1, 2, 3) == Color4B(1, 2, 3, 254));
	EXPECT_TRUE(Color3B(1, 2, 3) == Color4B(1, 2, 3, 255));
	EXPECT_TRUE(Color4B(1, 2, 3, 255) == Color3B(1, 2, 3));

	const Color4B white(Color4F(1.f, 1.f, 1.f, 1.f));
	EXPECT_TRUE(white == Color4B::WHITE);
	// 0.999 x 255 = 254.7 is truncated, not rounded up to 255.
	EXPECT_EQ(Color4B(Color4F(0.999f, 0.f, 0.f, 1.f)).r, 254);
	EXPECT_EQ(Color4B(Color3B(9, 8, 7)).a, 255);
	EXPECT_EQ(Color3B(Color4B(9, 8, 7, 6)), Color3B(9, 8, 7));
	EXPECT_EQ(Color4F(Color3B::ORANGE).g, 127 / 255.f);
	EXPECT_EQ(Color4F::ORANGE.g, 0.5f);
	EXPECT_TRUE(Color4F(Color4B(0, 51, 102, 255)) == Color4B(0, 51, 102, 255));
	EXPECT_TRUE(Color4B(255, 0, 0, 255) == Color4F::RED);
}
