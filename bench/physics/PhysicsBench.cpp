// 1,000 boxes (10 x 10 columns of 10) fall onto a static ground and settle,
// stepped at 1/60 s for 5 simulated seconds: through CKelmPhysicsWorld, and
// through the same world built on Bullet directly. Goal: at most 1.1x.
#include "bench/RatioReporter.h"
#include "plugins/physics/KelmPhysicsWorld.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace KelmEngine;

namespace
{
const int kColumns = 10;
const int kStacked = 10;
const int kSteps = 300;
const float kStep = 1.f / 60.f;

// Boxes are 1 wide and 1.5 apart, which leaves gaps of 0.5 between columns. Box 234 is column 4,
// row 3, layer 2: x = 4 * 1.5 - 7 = -1, z = 3 * 1.5 - 7 = -2.5, y = 1 + 2 * 1.2 = 3.4.
float BoxX(int i) { return (float)(i % kColumns) * 1.5f - 7.f; }
float BoxZ(int i) { return (float)((i / kColumns) % kColumns) * 1.5f - 7.f; }
// The lowest boxes start with their undersides at 0.5 and the layers have 0.2 between them, so
// nothing touches at first.
float BoxY(int i) { return 1.f + (float)(i / (kColumns * kColumns)) * 1.2f; }

// Building and tearing down the world are timed along with the 300 steps; the reference does the
// same.
void BM_KelmPhysicsWorld(benchmark::State& state)
{
	float lastY = 0.f;
	for (auto _ : state)
	{
		CKelmPhysicsWorld* world = new CKelmPhysicsWorld();
		world->InitPhysics();
		KelmPhysicsSimpleShapeDesc groundShape;
		groundShape.m_sShape = "box";
		groundShape.m_halfExtents = {50.f, 0.5f, 50.f};
		KelmPhysicsActorDesc ground;
		// A centre at -0.5 with half height 0.5 puts the ground's top face at y = 0.
		ground.m_vPos = {0.f, -0.5f, 0.f};
		ground.m_pShape = world->CreateSimpleShape(groundShape);
		world->CreateActor(ground);
		KelmPhysicsSimpleShapeDesc boxShape;
		boxShape.m_sShape = "box";
		boxShape.m_halfExtents = {0.5f, 0.5f, 0.5f};
		IKelmPhysicsActor* top = nullptr;
		for (int i = 0; i < kColumns * kColumns * kStacked; ++i)
		{
			KelmPhysicsActorDesc box;
			box.m_vPos = {BoxX(i), BoxY(i), BoxZ(i)};
			box.m_mass = 1.f;
			box.m_pShape = world->CreateSimpleShape(boxShape);
			top = world->CreateActor(box);
		}
		for (int s = 0; s < kSteps; ++s)
			world->StepSimulation(kStep);
		// Read before ExitPhysics, while the world is still up. top is the last box made, number
		// 999, on the highest layer.
		lastY = top->GetOrigin().y;
		world->ExitPhysics();
		world->Release();
	}
	benchmark::DoNotOptimize(lastY);
}

void BM_BulletDirect(benchmark::State& state)
{
	float lastY = 0.f;
	for (auto _ : state)
	{
		auto config = std::make_unique<btDefaultCollisionConfiguration>();
		auto dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
		auto broadphase = std::make_unique<btDbvtBroadphase>();
		auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
		auto world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
		// The order of these vectors matters: locals die in reverse, so bodies go before the
		// motion states and shapes they point to. The world, declared earlier, goes after them but
		// before the solver, broadphase and dispatcher it uses.
		std::vector<std::unique_ptr<btCollisionShape>> shapes;
		std::vector<std::unique_ptr<btDefaultMotionState>> states;
		std::vector<std::unique_ptr<btRigidBody>> bodies;
		auto add = [&](btCollisionShape* shape, const btVector3& pos, btScalar mass) {
			shapes.emplace_back(shape);
			btVector3 inertia(0, 0, 0);
			if (mass != 0)
				shape->calculateLocalInertia(mass, inertia);
			states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), pos)));
			btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
			bodies.emplace_back(new btRigidBody(info));
			world->addRigidBody(bodies.back().get(), 1, -1);
		};
		add(new btBoxShape(btVector3(50.f, 0.5f, 50.f)), btVector3(0.f, -0.5f, 0.f), 0);
		for (int i = 0; i < kColumns * kColumns * kStacked; ++i)
			add(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), btVector3(BoxX(i), BoxY(i), BoxZ(i)), 1);
		// At most one substep, as long as the step itself, so a call advances the world by one
		// fixed step.
		for (int s = 0; s < kSteps; ++s)
			world->stepSimulation(kStep, 1, kStep);
		lastY = bodies.back()->getWorldTransform().getOrigin().y();
		// The bodies are deleted before the world, so they have to leave it first.
		for (auto& body : bodies)
			world->removeRigidBody(body.get());
	}
	benchmark::DoNotOptimize(lastY);
}
} // namespace

// The machine may be shared: the medians of five runs are compared.
BENCHMARK(BM_KelmPhysicsWorld)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)->ReportAggregatesOnly(true);
// Iterations(2) and Repetitions(5) become part of the reported name, which main looks up as
// /iterations:2/repeats:5_median.
BENCHMARK(BM_BulletDirect)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.printRatio("BM_KelmPhysicsWorld/iterations:2/repeats:5_median", "BM_BulletDirect/iterations:2/repeats:5_median", 1.1);
	benchmark::Shutdown();
	return 0;
}
