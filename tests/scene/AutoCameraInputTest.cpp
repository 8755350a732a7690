/*
 * Feeds the camera's HandleUserInput from a fake GUI input and checks the key states, button
 * flags, wheel steps and drag distance it keeps. Keys, buttons and mouse movement are read as
 * current state, while wheel turns, button presses and the reset key arrive as events. The fake
 * does not empty its event list, so a test must clear it between calls or the same events are
 * handled again. Camera state carries over from call to call, which several tests rely on.
 */
#include "CameraTestSupport.h"

#include "app/EventIds.h"
#include "scene/IBipedCharacter.h"
#include "scene/camera/AutoCamera.h"
#include "scene/camera/ICameraInput.h"
#include "scene/object/TileObject.h"

#include <set>

using namespace KelmEngine;
using namespace CameraTest;

namespace
{
/** The GUI's input as the test sets it, registered for the test's lifetime. */
class FakeInput : public ICameraInput
{
public:
	// Registers itself as the one shared instance, so two of these must not be alive together: the
	// first to go would unregister the other.
	FakeInput() { ICameraInput::SetInstance(this); }
	~FakeInput() override { ICameraInput::SetInstance(nullptr); }
	bool HasKeyboard() override { return true; }
	bool IsKeyPressed(int key) override { return pressed.count(key) != 0; }
	bool IsKeyboardProcessed() override { return processed; }
	bool HasMouse() override { return true; }
	int GetMouseXDeltaSteps() override { return dx; }
	int GetMouseYDeltaSteps() override { return dy; }
	// Valid for buttons 0 and 1, as the array has two entries and the index is not checked.
	bool IsButtonDown(int b) override { return buttons[b]; }
	// Keeps the order of requests; an empty list means the camera has not asked for a lock or a
	// release.
	void SetLock(bool lock) override { locks.push_back(lock); }
	const std::vector<CameraInputEvent>& GetEvents() override { return events; }

	/** One event of a raw event id. */
	void Event(int id, uint32_t param = 0) { events.push_back({id, param}); }

	std::set<int> pressed;
	bool processed = false;
	int dx = 0, dy = 0;
	bool buttons[2] = {false, false};
	std::vector<bool> locks;
	std::vector<CameraInputEvent> events;
};

/** A standing character that records what the camera asks of it. */
class Character : public CTileObject, public IBipedCharacter
{
public:
	Character() { SetMyType(_Biped); addref(); }
	IBipedCharacter* QueryBipedCharacter() override { return this; }
	void SetYaw(float f) override { yaws.push_back(f); }
	bool IsFlying() override { return false; }
	void SetHeadTurningAngle(float) override { ++headTurns; }
	void SetHeadUpdownAngle(float) override {}
	void SetFlyingDirection(const Vector3&) override {}
	std::vector<float> yaws;
	int headTurns = 0;
};

constexpr int kW = 17, kLeftControl = 29;

// The input is built before the camera and destroyed after it, so an instance is registered for
// the camera's whole life.
class AutoCameraInputTest : public ::testing::Test
{
protected:
	FakeScene scene;
	FakeInput input;
	CAutoCamera camera;
};
} // namespace

TEST_F(AutoCameraInputTest, WheelSteps)
{
	struct Case
	{
		int delta;
		int steps;
	};
	// 120 makes one step, and a smaller turn still counts as a full one: 100 gives 1 and -60 gives
	// -1. Zero counts as a step down. One camera serves all the rows, so the results also show
	// that a new event replaces the steps and does not add to them.
	for (const Case& c : {Case{240, 2}, Case{100, 1}, Case{-60, -1}, Case{0, -1}, Case{-360, -3}})
	{
		input.events.clear();
		// A negative turn travels as an unsigned number, so the camera has to read it back as
		// signed.
		input.Event(EM_MOUSE_WHEEL, (uint32_t)c.delta);
		camera.HandleUserInput();
		EXPECT_EQ(camera.GetMouseWheelSteps(), c.steps) << c.delta;
		EXPECT_EQ(camera.GetRollbackHoldCount(), 1) << c.delta;
	}
}

TEST_F(AutoCameraInputTest, ControlHoldsBackTheKeys)
{
	input.pressed = {kW, kLeftControl};
	camera.HandleUserInput();
	EXPECT_FALSE(camera.IsKeyDown(MOVE_FORWARD));
	input.pressed = {kW};
	camera.HandleUserInput();
	// Bit 0 means the key is down now; 0x80 stays behind after the release, as the last check
	// below shows.
	EXPECT_EQ(camera.GetKeyState(MOVE_FORWARD), 0x81);
	// A keyboard the GUI consumed releases the keys.
	input.processed = true;
	camera.HandleUserInput();
	EXPECT_FALSE(camera.IsKeyDown(MOVE_FORWARD));
	EXPECT_EQ(camera.GetKeyState(MOVE_FORWARD), 0x80);
}

TEST_F(AutoCameraInputTest, CameraResetKeyUnlessAModifierIsHeld)
{
	struct Case
	{
		bool control;
		bool keyboard;
		int mode;
	};
	// The reset leads to mode 2 when the keyboard is enabled and Control is up. Otherwise the
	// camera stays in 11, the free mode it was put in.
	for (const Case& c : {Case{true, true, 11}, Case{false, false, 11}, Case{false, true, 2}})
	{
		// Puts the mode back for every row, so a reset in one cannot affect the next.
		camera.FreeCameraMode();
		camera.EnableKeyboard(c.keyboard);
		input.pressed.clear();
		if (c.control)
			input.pressed.insert(kLeftControl);
		input.events.clear();
		input.Event(EM_KEY_END, 0x80);
		camera.HandleUserInput();
		EXPECT_EQ(camera.GetCameraMode(), c.mode) << c.control << c.keyboard;
	}
}

TEST_F(AutoCameraInputTest, DragNeedsTwoStepsToLockAndTurn)
{
	Character character;
	camera.FollowBiped(&character, 1, 3, 0.0, 0.0, 0.0);
	camera.SetCameraRotY(0.75);
	camera.SetLockMouseWhenDragging(true);
	input.buttons[1] = true;
	input.Event(EM_MOUSE_RIGHTDOWN);
	// One step per call: the drag distance reads 1 after the first call, too short to count as a
	// drag, and 2 after the second.
	input.dx = 1;
	camera.HandleUserInput();
	EXPECT_TRUE(camera.IsMouseButtonDown(1));
	EXPECT_EQ(camera.GetDragDistance(), 1);
	EXPECT_TRUE(input.locks.empty());
	EXPECT_TRUE(character.yaws.empty());

	// The button press must not be handled again; from here the button is just reported as held.
	input.events.clear();
	camera.HandleUserInput();
	EXPECT_EQ(camera.GetDragDistance(), 2);
	ASSERT_EQ(input.locks, std::vector<bool>{true});
	ASSERT_EQ(character.yaws.size(), 1u);
	// The character takes over the camera's yaw once the drag is long enough.
	EXPECT_FLOAT_EQ(character.yaws[0], 0.75f);
	EXPECT_EQ(character.headTurns, 1);

	// The mouse reports the button up: the flag follows and the lock is let go.
	input.buttons[1] = false;
	// No button-up event is sent, so the camera has to notice the release from the reported button
	// state.
	input.dx = 0;
	camera.HandleUserInput();
	EXPECT_FALSE(camera.IsMouseButtonDown(1));
	EXPECT_EQ(input.locks.back(), false);
}

TEST_F(AutoCameraInputTest, BothButtonsWalkForward)
{
	Character character;
	camera.FollowBiped(&character, 1, 2, 0.0, 0.0, 0.0);
	input.buttons[0] = input.buttons[1] = true;
	input.Event(EM_MOUSE_LEFTDOWN);
	input.Event(EM_MOUSE_RIGHTDOWN);
	camera.HandleUserInput();
	// W is not among the pressed keys; the two buttons alone produce the state of a fresh key
	// press.
	EXPECT_EQ(camera.GetKeyState(MOVE_FORWARD), 0x81);
	EXPECT_EQ(character.yaws.size(), 1u);
	// Releasing one button: the next keyboard poll lets W go.
	input.events.clear();
	input.buttons[0] = false;
	// This call drops the button flag. The forward key is checked after one more call, since it
	// may outlast the release until the keys are polled again.
	camera.HandleUserInput();
	EXPECT_FALSE(camera.IsMouseButtonDown(0));
	camera.HandleUserInput();
	EXPECT_FALSE(camera.IsKeyDown(MOVE_FORWARD));
}

TEST_F(AutoCameraInputTest, BlockInputClearsOnceAndIgnoresInput)
{
	input.pressed = {kW};
	input.buttons[0] = true;
	input.Event(EM_MOUSE_LEFTDOWN);
	camera.HandleUserInput();
	ASSERT_TRUE(camera.IsKeyDown(MOVE_FORWARD));
	ASSERT_TRUE(camera.IsMouseButtonDown(0));

	camera.SetBlockInput(true);
	// Blocking clears keys and buttons at once, without waiting for the next input call.
	EXPECT_FALSE(camera.IsKeyDown(MOVE_FORWARD));
	EXPECT_FALSE(camera.IsMouseButtonDown(0));
	input.events.clear();
	input.Event(EM_MOUSE_WHEEL, 240);
	// W and the left button are still held in the fake and a wheel turn is waiting, so the
	// unchanged state shows that input is ignored.
	camera.HandleUserInput();
	EXPECT_FALSE(camera.IsKeyDown(MOVE_FORWARD));
	EXPECT_EQ(camera.GetMouseWheelSteps(), 0);
	// Only a change clears: pressing again under a repeated block is kept.
	camera.SetKeyDownState(JUMP, true);
	camera.SetBlockInput(true);
	EXPECT_EQ(camera.GetKeyState(JUMP), 0x81);
}
