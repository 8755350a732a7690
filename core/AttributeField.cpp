/*
 * Implements the parts of a field that need no object: the name of its type code, the hash of its
 * name, and the writing and reading of its schematics text. The hash is recomputed whenever
 * SetFieldname runs, and the attribute class sorts and searches by it, so name and hash must
 * change together.
 */
#include "core/AttributeField.h"

#include <cstdio>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// Each simple schema text sits in a 20-byte slot.
		const char g_simpleSchemas[6][20] = {":rgb", ":file", ":script", ":int", ":float", ":dialog"};

		// Shared by GetSimpleSchemaOfInt and GetSimpleSchemaOfFloat.
		char g_schemaBuffer[257];

		const char* const g_typeNames[] = {
			"deprecated", "", "void", "int", "bool", "float", "float_float", "float_float_float",
			"enum", "double", "vector2", "vector3", "vector4", "quaternion", "string", "DWORD",
			"dvector3", "float_float_float_float"};
	}

	CAttributeField::CAttributeField()
		: m_setter(nullptr), m_getter(nullptr), m_type(FieldType_Deprecated), m_hash(~uint64_t(0))
	{
	}

	const char* CAttributeField::GetTypeAsString(int type)
	{
		// The table starts with code -1, hence the shift by one: code 2 reads entry 3, "int".
		// Codes from 17 up have no entry and give an empty text.
		if (type < -1 || type > 16)
			return "";
		return g_typeNames[type + 1];
	}

	const char* CAttributeField::GetTypeAsString() const
	{
		return GetTypeAsString(m_type);
	}

	uint64_t CAttributeField::HashName(std::string_view name)
	{
		// 64-bit FNV-1a.
		uint64_t h = 14695981039346656037ull;
		// The bytes are taken unsigned; a signed char above 127 would spread its sign bit over the
		// upper bits and change the hash.
		for (unsigned char c : name)
		{
			h ^= c;
			h *= 1099511628211ull;
		}
		return h;
	}

	void CAttributeField::SetFieldname(const std::string& sName)
	{
		m_sFieldname = sName;
		m_hash = HashName(m_sFieldname);
	}

	const char* CAttributeField::GetSimpleSchema(SIMPLE_SCHEMA kind)
	{
		if ((int)kind < 0 || (int)kind >= 6)
			return "";
		return g_simpleSchemas[kind];
	}

	const char* CAttributeField::GetSimpleSchemaOfInt(int nMin, int nMax)
	{
		memset(g_schemaBuffer, 0, sizeof(g_schemaBuffer));
		snprintf(g_schemaBuffer, sizeof(g_schemaBuffer), ":int{%d,%d}", nMin, nMax);
		return g_schemaBuffer;
	}

	const char* CAttributeField::GetSimpleSchemaOfFloat(float fMin, float fMax)
	{
		memset(g_schemaBuffer, 0, sizeof(g_schemaBuffer));
		snprintf(g_schemaBuffer, sizeof(g_schemaBuffer), ":float{%f,%f}", fMin, fMax);
		return g_schemaBuffer;
	}

	const char* CAttributeField::GetSchematicsType() const
	{
		if (m_sSchematics.empty() || m_sSchematics[0] != ':')
			return "";
		for (const char* schema : g_simpleSchemas)
		{
			// Only the leading part is compared, so a range may follow: ":int{0,10}" has 10
			// characters, n becomes 4, and ":int" matches.
			size_t n = std::min(m_sSchematics.size(), strlen(schema));
			if (m_sSchematics.compare(0, n, schema, n) == 0)
				return schema;
		}
		return "";
	}

	bool CAttributeField::GetSchematicsMinMax(float& fMin, float& fMax) const
	{
		fMin = -100000000.f;
		fMax = 100000000.f;
		size_t nFrom = m_sSchematics.find('{');
		size_t nTo = m_sSchematics.rfind('}');
		if (nFrom == std::string::npos || nTo == std::string::npos || nTo <= nFrom)
			return false;
		std::string range = m_sSchematics.substr(nFrom, nTo - nFrom + 1);
		// For ":float{0,1.5}" the range is "{0,1.5}" and both numbers are read. If only the first
		// can be read, fMin is already overwritten although the result is false.
		int nRead = sscanf(range.c_str(), "{%f,%f}", &fMin, &fMax);
		return nRead == 2;
	}
}
