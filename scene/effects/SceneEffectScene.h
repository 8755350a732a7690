#pragma once

#include "renderer/EffectFile.h"
#include "renderer/EffectScene.h"

namespace KelmEngine
{
	/** What effects read of the scene being drawn, answered by the root scene
	* (lighting switches, fog, its scene state's materials, its sun) and by the
	* scene now drawing (its current camera). Without a root scene the reads are
	* neutral: no lighting, no sun values beyond the defaults. Main thread only. */
	class CSceneEffectScene : public IEffectScene
	{
	public:
		/** The one instance the effect manager reads. */
		static CSceneEffectScene& GetInstance();
		/** Hands the instance to the effect manager when it has no scene yet. */
		static void Attach();

		bool IsLightingEnabled() override;
		bool IsSunLightEnabled() override;
		float GetFogStart() override;
		float GetFogEnd() override;
		float GetFogDensity() override;
		LinearColor GetFogColor() override;
		uint32_t GetCullMode() override;
		Vector3 GetRenderOrigin() override;
		const _KelmMaterial& GetGlobalMaterial() override;
		const _KelmMaterial& GetCurrentMaterial() override;
		bool HasLocalMaterial() override;
		Vector3 GetCurrentLightStrength() override;
		EffectSunLight* GetSunLight() override;
		float GetTimeOfDaySTD() override;
		bool HasCamera() override;
		Vector3 GetCameraRenderEyePosition() override;
		Vector3 GetCameraViewDirection() override;
		bool IsCameraInBlockWorld() override;
		void EnableTerrainLighting(bool) override {}
		void GetShadowCasterBoxes(std::vector<CShapeAABB>& boxes) override;
		bool GetShadowFrustumCorners(Vector3 corners[8]) override;

	private:
		EffectSunLight m_sun;
		_KelmMaterial m_neutralMaterial;
	};
}
