// Applies arbitrary text as actor properties to a dynamic box resting on a
// ground, reads the properties back, then steps the world a few times.
#include "physics/IKelmPhysics.h"
#include "physics/PhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace KelmEngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	CPhysicsWorld::SetBuiltInPlugin(&PhysicsBT_GetClassDesc);
	CPhysicsWorld world;
	world.ResetPhysics();
	IKelmPhysics* physics = world.GetPhysicsInterface();

	KelmPhysicsSimpleShapeDesc groundShape;
	groundShape.m_sShape = "box";
	groundShape.m_halfExtents = {20.f, 0.5f, 20.f};
	KelmPhysicsActorDesc ground;
	ground.m_vPos = {0.f, -0.5f, 0.f};
	ground.m_pShape = physics->CreateSimpleShape(groundShape);
	IKelmPhysicsActor* groundActor = physics->CreateActor(ground);

	KelmPhysicsSimpleShapeDesc boxShape;
	boxShape.m_sShape = "box";
	boxShape.m_halfExtents = {0.5f, 0.5f, 0.5f};
	KelmPhysicsActorDesc box;
	box.m_vPos = {0.f, 2.f, 0.f};
	box.m_mass = 1.f;
	box.m_pShape = physics->CreateSimpleShape(boxShape);
	IKelmPhysicsActor* actor = physics->CreateActor(box);
	if (actor == nullptr || groundActor == nullptr)
		std::abort();

	world.SetActorPhysicsProperty(actor, text.c_str());
	world.SetActorPhysicsProperty(groundActor, text.c_str());
	const std::string written = world.GetActorPhysicsProperty(actor);
	world.SetActorPhysicsProperty(actor, written.c_str());
	for (int i = 0; i < 4; ++i)
		world.StepSimulation(1.0 / 60.0);
	RayCastHitResult hit;
	physics->RaycastClosestShape({0.f, 10.f, 0.f}, {0.f, -1.f, 0.f}, 0, hit, -1, -1.f);
	world.ReleaseActor(actor);
	world.ExitPhysics();
	CPhysicsWorld::SetBuiltInPlugin(nullptr);
	return 0;
}
