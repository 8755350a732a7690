/*
 * Holds the registry of attribute classes, by id and by name, and of object factories by class
 * name, and writes readable listings of an object's fields. One mutex guards the maps, but it is
 * held only for the lookup or insertion itself; the objects found are used after it is released.
 * CreateObject tries the attribute classes before the factories. Printing runs from PrintManual or
 * PrintObject through PrintClass to PrintField, which reads each value through the field's getter
 * according to its type code.
 */
#include "core/AttributesManager.h"
#include "core/TextFileWriter.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "util/Logger.h"

#include <exception>

namespace KelmEngine
{
	CAttributesManager::CAttributesManager() = default;

	CAttributesManager::~CAttributesManager()
	{
		// Classes are owned through the id map; the name map refers to the same objects and is
		// just cleared. A class object must therefore be registered under one id only, or it would
		// be deleted twice.
		for (auto& entry : m_classes_by_id)
			delete entry.second;
		m_classes_by_id.clear();
		m_classes_by_name.clear();
		m_factories.clear();
		// Gives back the one reference taken for each accepted factory, after the map that points
		// to them has been emptied.
		for (CObjectFactory* pFactory : m_held_factories)
			pFactory->Release();
		m_held_factories.clear();
	}

	CAttributesManager& CAttributesManager::GetSingleton()
	{
		static CAttributesManager* s_pInstance = []() {
			static CAttributesManager s_manager;
			// The process owns the manager: a stray "release" must never delete it.
			s_manager.addref();
			return &s_manager;
		}();
		return *s_pInstance;
	}

	void CAttributesManager::AddAttributeClass(int nClassID, CAttributeClass* pClass)
	{
		if (!pClass)
			return;
		std::lock_guard<std::mutex> lock(m_mutex);
		// A second class with the same name but another id takes over the name entry, while both
		// stay reachable by id. The class should be filled and sorted before this call, since its
		// lazy sort is not covered by the mutex.
		m_classes_by_id[nClassID] = pClass;
		m_classes_by_name[pClass->GetClassName()] = pClass;
	}

	CAttributeClass* CAttributesManager::GetAttributeClassByID(int nClassID)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		auto it = m_classes_by_id.find(nClassID);
		return (it != m_classes_by_id.end()) ? it->second : nullptr;
	}

	CAttributeClass* CAttributesManager::GetAttributeClassByName(const std::string& sClassName)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		auto it = m_classes_by_name.find(sClassName);
		return (it != m_classes_by_name.end()) ? it->second : nullptr;
	}

	bool CAttributesManager::RegisterObjectFactory(const std::string& sClassName, CObjectFactory* pFactory)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		// The first registration of a name wins. A null factory also occupies the name, so later
		// calls for it are refused; a refused factory gets no reference.
		if (m_factories.find(sClassName) == m_factories.end())
		{
			m_factories[sClassName] = pFactory;
			if (pFactory)
			{
				m_held_factories.push_back(pFactory);
				pFactory->addref();
			}
			return true;
		}
		CLogger::GetSingleton().WriteFormated("warn: duplicated call RegisterObjectFactory for class: %s \n", sClassName.c_str());
		return false;
	}

	CObjectFactory* CAttributesManager::GetObjectFactory(const std::string& sClassName)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		auto it = m_factories.find(sClassName);
		return (it != m_factories.end()) ? it->second : nullptr;
	}

	IAttributeFields* CAttributesManager::CreateObject(const std::string& sClassName)
	{
		// Both lookups lock and unlock on their own, so Create runs without the mutex and a
		// constructor may call back into the manager. The mutex is not recursive, and holding it
		// here would deadlock such a call.
		CAttributeClass* pClass = GetAttributeClassByName(sClassName);
		// A class found by name settles the result, even when its Create returns null; the factory
		// is asked only for names that have no attribute class.
		if (pClass)
			return pClass->Create();
		CObjectFactory* pFactory = GetObjectFactory(sClassName);
		if (pFactory)
			return pFactory->Create();
		return nullptr;
	}

	void CAttributesManager::PrintManual(const std::string& sFileName)
	{
		std::unique_ptr<ITextFileWriter> file = ITextFileWriter::CreateNewFile(sFileName);
		if (!file)
			return;
		CLogger::GetSingleton().WriteFormated("Attribute manual created at %s", sFileName.c_str());
		// The manager describes itself here: its own attribute class supplies the fields and this
		// object supplies the values.
		CAttributeClass* pClass = GetAttributeClass();
		if (pClass)
			PrintClass(file.get(), pClass, this);
	}

	void CAttributesManager::PrintObject(const std::string& sFileName, IAttributeFields* pObj)
	{
		if (!pObj)
			return;
		std::unique_ptr<ITextFileWriter> file = ITextFileWriter::CreateNewFile(sFileName);
		if (!file)
			return;
		CLogger::GetSingleton().WriteFormated("object attribute created at %s", sFileName.c_str());
		CAttributeClass* pClass = pObj->GetAttributeClass();
		if (pClass)
			PrintClass(file.get(), pClass, pObj);
	}

	void CAttributesManager::PrintClass(ITextFileWriter* pFile, CAttributeClass* pClass, IAttributeFields* pObj)
	{
		if (!pClass || !pFile)
			return;
		pFile->WriteFormated("================================\n%s\n================================\n# field num:%d\n",
			pClass->GetClassName(), pClass->GetFieldNum());
		// An exception from a getter ends the listing of this class, with the fields printed so
		// far kept, and does not reach the caller.
		try
		{
			int nCount = pClass->GetFieldNum();
			// Fields are fetched by position, which needs no name lookup and so does not trigger a
			// sort; the listing follows the present order of the vector.
			for (int i = 0; i < nCount; ++i)
				PrintField(pFile, pClass->GetField(i), pObj);
		}
		catch (...)
		{
			CLogger::GetSingleton().WriteFormated("error exposing attributes for %s\n", pClass->GetClassName());
		}
	}

	void CAttributesManager::PrintField(ITextFileWriter* pFile, CAttributeField* pField, IAttributeFields* pObj)
	{
		if (!pField || !pFile)
			return;
		pFile->WriteFormated("%-20s%s\n\t", pField->m_sFieldname.c_str(), pField->m_sHelpString.c_str());
		// Without an object or a getter the line still shows the name, help text and type.
		const bool bRead = pObj != nullptr && pField->m_getter != nullptr;
		// The type code is the only guide to what the untyped getter writes, so each case must
		// pass out-pointers of exactly that shape; a mismatch would overwrite the wrong memory.
		switch (pField->m_type)
		{
		case FieldType_Int:
		case FieldType_Enum:
		case FieldType_DWORD:
		{
			pFile->WriteFormated("%-10s\t", "int");
			int value = 0;
			// A nonzero status means the getter failed, and the value is then left blank instead
			// of showing the initial 0.
			if (bRead && pField->Get(pObj, &value) == 0)
				pFile->WriteFormated("%d", value);
			break;
		}
		case FieldType_Bool:
		{
			pFile->WriteFormated("%-10s\t", "bool");
			if (pObj)
			{
				bool value = true;
				if (bRead)
					pField->Get(pObj, &value);
				pFile->WriteFormated("%s", value ? "true" : "false");
			}
			break;
		}
		case FieldType_Float:
		{
			pFile->WriteFormated("%-10s\t", "float");
			float value = 0.f;
			if (bRead && pField->Get(pObj, &value) == 0)
				pFile->WriteFormated("%f", value);
			break;
		}
		case FieldType_Float_Float:
		{
			pFile->WriteFormated("%-10s\t", "float*2");
			float a = 0.f, b = 0.f;
			if (bRead && pField->Get(pObj, &a, &b) == 0)
				pFile->WriteFormated("(%f,%f)", a, b);
			break;
		}
		case FieldType_Float_Float_Float:
		{
			pFile->WriteFormated("%-10s\t", "float*3");
			float a = 0.f, b = 0.f, c = 0.f;
			if (bRead && pField->Get(pObj, &a, &b, &c) == 0)
				pFile->WriteFormated("(%f,%f,%f)", a, b, c);
			break;
		}
		case FieldType_Float_Float_Float_Float:
		{
			pFile->WriteFormated("%-10s\t", "float*4");
			float a = 0.f, b = 0.f, c = 0.f, d = 0.f;
			if (bRead && pField->Get(pObj, &a, &b, &c, &d) == 0)
				pFile->WriteFormated("(%f,%f,%f,%f)", a, b, c, d);
			break;
		}
		case FieldType_Double:
		{
			pFile->WriteFormated("%-10s\t", "double");
			double value = 0.0;
			if (bRead && pField->Get(pObj, &value) == 0)
				pFile->WriteFormated("%f", value);
			break;
		}
		case FieldType_Vector2:
		{
			pFile->WriteFormated("%-10s\t", "vector2");
			Vector2 v(0.f, 0.f);
			if (bRead && pField->Get(pObj, &v) == 0)
				pFile->WriteFormated("<%f,%f>", v.x, v.y);
			break;
		}
		case FieldType_Vector3:
		{
			pFile->WriteFormated("%-10s\t", "vector3");
			Vector3 v(0.f, 0.f, 0.f);
			if (bRead && pField->Get(pObj, &v) == 0)
				pFile->WriteFormated("<%f,%f,%f>", v.x, v.y, v.z);
			break;
		}
		case FieldType_Vector4:
		{
			pFile->WriteFormated("%-10s\t", "vector4");
			Vector4 v(0.f, 0.f, 0.f, 0.f);
			if (bRead && pField->Get(pObj, &v) == 0)
				pFile->WriteFormated("<%f,%f,%f,%f>", v.x, v.y, v.z, v.w);
			break;
		}
		case FieldType_String:
		{
			pFile->WriteFormated("%-10s\t", "string");
			// The getter hands out a pointer to text that is neither copied nor freed here. Null
			// is printed as empty, because "%s" must not be given a null pointer.
			const char* value = nullptr;
			if (bRead && pField->Get(pObj, &value) == 0)
				pFile->WriteFormated("%s", value ? value : "");
			break;
		}
		case FieldType_void:
			pFile->WriteFormated("%-10s\t", "void");
			// The action is only named, not run; printing an object must not set off its actions.
			pFile->WriteString("action");
			break;
		case FieldType_Deprecated:
			pFile->WriteString("deprecated");
			break;
		// Types without a case, such as quaternion, dvector3 and the matrix, get only the name and
		// help text.
		default:
			break;
		}
		pFile->WriteString("\n");
	}

	//////////////////////////////////////////////////////////////////////////
	// reflection

	namespace
	{
		// Has the shape of an action setter, object in and status out; an action takes no further
		// argument, so the file name is fixed here.
		int PrintManual_s(CAttributesManager* cls)
		{
			cls->PrintManual("attr_manual.txt");
			return 0;
		}
	}

	int CAttributesManager::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		// The inherited fields go in first, so that with bOverride set a field added below
		// replaces an inherited one of the same name.
		IAttributeFields::InstallFields(pClass, bOverride);
		// The function sits in the setter place because CAttributeField::Call runs an action
		// through the setter.
		pClass->AddField("Print Manual", FieldType_void, PrintManual_s, nullptr, nullptr, nullptr, bOverride);
		return 0;
	}
}
