#pragma once

#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

namespace KelmEngine
{
	/** Intrusive reference count of long-lived engine objects. The count starts
	* at 0; Release deletes the object when the count before the call was 1 or
	* less. Counts are main-thread state: nothing here is atomic or locked. */
	class CRefCounted
	{
	public:
		CRefCounted() : m_refcount(0) {}
		/** A copy is a new object: it does not inherit the holders of its source. */
		CRefCounted(const CRefCounted&) : m_refcount(0) {}
		CRefCounted& operator=(const CRefCounted&) { return *this; }

		/** Decrements the count and deletes the object when it was 1 or less.
		* Returns the count after the decrement (0 or less: the object is gone). */
		virtual int Release()
		{
			int old = m_refcount--;
			if (old <= 1)
				delete this;
			return old - 1;
		}
		virtual ~CRefCounted() = default;

		void addref() { ++m_refcount; }
		int GetRefCount() const { return m_refcount; }

		/** Hands the object to the shared auto-release pool (one count held until
		* the end of the frame) and returns it. */
		CRefCounted* AddToAutoReleasePool();

	protected:
		int m_refcount;
	};

	/** Reference count that starts at 1: the creator already holds one reference. */
	class CRefCountedOne : public CRefCounted
	{
	public:
		CRefCountedOne() { m_refcount = 1; }
		CRefCountedOne(const CRefCountedOne&) : CRefCounted() { m_refcount = 1; }
		CRefCountedOne& operator=(const CRefCountedOne&) { return *this; }
	};

	/** Strong handle: holds one count of a CRefCounted object. */
	template <class T>
	class ref_ptr
	{
	public:
		ref_ptr() noexcept : m_p(nullptr) {}
		ref_ptr(std::nullptr_t) noexcept : m_p(nullptr) {}
		ref_ptr(T* p) : m_p(p) { if (m_p) m_p->addref(); }
		ref_ptr(const ref_ptr& r) : m_p(r.m_p) { if (m_p) m_p->addref(); }
		template <class U>
		ref_ptr(const ref_ptr<U>& r) : m_p(r.get()) { if (m_p) m_p->addref(); }
		ref_ptr(ref_ptr&& r) noexcept : m_p(std::exchange(r.m_p, nullptr)) {}
		~ref_ptr() { if (m_p) m_p->Release(); }

		ref_ptr& operator=(const ref_ptr& r) { reset(r.m_p); return *this; }
		template <class U>
		ref_ptr& operator=(const ref_ptr<U>& r) { reset(r.get()); return *this; }
		ref_ptr& operator=(ref_ptr&& r) noexcept
		{
			if (this != &r)
			{
				T* old = m_p;
				m_p = std::exchange(r.m_p, nullptr);
				if (old)
					old->Release();
			}
			return *this;
		}
		ref_ptr& operator=(T* p) { reset(p); return *this; }

		/** Holds p instead (the new count is taken before the old one is dropped). */
		void reset(T* p = nullptr)
		{
			if (p)
				p->addref();
			T* old = m_p;
			m_p = p;
			if (old)
				old->Release();
		}
		/** Gives up the held count to the caller without releasing it. */
		T* detach() noexcept { return std::exchange(m_p, nullptr); }

		T* get() const noexcept { return m_p; }
		T* operator->() const noexcept { return m_p; }
		T& operator*() const noexcept { return *m_p; }
		explicit operator bool() const noexcept { return m_p != nullptr; }

		template <class U>
		bool operator==(const ref_ptr<U>& r) const noexcept { return m_p == r.get(); }
		bool operator==(const T* p) const noexcept { return m_p == p; }
		bool operator==(std::nullptr_t) const noexcept { return m_p == nullptr; }
		template <class U>
		bool operator<(const ref_ptr<U>& r) const noexcept { return m_p < r.get(); }

	private:
		T* m_p;
	};

	/** The shared weak-reference cell of one object. The object holds one count
	* of it and clears the target when it dies; every weak handle holds another
	* count, so the cell outlives the object until the last handle lets go.
	* Objects that script states on other threads share (the runtime and its
	* states) hand their cell to several threads: its count and target are
	* atomic. ref_ptr of the cell type counts through this class's own addref
	* and Release. */
	template <class T>
	class weak_ref_object : public CRefCounted
	{
	public:
		explicit weak_ref_object(T* target = nullptr) : m_target(target) {}

		T* get() const { return m_target.load(std::memory_order_acquire); }
		bool IsValid() const { return get() != nullptr; }
		/** Called by the object when it is destroyed. */
		void UnRef() { m_target.store(nullptr, std::memory_order_release); }

		void addref() { m_count.fetch_add(1, std::memory_order_relaxed); }
		int GetRefCount() const { return m_count.load(std::memory_order_relaxed); }
		/** As CRefCounted::Release, on the atomic count. */
		int Release() override
		{
			const int old = m_count.fetch_sub(1, std::memory_order_acq_rel);
			if (old <= 1)
				delete this;
			return old - 1;
		}

	private:
		std::atomic<T*> m_target;
		std::atomic<int> m_count{0};
	};

	/** Weak handle over an object's weak-reference cell (interface I, read as
	* class T), for example weak_ptr<IObject, CMyObject>: I is the interface whose
	* GetWeakReference makes the cell (IObject for every engine object). It never
	* keeps the object alive and reads null once the object is gone. */
	template <class I, class T = I>
	class weak_ptr
	{
	public:
		typedef weak_ref_object<I> cell_type;

		weak_ptr() = default;
		weak_ptr(std::nullptr_t) {}
		weak_ptr(T* obj) { reset(obj); }
		explicit weak_ptr(cell_type* cell) : m_cell(cell) {}

		weak_ptr& operator=(T* obj) { reset(obj); return *this; }
		weak_ptr& operator=(std::nullptr_t) { m_cell.reset(); return *this; }

		void reset() { m_cell.reset(); }
		void reset(T* obj)
		{
			if (obj)
				m_cell.reset(&obj->GetWeakReference());
			else
				m_cell.reset();
		}

		/** The object, or null when the handle is empty or the object has died. */
		T* get() const { return m_cell ? static_cast<T*>(m_cell->get()) : nullptr; }
		T* operator->() const { return get(); }
		T& operator*() const { return *get(); }
		explicit operator bool() const { return get() != nullptr; }
		bool expired() const { return get() == nullptr; }

		cell_type* GetWeakRef() const { return m_cell.get(); }

		template <class I2, class T2>
		bool operator==(const weak_ptr<I2, T2>& r) const { return m_cell.get() == r.GetWeakRef(); }
		bool operator==(const T* p) const { return get() == p; }

	private:
		ref_ptr<cell_type> m_cell;
	};

	/** A list of objects whose release is deferred to a safe point. The shared
	* pool (GetInstance) is emptied by the application at the end of every
	* frame; owners may also keep private pools. The pool holds one count per
	* entry; the same object may be added several times. */
	class CObjectAutoReleasePool
	{
	public:
		CObjectAutoReleasePool();
		virtual ~CObjectAutoReleasePool();
		CObjectAutoReleasePool(const CObjectAutoReleasePool&) = delete;
		CObjectAutoReleasePool& operator=(const CObjectAutoReleasePool&) = delete;

		/** The shared pool, made on first use (main thread only). */
		static CObjectAutoReleasePool* GetInstance();
		/** Destroys the shared pool (releasing its entries); the next GetInstance makes a new one. */
		static void DestoryInstance();

		void AddObject(CRefCounted* pObject);
		bool contains(const CRefCounted* pObject) const;
		/** Releases every entry once, first to last, and empties the list (capacity kept). */
		void clear();
		/** Writes the entries to the application log. */
		void dump();

	private:
		void ReleaseAll();

		std::vector<CRefCounted*> m_objects;
	};
}
