/*
 * Resets a scene's render state and keeps its books: the render lists, the pass flags, the current
 * object and the draw budget of each importance group. CleanupSceneState starts a frame, and
 * Cleanup builds on it to forget what otherwise lasts across frames. SetMaxRenderCount and
 * CheckAddRenderCount share two arrays indexed by group, one for limits and one for counts, and
 * the frame reset zeroes only the counts.
 */
#include "scene/SceneState.h"

#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/GlobalTime.h"
#include "scene/IScene.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/object/BaseObject.h"

#include <algorithm>

namespace KelmEngine
{
	CBaseObject* SceneState::m_pCurrentSceneObject = nullptr;

	void SceneState::SetBatchedElementDrawer(CBatchedElementDraw* pDrawer)
	{
		// The link runs both ways, so the drawer can read this state's view and eye. Passing null
		// clears only this side of it.
		m_pBatchedDrawer = pDrawer;
		if (pDrawer != nullptr)
			pDrawer->SetSceneState(this);
	}

	SceneState::SceneState(IScene* pScene) : m_pScene(pScene)
	{
		// The scene's global material starts grey, with no specular or emissive light.
		for (_KelmMaterial* pMaterial : {&m_GlobalMaterial, &m_LocalMaterial})
		{
			pMaterial->Diffuse = pMaterial->Ambient = pMaterial->Specular = pMaterial->Emissive = LinearColor(0.f, 0.f, 0.f, 0.f);
		}
		// Only the global material gets the grey; the local one stays all zero until someone fills
		// it in.
		m_GlobalMaterial.Diffuse = m_GlobalMaterial.Ambient = LinearColor(0.3f, 0.3f, 0.3f, 0.3f);
		m_RenderOrderList.reserve(16);
		m_CharacterList.reserve(16);
		m_OpaqueMeshList.reserve(16);
		m_ShadowCasterList.reserve(16);
		m_ShadowReceiverList.reserve(16);
		m_FadedMeshList.reserve(16);
		m_BlendedMeshList.reserve(16);
		m_BlendedCharacterList.reserve(4);
		m_ParticleSystemList.reserve(32);
		CleanupSceneState();
		// The pointer is static, so constructing any scene state clears the current object for all
		// the others as well.
		m_pCurrentSceneObject = nullptr;
	}

	SceneState::~SceneState() = default;

	// Leaves alone the shadow-pass, stereo and camera-moved flags, the pipeline number and the
	// budget limits; whoever sets those must also put them back.
	void SceneState::CleanupSceneState()
	{
		m_faceGroups.Clear();
		m_RenderOrderList.clear();
		m_CharacterList.clear();
		m_BlendedCharacterList.clear();
		m_MissileList.clear();
		m_OpaqueMeshList.clear();
		m_BlendedMeshList.clear();
		m_FadedMeshList.clear();
		m_BlendedOverlayList.clear();
		m_SolidOverlayList.clear();
		m_ShadowCasterList.clear();
		m_ShadowReceiverList.clear();
		m_DeferredLightPool.clear();
		m_ZoneList.clear();
		m_PortalList.clear();
		m_SelectionGroupList.clear();
		m_RenderTargetList.clear();

		m_bSortTranslucentFaces = false;
		m_fAlphaFactor = 1.f;
		m_nCullMode = 2;
		m_pCurrentEffect = nullptr;
		m_bIgnoreTransparent = false;
		m_bDeferredShading = false;
		m_bUseLocalMaterial = false;
		m_bGlobalLOD = true;
		m_vLightStrength[0] = 1.f;
		m_vLightStrength[1] = 0.f;
		m_vLightStrength[2] = 0.f;
		m_nRenderState = RS_NORMAL;
		// The array keeps its size and the limits stay, so a group limited to 3 draws admits three
		// again in the new frame.
		std::fill(m_RenderCounts.begin(), m_RenderCounts.end(), 0);
		m_nGlobalTime = (int)globalTime;
	}

	void SceneState::Cleanup()
	{
		CleanupSceneState();
		m_ParticleSystemList.clear();
		m_matView = Matrix4::IDENTITY;
		m_matProjection = Matrix4::IDENTITY;
		m_nFrameNumber = 0;
		// Eye and look-at both end at the origin, so no view direction can be derived from them
		// until the scene sets them again.
		vEye = DVector3(0.0, 0.0, 0.0);
		vLookAt = DVector3(0.0, 0.0, 0.0);
	}

	int SceneState::DeleteDeviceObjects()
	{
		m_ParticleSystemList.clear();
		return 0;
	}

	CBaseCamera* SceneState::GetCamera()
	{
		return m_pScene != nullptr ? m_pScene->GetCurrentCamera() : nullptr;
	}

	bool SceneState::IsLODEnabled() const
	{
		// With no current object the answer is false, even while the global switch is on.
		return m_bGlobalLOD && m_pCurrentSceneObject != nullptr && m_pCurrentSceneObject->IsLODEnabled();
	}

	void SceneState::AddParticleSystem(IParticleSystem* pSystem)
	{
		if (pSystem == nullptr)
			return;
		for (const ParticleSystemRef& listed : m_ParticleSystemList)
		{
			if (listed.get() == pSystem)
				return;
		}
		m_ParticleSystemList.emplace_back(pSystem);
	}

	bool SceneState::CheckAddRenderCount(int nGroup)
	{
		// Groups outside either array are admitted without being counted. For a group with limit
		// 2, counts 0 and 1 pass and are raised to 1 and 2; the third request finds 2 >= 2 and is
		// refused.
		if (nGroup < 0 || nGroup >= (int)m_RenderCounts.size() || nGroup >= (int)m_MaxRenderCounts.size())
			return true;
		if (m_RenderCounts[nGroup] >= m_MaxRenderCounts[nGroup])
			return false;
		++m_RenderCounts[nGroup];
		return true;
	}

	void SceneState::SetMaxRenderCount(int nGroup, int nCount)
	{
		// A negative group can never be limited: CheckAddRenderCount admits it.
		if (nGroup < 0)
			return;
		if ((int)m_RenderCounts.size() < nGroup + 1)
			m_RenderCounts.resize(nGroup + 1, 0);
		// Lower groups created by the growth get 65535 as their limit: limiting group 3 first also
		// gives groups 0 to 2 an entry, and from then on their draws are counted.
		if ((int)m_MaxRenderCounts.size() < nGroup + 1)
			m_MaxRenderCounts.resize(nGroup + 1, 65535);
		m_MaxRenderCounts[nGroup] = nCount;
		// A limit of 0 or less closes the group for good, since a zeroed count already reaches it.
		m_RenderCounts[nGroup] = nCount;
	}

	int SceneState::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef SceneState S;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("CurrentRenderPipeline", FieldType_Int, [](S* c, int v) { c->m_nCurrentRenderPipeline = v; return 0; },
			[](S* c, int* v) { *v = c->m_nCurrentRenderPipeline; return 0; }, nullptr, nullptr, o);
		pClass->AddField("RenderState", FieldType_Int, [](S* c, int v) { c->m_nRenderState = v; return 0; },
			[](S* c, int* v) { *v = c->m_nRenderState; return 0; }, nullptr, nullptr, o);
		pClass->AddField("GlobalTime", FieldType_Int, [](S* c, int v) { c->m_nGlobalTime = v; return 0; },
			[](S* c, int* v) { *v = c->m_nGlobalTime; return 0; }, nullptr, nullptr, o);
		// The setter writes the normal distance, while the getter reports the shadow-map distance
		// during the shadow pass, so a value written then is not the one read back.
		pClass->AddField("CameraToCurObjectDistance", FieldType_Float, [](S* c, float v) { c->SetCameraToCurObjectDistance(v); return 0; },
			[](S* c, float* v) { *v = c->GetCameraToCurObjectDistance(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
