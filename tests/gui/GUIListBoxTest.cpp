// The list box: row layout and item height, item insertion and deletion with the current row,
// selection with the modifier keys, presses, drags, releases, double clicks, navigation keys
// and the wheel, and the drawing of the selected row through a painter over a recording engine.
#include "gui/GUIListBox.h"
#include "gui/GUIRoot.h"
#include "gui/GUIScrollBar.h"

#include "tests/gui/GUITestSupport.h"
#include "tests/painter/PainterTestSupport.h"

#include "app/EventIds.h"
#include "assets/SpriteFontEntity.h"
#include "core/ObjectManager.h"
#include "gui/event/GUIEvent.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "painter/Painter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Fixture that drives one list box at a time, through direct calls and through messages sent
	// to MsgProc, and then checks its public fields, its scroll bar and the scripts queued on the
	// root. The root, the key states and the object manager are shared by the whole process, so
	// SetUp and TearDown put them in order around each test. Boxes are created by MakeBox,
	// attached to the root and given up with Release by the test that asked for them.
	class GUIListBoxTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			KelmTest::AddControlMappings(m_config);
			CGUIRoot* root = CGUIRoot::GetInstance();
			root->GetGUIState().width = 800;
			root->GetGUIState().height = 600;
			root->GetScripts().clear();
			// Modifier flags are static and outlive a test; one left over would turn a plain click
			// into a range or toggle selection.
			std::memset(CGUIEvent::KeyStates, 0, sizeof(CGUIEvent::KeyStates));
			// The font is a member of the fixture, not a heap object, so the fixture takes a
			// reference of its own before any font element gets its address.
			m_font.addref();
			m_font.SetFontSize(12);
		}
		void TearDown() override
		{
			std::memset(CGUIEvent::KeyStates, 0, sizeof(CGUIEvent::KeyStates));
			// The root goes first, while the object manager it may still need is in place;
			// finalizing the manager comes last.
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}

		/** A box of 200 x 104 at the origin: border 2, client height 100, text area from y = 2. */
		CGUIListBox* MakeBox(int items, int itemHeight = 20, bool multi = false)
		{
			CGUIListBox* box = new CGUIListBox();
			box->InitObject("list", "_lt", 0, 0, 200, 104);
			CGUIRoot::GetInstance()->AttachGUIElement(nullptr, box);
			box->m_bMultiSelect = multi;
			box->SetItemHeight(itemHeight);
			for (int i = 0; i < items; ++i)
				box->AddTextItemA(("item" + std::to_string(i)).c_str());
			// Recomputed once the rows exist, since page size and scroll bar depend on their
			// number and height: a client height of 100 holds five rows of 20.
			box->UpdateRects();
			return box;
		}

		static bool Send(CGUIBase* c, int message, int x, int y, uint32_t time, int32_t lParam = 0)
		{
			tagMSG msg{};
			msg.message = static_cast<uint32_t>(message);
			msg.pt = tagPOINT{x, y};
			msg.time = time;
			msg.lParam = lParam;
			return c->MsgProc(&msg);
		}
		/** Press and release on the row (20 pixels each, from y = 2). */
		static void Click(CGUIListBox* box, int row, uint32_t time)
		{
			// Turns an item index into the middle of its line on screen. With the scroll position
			// at 2, row 6 gives 2 + 20 * 4 + 10 = 92. The row must be in view and 20 pixels high,
			// otherwise the point lands elsewhere.
			const int y = 2 + 20 * (row - box->GetScrollBar(0)->m_nPosition) + 10;
			Send(box, EM_MOUSE_MOVE, 50, y, time);
			Send(box, EM_MOUSE_LEFTDOWN, 50, y, time + 1);
			Send(box, EM_MOUSE_LEFTUP, 50, y, time + 2);
		}
		static std::vector<int> Selected(CGUIListBox* box)
		{
			std::vector<int> out;
			for (int i = 0; i < box->GetItemCount(); ++i)
				if (box->GetSelected(i))
					out.push_back(i);
			return out;
		}
		static std::vector<int> QueuedEvents()
		{
			// Reads the queue without emptying it, so events pile up; a test that wants the events
			// of a single message clears the scripts just before sending it.
			std::vector<int> out;
			for (const PendingScript& s : CGUIRoot::GetInstance()->GetScripts())
				out.push_back(s.eventId);
			return out;
		}
		static void SetKeys(bool shift, bool control)
		{
			// 0x80 is the bit of a key held down. Both flags are written on each call, so
			// SetKeys(false, false) releases both keys.
			CGUIEvent::KeyStates[EM_KEY_SHIFT] = shift ? 0x80 : 0;
			CGUIEvent::KeyStates[EM_KEY_CONTROL] = control ? 0x80 : 0;
		}

		KelmTest::MapConfig m_config;
		SpriteFontEntity m_font;
	};
}

TEST_F(GUIListBoxTest, ItemHeightPageAndScrollBit)
{
	// fontSize 0: the font element holds no font ("sys" is not loaded here)
	struct Case { const char* name; int fontSize; int itemHeight; int items; int height; int page; bool bar; };
	// The page is the number of whole rows in 100 pixels: 100 / 16 gives 6, 100 / 20 gives 5, 100
	// / 33 gives 3. The bar appears when there are more items than that, so five rows of 20 do
	// without it and a sixth brings it in. Heights of zero or below end up as 16, as does 10 with
	// the font of size 12.
	const Case cases[] = {
		{"no font, height 0", 0, 0, 0, 16, 6, false},
		{"no font, negative height", 0, -5, 0, 16, 6, false},
		{"font 12 raises 10", 12, 10, 0, 16, 6, false},
		{"font 12 keeps 20", 12, 20, 0, 20, 5, false},
		{"five rows fit exactly", 0, 20, 5, 20, 5, false},
		{"sixth row needs the bar", 0, 20, 6, 20, 5, true},
		{"three rows, fourth item", 0, 33, 4, 33, 3, true},
	};
	for (const Case& k : cases)
	{
		CGUIListBox* box = MakeBox(k.items, k.itemHeight);
		if (k.fontSize)
		{
			m_font.SetFontSize(k.fontSize);
			box->GetResource()->GetFontElement(0)->SetElement(&m_font, 0xff101010, 0);
		}
		else
			ASSERT_EQ(box->GetResource()->GetFontElement(0)->font, nullptr);
		// MakeBox laid the box out before the font was set, so the item height has to be worked
		// out again here.
		box->UpdateRects();
		EXPECT_EQ(box->m_nItemHeight, k.height) << k.name;
		EXPECT_EQ(box->GetScrollBar(0)->m_nPageSize, k.page) << k.name;
		EXPECT_EQ((box->GetScrollType() & 2) != 0, k.bar) << k.name;
		const tagRECT r0 = box->GetResource()->GetDrawingRects(0);
		const tagRECT r3 = box->GetResource()->GetDrawingRects(3);
		// The right edge is 200 less the border of 2, and the bar takes 16 more, leaving 182. The
		// text rectangle is 6 pixels narrower on both sides, so it runs from 8 to 192, or to 176
		// beside the bar.
		EXPECT_EQ(r0.right, k.bar ? 198 - 16 : 198) << k.name;
		EXPECT_EQ(r3.left, 8) << k.name;
		EXPECT_EQ(r3.right, r0.right - 6) << k.name;
		box->GetResource()->GetFontElement(0)->Cleanup();
		box->Release();
	}
}

TEST_F(GUIListBoxTest, InsertAndDeleteKeepTheCurrentRow)
{
	struct Case { const char* name; int current; int deleted; int currentAfter; std::string shownAfter; };
	// Deleting an earlier row moves the current index down by one so that it still names the same
	// item: with 4 current, deleting 2 leaves 3, which shows item4. Deleting the current row
	// itself leaves no selection (-1) and an empty text.
	const Case cases[] = {
		{"last current, delete before", 4, 2, 3, "item4"},
		{"delete before the current", 3, 1, 3, "item4"},
		{"delete the current", 2, 2, -1, ""},
		{"index past the end ignored", 2, 5, 2, "item2"},
		{"negative index ignored", 2, -1, 2, "item2"},
	};
	for (const Case& k : cases)
	{
		CGUIListBox* box = MakeBox(5);
		box->SelectItem(k.current);
		box->DeleteItem(k.deleted);
		EXPECT_EQ(box->m_nSelected, k.currentAfter) << k.name;
		EXPECT_EQ(box->GetText(), std::u16string(k.shownAfter.begin(), k.shownAfter.end())) << k.name;
		// The index by position must be renumbered after a deletion, with no gap and no leftover
		// entry, which is why its size is compared as well.
		for (int i = 0; i < box->GetItemCount(); ++i)
			EXPECT_EQ(box->m_itemIndex.at(i), box->GetItem(i)) << k.name;
		EXPECT_EQ(static_cast<int>(box->m_itemIndex.size()), box->GetItemCount()) << k.name;
		box->Release();
	}

	CGUIListBox* box = MakeBox(0);
	for (const char* t : {"A", "B", "C"})
		box->AddTextItemA(t);
	const GUIListItem x{u"X", false};
	box->InsertItem(1, &x);
	box->InsertItem(5, &x);  // refused: past the end
	box->InsertItem(-1, &x);
	std::string order;
	std::string text;
	for (int i = 0; i < box->GetItemCount(); ++i)
	{
		EXPECT_EQ(box->GetTextA(i, text), 1);
		order += text;
	}
	EXPECT_EQ(order, "AXBC");
	const GUIListItem y{u"Y", false};
	box->InsertItem(4, &y);
	EXPECT_EQ(std::u16string(box->GetText(4)), u"Y") << "position = count appends";
	EXPECT_EQ(box->GetText(5), nullptr);

	// Returning 0 does not tell an empty text from a missing item: row 5 exists but is empty, row
	// 9 does not exist. For the empty row the output string is also cleared of its old content.
	box->AddTextItemA("");
	text = "stale";
	EXPECT_EQ(box->GetTextA(5, text), 0);
	EXPECT_EQ(text, "");
	EXPECT_EQ(box->GetTextA(9, text), 0);

	box->RemoveAll();
	EXPECT_EQ(box->GetItemCount(), 0);
	EXPECT_EQ(box->m_nSelected, -1);
	EXPECT_EQ(box->m_nSelectionAnchor, -1);
	box->Release();
}

TEST_F(GUIListBoxTest, SelectItemClampsAndScrollsIntoView)
{
	CGUIListBox* box = MakeBox(10);
	struct Case { int index; int selected; int firstShown; };
	// The cases run in order on one box, each starting from the scroll position the last one left.
	// Ten rows with five shown allow positions 0 to 5. Index 99 becomes 9 and scrolls to 5; row 6
	// is then already in view, so nothing moves; row 2 lies above and becomes the first row shown.
	const Case cases[] = {{-3, 0, 0}, {99, 9, 5}, {6, 6, 5}, {2, 2, 2}};
	for (const Case& k : cases)
	{
		box->SelectItem(k.index);
		EXPECT_EQ(box->m_nSelected, k.selected) << k.index;
		EXPECT_EQ(box->GetScrollBar(0)->m_nPosition, k.firstShown) << k.index;
	}
	EXPECT_TRUE(QueuedEvents().empty()) << "SelectItem fires nothing";
	box->Release();

	CGUIListBox* empty = MakeBox(0);
	empty->m_nSelected = 7;
	empty->SelectItem(1);
	EXPECT_EQ(empty->m_nSelected, 7) << "an empty list keeps its index";
	const SimpleScript select{"", "S();"};
	empty->SetEventScript(EM_CTRL_SELECT, &select);
	// The key still counts as handled and fires the select script, although an empty list has no
	// row to move to.
	EXPECT_TRUE(Send(empty, EM_KEY_END, 0, 0, 10, 0x80));
	EXPECT_EQ(empty->m_nSelected, 7);
	EXPECT_EQ(QueuedEvents(), std::vector<int>{EM_CTRL_SELECT});
	empty->Release();
}

TEST_F(GUIListBoxTest, MultiSelectClicksWithModifiers)
{
	struct Step { int row; bool shift; bool control; std::vector<int> selected; int current; int anchor; };
	struct Case { const char* name; std::vector<Step> steps; };
	// Shift selects from the anchor to the row and leaves the anchor; control flips one row and
	// moves the anchor there. Both together copy the anchor's flag over the range and move neither
	// current row nor anchor. In the third case control has switched row 2 off, so the last click
	// clears rows 2 to 4 and leaves 0 and 1.
	const Case cases[] = {
		{"click, shift-click, control-click",
			{{1, false, false, {1}, 1, 1}, {4, true, false, {1, 2, 3, 4}, 4, 1}, {2, false, true, {1, 3, 4}, 2, 2}}},
		{"shift and control copy the anchor's flag",
			{{1, false, false, {1}, 1, 1}, {4, true, true, {1, 2, 3, 4}, 1, 1}}},
		{"shift and control from an unselected anchor clear",
			{{0, false, false, {0}, 0, 0}, {4, true, false, {0, 1, 2, 3, 4}, 4, 0}, {2, false, true, {0, 1, 3, 4}, 2, 2},
				{4, true, true, {0, 1}, 2, 2}}},
		{"plain click clears the others", {{1, false, false, {1}, 1, 1}, {3, true, false, {1, 2, 3}, 3, 1}, {4, false, false, {4}, 4, 4}}},
	};
	for (const Case& k : cases)
	{
		CGUIListBox* box = MakeBox(8, 20, true);
		uint32_t time = 100;
		for (const Step& s : k.steps)
		{
			SetKeys(s.shift, s.control);
			// A second between clicks keeps two presses from being taken as a double click.
			Click(box, s.row, time += 1000);
			EXPECT_EQ(Selected(box), s.selected) << k.name << " row " << s.row;
			EXPECT_EQ(box->m_nSelected, s.current) << k.name << " row " << s.row;
			EXPECT_EQ(box->m_nSelectionAnchor, s.anchor) << k.name << " row " << s.row;
			EXPECT_FALSE(box->m_bDragSelecting);
		}
		SetKeys(false, false);
		box->Release();
	}

	// the same rules through SelectItem; an anchor naming no item starts at the index
	CGUIListBox* box = MakeBox(6, 20, true);
	box->RemoveAll();
	for (int i = 0; i < 6; ++i)
		box->AddTextItemA("x");
	SetKeys(true, false);
	// After RemoveAll the anchor is -1, so this shifted selection covers row 3 alone and makes it
	// the anchor; the next one then spans 1 to 3.
	box->SelectItem(3);
	EXPECT_EQ(Selected(box), std::vector<int>{3});
	box->SelectItem(1);
	EXPECT_EQ(Selected(box), (std::vector<int>{1, 2, 3}));
	SetKeys(false, false);
	box->Release();
}

TEST_F(GUIListBoxTest, ActivationOfRowsAndKeys)
{
	const SimpleScript dbl{"", "D();"};
	const SimpleScript select{"", "S();"};
	struct Case { const char* name; bool multi; int current; int row; std::vector<int> events; int currentAfter; };
	// A double click activates a row only if it is the current one, or with multiple selection a
	// selected one; on other rows it fires select instead. In neither case does the current row
	// change.
	const Case cases[] = {
		{"single: current row", false, 2, 2, {EM_MOUSE_DBCLICK}, 2},
		{"single: another row", false, 2, 3, {EM_CTRL_SELECT}, 2},
		{"multi: selected row", true, 1, 1, {EM_MOUSE_DBCLICK}, 1},
		{"multi: unselected row", true, 1, 4, {EM_CTRL_SELECT}, 1},
	};
	for (const Case& k : cases)
	{
		CGUIListBox* box = MakeBox(6, 20, k.multi);
		box->SetEventScript(EM_MOUSE_DBCLICK, &dbl);
		box->SetEventScript(EM_CTRL_SELECT, &select);
		box->SelectItem(k.current);
		CGUIRoot::GetInstance()->GetScripts().clear();
		Send(box, EM_MOUSE_MOVE, 50, 2 + 20 * k.row + 5, 400);
		// Cleared again after the move, so that only events of the double click are compared.
		CGUIRoot::GetInstance()->GetScripts().clear();
		EXPECT_TRUE(Send(box, EM_MOUSE_LEFTDBCLICK, 50, 2 + 20 * k.row + 5, 500)) << k.name;
		EXPECT_EQ(QueuedEvents(), k.events) << k.name;
		EXPECT_EQ(box->m_nSelected, k.currentAfter) << k.name;
		box->Release();
	}
	// the select message selects its lParam and fires the select script
	CGUIListBox* box = MakeBox(6);
	box->SetEventScript(EM_CTRL_SELECT, &select);
	EXPECT_TRUE(Send(box, EM_CTRL_SELECT, 0, 0, 10, 4));
	EXPECT_EQ(box->m_nSelected, 4);
	EXPECT_EQ(QueuedEvents(), std::vector<int>{EM_CTRL_SELECT});
	box->Release();
}

TEST_F(GUIListBoxTest, NavigationKeysAndWheel)
{
	struct Case { int key; int from; int to; };
	// A page step is one row less than the five shown: 0 goes to 4 and 8 to 4. At either end the
	// row stays where it is, yet the select script fires all the same.
	const Case cases[] = {
		{EM_KEY_END, 0, 9}, {EM_KEY_HOME, 6, 0}, {EM_KEY_PAGE_DOWN, 0, 4}, {EM_KEY_PAGE_UP, 8, 4},
		{EM_KEY_DOWN, 9, 9}, {EM_KEY_UP, 0, 0}, {EM_KEY_DOWN, 3, 4},
	};
	const SimpleScript select{"", "S();"};
	for (const Case& k : cases)
	{
		CGUIListBox* box = MakeBox(10);
		box->SetEventScript(EM_CTRL_SELECT, &select);
		box->SelectItem(k.from);
		CGUIRoot::GetInstance()->GetScripts().clear();
		EXPECT_TRUE(Send(box, k.key, 0, 0, 10, 0x80)) << k.key;
		EXPECT_EQ(box->m_nSelected, k.to) << k.key << " from " << k.from;
		EXPECT_EQ(QueuedEvents(), std::vector<int>{EM_CTRL_SELECT}) << k.key;
		box->Release();
	}

	struct Wheel { int items; int32_t delta; int firstShown; };
	// One notch down (-120) scrolls three rows. Three items fit without scrolling and 60 scrolls
	// up from the top, so both stay at 0, but the message is handled even then.
	const Wheel wheels[] = {{3, -120, 0}, {20, -120, 3}, {20, 60, 0}};
	for (const Wheel& w : wheels)
	{
		CGUIListBox* box = MakeBox(w.items);
		EXPECT_TRUE(Send(box, EM_MOUSE_WHEEL, 50, 30, 10, w.delta)) << w.items << " items, delta " << w.delta;
		EXPECT_EQ(box->GetScrollBar(0)->m_nPosition, w.firstShown) << w.items << " items, delta " << w.delta;
		box->Release();
	}
}

TEST_F(GUIListBoxTest, DragAboveTheFirstRowScrollsOneRowPerMessage)
{
	CGUIListBox* box = MakeBox(20);
	box->SelectItem(12);
	box->SelectItem(8);  // rows 8..12 shown
	ASSERT_EQ(box->GetScrollBar(0)->m_nPosition, 8);
	Send(box, EM_MOUSE_MOVE, 50, 2 + 20 * 2 + 5, 90);
	Send(box, EM_MOUSE_LEFTDOWN, 50, 2 + 20 * 2 + 5, 100);
	ASSERT_TRUE(box->m_bDragSelecting);
	EXPECT_EQ(box->m_nSelected, 10);
	struct Step { int y; int firstShown; int selected; };
	// Above the text area, which starts at y = 2, scrolling needs a full row: -8 is 10 pixels
	// above and only selects the first row shown, -18 is 20 above and scrolls one row for each
	// message. At 50 the mouse is on the third line, 6 + 2 = 8. At 102 the list moves down to 7
	// and selects its last row shown, 7 + 4 = 11.
	const Step steps[] = {
		{-8, 8, 8},    // half a row above: nothing scrolls
		{-18, 7, 7},   // a full row above
		{-18, 6, 6},
		{50, 6, 8},    // back inside: follows the row
		{102, 7, 11},  // at the bottom of the last full row
	};
	uint32_t time = 200;
	for (const Step& s : steps)
	{
		Send(box, EM_MOUSE_MOVE, 50, s.y, time += 30);
		EXPECT_EQ(box->GetScrollBar(0)->m_nPosition, s.firstShown) << s.y;
		EXPECT_EQ(box->m_nSelected, s.selected) << s.y;
	}
	Send(box, EM_MOUSE_LEFTUP, 50, 50, time + 30);
	EXPECT_FALSE(box->m_bDragSelecting);
	box->Release();
}

TEST_F(GUIListBoxTest, SelectedRowGetsTheBarAndTheSelectedFont)
{
	KelmTest::RecordingEngine engine;
	KelmTest::RecordingDevice device{&engine, 800, 600};
	CPainter painter;
	ASSERT_TRUE(painter.begin(&device));
	CGUIRoot::GetInstance()->GetGUIState().painter = &painter;
	KelmTest::SizedTexture texture{64, 64};
	texture.addref();

	CGUIListBox* box = MakeBox(7);
	box->GetResource()->GetFontElement(0)->SetElement(&m_font, 0xff101010, 0);
	box->GetResource()->GetFontElement(1)->SetElement(&m_font, 0xffffffff, 0);
	m_font.SetFontSize(12);
	const tagRECT source{0, 0, 8, 8};
	box->GetResource()->GetTextureElement(0)->SetElement(&texture, &source, 0xffffffff);
	box->GetResource()->GetTextureElement("selection")->SetElement(&texture, &source, 0xff00ff00);
	box->SelectItem(6);
	box->SelectItem(2);  // rows 2..6 shown, row 2 current and first
	box->UpdateRects();
	// Drops whatever was recorded during setup, so the order of quads and texts below comes from
	// this one Render.
	engine.calls.clear();
	box->Render(&CGUIRoot::GetInstance()->GetGUIState(), 0.f);
	painter.Flush();
	std::vector<std::u16string> texts;
	std::vector<uint32_t> colours;
	for (const KelmTest::PaintCall& c : engine.Named("drawTextW"))
	{
		texts.push_back(c.text);
		colours.push_back(c.color);
	}
	EXPECT_EQ(texts, (std::vector<std::u16string>{u"item2", u"item3", u"item4", u"item5", u"item6"}));
	EXPECT_EQ(colours, (std::vector<uint32_t>{0xffffffff, 0xff101010, 0xff101010, 0xff101010, 0xff101010}));
	const std::vector<KelmTest::PaintCall> quads = engine.Named("DrawQuad");
	ASSERT_GE(quads.size(), 2u);
	// background first, then the selection bar in its colour over the first row's band
	EXPECT_EQ(quads[1].color, 0xff00ff00u);
	// Applies the vertical scale and offset of the quad's transform to its position; the result
	// must be 2, the top of the text area, because the selected row 2 is the first one shown.
	EXPECT_FLOAT_EQ(quads[1].device._42 + quads[1].position.y * quads[1].device._22, 2.f) << quads[1].device._42 << " " << quads[1].device._22;

	box->GetResource()->GetFontElement(0)->Cleanup();
	box->GetResource()->GetFontElement(1)->Cleanup();
	box->Release();
	painter.end();
}
