// The mini scene graph's frame: preparing its render lists and drawing them
// into its render target or onto the current frame.
#include "scene/graph/MiniSceneGraph.h"

#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "assets/TextureEntity.h"
#include "math/Color.h"
#include "renderer/EffectManager.h"
#include "scene/camera/CanvasCamera.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/draw/EffectTextureStateStack.h"
#include "scene/draw/SceneDebugDrawing.h"
#include "scene/effects/SkyMesh.h"
#include "scene/effects/SortedFaceGroups.h"
#include "scene/object/HeadOnDisplayDrawing.h"
#include "scene/graph/RenderListOrder.h"
#include "scene/graph/SceneObject.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		/** The effect manager's default sampler table as the texture filter guard reads it. */
		class CMiniSamplerStates : public IDefaultSamplerStates
		{
		public:
			// The manager is kept by reference and not owned, so the adapter must not outlive it;
			// Draw builds one only after checking the manager for null.
			explicit CMiniSamplerStates(EffectManager& manager) : m_manager(manager) {}
			uint32_t GetDefaultSamplerState(int nStage, int nType) override
			{
				return m_manager.GetDefaultSamplerState(nStage, (ESamplerStateType)nType);
			}
			void SetDefaultSamplerState(int nStage, int nType, uint32_t nValue) override
			{
				m_manager.SetDefaultSamplerState(nStage, (ESamplerStateType)nType, nValue);
			}

		private:
			EffectManager& m_manager;
		};

		/** Makes the graph the scene its objects consult, until the guard ends. */
		class CMiniSceneSwap
		{
		public:
			// The old scene is read in the initialiser, before the body replaces it. Guards nest:
			// PrepareRender and RenderHeadOnDisplay open one inside that of Draw_Internal, which
			// saves and puts back the graph itself, and the outermost guard then restores the
			// scene that was registered before the frame.
			explicit CMiniSceneSwap(IScene* pScene) : m_pSaved(IScene::GetRegisteredInstance()) { IScene::SetInstance(pScene); }
			~CMiniSceneSwap() { IScene::SetInstance(m_pSaved); }
			// A copy would restore the saved scene a second time, at the end of its own life.
			CMiniSceneSwap(const CMiniSceneSwap&) = delete;
			CMiniSceneSwap& operator=(const CMiniSceneSwap&) = delete;

		private:
			IScene* m_pSaved;
		};

		/** Puts a view-projection matrix into the GUI root for a scope and restores
		* the one it held (or the lack of one). */
		class CGUIViewProjSwap
		{
		public:
			explicit CGUIViewProjSwap(const Matrix4& viewProj) : m_pGUI(CGlobals::GetGUI())
			{
				if (m_pGUI == nullptr)
					return;
				// Read before the new matrix overwrites it; the result tells the destructor
				// whether to restore a matrix or to clear it.
				m_bHadSaved = m_pGUI->GetViewProjMatrix(m_saved);
				m_pGUI->SetViewProjMatrix(viewProj);
			}
			~CGUIViewProjSwap()
			{
				if (m_pGUI == nullptr)
					return;
				if (m_bHadSaved)
					m_pGUI->SetViewProjMatrix(m_saved);
				else
					m_pGUI->ClearViewProjMatrix();
			}
			CGUIViewProjSwap(const CGUIViewProjSwap&) = delete;
			CGUIViewProjSwap& operator=(const CGUIViewProjSwap&) = delete;

		private:
			// Looked up once, so both ends of the scope act on the same root; when it is null both
			// do nothing.
			IGUIRoot* m_pGUI;
			Matrix4 m_saved;
			bool m_bHadSaved = false;
		};
	}

	// True only while the texture exists and its use count is above zero, so a texture nobody uses
	// asks for no redraw.
	bool CMiniSceneGraph::IsNeedUpdate()
	{
		TextureEntity* pTexture = GetTexture();
		return pTexture != nullptr && pTexture->GetUseCount() > 0;
	}

	// Draws one frame. The pipeline order picks the target: 49 draws into the graph's own texture
	// between Begin and End, 50 draws onto the current frame without clearing it. All early
	// returns come before the matrix stacks are pushed; a new return after that point would have
	// to pop them.
	void CMiniSceneGraph::Draw(float fTimeDelta)
	{
		if (!m_bCameraEnabled || !m_pCamera)
		{
			CLogger::GetSingleton().WriteFormated(kCameraDisabledWarning);
			return;
		}
		const int nOrder = m_nRenderPipelineOrder;
		// Lowered before the drawing, so a change that marks the graph dirty during the frame is
		// kept for the next one.
		if (IsDirty())
			SetDirty(false);
		const bool bIntoTexture = nOrder <= 49;
		if (bIntoTexture)
		{
			if (!Begin())
				return;
			// The clear colour goes through the packed form, so each component is quantised to 8 bits.
			const LinearColor color = LinearColor(Color(m_bFogEnabled ? GetFogColor() : GetBackGroundColor()));
			Clear(color, 1.f, 0, 3);
		}
		CCanvasCamera* pCamera = m_pCamera.get();
		// The camera moves first, so the matrices pushed below belong to this frame's time step.
		pCamera->FrameMove(fTimeDelta);

		std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
		std::vector<Matrix4>& view = CGlobals::GetViewMatrixStack();
		std::vector<Matrix4>& proj = CGlobals::GetProjectionMatrixStack();
		// Pushing leaves the surrounding frame's matrices underneath, ready to return when the
		// three stacks are popped.
		world.push_back(Matrix4::IDENTITY);
		proj.push_back(pCamera->GetProjMatrix());
		view.push_back(pCamera->GetViewMatrix());
		EffectManager* pManager = CGlobals::GetEffectManager();
		if (pManager != nullptr)
			pManager->UpdateD3DPipelineTransform(true, true, true);
		// Must follow the camera's move and come before Draw_Internal, whose PrepareRenderObject
		// culls through the camera with CanSeeObject.
		pCamera->UpdateFrustum();
		CSceneObject* pRoot = CSceneObject::GetInstance();
		// Render coordinates are relative to the root scene's origin, or to zero without a root
		// scene. RenderSelection subtracts this value from the eye before it sorts faces.
		m_vRenderOrigin = pRoot != nullptr ? pRoot->GetRenderOrigin() : DVector3(0.0, 0.0, 0.0);
		if (pManager != nullptr)
		{
			// Declared before the guard that points to it and therefore destroyed after it. Both
			// end with this block, before DoPaint runs.
			CMiniSamplerStates samplers(*pManager);
			EffectTextureStateStack filters(&samplers, m_bUsePointTexture);
			Draw_Internal(fTimeDelta);
		}
		else
			Draw_Internal(fTimeDelta);
		if (bIntoTexture)
		{
			// Painting needs the target still open and the camera's transforms still on the
			// stacks, hence its place before End and the pops.
			DoPaint(nullptr);
			End();
		}
		// One pop for each push above; the stacks are separate, so their order among themselves
		// does not matter.
		world.pop_back();
		proj.pop_back();
		view.pop_back();
		// The pops change the stacks alone; this hands the surrounding frame's transforms back to
		// the pipeline.
		if (pManager != nullptr)
			pManager->UpdateD3DPipelineTransform(true, true, true);
	}

	// With the graph registered as the current scene, sets up sun and fog, fills the render lists
	// through PrepareRender and draws them group by group; after the swap ends, fog and local
	// lighting return to the surrounding settings. Draw must already have pushed the matrices and
	// updated the frustum.
	void CMiniSceneGraph::Draw_Internal(float fTimeDelta)
	{
		SceneState& state = m_sceneState;
		EffectManager* pManager = CGlobals::GetEffectManager();
		// Remembered here because the graph switches local lighting off; it is switched on again
		// at the end only if it was on now.
		const bool bLocalLighting = pManager != nullptr && pManager->IsLocalLightingEnabled();
		CSceneObject* pRoot = CSceneObject::GetInstance();
		{
			CMiniSceneSwap swap(this);
			// the graph's fog takes the colour of its own sun, tinted by the factor
			const LinearColor sunFog = m_sunLight.ComputeFogColor();
			// The factor scales each channel and leaves alpha alone: a red of 0.8 with a factor of
			// 0.5 gives 0.4.
			SetFogColor(LinearColor(sunFog.r * m_fogColorFactor.r, sunFog.g * m_fogColorFactor.g, sunFog.b * m_fogColorFactor.b, sunFog.a));
			if (!m_bSunLightEnabled)
			{
				// without sun light the graph is lit by a white ambient alone; the sun keeps these colours
				m_sunLight.SetSunAmbient(LinearColor(1.f, 1.f, 1.f, 1.f));
				m_sunLight.SetSunDiffuse(LinearColor(0.f, 0.f, 0.f, 1.f));
			}
			if (pManager != nullptr)
			{
				pManager->EnableFog(m_bFogEnabled);
				pManager->SetD3DFogState();
				if (bLocalLighting)
					pManager->EnableLocalLighting(false);
				// The effect left open by earlier drawing is ended first, and the state then takes
				// the manager's answer instead of last frame's value.
				pManager->EndEffect();
				state.m_pCurrentEffect = pManager->GetCurrentEffectFile();
			}
			// Set before the lists are prepared, because PrepareRenderObject passes it to Animate.
			state.m_dTimeDelta = fTimeDelta;
			PrepareRender(m_pCamera.get(), &state);
			CSortedFaceGroups& faces = *state.GetFaceGroups();
			// Starting empty keeps faces collected outside this frame's drawing out of the sort
			// and the draw.
			if (!faces.IsEmpty())
				faces.Clear();
			// Every model hands its translucent faces on from here to the end of the drawing.
			state.m_bSortTranslucentFaces = true;
			state.m_nRenderGroups = RG_SKY;
			// the current sky is drawn whatever "ShowSky" says
			if (CSkyMesh* pSky = GetCurrentSky())
				pSky->Draw(&state);
			if (!state.m_OpaqueMeshList.empty())
			{
				state.m_nRenderGroups = RG_OPAQUE_MESHES;
				state.m_fAlphaFactor = 1.f;
				CSceneObject::RenderList(state.m_OpaqueMeshList, &state);
			}
			if (!state.m_FadedMeshList.empty())
			{
				state.m_nRenderGroups = RG_FADED_MESHES;
				CSceneObject::RenderList(state.m_FadedMeshList, &state);
				// Whatever factor the faded meshes leave behind must not carry over to the
				// characters and blended meshes that follow.
				state.m_fAlphaFactor = 1.f;
			}
			if (!state.m_CharacterList.empty())
			{
				state.m_nRenderGroups = RG_CHARACTERS;
				RenderCharacters(state);
			}
			// Blended meshes mix with what is already in the target, so the opaque meshes and
			// characters have to be there first.
			if (!state.m_BlendedMeshList.empty())
			{
				state.m_nRenderGroups = RG_BLENDED_MESHES;
				CSceneObject::RenderList(state.m_BlendedMeshList, &state);
			}
			// The models drawn above supply these faces, so this step has to come after all of
			// them.
			if (!faces.IsEmpty())
			{
				RenderSelection(RG_TRANSLUCENT_FACES, 0.0);
				faces.Clear();
			}
			RenderSelection(RG_PARTICLES, fTimeDelta);
			if (pRoot != nullptr && pRoot->IsShowBoundingBox())
				RenderSelection(RG_BOUNDING_BOXES, 0.0);
			if (pRoot != nullptr && pRoot->IsPortalSystemShown())
				state.m_nRenderGroups = RG_PORTAL_SYSTEM;
			// Uses the lists filled by PrepareRender, so it must run before anything cleans the
			// state again.
			RenderHeadOnDisplay();
		}
		if (pManager != nullptr)
		{
			// The root scene's own setting decides the fog from here on; without a root scene it
			// is switched off.
			pManager->EnableFog(pRoot != nullptr && pRoot->IsFogEnabled());
			if (bLocalLighting)
				pManager->EnableLocalLighting(true);
		}
		// The root scene's next effect switch starts from the effect this graph left active.
		if (pRoot != nullptr)
			pRoot->GetSceneState()->m_pCurrentEffect = state.m_pCurrentEffect;
	}

	// Draws the characters in list order under one effect, begun once for them all. Returns how
	// many were drawn: three entries, one of them with a null object, give 2.
	int CMiniSceneGraph::RenderCharacters(SceneState& state)
	{
		if (EffectManager* pManager = CGlobals::GetEffectManager())
			pManager->BeginEffect(12, &state.m_pCurrentEffect);
		int nCount = 0;
		for (PostRenderObject& entry : state.m_CharacterList)
		{
			CBaseObject* pObject = entry.m_pRenderObject;
			if (pObject == nullptr)
				continue;
			// Stored before Draw, so the state describes this character while it draws itself.
			state.SetCameraToCurObjectDistance(entry.m_fDistance);
			pObject->Draw(&state);
			++nCount;
		}
		return nCount;
	}

	// Returns 0 in all cases; the result is what it leaves in the state: material, camera values
	// and sorted lists.
	int CMiniSceneGraph::PrepareRender(CBaseCamera* pCamera, SceneState* pState)
	{
		if (pCamera == nullptr || pState == nullptr)
			return 0;
		// The objects report themselves to the scene they consult: this graph.
		CMiniSceneSwap swap(this);
		// the sun's colours are recomputed for its time, which does not move
		m_sunLight.AdvanceTimeOfDay(0.f);
		// Comes first, since a cleanup after the lines below could wipe what they write.
		pState->CleanupSceneState();
		_KelmMaterial& material = pState->GetGlobalMaterial();
		material.Ambient = m_sunLight.GetSunAmbientHue();
		material.Diffuse = m_sunLight.GetSunColor();
		// Needed before the children are walked: PrepareRenderObject measures each object's
		// distance from this point.
		pState->vEye = pCamera->GetEyePosition();
		pState->vLookAt = pCamera->GetLookAtPosition();
		pState->m_matView = pCamera->GetViewMatrix();
		pState->m_matProjection = pCamera->GetProjMatrix();
		PrepareChildren(this, pCamera, pState);
		// Objects arrive in tree order, so sorting has to wait until the whole walk is done.
		RenderListOrder::SortMiniSceneLists(*pState);
		return 0;
	}

	void CMiniSceneGraph::PrepareChildren(CBaseObject* pObject, CBaseCamera* pCamera, SceneState* pState)
	{
		// Preparing may add or remove children: read by index against the live count.
		for (int i = 0; i < pObject->GetChildCount(); ++i)
		{
			CBaseObject* pChild = pObject->GetChild(i);
			// A hidden child gets no PrepareRender call, so the walk does not go below it.
			if (pChild->IsVisible())
			{
				pChild->ViewTouch();
				pChild->PrepareRender(pCamera, pState);
			}
		}
	}

	// Files one object in the list for its type, then walks its children. An object out of view
	// still has its children walked, since a child can be in view when its parent is not. Portal
	// and zone nodes in view return early, without that walk. Returns 1 if the object itself was
	// in view.
	int CMiniSceneGraph::PrepareRenderObject(CBaseObject* pObject, CBaseCamera* pCamera, SceneState* pState)
	{
		if (pObject == nullptr || pCamera == nullptr || pState == nullptr)
			return 0;
		IViewClippingObject* pClip = pObject->GetViewClippingObject();
		// An object without a clipping object counts as unseen, yet its children are still
		// prepared.
		const bool bVisible = pClip != nullptr && pCamera->CanSeeObject(pClip);
		if (bVisible)
		{
			const ObjectType type = pObject->GetMyType();
			if (type == _PortalNode || type == _ZoneNode)
			{
				(type == _PortalNode ? pState->m_PortalList : pState->m_ZoneList).push_back(PostRenderObject(pObject, 0.f, 0));
				return 1;
			}
			const Vector3 vEye((float)pState->vEye.x, (float)pState->vEye.y, (float)pState->vEye.z);
			const float fDistance = pClip->GetObjectToPointDistance(&vEye);
			// Depends on the order of the enum: each type from _Biped upward is treated as a
			// character, so a new type's position decides its list.
			if (type >= _Biped)
			{
				pState->m_CharacterList.push_back(PostRenderObject(pObject, fDistance, 0));
				// Only characters in view are animated.
				pObject->Animate(pState->m_dTimeDelta, 0);
			}
			else if (pObject->IsTransparent())
			{
				pObject->AutoSelectTechnique();
				pState->m_BlendedMeshList.push_back(AlphaPostRenderObject(pObject, fDistance, 0, 1.f, ALPHA_ANIM_STEADY));
			}
			else
				pState->m_OpaqueMeshList.push_back(PostRenderObject(pObject, fDistance, 0));
		}
		PrepareChildren(pObject, pCamera, pState);
		return bVisible ? 1 : 0;
	}

	// Draws the groups named in the bit mask from the lists as they stand, without preparing them.
	// The order of the blocks, not the mask, decides which group is drawn first.
	int CMiniSceneGraph::RenderSelection(uint32_t dwGroups, double dTimeDelta)
	{
		SceneState& state = m_sceneState;
		state.m_nRenderGroups = dwGroups;
		int nCount = 0;
		if (dwGroups & RG_SKY)
		{
			if (CSkyMesh* pSky = GetCurrentSky())
			{
				pSky->Draw(&state);
				nCount = 1;
			}
		}
		if ((dwGroups & RG_OPAQUE_MESHES) && !state.m_OpaqueMeshList.empty())
		{
			state.m_fAlphaFactor = 1.f;
			nCount += CSceneObject::RenderList(state.m_OpaqueMeshList, &state);
		}
		if ((dwGroups & RG_BLENDED_MESHES) && !state.m_BlendedMeshList.empty())
			nCount += CSceneObject::RenderList(state.m_BlendedMeshList, &state);
		if ((dwGroups & RG_FADED_MESHES) && !state.m_FadedMeshList.empty())
		{
			nCount += CSceneObject::RenderList(state.m_FadedMeshList, &state);
			state.m_fAlphaFactor = 1.f;
		}
		if ((dwGroups & RG_CHARACTERS) && !state.m_CharacterList.empty())
			nCount += RenderCharacters(state);
		if ((dwGroups & RG_BOUNDING_BOXES) && m_pBatchedDrawer)
		{
			CBatchedElementDraw& drawer = *m_pBatchedDrawer;
			// The boxes are first gathered in one batch; if nothing was added, both the effect
			// switch and the draw are skipped. Blended meshes get no boxes here.
			nCount += DebugDrawListBoxes(state.m_OpaqueMeshList, drawer, KELMVECTOR3{1.f, 0.f, 0.f}, 0);
			nCount += DebugDrawListBoxes(state.m_FadedMeshList, drawer, KELMVECTOR3{0.f, 0.f, 1.f}, 0);
			nCount += DebugDrawListBoxes(state.m_CharacterList, drawer, KELMVECTOR3{0.f, 0.f, 1.f}, 0);
			if (!drawer.IsEmpty())
			{
				if (EffectManager* pManager = CGlobals::GetEffectManager())
					pManager->BeginEffect(0, &state.m_pCurrentEffect);
				drawer.DrawAll(true);
			}
		}
		if (dwGroups & RG_TRANSLUCENT_FACES)
		{
			CSortedFaceGroups& faces = *state.GetFaceGroups();
			if (!faces.IsEmpty())
			{
				// Faces already sorted are not sorted again; without a camera they are drawn in
				// their present order.
				if (!faces.IsSorted() && m_pCamera)
				{
					// far to near from the eye, in the graph's render coordinates
					const DVector3 e = m_pCamera->GetEyePosition();
					// Subtracting in double before narrowing keeps precision far from the world's
					// origin: eye x 100005.25 with origin 100000 gives 5.25.
					faces.Sort(Vector3((float)(e.x - m_vRenderOrigin.x), (float)(e.y - m_vRenderOrigin.y), (float)(e.z - m_vRenderOrigin.z)));
				}
				if (EffectManager* pManager = CGlobals::GetEffectManager())
					pManager->BeginEffect(3, &state.m_pCurrentEffect);
				faces.Render();
			}
		}
		if (dwGroups & RG_PARTICLES)
			nCount = CSceneObject::RenderParticles(state);
		(void)dTimeDelta;
		return nCount;
	}

	int CMiniSceneGraph::RenderHeadOnDisplay()
	{
		if (!m_bShowHeadOnDisplay)
			return 0;
		// Anchors project through the current scene's camera: while the graph draws, its own.
		CMiniSceneSwap swap(this);
		SceneState& state = m_sceneState;
		// View comes first in the product, the row-vector order. Both matrices were stored by
		// PrepareRender, and the GUI gets its old one back on return.
		CGUIViewProjSwap viewProj(state.m_matView * state.m_matProjection);
		IObject* pText = nullptr;
		int nCount = 0;
		auto drawList = [&](auto& list) {
			for (size_t i = 0; i < list.size(); ++i)
			{
				CBaseObject* pObject = list[i].m_pRenderObject;
				// A false result ends the current list only; the next list is still tried. Null
				// entries are passed over.
				if (pObject != nullptr && !DrawHeadOnUI(pObject, nCount, &state, &pText, true, false, false))
					break;
			}
		};
		drawList(state.m_CharacterList);
		drawList(state.m_OpaqueMeshList);
		drawList(state.m_BlendedMeshList);
		drawList(state.m_FadedMeshList);
		// The call without an object closes the run and is made even if all four lists were empty.
		DrawHeadOnUI(nullptr, nCount, nullptr, nullptr, true, false, false);
		return nCount;
	}
}
