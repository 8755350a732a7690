#pragma once
// The physics plug-in on Bullet, built into the engine. Its descriptor's class
// name is "IKelmPhysics"; Create returns a new IKelmPhysics world.

namespace KelmEngine
{
	class ClassDescriptor;

	/** The one descriptor of the Bullet physics world, made on first call. */
	ClassDescriptor* PhysicsBT_GetClassDesc();
}
