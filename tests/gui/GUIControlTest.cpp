// The control base and the least root: identity, geometry, rectangles, visibility, prototypes
// and clones, the script text a control writes, destruction, message handling with the
// script callbacks it queues, focus, life time and the input-method text.
#include "gui/GUIBase.h"
#include "gui/GUIRoot.h"

#include "GUITestSupport.h"
#include "app/EventIds.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/LuaStringLiteral.h"
#include "core/ObjectManager.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Answers the controls' questions about button state from a plain flag. The constructor
	// registers the object as the device instance and the destructor takes it out again, so
	// nothing keeps a pointer to a dead fixture member.
	class Devices : public IGUIEventDevices
	{
	public:
		Devices() { SetInstance(this); }
		~Devices() override { SetInstance(nullptr); }
		// Only button 0 can ever read as down; every other button is up whatever leftDown says.
		bool IsButtonDown(int button) override { return button == 0 && leftDown; }
		bool leftDown = false;
	};

	// Gives each test a root of 800 by 600, an empty script queue and no drag in progress. The
	// members are built before SetUp runs and destroyed after TearDown, so the configuration and
	// the devices outlive the root and its controls.
	class GUIControlTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			CGUIRoot* root = CGUIRoot::GetInstance();
			// Expected values further down depend on this size: it puts the root's centre at (400,
			// 300).
			root->GetGUIState().width = 800;
			root->GetGUIState().height = 600;
			root->GetScripts().clear();
			// The drag state is static and does not belong to the root, so deleting the root is no
			// substitute for resetting it here.
			IObjectDrag::DraggingObject.init();
		}
		void TearDown() override
		{
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}

		/** A control at (x, y, w, h) attached to the root. */
		CGUIBase* Make(const char* name, int x = 10, int y = 20, int w = 100, int h = 50, bool attach = true)
		{
			CGUIBase* c = new CGUIBase();
			c->InitObject(name, "_lt", x, y, w, h);
			// A control that is not attached has no parent, so the test that asks for one calls
			// Release on it itself.
			if (attach)
				CGUIRoot::GetInstance()->AttachGUIElement(nullptr, c);
			return c;
		}

		// Hands one message straight to the control's MsgProc, without the root choosing a target,
		// and returns whether the control took it. The wheel test passes its delta in lParam.
		static bool Send(CGUIBase* c, int message, int x, int y, uint32_t time, int32_t lParam = 0)
		{
			tagMSG msg{};
			msg.message = static_cast<uint32_t>(message);
			msg.lParam = lParam;
			msg.time = time;
			msg.pt = tagPOINT{x, y};
			return c->MsgProc(&msg);
		}

		// Returns the live queue by reference, so clearing it here clears what the root holds.
		// Handlers only queue their scripts; a test that needs the effect runs the queued code
		// itself.
		static PendingScriptList& Scripts() { return CGUIRoot::GetInstance()->GetScripts(); }

		KelmTest::MapConfig m_config;
		Devices m_devices;
	};

	const SimpleScript Script(const char* file, const char* code) { return SimpleScript{file, code}; }
}

TEST_F(GUIControlTest, IdsGrowByOneAndReleaseDeletesAtOnce)
{
	CGUIBase* a = Make("a");
	CGUIBase* b = Make("b");
	EXPECT_GT(a->GetID(), 0);
	EXPECT_EQ(b->GetID(), a->GetID() + 1);
	CGUIRoot* root = CGUIRoot::GetInstance();
	EXPECT_EQ(root->GetUIObject(a->GetID()), a);
	EXPECT_EQ(root->GetUIObject("a"), a);
	// The root answers to the name "root" in lookups, while a drag script is given "__root" as the
	// name of the same object.
	EXPECT_EQ(root->GetUIObject("root"), root);
	// Read before Release, because the control is deleted by that call and the pointer may not be
	// followed afterwards.
	const int id = a->GetID();
	EXPECT_EQ(a->Release(), 0);
	EXPECT_EQ(root->GetUIObject(id), nullptr);
	EXPECT_EQ(root->GetUIObject("a"), nullptr);
	EXPECT_EQ(root->GetChildCount(), 1);
	CGUIBase* c = Make("c");
	EXPECT_EQ(c->GetID(), b->GetID() + 1) << "ids are never reused";
}

TEST_F(GUIControlTest, LifeTimeValues)
{
	struct Case { int set; int expected; };
	// Each negative value is stored as -1, so -5 reads back as -1; zero and positive values are
	// kept as given.
	const Case cases[] = {{-5, -1}, {-1, -1}, {0, 0}, {10, 10}};
	CGUIBase* c = Make("life");
	for (const Case& k : cases)
	{
		c->SetLifeTime(k.set);
		EXPECT_EQ(c->GetLifeTime(), k.expected) << k.set;
	}
}

TEST_F(GUIControlTest, PointTestsAndRectangleHelpers)
{
	// stored (and absolute, under the root) rectangle 10, 20 .. 110, 70
	CGUIBase* c = Make("hit");
	struct Case { int x, y; bool contains, inControl; };
	// ContainsPoint leaves out the right and bottom edges and IsPointInControl takes them in. With
	// x = 10 and width 100 the right edge is 110: a point at 110 fails the first test and passes
	// the second, and 111 fails both.
	const Case cases[] = {
		{10, 20, true, true}, {109, 69, true, true}, {110, 40, false, true}, {50, 70, false, true},
		{9, 40, false, false}, {50, 71, false, false}, {111, 40, false, false},
	};
	for (const Case& k : cases)
	{
		EXPECT_EQ(c->ContainsPoint(tagPOINT{k.x, k.y}), k.contains) << k.x << "," << k.y;
		EXPECT_EQ(c->IsPointInControl(k.x, k.y), k.inControl) << k.x << "," << k.y;
		EXPECT_EQ(c->IsOnObject(k.x, k.y, 0), k.inControl);
	}

	struct RectCase { const char* name; tagRECT a, b; bool unionOk; tagRECT unionRect; bool interOk; tagRECT inter; };
	// A rectangle with no width or no height is empty: {5, 5, 5, 9} has height 4 but width 0. A
	// union ignores an empty side and fails only if both are empty. Rectangles that merely share
	// an edge have a union but no intersection.
	const RectCase rects[] = {
		{"both empty", {0, 0, 0, 0}, {5, 5, 5, 9}, false, {0, 0, 0, 0}, false, {0, 0, 0, 0}},
		{"one empty", {0, 0, 0, 0}, {1, 2, 3, 4}, true, {1, 2, 3, 4}, false, {0, 0, 0, 0}},
		{"touching", {0, 0, 10, 10}, {10, 0, 20, 10}, true, {0, 0, 20, 10}, false, {0, 0, 0, 0}},
		{"overlapping", {0, 0, 10, 10}, {5, 5, 20, 20}, true, {0, 0, 20, 20}, true, {5, 5, 10, 10}},
	};
	for (const RectCase& r : rects)
	{
		// Filled with 9 beforehand, so that a failing call which left its output alone would show
		// up: the expected result on failure is all zeros.
		tagRECT u{9, 9, 9, 9}, i{9, 9, 9, 9};
		EXPECT_EQ(CGUIBase::UnionRect(&u, r.a, r.b), r.unionOk) << r.name;
		EXPECT_EQ(std::tie(u.left, u.top, u.right, u.bottom), std::tie(r.unionRect.left, r.unionRect.top, r.unionRect.right, r.unionRect.bottom)) << r.name;
		EXPECT_EQ(CGUIBase::IntersectRect(&i, r.a, r.b), r.interOk) << r.name;
		EXPECT_EQ(std::tie(i.left, i.top, i.right, i.bottom), std::tie(r.inter.left, r.inter.top, r.inter.right, r.inter.bottom)) << r.name;
	}
}

TEST_F(GUIControlTest, GeometryTakesXYWidthHeight)
{
	CGUIBase* c = Make("geo");
	// The last two arguments are a width and a height, not a right and bottom edge. SetLocation
	// below then moves the control and keeps that size.
	c->SetPosition(30, 40, 200, 60);
	EXPECT_EQ(std::make_tuple(c->GetX(), c->GetY(), c->GetWidth(), c->GetHeight()), std::make_tuple(30, 40, 200, 60));
	c->SetLocation(1, 2);
	EXPECT_EQ(std::make_tuple(c->GetX(), c->GetY(), c->GetWidth(), c->GetHeight()), std::make_tuple(1, 2, 200, 60));
	c->SetX(7);
	EXPECT_EQ(c->GetX(), 7);

	CGUIBase* centred = Make("centred", 0, 0, 100, 50);
	// With "_ct" the offsets count from the parent's centre: 400 - 50 = 350 and 300 - 25 = 275,
	// and adding 100 by 50 gives the far corner (450, 325).
	centred->Reposition("_ct", -50, -25, 100, 50);
	CGUIPosition abs;
	centred->GetAbsolutePosition(&abs, centred->GetPosition());
	EXPECT_EQ(std::make_tuple(abs.rect.left, abs.rect.top, abs.rect.right, abs.rect.bottom), std::make_tuple(350, 275, 450, 325));
}

TEST_F(GUIControlTest, SetVisibleNotifiesParentOnlyOnChangeOrPendingUpdate)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIBase* c = Make("vis");
	struct Case { bool needUpdate; bool visible; bool parentDirty; };
	// The rows share one control and their order matters, since each starts from the visibility
	// the row before left. The control starts visible: showing it again does nothing, showing it
	// with an update pending marks the parent, hiding it marks the parent, and hiding it twice
	// does nothing more.
	const Case cases[] = {{false, true, false}, {true, true, true}, {false, false, true}, {false, false, false}};
	for (const Case& k : cases)
	{
		c->SetNeedUpdate(k.needUpdate);
		// Cleared right before the call under test, so that only SetVisible can have set the flag
		// that is checked.
		root->SetDirty(false);
		c->SetVisible(k.visible);
		EXPECT_EQ(root->IsDirty(), k.parentDirty) << k.needUpdate << k.visible;
	}
}

TEST_F(GUIControlTest, PrototypeFromConfigurationAndClones)
{
	// These values must be in place before Make, because a control takes its defaults while it is
	// created. The life time of -7 also passes through the rule that turns negatives into -1.
	m_config.SetIntValue("GUI_basic_control_canhasfocus", 1, 0);
	m_config.SetIntValue("GUI_basic_control_candrag", 1, 0);
	m_config.SetIntValue("GUI_basic_control_lifetime", -7, 0);
	CGUIBase* c = Make("proto");
	EXPECT_TRUE(c->CanHaveFocus());
	EXPECT_TRUE(c->GetCandrag());
	EXPECT_EQ(c->GetLifeTime(), -1);

	c->GetResource()->SetCurrentState(GUIResourceState_Pressed);
	c->SetColorMask(0x80ffffff);
	c->SetZOrder(3);
	const SimpleScript click = Script("a.lua", "A();");
	c->SetEventScript(EM_MOUSE_CLICK, &click);
	// A clone has no identity of its own yet: empty name, id -1 and no parent. Geometry, z-order
	// and scripts come along, while the colour mask and the resource state return to their
	// defaults and the resource is a separate object.
	CGUIBase* copy = static_cast<CGUIBase*>(c->Clone());
	EXPECT_EQ(copy->GetName(), "");
	EXPECT_EQ(copy->GetID(), -1);
	EXPECT_EQ(copy->GetParent(), nullptr);
	EXPECT_EQ(copy->GetZOrder(), 3);
	EXPECT_EQ(copy->GetColorMask(), 0xffffffffu) << "the transform is not copied";
	EXPECT_EQ(copy->GetX(), c->GetX());
	EXPECT_EQ(copy->GetResource()->GetCurrentState(), GUIResourceState_Normal);
	EXPECT_NE(copy->GetResource(), c->GetResource());
	// Both controls start with equal bindings, which is why the next step has to prove that
	// writing through one does not reach the other.
	EXPECT_EQ(copy->GetEventObject()->GetEventBinding(), c->GetEventObject()->GetEventBinding());

	// a script set on the copy leaves the original alone
	const SimpleScript other = Script("b.lua", "B();");
	copy->SetEventScript(EM_MOUSE_CLICK, &other);
	EXPECT_EQ(c->GetEventScript(EM_MOUSE_CLICK)->sCode, "A();");
	EXPECT_EQ(copy->GetEventScript(EM_MOUSE_CLICK)->sCode, "B();");
	copy->Release();

	// Made after scripts were set on two earlier controls, to show that neither of them leaked
	// into what new controls start from.
	CGUIBase* fresh = Make("fresh");
	EXPECT_FALSE(fresh->HasEvent(EM_MOUSE_CLICK)) << "the prototype keeps no script of a control";
}

TEST_F(GUIControlTest, ToScriptWritesNamesAsLiterals)
{
	CGUIBase* detached = Make("lonely", 1, 2, 3, 4, false);
	// The text holds the type (empty here), name, alignment, x, y, width and height. A control
	// without a parent gets no attach line.
	EXPECT_EQ(detached->ToScript(), "__this=KelmUI.CreateUIObject(\"\",\"lonely\", \"_lt\",1,2,3,4);\n");
	detached->Release();

	// Holds the characters that break Lua strings: a quote, a backslash and a line break for
	// quoted text, and ]] for the long bracket form.
	const std::string nasty = "a\"b\\c\nd]]e";
	CGUIBase* c = Make(nasty.c_str(), 5, 6, 70, 80);
	c->Reposition("_rb", 5, 6, 70, 80);
	const std::string text = c->ToScript();
	EXPECT_NE(text.find("__this:AttachToRoot();\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\"_rb\",5,6,70,80);\n"), std::string::npos) << text;

	// the written name reads back byte for byte in Lua
	std::string code = "local KelmUI = {CreateUIObject = function(t, n) name = n; return {AttachToRoot = function() end} end};" + text;
	// The stub CreateUIObject stores its second argument in the global "name" and returns an
	// object with an AttachToRoot function, so the generated text runs to its end.
	EXPECT_EQ(KelmTest::RunAndRead(code, "name"), nasty);
}

TEST_F(GUIControlTest, DestructionQueuesDestroyScriptAndDropsWaitingEntries)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIBase* c = Make("doomed");
	const SimpleScript destroy = Script("d.lua", "Gone();");
	const SimpleScript select = Script("s.lua", "Sel();");
	// 288 is the event whose script is queued when the control is destroyed, as the queue entry
	// checked below shows.
	c->SetEventScript(288, &destroy);
	c->SetEventScript(EM_CTRL_SELECT, &select);
	EXPECT_TRUE(c->OnSelect());
	ASSERT_EQ(Scripts().size(), 1u);
	root->DeleteGUIObject(c);
	// The count is still one, but the entry is another: the waiting select script went with its
	// control and the destroy script took its place.
	ASSERT_EQ(Scripts().size(), 1u);
	EXPECT_EQ(Scripts()[0].eventId, 288);
	EXPECT_EQ(Scripts()[0].code, "Gone();");
	// The control no longer exists when this script gets its turn, so the entry must not point to
	// it.
	EXPECT_EQ(Scripts()[0].owner, nullptr);
	EXPECT_EQ(root->GetChildCount(), 0);
}

TEST_F(GUIControlTest, RenameAndIdChangeLeaveNoStaleEntries)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIBase* c = Make("old");
	const int oldId = c->GetID();
	c->SetName("new");
	c->SetID(5000);
	// Lookup goes by name and by id. A key left behind after a change would still lead to the
	// control once Release had deleted it.
	EXPECT_EQ(root->GetUIObject("old"), nullptr);
	EXPECT_EQ(root->GetUIObject(oldId), nullptr);
	EXPECT_EQ(root->GetUIObject("new"), c);
	EXPECT_EQ(root->GetUIObject(5000), c);
	// the "ID" field re-keys as well
	CAttributeClass* cls = c->GetAttributeClass();
	ASSERT_NE(cls, nullptr);
	cls->GetField("ID")->Set<int>(c, 5001);
	EXPECT_EQ(root->GetUIObject(5000), nullptr);
	c->Release();
	EXPECT_EQ(root->GetUIObject("new"), nullptr);
	EXPECT_EQ(root->GetUIObject(5001), nullptr);
}

TEST_F(GUIControlTest, ClickQueuesIdMouseParametersAndScript)
{
	CGUIBase* c = Make("ok", 10, 20, 100, 50);
	c->SetID(7);
	const SimpleScript click = Script("ui.lua", "OnOk();");
	c->SetEventScript(EM_MOUSE_CLICK, &click);
	m_devices.leftDown = true;
	EXPECT_TRUE(Send(c, EM_MOUSE_LEFTDOWN, 30, 40, 1000)) << "a press on a control with a click script is taken";
	m_devices.leftDown = false;
	// The click comes from the release that follows a press at the same point. The press is taken
	// but queues nothing, so the single entry is the click script.
	EXPECT_TRUE(Send(c, EM_MOUSE_LEFTUP, 30, 40, 1050));
	ASSERT_EQ(Scripts().size(), 1u);
	EXPECT_EQ(Scripts()[0].file, "ui.lua");
	EXPECT_EQ(Scripts()[0].code, "id=7;mouse_button=\"left\";mouse_x=30;mouse_y=40;OnOk();");
	EXPECT_EQ(Scripts()[0].eventId, EM_MOUSE_CLICK);
	EXPECT_EQ(Scripts()[0].owner, c);

	const SimpleScript dbl = Script("ui.lua", "Dbl();");
	c->SetEventScript(EM_MOUSE_DBCLICK, &dbl);
	// Called directly, without a press or release before it; the double click script gets the id
	// and the mouse parameters just as a click does.
	EXPECT_TRUE(c->OnDoubleClick(EM_MOUSE_LEFTDBCLICK, 3, 4));
	EXPECT_EQ(Scripts().back().code, "id=7;mouse_button=\"left\";mouse_x=3;mouse_y=4;Dbl();");

	// the longest parameters: an id and two coordinates of eleven characters each
	c->SetID(-2147483647 - 1);
	// The lowest int is written as a subtraction because 2147483648 does not fit an int literal. A
	// middle click runs the same EM_MOUSE_CLICK script as a left one; only mouse_button tells them
	// apart.
	EXPECT_TRUE(c->OnClick(EM_MOUSE_MIDDLECLICK, -2147483647 - 1, -2147483647 - 1));
	EXPECT_EQ(Scripts().back().code, "id=-2147483648;mouse_button=\"middle\";mouse_x=-2147483648;mouse_y=-2147483648;OnOk();");
}

// A click script's code follows its parameters whole, whatever its length: short code joins the
// parameters in one buffer, longer code is appended to them; both give the same text.
TEST_F(GUIControlTest, ClickScriptCodeOfAnyLengthFollowsItsParameters)
{
	CGUIBase* c = Make("ok", 10, 20, 100, 50);
	// The two parameter texts are 47 and 74 characters long, so the same code lengths give
	// different totals and meet the end of a fixed buffer at different places.
	const struct
	{
		int id, x, y;
		const char* params;
	} points[] = {
		{7, 30, 40, "id=7;mouse_button=\"left\";mouse_x=30;mouse_y=40;"},
		{-2147483647 - 1, -2147483647 - 1, 2147483647,
			"id=-2147483648;mouse_button=\"left\";mouse_x=-2147483648;mouse_y=2147483647;"},
	};
	for (const auto& point : points)
		for (size_t length : {size_t(0), size_t(1), size_t(100), size_t(150), size_t(180), size_t(200), size_t(250), size_t(300), size_t(5000)})
		{
			std::string code(length, 'x');
			// Every seventh character gets a changing letter (a, h, o and so on), so code that is
			// cut, repeated or shifted cannot compare equal by chance.
			for (size_t i = 0; i < length; i += 7)
				code[i] = static_cast<char>('a' + i % 26);
			const SimpleScript click{"ui.lua", code};
			c->SetID(point.id);
			c->SetEventScript(EM_MOUSE_CLICK, &click);
			Scripts().clear();
			// At length 0 the handler still returns true and queues the parameters alone: a script
			// with empty code counts as set.
			EXPECT_TRUE(c->OnClick(EM_MOUSE_LEFTCLICK, point.x, point.y)) << length;
			ASSERT_EQ(Scripts().size(), 1u) << length;
			EXPECT_EQ(Scripts()[0].file, "ui.lua") << length;
			EXPECT_EQ(Scripts()[0].code, point.params + code) << point.params << " " << length;
			EXPECT_EQ(Scripts()[0].eventId, EM_MOUSE_CLICK) << length;
			EXPECT_EQ(Scripts()[0].owner, c) << length;
		}
}

// Press, release, hover and move scripts are led by the mouse parameters of their message (no id);
// a handler whose event has no script queues nothing.
TEST_F(GUIControlTest, MouseHandlersQueueTheirParameterTexts)
{
	CGUIBase* c = Make("pad");
	const SimpleScript down = Script("d.lua", "D();"), up = Script("u.lua", "U();"), hover = Script("h.lua", "H();"),
					   move = Script("m.lua", "M();");
	const struct
	{
		const char* name;
		int event;
		const SimpleScript* script;
		// The four handlers share one signature, so a member pointer lets a single loop drive them
		// all.
		bool (CGUIBase::*handler)(int, int, int);
		int message, x, y;
		const char* code;
	} cases[] = {
		{"right press", EM_MOUSE_DOWN, &down, &CGUIBase::OnMouseDown, EM_MOUSE_RIGHTDOWN, 5, 6, "mouse_button=\"right\";mouse_x=5;mouse_y=6;D();"},
		{"middle release", EM_MOUSE_UP, &up, &CGUIBase::OnMouseUp, EM_MOUSE_MIDDLEUP, -1, 0, "mouse_button=\"middle\";mouse_x=-1;mouse_y=0;U();"},
		{"hover", EM_MOUSE_HOVER, &hover, &CGUIBase::OnMouseHover, EM_MOUSE_HOVER, 9, 10, "mouse_x=9;mouse_y=10;H();"},
		{"move", EM_MOUSE_MOVE, &move, &CGUIBase::OnMouseMove, EM_MOUSE_MOVE, 7, 8, "mouse_x=7;mouse_y=8;M();"},
	};
	for (const auto& k : cases)
	{
		Scripts().clear();
		// Runs before the script is set. Each row uses a different event, so scripts left on the
		// control by earlier rows do not disturb this check.
		EXPECT_FALSE((c->*k.handler)(k.message, k.x, k.y)) << k.name << " without a script";
		EXPECT_TRUE(Scripts().empty()) << k.name;
		c->SetEventScript(k.event, k.script);
		EXPECT_TRUE((c->*k.handler)(k.message, k.x, k.y)) << k.name;
		ASSERT_EQ(Scripts().size(), 1u) << k.name;
		EXPECT_EQ(Scripts()[0].file, k.script->sFile) << k.name;
		EXPECT_EQ(Scripts()[0].code, k.code) << k.name;
		EXPECT_EQ(Scripts()[0].eventId, k.event) << k.name;
		EXPECT_EQ(Scripts()[0].owner, c) << k.name;
	}
}

TEST_F(GUIControlTest, WheelSteps)
{
	CGUIBase* c = Make("wheel");
	const SimpleScript wheel = Script("", "W();");
	c->SetEventScript(EM_MOUSE_WHEEL, &wheel);
	struct Case { int delta; int steps; };
	// One step is 120 and whole steps are cut towards zero: -250 gives -2. A delta short of one
	// step still counts as one in its direction, so 60 gives 1 and -60 gives -1; 0 falls on the
	// negative side.
	const Case cases[] = {{240, 2}, {120, 1}, {60, 1}, {-60, -1}, {0, -1}, {-250, -2}};
	for (const Case& k : cases)
	{
		Scripts().clear();
		EXPECT_TRUE(Send(c, EM_MOUSE_WHEEL, 15, 25, 10, k.delta)) << k.delta;
		ASSERT_EQ(Scripts().size(), 1u) << k.delta;
		EXPECT_EQ(Scripts()[0].code, "mouse_wheel=" + std::to_string(k.steps) + ";mouse_x=15;mouse_y=25;W();") << k.delta;
	}
}

TEST_F(GUIControlTest, WhatMsgProcTakesWithoutScripts)
{
	struct Case { const char* name; bool canDrag; int scriptEvent; int message; bool leftDown; bool taken; };
	// Being draggable is enough to take a move. A press is taken if a mouse-up script is set, but
	// a select script alone does not make the control take it.
	const Case cases[] = {
		{"move on a draggable control", true, 0, EM_MOUSE_MOVE, false, true},
		{"move on a plain control", false, 0, EM_MOUSE_MOVE, false, false},
		{"press with only a mouse-up script", false, EM_MOUSE_UP, EM_MOUSE_LEFTDOWN, true, true},
		{"press with only a select script", false, EM_CTRL_SELECT, EM_MOUSE_LEFTDOWN, true, false},
		{"frame move", false, 0, EM_CTRL_FRAMEMOVE, false, true},
	};
	for (const Case& k : cases)
	{
		CGUIBase* c = Make(k.name);
		c->SetCandrag(k.canDrag);
		const SimpleScript s = Script("", "X();");
		if (k.scriptEvent)
			c->SetEventScript(k.scriptEvent, &s);
		m_devices.leftDown = k.leftDown;
		EXPECT_EQ(Send(c, k.message, 20, 30, 5), k.taken) << k.name;
		// The same message is sent again, so being disabled is the only difference that can turn a
		// taken message into a refused one.
		c->SetEnabled(false);
		EXPECT_FALSE(Send(c, k.message, 20, 30, 6)) << k.name << ": a disabled control takes nothing";
		c->Release();
	}
}

TEST_F(GUIControlTest, FocusInFollowsCanHaveFocus)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIBase* a = Make("focusable");
	CGUIBase* b = Make("plain");
	a->SetCanHaveFocus(true);
	const SimpleScript in = Script("", "In();");
	a->SetEventScript(EM_CTRL_FOCUSIN, &in);
	tagMSG m{};
	m.message = EM_CTRL_FOCUSIN;
	EXPECT_TRUE(a->MsgProc(&m));
	EXPECT_EQ(root->GetKeyFocus(), a);
	EXPECT_TRUE(a->HasKeyFocus());
	EXPECT_TRUE(a->HasFocus());
	EXPECT_EQ(root->GetUIKeyFocus(), a);
	ASSERT_EQ(Scripts().size(), 1u);
	EXPECT_EQ(Scripts()[0].code, "In();");
	// The second control takes the message too, although it cannot have focus; the effect is that
	// the first control loses the key focus.
	EXPECT_TRUE(b->MsgProc(&m));
	EXPECT_EQ(root->GetKeyFocus(), nullptr) << "a control that cannot have focus clears it";
	EXPECT_FALSE(a->HasFocus());
}

TEST_F(GUIControlTest, OnlyOneChangeWaits)
{
	CGUIBase* c = Make("change");
	const SimpleScript change = Script("", "C();");
	c->SetEventScript(EM_CTRL_CHANGE, &change);
	EXPECT_TRUE(c->OnChange("x=1;"));
	// The second call also returns true but adds nothing: the entry already waiting stays, with
	// the parameters of the first change.
	EXPECT_TRUE(c->OnChange("x=2;"));
	ASSERT_EQ(Scripts().size(), 1u);
	EXPECT_EQ(Scripts()[0].code, "x=1;C();");
	Scripts().clear();
	// A null parameter text queues the bare script code. The queue was emptied first, as a waiting
	// change would have blocked this one.
	EXPECT_TRUE(c->OnChange(nullptr));
	EXPECT_EQ(Scripts()[0].code, "C();");
}

TEST_F(GUIControlTest, FrameMoveCountsLifeDownThenPostsDeletion)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIBase* c = Make("mortal");
	const int id = c->GetID();
	const SimpleScript frame = Script("", "F();");
	c->SetEventScript(EM_CTRL_FRAMEMOVE, &frame);
	c->SetLifeTime(10);
	// Half a millisecond is below the unit that life time counts in, so nothing is taken off the
	// life and no frame script is queued.
	EXPECT_TRUE(c->OnFrameMove(0.0005f));
	EXPECT_EQ(c->GetLifeTime(), 10);
	EXPECT_TRUE(Scripts().empty());
	// 16 milliseconds against a life of 10 stop at 0 instead of going to -6.
	EXPECT_TRUE(c->OnFrameMove(0.016f));
	EXPECT_EQ(c->GetLifeTime(), 0);
	ASSERT_EQ(Scripts().size(), 1u);
	EXPECT_EQ(Scripts()[0].code, "deltatime=0.016000;F();");
	root->DeletePostedObjects();
	EXPECT_EQ(root->GetUIObject(id), c) << "not yet posted";
	// Only a frame that already finds the life at 0 posts the deletion, one frame after it ran
	// out. The control stays valid until DeletePostedObjects is called.
	EXPECT_TRUE(c->OnFrameMove(0.016f));
	EXPECT_EQ(Scripts().size(), 1u);
	root->DeletePostedObjects();
	EXPECT_EQ(root->GetUIObject(id), nullptr);
	EXPECT_TRUE(Scripts().empty()) << "the waiting frame script of a deleted control is dropped";
}

TEST_F(GUIControlTest, InputMethodTextIsQuotedAndReadsBack)
{
	CGUIBase* c = Make("ime");
	const SimpleScript ime = Script("", "got = msg;");
	c->SetEventScript(298, &ime);
	struct Case { std::u16string text; std::string utf8; bool queued; };
	// Text arrives as UTF-16 and is queued as UTF-8: the surrogate pair of U+1F600 becomes four
	// bytes. A lone half of a pair yields no text, and like empty input it queues nothing.
	const Case cases[] = {
		{u"q\"b\\s\nx]]y", "q\"b\\s\nx]]y", true},
		{u"中文", "\xe4\xb8\xad\xe6\x96\x87", true},
		{u"\U0001F600", "\xf0\x9f\x98\x80", true},
		{std::u16string(1, char16_t(0xD83D)), "", false},
		{u"", "", false},
	};
	for (const Case& k : cases)
	{
		Scripts().clear();
		// The result is 0 whether or not anything was queued, so only the queue size tells the
		// cases apart.
		EXPECT_EQ(c->OnHandleWinMsgChars(k.text), 0);
		ASSERT_EQ(Scripts().size(), k.queued ? 1u : 0u) << k.utf8;
		if (k.queued)
			EXPECT_EQ(KelmTest::RunAndRead(Scripts()[0].code, "got"), k.utf8);
	}
}

TEST_F(GUIControlTest, AttachRefusesLoopsAndAnimationReachesChildren)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	// A null parent means the root, so this asks the root to become its own child; the call must
	// leave the tree as it was.
	root->AttachGUIElement(nullptr, root);
	EXPECT_EQ(root->GetChildCount(), 0);
	CGUIBase* c = Make("anim", 0, 0, 100, 100);
	root->SetColorMask(0x80ffffff);
	// Setting the mask on the root does not count as passing it on; this call carries it down to
	// the children.
	root->ApplyColorMask();
	EXPECT_EQ(c->GetColorMask(), 0x80ffffffu);
	const float rotation = 1.f;
	// A null pointer marks a property that is not animated, so only the rotation is applied here.
	root->ApplyAnimSelective(nullptr, &rotation, nullptr, nullptr, nullptr);
	EXPECT_FLOAT_EQ(c->GetRotation(), 1.f);
	Vector2 offset;
	c->GetRotOriginOffset(&offset);
	// the root's centre (400, 300) against the child's (50, 50)
	EXPECT_FLOAT_EQ(offset.x, 350.f);
	EXPECT_FLOAT_EQ(offset.y, 250.f);
}

TEST_F(GUIControlTest, AttributeFieldsReadAndWrite)
{
	CGUIBase* c = Make("fields");
	CAttributeClass* cls = c->GetAttributeClass();
	ASSERT_NE(cls, nullptr);
	EXPECT_EQ(c->GetAttributeClassID(), 24);
	EXPECT_EQ(c->QueryObject(24), c);
	EXPECT_EQ(c->QueryObject(25), nullptr);
	// Writing through the field obeys the same rule as SetLifeTime: -9 reads back as -1.
	cls->GetField("LifeTime")->Set<int>(c, -9);
	int life = 0;
	cls->GetField("LifeTime")->Get(c, &life);
	EXPECT_EQ(life, -1);
	cls->GetField("TextShadowQuality")->Set<int>(c, 300);
	int quality = 0;
	cls->GetField("TextShadowQuality")->Get(c, &quality);
	// The field keeps only the low eight bits, so 300 reads back as 44.
	EXPECT_EQ(quality, 300 & 0xff);
	const char* name = nullptr;
	cls->GetField("name")->Get(c, &name);
	EXPECT_STREQ(name, "fields");
	bool visible = false;
	cls->GetField("Visible")->Get(c, &visible);
	EXPECT_TRUE(visible);
	uint32_t mask = 0;
	cls->GetField("ColorMask")->Get(c, &mask);
	EXPECT_EQ(mask, 0xffffffffu);
}

namespace
{
	/** A control dragged by the left button from (30, 40) to the drag-begin move. */
	void BeginLeftDrag(CGUIBase* c, Devices& devices)
	{
		tagMSG msg{};
		// Stays set after the function returns, as the button is held for the whole drag;
		// EndLeftDrag clears it.
		devices.leftDown = true;
		// The press makes the control a candidate for dragging, and the move ten pixels to the
		// right turns that into a real drag.
		const struct { int message, x, y; uint32_t time; } steps[] = {
			{EM_MOUSE_LEFTDOWN, 30, 40, 100}, {EM_MOUSE_MOVE, 40, 40, 110}};
		for (const auto& s : steps)
		{
			msg.message = static_cast<uint32_t>(s.message);
			msg.pt = tagPOINT{s.x, s.y};
			msg.time = s.time;
			c->MsgProc(&msg);
		}
	}

	void EndLeftDrag(CGUIBase* c, Devices& devices, int x, int y)
	{
		devices.leftDown = false;
		tagMSG msg{};
		msg.message = EM_MOUSE_LEFTUP;
		msg.pt = tagPOINT{x, y};
		msg.time = 200;
		c->MsgProc(&msg);
	}
}

TEST_F(GUIControlTest, DragBeginDetachesAndRecordsTheOldPosition)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIBase* piece = Make("piece", 10, 20, 100, 50);
	piece->SetCandrag(true);
	const SimpleScript begin = Script("", "B();");
	piece->SetEventScript(EM_MOUSE_DRAGBEGIN, &begin);
	BeginLeftDrag(piece, m_devices);

	STRUCT_DRAG_AND_DROP& drag = IObjectDrag::DraggingObject;
	EXPECT_EQ(drag.pDragging, static_cast<IObjectDrag*>(piece));
	EXPECT_FALSE(drag.m_bIsCandicate);
	EXPECT_EQ(drag.pSource, static_cast<IObjectDrag*>(root));
	EXPECT_EQ(piece->GetParent(), nullptr);
	EXPECT_EQ(root->GetChildCount(), 0);
	// Without a parent the control sits at (0, 0) and keeps its size. Where it came from is held
	// in the drag state, which the cancelled drop further down relies on.
	EXPECT_EQ(std::make_tuple(piece->GetX(), piece->GetY(), piece->GetWidth(), piece->GetHeight()), std::make_tuple(0, 0, 100, 50));
	ASSERT_NE(drag.GetOldPosition(), nullptr);
	EXPECT_EQ(drag.GetOldPosition()->GetLeft(), 10);
	// nX and nY hold the point of the press, not of the move that began the drag. The offset is
	// the control's corner minus that point: 10 - 30 = -20 and 20 - 40 = -20.
	EXPECT_EQ(std::make_tuple(drag.nX, drag.nY, drag.nOffsetX, drag.nOffsetY), std::make_tuple(30, 40, -20, -20));
	ASSERT_EQ(Scripts().size(), 1u);
	EXPECT_EQ(Scripts()[0].code, "mouse_button=\"left\";mouse_x=30;mouse_y=40;dragging_source=\"__root\";dragging_control=\"piece\";B();");

	// beginning again on the control being dragged does nothing
	EXPECT_FALSE(piece->OnDragBegin(EM_MOUSE_LEFTDRAGBEGIN, 1, 1));
	EXPECT_EQ(Scripts().size(), 1u);
	EXPECT_EQ(drag.nX, 30);

	// a right-button end during a left drag neither ends nor cancels it
	EXPECT_TRUE(piece->OnDragEnd(EM_MOUSE_RIGHTDRAGEND, 5, 5));
	EXPECT_EQ(drag.pDragging, static_cast<IObjectDrag*>(piece));

	// no receiver: the drop is cancelled and the control goes back
	EndLeftDrag(piece, m_devices, 500, 500);
	EXPECT_EQ(drag.pDragging, nullptr);
	EXPECT_EQ(piece->GetParent(), root);
	EXPECT_EQ(std::make_tuple(piece->GetX(), piece->GetY(), piece->GetWidth(), piece->GetHeight()), std::make_tuple(10, 20, 100, 50));
}

TEST_F(GUIControlTest, DropOnAReceiverTellsBothScriptsTheNames)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	const std::string targetName = "bin \"x\"\\\n]]";
	CGUIBase* target = Make(targetName.c_str(), 300, 300, 100, 100);
	CGUIBase* piece = Make("pi\"ece", 10, 20, 100, 50);
	piece->SetCandrag(true);
	// Copies three globals into a table, because the drag variables are cleared again behind the
	// script and could not be read afterwards.
	const SimpleScript pieceEnd = Script("", "pieceSaw = {dragging_destination, dragging_control, dragging_dragging_source};");
	const SimpleScript targetEnd = Script("", "dest, ctrl = dragging_destination, dragging_control;");
	piece->SetEventScript(EM_MOUSE_DRAGEND, &pieceEnd);
	target->SetEventScript(EM_MOUSE_DRAGEND, &targetEnd);
	BeginLeftDrag(piece, m_devices);
	// Receivers are listed by name, so the name must match the target's exactly, special
	// characters included.
	IObjectDrag::DraggingObject.AddReceiver(targetName);
	// the root moves the dragged control with the mouse
	piece->Reposition("_lt", 320, 330, 100, 50);
	// The release point (350, 350) lies inside the target, which covers 300 to 400 both ways.
	EndLeftDrag(piece, m_devices, 350, 350);

	EXPECT_EQ(IObjectDrag::DraggingObject.pDragging, nullptr);
	EXPECT_EQ(piece->GetParent(), root) << "dropped on a plain control: attached to its parent";
	EXPECT_EQ(std::make_tuple(piece->GetX(), piece->GetY()), std::make_tuple(320, 330));
	ASSERT_EQ(Scripts().size(), 2u);
	EXPECT_EQ(Scripts()[0].owner, piece);
	EXPECT_EQ(Scripts()[0].code.find("dragging_destination=\""), std::string::npos) << "the dragged control's own script names no destination";
	// The first table slot is nil because no destination is named, so the control's name is read
	// by its index, 2.
	EXPECT_EQ(KelmTest::RunAndRead(Scripts()[0].code + "pieceCtrl = pieceSaw[2]", "pieceCtrl"), "pi\"ece");
	EXPECT_EQ(KelmTest::RunAndRead(Scripts()[0].code, "dragging_control"), "<nil>") << "cleared after the script";
	// The dragged control's script is queued first and the receiver's second.
	EXPECT_EQ(Scripts()[1].owner, target);
	EXPECT_EQ(KelmTest::RunAndRead(Scripts()[1].code, "dest"), targetName);
	EXPECT_EQ(KelmTest::RunAndRead(Scripts()[1].code, "ctrl"), "pi\"ece");
}

TEST_F(GUIControlTest, DestroyingTheDraggedControlResetsTheDrag)
{
	CGUIBase* piece = Make("gone", 10, 20, 100, 50);
	piece->SetCandrag(true);
	BeginLeftDrag(piece, m_devices);
	ASSERT_EQ(IObjectDrag::DraggingObject.pDragging, static_cast<IObjectDrag*>(piece));
	// The drag has already detached the control, but the static drag state still points to it. Its
	// destruction must clear both the dragged control and the source, or later mouse handling
	// would follow a dead pointer.
	piece->Release();
	EXPECT_EQ(IObjectDrag::DraggingObject.pDragging, nullptr);
	EXPECT_EQ(IObjectDrag::DraggingObject.pSource, nullptr);
}
