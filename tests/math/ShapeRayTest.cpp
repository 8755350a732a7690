/*
 * Checks rays against points, boxes and planes, then sphere fitting and oriented boxes, with
 * expected values that can be worked out by hand. Ray results are counted in multiples of the
 * direction vector, which the tests show by passing directions that are not of unit length. Misses
 * matter as much as hits: several cases fix what the outputs hold when nothing is struck. The
 * oriented box tests also pin corner, plane and edge numbering, which callers that index those
 * arrays depend on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/Plane.h"
#include "math/ShapeAABB.h"
#include "math/ShapeBox.h"
#include "math/ShapeOBB.h"
#include "math/ShapeRay.h"
#include "math/ShapeSphere.h"
#include "tests/math/MathTestUtil.h"

using namespace KelmEngine;

TEST(ShapeRayTest, SquareDistance)
{
	CShapeRay ray(Vector3::ZERO, Vector3(2, 0, 0));
	float t = -1;
	EXPECT_FLOAT_EQ(ray.SquareDistance(Vector3(4, 3, 0), &t), 9.f);
	// The direction has length 2, so the nearest point (4, 0, 0) lies at t = 2, not 4.
	EXPECT_FLOAT_EQ(t, 2.f);
	// The point lies behind the origin, so t is clamped to 0 and the distance is taken to the
	// origin itself: 1 + 1 = 2.
	EXPECT_FLOAT_EQ(ray.SquareDistance(Vector3(-1, 1, 0), &t), 2.f);
	EXPECT_EQ(t, 0.f);
	EXPECT_FLOAT_EQ(ray.Distance(Vector3(4, 3, 0)), 3.f);
}

TEST(ShapeRayTest, AgainstBoxWithAndWithoutTransform)
{
	CShapeAABB box(Vector3::ZERO, Vector3(1, 1, 1));
	// In the row starting at y = 10 the ray covers 9 units to the face y = 1 at 2 units per step,
	// so t = 4.5. A start inside the box gives t = 0.
	struct Case { Vector3 origin; Vector3 dir; bool hit; float t; };
	const Case cases[] = {
		{Vector3(-5, 0, 0), Vector3(1, 0, 0), true, 4.f},
		{Vector3(0, 0, 0), Vector3(1, 0, 0), true, 0.f},
		{Vector3(-5, 0, 0), Vector3(-1, 0, 0), false, 0.f},
		{Vector3(0, 10, 0), Vector3(0, -2, 0), true, 4.5f},
		{Vector3(-5, 3, 0), Vector3(1, 0, 0), false, 0.f},
	};
	for (const Case& c : cases)
	{
		auto r = CShapeRay(c.origin, c.dir).intersects(box);
		EXPECT_EQ(r.first, c.hit);
		// Compared on a miss too, so a miss must return 0 here and not a leftover distance.
		EXPECT_FLOAT_EQ(r.second, c.t);
	}
	// The box placed in the world by a rotation and a translation.
	Matrix4 world;
	KelmMatrixRotationY(&world, Math::HALF_PI);
	world.setTrans(Vector3(10, 0, 0));
	auto r = CShapeRay(Vector3(10, 0, -5), Vector3(0, 0, 1)).intersects(box, &world);
	EXPECT_TRUE(r.first);
	// A quarter turn maps the cube onto itself, so its near face is at z = -1, 4 away from z = -5.
	EXPECT_NEAR(r.second, 4.f, 1e-5f);
	EXPECT_FALSE(CShapeRay(Vector3(0, 0, -5), Vector3(0, 0, 1)).intersects(box, &world).first);
}

TEST(ShapeRayTest, IntersectPlaneCodes)
{
	Plane ground(Vector3::UNIT_Y, 0.f);
	// Code 1 is a hit and -1 a parallel ray; -2 and -3 are rays moving away from the plane, from
	// its front and from its back.
	struct Case { Vector3 origin; Vector3 dir; int code; };
	const Case cases[] = {
		{Vector3(0, 5, 0), Vector3(0, -1, 0), 1},
		{Vector3(0, 5, 0), Vector3(1, 0, 0), -1},
		{Vector3(0, 5, 0), Vector3(0, 1, 0), -2},
		{Vector3(0, -5, 0), Vector3(0, -1, 0), -3},
	};
	for (const Case& c : cases)
	{
		// The value 7 is a marker: codes other than 1 must leave the hit point untouched.
		Vector3 hit(7, 7, 7);
		float dist = -1;
		EXPECT_EQ(CShapeRay(c.origin, c.dir).IntersectPlane(&ground, &hit, &dist), c.code);
		if (c.code == 1)
		{
			EXPECT_EQ(hit, Vector3::ZERO);
			EXPECT_FLOAT_EQ(dist, 5.f);
		}
		else
		{
			EXPECT_EQ(hit, Vector3(7, 7, 7));
		}
	}
}

TEST(ShapeRayTest, IntersectBoxSlabs)
{
	CShapeBox unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
	Vector3 hit;
	float dist;
	EXPECT_TRUE(CShapeRay(Vector3(-1, 0.5f, 0.5f), Vector3(1, 0, 0)).IntersectBox(&unit, &hit, &dist));
	EXPECT_FLOAT_EQ(dist, 1.f);
	EXPECT_EQ(hit, Vector3(0, 0.5f, 0.5f));
	EXPECT_FALSE(CShapeRay(Vector3(-1, 2, 0.5f), Vector3(1, 0, 0)).IntersectBox(&unit));
	EXPECT_TRUE(CShapeRay(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 0, 0)).IntersectBox(&unit, &hit, &dist));
	// From inside, the distance is that of the entry plane x = 0, which lies 0.5 behind the
	// origin, hence the negative value. A hit therefore doesn't imply a distance of zero or more.
	EXPECT_FLOAT_EQ(dist, -0.5f);
	EXPECT_FALSE(CShapeRay(Vector3(2, 0.5f, 0.5f), Vector3(1, 0, 0)).IntersectBox(&unit));
}

TEST(ShapeSphereTest, GrowOverPoints)
{
	Vector3 pts[2] = {Vector3(0, 0, 0), Vector3(2, 0, 0)};
	CShapeSphere s(2, pts);
	EXPECT_EQ(s.mCenter, Vector3(1, 0, 0));
	EXPECT_EQ(s.mRadius, 1.f);
	CShapeSphere one(1, pts);
	EXPECT_EQ(one.mRadius, 0.f);
	// No points: an empty sphere rather than a read past the array.
	CShapeSphere none(0, nullptr);
	EXPECT_TRUE(none.IsEmpty());

	Vector3 cloud[5] = {Vector3(1, 2, 3), Vector3(-4, 0, 1), Vector3(2, -3, 5), Vector3(0, 6, -2), Vector3(3, 3, 3)};
	CShapeSphere enclosing(5, cloud);
	for (const Vector3& p : cloud)
		EXPECT_LE((p - enclosing.mCenter).length(), enclosing.mRadius * (1 + 1e-5f));
}

TEST(ShapeOBBTest, PointsPlanesAndContainment)
{
	CShapeOBB box(Vector3::ZERO, Vector3(1, 2, 3), Matrix4::IDENTITY);
	Vector3 pts[8];
	ASSERT_TRUE(box.ComputePoints(pts));
	// Corner 6 is the one with all positive signs and corner 0 the one with all negative signs.
	EXPECT_EQ(pts[6], Vector3(1, 2, 3));
	EXPECT_EQ(pts[0], Vector3(-1, -2, -3));
	EXPECT_FALSE(box.ComputePoints(nullptr));
	EXPECT_TRUE(box.ContainsPoint(Vector3(0.5f, 1, 2)));
	EXPECT_FALSE(box.ContainsPoint(Vector3(1, 0, 0))); // on a face

	Plane planes[6];
	ASSERT_TRUE(box.ComputePlanes(planes));
	for (const Plane& p : planes)
		EXPECT_LT(p.getDistance(Vector3::ZERO), 0.f); // normals point out of the box
	// The point (0, 0, 3) lies on the +z face and on no other, so this fixes which face has index
	// 4.
	EXPECT_FLOAT_EQ(planes[4].getDistance(Vector3(0, 0, 3)), 0.f);

	EXPECT_TRUE(box.IsValid());
	CShapeOBB empty;
	empty.SetEmpty();
	EXPECT_FALSE(empty.IsValid());

	const unsigned int* edges = CShapeOBB::GetEdges();
	EXPECT_EQ(edges[8], 7u);
	EXPECT_EQ(edges[23], 0u);
	Vector3 n;
	box.ComputeWorldEdgeNormal(0, n);
	// The edge lies between the -y and -z faces, and the result is the unit vector halfway between
	// their normals; the unequal extents 2 and 3 don't tilt it.
	EXPECT_TRUE(Near(n, Vector3(0, -0.70710677f, -0.70710677f)));
	Vector3 normals[8];
	ASSERT_TRUE(box.ComputeVertexNormals(normals));
	EXPECT_TRUE(Near(normals[6], Vector3(0.57735026f)));
}

TEST(ShapeOBBTest, CreateRotateAndInside)
{
	Matrix4 m;
	KelmMatrixRotationY(&m, Math::HALF_PI);
	m.setTrans(Vector3(5, 0, 0));
	CShapeOBB obb(CShapeAABB(Vector3(1, 0, 0), Vector3(1, 1, 1)), m);
	// The quarter turn takes the local centre (1, 0, 0) to (0, 0, -1) before the translation adds
	// 5 on x.
	EXPECT_TRUE(Near(obb.mCenter, Vector3(5, 0, -1), 1e-6f));

	CShapeOBB rotated;
	CShapeOBB(Vector3::ZERO, Vector3(1), Matrix4::IDENTITY).Rotate(m, rotated);
	EXPECT_TRUE(Near(rotated.mCenter, Vector3(5, 0, 0)));
	EXPECT_TRUE(Near(rotated.mRot, m));

	CShapeOBB unit(Vector3::ZERO, Vector3(1), Matrix4::IDENTITY);
	CShapeOBB big(Vector3::ZERO, Vector3(2), Matrix4::IDENTITY);
	EXPECT_TRUE(unit.IsInside(big));
	// On x this box runs from 0.5 to 2.5, past the container's side at 2.
	CShapeOBB shifted(Vector3(1.5f, 0, 0), Vector3(1), Matrix4::IDENTITY);
	EXPECT_FALSE(shifted.IsInside(big));
	EXPECT_FALSE(big.IsInside(unit));

	// A container turned a quarter turn about y: its long axis now runs along world z.
	Matrix4 quarter;
	KelmMatrixRotationY(&quarter, Math::HALF_PI);
	CShapeOBB turned(Vector3::ZERO, Vector3(4, 1, 1), quarter);
	CShapeOBB alongZ(Vector3(0, 0, 2.5f), Vector3(0.5f), Matrix4::IDENTITY);
	CShapeOBB alongX(Vector3(2.5f, 0, 0), Vector3(0.5f), Matrix4::IDENTITY);
	// The turned box reaches 4 along z but only 1 along x; each small box spans 2 to 3 on its own
	// axis, so just the one along z fits.
	EXPECT_TRUE(alongZ.IsInside(turned));
	EXPECT_FALSE(alongX.IsInside(turned));

	Matrix4 ext;
	unit.GetRotatedExtents(ext);
	EXPECT_EQ(ext.m[1][1], 1.f);
}
