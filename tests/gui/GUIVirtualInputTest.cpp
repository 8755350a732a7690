// The GUI's virtual mouse and keyboard: wheel merging, runs of moves, movement after a button,
// swapped buttons, device and GUI positions, wheel steps, captures, the pending limits, key
// records and key states, and the root's key entry points.
#include "gui/GUIRoot.h"
#include "gui/GUIVirtualInput.h"

#include "tests/gui/GUITestSupport.h"

#include "core/ObjectManager.h"

#include <cstdint>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Pushes device events into the virtual mouse and keyboard and checks what a frame reads back.
	// Both devices work in two stages: a push only queues an event, and Update turns the queue
	// into the readable list and brings the device's state up to date, so the tests call Update
	// before they read. Wheel movement shows one Update later than the event itself. Most tests
	// use a device of their own; those that need the UI scale or the event interpreter go through
	// the root and must delete it and finalize the object manager afterwards.
	std::shared_ptr<DeviceMouseEvent> Move(int x, int y) { return std::make_shared<DeviceMouseMoveEvent>(x, y); }
	// State 0 is a press, as the IsButtonDown checks below rely on.
	std::shared_ptr<DeviceMouseEvent> Button(int button, int state, int x, int y)
	{
		return std::make_shared<DeviceMouseButtonEvent>(button, state, x, y);
	}
	std::shared_ptr<DeviceMouseEvent> Wheel(int delta) { return std::make_shared<DeviceMouseWheelEvent>(delta); }

	// State 0 presses and state 1 releases. The time stamp is always 7, which the key record test
	// looks for.
	DeviceKeyEvent Key(int key, int state)
	{
		DeviceKeyEvent e;
		e.key = key;
		e.state = state;
		e.timeStamp = 7;
		return e;
	}
}

TEST(GUIMouseVirtualTest, WheelEventsOfOneFrameMergeIntoTheFirst)
{
	CGUIMouseVirtual mouse;
	mouse.PushMouseEvent(Move(1, 1));
	for (int i = 0; i < 3; ++i)
		mouse.PushMouseEvent(Wheel(120));
	// Merging happens on the push, not in Update: one move and three wheel events already take
	// only two slots.
	ASSERT_EQ(mouse.GetBufferedMessageCount(), 2);
	mouse.Update();
	ASSERT_EQ(mouse.GetReadCount(), 2);
	const auto& wheel = static_cast<const DeviceMouseWheelEvent&>(*mouse.GetReadEvent(1));
	EXPECT_EQ(wheel.GetWheel(), 360);
	// the difference shows on the next frame's immediate read
	mouse.Update();
	// The merged 360 divided by 120 per step gives 3.
	EXPECT_EQ(mouse.GetMouseWheelDeltaSteps(), 3);
}

TEST(GUIMouseVirtualTest, MergedWheelStepsStayWithinTheIntRange)
{
	// The plain sum of two such values would overflow an int, which is undefined in C++; the
	// merged event has to stay at the end of the range instead.
	for (const int step : {INT32_MAX, INT32_MIN})
	{
		CGUIMouseVirtual mouse;
		mouse.PushMouseEvent(Wheel(step));
		mouse.PushMouseEvent(Wheel(step));
		mouse.Update();
		ASSERT_EQ(mouse.GetReadCount(), 1);
		EXPECT_EQ(static_cast<const DeviceMouseWheelEvent&>(*mouse.GetReadEvent(0)).GetWheel(), step);
	}
}

TEST(GUIMouseVirtualTest, DeltasBetweenFarApartValuesStayWithinTheIntRange)
{
	// a wheel or position at one end of the range, then at the other: the movement saturates
	for (const bool upwards : {true, false})
	{
		const int from = upwards ? INT32_MIN : INT32_MAX, to = upwards ? INT32_MAX : INT32_MIN;
		const int saturated = upwards ? INT32_MAX : INT32_MIN;
		CGUIMouseVirtual mouse;
		mouse.PushMouseEvent(Wheel(from));
		mouse.PushMouseEvent(Move(from, from));
		// This frame sets the starting point at one end of the range; the next frame's movement is
		// measured from it.
		mouse.Update();
		mouse.PushMouseEvent(Wheel(to));
		mouse.PushMouseEvent(Move(to, to));
		mouse.Update();
		// The true distance is 4294967295, about twice what an int can hold, so it is cut to the
		// nearest end of the range.
		EXPECT_EQ(mouse.GetMouseXDeltaSteps(), saturated);
		EXPECT_EQ(mouse.GetMouseYDeltaSteps(), saturated);
		// The wheel needs this extra Update, while the x and y movement could be read right after
		// the frame.
		mouse.Update();
		EXPECT_EQ(mouse.GetMouseWheelDeltaSteps(), saturated / 120);
	}
}

TEST(GUIMouseVirtualTest, RunsOfMovesKeepTheirLatestMoveInTheFirstSlot)
{
	CGUIMouseVirtual mouse;
	mouse.PushMouseEvent(Move(10, 10));
	mouse.PushMouseEvent(Move(20, 25));
	mouse.PushMouseEvent(Button(0, 0, 30, 30));
	mouse.PushMouseEvent(Move(40, 45));
	mouse.Update();
	// The first two moves become one, the button ends the run, and the last move starts a new one.
	// Merging across the button would lose the order of movement and press.
	ASSERT_EQ(mouse.GetReadCount(), 3);
	EXPECT_EQ(static_cast<const DeviceMouseMoveEvent&>(*mouse.GetReadEvent(0)).GetX(), 20);
	EXPECT_EQ(mouse.GetReadEvent(1)->GetEventType(), DeviceMouseEvent::MOUSE_BUTTON_EVENT);
	EXPECT_EQ(static_cast<const DeviceMouseMoveEvent&>(*mouse.GetReadEvent(2)).GetY(), 45);
	EXPECT_TRUE(mouse.IsButtonDown(0));
	EXPECT_EQ(mouse.GetBufferedMessageCount(), 0);
	// a button in the frame leaves no movement once Update returns
	EXPECT_EQ(mouse.GetMouseXDeltaSteps(), 0);
	EXPECT_EQ(mouse.GetMouseYDeltaSteps(), 0);
	int x = 0, y = 0;
	// The device position follows the last move, not the button's 30, 30.
	mouse.GetDeviceCursorPos(x, y);
	EXPECT_EQ(x, 40);
	EXPECT_EQ(y, 45);
}

TEST(GUIMouseVirtualTest, MovesWithoutButtonsReportTheirMovement)
{
	CGUIMouseVirtual mouse;
	mouse.PushMouseEvent(Move(5, 5));
	// Makes 5, 5 the earlier position, so that the next frame moves by 12 - 5 = 7 and 2 - 5 = -3.
	mouse.Update();
	mouse.PushMouseEvent(Move(12, 2));
	mouse.Update();
	EXPECT_EQ(mouse.GetMouseXDeltaSteps(), 7);
	EXPECT_EQ(mouse.GetMouseYDeltaSteps(), -3);
}

TEST(GUIMouseVirtualTest, SwappedButtonsExchangeLeftAndRightOnly)
{
	struct Case
	{
		bool swapped;
		int pressed;
		int asked;
		bool down;
	};
	// With the swap on, pressing 1 answers for 0 and pressing 0 answers for 1, while button 2
	// keeps its number. Asking for 5, which was not pressed, is simply false.
	const Case cases[] = {
		{false, 0, 0, true}, {false, 1, 0, false}, {true, 1, 0, true}, {true, 0, 0, false},
		{true, 0, 1, true}, {true, 2, 2, true}, {true, 1, 2, false}, {false, 0, 5, false},
	};
	for (const Case& c : cases)
	{
		CGUIMouseVirtual mouse;
		mouse.SetMouseButtonSwapped(c.swapped);
		mouse.PushMouseEvent(Button(c.pressed, 0, 0, 0));
		mouse.Update();
		EXPECT_EQ(mouse.IsButtonDown(c.asked), c.down) << c.swapped << " " << c.pressed << " " << c.asked;
	}
}

TEST(GUIMouseVirtualTest, WheelStepsTruncateTowardsZero)
{
	// -180 / 120 is -1.5 and must become -1; rounding down would give -2. Anything short of a full
	// 120 counts as no step.
	const std::pair<int, int> cases[] = {{-180, -1}, {-100, 0}, {240, 2}, {119, 0}, {-240, -2}};
	for (const auto& [delta, steps] : cases)
	{
		CGUIMouseVirtual mouse;
		mouse.PushMouseEvent(Wheel(delta));
		mouse.Update();
		mouse.Update();
		EXPECT_EQ(mouse.GetMouseWheelDeltaSteps(), steps) << delta;
	}
}

TEST(GUIMouseVirtualTest, SetMousePositionMovesTheDeviceOnlyFromMinus499AndScales)
{
	KelmTest::MapConfig config;
	struct Case
	{
		float scale;
		int x, y;
		int deviceX, deviceY;
	};
	// Each axis is judged alone: x -500 leaves the device at 3 while y still moves to 20, and y
	// -600 leaves it at 4 while x -499 is accepted. Scale 2 turns 10, 15 into 20, 30; scale 0.5
	// turns 7, 9 into 3.5, 4.5, cut to 3, 4.
	const Case cases[] = {
		{1.f, -500, 20, 3, 20}, {1.f, -499, -600, -499, 4}, {2.f, 10, 15, 20, 30}, {0.5f, 7, 9, 3, 4},
	};
	for (const Case& c : cases)
	{
		CGUIRoot::GetInstance()->SetUIScale(c.scale, c.scale);
		CGUIMouseVirtual mouse;
		// A known start makes an axis that did not move recognizable by its 3 or 4.
		mouse.SetDeviceCursorPos(3, 4);
		mouse.SetMousePosition(c.x, c.y);
		int x = 0, y = 0;
		mouse.GetDeviceCursorPos(x, y);
		EXPECT_EQ(x, c.deviceX) << c.scale << " " << c.x;
		EXPECT_EQ(y, c.deviceY) << c.scale << " " << c.y;
		// The GUI position takes the given values unscaled, even those the device position
		// refused.
		EXPECT_EQ(mouse.GetGUIX(), c.x);
		EXPECT_EQ(mouse.GetGUIY(), c.y);
		// Each case starts from a new root, so no scale carries over to the next.
		CGUIRoot::DeleteInstance();
	}
	CObjectManager::GetSingleton().Finalize();
}

TEST(GUIMouseVirtualTest, CapturesAreReleasedOnlyByTheirHolder)
{
	// These addresses point at no object. They work only as long as the capture calls store and
	// compare them without following them.
	CGUIBase* a = reinterpret_cast<CGUIBase*>(0x10);
	CGUIBase* b = reinterpret_cast<CGUIBase*>(0x20);
	CGUIMouseVirtual mouse;
	mouse.SetCapture(a);
	mouse.ReleaseCapture(b);
	EXPECT_EQ(mouse.GetCapture(), a);
	mouse.ReleaseCapture(a);
	EXPECT_EQ(mouse.GetCapture(), nullptr);
	mouse.SetCapture(b);
	// Without an argument the capture is released whoever holds it.
	mouse.ReleaseCapture();
	EXPECT_EQ(mouse.GetCapture(), nullptr);

	// The keyboard's capture belongs to the class, not to an object, so it must be free again at
	// the end or it would reach into later tests.
	CGUIKeyboardVirtual::SetCapture(a);
	CGUIKeyboardVirtual::ReleaseCapture(b);
	EXPECT_EQ(CGUIKeyboardVirtual::GetCapture(), a);
	CGUIKeyboardVirtual::ReleaseCapture(a);
	EXPECT_EQ(CGUIKeyboardVirtual::GetCapture(), nullptr);
}

TEST(GUIMouseVirtualTest, The513thPendingEventIsDroppedWithALogLine)
{
	KelmTest::GUILogCapture log;
	CGUIMouseVirtual mouse;
	mouse.PushMouseEvent(Wheel(120));
	// Odd numbers are moves and even ones buttons, so no two moves are neighbours and nothing
	// merges: 1 wheel event and 511 others fill all 512 slots.
	for (int i = 1; i < CGUIMouseVirtual::PendingCapacity; ++i)
		mouse.PushMouseEvent(i % 2 ? Move(i, i) : Button(0, i % 4 ? 0 : 1, i, i));
	EXPECT_EQ(mouse.GetBufferedMessageCount(), 512);
	// Filling the last slot is not yet an error; only the push after it logs.
	EXPECT_FALSE(log.Contains("PushMouseEvent: failed because buffer is full."));
	mouse.PushMouseEvent(Move(1, 2));
	// a wheel event is dropped too, although one is pending to merge with
	mouse.PushMouseEvent(Wheel(120));
	EXPECT_EQ(mouse.GetBufferedMessageCount(), 512);
	EXPECT_TRUE(log.Contains("PushMouseEvent: failed because buffer is full. msg: "));
}

TEST(GUIKeyboardVirtualTest, PendingEventsBecomeKeyRecords)
{
	CGUIKeyboardVirtual keyboard;
	keyboard.PushKeyEvent(Key(30, 0));
	keyboard.PushKeyEvent(Key(31, 5)); // neither pressed nor released: skipped
	keyboard.PushKeyEvent(Key(30, 1));
	keyboard.PushKeyEvent(Key(200, 0));
	keyboard.Update();
	ASSERT_EQ(keyboard.GetElementsCount(), 3u);
	const KeyEventRecord* r = keyboard.GetReadKeys();
	// Pairs of key and data: 0x80 marks a press and 0 a release. Four events were pushed and three
	// remain, in their order.
	const std::pair<uint32_t, uint32_t> expected[] = {{30, 0x80}, {30, 0}, {200, 0x80}};
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(r[i].key, expected[i].first) << i;
		EXPECT_EQ(r[i].data, expected[i].second) << i;
		EXPECT_EQ(r[i].time, 7u) << i;
	}
	EXPECT_EQ(keyboard.GetPendingCount(), 0);
	// An update with nothing pending empties the records, so a key is not read twice.
	keyboard.Update();
	EXPECT_EQ(keyboard.GetElementsCount(), 0u);
}

TEST(GUIKeyboardVirtualTest, KeysOutsideTheKeyTableAreNeitherQueuedNorStored)
{
	struct Case
	{
		int key;
		bool kept;
	};
	// Keys 1 to 240 are accepted. The cases sit on both edges and far outside, where using the key
	// as an index unchecked would leave the table.
	const Case cases[] = {{0, false}, {1, true}, {240, true}, {241, false}, {300, false}, {-5, false}, {1 << 30, false}};
	for (const Case& c : cases)
	{
		CGUIKeyboardVirtual keyboard;
		EXPECT_EQ(keyboard.PushKeyEvent(Key(c.key, 0)), c.kept ? 1 : 0) << c.key;
		// Sets the state at once, without the queue, which is why it can be read before Update.
		keyboard.SetKeyPressed(c.key, true);
		EXPECT_EQ(keyboard.IsKeyPressed(c.key), c.kept) << c.key;
		// GetKeyState counts the other way round from IsKeyPressed: 0 is pressed and 1 is not. A
		// key outside the table reads as not pressed.
		EXPECT_EQ(keyboard.GetKeyState(c.key), c.kept ? 0 : 1) << c.key;
		keyboard.Update();
		EXPECT_EQ(keyboard.GetElementsCount(), c.kept ? 1u : 0u) << c.key;
		// Update copies the current states into the last ones, so this must come after it.
		EXPECT_EQ(keyboard.GetLastKeyState(c.key), c.kept ? 0 : 1) << c.key;
	}
}

TEST(GUIKeyboardVirtualTest, PendingKeysStopAt512AndResetReleasesAll)
{
	CGUIKeyboardVirtual keyboard;
	for (int i = 0; i < 600; ++i)
		keyboard.PushKeyEvent(Key(1 + i % 240, i % 2));
	EXPECT_EQ(keyboard.GetPendingCount(), 512);
	keyboard.SetKeyPressed(65, true);
	keyboard.Update();
	EXPECT_EQ(keyboard.GetElementsCount(), 512u);
	keyboard.Reset();
	EXPECT_FALSE(keyboard.IsKeyPressed(65));
	EXPECT_EQ(keyboard.GetElementsCount(), 0u);
	// the last state is the copy the previous update made
	EXPECT_EQ(keyboard.GetLastKeyState(65), 0);
}

TEST(GUIKeyboardVirtualTest, TheRootsKeyEntriesQueueAndSetStatesForTheEventInterpreter)
{
	KelmTest::MapConfig config;
	CGUIRoot* root = CGUIRoot::GetInstance();
	root->SendKeyDownEvent(65);
	root->SendKeyDownEvent(300);
	root->SendKeyUpEvent(-1);
	// The root's call sets the key state immediately; the record for it appears only after the
	// keyboard's Update.
	EXPECT_TRUE(IGUIEventDevices::GetInstance()->IsKeyPressed(65));
	EXPECT_FALSE(IGUIEventDevices::GetInstance()->IsKeyPressed(300));
	root->SendKeyUpEvent(65);
	EXPECT_FALSE(IGUIEventDevices::GetInstance()->IsKeyPressed(65));
	root->GetKeyboard()->Update();
	const KeyEventRecord* records = nullptr;
	// Four calls leave two records, the press and release of 65, since 300 and -1 lie outside the
	// key table.
	ASSERT_EQ(IGUIEventDevices::GetInstance()->GetBufferedKeys(&records), 2);
	EXPECT_EQ(records[0].key, 65u);
	EXPECT_EQ(records[0].data, 0x80u);
	EXPECT_EQ(records[1].data, 0u);
	// the mouse's button states reach the interpreter too
	root->GetMouse()->PushMouseEvent(Button(1, 0, 4, 4));
	root->GetMouse()->Update();
	EXPECT_TRUE(IGUIEventDevices::GetInstance()->IsButtonDown(1));
	CGUIRoot::DeleteInstance();
	// The interpreter can still be asked once the root is gone, and then reports the button as up.
	EXPECT_FALSE(IGUIEventDevices::GetInstance()->IsButtonDown(1));
	CObjectManager::GetSingleton().Finalize();
}
