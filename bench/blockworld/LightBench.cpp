// Relighting after a block change against recomputing the whole box the change can reach:
// a torch placed and removed at random spots of a lit cave, the light grid's incremental
// relight against a breadth-first fill of the 31 x 31 x 31 box around the spot from scratch,
// both through the same block and light accessors. Goal: the relight at least 5 times as
// fast (ratio relight / box fill 0.2 or less). Also the first lighting of a chunk column.
#include "bench/RatioReporter.h"
#include "blockworld/blocks/BlockLightGridClient.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
	using namespace KelmEngine;

	/** a stone block with a winding cave, lit by a few torches, light drained */
	struct LitCave
	{
		LitCave()
		{
			world.SetUseAsyncLoadWorld(false);
			world.GetWorldInfo().ResetWorldName("kelm_bench_no_world");
			world.SetLightGrid(std::make_unique<CBlockLightGridClient>(world.GetLightGrid().GetLightGridSize(), &world));
			grid = static_cast<CBlockLightGridClient*>(&world.GetLightGrid());
			world.RegisterBlockTemplate(&stone);
			world.RegisterBlockTemplate(&torch);
			world.EnterWorld("", 128 * BlockConfig::g_blockSize, 40.f, 128 * BlockConfig::g_blockSize);
			for (uint16_t cx = 0; cx < 17; ++cx)
				for (uint16_t cz = 0; cz < 17; ++cz)
					world.SetChunkColumnTimeStamp(static_cast<uint16_t>(cx * 16), static_cast<uint16_t>(cz * 16), 1);
			Scoped_WriteLock lock(world.GetReadWriteLock());
			for (int x = 80; x < 176; ++x)
				for (int z = 80; z < 176; ++z)
					for (int y = 10; y < 60; ++y)
					{
						// tunnels along x and z that meet, a few blocks high
						const bool tunnel = (y >= 30 && y < 35 && ((z + x / 8) % 24 < 4 || (x + z / 8) % 24 < 4));
						if (!tunnel)
							world.SetBlockTemplateIdByIdx(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), 1);
						else
							spots.push_back(Uint16x3(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)));
					}
			for (size_t i = 0; i < spots.size(); i += spots.size() / 12)
				world.SetBlockTemplateIdByIdx(spots[i].x, spots[i].y, spots[i].z, 2);
		}
		void Drain()
		{
			Scoped_ReadLock readLock(world.GetReadWriteLock());
			while (grid->RunLightPass(readLock) > 0)
			{
			}
		}
		void Set(const Uint16x3& p, uint16_t id)
		{
			Scoped_WriteLock lock(world.GetReadWriteLock());
			world.SetBlockTemplateIdByIdx(p.x, p.y, p.z, id);
		}

		CBlockWorld world;
		CBlockLightGridClient* grid = nullptr;
		BlockTemplate stone{ 1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION };
		BlockTemplate torch{ 2, BlockTemplate::ATT_LIGHT };
		std::vector<Uint16x3> spots;
	};

	LitCave& Cave()
	{
		static LitCave* cave = [] {
			auto* c = new LitCave();
			c->Drain();
			return c;
		}();
		return *cave;
	}

	/** torch light of the 31^3 box around p from scratch: emitters and the stored light
	* around the box seed a breadth-first fill */
	void FillBoxFromScratch(LitCave& cave, const Uint16x3& p, std::vector<int8_t>& values, std::vector<uint32_t>& queue)
	{
		const int r = 15, n = 2 * r + 1;
		values.assign(static_cast<size_t>(n) * n * n, 0);
		queue.clear();
		auto index = [&](int x, int y, int z) { return static_cast<uint32_t>(((y + r) * n + (z + r)) * n + (x + r)); };
		auto opacityAt = [&](int x, int y, int z) {
			BlockTemplate* t = cave.world.GetBlockTemplate(static_cast<uint16_t>(p.x + x), static_cast<uint16_t>(p.y + y), static_cast<uint16_t>(p.z + z));
			int o = t ? std::max(1, t->GetLightOpacity()) : 1;
			return t && o >= 15 && t->GetTorchLight() ? 1 : o;
		};
		for (int y = -r; y <= r; ++y)
			for (int z = -r; z <= r; ++z)
				for (int x = -r; x <= r; ++x)
				{
					BlockTemplate* t = cave.world.GetBlockTemplate(static_cast<uint16_t>(p.x + x), static_cast<uint16_t>(p.y + y), static_cast<uint16_t>(p.z + z));
					int v = t ? t->GetTorchLight() : 0;
					// the box's rim takes what flows in from outside
					if (std::max({ std::abs(x), std::abs(y), std::abs(z) }) == r)
						v = std::max(v, cave.grid->GetSavedLightValue(p.x + x, p.y + y, p.z + z, false));
					if (v > 0)
					{
						values[index(x, y, z)] = static_cast<int8_t>(v);
						queue.push_back(index(x, y, z));
					}
				}
		for (size_t head = 0; head < queue.size(); ++head)
		{
			const uint32_t at = queue[head];
			const int x = static_cast<int>(at % n) - r, z = static_cast<int>(at / n % n) - r, y = static_cast<int>(at / n / n) - r;
			const int offsets[6][3] = { { 0, -1, 0 }, { 0, 1, 0 }, { 0, 0, -1 }, { 0, 0, 1 }, { -1, 0, 0 }, { 1, 0, 0 } };
			for (const auto& o : offsets)
			{
				const int nx = x + o[0], ny = y + o[1], nz = z + o[2];
				if (std::max({ std::abs(nx), std::abs(ny), std::abs(nz) }) > r)
					continue;
				const int opacity = opacityAt(nx, ny, nz);
				const int v = values[at] - (opacity > 14 ? 15 : opacity);
				if (v > values[index(nx, ny, nz)])
				{
					values[index(nx, ny, nz)] = static_cast<int8_t>(v);
					queue.push_back(index(nx, ny, nz));
				}
			}
		}
		for (int y = -r; y <= r; ++y)
			for (int z = -r; z <= r; ++z)
				for (int x = -r; x <= r; ++x)
					cave.grid->SetLightValue(static_cast<uint16_t>(p.x + x), static_cast<uint16_t>(p.y + y), static_cast<uint16_t>(p.z + z), values[index(x, y, z)], false);
	}

	void BM_Relight(benchmark::State& state)
	{
		LitCave& cave = Cave();
		std::mt19937 random(7);
		for (auto _ : state)
		{
			const Uint16x3 spot = cave.spots[random() % cave.spots.size()];
			if (cave.world.GetBlockTemplateIdByIdx(spot.x, spot.y, spot.z) != 0)
				continue;
			cave.Set(spot, 2);
			cave.Drain();
			cave.Set(spot, 0);
			cave.Drain();
		}
		state.counters["updates"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
	}

	void BM_BoxFillFromScratch(benchmark::State& state)
	{
		LitCave& cave = Cave();
		std::mt19937 random(7);
		std::vector<int8_t> values;
		std::vector<uint32_t> queue;
		for (auto _ : state)
		{
			const Uint16x3 spot = cave.spots[random() % cave.spots.size()];
			if (cave.world.GetBlockTemplateIdByIdx(spot.x, spot.y, spot.z) != 0)
				continue;
			cave.Set(spot, 2);
			FillBoxFromScratch(cave, spot, values, queue);
			cave.Set(spot, 0);
			FillBoxFromScratch(cave, spot, values, queue);
		}
		// the requests the block changes entered are not this fill's work
		cave.Drain();
		state.counters["updates"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
	}

	void BM_FirstColumnLighting(benchmark::State& state)
	{
		LitCave& cave = Cave();
		for (auto _ : state)
		{
			cave.grid->SetColumnUnloaded(8, 8);
			cave.grid->AddDirtyColumn(8, 8);
			cave.Drain();
		}
	}

	// both walk the same spots: the cost of a relight depends much on where the torch stands
	const int kSpotCount = 1000;
	BENCHMARK(BM_Relight)->Unit(benchmark::kMicrosecond)->Iterations(kSpotCount);
	BENCHMARK(BM_BoxFillFromScratch)->Unit(benchmark::kMicrosecond)->Iterations(kSpotCount);
	BENCHMARK(BM_FirstColumnLighting)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// the relight must take a fifth of the box fill's time or less
	const std::string suffix = "/iterations:" + std::to_string(kSpotCount);
	reporter.printRatio(("BM_Relight" + suffix).c_str(), ("BM_BoxFillFromScratch" + suffix).c_str(), 0.2);
	return 0;
}
