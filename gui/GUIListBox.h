#pragma once

#include "gui/GUIContainer.h"
#include "math/Color.h"

#include <list>
#include <map>
#include <string>

namespace KelmEngine
{
	/** One row of a list box: its text and its selected flag (multi-select mode). */
	struct GUIListItem
	{
		std::u16string text;
		bool selected = false;
	};

	/** A bordered box showing a vertical list of text rows with a vertical scroll bar when the
	 * rows do not fit. One item is current; in multi-select mode any number carry a selected
	 * flag, set by clicks and keys with shift and control and by dragging across the rows.
	 * Main thread only. */
	class CGUIListBox : public CGUIContainer
	{
	public:
		CGUIListBox();
		~CGUIListBox() override;

		void Clone(IObject* target) const override;
		IObject* Clone() const override;
		CGUIType* GetGUIType() const override;
		int GetTextA(std::string& out) override;
		std::u16string GetText() override;
		bool MsgProc(tagMSG* msg) override;
		void UpdateRects() override;
		int Render(GUIState* state, float dt) override;
		void UpdateScroll(int dx, int dy) override;
		void InitObject(const char* name, const char* alignment, int left, int top, int width, int height) override;

		/** Builds the prototype "default_CGUIListBox". */
		static void StaticInit();

		void AddItem(const GUIListItem& item);
		void AddTextItemA(const char* text);
		/** Places a copy before the item at position (at the end for position = count). */
		void InsertItem(int position, const GUIListItem* item);
		void DeleteItem(int index);
		void RemoveAll();
		GUIListItem* GetItem(int index);
		bool GetSelected(int index);
		/** The item's text; null outside the items. */
		const char16_t* GetText(int index);
		/** The item's text as UTF-8 and its length in bytes; 0 for no item. */
		int GetTextA(int index, std::string& out);
		/** Makes index (clamped) current and applies the modifier keys held now; fires nothing. */
		void SelectItem(int index);
		void SetItemHeight(int height);
		void SetWordBreak(bool wordBreak);
		int GetItemCount() const { return static_cast<int>(m_items.size()); }
		/** The row index under y (p + offset from the text area's top / item height); -1 for a zero height. */
		int RowAt(int y);
		/** Whether y falls on a shown row (index at or after the first shown, below the count and the page). */
		bool HitRow(const tagPOINT& pt, int* index);

		bool m_bMultiSelect = false;
		int m_nSelected = -1;
		int m_nItemHeight = 0;
		std::list<GUIListItem> m_items;
		std::map<int, GUIListItem*> m_itemIndex;
		bool m_bDragSelecting = false;
		bool m_bWordBreak = false;
		Color m_SelectionColor{0xff28325cu};
		int m_nSelectionAnchor = 0;

	private:
		void RebuildIndex();
		/** Scroll range (0, count), needs-layout and dirty after the items changed. */
		void ItemsChanged();
		/** The four modifier rules on the selected flags for index (the anchor given). */
		void ApplySelectionRules(int index, bool shift, bool control);
		/** Items strictly between a and b and item b take item a's flag. */
		void CopyAnchorFlag(int anchor, int to);
		void ShowBar(tagMSG& work, int event);
		int FirstShown() const;
		int PageSize() const;
	};
}
