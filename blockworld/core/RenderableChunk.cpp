/*
 * Binds a reusable slot to one chunk of a region and holds the flags and build state through which
 * threads share it. ReuseChunk sets region, index and bounds; the chunk queries then look the
 * chunk up through the region on each call and answer false when there is none. A queued or
 * building slot must be waited for before its lists are released, as the destructor does.
 */
#include "blockworld/core/RenderableChunk.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockWorld.h"
#include "math/ShapeSphere.h"

namespace KelmEngine
{
	namespace
	{
		std::atomic<int> g_renderableChunkCount{ 0 };
	}

	RenderableChunk::RenderableChunk() { ++g_renderableChunkCount; }

	RenderableChunk::~RenderableChunk()
	{
		// the builder may still own the slot's lists
		WaitUntilChunkReady();
		ReleaseActiveTasks();
		ClearBuilderBuffer();
		ReleaseVertexBuffers();
		--g_renderableChunkCount;
	}

	int RenderableChunk::GetTotalRenderableChunks() { return g_renderableChunkCount.load(); }

	void RenderableChunk::ReuseChunk(BlockRegion* region, int16_t chunkIndex)
	{
		ClearChunkData();
		m_nLastBufferBytes = 0;
		m_chunkIndex = chunkIndex;
		if (!region)
		{
			m_pRegion = nullptr;
			m_pWorld = nullptr;
			m_regionX = -1;
			return;
		}
		m_pRegion = region;
		m_pWorld = region->GetBlockWorld();
		m_regionX = region->GetRegionX();
		m_regionZ = static_cast<uint16_t>(region->GetRegionZ());
		if (chunkIndex < 0)
			return;
		// The index packs x in bits 0-4, z in bits 5-9 and y from bit 10: 3141 gives x 5, z 2, y
		// 3.
		const int cx = chunkIndex & 31, cy = (chunkIndex >> 10) & 63, cz = (chunkIndex >> 5) & 31;
		const Uint16x3& low = region->GetMinBlockWs();
		const float b = BlockConfig::g_blockSize, c = BlockConfig::g_chunkSize;
		const Vector3 minCorner(cx * c + low.x * b, cy * c + BlockCommon::GetVerticalOffset() + low.y * b, cz * c + low.z * b);
		m_bounds = CShapeBox(minCorner, minCorner + Vector3(c, c, c));
	}

	void RenderableChunk::Reset()
	{
		m_pRegion = nullptr;
		m_regionX = -1;
		SetDirty(false);
		m_nDelayedRebuildTick = 0;
	}

	Int16x3 RenderableChunk::GetChunkPosWs() const
	{
		if (m_regionX < 0 || m_chunkIndex < 0)
			return Int16x3(-1, -1, -1);
		// The region part has its low five bits free, so OR adds the two: region x 2 and chunk x 5
		// give 64 + 5 = 69.
		return Int16x3(static_cast<int16_t>((m_regionX << 5) | (m_chunkIndex & 31)), static_cast<int16_t>(m_chunkIndex >> 10),
			static_cast<int16_t>((m_regionZ << 5) | ((m_chunkIndex >> 5) & 31)));
	}

	BlockChunk* RenderableChunk::GetChunk() const
	{
		return m_pRegion && m_chunkIndex >= 0 ? m_pRegion->GetChunk(static_cast<uint16_t>(m_chunkIndex), false) : nullptr;
	}

	bool RenderableChunk::IsIntersect(const CShapeSphere& sphere) const
	{
		return m_pRegion && m_bounds.Intersect(sphere);
	}

	bool RenderableChunk::IsNearbyChunksLoaded() const
	{
		BlockChunk* chunk = GetChunk();
		return chunk && chunk->IsNearbyChunksLoaded();
	}

	bool RenderableChunk::IsDirtyByNeighbor() const
	{
		BlockChunk* chunk = GetChunk();
		return chunk && chunk->IsDirtyByNeighbor();
	}

	bool RenderableChunk::GetIsDirtyByBlockChange() const
	{
		BlockChunk* chunk = GetChunk();
		return chunk && chunk->IsDirtyByBlockChange();
	}

	int RenderableChunk::GetShaderID() const
	{
		// An id of 0 or more set on the slot wins over the world's render method; 1 serves when
		// there is no world.
		if (m_nShaderID >= 0)
			return m_nShaderID;
		return m_pWorld ? m_pWorld->GetBlockRenderMethod() : 1;
	}

	void RenderableChunk::SetIsMainRenderer(bool on)
	{
		// The atomic bit operations keep a change another thread makes to bit 2 at the same
		// moment.
		if (on)
			m_flags.fetch_or(1);
		else
			m_flags.fetch_and(static_cast<uint8_t>(~1u));
	}

	void RenderableChunk::IsDirtyByBlockChange(bool on)
	{
		if (on)
			m_flags.fetch_or(2);
		else
			m_flags.fetch_and(static_cast<uint8_t>(~2u));
	}

	void RenderableChunk::SetChunkBuildState(ChunkBuildState state)
	{
		m_buildState.store(state);
		if (state == ChunkBuild_Ready)
			m_nDelayedRebuildTick = 0;
	}

	int RenderableChunk::WaitUntilChunkReady()
	{
		while (IsBuildingBuffer())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		// Ready gives -1, Rebuilt 2 and Empty 3. The thread that has to advance the state must not
		// wait here, or the loop never ends.
		return m_buildState.load() - 1;
	}
}
