#pragma once
// Optional allocation function of a Lua state: small blocks (up to 256 bytes)
// come from four free lists of fixed-size blocks, larger ones from the C heap.
// Lua passes the old size of every block it resizes or frees, so no size is
// stored per block. Not thread-safe: one allocator serves one Lua state.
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
} // namespace QEL
