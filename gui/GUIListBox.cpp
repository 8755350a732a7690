#include "gui/GUIListBox.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "app/EventIds.h"
#include "assets/SpriteFontEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/ObjectManager.h"
#include "core/Type.h"
#include "gui/GUIRoot.h"
#include "gui/GUIScrollBar.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"
#include "painter/Painter.h"
#include "util/StringHelper.h"

#include <algorithm>

namespace KelmEngine
{
	namespace
	{
		bool ListKeyHeld(int key) { return (CGUIEvent::KeyStates[key] & 0x80) != 0; }
		bool ListShiftHeld() { return ListKeyHeld(EM_KEY_SHIFT) || ListKeyHeld(EM_KEY_LSHIFT) || ListKeyHeld(EM_KEY_RSHIFT); }
		bool ListControlHeld() { return ListKeyHeld(EM_KEY_CONTROL) || ListKeyHeld(EM_KEY_LCONTROL) || ListKeyHeld(EM_KEY_RCONTROL); }
		constexpr uint32_t ListVerticalScrollBit = 2;
		constexpr uint32_t ListHorizontalScrollBit = 1;
	}

	CGUIListBox::CGUIListBox()
	{
		m_nBorder = 2;
		m_nMargin = 6;
		m_bFastRender = true;
		m_bScrollable = true;
		m_bCanHasFocus = true;
		m_bNeedUpdate = true;
	}

	CGUIListBox::~CGUIListBox() { RemoveAll(); }

	CGUIType* CGUIListBox::GetGUIType() const
	{
		static CGUIType* type = static_cast<CGUIType*>(IType::GetType(CGUIListBoxType::TypeName));
		return type;
	}

	void CGUIListBox::Clone(IObject* target) const
	{
		CGUIListBox* t = dynamic_cast<CGUIListBox*>(target);
		if (!t)
			return;
		CGUIContainer::Clone(target);
		t->m_bMultiSelect = m_bMultiSelect;
		t->m_nSelected = m_nSelected;
		t->m_nItemHeight = m_nItemHeight;
		t->m_bDragSelecting = m_bDragSelecting;
		t->m_bWordBreak = m_bWordBreak;
		t->m_SelectionColor = m_SelectionColor;
		t->m_nSelectionAnchor = m_nSelectionAnchor;
		t->m_items = m_items;
		t->RebuildIndex();
	}

	IObject* CGUIListBox::Clone() const
	{
		CGUIListBox* copy = new CGUIListBox();
		Clone(copy);
		return copy;
	}

	void CGUIListBox::StaticInit()
	{
		CObjectManager& objects = CObjectManager::GetSingleton();
		if (!objects.IsExist("default_CGUIContainer"))
			CGUIContainer::StaticInit();
		CGUIListBox* box = new CGUIListBox();
		objects.CloneObject("default_CGUIContainer", box);
		box->m_bMultiSelect = false;
		box->m_nSelected = -1;
		box->m_nItemHeight = 0;
		box->m_SelectionColor = Color(0xff28325cu);
		box->m_nSelectionAnchor = 0;
		box->m_nBorder = 2;
		box->m_nMargin = 6;
		box->m_bCanHasFocus = true;
		box->m_bNeedUpdate = true;
		box->m_bDragSelecting = false;
		box->m_bWordBreak = false;
		box->m_bFastRender = true;
		box->m_bScrollable = true;

		CEventBinding* binding = box->m_event->GetWritableEventBinding();
		binding->EnableKeyboard();
		binding->EnableMouse();
		for (int key : {EM_KEY_HOME, EM_KEY_END, EM_KEY_PAGE_DOWN, EM_KEY_PAGE_UP, EM_KEY_LEFT, EM_KEY_RIGHT, EM_KEY_DOWN, EM_KEY_UP, EM_KEY_RETURN})
			binding->MapEvent(key, EM_CTRL_HOLDKEY);
		binding->EnableEvent(EM_MOUSE_DBCLICK);
		binding->EnableEvent(EM_MOUSE_CLICK);
		ReadPrototypeConfig(box, binding, "GUI_listbox_control_");
		if (KelmInfoCenter::IConfigManager* config = KelmInfoCenter::IConfigManager::GetInstance())
		{
			int value = 0;
			auto read = [&](const char* key) { return config->GetIntValue(key, &value, 0) == KelmInfoCenter::CONFIG_OK; };
			if (read("GUI_listbox_control_multiselect"))
				box->m_bMultiSelect = value != 0;
			if (read("GUI_listbox_control_fastrender"))
				box->m_bFastRender = value != 0;
			if (read("GUI_listbox_control_wordbreak"))
				box->m_bWordBreak = value != 0;
			if (read("GUI_listbox_control_margin"))
				box->m_nMargin = value;
			if (read("GUI_listbox_control_borderwidth"))
				box->m_nBorder = value;
			if (read("GUI_listbox_control_itemheight"))
				box->m_nItemHeight = value;
			if (read("GUI_listbox_control_scrollbarwidth"))
				box->m_nSBWidth = value;
			if (read("GUI_listbox_control_scrollable"))
				box->m_bScrollable = value != 0;
		}

		CGUIResource* resource = box->m_objResource;
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		resource->SetCurrentState(GUIResourceState_Normal);
		resource->SetLayerType(0);
		resource->Clear();
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		SpriteFontEntity* sys = assets ? assets->GetFont("sys") : nullptr;
		GUIFontElement font;
		font.SetElement(sys, 0xff101010, 0);
		resource->AddElement(&font, "text");
		font.SetElement(sys, 0xffffffff, 0);
		resource->AddElement(&font, "selected_text");
		font.Cleanup();

		const struct { const char* name; const char* key; tagRECT fallback; } skins[] = {
			{"background", "GUI_listbox_control_background", tagRECT{13, 123, 241, 160}},
			{"selection", "GUI_listbox_control_selection", tagRECT{17, 269, 241, 287}},
		};
		for (const auto& skin : skins)
		{
			tagRECT rect{0, 0, 0, 0};
			bool hasRect = false;
			TextureEntity* texture = LoadSkinTexture(skin.key, skin.fallback, &rect, &hasRect);
			GUITextureElement element;
			element.SetElement(texture, hasRect ? &rect : nullptr, 0xffffffff);
			for (GUIResourceState state : {GUIResourceState_Normal, GUIResourceState_Pressed, GUIResourceState_Highlight, GUIResourceState_Disabled})
			{
				resource->SetCurrentState(state);
				resource->AddElement(&element, skin.name);
			}
			element.Cleanup();
		}
		resource->SetCurrentState(GUIResourceState_Normal);
		objects.SetObject("default_CGUIListBox", box);
		delete box;
	}

	void CGUIListBox::InitObject(const char* name, const char* alignment, int left, int top, int width, int height)
	{
		CopyPrototype("default_CGUIListBox", &CGUIListBox::StaticInit);
		CGUIBase::InitObject(name, alignment, left, top, width, height);
		if (!m_vscrollbar)
			m_vscrollbar = new CGUIScrollBar();
		const tagRECT r0 = m_objResource ? m_objResource->GetDrawingRects(0) : tagRECT{};
		const std::string base = name ? name : "";
		m_vscrollbar->InitObject((base + ".vscrollbar").c_str(), "_rt", -(m_nSBWidth + m_nBorder), m_nBorder, m_nSBWidth, r0.bottom - r0.top);
		AdoptScrollBar(m_vscrollbar);
		m_vscrollbar->UpdateRects();
	}

	// ---- items ----

	void CGUIListBox::RebuildIndex()
	{
		m_itemIndex.clear();
		int i = 0;
		for (GUIListItem& item : m_items)
			m_itemIndex[i++] = &item;
	}

	void CGUIListBox::ItemsChanged()
	{
		m_bNeedUpdate = true;
		if (m_vscrollbar)
			m_vscrollbar->SetTrackRange(0, GetItemCount());
		SetDirty(true);
	}

	void CGUIListBox::AddItem(const GUIListItem& item)
	{
		m_items.push_back(item);
		m_itemIndex[GetItemCount() - 1] = &m_items.back();
		ItemsChanged();
	}

	void CGUIListBox::AddTextItemA(const char* text)
	{
		if (!text)
			return;
		GUIListItem item;
		StringHelper::UTF8ToUTF16_Safe(text, item.text);
		AddItem(item);
	}

	void CGUIListBox::InsertItem(int position, const GUIListItem* item)
	{
		if (!item || position < 0 || position > GetItemCount())
			return;
		auto at = m_items.begin();
		std::advance(at, position);
		m_items.insert(at, *item);
		RebuildIndex();
		ItemsChanged();
	}

	void CGUIListBox::DeleteItem(int index)
	{
		if (index < 0 || index >= GetItemCount())
			return;
		if (index == m_nSelected)
			m_nSelected = -1;
		auto at = m_items.begin();
		std::advance(at, index);
		m_items.erase(at);
		RebuildIndex();
		if (m_nSelected >= GetItemCount())
			m_nSelected = GetItemCount() - 1;
		ItemsChanged();
	}

	void CGUIListBox::RemoveAll()
	{
		m_items.clear();
		m_itemIndex.clear();
		if (m_vscrollbar)
			m_vscrollbar->SetTrackRange(0, 1);
		m_nSelected = -1;
		m_nSelectionAnchor = -1;
		m_bNeedUpdate = true;
		SetDirty(true);
	}

	GUIListItem* CGUIListBox::GetItem(int index)
	{
		auto it = m_itemIndex.find(index);
		return it == m_itemIndex.end() ? nullptr : it->second;
	}

	bool CGUIListBox::GetSelected(int index)
	{
		const GUIListItem* item = GetItem(index);
		return item && item->selected;
	}

	const char16_t* CGUIListBox::GetText(int index)
	{
		const GUIListItem* item = GetItem(index);
		return item ? item->text.c_str() : nullptr;
	}

	std::u16string CGUIListBox::GetText()
	{
		const char16_t* text = GetText(m_nSelected);
		return text ? std::u16string(text) : std::u16string();
	}

	int CGUIListBox::GetTextA(int index, std::string& out)
	{
		out.clear();
		const GUIListItem* item = GetItem(index);
		if (!item || !StringHelper::UTF16ToUTF8(item->text, out))
		{
			out.clear();
			return 0;
		}
		return static_cast<int>(out.size());
	}

	int CGUIListBox::GetTextA(std::string& out) { return GetTextA(m_nSelected, out); }

	void CGUIListBox::SetItemHeight(int height)
	{
		m_nItemHeight = height;
		m_bNeedUpdate = true;
		SetDirty(true);
	}

	void CGUIListBox::SetWordBreak(bool wordBreak)
	{
		if (wordBreak == m_bWordBreak)
			return;
		m_bWordBreak = wordBreak;
		if (!m_objResource)
			return;
		const uint32_t format = wordBreak ? 4u + 16u : 0u;
		const std::pair<int, uint32_t> elements[] = {{0, 0xff101010u}, {1, 0xffffffffu}};
		for (const auto& [index, colour] : elements)
		{
			if (GUIFontElement* font = m_objResource->GetFontElement(index))
			{
				font->color = LinearColor(colour);
				font->format = format;
			}
		}
	}

	void CGUIListBox::UpdateScroll(int dx, int dy)
	{
		if (dx == 0 && dy == 0)
			return;
		m_bNeedUpdate = true;
		SetDirty(true);
	}

	// ---- selection ----

	void CGUIListBox::CopyAnchorFlag(int anchor, int to)
	{
		const GUIListItem* from = GetItem(anchor);
		if (!from)
			return;
		const bool flag = from->selected;
		const int lo = std::min(anchor, to), hi = std::max(anchor, to);
		for (int i = lo + 1; i < hi; ++i)
			if (GUIListItem* item = GetItem(i))
				item->selected = flag;
		if (GUIListItem* item = GetItem(to))
			item->selected = flag;
	}

	void CGUIListBox::ApplySelectionRules(int index, bool shift, bool control)
	{
		// an anchor that names no item (after RemoveAll or deletions) starts at the index
		if (!GetItem(m_nSelectionAnchor))
			m_nSelectionAnchor = index;
		const int anchor = m_nSelectionAnchor;
		const int lo = std::min(anchor, index), hi = std::max(anchor, index);
		if (control && !shift)
		{
			if (GUIListItem* item = GetItem(index))
				item->selected = !item->selected;
			m_nSelectionAnchor = index;
		}
		else if (shift && !control)
		{
			int i = 0;
			for (GUIListItem& item : m_items)
			{
				item.selected = i >= lo && i <= hi;
				++i;
			}
		}
		else if (shift && control)
		{
			CopyAnchorFlag(anchor, index);
			m_nSelected = anchor;
		}
		else
		{
			for (GUIListItem& item : m_items)
				item.selected = false;
			if (GUIListItem* item = GetItem(index))
				item->selected = true;
			m_nSelectionAnchor = index;
		}
	}

	void CGUIListBox::SelectItem(int index)
	{
		if (m_items.empty())
			return;
		index = std::clamp(index, 0, GetItemCount() - 1);
		m_nSelected = index;
		if (!m_bMultiSelect)
			m_nSelectionAnchor = index;
		else
			ApplySelectionRules(index, ListShiftHeld(), ListControlHeld());
		if (m_vscrollbar)
			m_vscrollbar->ShowItem(m_nSelected);
	}

	// ---- layout ----

	int CGUIListBox::FirstShown() const { return m_vscrollbar ? m_vscrollbar->m_nPosition : 0; }
	int CGUIListBox::PageSize() const { return m_vscrollbar ? m_vscrollbar->m_nPageSize : 0; }

	void CGUIListBox::UpdateRects()
	{
		CGUIPosition abs;
		GetAbsolutePosition(&abs, &GetPositionRead());
		if (GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject)
			SetDepth(abs.GetDepth());
		if (!m_objResource)
			return;
		const tagRECT R = abs.rect;
		if (m_objResource->GetLayerType() == 1)
			SetNineTileRects(m_objResource, R, R, m_objResource->GetTextureElement(3), m_objResource->GetTextureElement(10), 4);
		const int clientHeight = (R.bottom - R.top) - 2 * m_nBorder;
		// a font element without a font counts as none; a height still below 1 becomes 16
		const GUIFontElement* font = m_objResource->GetFontElement(0);
		if (font && font->font)
		{
			if (m_nItemHeight < font->font->GetFontSize())
				m_nItemHeight = font->font->GetFontSize() + 4;
		}
		if (m_nItemHeight < 1)
			m_nItemHeight = 16;
		if (static_cast<long long>(m_nItemHeight) * GetItemCount() > clientHeight)
			m_nScrollType |= ListVerticalScrollBit;
		else
			m_nScrollType &= ~ListVerticalScrollBit;
		tagRECT r1 = R;
		InflateRect(&r1, -m_nBorder, -m_nBorder);
		tagRECT r0 = r1;
		if (m_bScrollable && (m_nScrollType & ListVerticalScrollBit))
			r0.right -= m_nSBWidth;
		if (m_bScrollable && (m_nScrollType & ListHorizontalScrollBit))
			r0.bottom -= m_nSBWidth;
		m_objResource->SetDrawingRects(&r0, 0);
		m_objResource->SetDrawingRects(&r1, 1);
		m_objResource->SetDrawingRects(&R, 2);
		if (m_vscrollbar)
		{
			m_vscrollbar->SetSize(m_nSBWidth, r0.bottom - r0.top);
			m_vscrollbar->m_nPageSize = clientHeight / m_nItemHeight;
			m_vscrollbar->Cap();
			m_vscrollbar->UpdateThumbRect();
			m_vscrollbar->UpdateRects();
		}
		tagRECT r3 = r0;
		r3.left += m_nMargin;
		r3.right -= m_nMargin;
		m_objResource->SetDrawingRects(&r3, 3);
		m_bNeedUpdate = false;
	}

	int CGUIListBox::RowAt(int y)
	{
		if (!m_objResource || m_nItemHeight == 0)
			return -1;
		const tagRECT r3 = m_objResource->GetDrawingRects(3);
		return FirstShown() + (y - r3.top) / m_nItemHeight;
	}

	bool CGUIListBox::HitRow(const tagPOINT& pt, int* index)
	{
		if (!m_objResource || !PtInRect(m_objResource->GetDrawingRects(3), pt))
			return false;
		const int i = RowAt(pt.y);
		const int p = FirstShown();
		if (i < p || i >= GetItemCount() || i >= p + PageSize())
			return false;
		*index = i;
		return true;
	}

	// ---- messages ----

	void CGUIListBox::ShowBar(tagMSG& work, int event)
	{
		work.message = static_cast<uint32_t>(event);
		CGUIBase::MsgProc(&work);
	}

	bool CGUIListBox::MsgProc(tagMSG* msg)
	{
		if (!m_bIsEnabled || !m_event)
			return false;
		if (msg && !m_event->InterpretMessage(msg, 0))
			return false;
		const int e = static_cast<int>(m_event->m_nEvent);
		const tagPOINT pt{m_event->m_mousePos.x, m_event->m_mousePos.y};
		if (!m_bIsVisible || GetCandrag())
		{
			tagMSG generated = m_event->GenerateMessage();
			return CGUIContainer::MsgProc(&generated);
		}
		if (e == 0)
			return false;
		auto maps = [&](int target) { return m_event->IsMapTo(e, target); };
		tagMSG work{};
		tagPOINT point = pt;
		CEventBinding::InitMsg(&work, msg ? msg->time : m_event->m_nTime, msg ? msg->message : static_cast<unsigned>(e), point);
		const int32_t lParam = msg ? msg->lParam : 0;
		const int p = FirstShown();
		const int page = PageSize();
		const int count = GetItemCount();
		const bool barShown = m_bScrollable && (m_nScrollType & ListVerticalScrollBit) && m_vscrollbar;
		bool handled = false;

		if (barShown && msg)
		{
			CGUIPosition barPos;
			m_vscrollbar->GetAbsolutePosition(&barPos, &m_vscrollbar->GetPositionRead());
			const tagRECT& b = barPos.rect;
			const bool onBar = pt.x >= b.left && pt.x <= b.right && pt.y >= b.top && pt.y <= b.bottom;
			const int life = m_vscrollbar->GetLifeTime();
			if (onBar && !maps(EM_MOUSE_DRAGEND) && !maps(EM_MOUSE_DRAGOVER) && (life == -1 || (life >= 2 && m_vscrollbar->GetVisible())) &&
				m_vscrollbar->MsgProc(msg))
			{
				m_event->m_nMouseState = 0;
				return true;
			}
		}
		if (maps(EM_MOUSE_WHEEL))
		{
			if (barShown && msg)
				m_vscrollbar->MsgProc(msg);
			handled = true;
		}
		if (m_bDragSelecting && (maps(EM_MOUSE_MOVE) || maps(EM_CTRL_FRAMEMOVE)) && !ListShiftHeld() && !ListControlHeld() && m_vscrollbar)
		{
			const int i = RowAt(pt.y);
			if (i < p)
			{
				m_vscrollbar->Scroll(-1);
				m_nSelected = m_vscrollbar->m_nPosition;
			}
			else if (i < count && i < p + page)
				m_nSelected = i;
			else if (i >= p + page)
			{
				m_vscrollbar->Scroll(1);
				m_nSelected = std::min(count, page + m_vscrollbar->m_nPosition) - 1;
			}
		}
		int row = -1;
		if (maps(EM_CTRL_CHANGE))
		{
			ShowBar(work, EM_CTRL_RELEASEMOUSE);
			m_bDragSelecting = false;
			handled = true;
			if (maps(EM_MOUSE) && count > 0 && HitRow(pt, &row))
			{
				const bool selected = m_bMultiSelect ? GetSelected(row) : row == m_nSelected;
				if (selected)
					OnDoubleClick(e, pt.x, pt.y);
				else
				{
					work.message = EM_CTRL_SELECT;
					work.lParam = row;
					CGUIBase::MsgProc(&work);
				}
			}
			else if (maps(EM_KEY))
			{
				const bool any = m_bMultiSelect ? std::any_of(m_items.begin(), m_items.end(), [](const GUIListItem& i) { return i.selected; })
												: m_nSelected != -1;
				if (any)
					OnDoubleClick(e, pt.x, pt.y);
			}
		}
		else if (maps(EM_CTRL_SELECT))
		{
			SelectItem(lParam);
			OnSelect();
			handled = true;
		}
		if (maps(EM_LB_ACTIONBEGIN) && count > 0 && m_objResource && PtInRect(m_objResource->GetDrawingRects(3), pt))
		{
			if (HitRow(pt, &row))
			{
				ShowBar(work, EM_CTRL_CAPTUREMOUSE);
				m_bDragSelecting = true;
				m_nSelected = row;
				const bool shift = ListShiftHeld();
				if (!shift)
					m_nSelectionAnchor = row;
				if (m_bMultiSelect)
					ApplySelectionRules(row, shift, ListControlHeld());
			}
			handled = true;
		}
		else if (m_bDragSelecting && maps(EM_LB_ACTIONEND))
		{
			m_bDragSelecting = false;
			if (m_nSelected != -1)
			{
				if (!GetItem(m_nSelectionAnchor))
					m_nSelectionAnchor = m_nSelected;
				CopyAnchorFlag(m_nSelectionAnchor, m_nSelected);
				OnSelect();
			}
			ShowBar(work, EM_CTRL_RELEASEMOUSE);
			handled = true;
		}
		if (maps(EM_KEY) && (lParam & 0x80))
		{
			int target = 0;
			bool navigation = true;
			if (maps(EM_KEY_UP))
				target = m_nSelected - 1;
			else if (maps(EM_KEY_DOWN))
				target = m_nSelected + 1;
			else if (maps(EM_KEY_PAGE_DOWN))
				target = m_nSelected + page - 1;
			else if (maps(EM_KEY_PAGE_UP))
				target = m_nSelected - page + 1;
			else if (maps(EM_KEY_HOME))
				target = 0;
			else if (maps(EM_KEY_END))
				target = count - 1;
			else
				navigation = false;
			if (navigation)
			{
				SelectItem(target);
				OnSelect();
				return true;
			}
		}
		if (handled)
			return true;
		tagMSG generated = m_event->GenerateMessage();
		return CGUIContainer::MsgProc(&generated);
	}

	// ---- drawing ----

	int CGUIListBox::Render(GUIState* state, float)
	{
		SetDirty(false);
		if (!m_objResource)
			return 0;
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		const tagRECT r0 = m_objResource->GetDrawingRects(0);
		const tagRECT r2 = m_objResource->GetDrawingRects(2);
		const tagRECT r3 = m_objResource->GetDrawingRects(3);
		const int layerType = m_objResource->GetLayerType();
		if (layerType == 0)
			DrawElement(m_objResource->GetTextureElement(0), &r2, &r2, state);
		else if (layerType == 1)
		{
			for (int i = 0; i < 9; ++i)
			{
				const tagRECT r = m_objResource->GetDrawingRects(4 + i);
				DrawElement(m_objResource->GetTextureElement(2 + i), &r, &r2, state);
			}
		}
		CPainter* painter = GetPainter(state);
		const float depth = GetPositionRead().GetDepth();
		GUITextureElement* selection = m_objResource->GetTextureElement("selection");
		GUIFontElement* normalFont = m_objResource->GetFontElement(0);
		GUIFontElement* selectedFont = m_objResource->GetFontElement(1);
		const int p = FirstShown();
		const GUIListItem* anchor = GetItem(m_nSelectionAnchor);
		const int lo = std::min(m_nSelectionAnchor, m_nSelected), hi = std::max(m_nSelectionAnchor, m_nSelected);
		tagRECT row{r3.left, r3.top, r3.right, r3.top + m_nItemHeight};
		int index = 0;
		for (GUIListItem& item : m_items)
		{
			if (index < p)
			{
				++index;
				continue;
			}
			if (row.bottom > r3.bottom || m_nItemHeight < 1)
				break;
			bool selected;
			if (!m_bMultiSelect)
				selected = index == m_nSelected;
			else if (m_bDragSelecting && anchor && index >= lo && index <= hi)
				selected = anchor->selected;
			else
				selected = item.selected;
			if (selected && painter)
			{
				tagRECT bar{r0.left, row.top, r0.right, row.bottom};
				if (selection)
					painter->DrawSprite(selection, &bar, depth);
				else
					painter->DrawRect(&bar, m_SelectionColor, depth);
			}
			if (painter)
				painter->DrawText(item.text.c_str(), selected ? selectedFont : normalFont, &row, depth, false, -1);
			row.top += m_nItemHeight;
			row.bottom += m_nItemHeight;
			++index;
		}
		if (m_bScrollable && (m_nScrollType & ListVerticalScrollBit) && m_vscrollbar)
			m_vscrollbar->Render(state, 0.f);
		return 0;
	}
}
