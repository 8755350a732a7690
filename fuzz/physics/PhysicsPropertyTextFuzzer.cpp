// Applies arbitrary text as actor properties to a dynamic box above a ground,
// reads the properties back and applies them again, then steps the world a
// few times and casts a ray.
#include "physics/IKelmPhysics.h"
#include "physics/PhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace KelmEngine;

namespace
{
	/** One world with a ground for every input: building a Bullet world is what costs most. */
	struct PropertyFuzzWorld
	{
		PropertyFuzzWorld()
		{
			CPhysicsWorld::SetBuiltInPlugin(&PhysicsBT_GetClassDesc);
			world.ResetPhysics();
			IKelmPhysics* physics = world.GetPhysicsInterface();
			KelmPhysicsSimpleShapeDesc groundShape;
			groundShape.m_sShape = "box";
			groundShape.m_halfExtents = {20.f, 0.5f, 20.f};
			KelmPhysicsActorDesc ground;
			ground.m_vPos = {0.f, -0.5f, 0.f};
			ground.m_pShape = physics->CreateSimpleShape(groundShape);
			physics->CreateActor(ground);
			KelmPhysicsSimpleShapeDesc boxShape;
			boxShape.m_sShape = "box";
			boxShape.m_halfExtents = {0.5f, 0.5f, 0.5f};
			box = physics->CreateSimpleShape(boxShape);
		}
		CPhysicsWorld world;
		IKelmPhysicsShape* box = nullptr;
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static PropertyFuzzWorld s_fuzz;
	CPhysicsWorld& world = s_fuzz.world;
	IKelmPhysics* physics = world.GetPhysicsInterface();
	const std::string text(reinterpret_cast<const char*>(data), size);

	KelmPhysicsActorDesc box;
	box.m_vPos = {0.f, 2.f, 0.f};
	box.m_mass = 1.f;
	box.m_pShape = s_fuzz.box;
	IKelmPhysicsActor* actor = physics->CreateActor(box);
	if (actor == nullptr)
		std::abort();
	world.SetActorPhysicsProperty(actor, text.c_str());
	const std::string written = world.GetActorPhysicsProperty(actor);
	world.SetActorPhysicsProperty(actor, written.c_str());
	for (int i = 0; i < 4; ++i)
		physics->StepSimulation(1.f / 60.f);
	RayCastHitResult hit;
	physics->RaycastClosestShape({0.f, 10.f, 0.f}, {0.f, -1.f, 0.f}, 0, hit, -1, -1.f);
	world.ReleaseActor(actor);
	return 0;
}
