#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace KelmEngine
{
	/** The largest request the main thread's size-class pools serve; larger ones go to the heap. */
	constexpr size_t kMainThreadPoolLargest = 1024;

	/** The size class of a request: 0 for up to 16 bytes, each next class twice as large, up to
	* kMainThreadPoolLargest; -1 above it. */
	int mainthread_pool_class(size_t nBytes);
	/** A block of at least nBytes from its size class, reusing a released block of that class
	* when there is one; class blocks come from mainthread_malloc, larger ones from the general
	* heap. Main thread only (no lock). Throws std::bad_alloc when no block can be had. */
	void* mainthread_pool_allocate(size_t nBytes);
	/** Returns a block of mainthread_pool_allocate (with the same size) for reuse by its class.
	* Null is ignored. */
	void mainthread_pool_deallocate(void* p, size_t nBytes);

	/** A standard allocator over the main thread's size-class pools, for the nodes of containers
	* that live and die on the main thread. */
	template <class T>
	class MainThreadPoolAllocator
	{
	public:
		using value_type = T;

		MainThreadPoolAllocator() noexcept = default;
		template <class U>
		MainThreadPoolAllocator(const MainThreadPoolAllocator<U>&) noexcept
		{
		}

		T* allocate(size_t n)
		{
			if (n > SIZE_MAX / sizeof(T))
				throw std::bad_array_new_length();
			return static_cast<T*>(mainthread_pool_allocate(n * sizeof(T)));
		}
		void deallocate(T* p, size_t n) noexcept { mainthread_pool_deallocate(p, n * sizeof(T)); }

		template <class U>
		bool operator==(const MainThreadPoolAllocator<U>&) const noexcept
		{
			return true;
		}
		template <class U>
		bool operator!=(const MainThreadPoolAllocator<U>&) const noexcept
		{
			return false;
		}
	};
}
