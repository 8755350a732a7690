#pragma once
// The scene as the effects read it: camera, fog, materials and lighting
// switches of the scene being drawn.

namespace KelmEngine
{
	/** Makes the scene (the root scene, or the mini scene graph drawing at the
	 * moment) what the effect manager reads (EffectManager::SetScene), so that
	 * effects receive the camera matrices, fog and materials. Done by
	 * RegisterSceneLayer when the renderer's effect manager exists; Unregister
	 * takes it off the manager again. Main thread only. */
	void RegisterSceneEffectScene();
	void UnregisterSceneEffectScene();
}
