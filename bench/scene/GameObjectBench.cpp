// The sentience update over 2,000 sentient game objects on 64 x 64 leaf tiles,
// against an all-pairs pass that makes the same sensing tests for every pair.
#include "bench/RatioReporter.h"
#include "core/RefCounted.h"
#include "scene/graph/EnvironmentSim.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TerrainTile.h"
#include "scene/object/GameObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Compares two ways of finding which objects sense each other,
	// CEnvironmentSim::UpdateGameObjects and a plain double loop. Each benchmark builds its own
	// SentientFixture outside the timed loop, and the fixed random seed gives both the same kind
	// of scene. The fixture installs its scene as the global IScene instance, so two fixtures must
	// not be alive at once.
	constexpr int kObjects = 2000;

	/** A scene of 64 x 64 leaves of width 40 holding kObjects always-sentient visitors in four groups. */
	struct SentientFixture
	{
		SentientFixture()
		{
			scene = new CSceneObject();
			IScene::SetInstance(scene.get());
			scene->EnableScene(true);
			CTerrainTileRoot* root = scene->GetTileRoot();
			root->ResetTerrain(1280.f, 5);
			for (int ix = 0; ix < 64; ++ix)
				for (int iz = 0; iz < 64; ++iz)
					root->CreateTileByPoint(20.f + 40.f * ix, 20.f + 40.f * iz);
			std::mt19937 rng(7);
			for (int i = 0; i < kObjects; ++i)
			{
				ref_ptr<CGameObject> p(new CGameObject());
				p->SetIdentifier("o" + std::to_string(i));
				p->SetAttribute(OBJ_VISITOR);
				// Keeps x and z between 1 and just under 2559, inside the area the tiles cover.
				p->SetPosition(DVector3(1.0 + (rng() % 2558000) * 0.001, 0.0, 1.0 + (rng() % 2558000) * 0.001));
				p->SetGroupID((int)(rng() % 4));
				p->SetSentientField(0xF, false);
				p->SetSentientRadius(20.f);
				p->SetPerceptiveRadius(7.f);
				p->SetAlwaysSentient(true);
				// Comes after SetPosition, so the tile is chosen from the final position.
				p->UpdateTileContainer();
				p->ForceSentient(true);
				objects.push_back(p);
			}
			scene->GetScripts().clear();
			sim = std::make_unique<CEnvironmentSim>(scene.get());
		}
		// Takes things down in dependency order: the objects leave the sentient state while the
		// scene still exists, then the sim goes, which was built on the bare scene pointer, and
		// only then is the scene cleaned up.
		~SentientFixture()
		{
			for (auto& p : objects)
				p->MakeSentient(false);
			objects.clear();
			sim.reset();
			scene->Cleanup();
			IScene::SetInstance(nullptr);
			CObjectAutoReleasePool::GetInstance()->clear();
		}

		ref_ptr<CSceneObject> scene;
		std::unique_ptr<CEnvironmentSim> sim;
		std::vector<ref_ptr<CGameObject>> objects;
	};

	void BM_UpdateGameObjects(benchmark::State& state)
	{
		SentientFixture f;
		for (auto _ : state)
		{
			f.sim->UpdateGameObjects();
			benchmark::DoNotOptimize(f.objects[0]->GetSentientObjCount());
		}
	}

	/** Every object tested against every other with the sensing rule of the update. */
	void BM_AllPairsSentience(benchmark::State& state)
	{
		SentientFixture f;
		for (auto _ : state)
		{
			for (auto& g : f.objects)
			{
				g->SetSentientObjCount(0);
				// Emptied in each round, or the lists would keep growing from one round to the
				// next.
				g->GetPerceivedObjects().clear();
				const DVector3 v = g->GetPosition();
				const float x = (float)v.x, z = (float)v.z;
				for (auto& o : f.objects)
				{
					// Leaves 2000 * 1999 = 3,998,000 ordered pairs. Each pair is tested in both
					// directions, as groups and radii belong to the sensing object.
					if (o.get() == g.get())
						continue;
					const DVector3 w = o->GetPosition();
					const float dx = (float)w.x - x, dz = (float)w.z - z;
					const float d2 = dx * dx + dz * dz;
					// Compares squared distances on the ground plane and ignores height. With
					// radius 20 the limit is 400, inclusive: an offset of (12, 16) gives exactly
					// 400 and still counts. It is not perceived, as that limit is 7 * 7 = 49,
					// while (6, 3) gives 45 and passes both.
					if (!g->IsSentientWith(o.get()) || d2 > g->GetSentientRadius() * g->GetSentientRadius())
						continue;
					g->SetSentientObjCount(g->GetSentientObjCount() + 1);
					if (d2 <= g->GetPerceptiveRadius() * g->GetPerceptiveRadius())
						g->GetPerceivedObjects().push_back(o->GetIdentifier());
				}
				g->SetSimTag(0);
			}
			benchmark::DoNotOptimize(f.objects[0]->GetSentientObjCount());
		}
	}
}

BENCHMARK(BM_UpdateGameObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllPairsSentience)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// The goal: the tile neighbourhood is at least ten times faster.
	reporter.printRatio("BM_UpdateGameObjects", "BM_AllPairsSentience", 0.1);
	benchmark::Shutdown();
	return 0;
}
