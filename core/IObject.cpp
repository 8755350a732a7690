#include "core/IObject.h"

namespace KelmEngine
{
	IObject::~IObject()
	{
		if (m_pWeakRef)
		{
			m_pWeakRef->UnRef();
			m_pWeakRef->Release();
			m_pWeakRef = nullptr;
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
		if (m_pWeakRef && m_pWeakRef->get() != nullptr)
			return *m_pWeakRef;
		WeakRefObject* pCell = new WeakRefObject(this);
		if (m_pWeakRef)
			m_pWeakRef->Release();
		pCell->addref();
		m_pWeakRef = pCell;
		return *pCell;
	}
}
