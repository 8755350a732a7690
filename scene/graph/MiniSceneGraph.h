#pragma once

#include "core/RefCounted.h"
#include "math/LinearColor.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/effects/SunLight.h"
#include "scene/graph/PickingFilters.h"
#include "scene/graph/RenderTarget.h"

#include <map>
#include <memory>
#include <string>

namespace KelmEngine
{
	class CBatchedElementDraw;
	class CCanvasCamera;
	class CShapeRay;
	class CShapeSphere;
	class CSkyMesh;
	class AssetEntity;
	class TextureEntity;

	/** A small scene of its own, with its own objects (its children), orbit camera,
	* fog and scene state, drawn into its render target (render pipeline order 49 or
	* less: before the root scene, into the texture) or straight onto the frame (order
	* 51: in the 3D overlay stage). It is the scene its objects see while it prepares
	* and draws them. The root scene keeps the named graphs and draws the visible,
	* camera-enabled, dirty ones in its frame. The name map and the actor are held
	* weakly, so an object freed by any path is never reached through them. Main
	* thread only. */
	class CMiniSceneGraph : public CRenderTarget, public IScene
	{
	public:
		CMiniSceneGraph();
		~CMiniSceneGraph() override;

		/** Logged by Draw when the camera is not enabled. */
		static constexpr const char* kCameraDisabledWarning = "warning: one can not call CMiniSceneGraph::draw() function when camera is disabled.\n";

		CAttributeClass* CreateAttributeClass() override;
		const char* GetAttributeClassName() override { return "CMiniSceneGraph"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int GetAttributeClassID() override { return AttributeClassId::MiniSceneGraph; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetType() override { return 0x8000; }

		// Objects.
		/** The object becomes a child; the name map's entry of its name points to it. Nothing for null. */
		bool AddChild(CBaseObject* pObject) override;
		/** Not global: the object added under that name (if still alive). Global: the child of that
		* name, else the first descendant of that name under each child in turn. */
		CBaseObject* GetObject(const std::string& sName, bool bGlobal = false);
		/** The first child whose position lies within epsilon (sum of axis distances, strictly less). */
		CBaseObject* GetObject(float x, float y, float z, float fEpsilon);
		/** Removes the object (kept alive for the frame by the auto-release pool); the count removed. */
		int RemoveObject(CBaseObject* pObject);
		int RemoveObject(const std::string& sName, bool bGlobal = false);
		int DestroyObject(CBaseObject* pObject) { return RemoveObject(pObject); }
		int DestroyObject(const std::string& sName, bool bGlobal = false);
		void DestroyChildren() override;
		/** Empties the graph and disables the camera. */
		void Reset() override;
		/** Reset, then drops the GL objects and the camera. */
		void Cleanup() override;
		const std::string& GetName() { return GetIdentifier(); }
		void SetName(const std::string& sName) { SetIdentifier(sName); }

		// Camera.
		/** The camera, made on first use. */
		CCanvasCamera* GetCamera();
		CBaseCamera* GetCurrentCamera() override;
		/** Switching on makes the camera, sets its aspect ratio and, below order 51, the texture. */
		void EnableCamera(bool bEnable);
		bool IsCameraEnabled() const { return m_bCameraEnabled; }
		void CameraZoom(float fAmount);
		void CameraZoomSphere(const CShapeSphere& sphere);
		void CameraRotate(float x, float y, float z);
		void CameraPan(float dx, float dy);
		void CameraSetLookAtPos(float x, float y, float z);
		void CameraGetLookAtPos(float* x, float* y, float* z);
		void CameraSetEyePosByAngle(float fRotY, float fLiftupAngle, float fCameraObjectDist);
		void CameraGetEyePosByAngle(float* fRotY, float* fLiftupAngle, float* fCameraObjectDist);
		void CameraSetEyePos(double x, double y, double z);
		void CameraGetEyePos(double* x, double* y, double* z);

		void SetActor(CBaseObject* pActor) { m_pActor = pActor; }
		/** The actor, or null once it has died. */
		CBaseObject* GetActor() const { return m_pActor.get(); }
		void SetMaskTexture(TextureEntity* pTexture);
		TextureEntity* GetMaskTexture() const { return m_pMaskTexture; }

		// Sky.
		/** Makes the sky of that name current (moved to the end of the list), or appends a
		* new sky box of a valid mesh; false for an invalid mesh when no sky has that name. */
		bool CreateSkyBox(const std::string& sName, AssetEntity* pMesh, float fWidth, float fHeight, float fDepth, float fOffset);
		/** An empty name releases every sky; any other name deletes nothing. Always true. */
		bool DeleteSkyBox(const std::string& sName);
		/** The last sky of the list; null without skies. */
		CSkyMesh* GetCurrentSky();
		int GetSkyCount() const { return (int)m_skies.size(); }

		// Environment.
		/** The graph's own sun: its clock, light colours and fog colour. */
		CSunLight* GetSunLight() override { return &m_sunLight; }
		bool IsRenderSky() const { return m_bRenderSky; }
		void EnableSkyRendering(bool b) { m_bRenderSky = b; }
		void SetBackGroundColor(const LinearColor& c) { SetClearColor(c); }
		LinearColor GetBackGroundColor() const { return GetClearColor(); }
		void SetFogColorFactor(const LinearColor& c) { m_fogColorFactor = c; }
		LinearColor GetFogColorFactor() const { return m_fogColorFactor; }
		void SetFogColor(const LinearColor& c);
		/** The stored fog colour with red, green and blue scaled by the density, alpha 1. */
		LinearColor GetFogColor() const;
		void SetFogStart(float f) { m_fFogStart = f; }
		float GetFogStart() const { return m_fFogStart; }
		void SetFogEnd(float f) { m_fFogEnd = f; }
		float GetFogEnd() override { return m_fFogEnd; }
		void SetFogDensity(float f) { m_fFogDensity = f; }
		float GetFogDensity() const { return m_fFogDensity; }
		void EnableFog(bool b) { m_bFogEnabled = b; }
		bool IsFogEnabled() const override { return m_bFogEnabled; }
		bool IsLightEnabled() const { return m_bLightEnabled; }
		void EnableLight(bool b) { m_bLightEnabled = b; }
		bool IsSunLightEnabled() const { return m_bSunLightEnabled; }
		void EnableSunLight(bool b) { m_bSunLightEnabled = b; }
		void SetShadow(bool) {}
		float GetShadowRadius() override { return 0.f; }
		bool IsShadowMapEnabled() const { return false; }
		CBaseObject* GetGlobalObject(const std::string&) override { return nullptr; }
		void ShowHeadOnDisplay(bool b) { m_bShowHeadOnDisplay = b; }
		bool IsHeadOnDisplayShown() const { return m_bShowHeadOnDisplay; }
		void SetMaxHeadOnDisplayDistance(float f) { m_fMaxHeadOnDisplayDistance = f; }
		float GetMaxHeadOnDisplayDistance() const { return m_fMaxHeadOnDisplayDistance; }

		// What the graph's objects ask of their scene while it draws them.
		/** With the camera enabled the graph's own origin; otherwise the root scene's. */
		DVector3 GetRenderOrigin() override;
		SceneState* GetSceneState() { return &m_sceneState; }
		int GetFrameNumber() override;
		using CBaseObject::AddToDeadObjectPool;
		void AddToDeadObjectPool(CBaseObject* pObject) override;
		PendingScriptList* GetPendingScripts() override;
		int PrepareRenderObject(CBaseObject* pObject, CBaseCamera* pCamera, SceneState* pState) override;

		// Drawing.
		/** Draws one frame of the graph: into its texture below order 50, onto the current target otherwise. */
		using CRenderTarget::Draw;
		void Draw(float fTimeDelta);
		/** True when the texture was fetched for drawing since the target's last Begin. */
		bool IsNeedUpdate();
		int GetRenderPipelineOrder() const { return m_nRenderPipelineOrder; }
		void SetRenderPipelineOrder(int nOrder) { m_nRenderPipelineOrder = nOrder; }
		bool IsUsePointTexture() const { return m_bUsePointTexture; }
		void SetUsePointTexture(bool b) { m_bUsePointTexture = b; }
		CBatchedElementDraw* GetBatchedElementDrawer() const { return m_pBatchedDrawer.get(); }
		/** Fills and sorts the graph's render lists from its visible children; 0. */
		int PrepareRender(CBaseCamera* pCamera, SceneState* pState) override;
		/** Draws the chosen render groups of the last preparation; the number drawn. */
		int RenderSelection(uint32_t dwGroups, double dTimeDelta = 0.0);
		/** Draws the head-on displays of the listed objects in one pass with the graph's
		* view and projection; 0 while the graph's displays are not shown. */
		int RenderHeadOnDisplay();

		// Picking.
		/** The object under a GUI point; false without a result. */
		bool PickObject(int x, int y, CBaseObject** ppObject, float fMaxDistance, OBJECT_FILTER_CALLBACK pFilter);
		bool PickObject(const CShapeRay& ray, CBaseObject** ppObject, float fMaxDistance, OBJECT_FILTER_CALLBACK pFilter);

	private:
		void Draw_Internal(float fTimeDelta);
		/** Prepares each visible child of the object into the state. */
		void PrepareChildren(CBaseObject* pObject, CBaseCamera* pCamera, SceneState* pState);
		/** Draws the characters with technique 12; the count drawn. */
		int RenderCharacters(SceneState& state);
		/** Erases every name-map entry that points to the object (or to a dead object). */
		void ForgetObject(const CBaseObject* pObject);

		std::map<std::string, weak_ptr<IObject, CBaseObject>> m_namedObjects;
		ref_ptr<CCanvasCamera> m_pCamera;
		bool m_bCameraEnabled = false;
		bool m_bUsePointTexture = false;
		TextureEntity* m_pMaskTexture = nullptr;
		weak_ptr<IObject, CBaseObject> m_pActor;
		SceneState m_sceneState;
		DVector3 m_vRenderOrigin = DVector3(0.0, 0.0, 0.0);
		bool m_bShowHeadOnDisplay = false;
		float m_fMaxHeadOnDisplayDistance = 50.f;
		bool m_bRenderSky = false;
		bool m_bFogEnabled = false;
		uint32_t m_dwFogColor = 0xFF00BFFF;
		LinearColor m_fogColorFactor = LinearColor(1.f, 1.f, 1.f, 1.f);
		float m_fFogStart = 50.f;
		float m_fFogEnd = 100.f;
		float m_fFogDensity = 0.66f;
		bool m_bLightEnabled = true;
		bool m_bSunLightEnabled = true;
		int m_nRenderPipelineOrder = 1;
		std::unique_ptr<CBatchedElementDraw> m_pBatchedDrawer;
		CSunLight m_sunLight;
		std::vector<ref_ptr<CSkyMesh>> m_skies;
	};
}
