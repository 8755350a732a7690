/*
 * Turns raw mouse and key messages into events such as clicks, double clicks, drags and repeated
 * keys. interpret collects the event ids a message counts as, stores its fields, then runs the
 * drag handling and one state machine per button, or the key branch. Button and drag phases share
 * the packed m_nMouseState. The PassPlain methods take common messages by a shorter way and return
 * false, with nothing changed, when the full pass is needed. UpdateKey fills the key buffer from
 * held keys and device records, and GetChar turns a key event into a character.
 */
#include "gui/event/GUIEvent.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "app/EventIds.h"
#include "app/Portability.h"
#include "core/ObjectDrag.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		IGUIEventDevices& EventDevices()
		{
			// Stands in while no devices are registered, so callers can use the reference without
			// a null check.
			static IGUIEventDevices s_none;
			IGUIEventDevices* registered = IGUIEventDevices::GetRegistered();
			return registered ? *registered : s_none;
		}

		/** The event id of a virtual key; 0 for keys outside the scan-code table. */
		uint32_t KeyEventOf(uint32_t key)
		{
			// The table is indexed by the key itself, so the bound check must come before the
			// read.
			return key < CEventBinding::SCANCODE_TABLE_SIZE ? static_cast<uint32_t>(CEventBinding::ScancodeToKeyTable[key]) : 0u;
		}

		bool IsKnownKey(uint32_t key) { return key >= 1 && key < CEventBinding::SCANCODE_TABLE_SIZE; }

		struct ButtonIds
		{
			int down, up, click, dbclick, dragBegin, dragEnd;
		};
		// Indexed by button: 0 left, 1 right, 2 middle. The same number selects the phase bits in
		// m_nMouseState and the press record.
		constexpr ButtonIds kButtonIds[3] = {
			{EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP, EM_MOUSE_LEFTCLICK, EM_MOUSE_LEFTDBCLICK, EM_MOUSE_LEFTDRAGBEGIN, EM_MOUSE_LEFTDRAGEND},
			{EM_MOUSE_RIGHTDOWN, EM_MOUSE_RIGHTUP, EM_MOUSE_RIGHTCLICK, EM_MOUSE_RIGHTDBCLICK, EM_MOUSE_RIGHTDRAGBEGIN, EM_MOUSE_RIGHTDRAGEND},
			{EM_MOUSE_MIDDLEDOWN, EM_MOUSE_MIDDLEUP, EM_MOUSE_MIDDLECLICK, EM_MOUSE_MIDDLEDBCLICK, EM_MOUSE_MIDDLEDRAGBEGIN,
				EM_MOUSE_MIDDLEDRAGEND},
		};

		// In a KeyStates entry, bit 0x80 means the key is down and bit 0x01 that its toggle is on.
		bool KeyDown(int id) { return (CGUIEvent::KeyStates[id] & 0x80) != 0; }
		bool KeyToggled(int id) { return (CGUIEvent::KeyStates[id] & 0x01) != 0; }
	}

	namespace
	{
		/** Slots of sizeof(CGUIEvent) carved from chunks of their own; freed slots are reused and
		 * chunks are kept, so the pool holds at most the most events alive at once. */
		class EventPool
		{
		public:
			void* Take()
			{
				std::lock_guard<std::mutex> lock(m_mutex);
				if (m_free.empty())
				{
					char* chunk = static_cast<char*>(::operator new(kSlot * kSlotsPerChunk));
					m_chunks.push_back(chunk);
					// Slots are pushed from last to first, so taking from the back hands out the
					// chunk in ascending address order.
					for (size_t i = kSlotsPerChunk; i-- > 0;)
						m_free.push_back(chunk + i * kSlot);
				}
				void* slot = m_free.back();
				m_free.pop_back();
				return slot;
			}
			void Give(void* slot)
			{
				std::lock_guard<std::mutex> lock(m_mutex);
				// The memory stays with the pool for the next Take; it is not given back to the
				// system.
				m_free.push_back(slot);
			}

		private:
			// Rounds the event size up to a multiple of 64: 130 bytes would take (130 + 63) / 64 *
			// 64 = 192.
			static constexpr size_t kSlot = (sizeof(CGUIEvent) + 63) / 64 * 64;
			static constexpr size_t kSlotsPerChunk = 16;
			std::mutex m_mutex;
			std::vector<void*> m_free;
			std::vector<char*> m_chunks;
		};

		// Under AddressSanitizer every event gets its own block, so misuse stays visible.
#if defined(__SANITIZE_ADDRESS__)
		constexpr bool kPoolEvents = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
		constexpr bool kPoolEvents = false;
#else
		constexpr bool kPoolEvents = true;
#endif
#else
		constexpr bool kPoolEvents = true;
#endif

		EventPool& EventSlotPool()
		{
			static EventPool* pool = new EventPool(); // never destroyed: events may die after static clean-up
			return *pool;
		}
	}

	void* CGUIEvent::operator new(std::size_t size)
	{
		// A derived class of another size does not fit the slots and uses the global heap.
		// operator delete repeats this very test, so each block returns to where it came from;
		// change both together.
		if (!kPoolEvents || size != sizeof(CGUIEvent))
			return ::operator new(size);
		return EventSlotPool().Take();
	}

	void CGUIEvent::operator delete(void* p, std::size_t size) noexcept
	{
		if (!p)
			return;
		if (!kPoolEvents || size != sizeof(CGUIEvent))
			::operator delete(p);
		else
			EventSlotPool().Give(p);
	}

	IGUIEventDevices* IGUIEventDevices::GetInstance() { return &EventDevices(); }
	void IGUIEventDevices::SetInstance(IGUIEventDevices* devices) { s_registered = devices; }

	// These two values hold until StaticInit finds others in the configuration.
	int32_t CGUIEvent::m_nDragBeginDistance = 2;
	int32_t CGUIEvent::m_nDBClickInterval = 300;
	alignas(16) uint8_t CGUIEvent::KeyStates[CGUIEvent::KeyStateCount] = {};

	CGUIEvent::CGUIEvent() : m_nTime(GetTickCount()) {}

	int CGUIEvent::Release()
	{
		// No references are counted: the first Release destroys the event, and the pointer is dead
		// afterwards.
		delete this;
		return 0;
	}

	void CGUIEvent::Clone(IObject* target) const
	{
		CGUIEvent* other = dynamic_cast<CGUIEvent*>(target);
		if (!other || other == this)
			return;
		// Only the bindings are copied; time, mouse position, phases and held keys of the target
		// stay its own. The event binding is shared until one side asks for a writable one.
		other->m_pBinding = m_pBinding;
		other->m_pEventBinding = m_pEventBinding;
	}

	IObject* CGUIEvent::Clone() const
	{
		CGUIEvent* copy = new CGUIEvent();
		Clone(copy);
		return copy;
	}

	void CGUIEvent::StaticInit()
	{
		KelmInfoCenter::IConfigManager* config = KelmInfoCenter::IConfigManager::GetInstance();
		if (!config)
			return;
		int value = 0;
		// A value that cannot be read leaves the present setting alone.
		if (config->GetIntValue("Drag_begin_distance", &value, 0) == KelmInfoCenter::CONFIG_OK)
			m_nDragBeginDistance = value;
		if (config->GetIntValue("DBClick_interval", &value, 0) == KelmInfoCenter::CONFIG_OK)
			m_nDBClickInterval = value;
	}

	CEventBinding* CGUIEvent::GetWritableEventBinding()
	{
		if (!m_pEventBinding)
			return nullptr;
		// Copy on write: while other events share the binding, this one gets its own copy first,
		// so a change here does not reach them.
		if (m_pEventBinding.use_count() > 1)
			m_pEventBinding = std::make_shared<CEventBinding>(*m_pEventBinding);
		return m_pEventBinding.get();
	}

	__attribute__((always_inline)) inline void CGUIEvent::setButtonPhase(int button, int phase)
	{
		// Each phase takes three bits: left 0 to 2, right 3 to 5, middle 6 to 8. Phase 2 for the
		// right button clears bits 3 to 5 and writes 2 << 3 = 0x10, leaving the other fields
		// alone.
		const int shift = 3 * button;
		m_nMouseState = static_cast<uint16_t>((m_nMouseState & ~(7 << shift)) | ((phase & 7) << shift));
	}

	// The drag phase is the fourth field, bits 9 to 11, which plainMouseState reads with a shift
	// of 9.
	__attribute__((always_inline)) inline void CGUIEvent::setDragPhase(int phase) { setButtonPhase(3, phase); }

	bool CGUIEvent::IsKeyPressed(int key) const { return EventDevices().IsKeyPressed(key); }
	bool CGUIEvent::IsMousePressed(int button) const { return EventDevices().IsButtonDown(button); }

	__attribute__((always_inline)) inline bool CGUIEvent::runButton(int button, const tagMSG& msg, const EventTargets& t, bool& stop, int clickMapsAs)
	{
		// Advances one button's machine. A false result means the message is swallowed; stop keeps
		// the remaining buttons' machines from running. clickMapsAs is a known answer to whether
		// the click id counts as a click, and -1 makes the machine ask IsMapTo.
		const ButtonIds& ids = kButtonIds[button];
		ButtonDownRecord& record = button == 0 ? m_leftDown : (button == 1 ? m_rightDown : m_middleDown);
		const auto recordPress = [&]() {
			record.x = static_cast<int16_t>(msg.pt.x);
			record.y = static_cast<int16_t>(msg.pt.y);
			record.time = msg.time;
		};
		switch (GetButtonPhase(button))
		{
		case PhaseUp:
			// The move is asked first in each phase, so a message that counts as both a move and a
			// press is treated as a move.
			if (t[EM_MOUSE_MOVE])
				m_nEvent = EM_MOUSE_MOVE;
			else if (t[ids.down])
			{
				setButtonPhase(button, PhaseDown);
				recordPress();
				m_nEvent = ids.down;
				// Only a left press offers the bound object as a drag candidate.
				if (button == 0 && m_pBinding->GetCandrag())
					IObjectDrag::DraggingObject.SetDraggingCandidate(m_pBinding);
			}
			else if (t[ids.up])
				m_nEvent = ids.up;
			break;
		case PhaseDown:
			if (t[EM_MOUSE_MOVE])
			{
				// The distance is the sum of both axes, measured from the press. With the default
				// of 2, a press at (10,10) moved to (11,11) gives 2 and stays a move; (12,11)
				// gives 3 and begins a drag. m_mousePos must already hold the new point.
				const int distance = std::abs(record.x - m_mousePos.x) + std::abs(record.y - m_mousePos.y);
				if (IsMapTo(ids.dragBegin, EM_MOUSE_DRAGBEGIN) && distance > m_nDragBeginDistance && m_pBinding->GetCandrag())
				{
					m_nEvent = ids.dragBegin;
					// The drag takes over from the button's machine, and stop keeps the other
					// buttons out of this message.
					setButtonPhase(button, PhaseNone);
					setDragPhase(DragBegun);
					stop = true;
					return true;
				}
				m_nEvent = EM_MOUSE_MOVE;
			}
			else if (!t[ids.down] && t[ids.up])
			{
				// A release becomes a click only over the object. The click keeps the press
				// record, because the double-click test measures from its time; a plain release
				// clears it.
				if (m_pBinding->IsOnObject(msg.pt.x, msg.pt.y, 0) && (clickMapsAs >= 0 ? clickMapsAs != 0 : IsMapTo(ids.click, EM_MOUSE_CLICK)))
				{
					setButtonPhase(button, PhaseClicked);
					m_nEvent = ids.click;
				}
				else
				{
					setButtonPhase(button, PhaseUp);
					m_nEvent = ids.up;
					record = ButtonDownRecord();
				}
			}
			break;
		case PhaseClicked:
			if (t[EM_MOUSE_MOVE])
				m_nEvent = EM_MOUSE_MOVE;
			else if (t[ids.down])
			{
				// Time runs from press to press. With the default of 300, presses at 1000 and 1250
				// make a double click, while 1000 and 1300 start a new press. Subtracting unsigned
				// values first keeps the result right when the clock wraps: 0xFFFFFFF0 to 0x10
				// gives 32.
				const int32_t elapsed = static_cast<int32_t>(msg.time - record.time);
				if (elapsed < m_nDBClickInterval && IsMapTo(ids.dbclick, EM_MOUSE_DBCLICK))
				{
					m_nEvent = ids.dbclick;
					setButtonPhase(button, PhaseDoubleClicked);
				}
				else
				{
					setButtonPhase(button, PhaseDown);
					recordPress();
					m_nEvent = ids.down;
				}
			}
			break;
		case PhaseDoubleClicked:
			if (t[EM_MOUSE_MOVE])
				break;
			if (t[ids.down])
			{
				// A third quick left press is swallowed; for the other buttons the message simply
				// keeps its own id.
				if (button == 0)
				{
					stop = true;
					return false;
				}
			}
			else if (t[ids.up])
			{
				// The release that ends a double click is reported as a plain release, so no
				// second click follows.
				setButtonPhase(button, PhaseUp);
				m_nEvent = ids.up;
				record = ButtonDownRecord();
			}
			break;
		default:
			break;
		}
		return true;
	}

	bool CGUIEvent::InterpretMessage(const tagMSG* msg, int)
	{
		EventTargets t;
		return interpret(msg, t);
	}

	bool CGUIEvent::InterpretMessage(const tagMSG* msg, EventTargets& eventTargets)
	{
		if (!interpret(msg, eventTargets))
			return false;
		// The caller gets the targets of the final event. They are looked up again only if the id
		// changed, for example from a release to a click.
		if (m_nEvent != msg->message)
			TargetsInto(static_cast<int>(m_nEvent), eventTargets);
		return true;
	}

	bool CGUIEvent::interpret(const tagMSG* msg, EventTargets& t)
	{
		if (!msg || !m_pBinding)
			return false;
		const int m = static_cast<int>(msg->message);
		m_nLParam = static_cast<int16_t>(msg->lParam);
		m_nTime = msg->time;
		// In binary 0x49 is 001 001 001: each button field starts at 1 and the drag field at 0. A
		// state of 0 therefore means that no message has been interpreted yet.
		if (m_nMouseState == 0)
			m_nMouseState = 0x49;
		m_nEvent = msg->message;
		// every question below is about m: its targets are taken once
		TargetsInto(m, t);

		if (t[EM_MOUSE])
		{
			// The position is stored before the machines run, since the drag distance is computed
			// from it.
			m_mousePos.x = static_cast<int16_t>(msg->pt.x);
			m_mousePos.y = static_cast<int16_t>(msg->pt.y);
			const int drag = GetDragPhase();
			if (drag != DragNone)
			{
				const auto endDrag = [&](int button) {
					m_nEvent = kButtonIds[button].dragEnd;
					setDragPhase(DragNone);
					// Sets the low bit, so a field of 0 becomes 1, the value a fresh state gives
					// each button.
					setButtonPhase(button, GetButtonPhase(button) | 1);
					(button == 0 ? m_leftDown : (button == 1 ? m_rightDown : m_middleDown)) = ButtonDownRecord();
				};
				// The device is asked, not the message, so a left drag also ends on the next mouse
				// message when its release never arrived.
				if (!EventDevices().IsButtonDown(0))
				{
					endDrag(0);
					return true;
				}
				const bool move = t[EM_MOUSE_MOVE];
				if (move && (drag == Dragging || drag == DragBegun))
				{
					m_nEvent = EM_MOUSE_DRAGOVER;
					// The first move turns DragBegun into Dragging; that move and those after it
					// are reported as drag-over.
					setDragPhase(Dragging);
					return true;
				}
				if (drag == DragBegun || drag == Dragging)
				{
					for (int button = 0; button < 3; ++button)
					{
						// A press during a drag keeps its own event id and does not reach the
						// button machines.
						if (t[kButtonIds[button].down])
							return true;
						if (t[kButtonIds[button].up])
						{
							endDrag(button);
							return true;
						}
					}
				}
			}
			// the three machines written out, so that each inlined copy knows its button
			bool stop = false;
			// Order matters: when the left machine sets stop, by beginning a drag, the right and
			// middle ones must not rename the event.
			if (!runButton(0, *msg, t, stop))
				return false;
			if (!stop && !runButton(1, *msg, t, stop))
				return false;
			if (!stop && !runButton(2, *msg, t, stop))
				return false;
			return true;
		}
		if (t[EM_KEY])
		{
			// Enter on the number pad is stored as the Return key, while m_nEvent keeps the
			// original id.
			m_nVirtualKey = m == EM_KEY_NUMPADENTER ? static_cast<uint32_t>(EM_KEY_RETURN) : msg->message;
			// Only a key press (0x80) from a real window that maps to a hold key starts repeating.
			// Messages from GenerateMessage have a null window, so replaying one adds no held key.
			if (IsMapTo(static_cast<int>(m_nVirtualKey), EM_CTRL_HOLDKEY) && msg->lParam == 0x80 && msg->hwnd != nullptr)
				AddHoldKey(msg->wParam, msg->time);
			return true;
		}
		return true;
	}

	__attribute__((always_inline)) inline bool CGUIEvent::machineKeeps(int button, const EventTargets& t) const
	{
		// what runButton would do on m_nEvent: nothing, or write the value m_nEvent already has
		const uint32_t e = m_nEvent;
		// This mirrors the phases of runButton without writing anything. A transition changed
		// there must be changed here too, or callers would skip a pass that matters.
		const ButtonIds& ids = kButtonIds[button];
		const bool move = t[EM_MOUSE_MOVE], down = t[static_cast<size_t>(ids.down)], up = t[static_cast<size_t>(ids.up)];
		switch (GetButtonPhase(button))
		{
		case PhaseUp:
			// A move is harmless only if the event is already a move. A press would change the
			// phase, and a release would only rename the event, so it is harmless when the id
			// already matches.
			return move ? e == EM_MOUSE_MOVE : !(down || (up && e != static_cast<uint32_t>(ids.up)));
		case PhaseDown:
			if (move)
			{
				if (e != EM_MOUSE_MOVE)
					return false;
				const ButtonDownRecord& record = button == 0 ? m_leftDown : (button == 1 ? m_rightDown : m_middleDown);
				const int distance = std::abs(record.x - m_mousePos.x) + std::abs(record.y - m_mousePos.y);
				// Same distance test as in runButton: a move that would begin a drag is a change.
				return !(IsMapTo(ids.dragBegin, EM_MOUSE_DRAGBEGIN) && distance > m_nDragBeginDistance && m_pBinding->GetCandrag());
			}
			// runButton acts here only on a release that is not also a press.
			return down || !up;
		case PhaseClicked:
			// A release in this phase is ignored by the machine; a press would begin a new press
			// or a double click.
			return move ? e == EM_MOUSE_MOVE : !down;
		case PhaseDoubleClicked:
			// a left press there is swallowed (InterpretMessage returns false)
			return move || !(down ? button == 0 : up);
		default:
			return true;
		}
	}

	bool CGUIEvent::ReinterpretationChangesNothing(const EventTargets& t) const
	{
		// The generated message carries this state's own time, point and lParam, so the pass
		// would write the same values back; what remains is what the event id itself does.
		if (!m_pBinding || m_nMouseState == 0)
			return false;
		const uint32_t e = m_nEvent;
		if (!t[EM_MOUSE])
		{
			// An event that is neither mouse nor key only gets its fields stored, so nothing can
			// differ.
			if (!t[EM_KEY])
				return true;
			// the generated message has no window: no held key is added
			return m_nVirtualKey == (e == EM_KEY_NUMPADENTER ? static_cast<uint32_t>(EM_KEY_RETURN) : e);
		}
		// a drag asks the mouse first; then each button's machine must leave its phase, record
		// and m_nEvent alone
		return GetDragPhase() == DragNone && machineKeeps(0, t) && machineKeeps(1, t) && machineKeeps(2, t);
	}

	bool CGUIEvent::PassIdleKeyUpdate(const tagMSG& msg)
	{
		const KeyEventRecord* records = nullptr;
		return PassIdleKeyUpdate(msg, EventDevices().GetBufferedKeys(&records));
	}

	const CGUIEvent::EventTargets& CGUIEvent::PlainMoveTargets()
	{
		// Built once, on first use, and then shared by reference.
		static const EventTargets targets = [] {
			EventTargets t;
			t.set(EM_MOUSE_MOVE);
			t.set(EM_MOUSE);
			return t;
		}();
		return targets;
	}

	__attribute__((always_inline)) inline bool CGUIEvent::plainMouseState(uint16_t& state) const
	{
		if (!m_pBinding || !m_pEventBinding)
			return false;
		// interpret's first write, taken into account before anything is written
		state = m_nMouseState == 0 ? uint16_t(0x49) : m_nMouseState;
		// with a drag on, a mouse message is a drag message first
		return ((state >> 9) & 7) == DragNone;
	}

	__attribute__((always_inline)) inline void CGUIEvent::beginMouse(const tagMSG& msg, uint16_t state)
	{
		// Makes the same writes as interpret. Call it only after the last test that may refuse,
		// because a refused message goes on to the full pass and must find the old state.
		m_nLParam = static_cast<int16_t>(msg.lParam);
		m_nTime = msg.time;
		m_nMouseState = state;
		m_nEvent = msg.message;
		m_mousePos.x = static_cast<int16_t>(msg.pt.x);
		m_mousePos.y = static_cast<int16_t>(msg.pt.y);
	}

	bool CGUIEvent::PassPlainMouseMove(const tagMSG& msg)
	{
		uint16_t state = 0;
		if (msg.message != EM_MOUSE_MOVE || !plainMouseState(state))
			return false;
		// with a button down in its machine, the move may begin a drag; in every other phase
		// the machines only name the move
		for (int button = 0; button < 3; ++button)
			if (((state >> (3 * button)) & 7) == PhaseDown)
				return false;
		// If the binding lets a move count as anything more, the short way could miss a target, so
		// the full pass decides.
		if (!m_pEventBinding->CountsAsItselfAndMouseOnly(EM_MOUSE_MOVE))
			return false;
		beginMouse(msg, state);
		return true;
	}

	bool CGUIEvent::PassPlainLeftButton(const tagMSG& msg)
	{
		const bool press = msg.message == EM_MOUSE_LEFTDOWN;
		uint16_t state = 0;
		if ((!press && msg.message != EM_MOUSE_LEFTUP) || !plainMouseState(state))
			return false;
		// The left button's phase is the lowest three bits, read from the state that would be
		// written, not from the member.
		const int phase = state & 7;
		if (press)
		{
			// the press after a double click is swallowed, and one soon after a click may be the
			// double click: both are left to the full pass
			if (phase == PhaseDoubleClicked)
				return false;
			// Uses the same press-to-press time and limit as runButton, so both ways agree on what
			// may be a double click.
			if (phase == PhaseClicked && static_cast<int32_t>(msg.time - m_leftDown.time) < m_nDBClickInterval &&
				IsMapTo(EM_MOUSE_LEFTDBCLICK, EM_MOUSE_DBCLICK))
				return false;
		}
		// the message and what the release may become must count as the default mouse mapping
		// has them, which names neither a move nor the other buttons: their machines do nothing
		if (!m_pEventBinding->CountsAsDefaultMouse(static_cast<int>(msg.message)) ||
			(!press && !m_pEventBinding->CountsAsDefaultMouse(EM_MOUSE_LEFTCLICK)))
			return false;
		// a release's click counts as the default mouse mapping has it (checked above): whether
		// it counts as a click is that mapping's answer. The three are taken together, behind
		// one guard: every press and release asks for them
		struct DefaultLeft
		{
			const EventTargets* press;
			const EventTargets* release;
			bool releaseClicks;
		};
		static const DefaultLeft left{&CEventBinding::DefaultMouseTargetsOf(EM_MOUSE_LEFTDOWN), &CEventBinding::DefaultMouseTargetsOf(EM_MOUSE_LEFTUP),
			CEventBinding::DefaultMouseTargetsOf(EM_MOUSE_LEFTCLICK)[EM_MOUSE_CLICK]};
		beginMouse(msg, state);
		bool stop = false;
		// The result can be ignored: the one case that returns false, a left press after a double
		// click, was refused above. A press passes -1, as the click question arises only on a
		// release.
		runButton(0, msg, press ? *left.press : *left.release, stop, press ? -1 : int(left.releaseClicks));
		return true;
	}

	tagMSG CGUIEvent::GenerateMessage() const
	{
		tagMSG msg{};
		// The null window marks the message as generated.
		msg.hwnd = nullptr;
		msg.message = m_nEvent;
		msg.wParam = m_nVirtualKey;
		msg.lParam = m_nLParam;
		msg.time = m_nTime;
		msg.pt.x = m_mousePos.x;
		msg.pt.y = m_mousePos.y;
		return msg;
	}

	void CGUIEvent::AddHoldKey(uint32_t key, uint32_t time)
	{
		// A key already held keeps its first time, so further down messages do not restart its
		// delay.
		for (const HoldKeyRecord& h : m_holdKeys)
			if (h.key == key)
				return;
		m_holdKeys.push_back(HoldKeyRecord{key, 0, time});
	}

	void CGUIEvent::UpdateKey(int option)
	{
		IGUIEventDevices& devices = EventDevices();
		for (size_t i = 0; i < m_holdKeys.size();)
		{
			// Keys the device no longer reports as pressed are dropped. The index stays put after
			// an erase because the next record moves into its place.
			if (!devices.IsKeyPressed(static_cast<int>(m_holdKeys[i].key)))
				m_holdKeys.erase(m_holdKeys.begin() + static_cast<std::ptrdiff_t>(i));
			else
				++i;
		}
		m_nKeyCount = 0;
		// Bit 1 asks for repeats, bit 2 drops releases, and bit 4 passes only releases and turns
		// repeats off. With 2 and 4 together no device record passes.
		const bool repeat = (option & 1) != 0, dropUps = (option & 2) != 0, upsOnly = (option & 4) != 0;
		if (repeat && !upsOnly)
		{
			const uint32_t keyRepeat = static_cast<uint32_t>(devices.GetKeyRepeat());
			const uint32_t keyDelay = static_cast<uint32_t>(devices.GetKeyDelay());
			for (HoldKeyRecord& h : m_holdKeys)
			{
				if (m_nKeyCount >= KeyBufferSize)
					break;
				// A held key first waits out the delay, which only switches its phase, then
				// repeats. With delay 500 and repeat 50, a key held from time 0 switches at an
				// update at 501 and yields its first copy at one at 552.
				const uint32_t elapsed = m_nTime - h.time;
				if (h.phase == 1)
				{
					if (elapsed > keyRepeat)
					{
						// The time jumps to now instead of advancing by one interval, so a late
						// update yields one copy and not a burst.
						h.time = m_nTime;
						// Keys outside the scan-code table have no event id and are not replayed.
						if (IsKnownKey(h.key))
							KeyBuffer()[m_nKeyCount++] = KeyEventRecord{h.key, 0x80, m_nTime, 0, KeyEventOf(h.key)};
					}
				}
				else if (elapsed > keyDelay)
				{
					h.phase = 1;
					h.time = m_nTime;
				}
			}
		}
		const KeyEventRecord* records = nullptr;
		const int count = devices.GetBufferedKeys(&records);
		// Device records follow the repeats and share the same limited buffer; once it is full,
		// the remaining ones are not taken.
		for (int i = 0; records && i < count && m_nKeyCount < KeyBufferSize; ++i)
		{
			const KeyEventRecord& r = records[i];
			const bool down = (r.data & 0x80) != 0;
			if (upsOnly ? (dropUps || down) : (dropUps && !down))
				continue;
			// Skipped before copying, so an unknown key takes no place in the buffer.
			if (!IsKnownKey(r.key))
				continue;
			KeyEventRecord copy = r;
			copy.event = KeyEventOf(r.key);
			KeyBuffer()[m_nKeyCount++] = copy;
		}
	}

	char CGUIEvent::GetChar(uint32_t keyEvent)
	{
		// With Control or Alt down no character is produced; 0 stands for none throughout.
		// Modifiers are read from KeyStates at the time of the call, not from the event.
		for (int id : {EM_KEY_LCONTROL, EM_KEY_RCONTROL, EM_KEY_CONTROL, EM_KEY_LALT, EM_KEY_RALT, EM_KEY_ALT})
			if (KeyDown(id))
				return 0;
		const bool shift = KeyDown(EM_KEY_LSHIFT) || KeyDown(EM_KEY_RSHIFT) || KeyDown(EM_KEY_SHIFT);
		const bool caps = KeyToggled(EM_KEY_CAPSLOCK);
		const bool numLock = KeyToggled(EM_KEY_NUMLOCK);
		// Ids above 511 are treated as 0.
		const int id = static_cast<int>(keyEvent > 511 ? 0 : keyEvent);
		switch (id)
		{
		case EM_KEY_TAB: return 9;
		case EM_KEY_SPACE: return 32;
		case EM_KEY_DECIMAL: return (numLock && !shift) ? '.' : 0;
		case EM_KEY_MULTIPLY: return '*';
		case EM_KEY_ADD: return '+';
		case EM_KEY_SUBTRACT: return '-';
		case EM_KEY_DIVIDE: return '/';
		case EM_KEY_MINUS: return shift ? '_' : '-';
		case EM_KEY_EQUALS: return shift ? '+' : '=';
		case EM_KEY_LBRACKET: return shift ? '{' : '[';
		case EM_KEY_RBRACKET: return shift ? '}' : ']';
		case EM_KEY_BACKSLASH: return shift ? '|' : '\\';
		case EM_KEY_SEMICOLON: return shift ? ':' : ';';
		case EM_KEY_APOSTROPHE: return shift ? '"' : '\'';
		case EM_KEY_GRAVE: return shift ? '~' : '`';
		case EM_KEY_COMMA: return shift ? '<' : ',';
		case EM_KEY_PERIOD: return shift ? '>' : '.';
		case EM_KEY_SLASH: return shift ? '?' : '/';
		default: break;
		}
		// Digit ids are two apart, so odd offsets are refused: EM_KEY_NUMPAD0 + 6 gives 3. Digits
		// need Num Lock on and Shift up.
		if (id >= EM_KEY_NUMPAD0 && id <= EM_KEY_NUMPAD9 && (id - EM_KEY_NUMPAD0) % 2 == 0)
			return (numLock && !shift) ? static_cast<char>('0' + (id - EM_KEY_NUMPAD0) / 2) : 0;
		if (id >= EM_KEY_0 && id <= EM_KEY_9 && (id - EM_KEY_0) % 2 == 0)
		{
			static const char kShifted[] = ")!@#$%^&*(";
			// The digit also indexes the shifted characters: EM_KEY_0 + 4 gives digit 2, so '2',
			// or '@' with Shift.
			const int digit = (id - EM_KEY_0) / 2;
			return shift ? kShifted[digit] : static_cast<char>('0' + digit);
		}
		if (id >= EM_KEY_Z && id <= EM_KEY_A && (id - EM_KEY_Z) % 2 == 0)
		{
			// Letter ids run backwards from Z, two apart: EM_KEY_Z + 2 gives fromZ 1 and so 'y'.
			const int fromZ = (id - EM_KEY_Z) / 2;
			const char lower = static_cast<char>('z' - fromZ);
			// Shift and Caps Lock cancel each other, so both together give a lower-case letter.
			return (shift != caps) ? static_cast<char>(lower - 'a' + 'A') : lower;
		}
		return 0;
	}
}
