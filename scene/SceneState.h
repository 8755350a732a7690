#pragma once

#include "core/IAttributeFields.h"
#include "math/DVector3.h"
#include "math/Matrix4.h"
#include "renderer/KelmMaterial.h"
#include "scene/BillBoardViewInfo.h"
#include "scene/effects/SortedFaceGroups.h"
#include "scene/graph/IParticleSystem.h"
#include "scene/graph/PostRenderObject.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace KelmEngine
{
	class CBaseCamera;
	class CBaseObject;
	class CBatchedElementDraw;
	class CEffectFile;
	class CLightObject;
	class CRenderTarget;
	class IScene;

	/** The render groups a drawing pass draws (bits of SceneState::m_nRenderGroups). */
	enum SceneRenderGroup : uint32_t
	{
		RG_SKY = 0x1,
		RG_TERRAIN = 0x2,
		RG_OPAQUE_MESHES = 0x4,
		RG_FADED_MESHES = 0x8,
		RG_BLENDED_MESHES = 0x10,
		RG_CHARACTERS = 0x20,
		RG_MISSILES = 0x100,
		RG_PARTICLES = 0x200,
		RG_BOUNDING_BOXES = 0x400,
		RG_BLOCK_SHADOW = 0x800,
		RG_TRANSLUCENT_FACES = 0x1000,
		RG_PORTAL_SYSTEM = 0x2000,
		RG_SELECTION_GROUPS = 0x4000,
		RG_SHADOW_CASTERS = 0x8000,
		RG_BLENDED_CHARACTERS = 0x10000,
		RG_RENDER_TARGETS = 0x20000,
		RG_RENDER_ORDER = 0x40000,
	};

	/** Render-state modes of a scene state. */
	enum SceneStateRenderState : int32_t
	{
		RS_NORMAL = 0,
		RS_OVERLAY_OCCLUDED = 4,
		RS_OVERLAY = 5,
		RS_OVERLAY_PICKING = 6,
	};

	/** The render pipeline of the overlay picking pass: objects draw what picking reads. */
	constexpr int kPickingPipeline = 100;

	/** The render state of one scene for one frame: the render lists the
	* preparation fills and sorts and the drawing step walks, the frame's
	* camera data, materials, light strength and time, the state of the pass
	* being drawn and the per-importance render budgets. Every scene that
	* draws 3D objects owns one; objects, models and effects read it while
	* they draw. Main thread only. */
	class SceneState : public IAttributeFields
	{
	public:
		typedef CTrackRefRenderList List_PostRenderObject_TrackRef_Type;
		typedef std::vector<PostRenderObject> List_PostRenderObject_Type;
		typedef std::vector<AlphaPostRenderObject> List_AlphaPostRenderObject_Type;
		typedef std::vector<WeakPostRenderObject> List_WeakPostRenderObject_Type;

		explicit SceneState(IScene* pScene = nullptr);
		~SceneState() override;
		SceneState(const SceneState&) = delete;
		SceneState& operator=(const SceneState&) = delete;

		const char* GetAttributeClassName() override { return "SceneState"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		/** The per-frame reset: empties the lists (not the particle systems),
		* restores the pass flags, zeroes the budget counts and takes the global time. */
		void CleanupSceneState();
		/** The full reset of an owner's cleanup: also forgets particle systems, matrices, eye and frame number. */
		void Cleanup();
		int InitDeviceObjects() { return 0; }
		int RestoreDeviceObjects() { return 0; }
		int InvalidateDeviceObjects() { return 0; }
		/** Forgets the particle systems. */
		int DeleteDeviceObjects();

		IScene* GetScene() const { return m_pScene; }
		void SetScene(IScene* pScene) { m_pScene = pScene; }
		/** The owning scene's current camera; null without a scene. */
		CBaseCamera* GetCamera();

		int GetCurrentRenderPipeline() const { return m_nCurrentRenderPipeline; }
		void SetCurrentRenderPipeline(int nStage) { m_nCurrentRenderPipeline = nStage; }
		int GetRenderState() const { return m_nRenderState; }
		void SetRenderState(int nState) { m_nRenderState = nState; }
		bool IsShadowPass() const { return m_bShadowPass; }
		void SetShadowPass(bool bShadowPass) { m_bShadowPass = bShadowPass; }
		void SetIgnoreTransparent(bool bIgnore) { m_bIgnoreTransparent = bIgnore; }
		bool IsIgnoreTransparent() const { return m_bIgnoreTransparent; }
		/** Set while a capture session records in a stereo capture mode. */
		void SetStereo(bool bStereo) { m_bStereo = bStereo; }
		bool IsStereo() const { return m_bStereo; }
		void SetCameraToCurObjectDistance(float fDist) { m_fCameraToCurObjectDistance[0] = fDist; }
		/** The distance of the object being drawn; the shadow-map distance during the shadow pass. */
		float GetCameraToCurObjectDistance() const { return m_fCameraToCurObjectDistance[m_bShadowPass ? 1 : 0]; }
		void SetShadowMapCameraToCurObjectDistance(float fDist) { m_fCameraToCurObjectDistance[1] = fDist; }
		float GetShadowMapCameraToCurObjectDistance() const { return m_fCameraToCurObjectDistance[1]; }
		/** The object being drawn now, shared by every scene state. */
		static CBaseObject* GetCurrentSceneObject() { return m_pCurrentSceneObject; }
		static void SetCurrentSceneObject(CBaseObject* pObject) { m_pCurrentSceneObject = pObject; }
		int GetGlobalTime() const { return m_nGlobalTime; }
		void SetGlobalTime(int nTime) { m_nGlobalTime = nTime; }

		void EnableGlobalLOD(bool bEnable) { m_bGlobalLOD = bEnable; }
		bool IsGlobalLODEnabled() const { return m_bGlobalLOD; }
		/** True when the global switch is on and the current object allows level of detail. */
		bool IsLODEnabled() const;
		_KelmMaterial& GetGlobalMaterial() { return m_GlobalMaterial; }
		_KelmMaterial& GetLocalMaterial() { return m_LocalMaterial; }
		void EnableLocalMaterial(bool bEnable) { m_bUseLocalMaterial = bEnable; }
		bool HasLocalMaterial() const { return m_bUseLocalMaterial; }
		_KelmMaterial& GetCurrentMaterial() { return m_bUseLocalMaterial ? m_LocalMaterial : m_GlobalMaterial; }
		float* GetCurrentLightStrength() { return m_vLightStrength; }
		bool IsDeferredShading() const { return m_bDeferredShading; }
		void SetDeferredShading(bool bDeferred) { m_bDeferredShading = bDeferred; }
		/** The frame's translucent faces, drawn far to near near the end of the frame. */
		CSortedFaceGroups* GetFaceGroups() { return &m_faceGroups; }
		bool IsCameraMoved() const { return m_bCameraMoved; }
		void SetCameraMoved(bool bMoved) { m_bCameraMoved = bMoved; }

		/** The drawer of the scene being rendered; null when it has none. */
		CBatchedElementDraw* GetBatchedElementDrawer() const { return m_pBatchedDrawer; }
		/** The drawer draws its particles for this state (camera-facing from its view and eye). */
		void SetBatchedElementDrawer(CBatchedElementDraw* pDrawer);
		const DVector3& GetEyePosition() const { return vEye; }
		const DVector3& GetLookAtPosition() const { return vLookAt; }
		/** The sprites' turn for this frame; the scene updates it after setting the eye and look-at. */
		BillBoardViewInfo& BillBoardInfo() { return m_billboardInfo; }

		/** Lists the particle system until it has no live instance; null or listed twice is ignored. */
		void AddParticleSystem(IParticleSystem* pSystem);
		void AddToDeferredLightPool(CLightObject* pLight) { m_DeferredLightPool.push_back(pLight); }
		/** Admits one more draw of the render-importance group this frame; groups without a limit always pass. */
		bool CheckAddRenderCount(int nGroup);
		/** Limits the group to nCount draws per frame; the group admits nothing more until the next reset. */
		void SetMaxRenderCount(int nGroup, int nCount);
		const std::vector<int>& GetMaxRenderCounts() const { return m_MaxRenderCounts; }
		const std::vector<int>& GetRenderCounts() const { return m_RenderCounts; }

		IScene* m_pScene;
		int m_nCurrentRenderPipeline = 0;
		double m_dTimeDelta = 0.0;
		_KelmMaterial m_GlobalMaterial;
		_KelmMaterial m_LocalMaterial;
		bool m_bUseLocalMaterial = false;
		bool m_bCameraMoved = true;
		bool m_bGlobalLOD = true;
		bool m_bSortTranslucentFaces = false;
		int m_nFrameNumber = 0;
		float m_fAlphaFactor = 1.f;
		int m_nCullMode = 2;
		int m_nDefaultOcclusion = 0;
		Matrix4 m_matView = Matrix4::IDENTITY;
		Matrix4 m_matProjection = Matrix4::IDENTITY;
		DVector3 vEye = DVector3(0.0, 0.0, 0.0);
		DVector3 vLookAt = DVector3(0.0, 0.0, 1.0);
		float m_fViewRadius = 20.f;
		CEffectFile* m_pCurrentEffect = nullptr;
		float m_vLightStrength[3] = {1.f, 0.f, 0.f};
		uint32_t m_nRenderGroups = 0;

		List_PostRenderObject_TrackRef_Type m_RenderOrderList;
		List_PostRenderObject_TrackRef_Type m_CharacterList;
		List_PostRenderObject_TrackRef_Type m_BlendedCharacterList;
		List_PostRenderObject_Type m_OpaqueMeshList;
		List_PostRenderObject_Type m_ShadowCasterList;
		List_PostRenderObject_Type m_ShadowReceiverList;
		List_AlphaPostRenderObject_Type m_FadedMeshList;
		List_WeakPostRenderObject_Type m_BlendedOverlayList;
		List_WeakPostRenderObject_Type m_SolidOverlayList;
		List_AlphaPostRenderObject_Type m_BlendedMeshList;
		List_AlphaPostRenderObject_Type m_MissileList;
		std::vector<ParticleSystemRef> m_ParticleSystemList;
		List_PostRenderObject_Type m_ZoneList;
		List_PostRenderObject_Type m_PortalList;
		List_PostRenderObject_Type m_SelectionGroupList;
		std::vector<CLightObject*> m_DeferredLightPool;
		std::vector<weak_ptr<IObject, CRenderTarget>> m_RenderTargetList;
		bool m_bDeferredShading = false;
		bool m_bIgnoreTransparent = false;
		bool m_bShadowPass = false;
		bool m_bStereo = false;
		CSortedFaceGroups m_faceGroups;
		int m_nGlobalTime = 0;
		int m_nRenderState = RS_NORMAL;

	private:
		std::vector<int> m_MaxRenderCounts;
		std::vector<int> m_RenderCounts;
		BillBoardViewInfo m_billboardInfo;
		CBatchedElementDraw* m_pBatchedDrawer = nullptr;
		/** Element 0: the object being drawn; element 1: the distance reported in the shadow pass. */
		float m_fCameraToCurObjectDistance[2] = {0.f, 500.f};

		static CBaseObject* m_pCurrentSceneObject;
	};

	/** A scoped change of a scene state's render-state mode: the destructor writes the saved mode back. */
	class CPushRenderState
	{
	public:
		CPushRenderState(SceneState* pState, int nMode) : m_pState(pState), m_nSaved(pState->GetRenderState()) { pState->SetRenderState(nMode); }
		explicit CPushRenderState(SceneState* pState) : m_pState(pState), m_nSaved(pState->GetRenderState()) {}
		~CPushRenderState() { m_pState->SetRenderState(m_nSaved); }
		CPushRenderState(const CPushRenderState&) = delete;
		CPushRenderState& operator=(const CPushRenderState&) = delete;

	private:
		SceneState* m_pState;
		int m_nSaved;
	};
}
