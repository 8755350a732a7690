#pragma once

#include "core/RenderParamProvider.h"

namespace KelmEngine
{
	/** The render parameters the scene answers: the render origin of the scene
	* graph (IScene), and the root scene's fog colour (scaled by the density)
	* and shadow radius. Everything else keeps the neutral answers. */
	class CSceneRenderParams : public IRenderParamProvider
	{
	public:
		Vector3 GetRenderOrigin() override;
		Vector3 GetFogColor() override;
		float GetShadowRadius() override;
	};

	/** Plugs the scene objects into the layers beneath it: the attributes
	* manager creates "CContainerObject" and "CLightObject" by name, effect
	* parameters read the render origin from the scene, and the application's
	* root scene becomes the scene graph's. Called once at start-up. */
	void RegisterSceneLayer();
}
