#pragma once
#include <string>

namespace KelmTerrain
{
	/** Forms the names of a world's files from its directory, its name and a tile's or
	* region's coordinates. Holds two strings; checks and creates nothing on disk. Sits in
	* the file layer so that the scene's world information and the block world share it. */
	class CWorldNameFactory
	{
	public:
		CWorldNameFactory() = default;
		explicit CWorldNameFactory(const std::string& path) { ResetWorldName(path); }

		/** path: a world directory, or a file inside it (its configuration file) */
		void ResetWorldName(const std::string& path);
		void SetWorldName(const std::string& name) { m_worldName = name; }
		const std::string& GetWorldName() const { return m_worldName; }
		const std::string& GetWorldPath() const { return m_worldPath; }

		std::string GetDefaultWorldConfigName() const;
		std::string GetTerrainConfigFile(int x, int y) const;
		std::string GetTerrainElevationFile(int x, int y) const;
		std::string GetTerrainInfoDataFile(int x, int y) const;
		std::string GetTerrainMaskFile(int x, int y) const;
		std::string GetTerrainOnloadFile(int x, int y) const;
		std::string GetBlockRegionFileName(int x, int y, bool useLastSave) const;

		std::string GetWorldDirectory() const;
		std::string GetWorldCharacterDirectory() const;
		std::string GetDefaultTileConfigName() const;
		std::string GetBlockGameSaveDir(bool useLastSave) const;
		std::string GetBlockTemplateFileName(bool useLastSave) const;
		std::string GetBlockMaterialFileName(bool useLastSave) const;

	private:
		/** formats with the named or the unnamed pattern: path, [name,] x, y */
		std::string FormatTileName(const char* named, const char* unnamed, int x, int y) const;

		std::string m_worldPath;
		std::string m_worldName;
	};
}
