#include <gtest/gtest.h>

#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/ShapeAABB.h"
#include "math/ShapeFrustum.h"
#include "math/ShapeSphere.h"
#include "tests/math/MathTestUtil.h"

using namespace KelmEngine;

namespace
{
	// The clip cube itself: identity, already inverted, near 0, far 1.
	CShapeFrustum ClipCube()
	{
		CShapeFrustum f;
		f.UpdateFrustum(&Matrix4::IDENTITY, true, 0.f, 1.f);
		return f;
	}
}

TEST(ShapeFrustumTest, ClipCubePlanes)
{
	CShapeFrustum f = ClipCube();
	EXPECT_EQ(f.vecFrustum[0], Vector3(-1, -1, -1));
	EXPECT_EQ(f.vecFrustum[7], Vector3(1, 1, 1));
	EXPECT_TRUE(Near(f.planeFrustum[0].normal, Vector3(0, 0, 1)));
	EXPECT_FLOAT_EQ(f.planeFrustum[0].d, 1.f);
	EXPECT_TRUE(Near(f.planeFrustum[5].normal, Vector3(0, 0, -1)));
	EXPECT_TRUE(Near(f.planeFrustum[1].normal, Vector3(1, 0, 0)));
	EXPECT_TRUE(Near(f.planeFrustum[2].normal, Vector3(-1, 0, 0)));
	EXPECT_TRUE(Near(f.planeFrustum[3].normal, Vector3(0, 1, 0)));
	EXPECT_TRUE(Near(f.planeFrustum[4].normal, Vector3(0, -1, 0)));
	Vector3 behind(0, 0, -2);
	EXPECT_TRUE(f.CullPointWithPlane(0, &behind));
}

TEST(ShapeFrustumTest, BoxCulling)
{
	CShapeFrustum f = ClipCube();
	struct Case { Vector3 centre; float extent; int result; };
	const Case cases[] = {
		{Vector3(0, 0, 0), 0.5f, 1},     // inside
		{Vector3(1, 0, 0), 0.5f, 2},     // across the right plane
		{Vector3(3, 0, 0), 0.5f, 0},     // outside
		{Vector3(1.5f, 0, 0), 0.5f, 2},  // touching from outside counts as intersecting
		{Vector3(0, 0, -1.6f), 0.5f, 0}, // behind the near plane
		{Vector3(0, 0, 0), 5.f, 2},      // encloses the frustum
		{Vector3(-0.9f, 0.9f, 0.9f), 0.2f, 2},
		{Vector3(0, -0.5f, 0.5f), 0.5f, 1}, // faces on the planes from inside
	};
	for (const Case& c : cases)
	{
		CShapeAABB box(c.centre, Vector3(c.extent));
		EXPECT_EQ(f.TestBox(&box), c.result) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
	}
}

TEST(ShapeFrustumTest, CameraFrustumFromViewProjection)
{
	Vector3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
	Matrix4 view, proj;
	KelmMatrixLookAtLH(&view, &eye, &at, &up);
	KelmMatrixPerspectiveFovLH(&proj, Math::HALF_PI, 1.f, 1.f, 100.f);
	Matrix4 vp = view * proj;
	CShapeFrustum f(&vp);
	// The near corners lie on z = 1, the far ones on z = 100, with a 90 degree field of view.
	EXPECT_TRUE(Near(f.vecFrustum[0], Vector3(-1, -1, 1), 1e-4f));
	EXPECT_TRUE(Near(f.vecFrustum[7], Vector3(100, 100, 100), 1e-2f));

	struct Case { Vector3 centre; float extent; int result; };
	const Case cases[] = {
		{Vector3(0, 0, 50), 1.f, 1},
		{Vector3(0, 0, -5), 1.f, 0},   // behind the camera
		{Vector3(0, 0, 150), 1.f, 0},  // beyond the far plane
		{Vector3(60, 0, 50), 1.f, 0},  // right of the view
		{Vector3(50, 0, 50), 1.f, 2},  // on the right edge
		{Vector3(0, 0, 100), 1.f, 2},  // across the far plane
		{Vector3(0, 0, 1), 0.5f, 2},   // across the near plane
	};
	for (const Case& c : cases)
	{
		CShapeAABB box(c.centre, Vector3(c.extent));
		EXPECT_EQ(f.TestBox(&box), c.result) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
	}

	// A shorter far distance (the clip depth of z = 10) moves the far plane in.
	Matrix4 inv = vp.inverse();
	Vector3 at10(0, 0, 10), clip10;
	KelmVec3TransformCoord(&clip10, &at10, &vp);
	CShapeFrustum near10;
	near10.UpdateFrustum(&inv, true, 0.f, clip10.z);
	CShapeAABB farBox(Vector3(0, 0, 50), Vector3(1.f));
	EXPECT_EQ(near10.TestBox(&farBox), 0);
}

TEST(ShapeFrustumTest, SpheresAndPoints)
{
	CShapeFrustum f = ClipCube();
	CShapeSphere touching(Vector3(1.5f, 0, 0), 0.5f), apart(Vector3(1.5f, 0, 0), 0.49f);
	EXPECT_TRUE(f.TestSphere(&touching));
	EXPECT_FALSE(f.TestSphere(&apart));

	Vector3 onFar(0, 0, 1), inside(0, 0, 0.9f);
	EXPECT_FALSE(f.CullPointsWithFrustum(&onFar, 1));
	EXPECT_TRUE(f.CullPointsWithFrustum(&inside, 1));
	EXPECT_FALSE(f.CullPointsWithFrustum(&inside, 0));
	Vector3 spread[2] = {Vector3(-5, 0, 0), Vector3(5, 0, 0)};
	EXPECT_TRUE(f.CullPointsWithFrustum(spread, 2));

	CShapeSphere caster(Vector3(0, 0, -5), 0.1f);
	Vector3 toward(0, 0, 1), away(0, 0, -1);
	EXPECT_TRUE(f.TestSweptSphere(&caster, &toward));
	EXPECT_FALSE(f.TestSweptSphere(&caster, &away));

	float t0 = -1, t1 = -1;
	Vector3 parallel(1, 0, 0);
	CShapeSphere nearPlane(Vector3(0, 0, -0.5f), 1.f);
	EXPECT_TRUE(CShapeFrustum::SweptSpherePlaneIntersect(&t0, &t1, &f.planeFrustum[0], &nearPlane, &parallel));
	EXPECT_EQ(t0, 0.f);
	EXPECT_EQ(t1, 1e32f);
}

TEST(ShapeFrustumTest, NearDepthMapsIntoClipRange)
{
	CShapeFrustum f;
	f.UpdateFrustum(&Matrix4::IDENTITY, true, 0.5f, 1.f);
	EXPECT_EQ(f.vecFrustum[0].z, 0.f);
	EXPECT_EQ(f.vecFrustum[4].z, 1.f);

	// A default frustum has zero planes: everything tests inside, points are culled.
	CShapeFrustum zero;
	CShapeAABB box(Vector3(100, 0, 0), Vector3(1.f));
	EXPECT_EQ(zero.TestBox(&box), 1);
	Vector3 p(0, 0, 0);
	EXPECT_FALSE(zero.CullPointsWithFrustum(&p, 1));
}

namespace
{
	class CountingFrustum : public CShapeFrustum
	{
	public:
		int updates = 0;
		void UpdateFrustum(const Matrix4* m, bool inverted, float n, float f) override
		{
			CShapeFrustum::UpdateFrustum(m, inverted, n, f);
			++updates;
		}
	};
}

TEST(ShapeFrustumTest, UpdateIsOverridable)
{
	CountingFrustum f;
	CShapeFrustum& base = f;
	base.UpdateFrustum(&Matrix4::IDENTITY, true, 0.f, 1.f);
	EXPECT_EQ(f.updates, 1);
}
