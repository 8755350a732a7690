#include "core/DynamicAttributeField.h"
#include "core/LuaStringLiteral.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		void AppendFloat(std::string& out, float v)
		{
			char buf[48];
			auto res = std::to_chars(buf, buf + sizeof(buf), v);
			out.append(buf, res.ptr);
		}

		bool IsSpace(char c)
		{
			return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
		}

		template <class T>
		bool ParseWhole(std::string_view s, T& out)
		{
			if (s.empty())
				return false;
			auto res = std::from_chars(s.data(), s.data() + s.size(), out);
			return res.ec == std::errc() && res.ptr == s.data() + s.size();
		}

		/** Splits "a,b,c" into exactly n floats. */
		bool ParseFloats(std::string_view s, float* out, int n)
		{
			for (int i = 0; i < n; ++i)
			{
				size_t comma = (i + 1 < n) ? s.find(',') : s.size();
				if (comma == std::string_view::npos)
					return false;
				if (!ParseWhole(s.substr(0, comma), out[i]))
					return false;
				s = (comma < s.size()) ? s.substr(comma + 1) : std::string_view();
			}
			return true;
		}

		/** Reads the tagged forms float(..), enum(..), DWORD(..), vector3(..), quaternion(..). */
		bool ParseTagged(std::string_view text, CVariable& value)
		{
			size_t open = text.find('(');
			if (open == std::string_view::npos || text.back() != ')')
				return false;
			std::string_view tag = text.substr(0, open);
			std::string_view args = text.substr(open + 1, text.size() - open - 2);
			if (tag == "float")
			{
				float f;
				if (!ParseWhole(args, f))
					return false;
				value = f;
				return true;
			}
			if (tag == "enum" || tag == "DWORD")
			{
				long long n;
				if (!ParseWhole(args, n) || n < INT32_MIN || n > (long long)UINT32_MAX)
					return false;
				value = (int)(uint32_t)n;
				value.ChangeType(tag == "enum" ? FieldType_Enum : FieldType_DWORD);
				return true;
			}
			if (tag == "vector3")
			{
				float v[3];
				if (!ParseFloats(args, v, 3))
					return false;
				value = Vector3(v[0], v[1], v[2]);
				return true;
			}
			if (tag == "quaternion")
			{
				float v[4];
				if (!ParseFloats(args, v, 4))
					return false;
				value = Quaternion(v[0], v[1], v[2], v[3]);
				return true;
			}
			return false;
		}
	}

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

	bool CDynamicAttributeField::ValueToText(const CVariable& value, std::string& out)
	{
		char buf[64];
		switch (value.GetType())
		{
		case FieldType_Int:
			snprintf(buf, sizeof(buf), "%d", value.ToInt());
			out.append(buf);
			return true;
		case FieldType_Enum:
			snprintf(buf, sizeof(buf), "enum(%d)", value.ToInt());
			out.append(buf);
			return true;
		case FieldType_DWORD:
			snprintf(buf, sizeof(buf), "DWORD(%u)", value.ToUInt());
			out.append(buf);
			return true;
		case FieldType_Bool:
			out.append(value.ToBool() ? "true" : "false");
			return true;
		case FieldType_Float:
			out.append("float(");
			AppendFloat(out, value.ToFloat());
			out.push_back(')');
			return true;
		case FieldType_Double:
		{
			auto res = std::to_chars(buf, buf + sizeof(buf), value.ToDouble());
			std::string_view num(buf, res.ptr - buf);
			out.append(num);
			// Keep integral doubles apart from ints: 5 reads back as an int, 5.0 as a double.
			if (num.find_first_not_of("-0123456789") == std::string_view::npos)
				out.append(".0");
			return true;
		}
		case FieldType_Vector3:
		{
			Vector3 v = value.ToVector3();
			out.append("vector3(");
			AppendFloat(out, v.x);
			out.push_back(',');
			AppendFloat(out, v.y);
			out.push_back(',');
			AppendFloat(out, v.z);
			out.push_back(')');
			return true;
		}
		case FieldType_Quaternion:
		{
			Quaternion q = value.ToQuaternion();
			out.append("quaternion(");
			AppendFloat(out, q.x);
			out.push_back(',');
			AppendFloat(out, q.y);
			out.push_back(',');
			AppendFloat(out, q.z);
			out.push_back(',');
			AppendFloat(out, q.w);
			out.push_back(')');
			return true;
		}
		case FieldType_String:
		{
			// The variant's text is the string value for this type.
			CVariable copy(value);
			AppendLuaStringLiteral(out, copy.ToString());
			return true;
		}
		default:
			return false;
		}
	}

	void CDynamicAttributeField::ValueFromText(std::string_view text, CVariable& value)
	{
		if (!text.empty() && (text[0] == '"' || text[0] == '\''))
		{
			std::string s;
			size_t nUsed = 0;
			if (ReadLuaStringLiteral(text, s, &nUsed))
			{
				bool bRestBlank = true;
				for (size_t i = nUsed; i < text.size(); ++i)
					bRestBlank = bRestBlank && IsSpace(text[i]);
				if (bRestBlank)
				{
					value = s;
					return;
				}
			}
		}
		else if (text == "true" || text == "false")
		{
			value = (text == "true");
			return;
		}
		else if (!text.empty())
		{
			int n;
			double d;
			if (ParseWhole(text, n))
			{
				value = n;
				return;
			}
			const bool bNumeric = text[0] == '-' || text[0] == '.' || (text[0] >= '0' && text[0] <= '9') ||
				text == "inf" || text == "nan";
			if (bNumeric && ParseWhole(text, d))
			{
				value = d;
				return;
			}
			if (ParseTagged(text, value))
				return;
		}
		value = std::string(text);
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

	CDynamicAttributeField* CDynamicAttributesSet::GetDynamicField(int nIndex)
	{
		if (nIndex < 0 || nIndex >= (int)m_fields.size())
			return nullptr;
		return m_fields[nIndex];
	}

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
