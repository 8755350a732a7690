#pragma once

#include "core/RefCounted.h"
#include "core/Variable.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace KelmEngine
{
	/** One dynamic field: a named variant added to one object at run time.
	* Shared by count: script handles may hold it after the set drops it. */
	class CDynamicAttributeField : public CRefCounted
	{
	public:
		CDynamicAttributeField();
		CDynamicAttributeField(const std::string& sName, int dwType);

		CDynamicAttributeField& operator=(const CVariable& value);

		CVariable& GetValue() { return m_value; }
		const std::string& GetFieldname() const { return m_sName; }

		CVariable m_value;
		std::string m_sName;
	};

	/** The dynamic fields of one object, by name and by position in order of
	* creation. Owned by its object. Main thread only. */
	class CDynamicAttributesSet : public CRefCounted
	{
	public:
		CDynamicAttributesSet();
		~CDynamicAttributesSet() override;
		CDynamicAttributesSet(const CDynamicAttributesSet&) = delete;
		CDynamicAttributesSet& operator=(const CDynamicAttributesSet&) = delete;

		int GetDynamicFieldIndex(const std::string& sName);
		CDynamicAttributeField* GetDynamicField(const std::string& sName);
		CDynamicAttributeField* GetDynamicField(int nIndex);
		const char* GetDynamicFieldNameByIndex(int nIndex);
		int GetDynamicFieldCount();
		/** nil removes (2, or 0 when absent); an existing field is assigned (0); a new one added (1); -1 on failure. */
		int SetDynamicField(const std::string& sName, const CVariable& value);
		/** The position of the field of that name, made with that type when missing. */
		int AddDynamicField(const std::string& sName, int dwType);
		void RemoveAllDynamicFields();

	private:
		std::map<std::string, int> m_name_to_index;
		std::vector<CDynamicAttributeField*> m_fields;
	};
}
