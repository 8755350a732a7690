#pragma once

#include "app/PendingScripts.h"
#include "core/RefCounted.h"
#include "math/LinearColor.h"
#include "scene/IScene.h"
#include "scene/ISceneTerrain.h"
#include "scene/graph/ArrayAttributeProxy.h"
#include "scene/graph/PickingFilters.h"
#include "scene/graph/UnorderedRefArray.h"
#include "scene/effects/MissileObject.h"
#include "scene/effects/SkyMesh.h"
#include "scene/effects/SunLight.h"
#include "scene/object/BaseObject.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct tagRECT;

namespace KelmEngine
{
	/** While set, mesh-physics objects write their physics as enabled when they save
	* themselves as script (the scene's "ForceExportPhysics" field); false at start. */
	extern bool g_bForceExportMeshPhysics;
}

namespace KelmEngine
{
	class AssetEntity;
	class CAutoCamera;
	class CBaseCamera;
	class IScenePhysics;
	class CEventBinding;
	class IGUIRoot;
	class CBatchedElementDraw;
	class CCanvasCamera;
	class CMiniSceneGraph;
	class CPortalFrustum;
	class CPortalNode;
	class CShadowMap;
	class CShapeAABB;
	class CShapeOBB;
	class CShapeRay;
	class CShapeSphere;
	class CTerrainTileRoot;
	class CTerrainTile;
	class CTrackRefRenderList;
	class CZoneNode;
	class CManagedLoader;
	class SceneState;
	struct AlphaPostRenderObject;
	struct PostRenderObject;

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
		int GetAttributeClassID() override { return AttributeClassId::SceneObject; }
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
		/** Device passes: the scene's children, then (or, on a new renderer, first) the mini scene graphs. */
		void InitDeviceObjects() override;
		void RestoreDeviceObjects() override;
		void InvalidateDeviceObjects() override;
		void DeleteDeviceObjects() override;
		void RendererRecreated() override;

		/** Empties the scene, starts its physics afresh, then makes a camera and a 2560-unit
		* tile tree of depth 7 and shows the main player again. */
		void ResetScene();
		/** Releases every object, registry, list, sky and missile, cleans the block world up
		* and ends the physics simulation; leaves no camera. */
		void Cleanup() override;
		/** The physics world the scene resets and ends (not owned); null: the scene has none. */
		void SetScenePhysics(IScenePhysics* pPhysics) { m_pScenePhysics = pPhysics; }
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

		CBaseObject* GetGlobalObject(const std::string& sName) override;
		CBaseObject* GetLocalObject(const std::string& sName, const Vector3& vPos);
		CBaseObject* GetLocalObject(const Vector3& vPos, float fEpsilon);
		CBaseObject* GetObject(const std::string& sName, const Vector3& vPos, bool bGlobal);
		CBaseObject* GetObjectByViewBox(const CShapeAABB& box);
		CBaseObject* FindObjectByNameAndType(const std::string& sName, const std::string& sClassName);
		/** "\\" cleans the scene up; other names go to the tile root. */
		void DestroyObjectByName(const char* sName);
		/** Puts the global characters touching the circle (x and z) back onto the changed
		* ground: those above it fall, those below it are snapped onto its surface. */
		void OnTerrainChanged(const Vector3& vCenter, float fRadius);

		CBaseObject* CreateGetZoneNode(const std::string& sName) override;
		CPortalNode* CreateGetPortalNode(const std::string& sName);
		CZoneNode* GetZoneNode(const std::string& sName);
		CPortalNode* GetPortalNode(const std::string& sName);
		/** The loader of that name, or a new one named so that the scene keeps. */
		CManagedLoader* CreateManagedLoader(const std::string& sName);
		CManagedLoader* GetManagedLoader(const std::string& sName);
		/** Releases the loader of that name; false when there is none. */
		bool DeleteManagedLoader(const std::string& sName);

		CBaseCamera* GetCurrentCamera() override { return m_pCurrentCamera.get(); }
		void SetCurrentCamera(CBaseCamera* pCamera);
		/** The auto cameras the scene made (ResetScene adds one each time). */
		const unordered_ref_array<CAutoCamera>& GetCameras() const { return m_cameras; }
		/** The player, or null once it has died. */
		CBaseObject* GetCurrentPlayer() const { return m_pPlayer.get(); }
		/** Makes the character the player, always sentient; the old player's opacity returns to 1. */
		void SetCurrentPlayer(CBaseObject* pPlayer);
		CBaseObject* GetCurrentActor() const { return m_pActor.get(); }
		void SetCurrentActor(CBaseObject* pActor) { m_pActor = pActor; }
		/** The first global character after the given one in the tile root's global list
		* (wrapping once); null when that is the given one itself or it is not listed.
		* For null, the current player. */
		CBaseObject* GetNextPlayer(CBaseObject* pFrom);
		/** Hands the player over to the character it references under tag 0, or to the next
		* global character, and makes the camera follow it; the current player after the switch. */
		CBaseObject* TogglePlayer();
		void ShowMainPlayer(bool bShow) { m_bShowMainPlayer = bShow; }
		void SetCanShowMainPlayer(bool bCan) override { m_bCanShowMainPlayer = bCan; }
		bool CanShowMainPlayer() const { return m_bShowMainPlayer && m_bCanShowMainPlayer; }

		// Picking. Screen points are GUI coordinates; rays are in world coordinates with a
		// unit direction; a maximum distance of 0 or less means the scene state's view radius.
		/** Distance of the nearest terrain, physics-shape (groups of the mask) or last-frame
		* character hit within range, or -1; the outputs describe that hit. */
		/** The world ray under a GUI point; false without a viewport manager or camera. */
		bool GetScreenPickRay(int x, int y, CShapeRay& ray);
		float PickClosest(int x, int y, CBaseObject** ppObject, Vector3* pHitPoint, Vector3* pNormal, bool bTestCharacters,
			float fMaxDistance, uint32_t dwGroupMask, bool bTestTerrain);
		float PickClosest(const Vector3& vOrigin, const Vector3& vDir, CBaseObject** ppObject, Vector3* pHitPoint, Vector3* pNormal,
			bool bTestCharacters, float fMaxDistance, uint32_t dwGroupMask, bool bTestTerrain);
		/** The scene objects' ray (the auto camera's obstacle test): terrain and physics shapes, no characters. */
		float PickClosest(const Vector3& vOrigin, const Vector3& vDir, Vector3* pHitPoint, Vector3* pHitNormal, float fMaxDistance,
			uint32_t dwGroupMask, bool bTestTerrain) override
		{
			return PickClosest(vOrigin, vDir, nullptr, pHitPoint, pHitNormal, false, fMaxDistance, dwGroupMask, bTestTerrain);
		}
		bool IsCameraMoved() override;
		/** The object the ray hits, favouring small objects and characters; null when none. A null filter takes every object. */
		void PickObject(int x, int y, CBaseObject** ppObject, float fMaxDistance, OBJECT_FILTER_CALLBACK pFilter);
		void PickObject(const CShapeRay& ray, CBaseObject** ppObject, float fMaxDistance, OBJECT_FILTER_CALLBACK pFilter);
		/** Adds the objects near the box whose own boxes are not wholly inside it to the group; how many were added. */
		int SelectObject(int nGroup, const CShapeOBB& box, OBJECT_FILTER_CALLBACK pFilter);
		/** Adds the objects that touch the sphere to the group; how many were added. */
		int SelectObject(int nGroup, const CShapeSphere& sphere, OBJECT_FILTER_CALLBACK pFilter);
		/** Appends the objects whose bounding spheres touch the sphere (pickable or not); how many. */
		int GetObjectsBySphere(std::list<CBaseObject*>& output, const CShapeSphere& sphere, OBJECT_FILTER_CALLBACK pFilter);
		/** The same with the pick-all filter. */
		int GetObjectsBySphere(std::list<CBaseObject*>& output, const Vector3& vCenter, float fRadius) override;
		/** Appends the objects drawn in the last frame inside the screen rectangle's view volume; how many. */
		int GetObjectsByScreenRect(std::list<CBaseObject*>& output, const tagRECT& rect, OBJECT_FILTER_CALLBACK pFilter, float fMaxDistance);
		void SetPhysicsGroupMask(uint32_t dwValue) override { m_dwPhysicsGroupMask = dwValue; }
		uint32_t GetPhysicsGroupMask() override { return m_dwPhysicsGroupMask; }

		// Input.
		/** Turns the GUI's leftover mouse and key messages into scene events for scripts and
		* runs a clicked character's click script. False when the scene is not initialized or
		* input is blocked. */
		bool HandleUserInput(IGUIRoot* pGUI);
		/** The mask is 0xFFFF when on, else 0; the second argument is not used. */
		void EnableMouseEvent(bool bOn, uint32_t dwMask = 0xFFFF) { m_dwMouseEventMask = bOn ? 0xFFFF : 0; }
		uint32_t GetMouseEventMask() const { return m_dwMouseEventMask; }
		void BlockInput(bool bBlock) { m_bBlockInput = bBlock; }
		bool IsInputBlocked() const { return m_bBlockInput; }
		void SetOnClickDistance(float f) { m_fOnClickDistance = f; }
		float GetOnClickDistance() const { return m_fOnClickDistance; }
		/** The binding that decides which raw messages count as mouse and key messages. */
		CEventBinding* GetEventBinding() const { return m_pEventBinding.get(); }
		/** Makes the binding the scene's default one again. */
		void LoadDefaultEventBinding();

		DVector3 GetRenderOrigin() override { return m_vRenderOrigin; }
		/** Each component becomes the integer part of the position's. */
		void RegenerateRenderOrigin(const DVector3& vPos) override;
		int GetFrameNumber() override;
		PendingScriptList* GetPendingScripts() override { return &m_scripts; }
		PendingScriptList& GetScripts() { return m_scripts; }
		bool IsTerrainNormalEnabled() override { return m_bTerrainNormal; }
		/** The global terrain, created with the scene and kept for its whole life. */
		ISceneTerrain& GetGlobalTerrain() const { return *m_pGlobalTerrain; }
		bool IsTerrainHole(float x, float z) override { return m_pGlobalTerrain->IsHole(x, z); }
		float GetTerrainElevation(float x, float z) override { return m_pGlobalTerrain->GetElevation(x, z); }
		Vector3 GetTerrainNormal(float x, float z) override { return m_pGlobalTerrain->GetNormal(x, z); }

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
		bool IsFogEnabled() const override { return m_bFogEnabled; }
		/** The fog colour while enabled, the background colour otherwise; alpha 0. */
		LinearColor GetClearColor() const;
		/** Fog switch, packed ARGB colour, start, end and density at once. */
		void SetAndRestoreFog(bool bEnable, uint32_t dwColor, float fStart, float fEnd, float fDensity);
		/** Stores the switch (off while the effect mapping is 19 or lower) and tells the
		* effect manager; turning shadows on sets the shadow map's texel size level 0. */
		void SetShadow(bool bOn);
		bool IsShadowsOn() const { return m_bShadowsOn; }
		/** Shadows are on and the sun stands less than 1.5 radians from its highest. */
		bool IsShadowMapEnabled();
		/** With a render device the effect manager's shadow map takes the level; before one,
		* the level every shadow map starts with. */
		void SetShadowMapTexelSizeLevel(int nLevel);
		/** The effect manager's shadow map (made on first use) takes the size in texels. */
		void SetShadowMapTexelSize(int nWidth, int nHeight);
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
		bool IsModified() override { return m_bModified; }
		void SetModified(bool bModified) override { m_bModified = bModified; }
		/** Saves the characters kept in the local world database; this build keeps none there, so 0. */
		int SaveLocalCharacters() { return 0; }
		void EnableSunLight(bool b) { m_bSunLightEnabled = b; }
		bool IsSunLightEnabled() const { return m_bSunLightEnabled; }
		/** The scene's sun and clock. */
		CSunLight* GetSunLight() override { return &m_sunLight; }
		/** Moves the sky of that name to the end of the sky list, or makes a new
		* sky box of the mesh; the last sky is the current one. */
		bool CreateSkyBox(const std::string& sName, AssetEntity* pMesh, float fWidth, float fHeight, float fDepth, float fOffset);
		/** Releases the skies of that name; the empty name releases every sky. Returns true. */
		bool DeleteSkyBox(const std::string& sName);
		/** The last sky of the list; null without skies. */
		CSkyMesh* GetCurrentSky();
		/** The first finished missile of the pool, or a new one added to it. */
		CMissileObject* NewMissile();
		const std::vector<ref_ptr<CMissileObject>>& GetMissiles() const { return m_missiles; }
		/** Lists every unfinished missile the camera sees for the frame's missile pass, by distance to the eye. */
		void PrepareMissileObjects(CBaseCamera* pCamera, SceneState* pState);
		void EnableLight(bool b) { m_bLightEnabled = b; }
		bool IsLightEnabled() const { return m_bLightEnabled; }
		void EnableSkyRendering(bool b) { m_bRenderSky = b; }
		bool IsRenderSky() const { return m_bRenderSky; }
		void SetFullscreenGlowIntensity(float f) { m_fGlowIntensity = f; }
		float GetFullscreenGlowIntensity() const { return m_fGlowIntensity; }
		void SetFullscreenGlowBlendingFactor(float f) { m_fGlowFactor = f; }
		float GetFullscreenGlowBlendingFactor() const { return m_fGlowFactor; }
		void ShowLocalLightMesh(bool b) { m_bShowLocalLightMesh = b; }
		bool IsShowLocalLightMesh() const { return m_bShowLocalLightMesh; }
		/** Characters are drawn only while this is above 0. */
		void SetMaxCharTriangles(int n) { m_nMaxCharTriangles = n; }
		int GetMaxCharTriangles() const { return m_nMaxCharTriangles; }
		void ShowPortalSystem(bool b) { m_bShowPortalSystem = b; }
		bool IsPortalSystemShown() const { return m_bShowPortalSystem; }
		bool IsShowMainPlayer() const { return m_bShowMainPlayer; }
		/** The cursor file (null empties it) and its hot spot. */
		void SetCursor(const char* sFile, int16_t nHotX, int16_t nHotY);
		/** The cursor file; the hot spot goes where pointers are given. */
		const std::string& GetCursor(int* pHotX = nullptr, int* pHotY = nullptr) const;
		/** Writes the text and a line break to the log. */
		void AddConsoleStr(const char* sText);
		void ClearConsoleStr() { m_sConsoleString.clear(); }
		const std::string& GetConsoleString() const { return m_sConsoleString; }
		void EnablePortalZone(bool b) { m_bPortalZoneEnabled = b; }
		bool IsPortalZoneEnabled() const { return m_bPortalZoneEnabled; }
		void EnableAutoPlayerRipple(bool b) { m_bAutoPlayerRipple = b; }
		bool IsAutoPlayerRippleEnabled() const { return m_bAutoPlayerRipple; }
		void ShowHeadOnDisplay(bool b) { m_bShowHeadOnDisplay = b; }
		bool IsHeadOnDisplayShown() const { return m_bShowHeadOnDisplay; }
		void SetMaxHeadOnDisplayDistance(float f) { m_fMaxHeadOnDisplayDistance = f; }
		float GetMaxHeadOnDisplayDistance() const { return m_fMaxHeadOnDisplayDistance; }
		void SetUseWireFrame(bool b) { m_bUseWireFrame = b; }
		bool IsUseWireFrame() const { return m_bUseWireFrame; }
		void EnableInstancing(bool b) { m_bInstancing = b; }
		bool IsInstancingEnabled() const { return m_bInstancing; }
		void SetDropShadow(bool b) { m_bDropShadow = b; }
		bool IsDropShadow() const { return m_bDropShadow; }
		// Mini scene graphs.
		/** The first graph with that identifier, else a new one appended under it (a new "_ps" is hidden). */
		CMiniSceneGraph* GetMiniSceneGraph(const std::string& sName);
		CMiniSceneGraph* GetPostProcessingScene() { return GetMiniSceneGraph("_ps"); }
		/** Stores the post-processing switch and the script text it runs. */
		void EnablePostProcessing(bool bEnable, const char* sCallbackScript)
		{
			m_bPostProcessing = bEnable;
			m_sPostProcessingScript = sCallbackScript ? sCallbackScript : "";
		}
		bool IsPostProcessingEnabled() const { return m_bPostProcessing; }
		const std::string& GetPostProcessingScript() const { return m_sPostProcessingScript; }
		/** "" or "*" deletes every graph, any other name the graphs of that identifier; how many. */
		int DeleteMiniSceneGraph(const std::string& sName);
		/** Each graph's identifier followed by ",", in list order; valid until the next call. */
		const char* GetAllMiniSceneGraphNames();
		void EnableMiniSceneGraph(bool bEnable) { m_bEnableMiniSceneGraph = bEnable; }
		bool IsMiniSceneGraphEnabled() const { return m_bEnableMiniSceneGraph; }
		int GetMiniSceneGraphCount() const { return (int)m_miniSceneGraphs.size(); }
		CMiniSceneGraph* GetMiniSceneGraphAt(int nIndex) const;
		/** Ends every particle system's instances and empties the scene state's particle list. */
		void ClearParticles();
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
		CTerrainTileRoot* GetTileRoot() override { return m_pTileRoot.get(); }

		// Game objects.
		void AddSentientObject(IGameObject* pObject, bool bCheckDuplicate) override;
		void DeleteSentientObject(IGameObject* pObject) override;
		/** The sentient game objects, weakly held; a removal moves the last entry into the gap. */
		std::vector<weak_ptr<IObject, CBaseObject>>& GetSentientObjects() { return m_sentientObjects; }
		void RefileObject(CBaseObject* pObject, void (*change)(CBaseObject*, bool), bool bValue) override;

		/** Empties the pool, then (enabled and initialized, not paused) animates the containers. */
		void Animate(double dTimeDelta, int nRenderNumber = 0) override;
		/** Fills and sorts the state's render lists from the camera. */
		int PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState) override;
		/** Decides and queues one object and prepares its children; true when queued. */
		int PrepareRenderObject(CBaseObject* pObject, CBaseCamera* pCamera, SceneState* pSceneState) override;
		/** The frame prepares no portals or zones of its own: nothing. */
		void PreparePortalsAndZones(CBaseCamera* pCamera, SceneState* pState) {}
		/** Gives every listed object that left its home zone the first listed zone that holds its centre. */
		void UpdateMovableObjectZone(SceneState* pState, std::vector<PostRenderObject>& list);
		/** From a zone entry (no object: outdoors), marks the character, opaque and faded
		* entries of each zone reached through visible portals: -1 when the frustum sees them
		* through those portals, 1 when not; the frustum gets each portal's planes while it
		* is passed. The frame does not call it. */
		void ClipZone(SceneState* pState, PostRenderObject& zoneEntry, CPortalFrustum& frustum);

		// Drawing.
		/** What AdvanceScene returns when it draws no frame. */
		static constexpr int kSceneNotDrawn = (int)0x80000008u;
		/** Prepares the render lists from the current camera and draws them for one pipeline
		* stage: opaque, faded, characters, blended characters, blended meshes, render order
		* and particles. 0 when drawn (or for the overlay stage 51); kSceneNotDrawn when the
		* scene is not initialized, disabled, or has no current player or camera. */
		int AdvanceScene(double dTimeDelta, int nPipelineOrder);
		/** Draws the chosen render groups of the last preparation; the number drawn. */
		int RenderSelection(uint32_t dwGroups, double dTimeDelta = 0.0);
		/** Sets the frame's fog colour: the simulated sky's colour for the sun's angle, blended
		* towards a sunrise or sunset when the camera looks away from the sun; otherwise the
		* sun's fog colour times the fog colour factor. */
		void UpdateFogColor();
		/** Forces the ocean to update. */
		void UpdateOcean();
		/** While the player wades (moving, or bobbing faster than 0.1 up or down, with the water
		* surface at most 0.78 of its physics height above its feet), the ocean gets a ripple at
		* the player's place every 0.1 seconds of accumulated time step. */
		void AutoGenPlayerRipple(double dTimeDelta);
		/** Draws one list in order, switching effects only when the technique changes. */
		static int RenderList(std::vector<PostRenderObject>& list, SceneState* pState);
		static int RenderList(std::vector<AlphaPostRenderObject>& list, SceneState* pState);
		static int RenderList(CTrackRefRenderList& list, SceneState* pState);
		/** The shadow pass's draw of the state's shadow casters, in order, leaving out
		* those whose bounding box the map's light projection puts wholly outside it. */
		int RenderShadowCasters(SceneState* pState, const CShadowMap& map);
		/** The shadow pass: the casters drawn into the effect manager's shadow map with the
		* time step held at 0; nothing when the map cannot begin its pass. The count drawn. */
		int RenderShadowMap();
		/** Draws the live particle systems of the state and drops the ones without live instances. */
		static int RenderParticles(SceneState& state);
		/** Draws characters with technique 12; the hidden main player is skipped. */
		int RenderCharacters(SceneState* pState, CTrackRefRenderList& list);
		/** Draws the head-on displays of the frame's lists for one mode: 0 the displays
		* that are not solid on meshes and characters, 3 the solid ones, 2 the solid and 1
		* the blended overlays (at the picking pipeline 100 only what picking reads). The
		* number of slots drawn; 0 while head-on displays are not shown. */
		int RenderHeadOnDisplay(int nMode);
		/** Draws the head-on displays of one list whose solidity matches in one pass that
		* ends with the closing call; the count grows by the slots drawn. */
		template <class List>
		static void DrawHeadOnDisplayList(List& list, int& nCount, SceneState* pState, IObject** ppText, bool bZEnable, bool b3DMode,
			bool bZWrite, bool bSolid);

		/** The components clamped to 0..1 as 0xAARRGGBB. */
		static uint32_t PackSceneColor(const LinearColor& c);

	private:
		/** The breadth-first walk of the tiles around the camera. */
		void PrepareTileObjects(CBaseCamera* pCamera, SceneState* pState);
		void PrepareCameraState(CBaseCamera* pCamera, SceneState* pState);
		/** Prepares the object unless the walk only touches it. */
		void PrepareWalkedObject(CBaseObject* pObject, uint32_t dwSkipBits, CBaseCamera* pCamera, SceneState* pState);
		void PrepareChildren(CBaseObject* pObject, CBaseCamera* pCamera, SceneState* pState);
		float GetDefaultPickDistance() const;
		/** Draws the selected objects the preparation listed, each at its distance; the count drawn. */
		int RenderSelectionGroups(SceneState& state);
		/** While bounding boxes are shown: the boxes of the listed meshes, missiles and characters, through the batched drawer. */
		void RenderBoundingBoxes(SceneState& state);
		/** Draws the translucent faces the models collected, far to near from the eye. */
		void RenderTranslucentFaces(SceneState& state);
		/** Draws every live render target the frame's preparation queued; the count drawn. */
		int RenderTargets(SceneState& state);
		/** Draws the mini scene graphs of the stage; the number drawn. */
		int DrawMiniSceneGraphs(double dTimeDelta, int nPipelineOrder);
		/** Prepares the children of graphs without a camera of their own into the root's state. */
		void PrepareMiniSceneGraphObjects(CBaseCamera* pCamera, SceneState* pState);
		/** The first character after the object in the global list, wrapping once (possibly itself). */
		CBaseObject* FindNextCharacter(CBaseObject* pFrom);
		/** The scene's policy for a global object leaving: the current player is handed over first. */
		bool CanDetachGlobal(CBaseObject* pObject);

		ref_ptr<CTerrainTileRoot> m_pTileRoot;
		ref_ptr<SceneState> m_pSceneState;
		std::unique_ptr<CBatchedElementDraw> m_pBatchedDrawer;
		std::unique_ptr<ISceneTerrain> m_pGlobalTerrain;
		ref_ptr<CBaseCamera> m_pCurrentCamera;
		std::unique_ptr<CEventBinding> m_pEventBinding;
		weak_ptr<IObject, CBaseObject> m_pPlayer;
		weak_ptr<IObject, CBaseObject> m_pActor;
		std::map<std::string, ref_ptr<CZoneNode>> m_zones;
		std::map<std::string, ref_ptr<CPortalNode>> m_portals;
		std::map<std::string, ref_ptr<CManagedLoader>> m_managedLoaders;
		unordered_ref_array<CBaseObject> m_deadObjects;
		std::vector<weak_ptr<IObject, CBaseObject>> m_sentientObjects;
		unordered_ref_array<CMiniSceneGraph> m_miniSceneGraphs;
		std::string m_sMiniSceneGraphNames;
		ref_ptr<CArrayAttributeProxy<CAutoCamera>> m_pCamerasProxy;
		ref_ptr<CRefVectorAttributeProxy<CSkyMesh>> m_pSkyMeshesProxy;
		ref_ptr<CArrayAttributeProxy<CMiniSceneGraph>> m_pMiniSceneGraphProxy;
		ref_ptr<CWeakArrayAttributeProxy<IObject, CBaseObject>> m_pSentientObjectsProxy;
		ref_ptr<CMapAttributeProxy<CZoneNode>> m_pZonesProxy;
		ref_ptr<CMapAttributeProxy<CPortalNode>> m_pPortalsProxy;
		ref_ptr<CMapAttributeProxy<CManagedLoader>> m_pManagedLoadersProxy;
		ref_ptr<CRefVectorAttributeProxy<CMissileObject>> m_pMissilesProxy;
		bool m_bEnableMiniSceneGraph = true;
		bool m_bPostProcessing = false;
		std::string m_sPostProcessingScript;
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
		float m_fOnClickDistance = 50.f;
		uint32_t m_dwMouseEventMask = 0;
		uint32_t m_dwPhysicsGroupMask = 0xFFFFFFFF;
		bool m_bBlockInput = false;
		bool m_bShowMainPlayer = true;
		bool m_bCanShowMainPlayer = true;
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
		bool m_bModified = false;
		bool m_bSunLightEnabled = true;
		bool m_bLightEnabled = true;
		bool m_bRenderSky = true;
		bool m_bShowLocalLightMesh = false;
		bool m_bShowPortalSystem = false;
		bool m_bPortalZoneEnabled = true;
		bool m_bAutoPlayerRipple = true;
		bool m_bShowHeadOnDisplay = false;
		bool m_bUseWireFrame = false;
		bool m_bInstancing = false;
		bool m_bDropShadow = false;
		float m_fGlowIntensity = 0.8f;
		float m_fGlowFactor = 2.0f;
		float m_fMaxHeadOnDisplayDistance = 50.f;
		int m_nMaxCharTriangles = 50000;
		bool m_bShowBoundingBox = false;
		CSunLight m_sunLight;
		/** Seconds since the player's last ripple; at 0.1 the next wading step ripples. */
		float m_fRippleTimer = 0.1f;
		std::vector<ref_ptr<CSkyMesh>> m_skies;
		std::vector<ref_ptr<CMissileObject>> m_missiles;
		unordered_ref_array<CAutoCamera> m_cameras;
		IScenePhysics* m_pScenePhysics = nullptr;
		std::string m_sConsoleString;
		std::string m_sCursorFile;
		int16_t m_nCursorHotX = -1;
		int16_t m_nCursorHotY = -1;
	};
}
