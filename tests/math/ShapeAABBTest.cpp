/*
 * Checks box bounds against hand-worked numbers: growing and merging, overlap, rotation, and ray
 * and point queries. Boxes kept as centre plus half extents and boxes kept as two corners are both
 * covered, and converting between them must keep the same bounds. Each test builds its own shapes,
 * so nothing carries over from one to the next. Many inputs sit exactly on a boundary, so changing
 * a comparison from inclusive to strict shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/ShapeAABB.h"
#include "math/ShapeBox.h"
#include "math/ShapeOBB.h"
#include "math/ShapeSphere.h"
#include "tests/math/MathTestUtil.h"

using namespace KelmEngine;

TEST(ShapeAABBTest, ValidityAndGrowth)
{
	// -0.0f compares equal to 0.0f, so this pair requires validity to look at the sign of an
	// extent; a plain "less than zero" test would accept both.
	EXPECT_FALSE(CShapeAABB(Vector3::ZERO, Vector3(1, -0.0f, 1)).IsValid());
	EXPECT_TRUE(CShapeAABB(Vector3::ZERO, Vector3(1, 0.0f, 1)).IsValid());

	Vector3 pts[2] = {Vector3(0, 0, 0), Vector3(2, 4, 6)};
	CShapeAABB fit(pts, 2);
	EXPECT_EQ(fit.GetCenter(), Vector3(1, 2, 3));
	EXPECT_EQ(fit.GetExtents(), Vector3(1, 2, 3));
	Vector3 single(5, 5, 5);
	CShapeAABB one(&single, 1);
	EXPECT_EQ(one.GetCenter(), single);
	EXPECT_EQ(one.GetExtents(), Vector3::ZERO);

	// No points: an empty (invalid) box that grows from the first point extended.
	CShapeAABB none(pts, 0);
	EXPECT_FALSE(none.IsValid());
	none.Extend(Vector3(1, 2, 3));
	EXPECT_EQ(none.GetCenter(), Vector3(1, 2, 3));
	EXPECT_EQ(none.GetExtents(), Vector3::ZERO);
	EXPECT_FALSE(CShapeAABB(static_cast<const CShapeAABB*>(nullptr), 0).IsValid());

	CShapeAABB boxes[2] = {CShapeAABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), CShapeAABB(Vector3(4, 0, 0), Vector3(1, 1, 1))};
	CShapeAABB merged(boxes, 2);
	// On x the boxes cover -1 to 1 and 3 to 5, together -1 to 5: centre 2, half extent 3.
	EXPECT_EQ(merged.GetCenter(), Vector3(2, 0, 0));
	EXPECT_EQ(merged.GetExtents(), Vector3(3, 1, 1));
	EXPECT_EQ(merged.GetSize(), 3.f);
	EXPECT_FLOAT_EQ(merged.GetRadius(), std::sqrt(11.f));
}

TEST(ShapeAABBTest, Overlap)
{
	CShapeAABB a(Vector3(0, 0, 0), Vector3(1, 1, 1));
	CShapeAABB touching(Vector3(2, 0, 0), Vector3(1, 1, 1));
	CShapeAABB apart(Vector3(2.001f, 0, 0), Vector3(1, 1, 1));
	EXPECT_TRUE(a.Intersect(touching));
	EXPECT_TRUE(a.GomezIntersect(touching));
	EXPECT_FALSE(a.Intersect(apart));
	EXPECT_FALSE(a.GomezIntersect(apart));
	EXPECT_TRUE(a.Intersect(apart, 1));

	CShapeAABB i1(Vector3(3, 3, 3), Vector3(1, 1, 1)), i2(Vector3(3, 3, 3), Vector3(1, 1, 1));
	i1.SetInvalid();
	i2.SetInvalid();
	// Both boxes are invalid and share a centre, yet the two overlap methods disagree, so one
	// can't stand in for the other where empty boxes may occur.
	EXPECT_TRUE(i1.Intersect(i2));
	EXPECT_FALSE(i1.GomezIntersect(i2));
}

TEST(ShapeAABBTest, RotateBoundsTheTransformedBox)
{
	CShapeAABB unit(Vector3::ZERO, Vector3(1, 1, 1)), out;
	Matrix4 m;
	KelmMatrixRotationY(&m, Math::PI / 4);
	m.setTrans(Vector3(5, 0, 0));
	unit.Rotate(m, out);
	// A 45 degree turn gives cos 45 + sin 45 = 1.414 on x and z; y is the axis of the turn and
	// keeps 1.
	EXPECT_TRUE(Near(out.GetExtents(), Vector3(std::sqrt(2.f), 1.f, std::sqrt(2.f)), 1e-5f));
	EXPECT_TRUE(Near(out.GetCenter(), Vector3(5, 0, 0)));
}

TEST(ShapeAABBTest, RayFaces)
{
	CShapeAABB box(CShapeBox(Vector3(0, 0, 0), Vector3(1, 1, 1)));
	// Of the face numbers, 0 and 1 are x = 0 and x = 1, 2 is z = 0, 4 and 5 are y = 0 and y = 1.
	// The second and third rows fire the same ray from x = 10: IntersectOutside stops at x = 1
	// after 9, Intersect answers with face 0 after 10.
	struct Case { Vector3 origin; Vector3 dir; bool outside; bool hit; float dist; int face; };
	const Case cases[] = {
		{Vector3(-10, 0.5f, 0.5f), Vector3(1, 0, 0), true, true, 10.f, 0},
		{Vector3(10, 0.5f, 0.5f), Vector3(-1, 0, 0), true, true, 9.f, 1},
		{Vector3(10, 0.5f, 0.5f), Vector3(-1, 0, 0), false, true, 10.f, 0},
		{Vector3(0.5f, 0.5f, -3), Vector3(0, 0, 1), true, true, 3.f, 2},
		{Vector3(0.5f, 5, 0.5f), Vector3(0, -1, 0), true, true, 4.f, 5},
		{Vector3(0.5f, -2, 0.5f), Vector3(0, 1, 0), true, true, 2.f, 4},
		{Vector3(-10, 5, 0.5f), Vector3(1, 0, 0), true, false, 0.f, -1},
	};
	for (const Case& c : cases)
	{
		float dist = -1.f;
		int face = -1;
		bool hit = c.outside ? box.IntersectOutside(&dist, &c.origin, &c.dir, &face) : box.Intersect(&dist, &c.origin, &c.dir, &face);
		EXPECT_EQ(hit, c.hit) << c.origin.x << "," << c.origin.y << "," << c.origin.z;
		if (c.hit)
		{
			EXPECT_FLOAT_EQ(dist, c.dist);
			EXPECT_EQ(face, c.face);
		}
	}
	// Starting inside: only Intersect reports, with the exit face.
	Vector3 inside(0.5f, 0.5f, 0.5f), dir(1, 0, 0);
	float dist;
	int face;
	EXPECT_FALSE(box.IntersectOutside(&dist, &inside, &dir, &face));
	EXPECT_TRUE(box.Intersect(&dist, &inside, &dir, &face));
	EXPECT_EQ(face, 1);
	EXPECT_FLOAT_EQ(dist, 0.5f);
	// An origin on the plane x = 0 is a hit on face 0 at once.
	Vector3 onPlane(0, 7, 7);
	EXPECT_TRUE(box.Intersect(&dist, &onPlane, &dir, &face));
	EXPECT_EQ(face, 0);
}

TEST(ShapeBoxTest, GrowthDistanceAndRays)
{
	CShapeBox b;
	EXPECT_FALSE(b.IsValid());
	b.Extend(Vector3(1, 2, 3));
	EXPECT_EQ(b.m_Max, Vector3(1, 2, 3));
	EXPECT_EQ(b.m_Min, Vector3(1, 2, 3));
	EXPECT_TRUE(b.IsValid());
	EXPECT_FALSE(CShapeBox(static_cast<const Vector3*>(nullptr), 0).IsValid());

	CShapeBox unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
	Vector3 closest;
	EXPECT_FLOAT_EQ(unit.DistanceToPoint(Vector3(3, 0.5f, 0.5f), &closest), 4.f);
	// The closest point is relative to the box centre: x is 3 - 0.5 = 2.5, clamped to the half
	// extent 0.5. The returned 4 is the square of the gap 3 - 1 = 2.
	EXPECT_EQ(closest, Vector3(0.5f, 0, 0));
	EXPECT_EQ(unit.DistanceToPoint(Vector3(0.5f, 0.5f, 0.5f)), 0.f);

	float dist;
	Vector3 o(0.5f, -4, 0.5f), d(0, 1, 0);
	EXPECT_TRUE(unit.Intersect(&dist, &o, &d));
	EXPECT_FLOAT_EQ(dist, 4.f);
	// The sphere's centre is 1 away from the face x = 1, so radius 1 just touches and 0.9 falls
	// short.
	EXPECT_TRUE(unit.Intersect(CShapeSphere(Vector3(2, 0.5f, 0.5f), 1.f)));
	EXPECT_FALSE(unit.Intersect(CShapeSphere(Vector3(2, 0.5f, 0.5f), 0.9f)));
	// An empty sphere touches nothing.
	EXPECT_FALSE(unit.Intersect(CShapeSphere(0, nullptr)));

	CShapeBox moved = unit;
	moved.Translate(Vector3(1, 1, 1));
	EXPECT_EQ(moved.m_Min, Vector3(1, 1, 1));
	CShapeAABB asAabb(moved);
	EXPECT_EQ(asAabb.GetCenter(), Vector3(1.5f, 1.5f, 1.5f));
	EXPECT_EQ(CShapeBox(asAabb).m_Max, moved.m_Max);
}

TEST(ShapeBoxTest, ExtendByOrientedBox)
{
	Matrix4 rot;
	KelmMatrixRotationY(&rot, Math::PI / 4);
	CShapeOBB obb(CShapeAABB(Vector3::ZERO, Vector3(1, 1, 1)), rot);
	CShapeBox b;
	b.Extend(obb);
	EXPECT_NEAR(b.m_Max.x, std::sqrt(2.f), 1e-5f);
	CShapeAABB a;
	a.Extend(obb);
	EXPECT_NEAR(a.GetExtents().z, std::sqrt(2.f), 1e-5f);
}
