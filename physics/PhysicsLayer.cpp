/*
 * Installs the factory that makes a CPhysicsWorld, storing the plug-in getter first so that the
 * new world can find it.
 */
#include "physics/PhysicsLayer.h"

#include "physics/PhysicsWorld.h"

namespace KelmEngine
{
	void RegisterPhysicsLayer(ClassDescriptor* (*builtInPlugin)())
	{
		CPhysicsWorld::SetBuiltInPlugin(builtInPlugin);
		IScenePhysics::SetFactory([]() -> IScenePhysics* { return new CPhysicsWorld(); });
	}

	void UnregisterPhysicsLayer()
	{
		IScenePhysics::SetFactory(nullptr);
		CPhysicsWorld::SetBuiltInPlugin(nullptr);
	}
}
