/*
 * Runs whole camera frames through FrameMove and checks where the eye and the look-at point end
 * up. A followed character brings in its head height, fading and the scene's show flag, while a
 * plain object is looked at by position alone. Time enters just through the seconds passed to
 * FrameMove, so fades, glides and height changes can be worked out by hand. The tests set the
 * camera's limits and timers directly, after choosing the target or view, and then step it.
 */
#include "CameraTestSupport.h"

#include "core/ParameterBlock.h"
#include "scene/IBipedCharacter.h"
#include "scene/camera/AutoCamera.h"
#include "scene/object/TileObject.h"

#include <cmath>
#include <cstring>

using namespace KelmEngine;
using namespace CameraTest;

namespace
{
/** A scene that records whether the main player may be shown. */
class ShowScene : public FakeScene
{
public:
	// Keeps the history, so an empty list means the camera never called this, which differs from
	// having passed false.
	void SetCanShowMainPlayer(bool b) override { shown.push_back(b); }
	std::vector<bool> shown;
};

/** A character two units tall, or a plain object. */
class Walker : public CTileObject, public IBipedCharacter
{
public:
	// The flag sets both the object type and the answer of QueryBipedCharacter, so the two agree
	// on whether this is a character.
	explicit Walker(bool bCharacter) : character(bCharacter)
	{
		if (bCharacter)
			SetMyType(_Biped);
		addref();
	}
	IBipedCharacter* QueryBipedCharacter() override { return character ? this : nullptr; }
	float GetAssetHeight() override { return 2.f; }
	bool IsFlying() override { return false; }
	void SetHeadTurningAngle(float) override {}
	void SetHeadUpdownAngle(float) override {}
	void SetFlyingDirection(const Vector3&) override {}
	float Opacity()
	{
		// -1 lies outside the range of a fade, so it tells "no opacity was ever written" apart
		// from a character faded to 0.
		float f = -1.f;
		CParameter* p = GetEffectParamBlock(true)->GetParameter("g_opacity");
		if (p != nullptr)
			std::memcpy(&f, p->GetRawData(), sizeof f);
		return f;
	}
	bool character;
};

// Opens the camera's limits, timers and counters to the tests, which set them without going
// through input.
class TestCamera : public CAutoCamera
{
public:
	using CAutoCamera::m_dMaxCameraObjectDistance;
	using CAutoCamera::m_dLookAtShiftY;
	using CAutoCamera::m_fMaxAllowedYShift;
	using CAutoCamera::m_fMaxYShiftSpeed;
	using CAutoCamera::m_nMouseWheelDelta;
	using CAutoCamera::m_nRollbackHoldCount;
	using CAutoCamera::m_dTransitionTime;
};

// Compares axis by axis, so the tolerance bounds each coordinate and not the distance between the
// points.
bool Near(const DVector3& a, const DVector3& b, double tolerance = 1e-5)
{
	return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}
} // namespace

TEST(AutoCameraFrame, CloseViewPutsTheEyeAtTheHeadAndFadesTheCharacterOut)
{
	ShowScene scene;
	Walker walker(true);
	walker.SetPosition(DVector3(5.0, 1.0, 0.0));
	TestCamera camera;
	camera.FollowBiped(&walker, 1, 2, 0.0, 0.0, 0.0);
	// A maximum below the starting distance of 3 forces the close view without any wheel input.
	camera.m_dMaxCameraObjectDistance = 0.5;
	camera.m_dLookAtShiftY = 0.25;
	double t = 0.0;
	int frames = 0;
	// The opacity reads -1 before the first frame, so the loop is entered. The cap of 40 frames
	// makes a fade that never finishes fail the test and not hang it.
	while (walker.Opacity() != 0.f && frames < 40)
	{
		camera.FrameMove(0.05f);
		t += 0.05;
		++frames;
		// 1 + 0.875 * 2 + 0.25 puts the head at height 3. The eye must be there from the first
		// frame on, with no glide toward it.
		const DVector3 head(5.0, 1.0 + 0.875 * 2.0 + 0.25, 0.0);
		ASSERT_TRUE(Near(camera.GetEyePosition(), head)) << frames;
		const DVector3 ahead = camera.GetLookAtPosition() - head;
		EXPECT_NEAR(ahead.length(), 1.0, 1e-5);
	}
	// Allows 8, 9 or 10 frames of 0.05 s, that is 0.40 to 0.50 s.
	EXPECT_NEAR(t, 0.45, 0.051);
	EXPECT_EQ(walker.Opacity(), 0.f);
	ASSERT_FALSE(scene.shown.empty());
	EXPECT_FALSE(scene.shown.back());
	// Moving the eye away fades the character back in.
	camera.m_dMaxCameraObjectDistance = 20.0;
	camera.FrameMove(0.25f);
	// The opacity rises by 2 per second: 0.25 s brings it from 0 to 0.5.
	EXPECT_FLOAT_EQ(walker.Opacity(), 0.5f);
	EXPECT_TRUE(scene.shown.back());
}

TEST(AutoCameraFrame, PlainTargetLooksAtItsPositionWithoutFading)
{
	ShowScene scene;
	Walker box(false);
	box.SetPosition(DVector3(1.0, 2.0, 3.0));
	TestCamera camera;
	camera.FollowBiped(&box, 1, 2, 0.0, 0.0, 0.0);
	camera.m_dLookAtShiftY = 0.5;
	camera.FrameMove(0.1f);
	EXPECT_TRUE(Near(camera.GetLookAtPosition(), DVector3(1.0, 2.5, 3.0)));
	EXPECT_NEAR((camera.GetEyePosition() - camera.GetLookAtPosition()).length(), 3.0, 1e-5);
	EXPECT_TRUE(scene.shown.empty());
	EXPECT_EQ(box.Opacity(), -1.f);
	// The world matrix is the inverse of the view.
	EXPECT_TRUE(Near(DVector3(camera.GetWorldMatrix().getTrans()), camera.GetEyePosition(), 1e-4));
}

TEST(AutoCameraFrame, ThirdPersonHeightFollowsWithinTheAllowedShift)
{
	FakeScene scene;
	Walker box(false);
	TestCamera camera;
	camera.FollowBiped(&box, 1, 3, 0.0, 0.0, 0.0);
	camera.m_fMaxAllowedYShift = 1.f;
	camera.m_fMaxYShiftSpeed = 1.f;
	camera.FrameMove(0.1f);
	EXPECT_NEAR(camera.GetLookAtPosition().y, 0.0, 1e-9);
	// A jump of 0.5: the height holds while the target moves, then approaches.
	box.SetPosition(DVector3(0.0, 0.5, 0.0));
	camera.FrameMove(0.1f);
	EXPECT_NEAR(camera.GetLookAtPosition().y, 0.0, 1e-9);
	camera.FrameMove(0.1f);
	// The height moves by the gap of 0.5 plus 0.1, times the 0.1 s of the frame: 0.06. The extra
	// 0.1 keeps the approach from stalling as the gap shrinks.
	EXPECT_NEAR(camera.GetLookAtPosition().y, (0.5 + 0.1) * 0.1, 1e-6);
	// A rise of 3 pulls the height to 1 below the target at once.
	box.SetPosition(DVector3(0.0, 3.5, 0.0));
	camera.FrameMove(0.1f);
	// The allowed shift of 1 holds even in a frame where the target moves: 3.5 - 1 = 2.5.
	EXPECT_NEAR(camera.GetLookAtPosition().y, 2.5, 1e-9);
}

TEST(AutoCameraFrame, FreeModeWheelScalesTheKeyboardSpeed)
{
	FakeScene scene;
	struct Case
	{
		int wheel;
		float velocity;
		bool moves;
	};
	// Two steps up raise the speed to 6. Ten steps down stop it at 0, not below, so the forward
	// key no longer moves the eye.
	for (const Case& c : {Case{2, 6.f, true}, Case{-10, 0.f, false}})
	{
		TestCamera camera;
		camera.SetViewParams(DVector3(0.0, 0.0, 0.0), DVector3(0.0, 0.0, 1.0));
		camera.FreeCameraMode();
		camera.m_nMouseWheelDelta = c.wheel;
		camera.SetKeyDownState(MOVE_FORWARD, true);
		camera.FrameMove(0.5f);
		EXPECT_NEAR(camera.GetKeyboardMovVelocity(), c.velocity, 1e-5) << c.wheel;
		EXPECT_EQ(camera.GetMouseWheelSteps(), 0);
		EXPECT_EQ(camera.GetEyePosition().z > 0.0, c.moves) << c.wheel;
		// The look-at point travels with the eye, keeping the starting distance of 1.
		EXPECT_NEAR((camera.GetLookAtPosition() - camera.GetEyePosition()).length(), 1.0, 1e-5);
	}
}

TEST(AutoCameraFrame, NoTargetKeepsTheViewAndZeroTimeKeepsTheGlide)
{
	FakeScene scene;
	TestCamera camera;
	camera.SetViewParams(DVector3(1.0, 2.0, 3.0), DVector3(0.0, 0.0, 0.0));
	const Matrix4 view = camera.GetViewMatrix();
	camera.m_nRollbackHoldCount = 1;
	camera.FrameMove(0.1f);
	EXPECT_EQ(camera.GetEyePosition(), DVector3(1.0, 2.0, 3.0));
	EXPECT_EQ(camera.GetViewMatrix(), view);
	// The hold count runs down even in a frame that has no target.
	EXPECT_EQ(camera.m_nRollbackHoldCount, 0);

	Walker box(false);
	box.SetPosition(DVector3(50.0, 0.0, 0.0));
	camera.FollowBiped(&box, 1, 2, 0.0, 0.0, 0.0);
	camera.m_dTransitionTime = 5.0;
	// A frame of zero length must neither move the eye nor use up glide time.
	camera.FrameMove(0.f);
	EXPECT_EQ(camera.GetEyePosition(), DVector3(1.0, 2.0, 3.0));
	EXPECT_EQ(camera.m_dTransitionTime, 5.0);
	// The glide moves at the follow speed (4 units per second).
	const DVector3 before = camera.GetEyePosition();
	camera.FrameMove(0.5f);
	EXPECT_NEAR((camera.GetEyePosition() - before).length(), 2.0, 1e-6);
	EXPECT_NEAR(camera.m_dTransitionTime, 4.5, 1e-9);
}

// The first move covers its distance of 1 in a single step. The second has 4 to go and a step of
// 1, so it stops at 1 and reports false. In the third the last argument, 5, exceeds the distance,
// so the move arrives at once despite the small step.
TEST(AutoCameraFrame, SmoothMoveArrivesOrSteps)
{
	DVector3 out;
	EXPECT_TRUE(CAutoCamera::SmoothMove(out, DVector3(0.0, 0.0, 0.0), DVector3(1.0, 0.0, 0.0), 1.0, 0.0));
	EXPECT_EQ(out, DVector3(1.0, 0.0, 0.0));
	EXPECT_FALSE(CAutoCamera::SmoothMove(out, DVector3(0.0, 0.0, 0.0), DVector3(0.0, 4.0, 0.0), 1.0, 0.0));
	EXPECT_EQ(out, DVector3(0.0, 1.0, 0.0));
	EXPECT_TRUE(CAutoCamera::SmoothMove(out, DVector3(0.0, 0.0, 0.0), DVector3(0.0, 4.0, 0.0), 1.0, 5.0));
	EXPECT_EQ(out, DVector3(0.0, 4.0, 0.0));
}
