// The slider: button placement, coarse steps on bar clicks, keys, the wheel, button drags,
// silent and announced value changes, ranges, and the plain-control mode of a draggable slider.
#include "gui/GUISlider.h"
#include "gui/GUIRoot.h"

#include "tests/gui/GUITestSupport.h"

#include "app/EventIds.h"
#include "core/ObjectManager.h"
#include "gui/resource/GUIResource.h"

#include <gtest/gtest.h>

#include <string>

using namespace KelmEngine;

namespace
{
	class GUISliderTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			KelmTest::AddControlMappings(m_config);
			CGUIRoot* root = CGUIRoot::GetInstance();
			// The GUI size is written straight into the state, so these tests depend on neither a
			// window size nor a UI scale.
			root->GetGUIState().width = 800;
			root->GetGUIState().height = 600;
			root->GetScripts().clear();
		}
		void TearDown() override
		{
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}

		/** 220 x 20 at the origin: the button is 20 wide and travels 200 pixels. */
		CGUISlider* Make(int minimum, int maximum, int value, int width = 220)
		{
			CGUISlider* s = new CGUISlider();
			s->InitObject("slider", "_lt", 0, 0, width, 20);
			CGUIRoot::GetInstance()->AttachGUIElement(nullptr, s);
			s->SetRange(minimum, maximum);
			s->SetValue(value);
			// Lays the slider out at once, so the button's rectangle matches the value before any
			// test reads it or clicks near it.
			s->UpdateRects();
			// The script is attached only after the range and value are set, and the queue is
			// emptied last, so Changes() starts at 0 for every slider made here.
			s->SetEventScript(EM_CTRL_CHANGE, &m_change);
			CGUIRoot::GetInstance()->GetScripts().clear();
			return s;
		}
		// Hands the message directly to the control's MsgProc, without the root choosing a target.
		// The result tells whether the control handled it, and the time comes from the caller, so
		// no real clock is involved.
		static bool Send(CGUIBase* c, int message, int x, int y, uint32_t time, int32_t lParam = 0)
		{
			tagMSG msg{};
			msg.message = static_cast<uint32_t>(message);
			msg.pt = tagPOINT{x, y};
			msg.time = time;
			msg.lParam = lParam;
			return c->MsgProc(&msg);
		}
		// Every announced change leaves one script in the root's queue. The tests never run the
		// queue, so its size is the number of announcements since Make last cleared it.
		static size_t Changes() { return CGUIRoot::GetInstance()->GetScripts().size(); }

		KelmTest::MapConfig m_config;
		// SetEventScript receives the address of this member. It outlives the controls and the
		// root, because TearDown runs before the fixture's members are destroyed.
		const SimpleScript m_change{"", "C();"};
	};
}

TEST_F(GUISliderTest, ButtonPlacementFollowsTheValue)
{
	struct Case { int minimum; int maximum; int value; int width; int buttonLeft; };
	// The button's left edge is (value - minimum) / span * (width - 20). For -50..50 at 0 in a
	// width of 120 that is 50 / 100 * 100 = 50.
	const Case cases[] = {
		{0, 100, 0, 220, 0},
		{0, 100, 50, 220, 100},
		{0, 100, 100, 220, 200},
		{0, 3, 1, 220, 66},    // 200 / 3 truncated
		{5, 5, 5, 220, 0},     // no span: the button stays left
		{-50, 50, 0, 120, 50},
	};
	for (const Case& k : cases)
	{
		CGUISlider* s = Make(k.minimum, k.maximum, k.value, k.width);
		const tagRECT button = s->GetResource()->GetDrawingRects(1);
		EXPECT_EQ(button.left, k.buttonLeft) << k.minimum << ".." << k.maximum << " = " << k.value;
		EXPECT_EQ(button.right - button.left, 20);
		s->Release();
	}
	// At a width of 20 the button has no room to travel, so a position cannot be turned into a
	// share of the track. The result is the minimum, whatever the position and the current value
	// of 30.
	CGUISlider* narrow = Make(0, 100, 30, 20);
	EXPECT_EQ(narrow->ValueFromPos(15), 0) << "a track no wider than the button gives the minimum";
	narrow->Release();
}

TEST_F(GUISliderTest, BarClicksStepCoarsely)
{
	struct Case { const char* name; int minimum; int maximum; int value; int x; int after; size_t changes; bool handled; };
	// The side is judged from the button's centre, which is at 110 for value 50 in 0..100. A click
	// at 125 steps to 60 and moves the centre to 130, now past the mouse, so a second step returns
	// to 50: two changes, no net movement. Spans of 99 and 100 step by 10, and a span of 1000 by
	// 100. In the span of 20 the step from 15 overshoots and is held at 20.
	const Case cases[] = {
		{"left of the button", 0, 100, 50, 50, 40, 1, true},
		{"right of the button", 0, 100, 50, 190, 60, 1, true},
		{"right, carried past the mouse, steps back", 0, 100, 50, 125, 50, 2, true},
		{"exactly on the centre", 0, 100, 50, 110, 50, 0, false},
		{"span 1000 steps by 100", 0, 1000, 500, 50, 400, 1, true},
		{"span 99 steps by 10", 0, 99, 50, 20, 40, 1, true},
		{"span 20 clamps at the end", 0, 20, 15, 215, 20, 1, true},
	};
	for (const Case& k : cases)
	{
		CGUISlider* s = Make(k.minimum, k.maximum, k.value);
		// The move puts the mouse over the slider before the press, as it would happen with a real
		// mouse.
		Send(s, EM_MOUSE_MOVE, k.x, 10, 100);
		// a click on the centre falls through to the base, which leaves it unhandled
		const bool handled = Send(s, EM_MOUSE_LEFTDOWN, k.x, 10, 110);
		if (k.handled)
			EXPECT_TRUE(handled) << k.name;
		Send(s, EM_MOUSE_LEFTUP, k.x, 10, 120);
		EXPECT_EQ(s->m_nValue, k.after) << k.name;
		EXPECT_EQ(Changes(), k.changes) << k.name;
		EXPECT_FALSE(s->m_bPressed) << k.name;
		s->Release();
	}
}

TEST_F(GUISliderTest, KeysAndWheel)
{
	struct Case { int message; int32_t lParam; int minimum; int maximum; int value; int after; };
	// Arrow keys step by 1 and page keys use the coarse step of bar clicks. The wheel moves 3 per
	// full 120 units, and a positive turn lowers the value: 120 gives 50 - 3 = 47, -240 gives 50 +
	// 6 = 56. 60 is less than a full notch and moves nothing. In the last entry 1 - 3 is held at
	// the minimum of 0.
	const Case cases[] = {
		{EM_KEY_RIGHT, 0x80, 0, 100, 50, 51}, {EM_KEY_UP, 0x80, 0, 100, 50, 51},
		{EM_KEY_LEFT, 0x80, 0, 100, 50, 49}, {EM_KEY_DOWN, 0x80, 0, 100, 50, 49},
		{EM_KEY_PAGE_DOWN, 0x80, 0, 100, 50, 40}, {EM_KEY_PAGE_UP, 0x80, 0, 100, 50, 60},
		{EM_KEY_PAGE_DOWN, 0x80, 0, 20, 5, 0}, {EM_KEY_PAGE_UP, 0x80, 0, 1000, 500, 600},
		{EM_KEY_HOME, 0x80, 0, 100, 50, 0}, {EM_KEY_END, 0x80, 0, 100, 50, 100},
		{EM_MOUSE_WHEEL, 120, 0, 100, 50, 47}, {EM_MOUSE_WHEEL, -240, 0, 100, 50, 56},
		{EM_MOUSE_WHEEL, 60, 0, 100, 50, 50}, {EM_MOUSE_WHEEL, 120, 0, 100, 1, 0},
	};
	for (const Case& k : cases)
	{
		CGUISlider* s = Make(k.minimum, k.maximum, k.value);
		EXPECT_TRUE(Send(s, k.message, 110, 10, 100, k.lParam)) << k.message << " " << k.lParam;
		EXPECT_EQ(s->m_nValue, k.after) << k.message << " " << k.lParam;
		// A message can be handled without changing the value, as with a wheel turn of 60, and
		// then nothing may be announced.
		EXPECT_EQ(Changes(), k.after != k.value ? 1u : 0u) << k.message << " " << k.lParam;
		s->Release();
	}
}

TEST_F(GUISliderTest, ButtonDragFollowsTheMouse)
{
	CGUISlider* s = Make(0, 100, 50);
	// At value 50 the button covers 100 to 120 with its centre at 110, so the press at 112 grabs
	// it 2 pixels right of the centre.
	Send(s, EM_MOUSE_MOVE, 112, 10, 100);
	EXPECT_TRUE(Send(s, EM_MOUSE_LEFTDOWN, 112, 10, 110));
	ASSERT_TRUE(s->m_bPressed);
	struct Step { int x; int value; };
	// The 2 pixel grab offset is kept while dragging. 162 puts the button's left edge at 162 - 2 -
	// 10 = 150, and 150 / 200 of the span is 75. 13 gives 1 / 200, or 0.5, which becomes 1.
	// Positions far outside the track are held at the ends.
	const Step steps[] = {{162, 75}, {500, 100}, {-300, 0}, {13, 1}};
	uint32_t time = 200;
	for (const Step& k : steps)
	{
		Send(s, EM_MOUSE_MOVE, k.x, 10, time += 20);
		EXPECT_EQ(s->m_nValue, k.value) << k.x;
	}
	Send(s, EM_MOUSE_LEFTUP, 13, 10, time += 20);
	EXPECT_FALSE(s->m_bPressed);
	Send(s, EM_MOUSE_MOVE, 150, 10, time += 20);
	EXPECT_EQ(s->m_nValue, 1) << "released: the value stays";
	// Each of the four steps changes the value once; the press, the release and the later move add
	// nothing.
	EXPECT_EQ(Changes(), 4u);
	s->Release();
}

TEST_F(GUISliderTest, SilentValuesRangesAndPlainMode)
{
	CGUISlider* s = Make(0, 100, 50);
	// A value outside the range is planted here, so the check below proves that SetValue itself
	// records the new value as reported.
	s->m_nLastReportedValue = -1;
	s->SetValue(70);
	EXPECT_EQ(s->m_nValue, 70);
	EXPECT_EQ(s->m_nLastReportedValue, 70);
	EXPECT_EQ(Changes(), 0u) << "SetValue is silent";
	Send(s, EM_KEY_RIGHT, 0, 0, 10, 0x80);
	EXPECT_EQ(Changes(), 1u) << "a user change to another value is announced";

	const tagRECT before = s->GetResource()->GetDrawingRects(1);
	// 71 also lies in 0..200, so neither the value changes nor a script is queued. The button
	// would belong at 71 pixels now but stays at the 142 of the old range until a layout runs.
	s->SetRange(0, 200);
	EXPECT_EQ(s->m_nValue, 71);
	EXPECT_EQ(s->GetResource()->GetDrawingRects(1).left, before.left) << "the button waits for the next layout";
	EXPECT_EQ(Changes(), 1u);
	s->SetRange(0, 30);
	EXPECT_EQ(s->m_nValue, 30);
	EXPECT_EQ(Changes(), 2u) << "a value pushed into the range is announced";
	// With 50 as the minimum and 10 as the maximum no value fits both, and the upper limit has the
	// last word.
	s->SetRange(50, 10);
	EXPECT_EQ(s->m_nValue, 10) << "a minimum above the maximum clamps to the maximum";
	s->Release();

	CGUISlider* draggable = Make(0, 100, 50);
	draggable->SetCandrag(true);
	// On an ordinary slider these keys would move the value to 100 and then to 0, so an unchanged
	// 50 shows that neither was acted on.
	for (int key : {EM_KEY_END, EM_KEY_HOME})
		Send(draggable, key, 0, 0, 10, 0x80);
	Send(draggable, EM_MOUSE_WHEEL, 110, 10, 20, 120);
	EXPECT_EQ(draggable->m_nValue, 50) << "a draggable slider is a plain control";
	draggable->Release();

	CGUISlider* disabled = Make(0, 100, 50);
	disabled->SetEnabled(false);
	EXPECT_FALSE(Send(disabled, EM_KEY_END, 0, 0, 10, 0x80));
	EXPECT_EQ(disabled->m_nValue, 50);
	EXPECT_FALSE(disabled->CanHaveFocus());
	disabled->Release();
}
