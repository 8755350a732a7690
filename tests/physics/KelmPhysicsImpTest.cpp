// The null physics answers every operation without a simulation.
#include "physics/KelmPhysicsImp.h"
#include "tests/physics/OneTriangleMesh.h"
#include "tests/physics/RecordingDebugDraw.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KelmEngine;

// Walks the null object through a full life: start, step, refused creations, exit, restart, then
// the calls without a result. Both drawing fields are read first, while they still hold their
// defaults.
TEST(KelmPhysicsImp, AnswersEveryOperationWithoutASimulation)
{
	CKelmPhysicsImp* physics = new CKelmPhysicsImp();
	EXPECT_EQ(physics->GetDebugDrawer(), nullptr);
	EXPECT_EQ(physics->GetDebugDrawMode(), 0);

	KelmPhysicsSimpleShapeDesc box;
	box.m_sShape = "box";
	box.m_halfExtents = {1.f, 1.f, 1.f};
	const KelmTest::OneTriangleMesh triangle;
	const KelmPhysicsTriangleMeshDesc mesh = triangle.Desc();
	KelmPhysicsActorDesc actor;

	struct Case
	{
		const char* what;
		bool result;
	};
	// The calls run here, while the array is being initialised, and in the order listed.
	// ExitPhysics therefore happens before the second InitPhysics; the loop below only reports
	// stored results.
	const Case cases[] = {
		{"InitPhysics", physics->InitPhysics()},
		{"StepSimulation", physics->StepSimulation(1.f / 60.f)},
		{"CreateSimpleShape is null", physics->CreateSimpleShape(box) == nullptr},
		{"CreateTriangleMeshShape is null", physics->CreateTriangleMeshShape(mesh) == nullptr},
		{"CreateActor is null", physics->CreateActor(actor) == nullptr},
		{"ExitPhysics", physics->ExitPhysics()},
		{"InitPhysics again", physics->InitPhysics()},
	};
	for (const Case& c : cases)
		EXPECT_TRUE(c.result) << c.what;

	// Releases and drawing do nothing.
	physics->ReleaseShape(nullptr);
	physics->ReleaseActor(nullptr);
	physics->DebugDrawObject({0.f, 0.f, 0.f}, KELMMATRIX3x3(1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f), nullptr, {1.f, 0.f, 0.f});
	KelmTest::RecordingDebugDraw drawer;
	physics->SetDebugDrawer(&drawer);
	physics->SetDebugDrawMode(0x801);
	// With a drawer and a mode both set, the recorded line count must still be zero.
	physics->DebugDrawWorld();
	EXPECT_EQ(physics->GetDebugDrawer(), &drawer);
	EXPECT_EQ(physics->GetDebugDrawMode(), 0x801);
	EXPECT_EQ(drawer.lines, 0);

	// A ray never hits and leaves the hit record exactly as it was.
	RayCastHitResult hit;
	// Distinct values in each field make a stray write show up.
	hit.m_fDistance = 3.5f;
	hit.m_vHitPointWorld = {1.f, 2.f, 3.f};
	hit.m_vHitNormalWorld = {4.f, 5.f, 6.f};
	RayCastHitResult before = hit;
	EXPECT_EQ(physics->RaycastClosestShape({0.f, 10.f, 0.f}, {0.f, -1.f, 0.f}, 0, hit, -1, -1.f), nullptr);
	// Comparing raw bytes also covers members that were not set above.
	EXPECT_EQ(std::memcmp(&hit, &before, sizeof(hit)), 0);
	physics->Release();
}
