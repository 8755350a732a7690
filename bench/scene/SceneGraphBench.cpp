// The scene graph's per-frame costs against plain baselines: sorting a render
// list against std::sort of the same (technique, asset, distance) keys;
// preparing a view full of objects (walk, cull, queue and sort) against the
// same sort; and the tile tree's walk of a 2560-unit world against testing
// every object against the frustum.

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include "app/Globals.h"
#include "core/RefCounted.h"
#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"
#include "math/ShapeAABB.h"
#include "math/ShapeFrustum.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/RenderListOrder.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TerrainTile.h"
#include "scene/object/TileObject.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Measures sorting, render preparation and tile culling, each against a simple baseline over
	// equivalent data. SortFixture makes matching render entries and plain keys for the two sorts,
	// while SceneFixture builds a complete scene, either with objects in a wedge before the camera
	// or scattered over the whole world. Fixed random seeds make the data repeatable between runs.
	// The benchmarks pass counts out as counters, and main turns the collected times into ratios.
	// Only the addresses of these 16 bytes matter: they stand in as distinct assets.
	char g_benchAssets[16];

	class BenchObject : public CTileObject
	{
	public:
		// Returns whatever pointer the fixture assigned, so objects can differ by asset without
		// loading any. The pointer is not owned.
		void* GetPrimaryAsset() override { return m_pAsset; }
		void* m_pAsset = nullptr;
	};

	struct SortKey
	{
		int technique;
		// Held as an integer because that gives a well-defined order between addresses.
		uintptr_t asset;
		float distance;
	};

	// Orders by technique, then asset, then distance, nearest first; distance matters only when
	// the other two are equal. Technique 1 at distance 900 comes before technique 2 at distance 5.
	// Equal keys return false both ways, as std::sort requires.
	bool KeyNearFirst(const SortKey& a, const SortKey& b)
	{
		if (a.technique != b.technique)
			return a.technique < b.technique;
		if (a.asset != b.asset)
			return a.asset < b.asset;
		return a.distance < b.distance;
	}

	/** n objects with one of 8 techniques and 16 assets, at random distances. */
	struct SortFixture
	{
		explicit SortFixture(int n)
		{
			std::mt19937 rng(7);
			for (int i = 0; i < n; ++i)
			{
				ref_ptr<BenchObject> p(new BenchObject());
				p->SetPrimaryTechniqueHandle((int)(rng() % 8));
				p->m_pAsset = &g_benchAssets[rng() % 16];
				// Gives 0 to 999.99 in steps of 0.01. The same value goes into the entry and the
				// key, so both sorts face the same distances.
				const float d = (float)(rng() % 100000) * 0.01f;
				entries.emplace_back(p.get(), d);
				keys.push_back({p->GetPrimaryTechniqueHandle(), reinterpret_cast<uintptr_t>(p->m_pAsset), d});
				// Holds a reference for the life of the fixture, as the entry above was built from
				// the bare pointer.
				objects.push_back(p);
			}
		}
		std::vector<ref_ptr<BenchObject>> objects;
		std::vector<PostRenderObject> entries;
		std::vector<SortKey> keys;
	};

	void BM_RenderListSort(benchmark::State& state)
	{
		SortFixture f((int)state.range(0));
		std::vector<PostRenderObject> list;
		for (auto _ : state)
		{
			// Starts again from the unsorted entries, since otherwise later rounds would sort a
			// list already in order. The copy is timed here and in BM_KeySort alike.
			list = f.entries;
			RenderListOrder::SortOpaqueMeshes(list);
			benchmark::DoNotOptimize(list.data());
		}
	}

	void BM_KeySort(benchmark::State& state)
	{
		SortFixture f((int)state.range(0));
		std::vector<SortKey> list;
		for (auto _ : state)
		{
			list = f.keys;
			std::sort(list.begin(), list.end(), KeyNearFirst);
			benchmark::DoNotOptimize(list.data());
		}
	}

	/** A root scene whose camera at (1280, 2, 1280) looks along +z over n objects spread in its view. */
	struct SceneFixture
	{
		SceneFixture(int n, bool bWholeWorld)
		{
			scene = new CSceneObject();
			IScene::SetInstance(scene.get());
			scene->SetInitialized(true);
			scene->EnableScene(true);
			scene->SetCullingFlags(8);
			scene->SetFogStart(400.f);
			// BM_TileWalkCull reads this value back as its walk radius, so the whole-world scene
			// is walked only 100 units around the eye.
			scene->SetFogEnd(bWholeWorld ? 100.f : 1000.f);
			std::mt19937 rng(11);
			for (int i = 0; i < n; ++i)
			{
				ref_ptr<BenchObject> p(new BenchObject());
				p->SetPrimaryTechniqueHandle((int)(rng() % 8));
				p->m_pAsset = &g_benchAssets[rng() % 16];
				p->SetBoundingBox(1.f, 1.f, 1.f, 0.f);
				if (!bWholeWorld)
					p->SetRenderDistance(1000.f);
				double x, z;
				if (bWholeWorld)
				{
					x = 1.0 + (rng() % 2558000) * 0.001;
					z = 1.0 + (rng() % 2558000) * 0.001;
				}
				else
				{
					// A wedge ahead of the camera, within its field of view.
					z = 1285.0 + (rng() % 300000) * 0.001;
					// Half the width of the wedge at this depth. At z = 1380 it is 40, so x lies
					// between 1240 and 1320. The factor 0.4 stays below tan(0.6), about 0.68, the
					// edge of the 1.2 radian view set below.
					const double spread = (z - 1280.0) * 0.4;
					x = 1280.0 + ((rng() % 2001) / 1000.0 - 1.0) * spread;
				}
				p->SetPosition(DVector3(x, 0.0, z));
				scene->AttachObject(p.get());
				objects.push_back(p);
			}
			camera = scene->GetCurrentCamera();
			camera->SetProjParams(1.2f, 1.f, 0.5f, 1000.f);
			camera->SetViewParams(DVector3(1280.0, 2.0, 1280.0), DVector3(1280.0, 2.0, 1290.0));
		}
		// Drops the object references and cleans up the scene before the global instance is
		// cleared and the last scene reference goes; the release pool is emptied at the end.
		~SceneFixture()
		{
			objects.clear();
			scene->Cleanup();
			IScene::SetInstance(nullptr);
			scene.reset();
			CObjectAutoReleasePool::GetInstance()->clear();
		}
		ref_ptr<CSceneObject> scene;
		std::vector<ref_ptr<BenchObject>> objects;
		// Borrowed from the scene and valid only as long as it lives.
		CBaseCamera* camera = nullptr;
	};

	void BM_PrepareRender(benchmark::State& state)
	{
		SceneFixture f((int)state.range(0), false);
		SceneState* pState = f.scene->GetSceneState();
		size_t nQueued = 0;
		for (auto _ : state)
		{
			f.scene->PrepareRender(f.camera, pState);
			// Keeps the count of the last round. Both lists are added, and the counter shows how
			// many of the n objects reached them.
			nQueued = pState->m_OpaqueMeshList.size() + pState->m_FadedMeshList.size();
		}
		state.counters["queued"] = (double)nQueued;
	}

	/** The camera's frustum in world coordinates: eye (1280, 2, 1280) looking along +z, 100 units deep. */
	CShapeFrustum MakeWorldFrustum()
	{
		// Eye, field of view and near plane repeat those of the SceneFixture camera; the far plane
		// is 100 instead of 1000, equal to the fog end of the whole-world scene.
		Vector3 eye(1280.f, 2.f, 1280.f), at(1280.f, 2.f, 1290.f), up(0.f, 1.f, 0.f);
		Matrix4 view, proj;
		KelmMatrixLookAtLH(&view, &eye, &at, &up);
		KelmMatrixPerspectiveFovLH(&proj, 1.2f, 1.f, 0.5f, 100.f);
		// The inverse leads from clip space back to world space, which puts the frustum in the
		// same coordinates as the object boxes.
		Matrix4 inv = (view * proj).inverse();
		CShapeFrustum frustum;
		frustum.UpdateFrustum(&inv, true, 0.f, 1.f);
		return frustum;
	}

	// Shared by both culling benchmarks, so they differ only in how many objects they test. The
	// result adds as 0 or 1 to the visible counts.
	bool IsObjectInFrustum(const CShapeFrustum& frustum, CBaseObject* pObject)
	{
		CShapeAABB box;
		pObject->GetAABB(&box);
		return frustum.TestBox(&box) != 0;
	}

	void BM_TileWalkCull(benchmark::State& state)
	{
		SceneFixture f(100000, true);
		CTerrainTileRoot* pRoot = f.scene->GetTileRoot();
		const CShapeFrustum frustum = MakeWorldFrustum();
		// The scene's walk with culling flag 8: around the eye, as far as the fog end.
		const Vector3 vCenter(1280.f, 2.f, 1280.f);
		const float fRadius = f.scene->GetFogEnd();
		size_t nVisible = 0, nCandidates = 0;
		for (auto _ : state)
		{
			nVisible = 0;
			nCandidates = 0;
			for (CTerrainTile* pTile : pRoot->WalkTiles(vCenter, fRadius))
			{
				// Counts the objects the walk offers before the frustum test; set against visible,
				// it shows how closely the tiles narrow the choice.
				nCandidates += pTile->m_listSolidObj.size();
				for (CBaseObject* pObject : pTile->m_listSolidObj)
					nVisible += IsObjectInFrustum(frustum, pObject);
			}
			benchmark::DoNotOptimize(nVisible);
		}
		state.counters["candidates"] = (double)nCandidates;
		state.counters["visible"] = (double)nVisible;
	}

	void BM_EveryObjectCull(benchmark::State& state)
	{
		SceneFixture f(100000, true);
		const CShapeFrustum frustum = MakeWorldFrustum();
		size_t nVisible = 0;
		for (auto _ : state)
		{
			nVisible = 0;
			// Runs the box test on all 100,000 objects, wherever they are.
			for (const ref_ptr<BenchObject>& p : f.objects)
				nVisible += IsObjectInFrustum(frustum, p.get());
			benchmark::DoNotOptimize(nVisible);
		}
		state.counters["visible"] = (double)nVisible;
	}
}

BENCHMARK(BM_RenderListSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeySort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareRender)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileWalkCull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryObjectCull)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	for (const char* n : {"10000", "100000"})
	{
		// The library appends the argument to the name, so these must match the Arg values
		// registered above, as in BM_KeySort/10000.
		const std::string sort = std::string("BM_RenderListSort/") + n, keys = std::string("BM_KeySort/") + n, prep = std::string("BM_PrepareRender/") + n;
		reporter.printRatio(sort.c_str(), keys.c_str(), 3.0);
		// Uses the same key sort as its yardstick, but allows six times its time because preparing
		// also walks, culls and queues.
		reporter.printRatio(prep.c_str(), keys.c_str(), 6.0);
	}
	// Asks the walk to take at most a twentieth of the time of testing all objects.
	reporter.printRatio("BM_TileWalkCull", "BM_EveryObjectCull", 0.05);
	benchmark::Shutdown();
	return 0;
}
