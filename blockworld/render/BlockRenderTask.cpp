/*
 * Hands out render tasks from a growing pool and tracks the free ones by slot number. CreateTask
 * reuses a free slot or appends a task, Init prepares it for one draw, and ReleaseTask resets it
 * and lists its slot as free.
 */
#include "blockworld/render/BlockRenderTask.h"

namespace KelmEngine
{
	std::vector<std::unique_ptr<BlockRenderTask>> BlockRenderTask::g_renderTaskPool;
	std::map<int32_t, bool> BlockRenderTask::g_emptySlotIndices;
	std::mutex BlockRenderTask::g_renderTaskMutex;

	BlockRenderTask* BlockRenderTask::CreateTask()
	{
		std::lock_guard<std::mutex> lock(g_renderTaskMutex);
		if (!g_emptySlotIndices.empty())
		{
			// The map is ordered, so the lowest free slot goes first: with 2 and 5 free, slot 2 is
			// reused.
			auto first = g_emptySlotIndices.begin();
			BlockRenderTask* task = g_renderTaskPool[static_cast<size_t>(first->first)].get();
			g_emptySlotIndices.erase(first);
			return task;
		}
		auto* task = new BlockRenderTask();
		// Taken before the append, so the number equals the task's index in the vector.
		task->m_nPoolSlot = static_cast<int32_t>(g_renderTaskPool.size());
		g_renderTaskPool.emplace_back(task);
		return task;
	}

	void BlockRenderTask::ReleaseTask(BlockRenderTask* task)
	{
		if (!task)
			return;
		std::lock_guard<std::mutex> lock(g_renderTaskMutex);
		task->Reset();
		g_emptySlotIndices[task->m_nPoolSlot] = true;
	}

	void BlockRenderTask::ReleaseTaskPool()
	{
		std::lock_guard<std::mutex> lock(g_renderTaskMutex);
		// Both go together: a leftover free slot would index an empty vector. Task pointers handed
		// out earlier dangle afterwards.
		g_renderTaskPool.clear();
		g_emptySlotIndices.clear();
	}

	int BlockRenderTask::GetPoolSize()
	{
		std::lock_guard<std::mutex> lock(g_renderTaskMutex);
		return static_cast<int>(g_renderTaskPool.size());
	}

	void BlockRenderTask::Init(BlockTemplate* pTemplate, uint16_t data, uint32_t firstVertex, uint32_t vertexBuffer, const Uint16x3& minBlock)
	{
		m_pTemplate = pTemplate;
		m_nUserData = data;
		m_nIndexOfFirstVertex = firstVertex;
		m_pVertexBuffer = vertexBuffer;
		m_minBlockId_ws = minBlock;
		m_nRenderOrder = 0;
		m_nFaceCount = 0;
	}

	void BlockRenderTask::Reset()
	{
		m_nIndexOfFirstVertex = 0;
		m_nFaceCount = 0;
		m_pTemplate = nullptr;
		m_nUserData = 0;
		m_pVertexBuffer = 0;
	}
}
