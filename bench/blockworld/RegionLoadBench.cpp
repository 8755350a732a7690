// Loading a region file against reading and inflating the same file: a terrain region of
// about 3000 chunks, written once without and once with its light bytes. Prints the time
// per chunk (goal: 20 us or less) and the ratio to the plain read and inflate (goal: 3x or
// less with light).
#include "bench/RatioReporter.h"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	using namespace KelmEngine;

	/** one terrain region saved to two files, with and without light */
	struct TerrainFiles
	{
		// Members are initialised before this body runs, so the world, the templates and both
		// paths are ready. The plain file has to be saved before any light is set; the same region
		// is then lit and saved again.
		TerrainFiles()
		{
			for (BlockTemplate* t : { &stone, &dirt, &grass, &ore })
				world.RegisterBlockTemplate(t);
			world.SetUseAsyncLoadWorld(false);
			world.GetWorldInfo().ResetWorldName(dir.string());
			BlockRegion region(0, 0, &world);
			for (uint16_t z = 0; z < 512; ++z)
			{
				for (uint16_t x = 0; x < 512; ++x)
				{
					// Heights run from 30 to 40: the first remainder adds 0 to 8, the second 0 to
					// 2. Columns of blocks therefore end in the second or third layer of chunks,
					// which gives up to 3 x 32 x 32 = 3072 chunks.
					const int height = 30 + (x * 7 + z * 13) % 9 + ((x / 37 + z / 53) % 3);
					for (int y = 0; y <= height; ++y)
					{
						// With height 30, y = 30 is grass, 27 to 29 are dirt and 0 to 26 are
						// stone, where roughly one block in 97 becomes ore.
						BlockTemplate* t = y == height ? &grass : y > height - 4 ? &dirt : ((x * 31 + y * 17 + z * 7) % 97 == 0 ? &ore : &stone);
						region.SetBlockTemplateByIndex(x, static_cast<uint16_t>(y), z, t);
					}
				}
			}
			for (uint16_t z = 0; z < 512; z += 16)
				for (uint16_t x = 0; x < 512; x += 16)
					region.SetChunkColumnTimeStamp(x, z, 1);
			// The directory has to exist before the first save, since both files go into it.
			std::filesystem::create_directories(dir);
			region.SaveToFile(plain);
			// light: full sun above the ground, fading torch light below
			for (uint16_t c = 0; c < 16384; ++c)
			{
				// 16384 indices cover 32 x 32 columns of 16 chunks. Those above the terrain may
				// have no chunk, which the null test in the inner loop skips.
				BlockChunk* chunk = region.GetChunk(c, false);
				for (uint16_t i = 0; chunk && i < 4096; ++i)
				{
					LightData light;
					const bool solid = chunk->GetBlockTemplate(i) != nullptr;
					// Solid blocks get 0 for both values. Empty ones get 15 and a second value
					// that follows the layer within the chunk, i >> 8, modulo 8: i = 2560 is layer
					// 10 and gives 2.
					light.LoadBrightness(solid ? 0 : 15, static_cast<uint8_t>(solid ? 0 : (i >> 8) % 8));
					chunk->SetLightData(i, light);
				}
			}
			// Turned on only after the plain file is written, and left on for the world that later
			// loads both files.
			world.SetSaveLightMap(true);
			region.SetModified(true);
			region.SaveToFile(lit);
			chunks = static_cast<int>(region.GetChunksLoaded());
			for (uint16_t c = 0; c < 16384; ++c)
				chunks += region.GetChunk(c, false) ? 1 : 0;
		}
		~TerrainFiles() { std::filesystem::remove_all(dir); }

		// The process id keeps two runs at the same time out of each other's files. This member
		// must stay above the two paths, because their initialisers read it.
		std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kelm_region_bench_" + std::to_string(::getpid()));
		std::string plain = (dir / "terrain.raw").string();
		std::string lit = (dir / "terrain_light.raw").string();
		CBlockWorld world;
		BlockTemplate stone{ 1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION };
		BlockTemplate dirt{ 2, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION };
		BlockTemplate grass{ 3, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION };
		BlockTemplate ore{ 4, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION };
		int chunks = 0;
	};

	TerrainFiles& Files()
	{
		// Built on the first call and shared by all four benchmarks; the directory is removed when
		// the static is destroyed at exit.
		static TerrainFiles files;
		return files;
	}

	void SetPerChunk(benchmark::State& state)
	{
		// An inverted rate is time divided by count, so this shows seconds per chunk: 100 passes
		// over 3000 chunks in 6 s give 20 us.
		state.counters["per_chunk"] = benchmark::Counter(static_cast<double>(Files().chunks) * static_cast<double>(state.iterations()),
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}

	void LoadRegion(benchmark::State& state, const std::string& file)
	{
		for (auto _ : state)
		{
			// A new region for each pass keeps a load from finding chunks of the previous one. Its
			// destruction falls inside the timed loop too.
			BlockRegion region(0, 0, &Files().world);
			region.LoadFromFile(file);
			benchmark::DoNotOptimize(region.GetLoadState());
		}
		SetPerChunk(state);
	}

	void ReadAndInflate(benchmark::State& state, const std::string& file)
	{
		// Declared outside the loop so that later passes reuse its capacity and do not pay for the
		// allocation again.
		std::vector<uint8_t> raw;
		for (auto _ : state)
		{
			std::ifstream in(file, std::ios::binary);
			const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			uint32_t rawSize = 0, storedSize = 0;
			// The sizes sit at offsets 6 and 10, the zlib stream at 14. Copying with memcpy avoids
			// a misaligned 32-bit read.
			std::memcpy(&rawSize, bytes.data() + 6, 4);
			std::memcpy(&storedSize, bytes.data() + 10, 4);
			raw.resize(rawSize);
			// uncompress takes the buffer's capacity here and overwrites it with the size
			// produced, so it is set anew in each pass.
			uLongf length = rawSize;
			uncompress(raw.data(), &length, bytes.data() + 14, storedSize);
			benchmark::DoNotOptimize(raw.data());
		}
		SetPerChunk(state);
	}

	void BM_RegionLoad(benchmark::State& state) { LoadRegion(state, Files().plain); }
	void BM_ReadInflate(benchmark::State& state) { ReadAndInflate(state, Files().plain); }
	void BM_RegionLoadLight(benchmark::State& state) { LoadRegion(state, Files().lit); }
	void BM_ReadInflateLight(benchmark::State& state) { ReadAndInflate(state, Files().lit); }

	BENCHMARK(BM_RegionLoad)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_ReadInflate)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_RegionLoadLight)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_ReadInflateLight)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	// This call also builds the terrain and writes the files, which keeps that work out of the
	// benchmark timings.
	std::printf("terrain region: %d chunks\n", Files().chunks);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// without light the goal is the time per chunk (per_chunk above, 20 us or less)
	std::printf("ratio BM_RegionLoad / BM_ReadInflate = %.3f\n", reporter.ratio("BM_RegionLoad", "BM_ReadInflate"));
	reporter.printRatio("BM_RegionLoadLight", "BM_ReadInflateLight", 3.0);
	return 0;
}
