#pragma once

#include "app/IRenderDevice.h"
#include "assets/AssetManager.h"
#include "math/Matrix4.h"
#include "math/Plane.h"
#include "math/Vector4.h"
#include "renderer/EffectFile.h"
#include "renderer/ShadowMap.h"

#include <cstdint>
#include <map>
#include <string>

namespace KelmEngine
{
	class CVertexDeclaration;
	class IEffectScene;

	/** Technique handles: numbered effect slots renderers draw with. */
	enum TechniqueHandle
	{
		TECH_NONE = 0,
		TECH_STATIC_MESH = 3,
		/** Static meshes that receive the sun's shadow while the shadow map is in use. */
		TECH_SIMPLE_MESH_NORMAL_SHADOW = 6,
		TECH_SIMPLE_MESH_NORMAL = 12,
		TECH_PARTICLES = 13,
		TECH_SKY_MESH = 16,
		TECH_SKY_DOME = 17,
		TECH_TERRAIN = 18,
		TECH_OCEAN = 19,
		TECH_GUI = 24,
		TECH_BLOCK = 29,
		TECH_BLOCK_ALT = 31,
		TECH_SINGLE_COLOR = 32,
		TECH_GUI_TEXT = 33,
		TECH_BMAX_MODEL = 34,
		TECH_LIGHT_POINT = 35,
		TECH_LIGHT_SPOT = 36,
		TECH_LIGHT_DIRECTIONAL = 37,
		TECH_GUI_ALT = 39,
	};

	enum EffectTechniques
	{
		EFFECT_DEFAULT = 0,
		EFFECT_GEN_SHADOWMAP = 1,
	};

	enum ClipPlaneState
	{
		ClipPlane_Disabled = 0,
		ClipPlane_Enabled_WorldSpace = 1,
		ClipPlane_Enabled_ClipSpace = 2,
	};

	/** Keeps every effect file and binds them to technique handles. BeginEffect
	* makes a handle's effect current (loading it on first use) and sets the
	* render states, sampler states and vertex declaration the handle needs; the
	* manager also carries the frame's shading switches and hands fog and
	* materials to the current effect. Reached through CGlobals::GetEffectManager.
	* Main thread only. */
	class EffectManager : public AssetManager<CEffectFile, CEffectFile, AssetEntity>
	{
	public:
		EffectManager();
		~EffectManager() override;

		/** The scene being drawn (not owned); null: no scene values are read. */
		void SetScene(IEffectScene* pScene) { m_pScene = pScene; }
		IEffectScene* GetScene() const { return m_pScene; }

		void Cleanup() override;
		bool DeleteEntity(AssetEntity* entity) override;
		void InitDeviceObjects() override;
		void RestoreDeviceObjects() override;
		void InvalidateDeviceObjects() override;
		void DeleteDeviceObjects() override;
		void RendererRecreated() override;

		CEffectFile* GetEffectByName(const std::string& name);
		/** Starts translating the built-in effects' shaders in the background, once a process:
		* a render device is being made, and its first frames need them all. */
		static void TranslateBuiltinEffectsAhead();
		int MapHandleToEffect(int nHandle, CEffectFile* pEffect);
		CEffectFile* GetEffectByHandle(int nHandle);
		uint32_t GetEffectHandle(CEffectFile* pEffect);
		CEffectFile* CheckLoadEffect(int nHandle);
		int GetCurrentTechHandle() const { return m_nCurrentTechHandle; }
		CEffectFile* GetCurrentEffectFile() const { return m_pCurrentEffect; }
		int GetCurrentEffectTechniqueType();

		bool BeginEffect(int nHandle, CEffectFile** pOutEffect = nullptr);
		void EndEffect();
		void SetAllEffectsTechnique(EffectTechniques tech);
		void SetDefaultEffectMapping(int nLevel);
		int GetDefaultEffectMapping() const { return m_nDefaultEffectMapping; }
		bool GetLastBeginEffectResult() const { return m_bLastBeginEffectResult; }

		void SetCullingMode(uint32_t dwCullMode);
		void SetCullingMode(bool bEnable);
		void DisableD3DCulling(bool bDisable) { m_bDisableD3DCulling = bDisable; }
		bool IsD3DCullingDisabled() const { return m_bDisableD3DCulling; }
		void EnableZWrite(bool bEnable);
		void DisableZWrite(bool bDisable) { m_bDisableZWrite = bDisable; }
		bool IsZWriteDisabled() const { return m_bDisableZWrite; }
		void EnableZTest(bool bEnable, bool bForce = false);
		bool IsZTestEnabled() const { return m_bZEnabled; }
		void EnableD3DAlphaBlending(bool bEnable);
		void DisableD3DAlphaTesting(bool bDisable) { m_bDisableD3DAlphaTesting = bDisable; }
		bool IsD3DAlphaTestingDisabled() const { return m_bDisableD3DAlphaTesting; }
		void EnableFog(bool bEnable) { m_bEnableFog = bEnable; }
		bool IsFogEnabled() const { return m_bEnableFog; }
		void EnableLocalLighting(bool bEnable) { m_bEnableLocalLighting = bEnable; }
		bool IsLocalLightingEnabled() const { return m_bEnableLocalLighting; }
		void EnableGlobalLighting(bool bEnable);
		bool IsGlobalLightingEnabled();
		int SetMaxLocalLightsNum(int nNum);
		int GetMaxLocalLightsNum() const { return m_nMaxLocalLights; }
		void EnableTextures(bool bEnable) { CEffectFile::EnableTextures(bEnable); }
		bool AreTextureEnabled() { return CEffectFile::AreTextureEnabled(); }
		void EnableUsingShadowMap(bool bEnable) { m_bUsingShadowMap = bEnable; }
		bool IsUsingShadowMap() const { return m_bUsingShadowMap; }
		/** The daylight of a block world, 0.25 to 1, from the sun's standard time of day t:
		 * max(0.25, 1 - |t|) while the camera is in the block world (1 at noon, 0.25 at
		 * midnight), else 1. The terrain's material and the block world's sun light follow it. */
		float GetBlockWorldDaylight();
		CShadowMap* GetShadowMap();
		const Matrix4* GetTexViewProjMatrix();
		void EnableFullScreenGlow(bool bEnable) { m_bFullScreenGlow = bEnable; }
		bool IsUsingFullScreenGlow() const { return m_bFullScreenGlow; }
		void SetGlowTechnique(int n) { m_nGlowTechnique = n; }
		int GetGlowTechnique() const { return m_nGlowTechnique; }
		void SetGlowness(const Vector4& v) { m_glowness = v; }
		const Vector4& GetGlowness() const { return m_glowness; }
		void EnableScreenWaveEffect(bool bEnable) { m_bScreenWaveEffect = bEnable; }
		bool IsUsingScreenWaveEffect() const { return m_bScreenWaveEffect; }
		void SetScreenWaveTechnique(int n) { m_nScreenWaveTechnique = n; }
		int GetScreenWaveTechnique() const { return m_nScreenWaveTechnique; }
		CEffectFile* GetGlowEffect() { return nullptr; }
		CEffectFile* GetScreenWaveEffect() { return nullptr; }
		void EnableClipPlane(bool bEnable) { m_bClipPlaneEnabled = bEnable; }
		bool IsClipPlaneEnabled() const { return m_bClipPlaneEnabled; }
		void EnableClipPlaneImmediate(ClipPlaneState state, int = 0) { m_nClipPlaneState = (int)state; }
		int GetClipPlaneState() const { return m_nClipPlaneState; }
		void SetClipPlane(uint32_t index, const float* plane, bool bSecondBank = false);
		const Plane& GetClipPlane(uint32_t index, bool bSecondBank = false) const;

		int SetSamplerState(int nStage, ESamplerStateType type, uint32_t value, bool bForceSet = false);
		int GetSamplerState(int nStage, ESamplerStateType type, uint32_t* value, bool bForceGet = false);
		void SetDefaultSamplerState(int nStage, ESamplerStateType type, uint32_t value);
		uint32_t GetDefaultSamplerState(int nStage, ESamplerStateType type);

		Matrix4 GetWorldTransform();
		Matrix4 GetViewTransform();
		Matrix4 GetProjTransform();
		int SetTransform(ETransformsStateType type, const Matrix4* pMatrix);
		int GetTransform(uint32_t type, Matrix4* pOut);
		void applyFogParameters();
		void applySurfaceMaterial(const _KelmMaterial* pMaterial, bool bUseGlobalAmbient = true);
		void applyLocalLightingData() {}
		void UpdateD3DPipelineTransform(bool, bool, bool) {}
		bool SetD3DFogState() { return true; }
		bool BeginEffectFF(int) { return true; }

		CVertexDeclaration* GetVertexDeclaration(int nIndex);
		int SetVertexDeclaration(int nIndex);

	private:
		bool BeginEffectShader(int nHandle, CEffectFile** pOutEffect);
		void ReleaseVertexDeclarations();
		void RestoreAfterTerrain();
		void LeaveHandle(int nNewHandle);
		bool SetupHandleState(int nHandle, int nPrevHandle);
		/** Hands the shadow map (stage 1 and its size) to a receiving mesh effect, size 0 to others. */
		void ApplyShadowReceiving(bool bReceiver);
		bool UseDeclaration(int nIndex);
		void SetFilters(uint32_t filter);
		void AlphaOff();
		void RS(ERenderState state, uint32_t value);
		void Sampler(int stage, ESamplerStateType type, uint32_t value);

		IEffectScene* m_pScene = nullptr;
		std::map<int, CEffectFile*> m_HandleMap;
		int m_nCurrentTechHandle = 0;
		CEffectFile* m_pCurrentEffect = nullptr;
		bool m_bLastBeginEffectResult = true;
		bool m_bEnableLocalLighting = true;
		bool m_bEnableFog = true;
		bool m_bDisableD3DAlphaTesting = false;
		bool m_bDisableZWrite = false;
		bool m_bZEnabled = true;
		bool m_bUsingShadowMap = false;
		bool m_bFullScreenGlow = false;
		Vector4 m_glowness{1.f, 1.f, 1.f, 1.f};
		int m_nGlowTechnique = 0;
		int m_nScreenWaveTechnique = 0;
		int m_nMaxLocalLights = 4;
		bool m_bDisableD3DCulling = false;
		int m_nClipPlaneState = 0;
		bool m_bClipPlaneEnabled = false;
		Plane m_clipPlanes[2][3];
		bool m_bScreenWaveEffect = false;
		int m_nDefaultEffectMapping = 30;
		uint32_t m_samplerCache[8][16] = {};
		uint32_t m_defaultSamplers[8][16] = {};
		CVertexDeclaration* m_pVertexDeclarations[15] = {};
		bool m_bDeclarationRequested[15] = {};
		CShadowMap* m_pShadowMap = nullptr;
	};

	/** Registers the ten built-in effect texts as embedded files, once per process. */
	class CStaticInitRes
	{
	public:
		static void StaticInit();

	private:
		CStaticInitRes();
	};
}
