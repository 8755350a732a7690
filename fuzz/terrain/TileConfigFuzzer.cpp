// A tile configuration travels with a downloaded world: any text loads or is refused
// without crashing; the region line scanner's parts stand in the line as found; and
// what a load leaves writes a configuration that loads back to the same text.
// Separators and zero bytes in the input become '_': every name it gives stays in the
// fuzzer's folder and is a name a file can have.
#include "WorldConfigScanners.h"
#include "app/TerrainSettings.h"
#include "terrain/TerrainRegions.h"
#include "terrain/tile/Terrain.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
	const std::filesystem::path& TileFuzzFolder()
	{
		static const std::filesystem::path folder = [] {
			const std::filesystem::path p = std::filesystem::temp_directory_path() / ("kelm_tile_config_fuzz_" + std::to_string(::getpid()));
			std::filesystem::create_directories(p);
			return p;
		}();
		// the fuzzer ends through exit(): take the folder with it (registered once the path
		// exists, so that the clean-up runs before the path is destroyed)
		static const bool s_cleanUpAtExit = std::atexit([] {
			std::error_code ec;
			std::filesystem::remove_all(TileFuzzFolder(), ec);
		}) == 0;
		(void)s_cleanUpAtExit;
		return folder;
	}

	std::string TileFuzzLoad(const std::string& text, const char* name)
	{
		const std::string path = (TileFuzzFolder() / name).string();
		std::ofstream(path, std::ios::binary) << text;
		KelmTerrain::Terrain tile;
		try
		{
			if (!tile.LoadFromConfigFile(path.c_str(), 0.f, nullptr))
				return std::string();
		}
		catch (const KelmTerrain::TerrainException&)
		{
			return std::string();
		}
		return tile.WriteConfig();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	for (char& c : text)
	{
		// no file name holds a separator (names stay in the fuzzer's folder) or a zero byte
		// (a path ends there, so the name written back is shorter than the one read)
		if (c == '/' || c == '\\' || c == '\0')
			c = '_';
	}
	KelmFuzz::ForEachShortLine(text, 4096, KelmFuzz::CheckRegionLine);

	const std::string first = TileFuzzLoad(text, "a.config.txt");
	if (first.empty())
		return 0;
	if (TileFuzzLoad(first, "b.config.txt") != first)
		std::abort();
	return 0;
}
