#pragma once

#include "core/RenderParamProvider.h"

namespace KelmEngine
{
	/** The render parameters the scene answers: the render origin of the scene
	* graph (IScene) and the eye and projection of its current camera. Without
	* a camera, and for everything else, the neutral answers hold. */
	class CSceneRenderParams : public IRenderParamProvider
	{
	public:
		Vector3 GetRenderOrigin() override;
		Vector3 GetCameraRenderEyePosition() override;
		float GetCameraFieldOfView() override;
		float GetCameraAspectRatio() override;
		float GetCameraNearPlane() override;
		float GetCameraFarPlane() override;
	};

	/** Plugs the scene objects into the layers beneath it: the attributes
	* manager creates "CContainerObject" and "CLightObject" by name, and
	* effect parameters read the render origin from the scene. Called once at
	* start-up. */
	void RegisterSceneLayer();
}
