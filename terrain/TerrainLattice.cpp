/*
 * Maps world positions to numbered tiles and keeps loaded tiles in a cache keyed by that number.
 * SetCameraPosition picks the camera's tile and its eight neighbours, loads the missing ones and
 * lets EvictOneTile remove one tile when the cache is over its limit. Point queries and edits turn
 * a position into an id, fetch the tile through CachedOrLoaded, which may load it, and pass the
 * work on to the tile. Eviction and SaveTerrain both write through SaveTile, which clears a tile's
 * modified state only after success. The cache owns its tiles, so pointers handed out are valid
 * only while their entry stays.
 */
#include "terrain/TerrainLattice.h"

#include "math/NumberCast.h"
#include "math/Vector3.h"
#include "scene/graph/ObjectEvents.h"
#include "terrain/DynamicTerrainLoader.h"
#include "app/Globals.h"
#include "terrain/tile/GeoMipmapIndicesGroup.h"
#include "terrain/tile/Terrain.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace KelmTerrain
{
	namespace
	{
		// The rows follow the order of DIRECTION, so m_visibleTiles[d] is the camera tile's
		// neighbour in direction d. Reordering one without the other would mix up the neighbours.
		const int kLatticeOffsets[9][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 }, { 1, -1 }, { 0, -1 }, { -1, -1 }, { -1, 0 }, { -1, 1 } };

		/** (int)(v / size) of a coordinate, false when it is far or not a number */
		bool LatticeColumnOf(float v, float size, int& out)
		{
			const float q = v / size;
			// The negated test also refuses NaN and infinity, which is what a tile size of 0
			// produces, before the cast to int could become undefined.
			if (!(std::fabs(q) < static_cast<float>(TerrainLattice::MAX_LATTICE_DISTANCE)))
				return false;
			out = static_cast<int>(q);
			return true;
		}
	}

	bool TerrainLattice::IsOnLattice(int x, int y)
	{
		// The range tests come first so that std::abs never sees the smallest int and the sum
		// cannot overflow.
		return x > -MAX_LATTICE_DISTANCE && x < MAX_LATTICE_DISTANCE && y > -MAX_LATTICE_DISTANCE && y < MAX_LATTICE_DISTANCE
			&& std::abs(x) + std::abs(y) < MAX_LATTICE_DISTANCE;
	}

	int TerrainLattice::GetTileIDFromXY(int x, int y)
	{
		if (!IsOnLattice(x, y))
			return -1;
		if (x >= 0)
		{
			// With m = n + 1 the id is (2m)^2 plus a remainder m + y, which stays below 2m.
			// Positions with negative x get the remainder 3m + y, above 2m, so the two halves
			// never share an id. (0, 0) becomes 5 and (-1, 0) becomes 22.
			const int n = x + std::abs(y);
			return 4 * (n + 1) * (n + 1) + n + 1 + y;
		}
		const int m = 1 - x + std::abs(y);
		return m * (4 * m + 3) + y;
	}

	bool TerrainLattice::GetXYFromTileID(int id, int* x, int* y)
	{
		if (id < 0)
			return false;
		// the integer square root: a single-precision root can round across a square near 2^31
		long long a = static_cast<long long>(std::sqrt(static_cast<float>(id)));
		while (a * a > id)
			--a;
		// The products are 64-bit because 46341 squared, which is tested for the largest ids, no
		// longer fits an int.
		while ((a + 1) * (a + 1) <= id)
			++a;
		// This undoes GetTileIDFromXY for the ids it produces: a remainder below the root means x
		// >= 0. For 22 the root is 4 and the remainder 6, so h is 2, y is 6 - 6 = 0 and x is 0 - 2
		// + 1 = -1.
		const int r = id - static_cast<int>(a * a);
		const int h = static_cast<int>(a) / 2;
		if (r < a)
		{
			*y = r - h;
			*x = h - 1 - std::abs(*y);
		}
		else
		{
			*y = r - 3 * h;
			*x = std::abs(*y) - h + 1;
		}
		return true;
	}

	DIRECTION TerrainLattice::GetOppositeDirection(DIRECTION d)
	{
		static const DIRECTION opposite[9] = { DIR_SELF, DIR_S, DIR_SW, DIR_W, DIR_NW, DIR_N, DIR_NE, DIR_E, DIR_SE };
		// A value outside the enumeration is answered with DIR_S instead of reading past the
		// table.
		return d >= 0 && d <= 8 ? opposite[d] : DIR_S;
	}

	TerrainLattice::TerrainLattice(TerrainLatticeLoader* loader, bool useGeoMipmap) : m_pLoader(loader)
	{
		// Without a loader the tile size stays 0, so no world position has a tile until
		// SetTileSize is called.
		if (loader != nullptr)
		{
			m_fTileWidth = loader->GetTileWidth();
			m_fTileHeight = loader->GetTileHeight();
		}
		if (useGeoMipmap)
		{
			// the shared tables of every level; the tiles would draw their chunks from the device copy
			m_pGeoMipmapIndices = std::make_unique<GeoMipmapIndicesGroup>();
			m_pGeoMipmapIndices->CreateIndex(0, 129, 1, 3);
			const uint32_t bytes = static_cast<uint32_t>(m_pGeoMipmapIndices->GetIndexCount()) * 2u;
			void* data = nullptr;
			// The conditions run in order and stop at the first failure; the tables then keep
			// their own indices, which are released only after the copy to the device buffer.
			if (KelmEngine::CGlobals::GetRenderDevice() != nullptr && bytes > 0 && m_geoMipmapIndexBuffer.CreateIndexBuffer(bytes)
				&& m_geoMipmapIndexBuffer.Lock(&data, 0, 0, 0) && data != nullptr)
			{
				std::memcpy(data, m_pGeoMipmapIndices->GetIndices(), bytes);
				m_geoMipmapIndexBuffer.Unlock();
				m_pGeoMipmapIndices->ReleaseInternalIndices();
			}
		}
	}

	TerrainLattice::~TerrainLattice()
	{
		m_geoMipmapIndexBuffer.ReleaseBuffer();
		// Entries may hold a null tile, for which delete does nothing.
		for (auto& [id, entry] : m_cache)
			delete entry.tile;
		m_cache.clear();
	}

	// Loads the tile of an id through the loader and stores the result in the cache, replacing an
	// existing entry. Without a loader or with a negative id nothing is stored.
	Terrain* TerrainLattice::LoadTerrain(int id)
	{
		int x = 0, y = 0;
		if (m_pLoader == nullptr || !GetXYFromTileID(id, &x, &y))
			return nullptr;
		Terrain* tile = m_pLoader->LoadTerrainAt(nullptr, x, y, false);
		auto it = m_cache.find(id);
		if (it != m_cache.end())
		{
			KelmEngine::CLogger::GetSingleton().WriteFormated("replacing old tile, this is really unexpected\n");
			delete it->second.tile;
			it->second.tile = tile;
		}
		else
		{
			// A null result is stored as well, so a position without a tile is not asked of the
			// loader again on every query while its entry stays.
			m_cache[id] = CacheEntry{ tile, 0x80000000u };
		}
		// The entry already exists at this point, so a lookup of this tile during OnLoad finds it
		// instead of starting a second load.
		if (tile != nullptr)
			tile->OnLoad();
		return tile;
	}

	Terrain* TerrainLattice::CachedOrLoaded(int id)
	{
		if (id < 0)
			return nullptr;
		const auto it = m_cache.find(id);
		return it != m_cache.end() ? it->second.tile : LoadTerrain(id);
	}

	int TerrainLattice::TileIDAtPoint(float x, float z) const
	{
		int lx = 0, ly = 0;
		if (!LatticeColumnOf(x, m_fTileWidth, lx) || !LatticeColumnOf(z, m_fTileHeight, ly))
			return -1;
		return GetTileIDFromXY(lx, ly);
	}

	bool TerrainLattice::IsCached(int x, int y) const
	{
		// An entry whose load gave no tile counts as cached too. Off-lattice positions have id -1,
		// which is never a key.
		return m_cache.count(GetTileIDFromXY(x, y)) != 0;
	}

	void TerrainLattice::SetCameraPosition(float x, float z, float)
	{
		// the camera's column divides whole numbers; far, non-finite or sub-unit sizes give no tiles
		const int w = m_fTileWidth >= 1.f && m_fTileWidth < 2.0e9f ? static_cast<int>(m_fTileWidth) : 0;
		const int h = m_fTileHeight >= 1.f && m_fTileHeight < 2.0e9f ? static_cast<int>(m_fTileHeight) : 0;
		const float limit = static_cast<float>(MAX_LATTICE_DISTANCE) * static_cast<float>(w > 0 ? w : 1);
		const float limitZ = static_cast<float>(MAX_LATTICE_DISTANCE) * static_cast<float>(h > 0 ? h : 1);
		// Without a usable camera column every visible slot becomes -1, while the cached tiles
		// stay loaded and are not aged.
		if (w == 0 || h == 0 || !(std::fabs(x) < limit) || !(std::fabs(z) < limitZ))
		{
			for (int32_t& id : m_visibleTiles)
				id = -1;
			m_fCameraX = x;
			m_fCameraZ = z;
			return;
		}
		const int cx = KelmEngine::SaturatingCast<int>(x) / w, cy = KelmEngine::SaturatingCast<int>(z) / h;
		for (int d = 0; d < 9; ++d)
			m_visibleTiles[d] = GetTileIDFromXY(cx + kLatticeOffsets[d][0], cy + kLatticeOffsets[d][1]);
		for (int32_t id : m_visibleTiles)
		{
			const auto it = m_cache.find(id);
			// Setting the top bit before the eviction below puts the visible tiles above its
			// limit, so it cannot remove a tile that is in view.
			if (it != m_cache.end())
				it->second.usage |= 0x80000000u;
			else if (id >= 0)
				LoadTerrain(id);
		}
		// Each call removes at most one tile, so a cache far over its limit shrinks over several
		// calls.
		if (static_cast<int>(m_cache.size()) > m_nMaxTileCacheSize)
			EvictOneTile();
		m_fCameraX = x;
		m_fCameraZ = z;
	}

	// Ages every entry and removes the one with the smallest usage among those below the limit.
	// Ageing happens only in these passes, so the registers stand still while the cache is within
	// its size.
	void TerrainLattice::EvictOneTile()
	{
		auto candidate = m_cache.end();
		uint32_t smallest = 0xFFFFFFFFu;
		for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
		{
			const uint32_t u = it->second.usage;
			// a tile whose changes could not be written is kept, and not tried again each frame
			const bool kept = it->second.unsaved && it->second.tile != nullptr && it->second.tile->IsModified();
			// A fresh register of 0x80000000 is halved to 0x40000000 and then to 0x20000000, the
			// first value under the limit, so a tile out of view survives some passes. On equal
			// usage the lower id goes.
			if (u < 0x3FFFFFFFu && u < smallest && !kept)
			{
				smallest = u;
				candidate = it;
			}
			it->second.usage = u >= 0xFFFFu ? u >> 1 : u - 1;
		}
		if (candidate == m_cache.end())
			return;
		Terrain* tile = candidate->second.tile;
		if (tile != nullptr && tile->IsModified())
		{
			bool worldChanged = false;
			const bool saved = SaveTile(tile, worldChanged);
			// a tile saved under a new name is found again only through the world configuration
			if (worldChanged && m_pLoader != nullptr && !m_pLoader->SaveWorldConfigFile())
				m_bGlobalConfigModified = true;
			if (!saved)
			{
				int tx = 0, ty = 0;
				tile->GetLatticePosition(&tx, &ty);
				KelmEngine::CLogger::GetSingleton().WriteFormated(
					"warning: terrain tile (%d, %d) could not be saved; it stays loaded with its changes\n", tx, ty);
				// The mark excludes the tile from later passes while it is still modified, which
				// lets another tile be chosen and avoids a failing write on every camera move.
				candidate->second.unsaved = true;
				return;
			}
		}
		// Terrain pointers obtained earlier for this tile dangle from here on, so they should not
		// be held across SetCameraPosition.
		delete tile;
		m_cache.erase(candidate);
	}

	Terrain* TerrainLattice::GetTerrainAtPoint(float x, float z)
	{
		return CachedOrLoaded(TileIDAtPoint(x, z));
	}

	Terrain* TerrainLattice::GetTerrain(int x, int y)
	{
		return CachedOrLoaded(GetTileIDFromXY(x, y));
	}

	Terrain* TerrainLattice::GetTerrainRelative(Terrain* tile, int dx, int dy)
	{
		if (tile == nullptr || dx < -1 || dx > 1 || dy < -1 || dy > 1)
			return nullptr;
		int cx = 0, cy = 0, tx = 0, ty = 0;
		// Neighbours are only given while the camera's own tile is cached, since its position is
		// the reference for the range test below.
		if (m_cache.count(m_visibleTiles[0]) == 0 || !GetXYFromTileID(m_visibleTiles[0], &cx, &cy))
			return nullptr;
		tile->GetLatticePosition(&tx, &ty);
		tx += dx;
		ty += dy;
		// With ranges of 1 only the block of three by three tiles around the camera qualifies, so
		// following neighbours of neighbours does not keep loading tiles outwards.
		if (std::abs(tx - cx) > m_nNeighbourRangeX || std::abs(ty - cy) > m_nNeighbourRangeY || tx < 0 || ty < 0)
			return nullptr;
		return GetTerrain(tx, ty);
	}

	Terrain* TerrainLattice::CreateTerrainTile(int x, int y)
	{
		const int id = GetTileIDFromXY(x, y);
		if (id < 0)
			return nullptr;
		// An id already in the cache returns its entry's tile, which is null where an earlier load
		// gave none.
		const auto it = m_cache.find(id);
		if (it != m_cache.end())
			return it->second.tile;
		auto* tile = new Terrain();
		tile->SetLatticePosition(x, y);
		tile->SetOffset(static_cast<float>(x) * m_fTileWidth, static_cast<float>(y) * m_fTileHeight);
		m_cache[id] = CacheEntry{ tile, 0x80000000u };
		return tile;
	}

	float TerrainLattice::GetElevation(float x, float z)
	{
		Terrain* tile = GetTerrainAtPoint(x, z);
		return tile != nullptr ? tile->GetElevationW(x, z) : 0.f;
	}

	float TerrainLattice::GetSurfaceElevation(float x, float z)
	{
		Terrain* tile = GetTerrainAtPoint(x, z);
		return tile != nullptr ? tile->GetSurfaceElevationW(x, z) : 0.f;
	}

	void TerrainLattice::GetNormal(float x, float z, float& nx, float& ny, float& nz)
	{
		Terrain* tile = GetTerrainAtPoint(x, z);
		if (tile != nullptr)
		{
			tile->GetNormalW(x, z, nx, ny, nz);
			return;
		}
		nx = 0.f;
		ny = 0.f;
		nz = 1.f;
	}

	bool TerrainLattice::IsHole(float x, float z)
	{
		Terrain* tile = GetTerrainAtPoint(x, z);
		return tile != nullptr && tile->IsHoleW(x, z);
	}

	void TerrainLattice::SetHole(float x, float z, bool hole)
	{
		if (Terrain* tile = GetTerrainAtPoint(x, z))
			tile->SetHole(x, z, hole);
	}

	bool TerrainLattice::IsWalkable(float x, float z, KelmEngine::Vector3& normal)
	{
		if (Terrain* tile = GetTerrainAtPoint(x, z))
			return tile->IsWalkable(x, z, normal);
		// Ground without a tile counts as walkable and flat, so movement is not blocked there.
		normal = KelmEngine::Vector3(0.f, 1.f, 0.f);
		return true;
	}

	float TerrainLattice::GetVertexElevation(float x, float z)
	{
		Terrain* tile = GetTerrainAtPoint(x, z);
		return tile != nullptr ? tile->GetVertexElevation(tile->GetVertexW(x, z)) : 0.f;
	}

	float TerrainLattice::GetVertexSpacing() const
	{
		// The first loaded tile speaks for the whole lattice. With none loaded, 128 cells per side
		// are assumed: a width of 512 gives 4.
		for (const auto& [id, entry] : m_cache)
		{
			if (entry.tile != nullptr)
				return entry.tile->GetVertexSpacing();
		}
		return m_fTileWidth / 128.f;
	}

	void TerrainLattice::Paint(KelmEngine::TextureEntity* texture, float radius, float intensity, float maxIntensity, bool erase, float x, float z)
	{
		Terrain* centre = GetTerrainAtPoint(x, z);
		// Nothing is painted when the brush centre has no usable tile, even if a corner reaches
		// one.
		if (centre == nullptr || centre->IsEmpty())
			return;
		const float corners[4][2] = { { x + radius, z + radius }, { x + radius, z - radius }, { x - radius, z + radius }, { x - radius, z - radius } };
		Terrain* painted[4] = { nullptr, nullptr, nullptr, nullptr };
		for (int i = 0; i < 4; ++i)
		{
			Terrain* tile = GetTerrainAtPoint(corners[i][0], corners[i][1]);
			// A small brush usually has several corners in the same tile; searching the earlier
			// slots keeps it from being painted twice.
			if (tile == nullptr || tile->IsEmpty() || std::find(painted, painted + i, tile) != painted + i)
				continue;
			painted[i] = tile;
			tile->SetModified(true, Terrain::MODIFIED_TEXTURE);
			tile->Paint(texture, radius, intensity, maxIntensity, erase, x, z);
		}
	}

	float TerrainLattice::IntersectRay(float ox, float oy, float oz, float dx, float dy, float dz, float& hx, float& hy, float& hz, float maxDistance)
	{
		float best = maxDistance;
		for (int32_t id : m_visibleTiles)
		{
			const auto it = m_cache.find(id);
			if (it == m_cache.end() || it->second.tile == nullptr)
				continue;
			float x = 0.f, y = 0.f, z = 0.f;
			// The tile takes height as its last coordinate, so y and z are swapped on the way in
			// and out. Passing best as the limit lets each tile look only for hits nearer than
			// those already found.
			const float d = it->second.tile->IntersectRayW(ox, oz, oy, dx, dz, dy, x, z, y, best);
			if (d >= 0.f && d < best)
			{
				best = d;
				hx = x;
				hy = y;
				hz = z;
			}
		}
		// A hit must be strictly nearer than maxDistance; on a miss hx, hy and hz keep the
		// caller's values.
		return best >= maxDistance ? -1.f : best;
	}

	bool TerrainLattice::SaveTile(Terrain* tile, bool& worldChanged)
	{
		// An empty tile has nothing to write, so it counts as saved and its modified state is
		// dropped.
		if (tile->IsEmpty())
		{
			tile->SetModified(false);
			return true;
		}
		int x = 0, y = 0;
		tile->GetLatticePosition(&x, &y);
		const std::string name = KelmEngine::CWorldInfo::GetSingleton().GetTerrainConfigFile(x, y);
		if (name != tile->GetConfigFile())
		{
			tile->SetConfigFile(name);
			tile->SetModified(true, Terrain::MODIFIED_TEXTURE | Terrain::MODIFIED_CONFIGURATION);
			if (m_pLoader != nullptr)
				m_pLoader->UpdateTileConfigFile(x, y, name);
			// This is reported even if the write below fails, because the next attempt finds the
			// names equal and would not report the change again.
			worldChanged = true;
		}
		// the bits go only once the files are written: a failed save keeps the changes marked
		if (!tile->SaveToFile(nullptr))
			return false;
		tile->SetModified(false);
		return true;
	}

	bool TerrainLattice::SaveTerrain(bool, bool)
	{
		bool worldChanged = false;
		bool ok = true;
		for (auto& [id, entry] : m_cache)
		{
			Terrain* tile = entry.tile;
			if (tile == nullptr || !tile->IsModified())
				continue;
			const bool saved = SaveTile(tile, worldChanged);
			// a tile an eviction could not save may leave once it is written
			entry.unsaved = !saved;
			// A failure is remembered, but the remaining tiles are still saved.
			ok = saved && ok;
		}
		if ((worldChanged || m_bGlobalConfigModified) && m_pLoader != nullptr)
		{
			// The call stands before ok so that the configuration is written even after a tile
			// failed.
			ok = m_pLoader->SaveWorldConfigFile() && ok;
			m_bGlobalConfigModified = false;
		}
		return ok;
	}

	void TerrainLattice::ResizeTextureMaskWidth(int width)
	{
		for (auto& [id, entry] : m_cache)
		{
			if (entry.tile != nullptr)
				entry.tile->ResizeTextureMaskWidth(width);
		}
	}

	int TerrainLattice::GetChildAttributeObjectCount(int nColumnIndex)
	{
		// Entries without a tile are counted, so a valid row can still yield a null child.
		return nColumnIndex == 0 ? static_cast<int>(m_cache.size()) : 0;
	}

	KelmEngine::IAttributeFields* TerrainLattice::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex != 0 || nRowIndex < 0 || nRowIndex >= static_cast<int>(m_cache.size()))
			return nullptr;
		// The map has no random access, so this steps through the entries in id order. A tile
		// loaded or evicted in between shifts the rows behind it.
		return std::next(m_cache.begin(), nRowIndex)->second.tile;
	}

	void TerrainLattice::SetAllLoadedModified(bool on, uint32_t bits)
	{
		for (auto& [id, entry] : m_cache)
		{
			if (entry.tile != nullptr)
				entry.tile->SetModified(on, bits);
		}
	}

	bool TerrainLattice::IsModified() const
	{
		for (const auto& [id, entry] : m_cache)
		{
			if (entry.tile != nullptr && entry.tile->IsModified())
				return true;
		}
		return false;
	}
}
