/*
 * Derives the file and folder names of a world from one path. ResetWorldName splits that path into
 * a world folder and an optional world name, and the getters put these into fixed patterns. With a
 * world name, the tile files and the world config carry it as a prefix; without one, the plain
 * names are used. Nothing here checks that a file exists.
 */
#include "io/WorldNameFactory.h"

#include <cstdio>

namespace KelmTerrain
{
	namespace
	{
		/** formats into a string as long as the name needs: a cut name would name another file */
		template <typename... Args>
		std::string FormatWorldFileName(const char* pattern, Args... args)
		{
			// The first call only measures. The second also writes a closing NUL, hence the extra
			// character, which is removed again so that it does not count as part of the name.
			const int length = std::snprintf(nullptr, 0, pattern, args...);
			if (length <= 0)
				return std::string();
			std::string name(static_cast<size_t>(length) + 1, '\0');
			std::snprintf(name.data(), name.size(), pattern, args...);
			name.pop_back();
			return name;
		}

		std::string::size_type WorldNameLastSeparator(const std::string& path)
		{
			return path.find_last_of("/\\");
		}

		std::string WorldNameFileOfPath(const std::string& path)
		{
			const std::string::size_type sep = WorldNameLastSeparator(path);
			return sep == std::string::npos ? path : path.substr(sep + 1);
		}

		bool WorldNameHasExtension(const std::string& path)
		{
			// Only the part after the last separator counts: "worlds/v1.2/" has no extension, but
			// "worlds/v1.2" has one and is taken as a file.
			return WorldNameFileOfPath(path).find('.') != std::string::npos;
		}
	}

	void CWorldNameFactory::ResetWorldName(const std::string& path)
	{
		m_worldPath.clear();
		if (!WorldNameHasExtension(path))
		{
			// A path without an extension is the world folder itself. One closing '/' is dropped
			// because the patterns add their own.
			m_worldPath = !path.empty() && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
			m_worldName.clear();
			return;
		}
		const std::string::size_type sep = WorldNameLastSeparator(path);
		std::string parent = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
		// A parent that is just "/" is kept, as removing its only character would lose the root.
		if (parent.size() >= 2)
			parent.pop_back();
		m_worldPath = parent;
		// The world name comes from the folder, not from the file, so m_worldPath must be set
		// first. "worlds/isle/isle.worldconfig.txt" gives the folder "worlds/isle" and the name
		// "isle"; "worlds/isle/worldconfig.txt" gives the same folder and no name.
		m_worldName = WorldNameFileOfPath(path) == "worldconfig.txt" ? std::string() : WorldNameFileOfPath(m_worldPath);
	}

	std::string CWorldNameFactory::FormatTileName(const char* named, const char* unnamed, int x, int y) const
	{
		// The two patterns take different arguments: named needs folder, name, x, y in that order,
		// unnamed the same without the name. For "isle", elevation tile 31, 32 is
		// "worlds/isle/elev/isle_31_32.raw", otherwise "worlds/isle/elev/31_32.raw".
		if (!m_worldName.empty())
			return FormatWorldFileName(named, m_worldPath.c_str(), m_worldName.c_str(), x, y);
		return FormatWorldFileName(unnamed, m_worldPath.c_str(), x, y);
	}

	std::string CWorldNameFactory::GetDefaultWorldConfigName() const
	{
		if (!m_worldName.empty())
			return FormatWorldFileName("%s/%s.worldconfig.txt", m_worldPath.c_str(), m_worldName.c_str());
		return FormatWorldFileName("%s/worldconfig.txt", m_worldPath.c_str());
	}

	std::string CWorldNameFactory::GetTerrainConfigFile(int x, int y) const
	{
		return FormatTileName("%s/config/%s_%d_%d.config.txt", "%s/config/%d_%d.config.txt", x, y);
	}

	std::string CWorldNameFactory::GetTerrainElevationFile(int x, int y) const
	{
		return FormatTileName("%s/elev/%s_%d_%d.raw", "%s/elev/%d_%d.raw", x, y);
	}

	std::string CWorldNameFactory::GetTerrainInfoDataFile(int x, int y) const
	{
		return FormatTileName("%s/elev/%s_%d_%d_info.raw", "%s/elev/%d_%d_info.raw", x, y);
	}

	std::string CWorldNameFactory::GetTerrainMaskFile(int x, int y) const
	{
		return FormatTileName("%s/config/%s_%d_%d.mask", "%s/config/%d_%d.mask", x, y);
	}

	std::string CWorldNameFactory::GetTerrainOnloadFile(int x, int y) const
	{
		return FormatTileName("%s/script/%s_%d_%d.onload.lua", "%s/script/%d_%d.onload.lua", x, y);
	}

	std::string CWorldNameFactory::GetBlockRegionFileName(int x, int y, bool useLastSave) const
	{
		// The flag changes only the folder; a region has the same file name in both, so the two
		// saves can be matched by name.
		if (useLastSave)
			return FormatTileName("%s/blockWorld.lastsave/%s_%d_%d.raw", "%s/blockWorld.lastsave/%d_%d.raw", x, y);
		return FormatTileName("%s/blockWorld/%s_%d_%d.raw", "%s/blockWorld/%d_%d.raw", x, y);
	}

	std::string CWorldNameFactory::GetWorldDirectory() const
	{
		return FormatWorldFileName("%s/", m_worldPath.c_str());
	}

	std::string CWorldNameFactory::GetWorldCharacterDirectory() const
	{
		return FormatWorldFileName("%s/character/", m_worldPath.c_str());
	}

	std::string CWorldNameFactory::GetDefaultTileConfigName() const
	{
		return FormatWorldFileName("%s/flat.txt", m_worldPath.c_str());
	}

	std::string CWorldNameFactory::GetBlockGameSaveDir(bool useLastSave) const
	{
		// Both patterns take the folder alone, so the choice can be made inside the call. The
		// world name plays no part in it.
		return FormatWorldFileName(useLastSave ? "%s/blockWorld.lastsave/" : "%s/blockWorld/", m_worldPath.c_str());
	}

	std::string CWorldNameFactory::GetBlockTemplateFileName(bool useLastSave) const
	{
		return FormatWorldFileName(useLastSave ? "%s/blockWorld.lastsave/blockTemplate.xml" : "%s/blockWorld/blockTemplate.xml", m_worldPath.c_str());
	}

	std::string CWorldNameFactory::GetBlockMaterialFileName(bool useLastSave) const
	{
		return FormatWorldFileName(useLastSave ? "%s/blockWorld.lastsave/blockMaterial.xml" : "%s/blockWorld/blockMaterial.xml", m_worldPath.c_str());
	}
}
