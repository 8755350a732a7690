#pragma once
#include <cstdint>

#include "blockworld/core/BlockCommon.h"

namespace KelmEngine
{
	class BlockChunk;
	class BlockRegion;

	/** One render slot of the world's active chunk box: which chunk of which region it shows.
	* The renderer keeps its buffers beside this binding; the world reuses slots as the box
	* moves. Main thread only. */
	class RenderableChunk
	{
	public:
		RenderableChunk();
		~RenderableChunk();
		RenderableChunk(const RenderableChunk&) = delete;
		RenderableChunk& operator=(const RenderableChunk&) = delete;

		/** points the slot at chunk index x | z << 5 | y << 10 of region, or at nothing (null, -1) */
		void ReuseChunk(BlockRegion* region, int16_t chunkIndex);
		void OnLeaveWorld();
		/** drops the render data; the slot must be rebuilt before it is drawn again */
		void ClearChunkData();
		const Int16x3& GetChunkPosWs() const { return m_chunkPosWs; }
		BlockChunk* GetChunk() const;
		BlockRegion* GetRegion() const { return m_pRegion; }
		int16_t GetChunkIndex() const { return m_chunkIndex; }
		bool IsRebuildNeeded() const { return m_bRebuild; }
		void SetRebuildNeeded(bool rebuild) { m_bRebuild = rebuild; }

		static void StaticInit() {}
		static int GetTotalRenderableChunks();

	private:
		BlockRegion* m_pRegion = nullptr;
		int16_t m_chunkIndex = -1;
		Int16x3 m_chunkPosWs{ -1, -1, -1 };
		bool m_bRebuild = false;
	};
}
