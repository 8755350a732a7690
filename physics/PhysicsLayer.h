#pragma once

namespace KelmEngine
{
	class ClassDescriptor;

	/** Gives the root scene a physics world through the scene's physics seam,
	* built on the descriptor of the engine's built-in physics plug-in (null:
	* the null physics). Called once at start-up. */
	void RegisterPhysicsLayer(ClassDescriptor* (*builtInPlugin)());
	/** Removes the registration (the scene then has no physics world). */
	void UnregisterPhysicsLayer();
}
