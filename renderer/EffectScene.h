#pragma once

#include "math/LinearColor.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"

#include <cstdint>
#include <vector>

namespace KelmEngine
{
	struct _KelmMaterial;
	class CShapeAABB;
	class EffectSunLight;

	/** What the effect manager and its effects read of the scene being drawn:
	* lighting switches, fog, the scene state's materials, the sun, the current
	* camera, the block world and the terrain. The scene layer implements it and
	* sets it on the manager (EffectManager::SetScene); while none is set those
	* reads are skipped: no lighting, fog, material, sun or camera value. */
	class IEffectScene
	{
	public:
		virtual ~IEffectScene() = default;

		virtual bool IsLightingEnabled() = 0;
		virtual bool IsSunLightEnabled() = 0;
		virtual float GetFogStart() = 0;
		virtual float GetFogEnd() = 0;
		virtual float GetFogDensity() = 0;
		virtual LinearColor GetFogColor() = 0;
		/** The scene state's cull mode (render state 9 value). */
		virtual uint32_t GetCullMode() = 0;
		virtual Vector3 GetRenderOrigin() = 0;

		/** The scene state's global material, current object's material and its local light. */
		virtual const _KelmMaterial& GetGlobalMaterial() = 0;
		virtual const _KelmMaterial& GetCurrentMaterial() = 0;
		virtual bool HasLocalMaterial() = 0;
		virtual Vector3 GetCurrentLightStrength() = 0;

		/** The sun light; null when the scene has none. */
		virtual EffectSunLight* GetSunLight() = 0;
		/** Standard time of day of the sun, -1..1. */
		virtual float GetTimeOfDaySTD() = 0;

		/** False when the scene has no current camera. */
		virtual bool HasCamera() = 0;
		virtual Vector3 GetCameraRenderEyePosition() = 0;
		/** The third row of the camera's world matrix (its viewing direction). */
		virtual Vector3 GetCameraViewDirection() = 0;

		/** True when the block world exists and the camera is in it. */
		virtual bool IsCameraInBlockWorld() = 0;
		/** Turns the global terrain's lighting on or off (nothing without terrain). */
		virtual void EnableTerrainLighting(bool bEnable) = 0;

		/** The world boxes of the frame's shadow casters, in render coordinates; none by default. */
		virtual void GetShadowCasterBoxes(std::vector<CShapeAABB>& boxes) {}
		/** The eight corners of the current camera's shadow frustum in render
		* coordinates (near plane, then far plane); false without a camera. */
		virtual bool GetShadowFrustumCorners(Vector3 corners[8]) { return false; }
	};
}
