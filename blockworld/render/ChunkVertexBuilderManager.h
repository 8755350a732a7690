#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/IAttributeFields.h"

namespace KelmEngine
{
	class CBlockWorld;
	class RenderableChunk;
	class Scoped_ReadLock;

	/** The chunk-builder thread and its two queues: slots waiting to be built (at most 4)
	* and slots built into memory waiting for upload. The builder reads the world under its
	* read lock and steps aside for writers; the main thread queues, uploads (a bounded
	* number per frame), starts and stops. Lock order: the world's lock, then the queue
	* mutex; the wake-up mutex is taken with no other lock held. A slot that leaves the
	* queues without being built returns to state 0 under the queue mutex. */
	class ChunkVertexBuilderManager : public IAttributeFields
	{
	public:
		ChunkVertexBuilderManager();
		~ChunkVertexBuilderManager() override;

		const char* GetAttributeClassName() override { return "ChunkVertexBuilderManager"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		static ChunkVertexBuilderManager& GetInstance();
		/** the manager when one exists (the application's release pool may have ended it) */
		static ChunkVertexBuilderManager* PeekInstance();

		void StartChunkBuildThread(CBlockWorld* world);
		/** empties both queues and stops and joins the builder; may be called while the
		* calling thread holds the world's write lock */
		void Cleanup();
		bool AddChunk(RenderableChunk* slot);
		/** drops from the pending queue every slot not in keep (all without a set) */
		void RemovePendingChunks(const std::set<RenderableChunk*>* keep = nullptr);
		bool ProcessOneChunk(Scoped_ReadLock& readLock);
		void UploadPendingChunksToDevice();
		int GetPendingChunksCount();
		int GetBuiltChunksCount();
		bool IsBuilderRunning() const { return m_thread.joinable(); }
		/** step-asides of the builder's builds so far */
		int GetStepAsideCount() const { return m_stepAsides.load(); }

		int GetMaxChunksToUploadPerTick() const { return m_nMaxChunksToUploadPerTick; }
		void SetMaxChunksToUploadPerTick(int n) { m_nMaxChunksToUploadPerTick = n; }
		int GetMaxBytesToUploadPerTick() const { return m_nMaxBytesToUploadPerTick; }
		void SetMaxBytesToUploadPerTick(int n) { m_nMaxBytesToUploadPerTick = n; }

	private:
		void ChunkBuildThreadProc();
		void Wake();
		/** slots leaving the queues unbuilt: back to state 0 (queue mutex held) */
		static void DropQueued(std::vector<RenderableChunk*>& slots);

		std::vector<RenderableChunk*> m_pendingChunks;
		std::vector<RenderableChunk*> m_builtChunks;
		std::mutex m_queueMutex;
		std::mutex m_wakeMutex;
		std::thread m_thread;
		std::condition_variable m_wakeSignal;
		std::atomic<bool> m_bRunning{ false };
		std::atomic<CBlockWorld*> m_pWorld{ nullptr };
		int m_nMaxPendingChunks = 4;
		int m_nMaxBuiltChunks = 4;
		int m_nMaxChunksToUploadPerTick = 8;
		int m_nMaxBytesToUploadPerTick = 4 * 1024 * 1024;
		std::atomic<int> m_stepAsides{ 0 };
	};
}
