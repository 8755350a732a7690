/*
 * Checks an orbiting camera by rebuilding its matrices with GLM and comparing them element by
 * element. Each test first creates a FakeScene, which registers itself as the current scene and
 * supplies the render origin, and then a camera. Orbit operations change yaw, lift, distance and
 * look-at point, and FrameMove turns these into an eye position and a view matrix. World positions
 * stay in doubles, while the matrices are expected relative to the render origin.
 */
#include "CameraTestSupport.h"

#include "math/ShapeSphere.h"
#include "scene/camera/CanvasCamera.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;
using namespace CameraTest;

namespace
{
constexpr double kPiD = 3.14159265358979323846;

/** The eye of an orbit as the canvas camera defines it. */
glm::vec3 OrbitEye(const glm::vec3& lookAt, float yaw, float lift, float distance)
{
	// At yaw 0 and lift 0 this is (0, 0, 1), so the eye lies on the minus Z side of the look-at
	// point. The negated sine makes a positive lift raise the eye: with lift pi/4 and distance
	// 4.6955 it sits 3.3202 above and 3.3202 behind.
	const glm::vec3 ahead(std::cos(lift) * std::sin(yaw), -std::sin(lift), std::cos(lift) * std::cos(yaw));
	return lookAt - ahead * distance;
}
} // namespace

TEST(CanvasCamera, NewCameraOrbitsFromBelowMinusZ)
{
	FakeScene scene;
	CCanvasCamera camera;
	// 1 / sin(22.5 degrees) is 2.6131, divided by 0.70710677 it is 3.6955, and adding 1 gives
	// 4.6955.
	const double distance = 1.0 / std::sin(kPiD / 8.0) / 0.70710677 + 1.0;
	EXPECT_NEAR(camera.GetCameraObjectDistance(), distance, 1e-5);
	EXPECT_NEAR(distance, 4.6955, 1e-4);
	EXPECT_EQ(camera.GetAttributeClassID(), 16);
	EXPECT_TRUE(SameMatrix(camera.GetProjMatrix(), glm::perspectiveLH_NO((float)kPiD / 6.f, 1.f, 0.3f, 200.f)));

	camera.FrameMove(0.f);
	const DVector3 eye = camera.GetEyePosition();
	const double leg = distance * std::sqrt(0.5);
	EXPECT_NEAR(eye.x, 0.0, 1e-5);
	EXPECT_NEAR(eye.y, 1.0 + leg, 1e-5);
	EXPECT_NEAR(eye.z, -leg, 1e-5);
	EXPECT_EQ(camera.GetLookAtPosition(), DVector3(0.0, 1.0, 0.0));
	EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(), glm::lookAtLH(ToGlm(eye), glm::vec3(0.f, 1.f, 0.f), glm::vec3(0.f, 1.f, 0.f))));
	EXPECT_TRUE(SameMatrix(camera.GetWorldMatrix(), glm::inverse(glm::make_mat4(camera.GetViewMatrix()._m)), 1e-4f));
	// A single FrameMove must leave exactly one render-origin request, made at the eye.
	ASSERT_EQ(scene.regenerated.size(), 1u);
	EXPECT_NEAR(scene.regenerated[0].y, eye.y, 1e-5);
}

TEST(CanvasCamera, ViewIsRelativeToTheRenderOrigin)
{
	FakeScene scene;
	// At 20000 neighbouring floats are about 0.002 apart, so the view is built from differences to
	// this origin: 20010 - 20000 and -4990 + 5000 both give 10.
	scene.origin = DVector3(20000.0, 0.0, -5000.0);
	CCanvasCamera camera;
	camera.SetLookAtPos(20010.f, 2.f, -4990.f);
	camera.SetEyePosByAngle(0.7f, 0.3f, 8.f);
	camera.FrameMove(0.f);
	const glm::vec3 lookAt(10.f, 2.f, 10.f);
	EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(), glm::lookAtLH(OrbitEye(lookAt, 0.7f, 0.3f, 8.f), lookAt, glm::vec3(0.f, 1.f, 0.f)), 1e-4f));
}

TEST(CanvasCamera, OrbitOperations)
{
	struct Case { const char* what; void (*op)(CCanvasCamera&); float yaw, lift, distance; DVector3 lookAt; };
	const float d0 = (float)(1.0 / std::sin(kPiD / 8.0) / 0.70710677 + 1.0);
	const float lift0 = (float)kPiD / 4.f;
	// The start distance is 4.6955, so a zoom by 0.01 would give 0.047 and stops at 0.3 instead.
	// Rotate adds its first argument to the lift, held within 0.4 pi (1.2566) either way, and its
	// second to the yaw, where 4 becomes -2.2832; the third changes nothing here. SetEyePosByAngle
	// keeps yaw 7 unwrapped. ZoomSphere discards the preceding Rotate and returns to yaw 0 and
	// lift pi/4.
	const Case cases[] = {
		{"zoom in stops at the near plane", [](CCanvasCamera& c) { c.Zoom(0.01f); }, 0.f, lift0, 0.3f, {0.0, 1.0, 0.0}},
		{"zoom out", [](CCanvasCamera& c) { c.Zoom(2.f); }, 0.f, lift0, d0 * 2.f, {0.0, 1.0, 0.0}},
		{"rotate lift is clamped", [](CCanvasCamera& c) { c.Rotate(2.f, 0.f, 5.f); }, 0.f, 1.2566371f, d0, {0.0, 1.0, 0.0}},
		{"rotate lift down is clamped", [](CCanvasCamera& c) { c.Rotate(-4.f, 0.f, 0.f); }, 0.f, -1.2566371f, d0, {0.0, 1.0, 0.0}},
		{"rotate yaw wraps", [](CCanvasCamera& c) { c.Rotate(0.f, 4.f, 0.f); }, 4.f - 2.f * (float)kPiD, lift0, d0, {0.0, 1.0, 0.0}},
		{"pan sideways does nothing", [](CCanvasCamera& c) { c.Pan(5.f, 0.f); }, 0.f, lift0, d0, {0.0, 1.0, 0.0}},
		{"pan up raises the look-at", [](CCanvasCamera& c) { c.Pan(0.f, 2.f); }, 0.f, lift0, d0, {0.0, 3.0, 0.0}},
		{"eye by angle is not clamped", [](CCanvasCamera& c) { c.SetEyePosByAngle(7.f, 1.5f, 12.f); }, 7.f, 1.5f, 12.f, {0.0, 1.0, 0.0}},
		{"zoom to a sphere", [](CCanvasCamera& c) { c.Rotate(0.5f, 1.f, 0.f); c.ZoomSphere(CShapeSphere(Vector3(4.f, 5.f, 6.f), 2.f)); },
			0.f, lift0, (float)(2.0 / std::sin(kPiD / 12.0) / 0.70710677 + 0.3), {4.0, 5.0, 6.0}},
	};
	for (const Case& c : cases)
	{
		FakeScene scene;
		CCanvasCamera camera;
		c.op(camera);
		float yaw = 0.f, lift = 0.f, distance = 0.f;
		// Read before FrameMove, because the operations must change the orbit at once; the view
		// matrix is compared after it.
		camera.GetEyePosByAngle(&yaw, &lift, &distance);
		EXPECT_NEAR(yaw, c.yaw, 1e-5f) << c.what;
		EXPECT_NEAR(lift, c.lift, 1e-6f) << c.what;
		EXPECT_NEAR(distance, c.distance, 1e-4f) << c.what;
		EXPECT_EQ(camera.GetLookAtPosition(), c.lookAt) << c.what;
		camera.FrameMove(0.f);
		const glm::vec3 lookAt = ToGlm(c.lookAt);
		EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(), glm::lookAtLH(OrbitEye(lookAt, c.yaw, c.lift, c.distance), lookAt, glm::vec3(0.f, 1.f, 0.f)), 1e-4f)) << c.what;
	}
	EXPECT_NEAR(2.0 / std::sin(kPiD / 12.0) / 0.70710677 + 0.3, 11.23, 0.005);
}

TEST(CanvasCamera, ViewParamsGiveTheOrbit)
{
	FakeScene scene;
	scene.origin = DVector3(100.0, 0.0, 0.0);
	struct Case { DVector3 eye, at; };
	const Case cases[] = {{{105.0, 4.0, -3.0}, {101.0, 1.0, 2.0}}, {{90.0, -2.0, 10.0}, {100.0, 0.0, 0.0}}};
	for (const Case& c : cases)
	{
		CCanvasCamera camera;
		// Through the base class too: a canvas camera always keeps (0, 1, 0) up.
		const Vector3 tilted(1.f, 1.f, 0.f);
		static_cast<CBaseCamera&>(camera).SetViewParams(c.eye, c.at, &tilted);
		EXPECT_EQ(camera.GetCameraUp(), Vector3(0.f, 1.f, 0.f));
		// The first case has the offset (-4, -3, 5), so its distance is the square root of 50,
		// about 7.071.
		EXPECT_NEAR(camera.GetCameraObjectDistance(), (c.at - c.eye).length(), 1e-9);
		const glm::vec3 origin(100.f, 0.f, 0.f);
		const glm::mat4 expected = glm::lookAtLH(ToGlm(c.eye) - origin, ToGlm(c.at) - origin, glm::vec3(0.f, 1.f, 0.f));
		// SetViewParams has to update the view matrix itself, as no FrameMove has run yet.
		EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(), expected, 1e-4f));
		// The orbit rebuilds the same eye.
		camera.FrameMove(0.f);
		EXPECT_NEAR(camera.GetEyePosition().x, c.eye.x, 1e-4);
		EXPECT_NEAR(camera.GetEyePosition().y, c.eye.y, 1e-4);
		EXPECT_NEAR(camera.GetEyePosition().z, c.eye.z, 1e-4);
		EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(), expected, 1e-4f));
		ASSERT_FALSE(scene.regenerated.empty());
		// The first request must carry the eye exactly as passed in, without the rounding that the
		// rebuilt orbit is allowed.
		EXPECT_EQ(scene.regenerated.front(), c.eye);
		// Emptied so that front() belongs to the next case.
		scene.regenerated.clear();
	}
	// The eye position field of a canvas camera moves the orbit's eye.
	CCanvasCamera camera;
	// This eye is level with the default look-at point (0, 1, 0), hence the pitch of 0.
	camera.SetEyePosition(DVector3(0.0, 1.0, -6.0));
	camera.FrameMove(0.f);
	EXPECT_NEAR(camera.GetEyePosition().z, -6.0, 1e-5);
	EXPECT_NEAR(camera.GetCameraPitch(), 0.f, 1e-6f);
}
