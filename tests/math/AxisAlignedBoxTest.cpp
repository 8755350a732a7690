/*
 * Checks the axis-aligned box type and the ray and overlap queries in Math with small shapes whose
 * answers can be worked out by hand. Many cases use the shared unit cube, so expected distances
 * follow straight from the coordinates. Ray queries answer either with a pair of hit flag and
 * distance, or with a flag and two out distances for entry and exit. Distances count in multiples
 * of the ray's direction vector, not in world units. The last test covers the flag word of
 * Collider.
 */
#include <gtest/gtest.h>

#include <list>
#include <vector>
#include "math/AxisAlignedBox.h"
#include "math/Collider.h"
#include "math/Math.h"
#include "math/Plane.h"
#include "math/Ray.h"
#include "math/ShapeBox.h"
#include "math/ShapeSphere.h"
#include "math/Sphere.h"
#include "tests/math/MathTestUtil.h"

using namespace KelmEngine;

namespace
{
	// Shared and const, so tests that transform or scale a box start from a copy.
	const AxisAlignedBox kUnit(Vector3(0, 0, 0), Vector3(1, 1, 1));
}

TEST(AxisAlignedBoxTest, ExtentRules)
{
	// A default-constructed box is null: it holds no point, not even the origin, and its size and
	// volume are zero.
	AxisAlignedBox null;
	EXPECT_TRUE(null.isNull());
	EXPECT_EQ(null.getSize(), Vector3::ZERO);
	EXPECT_EQ(null.volume(), 0.f);
	EXPECT_FALSE(null.contains(Vector3::ZERO));
	EXPECT_EQ(AxisAlignedBox::BOX_INFINITE.volume(), Math::POS_INFINITY);
	EXPECT_TRUE(AxisAlignedBox::BOX_INFINITE.contains(Vector3(1e30f, 0, 0)));
	// Bounds are inclusive: the corner (1, 1, 1) belongs to the box, while 1.0001 on a single axis
	// is enough to leave it.
	EXPECT_TRUE(kUnit.contains(Vector3(1, 1, 1)));
	EXPECT_FALSE(kUnit.contains(Vector3(1.0001f, 1, 1)));

	// The null box acts like an empty set and is inside the finite box, but contains nothing
	// finite itself. The infinite box is the other extreme and fits in no finite box.
	EXPECT_TRUE(kUnit.contains(null));
	EXPECT_FALSE(null.contains(kUnit));
	EXPECT_FALSE(kUnit.contains(AxisAlignedBox::BOX_INFINITE));
	EXPECT_TRUE(AxisAlignedBox::BOX_INFINITE.contains(kUnit));
}

TEST(AxisAlignedBoxTest, MergeAndIntersection)
{
	// Merging a point into a null box gives a finite box of zero size at that point; the origin is
	// not drawn in.
	AxisAlignedBox b;
	b.merge(Vector3(2, 3, 4));
	EXPECT_TRUE(b.isFinite());
	EXPECT_EQ(b.getMinimum(), Vector3(2, 3, 4));
	EXPECT_EQ(b.getSize(), Vector3::ZERO);
	// The merge takes the smaller minimum and larger maximum per axis: (2, 3, 4) with the unit
	// cube gives (0, 0, 0) to (2, 3, 4).
	b.merge(kUnit);
	EXPECT_EQ(b.getMinimum(), Vector3(0, 0, 0));
	EXPECT_EQ(b.getMaximum(), Vector3(2, 3, 4));
	b.merge(AxisAlignedBox::BOX_INFINITE);
	EXPECT_TRUE(b.isInfinite());

	// The two boxes share just the point (1, 1, 1). Touching counts for intersects, yet
	// intersection returns a null box, so a true from the first does not promise a usable result
	// from the second.
	AxisAlignedBox next(Vector3(1, 1, 1), Vector3(2, 2, 2));
	EXPECT_TRUE(kUnit.intersection(next).isNull());
	EXPECT_TRUE(kUnit.intersects(next));
	AxisAlignedBox overlap(Vector3(0.5f, 0.5f, 0.5f), Vector3(2, 2, 2));
	EXPECT_EQ(kUnit.intersection(overlap), AxisAlignedBox(Vector3(0.5f), Vector3(1.f)));
	EXPECT_EQ(AxisAlignedBox::BOX_INFINITE.intersection(kUnit), kUnit);
	EXPECT_FALSE(kUnit.intersects(AxisAlignedBox::BOX_NULL));
}

TEST(AxisAlignedBoxTest, CornersAndCopies)
{
	AxisAlignedBox b(Vector3(1, 2, 3), Vector3(4, 5, 6));
	// Corner order matters to users of the array: 0 is the minimum, 4 the maximum, 2 has maximum x
	// and y with minimum z, and 7 has minimum y with maximum x and z.
	const Vector3* c = b.getAllCorners();
	EXPECT_EQ(c[0], Vector3(1, 2, 3));
	EXPECT_EQ(c[2], Vector3(4, 5, 3));
	EXPECT_EQ(c[4], Vector3(4, 5, 6));
	EXPECT_EQ(c[7], Vector3(4, 2, 6));
	// The copy must have its own corner storage; with a shared array, setExtents on the copy would
	// change what c points to.
	AxisAlignedBox copy(b);
	copy.setExtents(Vector3(0.f), Vector3(1.f));
	EXPECT_NE(copy.getAllCorners(), c);
	EXPECT_EQ(c[0], Vector3(1, 2, 3));
	// After an extent changes, the next getAllCorners call has to reflect it, so corners worked
	// out earlier cannot simply be handed back.
	b.setMinimumX(0.f);
	EXPECT_EQ(b.getAllCorners()[0], Vector3(0, 2, 3));
}

TEST(AxisAlignedBoxTest, TransformsUseColumnConvention)
{
	Matrix4 t = Matrix4::IDENTITY;
	t.m[0][3] = 10.f; // translation in the fourth column
	AxisAlignedBox a = kUnit;
	a.transformAffine(t);
	EXPECT_EQ(a, AxisAlignedBox(Vector3(10, 0, 0), Vector3(11, 1, 1)));
	// For an affine matrix the general transform must give exactly the same box as
	// transformAffine.
	AxisAlignedBox b = kUnit;
	b.transform(t);
	EXPECT_EQ(b, a);
	AxisAlignedBox s = kUnit;
	s.scale(Vector3(2, 3, 4));
	EXPECT_EQ(s.getMaximum(), Vector3(2, 3, 4));
}

// Ray tests with hit distances.
TEST(RayIntersectTest, RayAgainstBox)
{
	struct Case { Vector3 origin; Vector3 dir; bool hit; float t; };
	// The near face is x = 0, so from x = -1 with direction 2 the hit solves -1 + 2t = 0, t = 0.5.
	// From y = 3 downwards the top face y = 1 is reached at t = 2. A miss is expected to report 0,
	// which is also the distance for a start inside, so the flag has to be read first.
	const Case cases[] = {
		{Vector3(-1, 0.5f, 0.5f), Vector3(1, 0, 0), true, 1.f},
		{Vector3(-1, 0.5f, 0.5f), Vector3(2, 0, 0), true, 0.5f}, // units of the direction vector
		{Vector3(0.5f, 3, 0.5f), Vector3(0, -1, 0), true, 2.f},
		{Vector3(0, 0.5f, 0.5f), Vector3(1, 0, 0), true, 0.f},   // on a face, pointing in
		{Vector3(0, 0.5f, 0.5f), Vector3(-1, 0, 0), false, 0.f}, // on a face, pointing out
		{Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 0, 0), true, 0.f}, // inside
		{Vector3(-1, 2, 0.5f), Vector3(1, 0, 0), false, 0.f},
		{Vector3(-1, 0.5f, 0.5f), Vector3(-1, 0, 0), false, 0.f},
	};
	for (const Case& c : cases)
	{
		auto r = Math::intersects(Ray(c.origin, c.dir), kUnit);
		EXPECT_EQ(r.first, c.hit) << c.origin.x << "," << c.origin.y << " dir " << c.dir.x;
		EXPECT_NEAR(r.second, c.t, 1e-6f);
	}
	// The overload with two out distances gives entry and exit: from x = -1 the ray enters at x =
	// 0 after 1 and leaves at x = 1 after 2.
	float d1 = -1, d2 = -1;
	EXPECT_TRUE(Math::intersects(Ray(Vector3(-1, 0.5f, 0.5f), Vector3(1, 0, 0)), kUnit, &d1, &d2));
	EXPECT_FLOAT_EQ(d1, 1.f);
	EXPECT_FLOAT_EQ(d2, 2.f);
	EXPECT_FALSE(Math::intersects(Ray(Vector3(-1, 2, 0.5f), Vector3(1, 0, 0)), kUnit, &d1, &d2));
	// Along the diagonal the three axes are entered at t = 1 and left at t = 2 together, so equal
	// entry times must still count as a hit. The direction is not unit length, and the distances
	// stay 1 and 2.
	EXPECT_TRUE(Math::intersects(Ray(Vector3(-1, -1, -1), Vector3(1, 1, 1)), kUnit, &d1, &d2));
	EXPECT_FLOAT_EQ(d1, 1.f);
	EXPECT_FLOAT_EQ(d2, 2.f);
	EXPECT_FALSE(Math::intersects(Ray(Vector3::ZERO, Vector3::UNIT_X), AxisAlignedBox::BOX_NULL).first);
	// An infinite box is hit from any origin tried here and has no exit, so the far distance is
	// infinity.
	EXPECT_TRUE(Math::intersects(Ray(Vector3::ZERO, Vector3::UNIT_X), AxisAlignedBox::BOX_INFINITE, &d1, &d2));
	EXPECT_EQ(d2, Math::POS_INFINITY);
}

TEST(RayIntersectTest, RayAgainstSphere)
{
	Sphere s(Vector3(5, 0, 0), 1.f);
	struct Case { Vector3 origin; Vector3 dir; bool discardInside; bool hit; float t; };
	// The sphere covers x from 4 to 6, so a ray from the origin meets it at 4, or at 2 when the
	// direction has length 2. From the centre, discardInside chooses between distance 0 and the
	// exit distance 1; both count as hits.
	const Case cases[] = {
		{Vector3(0, 0, 0), Vector3(1, 0, 0), true, true, 4.f},
		{Vector3(0, 0, 0), Vector3(2, 0, 0), true, true, 2.f},
		{Vector3(5, 0, 0), Vector3(1, 0, 0), true, true, 0.f},  // inside, discarded
		{Vector3(5, 0, 0), Vector3(1, 0, 0), false, true, 1.f}, // inside: the exit distance
		{Vector3(0, 2, 0), Vector3(1, 0, 0), true, false, 0.f}, // passes by
		{Vector3(10, 0, 0), Vector3(1, 0, 0), true, false, 0.f}, // sphere wholly behind: a miss
	};
	for (const Case& c : cases)
	{
		auto r = Math::intersects(Ray(c.origin, c.dir), s, c.discardInside);
		EXPECT_EQ(r.first, c.hit) << c.origin.x << "," << c.origin.y;
		EXPECT_NEAR(r.second, c.t, 1e-5f);
	}
}

TEST(RayIntersectTest, RayAgainstPlanes)
{
	// A plane is a normal and a constant with normal · p = constant; in the cube below, (1, 0, 0)
	// with 1 is the face x = 1.
	Plane ground(Vector3::UNIT_Y, 0.f);
	auto down = Math::intersects(Ray(Vector3(0, 5, 0), Vector3(0, -1, 0)), ground);
	EXPECT_TRUE(down.first);
	EXPECT_FLOAT_EQ(down.second, 5.f);
	// A plane behind the origin is a miss, but the signed distance is still returned, here -5.
	// Callers must look at the flag before using the number.
	auto away = Math::intersects(Ray(Vector3(0, 5, 0), Vector3(0, 1, 0)), ground);
	EXPECT_FALSE(away.first);
	EXPECT_FLOAT_EQ(away.second, -5.f);
	// Parallel, even lying in the plane: never a hit.
	EXPECT_FALSE(Math::intersects(Ray(Vector3(0, 0, 0), Vector3(1, 1e-8f, 0)), ground).first);

	// A convex volume: the unit cube as six planes with outward normals.
	std::vector<Plane> cube = {
		Plane(Vector3(-1, 0, 0), 0.f), Plane(Vector3(1, 0, 0), 1.f),
		Plane(Vector3(0, -1, 0), 0.f), Plane(Vector3(0, 1, 0), 1.f),
		Plane(Vector3(0, 0, -1), 0.f), Plane(Vector3(0, 0, 1), 1.f),
	};
	// The last argument, true, goes with normals that point outwards. From x = -2 the ray enters
	// through x = 0 at distance 2.
	auto in = Math::intersects(Ray(Vector3(-2, 0.5f, 0.5f), Vector3(1, 0, 0)), cube, true);
	EXPECT_TRUE(in.first);
	EXPECT_FLOAT_EQ(in.second, 2.f);
	auto miss = Math::intersects(Ray(Vector3(-2, 3, 0.5f), Vector3(1, 0, 0)), cube, true);
	EXPECT_FALSE(miss.first);
	// An origin behind all the planes is already inside the volume, which is a hit at distance 0.
	auto inside = Math::intersects(Ray(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 0, 0)), cube, true);
	EXPECT_TRUE(inside.first);
	EXPECT_EQ(inside.second, 0.f);
	std::list<Plane> asList(cube.begin(), cube.end());
	EXPECT_EQ(Math::intersects(Ray(Vector3(-2, 0.5f, 0.5f), Vector3(1, 0, 0)), asList, true), in);
	// With no planes nothing bounds the volume, so each origin counts as inside and the result is
	// a hit at 0.
	EXPECT_EQ(Math::intersects(Ray(Vector3::ZERO, Vector3::UNIT_X), std::vector<Plane>(), true), std::make_pair(true, 0.f));
}

TEST(RayIntersectTest, RayAgainstTriangle)
{
	Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
	struct Case { Vector3 origin; Vector3 dir; bool hit; float t; };
	// The triangle lies in z = 0 and both sides are hit by default. Its border belongs to it:
	// (0.5, 0.5) has x + y = 1 and hits, while (0.8, 0.8) sums to 1.6 and misses.
	const Case cases[] = {
		{Vector3(0.25f, 0.25f, -2), Vector3(0, 0, 1), true, 2.f},
		{Vector3(0.25f, 0.25f, 2), Vector3(0, 0, -1), true, 2.f},
		{Vector3(0.5f, 0.5f, -1), Vector3(0, 0, 1), true, 1.f},  // on the hypotenuse
		{Vector3(0.5f, 0.f, -1), Vector3(0, 0, 1), true, 1.f},   // on an edge
		{Vector3(0.8f, 0.8f, -1), Vector3(0, 0, 1), false, 0.f},
		{Vector3(0.25f, 0.25f, 1), Vector3(0, 0, 1), false, 0.f}, // behind
		{Vector3(0.25f, 0.25f, 0), Vector3(1, 0, 0), false, 0.f}, // parallel
	};
	for (const Case& k : cases)
	{
		auto r = Math::intersects(Ray(k.origin, k.dir), a, b, c);
		EXPECT_EQ(r.first, k.hit) << k.origin.x << "," << k.origin.y << "," << k.origin.z;
		EXPECT_NEAR(r.second, k.t, 1e-6f);
	}
	// Normal (b - a) x (c - a) = +z: a ray along +z sees the negative side.
	EXPECT_FALSE(Math::intersects(Ray(Vector3(0.25f, 0.25f, -2), Vector3(0, 0, 1)), a, b, c, true, false).first);
	// The two flags switch on the positive and the negative side. A ray along -z runs against the
	// +z normal, so it still hits with just the positive side on.
	EXPECT_TRUE(Math::intersects(Ray(Vector3(0.25f, 0.25f, 2), Vector3(0, 0, -1)), a, b, c, true, false).first);
	// A triangle facing along y (the dominant normal axis switches the projection plane).
	auto ry = Math::intersects(Ray(Vector3(0.2f, 5, 0.2f), Vector3(0, -1, 0)), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0));
	EXPECT_TRUE(ry.first);
	EXPECT_FLOAT_EQ(ry.second, 5.f);
}

TEST(RayIntersectTest, OverlapTests)
{
	// Touching counts as overlap: the sphere at x = 2 with radius 1 just reaches the face x = 1,
	// while at 2.1 a gap of 0.1 remains.
	EXPECT_TRUE(Math::intersects(Sphere(Vector3(2, 0.5f, 0.5f), 1.f), kUnit));
	EXPECT_FALSE(Math::intersects(Sphere(Vector3(2.1f, 0.5f, 0.5f), 1.f), kUnit));
	EXPECT_TRUE(Math::intersects(Sphere(Vector3(100, 0, 0), 1.f), AxisAlignedBox::BOX_INFINITE));
	EXPECT_FALSE(Math::intersects(Sphere(Vector3(0, 0, 0), 1.f), AxisAlignedBox::BOX_NULL));
	EXPECT_TRUE(Math::intersects(CShapeSphere(Vector3(2, 0.5f, 0.5f), 1.f), CShapeBox(Vector3(0.f), Vector3(1.f))));
	EXPECT_TRUE(Math::intersects(Plane(Vector3::UNIT_X, 0.5f), kUnit));
	EXPECT_FALSE(Math::intersects(Plane(Vector3::UNIT_X, 2.f), kUnit));
	// The same rule holds against a plane: centre distance 1 equals the radius and overlaps, 1.5
	// does not.
	EXPECT_TRUE(Math::intersects(Sphere(Vector3(0, 1, 0), 1.f), Plane(Vector3::UNIT_Y, 0.f)));
	EXPECT_FALSE(Math::intersects(Sphere(Vector3(0, 1.5f, 0), 1.f), Plane(Vector3::UNIT_Y, 0.f)));
}

TEST(ColliderTest, InitQueryClearsQueryBits)
{
	Collider c;
	EXPECT_EQ(c.GetFlags(), 0u);
	// InitQuery clears bits 2 and 3 and keeps the others: 0xFF without 0x0C is 0xF3.
	c.SetFlags(0xFFu);
	c.InitQuery();
	EXPECT_EQ(c.GetFlags(), 0xF3u);
}
