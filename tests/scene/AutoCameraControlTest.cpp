/*
 * Drives the auto camera's ControlBiped with keys, mouse buttons, drag speeds and wheel steps set
 * straight on the camera, without an input device. The call changes the camera's own angles and
 * distance and passes actions, removed states and turning angles to the character, which stores
 * them for the tests to read. Key states and camera angles last from one pass to the next, while
 * the fixture's Step empties the character's records first, so expectations after it concern a
 * single pass.
 */
#include "CameraTestSupport.h"

#include "math/Math.h"
#include "scene/IBipedCharacter.h"
#include "scene/camera/AutoCamera.h"
#include "scene/object/TileObject.h"

#include <algorithm>

using namespace KelmEngine;
using namespace CameraTest;

namespace
{
/** A character that records the state manager's actions and what it is told. */
class Driven : public CTileObject, public IBipedCharacter
{
public:
	// The character is a plain member of the fixture and not a heap object, so it holds a
	// reference of its own to keep the count above zero when other holders let go.
	Driven() { SetMyType(_Biped); addref(); }
	IBipedCharacter* QueryBipedCharacter() override { return this; }
	void SetYaw(float f) override { yaw = f; ++yawCalls; }
	float GetYaw() override { return yaw; }
	void SetNormal(const Vector3& n) override { normal = n; }
	bool IsFlying() override { return flying; }
	void SetHeadTurningAngle(float) override {}
	void SetHeadUpdownAngle(float) override {}
	void SetFlyingDirection(const Vector3& d) override { direction = d; }
	float GetSpeed() override { return speed; }
	void AddAction(int a) override { actions.push_back(a); }
	void RemoveState(int s) override { removed.push_back(s); }
	void SetAngleDelta(float f) override { angles.push_back(f); }
	// Searches what was recorded since the list was last emptied, whatever the order or number of
	// repeats.
	bool Sent(int action) const { return std::find(actions.begin(), actions.end(), action) != actions.end(); }

	bool flying = false;
	float speed = 0.f;
	float yaw = 0.f;
	int yawCalls = 0;
	Vector3 normal = Vector3(0.f, 1.f, 0.f), direction = Vector3(0.f, 0.f, 0.f);
	std::vector<int> actions, removed;
	std::vector<float> angles;
};

/** An auto camera whose stored switches the test sets directly. */
class TestCamera : public CAutoCamera
{
public:
	using CAutoCamera::m_bAlwaysRun;
	using CAutoCamera::m_bControlBiped;
	using CAutoCamera::m_bTurnBipedWhenWalkBackward;
	using CAutoCamera::m_dMaxCameraObjectDistance;
	using CAutoCamera::m_dMinCameraObjectDistance;
	using CAutoCamera::m_nMouseWheelDelta;
	using CAutoCamera::m_vRotVelocity;
};

// Members are destroyed in reverse order, so the camera goes before the character it follows and
// the scene goes last.
class AutoCameraControlTest : public ::testing::Test
{
protected:
	void SetUp() override { camera.FollowBiped(&character, 1, 3, 0.0, 0.0, 0.0); }
	/** One pass with the character's records emptied first. */
	void Step(double elapsed = 0.1)
	{
		// The yaw and flying direction are not reset here; they keep the value from earlier
		// passes.
		character.actions.clear();
		character.removed.clear();
		character.angles.clear();
		camera.ControlBiped(&character, elapsed);
	}
	FakeScene scene;
	Driven character;
	TestCamera camera;
};
} // namespace

TEST_F(AutoCameraControlTest, ForwardReleaseStopsUnlessAlwaysRun)
{
	// A press leaves the state at 0x81. On release bit 0 goes and 0x80 stays until a control pass
	// deals with it: normally that pass removes state 1, sends action 0 and clears the key to
	// 0x00. With always-run on, the 0x80 stays and the character keeps going.
	for (bool alwaysRun : {false, true})
	{
		TestCamera c;
		c.m_bAlwaysRun = alwaysRun;
		character.speed = 1.f;
		c.SetKeyDownState(MOVE_FORWARD, true);
		character.actions.clear();
		c.ControlBiped(&character, 0.1);
		EXPECT_TRUE(character.Sent(6)) << alwaysRun;
		c.SetKeyDownState(MOVE_FORWARD, false);
		// Drops the records of the pressed pass, so that what is found below comes from the
		// release alone.
		character.actions.clear();
		character.removed.clear();
		c.ControlBiped(&character, 0.1);
		const bool removedForward = std::find(character.removed.begin(), character.removed.end(), 1) != character.removed.end();
		EXPECT_EQ(removedForward, !alwaysRun) << alwaysRun;
		EXPECT_EQ(character.Sent(0), !alwaysRun) << alwaysRun;
		EXPECT_EQ(c.GetKeyState(MOVE_FORWARD), alwaysRun ? 0x80 : 0x00) << alwaysRun;
	}
}

TEST_F(AutoCameraControlTest, BackwardTurnsRoundAndSwapsStrafing)
{
	camera.m_bTurnBipedWhenWalkBackward = true;
	camera.SetCameraRotY(0.5);
	camera.SetKeyDownState(MOVE_BACKWARD, true);
	camera.SetKeyDownState(SHIFT_RIGHT, true);
	Step();
	// Turned round, the character walks with the same action 6 as for forward. It now faces the
	// other way, so the right strafe key must send 8 in place of 9 to keep its direction on
	// screen.
	EXPECT_TRUE(character.Sent(6));
	EXPECT_FALSE(character.Sent(12));
	EXPECT_TRUE(character.Sent(8));
	EXPECT_FALSE(character.Sent(9));
	ASSERT_EQ(character.angles.size(), 1u);
	// The half turn is 3.14 and not a fuller pi. The difference of about 0.0016 is far beyond what
	// EXPECT_FLOAT_EQ accepts, so a more exact constant in the camera would fail here.
	EXPECT_FLOAT_EQ(character.angles[0], Math::ToStandardAngle(0.5f + 3.14f));

	// Without the switch the character walks backward and strafes as asked.
	camera.m_bTurnBipedWhenWalkBackward = false;
	// Both keys are still held from the first pass; the switch is the one thing that changed.
	Step();
	EXPECT_TRUE(character.Sent(12));
	EXPECT_TRUE(character.Sent(9));
	ASSERT_EQ(character.angles.size(), 1u);
	EXPECT_FLOAT_EQ(character.angles[0], 0.5f);
}

TEST_F(AutoCameraControlTest, TurningKeyTurnsTheCameraAndAFlyingCharacter)
{
	character.flying = true;
	camera.SetKeyDownState(MOVE_LEFT, true);
	Step(0.5);
	// The yaw starts at 0 and the key turns it by 2.7 radians per second: 0.5 s gives -1.35.
	EXPECT_NEAR(camera.GetCameraRotY(), -1.35, 1e-6);
	EXPECT_FLOAT_EQ(character.yaw, (float)camera.GetCameraRotY());
	// The direction starts as a zero vector, so a length near 1 shows that the pass has set it.
	EXPECT_GT(character.direction.length(), 0.99f);
	// With the right button down the same key strafes instead.
	camera.SetMouseButtonDown(1, true);
	Step(0.5);
	EXPECT_TRUE(character.Sent(8));
	EXPECT_NEAR(camera.GetCameraRotY(), -1.35, 1e-6);
}

TEST_F(AutoCameraControlTest, ZoomByWheelAndKeysStaysInItsRange)
{
	struct Case
	{
		double distance, min, max;
		float nearPlane;
		int wheel;
		bool zoomIn;
		double expected;
	};
	// One wheel step takes a tenth off the distance, 10 to 9. The second row is held at the near
	// plane of 0.5, not at the minimum of 0.01, but in the third the maximum of 0.3 wins over the
	// near plane. In the last, two steps outward from 19.9 stop at 20.
	const Case cases[] = {
		{10.0, 0.01, 20.0, 0.5f, 1, false, 9.0},
		{0.5, 0.01, 20.0, 0.5f, 1, false, 0.5},
		{10.0, 0.01, 0.3, 0.5f, 1, false, 0.3},
		{10.0, 0.01, 20.0, 0.5f, 0, true, 9.5},
		{19.9, 0.01, 20.0, 0.5f, -2, false, 20.0},
	};
	for (const Case& c : cases)
	{
		TestCamera cam;
		cam.SetCameraObjectDistance(c.distance);
		cam.m_dMinCameraObjectDistance = c.min;
		cam.m_dMaxCameraObjectDistance = c.max;
		cam.SetNearPlane(c.nearPlane);
		cam.m_nMouseWheelDelta = c.wheel;
		cam.SetKeyDownState(ZOOM_IN, c.zoomIn);
		cam.ControlBiped(&character, 0.1);
		EXPECT_NEAR(cam.GetCameraObjectDistance(), c.expected, 1e-6) << c.distance << " " << c.wheel;
		// The pass uses up the wheel steps; if they stayed, the next pass would zoom again.
		EXPECT_EQ(cam.GetMouseWheelSteps(), 0);
	}
}

TEST_F(AutoCameraControlTest, MouseDragTurnsWithinTheLiftupLimit)
{
	camera.SetMouseButtonDown(1, true);
	for (float pitch : {10.f, -10.f})
	{
		// The yaw part is added whole, not scaled by the 0.1 s of the step, hence the expected
		// 0.25.
		camera.m_vRotVelocity[0] = 0.25f;
		camera.m_vRotVelocity[1] = pitch;
		const double rotY = camera.GetCameraRotY();
		Step();
		// The limit is about 81 degrees up or down. The comparison is exact, so the expected
		// number carries the digits of a float widened to double. The second turn of the loop
		// starts at the upper limit and crosses to the lower one.
		EXPECT_EQ(camera.GetCameraLiftupAngle(), pitch > 0 ? 1.4137166738510132 : -1.4137166738510132);
		EXPECT_NEAR(camera.GetCameraRotY(), rotY + 0.25, 1e-6);
	}
}

TEST_F(AutoCameraControlTest, NothingRunsWithoutControlBiped)
{
	camera.m_bControlBiped = false;
	character.speed = 1.f;
	camera.SetKeyDownState(MOVE_LEFT, true);
	camera.SetKeyDownState(MOVE_FORWARD, true);
	camera.m_nMouseWheelDelta = 2;
	camera.SetMouseButtonDown(1, true);
	camera.m_vRotVelocity[0] = 1.f;
	Step();
	EXPECT_TRUE(character.actions.empty());
	EXPECT_TRUE(character.angles.empty());
	EXPECT_EQ(camera.GetCameraRotY(), 0.0);
	EXPECT_EQ(camera.GetCameraObjectDistance(), 3.0);
	// The steps are left waiting, not thrown away, when control is off.
	EXPECT_EQ(camera.GetMouseWheelSteps(), 2);
}
