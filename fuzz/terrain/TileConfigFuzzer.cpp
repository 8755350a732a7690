// A tile configuration travels with a downloaded world: any text loads or is refused
// without crashing; the region line scanner's parts stand in the line as found; and
// what a load leaves writes a configuration that loads back to the same text.
// Separators and zero bytes in the input become '_': every name it gives stays in the
// fuzzer's folder and is a name a file can have. The folder holds two height maps,
// "%WORLD%h9.raw" and "%WORLD%h17.raw" by name: with one, the loaded tile answers height,
// normal, hole and ray queries over and beyond its ground with numbers, whatever its size.
#include "WorldConfigScanners.h"
#include "app/TerrainSettings.h"
#include "io/PathReplaceables.h"
#include "terrain/TerrainRegions.h"
#include "terrain/tile/Terrain.h"
#include "util/Logger.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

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

	/** The height maps the inputs may name, and "%WORLD%" as the fuzzer's folder. The log
	* goes nowhere, its copy on standard output too: the loads log every refusal, and a fuzz
	* run prints only what libFuzzer reports (on standard error). */
	void PrepareTileFuzzWorld()
	{
		static const bool s_ready = [] {
			KelmEngine::CLogger::GetSingleton().SetLogFile("/dev/null");
			std::fflush(stdout);
			if (std::freopen("/dev/null", "w", stdout) == nullptr)
				std::abort();
			for (int side : { 9, 17 })
			{
				std::vector<float> heights(static_cast<size_t>(side) * side);
				for (size_t i = 0; i < heights.size(); ++i)
					heights[i] = static_cast<float>(i % 7) - 2.5f;
				const std::string name = "h" + std::to_string(side) + ".raw";
				std::ofstream(TileFuzzFolder() / name, std::ios::binary)
					.write(reinterpret_cast<const char*>(heights.data()), static_cast<std::streamsize>(heights.size() * sizeof(float)));
			}
			KelmEngine::CPathReplaceables::GetSingleton().AddVariable(KelmEngine::CPathVariable("WORLD", TileFuzzFolder().string() + "/", true, true));
			return true;
		}();
		(void)s_ready;
	}

	/** Queries a loaded tile as characters and cameras do, at its corners, inside, on its edges
	* and far beyond, with numbers that are no numbers too: every answer is a number or the
	* no-ground height, and none reads outside the grid (the sanitizers watch that). */
	void QueryTile(const KelmTerrain::Terrain& tile)
	{
		const float size = tile.GetWidth();
		const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
		const float coordinates[] = { 0.f, 1e-30f, 0.5f, 0.5f * size, size * 0.999f, size, size * 1.001f, -1.f, 1e30f, -1e30f, nan, inf, -inf };
		for (float x : coordinates)
		{
			for (float y : coordinates)
			{
				const float h = tile.GetElevation(x, y);
				if (!tile.IsEmpty() && std::isnan(h) && !std::isnan(x) && !std::isnan(y) && std::isfinite(size))
					std::abort();
				float nx = 0.f, ny = 0.f, nz = 0.f;
				tile.GetNormal(x, y, nx, ny, nz);
				(void)tile.IsHole(x, y);
				float hx = 0.f, hy = 0.f, hz = 0.f;
				(void)tile.IntersectRay(x, y, 100.f, 0.3f, 0.2f, -1.f, hx, hy, hz, 1000.f);
			}
		}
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
		QueryTile(tile);
		return tile.WriteConfig();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	PrepareTileFuzzWorld();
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
