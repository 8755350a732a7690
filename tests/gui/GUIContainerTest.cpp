// Containers and scroll bars: z-ordered children, focus chains, hit testing, top-level and
// pop-up containers, the client rectangle with its scroll bars and the scroll message, and the
// scroll bar's thumb, clamping, wheel, repeat timing on message times and thumb drags.
#include "gui/GUIContainer.h"
#include "gui/GUIButton.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIIMEEditBox.h"
#include "gui/GUIListBox.h"
#include "gui/GUIRoot.h"
#include "gui/GUIScrollBar.h"
#include "gui/GUISlider.h"
#include "gui/GUIText.h"
#include "gui/GUIToolTip.h"

#include "GUITestSupport.h"
#include "app/EventIds.h"
#include "core/ObjectManager.h"
#include "core/Type.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Both logging classes append here, so one list shows the order in which containers and plain
	// controls are told about focus. It is static and outlives a test, which is why SetUp empties
	// it.
	std::vector<std::string> g_focusLog;

	/** A container that notes its focus changes. */
	class LoggingContainer : public CGUIContainer
	{
	public:
		bool OnFocusIn() override
		{
			// The entry is written before the base handler runs, so whatever that handler sets off
			// is logged after it.
			g_focusLog.push_back("in:" + GetName());
			return CGUIContainer::OnFocusIn();
		}
		bool OnFocusOut() override
		{
			g_focusLog.push_back("out:" + GetName());
			return CGUIContainer::OnFocusOut();
		}
	};

	// The leaf counterpart of LoggingContainer. It writes the same "in:" and "out:" entries to the
	// same list but derives from the plain control class, so it can end a focus chain without
	// being a container.
	class LoggingControl : public CGUIBase
	{
	public:
		bool OnFocusIn() override
		{
			g_focusLog.push_back("in:" + GetName());
			return CGUIBase::OnFocusIn();
		}
		bool OnFocusOut() override
		{
			g_focusLog.push_back("out:" + GetName());
			return CGUIBase::OnFocusOut();
		}
	};

	/** A control that notes the scroll it is told. */
	class ScrollTarget : public CGUIBase
	{
	public:
		// Only records the deltas. It does not call the base method, so a ScrollTarget stays where
		// it is however much it is told to scroll.
		void UpdateScroll(int dx, int dy) override { told.push_back({dx, dy}); }
		// One pair of dx and dy per call, in call order. The tests empty it between cases, so its
		// size also shows how often the target was told.
		std::vector<std::pair<int, int>> told;
	};

	/** A control that runs a hook, once, when a hit test asks whether it is visible, and answers no. */
	class HookedControl : public CGUIBase
	{
	public:
		// Answering no makes the hit test pass over this control and go on to the siblings below
		// it, which the hook may just have changed.
		bool GetVisible() override
		{
			// std::exchange empties the member before the hook is called, so a hook that causes
			// another visibility question on this control does not run a second time.
			if (m_onVisible)
				std::exchange(m_onVisible, nullptr)();
			return false;
		}
		// While this is empty the control is merely invisible. The test sets it after its first
		// hit tests, so the change happens in the middle of a later one.
		std::function<void()> m_onVisible;
	};

	class GUIContainerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// SizedRoot creates the root when there is none, so this also gives the test its root.
			// The script queue is emptied because one test checks how many scripts a message adds.
			SizedRoot()->GetScripts().clear();
			g_focusLog.clear();
		}
		/** The root (made anew after a DeleteInstance), 800 by 600. */
		static CGUIRoot* SizedRoot()
		{
			// The size has to be set again after a DeleteInstance. Right-aligned and
			// bottom-aligned controls are worked out from 800 by 600, and some tests change these
			// two fields in place.
			CGUIRoot* root = CGUIRoot::GetInstance();
			root->GetGUIState().width = 800;
			root->GetGUIState().height = 600;
			return root;
		}
		void TearDown() override
		{
			// The root goes first, the object manager after it. Tests that rebuild the tree in a
			// loop make the same two calls in the same order at the end of a pass.
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}

		// Creates a left-top aligned control, gives it its name and rectangle, and only then
		// attaches it. A null parent puts it directly under the root. The position is relative to
		// the parent, so a child at 10 in a box at 100 starts at 110 on the screen.
		template <class T>
		T* Make(const char* name, CGUIBase* parent, int x, int y, int w, int h)
		{
			T* c = new T();
			c->InitObject(name, "_lt", x, y, w, h);
			CGUIRoot::GetInstance()->AttachGUIElement(parent, c);
			return c;
		}

		// Names in list order, which runs from the bottom of the stack to the top: the last name
		// belongs to the child that a hit test reaches first.
		static std::vector<std::string> Names(CGUIContainer* c)
		{
			std::vector<std::string> out;
			for (CGUIBase* child : *c->GetChildren())
				out.push_back(child->GetName());
			return out;
		}

		// Hands the message straight to the control's MsgProc, so no hit test or focus rule of the
		// root decides who receives it. The time is a parameter because the scroll bar's repeat is
		// checked against message times and not a real clock.
		static bool Send(CGUIBase* c, int message, int x, int y, uint32_t time, int32_t lParam = 0)
		{
			tagMSG msg{};
			msg.message = static_cast<uint32_t>(message);
			msg.pt = tagPOINT{x, y};
			msg.time = time;
			msg.lParam = lParam;
			return c->MsgProc(&msg);
		}

		// As a member of the fixture it is constructed before SetUp and destroyed after TearDown,
		// so it is there for the whole life of the root.
		KelmTest::MapConfig m_config;
	};
}

// Hit tests and focus chains step into a control as a container by its class; every control
// class must agree with its type's container answer (scripts and layouts ask the type).
TEST_F(GUIContainerTest, ContainerTypesAreExactlyTheContainerClasses)
{
	const struct
	{
		const char* name;
		// A plain function pointer, so the lambdas below can capture nothing and must return
		// exactly CGUIBase*. That is why the derived controls are cast.
		CGUIBase* (*make)();
	} controls[] = {
		{"container", [] { return static_cast<CGUIBase*>(new CGUIContainer()); }},
		{"list box", [] { return static_cast<CGUIBase*>(new CGUIListBox()); }},
		{"button", [] { return static_cast<CGUIBase*>(new CGUIButton()); }},
		{"text", [] { return static_cast<CGUIBase*>(new CGUIText()); }},
		{"edit box", [] { return static_cast<CGUIBase*>(new CGUIEditBox()); }},
		{"input-method edit box", [] { return static_cast<CGUIBase*>(new CGUIIMEEditBox()); }},
		{"scroll bar", [] { return static_cast<CGUIBase*>(new CGUIScrollBar()); }},
		{"slider", [] { return static_cast<CGUIBase*>(new CGUISlider()); }},
		{"tool tip", [] { return static_cast<CGUIBase*>(new CGUIToolTip()); }},
		{"plain control", [] { return new CGUIBase(); }},
	};
	for (const auto& control : controls)
	{
		CGUIBase* c = control.make();
		const CGUIType* type = c->GetGUIType();
		// A control without a type counts as no container here, so the null check on the type is
		// part of the expected answer.
		EXPECT_EQ(AsContainer(c) != nullptr, type && type->IsContainerType()) << control.name;
		// These controls are attached to nothing, so the reference from new is given back here.
		c->Release();
	}
	// The root is checked apart from the table because it is a singleton that must not be released
	// like the others.
	CGUIRoot* root = CGUIRoot::GetInstance();
	EXPECT_EQ(AsContainer(root), root);
	EXPECT_TRUE(root->GetGUIType()->IsContainerType());
}

TEST_F(GUIContainerTest, ZOrderInsertionAndMoves)
{
	// The controls a and b are first made under the root and given z-order 5, then moved into the
	// box, so the place they get is decided at insertion. The control low keeps its default
	// z-order and stays below them.
	CGUIContainer* box = Make<CGUIContainer>("box", nullptr, 0, 0, 400, 300);
	CGUIBase* low = Make<CGUIBase>("low", box, 0, 0, 10, 10);
	CGUIBase* a = Make<CGUIBase>("a", nullptr, 0, 0, 10, 10);
	a->SetZOrder(5);
	CGUIBase* b = Make<CGUIBase>("b", nullptr, 0, 0, 10, 10);
	b->SetZOrder(5);
	CGUIRoot* root = CGUIRoot::GetInstance();
	root->AttachGUIElement(box, a);
	root->AttachGUIElement(box, b);
	EXPECT_EQ(Names(box), (std::vector<std::string>{"low", "a", "b"})) << "equal z-order: the newest last";
	box->UpdateRects();
	EXPECT_EQ(box->GetObjectAtPoint(5, 5), b) << "the newest of equals is hit first";
	// Moves b only among its equals: it goes below a, which also has 5, but not below low.
	b->SendToBack();
	EXPECT_EQ(Names(box), (std::vector<std::string>{"low", "b", "a"})) << "never before a lower z-order";
	b->BringToFront();
	EXPECT_EQ(Names(box), (std::vector<std::string>{"low", "a", "b"}));
	low->BringToFront();
	EXPECT_EQ(Names(box), (std::vector<std::string>{"low", "a", "b"})) << "the z-order wins";

	CGUIBase* loose = Make<CGUIBase>("loose", nullptr, 0, 0, 1, 1);
	// The control is taken out of the tree first, so that AddChild alone decides whether and where
	// it enters the box.
	root->DetachGUIElement(loose);
	// The box holds three children, so the valid indices are 0 to 2 and 5 names none of them. The
	// count must stay at 3.
	box->AddChild(loose, 5);
	EXPECT_EQ(box->GetChildCount(), 3) << "an index naming no child adds nothing";
	box->AddChild(loose, 0);
	EXPECT_EQ(Names(box)[0], "loose");
	box->RemoveChild(loose);
	// Neither the detach nor RemoveChild destroys the control, so the test gives up the reference
	// itself.
	loose->Release();
}

TEST_F(GUIContainerTest, TopLevelAndPopUp)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIContainer* top = Make<CGUIContainer>("top", nullptr, 0, 0, 100, 100);
	top->SetZOrder(3);
	top->SetTopLevel(true);
	EXPECT_TRUE(top->GetTopLevel());
	// Top-level status lifts the z-order by 1000, so the 3 set above reads as 1003.
	EXPECT_EQ(top->GetZOrder(), 1003);
	ASSERT_EQ(root->GetTopLevelControls().size(), 1u);
	top->SetVisible(false);
	EXPECT_FALSE(top->GetTopLevel()) << "hiding ends top-level status";
	EXPECT_TRUE(root->GetTopLevelControls().empty());

	// Mode 1 hides the pop-up when the focus leaves it, mode 2 deletes it. The visible field is
	// read only when the pop-up survives, so its value in the second row has no effect.
	struct Case { int mode; bool deleted; bool visible; };
	const Case cases[] = {{1, false, false}, {2, true, true}};
	for (const Case& k : cases)
	{
		CGUIContainer* popup = Make<CGUIContainer>("popup", nullptr, 0, 0, 50, 50);
		popup->SetCanHaveFocus(true);
		// The number is taken while the pop-up surely exists. In mode 2 the pointer is dangling by
		// the time of the check, so only a lookup by number can be used.
		const int id = popup->GetID();
		popup->SetPopUp(k.mode);
		EXPECT_EQ(root->GetKeyFocus(), popup) << k.mode;
		CGUIBase* other = Make<CGUIBase>("other", nullptr, 0, 0, 5, 5);
		other->SetCanHaveFocus(true);
		other->Focus();
		// Carries out deletions that were posted rather than done at once, so that a pop-up of
		// mode 2 is gone before it is looked up.
		root->DeletePostedObjects();
		EXPECT_EQ(root->GetUIObject(id) == nullptr, k.deleted) << k.mode;
		if (!k.deleted)
		{
			EXPECT_EQ(popup->GetVisible(), k.visible) << k.mode;
			// The hidden pop-up is still alive and attached. It is released here so that the next
			// case starts without it.
			popup->Release();
		}
		other->Release();
	}

	// The capture begins only now, so the message looked for below cannot come from the cases
	// above.
	KelmTest::GUILogCapture log;
	CGUIContainer* loose = new CGUIContainer();
	loose->InitObject("loose", "_lt", 0, 0, 1, 1);
	// The container has no parent and is not under the root. The call must leave the mode at 0 and
	// write the message, not take the focus.
	loose->SetPopUp(1);
	EXPECT_EQ(loose->GetPopUp(), 0);
	EXPECT_TRUE(log.Contains("Must Attach the object to another object or Root before setting popup property"));
	loose->Release();
}

TEST_F(GUIContainerTest, RecursiveHitSkipsClickThrough)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIContainer* outer = Make<CGUIContainer>("outer", nullptr, 0, 0, 300, 300);
	// Both children cover the same rectangle, 10 to 110 both ways, so only the order and the
	// click-through flag decide which of them is found.
	CGUIBase* below = Make<CGUIBase>("below", outer, 10, 10, 100, 100);
	CGUIBase* above = Make<CGUIBase>("above", outer, 10, 10, 100, 100);
	root->UpdateRects();
	EXPECT_EQ(root->GetUIObject(50, 50), above);
	above->SetClickThrough(true);
	EXPECT_EQ(root->GetUIObject(50, 50), below);
	below->SetClickThrough(true);
	EXPECT_EQ(root->GetUIObject(50, 50), outer) << "a nested container's null stands for itself";
	// Asked directly, the container answers null where the root has just reported the container
	// itself: null tells the caller that no child was hit. Once the container is click-through it
	// returns itself instead, so the two answers must not be mixed up.
	EXPECT_EQ(outer->GetObjectAtPointRecursive(50, 50), nullptr);
	outer->SetClickThrough(true);
	EXPECT_EQ(outer->GetObjectAtPointRecursive(50, 50), outer);
	EXPECT_EQ(root->GetUIObject(700, 500), nullptr) << "the root itself is no control";
}

TEST_F(GUIContainerTest, RecursiveHitsFindControlsInAlignedNestedContainers)
{
	// a container placed in another under each kind of alignment, a control at its left-top:
	// hits inside the control find it, hits beside it find the container
	struct Case
	{
		const char* alignment;
		int x, y, w, h;
	};
	const Case cases[] = {
		{"_lt", 20, 30, 120, 90}, {"_rb", -150, -120, 120, 90}, {"_ct", -10, 15, 120, 90},
		{"_ctr", -5, 0, 120, 90}, {"_fi", 25, 35, 40, 50}, {"_mb", 30, 5, 60, 100},
	};
	CGUIRoot* root = CGUIRoot::GetInstance();
	int n = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.alignment);
		// The trees of earlier cases stay attached, hidden, until TearDown, so the names are
		// numbered to keep them apart.
		const std::string name = "outer" + std::to_string(n++);
		CGUIContainer* outer = Make<CGUIContainer>(name.c_str(), nullptr, 100, 80, 400, 300);
		CGUIContainer* middle = new CGUIContainer();
		middle->InitObject((name + "middle").c_str(), c.alignment, c.x, c.y, c.w, c.h);
		root->AttachGUIElement(outer, middle);
		CGUIBase* inner = Make<CGUIBase>((name + "inner").c_str(), middle, 4, 6, 20, 10);
		root->UpdateRects();
		CGUIPosition at;
		// Where the middle container ends up depends on its alignment, so the test points are
		// taken from its computed rectangle and not from the numbers in the table.
		middle->GetAbsolutePosition(&at, middle->GetPosition());
		// The inner control covers 4 to 24 across and 6 to 16 down within the middle one. An
		// offset of 10, 10 lies inside it, 2, 2 lies left of and above it, and 30, 10 lies to its
		// right.
		EXPECT_EQ(root->GetUIObject(at.rect.left + 10, at.rect.top + 10), inner);
		EXPECT_EQ(root->GetUIObject(at.rect.left + 2, at.rect.top + 2), middle);
		EXPECT_EQ(root->GetUIObject(at.rect.left + 30, at.rect.top + 10), middle);
		// The outer containers share one rectangle, so the finished one is hidden to keep its tree
		// from answering in the next case.
		outer->SetVisible(false);
	}
}

TEST_F(GUIContainerTest, RecursiveHitsFollowEveryChangeAfterTheRectanglesAreKept)
{
	// hit tests keep the children's rectangles while no placement changes: after a change of
	// any kind, made once they are kept, the first, second and later tests must all find what
	// the changed tree holds
	struct Tree
	{
		CGUIRoot* root;
		CGUIContainer* box;
		CGUIBase* low;
		CGUIBase* high;
	};
	struct Change
	{
		const char* name;
		// A change may delete high and leave its pointer in the tree dangling. The checks after it
		// therefore compare names and never touch the stored pointers again.
		void (*apply)(Tree&);
		int x, y;
		const char* expected; ///< the name found, "" for none
	};
	// As made, the box holds 100 to 300, low 110 to 160 and high 130 to 180, so 140 lies in both
	// children. Moving high to 120, 120 puts it at 220 to 270: the point 140 then falls to low and
	// the point 230 finds high.
	const Change changes[] = {
		{"nothing", [](Tree&) {}, 140, 140, "high"},
		{"high moved", [](Tree& t) { t.high->SetLocation(120, 120); }, 140, 140, "low"},
		{"high moved onto empty space", [](Tree& t) { t.high->SetLocation(120, 120); }, 230, 230, "high"},
		{"high shrunk", [](Tree& t) { t.high->SetSize(5, 5); }, 140, 140, "low"},
		{"high grown", [](Tree& t) { t.high->SetSize(150, 150); }, 260, 260, "high"},
		{"high written through its position", [](Tree& t) { t.high->GetPosition()->rect = tagRECT{150, 150, 190, 190}; }, 260, 260, "high"},
		{"high placed from its position record", [](Tree& t) { t.high->SetPositionI(CGUIPosition(150, 150, 20, 20)); }, 255, 255, "high"},
		{"high re-aligned", [](Tree& t) { t.high->Reposition("_rb", -40, -40, 30, 30); }, 270, 270, "high"},
		{"high hidden", [](Tree& t) { t.high->SetVisible(false); }, 140, 140, "low"},
		{"high disabled", [](Tree& t) { t.high->SetEnabled(false); }, 140, 140, "low"},
		{"high click-through", [](Tree& t) { t.high->SetClickThrough(true); }, 140, 140, "low"},
		{"low brought to the front", [](Tree& t) { t.low->BringToFront(); }, 140, 140, "low"},
		{"low brought to the front, a point in high only", [](Tree& t) { t.low->BringToFront(); }, 170, 170, "high"},
		{"high sent to the back", [](Tree& t) { t.high->SendToBack(); }, 140, 140, "low"},
		{"high sent to the back, a point in low only", [](Tree& t) { t.high->SendToBack(); }, 115, 115, "low"},
		{"high detached", [](Tree& t) { t.root->DetachGUIElement(t.high); }, 140, 140, "low"},
		{"high deleted", [](Tree& t) { t.root->DeleteGUIObject(t.high); }, 140, 140, "low"},
		{"high deleted, a new control elsewhere",
			[](Tree& t) {
				t.root->DeleteGUIObject(t.high);
				// The allocator may hand this control the memory that high has just given up.
				// Rectangles kept under the child's address alone would then still place it at
				// 140, where only low is now.
				auto* other = new CGUIBase();
				other->InitObject("other", "_lt", 120, 120, 50, 50);
				t.root->AttachGUIElement(t.box, other);
			},
			140, 140, "low"},
		{"nine more children along the bottom, found four at a time",
			[](Tree& t) {
				// Child i starts at 100 + 20 * i, so c6 covers 220 to 235 and holds 225. It comes
				// ninth in the list after low, high and c0 to c5, which makes it the first of the
				// third group of four. With eleven children the last group is not full.
				for (int i = 0; i < 9; ++i)
				{
					auto* c = new CGUIBase();
					c->InitObject(("c" + std::to_string(i)).c_str(), "_lt", i * 20, 170, 15, 15);
					t.root->AttachGUIElement(t.box, c);
				}
			},
			225, 275, "c6"},
		{"high to another parent",
			[](Tree& t) {
				// The position 30, 30 stays but is now counted from the screen and not from the
				// box. High covers 30 to 80, and the point 40, 40 finds it.
				t.root->DetachGUIElement(t.high);
				t.root->AttachGUIElement(nullptr, t.high);
			},
			40, 40, "high"},
		{"box moved", [](Tree& t) { t.box->SetLocation(0, 0); }, 40, 40, "high"},
		{"box moved away from the point", [](Tree& t) { t.box->SetLocation(400, 400); }, 140, 140, ""},
		{"screen narrowed under a right-aligned box",
			[](Tree& t) {
				// At 800 wide the box starts at 500 and high at 530, so 540 hits it. At 640 wide
				// the box starts at 340 and high covers 370 to 420, where 380 hits it.
				t.box->Reposition("_rt", -300, 100, 200, 200);
				t.root->UpdateRects();
				for (int i = 0; i < 3; ++i)
					t.root->GetUIObject(540, 140); // kept in the box's new place
				// The width is written straight into the state, with no call that could announce
				// the change.
				t.root->GetGUIState().width = 640;
			},
			380, 140, "high"},
	};
	for (const Change& change : changes)
	{
		SCOPED_TRACE(change.name);
		// The root is made anew because the pass before this one deleted it, and with it the 800
		// by 600 size.
		CGUIRoot* root = SizedRoot();
		Tree t{root, Make<CGUIContainer>("box", nullptr, 100, 100, 200, 200), nullptr, nullptr};
		t.low = Make<CGUIBase>("low", t.box, 10, 10, 50, 50);
		t.high = Make<CGUIBase>("high", t.box, 30, 30, 50, 50);
		root->UpdateRects();
		// Asking several times makes the rectangles be kept and then used, so the change below
		// meets kept data and not a first, full test. A wrong answer here ends the test, since the
		// later checks would mean nothing.
		for (int i = 0; i < 3; ++i)
			ASSERT_EQ(root->GetUIObject(140, 140), t.high) << "as made, test " << i;
		change.apply(t);
		root->UpdateRects();
		for (int i = 0; i < 3; ++i)
		{
			CGUIBase* found = root->GetUIObject(change.x, change.y);
			// A miss is turned into an empty name, which matches the empty text in the table.
			EXPECT_EQ(found ? found->GetName() : std::string(), change.expected) << "test " << i << " after the change";
		}
		CGUIRoot::DeleteInstance();
		CObjectManager::GetSingleton().Finalize();
	}
}

TEST_F(GUIContainerTest, KeptHitsFollowTheChildOrderWithoutANewLayout)
{
	// the order of the children changes between hit tests, with no layout pass after it that
	// would move anything: the kept rectangles must not hide the new order (low holds 110 to
	// 160, high 130 to 180, high on top as made)
	struct Change
	{
		const char* name;
		void (*apply)(CGUIContainer* box, CGUIBase* low, CGUIBase* high);
		int x, y;
		const char* expected;
	};
	// Writes into the child list itself and goes round the methods that order the children, so
	// nothing tells the box that its order has changed.
	const auto swap = [](CGUIContainer* box, CGUIBase*, CGUIBase*) { std::swap((*box->GetChildren())[0], (*box->GetChildren())[1]); };
	const Change changes[] = {
		{"swapped through the child list, a point in both", swap, 140, 140, "low"},
		{"swapped through the child list, a point in high only", swap, 170, 170, "high"},
		{"low brought to the front, a point in high only", [](CGUIContainer*, CGUIBase* low, CGUIBase*) { low->BringToFront(); }, 170, 170, "high"},
		{"high sent to the back, a point in high only", [](CGUIContainer*, CGUIBase*, CGUIBase* high) { high->SendToBack(); }, 170, 170, "high"},
		{"high sent to the back, a point in both", [](CGUIContainer*, CGUIBase*, CGUIBase* high) { high->SendToBack(); }, 140, 140, "low"},
	};
	for (const Change& change : changes)
	{
		SCOPED_TRACE(change.name);
		CGUIRoot* root = SizedRoot();
		CGUIContainer* box = Make<CGUIContainer>("box", nullptr, 100, 100, 200, 200);
		CGUIBase* low = Make<CGUIBase>("low", box, 10, 10, 50, 50);
		CGUIBase* high = Make<CGUIBase>("high", box, 30, 30, 50, 50);
		root->UpdateRects();
		for (int i = 0; i < 3; ++i)
		{
			// Two points are asked so that both are answered from kept data before the change: 140
			// lies in both children, 170 only in high, because low ends at 160.
			ASSERT_EQ(root->GetUIObject(140, 140), high) << "as made, test " << i;
			ASSERT_EQ(root->GetUIObject(170, 170), high) << "as made, test " << i;
		}
		// No UpdateRects comes between the change and the hit tests. A layout pass might renew
		// what is kept and hide an outdated order.
		change.apply(box, low, high);
		for (int i = 0; i < 3; ++i)
		{
			CGUIBase* found = root->GetUIObject(change.x, change.y);
			EXPECT_EQ(found ? found->GetName() : std::string(), change.expected) << "test " << i << " after the change";
		}
		CGUIRoot::DeleteInstance();
		CObjectManager::GetSingleton().Finalize();
	}
}

TEST_F(GUIContainerTest, KeptHitsOverManyChildrenFindWhatTheFullTestFinds)
{
	// children in a grid that spans several blocks of kept rectangles, with overlaps across
	// blocks, a hidden child over lower ones and, lowest of all, a right-aligned child the kept
	// rectangles cannot place: every point finds the topmost child that holds it
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIContainer* box = Make<CGUIContainer>("box", nullptr, 100, 100, 300, 200);
	auto* aligned = new CGUIBase();
	// The child is attached before the grid, so it is the lowest. It covers 360 to 390 across and
	// 260 to 290 down on the screen.
	aligned->InitObject("aligned", "_rb", -40, -40, 30, 30);
	root->AttachGUIElement(box, aligned);
	// Five rows of nine children, 25 wide and 30 apart, which leaves gaps where the box itself
	// must be found.
	for (int i = 0; i < 45; ++i)
		Make<CGUIBase>(("c" + std::to_string(i)).c_str(), box, (i % 9) * 30, (i / 9) * 30, 25, 25);
	Make<CGUIBase>("wide", box, 20, 20, 200, 10);
	// Comes above the grid's first cells and covers them. If its flag were not asked, it would be
	// found in place of the children under it.
	Make<CGUIBase>("hidden", box, 0, 0, 60, 60)->SetVisible(false);
	CGUIBase* last = Make<CGUIBase>("last", box, 250, 150, 20, 20);
	// the grid's last row moved below the rest: the blocks no longer follow the rows
	std::vector<CGUIBase*>& children = *box->GetChildren();
	// Index 0 is the aligned child and 1 to 45 are c0 to c44. The rotation brings index 37, which
	// is c36, to index 1, so the last row takes 1 to 9 and the others follow. The three children
	// added after the grid stay on top.
	std::rotate(children.begin() + 1, children.begin() + 37, children.begin() + 46);
	root->UpdateRects();
	// The reference answer, worked out without kept rectangles: nothing outside the box, else the
	// topmost visible child that holds the point, else the box.
	const auto expected = [&](int x, int y) -> CGUIBase* {
		if (!box->IsPointInControl(x, y))
			return nullptr;
		// Counts down from the top of the stack. The test is made before the decrement takes
		// effect in the body, so the unsigned index ends at 0 and an empty list runs no pass.
		for (size_t i = children.size(); i-- > 0;)
			if (children[i]->GetVisible() && children[i]->IsPointInControl(x, y))
				return children[i];
		return box;
	};
	ASSERT_EQ(root->GetUIObject(355, 255), last);
	ASSERT_EQ(root->GetUIObject(385, 285), aligned);
	// The sweep starts and ends 5 outside the box, which covers 100 to 400 across and 100 to 300
	// down, so misses are compared as well as hits.
	for (int pass = 0; pass < 3; ++pass) // the first test keeps nothing, the later ones use what is kept
		for (int y = 95; y <= 305; y += 5)
			for (int x = 95; x <= 405; x += 5)
			{
				CGUIBase* found = root->GetUIObject(x, y);
				CGUIBase* want = expected(x, y);
				ASSERT_EQ(found ? found->GetName() : std::string(), want ? want->GetName() : std::string())
					<< "at " << x << ", " << y << ", pass " << pass;
			}
}

namespace
{
	/** A left-top placed plain control in the box. */
	CGUIBase* Place(const char* name, CGUIContainer* box, int x, int y, int w, int h)
	{
		// A free function and not the fixture's Make, because the lambdas in the layout table
		// capture nothing and so cannot reach a member of the test.
		auto* c = new CGUIBase();
		c->InitObject(name, "_lt", x, y, w, h);
		CGUIRoot::GetInstance()->AttachGUIElement(box, c);
		return c;
	}
}

TEST_F(GUIContainerTest, KeptHitsOverEveryLayoutFindWhatTheFullTestFinds)
{
	// layouts whose kept rectangles make grids of many shapes, or none at all: children
	// stacked over each other (lists too long to keep), a long thin row, children reaching out
	// of the box on every side, single pixels, one child, and children that hold everything
	// among placed ones; every point in and around the box finds the topmost child that holds it
	struct Layout
	{
		const char* name;
		void (*make)(CGUIContainer* box);
	};
	const Layout layouts[] = {
		{"forty children over each other, every third hidden",
			[](CGUIContainer* box) {
				// Child i is i narrower and 2 * i lower than the first, so the later, higher ones
				// leave strips of the lower ones showing. Every third, starting with 0, is hidden
				// and has to be passed over.
				for (int i = 0; i < 40; ++i)
					Place(("s" + std::to_string(i)).c_str(), box, i % 5, i % 7, 300 - i, 200 - 2 * i)->SetVisible(i % 3 != 0);
			}},
		{"a long thin row",
			[](CGUIContainer* box) {
				// A point on the right or bottom edge still counts as inside. A child from 0 to 9
				// and the next from 10 to 19 therefore meet without a gap, and one wrong pixel
				// gives the wrong name.
				for (int i = 0; i < 30; ++i)
					Place(("r" + std::to_string(i)).c_str(), box, i * 10, 95, 9, 3);
			}},
		{"children reaching out of the box",
			[](CGUIContainer* box) {
				// The parts outside the box must not be found. This child covers 60 to 120 across
				// on the screen, but the box starts at 100, so the point 70, 160 finds nothing
				// although the child holds it.
				Place("left", box, -40, 50, 60, 20);
				Place("top", box, 100, -30, 20, 60);
				Place("right", box, 280, 120, 60, 20);
				Place("bottom", box, 150, 180, 20, 60);
				Place("middle", box, 0, 90, 300, 20);
			}},
		{"single pixels and one wide child below them",
			[](CGUIContainer* box) {
				// Fills the box, so a point that misses the single pixels must find this child and
				// not the box.
				Place("under", box, 0, 0, 300, 200);
				for (int i = 0; i < 20; ++i)
					Place(("p" + std::to_string(i)).c_str(), box, 15 * i, 10 * i, 1, 1);
			}},
		{"one child", [](CGUIContainer* box) { Place("only", box, 40, 40, 30, 30); }},
		{"children that hold everything between placed ones",
			[](CGUIContainer* box) {
				for (int i = 0; i < 12; ++i)
				{
					// Children 1, 5 and 9 are right-bottom aligned and lie between the left-top
					// ones in the list, so both kinds have to be tested in one common order.
					if (i % 4 == 1)
					{
						auto* aligned = new CGUIBase();
						aligned->InitObject(("a" + std::to_string(i)).c_str(), "_rb", -60 - 10 * i, -50, 40, 40);
						CGUIRoot::GetInstance()->AttachGUIElement(box, aligned);
					}
					else
						Place(("c" + std::to_string(i)).c_str(), box, (i % 6) * 45, (i / 6) * 70, 40, 60);
				}
			}},
	};
	for (const Layout& layout : layouts)
	{
		SCOPED_TRACE(layout.name);
		CGUIRoot* root = SizedRoot();
		CGUIContainer* box = Make<CGUIContainer>("box", nullptr, 100, 100, 300, 200);
		layout.make(box);
		root->UpdateRects();
		// A reference to the live list, not a copy. It is valid only until the root is deleted at
		// the end of this pass.
		const std::vector<CGUIBase*>& children = *box->GetChildren();
		const auto expected = [&](int x, int y) -> CGUIBase* {
			if (!box->IsPointInControl(x, y))
				return nullptr;
			for (size_t i = children.size(); i-- > 0;)
				if (children[i]->GetVisible() && children[i]->IsPointInControl(x, y))
					return children[i];
			return box;
		};
		// every pixel: an edge that falls on the first pixel of a cell is found
		for (int pass = 0; pass < 3; ++pass) // the first test keeps nothing, the later ones use what is kept
			for (int y = 55; y <= 345; ++y)
				for (int x = 45; x <= 455; ++x)
				{
					// The sweep covers 45 to 455 across and 55 to 345 down. That takes in the
					// parts of children that reach out of the box, the farthest of which end at 60
					// and 440 across and at 70 and 340 down.
					CGUIBase* found = root->GetUIObject(x, y);
					CGUIBase* want = expected(x, y);
					ASSERT_EQ(found ? found->GetName() : std::string(), want ? want->GetName() : std::string())
						<< "at " << x << ", " << y << ", pass " << pass;
				}
		CGUIRoot::DeleteInstance();
		CObjectManager::GetSingleton().Finalize();
	}
}

TEST_F(GUIContainerTest, ARecursiveHitSeesWhatAFullTestOfAChildChanged)
{
	// the top child, asked in full, changes its siblings and says no; the children below it
	// must then be tested as they are, not as the kept rectangles have them
	struct Change
	{
		const char* name;
		void (*apply)(CGUIContainer* box, CGUIBase* low);
		const char* expected;
	};
	// Other and the hooked control cover 130 to 180, low lies away at 250. Moved to 30, 30, low
	// covers 130 to 150 and is above other, so it is found at 140. After the swap low is still far
	// away, so other must be found at its new index.
	const Change changes[] = {
		{"low moved under the point", [](CGUIContainer*, CGUIBase* low) { low->SetLocation(30, 30); }, "low"},
		{"low's position written under the point", [](CGUIContainer*, CGUIBase* low) { low->GetPosition()->rect = tagRECT{30, 30, 50, 50}; }, "low"},
		{"the two below swapped", [](CGUIContainer* box, CGUIBase*) { std::swap((*box->GetChildren())[0], (*box->GetChildren())[1]); }, "other"},
	};
	for (const Change& change : changes)
	{
		SCOPED_TRACE(change.name);
		CGUIRoot* root = SizedRoot();
		CGUIContainer* box = Make<CGUIContainer>("box", nullptr, 100, 100, 200, 200);
		Make<CGUIBase>("other", box, 30, 30, 50, 50);
		CGUIBase* low = Make<CGUIBase>("low", box, 150, 150, 20, 20);
		auto* hooked = new HookedControl();
		hooked->InitObject("hooked", "_lt", 30, 30, 50, 50);
		root->AttachGUIElement(box, hooked);
		root->UpdateRects();
		for (int i = 0; i < 3; ++i)
			ASSERT_EQ(root->GetUIObject(140, 140)->GetName(), "other") << "as made, test " << i;
		// Set only after the hit tests above, in which the hooked control simply said no. The
		// captured references are good because the hook runs within this pass of the loop.
		hooked->m_onVisible = [&] { change.apply(box, low); };
		// A single question, because the hook is used up by it. The children change while this
		// very hit test is under way.
		CGUIBase* found = root->GetUIObject(140, 140);
		EXPECT_EQ(found ? found->GetName() : std::string(), change.expected);
		CGUIRoot::DeleteInstance();
		CObjectManager::GetSingleton().Finalize();
	}
}

TEST_F(GUIContainerTest, PointTestsReadTheAbsolutePositionAfterEveryChange)
{
	// hit tests read only the rectangle of the absolute position: after each change of the
	// control, its parents or the screen it must be the full position's rectangle, edges and
	// all (a reversed width included)
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIContainer* outer = Make<CGUIContainer>("outer", nullptr, 50, 40, 500, 400);
	CGUIContainer* middle = Make<CGUIContainer>("middle", outer, 20, 30, 300, 200);
	CGUIBase* control = Make<CGUIBase>("control", middle, 5, 6, 40, 20);
	CGUIContainer* other = Make<CGUIContainer>("other", nullptr, 600, 10, 100, 100);
	root->UpdateRects();
	struct Change
	{
		const char* name;
		void (*apply)(CGUIRoot*, CGUIContainer*, CGUIContainer*, CGUIBase*, CGUIContainer*);
	};
	// The changes add up: each is applied to what the ones before it left, so their order matters.
	// The last one moves the other container, which affects the control only because the entry
	// before it made that container its parent.
	const Change changes[] = {
		{"as made", [](CGUIRoot*, CGUIContainer*, CGUIContainer*, CGUIBase*, CGUIContainer*) {}},
		{"control moved", [](CGUIRoot*, CGUIContainer*, CGUIContainer*, CGUIBase* c, CGUIContainer*) { c->SetLocation(70, 80); }},
		{"control resized", [](CGUIRoot*, CGUIContainer*, CGUIContainer*, CGUIBase* c, CGUIContainer*) { c->SetSize(11, 9); }},
		{"outer moved", [](CGUIRoot*, CGUIContainer* o, CGUIContainer*, CGUIBase*, CGUIContainer*) { o->SetLocation(10, 15); }},
		{"middle right-bottom aligned",
			[](CGUIRoot*, CGUIContainer*, CGUIContainer* m, CGUIBase*, CGUIContainer*) { m->Reposition("_rb", -200, -150, 180, 140); }},
		{"screen narrowed", [](CGUIRoot* r, CGUIContainer*, CGUIContainer*, CGUIBase*, CGUIContainer*) { r->GetGUIState().width = 640; }},
		{"control centred", [](CGUIRoot*, CGUIContainer*, CGUIContainer*, CGUIBase* c, CGUIContainer*) { c->Reposition("_ct", -10, 4, 30, 12); }},
		{"control reversed",
			[](CGUIRoot*, CGUIContainer*, CGUIContainer*, CGUIBase* c, CGUIContainer*) {
				// Goes back to left-top alignment first, so that the rectangle written next is
				// read as plain edges. With left at 30 and right at 10 no point satisfies both
				// limits, and the expected answer is no everywhere.
				c->Reposition("_lt", 30, 40, 10, 10);
				c->GetPosition()->rect = tagRECT{30, 40, 10, 25}; // right left of left
			}},
		{"control to another parent",
			[](CGUIRoot* r, CGUIContainer*, CGUIContainer*, CGUIBase* c, CGUIContainer* o) {
				r->DetachGUIElement(c);
				r->AttachGUIElement(o, c);
			}},
		{"other scrolled", [](CGUIRoot*, CGUIContainer*, CGUIContainer*, CGUIBase*, CGUIContainer* o) { o->GetPosition()->SetXY(590, 0); }},
	};
	for (const Change& change : changes)
	{
		SCOPED_TRACE(change.name);
		change.apply(root, outer, middle, control, other);
		root->UpdateRects();
		CGUIPosition full;
		control->GetAbsolutePosition(&full, control->GetPosition());
		const tagRECT r = control->GetAbsoluteRect();
		EXPECT_EQ(r.left, full.rect.left);
		EXPECT_EQ(r.top, full.rect.top);
		EXPECT_EQ(r.right, full.rect.right);
		EXPECT_EQ(r.bottom, full.rect.bottom);
		// The second form of the point test is handed the parent's absolute position in place of
		// finding it itself. Both forms must give the same answer.
		CGUIPosition parent;
		control->GetParent()->GetAbsolutePosition(&parent, control->GetParent()->GetPosition());
		// The values just outside an edge and on it. Both edges belong to the control, so a
		// control from 50 to 90 holds 50 and 90 but not 49 or 91.
		const int xs[] = {full.rect.left - 1, full.rect.left, full.rect.right, full.rect.right + 1};
		const int ys[] = {full.rect.top - 1, full.rect.top, full.rect.bottom, full.rect.bottom + 1};
		for (int x : xs)
			for (int y : ys)
			{
				const bool inside = full.rect.left <= x && x <= full.rect.right && full.rect.top <= y && y <= full.rect.bottom;
				EXPECT_EQ(control->IsPointInControl(x, y), inside) << x << "," << y;
				EXPECT_EQ(control->IsPointInControl(x, y, parent), inside) << x << "," << y;
			}
	}
}

TEST_F(GUIContainerTest, KeptAbsoluteRectanglesFollowEveryChange)
{
	// a control's absolute rectangle is kept from one question to the next: asked again after
	// any change of the control, its parents, the way up to the root or the root's size, it is
	// the full position's rectangle (worked out here through the position for reading, which
	// counts as no change)
	CGUIRoot* root = SizedRoot();
	CGUIContainer* outer = Make<CGUIContainer>("outer", nullptr, 50, 40, 500, 400);
	CGUIContainer* middle = Make<CGUIContainer>("middle", outer, 20, 30, 300, 200);
	CGUIBase* control = Make<CGUIBase>("control", middle, 5, 6, 40, 20);
	CGUIContainer* other = Make<CGUIContainer>("other", nullptr, 600, 10, 100, 100);
	CGUIContainer* loose = new CGUIContainer(); // not attached: its way up ends before the root
	loose->InitObject("loose", "_lt", 7, 9, 200, 200);
	struct Change
	{
		const char* name;
		// The changes here capture the controls, which a plain function pointer could not do.
		std::function<void()> apply;
	};
	// The steps build on each other. Outer is right-bottom aligned before the screen shrinks,
	// because only then does the size move it: its left edge goes from 1000 - 300 = 700 to 640 -
	// 300 = 340, its top from 600 - 250 = 350 to 480 - 250 = 230.
	const Change changes[] = {
		{"as made", [] {}},
		{"screen widened in place", [&] { root->GetGUIState().width = 1000; }},
		{"outer right-bottom aligned", [&] { outer->Reposition("_rb", -300, -250, 280, 240); }},
		{"screen narrowed in place", [&] { root->GetGUIState().width = 640; }},
		{"screen lowered in place", [&] { root->GetGUIState().height = 480; }},
		{"viewport changed", [&] { root->UpdateViewport(0, 0, 900, 700, true); }},
		{"outer moved", [&] { outer->Reposition("_lt", 10, 15, 500, 400); }},
		{"middle moved", [&] { middle->SetLocation(33, 44); }},
		{"middle centred", [&] { middle->Reposition("_ct", -20, 10, 100, 80); }},
		{"outer resized", [&] { outer->SetSize(260, 300); }},
		{"control moved", [&] { control->SetLocation(70, 80); }},
		{"control written through its position", [&] { control->GetPosition()->rect = tagRECT{1, 2, 31, 42}; }},
		{"outer anchored in 3D", [&] {
			 // The two calls belong together: the projected point matters to the position once it
			 // is relative to a 3D object. The next step moves the point alone.
			 outer->GetPosition()->relativeTo = CGUIPosition::RelativeTo3DObject;
			 outer->SetProjectedPoint(Vector3(100.f, 50.f, 0.f));
		 }},
		{"outer's projected point moved", [&] { outer->SetProjectedPoint(Vector3(140.f, 90.f, 0.f)); }},
		{"outer placed again", [&] { outer->Reposition("_lt", 40, 20, 500, 400); }},
		{"middle to another parent", [&] {
			 root->DetachGUIElement(middle);
			 root->AttachGUIElement(other, middle);
		 }},
		{"other moved", [&] { other->SetLocation(300, 200); }},
		{"middle out of the tree", [&] {
			 // Middle takes the control along into a container that is not under the root. From
			 // here on a change of loose must still reach the control.
			 root->DetachGUIElement(middle);
			 loose->AddChild(middle);
		 }},
		{"loose moved", [&] { loose->SetLocation(70, 90); }},
		{"screen widened with the tree loose", [&] { root->GetGUIState().width = 1200; }},
	};
	const auto fullRect = [](CGUIBase* c) {
		CGUIPosition full;
		c->GetAbsolutePosition(&full, &c->GetPositionRead());
		return full.rect;
	};
	for (const Change& change : changes)
	{
		SCOPED_TRACE(change.name);
		// asked before the change, twice, so that what is kept is what gets asked
		for (int i = 0; i < 2; ++i)
		{
			// The answers are thrown away. The calls are made for what they leave behind.
			control->GetAbsoluteRect();
			middle->GetAbsoluteRect();
			control->IsPointInControl(0, 0);
		}
		// No UpdateRects follows, so the rectangles are asked for straight after the change,
		// without a layout pass to renew them.
		change.apply();
		for (CGUIBase* c : {static_cast<CGUIBase*>(control), static_cast<CGUIBase*>(middle)})
		{
			const tagRECT r = c->GetAbsoluteRect(), full = fullRect(c);
			EXPECT_EQ(r.left, full.left) << c->GetName();
			EXPECT_EQ(r.top, full.top) << c->GetName();
			EXPECT_EQ(r.right, full.right) << c->GetName();
			EXPECT_EQ(r.bottom, full.bottom) << c->GetName();
		}
		const tagRECT full = fullRect(control);
		const int xs[] = {full.left - 1, full.left, full.right, full.right + 1};
		const int ys[] = {full.top - 1, full.top, full.bottom, full.bottom + 1};
		for (int x : xs)
			for (int y : ys)
			{
				const bool inside = full.left <= x && x <= full.right && full.top <= y && y <= full.bottom;
				EXPECT_EQ(control->IsPointInControl(x, y), inside) << x << "," << y;
			}
	}
	// Loose was never attached, so deleting the root does not reach it. By now it also holds
	// middle and the control.
	loose->Release();
}

TEST_F(GUIContainerTest, FocusChainsOfAnyDepth)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	// a branch of 25 nested containers with a control at the bottom, and a second branch
	std::vector<LoggingContainer*> branch;
	// A null parent puts c0 under the root. The loop then hangs each container in the one before
	// it, down to c24.
	CGUIBase* parent = nullptr;
	for (int i = 0; i < 25; ++i)
	{
		LoggingContainer* c = Make<LoggingContainer>(("c" + std::to_string(i)).c_str(), parent, 0, 0, 500, 500);
		branch.push_back(c);
		parent = c;
	}
	LoggingControl* leaf = Make<LoggingControl>("leaf", parent, 0, 0, 10, 10);
	// Only leaf and other may have the focus. The containers take part in the chain without being
	// able to hold it themselves.
	leaf->SetCanHaveFocus(true);
	LoggingControl* other = Make<LoggingControl>("other", nullptr, 0, 0, 10, 10);
	other->SetCanHaveFocus(true);

	leaf->Focus();
	// 25 containers and the leaf make 26 entries, with c24 at index 24 and the leaf last.
	ASSERT_EQ(g_focusLog.size(), 26u);
	EXPECT_EQ(g_focusLog.front(), "in:c0") << "top first";
	EXPECT_EQ(g_focusLog[24], "in:c24");
	EXPECT_EQ(g_focusLog.back(), "in:leaf");
	EXPECT_EQ(root->GetUIKeyFocus(), leaf);
	EXPECT_TRUE(leaf->HasFocus());

	g_focusLog.clear();
	other->Focus();
	// The leaf goes out first, then c24 up to c0 at index 25, and only after the whole old branch
	// does the new control come in: 1 + 25 + 1 entries.
	ASSERT_EQ(g_focusLog.size(), 27u);
	EXPECT_EQ(g_focusLog.front(), "out:leaf") << "deepest first";
	EXPECT_EQ(g_focusLog[25], "out:c0");
	EXPECT_EQ(g_focusLog.back(), "in:other");
	EXPECT_EQ(root->GetUIKeyFocus(), other);
	EXPECT_FALSE(leaf->HasFocus());
	// A container halfway down must also forget its focused child, or the old branch would still
	// lead to the leaf.
	EXPECT_EQ(branch[10]->GetKeyFocus(), nullptr);

	// the next focusable child in list order, wrapping to the front
	g_focusLog.clear();
	// c0 comes before other in the list but cannot have the focus, so the search wraps round and
	// ends where it started.
	root->NextKeyFocus();
	EXPECT_EQ(root->GetKeyFocus(), other) << "no other top-level child can have focus";
	EXPECT_EQ(root->GetNextEdit(other), nullptr);
	EXPECT_EQ(root->GetNextEdit(leaf), nullptr) << "a control that is not a child yields nothing";
}

TEST_F(GUIContainerTest, DestroyingAContainerTakesItsChildren)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIContainer* box = Make<CGUIContainer>("box", nullptr, 0, 0, 100, 100);
	CGUIBase* child = Make<CGUIBase>("child", box, 0, 0, 10, 10);
	// Numbers are noted while the objects exist, since the pointers may not be used after the
	// release.
	const int childId = child->GetID();
	const int barId = box->GetScrollBar(0)->GetID();
	// The vertical bar is index 0 and can be found by the container's name followed by its own.
	EXPECT_EQ(root->GetUIObject("box.vscrollbar"), box->GetScrollBar(0));
	// Must take the child and the scroll bar out of the lookup and the container out of the root's
	// child list.
	box->Release();
	EXPECT_EQ(root->GetUIObject(childId), nullptr);
	EXPECT_EQ(root->GetUIObject(barId), nullptr);
	EXPECT_EQ(root->GetChildCount(), 0);

	CGUIContainer* other = Make<CGUIContainer>("other", nullptr, 0, 0, 100, 100);
	Make<CGUIBase>("x", other, 0, 0, 10, 10);
	// Empties the container but leaves it alive, so it can still be asked for its child count.
	other->DestroyChildren();
	EXPECT_EQ(other->GetChildCount(), 0);
	EXPECT_EQ(root->GetUIObject("x"), nullptr);
}

TEST_F(GUIContainerTest, ScrollBarsAppearWhenContentExceedsTheVisibleArea)
{
	struct Case { int childRight; bool horizontal; };
	// The box is 200 wide, so a child ending at 200 just fits and one ending at 201 brings the
	// bar. The child is 50 high, less than the 84 left above a horizontal bar, so no vertical bar
	// is needed.
	const Case cases[] = {{200, false}, {201, true}};
	for (const Case& k : cases)
	{
		CGUIContainer* box = Make<CGUIContainer>("scroller", nullptr, 0, 0, 200, 100);
		box->SetScrollable(true);
		Make<CGUIBase>("wide", box, 0, 0, k.childRight, 50);
		box->UpdateRects();
		EXPECT_EQ((box->GetScrollType() & 1) != 0, k.horizontal) << k.childRight;
		EXPECT_EQ(box->GetClientRect().right, k.childRight);
		const tagRECT content = box->GetResource()->GetDrawingRects(0);
		EXPECT_EQ(content.bottom - content.top, k.horizontal ? 84 : 100) << "the bar takes its width from the height";
		// Takes the box and its child away, so that the next case can use the same names.
		box->Release();
	}
}

TEST_F(GUIContainerTest, ScrollMovesChildrenAndRemovingTheEdgeShrinks)
{
	CGUIContainer* box = Make<CGUIContainer>("scroller", nullptr, 0, 0, 200, 100);
	box->SetScrollable(true);
	CGUIBase* a = Make<CGUIBase>("a", box, 0, 0, 150, 300);
	CGUIBase* b = Make<CGUIBase>("b", box, 0, 40, 260, 20);
	box->UpdateRects();
	// Both bits are set: a is 300 high in a box of 100, and b is 260 wide in a box of 200. Bit 1
	// stands for the horizontal bar.
	EXPECT_EQ(box->GetScrollType(), 3u);
	const tagRECT before = box->GetClientRect();
	// Shifts the children themselves, so a goes from 0 to -20 and b from 40 to 20. The client
	// rectangle moves with them and must not grow.
	box->UpdateScroll(0, -20);
	EXPECT_EQ(a->GetY(), -20);
	EXPECT_EQ(b->GetY(), 20);
	const tagRECT after = box->GetClientRect();
	EXPECT_EQ(after.top, before.top - 20);
	EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << "the size stays";

	// a null invalidation scrolls back toward the start
	CGUIScrollBar* v = box->GetScrollBar(0);
	v->Scroll(50);
	EXPECT_GT(v->m_nPosition, 0);
	box->InvalidateRect(nullptr);
	EXPECT_EQ(v->m_nPosition, 0);

	// b alone reached to 260. Without it the content is as wide as a, 150, which fits in 200, so
	// the horizontal bar has to go.
	CGUIRoot::GetInstance()->DeleteGUIObject(b);
	box->UpdateRects();
	EXPECT_EQ(box->GetClientRect().right - box->GetClientRect().left, 150) << "rebuilt from the remaining children";
	EXPECT_EQ(box->GetScrollType() & 1, 0u);
}

TEST_F(GUIContainerTest, ScrollBarThumbAndClamping)
{
	CGUIScrollBar* bar = Make<CGUIScrollBar>("bar", nullptr, 0, 0, 20, 140);
	// The thumb's length now follows the page. The bar is 140 long with a button of 20 at each
	// end, which leaves a track of 100.
	bar->SetFixedThumb(false);
	bar->UpdateRects();
	EXPECT_FALSE(bar->IsHorizontal());
	struct Case { int start, end, page, position; int thumbLength; bool visible; int clamped; };
	// The length is track * page / range: for 10 to 20 with a page of 2 it is 100 * 2 / 10 = 20.
	// The highest position is the end less the page, so 30 is brought back to 18, and 4 is raised
	// to the start at 10.
	const Case cases[] = {
		{0, 100, 1, 0, 8, true, 0},      // 100 * 1 / 100 raised to 8
		{0, 10, 1, 0, 10, true, 0},
		{0, 5, 5, 3, 0, false, 0},       // range not above the page: the start
		{0, 5, 9, 3, 0, false, 0},
		{10, 20, 2, 30, 20, true, 18},
		{10, 20, 2, 4, 20, true, 10},
	};
	for (const Case& k : cases)
	{
		// Page and position are plain fields. SetTrackRange then works out the thumb and clamps
		// the position from them, so it has to come last.
		bar->m_nPageSize = k.page;
		bar->m_nPosition = k.position;
		bar->SetTrackRange(k.start, k.end);
		const tagRECT thumb = bar->GetResource()->GetDrawingRects(3);
		EXPECT_EQ(thumb.bottom - thumb.top, k.thumbLength) << k.end << "/" << k.page;
		EXPECT_EQ(bar->m_bThumbVisible, k.visible) << k.end << "/" << k.page;
		EXPECT_EQ(bar->m_nPosition, k.clamped) << k.end << "/" << k.page;
	}

	// a square bar is vertical; a wide one horizontal
	CGUIScrollBar* square = Make<CGUIScrollBar>("square", nullptr, 0, 0, 30, 30);
	// The orientation is settled by the layout pass: 1 when the bar is wider than high, otherwise
	// 2.
	square->UpdateRects();
	EXPECT_EQ(square->m_nOrientation, 2);
	CGUIScrollBar* wide = Make<CGUIScrollBar>("wide", nullptr, 0, 0, 31, 30);
	wide->UpdateRects();
	EXPECT_EQ(wide->m_nOrientation, 1);

	// ShowItem clamps the index to 0, not to the track start
	bar->m_nPageSize = 2;
	bar->SetTrackRange(10, 20);
	bar->m_nPosition = 15;
	bar->ShowItem(-5);
	EXPECT_EQ(bar->m_nPosition, 0);
}

TEST_F(GUIContainerTest, ScrollBarChangesTellTheTargetAndScript)
{
	CGUIScrollBar* bar = Make<CGUIScrollBar>("bar", nullptr, 0, 0, 20, 140);
	bar->UpdateRects();
	// Lives on the stack, while the bar lasts until TearDown. The bar has to let go of it before
	// the test returns.
	ScrollTarget target;
	bar->SetScrollTarget(&target);
	const SimpleScript change{"", "C();"};
	bar->SetEventScript(EM_CTRL_CHANGE, &change);
	bar->m_nPageSize = 10;
	// With a page of 10 the position can go up to 90. ShowItem(50) then moves just far enough to
	// make 50 the last item shown, so the cases start from 41.
	bar->SetTrackRange(0, 100);
	bar->ShowItem(50);
	EXPECT_TRUE(target.told.empty()) << "positions set from outside tell nobody";
	EXPECT_TRUE(CGUIRoot::GetInstance()->GetScripts().empty());

	struct Case { int message; int32_t lParam; int position; std::pair<int, int> told; };
	// Each case goes on from the position the last one left: 41 - 3 = 38, then 38 + 10 = 48, then
	// 47. A scroll by 100 is stopped at 90, and the target is told the real move, -43. The sign is
	// reversed because the content moves against the position. Half a wheel notch gives no whole
	// line.
	const Case cases[] = {
		{EM_MOUSE_WHEEL, 120, 38, {0, 3}},   // back by three lines
		{EM_MOUSE_WHEEL, 60, 38, {0, 0}},    // no move, still told and changed
		{EM_SB_PAGEDOWN, 0, 48, {0, -10}},
		{EM_SB_STEPUP, 0, 47, {0, 1}},
		{EM_SB_SCROLL, 100, 90, {0, -43}},
	};
	for (const Case& k : cases)
	{
		target.told.clear();
		CGUIRoot::GetInstance()->GetScripts().clear();
		EXPECT_TRUE(Send(bar, k.message, 5, 70, 1000, k.lParam)) << k.message;
		EXPECT_EQ(bar->m_nPosition, k.position) << k.message;
		// Exactly one call per message. A second one would make the target move its content twice.
		ASSERT_EQ(target.told.size(), 1u) << k.message;
		EXPECT_EQ(target.told[0], k.told) << k.message;
		EXPECT_EQ(CGUIRoot::GetInstance()->GetScripts().size(), 1u) << k.message;
	}

	CGUIScrollBar* horizontal = Make<CGUIScrollBar>("h", nullptr, 0, 0, 140, 20);
	horizontal->UpdateRects();
	horizontal->m_nPageSize = 10;
	horizontal->SetTrackRange(0, 100);
	horizontal->m_nPosition = 50;
	Send(horizontal, EM_MOUSE_WHEEL, 5, 5, 1000, 120);
	EXPECT_EQ(horizontal->m_nPosition, 50) << "a horizontal bar ignores the wheel";
	// The target is destroyed when the test returns, but the bar lives on until TearDown.
	bar->SetScrollTarget(nullptr);
}

TEST_F(GUIContainerTest, ScrollBarRepeatsOnMessageTimes)
{
	// vertical bar 0..140: up button 0..20, down button 120..140
	CGUIScrollBar* bar = Make<CGUIScrollBar>("bar", nullptr, 0, 0, 20, 140);
	bar->UpdateRects();
	bar->m_nPageSize = 10;
	// The range is far larger than the few steps taken here, so clamping cannot stand in for a
	// repeat that did not come.
	bar->SetTrackRange(0, 1000);
	// The pointer is moved onto the down button before it is pressed there.
	Send(bar, EM_MOUSE_MOVE, 10, 130, 0);
	Send(bar, EM_SB_ACTIONBEGIN, 10, 130, 1000);
	EXPECT_EQ(bar->m_nPosition, 1) << "one step at once";
	EXPECT_EQ(bar->m_nArrowState, CGUIScrollBar::ARROW_DOWN_PRESSED);
	struct Step { uint32_t time; int position; };
	// The press at 1000 steps at once. The first repeat needs more than 330 to pass, so 1330 does
	// nothing and 1331 steps. After that more than 33 must pass since the last step: 1364 is too
	// early, 1365 and 1399 are not.
	const Step steps[] = {{1330, 1}, {1331, 2}, {1364, 2}, {1365, 3}, {1399, 4}};
	for (const Step& s : steps)
	{
		Send(bar, EM_CTRL_FRAMEMOVE, 10, 130, s.time);
		EXPECT_EQ(bar->m_nPosition, s.position) << s.time;
	}
	EXPECT_EQ(bar->m_nArrowState, CGUIScrollBar::ARROW_DOWN_HELD);
	Send(bar, EM_SB_ACTIONEND, 10, 130, 1400);
	EXPECT_EQ(bar->m_nArrowState, CGUIScrollBar::ARROW_NONE);
	// Long past the repeat time, but the button has been let go, so no further step may come.
	Send(bar, EM_CTRL_FRAMEMOVE, 10, 130, 2000);
	EXPECT_EQ(bar->m_nPosition, 4);
}

TEST_F(GUIContainerTest, ThumbDragFollowsTheMouseAndSnapsAtTheEnd)
{
	CGUIScrollBar* bar = Make<CGUIScrollBar>("bar", nullptr, 0, 0, 20, 140);
	bar->UpdateRects();
	bar->m_nPageSize = 10;
	// The last position is 110 - 10 = 100, which gives a span of 100 over the free track.
	bar->SetTrackRange(0, 110);
	// track 20..120, fixed thumb 20 long at 20..40; free 80, span 100
	Send(bar, EM_MOUSE_MOVE, 10, 25, 0);
	// The thumb is taken at 25, 5 below its top, and this distance is kept for the whole drag.
	Send(bar, EM_SB_ACTIONBEGIN, 10, 25, 10);
	// The flag is static and so shared by all scroll bars, which is why the test also checks that
	// it is cleared on release.
	ASSERT_TRUE(CGUIScrollBar::s_bDraggingThumb);
	Send(bar, EM_MOUSE_MOVE, 10, 66, 20);
	Send(bar, EM_CTRL_FRAMEMOVE, 10, 66, 30);
	const tagRECT thumb = bar->GetResource()->GetDrawingRects(3);
	// 66 - 5 = 61, which is 41 past the start of the track. As a position that is 41 * 100 / 80,
	// cut down to 51.
	EXPECT_EQ(thumb.top, 61);
	EXPECT_EQ(bar->m_nPosition, 51);
	Send(bar, EM_SB_ACTIONEND, 10, 66, 40);
	EXPECT_FALSE(CGUIScrollBar::s_bDraggingThumb);
	// Position 51 belongs at 20 + 40 = 60, one above where the mouse had left the thumb. Dragging
	// follows the mouse exactly, and letting go aligns the thumb with the whole position.
	EXPECT_EQ(bar->GetResource()->GetDrawingRects(3).top, 20 + 51 * 80 / 100) << "snapped to the position";

	// a thumb as long as the track leaves no free track: the position stays at the start
	bar->m_nFixedThumbSize = 100;
	// The thumb size was written straight into its field, so the rectangle has to be worked out
	// again before the thumb can be grabbed. It now fills the track from 20 to 120.
	bar->UpdateThumbRect();
	Send(bar, EM_MOUSE_MOVE, 10, 30, 50);
	Send(bar, EM_SB_ACTIONBEGIN, 10, 30, 60);
	// The mouse has gone from 30 to 90, but with a free track of 0 there is nothing to convert
	// into a position.
	Send(bar, EM_CTRL_FRAMEMOVE, 10, 90, 70);
	EXPECT_EQ(bar->m_nPosition, 0);
	// Ends this drag as well, so that the shared flag does not stay set for a later test.
	Send(bar, EM_SB_ACTIONEND, 10, 90, 80);
}
