#pragma once
#include "core/IAttributeFields.h"
#include "core/RefCounted.h"
#include "math/DVector3.h"
#include "math/MatrixFunctions.h"

#include <string>

namespace KelmEngine
{
	class CAutoCamera;
	class CViewportManager;
	class CRenderTarget;
	class CSceneObject;
	class IGUIRoot;

	/** Camera parameters of the omni-directional and cube-map layouts. Angles in radians. */
	struct StereoODSparam
	{
		bool m_bOmniEnabled = false;
		float m_fUpTwist = 0.f;
		float m_fYaw = 0.f;
		float m_fPitch = 0.f;
		float m_fVerticalFov = 0.7853982f;
		float m_fHorizontalFov = 0.7853982f;
		float m_fEyeOffset = 0.f;
		/** Set when this viewport re-aimed the camera; the manager then restores it after the frame. */
		bool m_bCameraModified = false;
		/** The scene camera's eye and look-at at the start of the frame, filled by the manager. */
		DVector3 m_vEyePos = DVector3(0.0, 0.0, 0.0);
		DVector3 m_vLookAtPos = DVector3(0.0, 0.0, 0.0);
		bool m_bAlwaysUseUpFrontCamera = true;
		int m_nForceLookatDistance = 20;
		int m_nCubeFaceIndex = -1;
		int m_nCubeFaceCount = 0;
	};

	/** One rectangle of the render window through which the scene, the GUI or
	* only a render script is drawn. Owned by the viewport manager. */
	class CViewport : public IAttributeFields
	{
	public:
		explicit CViewport(CViewportManager* pManager);
		~CViewport() override;
		CViewport(const CViewport&) = delete;
		CViewport& operator=(const CViewport&) = delete;

		int GetAttributeClassID() override { return AttributeClassId::Viewport; }
		const char* GetAttributeClassName() override { return "CViewport"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		const std::string& GetIdentifier() override { return m_sIdentifier; }
		void SetIdentifier(const std::string& sID) override { m_sIdentifier = sID; }

		/** One column, one row: row 0 and the name "camera" give the camera as GetCamera finds it. */
		int GetChildAttributeColumnCount() override { return 1; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override { return nColumnIndex == 0 ? 1 : 0; }
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override;

		void SetScene(CSceneObject* pScene) { m_pScene = pScene; }
		CSceneObject* GetScene() const { return m_pScene; }
		void SetGUIRoot(IGUIRoot* pRoot) { m_pGUIRoot = pRoot; }
		IGUIRoot* GetGUIRoot() const { return m_pGUIRoot; }

		// Camera.
		/** Replaces the viewport's own camera (one reference held); null draws through the scene's camera again. */
		void SetCamera(CAutoCamera* pCamera);
		/** The own camera, else the scene's current camera when it is an auto camera, else null. */
		CAutoCamera* GetCamera();
		bool IsUseSceneCamera() const { return !m_pCamera; }
		/** False gives the viewport a camera of its own, a copy of the global scene's current
		* camera (the global scene becomes its scene when it has none); true releases it. */
		void SetUseSceneCamera(bool bUseSceneCamera);
		/** Sets the camera up for this viewport: its aspect ratio, the stereo eye of the eye
		* mode, and for omni-directional viewports the view turned by the stereo parameters. */
		void ApplyCamera(CAutoCamera* pCamera);
		/** The movie platform's stereo eye separation. */
		static float GetStereoEyeSeparation();

		/** Position: an alignment ("_lt", "_fi", "_ml", "_mr") and four numbers resolved against the window. */
		void SetPosition(const char* sAlignment, int a, int b, int c, int d);
		void SetAlignment(const char* sAlignment);
		void SetLeft(int v) { m_pos[0] = v; m_bModified = true; }
		void SetTop(int v) { m_pos[1] = v; m_bModified = true; }
		void SetWidth(int v) { m_pos[2] = v; m_bModified = true; }
		void SetHeight(int v) { m_pos[3] = v; m_bModified = true; }
		/** A modified viewport recomputes its rectangle before its next use. */
		void SetModified(bool bModified) override { m_bModified = bModified; }
		bool IsModified() override { return m_bModified; }
		/** Recomputes the rectangle from the manager's window size when the position changed. */
		void UpdateRect();
		void OnParentSizeChanged(int nWidth, int nHeight);

		int GetLeft() const { return m_rect[0]; }
		int GetTop() const { return m_rect[1]; }
		int GetWidth() const { return m_rect[2] - m_rect[0]; }
		int GetHeight() const { return m_rect[3] - m_rect[1]; }
		float GetAspectRatio() const { return m_fAspectRatio; }
		bool IsPointOnViewport(int x, int y) const;
		void GetPointOnViewport(int& x, int& y, int* pWidth, int* pHeight) const;
		void GetViewportTransform(float* pScale, float* pOffset) const;
		/** The rectangle mapped onto a texture of that size: x, y, width, height. */
		void GetTextureViewport(int nTexWidth, int nTexHeight, int out[4]);
		void SetActive();
		/** Sets the render device's viewport to the (recomputed) rectangle, keeping its depth range; returns what it set. */
		KelmViewport ApplyViewport();
		/** The same with the given numbers; negative ones count as 0. */
		KelmViewport SetViewport(int x, int y, int nWidth, int nHeight);

		/** One pipeline stage: a scene viewport draws the scene through its camera (stages 1
		* and 51), a GUI viewport the GUI (50); then the render script runs in the main runtime
		* state. The script may delete this viewport: nothing of it is touched afterwards. */
		int Render(double dTimeStep, int nStage);
		/** True when the viewport takes part in the stage: enabled, and its pipeline order is -1 or the stage. */
		bool TakesPartIn(int nStage) const;
		/** Draws the scene through the viewport's camera for a scene stage (1 or 51). */
		void RenderScene(double dTimeStep, int nStage);
		/** The time step the viewport hands on: 0 when delta time is disabled. */
		double StepFor(double dt) const { return m_bDeltaTimeDisabled ? 0.0 : dt; }

		const std::string& GetRenderScript() const { return m_sRenderScript; }
		void SetRenderScript(const std::string& s) { m_sRenderScript = s; }
		const std::string& GetRenderTargetName() const { return m_sRenderTargetName; }
		/** Finds the scene's render target of that name or makes one (invisible, not dirty,
		* never expiring); "" draws into the window again. */
		void SetRenderTargetName(const std::string& s);
		CRenderTarget* GetRenderTarget() const { return m_pRenderTarget; }
		/** Replaces the held render target without touching the name. */
		void SetRenderTarget(CRenderTarget* pTarget);
		int GetPipelineOrder() const { return m_nPipelineOrder; }
		void SetPipelineOrder(int n) { m_nPipelineOrder = n; }
		int GetZOrder() const { return m_nZOrder; }
		void SetZOrder(int n) { m_nZOrder = n; }
		bool IsEnabled() const { return m_bEnabled; }
		void SetIsEnabled(bool b) { m_bEnabled = b; }
		bool IsDeltaTimeDisabled() const { return m_bDeltaTimeDisabled; }
		void DisableDeltaTime(bool b) { m_bDeltaTimeDisabled = b; }
		int GetEyeMode() const { return m_nEyeMode; }
		void SetEyeMode(int n) { m_nEyeMode = n; }
		StereoODSparam& GetStereoODSparam() { return m_stereo; }
		void SetStereoODSparam(const StereoODSparam& p) { m_stereo = p; }

	private:
		/** Runs the render script; false when the script deleted this viewport. */
		bool RunRenderScript();
		/** Re-aims the camera for an omni-directional slice or cube face. */
		void ApplyOmniCamera(CAutoCamera* pCamera);

		CSceneObject* m_pScene = nullptr;
		ref_ptr<CAutoCamera> m_pCamera;
		IGUIRoot* m_pGUIRoot = nullptr;
		std::string m_sAlignment = "_lt";
		int m_pos[4] = {0, 0, 0, 0};
		int m_rect[4] = {0, 0, 0, 0};
		CViewportManager* m_pManager;
		float m_fAspectRatio = 1.f;
		bool m_bModified = true;
		bool m_bEnabled = true;
		bool m_bDeltaTimeDisabled = false;
		int m_nZOrder = 0;
		std::string m_sIdentifier;
		std::string m_sRenderTargetName;
		CRenderTarget* m_pRenderTarget = nullptr;
		int m_nEyeMode = 0;
		std::string m_sRenderScript;
		int m_nPipelineOrder = -1;
		StereoODSparam m_stereo;
		/** While the render script runs: set to true by the destructor. */
		bool* m_pDeleted = nullptr;
	};
}
