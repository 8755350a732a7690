#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "blockworld/core/BlockCommon.h"
#include "core/IAttributeFields.h"
#include "io/BlockReadWriteLock.h"

namespace luabind
{
	class object;
}

namespace KelmEngine
{
	class BlockByteReader;
	class BlockChunk;

	/** What applying remote chunk data changed, by key block index * 16 + chunk row: removed
	* and placed template ids (templates with ATT_ON_LOAD only), user data of placed blocks
	* and new user data of kept blocks. */
	struct MapChunkApplyResult
	{
		std::map<int, uint32_t> remove;
		std::map<int, uint32_t> add;
		std::map<int, uint32_t> addData;
		std::map<int, uint32_t> modData;
	};

	/** one block listed by GetBlocksInChunk: world block position, template id and data */
	struct ListedBlock
	{
		int x, y, z;
		uint16_t templateId;
		uint32_t data;
	};
	class BlockTemplate;
	class CBlockWorld;
	class CWorldFileReader;

	/** One 512 x 256 x 512-block square of the world: 32 x 16 x 32 chunk slots, a height
	* column per block column and a time stamp per chunk column. Positions passed to it are
	* region-local (x, z 0..511, y 0..255). While locked every edit is refused and reads
	* answer as for a region without data. Owned by its world. */
	class BlockRegion : public IAttributeFields
	{
	public:
		const char* GetAttributeClassName() override { return "BlockRegion"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		BlockRegion(int16_t regionX, int16_t regionZ, CBlockWorld* world);
		~BlockRegion();
		BlockRegion(const BlockRegion&) = delete;
		BlockRegion& operator=(const BlockRegion&) = delete;

		static uint16_t ChunkIndex(uint16_t x, uint16_t y, uint16_t z) { return static_cast<uint16_t>((x >> 4) | (z >> 4) << 5 | (y >> 4) << 10); }
		int GetChunksCount() const { return 16384; }

		/** the chunk or null; create makes a missing one (main or loader thread only) */
		BlockChunk* GetChunk(uint16_t chunkIndex, bool create);
		BlockChunk* CreateNewChunk(uint16_t chunkIndex) { return GetChunk(chunkIndex, true); }
		CBlockWorld* GetBlockWorld() const { return m_pBlockWorld; }

		Block* GetBlock(uint16_t x, uint16_t y, uint16_t z);
		uint16_t GetBlockTemplateIdByIndex(uint16_t x, uint16_t y, uint16_t z);
		BlockTemplate* GetBlockTemplateByIndex(uint16_t x, uint16_t y, uint16_t z);
		uint32_t GetBlockUserDataByIndex(uint16_t x, uint16_t y, uint16_t z);
		int32_t GetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int face);
		/** the block's template, looked up again by id in the world, shares a bit with mask;
		* false while locked or without a block */
		bool IntersectBlock(uint16_t x, uint16_t y, uint16_t z, uint32_t attributeMask);
		ChunkMaxHeight& GetHighestBlock(uint16_t x, uint16_t z) { return m_heightMap[(z & 511) * 512 + (x & 511)]; }
		/** the 512 x 512 height records, entry z * 512 + x */
		ChunkMaxHeight* GetHeightMap() { return m_heightMap.get(); }

		int SetBlockTemplateByIndex(uint16_t x, uint16_t y, uint16_t z, BlockTemplate* pTemplate);
		void RefreshBlockTemplateByIndex(uint16_t x, uint16_t y, uint16_t z, BlockTemplate* pTemplate);
		void SetBlockUserDataByIndex(uint16_t x, uint16_t y, uint16_t z, uint32_t data);
		int SetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int face, int32_t materialId);
		bool SetBlockToAir(uint16_t chunkIndex, const Uint16x3& pos);
		/** Only while the region is locked: sets a block (an unknown template id clears the
		* position) without other bookkeeping and marks its chunk dirty. While a loader thread
		* fills the region the block waits and is set once the loader has ended, before the
		* region unlocks. */
		void LoadBlockAsync(uint16_t x, uint16_t y, uint16_t z, uint16_t templateId, uint32_t data);

		void SetChunkDirty(uint16_t chunkIndex, bool dirty);
		void SetChunkDirtyByNeighbor(uint16_t chunkIndex);
		void SetChunkLightDirty(uint16_t chunkIndex);
		bool IsChunkDirty(uint16_t chunkIndex);
		/** world chunk position; chunks of other regions go through the world */
		void SetNeighborChunkDirty(const Int16x3& worldChunkPos);
		/** marks the chunks that share a face with the block at this region-local position */
		void CheckNeighborChunkDirty(const Uint16x3& pos);
		void SetChunksDirtyByBlockTemplate(uint16_t templateId);
		void UpdateBlockHeightMap(const Uint16x3& pos, bool removed, bool isTransparent);
		/** world chunk column: every torch of its 16 chunks asks for its light again */
		void RefreshAllLightsInColumn(uint16_t worldChunkX, uint16_t worldChunkZ);
		/** the count x count chunk columns from (world chunk x, z) that lie here and are lit
		* are lit afresh */
		void RefreshLightChunkColumns(uint16_t worldChunkX, uint16_t worldChunkZ, int count);
		/** the light grid forgets the region's columns (before the world deletes it) */
		void OnUnloadWorld();

		void SetChunkColumnTimeStamp(uint16_t x, uint16_t z, uint16_t stamp);
		uint8_t GetChunkColumnTimeStamp(uint16_t x, uint16_t z) const;

		bool IsLocked() const { return m_bIsLocked.load(); }
		/** a loader thread fills the region: nothing of it may be read but under the double
		* read of the template getters */
		bool IsLoading() const { return m_bLoadPending.load(); }
		void SetLocked(bool locked);
		BlockReadWriteLock& GetReadWriteLock() { return m_regionLock; }
		bool IsModified() override { return m_bIsModified; }
		void SetModified(bool modified) override { m_bIsModified = modified; }
		const std::string& GetTag() const { return m_tag; }
		void SetTag(const std::string& tag) { m_tag = tag; }
		const std::string& GetIdentifier() override { return m_identifier; }
		void SetIdentifier(const std::string& id) override { m_identifier = id; }
		/** every chunk forgets its light, to be computed anew */
		void ClearAllLight();
		uint32_t GetChunksLoaded() const { return m_nChunksLoaded; }
		void SetChunksLoaded(uint32_t n) { m_nChunksLoaded = n; }
		int16_t GetRegionX() const { return m_regionX; }
		int16_t GetRegionZ() const { return m_regionZ; }
		const Uint16x3& GetMinBlockWs() const { return m_minBlockWs; }
		const Uint16x3& GetMaxBlockWs() const { return m_maxBlockWs; }
		void GetCenterBlockWs(Uint16x3& out) const;
		int GetTotalBytes();
		int CalculateTotalBytes();

		/** Writes the region file (empty name: the world's "blockWorld.lastsave" file) the one
		* way files are written, after the name passed the scripts' writable-path check;
		* modified is cleared only when the file is in place. Nothing while locked or unmodified. */
		bool SaveToFile(const std::string& fileName);
		/** The region file's bytes and the name SaveToFile would write them to (the caller holds
		* the world's write lock); false, with nothing to write, when SaveToFile would write nothing. */
		bool EncodeFile(const std::string& fileName, std::string& targetName, std::string& bytes);
		/** The file EncodeFile gave is in place: modified is cleared and the world told. */
		void OnFileSaved();
		/** Reads a region file (empty name: the world's last save), falling back to the world's
		* "blockWorld" copy when that is missing or damaged; load state 1 (read) or 2 (none). */
		void LoadFromFile(const std::string& fileName);
		/** reads a whole region file held in memory (header and body); false on a damaged file */
		bool LoadFromBytes(const std::vector<uint8_t>& bytes);
		bool LoadFromBytes(const uint8_t* bytes, size_t size);
		/** reads a region file body; false on a damaged body */
		bool ParserFile(const uint8_t* data, size_t size);
		/** Called once by the world after creating the region: unless a script takes the load
		* over, reads the region's file on the calling thread under the world's write lock, or
		* on a loader thread of its own while the region stays locked until the first
		* OnFrameMove after the loader ended. A remote world's region waits for peer data. */
		void Load();
		/** Remote chunk data "chunkV1": the selected chunk rows (bit r of rowMask: row r) of the
		* chunk column (chunkX & 31, chunkZ & 31); a locked region encodes empty rows. */
		std::string GetMapChunkData(uint32_t chunkX, uint32_t chunkZ, bool flag, uint32_t rowMask);
		/** Applies "chunkV1" bytes from a peer to the column: a column without remote data yet
		* (stamp below 2) loads in bulk, later data goes through the block setters and is
		* reported. Every read is bounds-checked; a section cut short applies nothing. False
		* (nothing applied) when the bytes do not start with "chunkV1" or the region is locked. */
		bool ApplyMapChunkData(uint32_t chunkX, uint32_t chunkZ, uint32_t rowMask, const std::string& data, MapChunkApplyResult& result);
		/** as above, filling the script table's "remove", "add", "addData" and "modData" */
		void ApplyMapChunkData(uint32_t chunkX, uint32_t chunkZ, uint32_t rowMask, const std::string& data, const luabind::object& output);
		/** Appends the blocks of the chunk rows whose bits are set in rowBits (bit r: row r)
		* whose template shares a bit with attributeMask, in row then block-index order.
		* Nothing while locked. */
		void ListBlocksInChunk(uint32_t chunkX, uint32_t chunkZ, uint32_t rowBits, uint32_t attributeMask, std::vector<ListedBlock>& out);
		/** As ListBlocksInChunk, into the script table's "x", "y", "z", "tempId" and "data"
		* lists from index count + 1 on; count grows by the blocks appended. A table without
		* those five lists gets nothing. */
		void GetBlocksInChunk(uint32_t chunkX, uint32_t chunkZ, uint32_t rowMask, uint32_t attributeMask, const luabind::object& table, int& count);
		/** the same for the rows firstRow..lastRow (clamped to 0..15) */
		void GetBlocksInChunk(uint32_t chunkX, uint32_t chunkZ, int firstRow, int lastRow, uint32_t attributeMask, const luabind::object& table, int& count);

		/** main thread, each frame: finishes a load whose loader has ended */
		void OnFrameMove();
		/** Empties the region. A load still running is finished first; a region locked by a
		* script keeps its blocks (warning). */
		void DeleteAllBlocks();
		/** 0 idle, 1 file loaded, 2 no usable file */
		int GetLoadState() const { return m_nLoadState.load(); }

	private:
		void OnLoadWorldFinished();
		Uint16x3 ToWorld(const Uint16x3& pos) const;
		/** height, emitters and light requests of a block that now holds pTemplate over current */
		void PlaceBlockLight(BlockChunk* chunk, const Uint16x3& pos, const BlockTemplate* current, const BlockTemplate* pTemplate, bool lightSuspended);
		/** what follows a block's removal: dirty chunks, height, light, selection */
		void OnBlockErased(BlockChunk* chunk, const Uint16x3& pos);
		void RebuildColumnHeight(const Uint16x3& pos, ChunkMaxHeight& column);
		/** a lit chunk column of the region is dropped from the light grid and queued again */
		void RelightColumn(int column);
		/** reads through the world's reader (which also seeks a name beside the terrain's
		* media folder when it is not found as given) */
		void LoadFromFiles(const CWorldFileReader& reader, const std::string& lastSaveName, const std::string& savedName);
		bool TryLoadFile(const CWorldFileReader& reader, const std::string& fileName);
		/** the parts of a body ParserFile reads in turn: its head (ids, flags and custom data,
		* marking in 16384 bits the chunks its material list names without materials), one
		* chunk record (marking the chunk column of its light bytes in 1024 bits), and what
		* follows once the whole body has read well (the named chunks no record made are
		* made empty then) */
		bool ParseBodyHead(BlockByteReader& in, uint64_t* listedChunks);
		bool ParseChunkRecord(BlockByteReader& in, uint64_t* preloadedColumns);
		void FinishLoad(const uint64_t* preloadedColumns, const uint64_t* listedChunks);
		/** forgets what a failed read left behind */
		void ClearLoadedData();
		BlockChunk* PeekChunk(uint16_t chunkIndex) const;
		/** a new chunk at an index without one, its slots and light bytes unset, for a chunk
		* record to fill (BlockChunk::Unfilled) */
		BlockChunk* NewUnfilledChunk(uint16_t chunkIndex);
		void MarkChunkDirtyByNeighbor(int worldChunkX, int chunkY, int worldChunkZ);
		void ApplyLoadedBlock(uint16_t x, uint16_t y, uint16_t z, uint16_t templateId, uint32_t data);

		struct PendingBlock
		{
			uint16_t x, y, z, templateId;
			uint32_t data;
		};
		/** LoadBlockAsync calls made while the loader thread ran (main thread only) */
		std::vector<PendingBlock> m_pendingBlocks;

		std::unique_ptr<std::atomic<BlockChunk*>[]> m_chunks;
		uint8_t m_timeStamps[1024];
		std::unique_ptr<ChunkMaxHeight[]> m_heightMap;
		int m_nTotalBytes = 0;
		bool m_bIsModified = false;
		Uint16x3 m_minChunkWs;
		Uint16x3 m_maxChunkWs;
		Uint16x3 m_minBlockWs;
		Uint16x3 m_maxBlockWs;
		int16_t m_regionX;
		int16_t m_regionZ;
		CBlockWorld* m_pBlockWorld;
		std::atomic<bool> m_bIsLocked{ false };
		BlockReadWriteLock m_regionLock;
		uint32_t m_nChunksLoaded = 0;
		std::atomic<int> m_nLoadState{ 0 };
		std::thread m_loaderThread;
		bool m_bLoadStarted = false;
		/** an asynchronous load has started and OnLoadWorldFinished has not yet run; read
		* by other threads */
		std::atomic<bool> m_bLoadPending{ false };
		/** SetLocked (true) holds the region lock */
		bool m_bScriptLocked = false;
		std::string m_identifier;
		std::string m_tag;
		/** a damaged file that could not be kept under another name: no save replaces it
		* (written by the loader before its load state, read on the main thread after it) */
		std::string m_keptDamagedFile;
	};
}
