#pragma once

#include "core/IAttributeFields.h"
#include "core/RefCounted.h"
#include "scene/object/RefObject.h"

#include <vector>

namespace KelmEngine
{
	class CBaseObject;

	/** What the selection groups ask of a selectable GUI control (the GUI
	* layer above implements it): the object to hold weakly and its highlight. */
	class ISelectableControl
	{
	public:
		virtual ~ISelectableControl() = default;
		virtual IObject* GetSelectableObject() = 0;
		/** 1 while the control is in a group, 0 when it leaves. */
		virtual void SetHighlightStyle(int nStyle) = 0;
	};

	/** One entry of a selection group: the object (weak) and its kind. */
	struct SelectedItem
	{
		enum Kind
		{
			SceneObject = 0,
			GUIControl = 1,
		};

		/** The scene object, or null for a control or once the object died. */
		CBaseObject* GetSceneObject() const;
		/** The control, or null for a scene object or once the control died. */
		ISelectableControl* GetControl() const { return m_object.get() != nullptr ? m_pControl : nullptr; }

		weak_ptr<IObject> m_object;
		ISelectableControl* m_pControl = nullptr;
		int m_nType = SceneObject;
	};

	/** A numbered group of selected objects; it keeps at most its maximum
	* item count, dropping the oldest entries. */
	class CSelectionGroup : public IAttributeFields
	{
	public:
		const char* GetAttributeClassName() override { return "CSelectionGroup"; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override { return nColumnIndex == 0 ? (int)m_items.size() : 0; }
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override { return IAttributeFields::GetChildAttributeObject(sName); }

		std::vector<SelectedItem> m_items;
		bool m_bSelected = false;
		int m_nMaxItemNumber = 1;
		bool m_bExclusive = true;
	};

	/** Up to 32 numbered selection groups of scene objects and GUI controls.
	* Selecting tells the object its group; every change posts the engine
	* event SelectionChanged once per burst. One manager per process; main thread. */
	class CSelectionManager : public IRefObject
	{
	public:
		static constexpr int MaxGroups = 32;

		CSelectionManager() = default;
		~CSelectionManager() override;
		CSelectionManager(const CSelectionManager&) = delete;
		CSelectionManager& operator=(const CSelectionManager&) = delete;

		/** The process-wide manager, made on first use. */
		static CSelectionManager* GetSingleton();

		const char* GetAttributeClassName() override { return "CSelectionManager"; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override { return nColumnIndex == 0 ? (int)m_groups.size() : 0; }
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override { return IAttributeFields::GetChildAttributeObject(sName); }
		void OnRefDeleted(IRefObject* pOther) override;

		/** The group, made when missing; null (and an error line) above 31, null below 0. */
		CSelectionGroup* CreateGroup(int nIndex);
		CSelectionGroup* GetGroup(int nIndex) const;
		/** Adds the object at the end of the group (leaving its old groups); a negative group removes it. */
		void AddObject(CBaseObject* pObject, int nGroup);
		void AddObject(ISelectableControl* pControl, int nGroup);
		void RemoveObject(CBaseObject* pObject);
		void RemoveObject(ISelectableControl* pControl);
		int GetObjectCount(CBaseObject* pObject) const;
		bool GetObject(int nGroup, int nIndex, SelectedItem* pOut) const;
		int GetItemNumInGroup(int nGroup) const;
		void SelectGroup(int nGroup, bool bSelected);
		/** Empties the group (-1: every group); groups 4 and above are dropped. */
		void ClearGroup(int nGroup);
		/** A negative count counts as 0. */
		void SetMaxItemNumberInGroup(int nGroup, int nCount);
		int GetMaxItemNumberInGroup(int nGroup) const;
		/** Drops the oldest entries beyond the maximum. */
		void UpdateGroup(int nGroup);

	private:
		static void DeselectItem(const SelectedItem& item);
		/** Erases every entry of the object from every group, keeping the order of the others. */
		void EraseEntries(const IObject* pObject);
		static void PostSelectionChanged();

		std::vector<ref_ptr<CSelectionGroup>> m_groups;
	};
}
