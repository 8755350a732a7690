// A world configuration travels with a downloaded world: any bytes read into a bounded
// table; a tile line's parts rebuild a line that splits the same way; the table
// written back reads back to the same named positions.
#include "WorldConfigScanners.h"

#include "io/KelmFile.h"
#include "terrain/DynamicTerrainLoader.h"
#include "terrain/TerrainLattice.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
	std::map<int32_t, std::string> FuzzNamedTiles(const KelmTerrain::CDynamicTerrainLoader& loader)
	{
		std::map<int32_t, std::string> named;
		for (const auto& [id, entry] : loader.GetTileTable())
		{
			if (!entry.file.empty())
				named[id] = entry.file;
		}
		return named;
	}

	void FuzzReadConfig(KelmTerrain::CDynamicTerrainLoader& loader, const std::string& text)
	{
		KelmEngine::CKelmFile file(const_cast<char*>(text.data()), static_cast<int>(text.size()), true);
		loader.ReadConfig(file);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	KelmFuzz::ForEachShortLine(text, 4096, KelmFuzz::CheckWorldConfigLine);

	KelmTerrain::CDynamicTerrainLoader first(nullptr);
	FuzzReadConfig(first, text);
	if (first.GetTileTable().size() > KelmTerrain::CDynamicTerrainLoader::MAX_TILE_ENTRIES)
		std::abort();
	KelmTerrain::CDynamicTerrainLoader second(nullptr);
	FuzzReadConfig(second, first.WriteConfig());
	if (FuzzNamedTiles(first) != FuzzNamedTiles(second))
		std::abort();
	return 0;
}
