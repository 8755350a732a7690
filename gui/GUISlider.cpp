/*
 * Turns mouse, wheel and key input into an integer between m_nMin and m_nMax and shows it as a
 * button on a track. MsgProc works out the wanted value; once clamped, a changed one goes to
 * StoreAndAnnounce, which lays the button out again and fires the change script. UpdateRects
 * writes drawing rectangle 0 (track), rectangle 1 (button) and m_nButtonX; hit tests, drags and
 * Render read these back, so they work on the last layout. Look, bindings and defaults come from a
 * prototype that StaticInit builds and InitObject copies.
 */
#include "gui/GUISlider.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "app/EventIds.h"
#include "core/ObjectManager.h"
#include "core/Type.h"
#include "gui/GUIContainer.h"
#include "gui/GUIRoot.h"
#include "gui/GUIScrollBar.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"

#include "math/QLine.h"

#include <algorithm>

namespace KelmEngine
{
	CGUISlider::CGUISlider() { m_bReceiveDrag = false; }

	CGUIType* CGUISlider::GetGUIType() const
	{
		static CGUIType* type = static_cast<CGUIType*>(IType::GetType(CGUISliderType::TypeName));
		return type;
	}

	// A target that is no slider is left untouched. m_nButtonX, m_nDragOffset and
	// m_nLastReportedValue are not copied here, so the target needs a layout of its own before
	// m_nButtonX fits the copied value.
	void CGUISlider::Clone(IObject* target) const
	{
		CGUISlider* t = dynamic_cast<CGUISlider*>(target);
		if (!t)
			return;
		CGUIBase::Clone(target);
		t->m_nMax = m_nMax;
		t->m_nMin = m_nMin;
		t->m_nValue = m_nValue;
		t->m_bPressed = m_bPressed;
	}

	IObject* CGUISlider::Clone() const
	{
		CGUISlider* copy = new CGUISlider();
		Clone(copy);
		return copy;
	}

	void CGUISlider::StaticInit()
	{
		CObjectManager& objects = CObjectManager::GetSingleton();
		if (!objects.IsExist("default_CGUIContainer"))
			CGUIContainer::StaticInit();
		CGUISlider* slider = new CGUISlider();
		objects.CloneObject("default_CGUIBase", slider);
		slider->m_nValue = 50;
		slider->m_nMin = 0;
		slider->m_nMax = 100;
		// Must stay false for the slider to react: MsgProc hands all input to the base class while
		// GetCandrag() is true.
		slider->SetCandrag(false);
		slider->m_bReceiveDrag = false;
		slider->m_bCanHasFocus = true;
		slider->m_bPressed = false;

		CEventBinding* binding = slider->m_event->GetWritableEventBinding();
		binding->EnableMouse();
		binding->EnableKeyboard();
		for (int key : {EM_KEY_HOME, EM_KEY_END, EM_KEY_PAGE_DOWN, EM_KEY_PAGE_UP, EM_KEY_LEFT, EM_KEY_RIGHT, EM_KEY_DOWN, EM_KEY_UP})
			binding->MapEvent(key, EM_CTRL_HOLDKEY);
		binding->DisableEvent(EM_MOUSE_DBCLICK);
		binding->DisableEvent(EM_MOUSE_CLICK);
		ReadPrototypeConfig(slider, binding, "GUI_slider_control_");
		if (KelmInfoCenter::IConfigManager* config = KelmInfoCenter::IConfigManager::GetInstance())
		{
			// The shared variable is used only after a lookup that reports CONFIG_OK, so a failed
			// one leaves the 50, 0 and 100 set above.
			int value = 0;
			auto read = [&](const char* key) { return config->GetIntValue(key, &value, 0) == KelmInfoCenter::CONFIG_OK; };
			if (read("GUI_slider_control_defaultvalue"))
				slider->m_nValue = value;
			if (read("GUI_slider_control_defaultmax"))
				slider->m_nMax = value;
			if (read("GUI_slider_control_defaultmin"))
				slider->m_nMin = value;
		}

		CGUIResource* resource = slider->m_objResource;
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		resource->SetCurrentState(GUIResourceState_Normal);
		// Colour s of a skin belongs to states[s] below, so both lists must keep the same order;
		// the disabled look is the fourth, 0x46ffffff.
		const struct { const char* name; const char* key; tagRECT fallback; uint32_t colours[4]; } skins[] = {
			{"background", "GUI_slider_control_background", tagRECT{1, 290, 280, 331}, {0xdcffffff, 0xffffffff, 0xffffffff, 0x46ffffff}},
			{"button", "GUI_slider_control_button", tagRECT{248, 55, 289, 96}, {0xffffffff, 0xffffffff, 0xffffffff, 0x46ffffff}},
		};
		const GUIResourceState states[] = {GUIResourceState_Normal, GUIResourceState_Pressed, GUIResourceState_Highlight, GUIResourceState_Disabled};
		for (const auto& skin : skins)
		{
			tagRECT rect{0, 0, 0, 0};
			bool hasRect = false;
			TextureEntity* texture = LoadSkinTexture(skin.key, skin.fallback, &rect, &hasRect);
			for (int s = 0; s < 4; ++s)
			{
				GUITextureElement element;
				element.SetElement(texture, hasRect ? &rect : nullptr, skin.colours[s]);
				resource->SetCurrentState(states[s]);
				resource->AddElement(&element, skin.name);
				element.Cleanup();
			}
		}
		// The loop ends on the disabled state, so the normal one is selected again before the
		// prototype is stored.
		resource->SetCurrentState(GUIResourceState_Normal);
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		objects.SetObject("default_CGUISlider", slider);
		delete slider;
	}

	// The prototype is copied first, so the name and rectangle given by the caller are applied on
	// top of it.
	void CGUISlider::InitObject(const char* name, const char* alignment, int left, int top, int width, int height)
	{
		CopyPrototype("default_CGUISlider", &CGUISlider::StaticInit);
		CGUIBase::InitObject(name, alignment, left, top, width, height);
	}

	// ---- layout ----

	void CGUISlider::UpdateRects()
	{
		if (!m_objResource)
			return;
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		CGUIPosition abs;
		GetAbsolutePosition(&abs, &GetPositionRead());
		if (GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject)
			SetDepth(abs.GetDepth());
		const tagRECT track = abs.rect;
		const int W = track.right - track.left, H = track.bottom - track.top;
		m_objResource->SetDrawingRects(&track, 0);
		// a range of no width keeps the button at the left end; a range of any ints (INT_MIN to
		// INT_MAX) is measured in 64 bits, and the float result is truncated with saturation
		const int64_t span = static_cast<int64_t>(m_nMax) - m_nMin;
		// The button is as wide as the track is high, which leaves W - H pixels to move in. A 200
		// by 20 track with range 0 to 100 and value 50 gives 180 * 50 / 100 = 90.
		const int travel = span != 0 ? qTruncate(static_cast<float>(W - H) * static_cast<float>(static_cast<int64_t>(m_nValue) - m_nMin) / static_cast<float>(span)) : 0;
		// Centre of the button, counted from the left end of the track: 10 + 90 = 100 in that
		// example, so the button spans 90 to 110. Writing the right half as H - H / 2 keeps the
		// full width when H is odd.
		m_nButtonX = H / 2 + travel;
		const tagRECT button{track.left - H / 2 + m_nButtonX, track.top, track.left + H - H / 2 + m_nButtonX, track.bottom};
		m_objResource->SetDrawingRects(&button, 1);
		// Rectangles 0 and 1 are taken by track and button, so the nine tiles start at 2.
		// GetLayerType and the elements are read from the layer made active here, hence the return
		// to the artwork layer after the loop.
		for (int layer : {CGUIResource::LAYER_ARTWORK, CGUIResource::LAYER_BACKGROUND})
		{
			if (layer != CGUIResource::LAYER_ARTWORK && !m_objResource->HasLayer(layer))
				continue;
			m_objResource->SetActiveLayer(layer);
			if (m_objResource->GetLayerType() == 1)
				SetNineTileRects(m_objResource, track, track, m_objResource->GetTextureElement(3), m_objResource->GetTextureElement(10), 2);
		}
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		m_bNeedUpdate = false;
	}

	// Reverses the layout: x is the left edge of the button, and free is the distance it can
	// travel. With 180 free pixels, track.left 0 and range 0 to 100, x = 90 gives 50.5 and so 50,
	// while x = 91 gives 51.06 and so 51. The result is not clamped, as x may lie beyond the track
	// during a drag; SetValueInternal does that.
	int CGUISlider::ValueFromPos(int x)
	{
		if (!m_objResource)
			return m_nMin;
		const tagRECT track = m_objResource->GetDrawingRects(0);
		const tagRECT button = m_objResource->GetDrawingRects(1);
		const int free = (track.right - track.left) - (button.right - button.left);
		if (free <= 0)
			return m_nMin;
		return qTruncate(static_cast<float>(m_nMin) + 0.5f +
			static_cast<float>(static_cast<int64_t>(x) - track.left) * static_cast<float>(static_cast<int64_t>(m_nMax) - m_nMin) / static_cast<float>(free));
	}

	// ---- value ----

	int CGUISlider::Clamp(int value) const
	{
		// The upper limit is applied last, so it wins if the minimum is ever above the maximum.
		value = std::max(value, m_nMin);
		return std::min(value, m_nMax);
	}

	int64_t CGUISlider::CoarseStep() const
	{
		// Computed in 64 bits because the span of two ints can exceed the int range. A span of 40
		// gives 10, a span of 250 gives 25.
		const int64_t span = static_cast<int64_t>(m_nMax) - m_nMin;
		return span < 100 ? 10 : span / 10;
	}

	void CGUISlider::StepValue(int64_t delta)
	{
		// The sum is formed in 64 bits and saturated before the clamp, so a step up near INT_MAX
		// stops at the maximum instead of wrapping to a negative value.
		const int64_t value = static_cast<int64_t>(m_nValue) + delta;
		SetValueInternal(SaturatedInt(value));
	}

	// Expects a value that is already clamped. Value and layout are updated before the script
	// runs, so the script sees the new state, and setting the same value again from inside it ends
	// at the equality test in SetValueInternal rather than recursing.
	void CGUISlider::StoreAndAnnounce(int value)
	{
		m_nValue = value;
		UpdateRects();
		if (value != m_nLastReportedValue)
			OnChange(nullptr);
		m_nLastReportedValue = value;
	}

	void CGUISlider::SetValueInternal(int value)
	{
		value = Clamp(value);
		if (value == m_nValue)
			return;
		StoreAndAnnounce(value);
	}

	void CGUISlider::SetRange(int minimum, int maximum)
	{
		// The limits are stored first because Clamp reads them. Value 50 under a new range of 60
		// to 80 becomes 60 and is announced.
		m_nMin = minimum;
		m_nMax = maximum;
		const int value = Clamp(m_nValue);
		if (value == m_nValue)
			return;
		StoreAndAnnounce(value);
	}

	void CGUISlider::SetValue(int value)
	{
		value = Clamp(value);
		if (value == m_nValue)
			return;
		m_nValue = value;
		UpdateRects();
		// Recorded without calling OnChange, so StoreAndAnnounce later compares against this
		// value.
		m_nLastReportedValue = value;
	}

	bool CGUISlider::OnChange(const char*)
	{
		if (!HasEvent(EM_CTRL_CHANGE))
			return false;
		return ActivateScript("", EM_CTRL_CHANGE);
	}

	bool CGUISlider::ContainsPoint(const tagPOINT& p)
	{
		// The button is tested as well because it sticks out of a track that is narrower than it
		// is high.
		if (!m_objResource)
			return false;
		return PtInRect(m_objResource->GetDrawingRects(0), p) || PtInRect(m_objResource->GetDrawingRects(1), p);
	}

	// ---- messages ----

	bool CGUISlider::MsgProc(tagMSG* msg)
	{
		if (!m_bIsEnabled || !m_event)
			return false;
		// InterpretMessage fills m_event, which the code below reads. With a null msg the event
		// already held there is used.
		if (msg && !m_event->InterpretMessage(msg, 0))
			return false;
		const int e = static_cast<int>(m_event->m_nEvent);
		const tagPOINT pt{m_event->m_mousePos.x, m_event->m_mousePos.y};
		if (!m_bIsVisible || GetCandrag())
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
		const tagRECT track = m_objResource ? m_objResource->GetDrawingRects(0) : tagRECT{};
		const tagRECT button = m_objResource ? m_objResource->GetDrawingRects(1) : tagRECT{};
		const int buttonWidth = button.right - button.left;
		bool handled = false;

		// Needs m_bPressed from an earlier press. The drag does not set handled, so these events
		// still reach the base class at the end.
		if (m_bPressed && (maps(EM_MOUSE_MOVE) || maps(EM_CTRL_FRAMEMOVE)))
			SetValueInternal(ValueFromPos(track.left + pt.x + m_nDragOffset));

		if (maps(EM_SL_ACTIONBEGIN))
		{
			// The capture is requested before the hit test, for a press that misses too; the end
			// of the action releases it whether or not a drag was running.
			work.message = EM_CTRL_CAPTUREMOUSE;
			CGUIBase::MsgProc(&work);
			if (PtInRect(button, pt))
			{
				m_bPressed = true;
				// Keeps the grabbed spot under the mouse. With the centre at 100, width 20 and a
				// press at 105 the offset is -15, so an unmoved mouse yields 90, the present left
				// edge, and the value does not jump.
				m_nDragOffset = m_nButtonX - pt.x - buttonWidth / 2;
				OnMouseDown(e, pt.x, pt.y);
				handled = true;
			}
			else if (PtInRect(track, pt))
			{
				const int c1 = track.left + m_nButtonX;
				if (pt.x > c1)
					StepValue(CoarseStep());
				// Read again because StepValue may have moved the button. On the 200 by 20 track
				// at left 0, value 50 has its centre at 100; a click at 115 steps to 60 with the
				// centre at 118, which is past the click, so the step down below follows.
				const int c2 = track.left + m_nButtonX;
				if (pt.x < c2)
				{
					StepValue(-CoarseStep());
					OnMouseDown(e, pt.x, pt.y);
					handled = true;
				}
				else if (pt.x > c1)
				{
					OnMouseDown(e, pt.x, pt.y);
					handled = true;
				}
			}
		}
		else if (maps(EM_SL_ACTIONEND))
		{
			work.message = EM_CTRL_RELEASEMOUSE;
			CGUIBase::MsgProc(&work);
			if (m_bPressed)
			{
				m_bPressed = false;
				OnMouseUp(e, pt.x, pt.y);
				handled = true;
			}
		}

		// Needs a real message, since the 0x80 bit is read from its lParam. A key that passes
		// counts as handled even if no branch matches it.
		if (maps(EM_KEY) && msg && (msg->lParam & 0x80))
		{
			if (maps(EM_KEY_UP) || maps(EM_KEY_RIGHT))
				StepValue(1);
			else if (maps(EM_KEY_LEFT) || maps(EM_KEY_DOWN))
				StepValue(-1);
			else if (maps(EM_KEY_PAGE_DOWN))
				StepValue(-CoarseStep());
			else if (maps(EM_KEY_PAGE_UP))
				StepValue(CoarseStep());
			else if (maps(EM_KEY_HOME))
				SetValueInternal(m_nMin);
			else if (maps(EM_KEY_END))
				SetValueInternal(m_nMax);
			handled = true;
		}

		if (maps(EM_MOUSE_WHEEL))
		{
			// Integer division counts whole units of 120, and a positive delta lowers the value:
			// 120 takes 50 to 47, -240 takes it to 56. A smaller delta changes nothing but is
			// still handled.
			const int d = m_event->m_nLParam;
			const int64_t moved = static_cast<int64_t>(m_nValue) - static_cast<int64_t>(d / 120) * CGUIScrollBar::WheelScrollLines;
			const int value = Clamp(SaturatedInt(moved));
			if (value != m_nValue)
				StoreAndAnnounce(value);
			handled = true;
		}
		if (handled)
			return true;
		tagMSG generated = m_event->GenerateMessage();
		return CGUIBase::MsgProc(&generated);
	}

	// ---- drawing ----

	int CGUISlider::Render(GUIState* state, float)
	{
		if (!m_objResource)
			return 0;
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		if (!m_bIsVisible)
			return 0;
		// Disabled outranks pressed, and pressed outranks highlight.
		GUIResourceState look = GUIResourceState_Normal;
		if (!m_bIsEnabled)
			look = GUIResourceState_Disabled;
		else if (m_bPressed)
			look = GUIResourceState_Pressed;
		else if (m_bHighlight)
			look = GUIResourceState_Highlight;
		m_objResource->SetCurrentState(look);
		const tagRECT r0 = m_objResource->GetDrawingRects(0);
		// The bar is cut by half the track height at both ends, so it runs between the outermost
		// button centres: 10 to 190 on a 200 by 20 track.
		const int half = (r0.bottom - r0.top) / 2;
		const tagRECT bar{r0.left + half, r0.top, r0.right - half, r0.bottom};
		const int layerType = m_objResource->GetLayerType();
		if (layerType == 0)
			DrawElement(m_objResource->GetTextureElement(0), &bar, &bar, state);
		else if (layerType == 1)
		{
			// Read while the look state is still selected: the tiles come from the normal state
			// and borrow only this colour. Each tile gets its own colour back after drawing, or
			// the tint would stay in the resource.
			const GUITextureElement* first = m_objResource->GetTextureElement(0);
			const LinearColor colour = first ? first->color : LinearColor(1.f, 1.f, 1.f, 1.f);
			m_objResource->SetCurrentState(GUIResourceState_Normal);
			for (int i = 2; i <= 10; ++i)
			{
				GUITextureElement* tile = m_objResource->GetTextureElement(i);
				if (!tile)
					continue;
				const LinearColor own = tile->color;
				tile->color = colour;
				const tagRECT r = m_objResource->GetDrawingRects(i);
				DrawElement(tile, &r, &bar, state);
				tile->color = own;
			}
			// The button below is element 1 of the look state, so that state must be selected
			// again.
			m_objResource->SetCurrentState(look);
		}
		const tagRECT r1 = m_objResource->GetDrawingRects(1);
		DrawElement(m_objResource->GetTextureElement(1), &r1, nullptr, state);
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		return 0;
	}
}
