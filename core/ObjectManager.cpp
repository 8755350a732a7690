/*
 * Keeps named prototypes by reference count, and hands out memory from a pool that takes no lock.
 * SetObject stores a clone that the lookups and CloneObject read; replacing it or calling Finalize
 * drops the reference taken there. Both also raise the version, which tells holders of a looked-up
 * pointer to look again. The allocator shares no state with the registry.
 */
#include "core/ObjectManager.h"
#include "core/IObject.h"

#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <new>

namespace KelmEngine
{
	CObjectManager::~CObjectManager()
	{
		Finalize();
	}

	CObjectManager& CObjectManager::GetSingleton()
	{
		static CObjectManager s_instance;
		return s_instance;
	}

	void CObjectManager::SetObject(const std::string& sName, IObject* pObject)
	{
		if (!pObject)
			return;
		IObject* pClone = pObject->Clone();
		if (pClone)
			pClone->addref();
		++m_version;
		IObject*& slot = m_objects[sName];
		// The slot gets the new clone before the old one is released, so code run by that release
		// already finds the new state. When Clone() gave null, the name is removed rather than
		// keeping its old object.
		IObject* pOld = slot;
		slot = pClone;
		if (pOld)
			pOld->Release();
		if (!pClone)
			m_objects.erase(sName);
	}

	IObject* CObjectManager::GetObject(const std::string& sName) const
	{
		auto it = m_objects.find(sName);
		return (it != m_objects.end()) ? it->second : nullptr;
	}

	bool CObjectManager::IsExist(const std::string& sName) const
	{
		return GetObject(sName) != nullptr;
	}

	IObject* CObjectManager::CloneObject(const std::string& sName) const
	{
		IObject* pObject = GetObject(sName);
		return pObject ? pObject->Clone() : nullptr;
	}

	void CObjectManager::CloneObject(const std::string& sName, IObject* pDest) const
	{
		IObject* pObject = GetObject(sName);
		if (pObject && pDest)
			pObject->Clone(pDest);
	}

	void CObjectManager::Finalize()
	{
		// Move the map out first: a prototype's destructor may use the registry.
		std::map<std::string, IObject*> objects;
		objects.swap(m_objects);
		++m_version;
		for (auto& entry : objects)
		{
			if (entry.second)
				entry.second->Release();
		}
	}

	//////////////////////////////////////////////////////////////////////////
	// main-thread allocator

	namespace
	{
		// Each block starts with a header that remembers its size, because the
		// pool needs the size back when the block is freed.
		constexpr size_t kHeader = alignof(std::max_align_t);

		std::pmr::unsynchronized_pool_resource* GetMainThreadSpace()
		{
			// Never destroyed: blocks may be freed during static destruction.
			static std::pmr::unsynchronized_pool_resource* s_pSpace =
				new std::pmr::unsynchronized_pool_resource(std::pmr::new_delete_resource());
			return s_pSpace;
		}
	}

	void* mainthread_malloc(size_t nBytes)
	{
		// Without this check the sum below would wrap for a huge request and yield a block far too
		// small.
		if (nBytes > SIZE_MAX - kHeader)
			return nullptr;
		try
		{
			size_t nTotal = nBytes + kHeader;
			char* p = static_cast<char*>(GetMainThreadSpace()->allocate(nTotal, kHeader));
			memcpy(p, &nTotal, sizeof(nTotal));
			// With a kHeader of 16, a request for 100 bytes takes 116 and the caller gets offset
			// 16, still aligned for every fundamental type.
			return p + kHeader;
		}
		catch (const std::bad_alloc&)
		{
			return nullptr;
		}
	}

	void mainthread_free(void* p)
	{
		if (!p)
			return;
		char* pBlock = static_cast<char*>(p) - kHeader;
		size_t nTotal;
		memcpy(&nTotal, pBlock, sizeof(nTotal));
		GetMainThreadSpace()->deallocate(pBlock, nTotal, kHeader);
	}
}
