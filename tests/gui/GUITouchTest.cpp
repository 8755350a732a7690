// Touch input of the GUI root: taps, long presses, snapping onto a near small button, touches a
// control takes through its touch script, scrolling drags, two-finger right drags, the pinch,
// and the limit of tracked touches. Touches come in window pixels at a UI scale of 1.
#include "gui/GUIRoot.h"
#include "gui/GUIButton.h"
#include "gui/GUIContainer.h"
#include "gui/GUIVirtualInput.h"
#include "gui/TouchSessions.h"

#include "tests/gui/GUITestSupport.h"

#include "app/DeviceMouseEvent.h"
#include "app/Event.h"
#include "app/EventIds.h"
#include "core/ObjectManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Sends made-up touch events into the GUI root and checks the mouse events or queued scripts
	// that come out. A test calls Touch for each finger event, then usually Mouse, which runs one
	// update of the virtual mouse and returns that frame's events as text, so where Mouse is
	// called decides how the input is split into frames. The root is created and deleted around
	// each test. The touch sessions live in a singleton of their own, and tests that repeat a
	// touch clear them in between.
	class GUITouchTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_root = CGUIRoot::GetInstance();
			m_root->UpdateViewport(0, 0, 800, 600, true);
		}
		void TearDown() override
		{
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}
		void Touch(TouchEventMsgType type, int id, float x, float y, int time)
		{
			// Goes straight to the root's handler, so the sessions and the resulting mouse events
			// are up to date when this returns.
			m_root->handleTouchEvent(TouchEvent(0, type, id, x, y, time));
		}
		/** The mouse input the touches made, as text, and empties it. */
		std::vector<std::string> Mouse()
		{
			CGUIMouseVirtual* mouse = m_root->GetMouse();
			// Without this update the events would still be pending and the read list would be
			// that of the frame before.
			mouse->Update();
			std::vector<std::string> out;
			for (int i = 0; i < mouse->GetReadCount(); ++i)
			{
				const DeviceMouseEvent& e = *mouse->GetReadEvent(i);
				if (e.GetEventType() == DeviceMouseEvent::MOUSE_WHEEL_EVENT)
					out.push_back("wheel " + std::to_string(static_cast<const DeviceMouseWheelEvent&>(e).GetWheel()));
				else
					out.push_back(e.ToString());
			}
			return out;
		}
		CGUIButton* Button(const char* name, int x, int y, int w, int h)
		{
			auto* b = new CGUIButton();
			b->InitObject(name, "_lt", x, y, w, h);
			m_root->AttachGUIElement(nullptr, b);
			// No frame is drawn in these tests, so the rectangles are brought up to date by hand
			// before a touch looks for the button.
			b->UpdateRects();
			return b;
		}
		CGUIRoot* m_root = nullptr;
		// Handed to a button by address, so it is a member that outlives the test body and
		// TearDown.
		const SimpleScript m_click{"ui.lua", "OnOk();"};
	};
}

TEST_F(GUITouchTest, TapsAndLongPressesOnEmptySpaceClick)
{
	struct Case { int durationMs; const char* button; };
	// The hold time that turns a left click into a right click lies between the last two cases:
	// 299 ms still gives left, 400 ms gives right.
	const Case cases[] = {{200, "left"}, {299, "left"}, {400, "right"}};
	for (const Case& k : cases)
	{
		Touch(TouchEvent_POINTER_DOWN, 1, 300, 200, 1000);
		Touch(TouchEvent_POINTER_UP, 1, 300, 200, 1000 + k.durationMs);
		const std::string b = k.button;
		EXPECT_EQ(Mouse(), (std::vector<std::string>{"MouseBtn " + b + " btn down x=300 y=200", "MouseBtn " + b + " btn up x=300 y=200"}))
			<< k.durationMs << " ms";
		// The next case uses finger 1 and time 1000 again, so the finished session must be gone
		// first.
		TouchSessions::GetInstance().ClearTouchSessions();
	}
}

TEST_F(GUITouchTest, TapBesideASmallButtonSnapsOntoIt)
{
	// The button covers x 115 to 135 and y 100 to 120; the finger lands at x 100, 15 pixels
	// outside its left edge.
	CGUIButton* button = Button("small", 115, 100, 20, 20);
	button->SetEventScript(EM_MOUSE_CLICK, &m_click);
	Touch(TouchEvent_POINTER_DOWN, 1, 100, 110, 1000);
	Touch(TouchEvent_POINTER_UP, 1, 100, 110, 1100);
	EXPECT_EQ(Mouse(), (std::vector<std::string>{"MouseBtn left btn down x=120 y=110", "MouseBtn left btn up x=120 y=110"}))
		<< "the nearest grid point on the button, 20 units right";

	// a step size below 1 turns snapping off instead of dividing by it
	m_root->SetFingerStepSizePixels(0);
	TouchSessions::GetInstance().ClearTouchSessions();
	// The same spot as before now clicks exactly where the finger landed, outside the button.
	Touch(TouchEvent_POINTER_DOWN, 2, 100, 110, 2000);
	Touch(TouchEvent_POINTER_UP, 2, 100, 110, 2100);
	EXPECT_EQ(Mouse(), (std::vector<std::string>{"MouseBtn left btn down x=100 y=110", "MouseBtn left btn up x=100 y=110"}));
}

TEST_F(GUITouchTest, AControlWithATouchScriptTakesItsTouches)
{
	CGUIButton* button = Button("pad", 100, 100, 100, 100);
	const SimpleScript touch{"ui.lua", "OnTouch();"};
	button->SetEventScript(291, &touch);
	Touch(TouchEvent_POINTER_DOWN, 4, 150, 150, 1000);
	// The finger stays inside the control, which covers 100 to 200 on both axes.
	Touch(TouchEvent_POINTER_UPDATE, 4, 180, 150, 1050);
	Touch(TouchEvent_POINTER_UP, 4, 180, 150, 1100);
	EXPECT_TRUE(Mouse().empty()) << "no mouse input from a touch a control took";
	const PendingScriptList& scripts = m_root->GetScripts();
	// One script per touch event: down, update and up. The count is asserted because the entries
	// are indexed below.
	ASSERT_EQ(scripts.size(), 3u);
	// The touch is put in front of the control's own code as a Lua table named msg, which that
	// code can then read.
	EXPECT_EQ(scripts[0].code, "msg={type=\"WM_POINTERDOWN\",x=150,y=150,id=4,time=1000};OnTouch();");
	EXPECT_EQ(scripts[2].code.rfind("msg={type=\"WM_POINTERUP\",x=180,", 0), 0u) << scripts[2].code;
	EXPECT_EQ(scripts[0].eventId, 291);
}

TEST_F(GUITouchTest, DragOverAScrollableContainerSendsWheelStepsOnly)
{
	auto* list = new CGUIContainer();
	list->InitObject("list", "_lt", 100, 100, 200, 300);
	m_root->AttachGUIElement(nullptr, list);
	list->SetScrollable(true);
	list->UpdateRects();
	Touch(TouchEvent_POINTER_DOWN, 1, 200, 300, 1000);
	std::vector<std::string> frames;
	// The finger moves up 10 pixels per step and the mouse is read after each one, so the number
	// in front of a text names its frame. A wheel step of -120 comes after every 20 pixels (y 280,
	// 260, 240); the odd steps only add to the distance, and no move or button event may appear.
	for (int step = 1; step <= 6; ++step)
	{
		Touch(TouchEvent_POINTER_UPDATE, 1, 200, 300.f - 10.f * step, 1000 + 20 * step);
		for (const std::string& m : Mouse())
			frames.push_back(std::to_string(step) + ": " + m);
	}
	EXPECT_EQ(frames, (std::vector<std::string>{"2: wheel -120", "4: wheel -120", "6: wheel -120"}));
	Touch(TouchEvent_POINTER_UP, 1, 200, 240, 1200);
	EXPECT_TRUE(Mouse().empty()) << "a scrolling finger releases nothing";
}

TEST_F(GUITouchTest, TwoFingersDraggedTogetherHoldTheRightButton)
{
	Touch(TouchEvent_POINTER_DOWN, 1, 100, 100, 1000);
	Touch(TouchEvent_POINTER_DOWN, 2, 200, 100, 1100);
	// Both fingers go down by 30, so they end 100 apart as they began. Between the two updates the
	// distance is about 104, too small a change to count as a pinch.
	Touch(TouchEvent_POINTER_UPDATE, 1, 100, 130, 1200);
	Touch(TouchEvent_POINTER_UPDATE, 2, 200, 130, 1200);
	Touch(TouchEvent_POINTER_UPDATE, 1, 100, 140, 1250);
	const std::vector<std::string> moves = Mouse();
	EXPECT_EQ(std::count_if(moves.begin(), moves.end(), [](const std::string& m) { return m.find("btn down") != std::string::npos; }), 1);
	EXPECT_EQ(std::count(moves.begin(), moves.end(), "MouseBtn right btn down x=200 y=100"), 1) << "at the second finger's start";
	// Lifting either finger would leave one on the glass; here the first one ends the drag and
	// releases the right button once.
	Touch(TouchEvent_POINTER_UP, 1, 100, 140, 1300);
	const std::vector<std::string> up = Mouse();
	ASSERT_EQ(up.size(), 1u);
	EXPECT_EQ(up[0].rfind("MouseBtn right btn up", 0), 0u) << up[0];
	Touch(TouchEvent_POINTER_UP, 2, 200, 130, 1300);
	EXPECT_TRUE(Mouse().empty()) << "the second finger sends nothing";
}

TEST_F(GUITouchTest, FingersMovingApartPinchIntoWheelSteps)
{
	Touch(TouchEvent_POINTER_DOWN, 1, 300, 300, 1000);
	Touch(TouchEvent_POINTER_DOWN, 2, 400, 300, 1000);
	std::vector<std::string> wheels;
	// Reads the mouse after every single update and keeps the wheel events only; other mouse input
	// is not judged here.
	auto step = [&](int id, float x, int time) {
		Touch(TouchEvent_POINTER_UPDATE, id, x, 300, time);
		for (const std::string& m : Mouse())
			if (m.rfind("wheel", 0) == 0)
				wheels.push_back(m);
	};
	step(1, 285, 1050); // 115 apart: not yet
	step(2, 415, 1050); // 130 apart: a pinch of 30
	step(2, 436, 1100); // 21 more
	step(2, 446, 1150); // 10 more: held back
	// Each pixel of spreading gives 6 wheel units: 30 * 6 = 180 and 21 * 6 = 126. Changes of 15 at
	// the start and 10 at the end give nothing.
	EXPECT_EQ(wheels, (std::vector<std::string>{"wheel 180", "wheel 126"}));
}

TEST_F(GUITouchTest, ATwelfthTouchIsIgnored)
{
	for (int id = 1; id <= 12; ++id)
		Touch(TouchEvent_POINTER_DOWN, id, 10.f * id, 10, 1000);
	EXPECT_EQ(TouchSessions::GetInstance().GetSessionCount(), 11);
	// The extra finger gets no session and does not push out an older one.
	EXPECT_EQ(TouchSessions::GetInstance().GetTouchSession(12), nullptr);
}
