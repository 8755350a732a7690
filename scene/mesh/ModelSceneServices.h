#pragma once

namespace KelmEngine
{
	/** Registers what the model assets read of the scene while they animate and
	* draw (the scene state's camera distance, level of detail, clocks and render
	* number, the effect manager's current effect) and the mesh objects that show
	* static meshes attached to model canvases. Called by RegisterSceneLayer. */
	void RegisterModelSceneServices();
}
