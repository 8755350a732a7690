#pragma once

#include "core/IAttributeFields.h"

#include <string>
#include <vector>

namespace KelmEngine
{
	class IRefObject;

	/** One entry of an object's reference list: the partner (not owned) and the tag of the link. */
	struct RefListItem
	{
		RefListItem() : m_object(nullptr), m_tag(0) {}
		RefListItem(IRefObject* pObject, int nTag) : m_object(pObject), m_tag(nTag) {}

		/** True when the referenced object's identifier equals the name. */
		bool operator==(const std::string& sName) const;

		IRefObject* m_object;
		int m_tag;
	};

	/** An object with a name and two-sided tagged references to other objects.
	* A reference is not ownership: both sides list each other under the same
	* tag, and each side is told when the other drops the link, so a destroyed
	* object leaves no dangling entry behind. Tags: -1 zone to portal (kept at
	* the front), 0 character to its mount, 3 scene object to its zone, 12
	* render list to its entries. Main thread only. */
	class IRefObject : public IAttributeFields
	{
	public:
		IRefObject() = default;
		/** A copy shares neither the name nor the references of its source. */
		IRefObject(const IRefObject& r) : IAttributeFields(r) {}
		IRefObject& operator=(const IRefObject&) = delete;
		/** Drops every reference on both sides. */
		~IRefObject() override;

		/** The partner added a link to this object; the base completes it on this side. */
		virtual void OnRefAdded(IRefObject* pOther, int nTag);
		/** The partner dropped its link; the base drops this side too. */
		virtual void OnRefDeleted(IRefObject* pOther);

		const std::string& GetIdentifier() override { return m_sIdentifier; }
		void SetIdentifier(const std::string& sID) override { m_sIdentifier = sID; }

		const std::string& GetName() { return GetIdentifier(); }
		/** The name as UTF-16; returns its length, or 0 when the name is not valid UTF-8. */
		int GetNameW(std::u16string& out);

		/** False for null or this object; an existing link only changes its tag on this side. */
		bool AddReference(IRefObject* pOther, int nTag);
		/** True when the object was listed; the list order is not kept. */
		bool DeleteReference(IRefObject* pOther);
		/** The number of links removed. */
		int DeleteAllRefsByTag(int nTag);
		bool DeleteAllRefs();

		int GetRefObjNum() const { return (int)m_references.size(); }
		/** Null when the index is out of range. */
		RefListItem* GetRefObject(int nIndex);
		RefListItem* GetRefObjectByTag(int nTag);
		/** The first referenced object whose identifier equals the name exactly. */
		RefListItem* GetRefObjectByName(const std::string& sName);

	private:
		/** Removes the partner from this list; false when it was not listed. */
		bool RemoveFromList(IRefObject* pOther);
		void NotifyAllAndClear();

		std::vector<RefListItem> m_references;
		std::string m_sIdentifier;
	};
}
