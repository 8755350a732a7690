#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "blockworld/core/BlockCommon.h"
#include "math/ShapeBox.h"
#include "renderer/VertexBuffer.h"

namespace KelmEngine
{
	class BlockChunk;
	class BlockRegion;
	class BlockRenderTask;
	class BlockTemplate;
	class BlockGeneralTessellator;
	class CBlockWorld;
	class CShapeSphere;
	class KelmVertexBufferPool;
	class Scoped_ReadLock;

	/** A reusable slot that shows one chunk of a region: it groups the chunk's visible blocks
	* by template and data (and by face material), tessellates them into vertex buffers of at
	* most 9,000 faces and keeps the render tasks that draw them. Built either at once on the
	* main thread, or into memory by the chunk-builder thread and uploaded later; the build
	* state hands the slot between the two threads (0 ready, 1 queued, 2 building, 3 built,
	* 4 empty). Build state, dirty flag and flag bits are atomics, since both threads write
	* them; everything else of a slot in state 1 or 2 belongs to the builder. */
	class RenderableChunk
	{
	public:
		enum ChunkBuildState
		{
			ChunkBuild_Ready = 0,
			ChunkBuild_RequestRebuild = 1,
			ChunkBuild_Rebuilding = 2,
			ChunkBuild_Rebuilt = 3,
			ChunkBuild_Empty = 4,
		};

		/** the blocks of one chunk drawn with one template and data, or one face material */
		struct InstanceGroup
		{
			BlockTemplate* m_pTemplate = nullptr;
			uint32_t m_blockData = 0;
			int32_t m_nFaceCount = 0;
			int32_t m_nMaterialId = -1;
			std::vector<uint16_t> instances;

			void reset()
			{
				m_pTemplate = nullptr;
				m_blockData = 0;
				m_nFaceCount = 0;
				m_nMaterialId = -1;
				instances.clear();
			}
			bool CanShareRenderBufferWith(const InstanceGroup* other) const;
		};

		RenderableChunk();
		~RenderableChunk();
		RenderableChunk(const RenderableChunk&) = delete;
		RenderableChunk& operator=(const RenderableChunk&) = delete;

		/** points the slot at chunk index x | z << 5 | y << 10 of region, or at nothing (null, -1) */
		void ReuseChunk(BlockRegion* region, int16_t chunkIndex);
		void Reset();
		void OnLeaveWorld();
		/** drops the render data; the slot must be rebuilt before it is drawn again */
		void ClearChunkData();
		Int16x3 GetChunkPosWs() const;
		BlockChunk* GetChunk() const;
		bool IsEmptyChunk() const { return GetChunk() == nullptr; }
		BlockRegion* GetRegion() const { return m_pRegion; }
		CBlockWorld* GetWorld() const { return m_pWorld; }
		int16_t GetChunkIndex() const { return m_chunkIndex; }
		const CShapeBox& GetShapeAABB() const { return m_bounds; }
		bool IsIntersect(const CShapeSphere& sphere) const;
		bool IsNearbyChunksLoaded() const;
		bool IsDirtyByNeighbor() const;
		/** the bound chunk's answer */
		bool GetIsDirtyByBlockChange() const;

		/** the dirty flag: a dirty slot adds no render tasks and is rebuilt */
		bool IsDirty() const { return m_bIsDirty.load(); }
		void SetDirty(bool dirty) { m_bIsDirty.store(dirty); }
		bool IsRebuildNeeded() const { return IsDirty(); }
		void SetRebuildNeeded(bool rebuild) { SetDirty(rebuild); }

		int16_t GetViewIndex() const { return m_nViewIndex; }
		void SetViewIndex(int16_t index) { m_nViewIndex = index; }
		int16_t GetChunkViewDistance() const { return m_nChunkViewDistance; }
		void SetChunkViewDistance(int16_t distance) { m_nChunkViewDistance = distance; }
		uint32_t GetRenderFrameCount() const { return m_nRenderFrameCount; }
		void SetRenderFrameCount(uint32_t frame) { m_nRenderFrameCount = frame; }
		int32_t GetDelayedRebuildTick() const { return m_nDelayedRebuildTick.load(); }
		void SetDelayedRebuildTick(int32_t tick) { m_nDelayedRebuildTick = tick; }
		int GetShaderID() const;
		void SetShaderID(int id) { m_nShaderID = id; }
		bool IsMainRenderer() const { return (m_flags.load() & 1) != 0; }
		void SetIsMainRenderer(bool on);
		bool IsDirtyByBlockChange() const { return (m_flags.load() & 2) != 0; }
		void IsDirtyByBlockChange(bool on);
		ChunkBuildState GetChunkBuildState() const { return static_cast<ChunkBuildState>(m_buildState.load()); }
		void SetChunkBuildState(ChunkBuildState state);
		bool IsBuildingBuffer() const
		{
			const int s = m_buildState.load();
			return s == ChunkBuild_RequestRebuild || s == ChunkBuild_Rebuilding;
		}
		bool IsReadyOrEmpty() const
		{
			const int s = m_buildState.load();
			return s == ChunkBuild_Ready || s == ChunkBuild_Empty;
		}
		int GetTotalFaceCount() const { return m_totalFaceCount.load(); }
		std::vector<BlockRenderTask*> GetRenderTasks() const { return m_renderTasks; }
		const std::vector<BlockRenderTask*>& GetBuilderTasks() const { return m_builderRenderTasks; }
		const std::vector<KelmMemoryBuffer>& GetMemoryBuffers() const { return m_memoryBuffers; }
		int GetVertexBufferBytes() const;
		int GetLastBufferBytes();
		/** sleeps in steps of 1 ms while the slot is queued or building; the state minus 1 */
		int WaitUntilChunkReady();

		// building
		bool ShouldRebuildRenderBuffer(CBlockWorld* world, bool checkDirty, bool checkRegionDirty);
		bool RebuildRenderBuffer(CBlockWorld* world, bool useBuilder);
		void BuildRenderGroup();
		/** The builder thread's build into memory buffers, under its scoped read lock of the
		* world. Steps aside (releasing the region's lock too) whenever a writer waits; stops
		* when the world is left, the slot is marked dirty, or the region is gone or locked. */
		void RebuildRenderBufferToMemory(Scoped_ReadLock* outerLock, int* yieldCount = nullptr);
		void UploadFromMemoryToDeviceBuffer();
		void ClearBuilderBuffer();
		KelmVertexBuffer* RequestVertexBuffer(int faceCount);
		KelmMemoryBuffer* RequestMemoryBuffer(int faceCount, int* index);
		static void ResetInstanceGroups();
		int BuildInstanceGroupsByIdAndData(BlockChunk* chunk);
		static void SortAndMergeInstanceGroupsByTexture();
		static std::vector<InstanceGroup*>& GetInstanceGroups();
		static std::map<int64_t, int>& GetInstanceMap();
		BlockGeneralTessellator& GetBlockTessellator();

		// drawing and device life
		void FillRenderQueue(CBlockWorld* world);
		void ClearRenderTasks();
		void ReleaseVertexBuffers();
		void DeleteDeviceObjects();
		void RendererRecreated();

		static void StaticInit() {}
		/** releases the whole render-task pool */
		static void StaticRelease();
		static KelmVertexBufferPool* GetVertexBufferPool();
		static int GetTotalRenderableChunks();

	private:
		/** the shared buffer filling of both builds; Sink opens, closes and names buffers */
		template <typename Sink>
		bool FillBuffers(BlockChunk* chunk, Sink& sink);
		void ReleaseBuilderTasks();
		void ReleaseActiveTasks();

		std::vector<BlockRenderTask*> m_builderRenderTasks;
		std::vector<KelmMemoryBuffer> m_memoryBuffers;
		CBlockWorld* m_pWorld = nullptr;
		BlockRegion* m_pRegion = nullptr;
		int16_t m_regionX = -1;
		uint16_t m_regionZ = 0;
		int16_t m_chunkIndex = -1;
		std::atomic<bool> m_bIsDirty{ true };
		uint32_t m_nRenderFrameCount = 0;
		int m_nLastBufferBytes = 0;
		std::atomic<int32_t> m_nDelayedRebuildTick{ 0 };
		int16_t m_nChunkViewDistance = 0;
		int16_t m_nViewIndex = 0;
		std::atomic<int> m_buildState{ ChunkBuild_Empty };
		int m_nShaderID = -1;
		std::vector<BlockRenderTask*> m_renderTasks;
		std::vector<KelmVertexBuffer*> m_vertexBuffers;
		CShapeBox m_bounds;
		std::atomic<int> m_totalFaceCount{ 0 };
		std::atomic<uint8_t> m_flags{ 3 };
	};
}
