// The root's per-frame input: who gets each mouse message (the control under the mouse, a
// modal top-level control, the capture, the root on empty space), what is left for the scene,
// the one move per frame, mouse-focus enter and leave, drag cancelling, key focus and
// input-method text.
#include "gui/GUIRoot.h"
#include "gui/GUIContainer.h"
#include "gui/GUIVirtualInput.h"
#include "gui/event/GUIEvent.h"

#include "tests/gui/GUITestSupport.h"

#include "app/Event.h"
#include "app/EventIds.h"
#include "core/ObjectDrag.h"
#include "core/ObjectManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Shared by the recording containers: each entry is the control's name, a colon and either a
	// message id or one of the words frame, enter, leave or text. It outlives a test, so SetUp
	// empties it.
	std::vector<std::string> g_log;

	/** A container that writes what reaches it into the shared log and takes nothing. */
	class RecordingContainer : public CGUIContainer
	{
	public:
		// Writes the entry first, then lets the base class act, then runs the hooks, so a message
		// is in the log even when a hook changes the tree. The base's answer is dropped: m_takes
		// alone decides whether the message goes on to the parent.
		bool MsgProc(tagMSG* msg) override
		{
			// Key updates are left out of the log, and frame moves get a word instead of their id
			// so that Messages() can filter them.
			if (msg->message != EM_CTRL_FRAMEMOVE && msg->message != EM_CTRL_UPDATEKEY)
				g_log.push_back(m_sIdentifer + ":" + std::to_string(msg->message));
			else if (msg->message == EM_CTRL_FRAMEMOVE)
				g_log.push_back(m_sIdentifer + ":frame");
			CGUIContainer::MsgProc(msg);
			if (msg->message == EM_MOUSE_LEFTDOWN && m_focusOnPress)
				CGUIRoot::GetInstance()->SetKeyFocus(this);
			// The slot is emptied before the call, so the hook cannot run twice, and the callable
			// lives on as a temporary until it returns. A hook must not delete this container at
			// once, because m_takes is still read afterwards; the deletion case posts its request
			// instead.
			if (msg->message == EM_MOUSE_LEFTUP && m_onLeftUp)
				std::exchange(m_onLeftUp, nullptr)();
			return m_takes;
		}
		bool OnMouseEnter() override
		{
			g_log.push_back(m_sIdentifer + ":enter");
			return CGUIContainer::OnMouseEnter();
		}
		bool OnMouseLeave() override
		{
			g_log.push_back(m_sIdentifer + ":leave");
			return CGUIContainer::OnMouseLeave();
		}
		// The log narrows the text unit by unit, which keeps ASCII readable and nothing else. A
		// test with other characters has to compare m_chars, which keeps the UTF-16 units and
		// appends across calls.
		int OnHandleWinMsgChars(const std::u16string& text) override
		{
			m_chars += text;
			g_log.push_back(m_sIdentifer + ":text " + std::string(text.begin(), text.end()));
			return 1;
		}
		// The answer to whatever message arrives: true stops the bubbling at this container, false
		// lets it go on to the parent.
		bool m_takes = false;
		/** Takes the key focus on a left press (one it takes, as an edit box does). */
		bool m_focusOnPress = false;
		std::u16string m_chars;
		/** Run once, on the next left release that reaches the container. */
		std::function<void()> m_onLeftUp;
	};

	class GUIRootInputTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			g_log.clear();
			m_root = CGUIRoot::GetInstance();
			m_root->UpdateViewport(0, 0, 800, 600, true);
		}
		// The drag record is static and may still point at controls of this test, so it is emptied
		// before the root and its controls go.
		void TearDown() override
		{
			IObjectDrag::DraggingObject.init();
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}
		// Coordinates are relative to the parent, and a null parent puts the control on the root
		// itself. Tests keep the returned pointer without deleting it; it is dead once the
		// control, its parent or the root has been destroyed.
		RecordingContainer* Make(const char* name, int x, int y, int w, int h, CGUIBase* parent = nullptr)
		{
			auto* c = new RecordingContainer();
			c->InitObject(name, "_lt", x, y, w, h);
			m_root->AttachGUIElement(parent, c);
			return c;
		}
		void Push(const std::shared_ptr<DeviceMouseEvent>& e) { m_root->GetMouse()->PushMouseEvent(e); }
		// Queues a press (second argument 0) and then a release (1) at the same point. Nothing
		// reaches a control until the next HandleUserInput.
		void Click(int x, int y, int button = 0)
		{
			Push(std::make_shared<DeviceMouseButtonEvent>(button, 0, x, y));
			Push(std::make_shared<DeviceMouseButtonEvent>(button, 1, x, y));
		}
		// Ids of what the last input step left for the scene, in their order. Positions and
		// parameters are dropped, so a test that needs them reads GetUnhandledMessages itself.
		std::vector<uint32_t> Left() const
		{
			std::vector<uint32_t> ids;
			for (const tagMSG& m : m_root->GetUnhandledMessages())
				ids.push_back(m.message);
			return ids;
		}
		/** The log without frame moves, enters and leaves. */
		static std::vector<std::string> Messages()
		{
			std::vector<std::string> out;
			for (const std::string& s : g_log)
				if (s.find(":frame") == std::string::npos && s.find(":enter") == std::string::npos && s.find(":leave") == std::string::npos)
					out.push_back(s);
			return out;
		}
		KelmTest::MapConfig m_config;
		CGUIRoot* m_root = nullptr;
	};

	// Builds an expected entry in the form RecordingContainer::MsgProc writes, so the two must
	// change together.
	std::string M(const char* name, int id) { return std::string(name) + ":" + std::to_string(id); }
}

// The box covers 100 to 150 on both axes, so 400,400 meets nothing but the root. The press marks
// the scene as the owner of the mouse-down and the release takes the mark away again, while both
// messages stay in the leftover list.
TEST_F(GUIRootInputTest, AClickOnEmptySpaceIsLeftForTheScene)
{
	Make("box", 100, 100, 50, 50);
	Push(std::make_shared<DeviceMouseButtonEvent>(0, 0, 400, 400));
	m_root->HandleUserInput();
	EXPECT_EQ(Left(), (std::vector<uint32_t>{EM_MOUSE_LEFTDOWN}));
	EXPECT_TRUE(m_root->IsLastMouseDownOnScene());
	EXPECT_TRUE(Messages().empty());
	EXPECT_FALSE(m_root->IsMouseProcessed());
	EXPECT_EQ(m_root->GetMousePosition().x, 400);
	Push(std::make_shared<DeviceMouseButtonEvent>(0, 1, 400, 400));
	m_root->HandleUserInput();
	EXPECT_EQ(Left(), (std::vector<uint32_t>{EM_MOUSE_LEFTUP}));
	EXPECT_FALSE(m_root->IsLastMouseDownOnScene());
}

// The inner box sits at 10,10 inside an outer one at 100,100, so it covers 110 to 160 on screen
// and a click at 120,120 starts there. The log is the same in both cases, because the outer box is
// asked either way; its answer shows in what is left for the scene.
TEST_F(GUIRootInputTest, MessagesBubbleFromTheControlUnderTheMouseUntilTaken)
{
	struct Case
	{
		bool outerTakes;
		std::vector<std::string> log;
		std::vector<uint32_t> left;
	};
	const Case cases[] = {
		{false, {M("inner", EM_MOUSE_LEFTDOWN), M("outer", EM_MOUSE_LEFTDOWN), M("inner", EM_MOUSE_LEFTUP), M("outer", EM_MOUSE_LEFTUP)},
			{EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP}},
		{true, {M("inner", EM_MOUSE_LEFTDOWN), M("outer", EM_MOUSE_LEFTDOWN), M("inner", EM_MOUSE_LEFTUP), M("outer", EM_MOUSE_LEFTUP)}, {}},
	};
	for (const Case& c : cases)
	{
		g_log.clear();
		RecordingContainer* outer = Make("outer", 100, 100, 200, 200);
		Make("inner", 10, 10, 50, 50, outer);
		outer->m_takes = c.outerTakes;
		Click(120, 120);
		m_root->HandleUserInput();
		EXPECT_EQ(Messages(), c.log) << c.outerTakes;
		EXPECT_EQ(Left(), c.left) << c.outerTakes;
		EXPECT_EQ(m_root->IsMouseProcessed(), true) << "the mouse focus ends on a control";
		// Removes both boxes, so the next case's pair is alone under the mouse. The pointer held
		// in outer is dead from here on.
		m_root->DestroyChildren();
	}
}

// The click at 50,50 lies inside the other box and 250 units away from the modal one, yet the
// modal control gets both messages. It answers false to them and still nothing is left: a modal
// control uses up clicks outside it whatever it returns.
TEST_F(GUIRootInputTest, AModalTopLevelControlTakesClicksOutsideIt)
{
	RecordingContainer* other = Make("other", 0, 0, 100, 100);
	RecordingContainer* modal = Make("modal", 300, 300, 100, 100);
	m_root->PushTopLevelControl(modal);
	Click(50, 50);
	m_root->HandleUserInput();
	EXPECT_EQ(Messages(), (std::vector<std::string>{M("modal", EM_MOUSE_LEFTDOWN), M("modal", EM_MOUSE_LEFTUP)}));
	EXPECT_TRUE(Left().empty());
	EXPECT_TRUE(m_root->IsMouseProcessed());
	(void)other;
}

// With no controls in the tree, each message that gets through ends in the leftover list, where
// the moves can be counted. Two moves are queued around a press: with the left button one comes
// through, with the right or middle button the second is let through as well.
TEST_F(GUIRootInputTest, OneMovePerFrameUntilARightOrMiddleButton)
{
	struct Case
	{
		int button;
		size_t moves;
	};
	const Case cases[] = {{0, 1}, {1, 2}, {2, 2}};
	for (const Case& c : cases)
	{
		Push(std::make_shared<DeviceMouseMoveEvent>(10, 10));
		Push(std::make_shared<DeviceMouseButtonEvent>(c.button, 0, 20, 20));
		Push(std::make_shared<DeviceMouseMoveEvent>(30, 30));
		m_root->HandleUserInput();
		const std::vector<uint32_t> left = Left();
		EXPECT_EQ(static_cast<size_t>(std::count(left.begin(), left.end(), EM_MOUSE_MOVE)), c.moves) << c.button;
		// Releases the button in a step of its own, so the next case starts with no button held
		// and no events waiting.
		Push(std::make_shared<DeviceMouseButtonEvent>(c.button, 1, 30, 30));
		m_root->HandleUserInput();
	}
}

// Both moves are made over the second box, at 350,350 and 360,360, and go to the holder although
// it ends at 100,100. A right press does not end the capture; the left press does, and is itself
// already sent to the box under the mouse.
TEST_F(GUIRootInputTest, TheCaptureGetsMovesUntilTheFirstLeftButtonEvent)
{
	RecordingContainer* holder = Make("holder", 0, 0, 100, 100);
	Make("under", 300, 300, 100, 100);
	m_root->SetMouseCapture(holder);
	Push(std::make_shared<DeviceMouseMoveEvent>(350, 350));
	m_root->HandleUserInput();
	EXPECT_EQ(Messages(), (std::vector<std::string>{M("holder", EM_MOUSE_MOVE)}));
	g_log.clear();
	// Set again so that the second frame starts captured, whatever the first one did with the
	// capture.
	m_root->SetMouseCapture(holder);
	Push(std::make_shared<DeviceMouseMoveEvent>(360, 360));
	Push(std::make_shared<DeviceMouseButtonEvent>(1, 0, 360, 360));
	Push(std::make_shared<DeviceMouseButtonEvent>(0, 0, 360, 360));
	m_root->HandleUserInput();
	const std::vector<std::string> log = Messages();
	// More entries may follow the three that matter, so the size is a lower bound; the fatal check
	// keeps the indexing below inside the log.
	ASSERT_GE(log.size(), 3u);
	EXPECT_EQ(log[0], M("holder", EM_MOUSE_MOVE));
	EXPECT_EQ(log[1], M("holder", EM_MOUSE_RIGHTDOWN));
	EXPECT_EQ(log[2], M("under", EM_MOUSE_LEFTDOWN));
}

// The box would take anything at 120,120, but the press before it was made at 400,400 on the
// scene. Until the button comes up, the move and the release over the box therefore go to the
// scene and the box hears nothing.
TEST_F(GUIRootInputTest, TheSceneKeepsTheMouseAfterItsMouseDownWhileCaptureMouseIsSet)
{
	Make("box", 100, 100, 50, 50)->m_takes = true;
	m_root->SetCaptureMouse(true);
	Push(std::make_shared<DeviceMouseButtonEvent>(0, 0, 400, 400));
	m_root->HandleUserInput();
	Push(std::make_shared<DeviceMouseMoveEvent>(120, 120));
	Push(std::make_shared<DeviceMouseButtonEvent>(0, 1, 120, 120));
	m_root->HandleUserInput();
	EXPECT_EQ(Left(), (std::vector<uint32_t>{EM_MOUSE_MOVE, EM_MOUSE_LEFTUP}));
	EXPECT_TRUE(Messages().empty());
	// after the button-up the GUI gets the mouse again; a press it takes keeps it there
	Click(120, 120);
	m_root->HandleUserInput();
	EXPECT_EQ(Messages(), (std::vector<std::string>{M("box", EM_MOUSE_LEFTDOWN), M("box", EM_MOUSE_LEFTUP)}));
	EXPECT_TRUE(Left().empty());
}

// The point 15,15 lies on a1, which covers 10 to 30 inside a. Enter events run from the inner
// control outwards and leave events from the outer one inwards, and the old chain is left before
// the new one is entered.
TEST_F(GUIRootInputTest, MouseFocusMovesWithLeaveAndEnterEvents)
{
	RecordingContainer* a = Make("a", 0, 0, 100, 100);
	Make("a1", 10, 10, 20, 20, a);
	Make("b", 200, 0, 100, 100);
	Push(std::make_shared<DeviceMouseMoveEvent>(15, 15));
	m_root->HandleUserInput();
	Push(std::make_shared<DeviceMouseMoveEvent>(250, 50));
	m_root->HandleUserInput();
	std::vector<std::string> focus;
	for (const std::string& s : g_log)
		if (s.find(":enter") != std::string::npos || s.find(":leave") != std::string::npos)
			focus.push_back(s);
	EXPECT_EQ(focus, (std::vector<std::string>{"a1:enter", "a:enter", "a:leave", "a1:leave", "b:enter"}));
	EXPECT_EQ(m_root->GetUIMouseFocus()->GetName(), "b");
	Push(std::make_shared<DeviceMouseMoveEvent>(500, 500));
	m_root->HandleUserInput();
	EXPECT_EQ(m_root->GetUIMouseFocus(), nullptr);
	// The leave is the very last entry: with the mouse on empty space no control writes anything
	// after it.
	EXPECT_EQ(g_log.back(), "b:leave");
}

TEST_F(GUIRootInputTest, APressAfterAHandlerChangedTheTreeGoesToTheControlNowUnderTheMouse)
{
	// frames of clicks at one point let the hit test keep its rectangles; a handler of the
	// last release changes the tree; the next frame's press must reach what is under the
	// mouse then
	struct Case
	{
		const char* name;
		// A plain function pointer, so the lambdas in the table cannot capture; the root and the
		// three containers of the current case are handed in instead.
		void (*change)(CGUIRoot*, RecordingContainer* panel, RecordingContainer* under, RecordingContainer* over);
		int x, y;
		const char* pressed;
	};
	// On screen the under box covers 100 to 200 and the over box 150 to 250, so 170,170 is in both
	// and the one attached later wins. Moving under to 150,0 in the panel puts it at 250 to 350
	// across and 100 to 200 down, where 260,120 hits it alone. With the panel at 300,300 the over
	// box starts at 350, so 370,370 is in both again.
	const Case cases[] = {
		{"nothing", [](CGUIRoot*, RecordingContainer*, RecordingContainer*, RecordingContainer*) {}, 170, 170, "over"},
		{"over moved away", [](CGUIRoot*, RecordingContainer*, RecordingContainer*, RecordingContainer* o) { o->SetLocation(200, 200); }, 170, 170,
			"under"},
		{"under moved onto empty space", [](CGUIRoot*, RecordingContainer*, RecordingContainer* u, RecordingContainer*) { u->SetLocation(150, 0); },
			260, 120, "under"},
		{"over hidden", [](CGUIRoot*, RecordingContainer*, RecordingContainer*, RecordingContainer* o) { o->SetVisible(false); }, 170, 170, "under"},
		{"over disabled", [](CGUIRoot*, RecordingContainer*, RecordingContainer*, RecordingContainer* o) { o->SetEnabled(false); }, 170, 170,
			"under"},
		{"under brought to the front", [](CGUIRoot*, RecordingContainer*, RecordingContainer* u, RecordingContainer*) { u->BringToFront(); }, 170,
			170, "under"},
		{"under brought to the front, a point in over only",
			[](CGUIRoot*, RecordingContainer*, RecordingContainer* u, RecordingContainer*) { u->BringToFront(); }, 220, 220, "over"},
		{"over deleted at the end of the frame",
			[](CGUIRoot* r, RecordingContainer*, RecordingContainer*, RecordingContainer* o) { r->PostDeleteGUIObject(o); }, 170, 170, "under"},
		{"panel moved", [](CGUIRoot*, RecordingContainer* p, RecordingContainer*, RecordingContainer*) { p->SetLocation(300, 300); }, 370, 370,
			"over"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		RecordingContainer* panel = Make("panel", 100, 100, 300, 300);
		RecordingContainer* under = Make("under", 0, 0, 100, 100, panel);
		RecordingContainer* over = Make("over", 50, 50, 100, 100, panel);
		// Brings the screen rectangles up to date before the first hit test of the case.
		m_root->UpdateRects();
		// Runs one frame with a move and a click at the same point and returns the name of the
		// first control that logged the left press, or an empty string if none did. The first is
		// the control that was hit; the panel's entry comes later, by bubbling.
		const auto frame = [&](int x, int y) {
			g_log.clear();
			Push(std::make_shared<DeviceMouseMoveEvent>(x, y));
			Click(x, y);
			m_root->HandleUserInput();
			m_root->UpdateRects();
			const auto down = std::find_if(g_log.begin(), g_log.end(), [](const std::string& s) { return s.find(":" + std::to_string(EM_MOUSE_LEFTDOWN)) != std::string::npos; });
			return down == g_log.end() ? std::string() : down->substr(0, down->find(':'));
		};
		for (int i = 0; i < 3; ++i)
		{
			// Two undisturbed frames come first, so rectangles may already be kept when the third
			// frame's release runs the change. That frame's press was logged before its release,
			// so it still names the over box. The lambda refers to locals, which is fine because
			// it runs inside the same iteration.
			if (i == 2)
				over->m_onLeftUp = [&] { c.change(m_root, panel, under, over); };
			ASSERT_EQ(frame(170, 170), "over") << "frame " << i;
		}
		// The over box may have been deleted by now, so nothing here touches the container
		// pointers. Asking three times covers the first frame after the change and the ones that
		// can reuse kept results.
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(frame(c.x, c.y), c.pressed) << "frame " << i << " after the change";
		// A new root for each case, so no kept hit-test state passes from one to the next. The new
		// root knows nothing of the old viewport, and m_root would dangle if it were not fetched
		// again.
		CGUIRoot::DeleteInstance();
		CObjectManager::GetSingleton().Finalize();
		m_root = CGUIRoot::GetInstance();
		m_root->UpdateViewport(0, 0, 800, 600, true);
	}
}

// Sets up by hand the state in the middle of a drag: the item is out of its source and hangs on
// the root, and the drag record says where it came from. A press on empty space would otherwise go
// to the scene, as in the first test; here it is used up to put the item back.
TEST_F(GUIRootInputTest, ALeftPressDuringADragCancelsItAndIsTaken)
{
	RecordingContainer* home = Make("home", 0, 0, 300, 300);
	RecordingContainer* item = Make("item", 10, 10, 50, 50, home);
	STRUCT_DRAG_AND_DROP& drag = IObjectDrag::DraggingObject;
	drag.pDragging = item;
	drag.pSource = home;
	drag.m_bIsCandicate = false;
	// Recorded before the detach, while the item still has its place in the source.
	drag.SetOldPosition(*item->GetPosition());
	m_root->DetachGUIElement(item);
	m_root->AttachGUIElement(nullptr, item);
	Push(std::make_shared<DeviceMouseButtonEvent>(0, 0, 500, 500));
	m_root->HandleUserInput();
	EXPECT_EQ(item->GetParent(), home);
	EXPECT_EQ(drag.pDragging, nullptr);
	EXPECT_TRUE(Left().empty());
	EXPECT_FALSE(m_root->IsLastMouseDownOnScene());
}

// The first text is sent while no control has the key focus, so the keyboard does not count as
// processed. Later calls within one frame are appended in their order.
TEST_F(GUIRootInputTest, InputMethodTextReachesOnlyAKeyFocusControl)
{
	m_root->SendInputMethodEvent("ab");
	m_root->HandleUserInput();
	EXPECT_FALSE(m_root->IsKeyboardProcessed());
	RecordingContainer* box = Make("box", 0, 0, 100, 100);
	m_root->SetKeyFocus(box);
	m_root->SendInputMethodEvent("中文");
	// One character outside the basic plane: four bytes in UTF-8 become a surrogate pair in
	// UTF-16, so the box ends up with four units for three characters.
	m_root->SendInputMethodEvent("\xF0\x9F\x98\x80");
	m_root->HandleUserInput();
	EXPECT_EQ(box->m_chars, u"中文\U0001F600");
	EXPECT_TRUE(m_root->IsKeyboardProcessed());
}

// A slow frame gets all the input since the last one at once and keeps its order: keys and
// text go to the control with the key focus when their turn comes, a click gives the focus to
// what is typed after it, and each click goes where it was made.
TEST_F(GUIRootInputTest, AFramesKeysTextAndClicksReachTheControlsInTheirOrder)
{
	// Searches the scan code table backwards, from event id to the lowest scan code that has it,
	// and gives -1 if there is none. Callers must check before sending the result as a key.
	const auto scancodeOf = [](int id) {
		for (int i = 1; i < CEventBinding::SCANCODE_TABLE_SIZE; ++i)
			if (CEventBinding::ScancodeToKeyTable[i] == id)
				return i;
		return -1;
	};
	const int back = scancodeOf(EM_KEY_BACKSPACE);
	ASSERT_GT(back, 0);
	const std::string backDown = ":" + std::to_string(EM_KEY_BACKSPACE);
	struct Case
	{
		const char* what;
		const char* focus; // the control with the key focus before the frame, or none
		std::function<void()> input;
		std::vector<std::string> reached; // keys, text and left presses, in their order
	};
	const Case cases[] = {
		{"text and keys in turn", "a",
			[&] {
				m_root->SendInputMethodEvent("x");
				// Down and up reach the control under the same message id, so one stroke of the
				// key gives two equal entries.
				m_root->SendKeyDownEvent(back);
				m_root->SendKeyUpEvent(back);
				m_root->SendInputMethodEvent("yz");
			},
			{"a:text x", "a" + backDown, "a" + backDown, "a:text yz"}},
		{"keys and text after a click go to the control clicked", "a",
			[&] {
				// The press lands on b, which takes the key focus from its message handler. The
				// key and the text queued after it must therefore wait for the press to be handled
				// before their target is chosen.
				m_root->SendInputMethodEvent("x");
				Click(250, 50);
				m_root->SendKeyDownEvent(back);
				m_root->SendInputMethodEvent("y");
			},
			{"a:text x", "b:251", "b" + backDown, "b:text y"}},
		{"text before the first click has no control", nullptr,
			[&] {
				// Typed before any control has the focus, so it is dropped and not kept for the
				// control that gets the focus a moment later.
				m_root->SendInputMethodEvent("x");
				Click(50, 50);
				m_root->SendInputMethodEvent("y");
			},
			{"a:251", "a:text y"}},
		{"two clicks with a move between", nullptr,
			[&] {
				// Both clicks fall into one frame. The second press must go by the point it was
				// made at, 250,50 on b, and not by where the frame's first move or click was.
				Push(std::make_shared<DeviceMouseMoveEvent>(50, 50));
				Click(50, 50);
				Push(std::make_shared<DeviceMouseMoveEvent>(250, 50));
				Click(250, 50);
			},
			{"a:251", "b:251"}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		RecordingContainer* a = Make("a", 0, 0, 100, 100);
		RecordingContainer* b = Make("b", 200, 0, 100, 100);
		a->m_focusOnPress = b->m_focusOnPress = a->m_takes = b->m_takes = true;
		// Only null or not matters here: any name in the table gives the focus to a.
		m_root->SetKeyFocus(c.focus ? a : nullptr);
		// Lets the change of focus play out before the log is cleared, so what remains comes from
		// the case's own input.
		m_root->HandleUserInput();
		g_log.clear();
		c.input();
		m_root->HandleUserInput();
		std::vector<std::string> reached;
		// Keeps text, backspace and left presses and drops the rest, such as moves and releases,
		// which the cases do not list.
		for (const std::string& entry : Messages())
			if (entry.find(":text ") != std::string::npos || entry.find(backDown) != std::string::npos ||
				entry.find(":" + std::to_string(EM_MOUSE_LEFTDOWN)) != std::string::npos)
				reached.push_back(entry);
		EXPECT_EQ(reached, c.reached);
		// Destroys a and b, so the next case builds its own pair and cannot hit a leftover box.
		m_root->Clear();
	}
}

// Uses the first scan code that has an event id, since the state table is indexed by event id and
// not by scan code. The entry is 0x80 while the key is down and 0 after the up, each from the
// input step that handles the event.
TEST_F(GUIRootInputTest, KeysSetTheKeyStatesOfTheirEventIds)
{
	int scancode = -1;
	for (int i = 1; i < CEventBinding::SCANCODE_TABLE_SIZE && scancode < 0; ++i)
		if (CEventBinding::ScancodeToKeyTable[i] > 0)
			scancode = i;
	ASSERT_GT(scancode, 0);
	const int id = CEventBinding::ScancodeToKeyTable[scancode];
	m_root->SendKeyDownEvent(scancode);
	m_root->HandleUserInput();
	EXPECT_EQ(CGUIEvent::KeyStates[id], 0x80);
	m_root->SendKeyUpEvent(scancode);
	m_root->HandleUserInput();
	EXPECT_EQ(CGUIEvent::KeyStates[id], 0);
}

// Without key focus the root's key update runs each frame: frames without keys go between frames
// whose keys must still be left for the scene, downs and ups alike.
TEST_F(GUIRootInputTest, KeysWithoutKeyFocusAreLeftForTheSceneBetweenIdleFrames)
{
	int scancode = -1;
	for (int i = 1; i < CEventBinding::SCANCODE_TABLE_SIZE && scancode < 0; ++i)
		if (CEventBinding::ScancodeToKeyTable[i] > 0)
			scancode = i;
	ASSERT_GT(scancode, 0);
	const uint32_t id = static_cast<uint32_t>(CEventBinding::ScancodeToKeyTable[scancode]);
	const struct
	{
		const char* frame;
		int key; // 1 down, -1 up, 0 none
		std::vector<uint32_t> left;
	} frames[] = {
		{"idle", 0, {}},
		{"down", 1, {id}},
		{"idle after the down", 0, {}},
		{"up", -1, {id}},
		{"idle after the up", 0, {}},
	};
	// The frames build on each other: the key pressed in the second is still held in the third,
	// and an idle frame must neither repeat the message before it nor leave a new one for the held
	// key.
	for (const auto& f : frames)
	{
		if (f.key > 0)
			m_root->SendKeyDownEvent(scancode);
		else if (f.key < 0)
			m_root->SendKeyUpEvent(scancode);
		m_root->HandleUserInput();
		EXPECT_EQ(Left(), f.left) << f.frame;
		// Down and up share one id, so bit 0x80 of lParam is what tells them apart. The test for
		// an empty list keeps the index valid when the comparison above has already failed.
		if (f.key != 0 && !m_root->GetUnhandledMessages().empty())
			EXPECT_EQ(m_root->GetUnhandledMessages()[0].lParam & 0x80, f.key > 0 ? 0x80 : 0) << f.frame;
	}
}

// The root's idle key update reads its own keyboard's count only while its own devices are the
// registered ones: with others registered (a tool's, a fuzzer's), their key records are handed over.
TEST_F(GUIRootInputTest, TheIdleKeyUpdateAsksRegisteredDevicesThatAreNotTheRootsOwn)
{
	// Stands in for the root's devices and reports the same single key each time it is asked,
	// while the root's own keyboard stays empty. The key can thus reach the root by no other way
	// than through the registered devices.
	struct OneKey : IGUIEventDevices
	{
		KeyEventRecord record{0x1E, 0x80, 5, 0, 0};
		int asked = 0;
		// Hands out a pointer to its own member, so the object has to stay alive for as long as
		// the root reads the record.
		int GetBufferedKeys(const KeyEventRecord** records) override
		{
			++asked;
			*records = &record;
			return 1;
		}
	} devices;
	IGUIEventDevices* own = IGUIEventDevices::GetInstance();
	IGUIEventDevices::SetInstance(&devices);
	m_root->HandleUserInput();
	// The root's devices go back right after the step, because the registered pointer is to a
	// local and must not outlast this test.
	IGUIEventDevices::SetInstance(own);
	EXPECT_GT(devices.asked, 0);
	EXPECT_EQ(m_root->GetEventObject()->m_nKeyCount, 1u);
	EXPECT_EQ(Left(), std::vector<uint32_t>{static_cast<uint32_t>(EM_KEY_A)});
	// the root's own devices again: its keyboard holds no key, the update is an idle one
	m_root->HandleUserInput();
	EXPECT_EQ(m_root->GetEventObject()->m_nKeyCount, 0u);
	EXPECT_TRUE(Left().empty());
	// No key-up was ever sent for this key and the table is static, so the entry is cleared by
	// hand for the tests that follow.
	CGUIEvent::KeyStates[EM_KEY_A] = 0;
}

// The real keyboard state wins over whatever was written into the table. For example, 0x81 written
// for a held key comes back as 0x80 after one step, with the low bit gone, and 0x80 written for a
// released key goes back to 0, although no key event arrives in that step.
TEST_F(GUIRootInputTest, TheKeyStateTableFollowsTheKeyboardWhateverElseWroteIt)
{
	const int scancode = 0x1E;
	const int id = CEventBinding::ScancodeToKeyTable[scancode];
	ASSERT_GT(id, 0);
	struct Case
	{
		const char* what;
		bool down;
		uint8_t written;
		uint8_t expected;
	};
	const Case cases[] = {
		{"a held key with its toggle bit written", true, 0x81, 0x80},
		{"a released key written as pressed", false, 0x80, 0},
		{"a held key written as released", true, 0, 0x80},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		if (c.down)
			m_root->SendKeyDownEvent(scancode);
		else
			m_root->SendKeyUpEvent(scancode);
		m_root->HandleUserInput();
		m_root->HandleUserInput(); // a frame without key changes
		CGUIEvent::KeyStates[id] = c.written;
		m_root->HandleUserInput();
		EXPECT_EQ(CGUIEvent::KeyStates[id], c.expected);
	}
	// the key held and its scan code given an id no other scan code has: that id follows the key
	int other = 1;
	// Counts up to the first id that appears nowhere in the scan code table. It is used as an
	// index into KeyStates below, so it is checked against the table's size first.
	while (std::find(std::begin(CEventBinding::ScancodeToKeyTable), std::end(CEventBinding::ScancodeToKeyTable), other) !=
		std::end(CEventBinding::ScancodeToKeyTable))
		++other;
	ASSERT_LT(other, CGUIEvent::KeyStateCount);
	CGUIEvent::KeyStates[other] = 0;
	CEventBinding::ScancodeToKeyTable[scancode] = other;
	m_root->HandleUserInput();
	// The value is copied and the shared scan code table put back before anything is checked, so
	// the release below is again filed under the key's usual id.
	const uint8_t moved = CGUIEvent::KeyStates[other];
	CEventBinding::ScancodeToKeyTable[scancode] = id;
	m_root->SendKeyUpEvent(scancode);
	m_root->HandleUserInput();
	EXPECT_EQ(moved, 0x80);
	EXPECT_EQ(CGUIEvent::KeyStates[id], 0);
}

// Frames with no key held and nothing in the key-state table pass quickly; every way the table
// or the keyboard can change from there must still reach the table.
TEST_F(GUIRootInputTest, TheKeyStateTableFollowsTheKeyboardFromIdleFrames)
{
	const int scancode = 0x1E;
	const int id = CEventBinding::ScancodeToKeyTable[scancode];
	ASSERT_GT(id, 0);
	int unused = 1; // an id no scan code has
	while (std::find(std::begin(CEventBinding::ScancodeToKeyTable), std::end(CEventBinding::ScancodeToKeyTable), unused) !=
		std::end(CEventBinding::ScancodeToKeyTable))
		++unused;
	ASSERT_LT(unused, CGUIEvent::KeyStateCount);
	struct Case
	{
		const char* what;
		std::function<void()> change;
		int entry;
		uint8_t expected;
	};
	const Case cases[] = {
		{"a mapped entry written as pressed", [&] { CGUIEvent::KeyStates[id] = 0x80; }, id, 0},
		{"a mapped entry written as toggled", [&] { CGUIEvent::KeyStates[id] = 0x01; }, id, 0},
		{"an entry no scan code has, written", [&] { CGUIEvent::KeyStates[unused] = 0x80; }, unused, 0x80},
		{"a key pressed on the keyboard without an event", [&] { m_root->GetKeyboard()->SetKeyPressed(scancode, true); }, id, 0x80},
		{"a key pressed through the root", [&] { m_root->SendKeyDownEvent(scancode); }, id, 0x80},
		{"the scan code given an unused id, then pressed",
			[&] {
				// The idle frame between the two changes matters: the root sees the new mapping
				// with no key held, and the press after it must still be filed under the new id.
				CEventBinding::ScancodeToKeyTable[scancode] = unused;
				m_root->HandleUserInput();
				m_root->GetKeyboard()->SetKeyPressed(scancode, true);
			},
			unused, 0x80},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// The last case changes the mapping and others leave keys held or entries written, so each
		// one starts from the usual mapping, an empty keyboard and a zeroed table.
		CEventBinding::ScancodeToKeyTable[scancode] = id;
		m_root->GetKeyboard()->Reset();
		std::fill(std::begin(CGUIEvent::KeyStates), std::end(CGUIEvent::KeyStates), uint8_t(0));
		m_root->HandleUserInput();
		m_root->HandleUserInput(); // an idle frame
		c.change();
		m_root->HandleUserInput();
		EXPECT_EQ(CGUIEvent::KeyStates[c.entry], c.expected);
	}
	// The scan code table and the state table are static, so they are handed on to later tests as
	// they were found or cleared.
	CEventBinding::ScancodeToKeyTable[scancode] = id;
	m_root->GetKeyboard()->Reset();
	std::fill(std::begin(CGUIEvent::KeyStates), std::end(CGUIEvent::KeyStates), uint8_t(0));
}

// While the root is inactive its input step skips the posted deletion but keeps the request, so
// the first active step afterwards carries it out without a second post.
TEST_F(GUIRootInputTest, PostedDeletionsHappenAtTheEndOfAnActiveInputStep)
{
	RecordingContainer* gone = Make("gone", 0, 0, 10, 10);
	m_root->PostDeleteGUIObject(gone);
	m_root->SetActive(false);
	m_root->HandleUserInput();
	EXPECT_NE(m_root->GetUIObject("gone"), nullptr);
	m_root->SetActive(true);
	m_root->HandleUserInput();
	EXPECT_EQ(m_root->GetUIObject("gone"), nullptr);
}

TEST_F(GUIRootInputTest, LeftMessagesAreDispatchedToTheControlsUnderThem)
{
	RecordingContainer* outer = Make("outer", 0, 0, 200, 200);
	RecordingContainer* inner = Make("inner", 10, 10, 50, 50, outer);
	inner->m_takes = false;
	outer->m_takes = true;
	// Everything but the id and the position stays zero. The messages go straight into the
	// leftover list, past the mouse queue and its handling.
	auto message = [](uint32_t id, int x, int y) {
		tagMSG m{};
		m.message = id;
		m.pt = tagPOINT{x, y};
		return m;
	};
	// a press on the inner container bubbles to the outer one, which takes it; a key message is
	// not sent; once the flag is set the next press stops at the first control; a wheel over
	// empty space goes to the root, which takes nothing
	m_root->PushEvent(message(EM_MOUSE_LEFTDOWN, 20, 20));
	m_root->PushEvent(message(EM_KEY_A, 20, 20));
	m_root->PushEvent(message(EM_MOUSE_LEFTUP, 20, 20));
	bool handled = false;
	m_root->DispatchTouchMouseEvent(handled);
	EXPECT_TRUE(handled);
	EXPECT_EQ(Messages(), (std::vector<std::string>{M("inner", EM_MOUSE_LEFTDOWN), M("outer", EM_MOUSE_LEFTDOWN), M("inner", EM_MOUSE_LEFTUP)}));
	// The key message was not sent to a control, but it is gone from the list like the others.
	EXPECT_TRUE(m_root->GetUnhandledMessages().empty());

	g_log.clear();
	m_root->PushEvent(message(EM_MOUSE_WHEEL, 500, 500));
	handled = true;
	m_root->DispatchTouchMouseEvent(handled);
	EXPECT_FALSE(handled) << "the root's answer replaces the flag";
	EXPECT_TRUE(Messages().empty());
}

// The title covers 0 to 30 down and the body 40 to 140, so 50,10 and 50,60 differ in the control
// hit. The first and last cases share one point: with inClient 0 even the title gives false, and
// the non-client state is cleared.
TEST_F(GUIRootInputTest, NonClientTestFollowsTheControlUnderTheMouse)
{
	RecordingContainer* title = Make("title", 0, 0, 200, 30);
	title->EnableNonClientTest(true);
	Make("body", 0, 40, 200, 100);
	struct Case { uint32_t inClient; int x, y; bool result, nonClient; };
	const Case cases[] = {
		{1, 50, 10, true, true},
		{1, 50, 60, true, false},
		{1, 500, 500, true, false},
		{0, 50, 10, false, false},
	};
	for (const Case& k : cases)
	{
		// The cursor position is brought up to date before the question is asked, so that the
		// answer is about the control under the new point.
		m_root->SetMousePosition(k.x, k.y);
		m_root->UpdateCursorPosition();
		EXPECT_EQ(m_root->handleNonClientTest(MouseEvent(k.inClient, k.x, k.y, 5)), k.result) << k.x << "," << k.y;
		EXPECT_EQ(m_root->GetMouseInClient(), k.result);
		EXPECT_EQ(m_root->IsNonClient(), k.nonClient) << k.x << "," << k.y;
	}
}

TEST_F(GUIRootInputTest, TheMouseFocusEndFollowsEveryChangeOfTheFocusLinks)
{
	// the end of the mouse focus chain is asked (and kept) with the mouse over a1 inside a;
	// after each change of a link it must be what the links now lead to, and stay so when
	// asked again
	struct Change
	{
		const char* name;
		// Takes the objects as arguments because a function pointer allows no captures; a and a1
		// may be gone when it returns.
		void (*apply)(CGUIRoot* root, CGUIContainer* a, CGUIBase* a1, CGUIBase* b);
		const char* expected; ///< the name at the end of the chain, "" for none
	};
	// The chain starts as root, a, a1. Losing a1 or clearing a's link leaves a as the end, because
	// the root still points to it, while deleting a empties the chain. SetMouseFocus changes the
	// one link of the control it is called on, and SetUIMouseFocus moves the focus as a whole.
	const Change changes[] = {
		{"nothing", [](CGUIRoot*, CGUIContainer*, CGUIBase*, CGUIBase*) {}, "a1"},
		{"a1 detached", [](CGUIRoot* root, CGUIContainer*, CGUIBase* a1, CGUIBase*) { root->DetachGUIElement(a1); }, "a"},
		{"a1 deleted", [](CGUIRoot* root, CGUIContainer*, CGUIBase* a1, CGUIBase*) { root->DeleteGUIObject(a1); }, "a"},
		{"a deleted with a1", [](CGUIRoot* root, CGUIContainer* a, CGUIBase*, CGUIBase*) { root->DeleteGUIObject(a); }, ""},
		{"a's children destroyed", [](CGUIRoot*, CGUIContainer* a, CGUIBase*, CGUIBase*) { a->DestroyChildren(); }, "a"},
		{"a's link cleared", [](CGUIRoot*, CGUIContainer* a, CGUIBase*, CGUIBase*) { a->SetMouseFocus(nullptr); }, "a"},
		{"the root's link set to b", [](CGUIRoot* root, CGUIContainer*, CGUIBase*, CGUIBase* b) { root->SetMouseFocus(b); }, "b"},
		{"the focus moved to b", [](CGUIRoot* root, CGUIContainer*, CGUIBase*, CGUIBase* b) { root->SetUIMouseFocus(b); }, "b"},
		{"the focus moved to none", [](CGUIRoot* root, CGUIContainer*, CGUIBase*, CGUIBase*) { root->SetUIMouseFocus(nullptr); }, ""},
	};
	for (const Change& change : changes)
	{
		SCOPED_TRACE(change.name);
		RecordingContainer* a = Make("a", 0, 0, 100, 100);
		RecordingContainer* a1 = Make("a1", 10, 10, 20, 20, a);
		RecordingContainer* b = Make("b", 200, 0, 100, 100);
		Push(std::make_shared<DeviceMouseMoveEvent>(15, 15));
		m_root->HandleUserInput();
		ASSERT_EQ(m_root->GetUIMouseFocus(), a1);
		change.apply(m_root, a, a1, b);
		for (int i = 0; i < 2; ++i)
		{
			CGUIBase* end = m_root->GetUIMouseFocus();
			EXPECT_EQ(end ? end->GetName() : std::string(), change.expected) << "asked " << i;
		}
		// Ends the focus before the controls go, so the next case starts with no links from this
		// one.
		m_root->SetUIMouseFocus(nullptr);
		// Walks a copy of the child list, because each deletion takes the control out of the list
		// being walked.
		for (CGUIBase* control : std::vector<CGUIBase*>(*m_root->GetChildren()))
			m_root->DeleteGUIObject(control);
		ASSERT_EQ(m_root->GetUIMouseFocus(), nullptr);
	}
}
