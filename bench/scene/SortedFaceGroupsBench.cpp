// Sorting a frame's translucent faces (CSortedFaceGroups::Sort) against the
// same work done on a flat array: the centres transformed, then std::sort of
// (order, distance) keys.
#include "../RatioReporter.h"

#include "math/MatrixFunctions.h"
#include "scene/effects/SortedFaceGroups.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Input for both benchmarks: n transforms share 64 face groups by index modulo 64. The fixed
	// seed gives each benchmark the same data for the same n.
	struct Fixture
	{
		explicit Fixture(int n)
		{
			std::mt19937 rng(7);
			std::uniform_real_distribution<float> pos(-500.f, 500.f);
			groups.resize(64);
			for (size_t i = 0; i < groups.size(); ++i)
			{
				// Groups 0, 8, up to 56 get order 1, so one group in eight falls in a different
				// order class and the sort has to honour both parts of the key.
				groups[i].m_order = i % 8 == 0 ? 1 : 0;
				groups[i].m_vCenterPos = Vector3(pos(rng) * 0.01f, pos(rng) * 0.01f, pos(rng) * 0.01f);
			}
			transforms.resize((size_t)n, Matrix4::IDENTITY);
			for (int i = 0; i < n; ++i)
				transforms[(size_t)i].setTrans(Vector3(pos(rng), pos(rng), pos(rng)));
		}
		std::vector<CFaceGroup> groups;
		std::vector<Matrix4> transforms;
	};

	void BM_SortedFaceGroupsSort(benchmark::State& state)
	{
		const Fixture f((int)state.range(0));
		CSortedFaceGroups faces;
		for (auto _ : state)
		{
			// Sort works on the container itself, so it is refilled in transform order with the
			// clock stopped; otherwise later iterations would be handed faces that are already
			// sorted.
			state.PauseTiming();
			faces.Clear();
			for (size_t i = 0; i < f.transforms.size(); ++i)
				faces.AddFaceGroup(CFaceGroupInstance(&f.transforms[i], const_cast<CFaceGroup*>(&f.groups[i % f.groups.size()])));
			state.ResumeTiming();
			faces.Sort(Vector3(1.f, 2.f, 3.f));
			benchmark::DoNotOptimize(&faces.GetInstance(0));
		}
	}

	struct Key
	{
		int order;
		float dist;
		uint32_t index;
	};

	void BM_FlatKeySort(benchmark::State& state)
	{
		const Fixture f((int)state.range(0));
		std::vector<Key> keys(f.transforms.size());
		const Vector3 eye(1.f, 2.f, 3.f);
		for (auto _ : state)
		{
			// Keys are rebuilt inside the timed part, which also restores the unsorted order for
			// each iteration.
			for (size_t i = 0; i < f.transforms.size(); ++i)
			{
				const CFaceGroup& g = f.groups[i % f.groups.size()];
				Vector3 c;
				KelmVec3TransformCoord(&c, &g.m_vCenterPos, &f.transforms[i]);
				const Vector3 d = c - eye;
				// The squared distance orders faces just as the distance would and saves a square
				// root.
				keys[i] = Key{g.m_order, d.x * d.x + d.y * d.y + d.z * d.z, (uint32_t)i};
			}
			// Higher order first, then farther first: (1, 10) precedes (0, 900), which precedes
			// (0, 400).
			std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.order != b.order ? a.order > b.order : a.dist > b.dist; });
			benchmark::DoNotOptimize(keys.data());
		}
	}
}

BENCHMARK(BM_SortedFaceGroupsSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatKeySort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	for (const char* n : {"10000", "100000"})
	{
		// Google Benchmark appends the argument to the name, as in BM_FlatKeySort/10000, so this
		// list has to follow the Arg values registered above.
		const std::string ours = std::string("BM_SortedFaceGroupsSort/") + n, theirs = std::string("BM_FlatKeySort/") + n;
		reporter.printRatio(ours.c_str(), theirs.c_str(), 1.3);
	}
	benchmark::Shutdown();
	return 0;
}
