/*
 * Builds chunk geometry on one worker thread and hands the results back for upload. AddChunk puts
 * a slot on the pending list, the worker builds it in memory through ProcessOneChunk and moves it
 * to the built list, and UploadPendingChunksToDevice passes built slots to the device within
 * per-call limits. The build state follows this path from RequestRebuild through Rebuilding and
 * Rebuilt back to Ready. m_queueMutex guards both lists, while the worker reads the world under
 * its read lock and gives that up before it sleeps.
 */
#include "blockworld/render/ChunkVertexBuilderManager.h"

#include <algorithm>
#include <cstdlib>

#include "app/Globals.h"
#include "app/KelmEngineAppBase.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/core/RenderableChunk.h"
#include "core/AttributeClass.h"
#include "io/BlockReadWriteLock.h"

namespace KelmEngine
{
	namespace
	{
		ChunkVertexBuilderManager* g_chunkBuilder = nullptr;

		bool AreFaceNeighbors(RenderableChunk* a, RenderableChunk* b)
		{
			const Int16x3 p = a->GetChunkPosWs(), q = b->GetChunkPosWs();
			const int dx = std::abs(p.x - q.x), dy = std::abs(p.y - q.y), dz = std::abs(p.z - q.z);
			// Chunks at (0,0,0) and (1,0,0) give 1 and share a face; a diagonal (1,1,0) gives 2,
			// and a chunk with itself 0.
			return dx + dy + dz == 1;
		}
	}

	ChunkVertexBuilderManager::ChunkVertexBuilderManager() = default;

	ChunkVertexBuilderManager::~ChunkVertexBuilderManager()
	{
		// The worker uses this object's members, so it must be joined before they are destroyed.
		Cleanup();
		if (g_chunkBuilder == this)
			g_chunkBuilder = nullptr;
	}

	ChunkVertexBuilderManager& ChunkVertexBuilderManager::GetInstance()
	{
		if (!g_chunkBuilder)
		{
			g_chunkBuilder = new ChunkVertexBuilderManager();
			if (CKelmEngineAppBase* app = CGlobals::GetApp())
				app->AddToSingletonReleasePool(g_chunkBuilder);
		}
		return *g_chunkBuilder;
	}

	ChunkVertexBuilderManager* ChunkVertexBuilderManager::PeekInstance() { return g_chunkBuilder; }

	void ChunkVertexBuilderManager::DropQueued(std::vector<RenderableChunk*>& slots)
	{
		for (RenderableChunk* slot : slots)
		{
			// a queued slot nobody will build is ready to be scheduled again (it stays dirty)
			if (slot && slot->GetChunkBuildState() == RenderableChunk::ChunkBuild_RequestRebuild)
				slot->SetChunkBuildState(RenderableChunk::ChunkBuild_Ready);
		}
		slots.clear();
	}

	void ChunkVertexBuilderManager::Wake()
	{
		std::lock_guard<std::mutex> wake(m_wakeMutex);
		m_wakeSignal.notify_all();
	}

	void ChunkVertexBuilderManager::StartChunkBuildThread(CBlockWorld* world)
	{
		if (m_bRunning.load() && m_thread.joinable())
			return;
		// Assigning to a std::thread that is still joinable terminates the program, so an old one
		// is joined first. World and flag are stored before the start because the worker reads
		// both at once.
		Cleanup();
		m_pWorld.store(world);
		m_bRunning.store(true);
		m_thread = std::thread([this] { ChunkBuildThreadProc(); });
	}

	void ChunkVertexBuilderManager::Cleanup()
	{
		{
			std::lock_guard<std::mutex> lock(m_queueMutex);
			DropQueued(m_pendingChunks);
			// built slots keep state 3 only while queued for upload: they are rebuilt later
			for (RenderableChunk* slot : m_builtChunks)
			{
				if (slot->GetChunkBuildState() == RenderableChunk::ChunkBuild_Rebuilt)
					slot->SetChunkBuildState(RenderableChunk::ChunkBuild_Ready);
			}
			m_builtChunks.clear();
		}
		CBlockWorld* world = m_pWorld.load();
		if (!m_thread.joinable())
		{
			m_bRunning.store(false);
			return;
		}
		BlockReadWriteLock* lock = world ? &world->GetReadWriteLock() : nullptr;
		int depth = 0;
		// The worker may need the read lock to reach its stop check, so joining it while this
		// thread holds the write lock could deadlock. Every recursion level is released and taken
		// again after the join: depth 2 means two EndWrite and two BeginWrite calls. Other threads
		// may write in between.
		if (lock && lock->HasWriterLock() && lock->IsCurrentThreadHasWriterLock())
		{
			// let the builder reach the point where it sees the stop
			depth = lock->GetWritelockRecursiveDepth();
			for (int i = 0; i < depth; ++i)
				lock->EndWrite();
		}
		m_bRunning.store(false);
		Wake();
		m_thread.join();
		for (int i = 0; i < depth; ++i)
			lock->BeginWrite();
		std::lock_guard<std::mutex> queue(m_queueMutex);
		DropQueued(m_pendingChunks);
		m_builtChunks.clear();
	}

	bool ChunkVertexBuilderManager::AddChunk(RenderableChunk* slot)
	{
		{
			std::lock_guard<std::mutex> lock(m_queueMutex);
			if (static_cast<int>(m_pendingChunks.size()) >= m_nMaxPendingChunks || !slot || static_cast<int>(m_builtChunks.size()) >= m_nMaxBuiltChunks ||
				slot->IsBuildingBuffer())
				return false;
			// Read before the state changes below, because the old state decides whether an
			// earlier block-change mark is carried over.
			const bool wasReadyOrEmpty = slot->IsReadyOrEmpty();
			const bool keep = !wasReadyOrEmpty && slot->IsDirtyByBlockChange();
			slot->SetChunkBuildState(RenderableChunk::ChunkBuild_RequestRebuild);
			slot->IsDirtyByBlockChange(keep || slot->GetIsDirtyByBlockChange());
			m_pendingChunks.push_back(slot);
		}
		// Called after m_queueMutex is released: the worker takes m_queueMutex while holding
		// m_wakeMutex, so waking it from inside the queue lock would reverse that order and could
		// deadlock.
		Wake();
		return true;
	}

	// A null keep drops the whole list. A slot already in Rebuilding may leave the list too, but
	// its build goes on and still ends in the built list.
	void ChunkVertexBuilderManager::RemovePendingChunks(const std::set<RenderableChunk*>* keep)
	{
		std::lock_guard<std::mutex> lock(m_queueMutex);
		std::vector<RenderableChunk*> kept, dropped;
		for (RenderableChunk* slot : m_pendingChunks)
		{
			if (keep && keep->count(slot))
				kept.push_back(slot);
			else
				dropped.push_back(slot);
		}
		m_pendingChunks.swap(kept);
		DropQueued(dropped);
	}

	bool ChunkVertexBuilderManager::ProcessOneChunk(Scoped_ReadLock& readLock)
	{
		RenderableChunk* slot = nullptr;
		{
			std::lock_guard<std::mutex> lock(m_queueMutex);
			auto it = m_pendingChunks.begin();
			while (it != m_pendingChunks.end())
			{
				RenderableChunk* s = *it;
				if (!s)
				{
					++it;
					continue;
				}
				if (!s->IsBuildingBuffer())
				{
					it = m_pendingChunks.erase(it);
					continue;
				}
				slot = s;
				slot->SetChunkBuildState(RenderableChunk::ChunkBuild_Rebuilding);
				break;
			}
		}
		if (!slot)
			return false;
		int yields = 0;
		// Runs without m_queueMutex, so callers can queue and upload meanwhile. The slot stays on
		// the pending list until it is done and still counts as pending.
		slot->RebuildRenderBufferToMemory(&readLock, &yields);
		m_stepAsides.fetch_add(yields);
		std::lock_guard<std::mutex> lock(m_queueMutex);
		// Searched again by value, since the list may have changed during the build and the old
		// iterator may be invalid.
		m_pendingChunks.erase(std::remove(m_pendingChunks.begin(), m_pendingChunks.end(), slot), m_pendingChunks.end());
		slot->SetChunkBuildState(RenderableChunk::ChunkBuild_Rebuilt);
		m_builtChunks.push_back(slot);
		return true;
	}

	void ChunkVertexBuilderManager::ChunkBuildThreadProc()
	{
		CBlockWorld* world = m_pWorld.load();
		if (!world)
			return;
		Scoped_ReadLock readLock(world->GetReadWriteLock());
		while (m_bRunning.load() && world->IsInBlockWorld())
		{
			if (!ProcessOneChunk(readLock) && GetPendingChunksCount() == 0)
			{
				readLock.unlock();
				{
					std::unique_lock<std::mutex> wake(m_wakeMutex);
					// Checked again under m_wakeMutex, which Wake also takes: a chunk or stop that
					// came before is seen here, and a later one can signal only once the wait has
					// begun.
					if (m_bRunning.load() && GetPendingChunksCount() == 0)
						m_wakeSignal.wait(wake);
				}
				readLock.lock();
			}
		}
		readLock.unlock();
		std::lock_guard<std::mutex> lock(m_queueMutex);
		DropQueued(m_pendingChunks);
		m_builtChunks.clear();
	}

	void ChunkVertexBuilderManager::UploadPendingChunksToDevice()
	{
		std::unique_lock<std::mutex> lock(m_queueMutex);
		int count = 0, bytes = 0;
		while (!m_builtChunks.empty())
		{
			// Slots with block changes go first, and the rest keep their build order. The worker
			// can add slots whenever the lock is free, so each round sorts anew.
			std::stable_sort(m_builtChunks.begin(), m_builtChunks.end(), [](RenderableChunk* a, RenderableChunk* b) {
				return a->IsDirtyByBlockChange() && !b->IsDirtyByBlockChange();
			});
			// Holding back ends once nothing is pending or the built list is full. With a limit of
			// 8, eight built slots are let go, since AddChunk refuses new work at that size.
			const bool mayHold = !m_pendingChunks.empty() && static_cast<int>(m_builtChunks.size()) < std::max(4, m_nMaxBuiltChunks);
			auto heldBack = [&](size_t i) {
				RenderableChunk* s = m_builtChunks[i];
				if (!mayHold || s->IsDirty() || s->GetChunkViewDistance() > 2)
					return false;
				// A nearby changed slot waits while a face neighbour is still pending, so both
				// sides of a chunk border can reach the device together. An unchanged slot waits
				// only for changed neighbours.
				if (s->IsDirtyByBlockChange())
				{
					for (RenderableChunk* p : m_pendingChunks)
						if (p && AreFaceNeighbors(s, p))
							return true;
					return false;
				}
				for (RenderableChunk* p : m_pendingChunks)
					if (p && p->IsDirtyByBlockChange() && AreFaceNeighbors(s, p))
						return true;
				// Looking at earlier entries is enough, because the sort put all changed slots in
				// front.
				for (size_t j = 0; j < i; ++j)
					if (m_builtChunks[j]->IsDirtyByBlockChange() && AreFaceNeighbors(s, m_builtChunks[j]))
						return true;
				return false;
			};
			size_t pick = 0;
			while (pick < m_builtChunks.size() && heldBack(pick))
				++pick;
			if (pick == m_builtChunks.size())
				break;
			RenderableChunk* slot = m_builtChunks[pick];
			m_builtChunks.erase(m_builtChunks.begin() + static_cast<std::ptrdiff_t>(pick));
			lock.unlock();
			// The slot was dirtied after its build, so the result is outdated and is discarded. It
			// becomes Ready below and can be queued again.
			if (slot->IsDirty())
			{
				slot->ReleaseVertexBuffers();
				slot->ClearRenderTasks();
				slot->ClearBuilderBuffer();
			}
			else if (slot->GetChunkBuildState() == RenderableChunk::ChunkBuild_Rebuilt)
				slot->UploadFromMemoryToDeviceBuffer();
			lock.lock();
			slot->SetChunkBuildState(RenderableChunk::ChunkBuild_Ready);
			if (++count >= m_nMaxChunksToUploadPerTick)
				break;
			bytes += slot->GetVertexBufferBytes();
			// Tested after the upload, so one oversized chunk still gets through: with a limit of
			// 1000, two chunks of 600 are both uploaded before the loop stops.
			if (bytes >= m_nMaxBytesToUploadPerTick)
				break;
			lock.unlock();
			lock.lock();
		}
	}

	int ChunkVertexBuilderManager::GetPendingChunksCount()
	{
		// Takes the non-recursive m_queueMutex, so a caller must not already hold it.
		std::lock_guard<std::mutex> lock(m_queueMutex);
		return static_cast<int>(m_pendingChunks.size());
	}

	int ChunkVertexBuilderManager::GetBuiltChunksCount()
	{
		std::lock_guard<std::mutex> lock(m_queueMutex);
		return static_cast<int>(m_builtChunks.size());
	}

	int ChunkVertexBuilderManager::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef ChunkVertexBuilderManager M;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("MaxChunksToUploadPerTick", FieldType_Int, [](M* c, int v) { c->SetMaxChunksToUploadPerTick(v); return 0; }, [](M* c, int* v) { *v = c->GetMaxChunksToUploadPerTick(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxBytesToUploadPerTick", FieldType_Int, [](M* c, int v) { c->SetMaxBytesToUploadPerTick(v); return 0; }, [](M* c, int* v) { *v = c->GetMaxBytesToUploadPerTick(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("PendingChunksCount", FieldType_Int, nullptr, [](M* c, int* v) { *v = c->GetPendingChunksCount(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
