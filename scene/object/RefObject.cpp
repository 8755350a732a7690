/*
 * Keeps each object's list of partners and mirrors links on the other side. AddReference and the
 * delete methods change this object's own list first, then call OnRefAdded or OnRefDeleted on the
 * partner, whose base handler does the same and calls back. That callback finds the work done and
 * ends the exchange. If AddReference stored its entry only after the notification, the two sides
 * would call each other without end.
 */
#include "scene/object/RefObject.h"

#include "util/StringHelper.h"

namespace KelmEngine
{
	bool RefListItem::operator==(const std::string& sName) const
	{
		return m_object != nullptr && m_object->GetIdentifier() == sName;
	}

	IRefObject::~IRefObject()
	{
		NotifyAllAndClear();
	}

	void IRefObject::OnRefAdded(IRefObject* pOther, int nTag)
	{
		AddReference(pOther, nTag);
	}

	void IRefObject::OnRefDeleted(IRefObject* pOther)
	{
		if (RemoveFromList(pOther))
			pOther->OnRefDeleted(this);
	}

	int IRefObject::GetNameW(std::u16string& out)
	{
		out.clear();
		if (!StringHelper::UTF8ToUTF16(GetIdentifier(), out))
		{
			out.clear();
			return 0;
		}
		return (int)out.size();
	}

	bool IRefObject::AddReference(IRefObject* pOther, int nTag)
	{
		if (pOther == nullptr || pOther == this)
			return false;
		for (RefListItem& item : m_references)
		{
			if (item.m_object == pOther)
			{
				item.m_tag = nTag;
				return true;
			}
		}
		// A negative tag goes to the front, so adding A and then B with tag -1 gives the order B,
		// A.
		if (nTag < 0)
			m_references.insert(m_references.begin(), RefListItem(pOther, nTag));
		else
			m_references.emplace_back(pOther, nTag);
		pOther->OnRefAdded(this, nTag);
		return true;
	}

	bool IRefObject::RemoveFromList(IRefObject* pOther)
	{
		for (size_t i = 0; i < m_references.size(); ++i)
		{
			if (m_references[i].m_object == pOther)
			{
				// The last entry fills the gap: removing A from A, B, C leaves C, B.
				m_references[i] = m_references.back();
				m_references.pop_back();
				return true;
			}
		}
		return false;
	}

	bool IRefObject::DeleteReference(IRefObject* pOther)
	{
		if (pOther == nullptr || !RemoveFromList(pOther))
			return false;
		pOther->OnRefDeleted(this);
		return true;
	}

	int IRefObject::DeleteAllRefsByTag(int nTag)
	{
		int nRemoved = 0;
		bool bFound = true;
		// The scan restarts after each removal, because the partner's handler may change this list
		// and make the index stale.
		while (bFound)
		{
			bFound = false;
			for (size_t i = 0; i < m_references.size(); ++i)
			{
				if (m_references[i].m_tag == nTag)
				{
					IRefObject* pOther = m_references[i].m_object;
					m_references[i] = m_references.back();
					m_references.pop_back();
					++nRemoved;
					pOther->OnRefDeleted(this);
					bFound = true;
					break;
				}
			}
		}
		return nRemoved;
	}

	void IRefObject::NotifyAllAndClear()
	{
		std::vector<RefListItem> partners;
		// Emptying the list before telling the partners means a callback to OnRefDeleted finds
		// nothing and cannot alter the vector being walked.
		partners.swap(m_references);
		for (RefListItem& item : partners)
			item.m_object->OnRefDeleted(this);
	}

	bool IRefObject::DeleteAllRefs()
	{
		NotifyAllAndClear();
		return true;
	}

	RefListItem* IRefObject::GetRefObject(int nIndex)
	{
		if (nIndex < 0 || nIndex >= (int)m_references.size())
			return nullptr;
		// The pointer leads into the vector, so it holds only until a link is added or removed.
		return &m_references[nIndex];
	}

	RefListItem* IRefObject::GetRefObjectByTag(int nTag)
	{
		for (RefListItem& item : m_references)
		{
			if (item.m_tag == nTag)
				return &item;
		}
		return nullptr;
	}

	RefListItem* IRefObject::GetRefObjectByName(const std::string& sName)
	{
		for (RefListItem& item : m_references)
		{
			if (item == sName)
				return &item;
		}
		return nullptr;
	}
}
