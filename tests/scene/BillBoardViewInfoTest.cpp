/*
 * Checks the yaw that billboards take from the eye and look-at points, and how that yaw turns a
 * vertex. Each test sets the points on a scene state and updates the billboard info before reading
 * it, as the results come from the last update.
 */
#include "scene/BillBoardViewInfo.h"
#include "scene/SceneState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;

TEST(BillBoardViewInfo, YawFromEyeAndLookAt)
{
	struct Case { DVector3 lookAt; float yaw; Vector3 turned; };
	const float kHalfPi = 1.5707964f;
	const Case cases[] = {
		{{1.0, 0.0, 0.0}, kHalfPi, {0.f, 7.f, -1.f}},
		{{-1.0, 0.0, 0.0}, -kHalfPi, {0.f, 7.f, 1.f}},
		{{0.0, 0.0, 1.0}, -2.f * kHalfPi, {-1.f, 7.f, 0.f}},
	};
	for (const Case& c : cases)
	{
		SceneState state;
		state.vEye = DVector3(0.0, 0.0, 0.0);
		state.vLookAt = c.lookAt;
		BillBoardViewInfo& info = state.BillBoardInfo();
		info.UpdateBillBoardInfo(&state);
		EXPECT_NEAR(info.yaw, c.yaw, 1e-6f);
		const Vector3 v = info.TransformVertexWithoutY(Vector3(1.f, 7.f, 0.f));
		EXPECT_NEAR(v.x, c.turned.x, 1e-6f);
		EXPECT_EQ(v.y, 7.f);
		EXPECT_NEAR(v.z, c.turned.z, 1e-6f);
		EXPECT_EQ(info.TransformVertex(Vector3(1.f, 2.f, 3.f)), Vector3(1.f, 2.f, 3.f));
	}
}

TEST(BillBoardViewInfo, LookingStraightDownKeepsTheLastYaw)
{
	SceneState state;
	state.vLookAt = DVector3(1.0, 0.0, 0.0);
	state.BillBoardInfo().UpdateBillBoardInfo(&state);
	// Straight down there is no horizontal direction to take a yaw from, so the half pi of the
	// first update has to remain.
	state.vLookAt = DVector3(0.0, -5.0, 0.0);
	state.BillBoardInfo().UpdateBillBoardInfo(&state);
	EXPECT_NEAR(state.BillBoardInfo().yaw, 1.5707964f, 1e-6f);
	EXPECT_FALSE(std::isnan(state.BillBoardInfo().cosYaw));
}
