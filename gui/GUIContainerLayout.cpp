// A container's scrolling, layout, messages and drawing: the client rectangle that grows with
// its children, the two scroll bars and the scroll message that moves the children, the
// drawing rectangles, the clip around scrolled children and the drawing of its background and
// children.
#include "gui/GUIContainer.h"

#include "app/EventIds.h"
#include "gui/GUIRoot.h"
#include "gui/GUIScrollBar.h"
#include "gui/event/GUIEvent.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "painter/Painter.h"
#include "app/Portability.h"

#include <cstring>

#include <algorithm>

namespace KelmEngine
{
	namespace
	{
		// A byte compare is enough, because a tagRECT is four integers of the same size with no
		// padding between them.
		bool SameRect(const tagRECT& a, const tagRECT& b) { return std::memcmp(&a, &b, sizeof(tagRECT)) == 0; }
	}

	// Turning scrolling on also turns fast rendering off, so that Begin sets a clip and Render
	// leaves out children that lie outside the container. Turning it off again leaves
	// m_bFastRender as it is; SetFastRender has to be called to change it back.
	void CGUIContainer::SetScrollable(bool scrollable)
	{
		m_bScrollable = scrollable;
		if (scrollable)
			m_bFastRender = false;
	}

	// Bit 1 shows the horizontal bar and bit 2 the vertical one, so 3 shows both. In a scrollable
	// container UpdateScrollSize works both bits out again from the content, so a value set here
	// lasts until that runs.
	void CGUIContainer::SetScrollType(uint32_t type)
	{
		m_nScrollType = type;
		m_bNeedUpdate = true;
		SetDirty(true);
	}

	// Any value other than 0 picks the horizontal bar. The result is null when the container has
	// no such bar.
	CGUIScrollBar* CGUIContainer::GetScrollBar(int which) const { return which == 0 ? m_vscrollbar : m_hscrollbar; }

	void CGUIContainer::ResetScrollbar()
	{
		for (CGUIScrollBar* bar : {m_vscrollbar, m_hscrollbar})
			if (bar)
			{
				bar->m_nPosition = 0;
				bar->Cap();
				bar->UpdateThumbRect();
			}
	}

	void CGUIContainer::SetScrollbarWidth(int width)
	{
		// Kept here as well as in the bars: UpdateScrollSize takes the width from this field when
		// it places them and when it shrinks the content area.
		m_nSBWidth = width;
		for (CGUIScrollBar* bar : {m_vscrollbar, m_hscrollbar})
			if (bar)
				bar->SetScrollbarWidth(width);
		m_bNeedUpdate = true;
		SetDirty(true);
	}

	// Scrolls by sending itself a message, so the rules of MsgProc hold: a container that is
	// disabled, invisible or without an event object moves nothing.
	void CGUIContainer::UpdateScroll(int dx, int dy)
	{
		tagMSG msg{};
		msg.message = EM_SB_SCROLL;
		// A negative dy survives the unsigned field: -16 is stored as 0xFFFFFFF0, and MsgProc
		// casts it back to -16.
		msg.wParam = static_cast<uint32_t>(dy);
		msg.lParam = dx;
		msg.time = GetTickCount();
		MsgProc(&msg);
	}

	// Grows the client rectangle so that it covers a child's placement. It can't shrink the
	// rectangle itself; with removing set it only notes when a shrink may be due, and the next
	// UpdateRects measures the children again.
	void CGUIContainer::UpdateClientRect(const CGUIPosition& position, bool removing)
	{
		if (!m_bScrollable || GetTypeCode() == 10)
			return;
		tagRECT r = position.rect;
		if (position.relativeTo == CGUIPosition::RelativeToParent)
		{
			// The placement is resolved against the container's whole rectangle on screen and then
			// shifted back to the container's own coordinates. With the container at left 100, a
			// left-aligned child at 10 and 50 wide resolves to 110..160 and is kept as 10..60.
			const tagRECT b = m_objResource ? m_objResource->GetDrawingRects(2) : tagRECT{0, 0, 0, 0};
			CGUIPosition::GetAbsPosition(&r, &b, &position);
			OffsetRect(&r, -b.left, -b.top);
		}
		else if (position.relativeTo == CGUIPosition::RelativeToScreen)
		{
			const GUIState& state = CGUIRoot::GetInstance()->GetGUIState();
			const tagRECT screen{0, 0, state.width, state.height};
			CGUIPosition::GetAbsPosition(&r, &screen, &position);
		}
		// Only a child that reaches the right or bottom edge can have set the size. With the
		// client right at 300, removing a child that ends at 300 asks for a new measurement, while
		// one that ends at 120 inside the bottom edge changes nothing.
		if (removing && (r.right == m_clientRect.right || r.bottom == m_clientRect.bottom))
			m_bNeedCalClientRect = true;
		m_clientRect.right = std::max(m_clientRect.right, r.right);
		m_clientRect.bottom = std::max(m_clientRect.bottom, r.bottom);
		m_bNeedUpdate = true;
		SetDirty(true);
	}

	// Decides which bars are needed, gives them their ranges and places, and cuts the content
	// rectangle down to what they leave free. UpdateRects must have stored drawing rectangles 2
	// and 0 first, as both are read here.
	void CGUIContainer::UpdateScrollSize()
	{
		if (GetTypeCode() == 10 || !m_bScrollable || !m_objResource)
			return;
		const tagRECT B = m_objResource->GetDrawingRects(2);
		const int b = m_nBorder, s = m_nSBWidth;
		int W = (B.right - B.left) - 2 * b;
		const int CW = m_clientRect.right - m_clientRect.left;
		const int CH = m_clientRect.bottom - m_clientRect.top;
		// Sets or clears one bit of the scroll type and tells whether it changed. Bit 1 belongs to
		// the horizontal bar, bit 2 to the vertical one.
		auto setBit = [&](uint32_t bit, bool on) {
			const bool was = (m_nScrollType & bit) != 0;
			if (was == on)
				return false;
			m_nScrollType = on ? (m_nScrollType | bit) : (m_nScrollType & ~bit);
			m_bNeedUpdate = true;
			SetDirty(true);
			return true;
		};
		// The horizontal bar is decided first, because it takes height from the view and can
		// thereby make the vertical one necessary. With an outer size of 200 x 100, border 4 and
		// bar width 16, W is 192 and H is 92. Content of 300 x 85 is wider than 192, so H drops by
		// 12 to 80; now 85 no longer fits and the vertical bar appears too, which brings W to 180.
		const bool hShown = CW > W;
		const bool hChanged = setBit(1, hShown);
		int H = (B.bottom - B.top) - 2 * b;
		if (hShown)
			H -= s - b;
		const bool vShown = CH > H;
		const bool vChanged = setBit(2, vShown);
		if (vShown)
			W -= s - b;
		if (m_hscrollbar)
			m_hscrollbar->SetTrackRange(0, CW);
		if (m_vscrollbar)
			m_vscrollbar->SetTrackRange(0, CH);
		if (hChanged && m_hscrollbar)
		{
			m_hscrollbar->m_nPageSize = W;
			m_hscrollbar->Cap();
			m_hscrollbar->UpdateThumbRect();
		}
		if (vChanged && m_vscrollbar)
		{
			m_vscrollbar->m_nPageSize = H;
			m_vscrollbar->Cap();
			m_vscrollbar->UpdateThumbRect();
		}
		// the bars lie along the inner right and bottom edges of the visible area
		const int outerW = B.right - B.left, outerH = B.bottom - B.top;
		if (m_vscrollbar)
		{
			m_vscrollbar->Reposition("_lt", outerW - b - s, b, s, H);
			m_vscrollbar->SetNeedUpdate(true);
		}
		if (m_hscrollbar)
		{
			m_hscrollbar->Reposition("_lt", b, outerH - b - s, W, s);
			m_hscrollbar->SetNeedUpdate(true);
		}
		// UpdateRects sets rectangle 0 back to the full inner area before each call, so the cut
		// starts afresh and does not add up from one layout to the next.
		tagRECT content = m_objResource->GetDrawingRects(0);
		content.right = content.left + W;
		content.bottom = content.top + H;
		m_objResource->SetDrawingRects(&content, 0);
		m_bNeedUpdate = true;
		SetDirty(true);
	}

	// Lays out from the outside in: the container's own rectangles, then the scroll sizes, then
	// the visible children and the bars that are shown. Rectangle 2 is the whole control, 1 the
	// area inside the border, 0 the content area, and the nine tiles start at 3.
	void CGUIContainer::UpdateRects()
	{
		if (!m_objResource)
			return;
		CGUIPosition abs;
		GetAbsolutePosition(&abs, &GetPositionRead());
		if (GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject)
			SetDepth(abs.GetDepth());
		const tagRECT A = abs.rect;
		// Compared before the next line overwrites the old rectangle; the result decides at the
		// end whether OnSize is called.
		const bool same = SameRect(A, m_objResource->GetDrawingRects(2));
		m_objResource->SetDrawingRects(&A, 2);
		tagRECT inner = A;
		InflateRect(&inner, -m_nBorder, -m_nBorder);
		m_objResource->SetDrawingRects(&inner, 1);
		m_objResource->SetDrawingRects(&inner, 0);
		if (m_objResource->GetLayerType() == 1)
			SetNineTileRects(m_objResource, A, inner, m_objResource->GetTextureElement(1), m_objResource->GetTextureElement(8), 3);
		if (m_bScrollable)
		{
			if (m_bNeedCalClientRect)
			{
				// UpdateClientRect can only enlarge, so right and bottom go back to 0 before the
				// visible children are measured again.
				m_clientRect.right = 0;
				m_clientRect.bottom = 0;
				for (CGUIBase* child : m_children)
					if (child->GetVisible())
						UpdateClientRect(child->GetPositionRead(), false);
				m_bNeedCalClientRect = false;
			}
			UpdateScrollSize();
		}
		for (CGUIBase* child : m_children)
			if (child->GetVisible())
				child->UpdateRects();
		if (m_hscrollbar && (m_nScrollType & 1))
			m_hscrollbar->UpdateRects();
		if (m_vscrollbar && (m_nScrollType & 2))
			m_vscrollbar->UpdateRects();
		// Cleared this late because UpdateClientRect and UpdateScrollSize set the flag again on
		// the way; cleared any earlier, it would stay set and every Begin would repeat the layout.
		m_bNeedUpdate = false;
		if (!same)
			OnSize();
	}

	bool CGUIContainer::InvalidateRect(const tagRECT* rect)
	{
		// A container that paints itself is only marked dirty; the base, the layout and the bars
		// are not touched.
		if (IsSelfPaintEnabled())
		{
			SetDirty(true);
			return true;
		}
		CGUIBase::InvalidateRect(rect);
		if (!rect)
		{
			// Set before UpdateRects, which measures the children again only when it finds this
			// flag.
			m_bNeedCalClientRect = true;
			UpdateRects();
		}
		if (m_bScrollable)
		{
			if (m_hscrollbar && (m_nScrollType & 1))
				m_hscrollbar->Scroll(-1000);
			if (m_vscrollbar && (m_nScrollType & 2))
				m_vscrollbar->Scroll(-1000);
		}
		return true;
	}

	int CGUIContainer::RestoreDeviceObjects()
	{
		// Does no layout itself: the flags make the next Begin outside an update run UpdateRects
		// with a full measurement of the children.
		m_bNeedUpdate = true;
		m_bNeedCalClientRect = true;
		SetDirty(true);
		return 0;
	}

	GUITextureElement* CGUIContainer::GetTextureElement(const char* name)
	{
		if (!name)
			return nullptr;
		// The position of a name in its row is also the element index asked of the bar's resource,
		// so the names must keep this order.
		static const char* const parts[2][4] = {{"vscrollbar.track", "vscrollbar.upbutton", "vscrollbar.downbutton", "vscrollbar.thumb"},
			{"hscrollbar.track", "hscrollbar.leftbutton", "hscrollbar.rightbutton", "hscrollbar.thumb"}};
		for (int bar = 0; bar < 2; ++bar)
			for (int i = 0; i < 4; ++i)
				if (std::strcmp(name, parts[bar][i]) == 0)
				{
					CGUIScrollBar* b = bar == 0 ? m_vscrollbar : m_hscrollbar;
					// A name of a bar part does not fall through to the base: without that bar or
					// its resource the answer is null.
					return b && b->GetResource() ? b->GetResource()->GetTextureElement(i) : nullptr;
				}
		return CGUIBase::GetTextureElement(name);
	}

	// ---- messages ----

	bool CGUIContainer::MsgProc(tagMSG* msg)
	{
		if (!m_bIsEnabled || !m_event)
			return false;
		// The shown bars get mouse messages before the container interprets them, so a click on a
		// bar does not also count as a click on the container.
		if (msg && m_bScrollable && m_bIsVisible)
		{
			bool taken = false;
			const int raw = static_cast<int>(msg->message);
			const bool mouse = m_event->IsMapTo(raw, EM_MOUSE);
			for (CGUIScrollBar* bar : {(m_nScrollType & 2) ? m_vscrollbar : nullptr, (m_nScrollType & 1) ? m_hscrollbar : nullptr})
			{
				if (!bar || !mouse)
					continue;
				CGUIPosition abs;
				bar->GetAbsolutePosition(&abs, &bar->GetPositionRead());
				const bool inside = abs.rect.left <= msg->pt.x && msg->pt.x <= abs.rect.right && abs.rect.top <= msg->pt.y &&
					msg->pt.y <= abs.rect.bottom;
				if (inside && !m_event->IsMapTo(raw, EM_MOUSE_DRAGEND) && !m_event->IsMapTo(raw, EM_MOUSE_DRAGOVER))
				{
					const int life = bar->GetLifeTime();
					// The call stands left of the "or" so that the second bar still gets the
					// message after the first has taken it.
					if (life == -1 || (life >= 2 && bar->GetVisible()))
						taken = bar->MsgProc(msg) || taken;
				}
			}
			if (taken)
			{
				m_event->m_nMouseState = 0;
				return true;
			}
		}
		// With a null message the event object is used as it stands, without interpreting anything
		// new.
		if (msg && !m_event->InterpretMessage(msg, 0))
			return false;
		bool handled = false;
		if (m_bIsVisible)
		{
			const int e = static_cast<int>(m_event->m_nEvent);
			if (e == EM_NONE)
				return false;
			if (e == EM_MOUSE_WHEEL || m_event->IsMapTo(e, EM_MOUSE_WHEEL))
			{
				if (m_bScrollable && m_vscrollbar && (m_nScrollType & 2))
				{
					tagMSG generated = m_event->GenerateMessage();
					generated.lParam = msg ? msg->lParam : 0;
					handled = m_vscrollbar->MsgProc(&generated);
				}
			}
			else if (e == EM_SB_SCROLL)
			{
				const int dy = msg ? static_cast<int>(msg->wParam) : 0;
				const int dx = msg ? msg->lParam : 0;
				// The client rectangle moves along with the children. Its width and height stay
				// the same, and those are what UpdateScrollSize measures. handled stays false, so
				// the scroll message goes on to the base as well.
				OffsetRect(&m_clientRect, dx, dy);
				for (CGUIBase* child : m_children)
				{
					const CGUIPosition* p = &child->GetPositionRead();
					if (dy != 0)
						child->SetLocationI(p->GetLeft(), p->GetTop() + dy);
					if (dx != 0)
						child->SetLocationI(p->GetLeft() + dx, p->GetTop());
				}
			}
			else if (m_event->IsMapTo(e, EM_KEY) && msg && (msg->lParam & 0x80))
				handled = OnKeyDown();
		}
		if (handled)
			return true;
		tagMSG generated = m_event->GenerateMessage();
		if (msg)
			generated.lParam = msg->lParam;
		return CGUIBase::MsgProc(&generated);
	}

	// ---- drawing ----

	void CGUIContainer::Begin(GUIState* state, float dt)
	{
		// Between BeginUpdate and EndUpdate the layout is held back but the flag stays set, so the
		// first Begin afterwards catches up.
		if (m_bNeedUpdate && !m_bUpdating)
			UpdateRects();
		if (m_bScrollable)
		{
			// a scroll bar's "ondraw" script may destroy this container
			const weak_ptr<IObject, CGUIBase> self(this);
			// The count is a cheap first test: the weak pointer is asked only when some control
			// has been destroyed since. Once it is empty, no member may be touched, hence the
			// immediate return.
			const uint64_t destroyed = GetDestroyedCount();
			if (m_vscrollbar && (m_nScrollType & 2))
				m_vscrollbar->DoRender(state, dt);
			if (destroyed != GetDestroyedCount() && !self)
				return;
			if (m_hscrollbar && (m_nScrollType & 1))
				m_hscrollbar->DoRender(state, dt);
			if (destroyed != GetDestroyedCount() && !self)
				return;
		}
		// Set after the bars are drawn, so this clip does not cut them, and taken off again in
		// End.
		if (!m_bFastRender)
		{
			if (CPainter* painter = GetPainter(state))
			{
				const tagRECT clip = GetClippingRect(state);
				painter->SetSpriteTransform(nullptr);
				painter->setClipRect(QRect(clip.left, clip.top, clip.right - 1, clip.bottom - 1), ReplaceClip);
			}
		}
		CGUIBase::Begin(state, dt);
	}

	int CGUIContainer::Render(GUIState* state, float dt)
	{
		// Cleared before drawing, so that a change made while the children draw marks the
		// container dirty again and is not lost.
		SetDirty(false);
		if (!m_objResource)
			return 0;
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		const bool in3D = GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject;
		if (in3D)
		{
			BeginDepthTest(state);
			// A container placed at a 3D object is laid out again at each draw; whole is read only
			// after this.
			UpdateRects();
		}
		const tagRECT whole = m_objResource->GetDrawingRects(2);
		if (m_objResource->GetLayerType() == 0)
			DrawElement(m_objResource->GetTextureElement(0), &whole, &whole, state);
		else if (m_objResource->GetLayerType() == 1)
			for (int i = 0; i < 9; ++i)
			{
				const tagRECT r = m_objResource->GetDrawingRects(3 + i);
				DrawElement(m_objResource->GetTextureElement(i), &r, &whole, state);
			}
		if (m_bUpdating)
		{
			if (CPainter* painter = GetPainter(state))
			{
				const tagRECT r{5, 5, 60, 30};
				painter->DrawText(u"Updating", m_objResource->GetFontElement(0), &r, GetPositionRead().GetDepth());
			}
		}
		else
		{
			// copied: a child's drawing may change the list; the copy reuses the container's
			// scratch list, taken for the walk so that a nested draw of this container gets its own
			std::vector<CGUIBase*> children = std::move(m_drawList);
			children.assign(m_children.begin(), m_children.end());
			size_t count = children.size();
			// a child's "ondraw" script may destroy controls: this container, or children
			// the copy still holds
			const weak_ptr<IObject, CGUIBase> self(this);
			uint64_t destroyed = GetDestroyedCount();
			// drawing walks scattered controls, resources and layers: fetch two children ahead
			// the control and one ahead its artwork layer, so the misses overlap the drawing
			for (size_t i = 0; i < count && i < 2; ++i)
				children[i]->PrefetchForDrawing();
			for (size_t i = 0; i < count; ++i)
			{
				CGUIBase* child = children[i];
				if (i + 2 < count)
					children[i + 2]->PrefetchForDrawing();
				if (i + 1 < count)
					if (const CGUIResource* next = children[i + 1]->GetResource())
						next->PrefetchArtwork();
				if (!child->GetVisible() || child->GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject)
					continue;
				// Must come before the visibility test below, which reads the child's drawing
				// rectangle.
				if (child->GetNeedUpdate())
					child->UpdateRects();
				if (m_bFastRender)
					child->DoRender(state, dt);
				else
				{
					const tagRECT childRect = child->GetResource() ? child->GetResource()->GetDrawingRects(0) : tagRECT{};
					if (RectIntersect(childRect, whole))
						child->DoRender(state, dt);
				}
				if (destroyed != GetDestroyedCount())
				{
					if (!self)
					{
						// gone with its children: only the depth test begun above is ended
						if (in3D && state)
						{
							if (state->painter)
								state->painter->Flush();
							state->EndDepthTest(nullptr);
						}
						return 0;
					}
					destroyed = GetDestroyedCount();
					// Entries up to i stay, so the index remains right. With A, B, C, D in the
					// list and C destroyed while B (i = 1) draws, the list becomes A, B, D, count
					// is 3 and the next turn draws D. Children added meanwhile are not in the copy
					// and wait for the next draw.
					count = KeepLiveChildren(children, i + 1);
				}
			}
			// Clearing keeps the capacity, and the move hands it back for the next draw. The early
			// return above skips this, because the member is gone by then.
			children.clear();
			m_drawList = std::move(children);
		}
		if (in3D)
			EndDepthTest(state);
		OnFrameMove(dt);
		return 0;
	}

	size_t CGUIContainer::KeepLiveChildren(std::vector<CGUIBase*>& list, size_t from) const
	{
		// a destroyed control has left its parent's child list (its destructor takes it out), so
		// an entry not in the list may point at freed memory and is never touched
		std::vector<CGUIBase*> live(m_children.begin(), m_children.end());
		// Sorted by address for the binary search; the sort works on a copy, since m_children
		// itself must keep its z-order.
		std::sort(live.begin(), live.end());
		list.erase(std::remove_if(list.begin() + static_cast<std::ptrdiff_t>(from), list.end(),
					   [&live](CGUIBase* c) { return !std::binary_search(live.begin(), live.end(), c); }),
			list.end());
		return list.size();
	}

	// Lifts the clip that Begin set, under the same m_bFastRender test, before the base ends its
	// own drawing.
	void CGUIContainer::End(GUIState* state, float dt)
	{
		if (!m_bFastRender)
			if (CPainter* painter = GetPainter(state))
				painter->setClipRect(QRect(), NoClip);
		CGUIBase::End(state, dt);
	}
}
