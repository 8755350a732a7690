/*
 * Checks planes stored as a normal and d, where the signed distance of a point is normal dot point
 * plus d. Sides of points and boxes follow from that distance, and the remaining tests make sure
 * that normalising, negating and transforming treat the normal and d together.
 */
#include <gtest/gtest.h>

#include <sstream>
#include "math/AxisAlignedBox.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/Plane.h"
#include "math/ShapeAABB.h"
#include "tests/math/MathTestUtil.h"

using namespace KelmEngine;

TEST(PlaneTest, DistanceAndSideOfPoints)
{
	// This constructor takes the offset along the normal and stores it negated, so y = 5 gives d =
	// -5 and the point at y = 7 has distance 7 - 5 = 2.
	Plane p(Vector3::UNIT_Y, 5.f);
	EXPECT_EQ(p.d, -5.f);
	EXPECT_EQ(p.getDistance(Vector3(0, 7, 0)), 2.f);
	EXPECT_EQ(p.getSide(Vector3(0, 7, 0)), Plane::POSITIVE_SIDE);
	EXPECT_EQ(p.getSide(Vector3(0, 5, 0)), Plane::NO_SIDE);
	EXPECT_EQ(p.getSide(Vector3(0, 1, 0)), Plane::NEGATIVE_SIDE);
}

TEST(PlaneTest, ThreePointWindingDecidesOrientation)
{
	// The normal is (second - first) cross (third - first): x cross z = -y. Swapping the last two
	// points flips it.
	Plane a(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
	EXPECT_TRUE(Near(a.normal, Vector3(0, -1, 0)));
	Plane b(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0));
	EXPECT_TRUE(Near(b.normal, Vector3(0, 1, 0)));
	// Points on one line give a zero cross product. Distances to such a plane are all 0, so no
	// point has a side.
	Plane collinear(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0));
	EXPECT_EQ(collinear.normal, Vector3::ZERO);
	EXPECT_EQ(collinear.d, 0.f);
	EXPECT_EQ(collinear.getSide(Vector3(3, 4, 5)), Plane::NO_SIDE);
}

TEST(PlaneTest, SideOfBoxes)
{
	Plane ground(Vector3::UNIT_Y, 0.f);
	struct Case { Vector3 centre; Vector3 half; Plane::Side side; };
	const Case cases[] = {
		{Vector3(0, 0, 0), Vector3(0.5f), Plane::BOTH_SIDE},
		{Vector3(0, 2, 0), Vector3(0.5f), Plane::POSITIVE_SIDE},
		{Vector3(0, -2, 0), Vector3(0.5f), Plane::NEGATIVE_SIDE},
		{Vector3(0, -0.5f, 0), Vector3(0.5f), Plane::BOTH_SIDE}, // top face on the plane
	};
	for (const Case& c : cases)
	{
		// The box arrives as centre and half size, as two corners and as a shape; the three
		// overloads must agree, including for a box that just touches the plane.
		EXPECT_EQ(ground.getSide(c.centre, c.half), c.side);
		EXPECT_EQ(ground.getSide(AxisAlignedBox(c.centre - c.half, c.centre + c.half)), c.side);
		EXPECT_EQ(ground.getSide(CShapeAABB(c.centre, c.half)), c.side);
	}
	EXPECT_EQ(ground.getSide(AxisAlignedBox::BOX_NULL), Plane::NO_SIDE);
	EXPECT_EQ(ground.getSide(AxisAlignedBox::BOX_INFINITE), Plane::BOTH_SIDE);
	// A negative half size marks the shape as invalid, which reads as no side, like the null box.
	EXPECT_EQ(ground.getSide(CShapeAABB(Vector3::ZERO, Vector3(1, -1, 1))), Plane::NO_SIDE);
}

TEST(PlaneTest, NormaliseNegateAndStream)
{
	Plane p(0, 0, 2, 4);
	// Returns the old length and divides d by it too (4 / 2 = 2), so the plane stays in the same
	// place.
	EXPECT_EQ(p.normalise(), 2.f);
	EXPECT_EQ(p, Plane(0, 0, 1, 2));
	// A normal this short is left unchanged; dividing by its length would blow d up to about 1e9.
	Plane tiny(0, 0, 1e-9f, 1);
	tiny.normalise();
	EXPECT_EQ(tiny, Plane(0, 0, 1e-9f, 1));

	Plane q(0, 1, 0, -5);
	Plane nq = -q;
	EXPECT_EQ(nq, Plane(0, -1, 0, 5));
	EXPECT_EQ(nq.getDistance(Vector3(1, 9, 2)), -q.getDistance(Vector3(1, 9, 2)));

	std::ostringstream os;
	os << q;
	EXPECT_EQ(os.str(), "Plane(normal=Vector3(0, 1, 0), d=-5)");
}

TEST(PlaneTest, TransformByMatrix)
{
	Plane ground(Vector3::UNIT_Y, 0.f);
	Matrix4 m;
	KelmMatrixRotationZ(&m, Math::HALF_PI);
	m.setTrans(Vector3(3, 0, 0));
	Plane moved = ground * m;
	// y = 0 rotated a quarter turn about z becomes x = 0, then moved to x = 3.
	EXPECT_TRUE(Near(moved.normal, Vector3(-1, 0, 0), 1e-6f));
	EXPECT_NEAR(moved.getDistance(Vector3(3, 5, 5)), 0.f, 1e-5f);

	// PlaneTransform with the inverse transpose moves the plane alike.
	Matrix4 it = m.inverse().transpose();
	// PlaneTransform expects the caller to pass the inverse transpose, while the operator above
	// takes the point matrix itself.
	Plane viaRow = ground.PlaneTransform(it);
	EXPECT_NEAR(viaRow.getDistance(Vector3(3, 5, 5)), 0.f, 1e-5f);

	Plane p(Vector3::UNIT_Y, 0.f);
	EXPECT_TRUE(Near(p.projectVector(Vector3(1, 2, 3)), Vector3(1, 0, 3)));
}
