#pragma once

#include "core/RenderParamProvider.h"

namespace KelmEngine
{
	/** The render parameters the scene answers: the render origin of the scene
	* graph (IScene), the eye and projection of its current camera, and the
	* root scene's fog colour (scaled by the density) and shadow radius, and the
	* active viewport's place in the window.
	* Without a camera or root scene, and for everything else, the neutral
	* answers hold. */
	class CSceneRenderParams : public IRenderParamProvider
	{
	public:
		Vector3 GetRenderOrigin() override;
		Vector3 GetCameraRenderEyePosition() override;
		float GetCameraFieldOfView() override;
		float GetCameraAspectRatio() override;
		float GetCameraNearPlane() override;
		float GetCameraFarPlane() override;
		Vector3 GetFogColor() override;
		float GetShadowRadius() override;
		/** The root scene's sun; the neutral values without a root scene. */
		Vector3 GetSunDirection() override;
		Vector3 GetSunColor() override;
		Vector3 GetSunAmbient() override;
		float GetShadowFactor() override;
		float GetTimeOfDaySTD() override;
		/** The active viewport of the application's viewport manager, as fractions of the window. */
		void GetViewportTransform(Vector2* pScale, Vector2* pOffset) override;
	};

	/** Plugs the scene objects into the layers beneath it: the attributes
	* manager creates "CContainerObject" and "CLightObject" by name, effect
	* parameters read the render origin from the scene, and the application's
	* root scene becomes the scene graph's, and the batched debug drawer draws
	* through the render device and the effect manager, as do objects applying
	* their block materials. Called once at start-up. */
	void RegisterSceneLayer();
}
