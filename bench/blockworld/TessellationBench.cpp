// Tessellation of one 16^3 chunk (terrain, 30 % random, 3-D checkerboard) by the block
// tessellator, with face culling, smooth light and ambient occlusion, against a naive
// per-face mesher over a flat 18^3 copy (six neighbour tests per solid block, one quad per
// exposed face, no light or AO); and the wait of a writer's BeginWrite while the chunk
// builder rebuilds continuously.
#include "bench/RatioReporter.h"
#include "blockworld/blocks/BlockLightGridClient.h"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/core/RenderableChunk.h"
#include "blockworld/render/BlockRenderTask.h"
#include "blockworld/render/BlockTessellator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace KelmEngine;

namespace
{
	const int C = 1024; // chunk-aligned
	const int Y = 96;
	const uint32_t kSolid = BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID | BlockTemplate::ATT_CUBE_MODEL;

	enum Scene
	{
		Terrain = 0,
		Random30 = 1,
		Checkerboard = 2,
	};

	/** an entered world, lit, with one chunk of the scene at (C, Y, C) */
	struct BenchWorld
	{
		explicit BenchWorld(int scene)
		{
			world.SetUseAsyncLoadWorld(false);
			world.GetWorldInfo().ResetWorldName("kelm_bench_no_world");
			world.SetLightGrid(std::make_unique<CBlockLightGridClient>(world.GetLightGrid().GetLightGridSize(), &world));
			world.RegisterTemplate(1, kSolid, 0);
			world.RegisterTemplate(2, kSolid, 31);
			world.RegisterTemplate(3, BlockTemplate::ATT_LIGHT, 0);
			world.EnterWorld("", C * BlockConfig::g_blockSize, 200.f, C * BlockConfig::g_blockSize);
			for (int cx = C / 16 - 2; cx <= C / 16 + 2; ++cx)
				for (int cz = C / 16 - 2; cz <= C / 16 + 2; ++cz)
				{
					world.CreateGetRegion(static_cast<uint16_t>(cx >> 5), static_cast<uint16_t>(cz >> 5));
					world.SetChunkColumnTimeStamp(static_cast<uint16_t>(cx * 16), static_cast<uint16_t>(cz * 16), 1);
				}
			std::mt19937 random(7);
			Scoped_WriteLock lock(world.GetReadWriteLock());
			for (int i = 0; i < 4096; ++i)
			{
				const int x = i & 15, z = (i >> 4) & 15, y = i >> 8;
				uint16_t id = 0;
				if (scene == Terrain)
					id = y < 7 ? 1 : (y == 7 ? 2 : ((x * 7 + z * 3) % 41 == 0 && y == 8 ? 3 : 0));
				else if (scene == Random30)
					id = random() % 100 < 30 ? 1 : 0;
				else
					id = (x + y + z) % 2 == 0 ? 1 : 0;
				if (id)
					world.SetBlockTemplateIdByIdx(static_cast<uint16_t>(C + x), static_cast<uint16_t>(Y + y), static_cast<uint16_t>(C + z), id);
			}
		}
		~BenchWorld() { world.LeaveWorld(); }

		void Light()
		{
			auto* grid = static_cast<CBlockLightGridClient*>(&world.GetLightGrid());
			Scoped_ReadLock read(world.GetReadWriteLock());
			while (grid->RunLightPass(read) > 0)
			{
			}
		}

		BlockChunk* Chunk() { return world.GetChunk(C, Y, C, false); }

		CBlockWorld world;
	};

	void BM_Tessellate(benchmark::State& state)
	{
		BenchWorld w(static_cast<int>(state.range(0)));
		w.Light();
		BlockChunk* chunk = w.Chunk();
		BlockGeneralTessellator tessellator(&w.world);
		std::vector<BlockVertexCompressed> out(4096 * 24);
		for (auto _ : state)
		{
			size_t used = 0;
			// as the chunk build does: the chunk and its border are copied once
			tessellator.BeginChunk(chunk);
			for (int i = 0; i < 4096; ++i)
			{
				// as the chunk build does: blocks its neighbours hide are not tessellated
				if (!tessellator.IsVisibleBlock(chunk, static_cast<uint16_t>(i), nullptr))
					continue;
				// as the chunk build does: cubes are written straight into the buffer
				BlockVertexCompressed* v = nullptr;
				const int faces = tessellator.TessellateBlockInto(chunk, static_cast<uint16_t>(i), 1, &out[used], static_cast<int>((out.size() - used) / 4), &v, -1);
				if (faces > 0)
				{
					if (v != &out[used])
						std::memcpy(&out[used], v, sizeof(BlockVertexCompressed) * 4 * static_cast<size_t>(faces));
					used += 4 * static_cast<size_t>(faces);
				}
			}
			benchmark::DoNotOptimize(used);
		}
	}

	/** the naive mesher: a flat 18^3 copy of the chunk and its border, one quad per exposed face */
	void BM_NaiveMesher(benchmark::State& state)
	{
		BenchWorld w(static_cast<int>(state.range(0)));
		BlockTemplate* stone = w.world.GetBlockTemplate(static_cast<uint16_t>(1));
		const BlockModel& cube = stone->GetBlockModel(0);
		std::vector<BlockVertexCompressed> out(4096 * 24);
		std::vector<uint8_t> solid(18 * 18 * 18);
		for (auto _ : state)
		{
			for (int y = 0; y < 18; ++y)
				for (int z = 0; z < 18; ++z)
					for (int x = 0; x < 18; ++x)
					{
						Block* b = w.world.GetBlock(static_cast<uint16_t>(C + x - 1), static_cast<uint16_t>(Y + y - 1), static_cast<uint16_t>(C + z - 1));
						solid[static_cast<size_t>((y * 18 + z) * 18 + x)] = b && b->m_pTemplate && b->m_pTemplate->GetLightOpacity() > 14;
					}
			size_t used = 0;
			const int offsets[6][3] = { { 0, 1, 0 }, { 0, 0, -1 }, { 0, -1, 0 }, { -1, 0, 0 }, { 1, 0, 0 }, { 0, 0, 1 } };
			for (int y = 1; y <= 16; ++y)
				for (int z = 1; z <= 16; ++z)
					for (int x = 1; x <= 16; ++x)
					{
						if (!solid[static_cast<size_t>((y * 18 + z) * 18 + x)])
							continue;
						for (int f = 0; f < 6; ++f)
						{
							const int nx = x + offsets[f][0], ny = y + offsets[f][1], nz = z + offsets[f][2];
							if (solid[static_cast<size_t>((ny * 18 + nz) * 18 + nx)])
								continue;
							for (int k = 0; k < 4; ++k)
							{
								BlockVertexCompressed v = cube.m_Vertices[static_cast<size_t>(4 * f + k)];
								v.position[0] += static_cast<float>(x - 1);
								v.position[1] += static_cast<float>(y - 1);
								v.position[2] += static_cast<float>(z - 1);
								out[used++] = v;
							}
						}
					}
			benchmark::DoNotOptimize(used);
		}
	}

	/** p99 of a writer's BeginWrite wait while a reader rebuilds the chunk into memory over
	* and over, stepping aside for waiting writers */
	void BM_WriteWaitWhileBuilding(benchmark::State& state)
	{
		BenchWorld w(Terrain);
		w.Light();
		RenderableChunk slot;
		slot.ReuseChunk(w.world.GetRegion(static_cast<uint16_t>(C >> 9), static_cast<uint16_t>(C >> 9)), static_cast<int16_t>(((C >> 4) & 31) | (((C >> 4) & 31) << 5) | ((Y >> 4) << 10)));
		std::atomic<bool> stop{ false };
		std::thread builder([&] {
			Scoped_ReadLock read(w.world.GetReadWriteLock());
			while (!stop.load())
			{
				slot.SetChunkBuildState(RenderableChunk::ChunkBuild_Rebuilding);
				slot.RebuildRenderBufferToMemory(&read);
				slot.ClearBuilderBuffer();
				slot.SetChunkBuildState(RenderableChunk::ChunkBuild_Ready);
			}
		});
		std::vector<double> waits;
		for (auto _ : state)
		{
			const auto t0 = std::chrono::steady_clock::now();
			w.world.GetReadWriteLock().BeginWrite();
			const auto t1 = std::chrono::steady_clock::now();
			w.world.GetReadWriteLock().EndWrite();
			waits.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		stop.store(true);
		builder.join();
		std::sort(waits.begin(), waits.end());
		if (!waits.empty())
			state.counters["p99_wait_ms"] = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
		BlockRenderTask::ReleaseTaskPool();
	}

	BENCHMARK(BM_Tessellate)->Arg(Terrain)->Arg(Random30)->Arg(Checkerboard)->Unit(benchmark::kMicrosecond);
	BENCHMARK(BM_NaiveMesher)->Arg(Terrain)->Arg(Random30)->Arg(Checkerboard)->Unit(benchmark::kMicrosecond);
	BENCHMARK(BM_WriteWaitWhileBuilding)->Iterations(2000)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	// at most the naive mesher's time on every scene, and half of it on terrain
	for (const auto& [arg, goal] : { std::pair{ "/0", 0.5 }, std::pair{ "/1", 1.0 }, std::pair{ "/2", 1.0 } })
		reporter.printRatio((std::string("BM_Tessellate") + arg).c_str(), (std::string("BM_NaiveMesher") + arg).c_str(), goal);
	return 0;
}
