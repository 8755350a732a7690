#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "blockworld/core/BlockCommon.h"

namespace KelmEngine
{
	class BlockModel;
	class BlockRegion;
	class BlockTemplate;
	class CBlockWorld;

	/** The blocks of one 16^3 cube of a region: 4096 slot numbers into shared block records,
	* 4096 light bytes, painted face materials, the light emitters and the dirty state.
	* Owned by its region. Reads and writes happen under the world's lock (or, while the
	* region loads, on its loader thread only); light bytes and dirty flags are also touched
	* by the light thread under a read lock, so they are accessed atomically. */
	class BlockChunk
	{
	public:
		enum DirtyFlags : uint32_t
		{
			DIRTY_BY_BLOCK = 0x1,
			DIRTY_BY_NEIGHBOR = 0x2,
			DIRTY_BY_LIGHT = 0x4,
			LIGHT_NOT_INITIALIZED = 0x10,
		};
		static const uint16_t EMPTY_SLOT = 0xFFFF;

		BlockChunk(uint16_t chunkIndex, BlockRegion* region);
		/** A chunk for a region file's chunk record whose slots and light bytes are left
		* unset: the record's first block set writes every slot (LoadFirstBlockSet) before
		* anything reads one, and the record's light bytes (LoadLightBytes) or ClearLoadedLight
		* give every light byte. Each is written once, not cleared first. */
		struct Unfilled
		{
		};
		BlockChunk(uint16_t chunkIndex, BlockRegion* region, Unfilled);
		~BlockChunk();
		BlockChunk(const BlockChunk&) = delete;
		BlockChunk& operator=(const BlockChunk&) = delete;

		static uint16_t BlockIndex(uint16_t x, uint16_t y, uint16_t z) { return static_cast<uint16_t>((x & 15) | (z & 15) << 4 | (y & 15) << 8); }
		static uint16_t BlockIndex(const Uint16x3& pos) { return BlockIndex(pos.x, pos.y, pos.z); }
		static int GetTotalChunksInMemory() { return s_total_chunks.load(); }

		void Reset();
		void ReserveBlocks(int n) { m_blocks.reserve(static_cast<size_t>(n)); }
		int GetBlockCount() const { return static_cast<int>(m_blocks.size()); }
		Block& GetBlockByIndex(int recordNumber) { return m_blocks[static_cast<size_t>(recordNumber)]; }
		// inline: the light and mesh passes read these several times per block
		Block* GetBlock(uint16_t blockIndex)
		{
			const uint16_t slot = m_slots[blockIndex & 4095];
			return (slot & 0x8000) ? nullptr : &m_blocks[slot];
		}
		BlockTemplate* GetBlockTemplate(uint16_t blockIndex)
		{
			Block* block = GetBlock(blockIndex);
			return block ? block->m_pTemplate : nullptr;
		}
		Uint16x3 GetBlockPosRs(uint16_t blockIndex) const;
		CBlockWorld* GetBlockWorld() const;
		BlockRegion* GetRegion() const { return m_pRegion; }
		uint16_t GetChunkIndex() const { return m_chunkIndex; }
		const Uint16x3& GetChunkPosition() const { return m_chunkPos; }
		const Uint16x3& GetMinBlockWs() const { return m_minBlockWs; }
		const Uint16x3& GetMinBlockRs() const { return m_minBlockRs; }
		bool IsRegionBorder() const { return m_bIsBoundaryChunk; }
		int GetTotalBytes() const;

		/** the 4096 slots, in block index order: a record number, or 0x8000 and up for none
		* (for readers that copy many blocks at once; GetBlock answers for one) */
		const uint16_t* GetSlots() const { return m_slots; }
		/** the records the slots number */
		Block* GetBlockRecords() { return m_blocks.data(); }
		/** the 4096 light bytes in block index order, each read with LoadLightByte */
		const uint8_t* GetLightBytes() const { return m_lights; }
		static uint8_t LoadLightByte(const uint8_t& byte) { return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(byte)).load(std::memory_order_relaxed); }
		/** the light thread writes these bytes under a read lock while others read them */
		LightData GetLightData(uint16_t blockIndex) const
		{
			uint8_t& byte = const_cast<uint8_t&>(m_lights[blockIndex & 4095]);
			return LightData{ std::atomic_ref<uint8_t>(byte).load(std::memory_order_relaxed) };
		}
		void SetLightData(uint16_t blockIndex, LightData light)
		{
			std::atomic_ref<uint8_t>(m_lights[blockIndex & 4095]).store(light.m_value, std::memory_order_relaxed);
		}
		/** the 4096 light bytes read back from a region file, in block index order; only while
		* the region loads (its loader alone touches it, or the world's write lock is held) */
		void LoadLightBytes(const uint8_t* bytes);
		/** every light byte dark, on the same terms as LoadLightBytes */
		void ClearLoadedLight();
		void ClearAllLight();
		void ClearLightMap() {}

		Block* CreateBlock(uint16_t blockIndex);
		int FindBlock(const BlockTemplate* pTemplate) const;
		int FindBlock(const BlockTemplate* pTemplate, uint32_t data) const;
		bool RecycleBlock(uint16_t recordNumber, Block& block);
		uint16_t SetBlockEmpty(uint16_t blockIndex, Block& block);

		void SetBlockTemplate(uint16_t blockIndex, BlockTemplate* pTemplate);
		void SetBlock(uint16_t blockIndex, BlockTemplate* pTemplate, uint32_t data);
		void SetBlockData(uint16_t blockIndex, uint32_t data);
		void LoadBlock(uint16_t blockIndex, BlockTemplate* pTemplate);
		int LoadBlocks(const std::vector<uint16_t>& blockIndices, BlockTemplate* pTemplate);
		/** Block indices of one chunk as 4096 bits, as a region file lists them for one
		* template: the first index given, and how many were given (twice counts twice). */
		struct IndexSet
		{
			uint64_t bits[64];
			uint32_t count = 0;
			int first = -1;

			IndexSet() { Clear(); }
			void Clear()
			{
				for (uint64_t& word : bits)
					word = 0;
				count = 0;
				first = -1;
			}
			void Add(uint16_t index)
			{
				index &= 4095;
				if (first < 0)
					first = index;
				bits[index >> 6] |= uint64_t{ 1 } << (index & 63);
				++count;
			}
			/** length indices from start on (start + length at most 4096) */
			void AddRun(uint16_t start, uint16_t length)
			{
				if (length == 0)
					return;
				if (first < 0)
					first = start;
				count += length;
				const int offset = start & 63;
				if (offset + length <= 64)
				{
					// within one word, as most runs of a chunk's rows are
					bits[start >> 6] |= (length == 64 ? ~uint64_t{ 0 } : (uint64_t{ 1 } << length) - 1) << offset;
					return;
				}
				for (int i = start, end = start + length; i < end;)
				{
					const int n = std::min(64 - (i & 63), end - i);
					bits[i >> 6] |= (n == 64 ? ~uint64_t{ 0 } : (uint64_t{ 1 } << n) - 1) << (i & 63);
					i += n;
				}
			}
		};
		/** LoadBlocks for the indices of a set; returns how many were given */
		int LoadBlockSet(const IndexSet& blockIndices, BlockTemplate* pTemplate);
		/** LoadBlockSet on an Unfilled chunk that has not been given a set yet: writes all
		* 4096 slots, the set's with the template's new record, every other one empty */
		int LoadFirstBlockSet(const IndexSet& blockIndices, BlockTemplate* pTemplate);
		void UpdateHeightMapAtLoadTime(uint16_t blockIndex, bool isTransparent);
		bool SetBlockToAir(const Uint16x3& pos);
		bool SetBlockToAir(uint16_t blockIndex);

		void AddLight(uint16_t blockIndex) { m_lightBlockIndices.insert(blockIndex); }
		void AddLight(const Uint16x3& pos) { AddLight(BlockIndex(pos)); }
		bool RemoveLight(const Uint16x3& pos) { return RemoveLight(BlockIndex(pos)); }
		bool RemoveLight(uint16_t blockIndex) { return m_lightBlockIndices.erase(blockIndex) > 0; }
		const std::set<uint16_t>& GetLightEmitters() const { return m_lightBlockIndices; }

		void ApplyBlockMaterial(uint16_t blockIndex, int face, int32_t materialId);
		void RemoveBlockMaterial(uint16_t blockIndex, int face);
		int32_t GetBlockFaceMaterial(uint16_t blockIndex, int face) const;
		bool HasBlockMaterial(uint16_t blockIndex) const { return m_materialsCount.count(blockIndex) != 0; }
		/** HasBlockMaterial of some block of the chunk */
		bool HasAnyBlockMaterial() const { return !m_materialsCount.empty(); }
		bool HasBlockMaterial(const Uint16x3& pos) const { return HasBlockMaterial(BlockIndex(pos)); }
		const std::map<uint16_t, int32_t>& GetFaceMaterials() const { return m_faceMaterials; }

		/** out[0 .. to-from] = records of pos + NeighborOfsTable[from .. to]; entries that
		* fall outside loaded data are left as the caller set them */
		void QueryNeighborBlockData(const Uint16x3& pos, Block** out, int from, int to);
		bool IsVisibleBlock(uint16_t blockIndex, Block* block = nullptr);
		bool IsInfluenceBySunLight() const;
		bool CanBlockSeeTheSkyWS(uint16_t x, uint16_t y, uint16_t z) const;
		bool IsNearbyChunksLoaded() const;
		std::vector<uint16_t> refreshBlockVisible(uint16_t templateId);

		bool IsDirty() const { return m_dirtyFlags.load() != 0; }
		bool IsDirtyByBlockChange() const { return (m_dirtyFlags.load() & 1) != 0; }
		bool IsDirtyByNeighbor() const { return (m_dirtyFlags.load() & 3) == 2; }
		bool IsDirtyByLight() const { return (m_dirtyFlags.load() & 5) == 4; }
		bool IsLightingInitialized() const { return m_dirtyFlags.load() < 16u; }
		uint32_t GetDirtyFlags() const { return m_dirtyFlags.load(); }
		void SetDirty(bool dirty);
		void SetDirtyByNeighbor() { m_dirtyFlags.fetch_or(DIRTY_BY_NEIGHBOR); }
		void SetLightDirty() { m_dirtyFlags.fetch_or(DIRTY_BY_LIGHT); }
		void SetLightingInitialized(bool initialized);

	private:
		void ReleaseSlot(uint16_t blockIndex);
		void BindSlot(uint16_t blockIndex, int recordNumber);
		void BindNewRecord(uint16_t blockIndex, BlockTemplate* pTemplate, uint16_t data);
		void UpdateLightEmitter(uint16_t blockIndex, const BlockTemplate* pTemplate);
		/** the emitters and column heights a loaded block set of pTemplate gives */
		void AddLoadedSetLightAndHeights(const IndexSet& blockIndices, const BlockTemplate* pTemplate);
		Block* GetNeighborBlock(int x, int y, int z, bool& reached);
		/** The model of the block whose faces carry materials, or null where no
		* block is; refused when the block takes no material (liquid, self-lit). */
		BlockModel* MaterialModelAt(uint16_t blockIndex, bool& refused);

		static std::atomic<int> s_total_chunks;

		uint16_t m_slots[4096];
		std::set<uint16_t> m_lightBlockIndices;
		uint8_t m_lights[4096];
		std::map<uint16_t, uint8_t> m_materialsCount;
		std::map<uint16_t, int32_t> m_faceMaterials;
		Uint16x3 m_minBlockWs;
		Uint16x3 m_minBlockRs;
		Uint16x3 m_chunkPos;
		std::vector<Block> m_blocks;
		std::atomic<uint32_t> m_dirtyFlags{ LIGHT_NOT_INITIALIZED };
		bool m_bIsBoundaryChunk = false;
		uint16_t m_emptyBlockHead = EMPTY_SLOT;
		BlockRegion* m_pRegion;
		uint16_t m_chunkIndex;
	};
}
