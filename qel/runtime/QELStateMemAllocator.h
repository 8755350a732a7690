#pragma once
// Optional allocation functions of a Lua state: the pooled allocator (small
// blocks, up to 256 bytes, from four free lists of fixed-size blocks, larger
// ones from the C heap) and the private space (the whole heap of one Lua
// state, released at once). Lua passes the old size of every block it resizes
// or frees, so no size is stored per block. Not thread-safe: one allocator
// serves one Lua state.
#include <cstddef>
#include <memory>

namespace QEL
{
class CQELStateMemAllocator
{
public:
	CQELStateMemAllocator();
	/** Frees all pool memory, whatever is still handed out. */
	~CQELStateMemAllocator();
	CQELStateMemAllocator(const CQELStateMemAllocator&) = delete;
	CQELStateMemAllocator& operator=(const CQELStateMemAllocator&) = delete;

	/** Lua's contract: newSize 0 frees (null result); otherwise the first
	 * min(oldSize, newSize) bytes are kept. Null when memory is exhausted. */
	void* reallocate(void* block, std::size_t oldSize, std::size_t newSize);
	void deallocate(void* block, std::size_t size);

	/** Size class of a request: 4..7 for the 32..256-byte pools, above 7 the heap. */
	static int SizeClass(std::size_t n);

private:
	struct Pools;
	std::unique_ptr<Pools> m_pools;
};

/** lua_Alloc over a CQELStateMemAllocator passed as ud. */
void* qel_mem_alloc(void* ud, void* block, std::size_t oldSize, std::size_t newSize);

/** A private allocation space that one Lua state's whole heap lives in:
 * blocks of every size come from pools of the space's own, which take memory
 * from the C heap in chunks, and everything goes back to the heap at once
 * when the space is destroyed (logging how many bytes it gave back). No
 * lock: it serves the one thread of its Lua state. Lua names the old size of
 * every block it resizes or frees, so no size is stored per block. */
class CQELPrivateSpace
{
public:
	CQELPrivateSpace();
	~CQELPrivateSpace();
	CQELPrivateSpace(const CQELPrivateSpace&) = delete;
	CQELPrivateSpace& operator=(const CQELPrivateSpace&) = delete;

	/** Lua's contract (see CQELStateMemAllocator::reallocate); null when memory is exhausted. */
	void* reallocate(void* block, std::size_t oldSize, std::size_t newSize);
	void deallocate(void* block, std::size_t size);
	/** Bytes the space holds from the C heap now. */
	std::size_t GetFootprint() const;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

/** lua_Alloc over a CQELPrivateSpace passed as ud. */
void* qel_mem_dl_alloc(void* ud, void* block, std::size_t oldSize, std::size_t newSize);
} // namespace QEL
