// Dragging a control with the mouse: the drag branch of message handling, beginning a drag
// (the control leaves its parent and follows the mouse), the scripts told which controls are
// involved, and the drop into a registered receiver or the cancel that puts it back.
#include "gui/GUIBase.h"

#include "app/EventIds.h"
#include "core/LuaStringLiteral.h"
#include "core/Type.h"
#include "gui/GUIRoot.h"
#include "gui/event/GUIEvent.h"
#include "math/NumberCast.h"

namespace KelmEngine
{
	namespace
	{
		// Yields null both for a null drag and for a draggable that is no control;
		// AppendNameAssignment writes either as an empty name.
		CGUIBase* AsControl(IObjectDrag* drag) { return dynamic_cast<CGUIBase*>(drag); }

		/** name=<literal>; for a control (an empty name for none). */
		void AppendNameAssignment(std::string& out, const char* variable, const CGUIBase* control)
		{
			out += variable;
			out += '=';
			AppendLuaStringLiteral(out, control ? control->GetName() : std::string());
			out += ';';
		}
	}

	bool CGUIBase::IsDragged() const { return DraggingObject.pDragging == static_cast<const IObjectDrag*>(this); }

	// True when the given event and the one that began the drag map to the same button. With a
	// drag begun by the left button, a left release matches and a right release does not.
	bool CGUIBase::IsDragButton(int eventId) const
	{
		if (!m_event)
			return false;
		const int begin = DraggingObject.nEvent;
		for (int button : {EM_MOUSE_LEFT, EM_MOUSE_RIGHT, EM_MOUSE_MIDDLE})
			if (m_event->IsMapTo(eventId, button) && m_event->IsMapTo(begin, button))
				return true;
		return false;
	}

	bool CGUIBase::HandleDragMessage(int e, int x, int y, const std::bitset<CEventBinding::MAX_EVENT_ID>& targets)
	{
		auto maps = [&](int target) { return targets[static_cast<size_t>(target)]; };
		// every message a control handles passes here; most are no drag message at all
		if (!maps(EM_MOUSE_DRAGBEGIN) && !maps(EM_MOUSE_DRAGEND) && !maps(EM_MOUSE_DRAGOVER))
			return false;
		STRUCT_DRAG_AND_DROP& drag = DraggingObject;
		CGUIRoot* root = CGUIRoot::GetInstance();
		if (maps(EM_MOUSE_DRAGBEGIN))
		{
			// Cleared before OnDragBegin, whose script runs afterwards, so clearing later would
			// also drop receivers that script registers.
			drag.CleanUpReceivers();
			// The drag starts from where the button went down, not from the x and y of this
			// message, so the control keeps its place under the point that was pressed.
			const CGUIEvent::ButtonDownRecord& start = maps(EM_MOUSE_LEFT) ? m_event->m_leftDown
				: maps(EM_MOUSE_RIGHT)                                      ? m_event->m_rightDown
																			: m_event->m_middleDown;
			OnDragBegin(e, start.x, start.y);
			return true;
		}
		if (maps(EM_MOUSE_DRAGEND))
		{
			// a release of another button than the one dragging neither ends nor cancels the drag
			if (IsDragged() && IsDragButton(e))
			{
				// The dragged control hears of the end first. Its own EndDrag returns at once
				// because IsDragged() holds, so the state is still there for the receiver called
				// below.
				OnDragEnd(e, x, y);
				// the drop may have ended the drag already (a receiver took it)
				if (IsDragged())
				{
					CGUIBase* target = root->GetUIObject(x, y);
					// Receivers are matched by control name. Over a control that is not
					// registered, or over none, the drop goes to the root if "root" is registered,
					// and otherwise the drag is cancelled.
					if (target && drag.HasReceiver(target->GetName()))
						target->OnDragEnd(e, x, y);
					else if (drag.HasReceiver("root"))
						root->OnDragEnd(e, x, y);
					else
						IObjectDrag::CancelDrag(&drag);
				}
				root->ReleaseKeyboardCapture(this);
			}
			return true;
		}
		if (maps(EM_MOUSE_DRAGOVER))
		{
			OnDragOver(e, x, y);
			if (IsDragged())
			{
				// The control under the mouse gets the same message too, or the root if there is
				// none.
				tagMSG msg = m_event->GenerateMessage();
				CGUIBase* under = root->GetUIObject(x, y);
				(under ? under : root)->MsgProc(&msg);
			}
			return true;
		}
		return false;
	}

	bool CGUIBase::OnDragBegin(int eventId, int x, int y)
	{
		STRUCT_DRAG_AND_DROP& drag = DraggingObject;
		// A candidate may still become a real drag; one already running is not begun again, so its
		// saved parent and position are not overwritten.
		if (IsDragged() && !drag.m_bIsCandicate)
			return false;
		BeginDrag(eventId, x, y, KelmEngine::SaturatingCast<int>(m_position.GetDepth()));
		if (HasEvent(EM_MOUSE_DRAGBEGIN))
		{
			std::string params = GenerateOnMouseScript(eventId, x, y);
			AppendNameAssignment(params, "dragging_source", AsControl(drag.pSource));
			AppendNameAssignment(params, "dragging_control", AsControl(drag.pDragging));
			ActivateScript(params, EM_MOUSE_DRAGBEGIN);
		}
		return true;
	}

	void CGUIBase::BeginDrag(int eventId, int x, int y, int z)
	{
		STRUCT_DRAG_AND_DROP& drag = DraggingObject;
		if (IsDragged() && !drag.m_bIsCandicate)
			return;
		drag.m_bIsCandicate = false;
		drag.nEvent = eventId;
		// Parent and position are saved before Reposition and DetachGUIElement change them.
		drag.pSource = m_parent;
		drag.nX = x;
		drag.nY = y;
		drag.pDragging = this;
		drag.SetOldPosition(m_position);

		CGUIPosition abs;
		GetAbsolutePosition(&abs, &m_position);
		Reposition("_lt", 0, 0, abs.rect.right - abs.rect.left, abs.rect.bottom - abs.rect.top);
		CGUIRoot::GetInstance()->DetachGUIElement(this);
		// Offset from the press point to the control's corner, taken from the rectangle read
		// before the move. With the corner at (100, 50) and a press at (110, 55) it is (-10, -5).
		drag.nOffsetX = abs.rect.left - x;
		drag.nOffsetY = abs.rect.top - y;
		drag.nOffsetDepth = KelmEngine::SaturatingCast<int>(abs.depth) - z;
	}

	bool CGUIBase::OnDragOver(int eventId, int x, int y)
	{
		if (!HasEvent(EM_MOUSE_DRAGOVER))
			return false;
		return ActivateScript(GenerateOnMouseScript(eventId, x, y), EM_MOUSE_DRAGOVER);
	}

	bool CGUIBase::OnDragEnd(int eventId, int x, int y)
	{
		STRUCT_DRAG_AND_DROP& drag = DraggingObject;
		if (!drag.pSource || !m_event || !IsDragButton(eventId))
			return true;
		if (HasEvent(EM_MOUSE_DRAGEND))
		{
			std::string params = GenerateOnMouseScript(eventId, x, y);
			// Only a receiver is named as destination; the dragged control's own call leaves it
			// out.
			if (!IsDragged())
				AppendNameAssignment(params, "dragging_destination", this);
			AppendNameAssignment(params, "dragging_control", AsControl(drag.pDragging));
			AppendNameAssignment(params, "dragging_dragging_source", AsControl(drag.pSource));
			ActivateScript(params, "dragging_source=nil;dragging_control=nil;dragging_destination=nil;", EM_MOUSE_DRAGEND);
		}
		// Comes last because it resets the drag state that the names above are read from.
		EndDrag(eventId, x, y, KelmEngine::SaturatingCast<int>(m_position.GetDepth()));
		return true;
	}

	void CGUIBase::EndDrag(int eventId, int x, int y, int z)
	{
		STRUCT_DRAG_AND_DROP& drag = DraggingObject;
		if (IsDragged())
			return;
		CGUIBase* dragged = AsControl(drag.pDragging);
		const CGUIType* type = GetGUIType();
		// A container takes the control itself; any other receiver passes it to its parent, making
		// the two siblings.
		CGUIBase* into = (type && type->IsContainerType()) ? this : m_parent;
		if (dragged && into)
		{
			CGUIPosition abs;
			into->GetAbsolutePosition(&abs, &into->GetPositionRead());
			CGUIPosition* position = dragged->GetPosition();
			// Turns the rectangle into coordinates relative to the new parent: a left edge at 290
			// in a parent starting at 200 becomes 90.
			OffsetRect(&position->rect, -abs.rect.left, -abs.rect.top);
			CGUIRoot::GetInstance()->AttachGUIElement(into, dragged);
		}
		if (drag.m_pCleanUpFunc)
			drag.m_pCleanUpFunc();
		drag.init();
	}
}
