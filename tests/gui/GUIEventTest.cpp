// The event interpreter: clicks, double clicks and drags of the three buttons as message
// sequences, key gathering with held-key repetition, and the characters of key events.
#include "gui/event/GUIEvent.h"

#include "app/EventIds.h"
#include "core/ObjectDrag.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace KelmEngine;

namespace
{
	class FakeOwner : public IObjectDrag
	{
	public:
		bool IsOnObject(int, int, int) override { return onObject; }
		bool onObject = true;
	};

	class FakeDevices : public IGUIEventDevices
	{
	public:
		FakeDevices() { SetInstance(this); }
		~FakeDevices() override { SetInstance(nullptr); }
		bool IsKeyPressed(int key) override { return pressed.count(key) != 0; }
		bool IsButtonDown(int button) override { return buttons[button & 3]; }
		int GetBufferedKeys(const KeyEventRecord** records) override
		{
			*records = keys.data();
			return static_cast<int>(keys.size());
		}
		std::set<int> pressed;
		bool buttons[4] = {false, false, false, false};
		std::vector<KeyEventRecord> keys;
	};

	/** One message of a sequence and what the interpreter must make of it. */
	struct Step
	{
		int message;
		int x, y;
		uint32_t time;
		bool leftDown;          // the virtual mouse's left button while the message is read
		bool result;
		int event;
	};

	class GUIEventTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_binding = std::make_shared<CEventBinding>(*CEventBinding::GetDefaultBinding());
			m_event.SetEventBinding(m_binding);
			m_event.SetBinding(&m_owner);
			IObjectDrag::DraggingObject.init();
		}
		void TearDown() override { IObjectDrag::DraggingObject.init(); }

		/** A number below n from a seeded generator (m_seed): the same sequence in every run. */
		uint32_t Next(uint32_t n)
		{
			m_seed = m_seed * 1103515245u + 12345u;
			return (m_seed >> 8) % n;
		}

		/** Two events alike for comparing a short pass with the full one: the same binding, the
		 * owner m_owner (or none) and the first one's start time. */
		void MakeTwins(CGUIEvent& quick, CGUIEvent& full, const std::shared_ptr<CEventBinding>& binding, bool owner)
		{
			// an event starts with the clock's time; the two are made a moment apart
			full.m_nTime = quick.m_nTime;
			for (CGUIEvent* e : {&quick, &full})
			{
				e->SetEventBinding(binding);
				e->SetBinding(owner ? &m_owner : nullptr);
			}
		}

		/** The next message of a random sequence, in new surroundings (ShuffleSurroundings):
		 * an id from ids, a wheel-like lParam and a point near the owner's corner, now and then
		 * beyond the 16 bits the event keeps. */
		template <size_t N>
		tagMSG RandomMessage(const int (&ids)[N], uint32_t& time)
		{
			ShuffleSurroundings(time);
			tagMSG msg{};
			msg.message = static_cast<uint32_t>(ids[Next(N)]);
			msg.lParam = static_cast<int32_t>(Next(3)) * 0x80 - 120;
			msg.time = time;
			msg.pt = Next(8) == 0 ? tagPOINT{70000 + static_cast<int>(Next(9)), -40000} : tagPOINT{static_cast<int>(Next(12)), static_cast<int>(Next(12))};
			return msg;
		}

		/** Random surroundings of the next message: the mouse on the owner or
		 * not, the owner draggable or not, the left button held or not, and a
		 * time up to 400 ms later. */
		void ShuffleSurroundings(uint32_t& time)
		{
			m_owner.onObject = Next(4) != 0;
			m_owner.SetCandrag(Next(3) == 0);
			m_devices.buttons[0] = Next(2) == 0;
			time += Next(400);
		}

		bool Send(int message, int x, int y, uint32_t time, int32_t lParam = 0, uint32_t wParam = 0, void* hwnd = nullptr)
		{
			tagMSG msg{};
			msg.hwnd = hwnd;
			msg.message = static_cast<uint32_t>(message);
			msg.wParam = wParam;
			msg.lParam = lParam;
			msg.time = time;
			msg.pt = tagPOINT{x, y};
			// every sequence also checks the targets handed out with the interpretation
			CGUIEvent::EventTargets targets;
			const bool result = m_event.InterpretMessage(&msg, targets);
			if (result)
				EXPECT_EQ(targets, m_event.TargetsOf(static_cast<int>(m_event.m_nEvent))) << "message " << message;
			return result;
		}

		void Run(const char* name, const std::vector<Step>& steps)
		{
			for (size_t i = 0; i < steps.size(); ++i)
			{
				const Step& s = steps[i];
				m_devices.buttons[0] = s.leftDown;
				EXPECT_EQ(Send(s.message, s.x, s.y, s.time), s.result) << name << " step " << i;
				if (s.result)
				{
					EXPECT_EQ(static_cast<int>(m_event.m_nEvent), s.event) << name << " step " << i;
				}
			}
		}

		FakeDevices m_devices;
		FakeOwner m_owner;
		std::shared_ptr<CEventBinding> m_binding;
		CGUIEvent m_event;
		uint32_t m_seed = 1;
	};
}

TEST_F(GUIEventTest, ClicksDoubleClicksAndReleases)
{
	struct Sequence { const char* name; bool canDrag; bool onObject; std::vector<Step> steps; };
	const Sequence sequences[] = {
		{"click", false, true, {{EM_MOUSE_LEFTDOWN, 10, 10, 0, true, true, EM_MOUSE_LEFTDOWN},
			{EM_MOUSE_LEFTUP, 10, 10, 50, false, true, EM_MOUSE_LEFTCLICK}}},
		{"double click", false, true, {{EM_MOUSE_LEFTDOWN, 10, 10, 0, true, true, EM_MOUSE_LEFTDOWN},
			{EM_MOUSE_LEFTUP, 10, 10, 40, false, true, EM_MOUSE_LEFTCLICK},
			{EM_MOUSE_LEFTDOWN, 10, 10, 299, true, true, EM_MOUSE_LEFTDBCLICK},
			{EM_MOUSE_MOVE, 11, 10, 300, true, true, EM_MOUSE_MOVE},
			{EM_MOUSE_LEFTUP, 10, 10, 320, false, true, EM_MOUSE_LEFTUP}}},
		{"second press at exactly 300 ms", false, true, {{EM_MOUSE_LEFTDOWN, 10, 10, 0, true, true, EM_MOUSE_LEFTDOWN},
			{EM_MOUSE_LEFTUP, 10, 10, 40, false, true, EM_MOUSE_LEFTCLICK},
			{EM_MOUSE_LEFTDOWN, 10, 10, 300, true, true, EM_MOUSE_LEFTDOWN}}},
		{"third left press is swallowed", false, true, {{EM_MOUSE_LEFTDOWN, 1, 1, 0, true, true, EM_MOUSE_LEFTDOWN},
			{EM_MOUSE_LEFTUP, 1, 1, 10, false, true, EM_MOUSE_LEFTCLICK},
			{EM_MOUSE_LEFTDOWN, 1, 1, 20, true, true, EM_MOUSE_LEFTDBCLICK},
			{EM_MOUSE_LEFTDOWN, 1, 1, 30, true, false, 0}}},
		{"third right press passes raw", false, true, {{EM_MOUSE_RIGHTDOWN, 1, 1, 0, false, true, EM_MOUSE_RIGHTDOWN},
			{EM_MOUSE_RIGHTUP, 1, 1, 10, false, true, EM_MOUSE_RIGHTCLICK},
			{EM_MOUSE_RIGHTDOWN, 1, 1, 20, false, true, EM_MOUSE_RIGHTDBCLICK},
			{EM_MOUSE_RIGHTDOWN, 1, 1, 30, false, true, EM_MOUSE_RIGHTDOWN}}},
		{"middle click", false, true, {{EM_MOUSE_MIDDLEDOWN, 1, 1, 0, false, true, EM_MOUSE_MIDDLEDOWN},
			{EM_MOUSE_MIDDLEUP, 1, 1, 10, false, true, EM_MOUSE_MIDDLECLICK}}},
		{"release outside", false, false, {{EM_MOUSE_LEFTDOWN, 10, 10, 0, true, true, EM_MOUSE_LEFTDOWN},
			{EM_MOUSE_LEFTUP, 90, 90, 50, false, true, EM_MOUSE_LEFTUP},
			{EM_MOUSE_LEFTDOWN, 10, 10, 60, true, true, EM_MOUSE_LEFTDOWN}}},
		{"moves without drag permission", false, true, {{EM_MOUSE_LEFTDOWN, 10, 10, 0, true, true, EM_MOUSE_LEFTDOWN},
			{EM_MOUSE_MOVE, 40, 40, 10, true, true, EM_MOUSE_MOVE},
			{EM_MOUSE_LEFTUP, 40, 40, 20, false, true, EM_MOUSE_LEFTCLICK}}},
		{"id beyond the table", false, true, {{600, 1, 1, 0, false, true, 600}}},
	};
	for (const Sequence& s : sequences)
	{
		m_event.Initialize();
		m_owner.SetCandrag(s.canDrag);
		m_owner.onObject = s.onObject;
		Run(s.name, s.steps);
	}
	EXPECT_EQ(m_event.m_leftDown.x, 10) << "the last press is recorded";
	EXPECT_FALSE(m_event.InterpretMessage(nullptr));
	CGUIEvent orphan;
	orphan.SetEventBinding(m_binding);
	tagMSG msg{};
	msg.message = EM_MOUSE_LEFTDOWN;
	EXPECT_FALSE(orphan.InterpretMessage(&msg)) << "no owner";
}

TEST_F(GUIEventTest, DragBeginsBeyondTheDistanceAndEnds)
{
	m_owner.SetCandrag(true);
	Run("left drag", {{EM_MOUSE_LEFTDOWN, 10, 10, 0, true, true, EM_MOUSE_LEFTDOWN},
						 {EM_MOUSE_MOVE, 11, 11, 5, true, true, EM_MOUSE_MOVE},   // distance 2: no drag yet
						 {EM_MOUSE_MOVE, 12, 11, 10, true, true, EM_MOUSE_LEFTDRAGBEGIN},
						 {EM_MOUSE_MOVE, 20, 11, 15, true, true, EM_MOUSE_DRAGOVER},
						 {EM_MOUSE_MOVE, 30, 11, 20, true, true, EM_MOUSE_DRAGOVER},
						 {EM_MOUSE_LEFTDOWN, 30, 11, 22, true, true, EM_MOUSE_LEFTDOWN},
						 {EM_MOUSE_LEFTUP, 30, 11, 25, true, true, EM_MOUSE_LEFTDRAGEND},
						 {EM_MOUSE_LEFTDOWN, 30, 11, 900, true, true, EM_MOUSE_LEFTDOWN}});
	EXPECT_EQ(IObjectDrag::DraggingObject.pDragging, &m_owner) << "a press of a draggable owner proposes it";
	EXPECT_TRUE(IObjectDrag::DraggingObject.m_bIsCandicate);

	m_event.Initialize();
	Run("drag ends when the left button is no longer down", {{EM_MOUSE_LEFTDOWN, 0, 0, 1000, true, true, EM_MOUSE_LEFTDOWN},
		{EM_MOUSE_MOVE, 0, 5, 1010, true, true, EM_MOUSE_LEFTDRAGBEGIN},
		{EM_MOUSE_MOVE, 0, 9, 1020, false, true, EM_MOUSE_LEFTDRAGEND},
		{EM_MOUSE_MOVE, 0, 9, 1030, false, true, EM_MOUSE_MOVE}});
	EXPECT_EQ(m_event.GetButtonPhase(0), CGUIEvent::PhaseUp);
	EXPECT_EQ(m_event.GetDragPhase(), CGUIEvent::DragNone);
	const tagMSG generated = m_event.GenerateMessage();
	EXPECT_EQ(generated.message, static_cast<uint32_t>(EM_MOUSE_MOVE));
	EXPECT_EQ(generated.pt.y, 9);
	EXPECT_EQ(generated.time, 1030u);
}

TEST_F(GUIEventTest, DisabledClicksGiveUpsOnly)
{
	m_binding->UnmapEvent(EM_MOUSE_LEFTCLICK, EM_MOUSE_CLICK);
	Run("clicks off", {{EM_MOUSE_LEFTDOWN, 1, 1, 0, true, true, EM_MOUSE_LEFTDOWN},
						  {EM_MOUSE_LEFTUP, 1, 1, 10, false, true, EM_MOUSE_LEFTUP},
						  {EM_MOUSE_LEFTDOWN, 1, 1, 20, true, true, EM_MOUSE_LEFTDOWN},
						  {EM_MOUSE_LEFTUP, 1, 1, 30, false, true, EM_MOUSE_LEFTUP}});
}

TEST_F(GUIEventTest, ClonesShareOwnerAndBindingCopyOnWrite)
{
	IObject* copy = m_event.Clone();
	CGUIEvent* clone = static_cast<CGUIEvent*>(copy);
	EXPECT_EQ(clone->GetBinding(), &m_owner);
	EXPECT_EQ(clone->GetEventBinding().get(), m_binding.get());
	CEventBinding* own = clone->GetWritableEventBinding();
	EXPECT_NE(own, m_binding.get()) << "a shared binding is copied before writing";
	own->UnmapEvent(EM_MOUSE_LEFTCLICK, EM_MOUSE_CLICK);
	EXPECT_TRUE(m_event.IsMapTo(EM_MOUSE_LEFTCLICK, EM_MOUSE_CLICK));
	EXPECT_FALSE(clone->IsMapTo(EM_MOUSE_LEFTCLICK, EM_MOUSE_CLICK));
	EXPECT_FALSE(clone->IsMapTo(-1, EM_MOUSE_CLICK));
	EXPECT_FALSE(clone->IsMapTo(EM_MOUSE_CLICK, 512));
	copy->Release();
}

TEST_F(GUIEventTest, KeysAreGatheredWithHeldKeyRepetition)
{
	// numpad enter is recorded as return
	Send(EM_KEY_NUMPADENTER, 0, 0, 5, 0x80, 0);
	EXPECT_EQ(m_event.m_nVirtualKey, static_cast<uint32_t>(EM_KEY_RETURN));

	const uint32_t key = 30;
	const int keyEvent = CEventBinding::ScancodeToKeyTable[key];
	ASSERT_GT(keyEvent, 0);
	m_binding->MapEvent(keyEvent, EM_CTRL_HOLDKEY);
	// a key-down replayed from a key buffer (hwnd 1) is held; a raw one (hwnd 0) is not
	Send(keyEvent, 0, 0, 0, 0x80, key, nullptr);
	EXPECT_TRUE(m_event.m_holdKeys.empty());
	Send(keyEvent, 0, 0, 0, 0x80, key, reinterpret_cast<void*>(1));
	ASSERT_EQ(m_event.m_holdKeys.size(), 1u);
	Send(keyEvent, 0, 0, 3, 0x80, key, reinterpret_cast<void*>(1));
	EXPECT_EQ(m_event.m_holdKeys.size(), 1u) << "once per key";

	m_devices.pressed.insert(static_cast<int>(key));
	struct Tick { uint32_t now; uint32_t records; };
	// delay 200 ms, repeat 300 ms, both compared strictly
	const Tick ticks[] = {{200, 0}, {201, 0}, {501, 0}, {502, 1}, {700, 0}, {803, 1}};
	for (const Tick& t : ticks)
	{
		m_event.m_nTime = t.now;
		m_event.UpdateKey(1);
		EXPECT_EQ(m_event.m_nKeyCount, t.records) << t.now;
		if (t.records)
		{
			EXPECT_EQ(m_event.m_keyBuffer[0].key, key);
			EXPECT_EQ(m_event.m_keyBuffer[0].data, 0x80u);
			EXPECT_EQ(m_event.m_keyBuffer[0].event, static_cast<uint32_t>(keyEvent));
		}
	}
	m_event.m_nTime = 2000;
	m_event.UpdateKey(0);
	EXPECT_EQ(m_event.m_nKeyCount, 0u) << "no repetition without bit 0";
	m_devices.pressed.clear();
	m_event.UpdateKey(1);
	EXPECT_TRUE(m_event.m_holdKeys.empty()) << "a released key is no longer held";
}

TEST_F(GUIEventTest, BufferedKeysByOptionAndKeysOutsideTheTable)
{
	m_devices.keys = {{30, 0x80, 1, 0, 0}, {30, 0, 2, 0, 0}, {300, 0x80, 3, 0, 0}, {0xFFFFFFFFu, 0, 4, 0, 0}, {241, 0x80, 5, 0, 0}};
	struct Case { int option; std::vector<uint32_t> times; };
	const Case cases[] = {{0, {1, 2}}, {2, {1}}, {4, {2}}, {6, {}}, {1, {1, 2}}};
	for (const Case& c : cases)
	{
		m_event.UpdateKey(c.option);
		ASSERT_EQ(m_event.m_nKeyCount, c.times.size()) << c.option;
		for (size_t i = 0; i < c.times.size(); ++i)
		{
			EXPECT_EQ(m_event.m_keyBuffer[i].time, c.times[i]) << c.option;
			EXPECT_EQ(m_event.m_keyBuffer[i].event, static_cast<uint32_t>(CEventBinding::ScancodeToKeyTable[30])) << c.option;
		}
	}
	m_devices.keys.assign(1500, KeyEventRecord{30, 0x80, 7, 0, 0});
	m_event.UpdateKey(0);
	EXPECT_EQ(m_event.m_nKeyCount, static_cast<uint32_t>(CGUIEvent::KeyBufferSize)) << "further events are dropped";
}

namespace
{
	/** Every field InterpretMessage writes, for comparing two states. */
	struct EventState
	{
		explicit EventState(const CGUIEvent& e)
			: state(e.m_nMouseState), event(e.m_nEvent), key(e.m_nVirtualKey), time(e.m_nTime), lParam(e.m_nLParam), x(e.m_mousePos.x),
			  y(e.m_mousePos.y), holdKeys(e.m_holdKeys.size()), candidate(IObjectDrag::DraggingObject.pDragging)
		{
			for (const CGUIEvent::ButtonDownRecord* r : {&e.m_leftDown, &e.m_rightDown, &e.m_middleDown})
				records.push_back({r->x, r->y, static_cast<int>(r->time)});
		}
		bool operator==(const EventState& o) const
		{
			return state == o.state && event == o.event && key == o.key && time == o.time && lParam == o.lParam && x == o.x && y == o.y &&
				holdKeys == o.holdKeys && candidate == o.candidate && records == o.records;
		}
		uint16_t state;
		uint32_t event, key, time;
		int16_t lParam, x, y;
		size_t holdKeys;
		IObjectDrag* candidate;
		std::vector<std::vector<int>> records;
	};
}

// A control that hands its interpreted event on to the base handler skips the base's second
// interpretation when ReinterpretationChangesNothing says so: whenever it does, that pass must
// indeed return true and leave every field as it was. Message sequences over several bindings,
// owner answers and button states, compared against the real second pass.
TEST_F(GUIEventTest, SkippedSecondPassWouldChangeNothing)
{
	const int ids[] = {EM_MOUSE_MOVE, EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP, EM_MOUSE_RIGHTDOWN, EM_MOUSE_RIGHTUP, EM_MOUSE_MIDDLEDOWN,
		EM_MOUSE_MIDDLEUP, EM_MOUSE_WHEEL, EM_MOUSE_LEFTCLICK, EM_MOUSE_LEFTDBCLICK, EM_MOUSE_DRAGOVER, EM_CTRL_FRAMEMOVE,
		EM_CTRL_UPDATEKEY, EM_KEY_A, EM_KEY_NUMPADENTER, EM_KEY_RETURN, 0, 600};
	// bindings: the default; clicks off; odd mappings a configuration could make
	const std::vector<std::vector<std::pair<int, int>>> maps = {
		{}, {{EM_MOUSE_LEFTCLICK, -EM_MOUSE_CLICK}}, {{EM_MOUSE_LEFTCLICK, EM_MOUSE_LEFTUP}, {EM_MOUSE_LEFTDBCLICK, EM_MOUSE_LEFTDOWN}, {EM_MOUSE_LEFTCLICK, EM_MOUSE_RIGHTUP}},
		{{EM_MOUSE_LEFTDRAGBEGIN, EM_MOUSE_MOVE}, {EM_KEY_A, EM_MOUSE}, {EM_MOUSE_RIGHTUP, EM_KEY}}};
	bool skipped[2] = {false, false}; // a mouse event and another event were skipped
	m_seed = 12345;
	for (const auto& extra : maps)
	{
		m_binding = std::make_shared<CEventBinding>(*CEventBinding::GetDefaultBinding());
		for (const auto& [from, to] : extra)
			to < 0 ? m_binding->UnmapEvent(from, -to) : m_binding->MapEvent(from, to);
		for (int run = 0; run < 60; ++run)
		{
			m_event.SetEventBinding(m_binding);
			m_event.Initialize();
			IObjectDrag::DraggingObject.init();
			uint32_t time = 1000;
			for (int i = 0; i < 40; ++i)
			{
				ShuffleSurroundings(time);
				const int lParam = static_cast<int>(Next(3)) * 0x80 - 120;
				if (!Send(ids[Next(sizeof(ids) / sizeof(ids[0]))], static_cast<int>(Next(12)), static_cast<int>(Next(12)), time, lParam))
					continue;
				const CGUIEvent::EventTargets targets = m_event.TargetsOf(static_cast<int>(m_event.m_nEvent));
				const bool skip = m_event.ReinterpretationChangesNothing(targets);
				const EventState before(m_event);
				tagMSG generated = m_event.GenerateMessage();
				generated.lParam = lParam;
				const bool result = m_event.InterpretMessage(&generated);
				if (skip)
				{
					skipped[targets[EM_MOUSE] ? 0 : 1] = true;
					EXPECT_TRUE(result) << "event " << before.event;
					EXPECT_TRUE(EventState(m_event) == before) << "event " << before.event << " state " << before.state;
				}
			}
		}
	}
	EXPECT_TRUE(skipped[0] && skipped[1]);
}

TEST(GUIEventCharTest, CharactersOfKeyEvents)
{
	struct Case { int id; std::vector<int> held; char expected; };
	const int shift = EM_KEY_LSHIFT, caps = -EM_KEY_CAPSLOCK, numlock = -EM_KEY_NUMLOCK;
	const Case cases[] = {
		{EM_KEY_A, {}, 'a'},
		{EM_KEY_A, {shift}, 'A'},
		{EM_KEY_A, {caps}, 'A'},
		{EM_KEY_A, {caps, shift}, 'a'},
		{EM_KEY_Z, {EM_KEY_RSHIFT}, 'Z'},
		{EM_KEY_A, {EM_KEY_LCONTROL}, 0},
		{EM_KEY_A, {EM_KEY_RALT}, 0},
		{EM_KEY_0, {}, '0'},
		{EM_KEY_0, {shift}, ')'},
		{EM_KEY_0 + 2, {shift}, '!'},
		{EM_KEY_9, {EM_KEY_SHIFT}, '('},
		{EM_KEY_NUMPAD0 + 10, {}, 0},
		{EM_KEY_NUMPAD0 + 10, {numlock}, '5'},
		{EM_KEY_NUMPAD0 + 10, {numlock, shift}, 0},
		{EM_KEY_DECIMAL, {numlock}, '.'},
		{EM_KEY_MINUS, {shift}, '_'},
		{EM_KEY_APOSTROPHE, {shift}, '"'},
		{EM_KEY_BACKSLASH, {}, '\\'},
		{EM_KEY_SLASH, {shift}, '?'},
		{EM_KEY_MULTIPLY, {shift}, '*'},
		{EM_KEY_TAB, {}, 9},
		{EM_KEY_SPACE, {shift}, ' '},
		{EM_KEY_RETURN, {}, 0},
		{EM_KEY_A + 1, {}, 0},
		{600, {}, 0},
	};
	for (const Case& c : cases)
	{
		std::fill(std::begin(CGUIEvent::KeyStates), std::end(CGUIEvent::KeyStates), uint8_t{0});
		for (int h : c.held)
			CGUIEvent::KeyStates[h < 0 ? -h : h] = h < 0 ? 0x01 : 0x80;
		EXPECT_EQ(CGUIEvent::GetChar(static_cast<uint32_t>(c.id)), c.expected) << c.id;
	}
	std::fill(std::begin(CGUIEvent::KeyStates), std::end(CGUIEvent::KeyStates), uint8_t{0});
}

// The root's key update without key focus and the frame move of the control under the mouse take
// a short way when they would change nothing else; that way must leave the event exactly as the
// full interpretation (and, for the key update, gathering keys) would, and must not be taken (nor
// write anything) when a key is held or buffered, the id is mapped to more, the message is
// another or there is no owner.
TEST_F(GUIEventTest, ShortPassesWriteWhatTheFullPassWould)
{
	using Pass = bool (CGUIEvent::*)(const tagMSG&);
	const Pass idleKeys = &CGUIEvent::PassIdleKeyUpdate, frameMove = &CGUIEvent::PassPlainFrameMove;
	const struct
	{
		const char* name;
		Pass pass;
		int message;
		bool heldKey, bufferedKey, remapped, owner;
		bool passes;
	} cases[] = {
		{"idle key update", idleKeys, EM_CTRL_UPDATEKEY, false, false, false, true, true},
		{"key update with a held key", idleKeys, EM_CTRL_UPDATEKEY, true, false, false, true, false},
		{"key update with a buffered key", idleKeys, EM_CTRL_UPDATEKEY, false, true, false, true, false},
		{"key update mapped to more", idleKeys, EM_CTRL_UPDATEKEY, false, false, true, true, false},
		{"frame move as a key update", idleKeys, EM_CTRL_FRAMEMOVE, false, false, false, true, false},
		{"key update without owner", idleKeys, EM_CTRL_UPDATEKEY, false, false, false, false, false},
		{"frame move", frameMove, EM_CTRL_FRAMEMOVE, false, false, false, true, true},
		{"frame move with keys about", frameMove, EM_CTRL_FRAMEMOVE, true, true, false, true, true},
		{"frame move mapped to more", frameMove, EM_CTRL_FRAMEMOVE, false, false, true, true, false},
		{"key update as a frame move", frameMove, EM_CTRL_UPDATEKEY, false, false, false, true, false},
		{"frame move without owner", frameMove, EM_CTRL_FRAMEMOVE, false, false, false, false, false},
	};
	for (const auto& k : cases)
	{
		CGUIEvent quick, full;
		// an event starts with the clock's time; the two are made a moment apart
		full.m_nTime = quick.m_nTime;
		for (CGUIEvent* e : {&quick, &full})
		{
			auto binding = std::make_shared<CEventBinding>(*CEventBinding::GetDefaultBinding());
			if (k.remapped)
				binding->MapEvent(k.message, EM_CTRL_FOCUSIN);
			e->SetEventBinding(binding);
			e->SetBinding(k.owner ? &m_owner : nullptr);
			if (k.heldKey)
				e->m_holdKeys.push_back(CGUIEvent::HoldKeyRecord{30, 0, 0});
		}
		m_devices.keys.clear();
		if (k.bufferedKey)
			m_devices.keys.push_back(KeyEventRecord{30, 0x80, 5, 0, 0});
		tagMSG msg{};
		msg.message = static_cast<uint32_t>(k.message);
		msg.time = 1234;
		quick.m_nKeyCount = full.m_nKeyCount = 3; // a key update must clear the gathered count
		const uint32_t timeBefore = quick.m_nTime;
		EXPECT_EQ((quick.*k.pass)(msg), k.passes) << k.name;
		if (!k.passes)
		{
			EXPECT_EQ(quick.m_nEvent, 0u) << k.name;
			EXPECT_EQ(quick.m_nTime, timeBefore) << k.name;
			EXPECT_EQ(quick.m_nMouseState, 0u) << k.name;
			EXPECT_EQ(quick.m_nKeyCount, 3u) << k.name;
			continue;
		}
		ASSERT_TRUE(full.InterpretMessage(&msg)) << k.name;
		if (k.message == EM_CTRL_UPDATEKEY)
			full.UpdateKey(1);
		EXPECT_EQ(quick.m_nEvent, full.m_nEvent) << k.name;
		EXPECT_EQ(quick.m_nTime, full.m_nTime) << k.name;
		EXPECT_EQ(quick.m_nLParam, full.m_nLParam) << k.name;
		EXPECT_EQ(quick.m_nMouseState, full.m_nMouseState) << k.name;
		EXPECT_EQ(quick.m_nKeyCount, full.m_nKeyCount) << k.name;
		EXPECT_EQ(quick.m_holdKeys.size(), full.m_holdKeys.size()) << k.name;
	}
	m_devices.keys.clear();
}

// The short way of a plain move, against the full interpretation: two events get the same
// random sequences of mouse messages; each move is offered to the short way first. When taken,
// every field must be what the full pass wrote, and the move must count as PlainMoveTargets();
// when refused, nothing may have been written. Bindings: the default, a move that counts as
// more, a disabled move; owners that can be dragged or not, and none.
TEST_F(GUIEventTest, PlainMoveWritesWhatTheFullPassWould)
{
	const int ids[] = {EM_MOUSE_MOVE, EM_MOUSE_MOVE, EM_MOUSE_MOVE, EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP, EM_MOUSE_RIGHTDOWN, EM_MOUSE_RIGHTUP,
		EM_MOUSE_MIDDLEDOWN, EM_MOUSE_MIDDLEUP, EM_MOUSE_WHEEL, EM_CTRL_FRAMEMOVE};
	const struct
	{
		const char* name;
		int mapTo; // the move also counts as this id (0: default binding, -1: the move disabled)
		bool owner;
		bool taken; // the short way must be taken at least once
	} cases[] = {
		{"default", 0, true, true},
		{"move counts as hover too", EM_MOUSE_HOVER, true, false},
		{"move counts as a drag begin", EM_MOUSE_DRAGBEGIN, true, false},
		{"move disabled", -1, true, false},
		{"no owner", 0, false, false},
	};
	m_seed = 35;
	for (const auto& c : cases)
	{
		auto binding = std::make_shared<CEventBinding>(*CEventBinding::GetDefaultBinding());
		if (c.mapTo > 0)
			binding->MapEvent(EM_MOUSE_MOVE, c.mapTo);
		else if (c.mapTo < 0)
			binding->DisableEvent(EM_MOUSE_MOVE);
		int taken = 0, refused = 0;
		for (int run = 0; run < 80; ++run)
		{
			CGUIEvent quick, full;
			MakeTwins(quick, full, binding, c.owner);
			IObjectDrag::DraggingObject.init();
			uint32_t time = 1000;
			for (int i = 0; i < 40; ++i)
			{
				const tagMSG msg = RandomMessage(ids, time);
				const EventState before(quick);
				const bool shortWay = quick.PassPlainMouseMove(msg);
				if (!shortWay)
				{
					refused += msg.message == EM_MOUSE_MOVE;
					EXPECT_TRUE(EventState(quick) == before) << c.name << " message " << msg.message;
				}
				CGUIEvent::EventTargets targets;
				const bool result = full.InterpretMessage(&msg, targets);
				if (shortWay)
				{
					++taken;
					EXPECT_TRUE(result) << c.name;
					EXPECT_EQ(targets, CGUIEvent::PlainMoveTargets()) << c.name;
				}
				else
				{
					CGUIEvent::EventTargets ignored;
					quick.InterpretMessage(&msg, ignored);
				}
				ASSERT_TRUE(EventState(quick) == EventState(full)) << c.name << " step " << i << " message " << msg.message << " short " << shortWay;
			}
		}
		EXPECT_EQ(taken > 0, c.taken) << c.name;
		EXPECT_GT(refused, 0) << c.name;
	}
}

// The short way of a plain left press or release, against the full interpretation: two events get
// the same random sequences of mouse messages, most presses close enough in time for double
// clicks, drags begun by moves with the button held, and the mouse on the owner or not; every
// message is offered to the short way first, which takes only left presses and releases. When
// taken, every field (the drag candidate too) must be what the full pass wrote, and the
// interpreted event must count as the default mouse mapping has it; when refused, nothing may
// have been written. Bindings: the default, with double clicks or clicks disabled, with the
// press, the release or the click counting as more, with the press disabled, and none; and no
// owner.
TEST_F(GUIEventTest, PlainLeftButtonWritesWhatTheFullPassWould)
{
	const int ids[] = {EM_MOUSE_MOVE, EM_MOUSE_MOVE, EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP, EM_MOUSE_LEFTUP,
		EM_MOUSE_LEFTUP, EM_MOUSE_RIGHTDOWN, EM_MOUSE_RIGHTUP, EM_MOUSE_MIDDLEDOWN, EM_MOUSE_MIDDLEUP, EM_CTRL_FRAMEMOVE};
	const struct
	{
		const char* name;
		int from, to; // from also counts as to (to 0: from disabled; from 0: the default binding; from -1: none)
		bool owner;
		bool pressTaken, releaseTaken; // the short way must be taken at least once
	} cases[] = {
		{"default", 0, 0, true, true, true},
		{"double clicks disabled", EM_MOUSE_DBCLICK, 0, true, true, true},
		{"clicks disabled", EM_MOUSE_CLICK, 0, true, true, false},
		{"press counts as more", EM_MOUSE_LEFTDOWN, EM_BTN_DOWN, true, false, true},
		{"release counts as more", EM_MOUSE_LEFTUP, EM_BTN_UP, true, true, false},
		{"click counts as more", EM_MOUSE_LEFTCLICK, EM_BTN_CLICK, true, true, false},
		{"double click counts as more", EM_MOUSE_LEFTDBCLICK, EM_BTN_CLICK, true, true, true},
		{"press disabled", EM_MOUSE_LEFTDOWN, 0, true, false, true},
		{"no owner", 0, 0, false, false, false},
		{"no binding", -1, 0, true, false, false},
	};
	m_seed = 36;
	for (const auto& c : cases)
	{
		auto binding = c.from < 0 ? nullptr : std::make_shared<CEventBinding>(*CEventBinding::GetDefaultBinding());
		if (c.from > 0 && c.to != 0)
			binding->MapEvent(c.from, c.to);
		else if (c.from > 0)
			binding->DisableEvent(c.from);
		int taken[2] = {0, 0}, refused = 0;
		for (int run = 0; run < 80; ++run)
		{
			CGUIEvent quick, full;
			MakeTwins(quick, full, binding, c.owner);
			uint32_t time = 1000;
			for (int i = 0; i < 40; ++i)
			{
				const tagMSG msg = RandomMessage(ids, time);
				const bool left = msg.message == EM_MOUSE_LEFTDOWN || msg.message == EM_MOUSE_LEFTUP;
				IObjectDrag::DraggingObject.init();
				const EventState before(quick);
				const bool shortWay = quick.PassPlainLeftButton(msg);
				EXPECT_TRUE(left || !shortWay) << c.name << " message " << msg.message;
				if (!shortWay)
				{
					refused += left;
					EXPECT_TRUE(EventState(quick) == before) << c.name << " message " << msg.message;
					CGUIEvent::EventTargets ignored;
					quick.InterpretMessage(&msg, ignored);
				}
				const EventState quickState(quick);
				IObjectDrag::DraggingObject.init();
				CGUIEvent::EventTargets targets;
				const bool result = full.InterpretMessage(&msg, targets);
				if (shortWay)
				{
					++taken[msg.message == EM_MOUSE_LEFTUP];
					EXPECT_TRUE(result) << c.name;
					EXPECT_TRUE(full.m_nEvent == EM_MOUSE_LEFTDOWN || full.m_nEvent == EM_MOUSE_LEFTUP || full.m_nEvent == EM_MOUSE_LEFTCLICK) << c.name;
					EXPECT_EQ(targets, CEventBinding::DefaultMouseTargetsOf(static_cast<int>(full.m_nEvent))) << c.name << " step " << i;
				}
				ASSERT_TRUE(quickState == EventState(full)) << c.name << " step " << i << " message " << msg.message << " short " << shortWay;
			}
		}
		EXPECT_EQ(taken[0] > 0, c.pressTaken) << c.name;
		EXPECT_EQ(taken[1] > 0, c.releaseTaken) << c.name;
		EXPECT_GT(refused, 0) << c.name;
	}
}
