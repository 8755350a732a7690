/*
 * Checks containment, union and intersection for two rectangle types that differ in layout. QRect
 * holds corner coordinates with the right and bottom edges included, while QRectF holds a position
 * and a size.
 */
#include <gtest/gtest.h>

#include "math/QRect.h"
#include "math/QRectF.h"

using namespace KelmEngine;

TEST(QRectTest, ContainsAndNormalise)
{
	QRect r(0, 0, 9, 9);
	EXPECT_TRUE(r.contains(QPoint(9, 9)));
	EXPECT_FALSE(r.contains(QPoint(9, 9), true));
	EXPECT_TRUE(r.contains(QPoint(5, 5), true));
	// The corners swap when right is below left - 1. Here 3 < 4, so they do; in the next line
	// right is exactly left - 1, an empty rectangle that stays as it is.
	EXPECT_EQ(QRect(5, 0, 3, 0).normalized(), QRect(3, 0, 5, 0));
	EXPECT_EQ(QRect(5, 0, 4, 0).normalized(), QRect(5, 0, 4, 0));
	// A reversed rectangle reads as its normalised form.
	EXPECT_TRUE(QRect(9, 9, 0, 0).contains(QPoint(3, 3)));
	EXPECT_TRUE(r.contains(QRect(1, 1, 8, 8), true));
	EXPECT_FALSE(r.contains(QRect(0, 0, 9, 9), true));
	EXPECT_TRUE(r.contains(QRect(0, 0, 9, 9)));
	EXPECT_FALSE(r.contains(QRect()));
}

TEST(QRectTest, UnionAndIntersection)
{
	EXPECT_EQ(QRect() | QRect(1, 1, 2, 2), QRect(1, 1, 2, 2));
	EXPECT_EQ(QRect(0, 0, 1, 1) | QRect(5, 5, 6, 6), QRect(0, 0, 6, 6));
	EXPECT_EQ(QRect(0, 0, 4, 4) & QRect(5, 5, 8, 8), QRect(0, 0, -1, -1));
	// Sharing the single cell (4, 4) counts as overlap because the edges are inclusive.
	EXPECT_EQ(QRect(0, 0, 4, 4) & QRect(4, 4, 8, 8), QRect(4, 4, 4, 4));
	EXPECT_TRUE(QRect(0, 0, 4, 4).intersects(QRect(4, 4, 8, 8)));
	EXPECT_FALSE(QRect(0, 0, 4, 4).intersects(QRect(5, 0, 8, 8)));
	EXPECT_FALSE(QRect().intersects(QRect(0, 0, 4, 4)));
}

TEST(QRectTest, FromFloatTruncates)
{
	// Position and size are truncated first: x = 1 and width = 3 give right = 1 + 3 - 1 = 3, and
	// likewise bottom = 2 + 4 - 1 = 5.
	EXPECT_EQ(QRect(QRectF(1.7f, 2.2f, 3.9f, 4.1f)), QRect(1, 2, 3, 5));
}

TEST(QRectFTest, SetOperations)
{
	QRectF r(0, 0, 10, 10);
	EXPECT_TRUE(r.contains(QPointF(10, 10)));
	EXPECT_FALSE(QRectF(0, 0, 0, 5).contains(QPointF(0, 0)));
	EXPECT_TRUE(QRectF(10, 0, -10, 10).contains(QPointF(5, 5)));
	// A shared edge is no overlap here, unlike for QRect.
	EXPECT_FALSE(r.intersects(QRectF(10, 0, 5, 5)));
	EXPECT_EQ(r & QRectF(10, 0, 5, 5), QRectF(0, 0, 0, 0));
	EXPECT_EQ(r & QRectF(5, 5, 10, 10), QRectF(5, 5, 5, 5));
	EXPECT_EQ(r | QRectF(5, 5, 10, 10), QRectF(0, 0, 15, 15));
	EXPECT_EQ(QRectF() | r, r);
	EXPECT_EQ(QRectF(10, 10, -5, -5).normalized(), QRectF(5, 5, 5, 5));
	EXPECT_TRUE(r.contains(QRectF(2, 2, 3, 3)));
	EXPECT_FALSE(r.contains(QRectF(2, 2, 0, 3)));
}
