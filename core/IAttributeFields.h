#pragma once

#include "core/IObject.h"
#include "core/AttributeClass.h"
#include "core/AttributeClassIds.h"

#include <string>

namespace KelmEngine
{
	class CVariable;
	class CDynamicAttributesSet;
	class CDynamicAttributeField;

	/** Base of every engine object that scripts and tools can inspect. Each
	* reflected class describes its fields once, in InstallFields, into a shared
	* CAttributeClass that is made and registered with the attributes manager the
	* first time an object of the class is asked for it. Objects may also carry
	* dynamic fields (named variants added at run time). Main thread only.
	*
	* A reflected class overrides GetAttributeClassName (and usually the
	* description), may return a fixed GetAttributeClassID, and overrides
	* InstallFields, which calls its base's InstallFields first:
	*
	*     int CMyClass::InstallFields(CAttributeClass* pClass, bool bOverride)
	*     {
	*         IAttributeFields::InstallFields(pClass, bOverride);
	*         pClass->AddField("Speed", FieldType_Float, SetSpeed_s, GetSpeed_s, nullptr, "walk speed", bOverride);
	*         return 0;
	*     }
	*
	* with accessors such as `static int GetSpeed_s(CMyClass* c, float* v)`. */
	class IAttributeFields : public IObject
	{
	public:
		IAttributeFields();
		IAttributeFields(const IAttributeFields& r);
		IAttributeFields& operator=(const IAttributeFields& r);
		/** Deletes the dynamic field set. */
		~IAttributeFields() override;

		/** By class name: an id from a process-wide counter starting at 1044. */
		virtual int GetAttributeClassID();
		virtual const char* GetAttributeClassName();
		virtual const char* GetAttributeClassDescription();
		/** Installs the base fields; overrides call it first, then add their own. */
		virtual int InstallFields(CAttributeClass* pClass, bool bOverride);

		virtual int GetChildAttributeColumnCount();
		virtual int GetChildAttributeObjectCount(int nColumnIndex = 0);
		virtual IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0);
		virtual IAttributeFields* GetChildAttributeObject(const char* sName);
		virtual const std::string& GetIdentifier();
		virtual void SetIdentifier(const std::string& sID);
		virtual bool IsModified();
		virtual void SetModified(bool bModified);
		virtual bool QueryFlag();
		virtual std::string QueryText();
		virtual int ResetField(int nFieldID);
		virtual int InvokeEditor(int nFieldID, const std::string& sParameters);
		virtual bool AddChildAttributeObject(IAttributeFields* pChild, int nRowIndex = -1, int nColumnIndex = 0);
		virtual IAttributeFields* QueryObjectByName(const std::string& sObjectType);
		virtual IAttributeFields* QueryObject(int nObjectType);
		virtual int GetTime();
		virtual void SetTime(int nTime);

		virtual CDynamicAttributeField* GetDynamicField(const std::string& sName);
		virtual CDynamicAttributeField* GetDynamicField(int nIndex);
		virtual const char* GetDynamicFieldNameByIndex(int nIndex);
		virtual int GetDynamicFieldCount();
		/** A nil value removes the field (2; 0 when absent); otherwise assigns (0) or adds (1); -1 on failure. */
		virtual int SetDynamicField(const std::string& sName, const CVariable& value);
		virtual int AddDynamicField(const std::string& sName, int dwType);
		virtual void RemoveAllDynamicFields();
		/** Appends one "name = value" line per dynamic field to output; returns 0. */
		virtual int SaveDynamicFieldsToString(std::string& output);
		/** Sets a dynamic field for every "name = value" line; returns the count set. */
		virtual int LoadDynamicFieldsFromString(const std::string& input);

		/** The class's shared attribute class, made, registered and filled on first use; may be null. */
		virtual CAttributeClass* GetAttributeClass();
		/** A new attribute class for this object's class; override to return a CAttributeClassImp. */
		virtual CAttributeClass* CreateAttributeClass();
		virtual CDynamicAttributesSet* GetDynamicAttributes(bool bCreateIfNotExist = false);

		/** Writes this object's fields and values to "temp/doc/<class name>.txt". */
		void PrintObject();
		/** Forwards to the application's editor service; false when there is none. */
		static bool OpenWithDefaultEditor(const char* sFilename, bool bWaitOnReturn = false);

		// Accessors of the base fields.
		static int GetAttributeClassID_s(IAttributeFields* cls, int* p1);
		static int PrintObject_s(IAttributeFields* cls);
		static int GetAttributeClassName_s(IAttributeFields* cls, const char** p1);
		static int GetName_s(IAttributeFields* cls, const char** p1);
		static int SetName_s(IAttributeFields* cls, const char* p1);
		static int AddRef_s(IAttributeFields* cls);
		static int GetRefCount_s(IAttributeFields* cls, int* p1);
		static int Release_s(IAttributeFields* cls);
		static int GetTime_s(IAttributeFields* cls, int* p1);
		static int SetTime_s(IAttributeFields* cls, int p1);

	private:
		CDynamicAttributesSet* m_pDynamicFieldSet;
	};

	/** Makes the class creatable by name through the attributes manager. */
#define ATTRIBUTE_SUPPORT_CREATE_FACTORY(classname) \
	::KelmEngine::CAttributeClass* CreateAttributeClass() override \
	{ \
		return new ::KelmEngine::CAttributeClassImp<classname>(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription()); \
	}

	/** Declares GetAttributeClassName returning the class's own name. */
#define ATTRIBUTE_DEFINE_CLASS(classname) \
	const char* GetAttributeClassName() override { return #classname; }
}
