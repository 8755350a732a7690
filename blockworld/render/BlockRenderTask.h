#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <vector>

#include "blockworld/core/BlockCommon.h"

namespace KelmEngine
{
	class BlockTemplate;

	/** The block render passes and the render queues of the client world. */
	enum BlockRenderPass
	{
		PassSolid = 0,
		PassAlphaTested = 1,
		PassBlended = 2,
		PassLiquid = 3,
	};

	/** One draw of a run of block faces from one vertex buffer with one template, data value
	* and material. Tasks live in one process-wide pool and are recycled, never freed while
	* the pool lives; every pool operation holds the pool mutex. */
	class BlockRenderTask
	{
	public:
		static BlockRenderTask* CreateTask();
		static void ReleaseTask(BlockRenderTask* task);
		/** deletes every task; the client world's destruction */
		static void ReleaseTaskPool();
		/** tasks made so far, free ones included */
		static int GetPoolSize();

		void Init(BlockTemplate* pTemplate, uint16_t data, uint32_t firstVertex, uint32_t vertexBuffer, const Uint16x3& minBlock);
		void Init(BlockTemplate* pTemplate, uint16_t data, uint32_t firstVertex, const Uint16x3& minBlock, uint32_t vertexBuffer)
		{
			Init(pTemplate, data, firstVertex, vertexBuffer, minBlock);
		}
		void Reset();
		void AddRectFace(int count) { m_nFaceCount = static_cast<uint16_t>(m_nFaceCount + count); }

		uint32_t GetRenderOrder() const { return m_nRenderOrder; }
		void SetRenderOrder(uint32_t order) { m_nRenderOrder = order; }
		uint32_t GetIndexOfFirstVertex() const { return m_nIndexOfFirstVertex; }
		int GetFaceCount() const { return m_nFaceCount; }
		int GetVertexCount() const { return 4 * m_nFaceCount; }
		int GetPrimitiveCount() const { return 2 * m_nFaceCount; }
		int32_t GetPoolSlot() const { return m_nPoolSlot; }
		const Uint16x3& GetMinBlockPos() const { return m_minBlockId_ws; }
		BlockTemplate* GetTemplate() const { return m_pTemplate; }
		uint16_t GetUserData() const { return m_nUserData; }
		int32_t GetMaterialId() const { return m_nMaterialId; }
		void SetMaterialId(int32_t id) { m_nMaterialId = id; }
		uint32_t GetVertexBuffer() const { return m_pVertexBuffer; }
		void SetVertexBuffer(uint32_t buffer) { m_pVertexBuffer = buffer; }

	private:
		uint32_t m_nRenderOrder = 0;
		uint32_t m_nIndexOfFirstVertex = 0;
		uint16_t m_nFaceCount = 0;
		Uint16x3 m_minBlockId_ws;
		/** 32 bits, so that no pool slot number overflows (the task stays 48 bytes) */
		int32_t m_nPoolSlot = 0;
		BlockTemplate* m_pTemplate = nullptr;
		uint16_t m_nUserData = 0;
		int32_t m_nMaterialId = -1;
		uint32_t m_pVertexBuffer = 0;

		// owned, so tasks still pooled at process exit are freed with the pool
		static std::vector<std::unique_ptr<BlockRenderTask>> g_renderTaskPool;
		static std::map<int32_t, bool> g_emptySlotIndices;
		static std::mutex g_renderTaskMutex;
	};
	static_assert(sizeof(BlockRenderTask) == 48, "a render task is 48 bytes");
}
