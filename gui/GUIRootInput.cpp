// The root's per-frame input: the virtual devices' events become GUI messages for the
// controls; what no control takes is left for the scene.
#include "gui/GUIRoot.h"
#include "gui/TouchSessions.h"

#include "app/Event.h"
#include "app/EventIds.h"
#include "app/Portability.h"
#include "core/ObjectDrag.h"
#include "gui/GUIToolTip.h"
#include "gui/GUIVirtualInput.h"
#include "gui/event/GUIEvent.h"
#include "util/StringHelper.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KelmEngine
{
	namespace
	{
		bool IsButtonDownMessage(uint32_t m) { return m == EM_MOUSE_LEFTDOWN || m == EM_MOUSE_RIGHTDOWN || m == EM_MOUSE_MIDDLEDOWN; }
		bool IsButtonUpMessage(uint32_t m) { return m == EM_MOUSE_LEFTUP || m == EM_MOUSE_RIGHTUP || m == EM_MOUSE_MIDDLEUP; }

		/** FindMouseTarget, written into the frame's input step that asks it for every point. */
		__attribute__((always_inline)) inline CGUIBase* MouseTargetOf(CGUIRoot* root, int x, int y, CGUIBase* topLevel)
		{
			if (topLevel && !topLevel->ContainsPoint(tagPOINT{x, y}))
				return topLevel;
			CGUIContainer* from = topLevel ? AsContainer(topLevel) : root;
			CGUIBase* found = from ? from->GetObjectAtPointRecursive(x, y) : nullptr;
			return found == root ? nullptr : found;
		}

		/** SetUIMouseFocus, written into the frame's input step, which asks it whenever the
		 * control under the mouse changes. */
		__attribute__((always_inline)) inline void MoveMouseFocus(CGUIRoot* root, CGUIBase* target)
		{
			// the tool tip is made on first use: only a leave or an enter asks for it
			CGUIToolTip* tip = nullptr;
			const auto toolTip = [&]() { return tip ? tip : (tip = root->GetToolTip()); };
			// the deepest member of the current chain that is an ancestor of the target
			CGUIBase* common = target ? nullptr : root;
			for (CGUIBase* a = target ? target->GetParent() : nullptr; a && !common; a = a->GetParent())
			{
				for (CGUIBase* c = root; c;)
				{
					if (c == a)
					{
						common = a;
						break;
					}
					CGUIContainer* container = AsContainer(c);
					c = container ? container->GetMouseFocus() : nullptr;
				}
			}
			// leave: the chain below the common point, except the way to the target
			for (CGUIContainer* x = common ? AsContainer(common) : nullptr; x && x->GetMouseFocus();)
			{
				CGUIBase* y = x->GetMouseFocus();
				if (y != target)
				{
					x->SetMouseFocus(nullptr);
					y->OnMouseLeave();
					toolTip()->DeactivateTip(y);
					if (CGUIMouseVirtual* mouse = root->GetMouse())
						mouse->ReleaseCapture(y);
				}
				x = AsContainer(y);
			}
			// enter: from the target up to the common point
			if (target && target != common)
			{
				for (CGUIBase* x = target; x && x != common; x = x->GetParent())
				{
					CGUIContainer* parent = x->GetParent() ? AsContainer(x->GetParent()) : nullptr;
					x->OnMouseEnter();
					if (x->GetVisible() && x->IsEnabled())
						toolTip()->ActivateTip(x);
					if (!parent)
						break;
					parent->SetMouseFocus(x);
				}
			}
		}

		/** Whether no byte of the key-state table is set: asked every idle frame, so the table
		 * is or-ed together sixteen aligned bytes at a time rather than compared with zeros. */
		bool NoKeyStateSet()
		{
			static_assert(sizeof(CGUIEvent::KeyStates) % 16 == 0, "whole 16-byte blocks");
#if defined(__SSE2__)
			const auto* blocks = reinterpret_cast<const __m128i*>(CGUIEvent::KeyStates);
			__m128i any = _mm_setzero_si128();
#pragma GCC unroll 32
			for (size_t i = 0; i < sizeof(CGUIEvent::KeyStates) / 16; ++i)
				any = _mm_or_si128(any, _mm_load_si128(blocks + i));
			return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
#else
			uint8_t any = 0;
			for (uint8_t state : CGUIEvent::KeyStates)
				any |= state;
			return any == 0;
#endif
		}

		CGUIBase* DraggedControl(bool* candidate)
		{
			STRUCT_DRAG_AND_DROP& drag = IObjectDrag::DraggingObject;
			*candidate = drag.m_bIsCandicate;
			return drag.pDragging ? dynamic_cast<CGUIBase*>(drag.pDragging) : nullptr;
		}
	}

	tagPOINT CGUIRoot::GetMousePosition() const
	{
		return m_pMouse ? tagPOINT{m_pMouse->GetGUIX(), m_pMouse->GetGUIY()} : tagPOINT{0, 0};
	}

	void CGUIRoot::SetMousePosition(int x, int y)
	{
		if (m_pMouse)
			m_pMouse->SetMousePosition(x, y);
	}

	void CGUIRoot::UpdateCursorPosition()
	{
		if (!m_pMouse)
			return;
		int x = 0, y = 0;
		m_pMouse->GetDeviceCursorPos(x, y);
		TranslateMousePos(x, y);
		m_pMouse->SetGUIPosition(x, y);
	}

	void CGUIRoot::SetUIMouseFocus(CGUIBase* target) { MoveMouseFocus(this, target); }

	bool CGUIRoot::MsgProc(tagMSG* msg)
	{
		if (!msg || !m_event)
			return false;
		const int m = static_cast<int>(msg->message);
		if (m_event->IsMapTo(m, EM_MOUSE_DRAGBEGIN) || m_event->IsMapTo(m, EM_MOUSE_DRAGEND) || m_event->IsMapTo(m, EM_MOUSE_DRAGOVER) ||
			m_event->IsMapTo(m, EM_CTRL_UPDATEKEY))
			return CGUIBase::MsgProc(msg);
		if (m_event->IsMapTo(m, EM_CTRL_FOCUSIN))
			CGUIBase::MsgProc(msg);
		return false;
	}

	bool CGUIRoot::PushEvent(const tagMSG& msg)
	{
		if (msg.message == EM_MOUSE_WHEEL)
		{
			for (tagMSG& left : m_unhandledMessages)
				if (left.message == EM_MOUSE_WHEEL)
				{
					left.lParam += msg.lParam;
					return true;
				}
		}
		m_unhandledMessages.push_back(msg);
		return true;
	}

	void CGUIRoot::SendInputMethodEvent(const char* utf8)
	{
		if (!utf8)
			return;
		std::u16string text;
		StringHelper::UTF8ToUTF16(utf8, text); // invalid sequences are dropped
		AddTypedText(text);
	}

	void CGUIRoot::AddTypedText(const std::u16string& text)
	{
		if (text.empty() || m_typedTextUnits + text.size() > TypedTextCapacity)
			return;
		// the place among the keys (how many of them were queued before the text came) and
		// among the mouse events; text right after text of the same place joins it
		const int keysBefore = m_pKeyboard ? m_pKeyboard->GetPendingCount() : 0;
		if (m_typedText.size() > m_frameTypedText && m_typedText.back().keysBefore == keysBefore &&
			m_typedText.back().arrival == CGUIMouseVirtual::LastInputArrival())
			m_typedText.back().text += text;
		else
			m_typedText.push_back(TypedText{keysBefore, CGUIMouseVirtual::NextInputArrival(), text});
		m_typedTextUnits += text.size();
	}

	// the key steps below run every frame and are called only from this file: written into their callers
	__attribute__((always_inline)) inline void CGUIRoot::SyncKeyStates()
	{
		static_assert(sizeof(m_keySync.states) == sizeof(CGUIEvent::KeyStates), "one byte per event id");
		static_assert(sizeof(m_keySync.scancodes) == sizeof(CEventBinding::ScancodeToKeyTable), "one id per scan code");
		// key messages, mouse buttons and callers write the table too: any change there, in the
		// keyboard or in the scan-code table means a full pass
		if (m_keySync.valid && m_keySync.keyboardVersion == m_pKeyboard->GetStateVersion())
		{
			// the usual idle frame: no key held and nothing set in the table, so the pass would
			// write zeros over zeros; this needs no look at the scan-code table
			if (m_keySync.noKeyHeld && NoKeyStateSet())
				return;
			if (std::memcmp(m_keySync.states.data(), CGUIEvent::KeyStates, sizeof(CGUIEvent::KeyStates)) == 0 &&
				std::memcmp(m_keySync.scancodes.data(), CEventBinding::ScancodeToKeyTable, sizeof(CEventBinding::ScancodeToKeyTable)) == 0)
				return;
		}
		// every scan code is asked, mapped or not: a later scan-code table may map any of them
		bool held = false;
		for (int scancode = 0; scancode < CEventBinding::SCANCODE_TABLE_SIZE; ++scancode)
		{
			const bool pressed = m_pKeyboard->IsKeyPressed(scancode);
			held = held || pressed;
			const int id = CEventBinding::ScancodeToKeyTable[scancode];
			if (id > 0 && id < CGUIEvent::KeyStateCount)
				CGUIEvent::KeyStates[id] = pressed ? 0x80 : 0;
		}
		m_keySync.valid = true;
		m_keySync.noKeyHeld = !held;
		m_keySync.keyboardVersion = m_pKeyboard->GetStateVersion();
		std::memcpy(m_keySync.states.data(), CGUIEvent::KeyStates, sizeof(CGUIEvent::KeyStates));
		std::memcpy(m_keySync.scancodes.data(), CEventBinding::ScancodeToKeyTable, sizeof(CEventBinding::ScancodeToKeyTable));
	}

	bool CGUIRoot::DispatchKeyboardMsg(bool)
	{
		BeginKeyDispatch();
		const bool taken = DispatchKeysBefore(UINT32_MAX, UINT64_MAX, GetTickCount(), true);
		EndKeyDispatch();
		return taken;
	}

	__attribute__((always_inline)) inline void CGUIRoot::BeginKeyDispatch()
	{
		// text that comes while the frame's input is handed over is the next frame's
		m_frameTypedText = m_typedText.size();
		m_nextTypedText = 0;
		m_keysHandedOver = 0;
		if (m_pKeyboard)
		{
			m_pKeyboard->Update();
			SyncKeyStates();
			// The table shows the keys as the frame's first key record found them, and each
			// record is stepped over as it is handed over: a chord whose keys all came between
			// two frames (Ctrl down, A down, Ctrl up) still has Ctrl held when A is handled.
			const KeyEventRecord* records = m_pKeyboard->GetReadKeys();
			for (uint32_t i = m_pKeyboard->GetElementsCount(); i-- > 0;)
				SetKeyStateOfRecord(records[i], true);
		}
	}

	__attribute__((always_inline)) inline void CGUIRoot::SetKeyStateOfRecord(const KeyEventRecord& record, bool before)
	{
		if (record.key >= static_cast<uint32_t>(CEventBinding::SCANCODE_TABLE_SIZE))
			return;
		const int id = CEventBinding::ScancodeToKeyTable[record.key];
		const bool down = (record.data & 0x80) != 0;
		if (id > 0 && id < CGUIEvent::KeyStateCount)
			CGUIEvent::KeyStates[id] = down != before ? 0x80 : 0;
	}

	bool CGUIRoot::DispatchKeysBefore(uint32_t end, uint64_t arrival, uint32_t time, bool always)
	{
		const uint32_t keys = m_pKeyboard ? m_pKeyboard->GetReadCount() : 0;
		end = std::min(end, keys);
		bool taken = false;
		for (;;)
		{
			const bool text = m_nextTypedText < m_frameTypedText && uint32_t(m_typedText[m_nextTypedText].keysBefore) <= end &&
				m_typedText[m_nextTypedText].arrival < arrival;
			const uint32_t stop = std::max(m_keysHandedOver, text ? uint32_t(m_typedText[m_nextTypedText].keysBefore) : end);
			if (stop > m_keysHandedOver || always)
			{
				const KeyEventRecord* records = nullptr;
				uint32_t shown = 0;
				if (m_pKeyboard)
				{
					m_pKeyboard->ShowReadKeys(m_keysHandedOver, stop - m_keysHandedOver);
					records = m_pKeyboard->GetReadKeys();
					shown = m_pKeyboard->GetElementsCount();
				}
				m_keysHandedOver = stop;
				taken = SendKeyUpdate(time) || taken;
				// the keys stand as these records left them, also where no control stepped over them
				for (uint32_t i = 0; i < shown; ++i)
					SetKeyStateOfRecord(records[i], false);
				always = false;
			}
			if (!text)
				return taken;
			// moved out first: the control's handler may add text of its own
			const std::u16string piece = std::move(m_typedText[m_nextTypedText++].text);
			if (CGUIBase* focus = GetUIKeyFocus())
				focus->OnHandleWinMsgChars(piece);
		}
	}

	__attribute__((always_inline)) inline void CGUIRoot::EndKeyDispatch()
	{
		if (m_frameTypedText > 0)
		{
			m_typedText.erase(m_typedText.begin(), m_typedText.begin() + static_cast<std::ptrdiff_t>(m_frameTypedText));
			m_frameTypedText = 0;
			m_nextTypedText = 0;
			m_typedTextUnits = 0;
			for (const TypedText& piece : m_typedText)
				m_typedTextUnits += piece.text.size();
		}
		if (m_pKeyboard)
			m_pKeyboard->ShowReadKeys(0, m_pKeyboard->GetReadCount());
	}

	// once or more a frame, from the key steps in this file: written into them
	__attribute__((always_inline)) inline bool CGUIRoot::SendKeyUpdate(uint32_t time)
	{
		tagMSG msg{};
		msg.message = EM_CTRL_UPDATEKEY;
		msg.time = time;
		if (CGUIBase* focus = GetUIKeyFocus())
		{
			const size_t before = m_unhandledMessages.size();
			focus->MsgProc(&msg);
			return m_unhandledMessages.size() == before;
		}
		// without key focus the root takes the update; one that finds no key only brings the
		// root's event record up to date. While the registered devices are the root's own, the
		// key records they would hand over are its keyboard's shown ones.
		if (m_bIsEnabled && m_event &&
			(IGUIEventDevices::IsRegistered(m_pOwnDevices)
					? m_event->PassIdleKeyUpdate(msg, m_pKeyboard ? static_cast<int>(m_pKeyboard->GetElementsCount()) : 0)
					: m_event->PassIdleKeyUpdate(msg)))
			return false;
		MsgProc(&msg);
		return false;
	}

	CGUIBase* CGUIRoot::FindMouseTarget(int x, int y, CGUIBase* topLevel) { return MouseTargetOf(this, x, y, topLevel); }

	__attribute__((always_inline)) inline bool CGUIRoot::SendUp(CGUIBase* control, tagMSG* msg)
	{
		for (CGUIBase* c = control; c; c = c->GetParent())
			if (c->MsgProc(msg))
				return true;
		return false;
	}

	// each mouse event of a frame goes through here: written into its two callers, both in this file
	__attribute__((always_inline)) inline bool CGUIRoot::DeliverMouseMessage(CGUIBase* target, CGUIBase* topLevel, tagMSG& msg, bool taken)
	{
		bool topLevelRefused = false;
		if (target == topLevel)
			taken = topLevel->MsgProc(&msg);
		else
			for (CGUIBase* c = target; c; c = c->GetParent())
			{
				taken = c->MsgProc(&msg) || taken;
				if (taken)
					break;
				if (c == topLevel)
				{
					topLevelRefused = true;
					break;
				}
			}
		if (!topLevelRefused && target->GetEventObject() && msg.message < CEventBinding::MAX_EVENT_ID &&
			target->GetEventObject()->IsMapTo(static_cast<int>(msg.message), EM_MOUSE_DOWN))
		{
			if (target->GetParent() == this)
				target->BringToFront();
			target->MakeActivate(1);
		}
		return taken;
	}

	void CGUIRoot::DispatchTouchMouseEvent(bool& handled)
	{
		// a copy: a control's handler may leave new messages
		const std::vector<tagMSG> left = std::move(m_unhandledMessages);
		m_unhandledMessages.clear();
		CGUIBase* topLevel = m_topLevel.empty() ? nullptr : m_topLevel.front();
		for (tagMSG msg : left)
		{
			if (msg.message != EM_MOUSE_LEFTDOWN && msg.message != EM_MOUSE_LEFTUP && msg.message != EM_MOUSE_MOVE &&
				msg.message != EM_MOUSE_WHEEL)
				continue;
			CGUIBase* target = FindMouseTarget(msg.pt.x, msg.pt.y, topLevel);
			if (!target)
			{
				handled = MsgProc(&msg);
				SetUIMouseFocus(nullptr);
			}
			else if (target == topLevel)
				handled = topLevel->MsgProc(&msg);
			else
				handled = DeliverMouseMessage(target, topLevel, msg, handled);
		}
		m_unhandledMessages.clear();
	}

	bool CGUIRoot::handleNonClientTest(const MouseEvent& event)
	{
		const bool inClient = event.m_MouseState == 1;
		m_bMouseInClient = inClient;
		if (!inClient)
		{
			m_bIsNonClient = false;
			return false;
		}
		const tagPOINT pt = GetMousePosition();
		CGUIBase* topLevel = m_topLevel.empty() ? nullptr : m_topLevel.front();
		CGUIBase* under = FindMouseTarget(pt.x, pt.y, topLevel);
		m_bIsNonClient = under && under != this && under->IsNonClientTestEnabled();
		return true;
	}

	int CGUIRoot::HandleUserInput()
	{
		if (!m_bActive || !m_pMouse || !m_pKeyboard)
		{
			m_unhandledMessages.clear();
			return 0;
		}
		m_unhandledMessages.clear();
		TouchSessions::GetInstance().TickTouchSessions();
		m_pMouse->Update();
		if (!m_pMouse->IsLocked())
			UpdateCursorPosition();

		// one clock reading serves every message of the frame; keys and typed text go to the
		// key focus in their order among the mouse events (a click may give the focus to a box
		// that the keys after it are for): those before the first mouse event now, with the
		// frame's key update, the others before the mouse event they came before, the rest last
		const uint32_t now = GetTickCount();
		BeginKeyDispatch();
		const int mouseEvents = m_pMouse->GetReadCount();
		const uint32_t frameKeys = m_pKeyboard->GetReadCount();
		// whether keys or text of the frame are still to be handed over (before the mouse
		// event read at that index)
		const bool keysOrText = frameKeys > 0 || m_frameTypedText > 0;
		const auto inputWaits = [&](uint32_t keysBefore) {
			return keysOrText && ((m_keysHandedOver < frameKeys && m_keysHandedOver < keysBefore) || m_nextTypedText < m_frameTypedText);
		};
		bool keyResult = !keysOrText ? SendKeyUpdate(now)
			: mouseEvents > 0 ? DispatchKeysBefore(uint32_t(m_pMouse->GetReadKeysBefore(0)), m_pMouse->GetReadArrival(0), now, true)
							  : DispatchKeysBefore(UINT32_MAX, UINT64_MAX, now, true);
		CGUIBase* topLevel = m_topLevel.empty() ? nullptr : m_topLevel.front();
		const int x = m_pMouse->GetGUIX();
		const int y = m_pMouse->GetGUIY();
		bool captureMark = false;
		CGUIBase* target = nullptr;
		if (CGUIBase* capture = m_pMouse->GetCapture())
		{
			target = capture;
			captureMark = true;
		}
		else
			target = MouseTargetOf(this, x, y, topLevel);
		// Each button and move event is handled where it happened, and the GUI point is there
		// while it is: a click followed within the frame by a move elsewhere and another click
		// stays where it was made. A locked mouse keeps its GUI point; a frame whose events
		// were all at one point has it already.
		const bool eventPoints = !m_pMouse->IsLocked() && !m_pMouse->ReadAtOnePoint();
		int px = x, py = y; // the point of the event handled
		int targetX = x, targetY = y; // the point the target was found at

		bool handleMoves = true;
		bool lastTaken = false;
		bool anyEvent = false;
		for (int i = 0; i < mouseEvents; ++i)
		{
			if (inputWaits(uint32_t(m_pMouse->GetReadKeysBefore(i))))
				keyResult = DispatchKeysBefore(uint32_t(m_pMouse->GetReadKeysBefore(i)), m_pMouse->GetReadArrival(i), now, false) || keyResult;
			const DeviceMouseEvent& event = *m_pMouse->GetReadEvent(i);
			const int type = event.GetEventType();
			if (eventPoints && (type == DeviceMouseEvent::MOUSE_BUTTON_EVENT || type == DeviceMouseEvent::MOUSE_MOVE_EVENT))
			{
				if (type == DeviceMouseEvent::MOUSE_BUTTON_EVENT)
				{
					px = static_cast<const DeviceMouseButtonEvent&>(event).GetX();
					py = static_cast<const DeviceMouseButtonEvent&>(event).GetY();
				}
				else
				{
					px = static_cast<const DeviceMouseMoveEvent&>(event).GetX();
					py = static_cast<const DeviceMouseMoveEvent&>(event).GetY();
				}
				TranslateMousePos(px, py);
				m_pMouse->SetGUIPosition(px, py);
			}
			tagMSG msg{};
			msg.time = now;
			msg.pt = tagPOINT{px, py};
			switch (event.GetEventType())
			{
			case DeviceMouseEvent::MOUSE_BUTTON_EVENT:
			{
				const auto& button = static_cast<const DeviceMouseButtonEvent&>(event);
				const bool pressed = button.GetKeyState() == 0;
				static const uint32_t downs[3] = {EM_MOUSE_LEFTDOWN, EM_MOUSE_RIGHTDOWN, EM_MOUSE_MIDDLEDOWN};
				static const uint32_t ups[3] = {EM_MOUSE_LEFTUP, EM_MOUSE_RIGHTUP, EM_MOUSE_MIDDLEUP};
				const int b = button.GetButton();
				if (b >= 0 && b < 3)
				{
					msg.message = pressed ? downs[b] : ups[b];
					CGUIEvent::KeyStates[downs[b]] = pressed ? 0x80 : 0;
				}
				if (b == 0 && captureMark)
				{
					// the capture decides the target only until the frame's first left-button event
					target = MouseTargetOf(this, px, py, topLevel);
					targetX = px;
					targetY = py;
					captureMark = false;
				}
				if (b == 1 || b == 2)
					handleMoves = true;
				break;
			}
			case DeviceMouseEvent::MOUSE_MOVE_EVENT:
				if (!handleMoves)
				{
					anyEvent = true;
					lastTaken = false;
					continue;
				}
				handleMoves = false;
				msg.message = EM_MOUSE_MOVE;
				msg.wParam = static_cast<uint32_t>(m_pMouse->GetMouseYDeltaSteps());
				msg.lParam = m_pMouse->GetMouseXDeltaSteps();
				break;
			case DeviceMouseEvent::MOUSE_WHEEL_EVENT:
				msg.message = EM_MOUSE_WHEEL;
				msg.lParam = static_cast<const DeviceMouseWheelEvent&>(event).GetWheel();
				break;
			default:
				break;
			}
			if (!captureMark && (px != targetX || py != targetY))
			{
				target = MouseTargetOf(this, px, py, topLevel);
				targetX = px;
				targetY = py;
			}

			bool taken = false;
			const bool sceneKeepsMouse = m_bCaptureMouse && m_lastMouseDown == LastMouseDown::Scene;
			if (!sceneKeepsMouse)
			{
				bool candidate = false;
				CGUIBase* dragged = DraggedControl(&candidate);
				bool dispatched = false;
				if (dragged && candidate)
				{
					if (!m_pMouse->IsButtonDown(0))
						IObjectDrag::DraggingObject.UnsetDraggingCandidate();
					else
					{
						dragged->MsgProc(&msg);
						taken = dispatched = true;
					}
				}
				else if (dragged)
				{
					if (msg.message == EM_MOUSE_LEFTDOWN)
						IObjectDrag::CancelDrag(&IObjectDrag::DraggingObject);
					else
					{
						tagMSG over = msg;
						if (over.message == EM_MOUSE_MOVE)
							over.message = EM_MOUSE_DRAGOVER;
						dragged->MsgProc(&over);
					}
					taken = dispatched = true;
				}
				if (!dispatched)
				{
					if (!target)
					{
						taken = MsgProc(&msg);
						MoveMouseFocus(this, nullptr);
					}
					else
					{
						if (target != GetUIMouseFocus())
						{
							if (target->GetEventObject())
								target->GetEventObject()->Initialize();
							MoveMouseFocus(this, target);
						}
						taken = DeliverMouseMessage(target, topLevel, msg, false);
					}
				}
				if (IsButtonDownMessage(msg.message))
				{
					m_lastMouseDown = taken ? LastMouseDown::Control : LastMouseDown::Scene;
					m_pLastMouseDownObject = taken ? target : nullptr;
				}
			}
			bool candidate = false;
			if (CGUIBase* dragged = DraggedControl(&candidate); dragged && !candidate)
			{
				const auto& drag = IObjectDrag::DraggingObject;
				dragged->SetLocation(msg.pt.x + drag.nOffsetX, msg.pt.y + drag.nOffsetY);
			}
			if (topLevel)
				taken = true;
			else if (!taken || m_lastMouseDown == LastMouseDown::Scene)
				PushEvent(msg);
			if (IsButtonUpMessage(msg.message))
			{
				m_lastMouseDown = LastMouseDown::None;
				m_pLastMouseDownObject = nullptr;
			}
			anyEvent = true;
			lastTaken = taken;
		}

		if (inputWaits(UINT32_MAX))
			keyResult = DispatchKeysBefore(UINT32_MAX, UINT64_MAX, now, false) || keyResult;
		EndKeyDispatch();
		// the frame's point again (the last event's, unless the cursor moved without one),
		// unless a handler set one
		if (m_pMouse->GetGUIX() == px && m_pMouse->GetGUIY() == py)
			m_pMouse->SetGUIPosition(x, y);
		if (!captureMark && (x != targetX || y != targetY))
			target = MouseTargetOf(this, x, y, topLevel);

		// frame move: the dragged control, else the capture, else the target and its parents
		tagMSG frame{};
		frame.message = EM_CTRL_FRAMEMOVE;
		frame.time = now;
		frame.pt = tagPOINT{x, y};
		bool candidate = false;
		if (CGUIBase* dragged = DraggedControl(&candidate))
			dragged->MsgProc(&frame);
		else if (CGUIBase* capture = m_pMouse->GetCapture())
			capture->MsgProc(&frame);
		else if (target)
			SendUp(target, &frame);

		CGUIBase* leaf = GetUIMouseFocus();
		m_bIsMouseOverScrollableUI = leaf && leaf->IsScrollableOrHasMouseWheelRecursive();
		m_bKeyboardProcessed = keyResult || GetUIKeyFocus() != nullptr;
		m_bMouseProcessed = (anyEvent && lastTaken) || leaf != nullptr || IObjectDrag::DraggingObject.pDragging != nullptr;
		std::stable_sort(m_unhandledMessages.begin(), m_unhandledMessages.end(),
			[](const tagMSG& a, const tagMSG& b) { return a.time < b.time; });
		// most frames post nothing: the call is made only when something waits
		if (!m_postDeleteIds.empty())
			DeletePostedObjects();
		return 0;
	}
}
