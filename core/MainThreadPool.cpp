#include "core/MainThreadPool.h"

#include "core/ObjectManager.h"

namespace KelmEngine
{
	namespace
	{
		constexpr size_t kSmallestClass = 16;
		constexpr int kClassCount = 7; // 16 to 1024 bytes

		/** A released block, linked into its class's free list. */
		struct FreeBlock
		{
			FreeBlock* next;
		};

		FreeBlock* g_freeBlocks[kClassCount] = {};
	}

	int mainthread_pool_class(size_t nBytes)
	{
		if (nBytes > kMainThreadPoolLargest)
			return -1;
		int c = 0;
		for (size_t size = kSmallestClass; size < nBytes; size <<= 1)
			++c;
		return c;
	}

	void* mainthread_pool_allocate(size_t nBytes)
	{
		const int c = mainthread_pool_class(nBytes);
		if (c < 0)
			return ::operator new(nBytes);
		if (FreeBlock* block = g_freeBlocks[c])
		{
			g_freeBlocks[c] = block->next;
			return block;
		}
		void* p = mainthread_malloc(kSmallestClass << c);
		if (p == nullptr)
			throw std::bad_alloc();
		return p;
	}

	void mainthread_pool_deallocate(void* p, size_t nBytes)
	{
		if (p == nullptr)
			return;
		const int c = mainthread_pool_class(nBytes);
		if (c < 0)
		{
			::operator delete(p);
			return;
		}
		// Released blocks stay with their class for the next request of that size.
		auto* block = static_cast<FreeBlock*>(p);
		block->next = g_freeBlocks[c];
		g_freeBlocks[c] = block;
	}
}
