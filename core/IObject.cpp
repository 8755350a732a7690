/*
 * Supplies the defaults of the root object and manages the cell through which weak handles reach
 * it. GetWeakReference makes the cell on demand and keeps one count on it; the destructor clears
 * the cell before giving that count back, so handles that still hold it read null.
 */
#include "core/IObject.h"

#include <mutex>

namespace KelmEngine
{
	namespace
	{
		// Makes the cells of shared objects one at a time (a cell is made once per object).
		std::mutex& WeakCellMutex()
		{
			static std::mutex s_mutex;
			return s_mutex;
		}
	}

	IObject::~IObject()
	{
		if (WeakRefObject* pCell = m_pWeakRef.exchange(nullptr, std::memory_order_acq_rel))
		{
			pCell->UnRef();
			pCell->Release();
		}
	}

	void IObject::Clone(IObject* /*pTarget*/) const
	{
	}

	IObject* IObject::Clone() const
	{
		IObject* obj = new IObject();
		Clone(obj);
		return obj;
	}

	bool IObject::Equals(const IObject* obj) const
	{
		return obj == this;
	}

	IType* IObject::GetTypeObject()
	{
		return nullptr;
	}

	std::string IObject::ToString() const
	{
		return std::string();
	}

	int IObject::ProcessObjectEvent(const ObjectEvent& /*event*/)
	{
		return 0;
	}

	IObject::WeakRefObject& IObject::GetWeakReference()
	{
		WeakRefObject* pCell = m_pWeakRef.load(std::memory_order_acquire);
		if (pCell && pCell->get() != nullptr)
			return *pCell;
		std::lock_guard<std::mutex> lock(WeakCellMutex());
		// Another thread may have stored a cell since the first look, so the check is repeated
		// under the lock.
		pCell = m_pWeakRef.load(std::memory_order_acquire);
		if (pCell && pCell->get() != nullptr)
			return *pCell;
		WeakRefObject* pNew = new WeakRefObject(this);
		pNew->addref();
		m_pWeakRef.store(pNew, std::memory_order_release);
		if (pCell)
			pCell->Release();
		return *pNew;
	}
}
