/*
 * Chooses the physics world for each call: the override if set, else the root scene's physics,
 * else a shared neutral world.
 */
#include "scene/IPhysicsWorldSeam.h"

#include "app/Globals.h"
#include "app/IRootScene.h"

namespace KelmEngine
{
	namespace
	{
		/** The world of a scene without physics: every answer is neutral. */
		class CNeutralPhysicsWorld : public IPhysicsWorldSeam
		{
		};
		IPhysicsWorldSeam* g_pPhysicsWorldOverride = nullptr;
	}

	void IPhysicsWorldSeam::SetInstance(IPhysicsWorldSeam* pWorld) { g_pPhysicsWorldOverride = pWorld; }

	IPhysicsWorldSeam& IPhysicsWorldSeam::GetInstance()
	{
		if (g_pPhysicsWorldOverride)
			return *g_pPhysicsWorldOverride;
		IRootScene* scene = CGlobals::GetScene();
		// A missing scene, missing physics or physics of another type all give null here and fall
		// through to the neutral world.
		if (IPhysicsWorldSeam* world = dynamic_cast<IPhysicsWorldSeam*>(scene ? scene->GetPhysics() : nullptr))
			return *world;
		static CNeutralPhysicsWorld s_neutral;
		return s_neutral;
	}
}
