// A control's message handling: raw messages interpreted through its event binding, the
// handlers that queue the control's event scripts with their parameter texts on the root's
// pending list, focus, input-method hooks and the per-frame life-time count-down.
#include "gui/GUIBase.h"

#include "app/Event.h"
#include "math/NumberCast.h"

#include "app/EventIds.h"
#include "app/Globals.h"
#include "app/KelmEngineAppBase.h"
#include "core/LuaStringLiteral.h"
#include "gui/GUIContainer.h"
#include "gui/GUIRoot.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"
#include "util/StringHelper.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		/** Queues a control's script on the root's pending list, its text written by fill
		 * straight into the queued entry (no entry is left when fill throws). */
		template <class Fill>
		void QueueScript(const std::string& file, int eventId, const CGUIBase* owner, Fill fill)
		{
			// The entry is added first and filled in place, so fill must only write its text. If
			// fill queued a script of its own, the reference to this entry might no longer hold
			// and pop_back would drop the wrong one.
			PendingScriptList& scripts = CGUIRoot::GetInstance()->GetScripts();
			PendingScript& entry = scripts.emplace_back();
			try
			{
				fill(entry.code);
				entry.file = file;
			}
			catch (...)
			{
				scripts.pop_back();
				throw;
			}
			// Plain assignments cannot throw, so they stand outside the try block.
			entry.eventId = eventId;
			entry.owner = owner;
		}
	}

	// Gives null when the control has no event object, no binding or nothing mapped to the id. The
	// callers take null as "nothing to run" and return false, except OnOwnerDraw, which then
	// counts the drawing as done.
	const SimpleScript* CGUIBase::GetEventScript(int eventId)
	{
		if (!m_event || !m_event->GetEventBinding())
			return nullptr;
		return m_event->GetEventBinding()->GetEventScript(eventId);
	}

	void CGUIBase::SetEventScript(int eventId, const SimpleScript* script)
	{
		if (!m_event)
			return;
		// A control without a binding gets its own copy of the default one before the change, so
		// that a script set here does not turn up in the shared default.
		if (!m_event->GetEventBinding())
			m_event->SetEventBinding(std::make_shared<CEventBinding>(*CEventBinding::GetDefaultBinding()));
		CEventBinding* binding = m_event->GetWritableEventBinding();
		// A null script removes the mapping for the event.
		if (script)
			binding->MapEventToScript(eventId, script);
		else
			binding->UnmapEventToScript(eventId);
	}

	bool CGUIBase::HasClickEvent() { return HasEvent(EM_MOUSE_CLICK) || HasEvent(EM_MOUSE_DOWN) || HasEvent(EM_MOUSE_UP); }

	void CGUIBase::Reset()
	{
		if (!m_event)
			return;
		m_event->Initialize();
		m_event->SetBinding(this);
	}

	void CGUIBase::ClearEvent(int kind)
	{
		// Only kind 4 does anything. Setting the count to 0 is enough to empty the key buffer,
		// because HandleInterpretedMessage copies no more than m_nKeyCount records from it.
		if (kind == 4 && m_event)
			m_event->m_nKeyCount = 0;
	}

	bool CGUIBase::ActivateScript(const std::string& params, int eventId) { return ActivateScript(params, std::string(), eventId); }

	// Puts the text together as parameters, script code, suffix, in that order, so the code finds
	// its variables already assigned. True means that the script was queued on the root, not that
	// it has run.
	bool CGUIBase::ActivateScript(const std::string& params, const std::string& suffix, int eventId)
	{
		const SimpleScript* script = GetEventScript(eventId);
		if (!script)
			return false;
		QueueScript(script->sFile, eventId, this, [&](std::string& code) {
			code.reserve(params.size() + script->sCode.size() + suffix.size());
			code.append(params).append(script->sCode).append(suffix);
		});
		return true;
	}

	// The script is looked up by eventId, while message is only a value written into the parameter
	// text. Click and double click ask for the leading "id=" part, the other mouse events do not.
	bool CGUIBase::ActivateMouseScript(int eventId, bool withId, int message, int x, int y)
	{
		const SimpleScript* script = GetEventScript(eventId);
		if (!script)
			return false;
		// the parameters are written into a local buffer first; a script's code that fits
		// after them joins them there, so that the queued text is made by one copy of the
		// whole (the usual click script is a short call), a longer one is appended to them
		constexpr size_t kParamsRoom = 16 + OnMouseScriptCapacity;
		// The 16 bytes in kParamsRoom hold the longest id part: "id=" with 3 characters,
		// -2147483648 with 11 and the semicolon make 15. The extra 160 bytes are for the script's
		// code.
		char text[kParamsRoom + 160];
		char* p = text;
		if (withId)
		{
			std::memcpy(p, "id=", 3);
			p = WriteDecimal(p + 3, m_nID);
			*p++ = ';';
		}
		p = WriteOnMouseScript(p, message, x, y);
		const size_t length = static_cast<size_t>(p - text);
		const std::string& code = script->sCode;
		// The parameters leave at least the 160 bytes free, so the subtraction cannot wrap below
		// zero. The text gets no terminating zero. Its length is passed along instead.
		if (code.size() <= sizeof(text) - length)
		{
			std::memcpy(p, code.data(), code.size());
			// the entry is made in place from its parts: no whole entry is moved in and destroyed
			CGUIRoot::GetInstance()->GetScripts().emplace_back(script->sFile, std::string(text, length + code.size()), eventId, this);
			return true;
		}
		QueueScript(script->sFile, eventId, this, [&](std::string& queued) {
			queued.reserve(length + code.size());
			queued.append(text, length).append(code);
		});
		return true;
	}

	// With a message, InterpretMessage first stores what it means in m_event, and
	// HandleInterpretedMessage reads it back from there. Without one, the event that m_event
	// already holds is handled again. A disabled control handles nothing.
	bool CGUIBase::MsgProc(tagMSG* msg)
	{
		if (!m_bIsEnabled || !m_event)
			return false;
		// the binding is not changed while a message is handled: what the event counts as is taken once
		CGUIEvent::EventTargets targets;
		if (!msg)
			m_event->TargetsInto(static_cast<int>(m_event->m_nEvent), targets);
		else if (!m_event->InterpretMessage(msg, targets))
			return false;
		return HandleInterpretedMessage(msg, targets);
	}

	bool CGUIBase::HandleInterpretedMessage(const tagMSG* msg, const std::bitset<CEventBinding::MAX_EVENT_ID>& targets)
	{
		// The event and the position are copied now because the nested MsgProc call below
		// interprets another message into the same m_event and may overwrite them.
		const int e = static_cast<int>(m_event->m_nEvent);
		const int x = m_event->m_mousePos.x, y = m_event->m_mousePos.y;
		tagMSG m{};
		m.message = static_cast<uint32_t>(e);
		m.time = msg ? msg->time : m_event->m_nTime;
		m.pt = tagPOINT{x, y};
		bool handled = false;
		auto maps = [&](int target) { return targets[static_cast<size_t>(target)]; };

		// An invisible control skips the mouse, focus and drag steps, but still goes on to the key
		// and frame-move tests below.
		if (m_bIsVisible)
		{
			if (e == 0)
				return false;
			if (maps(EM_CTRL_CAPTUREMOUSE))
			{
				// The flag decides only about the capture. The focus message that follows is sent
				// either way.
				if (m_bCanCapture)
					CGUIRoot::GetInstance()->SetKeyboardCapture(this);
				m.message = EM_CTRL_FOCUSIN;
				// The qualified call stays with this class's handling even if a derived control
				// has a MsgProc of its own.
				CGUIBase::MsgProc(&m);
				handled = true;
			}
			else if (maps(EM_CTRL_RELEASEMOUSE))
			{
				CGUIRoot::GetInstance()->ReleaseKeyboardCapture(this);
				handled = true;
			}

			// Only the first kind that matches runs, in the order written, and its result replaces
			// what the capture step left in handled. The focus and drag steps further down can
			// only turn it to true.
			if (maps(EM_MOUSE_MOVE))
				handled = HandleMouseKind(MouseKind::Move, e, x, y);
			else if (maps(EM_MOUSE_DOWN))
				handled = HandleMouseKind(MouseKind::Down, e, x, y);
			else if (maps(EM_MOUSE_UP))
				handled = HandleMouseKind(MouseKind::Up, e, x, y);
			else if (maps(EM_MOUSE_CLICK))
				handled = HandleMouseKind(MouseKind::Click, e, x, y);
			else if (maps(EM_MOUSE_DBCLICK))
				handled = OnDoubleClick(e, x, y);
			else if (maps(EM_CTRL_SELECT))
				handled = OnSelect();
			else if (maps(EM_CTRL_CHANGE))
				handled = OnChange(nullptr);
			else if (maps(EM_CTRL_MODIFY))
				handled = OnModify();
			else if (maps(EM_MOUSE_WHEEL))
			{
				const int d = msg ? msg->lParam : 0;
				// Whole multiples of 120 count as steps, and a smaller turn still counts as one:
				// 240 gives 2, -300 gives -2, 60 gives 1 and -60 gives -1.
				const int steps = (d <= -120 || d >= 120) ? d / 120 : (d > 0 ? 1 : -1);
				handled = OnMouseWheel(steps, x, y);
			}

			if (maps(EM_CTRL_FOCUSIN))
			{
				CGUIContainer* holder = m_parent ? AsContainer(m_parent) : CGUIRoot::GetInstance();
				if (holder)
					holder->SetKeyFocus(CanHaveFocus() ? this : nullptr);
				// A control that cannot have the focus (a button) takes it away from the whole
				// branch: were only the parent's link cleared, the chain would end at the parent
				// container, which takes no keys yet counts as holding them, and the keyboard
				// would reach neither a control nor the scene. The walk stops at a container
				// that takes keys itself (a list box whose scroll bar was clicked keeps them).
				if (holder && !CanHaveFocus())
					for (CGUIBase* branch = holder; !branch->CanHaveFocus(); branch = branch->GetParent())
					{
						// For a button in a panel in a window, the panel's link is cleared above,
						// then the window's link to the panel here, and so on upwards. With no
						// container above, the walk ends, which also keeps branch from becoming
						// null in the loop's step.
						CGUIContainer* above = AsContainer(branch->GetParent());
						if (!above)
							break;
						// The link is cleared only where it leads into this branch. A focus that
						// lies in a sibling branch stays.
						if (above->GetKeyFocus() == branch)
							above->SetKeyFocus(nullptr);
					}
				handled = true;
			}
			if (HandleDragMessage(e, x, y, targets))
				handled = true;
		}

		// Turns the buffered keys into one message each and sends them back through MsgProc, so
		// that they are interpreted like messages from outside. The control reports the update as
		// handled whatever becomes of the single keys.
		if (maps(EM_CTRL_UPDATEKEY))
		{
			m_event->UpdateKey(1);
			// the buffer is copied: a key handler may update this control's keys again
			const std::vector<KeyEventRecord> keys(m_event->m_keyBuffer.get(), m_event->m_keyBuffer.get() + m_event->m_nKeyCount);
			for (const KeyEventRecord& key : keys)
			{
				tagMSG keyMsg{};
				keyMsg.hwnd = reinterpret_cast<void*>(1);
				keyMsg.message = key.event;
				keyMsg.wParam = key.key;
				keyMsg.lParam = static_cast<int32_t>(key.data);
				keyMsg.time = key.time;
				// The state is stored before the key is handled, so a handler already sees it. The
				// test keeps the write inside the table, and only the low byte of the data is
				// kept.
				if (key.event < static_cast<uint32_t>(CGUIEvent::KeyStateCount))
					CGUIEvent::KeyStates[key.event] = static_cast<uint8_t>(key.data & 0xff);
				// A key that this control does not use is passed to the root's list of unhandled
				// messages instead of being lost.
				if (!MsgProc(&keyMsg))
					CGUIRoot::GetInstance()->GetUnhandledMessages().push_back(keyMsg);
			}
			handled = true;
		}
		// A frame-move event counts as handled although nothing is run for it here; its script is
		// queued by OnFrameMove.
		return handled || maps(EM_CTRL_FRAMEMOVE);
	}

	// The handler stands first in each expression, so its script is queued before the other tests
	// are looked at. These let a control take a message it has no script for: a button with only a
	// click script gets false from OnMouseDown, yet the press counts as handled because of its
	// click event. A press also counts for an up script, and a click only for its own.
	bool CGUIBase::HandleMouseKind(MouseKind kind, int e, int x, int y)
	{
		switch (kind)
		{
		case MouseKind::Move: return OnMouseMove(e, x, y) || GetCandrag() || HasEvent(EM_MOUSE_CLICK);
		case MouseKind::Down: return OnMouseDown(e, x, y) || GetCandrag() || HasEvent(EM_MOUSE_CLICK) || HasEvent(EM_MOUSE_UP);
		case MouseKind::Up: return OnMouseUp(e, x, y) || GetCandrag() || HasEvent(EM_MOUSE_CLICK);
		case MouseKind::Click: return OnClick(e, x, y);
		}
		return false;
	}

	// ---- handlers ----

	bool CGUIBase::OnClick(int eventId, int x, int y)
	{
		// The eventId goes into the parameter text only. The script is picked by the constant,
		// here and in the handlers below.
		return HasEvent(EM_MOUSE_CLICK) && ActivateMouseScript(EM_MOUSE_CLICK, true, eventId, x, y);
	}

	bool CGUIBase::OnDoubleClick(int eventId, int x, int y)
	{
		return HasEvent(EM_MOUSE_DBCLICK) && ActivateMouseScript(EM_MOUSE_DBCLICK, true, eventId, x, y);
	}

	bool CGUIBase::OnMouseDown(int eventId, int x, int y)
	{
		return HasEvent(EM_MOUSE_DOWN) && ActivateMouseScript(EM_MOUSE_DOWN, false, eventId, x, y);
	}

	bool CGUIBase::OnMouseUp(int eventId, int x, int y)
	{
		return HasEvent(EM_MOUSE_UP) && ActivateMouseScript(EM_MOUSE_UP, false, eventId, x, y);
	}

	bool CGUIBase::OnMouseHover(int eventId, int x, int y)
	{
		return HasEvent(EM_MOUSE_HOVER) && ActivateMouseScript(EM_MOUSE_HOVER, false, eventId, x, y);
	}

	bool CGUIBase::OnMouseMove(int, int x, int y)
	{
		// A move passes 0 as the message and ignores the event id it was given.
		return HasEvent(EM_MOUSE_MOVE) && ActivateMouseScript(EM_MOUSE_MOVE, false, 0, x, y);
	}

	bool CGUIBase::OnMouseWheel(int steps, int x, int y)
	{
		if (!HasEvent(EM_MOUSE_WHEEL))
			return false;
		// Two steps up at (10, 20) give "mouse_wheel=2;mouse_x=10;mouse_y=20;" in front of the
		// script.
		return ActivateScript("mouse_wheel=" + std::to_string(steps) + ";mouse_x=" + std::to_string(x) + ";mouse_y=" + std::to_string(y) + ";",
			EM_MOUSE_WHEEL);
	}

	bool CGUIBase::OnMouseEnter()
	{
		// The control lights up only if it and all its parents are enabled. The script is queued
		// regardless of that.
		bool enabled = true;
		for (CGUIBase* c = this; c; c = c->m_parent)
			enabled = enabled && c->m_bIsEnabled;
		m_bHighlight = enabled;
		return HasEvent(EM_MOUSE_ENTER) && ActivateScript("", EM_MOUSE_ENTER);
	}

	bool CGUIBase::OnMouseLeave()
	{
		m_bHighlight = false;
		return HasEvent(EM_MOUSE_LEAVE) && ActivateScript("", EM_MOUSE_LEAVE);
	}

	bool CGUIBase::OnFocusIn()
	{
		if (m_bInputMethodEnabled)
		{
			// The input-method focus must be set before the composition point, since
			// SetCompositionPoint does nothing for a control that does not have it.
			CGUIRoot::GetInstance()->SetIMEFocus(this);
			SetCompositionPoint(GetCompositionPoint());
		}
		return HasEvent(EM_CTRL_FOCUSIN) && ActivateScript("", EM_CTRL_FOCUSIN);
	}

	bool CGUIBase::OnFocusOut()
	{
		CGUIRoot* root = CGUIRoot::GetInstance();
		// Another control may have taken the input-method focus by now, and it must keep it.
		if (m_bInputMethodEnabled && root->GetIMEFocus() == this)
			root->SetIMEFocus(nullptr);
		return HasEvent(EM_CTRL_FOCUSOUT) && ActivateScript("", EM_CTRL_FOCUSOUT);
	}

	bool CGUIBase::OnSelect() { return HasEvent(EM_CTRL_SELECT) && ActivateScript("", EM_CTRL_SELECT); }
	bool CGUIBase::OnSize() { return HasEvent(285) && ActivateScript("", 285); }
	// The script is given an empty keyboard_key table, so the variable exists when the code reads
	// it.
	bool CGUIBase::OnModify() { return HasEvent(EM_CTRL_MODIFY) && ActivateScript("keyboard_key={};", EM_CTRL_MODIFY); }

	bool CGUIBase::OnKeyDown()
	{
		if (!HasEvent(EM_CTRL_KEYDOWN))
			return false;
		// The key is read from m_event, so this must be called while the event still holds it.
		// OnKeyUp depends on the same.
		return ActivateScript("virtual_key=" + std::to_string(static_cast<int>(m_event->m_nVirtualKey)) + ";", EM_CTRL_KEYDOWN);
	}

	bool CGUIBase::OnKeyUp()
	{
		if (!HasEvent(EM_CTRL_KEYUP))
			return false;
		return ActivateScript("virtual_key=" + std::to_string(static_cast<int>(m_event->m_nVirtualKey)) + ";", EM_CTRL_KEYUP);
	}

	bool CGUIBase::OnChange(const char* text)
	{
		if (!HasEvent(EM_CTRL_CHANGE))
			return false;
		// One pending change script per control is enough. Several changes before it runs leave a
		// single entry with the text of the first, and the later calls still report true.
		if (CGUIRoot::GetInstance()->HasPendingScript(this, EM_CTRL_CHANGE))
			return true;
		return ActivateScript(text ? text : "", EM_CTRL_CHANGE);
	}

	bool CGUIBase::OnActivate(int param)
	{
		if (!HasEvent(289))
			return false;
		// For id 7 and param 1 the script starts with "id=7;param1=1;".
		return ActivateScript("id=" + std::to_string(m_nID) + ";param1=" + std::to_string(param) + ";", 289);
	}

	bool CGUIBase::OnTouch(const TouchEvent& touch)
	{
		if (!HasEvent(291))
			return false;
		return ActivateScript(touch.ToScriptCode(), 291);
	}

	bool CGUIBase::OnDestroy()
	{
		const SimpleScript* script = GetEventScript(288);
		if (!script)
			return false;
		// The entry holds copies of the file and the code and has no owner, so nothing in it
		// points to the control that is going away.
		CGUIRoot::GetInstance()->GetScripts().push_back(PendingScript{script->sFile, script->sCode, 288, nullptr});
		return true;
	}

	bool CGUIBase::OnFrameMove(float dt)
	{
		// Steps of a thousandth or less are dropped whole: no life time is taken off and no script
		// is queued.
		if (dt <= 0.001f)
			return true;
		// A negative life time never runs out. A positive one stops at 0 and the control goes on
		// the next frame: 800 with a dt of 0.5 becomes 300, then 0, and the third call asks for
		// the deletion.
		const int life = GetLifeTime();
		if (life > 0)
			SetLifeTime(std::max(0, life - KelmEngine::SaturatingCast<int>(1000 * dt)));
		else if (life == 0)
		{
			// The deletion is handed to the root, as this method still runs on the control. The
			// frame-move script is not queued any more.
			CGUIRoot::GetInstance()->PostDeleteGUIObject(this);
			return true;
		}
		if (!HasEvent(EM_CTRL_FRAMEMOVE))
			return false;
		char text[255];
		// %f writes six decimals, so 0.5 becomes "deltatime=0.500000;". Even the largest float
		// fits the buffer.
		std::snprintf(text, sizeof(text), "deltatime=%f;", dt);
		return ActivateScript(text, EM_CTRL_FRAMEMOVE);
	}

	// ---- focus and activation ----

	bool CGUIBase::HasKeyFocus()
	{
		// Without a root the answer is simply no.
		CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
		return root && root->GetKeyFocus() == this;
	}

	// Sets only the link of the direct parent, or of the root for a control without one. The walk
	// up the branch that a focus-in message makes for a control that takes no keys is not done
	// here.
	void CGUIBase::Focus()
	{
		CGUIContainer* holder = m_parent ? AsContainer(m_parent) : CGUIRoot::GetInstance();
		if (holder)
			holder->SetKeyFocus(CanHaveFocus() ? this : nullptr);
	}

	void CGUIBase::LostFocus()
	{
		// The focus links of all containers above are cleared whatever they point to, not only
		// those that lead to this control.
		m_bHasFocus = false;
		for (CGUIBase* a = m_parent; a; a = a->GetParent())
			if (CGUIContainer* c = AsContainer(a))
			{
				c->SetKeyFocus(nullptr);
				c->SetMouseFocus(nullptr);
			}
		// The root is cleared by itself as well, because a control outside its tree does not reach
		// it through its parents.
		CGUIRoot* root = CGUIRoot::GetInstance();
		root->SetKeyFocus(nullptr);
		root->SetMouseFocus(nullptr);
	}

	// The window is the nearest control, starting with this one, that has event 289, the one
	// OnActivate queues. Null if there is none on the way up.
	CGUIBase* CGUIBase::GetWindow()
	{
		for (CGUIBase* c = this; c; c = c->m_parent)
			if (c->HasEvent(289))
				return c;
		return nullptr;
	}

	void CGUIBase::MakeActivate(int param)
	{
		// Zero and negative values are ignored. A positive one is only a switch: its value is not
		// passed on.
		if (param <= 0)
			return;
		CGUIRoot::GetInstance()->SetActiveWindow(GetWindow(), 1);
	}

	bool CGUIBase::IsMouseCaptured()
	{
		CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
		return root && root->GetMouseCapture() == this;
	}

	void CGUIBase::CaptureMouse() { CGUIRoot::GetInstance()->SetMouseCapture(this); }

	void CGUIBase::ReleaseMouseCapture()
	{
		CGUIRoot* root = CGUIRoot::GetInstance();
		// Only the holder can release the capture, so a late call does not take it from another
		// control.
		if (root->GetMouseCapture() == this)
			root->SetMouseCapture(nullptr);
	}

	// ---- input method ----

	void CGUIBase::SetInputMethodEnabled(bool value)
	{
		if (m_bInputMethodEnabled == value)
			return;
		m_bInputMethodEnabled = value;
		// Without the focus only the flag changes, and OnFocusIn acts on it later. With the focus
		// the change takes effect at once.
		if (!m_bHasFocus)
			return;
		CGUIRoot* root = CGUIRoot::GetInstance();
		if (value)
		{
			root->SetIMEFocus(this);
			SetCompositionPoint(GetCompositionPoint());
		}
		else if (root->GetIMEFocus() == this)
			root->SetIMEFocus(nullptr);
	}

	// Gives the lower left corner of the first drawing rectangle in client coordinates. It is
	// converted by the application first, then by the UI scale. With no application and a scale of
	// 2, a rectangle with left 100, top 50 and bottom 70 gives (200, 140). Without a resource the
	// rectangle is all zeros.
	GUIPoint CGUIBase::GetCompositionPoint()
	{
		tagRECT r{0, 0, 0, 0};
		if (m_objResource)
			r = m_objResource->GetDrawingRects(0);
		int left = r.left, top = r.top;
		int width = r.right - r.left, height = r.bottom - r.top;
		if (CKelmEngineAppBase* app = CGlobals::GetApp())
		{
			app->GameToClient(left, top, true);
			app->GameToClient(width, height, true);
		}
		float sx = 1.f, sy = 1.f;
		CGUIRoot::GetInstance()->GetUIScale(&sx, &sy);
		if (sx != 1.f)
			left = KelmEngine::SaturatingCast<int>(left * sx);
		if (sy != 1.f)
		{
			top = KelmEngine::SaturatingCast<int>(top * sy);
			height = KelmEngine::SaturatingCast<int>(height * sy);
		}
		return GUIPoint{left, top + height};
	}

	void CGUIBase::SetCompositionPoint(const GUIPoint&)
	{
		if (CGUIRoot::GetInstance()->GetIMEFocus() == this)
			GetCompositionPoint();
	}

	int CGUIBase::OnHandleWinMsgChars(const std::u16string& text)
	{
		SendInputMethodEvent(text);
		return 0;
	}

	bool CGUIBase::SendInputMethodEvent(const std::u16string& text)
	{
		// An empty text or a control without event 298 queues nothing.
		if (text.empty() || !HasEvent(298))
			return false;
		std::string utf8;
		// a text of broken surrogates converts to nothing: nothing is sent
		if (!StringHelper::UTF16ToUTF8(text, utf8) || utf8.empty())
			return false;
		std::string params = "msg=";
		// The typed text is written as a Lua string literal, because it becomes part of script
		// source, where a raw quote or line break would end the string.
		AppendLuaStringLiteral(params, utf8);
		params += ";";
		return ActivateScript(params, 298);
	}
}
