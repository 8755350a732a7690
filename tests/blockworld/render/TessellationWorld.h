/*
 * Sets up a small entered world in which render tests can place blocks, run lighting and
 * tessellate single blocks. The constructor installs a client light grid, enters the world and
 * prepares the chunk columns around the center; after that tests register templates and set blocks
 * by world index. Set and Drain take the world's lock themselves, for writing and for reading. The
 * world also records the render tasks passed to it, so a test can look at what a slot queued.
 */
#pragma once
#include <algorithm>
#include <memory>
#include <vector>

#include "blockworld/blocks/BlockLightGridClient.h"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/render/BlockRenderTask.h"
#include "blockworld/render/BlockTessellator.h"
#include "tests/blockworld/core/TestBlockWorld.h"

namespace KelmEngine
{
	/** A test world that keeps the render tasks its slots queue, in queueing order. */
	class RecordingBlockWorld : public TestBlockWorld
	{
	public:
		/* Keeps the bare pointer only; a test clears the list itself before it records again. */
		void AddRenderTask(BlockRenderTask* pTask) override { queued.push_back(pTask); }
		std::vector<BlockRenderTask*> queued;
	};

	/** An entered world with a working light grid around block (center, center), chunk
	* columns stamped as a generator would, and templates the tests register. */
	class TessellationWorld
	{
	public:
		static constexpr int kCenter = 1000;

		TessellationWorld()
		{
			/* The new grid takes its size from the one it replaces, and it is in place before
			   EnterWorld runs. */
			m_world.SetLightGrid(std::make_unique<CBlockLightGridClient>(m_world.GetLightGrid().GetLightGridSize(), &m_world));
			/* The cast relies on the line above having installed this type. The world owns the
			   grid, and this pointer is just a shortcut to it. */
			m_grid = static_cast<CBlockLightGridClient*>(&m_world.GetLightGrid());
			m_world.EnterWorld("", kCenter * BlockConfig::g_blockSize, 30.f, kCenter * BlockConfig::g_blockSize);
			/* Seven by seven columns, chunks 59 to 65 or blocks 944 to 1055 on each axis. They
			   touch regions 1 and 2, as a region is 32 chunks wide, so the same region is asked
			   for many times. */
			for (int cx = kCenter / 16 - 3; cx <= kCenter / 16 + 3; ++cx)
			{
				for (int cz = kCenter / 16 - 3; cz <= kCenter / 16 + 3; ++cz)
				{
					m_world.CreateGetRegion(static_cast<uint16_t>(cx >> 5), static_cast<uint16_t>(cz >> 5));
					m_world.SetChunkColumnTimeStamp(static_cast<uint16_t>(cx * 16), static_cast<uint16_t>(cz * 16), 1);
				}
			}
		}
		~TessellationWorld() { m_world.LeaveWorld(); }

		BlockTemplate* Register(uint16_t id, uint32_t flags, uint16_t category = 0)
		{
			return m_world.RegisterTemplate(id, flags, category);
		}

		void Set(int x, int y, int z, uint16_t id, uint32_t data = 0)
		{
			/* Takes the write lock itself, so a caller must not hold a read lock of its own on
			   this thread when it sets a block. */
			Scoped_WriteLock lock(m_world.GetReadWriteLock());
			m_world.SetBlockTemplateIdByIdx(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), id);
			/* Zero means no user data is written, so this helper cannot be used to reset data to
			   0. */
			if (data)
				m_world.SetBlockUserDataByIdx(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), data);
		}

		/** runs light passes until one does nothing */
		void Drain()
		{
			Scoped_ReadLock readLock(m_world.GetReadWriteLock());
			while (m_grid->RunLightPass(readLock) > 0)
			{
			}
		}

		/** the block's quads as the tessellator makes them */
		std::vector<BlockVertexCompressed> Tessellate(int x, int y, int z, int materialFilter = -1)
		{
			BlockChunk* chunk = m_world.GetChunk(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), false);
			if (!chunk)
				return {};
			/* The tessellator is constructed without a world and needs one before its first block. */
			m_tessellator.SetWorld(&m_world);
			BlockVertexCompressed* vertices = nullptr;
			const int faces = m_tessellator.TessellateBlock(chunk, BlockChunk::BlockIndex(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)), 1, &vertices, materialFilter);
			/* The tessellator hands back a pointer to its vertices, four for each face, and the
			   copy keeps the result apart from later calls. */
			return faces > 0 ? std::vector<BlockVertexCompressed>(vertices, vertices + faces * 4) : std::vector<BlockVertexCompressed>{};
		}

		RecordingBlockWorld m_world;
		CBlockLightGridClient* m_grid = nullptr;
		BlockGeneralTessellator m_tessellator{ nullptr };
	};
}
