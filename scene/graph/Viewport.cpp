#include "scene/graph/Viewport.h"

#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "app/IRenderDevice.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/ViewportManager.h"

#include <algorithm>

namespace KelmEngine
{
	CViewport::CViewport(CViewportManager* pManager) : m_pManager(pManager) {}

	CViewport::~CViewport()
	{
		SetRenderTarget(nullptr);
	}

	void CViewport::SetRenderTarget(CRenderTarget* pTarget)
	{
		if (pTarget == m_pRenderTarget)
			return;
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
	}

	void CViewport::SetPosition(const char* sAlignment, int a, int b, int c, int d)
	{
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
		out[0] = (int)(m_rect[0] / W * nTexWidth);
		out[1] = (int)(m_rect[1] / H * nTexHeight);
		out[2] = (int)(m_rect[2] / W * nTexWidth - out[0]);
		out[3] = (int)(m_rect[3] / H * nTexHeight - out[1]);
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
		return m_bEnabled && (m_nPipelineOrder < 0 || m_nPipelineOrder == nStage);
	}

	int CViewport::Render(double dTimeStep, int nStage)
	{
		if (!TakesPartIn(nStage))
			return 0;
		UpdateRect();
		if ((nStage == 1 || nStage == 51) && m_pScene != nullptr)
			RenderScene(StepFor(dTimeStep), nStage);
		else if (nStage == 50 && m_pGUIRoot != nullptr)
		{
			SetActive();
			ApplyViewport();
			m_pGUIRoot->UpdateViewport(GetLeft(), GetTop(), GetWidth(), GetHeight(), false);
			m_pGUIRoot->AdvanceGUI((float)StepFor(dTimeStep));
		}
		if (!m_sRenderScript.empty())
		{
			SetActive();
			ApplyViewport();
			QEL::CQELRuntime* pRuntime = CGlobals::GetQELRuntime();
			QEL::CQELRuntimeState_ptr pState = pRuntime ? pRuntime->GetMainRuntimeState() : nullptr;
			if (pState)
				pState->DoString(m_sRenderScript.c_str(), (int)m_sRenderScript.size(), nullptr, true);
		}
		// The debug lines queued during the frame go out over the drawn scene.
		if ((nStage == 1 || nStage == 51) && m_pScene != nullptr)
		{
			SetActive();
			ApplyViewport();
			m_pScene->DrawBatchedElements();
		}
		return 0;
	}

	void CViewport::RenderScene(double dTimeStep, int nStage)
	{
		CBaseCamera* pCamera = m_pScene->GetCurrentCamera();
		if (pCamera == nullptr)
			return;
		// The scene's camera stays the current one while it draws through this viewport.
		ref_ptr<CBaseCamera> pKeep(pCamera);
		SetActive();
		ApplyViewport();
		// A viewport with a render target draws the scene into the target's texture.
		ref_ptr<CRenderTarget> pTarget(m_pRenderTarget);
		bool bInTarget = false;
		if (pTarget)
		{
			pTarget->SetRenderTargetSize(GetWidth(), GetHeight());
			pTarget->GetPrimaryAsset();
			bInTarget = pTarget->Begin(GetLeft(), GetTop(), GetWidth(), GetHeight());
			if (bInTarget && nStage == 1 && (m_stereo.m_nCubeFaceCount <= 0 || m_stereo.m_nCubeFaceIndex == 0))
				pTarget->Clear(m_pScene->GetFogColor(), 1.f, 0, 3);
		}
		pCamera->SetAspectRatio(GetAspectRatio());
		m_pScene->RegenerateRenderOrigin(pCamera->GetEyePosition());
		if (m_pScene->IsScenePaused())
		{
			dTimeStep = 0.0;
			if (m_pScene->IsSceneEnabled())
				nStage = 1;
		}
		m_pScene->AdvanceScene(dTimeStep, nStage);
		m_pScene->SetCurrentCamera(pKeep.get());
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
		pClass->AddField("RenderTargetName", FieldType_String, [](V* c, const char* v) { c->SetRenderTargetName(v ? v : ""); return 0; },
			[](V* c, const char** v) { *v = c->GetRenderTargetName().c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("PipelineOrder", FieldType_Int, [](V* c, int v) { c->SetPipelineOrder(v); return 0; }, [](V* c, int* v) { *v = c->GetPipelineOrder(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("enabled", FieldType_Bool, [](V* c, bool v) { c->SetIsEnabled(v); return 0; }, [](V* c, bool* v) { *v = c->IsEnabled(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("zorder", FieldType_Int, [](V* c, int v) { c->SetZOrder(v); return 0; }, [](V* c, int* v) { *v = c->GetZOrder(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsDeltaTimeDisabled", FieldType_Bool, [](V* c, bool v) { c->DisableDeltaTime(v); return 0; },
			[](V* c, bool* v) { *v = c->IsDeltaTimeDisabled(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
