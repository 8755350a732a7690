// The edit box: the key table with Shift selections, typed text, surrogate pairs kept whole,
// read-only and single-line rules, the change event, horizontal scrolling and its script text,
// with a fixed-advance font (every letter 10 pixels).
#include "gui/GUIEditBox.h"
#include "gui/GUIIMEEditBox.h"
#include "gui/GUIRoot.h"

#include "tests/gui/GUITestSupport.h"

#include "app/EventIds.h"
#include "assets/SpriteFontEntity.h"
#include "core/ObjectManager.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"
#include "util/StringHelper.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	// There is one advance for each UTF-16 unit, so a surrogate pair has two entries. The fixed
	// width turns caret positions into plain multiples of 10.
	bool TenPixels(SpriteFontEntity*, const std::u16string& text, TextMetrics& out)
	{
		out.advances.assign(text.size(), 10);
		out.kerning.assign(text.size(), 0);
		out.lineHeight = 16;
		return true;
	}

	class GUIEditBoxTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			KelmTest::AddControlMappings(m_config);
			CUniBuffer::SetMeasurer(&TenPixels);
			CGUIRoot* root = CGUIRoot::GetInstance();
			root->GetGUIState().width = 800;
			root->GetGUIState().height = 600;
			// The key states are static and shared by all tests, so a Shift or Control left down
			// by one would change the next. They are cleared here and again in TearDown.
			std::fill(std::begin(CGUIEvent::KeyStates), std::end(CGUIEvent::KeyStates), 0);
		}
		void TearDown() override
		{
			std::fill(std::begin(CGUIEvent::KeyStates), std::end(CGUIEvent::KeyStates), 0);
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
			// The measurer goes last, after the root has been deleted.
			CUniBuffer::SetMeasurer(nullptr);
		}

		/** An edit box 100 wide: border 1 and spacing 4 leave a 90-pixel text rectangle. */
		CGUIEditBox* Make(const char* name)
		{
			CGUIEditBox* box = new CGUIEditBox();
			box->InitObject(name, "_lt", 0, 0, 100, 30);
			CGUIRoot::GetInstance()->AttachGUIElement(nullptr, box);
			box->GetResource()->SetCurrentState(GUIResourceState_Normal);
			// The font is a member of the fixture and only lent to the box. Release takes it out
			// again before dropping the box.
			box->GetFontElement(0)->font = &m_font;
			box->UpdateRects();
			return box;
		}
		void Release(CGUIEditBox* box)
		{
			box->GetFontElement(0)->font = nullptr;
			box->Release();
		}

		// The key code itself is the message number, and MsgProc is called directly, so a box need
		// not have the focus to receive it.
		static void Key(CGUIBase* c, int key)
		{
			tagMSG msg{};
			msg.message = static_cast<uint32_t>(key);
			msg.lParam = 0x80;
			msg.time = 100;
			c->MsgProc(&msg);
		}

		// Events only queue their scripts here. Tests clear the list, act, and then count or run
		// what was added.
		static PendingScriptList& Scripts() { return CGUIRoot::GetInstance()->GetScripts(); }

		KelmTest::MapConfig m_config;
		SpriteFontEntityOpenGL m_font{"fixed"};
	};
}

TEST_F(GUIEditBoxTest, KeyTable)
{
	struct Case
	{
		const char* name;
		std::u16string text;
		// Both are UTF-16 indexes. The anchor is the fixed end of the selection and the caret the
		// moving one; when they are equal nothing is selected.
		int caret, anchor;
		int key;
		bool shift, ctrl;
		std::u16string after;
		int caretAfter, anchorAfter;
	};
	// A pair takes two units, so moving right over it goes from 1 to 3. A selection may run either
	// way: caret 1 with anchor 4 and caret 4 with anchor 1 both cover "ell", and removing it
	// leaves "ho" with both ends at 1.
	const Case cases[] = {
		{"home", u"hello", 3, 3, EM_KEY_HOME, false, false, u"hello", 0, 0},
		{"shift end selects", u"hello", 1, 1, EM_KEY_END, true, false, u"hello", 5, 1},
		{"left", u"hello", 3, 3, EM_KEY_LEFT, false, false, u"hello", 2, 2},
		{"shift left extends", u"hello", 3, 3, EM_KEY_LEFT, true, false, u"hello", 2, 3},
		{"right at the end stays", u"hello", 5, 5, EM_KEY_RIGHT, false, false, u"hello", 5, 5},
		{"right over a pair", u"a\U0001F600b", 1, 1, EM_KEY_RIGHT, false, false, u"a\U0001F600b", 3, 3},
		{"left over a pair", u"a\U0001F600b", 3, 3, EM_KEY_LEFT, false, false, u"a\U0001F600b", 1, 1},
		{"backspace", u"hello", 5, 5, EM_KEY_BACKSPACE, false, false, u"hell", 4, 4},
		{"backspace a pair", u"a\U0001F600", 3, 3, EM_KEY_BACKSPACE, false, false, u"a", 1, 1},
		{"backspace at 0", u"hello", 0, 0, EM_KEY_BACKSPACE, false, false, u"hello", 0, 0},
		{"backspace a selection", u"hello", 4, 1, EM_KEY_BACKSPACE, false, false, u"ho", 1, 1},
		{"delete", u"hello", 0, 0, EM_KEY_DELETE, false, false, u"ello", 0, 0},
		{"delete at the end removes nothing", u"hello", 5, 5, EM_KEY_DELETE, false, false, u"hello", 5, 5},
		{"delete a pair", u"\U0001F600b", 0, 0, EM_KEY_DELETE, false, false, u"b", 0, 0},
		{"delete a selection", u"hello", 1, 4, EM_KEY_DELETE, false, false, u"ho", 1, 1},
		{"delete a selection holding a pair keeps what follows", u"a\U0001F600bc", 0, 3, EM_KEY_DELETE, false, false, u"bc", 0, 0},
		{"ctrl a selects all", u"hello", 2, 2, EM_KEY_A, false, true, u"hello", 5, 0},
		{"ctrl a keeps a selection", u"hello", 2, 3, EM_KEY_A, false, true, u"hello", 2, 3},
		{"up does nothing", u"hello", 2, 2, EM_KEY_UP, false, false, u"hello", 2, 2},
	};
	CGUIEditBox* box = Make("keys");
	for (const Case& k : cases)
	{
		box->SetText(k.text.c_str());
		box->PlaceCaret(k.anchor);
		box->SetCaretPosition(k.anchor);
		// This moves the caret alone and leaves the anchor where it was, which opens the selection
		// in the rows where the two differ.
		box->PlaceCaret(k.caret);
		// Modifiers are read from the shared key states, not from the message. Both are written
		// for every row, so none carries over.
		CGUIEvent::KeyStates[EM_KEY_LSHIFT] = k.shift ? 0x80 : 0;
		CGUIEvent::KeyStates[EM_KEY_LCONTROL] = k.ctrl ? 0x80 : 0;
		Key(box, k.key);
		EXPECT_EQ(box->GetText(), k.after) << k.name;
		EXPECT_EQ(box->GetCaretPosition(), k.caretAfter) << k.name;
		EXPECT_EQ(box->GetSelectionStart(), k.anchorAfter) << k.name;
		std::string utf8;
		box->GetTextA(utf8);
		std::u16string back;
		// Half a surrogate pair has no valid UTF-8 form, so the conversion would fail if a key had
		// cut one in two.
		EXPECT_TRUE(StringHelper::UTF8ToUTF16(utf8, back)) << k.name << ": no pair is split";
	}
	Release(box);
}

TEST_F(GUIEditBoxTest, TypedTextAndItsRules)
{
	struct Case { const char* name; bool multiLine; bool readOnly; std::u16string typed; std::u16string after; int caret; };
	// The literal with the control characters is split before the b, since \x1fb would be read as
	// a single escape.
	const Case cases[] = {
		{"plain", false, false, u"h\u00e9llo", u"h\u00e9llo", 5},
		{"tab dropped in one line", false, false, u"a\tb", u"ab", 2},
		{"tab becomes a blank in many lines", true, false, u"a\tb", u"a b", 3},
		{"control characters dropped", false, false, u"a\x01\x1f" u"b", u"ab", 2},
		{"a pair arrives whole", false, false, u"x\U0001F600", u"x\U0001F600", 3},
		{"read-only takes nothing", false, true, u"abc", u"", 0},
	};
	for (const Case& k : cases)
	{
		// Each row gets a new box, so text and rules from the row before cannot leak in.
		CGUIEditBox* box = Make(k.name);
		box->SetMultiLine(k.multiLine);
		box->SetReadOnly(k.readOnly);
		const SimpleScript ime{"", "got = msg;"};
		box->SetEventScript(298, &ime);
		Scripts().clear();
		box->OnHandleWinMsgChars(k.typed);
		EXPECT_EQ(box->GetText(), k.after) << k.name;
		EXPECT_EQ(box->GetCaretPosition(), k.caret) << k.name;
		// One call queues one script, however many characters it brings, and it does so even for a
		// read-only box that takes none of them.
		ASSERT_EQ(Scripts().size(), 1u) << k.name << ": the input-method script sees the typed text";
		std::string typedUtf8;
		StringHelper::UTF16ToUTF8(k.typed, typedUtf8);
		// The script sees the text as typed, before tabs and control characters are filtered. The
		// queued code runs on its own here, so it has to carry the value of msg with it.
		EXPECT_EQ(KelmTest::RunAndRead(Scripts()[0].code, "got"), typedUtf8) << k.name;
		Release(box);
	}
}

// The native helpers: 8-bit characters widen (bytes above 127 are Latin-1, not negative), the
// text copies out whole, and the selected text's colour is font element 1's.
TEST_F(GUIEditBoxTest, EightBitInsertTextCopyAndSelectedTextColour)
{
	CGUIEditBox* box = Make("helpers");
	box->InsertCharA('a');
	box->InsertCharA('\xe9');
	// With an index the character replaces the one at that place: the text goes from a and e acute
	// to Z and e acute and does not grow to three letters.
	box->InsertCharA('Z', 0);
	// The string starts out filled to show that the copy replaces its content and does not append
	// to it.
	std::u16string copy = u"old";
	box->GetTextCopy(copy);
	EXPECT_EQ(copy, u"Z\u00e9");
	ASSERT_NE(box->GetFontElement(1), nullptr);
	// Taken by value before the change, so it can show afterwards that element 0 was not touched.
	const LinearColor text = box->GetFontElement(0)->color;
	box->SetSelectedTextColor(0xff00ff00);
	EXPECT_EQ(Color(box->GetFontElement(1)->color), Color(0xff00ff00u));
	EXPECT_EQ(Color(box->GetFontElement(0)->color), Color(text)) << "the text's own colour stays";
	Release(box);
}

TEST_F(GUIEditBoxTest, ChangeFiresOnceOnReturnOrLeaving)
{
	CGUIEditBox* box = Make("change");
	const SimpleScript change{"", "C();"};
	box->SetEventScript(EM_CTRL_CHANGE, &change);
	box->Focus();
	box->OnHandleWinMsgChars(u"abc");
	// Drops whatever focusing and typing queued, so that the count below belongs to the Return key
	// alone.
	Scripts().clear();
	Key(box, EM_KEY_RETURN);
	ASSERT_EQ(Scripts().size(), 1u);
	EXPECT_EQ(Scripts()[0].eventId, EM_CTRL_CHANGE);
	Key(box, EM_KEY_RETURN);
	EXPECT_EQ(Scripts().size(), 1u) << "nothing changed since";
	// Typing again after the event marks the text as changed once more, so losing the focus has
	// something to report.
	box->OnHandleWinMsgChars(u"d");
	Scripts().clear();
	box->LostFocus();
	ASSERT_EQ(Scripts().size(), 1u) << "leaving a changed field";
	EXPECT_EQ(Scripts()[0].eventId, EM_CTRL_CHANGE);
	Release(box);
}

TEST_F(GUIEditBoxTest, ScrollingKeepsTheCaretVisible)
{
	CGUIEditBox* box = Make("scroll");
	const tagRECT T = box->GetResource()->GetDrawingRects(9);
	EXPECT_EQ(T.right - T.left, 90);
	box->SetText(u"abcdefghijklmnopqrst");
	struct Step { int caret; int firstVisible; };
	// The rectangle holds 90 / 10 = 9 letters. Caret 9 sits at its right edge and still fits, 10
	// scrolls by one and 20 shows from 20 - 9 = 11. Going back, 5 lies left of 11 and becomes the
	// first visible letter. Each step starts from the scroll position of the one before, so their
	// order matters.
	for (const Step& s : {Step{9, 0}, Step{10, 1}, Step{20, 11}, Step{5, 5}, Step{0, 0}})
	{
		box->PlaceCaret(s.caret);
		EXPECT_EQ(box->GetFirstVisible(), s.firstVisible) << s.caret;
	}
	KelmTest::GUILogCapture log;
	// The text has 20 letters, so 20 is the last valid place. Position 21 is refused with a
	// warning and the caret stays at 0, where the loop left it.
	box->PlaceCaret(21);
	EXPECT_EQ(box->GetCaretPosition(), 0);
	EXPECT_TRUE(log.Contains("warn: place caret out of range: nCP: 21"));
	box->SetCaretPosition(99);
	EXPECT_EQ(box->GetCaretPosition(), 19) << "beyond the text: the length minus one";
	// -1 stands for the end of the text, here 20, one further than an index that is too large
	// reaches.
	box->SetCaretPosition(-1);
	EXPECT_EQ(box->GetCaretPosition(), 20);
	Release(box);
}

TEST_F(GUIEditBoxTest, ScriptTextReadsBack)
{
	CGUIEditBox* box = Make("script");
	// Quote, backslash, line break and ]] would each end or alter a Lua string if written out
	// unescaped, and the last character takes several bytes in UTF-8.
	const std::string text = "q\"b\\s\nx]]y \xe4\xb8\xad";
	box->SetTextA(text.c_str());
	// The generated script expects a KelmUI table, so a stub supplies the two functions it calls.
	// The box's properties end up on __this, where the text is read back.
	const std::string lua = "KelmUI = {CreateUIObject = function() return {AttachToRoot = function() end} end};" + box->ToScript() + "got = __this.text";
	EXPECT_EQ(KelmTest::RunAndRead(lua, "got"), text);
	box->SetPasswordChar('*');
	EXPECT_EQ(box->GetPasswordChar(), '*');
	int x = 0, y = 0;
	// Three masked letters of 10 pixels each put position 3 at x = 30.
	box->CPtoXY(3, false, &x, &y, false);
	EXPECT_EQ(x, 30);
	std::string back;
	box->GetTextA(back);
	EXPECT_EQ(back, text) << "measuring masked leaves the text";
	Release(box);
}

TEST_F(GUIEditBoxTest, InputMethodBoxTakesTheInputMethodFocus)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIIMEEditBox* ime = new CGUIIMEEditBox();
	ime->InitObject("ime", "_lt", 0, 40, 100, 30);
	root->AttachGUIElement(nullptr, ime);
	CGUIEditBox* plain = Make("plain");
	// A box made by new has to have the flag right after construction and attaching, as focusing
	// depends on it below.
	EXPECT_TRUE(ime->IsInputMethodEnabled()) << "the prototype's copy keeps the bit";
	EXPECT_FALSE(plain->IsInputMethodEnabled());
	EXPECT_EQ(ime->GetAttributeClassID(), 31);
	EXPECT_STREQ(ime->GetAttributeClassName(), "CGUIIMEEditBox");
	EXPECT_EQ(ime->GetTypeCode(), 14) << "the type is the edit box's";
	ime->Focus();
	EXPECT_EQ(root->GetIMEFocus(), ime);
	// A box without the flag does not merely leave the input-method focus alone: it clears it, so
	// text can no longer go to the box that had it.
	plain->Focus();
	EXPECT_EQ(root->GetIMEFocus(), nullptr);
	Release(plain);
}
