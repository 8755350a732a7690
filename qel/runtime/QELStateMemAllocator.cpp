/*
 * Serves a Lua state's memory through two allocators, each behind a function of lua_Alloc's shape
 * that casts ud back to its object. One keeps blocks of up to 256 bytes in four power-of-two pools
 * and leaves larger ones to malloc; the other draws on a pool resource that counts what it takes
 * from the heap. Both find a block's pool from the old size the caller passes, so that must be the
 * size last asked for. Neither takes a lock.
 */
#include "qel/runtime/QELStateMemAllocator.h"

#include "util/Logger.h"

#include <boost/pool/pool.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <new>

namespace QEL
{
struct CQELStateMemAllocator::Pools
{
	// 32, 64, 128 and 256-byte blocks; the first chunk of each holds 2048,
	// 1024, 512 and 256 blocks, later chunks double without bound.
	boost::pool<boost::default_user_allocator_malloc_free> p[4] = {
		boost::pool<boost::default_user_allocator_malloc_free>(32, 2048),
		boost::pool<boost::default_user_allocator_malloc_free>(64, 1024),
		boost::pool<boost::default_user_allocator_malloc_free>(128, 512),
		boost::pool<boost::default_user_allocator_malloc_free>(256, 256)};
};

namespace
{
void LogOutOfMemory()
{
	KelmEngine::CLogger::GetSingleton().WriteFormated("error: QEL memory allocation error. not enough memory \n");
}
} // namespace

CQELStateMemAllocator::CQELStateMemAllocator() : m_pools(new Pools()) {}

CQELStateMemAllocator::~CQELStateMemAllocator() = default;

// Gives the exponent of the next power of two, less one and at least 4: 32 bytes give 4 (p[0]), 33
// give 5 (p[1], 64-byte blocks), 256 give 7, and 257 give 8, which means malloc.
int CQELStateMemAllocator::SizeClass(std::size_t n)
{
	// Zero would wrap in n - 1, and one would hand __builtin_clzll a zero, whose result is
	// undefined.
	if (n <= 1)
		return 4;
	const std::size_t m = n - 1;
	const int log2 = 63 - __builtin_clzll((unsigned long long)m);
	return std::max(4, log2);
}

void CQELStateMemAllocator::deallocate(void* block, std::size_t size)
{
	if (block == nullptr)
		return;
	const int c = SizeClass(size);
	if (c > 7)
		std::free(block);
	else
		m_pools->p[c - 4].free(block);
}

void* CQELStateMemAllocator::reallocate(void* block, std::size_t oldSize, std::size_t newSize)
{
	// For a new block Lua may pass a type tag as oldSize, which can equal newSize; without the
	// null test that request would get null back.
	if (oldSize == newSize && block != nullptr)
		return block;
	if (newSize == 0)
	{
		deallocate(block, oldSize);
		return nullptr;
	}
	const int nc = SizeClass(newSize);
	if (block == nullptr || oldSize == 0)
	{
		void* p = (nc > 7) ? std::malloc(newSize) : m_pools->p[nc - 4].malloc();
		if (p == nullptr)
			LogOutOfMemory();
		return p;
	}
	const int oc = SizeClass(oldSize);
	if (nc > 7)
	{
		if (oc > 7)
		{
			void* p = std::realloc(block, newSize);
			if (p == nullptr)
				LogOutOfMemory();
			return p;
		}
		// Growth out of a pool: the old block holds at most 256 bytes and the new one more, so all
		// of oldSize fits. A failed malloc leaves the old block valid.
		void* p = std::malloc(newSize);
		if (p == nullptr)
		{
			LogOutOfMemory();
			return nullptr;
		}
		std::memcpy(p, block, oldSize);
		m_pools->p[oc - 4].free(block);
		return p;
	}
	// Blocks of one class have the same real size: 40 bytes grow to 60 within their 64-byte block,
	// without a copy.
	if (nc == oc)
		return block;
	void* p = m_pools->p[nc - 4].malloc();
	if (p == nullptr)
	{
		LogOutOfMemory();
		return nullptr;
	}
	std::memcpy(p, block, std::min(oldSize, newSize));
	deallocate(block, oldSize);
	return p;
}

void* qel_mem_alloc(void* ud, void* block, std::size_t oldSize, std::size_t newSize)
{
	CQELStateMemAllocator* a = static_cast<CQELStateMemAllocator*>(ud);
	if (newSize == 0)
	{
		a->deallocate(block, oldSize);
		return nullptr;
	}
	return a->reallocate(block, oldSize, newSize);
}

// ---------------------------------------------------------------------------
// private space

namespace
{
constexpr std::size_t kBlockAlign = alignof(std::max_align_t);
/** A block's size in the pools: a multiple of the alignment. The pools give
 * the alignment asked only to blocks of such sizes; a size between two
 * multiples comes from a pool whose blocks are no multiple of it. */
constexpr std::size_t PoolSize(std::size_t size) { return (size + kBlockAlign - 1) & ~(kBlockAlign - 1); }
} // namespace

struct CQELPrivateSpace::Impl
{
	/** The C heap, counting the bytes the space holds of it. */
	class CountingHeap : public std::pmr::memory_resource
	{
	public:
		std::size_t held = 0;

	private:
		void* do_allocate(std::size_t bytes, std::size_t alignment) override
		{
			// Throws on failure before held changes, so only memory really obtained is counted.
			void* p = std::pmr::new_delete_resource()->allocate(bytes, alignment);
			held += bytes;
			return p;
		}
		void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override
		{
			held -= bytes;
			std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
		}
		bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
	};

	// Declared before pools and so destroyed after them: their destructor still returns chunks
	// here.
	CountingHeap heap;
	std::pmr::unsynchronized_pool_resource pools{&heap};
};

CQELPrivateSpace::CQELPrivateSpace() : m_impl(new Impl()) {}

CQELPrivateSpace::~CQELPrivateSpace()
{
	// Read before release, which hands the chunks back and lowers the count.
	const std::size_t released = m_impl->heap.held;
	m_impl->pools.release();
	KelmEngine::CLogger::GetSingleton().WriteFormated("\t\tQEL thread local memory allocator released %d bytes\n", (int)released);
}

std::size_t CQELPrivateSpace::GetFootprint() const { return m_impl->heap.held; }

void CQELPrivateSpace::deallocate(void* block, std::size_t size)
{
	if (block != nullptr)
		m_impl->pools.deallocate(block, PoolSize(size), kBlockAlign);
}

void* CQELPrivateSpace::reallocate(void* block, std::size_t oldSize, std::size_t newSize)
{
	if (newSize == 0)
	{
		deallocate(block, oldSize);
		return nullptr;
	}
	if (block != nullptr && oldSize == newSize)
		return block;
	void* p;
	try
	{
		p = m_impl->pools.allocate(PoolSize(newSize), kBlockAlign);
	}
	catch (const std::bad_alloc&)
	{
		// Lua learns of failure by a null result; the old block is still untouched here.
		LogOutOfMemory();
		return nullptr;
	}
	if (block != nullptr && oldSize != 0)
	{
		// the pools keep no room beyond a block's size: a resize is a move
		std::memcpy(p, block, std::min(oldSize, newSize));
		deallocate(block, oldSize);
	}
	return p;
}

void* qel_mem_dl_alloc(void* ud, void* block, std::size_t oldSize, std::size_t newSize)
{
	return static_cast<CQELPrivateSpace*>(ud)->reallocate(block, oldSize, newSize);
}
} // namespace QEL
