/*
 * Looks up texture ids by position and keeps the textures of those ids in a list, each entry
 * holding one reference. GetTexture marks an entry as used by setting the top bit of its usage
 * register, AdvanceFrame lets that register fall, and DeleteOldestCacheItem drops the lowest one
 * when the list is full. Init clears the file names too, so names have to be set after it.
 */
#include "terrain/texture/DetailTextureFactory.h"

#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"

#include <cmath>

namespace KelmTerrain
{
	CDetailTextureFactory::~CDetailTextureFactory() { cleanup(); }

	void CDetailTextureFactory::Init(int gridSize, float cellSize)
	{
		cleanup();
		m_nGridSize = gridSize > 0 ? gridSize : 0;
		m_fCellSize = cellSize;
		m_table.assign(static_cast<size_t>(m_nGridSize) * static_cast<size_t>(m_nGridSize) * 4, int16_t(-1));
	}

	void CDetailTextureFactory::cleanup()
	{
		m_table.clear();
		DeleteAllTextures();
		m_files.clear();
	}

	int CDetailTextureFactory::GetTextureIDAt(float x, float z, short layer) const
	{
		if (m_table.empty() || layer < 0 || layer > 3 || !(m_fCellSize != 0.f))
			return -1;
		// the nearest cell, halves going away from zero
		auto nearest = [this](float v) {
			// With a cell size of 10, 15 gives 1.5 and rounds to 2, while -5 gives -0.5 and rounds
			// to -1, outside the table. The magnitude test keeps the integer conversion in range.
			const float q = v / m_fCellSize;
			return std::isfinite(q) && std::fabs(q) < 1e9f ? static_cast<int64_t>(q > 0.f ? q + 0.5f : q - 0.5f) : int64_t(-1);
		};
		const int64_t column = nearest(x);
		const int64_t row = nearest(z);
		if (column < 0 || row < 0 || column >= m_nGridSize || row >= m_nGridSize)
			return -1;
		// x selects the major index: with 4 cells per side, column 1, row 2, layer 3 is entry (1 *
		// 4 + 2) * 4 + 3 = 27.
		return m_table[static_cast<size_t>((column * m_nGridSize + row) * 4 + layer)];
	}

	KelmEngine::TextureEntity* CDetailTextureFactory::GetTexture(int id)
	{
		if (id < 0 || id >= static_cast<int>(m_files.size()))
			return nullptr;
		for (CacheEntry& entry : m_cache)
		{
			// An entry whose load failed holds null and is no hit, so the load is tried again.
			if (entry.id == id && entry.texture != nullptr)
			{
				entry.usage |= 0x80000000u;
				return entry.texture;
			}
		}
		if (static_cast<int>(m_cache.size()) >= MAX_CACHED_TEXTURES)
			DeleteOldestCacheItem();
		KelmEngine::CKelmWorldAsset* assets = KelmEngine::CKelmWorldAsset::GetSingleton();
		KelmEngine::TextureEntity* texture = assets != nullptr ? assets->LoadTexture("", m_files[static_cast<size_t>(id)], 5) : nullptr;
		if (texture != nullptr)
			texture->addref();
		m_cache.push_back({id, texture, 0x80000000u});
		return texture;
	}

	void CDetailTextureFactory::UnloadTexture(int id)
	{
		for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
		{
			if (it->id != id)
				continue;
			KelmEngine::TextureEntity* texture = it->texture;
			m_cache.erase(it);
			if (texture == nullptr)
				return;
			texture->Release();
			if (KelmEngine::CKelmWorldAsset* assets = KelmEngine::CKelmWorldAsset::GetSingleton())
				assets->GetTextureManager().DeleteEntity(texture);
			return;
		}
	}

	void CDetailTextureFactory::ReleaseDeviceObjects(KelmEngine::TextureEntity* texture)
	{
		// The count still includes the cache's own reference, so this has to run before that
		// reference is released.
		if (texture != nullptr && texture->GetRefCount() <= 2 && texture->IsInitialized())
		{
			texture->InvalidateDeviceObjects();
			texture->DeleteDeviceObjects();
		}
	}

	void CDetailTextureFactory::DeleteOldestCacheItem()
	{
		auto oldest = m_cache.end();
		for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
		{
			// A fresh entry at 0x80000000 becomes a candidate after two agings: 0x40000000 is
			// still too high, 0x20000000 is below the limit. When no entry qualifies, nothing is
			// dropped and the cache may exceed its limit.
			if (it->usage < 0x3FFFFFFFu && (oldest == m_cache.end() || it->usage < oldest->usage))
				oldest = it;
		}
		if (oldest == m_cache.end())
			return;
		KelmEngine::TextureEntity* texture = oldest->texture;
		m_cache.erase(oldest);
		ReleaseDeviceObjects(texture);
		if (texture != nullptr)
			texture->Release();
	}

	void CDetailTextureFactory::DeleteAllTextures()
	{
		for (CacheEntry& entry : m_cache)
			ReleaseDeviceObjects(entry.texture);
		std::list<CacheEntry> entries;
		// The list is emptied before the releases, so the cache holds no pointer to a texture
		// already released.
		entries.swap(m_cache);
		for (CacheEntry& entry : entries)
			if (entry.texture != nullptr)
				entry.texture->Release();
	}

	uint32_t CDetailTextureFactory::GetUsage(int id) const
	{
		for (const CacheEntry& entry : m_cache)
			if (entry.id == id)
				return entry.usage;
		return 0;
	}

	void CDetailTextureFactory::AdvanceFrame()
	{
		// Large values halve and small ones count down: 0x80000000 reaches 0x8000 after 16 calls,
		// then loses one per call.
		for (CacheEntry& entry : m_cache)
			entry.usage = entry.usage < 0xFFFFu ? entry.usage - 1u : entry.usage >> 1;
	}
}
