// The text control: defaults, auto size by the font's format, spacing and text offset, clones
// and its script text, through a painter over a recording engine (7 x 12 pixels a letter).
#include "gui/GUIRoot.h"
#include "gui/GUIText.h"

#include "tests/gui/GUITestSupport.h"
#include "tests/painter/PainterTestSupport.h"

#include "assets/SpriteFontEntity.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/ObjectManager.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "painter/Painter.h"

#include <gtest/gtest.h>

using namespace KelmEngine;
using KelmTest::RecordingDevice;
using KelmTest::RecordingEngine;

namespace
{
	class GUITextTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The painter stays begun for the whole test, so a render inside a test can draw at
			// once. TearDown ends it before the root that points to it is deleted.
			ASSERT_TRUE(m_painter.begin(&m_device));
			GUIState& state = CGUIRoot::GetInstance()->GetGUIState();
			state.painter = &m_painter;
			state.width = 800;
			state.height = 600;
		}
		void TearDown() override
		{
			m_painter.end();
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}
		CGUIText* Make(const char* name, uint32_t format, int spacing)
		{
			CGUIText* t = new CGUIText();
			t->InitObject(name, "_lt", 10, 10, 100, 50);
			CGUIRoot::GetInstance()->AttachGUIElement(nullptr, t);
			t->GetResource()->SetCurrentState(GUIResourceState_Normal);
			// The control borrows the fixture's font, so controls from Make must be given back
			// through the fixture's Release, which takes the pointer out first.
			t->GetFontElement(0)->font = &m_font;
			t->SetTextFormat(format);
			t->SetSpacing(spacing);
			return t;
		}
		void Release(CGUIText* t)
		{
			// The font belongs to the fixture, so the control must not hold it any more when it is
			// released.
			t->GetFontElement(0)->font = nullptr;
			t->Release();
		}

		KelmTest::MapConfig m_config;
		RecordingEngine m_engine;
		// The device is built with the engine's address, so m_engine has to be declared before it.
		RecordingDevice m_device{&m_engine, 800, 600};
		CPainter m_painter;
		SpriteFontEntityOpenGL m_font{"fixed"};
	};
}

TEST_F(GUITextTest, AutoSizeFollowsTheFormat)
{
	struct Case { const char* name; uint32_t format; int spacing; bool autoSize; int width, height; };
	// "hello" measures 5 * 7 = 35 by 12. A spacing of 2 applies on both sides of each axis, giving
	// 35 + 4 = 39 by 12 + 4 = 16. Wherever a side is not fitted, the 100 or 50 from Make remains.
	const Case cases[] = {
		{"word break keeps the width, takes the text height", 0x10, 0, true, 100, 12},
		{"single line takes the text size", 0x20, 0, true, 35, 12},
		{"spacing adds twice itself", 0x20, 2, true, 39, 16},
		{"no auto size keeps the rectangle", 0x10, 0, false, 100, 50},
		{"neither format keeps the rectangle", 0x0, 0, true, 100, 50},
	};
	for (const Case& k : cases)
	{
		CGUIText* t = Make(k.name, k.format, k.spacing);
		t->SetAutoSize(k.autoSize);
		t->SetTextA("hello");
		t->DoRender(nullptr, 0.f);
		EXPECT_EQ(std::make_pair(t->GetWidth(), t->GetHeight()), std::make_pair(k.width, k.height)) << k.name;
		Release(t);
	}
}

TEST_F(GUITextTest, DefaultsOffsetsClonesAndScriptText)
{
	CGUIText* t = Make("label", 0x20, 2);
	EXPECT_TRUE(t->IsAutoSize());
	EXPECT_FALSE(t->CanHaveFocus());
	EXPECT_TRUE(t->IsClickThrough());
	EXPECT_EQ(t->GetTypeCode(), 11);

	t->SetAutoSize(false);
	t->SetTextA("abc");
	CAttributeClass* cls = t->GetAttributeClass();
	ASSERT_NE(cls, nullptr);
	// Drops everything recorded so far, so the text calls examined below come from this part of
	// the test.
	m_engine.calls.clear();
	t->UpdateRects();
	// offset (3, 4) and spacing 2: the window (10, 10, 110, 60) shrunk by 2 and moved
	cls->GetField("TextOffsetX")->Set<int>(t, 3);
	cls->GetField("TextOffsetY")->Set<int>(t, 4);
	t->DoRender(nullptr, 0.f);
	// Pending drawing is flushed to the recording engine before its calls are read.
	m_painter.Flush();
	const std::vector<KelmTest::PaintCall> texts = m_engine.Named("drawTextW");
	// Stops the test here if nothing was drawn, because back() on an empty vector is undefined.
	ASSERT_FALSE(texts.empty());
	// Left is 10 + 2 + 3 = 15 and top is 10 + 2 + 4 = 16.
	EXPECT_EQ(std::make_tuple(texts.back().rect.left, texts.back().rect.top), std::make_tuple(15, 16));

	t->SetTextScale(2.f);
	t->GetFontElement(0)->font = nullptr; // the test's font is not reference counted
	// The clone takes over the text and the auto size setting but not the text scale: the original
	// has 2, the copy starts at 1.
	CGUIText* copy = static_cast<CGUIText*>(t->Clone());
	EXPECT_EQ(copy->GetText(), u"abc");
	EXPECT_FALSE(copy->IsAutoSize());
	EXPECT_EQ(copy->GetTextScale(), 1.f);
	copy->Release();

	// Quotes, a backslash and a line break need escaping in a quoted Lua string, and ]] would end
	// a long bracket string early. Text that comes back unchanged shows that the script handles
	// them all.
	const std::string text = "say \"hi\"\\\n]]";
	t->SetTextA(text.c_str());
	// The script expects KelmUI to create the object and attach it to the root. In the bare Lua
	// state this small table takes that part, so only the properties set by the script matter.
	const std::string lua = "KelmUI = {CreateUIObject = function() return {AttachToRoot = function() end} end};" + t->ToScript() +
		"got = __this.text; auto = __this.autosize == false and \"false\" or \"other\"";
	EXPECT_EQ(KelmTest::RunAndRead(lua, "got"), text) << lua;
	// RunAndRead cannot show a boolean, so the script turns autosize into text first. Comparing
	// with == false also tells a real false from a property that was never set.
	EXPECT_EQ(KelmTest::RunAndRead(lua, "auto"), "false");
	Release(t);
}
