/*
 * Gives reflected objects their default behaviour: class ids by name, a shared attribute class
 * built on first request, and dynamic fields that can be written to and read from text.
 * GetAttributeClass looks in the attributes manager first and, on a miss, creates, fills, sorts
 * and publishes the class under the manager's build lock. The dynamic field methods forward to a
 * set that is made on the first write, so until then reads answer null or 0. The static accessors
 * near the end are what InstallFields puts into the attribute class, and they call back into the
 * object's virtual methods.
 */
#include "core/IAttributeFields.h"
#include "core/AttributesManager.h"
#include "core/DynamicAttributeField.h"
#include "core/TextFileWriter.h"
#include "util/Logger.h"

#include <exception>
#include <map>
#include <mutex>
#include <string_view>

namespace KelmEngine
{
	namespace
	{
		bool IsWordChar(char c)
		{
			return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
		}

		bool IsBlank(char c)
		{
			return c == ' ' || c == '\t' || c == '\v' || c == '\f';
		}

		/** Reads one line of the field text: the first word (letters, digits,
		* '_') that blanks and "=" follow is the name; the value is the rest of
		* the line after the blanks that follow "=", taken as it is. So 'a.b = 1'
		* sets b, 'x == y' sets x to '= y' and '= 5' sets nothing. One pass over
		* the line, so lines of any length are read in linear time. */
		bool ReadFieldLine(std::string_view line, std::string_view& name, std::string_view& value)
		{
			size_t pos = 0;
			while (pos < line.size())
			{
				if (!IsWordChar(line[pos]))
				{
					++pos;
					continue;
				}
				const size_t start = pos;
				while (pos < line.size() && IsWordChar(line[pos]))
					++pos;
				size_t next = pos;
				while (next < line.size() && IsBlank(line[next]))
					++next;
				if (next < line.size() && line[next] == '=')
				{
					name = line.substr(start, pos - start);
					++next;
					while (next < line.size() && IsBlank(line[next]))
						++next;
					// The value may be empty when nothing follows the "=", and blanks at its end
					// stay part of it.
					value = line.substr(next);
					return true;
				}
				// No "=" followed this word, so it is dropped along with its blanks. In 'max speed
				// = 5' the scan leaves 'max' here, goes on at 's' and returns the name 'speed'
				// with the value '5'.
				pos = next;
			}
			return false;
		}

		/** Class ids handed out by class name, from 1044 in the order first asked
		* (by objects on any thread). */
		struct ClassIdTable
		{
			std::mutex mutex;
			// The transparent comparator lets find take a string_view, so looking up a known name
			// builds no string.
			std::map<std::string, int, std::less<>> ids;
			int next = 1044;
		};

		ClassIdTable& GetClassIdTable()
		{
			// Made on the first call, which the language guards against several threads, so it is
			// ready however early an object asks for an id.
			static ClassIdTable s_table;
			return s_table;
		}

		// GetIdentifier returns a reference, so its default needs a string that outlives the call.
		const std::string& EmptyString()
		{
			static const std::string s_empty;
			return s_empty;
		}
	}

	IAttributeFields::IAttributeFields()
		: m_pDynamicFieldSet(nullptr)
	{
	}

	// The copy starts without dynamic fields. Each object deletes its own set, so copying the
	// pointer would delete one set twice.
	IAttributeFields::IAttributeFields(const IAttributeFields& r)
		: IObject(r), m_pDynamicFieldSet(nullptr)
	{
	}

	// Copies nothing: the target keeps its own dynamic fields.
	IAttributeFields& IAttributeFields::operator=(const IAttributeFields&)
	{
		return *this;
	}

	IAttributeFields::~IAttributeFields()
	{
		delete m_pDynamicFieldSet;
		m_pDynamicFieldSet = nullptr;
	}

	// The id hangs on the class name alone: the first name asked for gets 1044, the next new one
	// 1045. Classes that return the same name therefore share an id and, through it, one attribute
	// class. The numbers follow the order of asking, so they may differ between runs and should
	// not be stored.
	int IAttributeFields::GetAttributeClassID()
	{
		ClassIdTable& table = GetClassIdTable();
		const char* sName = GetAttributeClassName();
		std::string_view name(sName ? sName : "");
		std::lock_guard<std::mutex> lock(table.mutex);
		auto it = table.ids.find(name);
		if (it != table.ids.end())
			return it->second;
		int nID = table.next++;
		table.ids.emplace(std::string(name), nID);
		return nID;
	}

	const char* IAttributeFields::GetAttributeClassName()
	{
		return "IAttributeFields";
	}

	const char* IAttributeFields::GetAttributeClassDescription()
	{
		return "";
	}

	// One column with no objects in it, so a walk over the children of an object that overrides
	// none of these ends at once.
	int IAttributeFields::GetChildAttributeColumnCount() { return 1; }
	int IAttributeFields::GetChildAttributeObjectCount(int) { return 0; }
	IAttributeFields* IAttributeFields::GetChildAttributeObject(int, int) { return nullptr; }
	IAttributeFields* IAttributeFields::GetChildAttributeObject(const char*) { return nullptr; }
	const std::string& IAttributeFields::GetIdentifier() { return EmptyString(); }
	void IAttributeFields::SetIdentifier(const std::string&) {}
	bool IAttributeFields::IsModified() { return false; }
	void IAttributeFields::SetModified(bool) {}
	bool IAttributeFields::QueryFlag() { return true; }
	std::string IAttributeFields::QueryText() { return std::string(); }
	int IAttributeFields::ResetField(int) { return 0; }
	int IAttributeFields::InvokeEditor(int, const std::string&) { return 0; }
	bool IAttributeFields::AddChildAttributeObject(IAttributeFields*, int, int) { return false; }

	IAttributeFields* IAttributeFields::QueryObjectByName(const std::string& sObjectType)
	{
		return (sObjectType == "IAttributeFields") ? this : nullptr;
	}

	IAttributeFields* IAttributeFields::QueryObject(int nObjectType)
	{
		return (nObjectType == 0) ? this : nullptr;
	}

	int IAttributeFields::GetTime() { return 0; }
	void IAttributeFields::SetTime(int) {}

	CDynamicAttributeField* IAttributeFields::GetDynamicField(const std::string& sName)
	{
		return m_pDynamicFieldSet ? m_pDynamicFieldSet->GetDynamicField(sName) : nullptr;
	}

	CDynamicAttributeField* IAttributeFields::GetDynamicField(int nIndex)
	{
		return m_pDynamicFieldSet ? m_pDynamicFieldSet->GetDynamicField(nIndex) : nullptr;
	}

	const char* IAttributeFields::GetDynamicFieldNameByIndex(int nIndex)
	{
		return m_pDynamicFieldSet ? m_pDynamicFieldSet->GetDynamicFieldNameByIndex(nIndex) : nullptr;
	}

	int IAttributeFields::GetDynamicFieldCount()
	{
		return m_pDynamicFieldSet ? m_pDynamicFieldSet->GetDynamicFieldCount() : 0;
	}

	// The set is made before the value is looked at, so even a nil for an unknown name leaves an
	// empty set behind; the result is then 0.
	int IAttributeFields::SetDynamicField(const std::string& sName, const CVariable& value)
	{
		CDynamicAttributesSet* pSet = GetDynamicAttributes(true);
		return pSet ? pSet->SetDynamicField(sName, value) : -1;
	}

	int IAttributeFields::AddDynamicField(const std::string& sName, int dwType)
	{
		CDynamicAttributesSet* pSet = GetDynamicAttributes(true);
		return pSet ? pSet->AddDynamicField(sName, dwType) : -1;
	}

	void IAttributeFields::RemoveAllDynamicFields()
	{
		if (m_pDynamicFieldSet)
			m_pDynamicFieldSet->RemoveAllDynamicFields();
	}

	CDynamicAttributesSet* IAttributeFields::GetDynamicAttributes(bool bCreateIfNotExist)
	{
		if (!m_pDynamicFieldSet && bCreateIfNotExist)
			m_pDynamicFieldSet = new CDynamicAttributesSet();
		return m_pDynamicFieldSet;
	}

	// Asking for the attribute class may build it as a side effect; without one nothing is
	// written. The result is 0 on every path, so it tells neither the number of lines nor a
	// failure. Lines appended before an exception stay in output.
	int IAttributeFields::SaveDynamicFieldsToString(std::string& output)
	{
		if (!GetAttributeClass())
			return 0;
		try
		{
			const int nCount = GetDynamicFieldCount();
			for (int i = 0; i < nCount; ++i)
			{
				CDynamicAttributeField* pField = GetDynamicField(i);
				if (!pField)
					continue;
				// the value's own text: numbers and booleans as text, a string as it is
				output.append(pField->GetFieldname()).append(" = ").append(pField->GetValue().ToString()).append("\n");
			}
		}
		catch (const std::exception&)
		{
			CLogger::GetSingleton().WriteFormated("error SaveDynamicFieldsToString for %s\r\n", GetAttributeClassName());
		}
		return 0;
	}

	// A name that occurs twice ends with its later value, yet both lines are counted. Fields that
	// the text does not mention stay as they are.
	int IAttributeFields::LoadDynamicFieldsFromString(const std::string& input)
	{
		int nCount = 0;
		size_t pos = 0;
		while (pos < input.size())
		{
			// a line is a run of bytes without carriage returns and line feeds
			size_t end = input.find_first_of("\r\n", pos);
			if (end == std::string::npos)
				end = input.size();
			std::string_view name, value;
			// Empty runs are skipped, which also deals with "\r\n": in "a = 1\r\nb = 2" the run
			// between the two break characters has end == pos, and the result is 2.
			if (end > pos && ReadFieldLine(std::string_view(input).substr(pos, end - pos), name, value))
			{
				// every value loads as a string, whatever the field held before
				CVariable variable;
				variable = std::string(value);
				SetDynamicField(std::string(name), variable);
				++nCount;
			}
			pos = end + 1;
		}
		return nCount;
	}

	CAttributeClass* IAttributeFields::GetAttributeClass()
	{
		int nClassID = GetAttributeClassID();
		CAttributesManager& manager = CAttributesManager::GetSingleton();
		CAttributeClass* pClass = manager.GetAttributeClassByID(nClassID);
		if (pClass)
			return pClass;
		// Objects of one class may ask for it on several threads at once: one
		// of them makes and fills it, sorts its fields (lookups then only
		// read) and publishes it; the others wait and take that one.
		std::lock_guard<std::recursive_mutex> build(manager.BuildMutex());
		// Looks again under the lock, because another thread may have published the class while
		// this one waited.
		pClass = manager.GetAttributeClassByID(nClassID);
		if (pClass)
			return pClass;
		pClass = CreateAttributeClass();
		if (!pClass)
		{
			CLogger::GetSingleton().WriteFormated("error: attribute type creation failed.\r\n");
			return nullptr;
		}
		// The class is not yet in the registry here, so InstallFields must not ask for this same
		// class: the recursive lock would let it through, the lookup would miss and a second build
		// would start inside the first.
		InstallFields(pClass, true);
		pClass->SortField();
		manager.AddAttributeClass(nClassID, pClass);
		return pClass;
	}

	// The id, name and description come from virtual calls, so a derived class gets its own
	// without overriding this.
	CAttributeClass* IAttributeFields::CreateAttributeClass()
	{
		return new CAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	void IAttributeFields::PrintObject()
	{
		// The path is built from the class name, so objects of one class write to the same path.
		std::string sPath = std::string("temp/doc/") + GetAttributeClassName() + ".txt";
		std::unique_ptr<ITextFileWriter> file = ITextFileWriter::CreateNewFile(sPath);
		if (!file)
			return;
		CLogger::GetSingleton().WriteFormated("object attribute created at %s\r\n", sPath.c_str());
		CAttributeClass* pClass = GetAttributeClass();
		if (pClass)
			CAttributesManager::GetSingleton().PrintClass(file.get(), pClass, this);
	}

	bool IAttributeFields::OpenWithDefaultEditor(const char* /*sFilename*/, bool /*bWaitOnReturn*/)
	{
		// The desktop build has no default-editor service.
		return false;
	}

	//////////////////////////////////////////////////////////////////////////
	// reflection: the base fields every reflected class inherits

	int IAttributeFields::GetAttributeClassID_s(IAttributeFields* cls, int* p1)
	{
		*p1 = cls->GetAttributeClassID();
		return 0;
	}

	int IAttributeFields::PrintObject_s(IAttributeFields* cls)
	{
		cls->PrintObject();
		return 0;
	}

	int IAttributeFields::GetAttributeClassName_s(IAttributeFields* cls, const char** p1)
	{
		*p1 = cls->GetAttributeClassName();
		return 0;
	}

	// Hands out a pointer into the identifier string, not a copy; it goes stale when that string
	// changes or is destroyed.
	int IAttributeFields::GetName_s(IAttributeFields* cls, const char** p1)
	{
		*p1 = cls->GetIdentifier().c_str();
		return 0;
	}

	int IAttributeFields::SetName_s(IAttributeFields* cls, const char* p1)
	{
		// A std::string must not be built from a null pointer, so null becomes an empty
		// identifier.
		cls->SetIdentifier(p1 ? p1 : "");
		return 0;
	}

	int IAttributeFields::AddRef_s(IAttributeFields* cls)
	{
		cls->addref();
		return 0;
	}

	int IAttributeFields::GetRefCount_s(IAttributeFields* cls, int* p1)
	{
		*p1 = cls->GetRefCount();
		return 0;
	}

	int IAttributeFields::Release_s(IAttributeFields* cls)
	{
		// This may give back the last count, so the caller must not touch cls afterwards unless it
		// holds another.
		cls->Release();
		return 0;
	}

	int IAttributeFields::GetTime_s(IAttributeFields* cls, int* p1)
	{
		*p1 = cls->GetTime();
		return 0;
	}

	int IAttributeFields::SetTime_s(IAttributeFields* cls, int p1)
	{
		cls->SetTime(p1);
		return 0;
	}

	// The function before the getter sets a value or, for a void field, carries out an action such
	// as PrintMe. ClassID, ClassName and RefCount pass null there and have only a getter. Since
	// the accessors call virtual methods, a class that overrides GetTime or SetIdentifier need not
	// install these fields again. pClass must not be null.
	int IAttributeFields::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		pClass->AddField("ClassID", FieldType_Int, nullptr, GetAttributeClassID_s, nullptr, nullptr, bOverride);
		pClass->AddField("PrintMe", FieldType_void, PrintObject_s, nullptr, nullptr, nullptr, bOverride);
		pClass->AddField("ClassName", FieldType_String, nullptr, GetAttributeClassName_s, nullptr, nullptr, bOverride);
		pClass->AddField("name", FieldType_String, SetName_s, GetName_s, nullptr, "identifier of the object", bOverride);
		pClass->AddField("addref", FieldType_void, AddRef_s, nullptr, nullptr, nullptr, bOverride);
		pClass->AddField("RefCount", FieldType_Int, nullptr, GetRefCount_s, nullptr, nullptr, bOverride);
		pClass->AddField("release", FieldType_void, Release_s, nullptr, nullptr, nullptr, bOverride);
		pClass->AddField("Time", FieldType_Int, SetTime_s, GetTime_s, nullptr, nullptr, bOverride);
		return 0;
	}
}
