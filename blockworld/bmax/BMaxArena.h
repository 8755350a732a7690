#pragma once
// Memory for the cells and rectangles of a block-max parse. A model holds one cell per block
// and one rectangle per merged face; taking tens of thousands of small heap blocks one by one
// costs more than building them, so they are cut from large blocks instead.
#include <cstddef>

namespace KelmEngine
{
	class BMaxArena
	{
	public:
		BMaxArena() = default;
		/** Large blocks whose objects have all died go back to the heap; the others follow
		* when their last object dies. */
		~BMaxArena();
		BMaxArena(const BMaxArena&) = delete;
		BMaxArena& operator=(const BMaxArena&) = delete;

		/** Memory for one object of at most 8-byte alignment: from the arena's large block,
		* or from the heap when there is no arena. */
		static void* Allocate(size_t size, BMaxArena* arena);
		/** Gives back memory of Allocate. A large block goes back to the heap when its last
		* object has died and the arena no longer cuts from it; the block being cut from is
		* reused from its start instead. Null is ignored. */
		static void Free(void* p) noexcept;

	private:
		struct Block;
		void Unlink(Block* block) noexcept;

		/** Every large block the arena cut from that still holds objects, and the current one. */
		Block* m_blocks = nullptr;
		Block* m_current = nullptr;
	};

	/** A base that has a class's objects made in an arena ("new (arena) T(...)") or on the
	* heap ("new T(...)"); either kind is deleted as usual. */
	struct BMaxArenaAllocated
	{
		static void* operator new(size_t size) { return BMaxArena::Allocate(size, nullptr); }
		static void* operator new(size_t size, BMaxArena& arena) { return BMaxArena::Allocate(size, &arena); }
		static void operator delete(void* p) noexcept { BMaxArena::Free(p); }
		static void operator delete(void* p, BMaxArena&) noexcept { BMaxArena::Free(p); }
	};
}
