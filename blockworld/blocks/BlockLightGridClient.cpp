/*
 * Recomputes stored sun and torch light for chunk columns around a centre. Block requests enter
 * through SetLightDirty and columns through OnWorldMove; UpdateLighting starts a thread whose
 * passes turn columns into block requests and work those off with RefreshLight. That thread works
 * under the world's read lock and lends it to writers in YieldToWriters, after which cached chunk
 * pointers must not be used. Column sets and grid bounds are guarded by m_mutex instead. In the
 * passes, false or -1 means that the world was left and the thread must end.
 */
#include "blockworld/blocks/BlockLightGridClient.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "app/Portability.h"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		// Half-open ranges: x and z run from 0 to 32767, y from 0 to 255.
		bool IsInsideWorld(int32_t x, int32_t y, int32_t z)
		{
			return x >= 0 && z >= 0 && x < 32768 && z < 32768 && y >= 0 && y < 256;
		}

		uint32_t PackColumn(uint16_t chunkX, uint16_t chunkZ)
		{
			return ChunkLocation(chunkX, chunkZ).GetPackedChunkPos();
		}

		/** the block index step to the neighbour on side (BlockFacing order) when that
		* neighbour lies in the same chunk, else 0 */
		inline int InChunkStep(uint16_t index, int side)
		{
			// per side: the shift of the local coordinate in the index, the edge it may not
			// cross and the index step
			static const int kShift[6] = { 8, 8, 4, 4, 0, 0 };
			// The shifts show the index layout: y in bits 8 to 11, z in 4 to 7, x in 0 to 3. For
			// index 0x0F5 (y 0, z 15, x 5), side 3 meets its edge 15 and gives 0, while side 5
			// gives +1.
			static const int kEdge[6] = { 0, 15, 0, 15, 0, 15 };
			static const int kStep[6] = { -256, 256, -16, 16, -1, 1 };
			return ((index >> kShift[side]) & 15) != kEdge[side] ? kStep[side] : 0;
		}

		void SleepMilliseconds(int ms)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(ms));
		}
	}

	CBlockLightGridClient::CBlockLightGridClient(int size, CBlockWorld* world) : CBlockLightGridBase(world)
	{
		SetLightGridSize(size);
	}

	CBlockLightGridClient::~CBlockLightGridClient()
	{
		// Joins the thread when there is a world. The check below covers the other case, since
		// destroying a std::thread that is still joinable ends the program.
		OnLeaveWorld();
		if (m_lightThread.joinable())
		{
			CLogger::GetSingleton().WriteFormated("begin exiting light thread ...\n");
			m_lightThread.join();
			CLogger::GetSingleton().WriteFormated("light thread exited \n");
		}
	}

	// Chunk coordinates in the upper fields and the index within the chunk in the lowest, so no
	// two positions share a key. For (17, 34, 5), the fields are y 2, x 1, z 0 and the index
	// 0x251.
	uint64_t CBlockLightGridClient::DirtyBlockKey(const Uint16x3& pos)
	{
		return static_cast<uint64_t>(pos.y >> 4) << 48 | static_cast<uint64_t>(pos.x >> 4) << 32 | static_cast<uint64_t>(pos.z >> 4) << 16
			| static_cast<uint64_t>((pos.y & 15) << 8 | (pos.z & 15) << 4 | (pos.x & 15));
	}

	// ---- stored and computed values ----

	inline int CBlockLightGridClient::SavedValueInChunk(BlockChunk* chunk, uint16_t index, uint16_t x, uint16_t y, uint16_t z, bool isSunLight)
	{
		// Reading can also store: a block that sees the sky is 15 by definition, and a differing
		// stored value is corrected on the way. Torch light is returned as it is.
		LightData light = chunk->GetLightData(index);
		if (!isSunLight)
			return light.GetBrightness(false);
		if (chunk->CanBlockSeeTheSkyWS(x, y, z))
		{
			if (light.GetBrightness(true) != 15)
			{
				light.SetBrightness(15, true);
				chunk->SetLightData(index, light);
			}
			return 15;
		}
		return light.GetBrightness(true);
	}

	// Works without a chunk too. Torch light is then 0, and sunlight follows from the column
	// height alone: 15 above the highest solid block, 0 at or below it. Positions outside the
	// world give 0.
	int CBlockLightGridClient::GetSavedLightValue(int32_t x, int32_t y, int32_t z, bool isSunLight)
	{
		if (!IsInsideWorld(x, y, z))
			return 0;
		const uint16_t bx = static_cast<uint16_t>(x), by = static_cast<uint16_t>(y), bz = static_cast<uint16_t>(z);
		BlockIndex index = CalcLightDataIndex(Uint16x3(bx, by, bz), true);
		if (index.m_pChunk)
			return SavedValueInChunk(index.m_pChunk, index.m_nChunkBlockIndex, bx, by, bz, isSunLight);
		if (!isSunLight)
			return 0;
		ChunkMaxHeight* column = m_pBlockWorld->GetHighestBlock(bx, bz);
		return column && column->GetMaxSolidHeight() >= y ? 0 : 15;
	}

	void CBlockLightGridClient::ChunkCache::Clear()
	{
		// Resetting the keys is enough, as a pointer is read only after its key matched.
		std::fill(m_keys, m_keys + s_size, 0xFFFFFFFFu);
	}

	// A small direct-mapped cache: each key has one slot, and a newer chunk replaces the older one
	// there. Entries are valid only while the read lock is held without a break.
	BlockChunk* CBlockLightGridClient::CachedChunk(ChunkCache* cache, uint16_t x, uint16_t y, uint16_t z)
	{
		if (!cache)
			return GetChunk(x, y, z, true);
		const uint32_t key = ChunkCache::Key(x, y, z);
		const int slot = ChunkCache::Slot(key);
		if (cache->m_keys[slot] == key)
			return cache->m_chunks[slot];
		// only chunks are kept: a missing one may be made by a later lookup
		BlockChunk* chunk = GetChunk(x, y, z, true);
		if (chunk)
		{
			cache->m_keys[slot] = key;
			cache->m_chunks[slot] = chunk;
		}
		return chunk;
	}

	// The slower cases: sunlight within the chunk, which needs the sky test, and neighbours across
	// a chunk border, which need another chunk. The cache is used only for positions inside the
	// world; otherwise GetSavedLightValue decides.
	int CBlockLightGridClient::SavedNeighborValueFar(BlockChunk* chunk, uint16_t index, int step, const Uint16x3& at, int side, bool isSunLight, ChunkCache* cache)
	{
		const int32_t x = at.x + BlockFacing::offsetsXForSide[side], y = at.y + BlockFacing::offsetsYForSide[side], z = at.z + BlockFacing::offsetsZForSide[side];
		if (step != 0)
			return SavedValueInChunk(chunk, static_cast<uint16_t>(index + step), static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), isSunLight);
		if (!cache || !IsInsideWorld(x, y, z))
			return GetSavedLightValue(x, y, z, isSunLight);
		const uint16_t bx = static_cast<uint16_t>(x), by = static_cast<uint16_t>(y), bz = static_cast<uint16_t>(z);
		BlockChunk* other = CachedChunk(cache, bx, by, bz);
		return other ? SavedValueInChunk(other, BlockChunk::BlockIndex(bx, by, bz), bx, by, bz, isSunLight) : GetSavedLightValue(x, y, z, isSunLight);
	}

	// Kept small for the inner loops of a refresh. A null chunk gives step 0 and so takes the
	// general route.
	inline int CBlockLightGridClient::SavedNeighborValue(BlockChunk* chunk, uint16_t index, const Uint16x3& at, int side, bool isSunLight, ChunkCache* cache)
	{
		const int step = chunk ? InChunkStep(index, side) : 0;
		// torch light in the same chunk is the byte itself
		if (step != 0 && !isSunLight)
			return chunk->GetLightData(static_cast<uint16_t>(index + step)).GetBrightness(false);
		return SavedNeighborValueFar(chunk, index, step, at, side, isSunLight, cache);
	}

	// The opacity of the block on the given side; a position without a template counts as 1, the
	// least loss per step. Unlike CachedChunk, a cache miss adds no entry here.
	int CBlockLightGridClient::NeighborOpacity(BlockChunk* chunk, uint16_t index, const Uint16x3& at, int side, ChunkCache* cache)
	{
		const int32_t x = at.x + BlockFacing::offsetsXForSide[side], y = at.y + BlockFacing::offsetsYForSide[side], z = at.z + BlockFacing::offsetsZForSide[side];
		const int step = chunk ? InChunkStep(index, side) : 0;
		BlockTemplate* tmpl = nullptr;
		if (step != 0)
			tmpl = chunk->GetBlockTemplate(static_cast<uint16_t>(index + step));
		else
		{
			// a neighbour in another chunk: the cache holds only chunks that exist, so a miss
			// asks the world, which makes no chunk for a read
			if (!cache || !IsInsideWorld(x, y, z))
				return GetBlockOpacity(x, y, z);
			const uint32_t key = ChunkCache::Key(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z));
			const int slot = ChunkCache::Slot(key);
			if (cache->m_keys[slot] != key)
				return GetBlockOpacity(x, y, z);
			tmpl = cache->m_chunks[slot]->GetBlockTemplate(BlockChunk::BlockIndex(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)));
		}
		return tmpl ? tmpl->GetLightOpacity() : 1;
	}

	// Spreading can queue positions past the edge of the world: one step below y = 0 wraps to
	// 65535. They get no chunk here, and SavedValueAt then reads them as 0.
	BlockChunk* CBlockLightGridClient::LightChunkAt(const Uint16x3& at, ChunkCache* cache)
	{
		return IsInsideWorld(at.x, at.y, at.z) ? CachedChunk(cache, at.x, at.y, at.z) : nullptr;
	}

	int CBlockLightGridClient::SavedValueAt(BlockChunk* chunk, const Uint16x3& at, bool isSunLight)
	{
		return chunk ? SavedValueInChunk(chunk, BlockChunk::BlockIndex(at), at.x, at.y, at.z, isSunLight) : GetSavedLightValue(at.x, at.y, at.z, isSunLight);
	}

	int CBlockLightGridClient::GetBlockOpacity(int32_t x, int32_t y, int32_t z)
	{
		if (!IsInsideWorld(x, y, z))
			return 1;
		BlockTemplate* tmpl = m_pBlockWorld->GetBlockTemplate(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z));
		return tmpl ? tmpl->GetLightOpacity() : 1;
	}

	bool CBlockLightGridClient::CanBlockSeeTheSky(uint16_t x, uint16_t y, uint16_t z)
	{
		ChunkMaxHeight* column = m_pBlockWorld->GetHighestBlock(x, z);
		// Strict, so the highest solid block itself does not see the sky.
		return !column || column->GetMaxSolidHeight() < y;
	}

	int CBlockLightGridClient::ComputeLightValue(uint16_t x, uint16_t y, uint16_t z, bool isSunLight)
	{
		return ComputeLightValueIn(y < 256 ? GetChunk(x, y, z, false) : nullptr, Uint16x3(x, y, z), isSunLight, nullptr, nullptr);
	}

	// The value a block should have: its own torch light or the brightest neighbour less this
	// block's opacity, whichever is larger. With opacity 2 and neighbours of at most 12, an unlit
	// block gets 10. Neighbours are read from storage, so a single call settles one block only and
	// RefreshLight has to repeat it outwards. If `neighbours` is given, it receives the values
	// read, with -1 for sides that were not.
	int CBlockLightGridClient::ComputeLightValueIn(BlockChunk* chunk, const Uint16x3& at, bool isSunLight, int* neighbours, ChunkCache* cache)
	{
		if (neighbours)
			std::fill(neighbours, neighbours + 6, -1);
		if (isSunLight)
		{
			// a chunk's own region holds the column's heights (a region its loader fills has no chunks here)
			ChunkMaxHeight* column = chunk ? &chunk->GetRegion()->GetHighestBlock(at.x, at.z) : m_pBlockWorld->GetHighestBlock(at.x, at.z);
			if (!column || column->GetMaxSolidHeight() < static_cast<int16_t>(at.y))
				return 15;
		}
		// most neighbours share the block's chunk
		const uint16_t index = BlockChunk::BlockIndex(at);
		BlockTemplate* tmpl = chunk ? chunk->GetBlockTemplate(index) : nullptr;
		int opacity = 1, own = 0;
		if (tmpl)
		{
			own = isSunLight ? 0 : tmpl->GetTorchLight();
			opacity = std::max(1, tmpl->GetLightOpacity());
			// A light source made of an opaque block still lets light in, as if it were clear;
			// otherwise the next test would return 0 and lose its own light.
			if (opacity >= 15 && tmpl->GetTorchLight() != 0)
				opacity = 1;
		}
		if (opacity > 14)
			return 0;
		// No neighbour can beat this: at most 15 arrives, less an opacity of at least 1, which is
		// 14.
		if (own > 13)
			return own;
		int result = own;
		for (int side = 0; side < 6; ++side)
		{
			const int n = SavedNeighborValue(chunk, index, at, side, isSunLight, cache);
			if (neighbours)
				neighbours[side] = n;
			result = std::max(result, n - opacity);
			// The same limit ends the loop early, which leaves the remaining sides at -1 for the
			// caller.
			if (result > 13)
				break;
		}
		return result;
	}

	void CBlockLightGridClient::SetLightValueIn(BlockChunk* chunk, const Uint16x3& at, int value, bool isSunLight)
	{
		// Without a chunk, the general setter looks it up and quietly drops positions outside the
		// world.
		if (!chunk)
			return SetLightValue(at.x, at.y, at.z, value, isSunLight);
		const uint16_t index = BlockChunk::BlockIndex(at);
		LightData light = chunk->GetLightData(index);
		light.SetBrightness(static_cast<uint8_t>(value), isSunLight);
		chunk->SetLightData(index, light);
	}

	void CBlockLightGridClient::SetLightValue(uint16_t x, uint16_t y, uint16_t z, int value, bool isSunLight)
	{
		if (!IsInsideWorld(x, y, z))
			return;
		// Reads the whole light entry and writes it back, so that the other kind of light in it is
		// kept.
		BlockIndex index = CalcLightDataIndex(Uint16x3(x, y, z), true);
		if (!index.m_pChunk)
			return;
		LightData light = index.m_pChunk->GetLightData(index.m_nChunkBlockIndex);
		light.SetBrightness(static_cast<uint8_t>(value), isSunLight);
		index.m_pChunk->SetLightData(index.m_nChunkBlockIndex, light);
	}

	// ---- requests ----

	void CBlockLightGridClient::SetLightDirty(const Uint16x3& pos, bool isSunLight, int8_t value)
	{
		// Requests made while updates are suspended are dropped, not postponed.
		if (IsLightUpdateSuspended())
			return;
		auto [it, added] = m_dirtyBlocks.try_emplace(DirtyBlockKey(pos), DirtyBlock{ pos.x, pos.y, pos.z, -1, -1 });
		// One entry serves both kinds of light, with -1 for a kind that was not asked for.
		// Repeated requests keep the larger value: after a 1, which spreads even from an unchanged
		// block, a later 0 does not weaken it.
		int8_t& request = isSunLight ? it->second.sun : it->second.torch;
		request = added ? value : std::max(request, value);
	}

	bool CBlockLightGridClient::IsLightDirty(const Uint16x3& pos)
	{
		return m_dirtyBlocks.count(DirtyBlockKey(pos)) != 0;
	}

	// Lets waiting writers in for a moment. Returns false if the world was left, and the caller
	// must then stop at once. Without a lock, or with no writer to serve, it returns true and the
	// cache stays as it is.
	bool CBlockLightGridClient::YieldToWriters(Scoped_ReadLock* readLock, int* yieldCount, ChunkCache* cache)
	{
		if (!readLock || !m_pBlockWorld->GetReadWriteLock().HasWaitingWritersAndSingleReader())
			return true;
		// writers may delete chunks or lock regions while the lock is away
		if (cache)
			cache->Clear();
		// counted before the hand-over, so the writer that gets in sees it
		m_nYieldCount.fetch_add(1);
		if (yieldCount)
			++*yieldCount;
		readLock->unlock();
		readLock->lock();
		return m_pBlockWorld->IsInBlockWorld();
	}

	// Updates one block and what depends on it in two passes over the same queue. The first clears
	// light that may have come from this block, the second recomputes the queued blocks and
	// spreads increases. Value 0 does nothing if the stored light is already right; value 1
	// spreads even then. Returns false when the world was left.
	bool CBlockLightGridClient::RefreshLight(const Uint16x3& pos, bool isSunLight, int8_t value, Scoped_ReadLock* readLock, int* yieldCount)
	{
		if (m_lightQueue.size() < static_cast<size_t>(s_queueCapacity))
			m_lightQueue.resize(s_queueCapacity);
		ChunkCache cache;
		const int saved = GetSavedLightValue(pos.x, pos.y, pos.z, isSunLight);
		const int computed = ComputeLightValue(pos.x, pos.y, pos.z, isSunLight);
		// The block's own light is right, but its surroundings may not be: it is then not cleared
		// and serves as the source for the second pass.
		const bool keepOrigin = value == 1 && saved == computed;
		int length = 1;
		m_lightQueue[0] = { pos.x, pos.y, pos.z, static_cast<int8_t>(saved) };

		// Only a block that did not get brighter has light to withdraw; a brighter one goes
		// straight to the second pass.
		if (computed <= saved)
		{
			if (value == 0 && saved == computed)
				return YieldToWriters(readLock, yieldCount, &cache);
			// darken: clear the chain that fell by exactly the opacity per step
			for (int i = 0; i < length; ++i)
			{
				LightQueueEntry& e = m_lightQueue[static_cast<size_t>(i)];
				const Uint16x3 at(e.x, e.y, e.z);
				// one chunk lookup serves the entry's reads, its store and its in-chunk neighbours
				BlockChunk* chunk = LightChunkAt(at, &cache);
				const int cur = SavedValueAt(chunk, at, isSunLight);
				// The stored light changed after this entry was queued, for example through a
				// duplicate entry already cleared. Remembering the current value lets the second
				// pass tell whether the block changes from here on.
				if (cur != e.value)
				{
					e.value = static_cast<int8_t>(cur);
					continue;
				}
				if (cur <= 0)
					continue;
				if (!(i == 0 && keepOrigin))
					SetLightValueIn(chunk, at, 0, isSunLight);
				// Limits how far a single request can reach; blocks beyond are still cleared but
				// queue no neighbours.
				if (at.AbsDistanceTo(pos) > 16)
					continue;
				const uint16_t index = BlockChunk::BlockIndex(at);
				for (int side = 0; side < 6; ++side)
				{
					const int32_t nx = at.x + BlockFacing::offsetsXForSide[side], ny = at.y + BlockFacing::offsetsYForSide[side], nz = at.z + BlockFacing::offsetsZForSide[side];
					const int n = SavedNeighborValue(chunk, index, at, side, isSunLight, &cache);
					// opacity is at least 1: a neighbour as bright as this entry did not get its light here
					if (n >= cur)
						continue;
					const int opacity = std::max(1, NeighborOpacity(chunk, index, at, side, &cache));
					// Only a neighbour at exactly this value less its opacity can have been lit
					// from here. With 12 here and opacity 1, a neighbour at 11 is queued, while
					// one at 10 is not. An opaque neighbour at 0 beside a 15 fits the sum too, but
					// has nothing to clear.
					if (n != cur - opacity || (n == 0 && opacity == 15) || length >= s_queueCapacity)
						continue;
					const Uint16x3 next(static_cast<uint16_t>(nx), static_cast<uint16_t>(ny), static_cast<uint16_t>(nz));
					// A neighbour with a request of its own is left to that request, which saves
					// working on it twice.
					if (isSunLight && IsLightDirty(next))
						continue;
					m_lightQueue[static_cast<size_t>(length++)] = { next.x, next.y, next.z, static_cast<int8_t>(n) };
				}
			}
			if (!YieldToWriters(readLock, yieldCount, &cache))
				return false;
		}

		// brighten from the queue, spreading within the distance limit
		Int32x3 boxMin(1, 1, 1), boxMax(0, 0, 0);
		// known: the neighbour values the entry's computation read (-1: not read), still
		// current since only the entry itself has been stored since
		auto spread = [&](BlockChunk* chunk, const Uint16x3& at, int v, const int* known) {
			// Checked once for six possible additions, so the queue cannot run over inside the
			// loop. When it is full, the spread ends here.
			if (length >= s_queueCapacity - 6)
				return;
			// open sky counts (and is stored) as 15; outside the world counts as 0
			const uint16_t index = BlockChunk::BlockIndex(at);
			for (int side = 0; side < 6; ++side)
			{
				const int32_t nx = at.x + BlockFacing::offsetsXForSide[side], ny = at.y + BlockFacing::offsetsYForSide[side], nz = at.z + BlockFacing::offsetsZForSide[side];
				const int n = known && known[side] >= 0 ? known[side] : SavedNeighborValue(chunk, index, at, side, isSunLight, &cache);
				if (n >= v)
					continue;
				const Uint16x3 next(static_cast<uint16_t>(nx), static_cast<uint16_t>(ny), static_cast<uint16_t>(nz));
				if (isSunLight && IsLightDirty(next))
					continue;
				m_lightQueue[static_cast<size_t>(length++)] = { next.x, next.y, next.z, static_cast<int8_t>(n) };
			}
		};
		for (int i = 0; i < length; ++i)
		{
			const LightQueueEntry e = m_lightQueue[static_cast<size_t>(i)];
			const Uint16x3 at(e.x, e.y, e.z);
			// The origin kept its light, so it is not recomputed but only spread, using the value
			// saved at the start.
			if (i == 0 && keepOrigin)
				spread(at.y < 256 ? GetChunk(at.x, at.y, at.z, false) : nullptr, at, e.value, nullptr);
			else
			{
				BlockChunk* chunk = LightChunkAt(at, &cache);
				const int s = SavedValueAt(chunk, at, isSunLight);
				int neighbours[6];
				const int c = ComputeLightValueIn(chunk, at, isSunLight, neighbours, &cache);
				if (c == s)
				{
					// Nothing to store, but the block differs from what it held when queued, so
					// its chunk still has to be marked.
					if (s != e.value)
						AddPointToAABB(at, boxMin, boxMax);
				}
				else
				{
					SetLightValueIn(chunk, at, c, isSunLight);
					AddPointToAABB(at, boxMin, boxMax);
					// Only an increase spreads, since decreases were already followed in the first
					// pass.
					if (s < c && at.AbsDistanceTo(pos) <= 16)
						spread(chunk, at, c, neighbours);
				}
			}
			if (!YieldToWriters(readLock, yieldCount, &cache))
				return false;
		}
		// Marked once at the end over the whole box, so a chunk touched by many blocks is reported
		// once per request.
		SetChunksDirtyInAABB(boxMin, boxMax);
		return YieldToWriters(readLock, yieldCount, &cache);
	}

	void CBlockLightGridClient::AddPointToAABB(const Uint16x3& pos, Int32x3& min, Int32x3& max)
	{
		// max below min marks an empty box, which the first point replaces. RefreshLight starts
		// with (1, 1, 1) and (0, 0, 0) for this reason.
		if (max.x < min.x)
		{
			min = max = Int32x3(pos.x, pos.y, pos.z);
			return;
		}
		min = Int32x3(std::min<int32_t>(min.x, pos.x), std::min<int32_t>(min.y, pos.y), std::min<int32_t>(min.z, pos.z));
		max = Int32x3(std::max<int32_t>(max.x, pos.x), std::max<int32_t>(max.y, pos.y), std::max<int32_t>(max.z, pos.z));
	}

	void CBlockLightGridClient::SetChunksDirtyInAABB(Int32x3& min, Int32x3& max)
	{
		if (max.x < min.x)
			return;
		// Grown by one block, because light at a chunk border also matters to the chunk beside it:
		// a change at x = 16 alone gives 15 to 17 and marks chunks 0 and 1. The caller's box is
		// changed in place.
		min = Int32x3(std::max(0, min.x - 1), std::clamp(min.y - 1, 0, 255), std::max(0, min.z - 1));
		max = Int32x3(std::min(65534, max.x + 1), std::clamp(max.y + 1, 0, 255), std::min(65534, max.z + 1));
		for (int32_t cx = min.x >> 4; cx <= max.x >> 4; ++cx)
			for (int32_t cy = min.y >> 4; cy <= max.y >> 4; ++cy)
				for (int32_t cz = min.z >> 4; cz <= max.z >> 4; ++cz)
					m_pBlockWorld->SetChunkLightDirty(Uint16x3(static_cast<uint16_t>(cx), static_cast<uint16_t>(cy), static_cast<uint16_t>(cz)));
	}

	// Starts sunlight in one block column. From above its highest solid block up to one above the
	// highest of the columns looked at, each block is set to 15 or queued so that it spreads
	// sideways. Own height 60 beside a neighbour of 64 gives y 61 to 65. Higher blocks have
	// nothing beside them to light.
	void CBlockLightGridClient::EmitSunLight(uint16_t x, uint16_t z, bool immediate)
	{
		ChunkMaxHeight heights[5];
		m_pBlockWorld->GetMaxBlockHeightWatchingSky(x, z, heights);
		int h = 0;
		for (const ChunkMaxHeight& column : heights)
			h = std::max<int>(h, column.GetMaxHeight());
		if (h < 1)
		{
			// nothing stands in or beside the column: every existing chunk's column is sunlit
			for (uint16_t row = 0; row < 16; ++row)
			{
				BlockChunk* chunk = GetChunk(x, static_cast<uint16_t>(row * 16), z, false);
				if (!chunk)
					continue;
				for (uint16_t y = 0; y < 16; ++y)
				{
					const uint16_t index = BlockChunk::BlockIndex(x, y, z);
					LightData light = chunk->GetLightData(index);
					light.SetBrightness(15, true);
					chunk->SetLightData(index, light);
				}
			}
			return;
		}
		const int top = std::min(h + 1, 255);
		for (int y = heights[0].GetMaxSolidHeight() + 1; y <= top; ++y)
		{
			// Immediate mode stores the direct light only, with no spreading and no request; the
			// queued mode leaves both to RefreshLight.
			if (immediate)
				SetLightValue(x, static_cast<uint16_t>(y), z, 15, true);
			else
				SetLightDirty(Uint16x3(x, static_cast<uint16_t>(y), z), true, 1);
		}
	}

	// Queues sunlight after a column's height changed. Columns not lit yet are skipped, as their
	// first lighting will use the new heights anyway.
	void CBlockLightGridClient::NotifyBlockHeightChanged(uint16_t x, uint16_t z, const ChunkMaxHeight& previous)
	{
		if (!IsChunkColumnLoaded(x >> 4, z >> 4))
			return;
		ChunkMaxHeight heights[5];
		m_pBlockWorld->GetMaxBlockHeightWatchingSky(x, z, heights);
		const ChunkMaxHeight& current = heights[0];
		// The column grew, so blocks that used to see the sky may now be covered. Going from 60 to
		// 63 queues y 61 to 63.
		if (previous.GetMaxSolidHeight() > 0 && previous.GetMaxSolidHeight() < current.GetMaxHeight())
		{
			for (int y = previous.GetMaxSolidHeight() + 1; y <= current.GetMaxHeight(); ++y)
				SetLightDirty(Uint16x3(x, static_cast<uint16_t>(y), z), true, 1);
		}
		int h = 0;
		for (const ChunkMaxHeight& column : heights)
			h = std::max<int>(h, column.GetMaxHeight());
		if (h < current.GetMaxSolidHeight())
			return;
		EmitSunLight(x, z, false);
		// The four columns beside it are emitted again too, since how far up they must spread
		// depends on this column's height.
		const int offsets[4][2] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } };
		for (const auto& o : offsets)
		{
			const uint16_t nx = static_cast<uint16_t>(x + o[0]), nz = static_cast<uint16_t>(z + o[1]);
			if (IsChunkColumnLoaded(nx >> 4, nz >> 4))
				EmitSunLight(nx, nz, false);
		}
	}

	// Fills `out` by mode, one block of `count` values after another: mode 2 needs room for 2 *
	// count and mode 3 for 3 * count. The offsets use the clamped count, so passing more than 27
	// places the second block at 27.
	bool CBlockLightGridClient::GetBrightness(const Uint16x3& pos, uint8_t* out, int count, int mode)
	{
		if (!out)
			return false;
		count = std::clamp(count, 0, 27);
		const float sunIntensity = m_pBlockWorld->GetSunIntensity();
		for (int i = 0; i < count; ++i)
		{
			const Int16x3& o = BlockCommon::NeighborOfsTable[i];
			const uint16_t x = static_cast<uint16_t>(pos.x + o.x), y = static_cast<uint16_t>(pos.y + o.y), z = static_cast<uint16_t>(pos.z + o.z);
			int t = 0, s = 0;
			BlockIndex index = y < 256 ? CalcLightDataIndex(Uint16x3(x, y, z), false) : BlockIndex();
			if (index.m_pChunk)
			{
				t = GetSavedLightValue(x, y, z, false);
				s = GetSavedLightValue(x, y, z, true);
			}
			else
			{
				ChunkMaxHeight* column = m_pBlockWorld->GetHighestBlock(x, z);
				s = column && column->GetMaxSolidHeight() >= y ? 0 : 15;
			}
			// Daylight scales only the sun part, rounded down: sun 15 at intensity 0.5 gives 7,
			// and torch light 9 then wins.
			const int m = std::max(t, static_cast<int>(s * sunIntensity));
			switch (mode)
			{
			case 1: out[i] = static_cast<uint8_t>(s); break;
			case 2: out[i] = static_cast<uint8_t>(t); out[count + i] = static_cast<uint8_t>(s); break;
			case 3: out[i] = static_cast<uint8_t>(m); out[count + i] = static_cast<uint8_t>(t); out[2 * count + i] = static_cast<uint8_t>(s); break;
			case -1: out[i] = static_cast<uint8_t>(m); break;
			default: out[i] = static_cast<uint8_t>(t); break;
			}
		}
		return true;
	}

	// ---- columns ----

	bool CBlockLightGridClient::InGridBounds(uint16_t chunkX, uint16_t chunkZ) const
	{
		// The upper bounds are exclusive, so a grid of size n spans n columns per axis.
		return chunkX >= m_minChunkX && chunkX < m_maxChunkX && chunkZ >= m_minChunkZ && chunkZ < m_maxChunkZ;
	}

	void CBlockLightGridClient::GetGridBounds(int& minX, int& minZ, int& maxX, int& maxZ)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		minX = m_minChunkX;
		minZ = m_minChunkZ;
		maxX = m_maxChunkX;
		maxZ = m_maxChunkZ;
	}

	void CBlockLightGridClient::AddDirtyColumn(uint16_t chunkX, uint16_t chunkZ)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		m_dirtyColumns.insert(PackColumn(chunkX, chunkZ));
	}

	void CBlockLightGridClient::RemoveDirtyColumn(const ChunkLocation& column)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		m_dirtyColumns.erase(column.GetPackedChunkPos());
	}

	int CBlockLightGridClient::GetDirtyColumnCount()
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		return static_cast<int>(m_dirtyColumns.size());
	}

	// From here on, OnWorldMove no longer queues the column and height changes in it are acted on.
	void CBlockLightGridClient::SetColumnPreloaded(uint16_t chunkX, uint16_t chunkZ)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		m_litColumns.insert(PackColumn(chunkX, chunkZ));
	}

	// Forgets the column in all three sets, so that it is lit afresh if it comes back into the
	// grid.
	void CBlockLightGridClient::SetColumnUnloaded(uint16_t chunkX, uint16_t chunkZ)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		const uint32_t packed = PackColumn(chunkX, chunkZ);
		m_litColumns.erase(packed);
		m_quickSunColumns.erase(packed);
		m_dirtyColumns.erase(packed);
	}

	bool CBlockLightGridClient::IsChunkColumnLoaded(int32_t chunkX, int32_t chunkZ)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		return m_litColumns.count(PackColumn(static_cast<uint16_t>(chunkX), static_cast<uint16_t>(chunkZ))) != 0;
	}

	bool CBlockLightGridClient::IsChunkColumnLoadedWorldPos(int32_t x, int32_t /*y*/, int32_t z)
	{
		return IsChunkColumnLoaded(x >> 4, z >> 4);
	}

	// Asks for a column to be lit even outside the grid. Returns 0 if it is already lit, -1 if the
	// chunks around it do not exist yet, so that the caller may try again, and 2 if it now waits
	// in the list, where it is entered only once. The nested call locks m_mutex again, which works
	// because the mutex is recursive.
	int CBlockLightGridClient::ForceAddChunkColumn(int32_t chunkX, int32_t chunkZ)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		if (IsChunkColumnLoaded(chunkX, chunkZ))
			return 0;
		if (!m_pBlockWorld->DoChunksNearChunkExist(chunkX * 16, 0, chunkZ * 16, 16))
			return -1;
		const uint32_t packed = PackColumn(static_cast<uint16_t>(chunkX), static_cast<uint16_t>(chunkZ));
		if (std::find(m_forcedColumns.begin(), m_forcedColumns.end(), packed) == m_forcedColumns.end())
			m_forcedColumns.push_back(packed);
		return 2;
	}

	int CBlockLightGridClient::GetForcedChunkColumnCount()
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		return static_cast<int>(m_forcedColumns.size());
	}

	void CBlockLightGridClient::SetLightingInChunkColumnInitialized(uint16_t chunkX, uint16_t chunkZ)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		for (uint16_t row = 0; row < 16; ++row)
		{
			if (BlockChunk* chunk = GetChunk(static_cast<uint16_t>(chunkX * 16), static_cast<uint16_t>(row * 16), static_cast<uint16_t>(chunkZ * 16), false))
				chunk->SetLightingInitialized(true);
		}
	}

	// A quick first pass for a column inside the grid, done once until the column is unloaded or
	// the world changes. Marking it before the work has no early exit to undo.
	void CBlockLightGridClient::CheckDoQuickSunLightValues(uint16_t chunkX, uint16_t chunkZ)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		const uint32_t packed = PackColumn(chunkX, chunkZ);
		if (m_quickSunColumns.count(packed) || !m_pBlockWorld->ChunkColumnExists(chunkX, chunkZ) || !InGridBounds(chunkX, chunkZ))
			return;
		m_quickSunColumns.insert(packed);
		DoQuickSunLightValues(chunkX, chunkZ);
	}

	void CBlockLightGridClient::DoQuickSunLightValues(uint16_t chunkX, uint16_t chunkZ)
	{
		for (uint16_t i = 0; i < 16; ++i)
			for (uint16_t j = 0; j < 16; ++j)
				EmitSunLight(static_cast<uint16_t>(chunkX * 16 + i), static_cast<uint16_t>(chunkZ * 16 + j), true);
	}

	void CBlockLightGridClient::ResetBounds()
	{
		// An empty grid: no chunk coordinate is below -1, so InGridBounds fails for each column.
		m_minBlockX = m_minBlockZ = -1000;
		m_maxBlockX = m_maxBlockZ = -1;
		m_minChunkX = m_minChunkZ = -1000;
		m_maxChunkX = m_maxChunkZ = -1;
	}

	// Moves the grid and queues the columns that entered it and are not lit. Columns that left are
	// not removed here; LightDirtyColumns drops them when it meets them.
	void CBlockLightGridClient::OnWorldMove(uint16_t centerChunkX, uint16_t centerChunkZ)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		m_centerChunkX = centerChunkX;
		m_centerChunkZ = centerChunkZ;
		const int size = GetLightGridSize();
		const int32_t minX = centerChunkX - size / 2, minZ = centerChunkZ - size / 2;
		if (minX == m_minChunkX && minZ == m_minChunkZ)
			return;
		const int32_t oldMinX = m_minChunkX, oldMinZ = m_minChunkZ, oldMaxX = m_maxChunkX, oldMaxZ = m_maxChunkZ;
		m_minChunkX = minX;
		m_minChunkZ = minZ;
		m_maxChunkX = minX + size;
		m_maxChunkZ = minZ + size;
		m_minBlockX = m_minChunkX * 16;
		m_minBlockZ = m_minChunkZ * 16;
		m_maxBlockX = m_maxChunkX * 16;
		m_maxBlockZ = m_maxChunkZ * 16;
		auto visit = [this](int32_t cx, int32_t cz) {
			if (cx < 0 || cz < 0 || cx > 65534 || cz > 65534)
				return;
			const uint32_t packed = PackColumn(static_cast<uint16_t>(cx), static_cast<uint16_t>(cz));
			if (!m_litColumns.count(packed))
				m_dirtyColumns.insert(packed);
		};
		const int32_t dx = minX - oldMinX, dz = minZ - oldMinZ;
		// With an overlap, only the new strips are visited. For size 4, a move of minX from 10 to
		// 12 visits columns 14 and 15, and a move to 8 visits 8 and 9. A corner in both strips is
		// visited twice, which a set absorbs. After ResetBounds, the old minimum of -1000 normally
		// leads to the full visit below.
		if (std::abs(dx) < size && std::abs(dz) < size)
		{
			// the strips that entered the grid
			const int32_t stripX = dx < 0 ? minX : oldMaxX;
			for (int32_t cx = stripX; cx < stripX + std::abs(dx); ++cx)
				for (int32_t cz = m_minChunkZ; cz < m_maxChunkZ; ++cz)
					visit(cx, cz);
			const int32_t stripZ = dz < 0 ? minZ : oldMaxZ;
			for (int32_t cz = stripZ; cz < stripZ + std::abs(dz); ++cz)
				for (int32_t cx = m_minChunkX; cx < m_maxChunkX; ++cx)
					visit(cx, cz);
		}
		else
		{
			for (int32_t cx = m_minChunkX; cx < m_maxChunkX; ++cx)
				for (int32_t cz = m_minChunkZ; cz < m_maxChunkZ; ++cz)
					visit(cx, cz);
		}
	}

	void CBlockLightGridClient::SetLightGridSize(int size)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		if (size == GetLightGridSize())
			return;
		CBlockLightGridBase::SetLightGridSize(size);
		// Needed so that OnWorldMove sees a change: sizes 4 and 5 both have half 2 and so the same
		// minimum, and it would return early with the old maximum.
		ResetBounds();
		if (m_centerChunkX > 0 && m_centerChunkZ > 0)
			OnWorldMove(static_cast<uint16_t>(m_centerChunkX), static_cast<uint16_t>(m_centerChunkZ));
	}

	// ---- world entry and the light thread ----

	void CBlockLightGridClient::OnEnterWorld()
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		ResetBounds();
		m_centerChunkX = m_centerChunkZ = -1;
		// Waiting block requests are not touched here; OnLeaveWorld clears them.
		m_nDirtyBlockCount.store(0);
		m_dirtyColumns.clear();
		m_litColumns.clear();
		m_forcedColumns.clear();
		m_quickSunColumns.clear();
		// a light thread paused at a hand-over keeps working in the same queue
		m_lightQueue.resize(s_queueCapacity);
	}

	void CBlockLightGridClient::JoinLightThread()
	{
		// a thread that ended by itself is still joinable and must be joined before the next
		// one starts; the caller's write lock is given up meanwhile so the thread can finish
		if (!m_lightThread.joinable())
			return;
		BlockReadWriteLock& worldLock = m_pBlockWorld->GetReadWriteLock();
		if (worldLock.IsCurrentThreadHasWriterLock())
		{
			Scoped_WriteUnlock unlocked(worldLock);
			m_lightThread.join();
		}
		else
			m_lightThread.join();
	}

	// The world must already count as left when this runs, because the thread ends only once
	// IsInBlockWorld() is false, and the join waits for that.
	void CBlockLightGridClient::OnLeaveWorld()
	{
		{
			std::lock_guard<std::recursive_mutex> lock(m_mutex);
			m_litColumns.clear();
			m_forcedColumns.clear();
			m_quickSunColumns.clear();
			m_dirtyColumns.clear();
			m_nDirtyBlockCount.store(0);
		}
		// Joined without holding m_mutex, which the thread also takes; holding it here could leave
		// both waiting for each other.
		if (m_pBlockWorld)
			JoinLightThread();
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		// Only after the join, since the thread walks this map.
		m_dirtyBlocks.clear();
	}

	void CBlockLightGridClient::UpdateLighting()
	{
		if (m_pBlockWorld && m_pBlockWorld->IsInBlockWorld() && m_bAsyncLightCalculation)
			StartLightThread();
	}

	void CBlockLightGridClient::StartLightThread()
	{
		if (m_bLightThreadStarted.load())
			return;
		// the previous thread ended by itself (its world was left and entered again)
		if (m_lightThread.joinable())
			JoinLightThread();
		// Set before the thread exists, so that a second call does not start another one while
		// this one is still getting going.
		m_bLightThreadStarted.store(true);
		try
		{
			m_lightThread = std::thread([this] { LightThreadProc(); });
		}
		catch (const std::system_error&)
		{
			// Lets the next UpdateLighting try again.
			m_bLightThreadStarted.store(false);
			CLogger::GetSingleton().WriteFormated("error: m_light_thread unknown error\n");
		}
	}

	// Turns up to two waiting columns into block requests: the nearest to the grid centre that is
	// ready, and the latest forced one. m_mutex is held only for the choice, not for the long work
	// after it. Returns false when the world was left.
	bool CBlockLightGridClient::LightDirtyColumns(Scoped_ReadLock& readLock, int* yieldCount, int& work)
	{
		std::vector<ChunkLocation> candidates;
		{
			std::lock_guard<std::recursive_mutex> lock(m_mutex);
			if (m_dirtyColumns.empty() && m_forcedColumns.empty())
				return true;
			const ChunkLocation center(static_cast<uint16_t>((m_minChunkX + m_maxChunkX) / 2), static_cast<uint16_t>((m_minChunkZ + m_maxChunkZ) / 2));
			bool found = false;
			ChunkLocation nearest;
			int32_t best = 0;
			for (auto it = m_dirtyColumns.begin(); it != m_dirtyColumns.end();)
			{
				const ChunkLocation column(*it);
				if (!InGridBounds(column.m_chunkX, column.m_chunkZ))
				{
					it = m_dirtyColumns.erase(it);
					continue;
				}
				// A column is ready once the chunks around it exist, because its light spreads
				// into them. Others stay queued for a later pass.
				if (m_pBlockWorld->DoChunksNearChunkExist(column.m_chunkX * 16 + 8, 0, column.m_chunkZ * 16 + 8, 16))
				{
					const int32_t d = column.DistanceToSquared(center);
					if (!found || d < best)
					{
						found = true;
						best = d;
						nearest = column;
					}
				}
				++it;
			}
			if (found)
				candidates.push_back(nearest);
			if (!m_forcedColumns.empty())
			{
				candidates.push_back(ChunkLocation(m_forcedColumns.back()));
				m_forcedColumns.pop_back();
			}
			// Taken out before the work, so that a column marked dirty again meanwhile stays
			// queued.
			for (const ChunkLocation& c : candidates)
				m_dirtyColumns.erase(c.GetPackedChunkPos());
		}
		for (const ChunkLocation& c : candidates)
		{
			m_pBlockWorld->RefreshAllLightsInColumn(c.m_chunkX, c.m_chunkZ);
			auto yieldHere = [&]() {
				m_nDirtyBlockCount.store(static_cast<int>(m_dirtyBlocks.size()) + work);
				return YieldToWriters(&readLock, yieldCount);
			};
			if (!yieldHere())
				return false;
			for (uint16_t i = 0; i < 16; ++i)
			{
				for (uint16_t j = 0; j < 16; ++j)
				{
					EmitSunLight(static_cast<uint16_t>(c.m_chunkX * 16 + i), static_cast<uint16_t>(c.m_chunkZ * 16 + j), false);
					if (!yieldHere())
						return false;
				}
			}
			// Marked only when all 256 block columns were emitted. The requests they made are
			// still waiting at this point, so the column counts as lit before its light has fully
			// spread.
			SetLightingInChunkColumnInitialized(c.m_chunkX, c.m_chunkZ);
			SetColumnPreloaded(c.m_chunkX, c.m_chunkZ);
			++work;
		}
		return true;
	}

	// One round of work: returns -1 when the world was left, 0 when there was nothing to do, and a
	// positive number otherwise.
	int CBlockLightGridClient::RunLightPass(Scoped_ReadLock& readLock, int* yieldCount)
	{
		int work = 0;
		// New columns are taken only while few requests wait, so that each column's requests are
		// mostly worked off before the next adds more.
		if (m_dirtyBlocks.size() <= 99 && !LightDirtyColumns(readLock, yieldCount, work))
			return -1;
		const size_t n = m_dirtyBlocks.size();
		if (n == 0)
		{
			// nothing waits: the count the main thread reads drops to 0
			if (work == 0)
				m_nDirtyBlockCount.store(0);
			return work;
		}
		++work;
		m_nDirtyBlockCount.store(static_cast<int>(n));
		// Normally 50 requests per pass, which keeps passes short. A very long backlog is cut down
		// at once: 1200000 entries give a batch of 200001 and leave 999999.
		const size_t batch = n < 1000050 ? 50 : n - 999999;
		size_t done = 0;
		for (auto it = m_dirtyBlocks.begin(); it != m_dirtyBlocks.end() && !IsLightUpdateSuspended() && done < batch; ++done)
		{
			// The entry stays in the map during its own refresh, so IsLightDirty holds for it and
			// sunlight spreading back does not queue the block again.
			const DirtyBlock request = it->second;
			const Uint16x3 pos(request.x, request.y, request.z);
			if (request.sun >= 0 && !RefreshLight(pos, true, request.sun, &readLock, yieldCount))
				return -1;
			if (request.torch >= 0 && !RefreshLight(pos, false, request.torch, &readLock, yieldCount))
				return -1;
			// writers only add entries meanwhile, so the iterator stays valid
			it = m_dirtyBlocks.erase(it);
		}
		return work;
	}

	// The thread's loop: passes run under the read lock until the time budget is used up, then the
	// lock is released and the budget renewed.
	void CBlockLightGridClient::LightThreadProc()
	{
		Scoped_ReadLock readLock(m_pBlockWorld->GetReadWriteLock());
		m_bLightThreadStarted.store(true);
		uint32_t lastTick = GetTickCount();
		uint32_t budget = GetLightCalculationStep();
		m_nDirtyBlockCount.store(static_cast<int>(m_dirtyBlocks.size()));
		while (m_pBlockWorld->IsInBlockWorld())
		{
			const int work = RunLightPass(readLock);
			if (work < 0)
				break;
			const uint32_t now = GetTickCount();
			// Unsigned subtraction stays right when the tick counter wraps. At least 1 is charged,
			// so even very quick passes use up the budget.
			const uint32_t elapsed = std::max<uint32_t>(1, now - lastTick);
			// the map is read only under the lock: the main thread changes it as a writer
			const bool idle = work == 0 && m_dirtyBlocks.empty();
			// With a step of 10 and passes of 4 ms, the budget goes 10, 6, 2, and as 2 is below 4
			// the lock is then let go.
			if (budget < elapsed)
			{
				readLock.unlock();
				if (idle)
				{
					m_nDirtyBlockCount.store(0);
					SleepMilliseconds(10);
				}
				// Waits out a suspension without the lock, so the writers that suspended updates
				// can work; leaving the world ends the wait too.
				while (IsLightUpdateSuspended() && m_pBlockWorld->IsInBlockWorld())
					SleepMilliseconds(1);
				readLock.lock();
				budget = GetLightCalculationStep();
				// Read after the lock is back, so the wait is not charged to the next pass.
				lastTick = GetTickCount();
			}
			else
			{
				// Capped by the current step, so that a step lowered meanwhile takes effect at
				// once.
				budget = std::min(budget - elapsed, GetLightCalculationStep());
				if (idle)
				{
					m_nDirtyBlockCount.store(0);
					readLock.unlock();
					SleepMilliseconds(10);
					readLock.lock();
				}
				lastTick = now;
			}
		}
		if (!m_pBlockWorld->IsInBlockWorld())
			m_nDirtyBlockCount.store(0);
		// The last act of the thread: StartLightThread may now join it and start a new one.
		m_bLightThreadStarted.store(false);
	}
}
