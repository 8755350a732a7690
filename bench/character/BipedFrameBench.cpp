// One environment-simulation frame (dt 1/30) of 1,000 walking bipeds with state
// managers over a block floor among static Bullet boxes, against the same frame
// without bipeds. A counting allocator counts heap allocations per frame.
// Goals: at least 125,000 biped updates per second and no allocation per frame.
#include "bench/RatioReporter.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "physics/IKelmPhysics.h"
#include "physics/PhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/IScene.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/graph/EnvironmentSim.h"
#include "scene/graph/SceneObject.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{
	// Atomic because operator new can be called from several threads at once. It is
	// constant-initialised, so allocations made while other statics are being constructed find it
	// ready.
	std::atomic<long long> g_allocations{0};
}

// Replaces the global operator for the whole program, so allocations made through it by the engine
// and the standard containers are counted too. Direct malloc calls do not pass through here.
void* operator new(std::size_t n)
{
	++g_allocations;
	// malloc(0) may return null without being out of memory, while operator new must return a
	// valid pointer. Asking for at least one byte makes null mean failure only.
	if (void* p = std::malloc(n ? n : 1))
		return p;
	throw std::bad_alloc();
}
// Forwards to the single-object form, so an array counts as one allocation.
void* operator new[](std::size_t n) { return operator new(n); }
// Memory from the operators above comes from malloc, so each delete form, sized or not, has to
// give it back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace KelmEngine;

namespace
{
	constexpr int kBipeds = 1000;
	constexpr double kStep = 1.0 / 30.0;

	/** A stone floor at block row 0 over the whole world. */
	class CFloorWorld : public ISceneBlockWorld
	{
	public:
		bool IsInBlockWorld() override { return true; }
		// Only row 0 is solid, so the walkable surface lies one block size up. That is the height
		// at which World places the bipeds.
		bool IsObstructionBlock(uint16_t, uint16_t y, uint16_t) override { return y == 0; }
		uint8_t GetBlockBrightness(uint16_t, uint16_t, uint16_t) override { return 15; }
		bool GetBlockTemplateInfo(uint16_t, uint16_t y, uint16_t, uint32_t& att, float& h) override
		{
			// Above the floor the answer is false, and att and h keep the values the caller gave
			// them.
			if (y != 0)
				return false;
			att = kAttObstruction | kAttSolid;
			h = 1.f;
			return true;
		}
	};

	/** The scene, its simulation, the floor and the Bullet world with boxes; bipeds when asked. */
	struct World
	{
		explicit World(bool bBipeds)
		{
			// The scene, the simulation and the floor are members, so they already exist when
			// their addresses are registered here. The plugin is set before the physics world is
			// made.
			IScene::SetInstance(&scene);
			ISceneBlockWorld::SetInstance(&floor);
			CPhysicsWorld::SetBuiltInPlugin(&PhysicsBT_GetClassDesc);
			physics = std::make_unique<CPhysicsWorld>();
			physics->ResetPhysics();
			IPhysicsWorldSeam::SetInstance(physics.get());
			IKelmPhysics* p = physics->GetPhysicsInterface();
			KelmPhysicsSimpleShapeDesc boxShape;
			boxShape.m_sShape = "box";
			boxShape.m_halfExtents = {0.5f, 1.f, 0.5f};
			for (int i = 0; i < 200; ++i)
			{
				KelmPhysicsActorDesc box;
				// The boxes form a grid of 20 by 10 with a spacing of 7. Box 45 has column 5 and
				// row 2 and stands at x = 1038, z = 1017; its half height of 1 around y = 2 makes
				// it reach from 1 to 3.
				box.m_vPos = {(float)(1000 + (i % 20) * 7 + 3), 2.f, (float)(1000 + (i / 20) * 7 + 3)};
				box.m_pShape = p->CreateSimpleShape(boxShape);
				p->CreateActor(box);
			}
			scene.EnableScene(true);
			if (!bBipeds)
				return;
			const float b = ISceneBlockWorld::kBlockSize;
			for (int i = 0; i < kBipeds; ++i)
			{
				ref_ptr<CBipedObject> biped(new CBipedObject());
				// The bipeds fill 40 columns by 25 rows, 3.5 apart, from x = 1000 to 1136.5 and z
				// = 1000 to 1084. This overlaps the box grid, so boxes stand among the walkers.
				biped->SetPosition(DVector3(1000.0 + (i % 40) * 3.5, b, 1000.0 + (i / 40) * 3.5));
				biped->SetAlwaysSentient(true);
				biped->SetSpeed(4.f);
				CBipedStateManager* s = biped->GetBipedStateManager(true);
				// Steps of about 45 degrees spread the bipeds over eight walking directions.
				s->SetAngleDelta((float)(i % 8) * 0.785f);
				s->AddAction(CBipedStateManager::S_WALK_FORWARD);
				scene.AddSentientObject(biped.get(), false);
				bipeds.push_back(biped);
			}
		}
		~World()
		{
			// The bipeds go first, while the physics world and the registered instances still
			// exist. Each global pointer is cleared before its object dies, because RunFrames
			// makes a new World on each call and must not find stale ones.
			bipeds.clear();
			IPhysicsWorldSeam::SetInstance(nullptr);
			physics.reset();
			CPhysicsWorld::SetBuiltInPlugin(nullptr);
			ISceneBlockWorld::SetInstance(nullptr);
			IScene::SetInstance(nullptr);
		}
		/** Walks back and forth so the bipeds stay among the boxes. */
		void Frame(int n)
		{
			// 150 frames of 1/30 s are 5 simulated seconds between half turns. Frame 0 turns as
			// well, but it falls in the warm-up.
			if (n % 150 == 0)
				for (auto& b : bipeds)
					b->GetBipedStateManager(true)->SetAngleDelta(b->GetBipedStateManager(true)->GetAngleDelta() + 3.14159f);
			sim.Simulate(kStep);
		}

		// The order of these members matters: sim takes the address of scene, so scene must be
		// constructed first and is destroyed after it.
		CSceneObject scene;
		CEnvironmentSim sim{&scene};
		CFloorWorld floor;
		std::unique_ptr<CPhysicsWorld> physics;
		std::vector<ref_ptr<CBipedObject>> bipeds;
	};

	void RunFrames(benchmark::State& state, bool bBipeds)
	{
		World world(bBipeds);
		int n = 0;
		for (int k = 0; k < 10; ++k)
			world.Frame(n++); // warm-up: way points and containers reach their size
		// Read after the set-up and the warm-up, so only allocations from the measured frames
		// enter the difference.
		const long long before = g_allocations.load();
		long long frames = 0;
		for (auto _ : state)
		{
			world.Frame(n++);
			++frames;
		}
		state.counters["allocs_per_frame"] = frames ? (double)(g_allocations.load() - before) / (double)frames : 0.0;
		// kIsRate divides the value by the measured time. 100 frames in 0.5 s give 100 * 1000 /
		// 0.5 = 200,000 updates per second; the goal of 125,000 allows 8 ms per frame.
		if (bBipeds)
			state.counters["updates_per_s"] = benchmark::Counter((double)frames * kBipeds, benchmark::Counter::kIsRate);
	}

	void BM_BipedFrame(benchmark::State& state) { RunFrames(state, true); }
	void BM_EmptyFrame(benchmark::State& state) { RunFrames(state, false); }
}

BENCHMARK(BM_BipedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	const double ratio = reporter.ratio("BM_BipedFrame", "BM_EmptyFrame");
	// Printed only when there is a positive ratio. It has no goal: it shows how far the bipeds
	// outweigh the rest of the frame.
	if (ratio > 0)
		std::printf("ratio BM_BipedFrame / BM_EmptyFrame = %.0f (the empty frame is the simulation without bipeds)\n", ratio);
	benchmark::Shutdown();
	return 0;
}
