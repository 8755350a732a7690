/*
 * Keeps one shared descriptor object per type name and defines the value objects that refer to
 * them. Lookups by name or by numeric type code end in the CTypeManager singleton, which creates
 * the built-in descriptors on first use and owns them. A value object's constructor fetches its
 * class's descriptor once into a static pointer. Parsing turns text into plain values, while
 * ToString and the string conversions go the other way.
 */
#include "core/Type.h"
#include "core/Singleton.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KelmEngine
{
	// These arrays are constant-initialised, so they can be used even while static objects of
	// other source files are being constructed.
	const char CVoid::TypeName[] = "void";
	const char CInt32::TypeName[] = "int";
	const char CBool::TypeName[] = "bool";
	const char CFloat::TypeName[] = "float";
	const char CDouble::TypeName[] = "double";
	const char CStr::TypeName[] = "string";
	const char CGUIRootType::TypeName[] = "guiroot";
	const char CGUITextType::TypeName[] = "guitext";
	const char CGUIVideoType::TypeName[] = "guivideo";
	const char CGUIButtonType::TypeName[] = "guibutton";
	const char CGUIEditBoxType::TypeName[] = "guieditbox";
	const char CGUIIMEEditBoxType::TypeName[] = "guiimeeditbox";
	const char CGUIScrollBarType::TypeName[] = "guiscrollbar";
	const char CGUIListBoxType::TypeName[] = "guilistbox";
	const char CGUIToolTipType::TypeName[] = "guitooltip";
	const char CGUIPainterType::TypeName[] = "guipainter";
	const char CGUISliderType::TypeName[] = "guislider";
	const char CGUIGridType::TypeName[] = "guigrid";
	const char CGUICanvasType::TypeName[] = "guicanvas";
	const char CGUIContainerType::TypeName[] = "guicontainer";
	const char CGUIWebBrowserType::TypeName[] = "guiwebbrowser";

	//////////////////////////////////////////////////////////////////////////
	// IType and parsers

	bool IType::operator==(const char* sTypeName) const
	{
		// Compares the text, not the address, so a name from any buffer matches; null equals no
		// type.
		return sTypeName != nullptr && strcmp(sTypeName, GetTypeName()) == 0;
	}

	IType* IType::GetType(const char* sTypeName)
	{
		return CSingleton<CTypeManager>::Instance().GetType(sTypeName);
	}

	IType* IType::GetType() const
	{
		// Maps the numeric code to the shared descriptor: 5 gives the double descriptor, while a
		// code without a case, such as 4, gives void and not null.
		switch (m_type)
		{
		case 1: return GetType(CInt32::TypeName);
		case 2: return GetType(CBool::TypeName);
		case 3: return GetType(CFloat::TypeName);
		case 5: return GetType(CDouble::TypeName);
		case 9: return GetType(CStr::TypeName);
		default: return GetType(CVoid::TypeName);
		}
	}

	int CBool::Verify(const char* sValue) const
	{
		// The match is exact and case-sensitive: True or 1 is refused.
		if (sValue && (strcmp(sValue, "true") == 0 || strcmp(sValue, "false") == 0))
			return 0;
		return 4;
	}

	bool CBool::Parse(const char* sValue)
	{
		if (!sValue)
		{
			CLogger::GetSingleton().AddLogStr("CBool::Parse error: input==NULL");
			return false;
		}
		if (strcmp(sValue, "true") == 0)
			return true;
		// Bad text is logged but still yields false, just like a valid "false". Callers that must
		// tell the two apart need Verify first.
		if (strcmp(sValue, "false") != 0)
			CLogger::GetSingleton().AddLogStr("CBool::Parse error: not valid boolean value");
		return false;
	}

	int CInt32::Parse(const char* sValue)
	{
		if (!sValue)
		{
			CLogger::GetSingleton().AddLogStr("CInt32::Parse error: input==NULL");
			return 0;
		}
		// atoi stops at the first character that is not part of the number: 12px gives 12, and abc
		// gives 0 without a log entry.
		return atoi(sValue);
	}

	float CFloat::Parse(const char* sValue)
	{
		if (!sValue)
		{
			CLogger::GetSingleton().AddLogStr("CFloat::Parse error: input==NULL");
			return 0.f;
		}
		// Parsed as double and then narrowed. atof, too, returns 0 for text that is not a number,
		// and its decimal separator follows the C locale.
		return (float)atof(sValue);
	}

	double CDouble::Parse(const char* sValue)
	{
		if (!sValue)
		{
			CLogger::GetSingleton().AddLogStr("CDouble::Parse error: input==NULL");
			return 0.0;
		}
		return atof(sValue);
	}

	//////////////////////////////////////////////////////////////////////////
	// CTypeManager

	CTypeManager::CTypeManager()
	{
		// Each descriptor passes into the manager's ownership here. The results are not checked,
		// which relies on the names being distinct.
		SetType(new CVoid());
		SetType(new CInt32());
		SetType(new CBool());
		SetType(new CFloat());
		SetType(new CDouble());
		SetType(new CStr());
		SetType(new CGUIRootType());
		SetType(new CGUITextType());
		SetType(new CGUIButtonType());
		SetType(new CGUISliderType());
		SetType(new CGUIVideoType());
		SetType(new CGUIEditBoxType());
		SetType(new CGUIIMEEditBoxType());
		SetType(new CGUIToolTipType());
		SetType(new CGUIPainterType());
		SetType(new CGUIGridType());
		SetType(new CGUIContainerType());
		SetType(new CGUIListBoxType());
		SetType(new CGUIScrollBarType());
		SetType(new CGUICanvasType());
		SetType(new CGUIWebBrowserType());
	}

	CTypeManager::~CTypeManager()
	{
		// Pointers handed out by GetType, including those cached by the value classes, are valid
		// only as long as the manager lives.
		for (auto& entry : m_types)
			ReleaseType(entry.second);
		m_types.clear();
	}

	bool CTypeManager::SetType(IType* pType)
	{
		if (!pType)
			return false;
		// emplace never replaces: for a name already present it returns false, the first
		// descriptor stays, and pType still belongs to the caller.
		return m_types.emplace(pType->GetTypeName(), pType).second;
	}

	IType* CTypeManager::GetType(const char* sTypeName) const
	{
		if (!sTypeName)
			return nullptr;
		// An unknown name gives null; unlike the lookup by numeric code, there is no fallback to
		// void.
		auto it = m_types.find(std::string_view(sTypeName));
		return (it != m_types.end()) ? it->second : nullptr;
	}

	void CTypeManager::ReleaseType(IType* pType)
	{
		delete pType;
	}

	//////////////////////////////////////////////////////////////////////////
	// value objects

	IType* CDataBool::m_type = nullptr;
	IType* CDataInt32::m_type = nullptr;
	IType* CDataFloat::m_type = nullptr;
	IType* CDataDouble::m_type = nullptr;
	IType* CDataString::m_type = nullptr;

	namespace
	{
		// The pointer is taken by reference so that the class's static member itself is filled.
		// The lookup runs for the first object only, unless it returned null, in which case the
		// next construction tries again.
		void LookUpType(IType*& pType, const char* sName)
		{
			if (!pType)
				pType = IType::GetType(sName);
		}

		/** Six fraction digits of the value narrowed to float. */
		std::string FloatText(double value)
		{
			char buf[64];
			// The largest float needs 39 digits before the point, so with sign, point, six
			// decimals and terminator the text fits in 64 bytes.
			snprintf(buf, sizeof(buf), "%f", (double)(float)value);
			return buf;
		}
	}

	CDataBool::CDataBool(bool value) : m_value(value) { LookUpType(m_type, CBool::TypeName); }
	void CDataBool::Clone(IObject* pTarget) const
	{
		// A null target or one of another class fails the cast and is left unchanged, without any
		// report. The other value classes follow the same rule.
		if (CDataBool* p = dynamic_cast<CDataBool*>(pTarget))
			p->m_value = m_value;
	}
	IObject* CDataBool::Clone() const { return new CDataBool(m_value); }
	std::string CDataBool::ToString() const { return m_value ? "true" : "false"; }

	CDataInt32::CDataInt32(int value) : m_value(value) { LookUpType(m_type, CInt32::TypeName); }
	void CDataInt32::Clone(IObject* pTarget) const
	{
		if (CDataInt32* p = dynamic_cast<CDataInt32*>(pTarget))
			p->m_value = m_value;
	}
	IObject* CDataInt32::Clone() const { return new CDataInt32(m_value); }
	std::string CDataInt32::ToString() const { return std::to_string(m_value); }

	CDataFloat::CDataFloat(float value) : m_value(value) { LookUpType(m_type, CFloat::TypeName); }
	void CDataFloat::Clone(IObject* pTarget) const
	{
		if (CDataFloat* p = dynamic_cast<CDataFloat*>(pTarget))
			p->m_value = m_value;
	}
	IObject* CDataFloat::Clone() const { return new CDataFloat(m_value); }
	std::string CDataFloat::ToString() const { return FloatText(m_value); }

	CDataDouble::CDataDouble(double value) : m_value(value) { LookUpType(m_type, CDouble::TypeName); }
	void CDataDouble::Clone(IObject* pTarget) const
	{
		if (CDataDouble* p = dynamic_cast<CDataDouble*>(pTarget))
			p->m_value = m_value;
	}
	IObject* CDataDouble::Clone() const { return new CDataDouble(m_value); }
	// Goes through float as well, so digits beyond float precision are lost: 16777217 prints as
	// 16777216.000000.
	std::string CDataDouble::ToString() const { return FloatText(m_value); }

	// A null pointer becomes the empty string, since building a std::string from null is
	// undefined.
	CDataString::CDataString(const char* value) : m_value(value ? value : "") { LookUpType(m_type, CStr::TypeName); }
	CDataString::CDataString(const std::string& value) : m_value(value) { LookUpType(m_type, CStr::TypeName); }
	void CDataString::Clone(IObject* pTarget) const
	{
		if (CDataString* p = dynamic_cast<CDataString*>(pTarget))
			p->m_value = m_value;
	}
	IObject* CDataString::Clone() const { return new CDataString(m_value); }

	CDataString& CDataString::operator=(const char* value)
	{
		m_value = value ? value : "";
		return *this;
	}

	CDataString& CDataString::operator=(const std::wstring& value)
	{
		// c_str() selects the wchar_t overload below, so text after an embedded null character is
		// dropped.
		return *this = value.c_str();
	}

	CDataString& CDataString::operator=(const wchar_t* value)
	{
		const char* s = value ? StringHelper::WideCharToMultiByte(value, 0) : nullptr;
		// Null input and a null conversion result both end as the empty string; the old value is
		// not kept.
		m_value = s ? s : "";
		return *this;
	}

	CDataString::operator std::wstring() const
	{
		const wchar_t* w = StringHelper::MultiByteToWideChar(m_value.c_str(), 0);
		// Constructing a std::wstring from null is undefined, so a null conversion result is
		// mapped to empty text.
		return w ? std::wstring(w) : std::wstring();
	}

	bool CDataString::operator==(const std::wstring& value) const
	{
		const char* s = StringHelper::WideCharToMultiByte(value.c_str(), 0);
		// The comparison is made on the narrow text. A null conversion result counts as empty and
		// therefore equals an empty m_value.
		return m_value == (s ? s : "");
	}
}
