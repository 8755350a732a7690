#include "blockworld/core/RenderableChunk.h"

#include <atomic>

#include "blockworld/core/BlockRegion.h"

namespace KelmEngine
{
	namespace
	{
		std::atomic<int> g_renderableChunkCount{ 0 };
	}

	RenderableChunk::RenderableChunk() { ++g_renderableChunkCount; }

	RenderableChunk::~RenderableChunk() { --g_renderableChunkCount; }

	int RenderableChunk::GetTotalRenderableChunks() { return g_renderableChunkCount.load(); }

	void RenderableChunk::ReuseChunk(BlockRegion* region, int16_t chunkIndex)
	{
		if (!region || chunkIndex < 0)
		{
			m_pRegion = nullptr;
			m_chunkIndex = -1;
			m_chunkPosWs = Int16x3(-1, -1, -1);
			return;
		}
		m_pRegion = region;
		m_chunkIndex = chunkIndex;
		m_chunkPosWs = Int16x3(static_cast<int16_t>(region->GetRegionX() * 32 + (chunkIndex & 31)),
			static_cast<int16_t>(chunkIndex >> 10), static_cast<int16_t>(region->GetRegionZ() * 32 + ((chunkIndex >> 5) & 31)));
	}

	void RenderableChunk::OnLeaveWorld()
	{
		ReuseChunk(nullptr, -1);
		m_bRebuild = false;
	}

	void RenderableChunk::ClearChunkData() { m_bRebuild = true; }

	BlockChunk* RenderableChunk::GetChunk() const
	{
		return m_pRegion ? m_pRegion->GetChunk(static_cast<uint16_t>(m_chunkIndex), false) : nullptr;
	}
}
