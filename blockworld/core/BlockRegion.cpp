/*
 * Keeps one 512 by 256 by 512 block area as 16384 chunks of 16 blocks a side, built on demand,
 * with a height entry and a data stamp for its columns. An edit writes the chunk first and then
 * passes on its effects: dirty flags on the chunk and its neighbours, the column height, and light
 * requests to the world. Loading runs either in place or on a thread. While the thread runs, the
 * locked flag turns away reads and edits, and queued blocks wait until the per-frame call sees a
 * result, joins the thread, applies them, unlocks and generates missing terrain. Chunk slots are
 * atomic pointers owned by the region, so a reader can look one up without taking a lock.
 */
#include "blockworld/core/BlockRegion.h"

#include <cstring>

#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "core/AttributeClass.h"
#include "math/NumberCast.h"
#include "util/Logger.h"

namespace KelmEngine
{
	BlockRegion::BlockRegion(int16_t regionX, int16_t regionZ, CBlockWorld* world)
		: m_chunks(new std::atomic<BlockChunk*>[16384]), m_heightMap(new ChunkMaxHeight[512 * 512]),
		m_regionX(regionX), m_regionZ(regionZ), m_pBlockWorld(world)
	{
		// A new array of atomics is not guaranteed to start at null, so each slot is set by hand.
		// Relaxed order is enough because no other thread can know this region yet.
		for (int i = 0; i < 16384; ++i)
			m_chunks[i].store(nullptr, std::memory_order_relaxed);
		std::memset(m_timeStamps, 0, sizeof(m_timeStamps));
		// The bounds are half open: the minimum belongs to the region and the maximum is the first
		// value past it. Region 1 covers chunks 32 to 63 and blocks 512 to 1023, stored as 32 and
		// 64, 512 and 1024.
		m_minChunkWs = Uint16x3(static_cast<uint16_t>(regionX * 32), 0, static_cast<uint16_t>(regionZ * 32));
		m_maxChunkWs = Uint16x3(static_cast<uint16_t>(regionX * 32 + 32), 16, static_cast<uint16_t>(regionZ * 32 + 32));
		m_minBlockWs = Uint16x3(static_cast<uint16_t>(regionX * 512), 0, static_cast<uint16_t>(regionZ * 512));
		m_maxBlockWs = Uint16x3(static_cast<uint16_t>(regionX * 512 + 512), 256, static_cast<uint16_t>(regionZ * 512 + 512));
	}

	BlockRegion::~BlockRegion()
	{
		// The loader works through this object's pointer, and destroying a joinable std::thread
		// ends the program, so the join has to come before the chunks are deleted.
		if (m_loaderThread.joinable())
			m_loaderThread.join();
		for (int i = 0; i < 16384; ++i)
			delete m_chunks[i].exchange(nullptr);
	}

	BlockChunk* BlockRegion::PeekChunk(uint16_t chunkIndex) const
	{
		// Acquire pairs with the release stores below: whoever sees the pointer also sees the
		// chunk its constructor built. Null stands for both an empty slot and an index out of
		// range.
		return chunkIndex < 16384 ? m_chunks[chunkIndex].load(std::memory_order_acquire) : nullptr;
	}

	// The check and the store are separate steps, so two threads must not create the same chunk at
	// once; each would build its own and one would be lost. Without create, a missing chunk stays
	// null.
	BlockChunk* BlockRegion::GetChunk(uint16_t chunkIndex, bool create)
	{
		if (chunkIndex >= 16384)
			return nullptr;
		BlockChunk* chunk = m_chunks[chunkIndex].load(std::memory_order_acquire);
		if (!chunk && create)
		{
			// published with release so that readers on other threads see a built chunk
			chunk = new BlockChunk(chunkIndex, this);
			m_chunks[chunkIndex].store(chunk, std::memory_order_release);
		}
		return chunk;
	}

	// The slot is overwritten without deleting what it held, so it must be empty. The chunk can be
	// seen by readers as soon as it is stored, before the caller has put anything in it.
	BlockChunk* BlockRegion::NewUnfilledChunk(uint16_t chunkIndex)
	{
		BlockChunk* chunk = new BlockChunk(chunkIndex, this, BlockChunk::Unfilled{});
		m_chunks[chunkIndex & 16383].store(chunk, std::memory_order_release);
		return chunk;
	}

	Block* BlockRegion::GetBlock(uint16_t x, uint16_t y, uint16_t z)
	{
		if (y > 255)
			return nullptr;
		// Masking with 511 lets callers pass world or region coordinates alike: world x 530
		// becomes 18, which lies in chunk 1 of its row.
		BlockChunk* chunk = PeekChunk(ChunkIndex(x & 511, y, z & 511));
		return chunk ? chunk->GetBlock(BlockChunk::BlockIndex(x, y, z)) : nullptr;
	}

	BlockTemplate* BlockRegion::GetBlockTemplateByIndex(uint16_t x, uint16_t y, uint16_t z)
	{
		// a region its loader is filling answers as a region without data
		if (IsLocked() || y > 255)
			return nullptr;
		Block* block = GetBlock(x, y, z);
		return block ? block->m_pTemplate : nullptr;
	}

	// 0 means no template, which covers air, a missing chunk, a row above 255 and a locked region;
	// callers cannot tell these apart.
	uint16_t BlockRegion::GetBlockTemplateIdByIndex(uint16_t x, uint16_t y, uint16_t z)
	{
		BlockTemplate* tmpl = GetBlockTemplateByIndex(x, y, z);
		return tmpl ? tmpl->GetID() : 0;
	}

	uint32_t BlockRegion::GetBlockUserDataByIndex(uint16_t x, uint16_t y, uint16_t z)
	{
		// A result of 0 can be real data as well as a locked region or an absent block. Rows above
		// 255 are caught inside GetBlock.
		if (IsLocked())
			return 0;
		Block* block = GetBlock(x, y, z);
		return block ? block->m_blockData : 0;
	}

	int32_t BlockRegion::GetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int face)
	{
		if (IsLocked() || y > 255)
			return -1;
		BlockChunk* chunk = PeekChunk(ChunkIndex(x & 511, y, z & 511));
		return chunk ? chunk->GetBlockFaceMaterial(BlockChunk::BlockIndex(x, y, z), face) : -1;
	}

	bool BlockRegion::IntersectBlock(uint16_t x, uint16_t y, uint16_t z, uint32_t attributeMask)
	{
		if (IsLocked() || !m_pBlockWorld)
			return false;
		Block* block = GetBlock(x, y, z);
		if (!block || !block->m_pTemplate)
			return false;
		// The template is looked up again by id in place of using the block's own pointer, so the
		// world's present registration decides, and an id it no longer knows matches nothing.
		BlockTemplate* tmpl = m_pBlockWorld->GetBlockTemplate(block->m_pTemplate->GetID());
		return tmpl && tmpl->IsMatchAttribute(attributeMask);
	}

	// Works the opposite way round from the other setters: it accepts blocks only while the region
	// is locked. Under a script's lock alone the block goes in at once; during a threaded load it
	// is queued for OnLoadWorldFinished.
	void BlockRegion::LoadBlockAsync(uint16_t x, uint16_t y, uint16_t z, uint16_t templateId, uint32_t data)
	{
		if (!IsLocked() || y > 255)
			return;
		if (m_bLoadPending)
		{
			// the loader thread owns the region's data until the main thread finishes the load
			m_pendingBlocks.push_back({ static_cast<uint16_t>(x & 511), y, static_cast<uint16_t>(z & 511), templateId, data });
			return;
		}
		ApplyLoadedBlock(x, y, z, templateId, data);
	}

	// Makes no lock check, which lets the load's last step use it before the region is opened. It
	// does not itself mark the region modified, update the column height or ask for light, unlike
	// SetBlockTemplateByIndex. A template id unknown to the world leaves air.
	void BlockRegion::ApplyLoadedBlock(uint16_t x, uint16_t y, uint16_t z, uint16_t templateId, uint32_t data)
	{
		x &= 511;
		z &= 511;
		BlockChunk* chunk = GetChunk(ChunkIndex(x, y, z), true);
		const uint16_t blockIndex = BlockChunk::BlockIndex(x, y, z);
		BlockTemplate* tmpl = m_pBlockWorld ? m_pBlockWorld->GetBlockTemplate(templateId) : nullptr;
		if (tmpl)
		{
			chunk->LoadBlock(blockIndex, tmpl);
			chunk->SetBlockData(blockIndex, data);
		}
		else
			chunk->SetBlockToAir(blockIndex);
		chunk->SetDirty(true);
	}

	// Places a template, or erases the block when the template is null. The result is 0 on every
	// path, so it tells a caller nothing about whether the block changed.
	int BlockRegion::SetBlockTemplateByIndex(uint16_t x, uint16_t y, uint16_t z, BlockTemplate* pTemplate)
	{
		if (IsLocked())
			return 0;
		if (y >= 256)
		{
			CLogger::GetSingleton().WriteFormated("warn: SetBlockTemplateByIndex y is %d which is too big.\n", static_cast<int>(y));
			return 0;
		}
		x &= 511;
		z &= 511;
		const Uint16x3 pos(x, y, z);
		const uint16_t chunkIndex = ChunkIndex(x, y, z);
		const uint16_t blockIndex = BlockChunk::BlockIndex(pos);
		const bool lightSuspended = m_pBlockWorld && m_pBlockWorld->IsLightUpdateSuspended();
		if (pTemplate)
		{
			BlockChunk* chunk = GetChunk(chunkIndex, true);
			// The old template has to be read before SetBlock replaces it, since PlaceBlockLight
			// compares the two to find out whether an emitter appeared or went away.
			BlockTemplate* old = chunk->GetBlockTemplate(blockIndex);
			// Placing the same template again stops here, so the block's user data stays as it was
			// and nothing is redrawn or relit.
			if (old == pTemplate)
				return 0;
			chunk->SetBlock(blockIndex, pTemplate, 0);
			SetModified(true);
			chunk->SetDirty(true);
			CheckNeighborChunkDirty(pos);
			PlaceBlockLight(chunk, pos, old, pTemplate, lightSuspended);
		}
		else
		{
			// Erasing never creates a chunk, because a missing one already counts as air. The
			// follow-up work runs only if the chunk reports a change.
			BlockChunk* chunk = PeekChunk(chunkIndex);
			if (chunk && chunk->SetBlockToAir(blockIndex))
				OnBlockErased(chunk, pos);
		}
		return 0;
	}

	Uint16x3 BlockRegion::ToWorld(const Uint16x3& pos) const
	{
		return Uint16x3(static_cast<uint16_t>(m_minBlockWs.x + (pos.x & 511)), pos.y, static_cast<uint16_t>(m_minBlockWs.z + (pos.z & 511)));
	}

	// Second half of a placement: updates the column height, keeps the chunk's emitter list in
	// step and requests light. Light requests are dropped while updates are suspended, but height
	// and emitters are still maintained, so a later relight has correct input.
	void BlockRegion::PlaceBlockLight(BlockChunk* chunk, const Uint16x3& pos, const BlockTemplate* current, const BlockTemplate* pTemplate, bool lightSuspended)
	{
		const uint16_t blockIndex = BlockChunk::BlockIndex(pos);
		ChunkMaxHeight& column = GetHighestBlock(pos.x, pos.z);
		// Copied by value because the next line changes the column in place, and the world needs
		// the height from before the edit.
		const ChunkMaxHeight previous = column;
		// Opacity 0 or 1 counts as transparent and 2 upward as solid, the same border
		// RebuildColumnHeight uses. Both places must change together, or placing and erasing would
		// disagree about a column.
		column.AddBlockHeight(static_cast<int16_t>(pos.y), pTemplate->GetLightOpacity() < 2);
		const Uint16x3 world = ToWorld(pos);
		if (m_pBlockWorld)
			m_pBlockWorld->NotifyBlockHeightMapChanged(world.x, world.z, previous);
		const bool oldLight = current && current->IsMatchAttribute(BlockTemplate::ATT_LIGHT);
		const bool newLight = pTemplate->IsMatchAttribute(BlockTemplate::ATT_LIGHT);
		if (oldLight && !newLight)
			chunk->RemoveLight(blockIndex);
		else if (!oldLight && newLight)
			chunk->AddLight(blockIndex);
		if (lightSuspended || !m_pBlockWorld)
			return;
		m_pBlockWorld->SetLightBlockDirty(world, false);
		// The second request is left out when the new block gives light or when one solid block
		// replaces another. A plain block put into air has no current template, so it gets both
		// requests.
		if (!newLight && (!current || !current->IsMatchAttribute(BlockTemplate::ATT_SOLID) || !pTemplate->IsMatchAttribute(BlockTemplate::ATT_SOLID)))
			m_pBlockWorld->SetLightBlockDirty(world, true);
	}

	// Everything that follows from a block being gone. The chunk may be null, as
	// RefreshBlockTemplateByIndex passes it on unchecked. Unlike placement, the light requests
	// here do not look at the suspended flag.
	void BlockRegion::OnBlockErased(BlockChunk* chunk, const Uint16x3& pos)
	{
		SetModified(true);
		if (chunk)
			chunk->SetDirty(true);
		CheckNeighborChunkDirty(pos);
		// The height is found by scanning the stored blocks, so on an erase the block must already
		// be air at this point; otherwise it would be counted again.
		UpdateBlockHeightMap(pos, true, false);
		if (!m_pBlockWorld)
			return;
		const Uint16x3 world = ToWorld(pos);
		m_pBlockWorld->SetLightBlockDirty(world, false);
		m_pBlockWorld->SetLightBlockDirty(world, true);
		m_pBlockWorld->DeselectBlock(world.x, world.y, world.z, 0);
	}

	// Repeats the effects of an erase and a placement without changing the stored block, for when
	// a template's properties matter anew. With a null template or no chunk, just the erase half
	// runs.
	void BlockRegion::RefreshBlockTemplateByIndex(uint16_t x, uint16_t y, uint16_t z, BlockTemplate* pTemplate)
	{
		if (IsLocked())
			return;
		if (y >= 256)
		{
			CLogger::GetSingleton().WriteFormated("warn: SetBlockTemplateByIndex y is %d which is too big.\n", static_cast<int>(y));
			return;
		}
		const Uint16x3 pos(x & 511, y, z & 511);
		const bool lightSuspended = m_pBlockWorld && m_pBlockWorld->IsLightUpdateSuspended();
		BlockChunk* chunk = PeekChunk(ChunkIndex(pos.x, pos.y, pos.z));
		OnBlockErased(chunk, pos);
		if (!chunk || !pTemplate)
			return;
		SetModified(true);
		chunk->SetDirty(true);
		CheckNeighborChunkDirty(pos);
		// The current template comes from the untouched chunk. Refreshing with that same template
		// therefore finds equal light attributes and neither adds nor removes an emitter.
		PlaceBlockLight(chunk, pos, chunk->GetBlockTemplate(BlockChunk::BlockIndex(pos)), pTemplate, lightSuspended);
	}

	void BlockRegion::SetBlockUserDataByIndex(uint16_t x, uint16_t y, uint16_t z, uint32_t data)
	{
		if (IsLocked() || y > 255)
			return;
		BlockChunk* chunk = PeekChunk(ChunkIndex(x & 511, y, z & 511));
		// Data for a block in a missing chunk is dropped, as there is no block to carry it.
		if (!chunk)
			return;
		const uint16_t blockIndex = BlockChunk::BlockIndex(x, y, z);
		chunk->SetBlockData(blockIndex, data);
		SetModified(true);
		// The region is marked modified for any write, but the chunk is made dirty only for
		// templates with the cube model attribute.
		BlockTemplate* tmpl = chunk->GetBlockTemplate(blockIndex);
		if (tmpl && tmpl->IsMatchAttribute(BlockTemplate::ATT_CUBE_MODEL))
			chunk->SetDirty(true);
	}

	int BlockRegion::SetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int face, int32_t materialId)
	{
		if (IsLocked() || y > 255)
			return 0;
		BlockChunk* chunk = PeekChunk(ChunkIndex(x & 511, y, z & 511));
		if (!chunk)
			return 0;
		chunk->ApplyBlockMaterial(BlockChunk::BlockIndex(x, y, z), face, materialId);
		SetModified(true);
		chunk->SetDirty(true);
		return 0;
	}

	// The bare erase: no lock check, dirty flag, height or light work happens here. Callers that
	// need those effects must see to them, as the null branch of SetBlockTemplateByIndex does
	// through OnBlockErased.
	bool BlockRegion::SetBlockToAir(uint16_t chunkIndex, const Uint16x3& pos)
	{
		BlockChunk* chunk = PeekChunk(chunkIndex);
		return chunk ? chunk->SetBlockToAir(pos) : false;
	}

	void BlockRegion::SetChunkDirty(uint16_t chunkIndex, bool dirty)
	{
		BlockChunk* chunk = PeekChunk(chunkIndex);
		if (chunk && !IsLocked())
			chunk->SetDirty(dirty);
	}

	void BlockRegion::SetChunkDirtyByNeighbor(uint16_t chunkIndex)
	{
		BlockChunk* chunk = PeekChunk(chunkIndex);
		if (chunk && !IsLocked())
			chunk->SetDirtyByNeighbor();
	}

	void BlockRegion::SetChunkLightDirty(uint16_t chunkIndex)
	{
		BlockChunk* chunk = PeekChunk(chunkIndex);
		if (chunk && !IsLocked())
			chunk->SetLightDirty();
	}

	bool BlockRegion::IsChunkDirty(uint16_t chunkIndex)
	{
		// Unlike the setters above, this also answers while the region is locked.
		BlockChunk* chunk = PeekChunk(chunkIndex);
		return chunk && chunk->IsDirty();
	}

	void BlockRegion::MarkChunkDirtyByNeighbor(int worldChunkX, int chunkY, int worldChunkZ)
	{
		SetNeighborChunkDirty(Int16x3(static_cast<int16_t>(worldChunkX), static_cast<int16_t>(chunkY), static_cast<int16_t>(worldChunkZ)));
	}

	void BlockRegion::SetNeighborChunkDirty(const Int16x3& worldChunkPos)
	{
		// World chunk numbers become region ones by subtracting the region's first chunk. In
		// region 1, chunk 33 gives 1 and is handled here, while chunk 31 gives -1 and goes to the
		// world, which can reach the region next door.
		const int cx = worldChunkPos.x - m_minChunkWs.x, cz = worldChunkPos.z - m_minChunkWs.z;
		if (cx >= 0 && cx < 32 && cz >= 0 && cz < 32)
		{
			// Rows outside 0 to 15 have no chunk and are ignored. The index has x in steps of 1, z
			// in steps of 32 and y in steps of 1024.
			if (worldChunkPos.y >= 0 && worldChunkPos.y < 16)
				SetChunkDirtyByNeighbor(static_cast<uint16_t>(cx + cz * 32 + worldChunkPos.y * 1024));
		}
		else if (m_pBlockWorld)
			m_pBlockWorld->SetChunkDirty(worldChunkPos, true);
	}

	// A block on a chunk's border also affects the chunk it touches. In region 0, position (16, 5,
	// 40) has local coordinates (0, 5, 8), so x alone is on a border and chunk (0, 0, 2) is marked
	// besides the block's own chunk (1, 0, 2).
	void BlockRegion::CheckNeighborChunkDirty(const Uint16x3& pos)
	{
		const int lx = pos.x & 15, ly = pos.y & 15, lz = pos.z & 15;
		// x and z are kept as world chunk numbers, so a neighbour may fall in another region; y
		// stays within the region, which spans the full height.
		const int cx = m_minChunkWs.x + ((pos.x & 511) >> 4);
		const int cy = (pos.y >> 4) & 15;
		const int cz = m_minChunkWs.z + ((pos.z & 511) >> 4);
		// per axis: the neighbour chunk below (local 0) or above (15); x and z stop at world
		// chunk 0, rows stop at 0 and 15
		auto neighbour = [](int local, int chunk, int maxChunk, int& out) {
			if (local == 0 && chunk > 0)
				out = chunk - 1;
			else if (local == 15 && chunk < maxChunk)
				out = chunk + 1;
			else
				return false;
			return true;
		};
		int nx = 0, ny = 0, nz = 0;
		// 0x7FFF is the largest number that survives the narrowing to int16 in
		// MarkChunkDirtyByNeighbor.
		const bool hasX = neighbour(lx, cx, 0x7FFF, nx);
		const bool hasY = neighbour(ly, cy, 15, ny);
		const bool hasZ = neighbour(lz, cz, 0x7FFF, nz);
		const int axes = (hasX ? 1 : 0) + (hasY ? 1 : 0) + (hasZ ? 1 : 0);
		if (axes == 0)
			return;
		if (hasX)
			MarkChunkDirtyByNeighbor(nx, cy, cz);
		if (hasY)
			MarkChunkDirtyByNeighbor(cx, ny, cz);
		if (hasZ)
			MarkChunkDirtyByNeighbor(cx, cy, nz);
		if (axes == 2)
		{
			// the chunk sharing only the edge between the two face neighbours
			MarkChunkDirtyByNeighbor(hasX ? nx : cx, hasY ? ny : cy, hasZ ? nz : cz);
		}
	}

	void BlockRegion::SetChunksDirtyByBlockTemplate(uint16_t templateId)
	{
		for (uint16_t i = 0; i < 16384; ++i)
		{
			if (BlockChunk* chunk = PeekChunk(i))
				chunk->refreshBlockVisible(templateId);
		}
	}

	void BlockRegion::UpdateBlockHeightMap(const Uint16x3& pos, bool removed, bool isTransparent)
	{
		if (pos.y > 255)
			return;
		ChunkMaxHeight& column = GetHighestBlock(pos.x, pos.z);
		const ChunkMaxHeight previous = column;
		const Uint16x3 world = ToWorld(pos);
		if (!removed)
		{
			column.AddBlockHeight(static_cast<int16_t>(pos.y), isTransparent);
			if (m_pBlockWorld)
				m_pBlockWorld->NotifyBlockHeightMapChanged(world.x, world.z, previous);
			return;
		}
		// Removing a block below the highest solid one cannot change the column's top. With a
		// solid top at 60, erasing at 40 ends here, while erasing at 60 starts a rescan.
		if (pos.y < column.GetMaxSolidHeight())
			return;
		RebuildColumnHeight(pos, column);
		if (m_pBlockWorld)
			m_pBlockWorld->NotifyBlockHeightMapChanged(world.x, world.z, previous);
	}

	// Clears the entry, then walks down from the top row of the chunk holding pos.y: for y 70 that
	// is chunk row 4, starting at block row 79. Transparent blocks are added on the way and the
	// first solid one ends the walk. A column with neither keeps the cleared height.
	void BlockRegion::RebuildColumnHeight(const Uint16x3& pos, ChunkMaxHeight& column)
	{
		column.ClearHeight();
		const uint16_t x = pos.x & 511, z = pos.z & 511;
		for (int chunkY = pos.y >> 4; chunkY >= 0; --chunkY)
		{
			BlockChunk* chunk = PeekChunk(static_cast<uint16_t>((x >> 4) | (z >> 4) << 5 | chunkY << 10));
			// A missing chunk is 16 rows of air, so the walk goes on with the one beneath.
			if (!chunk)
				continue;
			for (int ly = 15; ly >= 0; --ly)
			{
				BlockTemplate* tmpl = chunk->GetBlockTemplate(BlockChunk::BlockIndex(x, static_cast<uint16_t>(ly), z));
				if (!tmpl)
					continue;
				const int16_t row = static_cast<int16_t>(chunkY * 16 + ly);
				if (tmpl->GetLightOpacity() > 1)
				{
					column.SetHeight(row, false);
					return;
				}
				column.AddBlockHeight(row, true);
			}
		}
	}

	void BlockRegion::SetChunkColumnTimeStamp(uint16_t x, uint16_t z, uint16_t stamp)
	{
		// x and z must be blocks within the region, as they are not masked here: (40, 20) gives
		// column 2 + 1 * 32 = 34. The check below catches the total alone.
		const int column = (x >> 4) + (z >> 4) * 32;
		if (column >= 1024)
		{
			CLogger::GetSingleton().WriteFormated("error: BlockRegion::SetChunkColumnTimeStamp\n");
			return;
		}
		const uint8_t old = m_timeStamps[column];
		// Only the low byte is kept, so a stamp of 256 is stored as 0, and 0 is what marks a
		// column without data.
		m_timeStamps[column] = static_cast<uint8_t>(stamp & 0xFF);
		// a column that gets its first data is shown by the active box from now on
		if (old == 0 && m_timeStamps[column] != 0 && m_pBlockWorld)
			m_pBlockWorld->RefreshChunkColumn(static_cast<int16_t>(m_minChunkWs.x + (x >> 4)), static_cast<int16_t>(m_minChunkWs.z + (z >> 4)));
	}

	uint8_t BlockRegion::GetChunkColumnTimeStamp(uint16_t x, uint16_t z) const
	{
		const int column = (x >> 4) + (z >> 4) * 32;
		return column < 1024 ? m_timeStamps[column] : 0;
	}

	// Repeated calls are not counted: after two locks a single unlock releases the region. The
	// region lock is taken on the first lock and held until that unlock, so every lock needs an
	// unlock to follow.
	void BlockRegion::SetLocked(bool locked)
	{
		// a script's lock and a pending load share the locked flag, but only the script's
		// lock holds the region lock, and unlocking never opens a region its loader fills
		if (locked && !m_bScriptLocked)
		{
			m_regionLock.BeginWrite();
			m_bScriptLocked = true;
			m_bIsLocked.store(true);
		}
		else if (!locked && m_bScriptLocked)
		{
			m_bScriptLocked = false;
			m_bIsLocked.store(m_bLoadPending.load());
			m_regionLock.EndWrite();
		}
	}

	void BlockRegion::GetCenterBlockWs(Uint16x3& out) const
	{
		// Half of 512 is added to the first block, so region 1 has its centre at 768 on both axes.
		// y is left at 0.
		out = Uint16x3(static_cast<uint16_t>(m_minBlockWs.x + 256), 0, static_cast<uint16_t>(m_minBlockWs.z + 256));
	}

	// 0 means not yet counted. Once counted, the figure is reused, and the edit methods here do
	// not refresh it; CalculateTotalBytes counts afresh.
	int BlockRegion::GetTotalBytes()
	{
		return m_nTotalBytes == 0 ? CalculateTotalBytes() : m_nTotalBytes;
	}

	int BlockRegion::CalculateTotalBytes()
	{
		// The fixed share, before any chunk, comes to 1181096. 262144 is the number of block
		// columns, 512 * 512, and 1024 the number of chunk columns.
		int total = 1024 + 4 * 262144 + 131496;
		for (uint16_t i = 0; i < 16384; ++i)
		{
			if (BlockChunk* chunk = PeekChunk(i))
				total += chunk->GetTotalBytes();
		}
		m_nTotalBytes = total;
		return total;
	}

	// Starts the region's load at most once. Without a world or while locked it does nothing, and
	// a nonzero answer from the world's hook also stops it; in these cases the started flag stays
	// clear, so a later call can try again.
	void BlockRegion::Load()
	{
		if (!m_pBlockWorld || IsLocked() || m_bLoadStarted)
			return;
		if (m_pBlockWorld->OnBeforeLoadBlockRegion(m_regionX, m_regionZ) != 0)
			return;
		m_bLoadStarted = true;
		// A remote world reads no files: the stamps are emptied and the region is announced at
		// once, without locking or generating.
		if (m_pBlockWorld->IsRemote())
		{
			std::memset(m_timeStamps, 0, sizeof(m_timeStamps));
			m_pBlockWorld->OnLoadBlockRegion(m_regionX, m_regionZ);
			return;
		}
		// names are formed here: the world's names and the terrain's media folder may
		// change on the main thread meanwhile
		const std::string lastSave = m_pBlockWorld->GetWorldInfo().GetBlockRegionFileName(m_regionX, m_regionZ, true);
		const std::string saved = m_pBlockWorld->GetWorldInfo().GetBlockRegionFileName(m_regionX, m_regionZ, false);
		const CWorldFileReader reader = m_pBlockWorld->GetWorldFileReader(TerrainMediaPath());
		if (!m_pBlockWorld->IsUseAsyncLoadWorld() || m_pBlockWorld->IsServerWorld())
		{
			CLogger::GetSingleton().WriteFormated("Block loading region %d %d in sync mode\n", static_cast<int>(m_regionX), static_cast<int>(m_regionZ));
			// OnLoadWorldFinished takes this same lock again below, so it has to be one that its
			// holder may enter twice.
			Scoped_WriteLock worldLock(m_pBlockWorld->GetReadWriteLock());
			LoadFromFiles(reader, lastSave, saved);
			OnLoadWorldFinished();
			return;
		}
		CLogger::GetSingleton().WriteFormated("Block loading region %d %d in Async mode\n", static_cast<int>(m_regionX), static_cast<int>(m_regionZ));
		// Both flags are set before the thread exists, so no edit can slip in beside the loader's
		// first write, and LoadBlockAsync queues from the start.
		m_bLoadPending = true;
		m_bIsLocked.store(true);
		// the loader writes only this region's data; others keep away while it is locked
		m_loaderThread = std::thread([this, reader, lastSave, saved] { LoadFromFiles(reader, lastSave, saved); });
	}

	void BlockRegion::OnFrameMove()
	{
		// The loader's result is picked up here by polling; 0 means there is nothing to finish.
		if (m_nLoadState.load() != 0)
			OnLoadWorldFinished();
	}

	// Completes a load for both modes. State 2 has the whole region generated; any other nonzero
	// state keeps the loaded data and generates just the columns whose stamp is 0.
	void BlockRegion::OnLoadWorldFinished()
	{
		const int state = m_nLoadState.load();
		if (state == 0)
			return;
		Scoped_WriteLock worldLock(m_pBlockWorld ? m_pBlockWorld->GetReadWriteLock() : m_regionLock);
		// The queue and chunks may be touched only after the loader has ended, so the join comes
		// before them.
		if (m_loaderThread.joinable())
			m_loaderThread.join();
		m_bLoadPending = false;
		// Queued blocks go in after the file's data and so win over it at the same position.
		for (const PendingBlock& block : m_pendingBlocks)
			ApplyLoadedBlock(block.x, block.y, block.z, block.templateId, block.data);
		m_pendingBlocks.clear();
		// Opening the region has to come before terrain generation, because the setters here
		// ignore edits while it is locked. A script's lock outlives the load.
		m_bIsLocked.store(m_bScriptLocked);
		if (m_pBlockWorld)
		{
			// Generation can place very many blocks; with light suspended each placement skips its
			// own request, and whole columns are queued once at the end instead.
			m_pBlockWorld->SuspendLightUpdate();
			if (state == 2)
				m_pBlockWorld->OnGenerateTerrain(m_regionX, m_regionZ, -1, -1);
			else
			{
				for (int column = 0; column < 1024; ++column)
				{
					// Column 34 is passed as chunk x 2 and z 1 within the region, while -1 for
					// both, above, stands for the entire region.
					if (m_timeStamps[column] == 0)
						m_pBlockWorld->OnGenerateTerrain(m_regionX, m_regionZ, column % 32, column / 32);
				}
			}
		}
		m_nLoadState.store(0);
		if (!m_pBlockWorld)
			return;
		m_pBlockWorld->ResumeLightUpdate();
		bool inActiveRange = false;
		for (int column = 0; column < 1024; ++column)
		{
			const int16_t cx = static_cast<int16_t>(m_minChunkWs.x + column % 32), cz = static_cast<int16_t>(m_minChunkWs.z + column / 32);
			// Columns outside the active range are not queued for light here, and the visible
			// chunks are refreshed only if at least one column lies inside it.
			if (m_pBlockWorld->IsChunkColumnInActiveRange(cx, cz))
			{
				m_pBlockWorld->GetLightGrid().AddDirtyColumn(static_cast<uint16_t>(cx), static_cast<uint16_t>(cz));
				inActiveRange = true;
			}
		}
		if (inActiveRange)
			m_pBlockWorld->SetVisibleChunkDirty(true);
		// Announced last, when the region is open, generated and queued for light.
		m_pBlockWorld->OnLoadBlockRegion(m_regionX, m_regionZ);
	}

	// Takes no lock itself, so the caller must hold the write lock and no loader may be running.
	// Pointers to chunks or blocks obtained earlier are invalid afterwards. The load-started flag
	// is kept, so Load does not read the files again.
	void BlockRegion::ClearLoadedData()
	{
		for (int i = 0; i < 16384; ++i)
			delete m_chunks[i].exchange(nullptr);
		std::memset(m_timeStamps, 0, sizeof(m_timeStamps));
		for (int i = 0; i < 512 * 512; ++i)
			m_heightMap[i].ClearHeight();
		m_tag.clear();
		m_nChunksLoaded = 0;
		m_nTotalBytes = 0;
	}

	void BlockRegion::DeleteAllBlocks()
	{
		// a pending load is finished first, so the loader cannot refill the region afterwards
		if (m_loaderThread.joinable())
			m_loaderThread.join();
		// Called before the write lock is taken, as it takes that lock itself. It also applies
		// queued blocks, which are then cleared with the rest.
		OnLoadWorldFinished();
		if (IsLocked())
		{
			CLogger::GetSingleton().WriteFormated("warning: DeleteAllBlocks: region %d %d is locked\n", static_cast<int>(m_regionX), static_cast<int>(m_regionZ));
			return;
		}
		Scoped_WriteLock worldLock(m_pBlockWorld ? m_pBlockWorld->GetReadWriteLock() : m_regionLock);
		ClearLoadedData();
		SetModified(true);
		// Relighting comes after the clearing, so that the light is worked out from the empty
		// region.
		for (int column = 0; column < 1024; ++column)
			RelightColumn(column);
		if (m_pBlockWorld)
			m_pBlockWorld->ClearBlockRenderCache();
	}

	void BlockRegion::ClearAllLight()
	{
		for (int i = 0; i < 16384; ++i)
		{
			if (BlockChunk* chunk = PeekChunk(static_cast<uint16_t>(i)))
				chunk->ClearAllLight();
		}
		for (int column = 0; column < 1024; ++column)
			RelightColumn(column);
	}

	// Takes a column number from 0 to 1023: in region 1, column 34 is world chunk (34, 33). A
	// column the grid holds is first set unloaded and then queued; others are left alone.
	void BlockRegion::RelightColumn(int column)
	{
		if (!m_pBlockWorld)
			return;
		CBlockLightGridBase& grid = m_pBlockWorld->GetLightGrid();
		const uint16_t cx = static_cast<uint16_t>(m_minChunkWs.x + column % 32), cz = static_cast<uint16_t>(m_minChunkWs.z + column / 32);
		if (grid.IsChunkColumnLoaded(cx, cz))
		{
			grid.SetColumnUnloaded(cx, cz);
			grid.AddDirtyColumn(cx, cz);
		}
	}

	// count is the side of a square that starts at the given chunk. Parts outside the region are
	// skipped: in region 0, chunk (31, 0) with count 2 relights columns 31 and 63, and the rest is
	// up to the next region.
	void BlockRegion::RefreshLightChunkColumns(uint16_t worldChunkX, uint16_t worldChunkZ, int count)
	{
		for (int dz = 0; dz < count; ++dz)
		{
			for (int dx = 0; dx < count; ++dx)
			{
				const int cx = worldChunkX + dx - m_minChunkWs.x, cz = worldChunkZ + dz - m_minChunkWs.z;
				if (cx >= 0 && cx < 32 && cz >= 0 && cz < 32)
					RelightColumn(cz * 32 + cx);
			}
		}
	}

	void BlockRegion::RefreshAllLightsInColumn(uint16_t worldChunkX, uint16_t worldChunkZ)
	{
		if (IsLocked() || !m_pBlockWorld)
			return;
		for (int row = 0; row < 16; ++row)
		{
			BlockChunk* chunk = PeekChunk(static_cast<uint16_t>((worldChunkX & 31) | (worldChunkZ & 31) << 5 | row << 10));
			if (!chunk)
				continue;
			for (uint16_t index : chunk->GetLightEmitters())
			{
				// An emitter index holds x in its low four bits, z in the next four and y above.
				// Index 0x0A53 in row 2 is x 3, z 5 and y 2 * 16 + 10 = 42, before the chunk's own
				// offset on x and z.
				const Uint16x3 world(static_cast<uint16_t>((worldChunkX & 31) * 16 + m_minBlockWs.x + (index & 15)), static_cast<uint16_t>(row * 16 + (index >> 8)),
					static_cast<uint16_t>((worldChunkZ & 31) * 16 + m_minBlockWs.z + ((index >> 4) & 15)));
				m_pBlockWorld->SetLightBlockDirty(world, false);
			}
		}
	}

	void BlockRegion::OnUnloadWorld()
	{
		if (!m_pBlockWorld)
			return;
		// Every column is set unloaded without queueing it, so the grid does not go on treating
		// this region's columns as loaded.
		for (int column = 0; column < 1024; ++column)
			m_pBlockWorld->GetLightGrid().SetColumnUnloaded(static_cast<uint16_t>(m_minChunkWs.x + column % 32), static_cast<uint16_t>(m_minChunkWs.z + column / 32));
	}

	// Exposes the region to scripts by name. A null in the setter or getter place makes a field
	// read-only or write-only; for example RegionX has no setter, as the bounds are fixed in the
	// constructor.
	int BlockRegion::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef BlockRegion R;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("RegionX", FieldType_Int, nullptr, [](R* c, int* v) { *v = c->GetRegionX(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("RegionZ", FieldType_Int, nullptr, [](R* c, int* v) { *v = c->GetRegionZ(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ChunksLoaded", FieldType_Int, [](R* c, int v) { c->SetChunksLoaded(static_cast<uint32_t>(v)); return 0; }, [](R* c, int* v) { *v = static_cast<int>(c->GetChunksLoaded()); return 0; }, nullptr, nullptr, o);
		pClass->AddField("TotalBytes", FieldType_Int, nullptr, [](R* c, int* v) { *v = c->GetTotalBytes(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsModified", FieldType_Bool, [](R* c, bool v) { c->SetModified(v); return 0; }, [](R* c, bool* v) { *v = c->IsModified(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("SaveToFile", FieldType_String, [](R* c, const char* v) { c->SaveToFile(v ? v : ""); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("LoadFromFile", FieldType_String, [](R* c, const char* v) {
			// never beside a loader that fills the region
			if (!c->IsLocked())
				c->LoadFromFile(v ? v : "");
			return 0;
		}, nullptr, nullptr, nullptr, o);
		pClass->AddField("Tag", FieldType_String, [](R* c, const char* v) { c->SetTag(v ? v : ""); return 0; }, [](R* c, const char** v) { *v = c->GetTag().c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("DeleteAllBlocks", FieldType_void, [](R* c) { c->DeleteAllBlocks(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("IsLocked", FieldType_Bool, [](R* c, bool v) { c->SetLocked(v); return 0; }, [](R* c, bool* v) { *v = c->IsLocked(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ClearAllLight", FieldType_void, [](R* c) { c->ClearAllLight(); return 0; }, nullptr, nullptr, nullptr, o);
		// The vector carries three numbers: x and y are the first chunk's world x and z, and z is
		// the side of the square. Each is narrowed to 16 bits, so 70000 would become 4464.
		pClass->AddField("RefreshLightChunkColumns", FieldType_Vector3, [](R* c, Vector3 v) {
			c->RefreshLightChunkColumns(static_cast<uint16_t>(KelmEngine::SaturatingCast<int>(v.x)), static_cast<uint16_t>(KelmEngine::SaturatingCast<int>(v.y)), static_cast<int>(static_cast<uint16_t>(KelmEngine::SaturatingCast<int>(v.z))));
			return 0;
		}, nullptr, nullptr, nullptr, o);
		return 0;
	}
}
