/*
 * Draws a scroll bar and turns mouse input, wheel steps and scroll messages into a position within
 * a track range. MsgProc is the entry for input: presses on the buttons or the track are sent back
 * into it as step and page messages, frame moves repeat them while the mouse is held, and a
 * grabbed thumb is followed by DragThumb. Most position changes go through MoveTo, which caps the
 * position, places the thumb, moves the scroll target and then fires the change event. Drawing
 * rectangles 0 to 3 hold track, first button, second button and thumb, and 4 to 12 the pieces of a
 * stretched vertical thumb; UpdateRects must have filled them before hit tests and drawing mean
 * anything.
 */
#include "gui/GUIScrollBar.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "app/EventIds.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/ObjectManager.h"
#include "core/Type.h"
#include "gui/GUIContainer.h"
#include "gui/GUIRoot.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"
#include "util/StringHelper.h"

namespace KelmEngine
{
	// The drag flag and grab offsets are shared by all bars, so there is one thumb drag at a time.
	bool CGUIScrollBar::s_bDraggingThumb = false;
	int CGUIScrollBar::s_nThumbGrabX = 0;
	int CGUIScrollBar::s_nThumbGrabY = 0;

	namespace
	{
		/** A skin element from a configuration key ("file#l t w h"), else the default GUI texture. */
		void AddSkinElement(CGUIResource* resource, const char* name, const char* key, const tagRECT& fallback)
		{
			tagRECT rect{0, 0, 0, 0};
			bool hasRect = false;
			TextureEntity* texture = CGUIBase::LoadSkinTexture(key, fallback, &rect, &hasRect);
			// The three states share one texture and differ only in tint.
			const std::pair<GUIResourceState, uint32_t> states[] = {
				{GUIResourceState_Normal, 0xffffffff}, {GUIResourceState_Pressed, 0xfff0f0f0}, {GUIResourceState_Disabled, 0xffb4b4b4}};
			for (const auto& [state, colour] : states)
			{
				GUITextureElement element;
				element.SetElement(texture, hasRect ? &rect : nullptr, colour);
				resource->SetCurrentState(state);
				resource->AddElement(&element, name);
				element.Cleanup();
			}
		}

		bool Inside(const tagRECT& r, const tagPOINT& p) { return CGUIBase::PtInRect(r, p); }
	}

	CGUIScrollBar::CGUIScrollBar()
	{
		m_bCanHasFocus = false;
		SetParent(nullptr);
	}

	CGUIScrollBar::~CGUIScrollBar()
	{
		// The owner is told to forget this bar, so that it does not keep a pointer to a destroyed
		// one.
		if (m_pOwner)
			m_pOwner->ForgetScrollBar(this);
	}

	CGUIType* CGUIScrollBar::GetGUIType() const
	{
		// Looked up once and kept for all bars, so the type has to be registered before the first
		// call.
		static CGUIType* type = static_cast<CGUIType*>(IType::GetType(CGUIScrollBarType::TypeName));
		return type;
	}

	// Copies the range, position and thumb settings but starts the copy with no button held, so it
	// does not begin repeating a press made on the source. The owner and the scroll target are not
	// set here.
	void CGUIScrollBar::Clone(IObject* target) const
	{
		CGUIScrollBar* t = dynamic_cast<CGUIScrollBar*>(target);
		if (!t)
			return;
		CGUIBase::Clone(target);
		t->m_bThumbVisible = m_bThumbVisible;
		t->m_nPosition = m_nPosition;
		t->m_nPageSize = m_nPageSize;
		t->m_nTrackStart = m_nTrackStart;
		t->m_nTrackEnd = m_nTrackEnd;
		t->m_nStepSize = m_nStepSize;
		t->m_nOrientation = m_nOrientation;
		t->m_bFixedThumb = m_bFixedThumb;
		t->m_nFixedThumbSize = m_nFixedThumbSize;
		t->m_nArrowState = ARROW_NONE;
		t->m_nLastStepTime = 0;
	}

	IObject* CGUIScrollBar::Clone() const
	{
		CGUIScrollBar* copy = new CGUIScrollBar();
		Clone(copy);
		return copy;
	}

	// Builds the prototype that InitObject copies from. It starts as a clone of the base control's
	// prototype, which is therefore created first if it is missing.
	void CGUIScrollBar::StaticInit()
	{
		CObjectManager& objects = CObjectManager::GetSingleton();
		if (!objects.IsExist("default_CGUIBase"))
			CGUIBase::StaticInit();
		CGUIScrollBar* bar = new CGUIScrollBar();
		objects.CloneObject("default_CGUIBase", bar);
		bar->m_bThumbVisible = true;
		bar->m_nPosition = 0;
		bar->m_nArrowState = ARROW_NONE;
		bar->m_nLastStepTime = 0;
		// 0 means not known yet; UpdateRects sets 1 for horizontal or 2 for vertical. Until then
		// NotifyTarget moves nothing.
		bar->m_nOrientation = 0;
		bar->m_nPageSize = 1;
		bar->m_nTrackStart = 0;
		bar->m_nTrackEnd = 1;
		bar->m_nStepSize = 1;
		CEventBinding* binding = bar->m_event->GetWritableEventBinding();
		binding->EnableKeyboard();
		binding->EnableMouse();
		binding->DisableEvent(EM_MOUSE_DBCLICK);
		binding->DisableEvent(EM_MOUSE_CLICK);
		ReadPrototypeConfig(bar, binding, "GUI_scrollbar_control_");

		CGUIResource* resource = bar->m_objResource;
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		resource->SetCurrentState(GUIResourceState_Normal);
		resource->SetLayerType(0);
		// The order of these four calls matters: each element's index must match its drawing
		// rectangle, because Render pairs them by number.
		AddSkinElement(resource, "track", "GUI_scrollbar_control_track", tagRECT{243, 144, 265, 155});
		AddSkinElement(resource, "up_left", "GUI_scrollbar_control_upleft", tagRECT{243, 124, 265, 144});
		AddSkinElement(resource, "down_right", "GUI_scrollbar_control_downright", tagRECT{243, 155, 265, 176});
		AddSkinElement(resource, "thumb", "GUI_scrollbar_control_thumb", tagRECT{266, 123, 286, 167});
		resource->SetCurrentState(GUIResourceState_Highlight);
		resource->CloneState("normal");
		resource->SetCurrentState(GUIResourceState_Normal);
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		objects.SetObject("default_CGUIScrollbar", bar);
		delete bar;
	}

	void CGUIScrollBar::InitObject(const char* name, const char* alignment, int left, int top, int width, int height)
	{
		// The prototype is copied only while there is no event object, so a repeated call keeps
		// the bar's settings.
		if (!m_event)
			CopyPrototype("default_CGUIScrollbar", &CGUIScrollBar::StaticInit);
		CGUIBase::InitObject(name, alignment, left, top, width, height);
	}

	// ---- layout ----

	void CGUIScrollBar::UpdateRects()
	{
		CGUIBase::UpdateRects();
		CGUIPosition abs;
		GetAbsolutePosition(&abs, &GetPositionRead());
		if (GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject)
			SetDepth(abs.GetDepth());
		if (!m_objResource)
			return;
		const int L = abs.rect.left, T = abs.rect.top, R = abs.rect.right, B = abs.rect.bottom;
		const int W = R - L, H = B - T;
		// The thumb starts from its old rectangle, since only its sides across the bar are set
		// here. UpdateThumbRect sets the other two.
		tagRECT up, down, track, thumb = m_objResource->GetDrawingRects(3);
		// The shape decides the orientation, and a square bar is vertical. The buttons are squares
		// as long as the bar is thick: a bar of 200x20 at 0 has buttons at 0 to 20 and 180 to 200
		// and a track of 160 between them.
		if (W > H)
		{
			m_nOrientation = 1;
			up = tagRECT{L, T, L + H, B};
			down = tagRECT{R - H, T, R, B};
			track = tagRECT{up.right, up.top, down.left, down.bottom};
			thumb.top = up.top;
			thumb.bottom = up.bottom;
		}
		else
		{
			m_nOrientation = 2;
			up = tagRECT{L, T, R, T + W};
			down = tagRECT{L, B - W, R, B};
			track = tagRECT{up.left, up.bottom, down.right, down.top};
			thumb.left = up.left;
			thumb.right = up.right;
		}
		m_objResource->SetDrawingRects(&track, 0);
		m_objResource->SetDrawingRects(&up, 1);
		m_objResource->SetDrawingRects(&down, 2);
		m_objResource->SetDrawingRects(&thumb, 3);
		// Comes after the rectangles are stored, because it reads the track and thumb back from
		// the resource.
		UpdateThumbRect();
		m_bNeedUpdate = false;
	}

	// Places the thumb for the current position. With a track of 160 pixels from 20, a range of 0
	// to 100, a page of 25 and position 30, the length is 160 * 25 / 100 = 40 and the begin is 20
	// + 30 * 120 / 75 = 68, so it covers 68 to 108.
	void CGUIScrollBar::UpdateThumbRect()
	{
		if (!m_objResource)
			return;
		const bool horizontal = m_nOrientation == 1;
		const tagRECT track = m_objResource->GetDrawingRects(0);
		tagRECT thumb = m_objResource->GetDrawingRects(3);
		const int trackBegin = horizontal ? track.left : track.top;
		const int trackLength = horizontal ? track.right - track.left : track.bottom - track.top;
		const int64_t range = static_cast<int64_t>(m_nTrackEnd) - m_nTrackStart;
		int begin, end;
		// This test also keeps both divisors below above zero for a page size that is not
		// negative.
		if (range > m_nPageSize)
		{
			int64_t length = m_bFixedThumb ? m_nFixedThumbSize : static_cast<int64_t>(trackLength) * m_nPageSize / range;
			// A huge range would shrink the thumb to nothing, so a stretchable one keeps at least
			// 8 pixels.
			if (!m_bFixedThumb && length < 8)
				length = 8;
			begin = SaturatedInt(trackBegin + (static_cast<int64_t>(m_nPosition) - m_nTrackStart) * (trackLength - length) / (range - m_nPageSize));
			end = SaturatedInt(static_cast<int64_t>(begin) + length);
			m_bThumbVisible = true;
		}
		else
		{
			// Everything fits on one page, so the thumb collapses to zero length and is flagged as
			// hidden.
			begin = horizontal ? thumb.left : thumb.top;
			end = begin;
			m_bThumbVisible = false;
		}
		if (horizontal)
		{
			thumb.left = begin;
			thumb.right = end;
		}
		else
		{
			thumb.top = begin;
			thumb.bottom = end;
		}
		m_objResource->SetDrawingRects(&thumb, 3);
		if (!horizontal && !m_bFixedThumb && m_bThumbVisible)
			UpdateThumbRectNineElement();
	}

	void CGUIScrollBar::UpdateThumbRectNineElement()
	{
		if (!m_objResource || m_bFixedThumb || !m_bThumbVisible)
			return;
		// The pieces are read from the Normal state, so the caller's state is remembered and put
		// back.
		const GUIResourceState remembered = m_objResource->GetCurrentState();
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		const tagRECT T = m_objResource->GetDrawingRects(3);
		const tagRECT K = m_objResource->GetDrawingRects(1);
		// The length comes from the thumb and the width from the first button. The nine pieces are
		// laid out from rectangle 4 on.
		const tagRECT O{K.left, T.top, K.right, T.bottom};
		SetNineTileRects(m_objResource, O, O, m_objResource->GetTextureElement(5), m_objResource->GetTextureElement(12), 4);
		m_objResource->SetCurrentState(remembered);
	}

	// ---- position ----

	// Track positions and sizes are any ints scripts give (a range may be INT_MIN to INT_MAX):
	// their differences, sums and products are worked out in 64 bits.
	void CGUIScrollBar::Cap()
	{
		// The position runs from the track start to the end less one page: in 0 to 100 with page
		// 25, 90 becomes 75. The range is compared with the page first, because in 0 to 10 the
		// last rule would give -15.
		if (m_nPosition < m_nTrackStart)
			m_nPosition = m_nTrackStart;
		else if (static_cast<int64_t>(m_nTrackEnd) - m_nTrackStart <= m_nPageSize)
			m_nPosition = m_nTrackStart;
		else if (static_cast<int64_t>(m_nPosition) + m_nPageSize > m_nTrackEnd)
			m_nPosition = SaturatedInt(static_cast<int64_t>(m_nTrackEnd) - m_nPageSize);
	}

	// Unlike MoveTo, this neither moves the scroll target nor fires the change event, even if the
	// cap changes the position.
	void CGUIScrollBar::SetTrackRange(int start, int end)
	{
		m_nTrackStart = start;
		m_nTrackEnd = end;
		Cap();
		UpdateThumbRect();
	}

	void CGUIScrollBar::NotifyTarget(int oldPosition)
	{
		if (!m_pScrollTarget || m_nOrientation == 0)
			return;
		// Old minus new, as the content moves against the bar: going from 10 to 30 scrolls the
		// target by -20.
		const int delta = SaturatedInt(static_cast<int64_t>(oldPosition) - m_nPosition);
		if (m_nOrientation == 1)
			m_pScrollTarget->UpdateScroll(delta, 0);
		else
			m_pScrollTarget->UpdateScroll(0, delta);
	}

	// The target and the script run last, so both see the capped position and the updated thumb.
	// They are called even if the position stayed the same.
	bool CGUIScrollBar::MoveTo(int position)
	{
		const int old = m_nPosition;
		m_nPosition = position;
		Cap();
		UpdateThumbRect();
		NotifyTarget(old);
		return OnChange(nullptr);
	}

	bool CGUIScrollBar::Scroll(int delta) { return MoveTo(SaturatedInt(static_cast<int64_t>(m_nPosition) + delta)); }

	// Moves just far enough to bring the item into the page: with page 10 at position 0, index 12
	// gives position 3, which shows 3 to 12. The scroll target and the change event are not
	// involved.
	void CGUIScrollBar::ShowItem(int index)
	{
		index = std::max(index, 0);
		index = SaturatedInt(std::min<int64_t>(index, static_cast<int64_t>(m_nTrackEnd) - 1));
		if (m_nPosition > index)
			m_nPosition = index;
		else if (static_cast<int64_t>(m_nPosition) + m_nPageSize <= index)
			m_nPosition = SaturatedInt(static_cast<int64_t>(index) - m_nPageSize + 1);
		UpdateThumbRect();
	}

	void CGUIScrollBar::SetScrollbarWidth(int width)
	{
		// Width means the thickness across the bar, which is the height of a horizontal one.
		// Before the orientation is known the call does nothing.
		if (m_nOrientation == 1)
			SetHeightI(width);
		else if (m_nOrientation == 2)
			SetWidthI(width);
	}

	int CGUIScrollBar::GetScrollbarWidth()
	{
		if (m_nOrientation == 1)
			return GetHeight();
		return m_nOrientation == 2 ? GetWidth() : 0;
	}

	void CGUIScrollBar::SetFixedThumb(bool fixed)
	{
		if (fixed != m_bFixedThumb)
			m_bNeedUpdate = true;
		m_bFixedThumb = fixed;
		SetDirty(true);
	}

	bool CGUIScrollBar::OnChange(const char*)
	{
		if (!HasEvent(EM_CTRL_CHANGE))
			return false;
		return ActivateScript("", EM_CTRL_CHANGE);
	}

	bool CGUIScrollBar::OnMouseLeave()
	{
		// Leaving the bar ends the repeating of a held button. The thumb drag flag is not touched
		// here.
		m_nArrowState = ARROW_NONE;
		return CGUIBase::OnMouseLeave();
	}

	// ---- messages ----

	void CGUIScrollBar::SendToSelf(tagMSG& work, int event)
	{
		work.message = static_cast<uint32_t>(event);
		MsgProc(&work);
	}

	void CGUIScrollBar::DragThumb(const tagPOINT& pt)
	{
		if (!m_objResource)
			return;
		const bool horizontal = m_nOrientation == 1;
		const tagRECT track = m_objResource->GetDrawingRects(0);
		tagRECT thumb = m_objResource->GetDrawingRects(3);
		const int trackBegin = horizontal ? track.left : track.top;
		const int trackEnd = horizontal ? track.right : track.bottom;
		const int length = horizontal ? thumb.right - thumb.left : thumb.bottom - thumb.top;
		// Subtracting the grab offset keeps the point that was grabbed under the mouse.
		int begin = (horizontal ? pt.x - s_nThumbGrabX : pt.y - s_nThumbGrabY);
		if (begin < trackBegin)
			begin = trackBegin;
		if (begin + length > trackEnd)
			begin = trackEnd - length;
		const int old = m_nPosition;
		const int64_t free = (static_cast<int64_t>(trackEnd) - trackBegin) - length;
		// The number of positions the thumb's free pixels stand for, the same divisor as in
		// UpdateThumbRect.
		const int64_t span = static_cast<int64_t>(m_nTrackEnd) - m_nTrackStart - m_nPageSize;
		// no free track or no span to map onto: the position stays at the track start
		if (free <= 0 || span <= 0)
			m_nPosition = m_nTrackStart;
		else
			m_nPosition = SaturatedInt(m_nTrackStart + ((static_cast<int64_t>(begin) - trackBegin) + free / (2 * span)) * span / free);
		if (horizontal)
		{
			thumb.left = begin;
			thumb.right = begin + length;
		}
		else
		{
			thumb.top = begin;
			thumb.bottom = begin + length;
		}
		// The thumb stays at the mouse's pixel during the drag. Only the end of the action sets it
		// to the exact place of its position.
		m_objResource->SetDrawingRects(&thumb, 3);
		UpdateThumbRectNineElement();
		NotifyTarget(old);
		OnChange(nullptr);
	}

	bool CGUIScrollBar::MsgProc(tagMSG* msg)
	{
		if (!m_bIsEnabled || !m_event)
			return false;
		// A null message means that the event already held in m_event is processed.
		if (msg && !m_event->InterpretMessage(msg, 0))
			return false;
		// Copied before any nested message, so the tests below keep judging the message this call
		// began with.
		const int e = static_cast<int>(m_event->m_nEvent);
		const tagPOINT pt{m_event->m_mousePos.x, m_event->m_mousePos.y};
		if (!m_bIsVisible)
		{
			tagMSG generated = m_event->GenerateMessage();
			return CGUIBase::MsgProc(&generated);
		}
		if (e == 0)
			return false;
		auto maps = [&](int target) { return m_event->IsMapTo(e, target); };
		tagMSG work{};
		tagPOINT point = pt;
		CEventBinding::InitMsg(&work, msg ? msg->time : m_event->m_nTime, static_cast<unsigned>(e), point);
		const int32_t lParam = msg ? msg->lParam : 0;
		bool handled = false;

		if (maps(EM_MOUSE_WHEEL) && m_nOrientation == 2)
		{
			// A wheel value of 120 divides to -1 and scrolls towards the start. Values short of a
			// full notch divide to 0 and leave the position alone.
			MoveTo(SaturatedInt(static_cast<int64_t>(m_nPosition) + static_cast<int64_t>(lParam / -120) * WheelScrollLines));
			handled = true;
		}
		if (maps(EM_SB_ACTIONEND))
		{
			// The end of the action undoes what its beginning set up: the drag flag, the held
			// button and the mouse capture.
			s_bDraggingThumb = false;
			UpdateThumbRect();
			m_nArrowState = ARROW_NONE;
			work.message = EM_CTRL_RELEASEMOUSE;
			CGUIBase::MsgProc(&work);
			ReleaseMouseCapture();
			handled = true;
		}
		if (maps(EM_SB_PAGEDOWN))
			handled = (MoveTo(SaturatedInt(static_cast<int64_t>(m_nPosition) + m_nPageSize)), true);
		else if (maps(EM_SB_PAGEUP))
			handled = (MoveTo(SaturatedInt(static_cast<int64_t>(m_nPosition) - m_nPageSize)), true);
		else if (maps(EM_SB_STEPDOWN))
			handled = (Scroll(m_nStepSize), true);
		else if (maps(EM_SB_STEPUP))
			handled = (MoveTo(SaturatedInt(static_cast<int64_t>(m_nPosition) - m_nStepSize)), true);
		else if (maps(EM_SB_SCROLL))
			handled = (Scroll(lParam), true);
		else if (maps(EM_MOUSE_DRAGEND) && !IsDragged())
			return false;

		const uint32_t now = msg ? msg->time : m_event->m_nTime;
		// Limits the repeats of a held button: the first waits MouseDelay after the press, the
		// following ones MouseRepeat after the last.
		bool gate = true;
		if (m_nArrowState == ARROW_UP_PRESSED || m_nArrowState == ARROW_DOWN_PRESSED || m_nArrowState == ARROW_TRACK_PRESSED)
			gate = now - m_nLastStepTime > MouseDelay;
		else if (m_nArrowState != ARROW_NONE)
			gate = now - m_nLastStepTime > MouseRepeat;
		// The time is taken whenever the gate opens, even if the pointer has left the part and no
		// step follows.
		if (gate && m_nArrowState != ARROW_NONE)
			m_nLastStepTime = now;

		const tagRECT track = m_objResource ? m_objResource->GetDrawingRects(0) : tagRECT{};
		const tagRECT up = m_objResource ? m_objResource->GetDrawingRects(1) : tagRECT{};
		const tagRECT down = m_objResource ? m_objResource->GetDrawingRects(2) : tagRECT{};
		const tagRECT thumb = m_objResource ? m_objResource->GetDrawingRects(3) : tagRECT{};
		const bool horizontal = m_nOrientation == 1;
		// Whether the pointer lies within the thumb's width, seen across the bar. Paging on the
		// track needs this.
		const bool acrossThumb = horizontal ? (thumb.top <= pt.y && pt.y < thumb.bottom) : (thumb.left <= pt.x && pt.x < thumb.right);
		const bool beforeThumb = horizontal ? pt.x < thumb.left : pt.y < thumb.top;

		if (maps(EM_CTRL_FRAMEMOVE))
		{
			if (s_bDraggingThumb)
				DragThumb(pt);
			if (Inside(up, pt))
			{
				// Steps repeat only while the pointer is on the button where the press began. The
				// first repeat turns pressed into held, which switches to the other delay.
				if (gate && (m_nArrowState == ARROW_UP_PRESSED || m_nArrowState == ARROW_UP_HELD))
				{
					SendToSelf(work, EM_SB_STEPUP);
					if (m_nArrowState == ARROW_UP_PRESSED)
						m_nArrowState = ARROW_UP_HELD;
				}
			}
			else if (Inside(down, pt))
			{
				if (gate && (m_nArrowState == ARROW_DOWN_PRESSED || m_nArrowState == ARROW_DOWN_HELD))
				{
					SendToSelf(work, EM_SB_STEPDOWN);
					if (m_nArrowState == ARROW_DOWN_PRESSED)
						m_nArrowState = ARROW_DOWN_HELD;
				}
			}
			else if (!Inside(thumb, pt) && gate && (m_nArrowState == ARROW_TRACK_PRESSED || m_nArrowState == ARROW_TRACK_HELD))
			{
				// Paging goes on towards the pointer and pauses once the thumb lies under it.
				if (acrossThumb)
				{
					SendToSelf(work, beforeThumb ? EM_SB_PAGEUP : EM_SB_PAGEDOWN);
					if (m_nArrowState == ARROW_TRACK_PRESSED)
						m_nArrowState = ARROW_TRACK_HELD;
				}
			}
		}

		// A press that arrives while a button or the track is held starts nothing new.
		if (maps(EM_SB_ACTIONBEGIN) && m_nArrowState == ARROW_NONE)
		{
			// A copy, so that the capture request does not change the message in work.
			tagMSG capture = work;
			capture.message = EM_CTRL_CAPTUREMOUSE;
			CGUIBase::MsgProc(&capture);
			if (Inside(up, pt))
			{
				// The first step happens at once; the time stored below starts the delay before
				// the repeats.
				SendToSelf(work, EM_SB_STEPUP);
				m_nArrowState = ARROW_UP_PRESSED;
				m_nLastStepTime = now;
			}
			else if (Inside(down, pt))
			{
				SendToSelf(work, EM_SB_STEPDOWN);
				m_nArrowState = ARROW_DOWN_PRESSED;
				m_nLastStepTime = now;
			}
			else if (Inside(thumb, pt))
			{
				s_bDraggingThumb = true;
				// Only the offset along the bar is stored, as DragThumb reads no other.
				if (horizontal)
					s_nThumbGrabX = pt.x - thumb.left;
				else
					s_nThumbGrabY = pt.y - thumb.top;
				CaptureMouse();
			}
			else if (Inside(track, pt) && acrossThumb)
			{
				SendToSelf(work, beforeThumb ? EM_SB_PAGEUP : EM_SB_PAGEDOWN);
				m_nArrowState = ARROW_TRACK_PRESSED;
				m_nLastStepTime = now;
			}
			handled = true;
		}
		if (handled)
			return true;
		// Frame moves also arrive here, as they do not count as handled, so the base class still
		// gets them.
		tagMSG generated = m_event->GenerateMessage();
		return CGUIBase::MsgProc(&generated);
	}

	// ---- drawing ----

	int CGUIScrollBar::Render(GUIState* state, float)
	{
		// Cleared before the early return, so a hidden bar does not stay dirty.
		SetDirty(false);
		if (!m_objResource || !m_bIsVisible)
			return 0;
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		GUIResourceState look = GUIResourceState_Normal;
		// With nothing to scroll the bar gets the disabled look although it may be enabled.
		if (!m_bIsEnabled || !m_bThumbVisible)
			look = GUIResourceState_Disabled;
		else if (HasKeyFocus() || m_bHighlight)
			look = GUIResourceState_Highlight;
		m_objResource->SetCurrentState(look);
		const bool in3D = GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject;
		if (in3D)
		{
			// A bar attached to a 3D object has its rectangles worked out anew on every draw. The
			// depth test begun here is ended after the last element.
			BeginDepthTest(state);
			UpdateRects();
		}
		tagRECT reference = m_objResource->GetDrawingRects(0);
		if (m_parent && m_parent->GetResource())
			reference = m_parent->GetResource()->GetDrawingRects(0);
		for (int i = 0; i < 3; ++i)
		{
			const tagRECT r = m_objResource->GetDrawingRects(i);
			DrawElement(m_objResource->GetTextureElement(i), &r, &reference, state);
		}
		if (m_nOrientation != 1 && !m_bFixedThumb)
		{
			// a hidden stretchable thumb is not drawn where it last was
			if (m_bThumbVisible)
			{
				// The pieces were laid out from the Normal elements, so they are drawn from them
				// too, whatever the look of the rest.
				m_objResource->SetCurrentState(GUIResourceState_Normal);
				for (int i = 4; i <= 12; ++i)
				{
					const tagRECT r = m_objResource->GetDrawingRects(i);
					DrawElement(m_objResource->GetTextureElement(i), &r, &reference, state);
				}
				m_objResource->SetCurrentState(look);
			}
		}
		else
		{
			// Horizontal and fixed thumbs are a single element, drawn in the current look.
			const tagRECT r = m_objResource->GetDrawingRects(3);
			DrawElement(m_objResource->GetTextureElement(3), &r, &reference, state);
		}
		if (in3D)
			EndDepthTest(state);
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		return 0;
	}
}
