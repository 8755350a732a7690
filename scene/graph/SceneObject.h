#pragma once

#include "app/PendingScripts.h"
#include "core/RefCounted.h"
#include "math/LinearColor.h"
#include "scene/IScene.h"
#include "scene/graph/UnorderedRefArray.h"
#include "scene/object/BaseObject.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CBaseCamera;
	class CBatchedElementDraw;
	class CCanvasCamera;
	class CPortalNode;
	class CShapeAABB;
	class CTerrainTileRoot;
	class CTerrainTile;
	class CZoneNode;
	class SceneState;

	/** The root scene: owns every placed object (tile objects in the tile
	* tree, others in per-class containers that are its children), the named
	* zones and portals, the pool of objects that die during a frame, the
	* current camera, the frame's scene state and the environment settings.
	* It animates its containers each simulation step and, per drawn frame,
	* culls its objects from the camera into the scene state's render lists.
	* The current player and actor are held weakly, so an object freed by any
	* path is never used afterwards. Main thread only. */
	class CSceneObject : public CBaseObject, public IScene
	{
	public:
		CSceneObject();
		~CSceneObject() override;

		/** The most recently made root scene, or null. */
		static CSceneObject* GetInstance();

		ATTRIBUTE_DEFINE_CLASS(CSceneObject);
		int GetAttributeClassID() override { return 9; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetType() override { return 0x20; }
		int GetChildAttributeColumnCount() override { return 2; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override;
		bool IsPersistent() override { return m_bPersistent; }
		void SetPersistent(bool bPersistent) override { m_bPersistent = bPersistent; }
		int Draw(SceneState* sceneState) override { return 0; }

		/** Empties the scene, then makes a camera and a 2560-unit tile tree of depth 7. */
		void ResetScene();
		/** Releases every object, registry and list; leaves no camera. */
		void Cleanup() override;
		void EnableScene(bool bEnable) { m_bEnableScene = bEnable; }
		bool IsSceneEnabled() const { return m_bEnableScene; }
		void SetInitialized(bool bInitialized) { m_bInitialized = bInitialized; }
		bool IsInitialized() const { return m_bInitialized; }
		void PauseScene(bool bPause) { m_bPauseScene = bPause; }
		bool IsScenePaused() const { return m_bPauseScene; }

		/** Tile objects go to the tile tree, others into the container named after their class;
		* returns the tile or container that holds the object now. */
		IAttributeFields* AttachObject(CBaseObject* pObject);
		bool DetachObject(CBaseObject* pObject);
		/** Ends the scene's holds on the object (registries, tree or container, queued scripts). */
		bool DeleteObject(CBaseObject* pObject);
		using CBaseObject::AddToDeadObjectPool;
		void AddToDeadObjectPool(CBaseObject* pObject) override;
		/** Takes dead objects out of their parent or the scene and empties the pool. */
		void RemoveDeadObjects();
		int GetDeadObjectCount() const { return (int)m_deadObjects.size(); }

		CBaseObject* GetGlobalObject(const std::string& sName);
		CBaseObject* GetLocalObject(const std::string& sName, const Vector3& vPos);
		CBaseObject* GetLocalObject(const Vector3& vPos, float fEpsilon);
		CBaseObject* GetObject(const std::string& sName, const Vector3& vPos, bool bGlobal);
		CBaseObject* GetObjectByViewBox(const CShapeAABB& box);
		CBaseObject* FindObjectByNameAndType(const std::string& sName, const std::string& sClassName);
		/** "\\" cleans the scene up; other names go to the tile root. */
		void DestroyObjectByName(const char* sName);

		CBaseObject* CreateGetZoneNode(const std::string& sName) override;
		CPortalNode* CreateGetPortalNode(const std::string& sName);
		CZoneNode* GetZoneNode(const std::string& sName);
		CPortalNode* GetPortalNode(const std::string& sName);

		CBaseCamera* GetCurrentCamera() override { return m_pCurrentCamera.get(); }
		void SetCurrentCamera(CBaseCamera* pCamera);
		/** The player, or null once it has died. */
		CBaseObject* GetCurrentPlayer() const { return m_pPlayer.get(); }
		void SetCurrentPlayer(CBaseObject* pPlayer) { m_pPlayer = pPlayer; }
		CBaseObject* GetCurrentActor() const { return m_pActor.get(); }
		void SetCurrentActor(CBaseObject* pActor) { m_pActor = pActor; }
		/** The next global character after the current player in the tile root, or null. */
		CBaseObject* GetNextPlayer(CBaseObject* pFrom);

		DVector3 GetRenderOrigin() override { return m_vRenderOrigin; }
		/** Each component becomes the integer part of the position's. */
		void RegenerateRenderOrigin(const DVector3& vPos) override;
		int GetFrameNumber() override;
		PendingScriptList* GetPendingScripts() override { return &m_scripts; }
		PendingScriptList& GetScripts() { return m_scripts; }
		bool IsTerrainNormalEnabled() override { return m_bTerrainNormal; }

		// Environment.
		void SetBackGroundColor(const LinearColor& c) { m_dwBackgroundColor = PackSceneColor(c); }
		LinearColor GetBackGroundColor() const;
		void SetFogColor(const LinearColor& c) { m_dwFogColor = PackSceneColor(c); }
		/** The fog colour with red, green and blue scaled by the density, alpha 1. */
		LinearColor GetFogColor() const;
		void SetFogColorFactor(const LinearColor& c) { m_fogColorFactor = c; }
		LinearColor GetFogColorFactor() const { return m_fogColorFactor; }
		void SetFogStart(float f) { m_fFogStart = f; }
		float GetFogStart() const { return m_fFogStart; }
		void SetFogEnd(float f) { m_fFogEnd = f; }
		float GetFogEnd() override { return m_fFogEnd; }
		void SetFogDensity(float f) { m_fFogDensity = f; }
		float GetFogDensity() const { return m_fFogDensity; }
		void EnableFog(bool b) { m_bFogEnabled = b; }
		bool IsFogEnabled() const { return m_bFogEnabled; }
		/** The fog colour while enabled, the background colour otherwise; alpha 0. */
		LinearColor GetClearColor() const;
		void SetShadow(bool bOn) { m_bShadowsOn = bOn; }
		bool IsShadowsOn() const { return m_bShadowsOn; }
		void SetShadowRadius(float f) { m_fShadowRadius = f; }
		float GetShadowRadius() override { return m_fShadowRadius; }
		/** 0 or less stores 0 and turns shadows off. */
		void SetMaximumNumShadowCasters(int n);
		int GetMaximumNumShadowCasters() const { return m_nMaxNumShadowCasters; }
		/** A negative group is ignored; new groups get 0xFFFF. The scene state is told too. */
		void SetMaxRenderCount(int nGroup, int nCount);
		int GetMaxRenderCount(int nGroup) const;
		void SetPostRenderOrderThreshold(float f) { m_fPostRenderQueueOrder = f; }
		void SetMinPopUpDistance(float f) { m_fMinPopUpDistance = f; }
		float GetMinPopUpDistance() const { return m_fMinPopUpDistance; }
		void SetMaximumNumShadowReceivers(int n) { m_nMaxNumShadowReceivers = n; }
		int GetMaximumNumShadowReceivers() const { return m_nMaxNumShadowReceivers; }
		void SetGenerateReport(bool b) { m_bGenerateReport = b; }
		bool IsGenerateReport() const { return m_bGenerateReport; }
		void ShowBoundingBox(bool b) { m_bShowBoundingBox = b; }
		bool IsShowBoundingBox() const { return m_bShowBoundingBox; }
		void SetCullingFlags(uint32_t dwFlags) { m_dwCullingFlags = dwFlags; }

		SceneState* GetSceneState() const { return m_pSceneState.get(); }
		/** The scene's batched drawer, which its objects and physics draw through. */
		CBatchedElementDraw* GetBatchedElementDrawer() const { return m_pBatchedDrawer.get(); }
		/** Draws and empties what the frame queued in the batched drawer, through the current camera. */
		void DrawBatchedElements();
		CTerrainTileRoot* GetTileRoot() const { return m_pTileRoot.get(); }

		/** Empties the pool, then (enabled and initialized, not paused) animates the containers. */
		void Animate(double dTimeDelta, int nRenderNumber = 0) override;
		/** Fills and sorts the state's render lists from the camera. */
		int PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState) override;
		/** Decides and queues one object and prepares its children; true when queued. */
		int PrepareRenderObject(CBaseObject* pObject, CBaseCamera* pCamera, SceneState* pSceneState) override;

		/** The components clamped to 0..1 as 0xAARRGGBB. */
		static uint32_t PackSceneColor(const LinearColor& c);

	private:
		/** The breadth-first walk of the tiles around the camera. */
		void PrepareTileObjects(CBaseCamera* pCamera, SceneState* pState);
		void PrepareCameraState(CBaseCamera* pCamera, SceneState* pState);
		/** Prepares the object unless the walk only touches it. */
		void PrepareWalkedObject(CBaseObject* pObject, uint32_t dwSkipBits, CBaseCamera* pCamera, SceneState* pState);
		void PrepareChildren(CBaseObject* pObject, CBaseCamera* pCamera, SceneState* pState);
		/** The scene's policy for a global object leaving: the current player is handed over first. */
		bool CanDetachGlobal(CBaseObject* pObject);

		ref_ptr<CTerrainTileRoot> m_pTileRoot;
		ref_ptr<SceneState> m_pSceneState;
		std::unique_ptr<CBatchedElementDraw> m_pBatchedDrawer;
		ref_ptr<CBaseCamera> m_pCurrentCamera;
		weak_ptr<IObject, CBaseObject> m_pPlayer;
		weak_ptr<IObject, CBaseObject> m_pActor;
		std::map<std::string, ref_ptr<CZoneNode>> m_zones;
		std::map<std::string, ref_ptr<CPortalNode>> m_portals;
		unordered_ref_array<CBaseObject> m_deadObjects;
		PendingScriptList m_scripts;
		std::vector<int> m_maxRenderCounts;
		DVector3 m_vRenderOrigin = DVector3(0.0, 0.0, 0.0);
		DVector3 m_vLastEye = DVector3(0.0, 0.0, 0.0);
		LinearColor m_fogColorFactor = LinearColor(1.f, 1.f, 1.f, 1.f);
		uint32_t m_dwFogColor = 0xFF00BFFF;
		uint32_t m_dwBackgroundColor = 0xFFFFFFFF;
		uint32_t m_dwCullingFlags = 20;
		float m_fFogStart = 50.f;
		float m_fFogEnd = 100.f;
		float m_fFogDensity = 0.66f;
		float m_fShadowRadius = 40.f;
		float m_fPopUpScreenSize = 20.f;
		float m_fMinPopUpDistance = 50.f;
		float m_fPostRenderQueueOrder = 100.f;
		float m_fCurFogStart = 50.f;
		float m_fCurFogEnd = 100.f;
		float m_fPopUpFactor = 1.f;
		int m_nMaxNumShadowCasters = 50;
		int m_nMaxNumShadowReceivers = 0;
		bool m_bFogEnabled = false;
		bool m_bShadowsOn = false;
		bool m_bEnableScene = false;
		bool m_bInitialized = false;
		bool m_bPauseScene = false;
		bool m_bPersistent = true;
		bool m_bTerrainNormal = true;
		bool m_bGenerateReport = false;
		bool m_bShowBoundingBox = false;
	};
}
