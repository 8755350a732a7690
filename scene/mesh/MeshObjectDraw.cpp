// Drawing of a mesh object: per-object material and texture filtering, then
// the level of detail of its shared model with the object's own textures,
// the technique's parameters and the world matrix, and its XRef instances.
#include "scene/mesh/MeshObject.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "app/KelmEngineSettings.h"
#include "assets/model/KelmXStaticBase.h"
#include "core/DynamicAttributeField.h"
#include "core/ParameterBlock.h"
#include "core/Variable.h"
#include "math/Color.h"
#include "math/Vector4.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "scene/IScene.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/SceneState.h"
#include "scene/mesh/MeshEntity.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		constexpr int kNotDrawn = (int)0x80000008u;
	}

	namespace
	{
		/** Stage 0's filters: point, or the effect manager's defaults. */
		void SetStageZeroFiltering(bool bPoint)
		{
			EffectManager* pManager = CGlobals::GetEffectManager();
			if (pManager == nullptr)
				return;
			// The normal case writes the defaults back instead of leaving the sampler alone, so an
			// object drawn after a point-filtered one does not inherit its filters.
			pManager->SetSamplerState(0, SAMP_MINFILTER, bPoint ? 1u : pManager->GetDefaultSamplerState(0, SAMP_MINFILTER));
			pManager->SetSamplerState(0, SAMP_MAGFILTER, bPoint ? 1u : pManager->GetDefaultSamplerState(0, SAMP_MAGFILTER));
		}

		/** True when the object takes its light from the blocks around it in this pass. */
		bool IsLitByBlocks(const CBaseObject& object, const SceneState& state)
		{
			return object.CheckAttribute(OBJ_BLOCK_LIGHT) && !state.IsShadowPass() && ISceneBlockWorld::Current().IsCameraInBlockWorld();
		}
	}

	// The result tells Draw whether to use point filtering, not whether lighting was applied: a
	// block-lit object can still get false.
	bool CMeshObject::ApplyBlockLighting(SceneState& state)
	{
		if (!IsLitByBlocks(*this, state))
			return false;
		ISceneBlockWorld& world = ISceneBlockWorld::Current();
		const DVector3 vPos = GetPosition();
		uint16_t bx = 0, by = 0, bz = 0;
		// The 0.1 lifts the sampled point off the object's base, so rounding at a block boundary
		// does not pick the block below.
		world.ConvertToBlockIndex((float)vPos.x, (float)vPos.y + 0.1f, (float)vPos.z, bx, by, bz);
		uint8_t light[2] = {0, 0};
		world.GetBlockMeshBrightness(bx, by, bz, light, 2);
		// The floor of 0.1 keeps an object in a dark block from going fully black.
		const float t = std::max(world.GetLightBrightnessFloat(light[0]), 0.1f);
		const float s = std::max(world.GetLightBrightnessFloat(light[1]), 0.1f);
		float* pStrength = state.GetCurrentLightStrength();
		// The order is swapped against the light array: light[1] goes to slot 0 and light[0] to
		// slot 1.
		pStrength[0] = s;
		pStrength[1] = t;
		_KelmMaterial& material = state.GetLocalMaterial();
		if (state.IsDeferredShading())
			material.Diffuse = LinearColor(1.f, 1.f, 1.f, 1.f);
		else
		{
			// the brighter of the torch light and the sun light scaled by the sun's intensity
			const float k = world.GetSunIntensity();
			// With t = 0.3, s = 0.8 and k = 0.5, s * k is 0.4 and wins: d = 0.4, ambient 0.28,
			// diffuse 0.16.
			const float d = t <= s * k ? s * k : t;
			material.Ambient = LinearColor(0.7f * d, 0.7f * d, 0.7f * d, 1.f);
			material.Diffuse = LinearColor(0.4f * d, 0.4f * d, 0.4f * d, 1.f);
		}
		state.EnableLocalMaterial(true);
		return world.GetUsePointTextureFiltering();
	}

	float CMeshObject::AnimateCtorPercentage_linear(float fPercentage, float fDeltaTime, float fHeight)
	{
		// The speed is height per unit of time, so a taller mesh takes longer: speed 2, a step of
		// 0.5 and height 4 add 0.25. The height must not be zero; DrawInner calls this only above
		// 0.01.
		const float fNext = fPercentage + KelmEngineSettings::GetSingleton().GetCtorSpeed() * fDeltaTime / fHeight;
		return std::max(std::min(fNext, 1.f), 0.f);
	}

	int CMeshObject::Draw(SceneState* sceneState)
	{
		if (!m_pAsset || !m_pAsset->IsValid())
			return kNotDrawn;
		SceneState::SetCurrentSceneObject(this);
		if (sceneState != nullptr)
			SetFrameNumber(sceneState->m_nFrameNumber);
		CApplyObjectLevelParamBlock scope(GetEffectParamBlock(false));

		// Comes before the colour fields, which write to the same local material and so override
		// the block light's colours.
		const bool bPointFiltering = sceneState != nullptr && ApplyBlockLighting(*sceneState);
		// Colour fields of the object tint its material.
		if (sceneState != nullptr)
		{
			// colorAmbient is looked up only inside this branch, so without colorDiffuse it has no
			// effect.
			if (CDynamicAttributeField* pDiffuse = GetDynamicField(std::string("colorDiffuse")))
			{
				_KelmMaterial& material = sceneState->GetLocalMaterial();
				material.Diffuse = LinearColor((uint32_t)pDiffuse->GetValue().ToUInt());
				if (CDynamicAttributeField* pAmbient = GetDynamicField(std::string("colorAmbient")))
				{
					const LinearColor ambient((uint32_t)pAmbient->GetValue().ToUInt());
					if (sceneState->IsDeferredShading())
					{
						// deferred shading has no ambient term: the ambient colour lights the diffuse one
						material.Diffuse = LinearColor(material.Diffuse.r + ambient.r, material.Diffuse.g + ambient.g,
							material.Diffuse.b + ambient.b, material.Diffuse.a + ambient.a);
						material.Ambient = LinearColor(0.f, 0.f, 0.f, 0.f);
					}
					else
						material.Ambient = ambient;
				}
				sceneState->EnableLocalMaterial(true);
			}
		}
		SetStageZeroFiltering(bPointFiltering);
		Matrix4 mxWorld;
		GetRenderMatrix(mxWorld, 0);
		const float fDistance = sceneState != nullptr ? sceneState->GetCameraToCurObjectDistance() : 0.f;
		DrawInner(sceneState, &mxWorld, fDistance, scope.GetParamsBlock());
		// The local material belongs to the scene state, so it is switched off before another
		// object draws with that state.
		if (sceneState != nullptr)
			sceneState->EnableLocalMaterial(false);
		return 0;
	}

	int CMeshObject::DrawInner(SceneState* sceneState, const Matrix4* pWorld, float fCameraDistance, CParameterBlock* pBlock)
	{
		if (!m_pAsset || !m_pAsset->IsValid())
			return kNotDrawn;
		if (GetPrimaryTechniqueHandle() < 0)
		{
			// The handle is decided now; drawing starts with the next frame.
			SetParamsFromAsset();
			if (!m_pAsset->IsInitialized())
			{
				m_pAsset->InitDeviceObjects();
				m_pAsset->RestoreDeviceObjects();
			}
			return kNotDrawn;
		}
		EffectManager* pManager = CGlobals::GetEffectManager();
		if (pManager != nullptr && !pManager->GetLastBeginEffectResult())
			return kNotDrawn;
		// With level of detail off, or without a scene state, the distance is ignored and level 0
		// is drawn.
		const int nLevel = (sceneState != nullptr && sceneState->IsLODEnabled()) ? m_pAsset->GetLodIndex(fCameraDistance) : 0;
		CKelmXStaticBase* pModel = m_pAsset->GetMesh(nLevel);
		if (pModel == nullptr)
			return kNotDrawn;
		// The model is shared by every object of the asset: each writes its own textures before it renders.
		for (int i = 0; i < pModel->GetNumReplaceableTextures(); ++i)
		{
			// A slot that is null in the model is skipped, even if the object holds a texture for
			// it.
			TextureEntity* pCurrent = pModel->GetReplaceableTexture(i);
			if (pCurrent == nullptr)
				continue;
			TextureEntity* pOwn = GetReplaceableTexture(i);
			if (pOwn != pCurrent)
				pModel->SetReplaceableTexture(i, pOwn);
		}
		CApplyObjectLevelParamBlock scope(pBlock);
		const bool bShadowPass = sceneState != nullptr && sceneState->IsShadowPass();
		// In a shadow pass a selected object goes on to the normal drawing below, whatever the
		// render groups are.
		if (GetSelectGroupIndex() >= 0 && !bShadowPass)
		{
			// A selected object is drawn only in the selection stage.
			if (sceneState != nullptr && (sceneState->m_nRenderGroups & RG_SELECTION_GROUPS) == 0)
				return 0;
			// A selection effect other than 0 or 1 keeps the effect that is already current; the
			// object's own technique then begins only if there is none.
			if (pManager != nullptr && (pManager->GetCurrentEffectFile() == nullptr || GetSelectionEffect() == 0 || GetSelectionEffect() == 1))
			{
				// Taken before BeginEffect, which can change the current effect file and with it
				// the answer.
				const bool bOwnEffectOnly = pManager->GetCurrentEffectFile() == nullptr;
				pManager->BeginEffect(GetPrimaryTechniqueHandle());
				// the selection effect 1 samples like the blocks around the object
				if (!bOwnEffectOnly && GetSelectionEffect() == 1 && sceneState != nullptr && IsLitByBlocks(*this, *sceneState) &&
					ISceneBlockWorld::Current().GetUsePointTextureFiltering())
					SetStageZeroFiltering(true);
			}
		}
		// Only a draw that turned culling off turns it on again; if it was off already, the outer
		// setting survives.
		bool bRestoreCulling = false;
		if (m_bDisableFaceCulling && pManager != nullptr && !pManager->IsD3DCullingDisabled())
		{
			pManager->DisableD3DCulling(true);
			bRestoreCulling = true;
		}
		CEffectFile* pEffect = pManager != nullptr ? pManager->GetCurrentEffectFile() : nullptr;
		if (pEffect != nullptr)
		{
			Vector3 vMin, vMax;
			m_pAsset->GetBoundingBox(&vMin, &vMax);
			const int nHandle = GetPrimaryTechniqueHandle();
			// Handles 8 and 4 fill in parameters of their own and do not apply the parameter
			// blocks here, though pBlock still reaches Render.
			if (nHandle == 8)
			{
				const float h = vMax.y;
				// A nearly flat mesh has nothing to grow and would mean dividing by almost zero,
				// so it counts as finished at once.
				if (h > 0.01f)
				{
					const KelmEngineSettings& settings = KelmEngineSettings::GetSingleton();
					// The first component is the height built so far: 0.25 of a mesh 8 high gives
					// 2.
					const Vector4 fog(GetCtorPercentage() * h, settings.GetCtorHeight(), 1.f, 0.1f);
					const LinearColor color = settings.GetCtorColor();
					pEffect->applyFogParameters(true, &fog, &color);
					const float fDelta = sceneState != nullptr ? (float)sceneState->m_dTimeDelta : 0.f;
					// Advanced after the parameters are set, so this draw uses the old percentage
					// and the next one the new. Without a scene state the step is 0.
					SetCtorPercentage(AnimateCtorPercentage_linear(GetCtorPercentage(), fDelta, h));
				}
				else
					SetCtorPercentage(1.f);
			}
			else if (nHandle == 4)
			{
				const double t = CGlobals::GetGameTime();
				const float h = std::max(1.f, vMax.y);
				const DVector3 o = IScene::GetInstance().GetRenderOrigin();
				// Time is wrapped to one turn and the origin to 6 units while still double, so the
				// floats stay small and precise however long the game runs. A time of 10 gives
				// about 3.717; an origin of 20 gives 2 and one of -20 gives -2, as trunc keeps the
				// sign.
				const Vector4 v((float)(t - std::trunc(t / 6.2831855) * 6.2831855), h, (float)(o.x - std::trunc(o.x / 6.0) * 6.0),
					(float)(o.z - std::trunc(o.z / 6.0) * 6.0));
				pEffect->setParameter(45, &v, -1);
			}
			else if (pBlock != nullptr)
				pBlock->ApplyToEffect(pEffect);
			else
			{
				// Asset first, object second: where both set the same parameter, the object's
				// value is written last.
				if (CParameterBlock* pAssetBlock = m_pAsset->GetParamBlock(false))
					pAssetBlock->ApplyToEffect(pEffect);
				if (CParameterBlock* pOwnBlock = GetEffectParamBlock(false))
					pOwnBlock->ApplyToEffect(pEffect);
			}
			std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
			if (pWorld != nullptr)
				stack.push_back(*pWorld);
			pModel->Render(sceneState, pEffect, true, true, 0.f, pBlock);
			if (pWorld != nullptr)
				stack.pop_back();
		}
		// Done before the XRef instances draw, so they do not inherit this object's culling
		// setting.
		if (bRestoreCulling)
			pManager->DisableD3DCulling(false);
		SearchXRefObject();
		// The instances are drawn even when no effect file is current and the model itself was
		// left out.
		for (auto& pInstance : m_xrefInstances)
		{
			if (pInstance)
				pInstance->DrawInner(sceneState, pWorld, fCameraDistance);
		}
		return 0;
	}
}
