#include "core/RefCounted.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		CObjectAutoReleasePool* g_pSharedPool = nullptr;
	}

	CRefCounted* CRefCounted::AddToAutoReleasePool()
	{
		CObjectAutoReleasePool::GetInstance()->AddObject(this);
		return this;
	}

	CObjectAutoReleasePool::CObjectAutoReleasePool()
	{
		m_objects.reserve(100);
	}

	CObjectAutoReleasePool::~CObjectAutoReleasePool()
	{
		ReleaseAll();
	}

	CObjectAutoReleasePool* CObjectAutoReleasePool::GetInstance()
	{
		if (!g_pSharedPool)
			g_pSharedPool = new CObjectAutoReleasePool();
		return g_pSharedPool;
	}

	void CObjectAutoReleasePool::DestoryInstance()
	{
		// Forget the pool first: destructors of released objects may hand new
		// objects to a fresh shared pool.
		CObjectAutoReleasePool* pPool = g_pSharedPool;
		g_pSharedPool = nullptr;
		delete pPool;
	}

	void CObjectAutoReleasePool::AddObject(CRefCounted* pObject)
	{
		if (!pObject)
			return;
		pObject->addref();
		m_objects.push_back(pObject);
	}

	bool CObjectAutoReleasePool::contains(const CRefCounted* pObject) const
	{
		for (const CRefCounted* p : m_objects)
		{
			if (p == pObject)
				return true;
		}
		return false;
	}

	void CObjectAutoReleasePool::ReleaseAll()
	{
		// Indexed on purpose: a destructor run by Release may add objects to
		// this very pool, which can move the array. Such late entries are
		// released in the same pass.
		for (size_t i = 0; i < m_objects.size(); ++i)
			m_objects[i]->Release();
		m_objects.clear();
	}

	void CObjectAutoReleasePool::clear()
	{
		ReleaseAll();
	}

	void CObjectAutoReleasePool::dump()
	{
		CLogger& log = CLogger::GetSingleton();
		log.WriteFormated("CObjectAutoReleasePool: number of managed object %d\n", (int)m_objects.size());
		log.WriteFormated("%20s%20s%20s\n", "Object pointer", "Object id", "reference count");
		for (CRefCounted* p : m_objects)
			log.WriteFormated("%20p%20u\n", (void*)p, (unsigned)p->GetRefCount());
	}
}
