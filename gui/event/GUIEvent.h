#pragma once

#include "app/EventBinding.h"
#include "core/IObject.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace KelmEngine
{
	class IObjectDrag;

	/** One key event: the virtual keyboard's buffered record, and an entry of a control's key
	 * buffer with its event id filled in. */
	struct KeyEventRecord
	{
		uint32_t key = 0;      ///< virtual key code
		uint32_t data = 0;     ///< 0x80 while down
		uint32_t time = 0;
		uint32_t sequence = 0;
		uint32_t event = 0;    ///< the key's event id
	};

	/** What the event interpreter asks of the GUI's virtual devices and root: key and button
	 * states, the key events read this frame and the key-repeat timing. The GUI root registers
	 * itself; without it no key or button is down, no key events are buffered, and held keys
	 * wait 200 ms, then repeat every 300 ms. Main thread only. */
	class IGUIEventDevices
	{
	public:
		virtual ~IGUIEventDevices() = default;
		virtual bool IsKeyPressed(int key) { return false; }
		/** Button 0 left, 1 right, 2 middle. */
		virtual bool IsButtonDown(int button) { return false; }
		/** The virtual keyboard's records of this frame and their count. */
		virtual int GetBufferedKeys(const KeyEventRecord** records)
		{
			*records = nullptr;
			return 0;
		}
		/** Milliseconds a held key waits before it repeats, and between repeats. */
		virtual int GetKeyDelay() { return 200; }
		virtual int GetKeyRepeat() { return 300; }

		/** The registered devices (never null: a neutral stand-in without registration). */
		static IGUIEventDevices* GetInstance();
		/** Registers the devices (not owned); null restores the stand-in. */
		static void SetInstance(IGUIEventDevices* devices);
		/** The registered devices; null without registration. */
		static IGUIEventDevices* GetRegistered() { return s_registered; }
		/** Whether these devices are the registered ones (a plain read, asked every frame). */
		static bool IsRegistered(const IGUIEventDevices* devices) { return devices && s_registered == devices; }

	private:
		static inline IGUIEventDevices* s_registered = nullptr;
	};

	/** The per-object interpreter of raw GUI messages: turns mouse buttons and moves into
	 * clicks, double clicks and drags for each of the three buttons, and gathers key events
	 * with held-key repetition. Every control, the GUI root and the root scene own one; the
	 * owner (an IObjectDrag) is not owned. Main thread only. */
	class CGUIEvent : public IObject
	{
	public:
		enum { KeyBufferSize = 1024, KeyStateCount = 512 };
		/** Button phases in m_nMouseState. */
		enum ButtonPhase : int { PhaseNone = 0, PhaseUp = 1, PhaseDown = 2, PhaseClicked = 3, PhaseDoubleClicked = 4 };
		/** Drag phases. */
		enum DragPhase : int { DragNone = 0, DragBegun = 1, Dragging = 2 };

		struct ButtonDownRecord
		{
			int16_t x = 0, y = 0;
			uint32_t time = 0;
		};
		struct HoldKeyRecord
		{
			uint32_t key = 0;
			uint32_t phase = 0; ///< 0 waiting for the repeat delay, 1 repeating
			uint32_t time = 0;
		};
		struct MousePos
		{
			int16_t x = 0, y = 0;
		};

		CGUIEvent();

		/** Events come from a pool of their own: each carries its whole key buffer (some 20 KB),
		 * and placed among the controls' small objects they would spread a GUI tree over many
		 * more pages than its drawing reads. */
		static void* operator new(std::size_t size);
		static void operator delete(void* p, std::size_t size) noexcept;

		int Release() override;
		/** The target shares the owner and the event binding; positions, phases and keys are not copied. */
		void Clone(IObject* target) const override;
		IObject* Clone() const override;
		bool Equals(const IObject* obj) const override { return obj == this; }

		/** Reads "Drag_begin_distance" and "DBClick_interval" from the configuration store. */
		static void StaticInit();

		void SetBinding(IObjectDrag* owner) { m_pBinding = owner; }
		IObjectDrag* GetBinding() const { return m_pBinding; }
		/** Starts the next message from all buttons up and no drag. */
		void Initialize() { m_nMouseState = 0; }

		/** Interprets one message; false for a null message, without owner, and for a left press
		 * in the double-clicked phase. */
		bool InterpretMessage(const tagMSG* msg, int unused = 0);
		/** The same, also giving what the interpreted event counts as (TargetsOf(m_nEvent)); a
		 * message that stays its own event reuses the targets its interpretation took. Unset
		 * when false. */
		bool InterpretMessage(const tagMSG* msg, std::bitset<CEventBinding::MAX_EVENT_ID>& eventTargets);
		/** A key update (EM_CTRL_UPDATEKEY) that would find no key: with an owner, no held key,
		 * nothing buffered on the devices and the id counting as nothing but itself, writes
		 * what InterpretMessage and UpdateKey(1) would write and returns true; otherwise writes
		 * nothing and returns false. The root's update without key focus is one every frame. */
		bool PassIdleKeyUpdate(const tagMSG& msg);
		/** The same for a caller that knows how many key records the registered devices hold
		 * (what their GetBufferedKeys would return): the devices are not asked. */
		bool PassIdleKeyUpdate(const tagMSG& msg, int bufferedKeys)
		{
			// the root asks it every frame without key focus: inline
			if (msg.message != EM_CTRL_UPDATEKEY || !m_holdKeys.empty() || bufferedKeys != 0 || !passPlain(msg))
				return false;
			m_nKeyCount = 0; // an UpdateKey with nothing to erase, repeat or gather
			return true;
		}
		/** A frame move (EM_CTRL_FRAMEMOVE) with an owner and the id counting as nothing but
		 * itself: writes what InterpretMessage would write and returns true; otherwise writes
		 * nothing and returns false. The control under the mouse gets one every frame. */
		bool PassPlainFrameMove(const tagMSG& msg)
		{
			// asked first of every message a button gets: the id is looked at inline
			return msg.message == EM_CTRL_FRAMEMOVE && passPlain(msg);
		}
		/** A mouse move (EM_MOUSE_MOVE) with an owner, counting as the move and the mouse and
		 * nothing else, while no drag is on and no button is down in the machines: writes what
		 * InterpretMessage would write (the move leaves every machine as it is) and returns
		 * true; otherwise writes nothing and returns false. What the move counts as is then
		 * PlainMoveTargets(). */
		bool PassPlainMouseMove(const tagMSG& msg);
		/** A left press or release (EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP) with an owner, while no
		 * drag is on, the message (and for a release EM_MOUSE_LEFTCLICK too) counting as the
		 * default mouse mapping has it, and for a press neither just after a double click nor a
		 * double click itself: writes what InterpretMessage would write and returns true;
		 * otherwise writes nothing and returns false. The interpreted event is then
		 * EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP or EM_MOUSE_LEFTCLICK, and what it counts as is
		 * CEventBinding::DefaultMouseTargetsOf(m_nEvent). */
		bool PassPlainLeftButton(const tagMSG& msg);
		/** The ids a move taken by PassPlainMouseMove counts as: EM_MOUSE_MOVE and EM_MOUSE. */
		static const std::bitset<CEventBinding::MAX_EVENT_ID>& PlainMoveTargets();
		/** The interpreted message of the last call. */
		tagMSG GenerateMessage() const;
		/** Whether both ids are enabled in the binding and source is target or maps to it;
		 * false without binding and for ids outside the event table. */
		bool IsMapTo(int source, int target) const
		{
			// asked many times for every message a control sees: kept inline
			if (!m_pEventBinding || static_cast<unsigned>(source) >= CEventBinding::MAX_EVENT_ID ||
				static_cast<unsigned>(target) >= CEventBinding::MAX_EVENT_ID)
				return false;
			return m_pEventBinding->IsMapToInRange(static_cast<unsigned>(source), static_cast<unsigned>(target));
		}
		/** Every id that source counts as: bit target is IsMapTo(source, target). None without
		 * binding and for an id outside the event table. */
		using EventTargets = std::bitset<CEventBinding::MAX_EVENT_ID>;
		EventTargets TargetsOf(int source) const { return m_pEventBinding ? m_pEventBinding->TargetsOf(source) : EventTargets(); }
		/** TargetsOf written into a set the caller holds. */
		void TargetsInto(int source, EventTargets& out) const
		{
			if (m_pEventBinding)
				m_pEventBinding->TargetsInto(source, out);
			else
				out.reset();
		}
		/** Whether InterpretMessage of GenerateMessage() (with the last message's lParam) would
		 * leave every field as it is and return true, given the interpreted event's targets
		 * (TargetsOf(m_nEvent)). A control that hands its interpreted event on to the base's
		 * handler then skips that second pass. */
		bool ReinterpretationChangesNothing(const EventTargets& targets) const;
		/** Fills m_keyBuffer from the held keys and the virtual keyboard (bit 0: repeat held
		 * keys; bit 1: drop key-ups; bit 2: key-ups only, no repetition). */
		void UpdateKey(int option);
		void AddHoldKey(uint32_t key, uint32_t time);
		/** The character that a key event id types under KeyStates (US layout); 0 for none. */
		static char GetChar(uint32_t keyEvent);
		bool IsKeyPressed(int key) const;
		bool IsMousePressed(int button) const;

		/** The binding (shared between clones). */
		const std::shared_ptr<CEventBinding>& GetEventBinding() const { return m_pEventBinding; }
		void SetEventBinding(std::shared_ptr<CEventBinding> binding) { m_pEventBinding = std::move(binding); }
		/** The binding for writing: a shared one is copied first. Null without binding. */
		CEventBinding* GetWritableEventBinding();

		int GetButtonPhase(int button) const { return (m_nMouseState >> (3 * button)) & 7; }
		int GetDragPhase() const { return (m_nMouseState >> 9) & 7; }

		static int32_t m_nDragBeginDistance;
		static int32_t m_nDBClickInterval;
		/** One byte per event id: bit 7 pressed, bit 0 toggled. Aligned to 16 bytes: the root
		 * reads it sixteen bytes at a time every frame. */
		alignas(16) static uint8_t KeyStates[KeyStateCount];

		MousePos m_mousePos;
		int16_t m_nLParam = 0;
		ButtonDownRecord m_leftDown;
		ButtonDownRecord m_rightDown;
		ButtonDownRecord m_middleDown;
		uint32_t m_nKeyCount = 0;
		uint32_t m_nVirtualKey = 0;
		std::vector<HoldKeyRecord> m_holdKeys;
		uint32_t m_nTime = 0;
		std::shared_ptr<CEventBinding> m_pEventBinding;
		uint32_t m_nEvent = 0;
		uint16_t m_nMouseState = 0;
		IObjectDrag* m_pBinding = nullptr;
		/** The keys UpdateKey read, KeyBufferSize records made when the first is written: most
		 * controls never have the keyboard, and a buffer in every event would make each 20 KB. */
		std::unique_ptr<KeyEventRecord[]> m_keyBuffer;

	private:
		/** m_keyBuffer, made on first use */
		KeyEventRecord* KeyBuffer()
		{
			if (!m_keyBuffer)
				m_keyBuffer.reset(new KeyEventRecord[KeyBufferSize]);
			return m_keyBuffer.get();
		}
		/** PassIdleKeyUpdate's and PassPlainFrameMove's common part, for an id in the table (inline:
		 * the control under the mouse asks it every frame). */
		bool passPlain(const tagMSG& msg)
		{
			if (!m_pBinding || !m_pEventBinding)
				return false;
			// the id must count as itself (enabled) and as nothing else
			if (msg.message >= CEventBinding::MAX_EVENT_ID || !m_pEventBinding->CountsAsItselfOnly(static_cast<int>(msg.message)))
				return false;
			// InterpretMessage of a message that is neither mouse nor key
			m_nLParam = static_cast<int16_t>(msg.lParam);
			m_nTime = msg.time;
			if (m_nMouseState == 0)
				m_nMouseState = 0x49;
			m_nEvent = msg.message;
			return true;
		}
		/** The short mouse passes' common guard: an owner and a binding, and no drag on in
		 * the state that interpret would start from (given in state). */
		bool plainMouseState(uint16_t& state) const;
		/** interpret's writes before the machines run, for a mouse message. */
		void beginMouse(const tagMSG& msg, uint16_t state);
		/** InterpretMessage with the message's own targets (TargetsOf of its id) left in t. */
		bool interpret(const tagMSG* msg, EventTargets& t);
		void setButtonPhase(int button, int phase);
		void setDragPhase(int phase);
		/** One button's state machine; false when the message is swallowed. */
		/** clickMapsAs: -1 to ask the binding whether the button's click counts as a click, or
		 * its answer (0 or 1) when the caller knows it already. */
		bool runButton(int button, const tagMSG& msg, const EventTargets& t, bool& stop, int clickMapsAs = -1);
		/** Whether runButton on m_nEvent would leave everything as it is. */
		bool machineKeeps(int button, const EventTargets& t) const;
	};
}
