#include "blockworld/bmax/BMaxArena.h"

#include <cstdint>
#include <new>

namespace KelmEngine
{
	namespace
	{
		/** Large blocks stay below the heap's threshold for mapping pages of their own. */
		constexpr size_t kBlockSize = 64 * 1024;
		/** Before each object: its large block, or null for heap memory. */
		constexpr size_t kHeaderSize = 8;
		constexpr size_t kAlign = 8;

		size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }
	}

	struct BMaxArena::Block
	{
		/** Null once the arena is gone. */
		BMaxArena* owner;
		Block* prev;
		Block* next;
		size_t live;
		size_t used;
	};

	namespace
	{
		constexpr size_t kBlockStart = (sizeof(void*) * 3 + sizeof(size_t) * 2 + kAlign - 1) & ~(kAlign - 1);
	}

	void* BMaxArena::Allocate(size_t size, BMaxArena* arena)
	{
		const size_t total = RoundUp(size) + kHeaderSize;
		if (!arena || total > (kBlockSize - kBlockStart) / 4)
		{
			void* raw = ::operator new(total);
			*static_cast<Block**>(raw) = nullptr;
			return static_cast<char*>(raw) + kHeaderSize;
		}
		Block* block = arena->m_current;
		if (!block || block->used + total > kBlockSize)
		{
			void* raw = ::operator new(kBlockSize);
			block = static_cast<Block*>(raw);
			block->owner = arena;
			block->prev = nullptr;
			block->next = arena->m_blocks;
			if (arena->m_blocks)
				arena->m_blocks->prev = block;
			arena->m_blocks = block;
			block->live = 0;
			block->used = kBlockStart;
			// the previous block goes back once its objects have
			Block* previous = arena->m_current;
			arena->m_current = block;
			if (previous && previous->live == 0)
			{
				arena->Unlink(previous);
				::operator delete(previous);
			}
		}
		char* header = reinterpret_cast<char*>(block) + block->used;
		block->used += total;
		++block->live;
		*reinterpret_cast<Block**>(header) = block;
		return header + kHeaderSize;
	}

	void BMaxArena::Free(void* p) noexcept
	{
		if (!p)
			return;
		char* header = static_cast<char*>(p) - kHeaderSize;
		Block* block = *reinterpret_cast<Block**>(header);
		if (!block)
		{
			::operator delete(header);
			return;
		}
		if (--block->live != 0)
			return;
		BMaxArena* owner = block->owner;
		if (owner && owner->m_current == block)
		{
			block->used = kBlockStart;
			return;
		}
		if (owner)
			owner->Unlink(block);
		::operator delete(block);
	}

	void BMaxArena::Unlink(Block* block) noexcept
	{
		if (block->prev)
			block->prev->next = block->next;
		else
			m_blocks = block->next;
		if (block->next)
			block->next->prev = block->prev;
		if (m_current == block)
			m_current = nullptr;
	}

	BMaxArena::~BMaxArena()
	{
		for (Block* block = m_blocks; block;)
		{
			Block* next = block->next;
			if (block->live == 0)
				::operator delete(block);
			else
				block->owner = nullptr;
			block = next;
		}
	}
}
