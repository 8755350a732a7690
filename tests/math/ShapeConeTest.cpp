/*
 * Fits a cone from an apex around boxes, along a given direction or one derived from the boxes,
 * and checks its depth range, angles and view matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "math/ShapeAABB.h"
#include "math/ShapeCone.h"
#include "tests/math/MathTestUtil.h"

using namespace KelmEngine;

TEST(ShapeConeTest, FitTowardDirection)
{
	CShapeAABB box(Vector3(0, 0, 10), Vector3(1, 1, 1));
	Vector3 apex(0, 0, 0), dir(0, 0, 1);
	CShapeCone cone(&box, 1, &Matrix4::IDENTITY, &apex, &dir);
	EXPECT_NEAR(cone.fNear, 9.f, 1e-5f);
	EXPECT_NEAR(cone.fFar, 11.f, 1e-5f);
	// This is a half angle: the widest ratio comes from a corner 1 off the axis at the nearest
	// depth, 9.
	EXPECT_NEAR(cone.fovx, std::atan(1.f / 9.f), 1e-6f);
	EXPECT_NEAR(cone.fovy, std::atan(1.f / 9.f), 1e-6f);

	CShapeCone none(&box, 0, &Matrix4::IDENTITY, &apex, &dir);
	EXPECT_EQ(none.fovx, 0.f);
	// With no boxes the range stays inverted, near above far.
	EXPECT_EQ(none.fNear, 1e32f);
	EXPECT_EQ(none.fFar, 0.f);
}

TEST(ShapeConeTest, FitTowardBoxes)
{
	CShapeAABB box(Vector3(0, 0, 10), Vector3(1, 1, 1));
	Vector3 apex(0, 0, 0);
	CShapeCone cone(&box, 1, &Matrix4::IDENTITY, &apex);
	Vector3 expectedCentre(0.1816f, 0.3150f, 10.5450f);
	EXPECT_TRUE(Near(cone.direction, expectedCentre.normalisedCopy(), 1e-4f));
	EXPECT_GT(cone.fNear, 8.5f);
	EXPECT_LT(cone.fFar, 11.5f);

	CShapeCone none(&box, 0, &Matrix4::IDENTITY, &apex);
	EXPECT_EQ(none.direction, Vector3(0, 0, -1));
	EXPECT_EQ(none.m_LookAt, Matrix4::IDENTITY);
}

TEST(ShapeConeTest, VerticalDirectionSwitchesUpVector)
{
	CShapeAABB box(Vector3(0, 10, 0), Vector3(1, 1, 1));
	// This direction is parallel to the usual up (0, 1, 0); their cross product would be zero and
	// leave the view without an x axis.
	Vector3 apex(0, 0, 0), dir(0, 1, 0);
	CShapeCone cone(&box, 1, &Matrix4::IDENTITY, &apex, &dir);
	// With up (0, 0, 1) the view's x axis is up x dir = (0,0,1) x (0,1,0) = (-1, 0, 0).
	EXPECT_TRUE(Near(Vector3(cone.m_LookAt.m[0][0], cone.m_LookAt.m[1][0], cone.m_LookAt.m[2][0]), Vector3(-1, 0, 0)));
	EXPECT_NEAR(cone.fNear, 9.f, 1e-5f);
}
