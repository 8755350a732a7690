#pragma once

#include "core/IObject.h"

#include <map>
#include <string>

namespace KelmEngine
{
	/** A type descriptor of the small run-time type system: a numeric code and a
	* name, registered once in the type manager and looked up by name. */
	class IType
	{
	public:
		explicit IType(int nTypeCode) : m_type(nTypeCode) {}
		virtual ~IType() = default;

		virtual const char* GetTypeName() const = 0;
		/** 0 when the text is acceptable as a value of the type, 4 when it is not. */
		virtual int Verify(const char* sValue) const { return sValue ? 0 : 4; }
		virtual bool IsType(int nTypeCode) const { return nTypeCode == m_type; }
		virtual bool operator==(const char* sTypeName) const;
		virtual bool operator==(const IType& other) const { return m_type == other.m_type; }

		int GetTypeCode() const { return m_type; }

		/** The registered type of that name, or null. */
		static IType* GetType(const char* sTypeName);
		/** The registered type for this object's code ("void" for codes other than the plain value types). */
		IType* GetType() const;

	protected:
		int m_type;
	};

	class CVoid : public IType
	{
	public:
		static const char TypeName[];
		CVoid() : IType(0) {}
		const char* GetTypeName() const override { return TypeName; }
	};

	class CInt32 : public IType
	{
	public:
		static const char TypeName[];
		CInt32() : IType(1) {}
		const char* GetTypeName() const override { return TypeName; }
		/** atoi of the text; null logs and gives 0. */
		static int Parse(const char* sValue);
	};

	class CBool : public IType
	{
	public:
		static const char TypeName[];
		CBool() : IType(2) {}
		const char* GetTypeName() const override { return TypeName; }
		/** Accepts exactly "true" and "false". */
		int Verify(const char* sValue) const override;
		/** "true" gives true; anything else false (logged unless "false"). */
		static bool Parse(const char* sValue);
	};

	class CFloat : public IType
	{
	public:
		static const char TypeName[];
		CFloat() : IType(3) {}
		const char* GetTypeName() const override { return TypeName; }
		static float Parse(const char* sValue);
	};

	class CDouble : public IType
	{
	public:
		static const char TypeName[];
		CDouble() : IType(5) {}
		const char* GetTypeName() const override { return TypeName; }
		static double Parse(const char* sValue);
	};

	class CStr : public IType
	{
	public:
		static const char TypeName[];
		CStr() : IType(9) {}
		const char* GetTypeName() const override { return TypeName; }
	};

	/** The GUI control types; every text verifies. */
	class CGUIType : public IType
	{
	public:
		explicit CGUIType(int nTypeCode) : IType(nTypeCode) {}
		/** True for the root, containers and list boxes. */
		virtual bool IsContainerType() const { return false; }
	};

#define KELM_GUI_TYPE(ClassName, Code, IsContainer) \
	class ClassName : public CGUIType \
	{ \
	public: \
		static const char TypeName[]; \
		ClassName() : CGUIType(Code) {} \
		const char* GetTypeName() const override { return TypeName; } \
		bool IsContainerType() const override { return IsContainer; } \
	};

	KELM_GUI_TYPE(CGUIRootType, 10, true)
	KELM_GUI_TYPE(CGUITextType, 11, false)
	KELM_GUI_TYPE(CGUIVideoType, 12, false)
	KELM_GUI_TYPE(CGUIButtonType, 13, false)
	KELM_GUI_TYPE(CGUIEditBoxType, 14, false)
	KELM_GUI_TYPE(CGUIIMEEditBoxType, 15, false)
	KELM_GUI_TYPE(CGUIScrollBarType, 16, false)
	KELM_GUI_TYPE(CGUIListBoxType, 17, true)
	KELM_GUI_TYPE(CGUIToolTipType, 18, false)
	KELM_GUI_TYPE(CGUIPainterType, 19, false)
	KELM_GUI_TYPE(CGUISliderType, 20, false)
	KELM_GUI_TYPE(CGUIGridType, 21, false)
	KELM_GUI_TYPE(CGUICanvasType, 22, false)
	KELM_GUI_TYPE(CGUIContainerType, 23, true)
	KELM_GUI_TYPE(CGUIWebBrowserType, 24, false)
#undef KELM_GUI_TYPE

	/** Registry of type descriptors by name; owns them. Reached through
	* CSingleton<CTypeManager>::Instance(). Registration happens only in the
	* constructor, so lookups may run on any thread afterwards. */
	class CTypeManager
	{
	public:
		CTypeManager();
		~CTypeManager();
		CTypeManager(const CTypeManager&) = delete;
		CTypeManager& operator=(const CTypeManager&) = delete;

		/** Stores the type under its name; false (the caller keeps it) when the name is taken. */
		bool SetType(IType* pType);
		IType* GetType(const char* sTypeName) const;
		static void ReleaseType(IType* pType);

	private:
		std::map<std::string, IType*, std::less<>> m_types;
	};

	/** Value objects: one value each, with a type descriptor, clone and text form. */
	class CDataBool : public IObject
	{
	public:
		explicit CDataBool(bool value = false);
		void Clone(IObject* pTarget) const override;
		IObject* Clone() const override;
		IType* GetTypeObject() override { return m_type; }
		std::string ToString() const override;
		virtual bool operator==(bool value) const { return m_value == value; }
		bool GetValue() const { return m_value; }
		void SetValue(bool value) { m_value = value; }
		static IType* m_type;

	private:
		bool m_value;
	};

	class CDataInt32 : public IObject
	{
	public:
		explicit CDataInt32(int value = 0);
		void Clone(IObject* pTarget) const override;
		IObject* Clone() const override;
		IType* GetTypeObject() override { return m_type; }
		std::string ToString() const override;
		virtual bool operator==(int value) const { return m_value == value; }
		int GetValue() const { return m_value; }
		void SetValue(int value) { m_value = value; }
		static IType* m_type;

	private:
		int m_value;
	};

	class CDataFloat : public IObject
	{
	public:
		explicit CDataFloat(float value = 0.f);
		void Clone(IObject* pTarget) const override;
		IObject* Clone() const override;
		IType* GetTypeObject() override { return m_type; }
		std::string ToString() const override;
		virtual bool operator==(float value) const { return m_value == value; }
		float GetValue() const { return m_value; }
		void SetValue(float value) { m_value = value; }
		static IType* m_type;

	private:
		float m_value;
	};

	class CDataDouble : public IObject
	{
	public:
		explicit CDataDouble(double value = 0.0);
		void Clone(IObject* pTarget) const override;
		IObject* Clone() const override;
		IType* GetTypeObject() override { return m_type; }
		std::string ToString() const override;
		virtual bool operator==(double value) const { return m_value == value; }
		double GetValue() const { return m_value; }
		void SetValue(double value) { m_value = value; }
		static IType* m_type;

	private:
		double m_value;
	};

	class CDataString : public IObject
	{
	public:
		explicit CDataString(const char* value = nullptr);
		explicit CDataString(const std::string& value);
		void Clone(IObject* pTarget) const override;
		IObject* Clone() const override;
		IType* GetTypeObject() override { return m_type; }
		std::string ToString() const override { return m_value; }

		CDataString& operator=(const char* value);
		CDataString& operator=(const std::wstring& value);
		CDataString& operator=(const wchar_t* value);
		operator std::wstring() const;
		bool operator==(const std::wstring& value) const;
		const std::string& GetValue() const { return m_value; }
		static IType* m_type;

	private:
		std::string m_value;
	};
}
