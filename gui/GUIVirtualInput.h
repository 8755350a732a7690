#pragma once

#include "app/DeviceMouseEvent.h"
#include "gui/event/GUIEvent.h"

#include <array>
#include <memory>

namespace KelmEngine
{
	class CGUIBase;
	class CGUIKeyboardVirtual;

	/** Button states and cursor of a mouse: a button is 0 while pressed, 1 while released;
	 * x, y in device pixels, z a wheel value. */
	struct DeviceMouseState
	{
		int32_t buttons[3] = {1, 1, 1};
		int32_t x = 0;
		int32_t y = 0;
		int32_t z = 0;
	};

	/** One key event as the window hands it over: state 0 pressed, 1 released. */
	struct DeviceKeyEvent
	{
		int32_t state = 0;
		int32_t key = 0;
		int32_t timeStamp = 0;
	};

	/** The GUI's mouse: the window pushes device events between frames; once per frame
	 * Update reads them into the frame's buffer (a run of moves keeps only its latest
	 * move) and refreshes the cursor, movement, wheel and button states. Each event keeps
	 * how many of the keyboard's queued keys came before it, so that the frame hands keys
	 * and mouse events over in the order they came. It also holds the mouse capture. Main
	 * thread only. */
	class CGUIMouseVirtual final
	{
	public:
		enum { ReadCapacity = 1024, PendingCapacity = 512 };

		CGUIMouseVirtual() = default;
		virtual ~CGUIMouseVirtual() = default;

		/** Reads what was pushed into the frame buffer; returns 0. */
		virtual int ReadBufferedData();
		/** Movement and wheel difference since the last call; button states; returns true. */
		virtual bool ReadImmediateData();
		/** Once a frame: ReadImmediateData, then ReadBufferedData (inline below). */
		virtual void Update();
		virtual void ResetLastMouseState() { m_bResetLastState = true; }
		virtual void Reset() { m_nReadCount = 0; }
		/** Button 0 left, 1 right, 2 middle; left and right exchanged while swapped. */
		virtual bool IsButtonDown(int button);
		virtual int GetMouseWheelDeltaSteps() { return m_nDeltaZ / 120; }
		virtual int GetMouseXDeltaSteps() { return m_nDeltaX; }
		virtual int GetMouseYDeltaSteps() { return m_nDeltaY; }
		virtual bool IsLocked() { return m_bLocked; }
		virtual void SetLock(bool lock) { m_bLocked = lock; }
		/** Queues an event: a wheel event merges into the pending one; beyond the pending
		 * capacity events are dropped with a log line. Taken by value: a new event moves in
		 * without a change of its use count. */
		virtual void PushMouseEvent(std::shared_ptr<DeviceMouseEvent> event);
		virtual void SetCapture(CGUIBase* control);
		/** Clears the capture only when the control holds it. */
		virtual void ReleaseCapture(CGUIBase* control);
		virtual CGUIBase* GetCapture() { return m_pCapture; }
		virtual void ReleaseCapture();
		virtual bool IsMouseButtonSwapped() { return m_bSwapButtons; }
		virtual void SetMouseButtonSwapped(bool swapped) { m_bSwapButtons = swapped; }
		virtual void GetDeviceCursorPos(int& x, int& y)
		{
			x = m_curState.x;
			y = m_curState.y;
		}
		virtual void SetDeviceCursorPos(int x, int y);
		/** Sets the GUI cursor; each axis at -499 or more also moves the device cursor,
		 * scaled by the root's UI scale. */
		virtual void SetMousePosition(int x, int y);
		virtual int GetBufferedMessageCount() { return m_nPendingCount; }
		/** Numbers the mouse events and the pieces of typed text in the order they come, so
		 * that a frame that gets several hands them over in that order; the last number given. */
		static uint64_t NextInputArrival() { return ++s_inputArrivals; }
		static uint64_t LastInputArrival() { return s_inputArrivals; }
		/** The keyboard whose queued keys each pushed event is placed among (not owned; null:
		 * none, every event counts as coming before any key). */
		void SetKeyboard(const CGUIKeyboardVirtual* keyboard) { m_pKeyboard = keyboard; }

		/** The events read by the last Update. */
		int GetReadCount() const { return m_nReadCount; }
		const std::shared_ptr<DeviceMouseEvent>& GetReadEvent(int index) const { return m_readEvents[index]; }
		/** How many of the keyboard's keys of the frame came before that read event. */
		int GetReadKeysBefore(int index) const { return m_readKeysBefore[index]; }
		/** Whether every move and button event the last Update read was at one point. */
		bool ReadAtOnePoint() const { return m_bReadAtOnePoint; }
		/** The event's number from NextInputArrival (for a run of moves, the first move's). */
		uint64_t GetReadArrival(int index) const { return m_readArrivals[index]; }
		/** Stores the GUI cursor without touching the device cursor. */
		void SetGUIPosition(int x, int y)
		{
			m_nGUIX = x;
			m_nGUIY = y;
		}
		int GetGUIX() const { return m_nGUIX; }
		int GetGUIY() const { return m_nGUIY; }
		const DeviceMouseState& GetCurrentState() const { return m_curState; }

	private:
		/** PushMouseEvent for a null event, a wheel event or a full queue. */
		void PushOtherMouseEvent(std::shared_ptr<DeviceMouseEvent> event);

		bool m_bLocked = false;
		bool m_bSwapButtons = false;
		bool m_bResetLastState = false;
		bool m_bReadAtOnePoint = true;
		std::array<std::shared_ptr<DeviceMouseEvent>, ReadCapacity> m_readEvents;
		std::array<int32_t, ReadCapacity> m_readKeysBefore{};
		std::array<uint64_t, ReadCapacity> m_readArrivals{};
		int32_t m_nReadCount = 0;
		int32_t m_nDeltaX = 0;
		int32_t m_nDeltaY = 0;
		int32_t m_nDeltaZ = 0;
		DeviceMouseState m_lastState;
		DeviceMouseState m_curState;
		int32_t m_buttons[3] = {1, 1, 1};
		int32_t m_nGUIX = 0;
		int32_t m_nGUIY = 0;
		std::array<std::shared_ptr<DeviceMouseEvent>, PendingCapacity> m_pendingEvents;
		std::array<int32_t, PendingCapacity> m_pendingKeysBefore{};
		std::array<uint64_t, PendingCapacity> m_pendingArrivals{};
		int32_t m_nPendingCount = 0;
		CGUIBase* m_pCapture = nullptr;
		const CGUIKeyboardVirtual* m_pKeyboard = nullptr;
		static inline uint64_t s_inputArrivals = 0;
	};

	/** The GUI's keyboard: key events pushed between frames become the frame's key
	 * records on Update; key states are set at once by the root. The keyboard capture is
	 * shared by all keyboards. Main thread only. */
	class CGUIKeyboardVirtual final
	{
	public:
		enum { KeyCount = 241, ReadCapacity = 1024, PendingCapacity = 512 };

		CGUIKeyboardVirtual();
		virtual ~CGUIKeyboardVirtual() = default;

		virtual bool IsKeyPressed(int key);
		/** Keys 1 to 240 only; others are ignored. */
		virtual void SetKeyPressed(int key, bool pressed);
		virtual void Reset();
		/** Queues the event and returns the pending count; events beyond the capacity, keys
		 * outside 1 to 240 and states other than pressed and released are dropped. */
		virtual int PushKeyEvent(const DeviceKeyEvent& event);
		/** Once a frame: ReadBufferedData, then ReadImmediateData (inline below). */
		virtual void Update();
		virtual int GetKeyState(int key);
		virtual int ReadBufferedData();
		virtual int ReadImmediateData();
		virtual int GetLastKeyState(int key);
		virtual int GetCurrentKeyState(int key) { return GetKeyState(key); }

		/** Changes whenever a key state may have changed; no two keyboards share a value. */
		uint64_t GetStateVersion() const { return m_nStateVersion; }
		static CGUIBase* GetCapture() { return m_objCaptured; }
		static void SetCapture(CGUIBase* control) { m_objCaptured = control; }
		static void ReleaseCapture(CGUIBase* control);
		static void ReleaseCapture() { m_objCaptured = nullptr; }
		void SetElementsCount(uint32_t count) { m_nElements = count; }
		/** The key records shown: after Update all that it read; ShowReadKeys shows a run. */
		uint32_t GetElementsCount() const { return m_nElements; }
		const KeyEventRecord* GetReadKeys() const { return m_readKeys.data() + m_nFirstElement; }
		/** How many records the last Update read. */
		uint32_t GetReadCount() const { return m_nReadCount; }
		/** Shows only the records first to first + count - 1 of the last Update (held within
		 * them): the root hands a frame's keys over in runs between other input. */
		void ShowReadKeys(uint32_t first, uint32_t count)
		{
			m_nFirstElement = first < m_nReadCount ? first : m_nReadCount;
			m_nElements = count < m_nReadCount - m_nFirstElement ? count : m_nReadCount - m_nFirstElement;
		}
		int GetPendingCount() const { return m_nPendingCount; }

	private:
		static bool IsValidKey(int key) { return key >= 1 && key < KeyCount; }

		uint32_t m_nElements = 0;
		uint32_t m_nFirstElement = 0;
		uint32_t m_nReadCount = 0;
		std::array<int32_t, KeyCount> m_keyStates;
		std::array<int32_t, KeyCount> m_lastKeyStates;
		std::array<KeyEventRecord, ReadCapacity> m_readKeys{};
		std::array<DeviceKeyEvent, PendingCapacity> m_pendingKeys{};
		int32_t m_nPendingCount = 0;
		uint64_t m_nStateVersion = 0;
		/** The state version m_lastKeyStates was copied at (the constructor fills both alike). */
		uint64_t m_nLastStatesVersion = 0;
		static uint64_t s_nStateVersions;
		static CGUIBase* m_objCaptured;
	};

	inline void CGUIMouseVirtual::PushMouseEvent(std::shared_ptr<DeviceMouseEvent> event)
	{
		// a move or a button event with room left, the usual case, is queued here at once
		if (event && m_nPendingCount < PendingCapacity && event->GetEventType() != DeviceMouseEvent::MOUSE_WHEEL_EVENT)
		{
			m_pendingKeysBefore[m_nPendingCount] = m_pKeyboard ? m_pKeyboard->GetPendingCount() : 0;
			m_pendingArrivals[m_nPendingCount] = NextInputArrival();
			m_pendingEvents[m_nPendingCount++] = std::move(event);
			return;
		}
		PushOtherMouseEvent(std::move(event));
	}

	// the devices' per-frame steps, asked by the root's input step every frame: inline
	inline void CGUIMouseVirtual::Update()
	{
		ReadImmediateData();
		ReadBufferedData();
		if (m_bResetLastState)
		{
			m_bResetLastState = false;
			m_lastState.x = m_curState.x;
			m_lastState.y = m_curState.y;
			m_nDeltaX = 0;
			m_nDeltaY = 0;
		}
	}

	inline void CGUIKeyboardVirtual::Update()
	{
		ReadBufferedData();
		ReadImmediateData();
	}
}
