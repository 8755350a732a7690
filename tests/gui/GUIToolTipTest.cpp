// The tool tip: records per control, activation, the timing of frames (shown from the first,
// gone from the 189th at 16 ms), placement below the mouse inside the GUI, its configuration
// and the removal of a deleted control's tip.
#include "gui/GUIRoot.h"
#include "gui/GUIToolTip.h"

#include "tests/gui/GUITestSupport.h"

#include "core/ObjectManager.h"
#include "gui/resource/GUIResource.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	class GUIToolTipTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			CGUIRoot* root = CGUIRoot::GetInstance();
			// This size gives the placement test its edges: tips must end at 800 to the right and
			// 600 at the bottom.
			root->GetGUIState().width = 800;
			root->GetGUIState().height = 600;
		}
		void TearDown() override
		{
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}
		CGUIBase* Make(const char* name)
		{
			CGUIBase* c = new CGUIBase();
			c->InitObject(name, "_lt", 0, 0, 10, 10);
			CGUIRoot::GetInstance()->AttachGUIElement(nullptr, c);
			return c;
		}
		KelmTest::MapConfig m_config;
	};
}

TEST_F(GUIToolTipTest, ShownFromTheFirstFrameUntilThe189th)
{
	CGUIToolTip* tip = CGUIRoot::GetInstance()->GetToolTip();
	CGUIBase* a = Make("a");
	tip->SetToolTipA(a, "hello");
	tip->ActivateTip(a);
	for (int frame = 1; frame <= 189; ++frame)
	{
		tip->Render(nullptr, 0.016f);
		// An expired tip remains the active one; only its state goes from 1 to 2. The pointer must
		// therefore be valid in every frame, and the assertion guards the access below.
		ASSERT_NE(tip->GetActiveTip(), nullptr);
		// Frame 188 brings the rendered time to 188 * 0.016 = 3.008 seconds and is the last with
		// state 1. Frame 189, at 3.024 seconds, is the first with state 2.
		EXPECT_EQ(tip->GetActiveTip()->state, frame < 189 ? 1 : 2) << frame;
	}
	tip->DeactivateTip(a);
	tip->ActivateTip(a);
	tip->Render(nullptr, 0.016f);
	EXPECT_EQ(tip->GetActiveTip()->state, 1) << "an expired tip shows again after a new activation";
}

TEST_F(GUIToolTipTest, ActivationRecordsAndRemoval)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIToolTip* tip = root->GetToolTip();
	CGUIBase* a = Make("a");
	CGUIBase* b = Make("b");
	CGUIBase* none = Make("none");
	tip->SetToolTipA(a, "for a");
	tip->SetToolTipA(b, "for b");
	tip->ActivateTip(a);
	tip->ActivateTip(none);
	EXPECT_EQ(tip->GetActiveTip()->owner, a) << "a control without a tip changes nothing";
	tip->ActivateTip(b);
	EXPECT_EQ(tip->GetActiveTip()->owner, b) << "switches at once";
	std::string text;
	// The result is the length of the text: "for b" has 5 characters.
	EXPECT_EQ(tip->GetToolTipA(b, text), 5);
	EXPECT_EQ(text, "for b");
	// This drops b's record, and because b's tip is the active one, the active tip goes with it.
	tip->SetToolTipA(b, "");
	EXPECT_EQ(tip->GetActiveTip(), nullptr);
	EXPECT_EQ(tip->GetToolTip(b), nullptr);
	// Makes a's tip active again, so that the deletion below has to clear both the record and the
	// active tip.
	tip->ActivateTip(a);
	root->DeleteGUIObject(a);
	EXPECT_EQ(tip->GetActiveTip(), nullptr) << "a deleted control's tip goes with it";
	EXPECT_EQ(tip->GetToolTip(a), nullptr);
}

TEST_F(GUIToolTipTest, PlacedBelowTheMouseInsideTheGUI)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIToolTip* tip = root->GetToolTip();
	CGUIBase* a = Make("a");
	tip->SetToolTipA(a, "x");
	// no font here: the word-breaking format adds 8 x 6 to an empty measure, the spacing 2 x 8,
	// so the window is 24 x 22
	struct Case { int mx, my; tagRECT window; };
	// The tip is centred on the mouse and starts 32 below it: x = 400 gives 388 to 412, y = 100
	// gives 132. At x = 10 centring would start at -2, so the left edge is the mouse position
	// instead. At x = 795 the window is pushed back to end at 800. At y = 590 there is no room
	// below, so it ends 32 above the mouse, at 558.
	const Case cases[] = {
		{10, 100, {10, 132, 34, 154}},
		{400, 100, {388, 132, 412, 154}},
		{795, 100, {776, 132, 800, 154}},
		{400, 590, {388, 536, 412, 558}},
	};
	for (const Case& k : cases)
	{
		root->SetMousePosition(k.mx, k.my);
		// Ends the tip of the previous row, so that ActivateTip starts a new one for the new mouse
		// position.
		tip->DeactivateTip(nullptr);
		tip->ActivateTip(a);
		tip->Render(nullptr, 0.016f);
		tagRECT window = tip->GetResource()->GetDrawingRects(0);
		// Drawing rectangle 0 is the window without its spacing of 8 per side. In the first row
		// 18, 140, 26, 146 grows back to 10, 132, 34, 154.
		CGUIBase::InflateRect(&window, 8, 8);
		EXPECT_EQ(std::make_tuple(window.left, window.top, window.right, window.bottom),
			std::make_tuple(k.window.left, k.window.top, k.window.right, k.window.bottom))
			<< k.mx << "," << k.my;
	}
}

TEST_F(GUIToolTipTest, ConfigurationOfColourAndFramePieces)
{
	// The colour is stored before the test first asks for the tool tip, so it is there when the
	// tip reads its configuration.
	m_config.SetTextValue("CGUIToolTip_fontcolor", "255 0 0", 0);
	CGUIToolTip* tip = CGUIRoot::GetInstance()->GetToolTip();
	CGUIResource* res = tip->GetResource();
	res->SetCurrentState(GUIResourceState_Normal);
	ASSERT_NE(tip->GetFontElement(0), nullptr);
	// Alpha is the top byte of the colour, followed by red, green and blue, so "255 0 0" becomes
	// 0xffff0000.
	EXPECT_EQ(static_cast<uint32_t>(Color(tip->GetFontElement(0)->color)), 0xffff0000u) << "missing alpha counts as 255";
	EXPECT_EQ(tip->GetFontElement(0)->format, 0x15u);
	for (int i = 0; i < 9; ++i)
		EXPECT_NE(res->GetTextureElement(i), nullptr) << "the nine frame pieces, " << i;
}
