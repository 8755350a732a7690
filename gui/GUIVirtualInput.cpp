#include "gui/GUIVirtualInput.h"

#include "util/Logger.h"
#include "gui/GUIRoot.h"
#include "math/QLine.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace KelmEngine
{
	namespace
	{
		/** a - b held within the int range: positions and wheel values come from outside. */
		int32_t SaturatingDifference(int32_t a, int32_t b)
		{
			// asked five times a frame: the overflow flag tells the rare difference to hold
			int32_t d;
			if (__builtin_sub_overflow(a, b, &d)) [[unlikely]]
				return a < b ? INT32_MIN : INT32_MAX;
			return d;
		}
	}

	// ---- mouse ----

	void CGUIMouseVirtual::PushOtherMouseEvent(std::shared_ptr<DeviceMouseEvent> event)
	{
		if (!event)
			return;
		if (m_nPendingCount >= PendingCapacity)
		{
			CLogger::GetSingleton().WriteFormated("PushMouseEvent: failed because buffer is full. msg: %s \n", event->ToString().c_str());
			return;
		}
		if (event->GetEventType() == DeviceMouseEvent::MOUSE_WHEEL_EVENT)
		{
			// wheel steps of one frame add up in the first pending wheel event
			for (int i = 0; i < m_nPendingCount; ++i)
			{
				if (m_pendingEvents[i]->GetEventType() != DeviceMouseEvent::MOUSE_WHEEL_EVENT)
					continue;
				// summed in 64 bits and held within the int range: a flood of steps cannot overflow
				const int64_t wide = (int64_t)static_cast<const DeviceMouseWheelEvent&>(*m_pendingEvents[i]).GetWheel() +
					static_cast<const DeviceMouseWheelEvent&>(*event).GetWheel();
				const int sum = (int)std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX);
				m_pendingEvents[i] = std::make_shared<DeviceMouseWheelEvent>(sum);
				return;
			}
		}
		m_pendingKeysBefore[m_nPendingCount] = m_pKeyboard ? m_pKeyboard->GetPendingCount() : 0;
		m_pendingArrivals[m_nPendingCount] = NextInputArrival();
		m_pendingEvents[m_nPendingCount++] = std::move(event);
	}

	int CGUIMouseVirtual::ReadBufferedData()
	{
		m_nReadCount = 0;
		m_bReadAtOnePoint = true;
		if (m_nPendingCount > 0)
		{
			const int x0 = m_curState.x;
			const int y0 = m_curState.y;
			bool pointSeen = false;
			const auto notePoint = [&](int x, int y) {
				if (pointSeen && (x != m_curState.x || y != m_curState.y))
					m_bReadAtOnePoint = false;
				pointSeen = true;
			};
			int moveRun = -1; // slot of the open run of moves
			for (int i = 0; i < m_nPendingCount; ++i)
			{
				// moved, not copied: the pending slot is read once
				std::shared_ptr<DeviceMouseEvent>& event = m_pendingEvents[i];
				const int type = event->GetEventType();
				// a key between two moves ends the run: the moves stay on either side of it
				if (moveRun >= 0 && m_readKeysBefore[moveRun] != m_pendingKeysBefore[i])
					moveRun = -1;
				m_readKeysBefore[m_nReadCount] = m_pendingKeysBefore[i];
				m_readArrivals[m_nReadCount] = m_pendingArrivals[i];
				if (type == DeviceMouseEvent::MOUSE_WHEEL_EVENT)
					m_curState.z = static_cast<const DeviceMouseWheelEvent&>(*event).GetWheel();
				else if (type == DeviceMouseEvent::MOUSE_MOVE_EVENT)
				{
					const auto& move = static_cast<const DeviceMouseMoveEvent&>(*event);
					notePoint(move.GetX(), move.GetY());
					m_curState.x = move.GetX();
					m_curState.y = move.GetY();
					m_nDeltaX = SaturatingDifference(m_curState.x, x0);
					m_nDeltaY = SaturatingDifference(m_curState.y, y0);
					if (moveRun < 0)
					{
						moveRun = m_nReadCount;
						m_readEvents[m_nReadCount++] = std::move(event);
						continue;
					}
					m_readEvents[moveRun] = std::move(event);
					continue;
				}
				else if (type == DeviceMouseEvent::MOUSE_BUTTON_EVENT)
				{
					const auto& button = static_cast<const DeviceMouseButtonEvent&>(*event);
					if (button.GetButton() >= 0 && button.GetButton() < 3)
						m_buttons[button.GetButton()] = button.GetKeyState();
					notePoint(button.GetX(), button.GetY());
					m_curState.x = button.GetX();
					m_curState.y = button.GetY();
					ResetLastMouseState();
					moveRun = -1;
				}
				m_readEvents[m_nReadCount++] = std::move(event);
			}
		}
		m_nPendingCount = 0;
		return 0;
	}

	bool CGUIMouseVirtual::ReadImmediateData()
	{
		m_nDeltaX = SaturatingDifference(m_curState.x, m_lastState.x);
		m_nDeltaY = SaturatingDifference(m_curState.y, m_lastState.y);
		m_nDeltaZ = SaturatingDifference(m_curState.z, m_lastState.z);
		// three ints, copied in place (as a range copy they became a call to memmove)
		for (int button = 0; button < 3; ++button)
			m_curState.buttons[button] = m_buttons[button];
		m_lastState = m_curState;
		return true;
	}

	bool CGUIMouseVirtual::IsButtonDown(int button)
	{
		if (m_bSwapButtons && (button == 0 || button == 1))
			button = 1 - button;
		return button >= 0 && button < 3 && m_buttons[button] == 0;
	}

	void CGUIMouseVirtual::SetCapture(CGUIBase* control)
	{
		if (CGUIRoot* root = CGUIRoot::GetInstanceIfExists())
			root->EnableClipCursor(true);
		m_pCapture = control;
	}

	void CGUIMouseVirtual::ReleaseCapture(CGUIBase* control)
	{
		if (m_pCapture == control)
			ReleaseCapture();
	}

	void CGUIMouseVirtual::ReleaseCapture()
	{
		if (m_pCapture)
			if (CGUIRoot* root = CGUIRoot::GetInstanceIfExists())
				root->EnableClipCursor(false);
		m_pCapture = nullptr;
	}

	void CGUIMouseVirtual::SetDeviceCursorPos(int x, int y)
	{
		m_curState.x = x;
		m_curState.y = y;
	}

	void CGUIMouseVirtual::SetMousePosition(int x, int y)
	{
		float scaleX = 1.f, scaleY = 1.f;
		if (CGUIRoot* root = CGUIRoot::GetInstanceIfExists())
			root->GetUIScale(&scaleX, &scaleY);
		// any int a script gives, scaled: saturated rather than overflowing
		if (x >= -499)
			m_curState.x = scaleX == 1.f ? x : qTruncate(static_cast<float>(x) * scaleX);
		if (y >= -499)
			m_curState.y = scaleY == 1.f ? y : qTruncate(static_cast<float>(y) * scaleY);
		m_nGUIX = x;
		m_nGUIY = y;
	}

	// ---- keyboard ----

	CGUIBase* CGUIKeyboardVirtual::m_objCaptured = nullptr;
	uint64_t CGUIKeyboardVirtual::s_nStateVersions = 0;

	CGUIKeyboardVirtual::CGUIKeyboardVirtual() : m_nStateVersion(++s_nStateVersions), m_nLastStatesVersion(m_nStateVersion)
	{
		m_keyStates.fill(1);
		m_lastKeyStates.fill(1);
	}

	bool CGUIKeyboardVirtual::IsKeyPressed(int key) { return IsValidKey(key) && m_keyStates[key] == 0; }

	void CGUIKeyboardVirtual::SetKeyPressed(int key, bool pressed)
	{
		if (IsValidKey(key))
		{
			m_keyStates[key] = pressed ? 0 : 1;
			m_nStateVersion = ++s_nStateVersions;
		}
	}

	void CGUIKeyboardVirtual::Reset()
	{
		m_keyStates.fill(1);
		m_nStateVersion = ++s_nStateVersions;
		m_nElements = 0;
		m_nFirstElement = 0;
		m_nReadCount = 0;
	}

	int CGUIKeyboardVirtual::PushKeyEvent(const DeviceKeyEvent& event)
	{
		// a key outside the key table would index past it when the records are replayed; every
		// queued event becomes one record, so the mouse's count of keys before its events holds
		if (IsValidKey(event.key) && (event.state == 0 || event.state == 1) && m_nPendingCount < PendingCapacity)
			m_pendingKeys[m_nPendingCount++] = event;
		return m_nPendingCount;
	}

	int CGUIKeyboardVirtual::GetKeyState(int key) { return IsValidKey(key) ? m_keyStates[key] : 1; }

	int CGUIKeyboardVirtual::GetLastKeyState(int key) { return IsValidKey(key) ? m_lastKeyStates[key] : 1; }

	int CGUIKeyboardVirtual::ReadImmediateData()
	{
		// the states change only with a new version: the copy is needed only then
		if (m_nLastStatesVersion != m_nStateVersion)
		{
			m_lastKeyStates = m_keyStates;
			m_nLastStatesVersion = m_nStateVersion;
		}
		return 0;
	}

	int CGUIKeyboardVirtual::ReadBufferedData()
	{
		m_nElements = 0;
		m_nFirstElement = 0;
		for (int i = 0; i < m_nPendingCount; ++i)
		{
			const DeviceKeyEvent& event = m_pendingKeys[i];
			KeyEventRecord& record = m_readKeys[m_nElements++];
			record = KeyEventRecord();
			record.key = static_cast<uint32_t>(event.key);
			record.data = event.state == 0 ? 0x80 : 0;
			record.time = static_cast<uint32_t>(event.timeStamp);
		}
		m_nReadCount = m_nElements;
		m_nPendingCount = 0;
		return 0;
	}


	void CGUIKeyboardVirtual::ReleaseCapture(CGUIBase* control)
	{
		if (m_objCaptured == control)
			m_objCaptured = nullptr;
	}
}
