#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace KelmEngine
{
	class IObject;

	/** Registry of named prototype objects from which new objects are cloned
	* (for example "default_CGUIButton"). It holds one reference to a clone of
	* every registered object. Main thread only. */
	class CObjectManager
	{
	public:
		CObjectManager() = default;
		~CObjectManager();
		CObjectManager(const CObjectManager&) = delete;
		CObjectManager& operator=(const CObjectManager&) = delete;

		/** The process-wide registry, made on first use. */
		static CObjectManager& GetSingleton();

		/** Stores a clone of pObject under the name (releasing an earlier one); the caller keeps pObject. */
		void SetObject(const std::string& sName, IObject* pObject);
		/** The stored prototype (no reference added), or null. */
		IObject* GetObject(const std::string& sName) const;
		bool IsExist(const std::string& sName) const;
		/** A new clone of the prototype owned by the caller, or null. */
		IObject* CloneObject(const std::string& sName) const;
		/** Copies the prototype into pDest; nothing when the name holds none. */
		void CloneObject(const std::string& sName, IObject* pDest) const;
		/** Releases every prototype and empties the registry. */
		void Finalize();
		/** Changes whenever a prototype is set or the registry is emptied: a caller may keep a
		 * looked-up prototype while the version stays the same. */
		unsigned long long GetVersion() const { return m_version; }

	private:
		std::map<std::string, IObject*> m_objects;
		unsigned long long m_version = 0;
	};

	/** Allocates from the main thread's private space (no lock: main thread
	* only). Null when the space cannot grow. */
	void* mainthread_malloc(size_t nBytes);
	/** Returns a block of mainthread_malloc to the space. Null is ignored. */
	void mainthread_free(void* p);
}
