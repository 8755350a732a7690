/*
 * Keeps the dynamic fields of one object in a vector, in order of creation, with a map from name
 * to position beside it. A lookup by name goes through the map to the vector, so adding, removing
 * and clearing must change both together. The set holds one count on each field it stores and
 * gives it back when the field is removed or the set is destroyed. Positions are not stable,
 * because a removal moves the later fields down.
 */
#include "core/DynamicAttributeField.h"

namespace KelmEngine
{
	//////////////////////////////////////////////////////////////////////////
	// CDynamicAttributeField

	CDynamicAttributeField::CDynamicAttributeField()
		: m_value(FieldType_unknown)
	{
	}

	CDynamicAttributeField::CDynamicAttributeField(const std::string& sName, int dwType)
		: m_value(dwType), m_sName(sName)
	{
	}

	CDynamicAttributeField& CDynamicAttributeField::operator=(const CVariable& value)
	{
		m_value = value;
		return *this;
	}

	//////////////////////////////////////////////////////////////////////////
	// CDynamicAttributesSet

	CDynamicAttributesSet::CDynamicAttributesSet() = default;

	CDynamicAttributesSet::~CDynamicAttributesSet()
	{
		for (auto it = m_fields.rbegin(); it != m_fields.rend(); ++it)
			(*it)->Release();
	}

	int CDynamicAttributesSet::GetDynamicFieldIndex(const std::string& sName)
	{
		auto it = m_name_to_index.find(sName);
		return (it != m_name_to_index.end()) ? it->second : -1;
	}

	CDynamicAttributeField* CDynamicAttributesSet::GetDynamicField(const std::string& sName)
	{
		return GetDynamicField(GetDynamicFieldIndex(sName));
	}

	// The range check also takes the -1 of a failed name lookup, so an unknown name comes out as
	// null.
	CDynamicAttributeField* CDynamicAttributesSet::GetDynamicField(int nIndex)
	{
		if (nIndex < 0 || nIndex >= (int)m_fields.size())
			return nullptr;
		return m_fields[nIndex];
	}

	// The text belongs to the field itself, so the pointer must not be kept past the field's
	// removal.
	const char* CDynamicAttributesSet::GetDynamicFieldNameByIndex(int nIndex)
	{
		CDynamicAttributeField* pField = GetDynamicField(nIndex);
		return pField ? pField->m_sName.c_str() : nullptr;
	}

	int CDynamicAttributesSet::GetDynamicFieldCount()
	{
		return (int)m_fields.size();
	}

	int CDynamicAttributesSet::SetDynamicField(const std::string& sName, const CVariable& value)
	{
		if (value.IsNil())
		{
			auto it = m_name_to_index.find(sName);
			if (it == m_name_to_index.end())
				return 0;
			int nIndex = it->second;
			m_name_to_index.erase(it);
			if (nIndex >= 0 && nIndex < (int)m_fields.size())
			{
				CDynamicAttributeField* pField = m_fields[nIndex];
				m_fields.erase(m_fields.begin() + nIndex);
				pField->Release();
				// The vector has closed the gap, so the map must follow: with a=0, b=1, c=2,
				// removing b leaves a=0, c=1.
				for (auto& entry : m_name_to_index)
				{
					if (entry.second > nIndex)
						--entry.second;
				}
			}
			return 2;
		}
		int nIndex = GetDynamicFieldIndex(sName);
		if (nIndex >= 0 && nIndex < (int)m_fields.size())
		{
			*m_fields[nIndex] = value;
			return 0;
		}
		nIndex = AddDynamicField(sName, value.GetType());
		if (nIndex < 0)
			return -1;
		*m_fields[nIndex] = value;
		return 1;
	}

	int CDynamicAttributesSet::AddDynamicField(const std::string& sName, int dwType)
	{
		// A name already present keeps its field as it is; dwType counts only for a new one.
		auto it = m_name_to_index.find(sName);
		if (it != m_name_to_index.end() && it->second >= 0)
			return it->second;
		int nIndex = (int)m_fields.size();
		m_name_to_index[sName] = nIndex;
		CDynamicAttributeField* pField = new CDynamicAttributeField(sName, dwType);
		pField->addref();
		m_fields.push_back(pField);
		return nIndex;
	}

	void CDynamicAttributesSet::RemoveAllDynamicFields()
	{
		m_name_to_index.clear();
		for (auto it = m_fields.rbegin(); it != m_fields.rend(); ++it)
			(*it)->Release();
		m_fields.clear();
	}
}
