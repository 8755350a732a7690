/*
 * Keeps the current selection as numbered groups whose items are either scene objects or GUI
 * controls. Adding an item creates its group on demand, appends the item, trims the group to its
 * item limit from the front and then marks the item as selected; removing or clearing takes items
 * off the lists and undoes that mark. PostSelectionChanged announces such changes through the
 * events center. Slots in m_groups may be null, so code that walks them tests each one.
 */
#include "scene/graph/SelectionManager.h"

#include "app/Event.h"
#include "app/EventsCenter.h"
#include "scene/graph/ObjectEvents.h"
#include "scene/object/BaseObject.h"
#include "util/Logger.h"

#include <algorithm>

namespace KelmEngine
{
	CBaseObject* SelectedItem::GetSceneObject() const
	{
		// The cast is unchecked, so the type tag must agree with what m_object holds; AddObject
		// sets the two together.
		return m_nType == SceneObject ? static_cast<CBaseObject*>(m_object.get()) : nullptr;
	}

	IAttributeFields* CSelectionGroup::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex != 0 || nRowIndex < 0 || nRowIndex >= (int)m_items.size())
			return nullptr;
		// An object without attribute fields gives null here, just as an index out of range does.
		return dynamic_cast<IAttributeFields*>(m_items[nRowIndex].m_object.get());
	}

	CSelectionManager::~CSelectionManager()
	{
		for (const ref_ptr<CSelectionGroup>& group : m_groups)
		{
			if (group)
			{
				for (const SelectedItem& item : group->m_items)
					DeselectItem(item);
			}
		}
	}

	CSelectionManager* CSelectionManager::GetSingleton()
	{
		// Built on the first call and destroyed at program exit, when the destructor deselects
		// whatever is still listed.
		static CSelectionManager s_manager;
		return &s_manager;
	}

	IAttributeFields* CSelectionManager::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		return nColumnIndex == 0 ? GetGroup(nRowIndex) : nullptr;
	}

	void CSelectionManager::OnRefDeleted(IRefObject* pOther)
	{
		if (DeleteReference(pOther))
			RemoveObject(dynamic_cast<CBaseObject*>(pOther));
	}

	void CSelectionManager::PostSelectionChanged()
	{
		if (CEventsCenter* pCenter = CEventsCenter::GetInstance())
			pCenter->PostEvent(PredefinedEvents::SelectionChanged, true);
	}

	void CSelectionManager::DeselectItem(const SelectedItem& item)
	{
		// An item with neither a scene object nor a control is left alone. Style 0 takes back the
		// highlight style 1 that AddObject gave the control.
		if (CBaseObject* pObject = item.GetSceneObject())
			pObject->OnDeSelect();
		else if (ISelectableControl* pControl = item.GetControl())
			pControl->SetHighlightStyle(0);
	}

	CSelectionGroup* CSelectionManager::GetGroup(int nIndex) const
	{
		return nIndex >= 0 && nIndex < (int)m_groups.size() ? m_groups[nIndex].get() : nullptr;
	}

	// Returns the group, creating it if its slot is empty; null for an index below 0 or from
	// MaxGroups up. Growing fills only the requested slot: with 2 groups present, index 6 resizes
	// the list to 7 and leaves slots 2 to 5 null.
	CSelectionGroup* CSelectionManager::CreateGroup(int nIndex)
	{
		if (nIndex < 0)
			return nullptr;
		if (nIndex >= MaxGroups)
		{
			CLogger::GetSingleton().WriteFormated("error: group ID can not exceed %d\r\n", MaxGroups);
			return nullptr;
		}
		if (nIndex >= (int)m_groups.size())
			m_groups.resize(nIndex + 1);
		if (!m_groups[nIndex])
			m_groups[nIndex] = new CSelectionGroup();
		return m_groups[nIndex].get();
	}

	// A negative group means deselect. An object already listed in the group is not added twice,
	// but OnSelect still runs for it.
	void CSelectionManager::AddObject(CBaseObject* pObject, int nGroup)
	{
		if (pObject == nullptr)
			return;
		if (nGroup < 0)
		{
			RemoveObject(pObject);
			return;
		}
		if (pObject->GetSelectGroupIndex() >= 0)
		{
			CSelectionGroup* pOld = CreateGroup(pObject->GetSelectGroupIndex());
			// RemoveObject takes the object out of every group, not just the exclusive one. Adding
			// it again to the same exclusive group therefore moves it to the end of the list.
			if (pOld != nullptr && pOld->m_bExclusive)
				RemoveObject(pObject);
		}
		CSelectionGroup* pGroup = CreateGroup(nGroup);
		if (pGroup != nullptr)
		{
			const bool bListed = std::any_of(pGroup->m_items.begin(), pGroup->m_items.end(),
				[pObject](const SelectedItem& item) { return item.m_object.get() == pObject; });
			if (!bListed)
			{
				SelectedItem item;
				item.m_object = pObject;
				item.m_nType = SelectedItem::SceneObject;
				pGroup->m_items.push_back(item);
				UpdateGroup(nGroup);
			}
			pObject->OnSelect(nGroup);
		}
		PostSelectionChanged();
	}

	void CSelectionManager::AddObject(ISelectableControl* pControl, int nGroup)
	{
		if (nGroup < 0)
		{
			RemoveObject(pControl);
			return;
		}
		if (CSelectionGroup* pGroup = CreateGroup(nGroup))
		{
			SelectedItem item;
			if (pControl != nullptr)
			{
				// EraseEntries finds a control's entry by this object, not by the control pointer.
				item.m_object = pControl->GetSelectableObject();
				item.m_pControl = pControl;
			}
			item.m_nType = SelectedItem::GUIControl;
			pGroup->m_items.push_back(item);
			UpdateGroup(nGroup);
			if (pControl != nullptr)
				pControl->SetHighlightStyle(1);
		}
		PostSelectionChanged();
	}

	void CSelectionManager::EraseEntries(const IObject* pObject)
	{
		for (const ref_ptr<CSelectionGroup>& group : m_groups)
		{
			if (!group)
				continue;
			auto& items = group->m_items;
			// The remaining items keep their order, which UpdateGroup relies on to drop the oldest
			// first.
			items.erase(std::remove_if(items.begin(), items.end(), [pObject](const SelectedItem& item) { return item.m_object.get() == pObject; }), items.end());
		}
	}

	void CSelectionManager::RemoveObject(CBaseObject* pObject)
	{
		if (pObject == nullptr)
			return;
		// The entries go first, so the object is in no group while OnDeSelect runs.
		EraseEntries(pObject);
		pObject->OnDeSelect();
		PostSelectionChanged();
	}

	void CSelectionManager::RemoveObject(ISelectableControl* pControl)
	{
		if (pControl == nullptr)
			return;
		EraseEntries(pControl->GetSelectableObject());
		pControl->SetHighlightStyle(0);
		PostSelectionChanged();
	}

	int CSelectionManager::GetObjectCount(CBaseObject* pObject) const
	{
		if (pObject == nullptr)
			return 0;
		int n = 0;
		for (const ref_ptr<CSelectionGroup>& group : m_groups)
		{
			if (group)
				n += (int)std::count_if(group->m_items.begin(), group->m_items.end(), [pObject](const SelectedItem& item) { return item.m_object.get() == pObject; });
		}
		return n;
	}

	bool CSelectionManager::GetObject(int nGroup, int nIndex, SelectedItem* pOut) const
	{
		CSelectionGroup* pGroup = GetGroup(nGroup);
		// On false, pOut is left unwritten.
		if (pOut == nullptr || pGroup == nullptr || nIndex < 0 || nIndex >= (int)pGroup->m_items.size())
			return false;
		*pOut = pGroup->m_items[nIndex];
		return true;
	}

	int CSelectionManager::GetItemNumInGroup(int nGroup) const
	{
		CSelectionGroup* pGroup = GetGroup(nGroup);
		return pGroup != nullptr ? (int)pGroup->m_items.size() : 0;
	}

	void CSelectionManager::SelectGroup(int nGroup, bool bSelected)
	{
		if (CSelectionGroup* pGroup = GetGroup(nGroup))
			pGroup->m_bSelected = bSelected;
	}

	// -1 empties every group but keeps the group objects. A single group from index 4 up is also
	// released, so its item limit and flags go with it; groups 0 to 3 keep theirs.
	void CSelectionManager::ClearGroup(int nGroup)
	{
		if (nGroup == -1)
		{
			for (const ref_ptr<CSelectionGroup>& group : m_groups)
			{
				if (!group)
					continue;
				std::vector<SelectedItem> items;
				// The items move to a local list, so the loop below stays valid even if a deselect
				// call changes the group.
				items.swap(group->m_items);
				for (const SelectedItem& item : items)
					DeselectItem(item);
			}
		}
		else if (CSelectionGroup* pGroup = GetGroup(nGroup))
		{
			ref_ptr<CSelectionGroup> keep(pGroup);
			std::vector<SelectedItem> items;
			items.swap(pGroup->m_items);
			if (nGroup >= 4)
				m_groups[nGroup].reset();
			for (const SelectedItem& item : items)
				DeselectItem(item);
		}
		PostSelectionChanged();
	}

	void CSelectionManager::SetMaxItemNumberInGroup(int nGroup, int nCount)
	{
		const int nMax = std::max(nCount, 0);
		CSelectionGroup* pGroup = GetGroup(nGroup);
		if (pGroup == nullptr)
		{
			// A missing group already reports a limit of 1, so only a limit of 2 or more is worth
			// creating one for.
			if (nMax < 2)
				return;
			pGroup = CreateGroup(nGroup);
			if (pGroup == nullptr)
				return;
		}
		pGroup->m_nMaxItemNumber = nMax;
		UpdateGroup(nGroup);
	}

	int CSelectionManager::GetMaxItemNumberInGroup(int nGroup) const
	{
		CSelectionGroup* pGroup = GetGroup(nGroup);
		return pGroup != nullptr ? pGroup->m_nMaxItemNumber : 1;
	}

	void CSelectionManager::UpdateGroup(int nGroup)
	{
		CSelectionGroup* pGroup = GetGroup(nGroup);
		if (pGroup == nullptr)
			return;
		auto& items = pGroup->m_items;
		// Clamped before the cast, since a negative limit would turn into a huge unsigned number
		// and nothing would be dropped.
		const size_t nMax = (size_t)std::max(pGroup->m_nMaxItemNumber, 0);
		if (items.size() <= nMax)
			return;
		// Items are appended at the end, so the front holds the oldest: with 5 items and a limit
		// of 3, the first 2 are dropped.
		const size_t nDrop = items.size() - nMax;
		// Copied before the erase, so that deselecting happens once the group is back within its
		// limit.
		std::vector<SelectedItem> dropped(items.begin(), items.begin() + (ptrdiff_t)nDrop);
		items.erase(items.begin(), items.begin() + (ptrdiff_t)nDrop);
		for (const SelectedItem& item : dropped)
			DeselectItem(item);
	}
}
