#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace KelmEngine
{
	class TextureEntity;
}

namespace KelmTerrain
{
	/** A small cache of detail texture assets by id over a table of up to four texture ids
	* per grid cell. Each tile owns one and ages it every time it is drawn; textures come
	* and go through the world asset manager. Main thread only. */
	class CDetailTextureFactory
	{
	public:
		/** entries kept before the least used one is dropped */
		static constexpr int MAX_CACHED_TEXTURES = 40;

		CDetailTextureFactory() = default;
		~CDetailTextureFactory();
		CDetailTextureFactory(const CDetailTextureFactory&) = delete;
		CDetailTextureFactory& operator=(const CDetailTextureFactory&) = delete;

		/** a new table of gridSize x gridSize cells (every id -1); the cache and names are dropped */
		void Init(int gridSize, float cellSize);
		/** frees the table, the cache and the names */
		void cleanup();
		/** the id of a layer (0 to 3) in the cell nearest the point; -1 outside the table */
		int GetTextureIDAt(float x, float z, short layer) const;
		/** the texture of an id, loaded on first use; null for an id without a file */
		KelmEngine::TextureEntity* GetTexture(int id);
		/** drops the id's entry and asks the texture manager to delete its asset */
		void UnloadTexture(int id);
		/** drops the least used entry among those not used lately */
		void DeleteOldestCacheItem();
		/** releases every entry */
		void DeleteAllTextures();
		/** ages every entry's usage register once */
		void AdvanceFrame();

		/** the file of each texture id, in id order; the engine names none, so its tiles'
		* factories stay empty */
		void SetTextureFileNames(std::vector<std::string> files) { m_files = std::move(files); }
		/** the usage register of the first cached entry of an id; 0 when it is not cached */
		uint32_t GetUsage(int id) const;

		int GetGridSize() const { return m_nGridSize; }
		float GetCellSize() const { return m_fCellSize; }
		int GetCacheSize() const { return static_cast<int>(m_cache.size()); }

	private:
		struct CacheEntry
		{
			int32_t id;
			KelmEngine::TextureEntity* texture; // one reference held
			uint32_t usage;
		};
		/** releases the texture's device objects when nobody else draws with it */
		static void ReleaseDeviceObjects(KelmEngine::TextureEntity* texture);

		int32_t m_nGridSize = 0;
		float m_fCellSize = 0.f;
		std::vector<int16_t> m_table;
		std::list<CacheEntry> m_cache;
		std::vector<std::string> m_files;
	};
}
