/*
 * Keeps a block world in memory as a table of regions 512 blocks wide, and a sliding window of
 * render slots over the chunks around the view centre. EnterWorld takes the world folder, loads
 * the materials, starts the light grid and makes the first OnViewCenterMove; later moves prune
 * distant regions, create missing ones and refill the slots that came into the window. LeaveWorld
 * undoes this and saves nothing itself, so SaveToFile has to come first. The region table owns the
 * regions, while m_loadedRegions and the slots hold plain pointers to them that UnloadRegion must
 * clear. Templates, script callbacks, brightness tables and reflected fields complete the class.
 */
#include "blockworld/core/BlockWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "blockworld/blocks/BlockMaterial.h"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorldSave.h"
#include "KelmScriptBindings/KelmScriptingIO.h"
#include "blockworld/core/RenderableChunk.h"
#include "app/Globals.h"
#include "core/AttributeClass.h"
#include "math/NumberCast.h"
#include "math/Vector3.h"
#include "renderer/EffectManager.h"
#include "scene/graph/ObjectEvents.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		// Row-major index into the 64 by 64 region table: region (3, 2) gives 2 * 64 + 3 = 131.
		// The same number is the key in m_loadedRegions, so both containers must be addressed
		// through this function.
		int RegionTableIndex(int regionX, int regionZ) { return regionZ * 64 + regionX; }

		// Packs a chunk position into its index inside the region: five bits of x, five bits of z,
		// then y from bit 10 up. World chunk (33, 2, 5) gives 1 + 160 + 2048 = 2209. Only x and z
		// are masked, so callers must keep y within 0 to 15.
		uint16_t RegionChunkIndex(int chunkX, int chunkY, int chunkZ)
		{
			return static_cast<uint16_t>((chunkX & 31) | (chunkZ & 31) << 5 | chunkY << 10);
		}

		// Patterns that use only two numbers leave c and d unread, which printf formatting
		// permits. Text beyond 127 characters is cut off by snprintf rather than written past the
		// buffer.
		std::string FormatRegionMessage(const char* pattern, int a, int b, int c = 0, int d = 0)
		{
			char text[128];
			std::snprintf(text, sizeof(text), pattern, a, b, c, d);
			return text;
		}
	}

	// The light grid is created in the initializer list because SetRenderDist in the body already
	// calls it.
	CBlockWorld::CBlockWorld() : m_lightGrid(new CBlockLightGridBase(this)), m_regions(new std::unique_ptr<BlockRegion>[s_regionDim * s_regionDim])
	{
		// Passing the member's own current value fills the tables without counting as a mode
		// change, so no render cache is cleared here.
		GenerateLightBrightnessTable(m_bUseLinearTorchBrightness);
		InitSelectGroups();
		// Radius 12 asks for a window of 27 by 27 columns. The render distance of 96 set next asks
		// for radius 6, which is smaller and leaves the window as it is.
		SetActiveChunkRadius(12);
		SetRenderDist(96);
		RenderableChunk::StaticInit();
	}

	CBlockWorld::~CBlockWorld()
	{
		m_bIsInWorld = false;
		// the light thread reads the regions: it ends before they go
		m_lightGrid->OnLeaveWorld();
		// This map holds plain pointers only; the regions themselves are destroyed with the
		// m_regions table after this body ends.
		m_loadedRegions.clear();
	}

	// ---- entering and leaving ----

	void CBlockWorld::EnterWorld(const std::string& worldName, float x, float y, float z)
	{
		// Entering twice has no effect: the current world stays until LeaveWorld is called.
		if (m_bIsInWorld)
			return;
		// no name: the engine's current world
		m_worldInfo.ResetWorldName(!worldName.empty() ? worldName : CWorldInfo::GetSingleton().GetDefaultWorldConfigName());
		// One process holds a world at a time: its folder is held (and a save cut short
		// finished or discarded) before any of its files is read; a world another process
		// holds is not entered.
		const bool writable = !m_bIsRemote && HasWorldFolder() && KelmScripting::KelmIO::IsScriptWritablePath(m_worldInfo.GetBlockGameSaveDir(true).c_str(), false);
		if (!m_worldFolder.Enter(m_worldInfo.GetWorldPath(), writable, !m_bReadOnly))
			return;
		// Entering sets the cache limit afresh, replacing a value set earlier through
		// SetRenderDist or SetMaxCacheRegionCount.
		m_maxCacheRegionCount = m_bIsRemote ? 4 : 16;
		m_minActiveChunkId = Int16x3(0, 0, 0);
		CLogger::GetSingleton().WriteFormated("Enter Block World %s : max region cache %d\n", m_worldInfo.GetWorldName().c_str(), m_maxCacheRegionCount);
		LoadBlockMaterialData();
		m_lightGrid->OnEnterWorld();
		// The flag has to be set before the call below, since OnViewCenterMove returns at once
		// outside a world and no region would be loaded.
		m_bIsInWorld = true;
		OnViewCenterMove(x, y, z);
	}

	void CBlockWorld::LeaveWorld()
	{
		// UnloadRegion takes this same lock again further down, so the code relies on the lock
		// letting its holder enter twice.
		Scoped_WriteLock lock(m_readWriteLock);
		// A centre of -1 makes the first move in the next world count as a change of chunk and
		// sends UpdateActiveChunk down its full refill path.
		m_curCenterChunkId = m_lastCenterChunkId = m_lastCacheCenterChunkId = Int16x3(-1, -1, -1);
		// Passing false drops unsaved edits. The loop ends because UnloadRegion erases the entry
		// it was given, which is also why begin() is fetched anew each time.
		while (!m_loadedRegions.empty())
			UnloadRegion(m_loadedRegions.begin()->second, false);
		for (auto& slot : m_activeChunks)
			slot->OnLeaveWorld();
		m_visibleChunks.clear();
		// Templates go after the regions and the render slots have been dealt with, because chunks
		// hold plain pointers to them.
		ClearAllBlockTemplates();
		m_bIsInWorld = false;
		m_lightGrid->OnLeaveWorld();
		DeselectAllBlock(-9);
		// the regions (and their loaders) are gone: the folder goes to whoever enters it next
		m_worldFolder.Leave();
	}

	// Takes ownership of a replacement light grid. It is accepted only outside a world, and a
	// refused grid is destroyed with the parameter.
	void CBlockWorld::SetLightGrid(std::unique_ptr<CBlockLightGridBase> grid)
	{
		if (!grid || m_bIsInWorld)
			return;
		// The suspended state, calculation step and grid size are carried over before the old grid
		// is destroyed by the assignment, so settings made earlier survive the swap.
		if (m_lightGrid->IsLightUpdateSuspended())
			grid->SuspendLightUpdate();
		grid->SetLightCalculationStep(m_lightGrid->GetLightCalculationStep());
		grid->SetLightGridSize(m_lightGrid->GetLightGridSize());
		m_lightGrid = std::move(grid);
	}

	template <typename Fn>
	void CBlockWorld::ForEachLoadedRegion(Fn fn)
	{
		// callbacks run scripts that may create or unload regions: walk by index
		std::vector<int> indices;
		indices.reserve(m_loadedRegions.size());
		for (const auto& entry : m_loadedRegions)
			indices.push_back(entry.first);
		// Each index is looked up again just before its call. A region unloaded by an earlier
		// callback is skipped, and one added during the walk under a new index waits for the next
		// walk.
		for (int index : indices)
		{
			auto it = m_loadedRegions.find(index);
			if (it != m_loadedRegions.end())
				fn(*it->second);
		}
	}

	void CBlockWorld::OnFrameMove()
	{
		ForEachLoadedRegion([](BlockRegion& region) { region.OnFrameMove(); });
	}

	// ---- regions ----

	BlockRegion* CBlockWorld::GetRegion(uint16_t regionX, uint16_t regionZ)
	{
		// Table lookup only: it never creates a region, and a null result means out of range or
		// not loaded.
		if (regionX >= s_regionDim || regionZ >= s_regionDim)
			return nullptr;
		return m_regions[static_cast<size_t>(RegionTableIndex(regionX, regionZ))].get();
	}

	// Splits a world block position into its region and the position inside it. Block x = 1000
	// lies in region 1 at local x 488. The three outputs are written only when a region is
	// returned, so callers must test the result first.
	BlockRegion* CBlockWorld::GetRegion(uint16_t x, uint16_t y, uint16_t z, uint16_t& lx, uint16_t& ly, uint16_t& lz)
	{
		// 32768 is 64 regions of 512 blocks, the end of the table on both horizontal axes.
		if (!m_bIsInWorld || x >= 32768 || z >= 32768 || y > 255)
			return nullptr;
		BlockRegion* region = GetRegion(static_cast<uint16_t>(x >> 9), static_cast<uint16_t>(z >> 9));
		if (!region)
			return nullptr;
		lx = x & 511;
		ly = y & 255;
		lz = z & 511;
		return region;
	}

	BlockRegion* CBlockWorld::CreateGetRegion(uint16_t regionX, uint16_t regionZ)
	{
		if (BlockRegion* existing = GetRegion(regionX, regionZ))
			return existing;
		// The limits from SetMinWorldPos and SetMaxWorldPos are applied to creation only; a region
		// already in the table was returned above regardless of them.
		if (regionX > m_maxRegionX || regionZ > m_maxRegionZ || regionX < m_minRegionX || regionZ < m_minRegionZ)
			return nullptr;
		auto* region = new BlockRegion(static_cast<int16_t>(regionX), static_cast<int16_t>(regionZ), this);
		char identifier[32];
		std::snprintf(identifier, sizeof(identifier), "region_%d_%d", static_cast<int>(regionX), static_cast<int>(regionZ));
		region->SetIdentifier(identifier);
		CLogger::GetSingleton().WriteFormated("Load region: %d %d, total regions: %d\n", static_cast<int>(regionX), static_cast<int>(regionZ), GetNumOfBlockRegion());
		{
			// Table and map change together under the write lock, so a reader holding the lock
			// sees the region in both or in neither.
			Scoped_WriteLock lock(m_readWriteLock);
			const int index = RegionTableIndex(regionX, regionZ);
			m_regions[static_cast<size_t>(index)].reset(region);
			m_loadedRegions[index] = region;
		}
		// Loading starts after the lock is released and with the region already registered, so
		// code run by the load can find it through GetRegion.
		region->Load();
		return region;
	}

	BlockRegion* CBlockWorld::CreateGetRegion(uint16_t x, uint16_t y, uint16_t z)
	{
		if (!m_bIsInWorld || y > 255)
			return nullptr;
		// A 16-bit position shifted by 9 reaches at most 127. Block 40000 gives region 78, which
		// lies outside the table and above the limit of 63 that SetMaxWorldPos allows, so no
		// region is made for it.
		return CreateGetRegion(static_cast<uint16_t>((x >> 9) & 127), static_cast<uint16_t>((z >> 9) & 127));
	}

	// Removes a region from the world and destroys it; the pointer is dead when this returns. Null
	// is ignored.
	void CBlockWorld::UnloadRegion(BlockRegion* region, bool save)
	{
		if (!region)
			return;
		const int regionX = region->GetRegionX(), regionZ = region->GetRegionZ();
		// Compares the pointer, not just the coordinates: a different region object at the same
		// position must not cause the table's own one to be unloaded.
		if (GetRegion(static_cast<uint16_t>(regionX), static_cast<uint16_t>(regionZ)) != region)
		{
			CLogger::GetSingleton().WriteFormated("error: invalid UnloadRegion\n");
			// a region outside the table is handed over to be destroyed, unless another
			// world's table still holds it
			CBlockWorld* owner = region->GetBlockWorld();
			if (!owner || owner == this || owner->GetRegion(static_cast<uint16_t>(regionX), static_cast<uint16_t>(regionZ)) != region)
				delete region;
			return;
		}
		// Four conditions must hold before anything is written: a local world, not read-only, a
		// caller that asked for saving, and actual changes. Otherwise edits vanish with the
		// region.
		if (!m_bIsRemote && !m_bReadOnly && save && region->IsModified())
			region->SaveToFile(std::string());
		OnUnLoadBlockRegion(regionX, regionZ);
		region->OnUnloadWorld();
		// Declared outside the locked scope so that the region is destroyed after this function's
		// own lock is released. Until then it stays alive, and the slot loop below compares
		// against a live object.
		std::unique_ptr<BlockRegion> owned;
		{
			Scoped_WriteLock lock(m_readWriteLock);
			const int index = RegionTableIndex(regionX, regionZ);
			owned = std::move(m_regions[static_cast<size_t>(index)]);
			m_loadedRegions.erase(index);
			// render slots must not keep pointing at a destroyed region
			for (auto& slot : m_activeChunks)
			{
				if (slot->GetRegion() == region)
					slot->ReuseChunk(nullptr, -1);
			}
		}
	}

	// Position-based variant: returns false when no region is loaded there, and true says the
	// region was removed, not that it was written.
	bool CBlockWorld::UnloadRegion(uint16_t x, uint16_t y, uint16_t z, bool save)
	{
		uint16_t lx, ly, lz;
		BlockRegion* region = GetRegion(x, y, z, lx, ly, lz);
		if (!region)
			return false;
		UnloadRegion(region, save);
		return true;
	}

	// A region counts as locked while its loader is still filling it.
	int CBlockWorld::GetNumOfLockedBlockRegion() const
	{
		int count = 0;
		for (const auto& entry : m_loadedRegions)
			count += entry.second->IsLocked() ? 1 : 0;
		return count;
	}

	// Sums the chunks already loaded in regions that are still being filled, which shows how far
	// pending loads have come.
	int CBlockWorld::GetTotalNumOfLoadedChunksInLockedBlockRegion() const
	{
		int count = 0;
		for (const auto& entry : m_loadedRegions)
			count += entry.second->IsLocked() ? static_cast<int>(entry.second->GetChunksLoaded()) : 0;
		return count;
	}

	bool CBlockWorld::SaveToFile(bool /*flag*/)
	{
		if (!HasWorldFolder())
		{
			CLogger::GetSingleton().WriteFormated("warning: the block world has no folder: nothing is saved\n");
			return false;
		}
		// The material file and every modified region land as one (see BlockWorldSave.cpp): a
		// save that fails or is cut short leaves all of them as the save before left them, and
		// unsaved regions stay marked modified.
		if (CBlockMaterialManager* manager = CBlockMaterialManager::GetRegistered())
			manager->FillMaterialTable(m_blockMaterials);
		std::vector<WorldSaveFile> files;
		// The material file is always the first entry, so a save with no modified region still
		// writes one file.
		files.push_back({ m_worldInfo.GetBlockMaterialFileName(true), WriteBlockMaterialXml(m_blockMaterials) });
		std::vector<BlockRegion*> regions;
		bool bRefused = false;
		{
			// The lock covers encoding into memory only; the slower writing to disk happens after
			// it is released.
			Scoped_WriteLock lock(m_readWriteLock);
			ForEachLoadedRegion([&files, &regions, &bRefused](BlockRegion& region) {
				WorldSaveFile file;
				// A locked region is still being filled by its loader and is left out, as encoding
				// it now would capture a partial state.
				if (region.IsLocked() || !region.IsModified())
					return;
				if (region.EncodeFile(std::string(), file.target, file.bytes))
				{
					files.push_back(std::move(file));
					regions.push_back(&region);
				}
				else
					bRefused = true; // logged: the region stays modified
			});
		}
		const bool bSaved = SaveWorldFiles(files, "world file");
		if (bSaved)
		{
			// The modified mark is removed only after the whole batch has landed. Doing it while
			// encoding would lose the edits if the write then failed.
			for (BlockRegion* region : regions)
				region->OnFileSaved();
		}
		else
			CLogger::GetSingleton().WriteFormated("warning: the block world in %s is not saved; its files that were not written keep their old content\n",
				m_worldInfo.GetWorldPath().c_str());
		// The result can be false although files were written: one region that could not be
		// encoded is enough, and it stays modified for the next attempt.
		return bSaved && !bRefused;
	}

	// ---- region cache ----

	void CBlockWorld::UpdateRegionCache()
	{
		// A server world keeps its regions regardless of distance and count.
		if (m_bIsServerWorld)
			return;
		// The check is repeated only after the centre has moved at least two chunks on one axis
		// since the last one, which avoids rescanning when the viewer steps back and forth over a
		// chunk border.
		if (std::abs(m_curCenterChunkId.x - m_lastCacheCenterChunkId.x) < 2 && std::abs(m_curCenterChunkId.z - m_lastCacheCenterChunkId.z) < 2)
			return;
		m_lastCacheCenterChunkId = m_curCenterChunkId;
		if (GetNumOfBlockRegion() <= m_maxCacheRegionCount)
			return;
		// 256 is half a region's width. With a render distance of 96 the limit is 352, so a region
		// whose centre is that far away has its near edge 96 blocks off and lies outside the
		// visible range.
		const int minDistance = m_nRenderDistance + 256;
		int unloaded = 0;
		// Each pass searches the map from the start, because UnloadRegion erases from it and would
		// invalidate an iterator kept across passes.
		for (;;)
		{
			BlockRegion* farthest = nullptr;
			int farthestDistance = -1;
			for (auto& entry : m_loadedRegions)
			{
				BlockRegion* region = entry.second;
				// Locally edited regions are never evicted, so the count can stay above the limit.
				// In a remote world edits do not protect a region.
				if (region->IsModified() && !m_bIsRemote)
					continue;
				Uint16x3 centre;
				region->GetCenterBlockWs(centre);
				// The larger of the two axis distances, which matches the square shape of regions
				// and of the chunk window.
				const int distance = std::max(std::abs(static_cast<int>(centre.x) - m_viewCenterBlock.x), std::abs(static_cast<int>(centre.z) - m_viewCenterBlock.z));
				if (distance >= minDistance && distance > farthestDistance)
				{
					farthest = region;
					farthestDistance = distance;
				}
			}
			if (!farthest)
				break;
			CLogger::GetSingleton().WriteFormated("unload out of range region: %d %d\n", static_cast<int>(farthest->GetRegionX()), static_cast<int>(farthest->GetRegionZ()));
			// The save flag has no effect for these candidates: each is either unmodified or in a
			// remote world, and UnloadRegion writes neither.
			UnloadRegion(farthest, true);
			++unloaded;
			if (GetNumOfBlockRegion() <= m_maxCacheRegionCount)
				break;
		}
		if (unloaded > 0)
			CLogger::GetSingleton().WriteFormated("%d region unloaded. Current region in memory: %d\n", unloaded, GetNumOfBlockRegion());
	}

	// ---- blocks ----

	void CBlockWorld::SetChunkDirty(const Int16x3& chunkPos, bool dirty)
	{
		// Chunk layers run from 0 to 15. Positions outside that, negative ones and chunks in
		// regions that are not loaded are ignored without a message.
		if (chunkPos.x < 0 || chunkPos.z < 0 || chunkPos.y < 0 || chunkPos.y > 15)
			return;
		BlockRegion* region = GetRegion(static_cast<uint16_t>(chunkPos.x >> 5), static_cast<uint16_t>(chunkPos.z >> 5));
		if (region)
			region->SetChunkDirty(RegionChunkIndex(chunkPos.x, chunkPos.y, chunkPos.z), dirty);
	}

	// ---- chunk columns ----

	void CBlockWorld::SetChunkColumnTimeStamp(uint16_t x, uint16_t z, uint16_t stamp)
	{
		uint16_t lx, ly, lz;
		if (BlockRegion* region = GetRegion(x, 0, z, lx, ly, lz))
			region->SetChunkColumnTimeStamp(lx, lz, stamp);
	}

	uint16_t CBlockWorld::GetChunkColumnTimeStamp(uint16_t x, uint16_t z)
	{
		uint16_t lx, ly, lz;
		BlockRegion* region = GetRegion(x, 0, z, lx, ly, lz);
		// 0xFFFF means that no region is loaded there. It differs from 0, which ChunkColumnExists
		// reads as a column that does not exist yet, so a plain test for non-zero cannot tell a
		// loaded column from a missing region.
		return region ? region->GetChunkColumnTimeStamp(lx, lz) : 0xFFFF;
	}

	bool CBlockWorld::ChunkColumnExists(uint16_t chunkX, uint16_t chunkZ)
	{
		const ChunkLocation column(chunkX, chunkZ);
		// The column's centre block stands for the whole column; 15 blocks more or less never
		// change its region, as region borders fall on chunk borders.
		const int32_t x = column.GetCenterWorldX(), z = column.GetCenterWorldZ();
		if (!m_bIsInWorld || x >= 32768 || z >= 32768)
			return false;
		// a region its loader is filling answers as a region not in memory
		BlockRegion* region = GetRegion(static_cast<uint16_t>(x >> 9), static_cast<uint16_t>(z >> 9));
		return region && !region->IsLocked() && region->GetChunkColumnTimeStamp(x & 511, z & 511) != 0;
	}

	// True when every chunk column touched by the box exists; both corners are inclusive. Height
	// only decides whether the box meets the world's 0 to 255 range at all, because existence is
	// tracked per column.
	bool CBlockWorld::CheckChunkColumnsExist(int32_t minX, int32_t minY, int32_t minZ, int32_t maxX, int32_t maxY, int32_t maxZ)
	{
		if (minY > 255 || maxY < 0)
			return false;
		// Shifting by 4 turns blocks into chunk columns: 10 to 40 covers columns 0 to 2. Negative
		// blocks give negative columns, which the test inside rejects before the cast to unsigned.
		// The limit 2048 is 32768 blocks divided by 16.
		for (int32_t cz = minZ >> 4; cz <= (maxZ >> 4); ++cz)
		{
			for (int32_t cx = minX >> 4; cx <= (maxX >> 4); ++cx)
			{
				// columns outside the world never exist; the first one ends the walk
				if (cx < 0 || cz < 0 || cx >= 2048 || cz >= 2048 || !ChunkColumnExists(static_cast<uint16_t>(cx), static_cast<uint16_t>(cz)))
					return false;
			}
		}
		return true;
	}

	// Near the world's edge this is false even when all real neighbours exist: x = 8 with radius
	// 16 reaches column -1.
	bool CBlockWorld::DoChunksNearChunkExist(int32_t x, int32_t y, int32_t z, int32_t radius)
	{
		return CheckChunkColumnsExist(x - radius, y - radius, z - radius, x + radius, y + radius, z + radius);
	}

	bool CBlockWorld::IsChunkLocked(uint32_t x, uint32_t z)
	{
		// The mask covers bits 15 to 24, so a position such as 32768, just past the last region,
		// is reported as locked.
		if (((x | z) & 0x1FF8000u) != 0)
			return true;
		BlockRegion* region = GetRegion(static_cast<uint16_t>((x >> 9) & 63), static_cast<uint16_t>((z >> 9) & 63));
		// A missing region counts as locked too, so false means that the column's region is in
		// memory and no longer being filled.
		return !region || region->IsLocked();
	}

	// ---- view centre and active chunks ----

	void CBlockWorld::OnViewCenterMove(float x, float y, float z)
	{
		if (!m_bIsInWorld)
			return;
		BlockCommon::ConvertToBlockIndex(x, y, z, m_viewCenterBlock.x, m_viewCenterBlock.y, m_viewCenterBlock.z);
		// The previous centre is kept because UpdateActiveChunk works out from the difference
		// which columns entered the window.
		m_lastCenterChunkId = m_curCenterChunkId;
		m_curCenterChunkId = Int16x3(static_cast<int16_t>(m_viewCenterBlock.x >> 4), static_cast<int16_t>(m_viewCenterBlock.y >> 4), static_cast<int16_t>(m_viewCenterBlock.z >> 4));
		if (!(m_curCenterChunkId == m_lastCenterChunkId))
		{
			// Distant regions are dropped first, then UpdateActiveChunk creates those the new
			// window needs, and the light grid hears of the move once they are registered.
			UpdateRegionCache();
			UpdateActiveChunk();
			m_lightGrid->OnWorldMove(static_cast<uint16_t>(m_curCenterChunkId.x), static_cast<uint16_t>(m_curCenterChunkId.z));
		}
		// Set even when the centre stayed in its chunk, so each accepted move makes the visible
		// chunk list stale.
		m_bVisibleChunkDirty = true;
	}

	void CBlockWorld::SetEyeBlockId(const Uint16x3& block)
	{
		// Block and chunk position of the eye are stored together so that they cannot disagree.
		// They are separate from the view centre, which drives loading.
		m_eyeBlockId = block;
		m_eyeChunkId = Uint16x3(static_cast<uint16_t>(block.x >> 4), static_cast<uint16_t>(block.y >> 4), static_cast<uint16_t>(block.z >> 4));
	}

	void CBlockWorld::SetActiveChunkRadius(int radius)
	{
		if (radius < 3 || radius > 64)
		{
			CLogger::GetSingleton().WriteFormated("warning: SetActiveChunkRadius %d is too big or too small\n", radius);
			return;
		}
		// The window is 2 * radius + 3 columns wide: radius 12 gives 27. An odd width leaves the
		// same number of columns on both sides of the centre.
		const int dim = radius * 2 + 3;
		// The window only grows. A smaller radius keeps the present slots, so callers cannot use
		// this to release memory.
		if (dim <= m_activeChunkDim)
			return;
		const size_t slots = static_cast<size_t>(dim) * dim * 16;
		m_activeChunks.reserve(slots);
		while (m_activeChunks.size() < slots)
			m_activeChunks.emplace_back(new RenderableChunk());
		m_activeChunkDim = dim;
		// Slot positions are remainders of the window width, so a new width moves chunks to other
		// slots and the whole window has to be filled again.
		if (m_bIsInWorld)
			UpdateAllActiveChunks();
	}

	// Maps a chunk to its slot by remainder, so the slots wrap round as the window moves and
	// chunks that stay inside keep their slot. With a width of 27, chunk x 28, y 1, z 30 gives 3 +
	// 27 * (1 + 27 * 1) = 759. The unsigned casts keep the index from going negative for negative
	// chunk positions.
	int CBlockWorld::ActiveSlotIndex(int16_t x, int16_t y, int16_t z) const
	{
		const int d = m_activeChunkDim;
		return static_cast<uint16_t>(z) % d + d * (static_cast<uint16_t>(x) % d + d * (static_cast<uint16_t>(y) % 16));
	}

	// Returns the slot a chunk would use without checking that it holds that chunk;
	// GetRenderableChunk makes this check.
	RenderableChunk& CBlockWorld::GetActiveChunk(int16_t x, int16_t y, int16_t z)
	{
		return *m_activeChunks[static_cast<size_t>(ActiveSlotIndex(x, y, z))];
	}

	void CBlockWorld::UpdateAllActiveChunks()
	{
		// A last centre of -1 fails the test for the incremental path in UpdateActiveChunk, so all
		// columns of the window are handled again.
		m_lastCenterChunkId = m_lastCacheCenterChunkId = Int16x3(-1, -1, -1);
		UpdateActiveChunk();
	}

	// Points a slot at its chunk in the region, or empties it when there is no region or the
	// position is invalid. The result tells which of the two happened.
	bool CBlockWorld::ReuseActiveChunk(int16_t chunkX, int16_t chunkY, int16_t chunkZ, BlockRegion* region)
	{
		RenderableChunk& slot = GetActiveChunk(chunkX, chunkY, chunkZ);
		if (region && chunkY < 16 && chunkX >= 0 && chunkY >= 0 && chunkZ >= 0)
		{
			// The largest packed index is 31 + 31 * 32 + 15 * 1024 = 16383, so the signed cast
			// stays positive and cannot be mistaken for the -1 of an empty slot.
			slot.ReuseChunk(region, static_cast<int16_t>(RegionChunkIndex(chunkX, chunkY, chunkZ)));
			return true;
		}
		slot.ReuseChunk(nullptr, -1);
		return false;
	}

	// Moves the window to the current centre and refills the slots of columns that entered it. It
	// depends on m_lastCenterChunkId still holding the centre for which the slots were last
	// filled.
	void CBlockWorld::UpdateActiveChunk()
	{
		const int d = m_activeChunkDim;
		const int oldMinZ = m_minActiveChunkId.z;
		const int dx = m_curCenterChunkId.x - m_lastCenterChunkId.x;
		const int dz = m_curCenterChunkId.z - m_lastCenterChunkId.z;
		// With centre 100 and width 27 the window covers columns 87 to 113. Its y origin is always
		// 0 since all 16 layers are held, and for the same reason a purely vertical move needs no
		// refill.
		m_minActiveChunkId = Int16x3(static_cast<int16_t>(m_curCenterChunkId.x - d / 2), 0, static_cast<int16_t>(m_curCenterChunkId.z - d / 2));
		if (dx == 0 && dz == 0)
			return;
		const int minX = m_minActiveChunkId.x, minZ = m_minActiveChunkId.z;
		// a chunk column's region, created and loaded when missing; none for negative positions
		auto columnRegion = [this](int x, int z) -> BlockRegion* {
			if (static_cast<int16_t>(x) < 0 || static_cast<int16_t>(z) < 0)
				return nullptr;
			return CreateGetRegion(static_cast<uint16_t>(static_cast<uint16_t>(x) >> 5), static_cast<uint16_t>(static_cast<uint16_t>(z) >> 5));
		};
		// If the old and new windows overlap, only the strips that came in are filled. A jump of a
		// full window width or more, or an unset last centre, falls through to the complete
		// refill.
		if (m_lastCenterChunkId.x >= 0 && std::abs(dx) < d && std::abs(dz) < d)
		{
			// First the new x columns. A move from centre 100 to 102 with width 27 shifts the
			// start to 89 and fills columns 114 and 115; a move the other way fills from the new
			// start.
			const int firstX = dx > 0 ? minX + d - dx : minX;
			for (int x = firstX; x < firstX + std::abs(dx); ++x)
			{
				// This pass still runs over the old z range. Rows that are leaving share their
				// slots with the rows coming in, so the z pass below has to come second: it
				// overwrites those slots and fills the corner where both strips meet.
				for (int z = oldMinZ; z < oldMinZ + d; ++z)
				{
					BlockRegion* region = columnRegion(x, z);
					for (int y = 0; y < 16; ++y)
						ReuseActiveChunk(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z), region);
				}
			}
			// Now the new z rows, over the full new x range.
			const int firstZ = dz > 0 ? minZ + d - dz : minZ;
			for (int z = firstZ; z < firstZ + std::abs(dz); ++z)
			{
				for (int x = minX; x < minX + d; ++x)
				{
					BlockRegion* region = columnRegion(x, z);
					for (int y = 0; y < 16; ++y)
						ReuseActiveChunk(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z), region);
				}
			}
			return;
		}
		for (int z = minZ; z < minZ + d; ++z)
		{
			for (int x = minX; x < minX + d; ++x)
			{
				BlockRegion* region = columnRegion(x, z);
				if (!region)
					continue;
				for (int y = 0; y < 16; ++y)
					ReuseActiveChunk(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z), region);
			}
		}
	}

	// The window is half open: its first column is inside, and the column at first plus width is
	// outside and would share a slot with the first.
	bool CBlockWorld::IsChunkColumnInActiveRange(int16_t chunkX, int16_t chunkZ) const
	{
		return m_minActiveChunkId.x <= chunkX && chunkX < m_minActiveChunkId.x + m_activeChunkDim
			&& m_minActiveChunkId.z <= chunkZ && chunkZ < m_minActiveChunkId.z + m_activeChunkDim;
	}

	// Binds one column's slots again, for instance after its chunks were replaced, and queues its
	// light and the visible list for an update. Returns false and changes nothing when the column
	// is outside the window.
	bool CBlockWorld::RefreshChunkColumn(int16_t chunkX, int16_t chunkZ)
	{
		if (!IsChunkColumnInActiveRange(chunkX, chunkZ))
			return false;
		// Unlike UpdateActiveChunk this does not create the region; if it is not loaded, the 16
		// slots are emptied.
		BlockRegion* region = chunkX < 0 || chunkZ < 0 ? nullptr : GetRegion(static_cast<uint16_t>(chunkX >> 5), static_cast<uint16_t>(chunkZ >> 5));
		for (int16_t y = 0; y < 16; ++y)
			ReuseActiveChunk(chunkX, y, chunkZ, region);
		m_lightGrid->AddDirtyColumn(static_cast<uint16_t>(chunkX), static_cast<uint16_t>(chunkZ));
		m_bVisibleChunkDirty = true;
		return true;
	}

	RenderableChunk* CBlockWorld::GetRenderableChunk(const Int16x3& chunkPos)
	{
		if (!IsChunkColumnInActiveRange(chunkPos.x, chunkPos.z))
			return nullptr;
		RenderableChunk& slot = GetActiveChunk(chunkPos.x, chunkPos.y, chunkPos.z);
		// Chunks a window width apart share a slot, and a slot may also be empty, so the position
		// stored in it has to match before it is handed out.
		if (!(slot.GetChunkPosWs() == chunkPos))
			return nullptr;
		return &slot;
	}

	// Drops the chunk data of slots in distant columns while the slots themselves stay in the
	// window. Distance is measured from the eye block, not from the view centre.
	void CBlockWorld::ClearOutOfRangeActiveChunkData()
	{
		const int d = m_activeChunkDim;
		for (int z = m_minActiveChunkId.z; z < m_minActiveChunkId.z + d; ++z)
		{
			for (int x = m_minActiveChunkId.x; x < m_minActiveChunkId.x + d; ++x)
			{
				// x * 16 + 8 is the middle of the column in blocks.
				const double dx = static_cast<double>(m_eyeBlockId.x) - (x * 16 + 8);
				const double dz = static_cast<double>(m_eyeBlockId.z) - (z * 16 + 8);
				const int64_t s = KelmEngine::SaturatingCast<int64_t>(dx * dx + dz * dz);
				// With a render distance of 96, a column centred 84 blocks away is kept and one at
				// 85 is cleared. The column centred exactly on the eye is always kept.
				if (s > 0 && KelmEngine::SaturatingCast<int64_t>(std::sqrt(static_cast<double>(s)) + 12) > m_nRenderDistance)
				{
					for (int y = 0; y < 16; ++y)
						GetActiveChunk(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z)).ClearChunkData();
				}
			}
		}
	}

	// ---- settings ----

	void CBlockWorld::SetRenderBlocks(bool render)
	{
		if (render != m_bRenderBlocks)
		{
			m_bRenderBlocks = render;
			m_bVisibleChunkDirty = true;
		}
	}

	void CBlockWorld::SetRenderDist(int distance)
	{
		// Adding a half rounds to the nearest number of chunks. The radius may be refused as too
		// small or too large, in which case the window keeps its size.
		SetActiveChunkRadius(KelmEngine::SaturatingCast<int>(distance / 16.0 + 0.5));
		// The stored distance never exceeds half the window. With a width of 27 a request for 2000
		// is refused as a radius of 125 and ends as 27 * 16 / 2 = 216.
		m_nRenderDistance = std::min(m_activeChunkDim * 16 / 2, distance);
		// The light grid is sized in chunks to span the distance on both sides plus two: 96 gives
		// 14.
		m_lightGrid->SetLightGridSize(2 * m_nRenderDistance / 16 + 2);
		const int t = (m_nRenderDistance / 512 + 2) ^ 2;
		if (t > m_maxCacheRegionCount)
			m_maxCacheRegionCount = t;
	}

	void CBlockWorld::SetMaxCacheRegionCount(int count)
	{
		// Counts of 3 and below are ignored and the previous limit stays.
		if (count > 3)
			m_maxCacheRegionCount = count;
	}

	void CBlockWorld::SetMinWorldPos(const Int32x3& pos)
	{
		m_minWorldPos = pos;
		// Positions below 512, negative ones included, fall into region 0. The limit is read when
		// regions are created, so those already loaded are not removed.
		m_minRegionX = pos.x < 512 ? 0 : pos.x >> 9;
		m_minRegionZ = pos.z < 512 ? 0 : pos.z >> 9;
	}

	void CBlockWorld::SetMaxWorldPos(const Int32x3& pos)
	{
		m_maxWorldPos = pos;
		// Blocks from 32256 on belong to region 63, the last in the table, so larger limits are
		// held there.
		m_maxRegionX = pos.x > 32255 ? 63 : pos.x >> 9;
		m_maxRegionZ = pos.z > 32255 ? 63 : pos.z >> 9;
	}

	// ---- templates ----

	BlockTemplate* CBlockWorld::RegisterTemplate(uint16_t id, uint32_t attFlags, uint16_t category)
	{
		std::unique_lock<std::shared_mutex> lock(m_templateMutex);
		// A taken id gives null, not the existing template, so the caller can tell a new
		// registration from a repeated one.
		auto it = m_templates.find(id);
		if (it != m_templates.end() && it->second)
			return nullptr;
		auto created = std::make_unique<BlockTemplate>(id, attFlags, category);
		BlockTemplate* tmpl = created.get();
		// Ownership and lookup are kept apart: m_ownedTemplates destroys the template, while
		// m_templates and the array for ids below 256 only point at it. All of them are updated
		// under the one exclusive lock.
		m_ownedTemplates[id] = std::move(created);
		m_templates[id] = tmpl;
		if (id < 256)
			m_smallIdTemplates[id] = tmpl;
		return tmpl;
	}

	void CBlockWorld::RegisterBlockTemplate(BlockTemplate* pTemplate)
	{
		if (!pTemplate)
			return;
		std::unique_lock<std::shared_mutex> lock(m_templateMutex);
		const uint16_t id = pTemplate->GetID();
		// a template the world owns stays alive as long as chunks may point at it
		if (m_ownedTemplates.count(id))
			return;
		// The world does not own this template: whoever registered it must keep it alive until it
		// is replaced or ClearAllBlockTemplates has run. Registering another one under the same id
		// simply replaces the pointer.
		m_templates[id] = pTemplate;
		if (id < 256)
			m_smallIdTemplates[id] = pTemplate;
	}

	void CBlockWorld::ClearAllBlockTemplates()
	{
		std::unique_lock<std::shared_mutex> lock(m_templateMutex);
		// Both lookups are emptied before the owned templates are destroyed, so neither is left
		// with a dangling pointer. Templates registered from outside are only forgotten.
		m_templates.clear();
		std::fill(std::begin(m_smallIdTemplates), std::end(m_smallIdTemplates), nullptr);
		m_ownedTemplates.clear();
	}

	// Null for an unknown id. The lock protects the lookup but not the returned pointer, which for
	// a template the world owns ends with ClearAllBlockTemplates.
	BlockTemplate* CBlockWorld::GetBlockTemplate(uint16_t id) const
	{
		std::shared_lock<std::shared_mutex> lock(m_templateMutex);
		// Small ids are read straight from an array and skip the map search; each function that
		// changes m_templates must therefore change the array as well.
		if (id < 256)
			return m_smallIdTemplates[id];
		auto it = m_templates.find(id);
		return it == m_templates.end() ? nullptr : it->second;
	}

	// One matching bit in flags is enough; an unknown id matches nothing.
	bool CBlockWorld::MatchTemplateAttribute(uint16_t id, uint32_t flags) const
	{
		const BlockTemplate* tmpl = GetBlockTemplate(id);
		return tmpl && tmpl->IsMatchAttribute(flags);
	}

	void CBlockWorld::SetTemplatePhysicsProperty(uint16_t id, const char* text)
	{
		if (BlockTemplate* tmpl = GetBlockTemplate(id))
			tmpl->SetPhysicsProperty(text ? text : "");
	}

	std::string CBlockWorld::GetTemplatePhysicsProperty(uint16_t /*id*/) const
	{
		return std::string();
	}

	// ---- block material file ----

	std::vector<BlockTemplate*> CBlockWorld::GetAllBlockTemplates() const
	{
		// The pointers are copied out so that callers can walk the list without holding the
		// template lock.
		std::shared_lock<std::shared_mutex> lock(m_templateMutex);
		std::vector<BlockTemplate*> all;
		for (const auto& entry : m_templates)
			if (entry.second)
				all.push_back(entry.second);
		return all;
	}

	// A null name is passed on as an empty one, which releases and clears the template's first
	// texture entry.
	void CBlockWorld::SetTemplateTexture(uint16_t id, const char* fileName)
	{
		if (BlockTemplate* tmpl = GetBlockTemplate(id))
			tmpl->SetTexture0(fileName ? fileName : "", 0);
	}

	namespace
	{
		/** the last-save copy when it holds data, else the world copy; empty when neither does */
		std::string ReadWorldXmlFile(const CWorldFileReader& reader, const std::string& lastSaveName, const std::string& worldName)
		{
			std::string text;
			for (const std::string* name : { &lastSaveName, &worldName })
			{
				if (reader.Read(*name, text) == CWorldFileReader::Result::Read && !text.empty())
					break;
				// Discards whatever a failed read left behind, so that it is neither returned nor
				// mixed with the next file.
				text.clear();
			}
			return text;
		}
	}

	// Fills the material table from the world's file. With no file, the table goes to the material
	// manager as it stands; a parsing error is logged and does not stop that step either.
	void CBlockWorld::LoadBlockMaterialData()
	{
		const std::string text = ReadWorldXmlFile(GetWorldFileReader(), m_worldInfo.GetBlockMaterialFileName(true), m_worldInfo.GetBlockMaterialFileName(false));
		if (!text.empty() && !ReadBlockMaterialXml(text, m_blockMaterials))
			CLogger::GetSingleton().WriteFormated("error parsing block material file \n");
		// the engine's block materials are the asset manager's: the file fills them
		if (CBlockMaterialManager* manager = CBlockMaterialManager::GetRegistered())
			manager->ApplyMaterialTable(m_blockMaterials);
	}

	bool CBlockWorld::SaveBlockMaterialData()
	{
		if (!HasWorldFolder())
			return false;
		// The manager's current values are copied into the table first; without this the file
		// would hold the table as it was last loaded or saved.
		if (CBlockMaterialManager* manager = CBlockMaterialManager::GetRegistered())
			manager->FillMaterialTable(m_blockMaterials);
		return SaveWorldFiles({ { m_worldInfo.GetBlockMaterialFileName(true), WriteBlockMaterialXml(m_blockMaterials) } }, "block material file");
	}

	// Templates are read into this world by the parser. EnterWorld loads materials only and does
	// not call this itself.
	void CBlockWorld::LoadBlockTemplateData()
	{
		const std::string text = ReadWorldXmlFile(GetWorldFileReader(), m_worldInfo.GetBlockTemplateFileName(true), m_worldInfo.GetBlockTemplateFileName(false));
		if (!text.empty() && !ReadBlockTemplateXml(text, *this))
			CLogger::GetSingleton().WriteFormated("error parsing block template file \n");
	}

	bool CBlockWorld::SaveBlockTemplateData()
	{
		if (!HasWorldFolder())
			return false;
		return SaveWorldFiles({ { m_worldInfo.GetBlockTemplateFileName(true), WriteBlockTemplateXml(*this) } }, "block template file");
	}

	bool CBlockWorld::HasWorldFolder() const
	{
		// an empty folder, or one of separators only, would put the world's files at the root
		return m_worldInfo.GetWorldPath().find_first_not_of("/\\") != std::string::npos;
	}

	bool CBlockWorld::IsWorldFile(const std::string& name) const
	{
		// Locate reports the parts of the name through these two; only its yes or no is used here.
		std::string subFolder, bareName;
		return HasWorldFolder() && CBlockWorldFolder::Locate(m_worldInfo.GetWorldPath(), name, subFolder, bareName);
	}

	// Checks each target before writing any of them, so one path outside the writable folders
	// rejects the whole batch instead of leaving half of it on disk.
	bool CBlockWorld::SaveWorldFiles(const std::vector<WorldSaveFile>& files, const char* what)
	{
		for (const WorldSaveFile& file : files)
		{
			// world folders and file names come from scripts
			if (!KelmScripting::KelmIO::IsScriptWritablePath(file.target.c_str()))
			{
				CLogger::GetSingleton().WriteFormated("error: %s %s is not in a writable folder\n", what, file.target.c_str());
				return false;
			}
		}
		return m_worldFolder.Save(m_worldInfo.GetWorldPath(), files, what);
	}

	CWorldFileReader CBlockWorld::GetWorldFileReader(const std::string& mediaPath) const
	{
		return HasWorldFolder() ? m_worldFolder.Reader(m_worldInfo.GetWorldPath(), mediaPath) : CWorldFileReader();
	}

	// ---- region callbacks ----

	int CBlockWorld::ActivateRegionCallback(int id, const std::string& message, bool now)
	{
		ScriptCallback* callback = GetScriptCallback(id);
		if (!callback || callback->GetFileName().empty())
			return 0;
		// The message is a script assignment placed in front of the callback's code, so the script
		// finds its arguments in msg, as in "msg={x=3,y=2};" followed by the code.
		const std::string text = message + callback->GetCode();
		// Immediate activation returns once the script has run and passes on its result; otherwise
		// the script is only queued.
		return now ? callback->ActivateLocalNow(text) : callback->ActivateAsync(text);
	}

	void CBlockWorld::OnLoadBlockRegion(int regionX, int regionZ)
	{
		// The field called y carries the region's z coordinate, here and in the other region
		// messages.
		ActivateRegionCallback(Type_LoadBlockRegion, FormatRegionMessage("msg={x=%d,y=%d};", regionX, regionZ), true);
	}

	void CBlockWorld::OnUnLoadBlockRegion(int regionX, int regionZ)
	{
		// Queued rather than run at once, so the region may already be gone when the script
		// executes; the script should rely on the coordinates alone.
		ActivateRegionCallback(Type_UnLoadBlockRegion, FormatRegionMessage("msg={x=%d,y=%d};", regionX, regionZ), false);
	}

	void CBlockWorld::OnGenerateTerrain(int regionX, int regionZ, int chunkX, int chunkZ)
	{
		// Four numbers are sent: the region position and the chunk position, with region_y again
		// holding the region's z.
		ActivateRegionCallback(Type_GeneratorScript, FormatRegionMessage("msg={region_x=%d, region_y=%d,chunk_x=%d, chunk_z=%d};", regionX, regionZ, chunkX, chunkZ), true);
	}

	void CBlockWorld::OnSaveBlockRegion(int regionX, int regionZ)
	{
		ActivateRegionCallback(Type_SaveRegionCallbackScript, FormatRegionMessage("msg={x=%d,y=%d,type=\"raw\"};", regionX, regionZ), true);
	}

	int CBlockWorld::OnBeforeLoadBlockRegion(int regionX, int regionZ)
	{
		const int result = ActivateRegionCallback(Type_BeforeLoadBlockRegion, FormatRegionMessage("msg={x=%d,y=%d};", regionX, regionZ), true);
		// Negative results, such as error codes, are folded into 0, so callers only have to test
		// for a positive value.
		return result > 0 ? result : 0;
	}

	// ---- brightness, sun and light ----

	void CBlockWorld::GenerateLightBrightnessTable(bool useLinear)
	{
		// One entry for each of the 16 light levels, scaled so that level 15 gives 1.
		for (int i = 0; i < 16; ++i)
		{
			const float x = i / 15.0f;
			if (useLinear)
			{
				m_lightBrightness[i] = x;
				// 17 * 15 is 255, so whole steps of 17 span the byte range without rounding.
				m_lightBrightnessBytes[i] = static_cast<uint8_t>(17 * i);
			}
			else
			{
				const float a = 1.0f - x;
				// The curve darkens the middle levels and keeps both ends. Level 8 gives about
				// 0.533 / 2.4 = 0.222 instead of the linear 0.533, level 0 gives 0 and level 15
				// gives 1.
				m_lightBrightness[i] = (1.0f - a) / (3.0f * a + 1.0f);
				m_lightBrightnessBytes[i] = static_cast<uint8_t>(std::min(255, KelmEngine::SaturatingCast<int>(m_lightBrightness[i] * 255)));
			}
			// This table stays linear in both modes, for readers that need the plain ratio.
			m_lightBrightnessLinear[i] = x;
		}
		// Entry 16, one past the highest level, is full brightness in all three tables.
		m_lightBrightness[16] = 1.0f;
		m_lightBrightnessBytes[16] = 255;
		m_lightBrightnessLinear[16] = 1.0f;
		// Chunks built with the old table are thrown away only when the mode really changes;
		// repeating the current mode just writes the same values again.
		if (useLinear != m_bUseLinearTorchBrightness)
		{
			ClearBlockRenderCache();
			m_bUseLinearTorchBrightness = useLinear;
		}
	}

	// The stored intensity scaled by the effect manager's daylight value, or unscaled when there
	// is no effect manager. m_sunIntensity itself is not changed.
	float CBlockWorld::GetLitSunIntensity() const
	{
		EffectManager* manager = CGlobals::GetEffectManager();
		return manager != nullptr ? m_sunIntensity * manager->GetBlockWorldDaylight() : m_sunIntensity;
	}

	void CBlockWorld::SetSunIntensity(float value)
	{
		value = std::min(1.0f, std::max(0.0f, value));
		if (value == m_sunIntensity)
			return;
		const float old = m_sunIntensity;
		m_sunIntensity = value;
		// The new value is already stored; this only decides on rebuilding chunks. A drop from 0.9
		// to 0.7 in one call triggers it, while a drop to 0.8 or any increase does not. Each call
		// compares with the value just before it, so a slow fade in small steps never reaches the
		// limit.
		if (!m_bIsInWorld || old - value <= 0.15f || m_blockRenderMethod != 0)
			return;
		for (auto& slot : m_activeChunks)
		{
			// Slots without a chunk are skipped, as are chunks that sunlight does not reach, since
			// a change of sun leaves their look unaltered.
			BlockChunk* chunk = slot->GetChunk();
			if (chunk && chunk->IsInfluenceBySunLight())
				slot->SetRebuildNeeded(true);
		}
	}

	void CBlockWorld::ResetAllLight()
	{
		// Old values are removed from all loaded regions before the light grid is started again,
		// so that the new calculation does not build on them.
		for (auto& entry : m_loadedRegions)
			entry.second->ClearAllLight();
		m_lightGrid->OnEnterWorld();
	}

	// ---- reflection ----

	int CBlockWorld::GetChildAttributeObjectCount(int /*nColumnIndex*/)
	{
		return GetNumOfBlockRegion();
	}

	IAttributeFields* CBlockWorld::GetChildAttributeObject(int nRowIndex, int /*nColumnIndex*/)
	{
		if (nRowIndex < 0 || nRowIndex >= GetNumOfBlockRegion())
			return nullptr;
		auto it = m_loadedRegions.begin();
		// Rows follow the order of the region map, so a row number may refer to another region
		// after a load or unload and should not be kept.
		std::advance(it, nRowIndex);
		return it->second;
	}

	IAttributeFields* CBlockWorld::GetChildAttributeObject(const char* sName)
	{
		if (!sName)
			return nullptr;
		for (auto& entry : m_loadedRegions)
		{
			// Compares with the identifier given in CreateGetRegion, for example "region_3_2" for
			// region x 3, z 2.
			if (entry.second->GetIdentifier() == sName)
				return entry.second;
		}
		return nullptr;
	}

	namespace
	{
		/** a callback field: its setter stores the script under the id, its getter reads it */
		template <int id>
		void AddRegionCallbackField(CAttributeClass* pClass, const char* name, const char* schema, bool bOverride)
		{
			typedef CBlockWorld W;
			// The id is a template parameter because these lambdas capture nothing; a constant
			// known at compile time can be used inside them without a capture.
			pClass->AddField(name, FieldType_String,
				[](W* c, const char* v) { c->AddScriptCallback(id, v ? v : ""); return 0; },
				[](W* c, const char** v) {
					// Static, so that the character pointer handed out for a missing callback
					// stays valid after the getter returns.
					static const std::string s_empty;
					IObjectScriptingInterface::ScriptCallback* callback = c->GetScriptCallback(id);
					*v = callback ? callback->GetScriptFunc().c_str() : s_empty.c_str();
					return 0;
				},
				schema, nullptr, bOverride);
		}

		Int32x3 TruncatedWorldPos(const Vector3& v)
		{
			return Int32x3(KelmEngine::SaturatingCast<int32_t>(v.x), KelmEngine::SaturatingCast<int32_t>(v.y), KelmEngine::SaturatingCast<int32_t>(v.z));
		}

		// A float holds whole numbers exactly up to 16777216; larger positions come back rounded.
		Vector3 WorldPosVector(const Int32x3& p)
		{
			return Vector3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
		}
	}

	// Publishes the world's settings, commands and counters by name. In these calls the first
	// function sets and the second reads; a null in either place leaves that direction out, which
	// is how counters stay read-only and commands take no read.
	int CBlockWorld::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CBlockWorld W;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("BlockRenderMethod", FieldType_Int, [](W* c, int v) { c->SetBlockRenderMethod(v); return 0; }, [](W* c, int* v) { *v = c->GetBlockRenderMethod(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ResumeLightUpdate", FieldType_void, [](W* c) { c->ResumeLightUpdate(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("SuspendLightUpdate", FieldType_void, [](W* c) { c->SuspendLightUpdate(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("ResetAllLight", FieldType_void, [](W* c) { c->ResetAllLight(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("LockWorld", FieldType_void, [](W* c) { c->LockWorld(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("UnlockWorld", FieldType_void, [](W* c) { c->UnlockWorld(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("IsLightUpdateSuspended", FieldType_Bool, nullptr, [](W* c, bool* v) { *v = c->IsLightUpdateSuspended(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("SetChunkColumnTimeStamp", FieldType_Float_Float_Float,
			[](W* c, float x, float z, float stamp) {
				// Converted to int and range-checked before the cast to 16 bits, since a negative
				// position would otherwise wrap round to a large valid-looking one.
				const int ix = KelmEngine::SaturatingCast<int>(x), iz = KelmEngine::SaturatingCast<int>(z);
				if (c->IsInBlockWorld() && ix >= 0 && iz >= 0 && ix < 65536 && iz < 65536)
				{
					// Only a region already in memory is stamped; the field never loads one.
					if (BlockRegion* region = c->GetRegion(static_cast<uint16_t>(ix >> 9), static_cast<uint16_t>(iz >> 9)))
						region->SetChunkColumnTimeStamp(static_cast<uint16_t>(ix & 511), static_cast<uint16_t>(iz & 511), static_cast<uint16_t>(KelmEngine::SaturatingCast<int>(stamp)));
				}
				return 0;
			},
			nullptr, nullptr, nullptr, o);
		pClass->AddField("RenderDist", FieldType_Int, [](W* c, int v) { c->SetRenderDist(v); return 0; }, [](W* c, int* v) { *v = c->GetRenderDist(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("DirtyColumnCount", FieldType_Int, nullptr, [](W* c, int* v) { *v = c->GetDirtyColumnCount(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("DirtyBlockCount", FieldType_Int, nullptr, [](W* c, int* v) { *v = c->GetDirtyBlockCount(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsReadOnly", FieldType_Bool, [](W* c, bool v) { c->SetReadOnly(v); return 0; }, [](W* c, bool* v) { *v = c->IsReadOnly(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsRemote", FieldType_Bool, [](W* c, bool v) { c->SetIsRemote(v); return 0; }, [](W* c, bool* v) { *v = c->IsRemote(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsServerWorld", FieldType_Bool, [](W* c, bool v) { c->SetIsServerWorld(v); return 0; }, [](W* c, bool* v) { *v = c->IsServerWorld(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("SaveLightMap", FieldType_Bool, [](W* c, bool v) { c->SaveLightMap(v); return 0; }, [](W* c, bool* v) { *v = c->IsSaveLightMap(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseAsyncLoadWorld", FieldType_Bool, [](W* c, bool v) { c->SetUseAsyncLoadWorld(v); return 0; }, [](W* c, bool* v) { *v = c->IsUseAsyncLoadWorld(); return 0; }, nullptr, nullptr, o);
		// Setting this rebuilds the brightness tables at once and, if the mode changed, clears the
		// render cache; it is not a plain flag.
		pClass->AddField("UseLinearTorchBrightness", FieldType_Bool, [](W* c, bool v) { c->GenerateLightBrightnessTable(v); return 0; }, nullptr, nullptr, nullptr, o);
		AddRegionCallbackField<Type_GeneratorScript>(pClass, "GeneratorScript", nullptr, o);
		AddRegionCallbackField<Type_BeforeLoadBlockRegion>(pClass, "OnBeforeLoadBlockRegion", ":script", o);
		AddRegionCallbackField<Type_LoadBlockRegion>(pClass, "OnLoadBlockRegion", ":script", o);
		AddRegionCallbackField<Type_UnLoadBlockRegion>(pClass, "OnUnLoadBlockRegion", ":script", o);
		AddRegionCallbackField<Type_SaveRegionCallbackScript>(pClass, "OnSaveRegionCallbackScript", nullptr, o);
		pClass->AddField("LightCalculationStep", FieldType_Int, [](W* c, int v) { c->SetLightCalculationStep(v); return 0; }, [](W* c, int* v) { *v = c->GetLightCalculationStep(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("RenderBlocks", FieldType_Bool, [](W* c, bool v) { c->SetRenderBlocks(v); return 0; }, [](W* c, bool* v) { *v = c->IsRenderBlocks(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("NumOfLockedBlockRegion", FieldType_Int, nullptr, [](W* c, int* v) { *v = c->GetNumOfLockedBlockRegion(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("NumOfBlockRegion", FieldType_Int, nullptr, [](W* c, int* v) { *v = c->GetNumOfBlockRegion(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxCacheRegionCount", FieldType_Int, [](W* c, int v) { c->SetMaxCacheRegionCount(static_cast<uint16_t>(v)); return 0; }, [](W* c, int* v) { *v = c->GetMaxCacheRegionCount(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("TotalNumOfLoadedChunksInLockedBlockRegion", FieldType_Int, nullptr, [](W* c, int* v) { *v = c->GetTotalNumOfLoadedChunksInLockedBlockRegion(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("SunIntensity", FieldType_Float, [](W* c, float v) { c->SetSunIntensity(v); return 0; }, [](W* c, float* v) { *v = c->GetSunIntensity(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MinWorldPos", FieldType_Vector3, [](W* c, Vector3 v) { c->SetMinWorldPos(TruncatedWorldPos(v)); return 0; }, [](W* c, Vector3* v) { *v = WorldPosVector(c->GetMinWorldPos()); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxWorldPos", FieldType_Vector3, [](W* c, Vector3 v) { c->SetMaxWorldPos(TruncatedWorldPos(v)); return 0; }, [](W* c, Vector3* v) { *v = WorldPosVector(c->GetMaxWorldPos()); return 0; }, nullptr, nullptr, o);
		// This count and the next come from static functions and ignore the world object, so they
		// are not limited to this world.
		pClass->AddField("TotalChunksInMemory", FieldType_Int, nullptr, [](W*, int* v) { *v = BlockChunk::GetTotalChunksInMemory(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("TotalRenderableChunksInMemory", FieldType_Int, nullptr, [](W*, int* v) { *v = RenderableChunk::GetTotalRenderableChunks(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsAutoPhysics", FieldType_Bool, [](W* c, bool v) { c->SetAutoPhysics(v); return 0; }, [](W* c, bool* v) { *v = c->IsAutoPhysics(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
