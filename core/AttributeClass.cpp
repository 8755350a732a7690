/*
 * Keeps the fields of one reflected class in a single vector and finds them by name through a
 * 64-bit hash. Name lookups end in FindFieldIndex, which sorts the vector first if a change has
 * cleared m_bSorted and then does a binary search. Adding, replacing or removing a field only
 * clears that flag and leaves the sorting to the next lookup. Nothing here takes a lock, so a
 * lookup must follow the last change before other threads read the class.
 */
#include "core/AttributeClass.h"
#include "util/Logger.h"

#include <algorithm>

namespace KelmEngine
{
	CAttributeClass::CAttributeClass(int nClassID, const char* sClassName, const char* sClassDescription)
		: m_nClassID(nClassID), m_sClassName(sClassName ? sClassName : ""),
		m_sClassDescription(sClassDescription ? sClassDescription : ""),
		m_nCurrentOrder(Sort_ByName), m_bSorted(false)
	{
	}

	CAttributeClass::~CAttributeClass() = default;

	void CAttributeClass::AddField(const char* sFieldname, int Type, AttributeAccessor offsetSetFunc,
		AttributeAccessor offsetGetFunc, const char* sSchematics, const char* sHelpString, bool bOverride)
	{
		if (!sFieldname)
			return;
		// This lookup may sort the vector, so positions and field pointers obtained before the
		// call can refer to other fields afterwards.
		int nIndex = GetFieldIndex(sFieldname);
		CAttributeField* pField;
		if (nIndex < 0)
		{
			m_attributes.emplace_back();
			// The pointer holds only until the vector grows, shrinks or is sorted, so no lookup
			// may come between here and the last assignment.
			pField = &m_attributes.back();
		}
		else
		{
			if (!bOverride)
				return;
			pField = &m_attributes[nIndex];
		}
		pField->SetFieldname(sFieldname);
		pField->m_type = Type;
		pField->m_setter = offsetSetFunc;
		pField->m_getter = offsetGetFunc;
		if (sSchematics)
			pField->m_sSchematics = sSchematics;
		if (sHelpString)
			pField->m_sHelpString = sHelpString;
		m_bSorted = false;
	}

	void CAttributeClass::AddField_Deprecated(const char* sFieldname, bool /*bOverride*/)
	{
		if (!sFieldname)
			return;
		CAttributeField field;
		field.SetFieldname(sFieldname);
		field.m_type = FieldType_Deprecated;
		m_attributes.push_back(std::move(field));
		m_bSorted = false;
	}

	bool CAttributeClass::InsertField(const CAttributeField& item, bool bOverride)
	{
		// The item's stored hash is copied as it is, so its name must have been set through
		// SetFieldname; with any other hash the field sorts to a place where a search for its name
		// does not look.
		CAttributeField* pField = GetField(item.m_sFieldname);
		if (pField)
		{
			if (!bOverride)
				return false;
			*pField = item;
		}
		else
		{
			m_attributes.push_back(item);
		}
		m_bSorted = false;
		return true;
	}

	bool CAttributeClass::RemoveField(const char* sFieldname)
	{
		if (!sFieldname)
			return false;
		int nIndex = GetFieldIndex(sFieldname);
		if (nIndex < 0)
			return false;
		m_attributes.erase(m_attributes.begin() + nIndex);
		m_bSorted = false;
		return true;
	}

	void CAttributeClass::RemoveAllFields()
	{
		m_attributes.clear();
		m_bSorted = false;
	}

	int CAttributeClass::GetClassID() const
	{
		return m_nClassID;
	}

	const char* CAttributeClass::GetClassName() const
	{
		return m_sClassName;
	}

	const char* CAttributeClass::GetClassDescription() const
	{
		return m_sClassDescription;
	}

	void CAttributeClass::SetOrder(Field_Order order)
	{
		m_nCurrentOrder = order;
	}

	Field_Order CAttributeClass::GetOrder()
	{
		return m_nCurrentOrder;
	}

	int CAttributeClass::GetFieldNum()
	{
		return (int)m_attributes.size();
	}

	CAttributeField* CAttributeClass::GetField(int nIndex)
	{
		// The -1 of a failed name lookup ends here, which is how the by-name overloads come to
		// return null.
		if (nIndex < 0 || nIndex >= (int)m_attributes.size())
			return nullptr;
		return &m_attributes[nIndex];
	}

	void CAttributeClass::SortField()
	{
		std::sort(m_attributes.begin(), m_attributes.end(),
			[](const CAttributeField& a, const CAttributeField& b) { return a.m_hash < b.m_hash; });
		m_bSorted = true;
	}

	int CAttributeClass::FindFieldIndex(std::string_view sFieldname)
	{
		// sorted once after a change: a published class is then only read
		if (!m_bSorted)
			SortField();
		uint64_t hash = CAttributeField::HashName(sFieldname);
		auto it = std::lower_bound(m_attributes.begin(), m_attributes.end(), hash,
			[](const CAttributeField& f, uint64_t h) { return f.m_hash < h; });
		// Different names may share a hash, so the whole run of equal hashes is compared by text.
		// With hashes 3, 7, 7, 9 and a search for 7, lower_bound stops at index 1 and the loop
		// tries indices 1 and 2.
		for (; it != m_attributes.end() && it->m_hash == hash; ++it)
		{
			if (it->m_sFieldname == sFieldname)
				return (int)(it - m_attributes.begin());
		}
		return -1;
	}

	int CAttributeClass::GetFieldIndex(const std::string& sFieldname)
	{
		return FindFieldIndex(sFieldname);
	}

	int CAttributeClass::GetFieldIndex(const char* sFieldname)
	{
		// A string_view must not be built from a null pointer, so null is answered before the
		// conversion.
		if (!sFieldname)
			return -1;
		return FindFieldIndex(sFieldname);
	}

	CAttributeField* CAttributeClass::GetField(const std::string& sFieldname)
	{
		return GetField(GetFieldIndex(sFieldname));
	}

	CAttributeField* CAttributeClass::GetField(const char* sFieldname)
	{
		return GetField(GetFieldIndex(sFieldname));
	}

	IAttributeFields* CAttributeClass::Create()
	{
		CLogger::GetSingleton().WriteFormated(
			"error: The class %s does not support instantiation from attribute class. \n Define ATTRIBUTE_SUPPORT_CREATE_FACTORY(%s); to support it \n",
			m_sClassName, m_sClassName);
		return nullptr;
	}
}
