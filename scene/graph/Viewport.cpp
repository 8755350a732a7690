/*
 * Maps a rectangle of the window to a scene, a GUI or a script and draws it stage by stage.
 * Position setters store numbers and mark the rectangle modified; UpdateRect turns them into
 * m_rect before drawing needs it. Render picks the work for a stage: RenderScene lends the scene
 * this viewport's camera, optionally draws into a render target and gives the scene its own camera
 * back, while stage 50 advances the GUI. The render script runs last, as it may delete the
 * viewport. For omnidirectional stereo, ApplyOmniCamera turns the camera by the angles in
 * m_stereo.
 */
#include "scene/graph/Viewport.h"

#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "app/IMoviePlatform.h"
#include "app/IRenderDevice.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "math/NumberCast.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "math/Quaternion.h"
#include "scene/camera/AutoCamera.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/ViewportManager.h"

#include <algorithm>

namespace KelmEngine
{
	CViewport::CViewport(CViewportManager* pManager) : m_pManager(pManager) {}

	CViewport::~CViewport()
	{
		// RunRenderScript points m_pDeleted at a flag on its stack, which tells it after the
		// script that this object is gone.
		if (m_pDeleted != nullptr)
			*m_pDeleted = true;
		SetRenderTarget(nullptr);
	}

	// ---- camera ----

	void CViewport::SetCamera(CAutoCamera* pCamera)
	{
		if (m_pCamera.get() != pCamera)
			m_pCamera = pCamera;
	}

	CAutoCamera* CViewport::GetCamera()
	{
		// The viewport's own camera wins; otherwise the scene's current camera is used, and the
		// result is null without a scene or if that camera is not a CAutoCamera.
		if (m_pCamera)
			return m_pCamera.get();
		return m_pScene != nullptr ? dynamic_cast<CAutoCamera*>(m_pScene->GetCurrentCamera()) : nullptr;
	}

	void CViewport::SetUseSceneCamera(bool bUseSceneCamera)
	{
		if (bUseSceneCamera)
		{
			SetCamera(nullptr);
			return;
		}
		if (m_pCamera)
			return;
		CSceneObject* pGlobal = GetHostedRootScene(CGlobals::GetScene());
		ref_ptr<CAutoCamera> pCamera(new CAutoCamera());
		if (pGlobal != nullptr && pGlobal->GetCurrentCamera() != nullptr)
			pCamera->CopyCameraParamsFrom(pGlobal->GetCurrentCamera());
		pCamera->UpdateProjParams();
		if (m_pScene == nullptr)
			m_pScene = pGlobal;
		SetCamera(pCamera.get());
	}

	float CViewport::GetStereoEyeSeparation()
	{
		IMoviePlatform* pMovie = CGlobals::GetMoviePlatform();
		return pMovie != nullptr ? pMovie->GetStereoEyeSeparation() : 0.f;
	}

	IAttributeFields* CViewport::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		return nRowIndex == 0 && nColumnIndex == 0 ? GetCamera() : nullptr;
	}

	IAttributeFields* CViewport::GetChildAttributeObject(const char* sName)
	{
		return sName != nullptr && std::string(sName) == "camera" ? GetCamera() : nullptr;
	}

	namespace
	{
		/** Normalised unless it is too short to have a direction. */
		Vector3 ViewportUnit(Vector3 v)
		{
			const float fLength = v.length();
			return fLength > 1e-8f ? v / fLength : v;
		}

		/** The vector turned by the angle (radians) about the axis. */
		Vector3 ViewportTurn(const Vector3& v, float fAngle, const Vector3& vAxis)
		{
			Quaternion q;
			q.FromAngleAxis(Radian(fAngle), vAxis);
			Matrix4 m;
			q.ToRotationMatrix(m, Vector3(0.f, 0.f, 0.f));
			return v * m;
		}
	}

	void CViewport::ApplyCamera(CAutoCamera* pCamera)
	{
		if (pCamera == nullptr)
			return;
		pCamera->SetAspectRatio(GetAspectRatio());
		// With a separation of 0.06, mode 1 shifts by -0.06 and mode 2 by 0.06, while mode 3 keeps
		// the camera's own offset. Any other mode switches the shift off and returns, so the omni
		// branch below is reached only in modes 1 to 3.
		switch (m_nEyeMode)
		{
		case 1: pCamera->SetStereoEyeShift(true, -GetStereoEyeSeparation()); break;
		case 2: pCamera->SetStereoEyeShift(true, GetStereoEyeSeparation()); break;
		case 3: pCamera->SetStereoEyeShift(true, pCamera->GetStereoEyeOffset()); break;
		default: pCamera->SetStereoEyeShift(false, 0.f); return;
		}
		if (!m_stereo.m_bOmniEnabled)
		{
			pCamera->UpdateViewMatrix();
			return;
		}
		ApplyOmniCamera(pCamera);
	}

	void CViewport::ApplyOmniCamera(CAutoCamera* pCamera)
	{
		StereoODSparam& p = m_stereo;
		const DVector3 E = p.m_vEyePos;
		// L is a working copy, so levelling the view below leaves the look-at point in m_stereo as
		// it was for the next call.
		DVector3 L = p.m_vLookAtPos;
		pCamera->SetStereoEyeShift(true, p.m_fEyeOffset);
		if (p.m_nForceLookatDistance > 0)
			pCamera->SetForceOmniCameraObjectDistance((double)p.m_nForceLookatDistance);
		const double D = pCamera->GetCameraObjectDistance();
		if (p.m_bAlwaysUseUpFrontCamera)
		{
			// a level view: no pitch of its own, the look-at point straight ahead at distance D
			pCamera->SetForceOmniCameraPitch(0.0);
			DVector3 dir = L - E;
			dir.y = 0.0;
			const double fLength = dir.length();
			// With E (0, 2, 0), L (3, 6, 4) and D 10, the flattened direction (3, 0, 4) has length
			// 5 and L becomes (6, 2, 8), at eye height. A view straight up or down leaves no level
			// direction, so L stays.
			if (fLength > 1e-8)
			{
				dir = dir / fLength;
				L = E + dir * D;
			}
		}
		// The turns start from the frame's own view: a face drawn after another one must not
		// turn from where that one left the shared camera.
		pCamera->SetViewParams(E, L);
		pCamera->UpdateViewMatrix();
		p.m_bCameraModified = true;

		// The rows of the inverse view matrix are the camera's axes in the world, row 0 to the
		// side and row 1 up, so the view matrix must be updated before this.
		const Matrix4 world = pCamera->GetViewMatrix().inverse();
		const Vector3 U = p.m_bAlwaysUseUpFrontCamera ? Vector3(0.f, 1.f, 0.f) : ViewportUnit(Vector3(world.m[1][0], world.m[1][1], world.m[1][2]));
		const Vector3 R = ViewportUnit(Vector3(world.m[0][0], world.m[0][1], world.m[0][2]));
		const Vector3 d = ViewportUnit(Vector3(L - E));
		// Pitch turns the direction about the side axis first, then yaw turns the result about U;
		// the opposite order would pitch about an axis the yaw had left behind.
		const Vector3 v = ViewportUnit(ViewportTurn(d, p.m_fPitch, R));
		const Vector3 w = ViewportTurn(v, p.m_fYaw, U);
		const DVector3 vLookAt = E + DVector3(w) * D;
		// Up takes the same pitch as the direction: from a level view a quarter turn lays the
		// direction along U, and an unpitched up vector would then be parallel to it. Its turn
		// about U is m_fUpTwist, not the yaw.
		Vector3 up = ViewportUnit(ViewportTurn(U, p.m_fPitch, R));
		up = ViewportUnit(ViewportTurn(up, p.m_fUpTwist, U));
		pCamera->SetViewParams(E, vLookAt, &up);
		pCamera->SetFieldOfView(p.m_fVerticalFov, p.m_fHorizontalFov);
	}

	void CViewport::SetRenderTarget(CRenderTarget* pTarget)
	{
		if (pTarget == m_pRenderTarget)
			return;
		// The new target is counted before the old one is released; the viewport holds one count
		// on its target until it is replaced or the destructor passes null.
		if (pTarget != nullptr)
			pTarget->addref();
		if (m_pRenderTarget != nullptr)
			m_pRenderTarget->Release();
		m_pRenderTarget = pTarget;
	}

	void CViewport::SetRenderTargetName(const std::string& sName)
	{
		if (sName == m_sRenderTargetName)
			return;
		m_sRenderTargetName = sName;
		// The old target goes first, so an empty name or a missing root scene leaves the viewport
		// without one and RenderScene draws without a target.
		SetRenderTarget(nullptr);
		CSceneObject* pScene = CSceneObject::GetInstance();
		if (sName.empty() || pScene == nullptr)
			return;
		auto* pTarget = dynamic_cast<CRenderTarget*>(pScene->FindObjectByNameAndType(sName, "CRenderTarget"));
		if (pTarget != nullptr)
		{
			pTarget->SetLifeTime(-1);
		}
		else
		{
			pTarget = new CRenderTarget();
			pTarget->SetIdentifier(sName);
			pScene->AttachObject(pTarget);
			pTarget->SetDirty(false);
			pTarget->SetVisibility(false);
		}
		SetRenderTarget(pTarget);
		// the drawn image is found as a texture of the viewport's target name
		pTarget->SetCanvasTextureName(sName);
	}

	void CViewport::SetPosition(const char* sAlignment, int a, int b, int c, int d)
	{
		// SetAlignment also marks the rectangle modified, which covers the four numbers stored
		// next; what they mean depends on the alignment.
		SetAlignment(sAlignment);
		m_pos[0] = a;
		m_pos[1] = b;
		m_pos[2] = c;
		m_pos[3] = d;
	}

	void CViewport::SetAlignment(const char* sAlignment)
	{
		m_sAlignment = sAlignment ? sAlignment : "_lt";
		m_bModified = true;
	}

	void CViewport::UpdateRect()
	{
		if (m_bModified && m_pManager)
			OnParentSizeChanged(m_pManager->GetWidth(), m_pManager->GetHeight());
	}

	void CViewport::OnParentSizeChanged(int W, int H)
	{
		// The result is left, top, right, bottom. In a 1024 by 768 window the numbers 10, 20, 200,
		// 40 give 10, 20, 824, 728 for "_fi"; 10, 20, 210, 728 for "_ml"; 814, 20, 1014, 728 for
		// "_mr"; and 10, 20, 210, 60 for "_lt".
		const int a = m_pos[0], b = m_pos[1], c = m_pos[2], d = m_pos[3];
		int* r = m_rect;
		if (m_sAlignment == "_fi")
		{
			r[0] = a; r[1] = b; r[2] = W - c; r[3] = H - d;
		}
		else if (m_sAlignment == "_ml")
		{
			r[0] = a; r[1] = b; r[2] = a + c; r[3] = H - d;
		}
		else if (m_sAlignment == "_mr")
		{
			r[2] = W - a; r[0] = r[2] - c; r[1] = b; r[3] = H - d;
		}
		else // "_lt" and anything unknown: left, top, width, height
		{
			r[0] = a; r[1] = b; r[2] = a + c; r[3] = b + d;
		}
		// A zero height leaves the ratio at 1 rather than dividing by zero.
		m_fAspectRatio = GetHeight() != 0 ? (float)GetWidth() / (float)GetHeight() : 1.f;
		m_bModified = false;
		if (m_pGUIRoot != nullptr)
		{
			m_pGUIRoot->UpdateViewport(GetLeft(), GetTop(), GetWidth(), GetHeight(), true);
			m_pGUIRoot->SetUIScale(1.f, 1.f, true, true, true);
		}
	}

	bool CViewport::IsPointOnViewport(int x, int y) const
	{
		return m_rect[0] <= x && x <= m_rect[2] && m_rect[1] <= y && y <= m_rect[3];
	}

	void CViewport::GetPointOnViewport(int& x, int& y, int* pWidth, int* pHeight) const
	{
		x -= m_rect[0];
		y -= m_rect[1];
		if (pWidth)
			*pWidth = GetWidth();
		if (pHeight)
			*pHeight = GetHeight();
	}

	void CViewport::GetViewportTransform(float* pScale, float* pOffset) const
	{
		// Scale and offset are fractions of the window: a viewport over the right half gives 0.5
		// for both in x. The manager must be set and its size not zero, and m_rect is used as last
		// computed.
		const float W = (float)m_pManager->GetWidth(), H = (float)m_pManager->GetHeight();
		if (pScale)
		{
			pScale[0] = GetWidth() / W;
			pScale[1] = GetHeight() / H;
		}
		if (pOffset)
		{
			pOffset[0] = m_rect[0] / W;
			pOffset[1] = m_rect[1] / H;
		}
	}

	void CViewport::GetTextureViewport(int nTexWidth, int nTexHeight, int out[4])
	{
		UpdateRect();
		out[0] = out[1] = out[2] = out[3] = 0;
		// Before the window has a size there is nothing to map.
		if (m_pManager->GetWidth() <= 0 || m_pManager->GetHeight() <= 0)
			return;
		const float W = (float)m_pManager->GetWidth(), H = (float)m_pManager->GetHeight();
		out[0] = KelmEngine::SaturatingCast<int>(m_rect[0] / W * nTexWidth);
		out[1] = KelmEngine::SaturatingCast<int>(m_rect[1] / H * nTexHeight);
		// The size is the right edge minus the truncated left, so neighbours meet without a gap.
		// For edges 100 and 300 of a 1000 wide window on a 256 wide texture, 25.6 becomes 25 and
		// 76.8 - 25 becomes 51; a neighbour starting at 300 begins at 76.
		out[2] = KelmEngine::SaturatingCast<int>(m_rect[2] / W * nTexWidth - out[0]);
		out[3] = KelmEngine::SaturatingCast<int>(m_rect[3] / H * nTexHeight - out[1]);
	}

	void CViewport::SetActive()
	{
		m_pManager->SetActiveViewPort(this);
	}

	KelmViewport CViewport::ApplyViewport()
	{
		UpdateRect();
		return SetViewport(GetLeft(), GetTop(), GetWidth(), GetHeight());
	}

	KelmViewport CViewport::SetViewport(int x, int y, int nWidth, int nHeight)
	{
		KelmViewport vp = {0, 0, 0, 0, 0.f, 1.f};
		IRenderDevice* pDevice = CGlobals::GetRenderDevice();
		// The device's current viewport is the starting point, so the fields not set below keep
		// their values.
		if (pDevice != nullptr)
			vp = pDevice->GetViewport();
		// The device takes unsigned numbers: a rectangle pushed off the window starts at 0.
		vp.X = (uint32_t)std::max(x, 0);
		vp.Y = (uint32_t)std::max(y, 0);
		vp.Width = (uint32_t)std::max(nWidth, 0);
		vp.Height = (uint32_t)std::max(nHeight, 0);
		if (pDevice != nullptr)
			pDevice->SetViewport(vp);
		return vp;
	}

	bool CViewport::TakesPartIn(int nStage) const
	{
		// A negative order takes part in each stage; an order of 50 takes part in stage 50 alone.
		return m_bEnabled && (m_nPipelineOrder < 0 || m_nPipelineOrder == nStage);
	}

	int CViewport::Render(double dTimeStep, int nStage)
	{
		if (!TakesPartIn(nStage))
			return 0;
		const double dt = StepFor(dTimeStep);
		if (nStage == 1 || nStage == 51)
		{
			if (m_pScene != nullptr)
				RenderScene(dt, nStage);
		}
		else if (nStage == 50 && m_pGUIRoot != nullptr)
		{
			SetActive();
			ApplyViewport();
			m_pGUIRoot->UpdateViewport(GetLeft(), GetTop(), GetWidth(), GetHeight(), false);
			m_pGUIRoot->AdvanceGUI((float)dt);
		}
		// This must stay the last use of the object: the script may delete the viewport, and
		// Render does not look at the result.
		RunRenderScript();
		return 0;
	}

	bool CViewport::RunRenderScript()
	{
		if (m_sRenderScript.empty())
			return true;
		SetActive();
		ApplyViewport();
		QEL::CQELRuntime* pRuntime = CGlobals::GetQELRuntime();
		QEL::CQELRuntimeState_ptr pState = pRuntime ? pRuntime->GetMainRuntimeState() : nullptr;
		if (!pState)
			return true;
		// The script may delete this viewport or change the layout: the text is a copy and
		// the destructor reports through the flag, so nothing of this is read after a deletion.
		// A main state on a thread of its own runs the text there, as a message.
		const std::string sScript = m_sRenderScript;
		bool bDeleted = false;
		// A script can lead back into this method, so the flag of the outer call is kept. The
		// destructor sets only the innermost flag; each level passes the news outwards before it
		// returns.
		bool* pOuter = m_pDeleted;
		m_pDeleted = &bDeleted;
		pRuntime->DoStringInState(*pState, sScript.c_str(), (int)sScript.size());
		if (bDeleted)
		{
			if (pOuter != nullptr)
				*pOuter = true;
			return false;
		}
		m_pDeleted = pOuter;
		return true;
	}

	void CViewport::RenderScene(double dTimeStep, int nStage)
	{
		ref_ptr<CAutoCamera> pCamera(GetCamera());
		if (!pCamera)
			return;
		UpdateRect();
		// A viewport with a render target draws the scene into the target's texture.
		ref_ptr<CRenderTarget> pTarget(m_pRenderTarget);
		bool bInTarget = false;
		if (pTarget)
		{
			pTarget->SetRenderTargetSize(GetWidth(), GetHeight());
			pTarget->GetPrimaryAsset();
			bInTarget = pTarget->Begin(GetLeft(), GetTop(), GetWidth(), GetHeight());
			// Only stage 1 clears, so stage 51 draws over what is there. With six cube faces only
			// face 0 clears, and faces 1 to 5 keep what is already in the target.
			if (bInTarget && nStage == 1 && (m_stereo.m_nCubeFaceCount <= 0 || m_stereo.m_nCubeFaceIndex == 0))
				pTarget->Clear(m_pScene->GetFogColor(), 1.f, 0, 3);
		}
		// The scene draws through this viewport's camera and gets its own back afterwards.
		ref_ptr<CBaseCamera> pSceneCamera(m_pScene->GetCurrentCamera());
		m_pScene->SetCurrentCamera(pCamera.get());
		SetActive();
		ApplyCamera(pCamera.get());
		ApplyViewport();
		// The origin follows the eye, so it is set after ApplyCamera, which may move the camera.
		m_pScene->RegenerateRenderOrigin(DVector3(Vector3(pCamera->GetEyePosition())));
		if (m_pScene->IsSceneEnabled())
			pCamera->UpdateViewProjMatrix();
		// A paused scene is drawn with no time passing; if it is enabled, stage 51 is passed on as
		// stage 1.
		if (m_pScene->IsScenePaused())
		{
			dTimeStep = 0.0;
			if (m_pScene->IsSceneEnabled())
				nStage = 1;
		}
		m_pScene->AdvanceScene(dTimeStep, nStage);
		// The debug lines the frame queued go out over the drawn scene, through the same camera.
		ApplyViewport();
		m_pScene->DrawBatchedElements();
		m_pScene->SetCurrentCamera(pSceneCamera.get());
		if (bInTarget)
			pTarget->End();
	}

	int CViewport::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CViewport V;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("alignment", FieldType_String, [](V* c, const char* v) { c->SetAlignment(v); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("left", FieldType_Int, [](V* c, int v) { c->SetLeft(v); return 0; }, [](V* c, int* v) { *v = c->GetLeft(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ods_fov", FieldType_Float, [](V* c, float v) { c->m_stereo.m_fVerticalFov = v; return 0; },
			[](V* c, float* v) { *v = c->m_stereo.m_fVerticalFov; return 0; }, nullptr, nullptr, o);
		pClass->AddField("top", FieldType_Int, [](V* c, int v) { c->SetTop(v); return 0; }, [](V* c, int* v) { *v = c->GetTop(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("width", FieldType_Int, [](V* c, int v) { c->SetWidth(v); return 0; }, [](V* c, int* v) { *v = c->GetWidth(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("height", FieldType_Int, [](V* c, int v) { c->SetHeight(v); return 0; }, [](V* c, int* v) { *v = c->GetHeight(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ApplyViewport", FieldType_void, [](V* c) { c->ApplyViewport(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("RenderScript", FieldType_String, [](V* c, const char* v) { c->SetRenderScript(v ? v : ""); return 0; },
			[](V* c, const char** v) { *v = c->GetRenderScript().c_str(); return 0; }, nullptr, nullptr, o);
		// Setting the field finds or makes the target through SetRenderTargetName; a null text
		// counts as empty and drops it.
		pClass->AddField("RenderTargetName", FieldType_String, [](V* c, const char* v) { c->SetRenderTargetName(v ? v : ""); return 0; },
			[](V* c, const char** v) { *v = c->GetRenderTargetName().c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("PipelineOrder", FieldType_Int, [](V* c, int v) { c->SetPipelineOrder(v); return 0; }, [](V* c, int* v) { *v = c->GetPipelineOrder(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseSceneCamera", FieldType_Bool, [](V* c, bool v) { c->SetUseSceneCamera(v); return 0; },
			[](V* c, bool* v) { *v = c->IsUseSceneCamera(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("enabled", FieldType_Bool, [](V* c, bool v) { c->SetIsEnabled(v); return 0; }, [](V* c, bool* v) { *v = c->IsEnabled(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("zorder", FieldType_Int, [](V* c, int v) { c->SetZOrder(v); return 0; }, [](V* c, int* v) { *v = c->GetZOrder(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsDeltaTimeDisabled", FieldType_Bool, [](V* c, bool v) { c->DisableDeltaTime(v); return 0; },
			[](V* c, bool* v) { *v = c->IsDeltaTimeDisabled(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
