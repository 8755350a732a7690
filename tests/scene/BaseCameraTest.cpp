/*
 * Checks CBaseCamera and CFirstPersonCamera, together with the visibility tests of tile objects
 * and the camera values that CSceneRenderParams hands out. Most tests walk a table of cases with a
 * fresh camera per row, so no state carries over. Matrices are compared with glm's left-handed
 * functions; culling tests first put the camera's matrices on the stacks and call UpdateFrustum,
 * since the frustums come from there. Key input goes through SetKeyDown, then UpdateVelocity or
 * FrameMove turns it into motion. The key map is shared by all cameras and must be restored after
 * a change.
 */
#include "CameraTestSupport.h"

#include "math/MatrixFunctions.h"
#include "scene/SceneLayer.h"
#include "scene/camera/BaseCamera.h"
#include "scene/object/TileObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace KelmEngine;
using namespace CameraTest;

namespace
{
constexpr float kPi = 3.14159265358979f;

/** Restores the shared key map after a test changes it. */
class KeyMapGuard
{
public:
	KeyMapGuard()
	{
		for (int i = 0; i < MAX_KEYS; ++i)
			saved[i] = CBaseCamera::GetKeyMap(i);
	}
	// The destructor also runs when a failed ASSERT returns early from the test, so changed keys
	// cannot leak into later tests of the same process.
	~KeyMapGuard()
	{
		for (int i = 0; i < MAX_KEYS; ++i)
			CBaseCamera::SetKeyMap(i, saved[i]);
	}
	EVirtualKey saved[MAX_KEYS];
};
} // namespace

TEST(BaseCamera, NewCameraMatchesGlm)
{
	CBaseCamera camera;
	EXPECT_EQ(camera.GetEyePosition(), DVector3(0.0, 0.0, 0.0));
	EXPECT_EQ(camera.GetLookAtPosition(), DVector3(0.0, 0.0, 1.0));
	EXPECT_EQ(camera.GetCameraYaw(), 0.f);
	EXPECT_EQ(camera.GetCameraPitch(), 0.f);
	EXPECT_TRUE(camera.IsPerspectiveView());
	EXPECT_EQ(camera.GetAttributeClassID(), 16);
	EXPECT_STREQ(camera.GetAttributeClassName(), "CBaseCamera");
	// A new camera has a 45 degree vertical field of view, aspect 1, near plane 1 and far plane
	// 1000. Later tests count on these: the full frustum axis of 999 is 1000 - 1.
	EXPECT_TRUE(SameMatrix(camera.GetProjMatrix(), glm::perspectiveLH_NO(kPi / 4.f, 1.f, 1.f, 1000.f)));
	EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(), glm::lookAtLH(glm::vec3(0.f), glm::vec3(0.f, 0.f, 1.f), glm::vec3(0.f, 1.f, 0.f))));
	EXPECT_TRUE(SameMatrix(camera.GetWorldMatrix(), glm::mat4(1.f)));
}

TEST(BaseCamera, ProjectionsMatchGlm)
{
	struct Case { bool perspective; float fov, aspect, zn, zf, orthoW, orthoH; };
	// Depth ranges differ by projection: perspective maps to -1..1 (the NO function), orthographic
	// to 0..1 (the ZO function). The last row has a negative near plane, which is valid only
	// without perspective because nothing is divided by depth.
	const Case cases[] = {
		{true, 0.5f, 16.f / 9.f, 0.1f, 500.f, 100.f, 100.f},
		{true, 1.2f, 0.75f, 2.f, 20000.f, 100.f, 100.f},
		{false, 0.7853982f, 1.f, 1.f, 1000.f, 100.f, 100.f},
		{false, 0.7853982f, 1.f, -50.f, 50.f, 32.f, 18.f},
	};
	for (const Case& c : cases)
	{
		CBaseCamera camera;
		camera.SetProjParams(c.fov, c.aspect, c.zn, c.zf);
		camera.SetOrthoWidth(c.orthoW);
		camera.SetOrthoHeight(c.orthoH);
		camera.SetIsPerspectiveView(c.perspective);
		// The ortho sizes give the half extents of the view volume.
		const glm::mat4 expected = c.perspective ? glm::perspectiveLH_NO(c.fov, c.aspect, c.zn, c.zf)
			: glm::orthoLH_ZO(-c.orthoW, c.orthoW, -c.orthoH, c.orthoH, c.zn, c.zf);
		EXPECT_TRUE(SameMatrix(camera.GetProjMatrix(), expected)) << c.perspective << " " << c.fov << " " << c.zn;
	}
}

TEST(BaseCamera, HorizontalFieldOfViewSetsTheAspect)
{
	CBaseCamera camera;
	camera.SetFieldOfView(0.8f, 1.4f);
	// The aspect is the ratio of the half-angle tangents, not of the angles: tan(0.7) / tan(0.4)
	// is about 1.99, while 1.4 / 0.8 would give 1.75.
	const float aspect = std::tan(0.7f) / std::tan(0.4f);
	EXPECT_FLOAT_EQ(camera.GetAspectRatio(), aspect);
	EXPECT_TRUE(SameMatrix(camera.GetProjMatrix(), glm::perspectiveLH_NO(0.8f, aspect, 1.f, 1000.f)));
}

TEST(BaseCamera, ViewParamsMatchGlm)
{
	struct Case { DVector3 eye, at; Vector3 up; };
	const Case cases[] = {
		{{0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {0.f, 1.f, 0.f}},
		{{10.0, 5.0, -3.0}, {0.0, 0.0, 0.0}, {0.f, 1.f, 0.f}},
		{{-4.0, 20.0, 7.0}, {-4.5, 0.0, 8.0}, {0.f, 1.f, 0.f}},
		{{1.0, 2.0, 3.0}, {4.0, 2.0, -1.0}, {0.3f, 0.9f, 0.1f}},
	};
	for (const Case& c : cases)
	{
		CBaseCamera camera;
		camera.SetViewParams(c.eye, c.at, &c.up);
		const glm::vec3 up(c.up.x, c.up.y, c.up.z);
		EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(), glm::lookAtLH(ToGlm(c.eye), ToGlm(c.at), up))) << c.eye.x;
		const DVector3 d = c.at - c.eye;
		// Yaw is 0 along +z and grows towards +x. Pitch is positive when looking down, hence the
		// minus sign: the second row looks along (-10, -5, 3), which gives a yaw of about -1.28
		// and a pitch of about +0.45.
		EXPECT_NEAR(camera.GetCameraYaw(), std::atan2(d.x, d.z), 1e-5) << c.eye.x;
		EXPECT_NEAR(camera.GetCameraPitch(), -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)), 1e-5) << c.eye.x;
		// The eye and look-at also become the defaults Reset returns to.
		camera.SetEyePosition(DVector3(100.0, 0.0, 0.0));
		camera.SetViewParams(c.eye, c.at);
		camera.Reset();
		EXPECT_EQ(camera.GetEyePosition(), c.eye);
		EXPECT_EQ(camera.GetLookAtPosition(), c.at);
	}
}

TEST(BaseCamera, SettersThatGoThroughSetViewParams)
{
	CBaseCamera camera;
	// Each setter changes one part of the pose and must keep what the earlier ones stored; the
	// matrix checked at the end needs the eye, the look-at point and the up vector together.
	camera.SetEyePosition(DVector3(0.0, 10.0, -10.0));
	camera.SetLookAtPosition(DVector3(0.0, 0.0, 5.0));
	const Vector3 up(0.f, 0.f, 1.f);
	camera.SetCameraUp(up);
	EXPECT_EQ(camera.GetCameraUp(), up);
	EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(), glm::lookAtLH(glm::vec3(0.f, 10.f, -10.f), glm::vec3(0.f, 0.f, 5.f), glm::vec3(0.f, 0.f, 1.f))));
	EXPECT_FLOAT_EQ(camera.GetRenderEyePosition().y, 10.f);
}

TEST(BaseCamera, UnchangedAspectOrFieldOfViewKeepsTheProjection)
{
	// A copied orthographic matrix with other ortho sizes than the camera's
	// own shows whether a setter rebuilt the projection.
	CBaseCamera ortho;
	// A half width of 10 puts 1 / 10 = 0.1 in _11. The camera under test keeps its own half width
	// of 100, so a rebuild shows as 0.01.
	ortho.SetOrthoWidth(10.f);
	ortho.SetIsPerspectiveView(false);
	struct Case { const char* what; void (*set)(CBaseCamera&); bool rebuilds; };
	// Aspect and field of view skip the rebuild when the value is unchanged, also when the aspect
	// comes through UpdateProjParams. The near and far setters, and UpdateProjParams without an
	// argument, rebuild even for equal values.
	const Case cases[] = {
		{"same aspect", [](CBaseCamera& c) { c.SetAspectRatio(c.GetAspectRatio()); }, false},
		{"same field of view", [](CBaseCamera& c) { c.SetFieldOfView(c.GetFieldOfView()); }, false},
		{"same aspect by UpdateProjParams", [](CBaseCamera& c) { c.UpdateProjParams(c.GetAspectRatio()); }, false},
		{"same near plane", [](CBaseCamera& c) { c.SetNearPlane(c.GetNearPlane()); }, true},
		{"same far plane", [](CBaseCamera& c) { c.SetFarPlane(c.GetFarPlane()); }, true},
		{"UpdateProjParams", [](CBaseCamera& c) { c.UpdateProjParams(); }, true},
		{"other aspect", [](CBaseCamera& c) { c.SetAspectRatio(2.f); }, true},
	};
	for (const Case& c : cases)
	{
		CBaseCamera camera;
		camera.CopyCameraParamsFrom(&ortho);
		ASSERT_FLOAT_EQ(camera.GetProjMatrix()._11, 0.1f);
		c.set(camera);
		// The value 0.01 also proves that the orthographic mode was copied: a perspective rebuild
		// at aspect 1 would give 1 / tan(pi / 8), about 2.41.
		EXPECT_FLOAT_EQ(camera.GetProjMatrix()._11, c.rebuilds ? 0.01f : 0.1f) << c.what;
	}
}

TEST(BaseCamera, CopyCameraParamsFrom)
{
	CBaseCamera from;
	from.SetProjParams(0.5f, 2.f, 0.25f, 300.f);
	from.SetOrthoWidth(7.f);
	const Vector3 up(1.f, 0.f, 0.f);
	from.SetViewParams(DVector3(1.0, 2.0, 3.0), DVector3(3.0, 2.0, 1.0), &up);
	CBaseCamera to;
	to.CopyCameraParamsFrom(&from);
	EXPECT_EQ(to.GetFieldOfView(), 0.5f);
	EXPECT_EQ(to.GetAspectRatio(), 2.f);
	EXPECT_EQ(to.GetNearPlane(), 0.25f);
	EXPECT_EQ(to.GetFarPlane(), 300.f);
	EXPECT_EQ(to.GetEyePosition(), DVector3(1.0, 2.0, 3.0));
	// Ortho sizes, up vector and yaw are not copied. The view matrix is, bit for bit (tolerance
	// 0), so it may disagree with the stored up vector and yaw until the view is built again.
	EXPECT_EQ(to.GetOrthoWidth(), 100.f);
	EXPECT_EQ(to.GetCameraUp(), Vector3(0.f, 1.f, 0.f));
	EXPECT_EQ(to.GetCameraYaw(), 0.f);
	EXPECT_TRUE(SameMatrix(to.GetViewMatrix(), glm::make_mat4(from.GetViewMatrix()._m), 0.f));
	// The copy also takes over the default pose, so Reset goes to the source's look-at point and
	// not to this camera's initial (0, 0, 1).
	to.Reset();
	EXPECT_EQ(to.GetLookAtPosition(), DVector3(3.0, 2.0, 1.0));
}

TEST(BaseCamera, MouseSmoothingOverTwoFrames)
{
	CBaseCamera camera;
	// With two frames, each update averages the old value with the input 10: 5, 7.5, 8.75.
	// Averaging alone would give 9.375 next; the expected 10 means that a value near enough to the
	// input lands on it, so smoothing does not trail on forever.
	const float expected[] = {5.f, 7.5f, 8.75f, 10.f, 10.f};
	for (float e : expected)
	{
		camera.UpdateMouseDelta(10, 0);
		EXPECT_FLOAT_EQ(camera.GetMouseDeltaX(), e);
		EXPECT_FLOAT_EQ(camera.GetRotVelocityYaw(), e * 0.01f);
		EXPECT_EQ(camera.GetMouseDeltaY(), 0.f);
	}
}

TEST(BaseCamera, SmoothFramesBelowOneAreIgnored)
{
	CBaseCamera camera;
	// A refused value leaves the default of 2 in place. A count of 0 would leave no usable weight
	// for new movement, and one below 1 would weigh it more than fully.
	for (float frames : {0.f, -3.f, 0.5f})
	{
		camera.SetFramesToSmoothMouseData(frames);
		EXPECT_EQ(camera.GetFramesToSmoothMouseData(), 2.f) << frames;
	}
	camera.SetFramesToSmoothMouseData(4.f);
	EXPECT_EQ(camera.GetFramesToSmoothMouseData(), 4.f);
}

TEST(BaseCamera, DragEasesOutToZero)
{
	// Steps that do not divide the drag time evenly must not overshoot into a
	// backward movement.
	struct Case { float step; std::vector<float> speeds; };
	// The speed of 5 falls by 10 per second, so it is gone after half a second. A step of 0.1
	// takes off 1; a step of 0.3 goes from 5 to 2 and would then reach -1, so it must stop at 0.
	const Case cases[] = {
		{0.1f, {4.f, 3.f, 2.f, 1.f, 0.f, 0.f}},
		{0.3f, {2.f, 0.f, 0.f}},
		{0.7f, {0.f}},
	};
	for (const Case& c : cases)
	{
		CBaseCamera camera;
		camera.SetKeyDown(MOVE_FORWARD, true);
		camera.UpdateVelocity(c.step);
		// Pressing a key gives full speed in the first step; only the release is eased.
		EXPECT_EQ(camera.GetVelocity(), Vector3(0.f, 0.f, 5.f));
		camera.SetKeyDown(MOVE_FORWARD, false);
		for (float speed : c.speeds)
		{
			camera.UpdateVelocity(c.step);
			EXPECT_NEAR(camera.GetVelocity().z, speed, 1e-4f) << c.step;
			// The tolerance above would let a tiny negative speed pass. This check refuses any
			// backward drift.
			EXPECT_GE(camera.GetVelocity().z, 0.f) << c.step;
		}
		EXPECT_EQ(camera.GetVelocity(), Vector3(0.f, 0.f, 0.f)) << c.step;
	}
	// Without drag the camera stops at once.
	CBaseCamera camera;
	camera.SetMovementDrag(false);
	camera.SetKeyDown(MOVE_FORWARD, true);
	camera.UpdateVelocity(0.1f);
	camera.SetKeyDown(MOVE_FORWARD, false);
	camera.UpdateVelocity(0.1f);
	EXPECT_EQ(camera.GetVelocity(), Vector3(0.f, 0.f, 0.f));
}

TEST(BaseCamera, KeysGiveTheMovementDirection)
{
	struct Case { const char* what; std::vector<int> keys; bool drag, position, vertical; Vector3 velocity; };
	// Two keys at right angles share the speed: 5 / sqrt(2) is about 3.54 on each axis. Without
	// normalising, the camera would move at about 7.07 on the diagonal.
	const float s = 5.f / std::sqrt(2.f);
	const Case cases[] = {
		{"forward", {MOVE_FORWARD}, true, true, true, {0.f, 0.f, 5.f}},
		{"forward and back cancel", {MOVE_FORWARD, MOVE_BACKWARD}, false, true, true, {0.f, 0.f, 0.f}},
		{"diagonal is normalised", {MOVE_FORWARD, MOVE_LEFT}, false, true, true, {-s, 0.f, s}},
		{"up", {SHIFT_RIGHT}, false, true, true, {0.f, 5.f, 0.f}},
		{"no vertical movement", {SHIFT_RIGHT, SHIFT_LEFT, MOVE_RIGHT}, false, true, false, {5.f, 0.f, 0.f}},
		{"no movement at all", {MOVE_FORWARD}, false, false, true, {0.f, 0.f, 0.f}},
	};
	for (const Case& c : cases)
	{
		CBaseCamera camera;
		camera.SetMovementDrag(c.drag);
		camera.SetEnablePositionMovement(c.position);
		camera.SetEnableYAxisMovement(c.vertical);
		for (int k : c.keys)
			camera.SetKeyDown(k, true);
		camera.UpdateVelocity(0.1f);
		const Vector3 v = camera.GetVelocity();
		EXPECT_NEAR(v.x, c.velocity.x, 1e-5f) << c.what;
		EXPECT_NEAR(v.y, c.velocity.y, 1e-5f) << c.what;
		EXPECT_NEAR(v.z, c.velocity.z, 1e-5f) << c.what;
	}
}

TEST(BaseCamera, KeyStateBits)
{
	CBaseCamera camera;
	camera.SetKeyDown(JUMP, true);
	// Bit 0x01 says the key is down now, bit 0x80 that it went down since the last
	// ClearKeyWasDown. A repeated press of a key already down sets nothing, so the cleared bit
	// stays clear.
	EXPECT_EQ(camera.GetKeyState(JUMP), 0x81);
	camera.ClearKeyWasDown(JUMP);
	camera.SetKeyDown(JUMP, true);
	EXPECT_EQ(camera.GetKeyState(JUMP), 0x01) << "a key already down stays as it is";
	camera.SetKeyDown(JUMP, true);
	camera.SetKeyDown(JUMP, false);
	EXPECT_EQ(camera.GetKeyState(JUMP), 0x00);
	camera.SetKeyDown(CROUCH, true);
	camera.SetKeyDown(CROUCH, false);
	// A press and release between two looks at the state leaves 0x80, so a short tap is not lost.
	EXPECT_EQ(camera.GetKeyState(CROUCH), 0x80);
	// Indices outside the table are ignored on writing and read as 0. Here 1 << 30 would reach far
	// past the array if the range were not checked.
	for (int bad : {-1, (int)MAX_KEYS, 1 << 30})
	{
		camera.SetKeyDown(bad, true);
		EXPECT_EQ(camera.GetKeyState(bad), 0) << bad;
	}
}

TEST(BaseCamera, KeyMapAndShiftMoveSwitch)
{
	KeyMapGuard guard;
	EXPECT_FALSE(CBaseCamera::IsShiftMoveSwitched());
	CBaseCamera::SetShiftMoveSwitched(true);
	EXPECT_TRUE(CBaseCamera::IsShiftMoveSwitched());
	EXPECT_EQ(CBaseCamera::GetKeyMap(MOVE_LEFT), 16);
	EXPECT_EQ(CBaseCamera::GetKeyMap(SHIFT_RIGHT), 32);
	// Setting an entry by hand ends the switched state but does not swap the others back:
	// MOVE_RIGHT still reads 18 and SHIFT_LEFT 30, so key 30 now belongs to two actions.
	CBaseCamera::SetKeyMap(MOVE_LEFT, 30);
	EXPECT_FALSE(CBaseCamera::IsShiftMoveSwitched());
	EXPECT_EQ(CBaseCamera::GetKeyMap(MOVE_RIGHT), 18);
	EXPECT_EQ(CBaseCamera::GetKeyMap(SHIFT_LEFT), 30);
	// Indices from scripts outside the table are refused.
	for (int bad : {-1, (int)MAX_KEYS, 1000000})
	{
		CBaseCamera::SetKeyMap(bad, 99);
		EXPECT_EQ(CBaseCamera::GetKeyMap(bad), 0) << bad;
	}
	// Entries not touched by the switch or the refused writes keep their keys.
	EXPECT_EQ(CBaseCamera::GetKeyMap(FLY_DOWN), 45);
	EXPECT_EQ(CBaseCamera::GetKeyMap(JUMP), 57);
}

TEST(BaseCamera, CentrePixelRayIsTheForwardAxis)
{
	struct Case { DVector3 eye, at; };
	const Case cases[] = {{{0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}, {{3.0, 8.0, -2.0}, {-1.0, 0.0, 6.0}}, {{5.0, 1.0, 5.0}, {5.0, 1.0, -5.0}}};
	for (const Case& c : cases)
	{
		CBaseCamera camera;
		camera.SetProjParams(0.9f, 4.f / 3.f, 0.5f, 100.f);
		camera.SetViewParams(c.eye, c.at);
		Vector3 origin, dir;
		// Pixel (400, 300) is the middle of an 800 by 600 view, so both screen offsets are 0 and
		// the ray must run from the eye to the look-at point, whatever the field of view.
		camera.GetMouseRay(origin, dir, 400, 300, 800, 600, &Matrix4::IDENTITY);
		Vector3 forward(c.at - c.eye);
		forward.normalise();
		EXPECT_NEAR(dir.x, forward.x, 1e-5f);
		EXPECT_NEAR(dir.y, forward.y, 1e-5f);
		EXPECT_NEAR(dir.z, forward.z, 1e-5f);
		EXPECT_NEAR(origin.x, (float)c.eye.x, 1e-4f);
		EXPECT_NEAR(origin.y, (float)c.eye.y, 1e-4f);
		EXPECT_NEAR(origin.z, (float)c.eye.z, 1e-4f);
	}
	// The top-left pixel's ray leans left and up by the field of view.
	CBaseCamera camera;
	Vector3 origin, dir;
	camera.GetMouseRay(origin, dir, 0, 0, 100, 100, &Matrix4::IDENTITY);
	// The full field of view is 45 degrees at aspect 1, so the edge lies pi / 8 off the axis both
	// ways. Screen y grows downwards, so pixel row 0 gives a positive y direction.
	EXPECT_NEAR(std::atan2(-dir.x, dir.z), kPi / 8.f, 1e-5f);
	EXPECT_NEAR(std::atan2(dir.y, dir.z), kPi / 8.f, 1e-5f);
	// Without a world matrix (the screen-rectangle query passes none) the ray is the identity world's.
	Vector3 origin2, dir2;
	camera.GetMouseRay(origin2, dir2, 0, 0, 100, 100, nullptr);
	EXPECT_NEAR(dir2.x, dir.x, 1e-6f);
	EXPECT_NEAR(dir2.y, dir.y, 1e-6f);
	EXPECT_NEAR(origin2.z, origin.z, 1e-6f);
}

TEST(BaseCamera, FramesFromTheMatrixStacks)
{
	struct Case { const char* what; bool perspective; float fogEnd, shadowRadius; float objectAxis, shadowAxis; };
	// In perspective an axis length is min(limit, far) - near: a fog end of 101 gives 100 and a
	// shadow radius of 51 gives 50. A limit below the near plane is raised to it, so 0 gives
	// length 0.
	const Case cases[] = {
		{"fog beyond the far plane", true, 5000.f, 5000.f, 999.f, 999.f},
		{"fog and shadows nearer", true, 101.f, 51.f, 100.f, 50.f},
		{"zero fog end keeps a frustum to the near plane", true, 0.f, 0.f, 0.f, 0.f},
		{"orthographic ignores fog", false, 101.f, 51.f, 999.f, 999.f},
	};
	for (const Case& c : cases)
	{
		FakeScene scene;
		scene.fogEnd = c.fogEnd;
		scene.shadowRadius = c.shadowRadius;
		CBaseCamera camera;
		camera.SetIsPerspectiveView(c.perspective);
		// UpdateFrustum works from the stacks, so the projection mode is chosen before the
		// camera's matrices are put there.
		StackedMatrices stacks(camera.GetViewMatrix(), camera.GetProjMatrix());
		camera.UpdateFrustum();
		const float fullAxis = camera.GetFrustum()->GetAxisLength();
		for (int i = 0; i < 6; ++i)
		{
			// A fog end of 0 makes the near and far corners coincide. Planes built from such
			// corners could hold NaN, and every comparison with NaN is false, so culling would
			// give arbitrary answers.
			const Plane& p = camera.GetObjectFrustum()->GetPlane(i);
			EXPECT_TRUE(std::isfinite(p.d) && std::isfinite(p.normal.x) && std::isfinite(p.normal.z)) << c.what << " plane " << i;
		}
		// The portal frustum starts over each frame from the object frustum's planes.
		camera.UpdateFrustum();
		const CPortalFrustum* portal = camera.GetPortalFrustum();
		// After two updates there must still be six planes, not twelve, and plane 0 must be moved
		// by 1 once, not twice. The ASSERT also guards the indexed reads below.
		ASSERT_EQ(portal->GetCullingPlaneCount(), 6) << c.what;
		EXPECT_NEAR(portal->GetCullingPlane(0).d, camera.GetObjectFrustum()->GetPlane(0).d + 1.f, 1e-4f) << c.what;
		EXPECT_NEAR(portal->GetCullingPlane(3).d, camera.GetObjectFrustum()->GetPlane(3).d, 1e-6f) << c.what;
		if (!c.perspective)
		{
			// Orthographic: all three frustums reach the far plane.
			EXPECT_NEAR(camera.GetFrustum()->GetCorners()[4].z, 1000.f, 0.05f);
			EXPECT_NEAR(camera.GetObjectFrustum()->GetAxisLength(), fullAxis, 0.05f) << c.what;
			EXPECT_NEAR(camera.GetShadowFrustum()->GetAxisLength(), fullAxis, 0.05f) << c.what;
			continue;
		}
		EXPECT_NEAR(fullAxis, 999.f, 0.05f) << c.what;
		EXPECT_NEAR(camera.GetObjectFrustum()->GetAxisLength(), c.objectAxis, 0.05f) << c.what;
		EXPECT_NEAR(camera.GetShadowFrustum()->GetAxisLength(), c.shadowAxis, 0.05f) << c.what;
		EXPECT_NEAR(portal->getOrigin().z, 1.f, 1e-4f) << c.what;
		// The fog plane is the near plane pushed out by the fog end.
		EXPECT_NEAR(camera.GetFogPlane().getDistance(Vector3(0.f, 0.f, 1.f + c.fogEnd)), 0.f, 1e-3f * std::max(1.f, c.fogEnd)) << c.what;
	}
}

TEST(BaseCamera, FullFrustumMatchesTheObjectFrustumWithoutFog)
{
	FakeScene scene;
	// A fog end of 2000 lies past the far plane at 1000, so nothing is cut off and the object
	// frustum must have the same planes as the full one. The slanted view keeps the planes from
	// lining up with the axes.
	scene.fogEnd = 2000.f;
	CBaseCamera camera;
	camera.SetViewParams(DVector3(3.0, 4.0, 5.0), DVector3(-2.0, 0.0, 9.0));
	StackedMatrices stacks(camera.GetViewMatrix(), camera.GetProjMatrix());
	camera.UpdateFrustum();
	for (int i = 0; i < 6; ++i)
	{
		const Plane& full = camera.GetFrustum()->GetPlane(i);
		const Plane& object = camera.GetObjectFrustum()->GetPlane(i);
		EXPECT_NEAR(full.normal.x, object.normal.x, 1e-6f) << i;
		EXPECT_NEAR(full.normal.y, object.normal.y, 1e-6f) << i;
		EXPECT_NEAR(full.d, object.d, 1e-3f) << i;
	}
}

TEST(BaseCamera, CullingAgainstTheCamera)
{
	FakeScene scene;
	scene.fogEnd = 100.f;
	scene.shadowRadius = 30.f;
	CBaseCamera camera;
	StackedMatrices stacks(camera.GetViewMatrix(), camera.GetProjMatrix());
	camera.UpdateFrustum();

	struct Case { const char* what; DVector3 position; float size; bool seen, sphere; };
	// The left plane at depth 20 lies at x = -20 * tan(22.5 degrees), about -8.28. A box of width
	// 2 at x = -9 covers -10 to -8 and so crosses it. The last row is seen as a box at depth 60,
	// but the sphere test is given a limit of 50.
	const Case cases[] = {
		{"ahead", {0.0, -1.0, 20.0}, 2.f, true, true},
		{"behind", {0.0, -1.0, -20.0}, 2.f, false, false},
		{"far to the left", {-60.0, 0.0, 20.0}, 2.f, false, false},
		{"straddling the left plane", {-9.0, 0.0, 20.0}, 2.f, true, true},
		{"beyond the fog", {0.0, 0.0, 150.0}, 2.f, false, false},
		{"around the eye", {0.0, -3.0, 0.0}, 6.f, true, true},
		{"beyond the far distance given", {0.0, 0.0, 60.0}, 2.f, true, false},
	};
	for (const Case& c : cases)
	{
		CTileObject object;
		object.SetBoundingBox(c.size, c.size, c.size, 0.f);
		object.SetPosition(c.position);
		EXPECT_EQ(camera.CanSeeObject(&object), c.seen) << c.what;
		EXPECT_EQ(object.TestCollision(&camera), c.seen) << c.what;
		EXPECT_EQ(object.TestCollisionSphere(&camera, 50.f), c.sphere) << c.what;
	}
	// Culling works in render-offset coordinates: the same world object moves
	// out of view when the render origin moves.
	CTileObject object;
	object.SetBoundingBox(2.f, 2.f, 2.f, 0.f);
	object.SetPosition(DVector3(1000.0, 0.0, 1020.0));
	EXPECT_FALSE(camera.CanSeeObject(&object));
	// The frustums are not updated here; moving the origin alone turns the object's position into
	// (0, 0, 20), the place of the visible object ahead.
	scene.origin = DVector3(1000.0, 0.0, 1000.0);
	EXPECT_TRUE(camera.CanSeeObject(&object));
}

TEST(BaseCamera, ShadowSweptSphere)
{
	FakeScene scene;
	scene.shadowRadius = 30.f;
	CBaseCamera camera;
	StackedMatrices stacks(camera.GetViewMatrix(), camera.GetProjMatrix());
	camera.UpdateFrustum();
	struct Case { const char* what; DVector3 position; Vector3 sweep; bool hit; };
	// At depth 15 the view reaches about 6.2 up, so a sphere at height 40 is outside and hits only
	// when swept downwards. At depth 60 even the downward sweep misses, as the shadow frustum ends
	// at 30.
	const Case cases[] = {
		{"inside", {0.0, 0.0, 10.0}, {0.f, -1.f, 0.f}, true},
		{"above, shadow falls into view", {0.0, 40.0, 15.0}, {0.f, -1.f, 0.f}, true},
		{"above, shadow falls away", {0.0, 40.0, 15.0}, {0.f, 1.f, 0.f}, false},
		{"beyond the shadow radius", {0.0, 40.0, 60.0}, {0.f, -1.f, 0.f}, false},
	};
	for (const Case& c : cases)
	{
		CTileObject object;
		object.SetRadius(1.f);
		object.SetPosition(c.position);
		EXPECT_EQ(object.TestShadowSweptSphere(&camera, &c.sweep), c.hit) << c.what;
	}
}

TEST(FirstPersonCamera, FrameMoveFliesAndTurns)
{
	CFirstPersonCamera camera;
	camera.SetMovementDrag(false);
	camera.SetKeyDown(MOVE_FORWARD, true);
	camera.FrameMove(0.5f);
	// Half a second at speed 5 moves the eye by 2.5, and the look-at point travels with it, so the
	// view direction is kept.
	EXPECT_NEAR(camera.GetEyePosition().z, 2.5, 1e-6);
	EXPECT_NEAR(camera.GetLookAtPosition().z, 3.5, 1e-6);
	EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(), glm::lookAtLH(glm::vec3(0.f, 0.f, 2.5f), glm::vec3(0.f, 0.f, 3.5f), glm::vec3(0.f, 1.f, 0.f))));
	EXPECT_TRUE(SameMatrix(camera.GetWorldMatrix(), glm::inverse(glm::make_mat4(camera.GetViewMatrix()._m))));

	// Mouse movement turns the camera only while a button is down.
	CFirstPersonCamera turning;
	turning.SetInvertPitch(false);
	turning.SetRotationScaler(0.1f);
	// One frame means no smoothing, so a delta of 5 times the scaler 0.1 gives exactly 0.5.
	turning.SetFramesToSmoothMouseData(1.f);
	turning.UpdateMouseDelta(5, -10);
	turning.FrameMove(0.1f);
	EXPECT_EQ(turning.GetCameraYaw(), 0.f);
	turning.SetMouseButtonDown(0, true);
	turning.FrameMove(0.1f);
	EXPECT_NEAR(turning.GetCameraYaw(), 0.5f, 1e-6f);
	EXPECT_NEAR(turning.GetCameraPitch(), -1.f, 1e-6f);
	turning.SetInvertPitch(true);
	// The mouse delta stays in force until the next UpdateMouseDelta, so this frame turns again by
	// the same amount: yaw goes from 0.5 to 1, and the inverted pitch from -1 back to 0. The turn
	// is not scaled by the frame time.
	turning.FrameMove(0.1f);
	EXPECT_NEAR(turning.GetCameraPitch(), 0.f, 1e-6f);
	const DVector3 ahead = turning.GetLookAtPosition() - turning.GetEyePosition();
	EXPECT_NEAR(std::atan2(ahead.x, ahead.z), 1.0, 1e-5);
	EXPECT_NEAR(ahead.y, 0.0, 1e-6);
	turning.UpdateMouseDelta(0, -40);
	// The inverted delta asks for 40 * 0.1 = 4 radians, far past the limit of pi / 2. Going beyond
	// it would tip the camera over.
	turning.FrameMove(0.1f);
	EXPECT_NEAR(turning.GetCameraPitch(), kPi / 2.f, 1e-6f) << "pitch stops at a quarter turn";
}

TEST(FirstPersonCamera, BoundaryAndReset)
{
	CFirstPersonCamera camera;
	camera.SetMovementDrag(false);
	const DVector3 lo(-2.0, -2.0, -2.0), hi(2.0, 2.0, 2.0);
	camera.SetClipToBoundary(true, &lo, &hi);
	camera.SetKeyDown(MOVE_FORWARD, true);
	// One second at speed 5 would reach z = 5; the box holds the eye at 2.
	camera.FrameMove(1.f);
	EXPECT_EQ(camera.GetEyePosition(), DVector3(0.0, 0.0, 2.0));
	camera.SetKeyDown(MOVE_FORWARD, false);
	camera.SetKeyDown(CAMERA_RESET, true);
	// The reset key is acted on inside FrameMove, even with a time step of 0.
	camera.FrameMove(0.f);
	EXPECT_EQ(camera.GetEyePosition(), DVector3(0.0, 0.0, 0.0));
	DVector3 p(-5.0, 1.0, 9.0);
	camera.ConstrainToBoundary(&p);
	EXPECT_EQ(p, DVector3(-2.0, 1.0, 2.0));
}

TEST(SceneRenderParams, CameraAnswersComeFromTheCurrentCamera)
{
	FakeScene scene;
	CSceneRenderParams params;
	EXPECT_EQ(params.GetCameraFieldOfView(), 0.f) << "no camera: the neutral answer";
	EXPECT_EQ(params.GetCameraRenderEyePosition(), Vector3(0.f, 0.f, 0.f));
	CBaseCamera camera;
	camera.SetProjParams(0.6f, 1.5f, 0.2f, 400.f);
	camera.SetEyePosition(DVector3(7.0, 8.0, 9.0));
	scene.camera = &camera;
	scene.origin = DVector3(1.0, 2.0, 3.0);
	EXPECT_EQ(params.GetCameraFieldOfView(), 0.6f);
	EXPECT_EQ(params.GetCameraAspectRatio(), 1.5f);
	EXPECT_EQ(params.GetCameraNearPlane(), 0.2f);
	EXPECT_EQ(params.GetCameraFarPlane(), 400.f);
	// The answer is in world coordinates: the origin (1, 2, 3) is not taken off the eye position.
	// Params was built before the camera was set, so the camera is looked up at the time of the
	// call.
	EXPECT_EQ(params.GetCameraRenderEyePosition(), Vector3(7.f, 8.f, 9.f));
	EXPECT_EQ(params.GetRenderOrigin(), Vector3(1.f, 2.f, 3.f));
}
