#pragma once

#include "core/RefCounted.h"

#include <atomic>
#include <string>

namespace KelmEngine
{
	class ObjectEvent;
	class IType;

	/** Root interface of engine objects: reference counted, clonable, comparable,
	* with a text form, object events and a lazily made weak-reference cell. */
	class IObject : public CRefCounted
	{
	public:
		typedef weak_ref_object<IObject> WeakRefObject;

		IObject() : m_pWeakRef(nullptr) {}
		/** A copy is a new object with no holders and no weak cell of its own. */
		IObject(const IObject& r) : CRefCounted(r), m_pWeakRef(nullptr) {}
		IObject& operator=(const IObject&) { return *this; }
		/** Clears the weak cell so that weak handles read null. */
		~IObject() override;

		/** Copies this object's state into pTarget; the base copies nothing. */
		virtual void Clone(IObject* pTarget) const;
		/** A new object (count 0) holding a copy of this one; the base makes a plain IObject. */
		virtual IObject* Clone() const;
		virtual bool Equals(const IObject* obj) const;
		/** The type descriptor of the value-type system; null in the base. */
		virtual IType* GetTypeObject();
		virtual std::string ToString() const;
		virtual int ProcessObjectEvent(const ObjectEvent& event);

		/** The object's weak cell, made on first use (or when the old one was cleared).
		* Threads that share the object may ask at once: they get the same cell. */
		WeakRefObject& GetWeakReference();

	private:
		std::atomic<WeakRefObject*> m_pWeakRef;
	};
}
