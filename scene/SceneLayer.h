#pragma once

#include "core/RenderParamProvider.h"

namespace KelmEngine
{
	/** The render parameters the scene answers: the render origin of the scene
	* graph (IScene). Everything else keeps the neutral answers. */
	class CSceneRenderParams : public IRenderParamProvider
	{
	public:
		Vector3 GetRenderOrigin() override;
	};

	/** Plugs the scene objects into the layers beneath it: the attributes
	* manager creates "CContainerObject" and "CLightObject" by name, and
	* effect parameters read the render origin from the scene. Called once at
	* start-up. */
	void RegisterSceneLayer();
}
