/*
 * Runs CAutoCamera through its modes, follow targets, forced values, view matrices and constraint
 * boxes, comparing matrices with glm. Camera tests put a FakeScene on the stack before the camera,
 * so the scene outlives it; the scene supplies the render origin and records regenerated
 * positions. Control mostly enters through FollowBiped, whose numbers set distance, liftup angle
 * and rotation, or an offset from the look-at point in mode 11. Followed stands in as the target
 * and counts the stops that the camera sends it.
 */
#include "CameraTestSupport.h"

#include "app/EventBinding.h"
#include "app/EventIds.h"
#include "math/Math.h"
#include "scene/camera/AutoCamera.h"
#include "scene/object/TileObject.h"

#include <cmath>

using namespace KelmEngine;
using namespace CameraTest;

namespace
{
/** A followed object at a chosen place, with a character's type code when asked;
* it records being stopped. */
class Followed : public CTileObject
{
public:
	// The object starts with no reference, so tests call addref before handing it to the camera. A
	// balanced addref and release inside the camera then cannot destroy an object that lives on
	// the stack.
	explicit Followed(const DVector3& at, bool bCharacter = false)
	{
		SetPosition(at);
		if (bCharacter)
			SetMyType(_Biped);
	}
	void SetStandingState() override { ++stops; }
	int stops = 0;
};
} // namespace

TEST(AutoCamera, DefaultsAndProjectionMatchGlm)
{
	FakeScene scene;
	CAutoCamera camera;
	EXPECT_EQ(camera.GetCameraMode(), 2);
	EXPECT_EQ(camera.GetCameraObjectDistance(), 3.0);
	EXPECT_EQ(camera.GetCameraLiftupAngle(), 0.4487989544868469);
	EXPECT_EQ(camera.GetPhysicsGroupMask(), 0xFFFFFFF2u);
	EXPECT_TRUE(camera.IsFirstPersonView());
	EXPECT_TRUE(SameMatrix(camera.GetProjMatrix(), glm::perspectiveLH_NO(60.f * Math::fDeg2Rad, 1.f, 0.5f, 150.f)));
	// The default binding maps the raw keys and mouse to the camera's events.
	CEventBinding* binding = camera.GetEventBinding();
	EXPECT_TRUE(binding->IsMapTo(EM_KEY_W, EM_CAM_FORWARD));
	EXPECT_TRUE(binding->IsMapTo(EM_MOUSE_WHEEL, 36));
	// One raw key may feed several events: W answers to EM_CAM_FORWARD above and to EM_KEY here,
	// so a mapping must not replace an earlier one.
	EXPECT_TRUE(binding->IsMapTo(EM_KEY_SPACE, EM_PL_JUMP) && binding->IsMapTo(EM_KEY_W, EM_KEY));
	EXPECT_EQ(camera.GetEventBinding(), binding);
}

TEST(AutoCamera, FollowBipedModes)
{
	struct Case
	{
		int mode;
		int expected;
		const char* text;
	};
	const Case cases[] = {
		{10, 3, "Third person(key: W,A,S,D, hold right mouse)"},
		{12, 3, "Third person(key: W,A,S,D, hold right mouse)"},
		{1, 3, "Third person(key: W,A,S,D, hold right mouse)"},
		{4, 4, "Undefined"},
		{5, 5, "Fixed(key: W,A,S,D)"},
		{11, 11, "free(key: W,A,S,D, hold right mouse)"},
		{2, 2, "first person(key: W,A,S,D, hold right mouse)"},
	};
	FakeScene scene;
	for (const Case& c : cases)
	{
		CAutoCamera camera;
		// The start is mode 3 and not the default 2, so the last row shows a real change to 2.
		camera.SetCameraMode(3);
		camera.FollowBiped(nullptr, 1, c.mode, 0.0, 0.0, 0.0);
		EXPECT_EQ(camera.GetCameraMode(), c.expected) << c.mode;
		EXPECT_STREQ(CAutoCamera::GetModeText(camera.GetCameraMode()), c.text) << c.mode;
	}
}

TEST(AutoCamera, DistancesAnglesAndForcedOmniValues)
{
	FakeScene scene;
	CAutoCamera camera;
	// A forced distance beats the value being set: 2 stays although 8 is asked for. With -10000 as
	// the forced distance, the next set value goes through again.
	camera.SetForceOmniCameraObjectDistance(2.0);
	camera.SetCameraObjectDistance(8.0);
	EXPECT_EQ(camera.GetCameraObjectDistance(), 2.0);
	camera.SetForceOmniCameraObjectDistance(-10000.0);
	camera.SetCameraObjectDistance(8.0);
	EXPECT_EQ(camera.GetCameraObjectDistance(), 8.0);
	EXPECT_EQ(camera.GetLastUsedDistance(), 8.0);

	camera.SetForceOmniCameraPitch(0.25);
	camera.SetCameraLiftupAngle(1.0);
	camera.SetCameraRotX(1.0);
	EXPECT_EQ(camera.GetCameraLiftupAngle(), 0.25);
	EXPECT_EQ(camera.GetCameraRotX(), 0.25);

	// Numbers through the scripts' entry are rounded to single precision.
	CAutoCamera third;
	// Exact comparison works only with the rounded value: 0.1 passed through a float becomes
	// 0.10000000149011612 as a double.
	third.FollowBiped(nullptr, 1, 3, 0.1, 0.2, 0.3);
	EXPECT_EQ(third.GetCameraObjectDistance(), 0.10000000149011612);
	EXPECT_EQ(third.GetLastUsedDistance(), 0.10000000149011612);
	EXPECT_EQ(third.GetCameraLiftupAngle(), (double)0.2f);
	EXPECT_EQ(third.GetCameraRotY(), (double)0.3f);
	// Mode 2 uses no rotation.
	CAutoCamera first;
	first.FollowBiped(nullptr, 1, 2, 4.0, 0.0, 0.3);
	EXPECT_EQ(first.GetCameraObjectDistance(), 4.0);
	EXPECT_EQ(first.GetCameraRotY(), 0.0);
}

TEST(AutoCamera, FollowModeTogglesOrGlides)
{
	FakeScene scene;
	CAutoCamera camera;
	// In the default mode 2, FollowMode just flips the always-behind flag and starts no
	// transition. From free mode 11 it returns to mode 2 with a transition time of 5, which Reset
	// sets back to 0.
	camera.FollowMode();
	EXPECT_FALSE(camera.IsAlwaysBehindObject());
	camera.FollowMode();
	EXPECT_TRUE(camera.IsAlwaysBehindObject());
	EXPECT_EQ(camera.GetTransitionTime(), 0.0);

	camera.FreeCameraMode();
	EXPECT_EQ(camera.GetCameraMode(), 11);
	camera.FollowMode();
	EXPECT_EQ(camera.GetTransitionTime(), 5.0);
	EXPECT_EQ(camera.GetCameraMode(), 2);
	camera.Reset();
	EXPECT_EQ(camera.GetTransitionTime(), 0.0);
}

TEST(AutoCamera, SnapToTargetAndFreeModeOffsets)
{
	FakeScene scene;
	Followed target(DVector3(10.0, 2.0, -4.0));
	target.addref();
	CAutoCamera camera;
	camera.FollowBiped(&target, 0, 3, 0.0, 0.0, 0.0);
	EXPECT_EQ(camera.GetFollowTarget(), &target);
	// The eye lands at the target plus (1, 0.55, 1). The height is written as a widened float
	// because the comparison is exact and a double 0.55 differs in its last digits.
	EXPECT_EQ(camera.GetEyePosition(), DVector3(11.0, 2.0 + (double)0.55f, -3.0));
	EXPECT_EQ(camera.GetLookAtPosition(), DVector3(10.0, 2.0, -4.0));
	EXPECT_EQ(camera.GetCameraObjectDistance(), 3.0);
	EXPECT_EQ(camera.GetCameraLiftupAngle(), CAutoCamera::kDefaultLiftupAngle);
	EXPECT_FLOAT_EQ(camera.GetRotationScaler(), 0.01f);
	ASSERT_FALSE(scene.regenerated.empty());
	EXPECT_EQ(scene.regenerated.back(), camera.GetEyePosition());

	// With no new target, mode 11 keeps the old look-at point and reads the three numbers as an
	// offset from it: x is 10 + 5 = 15, z is -4 - 2 = -6, and y again gains 0.55.
	camera.FollowBiped(nullptr, 0, 11, 5.0, 0.0, -2.0);
	EXPECT_EQ(camera.GetLookAtPosition(), DVector3(10.0, 2.0, -4.0));
	EXPECT_EQ(camera.GetEyePosition(), DVector3(15.0, 2.0 + (double)0.55f, -6.0));
	EXPECT_EQ(camera.GetCameraMode(), 11);
	EXPECT_EQ(camera.GetTargetAsBiped(), nullptr);
}

TEST(AutoCamera, OldCharacterTargetStopsAndDestroyedTargetIsForgotten)
{
	FakeScene scene;
	Followed* character = new Followed(DVector3(1.0, 0.0, 1.0), true);
	character->addref();
	CAutoCamera camera;
	camera.FollowBiped(character, 1, 2, 0.0, 0.0, 0.0);
	EXPECT_EQ(camera.GetTargetAsBiped(), character);
	Followed other(DVector3(0.0, 0.0, 0.0));
	other.addref();
	camera.FollowBiped(&other, 1, 2, 0.0, 0.0, 0.0);
	EXPECT_EQ(character->stops, 1);
	camera.FollowBiped(character, 1, 2, 0.0, 0.0, 0.0);
	// This drops the last reference and destroys the character. The camera therefore holds no
	// counted reference to its target, and must notice the destruction instead of keeping a
	// dangling pointer.
	character->Release();
	EXPECT_EQ(camera.GetFollowTarget(), nullptr);
	EXPECT_EQ(camera.GetTargetAsBiped(), nullptr);
	camera.FollowBiped(nullptr, 0, 2, 0.0, 0.0, 0.0);
	EXPECT_EQ(camera.GetFollowTarget(), nullptr);
}

TEST(AutoCamera, ViewAgainstGlmAndStereoEye)
{
	FakeScene scene;
	scene.origin = DVector3(100.0, 0.0, 50.0);
	CAutoCamera camera;
	const DVector3 eye(103.0, 4.0, 45.0), at(100.0, 1.0, 50.0);
	camera.SetViewParams(eye, at);
	// The view matrix is relative to the render origin: eye x is 103 - 100 = 3 and z is 45 - 50 =
	// -5.
	EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(),
		glm::lookAtLH(glm::vec3(3.f, 4.f, -5.f), glm::vec3(0.f, 1.f, 0.f), glm::vec3(0.f, 1.f, 0.f))));
	camera.UpdateViewProjMatrix();
	EXPECT_EQ(camera.GetViewProjMatrix(), camera.GetViewMatrix() * camera.GetProjMatrix());

	// The left eye moves 0.035 against the side vector; the eye itself stays.
	camera.SetStereoEyeShift(true, -0.035f);
	// The new shift reaches the render eye position through this rebuild. That position stays in
	// world coordinates, unlike the matrix.
	camera.UpdateViewMatrix();
	DVector3 d = eye - at;
	d.normalise();
	DVector3 r = d.crossProduct(DVector3(0.0, 1.0, 0.0));
	r.normalise();
	const Vector3 expected(eye + r * (double)-0.035f);
	const Vector3 got = camera.GetRenderEyePosition();
	EXPECT_NEAR(got.x, expected.x, 1e-4);
	EXPECT_NEAR(got.y, expected.y, 1e-4);
	EXPECT_NEAR(got.z, expected.z, 1e-4);
	EXPECT_EQ(camera.GetEyePosition(), eye);
	camera.SetStereoEyeShift(false, 0.035f);
	EXPECT_EQ(camera.GetRenderEyePosition(), Vector3(eye));
}

TEST(AutoCamera, FocusConstraintBoxes)
{
	CAutoCamera::CameraConstraint c;
	// The box is placed around the centre: x is held to -1..3, y to 10..12, and z goes no lower
	// than -3, so b keeps its z of 0.5.
	c.UpdateFocusConstraint(Vector3(0.f, 10.f, 0.f), 1.f, -1.f, 2.f, 3.f, 0.f, 5.f);
	Vector3 a(10.f, 0.f, -10.f), b(-10.f, 20.f, 0.5f);
	c.BoundToFocusConstraint(a, b);
	EXPECT_EQ(a, Vector3(3.f, 10.f, -3.f));
	EXPECT_EQ(b, Vector3(-1.f, 12.f, 0.5f));
	Vector3 v(0.5f, 5.f, -5.f);
	// This is no plain clamp, which would give (1, 2, 1): components below the low corner also end
	// at the high corner.
	CAutoCamera::CameraConstraint::ConstrainToOuterBoundary(v, Vector3(1.f, 1.f, 1.f), Vector3(2.f, 2.f, 2.f));
	EXPECT_EQ(v, Vector3(2.f, 2.f, 2.f));
}
