#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "blockworld/core/BlockCommon.h"
#include "blockworld/core/BlockLightGridBase.h"
#include "blockworld/core/BlockMaterialFile.h"
#include "blockworld/core/BlockWorldFolder.h"
#include "math/Vector3.h"
#include "core/IAttributeFields.h"
#include "core/ScriptCallback.h"
#include "io/BlockReadWriteLock.h"
#include "io/WorldNameFactory.h"

namespace luabind
{
	class object;
}

namespace KelmEngine
{
	class BlockChunk;
	class BlockRegion;
	class BlockTemplate;
	class RenderableChunk;
	class BlockRenderTask;

	/** where a pick hit: world position, distance along the ray, block and side (0 +x, 1 -x,
	* 2 +z, 3 -z, 4 +y, 5 -y: the direction the walk moved in) */
	struct PickResult
	{
		Vector3 m_hitPos;
		float m_fDistance = 0.f;
		uint16_t m_blockX = 0, m_blockY = 0, m_blockZ = 0;
		int16_t m_side = -1;
	};

	/** The world of blocks: up to 64 x 64 regions addressed by block indices (x, z 0..32767,
	* y 0..255), the box of active chunks around the viewer, the region cache that trims far
	* regions, the template registry and the world's lock. Owns its regions. While no world is
	* entered, block, region and column operations give empty answers. Main thread unless a
	* function says otherwise. */
	class CBlockWorld : public IAttributeFields, public IObjectScriptingInterface
	{
	public:
		int GetAttributeClassID() override { return AttributeClassId::BlockWorld; }
		const char* GetAttributeClassName() override { return "BlockWorld"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		/** the regions in memory, in index order */
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override;
		const std::string& GetIdentifier() override { return m_identifier; }
		void SetIdentifier(const std::string& sID) override { m_identifier = sID; }

		/** ids of the region script callbacks */
		enum RegionCallback
		{
			Type_LoadBlockRegion = 0,
			Type_UnLoadBlockRegion = 1,
			Type_GeneratorScript = 2,
			Type_SaveRegionCallbackScript = 3,
			Type_BeforeLoadBlockRegion = 4,
		};

		CBlockWorld();
		virtual ~CBlockWorld();
		CBlockWorld(const CBlockWorld&) = delete;
		CBlockWorld& operator=(const CBlockWorld&) = delete;

		/** Enters the world named by a world directory or configuration file (empty: the
		* engine's current world, CWorldInfo's) and moves the view centre to (x, y, z). The
		* caller holds the write lock. Nothing when already entered. A world whose folder
		* another process holds is not entered (logged; IsInBlockWorld stays false) and
		* nothing of it is read or written. */
		virtual void EnterWorld(const std::string& worldName, float x, float y, float z);
		/** Unloads every region without saving, forgets the templates and the active box. */
		virtual void LeaveWorld();
		bool IsInBlockWorld() const { return m_bIsInWorld; }
		/** finishes the regions whose loader ended, in index order */
		virtual void OnFrameMove();
		virtual void UpdateRegionCache();
		virtual void UpdateActiveChunk();
		virtual void ClearOutOfRangeActiveChunkData();

		BlockReadWriteLock& GetReadWriteLock() { return m_readWriteLock; }
		std::recursive_mutex& GetBlockWorldMutex() { return m_worldMutex; }
		void LockWorld() { m_worldMutex.lock(); }
		void UnlockWorld() { m_worldMutex.unlock(); }
		KelmTerrain::CWorldNameFactory& GetWorldInfo() { return m_worldInfo; }

		/** region coordinates; null above 63 */
		BlockRegion* GetRegion(uint16_t regionX, uint16_t regionZ);
		/** block indices; null when not entered, outside the world or not loaded */
		BlockRegion* GetRegion(uint16_t x, uint16_t y, uint16_t z, uint16_t& lx, uint16_t& ly, uint16_t& lz);
		/** Region coordinates: the region, created and loaded when it is missing and inside the
		* region bounds; null outside them. */
		BlockRegion* CreateGetRegion(uint16_t regionX, uint16_t regionZ);
		/** block indices; null when not entered or y > 255 */
		BlockRegion* CreateGetRegion(uint16_t x, uint16_t y, uint16_t z);
		/** Saves a modified region first when allowed and asked to; destroys the region, also
		* one that is not in the table (logged), unless another world holds it. */
		void UnloadRegion(BlockRegion* region, bool save);
		bool UnloadRegion(uint16_t x, uint16_t y, uint16_t z, bool save);
		int GetNumOfBlockRegion() const { return static_cast<int>(m_loadedRegions.size()); }
		int GetNumOfLockedBlockRegion() const;
		int GetTotalNumOfLoadedChunksInLockedBlockRegion() const;
		/** The material file, then every modified region's file (in the "blockWorld.lastsave"
		* folder); nothing, with a warning, for a world without a folder. False (logged) when
		* a file could not be written: the save stops there. */
		bool SaveToFile(bool flag = false);
		/** whether the world's names lie in a folder of their own (not the file system's root) */
		bool HasWorldFolder() const;
		/** whether a name lies inside the world's folder: such a file is written only by
		* SaveWorldFiles and read only through GetWorldFileReader */
		bool IsWorldFile(const std::string& name) const;
		/** Writes files of the world's folder (full names, all in one folder of it) as one,
		* beneath the folder and never through a link (CBlockWorldFolder::Save); a name scripts
		* may not write is refused. False (logged) when they were not all written. */
		bool SaveWorldFiles(const std::vector<WorldSaveFile>& files, const char* what);
		/** The reader of the world's files (any thread may use the copy it returns); mediaPath:
		* a file whose folder is also searched, or "". */
		CWorldFileReader GetWorldFileReader(const std::string& mediaPath = std::string()) const;

		// Block access by block indices. Not entered, x or z of 32768 or more, y of 256 or more,
		// or a region not in memory: nothing changes and the empty result comes back.
		/** the block record; null also while a loader thread fills the region */
		Block* GetBlock(uint16_t x, uint16_t y, uint16_t z);
		/** as GetBlock, but null while the region is locked (by a script or a load) */
		Block* GetUnlockBlock(uint16_t x, uint16_t y, uint16_t z);
		uint16_t GetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z);
		uint16_t GetBlockId(uint16_t x, uint16_t y, uint16_t z) { return GetBlockTemplateIdByIdx(x, y, z); }
		/** world position: the template id of the block that holds it */
		uint16_t GetBlockTemplateId(float x, float y, float z);
		BlockTemplate* GetBlockTemplate(uint16_t x, uint16_t y, uint16_t z);
		BlockTemplate* GetBlockTemplate(const Uint16x3& block) { return GetBlockTemplate(block.x, block.y, block.z); }
		/** id 0, or an id without a template, removes the block */
		bool SetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z, uint16_t id);
		int SetBlockId(uint16_t x, uint16_t y, uint16_t z, uint16_t id)
		{
			SetBlockTemplateIdByIdx(x, y, z, id);
			return 0;
		}
		/** world position: as SetBlockTemplateIdByIdx on the block that holds it */
		bool SetBlockTemplateId(float x, float y, float z, uint16_t id);
		bool SetBlockTemplate(uint16_t x, uint16_t y, uint16_t z, BlockTemplate* pTemplate);
		/** the low 16 bits are stored, on an existing block only */
		void SetBlockUserDataByIdx(uint16_t x, uint16_t y, uint16_t z, uint32_t data);
		void SetBlockData(uint16_t x, uint16_t y, uint16_t z, uint32_t data) { SetBlockUserDataByIdx(x, y, z, data); }
		void SetBlockUserData(float x, float y, float z, uint32_t data);
		uint32_t GetBlockUserDataByIdx(uint16_t x, uint16_t y, uint16_t z);
		uint32_t GetBlockData(uint16_t x, uint16_t y, uint16_t z) { return GetBlockUserDataByIdx(x, y, z); }
		uint32_t GetBlockUserData(float x, float y, float z);
		/** Hands a block to a region that is being loaded (or is locked by a script); the
		* region sets it before its load finishes. Nothing for a region that is not locked. */
		void LoadBlockAsync(uint16_t x, uint16_t y, uint16_t z, uint16_t templateId, uint32_t data);
		/** The light byte of a block (its chunk made first when create is set); false when the
		* position or its chunk is not available. Light bytes are shared with the light thread,
		* so a copy is handed out rather than a pointer into the chunk. */
		bool GetLightData(uint16_t x, uint16_t y, uint16_t z, LightData& out, bool create = false);
		/** face -1: all faces; true when forwarded to the region */
		bool SetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int16_t face, int32_t materialId);
		int32_t GetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int16_t face);
		ChunkMaxHeight* GetHighestBlock(uint16_t x, uint16_t z);
		/** Copies the height records of (x, z), (x + 1, z), (x - 1, z), (x, z + 1), (x, z - 1)
		* into heights[0..4]; an entry whose column is not available keeps its value. */
		virtual void GetMaxBlockHeightWatchingSky(uint16_t x, uint16_t z, ChunkMaxHeight* heights);
		/** The chunk that holds the block; create makes a missing chunk. Null when not entered,
		* outside the world, or the region is not loaded or is locked (a loader may be filling
		* it). */
		BlockChunk* GetChunk(uint16_t x, uint16_t y, uint16_t z, bool create);
		/** the chunk and the block's index in it; (null, 0) when not available */
		BlockIndex GetBlockIndex(uint16_t x, uint16_t y, uint16_t z, bool create);
		/** Appends the blocks of the chunk columns start..end (chunk coordinates, inclusive)
		* whose template shares a bit with attributeMask to the script table's "x", "y", "z",
		* "tempId" and "data" lists: the rows rowMask selects, or with rowMask 0 the rows start
		* y..end y. Returns the number appended. */
		int GetBlocksInRegion(const Uint16x3& startChunk, const Uint16x3& endChunk, uint32_t attributeMask, const luabind::object& result, uint32_t rowMask);
		bool IsObstructionBlock(uint16_t x, uint16_t y, uint16_t z);
		/** Hides a template (transparent, invisible, no light) or shows it again; with refresh
		* the chunks that hold it are marked for rebuild. True only when it changed the template
		* without refreshing. */
		bool SetBlockVisible(uint16_t templateId, bool visible, bool refresh = true);
		/** every loaded region marks dirty the chunks that hold the template */
		void RefreshBlockTemplate(uint16_t templateId);

		/** Walks the block grid along the ray from origin; the first block past the start whose
		* template shares a bit with attributes is hit. A zero or non-finite direction hits
		* nothing; the walk ends where it leaves the loaded world. */
		bool Pick(const Vector3& origin, const Vector3& direction, float maxDistance, PickResult& result, uint32_t attributes = 0xFFFFFFFF);
		void SetCubeModePicking(bool on) { m_bCubeModePicking = on; }
		bool IsCubeModePicking() const { return m_bCubeModePicking; }
		/** Distance in blocks toward side to the first block whose template shares a bit with
		* attributes (and has the category, when category >= 0); with attributes 0, to the first
		* free position. -1 when none; the search ends where it leaves the world. */
		int32_t FindFirstBlock(uint16_t x, uint16_t y, uint16_t z, uint16_t side, uint32_t maxDistance, uint32_t attributes, int category = -1);
		/** distance in blocks toward side to the first block of template id, or -1 */
		int32_t GetFirstBlock(uint16_t x, uint16_t y, uint16_t z, int templateId, uint16_t side, uint32_t maxDistance);

		// Selection groups 0..9; other numbers do nothing.
		void SelectBlock(uint16_t x, uint16_t y, uint16_t z, int group);
		void DeselectBlock(uint16_t x, uint16_t y, uint16_t z, int group);
		void UpdateSelectedBlockValue(uint16_t x, uint16_t y, uint16_t z, int group);
		void UpdateSelectedBlockNearbyValues(uint16_t x, uint16_t y, uint16_t z, int group);
		/** group 0..9 empties it; a negative g empties groups 0..min(-g, 9) */
		void DeselectAllBlock(int group);
		CBlockSelectGroup* GetSelectedBlocks(int group);

		/** world chunk position: marks the chunk dirty by block change in its region */
		void SetChunkDirty(const Int16x3& chunkPos, bool dirty);

		void SetChunkColumnTimeStamp(uint16_t x, uint16_t z, uint16_t stamp);
		/** 65535 when not entered, outside the world or the region is not loaded */
		uint16_t GetChunkColumnTimeStamp(uint16_t x, uint16_t z);
		bool ChunkColumnExists(uint16_t chunkX, uint16_t chunkZ);
		bool CheckChunkColumnsExist(int32_t minX, int32_t minY, int32_t minZ, int32_t maxX, int32_t maxY, int32_t maxZ);
		bool DoChunksNearChunkExist(int32_t x, int32_t y, int32_t z, int32_t radius);
		bool IsChunkLocked(uint32_t x, uint32_t z);

		/** world position of the viewer (the camera's eye), each frame */
		void OnViewCenterMove(float x, float y, float z);
		void SetEyeBlockId(const Uint16x3& block);
		const Uint16x3& GetEyeBlockId() const { return m_eyeBlockId; }
		const Uint16x3& GetEyeChunkId() const { return m_eyeChunkId; }

		/** radius 3..64; the box only grows */
		void SetActiveChunkRadius(int radius);
		int GetActiveChunkDim() const { return m_activeChunkDim; }
		int GetActiveChunkDimY() const { return m_activeChunkDimY; }
		const Int16x3& GetMinActiveChunkId() const { return m_minActiveChunkId; }
		void GetCurrentCenterChunkId(Int16x3& out) const { out = m_curCenterChunkId; }
		/** chunk coordinates; the slot that shows it, without a range check */
		RenderableChunk& GetActiveChunk(int16_t x, int16_t y, int16_t z);
		void UpdateAllActiveChunks();
		bool ReuseActiveChunk(int16_t chunkX, int16_t chunkY, int16_t chunkZ, BlockRegion* region);
		bool IsChunkColumnInActiveRange(int16_t chunkX, int16_t chunkZ) const;
		bool RefreshChunkColumn(int16_t chunkX, int16_t chunkZ);
		RenderableChunk* GetRenderableChunk(const Int16x3& chunkPos);

		/** Template registry. Loader threads look templates up while the main thread registers
		* them, so lookups share a lock that registering and clearing take exclusively.
		* RegisterTemplate creates a template the world owns; null, creating nothing, when the
		* id is taken. RegisterBlockTemplate enters one the caller keeps alive. */
		BlockTemplate* RegisterTemplate(uint16_t id, uint32_t attFlags, uint16_t category);
		void RegisterBlockTemplate(BlockTemplate* pTemplate);
		/** every registered template in id order */
		std::vector<BlockTemplate*> GetAllBlockTemplates() const;
		/** SetTexture0 (fileName, 0) on the template when it exists */
		void SetTemplateTexture(uint16_t id, const char* fileName);
		/** forgets every template and deletes those the world owns */
		void ClearAllBlockTemplates();
		BlockTemplate* GetBlockTemplate(uint16_t id) const;
		/** the template exists and its attribute bits share one with flags */
		bool MatchTemplateAttribute(uint16_t id, uint32_t flags) const;
		void SetTemplatePhysicsProperty(uint16_t id, const char* text);
		/** always empty: the stored text is read through the template */
		std::string GetTemplatePhysicsProperty(uint16_t id) const;

		/** Face materials by number, read by EnterWorld from "blockMaterial.xml" (last-save
		* copy first) and written by SaveToFile to the last-save copy. */
		BlockMaterialTable& GetBlockMaterials() { return m_blockMaterials; }
		void LoadBlockMaterialData();
		bool SaveBlockMaterialData();
		/** The template file ("blockTemplate.xml", last-save copy first); scripts register
		* templates themselves, so nothing in the world calls these. */
		void LoadBlockTemplateData();
		bool SaveBlockTemplateData();

		bool IsRemote() const { return m_bIsRemote; }
		void SetIsRemote(bool remote) { m_bIsRemote = remote; }
		bool IsServerWorld() const { return m_bIsServerWorld; }
		void SetIsServerWorld(bool server) { m_bIsServerWorld = server; }
		bool IsReadOnly() const { return m_bReadOnly; }
		void SetReadOnly(bool readOnly) { m_bReadOnly = readOnly; }
		/** whether region files also store the chunks' light bytes */
		bool IsSaveLightMap() const { return m_bSaveLightMap; }
		void SaveLightMap(bool save) { m_bSaveLightMap = save; }
		void SetSaveLightMap(bool save) { m_bSaveLightMap = save; }
		bool IsUseAsyncLoadWorld() const { return m_bUseAsyncLoadWorld; }
		void SetUseAsyncLoadWorld(bool async) { m_bUseAsyncLoadWorld = async; }
		bool IsVisibleChunkDirty() const { return m_bVisibleChunkDirty; }
		void SetVisibleChunkDirty(bool dirty) { m_bVisibleChunkDirty = dirty; }
		bool IsRenderBlocks() const { return m_bRenderBlocks; }
		void SetRenderBlocks(bool render);
		int GetRenderDist() const { return m_nRenderDistance; }
		/** render distance in blocks */
		void SetRenderDist(int distance);
		int GetMaxCacheRegionCount() const { return m_maxCacheRegionCount; }
		/** 3 and below are ignored */
		void SetMaxCacheRegionCount(int count);
		/** block indices of the world's corners; CreateGetRegion keeps to their regions */
		void SetMinWorldPos(const Int32x3& pos);
		void SetMaxWorldPos(const Int32x3& pos);
		const Int32x3& GetMinWorldPos() const { return m_minWorldPos; }
		const Int32x3& GetMaxWorldPos() const { return m_maxWorldPos; }

		/** Light-table values 0..16 (16: full brightness); no range check. */
		void GenerateLightBrightnessTable(bool useLinear);
		float GetLightBrightnessFloat(uint8_t value) const { return m_lightBrightness[value]; }
		uint8_t GetLightBrightnessInt(uint8_t value) const { return m_lightBrightnessBytes[value]; }
		/** the 17 bytes GetLightBrightnessInt reads, for loops that read them per vertex */
		const uint8_t* GetLightBrightnessBytes() const { return m_lightBrightnessBytes; }
		float GetLightBrightnessLinearFloat(uint8_t value) const { return m_lightBrightnessLinear[value]; }
		bool IsUseLinearTorchBrightness() const { return m_bUseLinearTorchBrightness; }
		float GetSunIntensity() const { return m_sunIntensity; }
		/** The sun light on the world now: the sun intensity times the daylight of the time of
		 * day (EffectManager::GetBlockWorldDaylight), so that night darkens the blocks and what
		 * they light; the sun intensity alone without an effect manager. */
		float GetLitSunIntensity() const;
		/** clamped to 0..1; a fall of more than 0.15 marks the sunlit active slots for rebuild */
		void SetSunIntensity(float value);
		int GetBlockRenderMethod() const { return m_blockRenderMethod; }
		virtual void SetBlockRenderMethod(int method) { (void)method; }
		/** the renderer's world queues a render task for its pass; nothing here */
		virtual void AddRenderTask(BlockRenderTask* pTask) { (void)pTask; }
		/** the renderer's world drops its built chunks; nothing here */
		virtual void ClearBlockRenderCache() {}
		/** the renderer's world fills the visible chunk list; nothing here */
		virtual void UpdateVisibleChunks(bool bIsShadowPass = false) { (void)bIsShadowPass; }
		/** the chunks the renderer found visible; emptied when the world is left */
		std::vector<RenderableChunk*>& GetVisibleChunks() { return m_visibleChunks; }
		bool IsAutoPhysics() const { return m_bAutoPhysics; }
		void SetAutoPhysics(bool on) { m_bAutoPhysics = on; }
		bool IsGroupByChunkBeforeTexture() const { return m_bGroupByChunkBeforeTexture; }
		void SetGroupByChunkBeforeTexture(bool on) { m_bGroupByChunkBeforeTexture = on; }

		/** Light updates paused world-wide (any thread may ask). Region loads finish with
		* light paused on the main thread; a loader thread never touches the flag. */
		void SuspendLightUpdate() { m_lightGrid->SuspendLightUpdate(); }
		void ResumeLightUpdate() { m_lightGrid->ResumeLightUpdate(); }
		bool IsLightUpdateSuspended() const { return m_lightGrid->IsLightUpdateSuspended(); }
		virtual void SetLightCalculationStep(int step) { m_lightGrid->SetLightCalculationStep(static_cast<uint32_t>(step)); }
		virtual int GetLightCalculationStep() { return static_cast<int>(m_lightGrid->GetLightCalculationStep()); }
		/** The world's light grid: at first one that computes nothing. */
		CBlockLightGridBase& GetLightGrid() { return *m_lightGrid; }
		/** Replaces the light grid (a world that computes light installs its working grid);
		* outside a world only. The grid takes the current size and suspension. */
		void SetLightGrid(std::unique_ptr<CBlockLightGridBase> grid);
		/** asks the light grid to recompute one light kind at a block */
		void SetLightBlockDirty(const Uint16x3& block, bool isSunLight);
		/** the height record of block column (x, z) changed from previous */
		void NotifyBlockHeightMapChanged(uint16_t x, uint16_t z, const ChunkMaxHeight& previous);
		int GetDirtyColumnCount() { return m_lightGrid->GetDirtyColumnCount(); }
		int GetDirtyBlockCount() { return m_lightGrid->GetDirtyBlockCount(); }
		/** chunk coordinates: every torch of the column asks for its light again */
		void RefreshAllLightsInColumn(uint16_t chunkX, uint16_t chunkZ);
		/** chunk coordinates: the renderer rebuilds the chunk as its light changed */
		void SetChunkLightDirty(const Uint16x3& chunkPos);

		/** The light of the block and of the next count - 1 neighbour table entries, in the
		* light grid's mode (0 torch, 1 sun, 2 torch then sun, 3 combined then torch then sun,
		* -1 combined). */
		bool GetBlockBrightness(const Uint16x3& block, uint8_t* out, int count, int mode);
		/** The light an object at block takes: a block that is dark inside (light opacity
		* above 1) takes its brightest face neighbour (mode 2 also writes the sun value to
		* out[1]); else the block's own light. */
		void GetBlockMeshBrightness(const Uint16x3& block, uint8_t* out, int mode);
		/** the combined mesh brightness as light value; its float brightness goes to out */
		uint8_t GetBlockBrightnessReal(const Uint16x3& block, float* out);
		uint8_t GetBlockBrightnessReal(const Vector3& position, float* out);
		/** every loaded region clears its light so that it is computed anew */
		void ResetAllLight();

		/** Region callbacks: a message for the callback's file. Before-load returns the
		* activation's result; non-zero means a script took the load over. */
		void OnLoadBlockRegion(int regionX, int regionZ);
		void OnUnLoadBlockRegion(int regionX, int regionZ);
		void OnGenerateTerrain(int regionX, int regionZ, int chunkX, int chunkZ);
		void OnSaveBlockRegion(int regionX, int regionZ);
		int OnBeforeLoadBlockRegion(int regionX, int regionZ);

	protected:
		/** the render method number the renderer's world applies (SetBlockRenderMethod) */
		int m_blockRenderMethod = 1;

	private:
		void InitSelectGroups();
		template <typename Fn>
		void ForEachLoadedRegion(Fn fn);
		static const int s_regionDim = 64;
		int ActiveSlotIndex(int16_t x, int16_t y, int16_t z) const;
		int ActivateRegionCallback(int id, const std::string& message, bool now);

		BlockReadWriteLock m_readWriteLock;
		std::recursive_mutex m_worldMutex;
		std::string m_identifier;
		bool m_bCubeModePicking = false;
		CBlockSelectGroup m_selectGroups[10];
		struct HiddenTemplate
		{
			uint8_t torchLight;
			int lightOpacity;
			bool transparent;
		};
		std::map<uint16_t, HiddenTemplate> m_hiddenTemplates;
		float m_lightBrightness[17] = {};
		uint8_t m_lightBrightnessBytes[17] = {};
		float m_lightBrightnessLinear[17] = {};
		bool m_bUseLinearTorchBrightness = false;
		float m_sunIntensity = 1.0f;
		bool m_bAutoPhysics = true;
		bool m_bGroupByChunkBeforeTexture = false;
		std::unique_ptr<CBlockLightGridBase> m_lightGrid;
		KelmTerrain::CWorldNameFactory m_worldInfo;
		/** the folder where the entered world's saves land, open and held by this process */
		CBlockWorldFolder m_worldFolder;
		mutable std::shared_mutex m_templateMutex;
		std::map<uint16_t, BlockTemplate*> m_templates;
		BlockTemplate* m_smallIdTemplates[256] = {};
		std::map<uint16_t, std::unique_ptr<BlockTemplate>> m_ownedTemplates;
		BlockMaterialTable m_blockMaterials;

		/** read by the light thread while the main thread enters and leaves */
		std::atomic<bool> m_bIsInWorld{ false };
		bool m_bReadOnly = false;
		bool m_bIsRemote = false;
		bool m_bIsServerWorld = false;
		bool m_bSaveLightMap = false;
		bool m_bVisibleChunkDirty = true;
		bool m_bRenderBlocks = true;
		bool m_bUseAsyncLoadWorld = true;

		int m_activeChunkDim = 0;
		int m_activeChunkDimY = 16;
		std::vector<std::unique_ptr<RenderableChunk>> m_activeChunks;
		std::vector<RenderableChunk*> m_visibleChunks;
		Int16x3 m_minActiveChunkId{ 0, 0, 0 };
		Int16x3 m_curCenterChunkId{ -1, -1, -1 };
		Int16x3 m_lastCenterChunkId{ -1, -1, -1 };
		Int16x3 m_lastCacheCenterChunkId{ -1, -1, -1 };
		Uint16x3 m_viewCenterBlock;
		Uint16x3 m_eyeBlockId;
		Uint16x3 m_eyeChunkId;
		int m_nRenderDistance = 0;
		int m_maxCacheRegionCount = 0;
		Int32x3 m_minWorldPos{ 0, 0, 0 };
		Int32x3 m_maxWorldPos{ 65535, 65535, 65535 };
		int m_minRegionX = 0, m_minRegionZ = 0, m_maxRegionX = 63, m_maxRegionZ = 63;

		std::unique_ptr<std::unique_ptr<BlockRegion>[]> m_regions;
		/** the regions in memory in index order (z * 64 + x); the table owns them */
		std::map<int, BlockRegion*> m_loadedRegions;
	};
}
