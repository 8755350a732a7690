// The root scene's drawing of one frame: render lists in a fixed order.
#include "scene/graph/SceneObject.h"
#include "scene/effects/SceneEffectScene.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/ISceneTerrain.h"

#include "app/FrameRateController.h"
#include "app/Globals.h"
#include "core/GlobalTime.h"
#include "math/NumberCast.h"
#include "renderer/EffectManager.h"
#include "renderer/ShadowMap.h"
#include "scene/SceneState.h"
#include "app/IRenderDevice.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/MiniSceneGraph.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/BufferPicking.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/draw/SceneDebugDrawing.h"
#include "scene/effects/SortedFaceGroups.h"
#include "scene/effects/OceanManager.h"
#include "scene/IBipedCharacter.h"
#include "util/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace KelmEngine
{
	namespace
	{
		/** Switches the effect when the technique changes between neighbouring entries. */
		void SceneUseTechnique(int nTechnique, int& nCurrent, SceneState& state)
		{
			if (nTechnique == nCurrent)
				return;
			if (EffectManager* pManager = CGlobals::GetEffectManager())
				pManager->BeginEffect(nTechnique, &state.m_pCurrentEffect);
			nCurrent = nTechnique;
		}

		int SceneCurrentTechnique()
		{
			EffectManager* pManager = CGlobals::GetEffectManager();
			return pManager != nullptr ? pManager->GetCurrentTechHandle() : -1;
		}

		struct DrawEveryObject
		{
			bool operator()(CBaseObject*) const { return true; }
		};

		/** Draws the entries of one list in order; skipped: no object, occlusion above 1,
		* not wanted by the filter, refused by the state's per-group render counts. */
		template <class List, class Filter = DrawEveryObject>
		int SceneRenderEntries(List& list, SceneState& state, Filter wanted = Filter())
		{
			if (list.empty())
				return 0;
			if (EffectManager* pManager = CGlobals::GetEffectManager())
				pManager->GetEffectByHandle(5);
			int nCurrent = SceneCurrentTechnique();
			int nCount = 0;
			for (auto& entry : list)
			{
				CBaseObject* pObject = entry.m_pRenderObject;
				if (pObject == nullptr || entry.m_nOcclusion > 1 || !wanted(pObject) ||
					!state.CheckAddRenderCount(pObject->GetRenderImportance()))
					continue;
				const int nTechnique = pObject->GetPrimaryTechniqueHandle();
				pObject->GetPrimaryAsset();
				SceneUseTechnique(nTechnique, nCurrent, state);
				state.SetCameraToCurObjectDistance(entry.m_fDistance);
				pObject->Draw(&state);
				++nCount;
			}
			return nCount;
		}
	}

	int CSceneObject::RenderList(std::vector<PostRenderObject>& list, SceneState* pState)
	{
		return SceneRenderEntries(list, *pState);
	}

	int CSceneObject::RenderList(std::vector<AlphaPostRenderObject>& list, SceneState* pState)
	{
		return SceneRenderEntries(list, *pState);
	}

	int CSceneObject::RenderList(CTrackRefRenderList& list, SceneState* pState)
	{
		return SceneRenderEntries(list, *pState);
	}

	int CSceneObject::RenderShadowCasters(SceneState* pState, const CShadowMap& map)
	{
		auto& list = pState->m_ShadowCasterList;
		if (list.empty())
			return 0;
		pState->m_nRenderGroups = RG_SHADOW_CASTERS;
		EffectManager* pManager = CGlobals::GetEffectManager();
		IRenderDevice* pDevice = CGlobals::GetRenderDevice();
		const DVector3 o = GetRenderOrigin();
		const Vector3 origin((float)o.x, (float)o.y, (float)o.z);
		int nCurrent = SceneCurrentTechnique();
		int nCount = 0;
		// A caster picks its level of detail by the distance this pass reports. Left at the
		// shadow pass's own distance, every model would cast its coarsest level, and a block
		// model's generated coarse levels lose thin parts or vanish: each caster reports the
		// camera distance it is drawn at, so its shadow has the outline it shows.
		const float fShadowDistance = pState->GetShadowMapCameraToCurObjectDistance();
		for (PostRenderObject& entry : list)
		{
			CBaseObject* pObject = entry.m_pRenderObject;
			if (pObject == nullptr || (pObject == GetCurrentPlayer() && !m_bShowMainPlayer))
				continue;
			// only effects whose current technique draws into the shadow map cast a shadow
			const int nTechnique = pObject->GetPrimaryTechniqueHandle();
			CEffectFile* pEffect = pManager != nullptr ? pManager->GetEffectByHandle(nTechnique) : nullptr;
			if (pEffect == nullptr || !pEffect->IsValid() || pEffect->GetCurrentTechniqueDesc()->nCategory != CEffectFile::TechCategory_GenShadowMap)
				continue;
			// a caster whose box the light's projection puts wholly outside the map cannot
			// change a texel of it: it is not drawn at all
			if (IViewClippingObject* pShape = pObject->GetViewClippingObject())
			{
				CShapeAABB box;
				pShape->GetAABB(&box);
				box.SetMinMax(box.GetMin() - origin, box.GetMax() - origin);
				if (!map.CanReachMap(box))
					continue;
			}
			if (nTechnique != nCurrent)
			{
				SceneUseTechnique(nTechnique, nCurrent, *pState);
				if (pDevice != nullptr)
				{
					pDevice->SetRenderState(RS_SRCBLEND, 2);
					pDevice->SetRenderState(RS_DESTBLEND, 1);
					pDevice->SetRenderState(RS_ALPHABLENDENABLE, 0);
				}
			}
			pState->SetCameraToCurObjectDistance(entry.m_fDistance);
			pState->SetShadowMapCameraToCurObjectDistance(entry.m_fDistance);
			pObject->Draw(pState);
			++nCount;
		}
		pState->SetShadowMapCameraToCurObjectDistance(fShadowDistance);
		return nCount;
	}

	int CSceneObject::RenderShadowMap()
	{
		EffectManager* pManager = CGlobals::GetEffectManager();
		CShadowMap* pShadowMap = pManager != nullptr ? pManager->GetShadowMap() : nullptr;
		if (pShadowMap == nullptr || pShadowMap->BeginShadowPass() < 0)
			return 0;
		SceneState& state = *m_pSceneState;
		state.SetShadowPass(true);
		const double dTimeDelta = state.m_dTimeDelta;
		state.m_dTimeDelta = 0.0;
		if (pShadowMap->m_bUseColorTexture)
			state.m_nRenderGroups = RG_BLOCK_SHADOW;
		const int nCount = RenderShadowCasters(&state, *pShadowMap);
		state.m_dTimeDelta = dTimeDelta;
		state.SetShadowPass(false);
		pShadowMap->EndShadowPass();
		return nCount;
	}

	int CSceneObject::RenderCharacters(SceneState* pState, CTrackRefRenderList& list)
	{
		if (list.empty())
			return 0;
		int nCurrent = SceneCurrentTechnique();
		SceneUseTechnique(12, nCurrent, *pState);
		int nCount = 0;
		for (PostRenderObject& entry : list)
		{
			CBaseObject* pObject = entry.m_pRenderObject;
			if (pObject == nullptr || entry.m_nOcclusion > 1 || !pState->CheckAddRenderCount(pObject->GetRenderImportance()))
				continue;
			// The render count is spent before this test, so a hidden player still uses up one admission.
			if (pObject == GetCurrentPlayer() && !CanShowMainPlayer())
				continue;
			if (m_nMaxCharTriangles <= 0)
				continue;
			pState->SetCameraToCurObjectDistance(entry.m_fDistance);
			pObject->Draw(pState);
			++nCount;
		}
		return nCount;
	}

	int CSceneObject::RenderSelection(uint32_t dwGroups, double dTimeDelta)
	{
		SceneState& state = *m_pSceneState;
		state.m_nRenderGroups = dwGroups;
		int nCount = 0;
		if ((dwGroups & RG_SKY) && m_bRenderSky)
		{
			if (CSkyMesh* pSky = GetCurrentSky())
			{
				pSky->Draw(&state);
				++nCount;
			}
		}
		if (dwGroups & RG_TERRAIN)
		{
			ISceneTerrain& terrain = GetGlobalTerrain();
			if (terrain.IsRenderingEnabled())
			{
				EffectManager* pManager = CGlobals::GetEffectManager();
				if (pManager == nullptr || pManager->BeginEffect(TECH_TERRAIN))
					terrain.Render();
				++nCount;
			}
		}
		if (dwGroups & RG_OPAQUE_MESHES)
		{
			state.m_fAlphaFactor = 1.f;
			nCount += RenderList(state.m_OpaqueMeshList, &state);
		}
		if (dwGroups & RG_BLENDED_MESHES)
			nCount += RenderList(state.m_BlendedMeshList, &state);
		if (dwGroups & RG_FADED_MESHES)
		{
			nCount += RenderList(state.m_FadedMeshList, &state);
			state.m_fAlphaFactor = 1.f;
		}
		if (dwGroups & RG_CHARACTERS)
			nCount += RenderCharacters(&state, state.m_CharacterList);
		if (dwGroups & RG_BLENDED_CHARACTERS)
			nCount += RenderCharacters(&state, state.m_BlendedCharacterList);
		if (dwGroups & RG_SELECTION_GROUPS)
			nCount += RenderSelectionGroups(state);
		if ((dwGroups & RG_MISSILES) && !state.m_MissileList.empty())
		{
			EffectManager* pManager = CGlobals::GetEffectManager();
			if (pManager == nullptr || pManager->BeginEffect(TECH_SIMPLE_MESH_NORMAL))
				nCount += RenderList(state.m_MissileList, &state);
		}
		if (dwGroups & RG_PARTICLES)
			nCount += RenderParticles(state);
		if (dwGroups & RG_BOUNDING_BOXES)
			RenderBoundingBoxes(state);
		if (dwGroups & RG_TRANSLUCENT_FACES)
			RenderTranslucentFaces(state);
		if (dwGroups & RG_RENDER_TARGETS)
			nCount += RenderTargets(state);
		if (dwGroups & RG_RENDER_ORDER)
			nCount += RenderList(state.m_RenderOrderList, &state);
		(void)dTimeDelta;
		return nCount;
	}

	int CSceneObject::RenderSelectionGroups(SceneState& state)
	{
		int nCount = 0;
		for (PostRenderObject& entry : state.m_SelectionGroupList)
		{
			CBaseObject* pObject = entry.m_pRenderObject;
			if (pObject == nullptr)
				continue;
			state.SetCameraToCurObjectDistance(entry.m_fDistance);
			pObject->Draw(&state);
			++nCount;
		}
		return nCount;
	}

	void CSceneObject::RenderBoundingBoxes(SceneState& state)
	{
		if (!m_bShowBoundingBox || !m_pBatchedDrawer)
			return;
		CBatchedElementDraw& drawer = *m_pBatchedDrawer;
		DebugDrawListBoxes(state.m_OpaqueMeshList, drawer, KELMVECTOR3{1.f, 0.f, 0.f}, OBJ_NO_SELECTION_DRAW);
		DebugDrawListBoxes(state.m_FadedMeshList, drawer, KELMVECTOR3{0.f, 0.f, 1.f}, OBJ_NO_SELECTION_DRAW);
		DebugDrawListBoxes(state.m_MissileList, drawer, KELMVECTOR3{0.f, 0.f, 1.f}, OBJ_NO_SELECTION_DRAW);
		DebugDrawListBoxes(state.m_CharacterList, drawer, KELMVECTOR3{0.f, 0.f, 1.f}, OBJ_NO_SELECTION_DRAW);
		if (!drawer.IsEmpty())
			drawer.DrawAll(true);
	}

	void CSceneObject::RenderTranslucentFaces(SceneState& state)
	{
		CSortedFaceGroups& faces = *state.GetFaceGroups();
		if (faces.IsEmpty())
			return;
		if (!faces.IsSorted())
		{
			CBaseCamera* pCamera = GetCurrentCamera();
			faces.Sort(pCamera != nullptr ? pCamera->GetRenderEyePosition() : Vector3(0.f, 0.f, 0.f));
		}
		EffectManager* pManager = CGlobals::GetEffectManager();
		if (pManager != nullptr && pManager->BeginEffect(TECH_STATIC_MESH))
			faces.Render();
	}

	void CSceneObject::UpdateOcean() { COceanManager::GetInstance()->ForceUpdateOcean(); }

	void CSceneObject::AutoGenPlayerRipple(double dTimeDelta)
	{
		CBaseObject* pPlayer = GetCurrentPlayer();
		if (!m_bAutoPlayerRipple || pPlayer == nullptr)
			return;
		const DVector3 p = pPlayer->GetPosition();
		const float x = (float)p.x, y = (float)p.y, z = (float)p.z;
		const float w = ISceneBlockWorld::Current().GetWaterLevel(x, y + pPlayer->GetHeight(), z, 2);
		IBipedCharacter* pCharacter = pPlayer->QueryBipedCharacter();
		const float fVerticalSpeed = pCharacter != nullptr ? pCharacter->GetVerticalSpeed() : 0.f;
		const float fPhysicsHeight = pCharacter != nullptr ? pCharacter->GetPhysicsHeight() : 0.f;
		// a player standing still in the water makes no ripple unless it bobs
		const bool bWading = (!pPlayer->IsStanding() || std::fabs(fVerticalSpeed) > 0.1f) && w >= y && w - y < 0.78f * fPhysicsHeight;
		if (!bWading)
		{
			m_fRippleTimer = 0.1f;
			return;
		}
		if (m_fRippleTimer >= 0.1f)
		{
			m_fRippleTimer = 0.f;
			COceanManager::GetInstance()->AddRipple(Vector3(x, w, z));
		}
		else
			m_fRippleTimer += (float)dTimeDelta;
	}

	void CSceneObject::UpdateFogColor()
	{
		CSkyMesh* pSky = m_bRenderSky ? GetCurrentSky() : nullptr;
		if (pSky != nullptr && pSky->IsSimulatedSky())
		{
			const float t = m_sunLight.GetCelestialAngle();
			const LinearColor base = CSkyMesh::GetFogColorAt(t);
			float color[3] = {base.r, base.g, base.b};
			CBaseCamera* pCamera = GetCurrentCamera();
			if (pCamera != nullptr)
			{
				const DVector3 eye = pCamera->GetEyePosition();
				const DVector3 at = pCamera->GetLookAtPosition();
				Vector3 f((float)(at.x - eye.x), (float)(at.y - eye.y), (float)(at.z - eye.z));
				const float fLength = f.length();
				if (fLength > 0.f)
					f = f / fLength;
				const Vector3 sun = m_sunLight.GetSunDirection();
				const float o = std::max(0.f, -(sun.x * f.x + sun.y * f.y + sun.z * f.z));
				float* sunset = o > 0.f ? m_sunLight.CalcSunriseSunsetColors(t) : nullptr;
				if (sunset != nullptr)
				{
					// the glow first fades towards the sky colour by its own weight
					const float w = sunset[3];
					for (int i = 0; i < 3; ++i)
					{
						sunset[i] = color[i] * (1.f - w) + sunset[i] * w;
						color[i] = color[i] * (1.f - o) + sunset[i] * o;
					}
				}
			}
			SetFogColor(LinearColor(color[0], color[1], color[2], 1.f));
			return;
		}
		const LinearColor fog = m_sunLight.ComputeFogColor();
		SetFogColor(LinearColor(fog.r * m_fogColorFactor.r, fog.g * m_fogColorFactor.g, fog.b * m_fogColorFactor.b, fog.a * m_fogColorFactor.a));
	}

	int CSceneObject::RenderParticles(SceneState& state)
	{
		int nCount = 0;
		auto& systems = state.m_ParticleSystemList;
		for (size_t i = 0; i < systems.size();)
		{
			if (!systems[i]->HasLiveInstance())
			{
				// The last entry takes the place of a system without live instances.
				systems[i] = systems.back();
				systems.pop_back();
				continue;
			}
			nCount += systems[i]->DrawParticles(&state);
			++i;
		}
		return nCount;
	}

	int CSceneObject::RenderTargets(SceneState& state)
	{
		int nCount = 0;
		// Drawing may run paint scripts that queue more targets: walk by index.
		for (size_t i = 0; i < state.m_RenderTargetList.size(); ++i)
		{
			ref_ptr<CRenderTarget> pTarget(state.m_RenderTargetList[i].get());
			if (pTarget)
			{
				pTarget->Draw(&state);
				++nCount;
			}
		}
		return nCount;
	}

	int CSceneObject::DrawMiniSceneGraphs(double dTimeDelta, int nPipelineOrder)
	{
		if (!m_bEnableMiniSceneGraph)
			return 0;
		const bool bOverlay = nPipelineOrder == 51;
		int nCount = 0;
		// Drawing runs paint scripts that may create or delete graphs: read by index, hold each one.
		for (size_t i = 0; i < m_miniSceneGraphs.size(); ++i)
		{
			ref_ptr<CMiniSceneGraph> pGraph(m_miniSceneGraphs[i]);
			const int nOrder = pGraph->GetRenderPipelineOrder();
			if (bOverlay ? nOrder != 51 : nOrder > 49)
				continue;
			if (!pGraph->IsVisible() || !pGraph->IsCameraEnabled() || !pGraph->IsDirty())
				continue;
			if (!bOverlay && !pGraph->IsNeedUpdate())
				continue;
			if (bOverlay && nCount == 0)
			{
				// The overlay draws over the finished scene, with a depth buffer of its own.
				if (IRenderDevice* pDevice = CGlobals::GetRenderDevice())
				{
					pDevice->SetClearDepth(1.f);
					pDevice->SetRenderState(RS_ZWRITEENABLE, 1);
					pDevice->Clear(false, true, false);
				}
			}
			pGraph->Draw((float)dTimeDelta);
			++nCount;
		}
		return nCount;
	}

	int CSceneObject::AdvanceScene(double dTimeDelta, int nPipelineOrder)
	{
		if (!m_bInitialized)
			return kSceneNotDrawn;
		CFrameRateController* pGameClock = CGlobals::GetFrameRateController(CFrameRateController::FRC_GAME);
		if (dTimeDelta > 0.0 && pGameClock != nullptr && pGameClock->IsPaused())
			dTimeDelta = pGameClock->GetLastStep();
		globalTime = KelmEngine::SaturatingCast<int64_t>(CGlobals::GetGameTime() * 1000.0);
		SceneState& state = *m_pSceneState;
		state.SetCurrentRenderPipeline(nPipelineOrder);
		// The 3D overlay stage draws the mini scene graphs of order 51 only.
		if (nPipelineOrder == 51)
		{
			DrawMiniSceneGraphs(dTimeDelta, nPipelineOrder);
			return 0;
		}
		if (DrawMiniSceneGraphs(dTimeDelta, nPipelineOrder) > 0)
		{
			if (EffectManager* pManager = CGlobals::GetEffectManager())
				pManager->EndEffect();
		}

		CBaseCamera* pCamera = GetCurrentCamera();
		if (!m_bEnableScene || GetCurrentPlayer() == nullptr || pCamera == nullptr)
		{
			RenderHeadOnDisplay(0);
			state.CleanupSceneState();
			for (int i = 0; i < GetChildCount(); ++i)
			{
				CBaseObject* pChild = GetChild(i);
				if (pChild->IsVisible())
				{
					pChild->ViewTouch();
					pChild->PrepareRender(pCamera, &state);
				}
			}
			state.m_nRenderGroups = RG_RENDER_TARGETS;
			RenderTargets(state);
			return kSceneNotDrawn;
		}

		state.m_dTimeDelta = dTimeDelta;
		++state.m_nFrameNumber;
		CSceneEffectScene::Attach();
		PrepareRender(pCamera, &state);
		UpdateFogColor();
		EffectManager* pManager = CGlobals::GetEffectManager();
		if (pManager != nullptr)
		{
			pManager->EnableFog(IsFogEnabled());
			pManager->SetD3DFogState();
		}
		// Render targets draw with a time step of 0, before the scene's own lists.
		state.m_dTimeDelta = 0.0;
		state.m_nRenderGroups = RG_RENDER_TARGETS;
		RenderTargets(state);
		if (pManager != nullptr)
			pManager->EndEffect();
		// the terrain follows the camera before anything draws it (the shadow pass included)
		ISceneTerrain& terrain = GetGlobalTerrain();
		if (terrain.IsRenderingEnabled())
			terrain.Update(false);
		// the sun's shadow map, while shadows are on and the sun stands high enough
		CSortedFaceGroups& faces = *state.GetFaceGroups();
		if (IsShadowMapEnabled())
		{
			faces.Clear();
			state.m_bSortTranslucentFaces = false;
			RenderShadowMap();
		}
		state.m_dTimeDelta = dTimeDelta;
		ISceneBlockWorld& blocks = ISceneBlockWorld::Current();
		blocks.DrawMultiFrameBlockWorld();

		RenderSelection(RG_TERRAIN);
		// solid and alpha-tested blocks after the terrain, before every other object
		blocks.PreRender(false);
		blocks.RenderPass(0);
		blocks.RenderPass(1);

		// from the opaque meshes to the blended ones, models hand their translucent faces to the face groups
		if (!faces.IsEmpty())
			faces.Clear();
		state.m_bSortTranslucentFaces = true;
		state.m_nRenderGroups = RG_OPAQUE_MESHES;
		state.m_fAlphaFactor = 1.f;
		RenderList(state.m_OpaqueMeshList, &state);
		state.m_nRenderGroups = RG_FADED_MESHES;
		const int nFaded = RenderList(state.m_FadedMeshList, &state);
		state.m_fAlphaFactor = 1.f;
		state.m_nRenderGroups = RG_CHARACTERS;
		int nCharacters = RenderCharacters(&state, state.m_CharacterList);
		// selected objects draw in their own stage, after the unselected opaque scene
		state.m_nRenderGroups = RG_SELECTION_GROUPS;
		RenderSelectionGroups(state);
		// the solid head-on displays draw with the opaque scene
		RenderHeadOnDisplay(3);
		// the current sky, behind everything drawn so far and before what blends over it
		if (m_bRenderSky)
		{
			if (CSkyMesh* pSky = GetCurrentSky())
			{
				state.m_nRenderGroups = RG_SKY;
				pSky->Draw(&state);
			}
		}
		blocks.DrawMultiFrameBlockWorldOnSky();
		// the flying missiles
		RenderSelection(RG_MISSILES);
		// liquids over the sky
		blocks.RenderPass(3);
		RenderHeadOnDisplay(2);
		m_pBatchedDrawer->DrawBatchedParticles(true);
		// blended blocks, then the blended characters
		blocks.RenderPass(2);
		state.m_nRenderGroups = RG_BLENDED_CHARACTERS;
		nCharacters += RenderCharacters(&state, state.m_BlendedCharacterList);
		RenderHeadOnDisplay(0);
		if (m_bGenerateReport)
		{
			char sText[50];
			std::snprintf(sText, sizeof(sText), "F->B:%d B->F:%d(%d) char:%d(%d) post:%d", (int)state.m_OpaqueMeshList.size(),
				(int)state.m_FadedMeshList.size(), nFaded, (int)(state.m_CharacterList.size() + state.m_BlendedCharacterList.size()), nCharacters,
				(int)state.m_BlendedMeshList.size());
			if (CReport* pReport = CGlobals::GetReport())
				pReport->SetString("meshes", sText);
		}
		state.m_bSortTranslucentFaces = false;
		state.m_nRenderGroups = RG_BLENDED_MESHES;
		RenderList(state.m_BlendedMeshList, &state);
		// the translucent faces the models collected, far to near
		if (!faces.IsEmpty())
		{
			RenderSelection(RG_TRANSLUCENT_FACES);
			faces.Clear();
		}
		state.m_nRenderGroups = RG_RENDER_ORDER;
		RenderList(state.m_RenderOrderList, &state);
		const int nParticles = RenderSelection(RG_PARTICLES, dTimeDelta);
		if (m_bGenerateReport)
		{
			char sText[50];
			std::snprintf(sText, sizeof(sText), "%d", nParticles);
			if (CReport* pReport = CGlobals::GetReport())
				pReport->SetString("particles", sText);
		}
		RenderSelection(RG_BOUNDING_BOXES);
		if (m_bShowPortalSystem)
			state.m_nRenderGroups = RG_PORTAL_SYSTEM;
		RenderHeadOnDisplay(1);
		RemoveDeadObjects();
		// a pick of the frame on screen reads the new frame
		MarkBackBufferPickDirty();
		return 0;
	}
}
