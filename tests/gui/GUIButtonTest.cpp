// The push button: presses and clicks through the configured mapping, drawing states, padding,
// nine tiles, the grow, pulse and spin animations, default buttons and its script text.
#include "gui/GUIButton.h"
#include "gui/GUIContainer.h"
#include "gui/GUIRoot.h"

#include "tests/gui/GUITestSupport.h"
#include "tests/painter/PainterTestSupport.h"

#include "app/EventIds.h"
#include "core/ObjectManager.h"
#include "gui/event/GUIEvent.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "painter/Painter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;
using KelmTest::PaintCall;
using KelmTest::RecordingDevice;
using KelmTest::RecordingEngine;
using KelmTest::SizedTexture;

namespace
{
	class LeftButtonDevices : public IGUIEventDevices
	{
	public:
		LeftButtonDevices() { SetInstance(this); }
		~LeftButtonDevices() override { SetInstance(nullptr); }
		bool IsButtonDown(int button) override { return button == 0 && down; }
		bool down = false;
	};

	class GUIButtonTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			KelmTest::AddControlMappings(m_config);
			ASSERT_TRUE(m_painter.begin(&m_device));
			GUIState& state = CGUIRoot::GetInstance()->GetGUIState();
			state.painter = &m_painter;
			state.width = 800;
			state.height = 600;
			m_texture.addref();
		}
		void TearDown() override
		{
			m_painter.end();
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}

		CGUIButton* Make(const char* name, CGUIBase* parent = nullptr, int x = 100, int y = 100, int w = 100, int h = 30)
		{
			CGUIButton* b = new CGUIButton();
			b->InitObject(name, "_lt", x, y, w, h);
			CGUIRoot::GetInstance()->AttachGUIElement(parent, b);
			// the skin texture of the tests
			for (GUIResourceState s : {GUIResourceState_Normal, GUIResourceState_Pressed, GUIResourceState_Highlight, GUIResourceState_Disabled})
			{
				b->GetResource()->SetCurrentState(s);
				GUITextureElement* e = b->GetResource()->GetTextureElement(0);
				const LinearColor colour = e->color;
				e->SetElement(&m_texture, nullptr, 0xffffffff);
				e->color = colour;
			}
			b->GetResource()->SetCurrentState(GUIResourceState_Normal);
			return b;
		}

		/** The quads of one Render. */
		std::vector<PaintCall> Draw(CGUIButton* b, float dt)
		{
			m_engine.calls.clear();
			b->DoRender(nullptr, dt);
			m_painter.Flush();
			return m_engine.Named("DrawQuad");
		}

		static bool Send(CGUIBase* c, int message, int x, int y, uint32_t time)
		{
			tagMSG msg{};
			msg.message = static_cast<uint32_t>(message);
			msg.pt = tagPOINT{x, y};
			msg.time = time;
			return c->MsgProc(&msg);
		}

		/** One message sent to twin buttons: an id (kCaptureChange: the keyboard capture moves to
		 * another control or to none instead), the mouse, the time and the left button's state. */
		struct TwinMessage
		{
			int id, x, y;
			uint32_t time;
			bool down, captureOther;
		};
		static constexpr int kCaptureChange = -1;

		/** What a button's handling of one message leaves: its result, the button's and its
		 * event's state, the press record, the root's captures, focus and drag, and the texts
		 * queued, in order. */
		struct Record
		{
			bool result, pressed, captured, otherCaptured, focused, dragged;
			uint32_t event, time;
			uint16_t state;
			int x, y, pressX, pressY, highlightStyle;
			uint32_t pressTime;
			std::vector<std::string> texts;
			bool operator==(const Record&) const = default;
		};

		/** Random messages: ids drawn from ids, mostly inside the button of Make's default place
		 * (100..200, 100..130), sometimes beside it, up to 400 ms apart. */
		template <size_t N>
		std::vector<TwinMessage> RandomMessages(const int (&ids)[N], int count)
		{
			std::vector<TwinMessage> messages;
			uint32_t time = 1000;
			for (int i = 0; i < count; ++i)
			{
				time += Next(400);
				messages.push_back(TwinMessage{ids[Next(N)], 90 + static_cast<int>(Next(120)), 95 + static_cast<int>(Next(40)), time, Next(2) == 0,
					Next(2) == 0});
			}
			return messages;
		}

		/** Sends the messages to each twin in turn, each from the same start (events, press
		 * records, highlight, captures, focus and drag reset), and asserts that both leave the
		 * same record after every step. */
		void ExpectTwinsAlike(CGUIButton* const (&twins)[2], const std::vector<TwinMessage>& messages, CGUIBase* other, const std::string& name)
		{
			CGUIRoot* root = CGUIRoot::GetInstance();
			std::vector<Record> records[2];
			for (int k = 0; k < 2; ++k)
			{
				CGUIButton* b = twins[k];
				b->GetEventObject()->Initialize();
				b->GetEventObject()->m_leftDown = CGUIEvent::ButtonDownRecord();
				b->OnMouseLeave();
				b->SetHighlightStyle(3);
				root->ReleaseKeyboardCapture(root->GetKeyboardCapture());
				root->SetKeyFocus(nullptr);
				IObjectDrag::DraggingObject.init();
				for (const TwinMessage& m : messages)
				{
					m_devices.down = m.down;
					root->GetScripts().clear();
					Record r{};
					if (m.id != kCaptureChange)
						r.result = Send(b, m.id, m.x, m.y, m.time);
					else if (m.captureOther)
						root->SetKeyboardCapture(other);
					else
						root->ReleaseKeyboardCapture(root->GetKeyboardCapture());
					const CGUIEvent& e = *b->GetEventObject();
					r.pressed = b->IsPressed();
					r.captured = root->GetKeyboardCapture() == b;
					r.otherCaptured = other && root->GetKeyboardCapture() == other;
					r.focused = root->GetKeyFocus() == b;
					r.dragged = IObjectDrag::DraggingObject.pDragging == b;
					r.event = e.m_nEvent;
					r.time = e.m_nTime;
					r.state = e.m_nMouseState;
					r.x = e.m_mousePos.x;
					r.y = e.m_mousePos.y;
					r.pressX = e.m_leftDown.x;
					r.pressY = e.m_leftDown.y;
					r.pressTime = e.m_leftDown.time;
					r.highlightStyle = b->GetHighlightStyle();
					for (const PendingScript& s : root->GetScripts())
						r.texts.push_back(s.file + "|" + s.code + "|" + std::to_string(s.eventId) + (s.owner == b ? "|self" : "|other"));
					records[k].push_back(r);
				}
			}
			for (size_t i = 0; i < messages.size(); ++i)
				ASSERT_TRUE(records[0][i] == records[1][i]) << name << " step " << i << " message " << messages[i].id;
			root->GetScripts().clear();
			root->ReleaseKeyboardCapture(root->GetKeyboardCapture());
			IObjectDrag::DraggingObject.init();
		}

		/** A number below n from a seeded generator (m_seed): the same sequence in every run. */
		uint32_t Next(uint32_t n)
		{
			m_seed = m_seed * 1103515245u + 12345u;
			return (m_seed >> 8) % n;
		}

		uint32_t m_seed = 1;
		KelmTest::MapConfig m_config;
		LeftButtonDevices m_devices;
		RecordingEngine m_engine;
		RecordingDevice m_device{&m_engine, 800, 600};
		CPainter m_painter;
		SizedTexture m_texture{64, 64};
	};
}

TEST_F(GUIButtonTest, PressAndClickThroughTheMapping)
{
	CGUIButton* b = Make("ok");
	b->SetID(7);
	b->SetHighlightStyle(3);
	const SimpleScript click{"ui.lua", "OnOk();"};
	b->SetEventScript(EM_MOUSE_CLICK, &click);
	m_devices.down = true;
	EXPECT_TRUE(Send(b, EM_MOUSE_LEFTDOWN, 120, 110, 1000));
	EXPECT_TRUE(b->IsPressed());
	EXPECT_EQ(CGUIRoot::GetInstance()->GetKeyboardCapture(), b);
	m_devices.down = false;
	EXPECT_TRUE(Send(b, EM_MOUSE_LEFTUP, 120, 110, 1050));
	EXPECT_FALSE(b->IsPressed());
	EXPECT_EQ(b->GetHighlightStyle(), 0);
	EXPECT_EQ(CGUIRoot::GetInstance()->GetKeyboardCapture(), nullptr);
	const PendingScriptList& scripts = CGUIRoot::GetInstance()->GetScripts();
	ASSERT_EQ(scripts.size(), 1u);
	EXPECT_EQ(scripts[0].file, "ui.lua");
	EXPECT_EQ(scripts[0].code, "id=7;mouse_button=\"left\";mouse_x=120;mouse_y=110;OnOk();");

	// no double clicks for buttons; a disabled button takes nothing
	EXPECT_FALSE(b->GetEventObject()->IsMapTo(EM_MOUSE_DBCLICK, EM_MOUSE_DBCLICK));
	b->SetEnabled(false);
	EXPECT_FALSE(Send(b, EM_MOUSE_LEFTDOWN, 120, 110, 3000));
	EXPECT_FALSE(b->IsPressed());
}

TEST_F(GUIButtonTest, StateColoursPaddingAndBackgroundLayer)
{
	CGUIButton* b = Make("look");
	struct Case { const char* name; bool enabled; bool pressed; bool highlight; uint32_t colour; };
	const Case cases[] = {
		{"normal", true, false, false, 0xffe6e6e6}, {"pressed", true, true, false, 0xffa0a0a0},
		{"highlight", true, false, true, 0xffffffff}, {"disabled even while pressed", false, true, false, 0x80ffffff},
	};
	for (const Case& k : cases)
	{
		b->SetEnabled(k.enabled);
		if (k.pressed)
		{
			m_devices.down = true;
			b->SetEnabled(true);
			Send(b, EM_MOUSE_LEFTDOWN, 120, 110, 100);
			b->SetEnabled(k.enabled);
		}
		if (k.highlight)
			b->OnMouseEnter();
		const std::vector<PaintCall> quads = Draw(b, 0.f);
		ASSERT_EQ(quads.size(), 1u) << k.name;
		EXPECT_EQ(quads[0].color, k.colour) << k.name;
		b->SetEnabled(true);
		b->OnMouseLeave();
		b->Reset();
	}

	// padding shrinks the artwork; a background layer still fills the whole rectangle
	CGUIResource* res = b->GetResource();
	res->SetActiveLayer(CGUIResource::LAYER_BACKGROUND);
	res->SetCurrentState(GUIResourceState_Normal);
	GUITextureElement bg;
	bg.SetElement(&m_texture, nullptr, 0xff0000ff);
	res->AddElement(&bg, "background");
	bg.Cleanup();
	res->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
	b->SetPadding(4);
	b->UpdateRects();
	const std::vector<PaintCall> quads = Draw(b, 0.f);
	ASSERT_EQ(quads.size(), 2u);
	EXPECT_EQ(quads[0].color, 0xff0000ffu);
	const auto width = [](const PaintCall& c) { return std::lround(64.f * c.device._11); };
	EXPECT_EQ(width(quads[0]), 100) << "the background fills the rectangle";
	EXPECT_EQ(width(quads[1]), 92) << "the artwork is shrunk by the padding";
}

TEST_F(GUIButtonTest, NineTilesTakeTheirCornersAndTheStateColour)
{
	CGUIButton* b = Make("nine", nullptr, 0, 0, 100, 30);
	CGUIResource* res = b->GetResource();
	res->SetLayerType(1);
	res->SetCurrentState(GUIResourceState_Normal);
	const tagRECT corner{0, 0, 8, 8};
	for (int i = 1; i < 9; ++i)
	{
		GUITextureElement tile;
		tile.SetElement(&m_texture, &corner, 0xff00ff00);
		res->AddElement(&tile, ("tile" + std::to_string(i)).c_str());
		tile.Cleanup();
	}
	b->UpdateRects();
	const tagRECT centre = res->GetDrawingRects(2);
	EXPECT_EQ(std::make_tuple(centre.left, centre.top, centre.right, centre.bottom), std::make_tuple(8, 8, 92, 22));
	m_devices.down = true;
	Send(b, EM_MOUSE_LEFTDOWN, 10, 10, 100);
	const std::vector<PaintCall> quads = Draw(b, 0.f);
	ASSERT_EQ(quads.size(), 9u);
	for (const PaintCall& q : quads)
		EXPECT_EQ(q.color, 0xffa0a0a0u) << "every tile takes the pressed state's colour";
	res->SetCurrentState(GUIResourceState_Normal);
	EXPECT_EQ(res->GetTextureElement(1)->color.g, 1.f) << "the tile's own colour is put back";
}

TEST_F(GUIButtonTest, AnimationStyles)
{
	struct Step { bool highlighted; float dt; int timer; float scale; float rotation; };
	struct Case { const char* name; int style; std::vector<Step> steps; };
	const Case cases[] = {
		{"grow", 5, {{true, 0.1f, 100, 1.125f, 0.f}, {true, 0.15f, 200, 1.25f, 0.f}, {false, 0.1f, 100, 1.125f, 0.f},
						{false, 0.2f, 0, 1.f, 0.f}}},
		{"pulse", 25, {{true, 0.5f, 300, 1.125f, 0.f}, {true, 0.1f, 360, 1.2f, 0.f}, {true, 0.1f, 220, 1.225f, 0.f}}},
		{"spin", 32, {{false, 1.f, 1000, 1.f, 1.f}, {false, 0.5f, 1500, 1.f, 1.5f}}},
		{"spin back", 42, {{false, 1.f, 1000, 1.f, -1.f}}},
		{"style 10", 10, {{true, 0.1f, 0, 1.f, 0.f}}},
		{"style 20", 20, {{true, 0.1f, 0, 1.f, 0.f}}},
		{"negative", -3, {{true, 0.1f, 0, 1.f, 0.f}}},
	};
	for (const Case& k : cases)
	{
		CGUIButton* b = Make(k.name, nullptr, 0, 0, 100, 30);
		b->SetAnimationStyle(k.style);
		for (size_t i = 0; i < k.steps.size(); ++i)
		{
			const Step& s = k.steps[i];
			if (s.highlighted)
				b->OnMouseEnter();
			else
				b->OnMouseLeave();
			const std::vector<PaintCall> quads = Draw(b, s.dt);
			EXPECT_EQ(b->GetAnimationTimer(), s.timer) << k.name << " step " << i;
			ASSERT_EQ(quads.size(), 1u);
			const float drawnScale = std::hypot(quads[0].device._11, quads[0].device._12) * 64.f / 100.f;
			EXPECT_NEAR(drawnScale, s.scale, 1e-3) << k.name << " step " << i;
			EXPECT_NEAR(b->GetRotation(), s.rotation, 1e-4) << k.name << " step " << i;
			Vector2 scaling;
			b->GetScaling(&scaling);
			EXPECT_EQ(scaling.x, 1.f) << "the scaling lasts one drawing";
		}
		b->Release();
	}

	// styles 11 to 15 and 21 to 25 whiten the background when set; 16 does not
	struct White { int style; bool whitened; };
	for (const White& w : {White{13, true}, White{16, false}, White{22, true}})
	{
		CGUIButton* b = Make("white");
		b->GetResource()->SetCurrentState(GUIResourceState_Normal);
		b->SetAnimationStyle(w.style);
		b->GetResource()->SetCurrentState(GUIResourceState_Normal);
		const LinearColor c = b->GetResource()->GetTextureElement("background")->color;
		EXPECT_EQ(c.r == 1.f && c.g == 1.f && c.b == 1.f, w.whitened) << w.style;
		b->Release();
	}
}

TEST_F(GUIButtonTest, DefaultButtonsAndScriptText)
{
	CGUIContainer* box = new CGUIContainer();
	box->InitObject("box", "_lt", 0, 0, 300, 300);
	CGUIRoot::GetInstance()->AttachGUIElement(nullptr, box);
	CGUIButton* first = Make("first", box);
	CGUIButton* second = Make("second", box);
	first->SetDefaultButton(true);
	EXPECT_EQ(box->GetDefaultButton(), first);
	second->SetDefaultButton(true);
	EXPECT_FALSE(first->IsDefaultButton());
	EXPECT_EQ(box->GetDefaultButton(), second);
	first->SetDefaultButton(false);
	EXPECT_TRUE(second->IsDefaultButton());
	const SimpleScript click{"", "pressed = id;"};
	second->SetEventScript(EM_MOUSE_CLICK, &click);
	EXPECT_TRUE(box->ActivateDefaultButton());
	ASSERT_EQ(CGUIRoot::GetInstance()->GetScripts().size(), 1u);

	EXPECT_EQ(first->ToScript().find("__this.text="), std::string::npos) << "no text, no line";
	const std::string text = "say \"hi\"\\\n]]";
	first->SetTextA(text.c_str());
	const std::string script = first->ToScript();
	EXPECT_NE(script.find("__parent=KelmUI.GetUIObject(\"box\");__parent:AddChild(__this);\n"), std::string::npos) << script;
	const std::string lua = "KelmUI = {CreateUIObject = function() return {} end, GetUIObject = function() return {AddChild = function() end} end};" +
		script + "got = __this.text";
	EXPECT_EQ(KelmTest::RunAndRead(lua, "got"), text);

	first->SetOnRenderScript("draw.lua;Draw();");
	EXPECT_EQ(first->GetOnRenderScript(), "Draw();");
	EXPECT_EQ(first->GetEventScript(290)->sFile, "draw.lua");
	first->SetOnRenderScript("");
	EXPECT_FALSE(first->HasEvent(290));
}

// A plain move takes a short way through the button; a twin whose move also counts as a hover
// (an id no button handler asks about) takes the full interpretation. Random sequences of
// moves, presses, releases and frame moves must give the same results, queued texts, states
// and captures on both, for buttons with and without move and click scripts, draggable or
// not, and hidden.
TEST_F(GUIButtonTest, PlainMovesActAsTheFullInterpretation)
{
	const SimpleScript move{"ui.lua", "OnMove();"};
	const SimpleScript click{"ui.lua", "OnOk();"};
	const struct
	{
		const char* name;
		bool moveScript, clickScript, candrag, visible;
	} cases[] = {
		{"bare", false, false, false, true},
		{"click script", false, true, false, true},
		{"move script", true, false, false, true},
		{"both scripts, draggable", true, true, true, true},
		{"draggable", false, false, true, true},
		{"hidden with scripts", true, true, false, false},
	};
	const int ids[] = {EM_MOUSE_MOVE, EM_MOUSE_MOVE, EM_MOUSE_MOVE, EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP, EM_MOUSE_RIGHTDOWN, EM_MOUSE_RIGHTUP,
		EM_CTRL_FRAMEMOVE};
	m_seed = 3535;
	for (const auto& c : cases)
	{
		CGUIButton* twins[2] = {Make("quick"), Make("full")};
		for (int k = 0; k < 2; ++k)
		{
			CGUIButton* b = twins[k];
			b->SetID(9);
			if (c.moveScript)
				b->SetEventScript(EM_MOUSE_MOVE, &move);
			if (c.clickScript)
				b->SetEventScript(EM_MOUSE_CLICK, &click);
			b->SetCandrag(c.candrag);
			b->SetVisible(c.visible);
			if (k == 1)
				b->GetEventObject()->GetWritableEventBinding()->MapEvent(EM_MOUSE_MOVE, EM_MOUSE_HOVER);
		}
		// an event starts with the clock's time; the twins were made a moment apart
		twins[1]->GetEventObject()->m_nTime = twins[0]->GetEventObject()->m_nTime;
		ASSERT_EQ(twins[0]->GetEventObject()->TargetsOf(EM_MOUSE_MOVE), CGUIEvent::PlainMoveTargets()) << c.name;
		ASSERT_NE(twins[1]->GetEventObject()->TargetsOf(EM_MOUSE_MOVE), CGUIEvent::PlainMoveTargets()) << c.name;
		for (int run = 0; run < 20; ++run)
			ExpectTwinsAlike(twins, RandomMessages(ids, 30), nullptr, std::string(c.name) + " run " + std::to_string(run));
	}
}

// A plain left press or release takes a short way through a button whose binding counts them as
// the default mouse mapping has them; a twin whose presses, releases, clicks and moves also count
// as a hover (an id no button handler asks about) takes the full interpretation. Random
// sequences of presses and releases (most soon enough for double clicks), moves with the button
// held or not (drags), right presses, frame moves and changes of the keyboard capture must give
// the same results, queued texts in order, states, press records, captures, focus and drags on
// both: buttons with and without down, up, click and double-click scripts, double clicks
// enabled, draggable, hidden, disabled, and through the button mapping (never short).
TEST_F(GUIButtonTest, PlainPressesAndReleasesActAsTheFullInterpretation)
{
	const SimpleScript click{"ui.lua", "OnOk();"}, down{"ui.lua", "OnDown();"}, up{"ui.lua", "OnUp();"}, twice{"ui.lua", "OnTwice();"};
	const struct
	{
		const char* name;
		bool buttonMapping, clickScript, downUpScripts, doubleClicks, candrag, visible, enabled;
	} cases[] = {
		{"bare", false, false, false, false, false, true, true},
		{"click script", false, true, false, false, false, true, true},
		{"down, up and click scripts", false, true, true, false, false, true, true},
		{"double clicks with scripts", false, true, true, true, false, true, true},
		{"draggable with scripts", false, true, true, true, true, true, true},
		{"hidden with scripts", false, true, true, false, false, false, true},
		{"disabled with scripts", false, true, true, false, false, true, false},
		{"button mapping with scripts", true, true, true, true, false, true, true},
	};
	const int ids[] = {EM_MOUSE_MOVE, EM_MOUSE_MOVE, EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP, EM_MOUSE_LEFTUP,
		EM_MOUSE_LEFTUP, EM_MOUSE_RIGHTDOWN, EM_MOUSE_RIGHTUP, EM_CTRL_FRAMEMOVE, kCaptureChange};
	m_seed = 3636;
	CGUIButton* other = Make("other", nullptr, 400, 400);
	for (const auto& c : cases)
	{
		CGUIButton* twins[2] = {Make("quick"), Make("full")};
		for (int k = 0; k < 2; ++k)
		{
			CGUIButton* b = twins[k];
			b->SetID(9);
			CEventBinding* binding = b->GetEventObject()->GetWritableEventBinding();
			if (!c.buttonMapping)
				for (const auto& [from, to] : {std::pair{EM_MOUSE_LEFTDOWN, EM_BTN_DOWN}, {EM_MOUSE_LEFTUP, EM_BTN_UP}, {EM_MOUSE_LEFTCLICK, EM_BTN_CLICK}})
					binding->UnmapEvent(from, to);
			if (c.doubleClicks)
				binding->EnableEvent(EM_MOUSE_DBCLICK);
			if (k == 1)
				for (int id : {EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP, EM_MOUSE_LEFTCLICK, EM_MOUSE_MOVE})
					binding->MapEvent(id, EM_MOUSE_HOVER);
			if (c.clickScript)
				b->SetEventScript(EM_MOUSE_CLICK, &click);
			if (c.downUpScripts)
			{
				b->SetEventScript(EM_MOUSE_DOWN, &down);
				b->SetEventScript(EM_MOUSE_UP, &up);
			}
			if (c.doubleClicks)
				b->SetEventScript(EM_MOUSE_DBCLICK, &twice);
			b->SetCandrag(c.candrag);
			b->SetVisible(c.visible);
			b->SetEnabled(c.enabled);
		}
		// an event starts with the clock's time; the twins were made a moment apart
		twins[1]->GetEventObject()->m_nTime = twins[0]->GetEventObject()->m_nTime;
		const CGUIEvent& quickEvent = *twins[0]->GetEventObject();
		ASSERT_EQ(quickEvent.GetEventBinding()->CountsAsDefaultMouse(EM_MOUSE_LEFTDOWN), !c.buttonMapping) << c.name;
		ASSERT_FALSE(twins[1]->GetEventObject()->GetEventBinding()->CountsAsDefaultMouse(EM_MOUSE_LEFTDOWN)) << c.name;
		for (int run = 0; run < 20; ++run)
			ExpectTwinsAlike(twins, RandomMessages(ids, 40), other, std::string(c.name) + " run " + std::to_string(run));
	}
}
