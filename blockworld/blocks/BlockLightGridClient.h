#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include "blockworld/core/BlockLightGridBase.h"
#include "io/BlockReadWriteLock.h"

namespace KelmEngine
{
	/** The working light grid: sun and torch light kept right while blocks change. Requests
	* (dirty blocks, dirty and forced chunk columns) come from the main thread under the
	* world's write lock; a light thread works them off under a read lock that it hands to
	* waiting writers. The dirty-block map and light bytes are guarded by the world's lock,
	* the column sets and grid bounds by the grid's own recursive mutex. */
	class CBlockLightGridClient : public CBlockLightGridBase
	{
	public:
		/** queue and batch limits */
		static const int s_queueCapacity = 32768;

		CBlockLightGridClient(int size, CBlockWorld* world);
		~CBlockLightGridClient() override;

		void OnEnterWorld() override;
		/** Joins the light thread (a caller holding the write lock gives it up meanwhile) and
		* discards every request. */
		void OnLeaveWorld() override;
		void OnWorldMove(uint16_t centerChunkX, uint16_t centerChunkZ) override;
		/** starts the light thread while the world is entered (each frame) */
		void UpdateLighting() override;
		bool GetBrightness(const Uint16x3& pos, uint8_t* out, int count, int mode) override;
		void SetLightDirty(const Uint16x3& pos, bool isSunLight, int8_t value) override;
		void NotifyBlockHeightChanged(uint16_t x, uint16_t z, const ChunkMaxHeight& previous) override;
		void AddDirtyColumn(uint16_t chunkX, uint16_t chunkZ) override;
		void SetColumnPreloaded(uint16_t chunkX, uint16_t chunkZ) override;
		void SetColumnUnloaded(uint16_t chunkX, uint16_t chunkZ) override;
		int GetDirtyColumnCount() override;
		int GetDirtyBlockCount() override { return m_nDirtyBlockCount.load(); }
		void SetLightGridSize(int size) override;
		int ForceAddChunkColumn(int32_t chunkX, int32_t chunkZ) override;
		int GetForcedChunkColumnCount() override;
		bool IsChunkColumnLoaded(int32_t chunkX, int32_t chunkZ) override;

		bool IsChunkColumnLoadedWorldPos(int32_t x, int32_t y, int32_t z);
		void RemoveDirtyColumn(const ChunkLocation& column);
		void SetLightingInChunkColumnInitialized(uint16_t chunkX, uint16_t chunkZ);

		/** the stored light value; a position that sees the sky is stored as full sun */
		int GetSavedLightValue(int32_t x, int32_t y, int32_t z, bool isSunLight);
		/** the value the block should have from its own light and its neighbours */
		int ComputeLightValue(uint16_t x, uint16_t y, uint16_t z, bool isSunLight);
		void SetLightValue(uint16_t x, uint16_t y, uint16_t z, int value, bool isSunLight);
		int GetBlockOpacity(int32_t x, int32_t y, int32_t z);
		bool CanBlockSeeTheSky(uint16_t x, uint16_t y, uint16_t z);
		bool IsLightDirty(const Uint16x3& pos);
		/** Recomputes one light kind around pos (darkening, then brightening within a distance
		* of 16). With a read lock it hands the lock to waiting writers at safe points, adding
		* each hand-over to yieldCount; false when the world was left meanwhile. */
		bool RefreshLight(const Uint16x3& pos, bool isSunLight, int8_t value, Scoped_ReadLock* readLock, int* yieldCount = nullptr);
		/** the chunks of the box grown by one block rebuild for their new light */
		void SetChunksDirtyInAABB(Int32x3& min, Int32x3& max);
		static void AddPointToAABB(const Uint16x3& pos, Int32x3& min, Int32x3& max);
		/** full sun to the open part of a block column, at once or through light requests */
		void EmitSunLight(uint16_t x, uint16_t z, bool immediate);
		void CheckDoQuickSunLightValues(uint16_t chunkX, uint16_t chunkZ);
		void DoQuickSunLightValues(uint16_t chunkX, uint16_t chunkZ);

		void SetAsyncLightCalculation(bool async) { m_bAsyncLightCalculation = async; }
		bool IsAsyncLightCalculation() const { return m_bAsyncLightCalculation; }
		void StartLightThread();
		bool IsLightThreadStarted() const { return m_bLightThreadStarted.load(); }
		/** how often light work has handed the read lock to waiting writers */
		int GetYieldCount() const { return m_nYieldCount.load(); }

		/** One pass of the light thread: at most two columns lit (only while fewer than 100
		* dirty blocks wait), then one batch of dirty blocks. Returns the work done, or -1 when
		* the world was left during a hand-over of readLock. Light-thread side: the caller
		* holds readLock (tests run passes on their own thread). */
		int RunLightPass(Scoped_ReadLock& readLock, int* yieldCount = nullptr);
		/** grid bounds in chunk columns (maximum exclusive) */
		void GetGridBounds(int& minX, int& minZ, int& maxX, int& maxZ);

	private:
		struct LightQueueEntry
		{
			uint16_t x, y, z;
			int8_t value;
		};
		struct DirtyBlock
		{
			uint16_t x, y, z;
			int8_t sun, torch;
		};
		/** The chunks a relight met, by chunk position: a relight reads most blocks of a few
		* chunks many times. Valid while the world's lock stays held (only writers delete
		* chunks or lock regions), so it is emptied at every hand-over. */
		struct ChunkCache
		{
			static const int s_size = 64;
			uint32_t m_keys[s_size];
			BlockChunk* m_chunks[s_size];
			ChunkCache() { Clear(); }
			void Clear();
			static uint32_t Key(uint16_t x, uint16_t y, uint16_t z) { return static_cast<uint32_t>(x >> 4) | static_cast<uint32_t>(z >> 4) << 12 | static_cast<uint32_t>(y >> 4) << 24; }
			static int Slot(uint32_t key) { return static_cast<int>((key & 3) | ((key >> 12) & 3) << 2 | ((key >> 24) & 3) << 4); }
		};
		static uint64_t DirtyBlockKey(const Uint16x3& pos);
		void LightThreadProc();
		/** hands the read lock to waiting writers, emptying cache (when given) first; false
		* when the world was left meanwhile */
		bool YieldToWriters(Scoped_ReadLock* readLock, int* yieldCount, ChunkCache* cache = nullptr);
		/** the chunk of a position inside the world, made when its region is in memory; found
		* in cache when met before */
		BlockChunk* CachedChunk(ChunkCache* cache, uint16_t x, uint16_t y, uint16_t z);
		/** the stored value of block index of an existing chunk at x, y, z (open sky stored as
		* full sun) */
		int SavedValueInChunk(BlockChunk* chunk, uint16_t index, uint16_t x, uint16_t y, uint16_t z, bool isSunLight);
		/** the stored value of the neighbour on side (light spreading order) of the block at
		* index of chunk (null: looked up in the world): read in that chunk when the neighbour
		* lies in it, else looked up in the world */
		int SavedNeighborValue(BlockChunk* chunk, uint16_t index, const Uint16x3& at, int side, bool isSunLight, ChunkCache* cache);
		/** SavedNeighborValue past its torch light read in the same chunk; step: the index
		* step to the neighbour in the same chunk, or 0 */
		int SavedNeighborValueFar(BlockChunk* chunk, uint16_t index, int step, const Uint16x3& at, int side, bool isSunLight, ChunkCache* cache);
		/** the light opacity of that neighbour, as GetBlockOpacity */
		int NeighborOpacity(BlockChunk* chunk, uint16_t index, const Uint16x3& at, int side, ChunkCache* cache);
		/** the chunk of a position inside the world (made when its region is in memory), else
		* null */
		BlockChunk* LightChunkAt(const Uint16x3& at, ChunkCache* cache);
		/** GetSavedLightValue of at, whose chunk (or null) the caller looked up */
		int SavedValueAt(BlockChunk* chunk, const Uint16x3& at, bool isSunLight);
		/** ComputeLightValue of at, whose chunk (made or not) the caller looked up; neighbours
		* (6 entries, or null) takes the stored values of the sides read, -1 for the others */
		int ComputeLightValueIn(BlockChunk* chunk, const Uint16x3& at, bool isSunLight, int* neighbours, ChunkCache* cache);
		/** SetLightValue of at, whose chunk (or null) the caller looked up */
		void SetLightValueIn(BlockChunk* chunk, const Uint16x3& at, int value, bool isSunLight);
		void ResetBounds();
		void JoinLightThread();
		bool InGridBounds(uint16_t chunkX, uint16_t chunkZ) const;
		/** column phase of a pass; false when the world was left */
		bool LightDirtyColumns(Scoped_ReadLock& readLock, int* yieldCount, int& work);

		int32_t m_minBlockX = -1000, m_minBlockZ = -1000, m_maxBlockX = -1, m_maxBlockZ = -1;
		int32_t m_minChunkX = -1000, m_minChunkZ = -1000, m_maxChunkX = -1, m_maxChunkZ = -1;
		int32_t m_centerChunkX = -1, m_centerChunkZ = -1;
		std::atomic<int> m_nDirtyBlockCount{ 0 };
		std::vector<LightQueueEntry> m_lightQueue;
		std::map<uint64_t, DirtyBlock> m_dirtyBlocks;
		std::unordered_set<uint32_t> m_dirtyColumns;
		std::vector<uint32_t> m_forcedColumns;
		std::set<uint32_t> m_litColumns;
		std::unordered_set<uint32_t> m_quickSunColumns;
		std::atomic<bool> m_bLightThreadStarted{ false };
		std::atomic<int> m_nYieldCount{ 0 };
		std::thread m_lightThread;
		bool m_bAsyncLightCalculation = true;
		std::recursive_mutex m_mutex;
	};
}
