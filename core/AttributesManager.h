#pragma once

#include "core/IAttributeFields.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace KelmEngine
{
	class ITextFileWriter;

	/** Creates objects of one class by name; the application registers one per creatable class. */
	class CObjectFactory : public IObject
	{
	public:
		/** A new object (count 0). */
		virtual IAttributeFields* Create() = 0;
	};

	/** Process-wide registry of attribute classes (by id and by name; it owns
	* them until exit) and of object factories, and the printer of the
	* attribute manual. The registry may be read and filled from any thread:
	* a class is built whole under the build lock and only then published, so
	* a reader on another thread never sees one half made. */
	class CAttributesManager : public IAttributeFields
	{
	public:
		CAttributesManager();
		~CAttributesManager() override;

		static CAttributesManager& GetSingleton();

		int GetAttributeClassID() override { return AttributeClassId::AttributesManager; }
		const char* GetAttributeClassName() override { return "Attributes Manager"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		/** Stores the class under its id and its name (an earlier class is replaced, not deleted). */
		void AddAttributeClass(int nClassID, CAttributeClass* pClass);
		CAttributeClass* GetAttributeClassByID(int nClassID);
		CAttributeClass* GetAttributeClassByName(const std::string& sClassName);
		/** Held while one class is made and filled (recursive: filling a class
		* may ask for another's); the maps have a lock of their own. */
		std::recursive_mutex& BuildMutex() { return m_build_mutex; }

		/** Takes a count of the factory; refuses (and logs) a second factory of one name. */
		bool RegisterObjectFactory(const std::string& sClassName, CObjectFactory* pFactory);
		CObjectFactory* GetObjectFactory(const std::string& sClassName);
		/** A new object of the class: from its attribute class when one is registered, else from its factory. */
		IAttributeFields* CreateObject(const std::string& sClassName);

		/** Writes the manager's own class and values to the file (the attribute manual). */
		void PrintManual(const std::string& sFileName);
		using IAttributeFields::PrintObject;
		/** Writes the object's class with its current values to the file. */
		void PrintObject(const std::string& sFileName, IAttributeFields* pObj);
		/** Writes one class (values read from pObj when given). */
		void PrintClass(ITextFileWriter* pFile, CAttributeClass* pClass, IAttributeFields* pObj);
		/** Writes one field (its value read from pObj when given). */
		void PrintField(ITextFileWriter* pFile, CAttributeField* pField, IAttributeFields* pObj);

	private:
		std::recursive_mutex m_build_mutex;
		mutable std::mutex m_mutex;
		std::map<int, CAttributeClass*> m_classes_by_id;
		std::map<std::string, CAttributeClass*> m_classes_by_name;
		std::map<std::string, CObjectFactory*> m_factories;
		std::vector<CObjectFactory*> m_held_factories;
	};
}
