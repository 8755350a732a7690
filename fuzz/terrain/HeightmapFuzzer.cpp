// Height, information and hole maps travel with a downloaded world: any bytes load as a
// square grid no larger than the file or are refused, without reading past the file.
#include "terrain/TerrainLoader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const std::string path = "/tmp/kelm_heightmap_fuzz_" + std::to_string(::getpid()) + "_info.raw";
	FILE* f = std::fopen(path.c_str(), "wb");
	if (f == nullptr)
		return 0;
	std::fwrite(data, 1, size, f);
	std::fclose(f);

	KelmTerrain::Loader& loader = KelmTerrain::Loader::GetInstance();
	float* heights = nullptr;
	int side = 0;
	if (loader.LoadElevations(&heights, &side, path.c_str(), false) == 0)
	{
		if (side < 2 || static_cast<size_t>(side) * side * 4 > size)
			std::abort();
		volatile float last = heights[side * side - 1];
		(void)last;
		delete[] heights;
	}
	uint32_t* info = nullptr;
	if (loader.LoadTerrainInfo(&info, &side, path.c_str()) == 0)
	{
		if (side < 2 || static_cast<size_t>(side) * side * 4 > size)
			std::abort();
		delete[] info;
	}
	uint8_t* holes = nullptr;
	if (loader.LoadHoleFile(&holes, &side, path.c_str()) == 0)
	{
		if (side < 2 || static_cast<size_t>(side) * side > size)
			std::abort();
		delete[] holes;
	}
	std::remove(path.c_str());
	return 0;
}
