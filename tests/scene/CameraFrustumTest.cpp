/*
 * Checks the frustum's derived measures and its two box tests against a frustum built from a
 * projection alone, so every position is in camera space.
 */
#include "scene/camera/CameraFrustum.h"

#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"
#include "math/ShapeAABB.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;

namespace
{
/** A camera at the origin looking along +z, 90 degrees wide, near 1 and far 1000. */
CCameraFrustum MakeFrustum()
{
	Matrix4 proj;
	KelmMatrixPerspectiveFovLH(&proj, 3.14159265f / 2.f, 1.f, 1.f, 1000.f);
	CCameraFrustum f;
	f.UpdateFrustum(&proj, false, 0.f, 1.f);
	return f;
}
} // namespace

TEST(CameraFrustum, AxisRunsFromNearToFarPlane)
{
	CCameraFrustum f = MakeFrustum();
	EXPECT_NEAR(f.GetAxisLength(), 999.f, 0.05f);
	EXPECT_NEAR(f.GetNearCenter().z, 1.f, 1e-3f);
	EXPECT_NEAR(f.GetViewRadius(), 999.f * 0.677f, 0.05f);
	// The centre lies one radius past the near plane, less 10: 1 + 676.3 - 10 is about 667.3.
	EXPECT_NEAR(f.GetViewCenterZ(), 1.f + 999.f * 0.677f - 10.f, 0.1f);
	EXPECT_NEAR(f.GetViewCenterX(), 0.f, 1e-3f);
}

TEST(CameraFrustum, FarSideTests)
{
	CCameraFrustum f = MakeFrustum();
	// insideFar is 1 for a box wholly inside, 2 for one crossing a side plane, and 0 for one
	// outside or straddling the far plane. The far corner box is inside yet fails the sphere test:
	// it lies about 956 from the view centre, beyond the 676 radius.
	struct Case { const char* what; Vector3 centre; float extent; bool sphereFar; int insideFar; };
	const Case cases[] = {
		{"straddles the far plane", {0.f, 0.f, 1000.f}, 2.f, true, 0},
		{"near a far corner", {900.f, 0.f, 990.f}, 1.f, false, 1},
		{"wholly inside", {0.f, 0.f, 10.f}, 1.f, true, 1},
		{"crosses the left plane", {-10.f, 0.f, 10.f}, 1.f, true, 2},
		{"behind the camera", {0.f, 0.f, -10.f}, 1.f, false, 0},
		{"beyond the far plane", {0.f, 0.f, 1100.f}, 1.f, false, 0},
	};
	for (const Case& c : cases)
	{
		CShapeAABB box(c.centre, Vector3(c.extent, c.extent, c.extent));
		EXPECT_EQ(f.TestBox_sphere_far_plane(&box), c.sphereFar) << c.what;
		EXPECT_EQ(f.TestBoxInsideFarPlane(&box), c.insideFar) << c.what;
	}
}
