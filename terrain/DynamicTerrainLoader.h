#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace KelmEngine
{
	class CKelmFile;
}

namespace KelmTerrain
{
	class Terrain;

	/** How the lattice obtains its tiles and records their configuration files. */
	class TerrainLatticeLoader
	{
	public:
		/** the tile of lattice position (x, y), placed and loaded; never null */
		virtual Terrain* LoadTerrainAt(Terrain* tile, int x, int y, bool useGeoMipmap) = 0;
		virtual void UnloadTerrain(int x, int y, Terrain* tile) = 0;
		virtual float GetTileWidth() = 0;
		virtual float GetTileHeight() = 0;
		virtual bool UpdateTileConfigFile(int x, int y, const std::string& file) = 0;
		virtual bool SaveWorldConfigFile() = 0;

	protected:
		~TerrainLatticeLoader() = default;
	};

	/** The position text of a tile line: one position or a rectangle, inclusive. Numbers
	* too large for the lattice saturate and are then skipped as off the lattice. */
	struct WorldConfigRect
	{
		int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
	};

	/** Splits a tile line "(<position>) <spaces> = <spaces> <file>" at the first '(' and the
	* last ')' that is followed by spaces and '='; false when the line has no such shape. */
	bool SplitWorldConfigTileLine(std::string_view line, std::string_view& position, std::string_view& file);
	/** Reads "x,y" or "[x1-x2],[y1-y2]" (spaces around the comma; numbers may be negative). */
	bool ParseWorldConfigPosition(std::string_view text, WorldConfigRect& rect);

	/** The world configuration of a lattice terrain: tile size, mask width and the table of
	* tile configuration files by tile id. Reads the file, records tiles saved under new
	* names and writes the file back. Main thread only. */
	class CDynamicTerrainLoader final : public TerrainLatticeLoader
	{
	public:
		struct TileEntry
		{
			/** as written in the world configuration, path variables not decoded */
			std::string file;
			/** cleared once loading the tile from the file failed */
			bool valid = true;
		};
		using TileTable = std::map<int32_t, TileEntry>;

		/** the table holds at most this many tiles; a line that would pass it adds nothing */
		static constexpr size_t MAX_TILE_ENTRIES = 65536;
		static constexpr float DEFAULT_TILE_SIZE = 533.333f;

		explicit CDynamicTerrainLoader(const char* worldConfigFile);

		/** reads the world configuration; an unreadable file leaves the table empty */
		void LoadFromFile(const char* file);
		/** reads the attributes and tile lines from the file's current position */
		void ReadConfig(KelmEngine::CKelmFile& file);
		/** the text SaveWorldConfigFile writes */
		std::string WriteConfig() const;

		/** The tile of (x, y): the given tile emptied, or a new one; placed at its lattice
		* offset and loaded from the configuration the table names for it, when that entry is
		* still valid (a failed load clears the entry's flag, so the file is not read again). */
		Terrain* LoadTerrainAt(Terrain* tile, int x, int y, bool useGeoMipmap) override;
		/** the lattice deletes its own tiles */
		void UnloadTerrain(int, int, Terrain*) override {}
		float GetTileWidth() override { return m_fTileSize; }
		float GetTileHeight() override { return m_fTileSize; }
		/** records the configuration file of a tile; an empty name removes the entry */
		bool UpdateTileConfigFile(int x, int y, const std::string& file) override;
		/** writes the world configuration file; false (with an "error:" line) when the path
		* is not writable or the file cannot be created */
		bool SaveWorldConfigFile() override;
		void Cleanup() {}

		const TileTable& GetTileTable() const { return m_tiles; }
		/** the entry of a lattice position, null when there is none */
		TileEntry* GetTileEntry(int x, int y);
		const std::string& GetWorldConfigFile() const { return m_worldConfigFile; }

	private:
		void ReadTileLine(std::string_view line);

		TileTable m_tiles;
		float m_fTileSize = DEFAULT_TILE_SIZE;
		std::string m_worldConfigFile;
	};
}
