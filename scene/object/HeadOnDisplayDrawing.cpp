/*
 * Draws the head-on slots of one scene object per call and opens and closes the painting around
 * them. DrawHeadOnUI begins painting late: the first slot with something to draw, met while the
 * count is 0, calls HeadOnBeginPaint, and a null object calls HeadOnEndPaint if the count has
 * risen. The caller therefore carries one count through the pass, keeps the mode and scene state
 * the same, and finishes with a null object. In 2D a slot is placed at a screen point and sized
 * and faded by distance; in 3D it gets a world matrix.
 */
#include "scene/object/HeadOnDisplayDrawing.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "math/MatrixFunctions.h"
#include "math/NumberCast.h"
#include "renderer/EffectManager.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/graph/SceneObject.h"
#include "scene/object/BaseObject.h"
#include "scene/object/HeadOn3D.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		IHeadOnDisplayUI* g_pHeadOnUI = nullptr;


		/** The slot-0 settings that govern distance scaling, or null when none applies. */
		HeadOn3DData* DistanceSettings(CBaseObject* pObj)
		{
			// HasHeadOnDisplay is asked first because GetHeadOn3DData creates a missing slot.
			HeadOn3DData* pFirst = pObj->HasHeadOnDisplay(0) ? pObj->GetHeadOn3DData(0) : nullptr;
			if (pFirst == nullptr || !pFirst->HasFlag(HeadOn3DData::Flag_3DScaling))
				return nullptr;
			if (!pFirst->HasFlag(HeadOn3DData::Flag_UseGlobal3DScaling))
				return pFirst;
			// With the global flag set, the root scene's slot 0 decides alone: if it is missing or
			// has scaling off, the object's own distances are not used instead.
			CSceneObject* pScene = CSceneObject::GetInstance();
			if (pScene == nullptr || !pScene->HasHeadOnDisplay(0))
				return nullptr;
			HeadOn3DData* pGlobal = pScene->GetHeadOn3DData(0);
			return pGlobal && pGlobal->HasFlag(HeadOn3DData::Flag_3DScaling) ? pGlobal : nullptr;
		}

		void SetStageZeroFilters(uint32_t filter)
		{
			if (EffectManager* pEffects = CGlobals::GetEffectManager())
			{
				pEffects->SetSamplerState(0, SAMP_MINFILTER, filter, true);
				pEffects->SetSamplerState(0, SAMP_MAGFILTER, filter, true);
			}
		}
	}

	void IHeadOnDisplayUI::SetInstance(IHeadOnDisplayUI* pUI) { g_pHeadOnUI = pUI; }

	IHeadOnDisplayUI* IHeadOnDisplayUI::GetInstance() { return g_pHeadOnUI; }

	HeadOnDistanceScale ComputeHeadOnDistanceScale(const HeadOn3DData& s, float d2)
	{
		HeadOnDistanceScale out;
		const float n = s.m_fNearZoomDist, f = s.m_fFarZoomDist;
		const float smin = s.m_fMinUIScaling, smax = s.m_fMaxUIScaling, p = s.m_fAlphaFadePercentage;
		out.scale = smax;
		// Comparing squares spares the root for near objects. Equal near and far distances also
		// leave here, which keeps the divisions by f - n below from dividing by zero.
		if (d2 <= n * n || n == f)
			return out;
		const float d = std::sqrt(d2);
		if (d > f)
		{
			out.scale = smin;
			out.alpha = p < 1.f ? 0.f : 1.f;
			return out;
		}
		// Linear from smax at the near distance to smin at the far one. With the default settings
		// (15, 50, 0.5, 1), a distance of 32.5 is halfway and gives 0.75.
		out.scale = smax - (d - n) / (f - n) * (smax - smin);
		if (p < 1.f)
		{
			// The fade takes up the last p share of the range. By default it starts at 15 + 35 *
			// 0.75 = 41.25, and at 45.625 alpha is 0.5.
			const float fadeStart = n + (f - n) * (1.f - p);
			// before the fade starts the formula passes 1: full colour
			out.alpha = std::min(1.f, 1.f - (d - fadeStart) / (f - fadeStart));
		}
		return out;
	}

	bool HeadOnBeginPaint(SceneState* pState, bool b3DMode, bool bZEnable, bool bZWrite)
	{
		IHeadOnDisplayUI* pUI = IHeadOnDisplayUI::GetInstance();
		if (pUI == nullptr || !pUI->BeginPaint(b3DMode))
			return false;
		if (IRenderDevice* pDevice = CGlobals::GetRenderDevice())
		{
			if (pState && pState->GetRenderState() == RS_OVERLAY_OCCLUDED)
			{
				// only what lies behind scene geometry is drawn
				pDevice->SetRenderState(RS_ZENABLE, 1);
				pDevice->SetRenderState(RS_ZFUNC, CMP_GREATER);
				pDevice->SetRenderState(RS_ZWRITEENABLE, 0);
			}
			else
			{
				pDevice->SetRenderState(RS_ZENABLE, bZEnable ? 1 : 0);
				pDevice->SetRenderState(RS_ZWRITEENABLE, bZWrite ? 1 : 0);
			}
		}
		if (b3DMode)
			SetStageZeroFilters(1);
		return true;
	}

	void HeadOnEndPaint(SceneState* pState, bool b3DMode)
	{
		if (IHeadOnDisplayUI* pUI = IHeadOnDisplayUI::GetInstance())
			pUI->EndPaint();
		if (IRenderDevice* pDevice = CGlobals::GetRenderDevice())
		{
			// The state must be the one HeadOnBeginPaint saw, or the changed depth comparison
			// stays set. Depth test and write need no reset here, as that branch already left them
			// at 1 and 0.
			if (pState && pState->GetRenderState() == RS_OVERLAY_OCCLUDED)
				pDevice->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
			else
			{
				pDevice->SetRenderState(RS_ZENABLE, 1);
				pDevice->SetRenderState(RS_ZWRITEENABLE, 0);
			}
		}
		if (b3DMode)
			SetStageZeroFilters(2);
	}

	bool DrawHeadOnUI(CBaseObject* pObj, int& nCount, SceneState* pState, IObject** ppSharedText, bool bZEnable, bool b3DMode, bool bZWrite)
	{
		if (pObj == nullptr)
		{
			if (nCount > 0)
				HeadOnEndPaint(pState, b3DMode);
			return false;
		}
		if (!pObj->HasHeadOnDisplay(0))
			return true;
		HeadOn3DData* pFirst = pObj->GetHeadOn3DData(0);
		// Slot 0's facing flag picks the pass for the whole object, so its slots are drawn in
		// either the 2D or the 3D pass, not in both.
		if (pFirst->HasFlag(HeadOn3DData::Flag_3DFacing) != b3DMode)
			return true;
		IHeadOnDisplayUI* pUI = IHeadOnDisplayUI::GetInstance();
		if (pUI == nullptr)
			return true;

		for (int i = 0; pObj->HasHeadOnDisplay(i); ++i)
		{
			if (!pObj->IsHeadOnDisplayShown(i))
				continue;
			const HeadOn3DData slot = *pObj->GetHeadOn3DData(i);
			const bool bTextSlot = !slot.m_sText.empty();
			IObject* pControl = pObj->GetHeadOnUIObject(i);
			// A slot without text is worth drawing only through a template control that is more
			// than a plain text control.
			if (!bTextSlot && (pControl == nullptr || pUI->GetControlType(pControl) == "guitext"))
				continue;

			const Vector3 vRender = pObj->GetRenderOffset();
			const Vector3 vAnchor = b3DMode ? vRender
				: Vector3(vRender.x + slot.m_vOffset.x, vRender.y + pObj->GetHeight() + slot.m_vOffset.y, vRender.z + slot.m_vOffset.z);

			// On failure the count is still 0, so the closing call with a null object does not end
			// a painting that never began.
			if (nCount == 0 && !HeadOnBeginPaint(pState, b3DMode, bZEnable, bZWrite))
				return false;
			++nCount;

			if (bTextSlot)
			{
				const std::string type = pControl ? pUI->GetControlType(pControl) : std::string();
				// A text slot keeps its own control only if that is a text or a button; otherwise
				// it borrows the shared one, looked up once and kept in ppSharedText. If there is
				// none, the count has already risen, so the closing call still ends the painting.
				if (type != "guitext" && type != "guibutton")
				{
					if (ppSharedText == nullptr || *ppSharedText == nullptr)
					{
						IObject* pShared = pUI->GetSharedTextControl();
						if (ppSharedText)
							*ppSharedText = pShared;
						if (pShared == nullptr)
							return false;
						pControl = pShared;
					}
					else
						pControl = *ppSharedText;
				}
			}
			pUI->SetText(pControl, bTextSlot ? slot.m_sText : std::string());
			pUI->SetTextColor(pControl, slot.m_dwColor);

			if (b3DMode)
			{
				const float s = pFirst->m_fMaxUIScaling * 0.01f;
				Matrix4 mx = Matrix4::IDENTITY;
				mx._11 = s;
				mx._22 = s;
				mx.setTrans(slot.m_vOffset);
				// characters and above (by type code) keep their display unturned by their yaw
				float fYaw = pObj->GetMyType() >= _Biped ? 0.f : pObj->GetYaw();
				fYaw += pFirst->m_f3DFacing;
				if (fYaw != 0.f)
				{
					Matrix4 rot;
					KelmMatrixRotationY(&rot, fYaw);
					// The slot offset is already in mx, so the turn swings it round the object
					// too. The anchor is added last and is not turned.
					mx = mx * rot;
				}
				Matrix4 local = Matrix4::IDENTITY;
				pObj->GetLocalTransform(&local);
				if (!(local == Matrix4::IDENTITY))
					mx = mx * local;
				mx.setTrans(mx.getTrans() + vAnchor);
				pUI->DrawInWorld(pControl, mx);
				continue;
			}

			pUI->PlaceAt3DPoint(pControl, vAnchor);
			// Scaling and mask are put back after drawing because the control may be the shared
			// one, and the next slot would otherwise inherit this one's shrinking and fading.
			const Vector2 vSavedScaling = pUI->GetScaling(pControl);
			const uint32_t dwSavedMask = pUI->GetColorMask(pControl);
			HeadOnDistanceScale fit;
			if (HeadOn3DData* pSettings = DistanceSettings(pObj))
			{
				const DVector3 vEye = pState ? pState->GetEyePosition() : DVector3(0.0, 0.0, 0.0);
				// The anchor is relative to the render origin, so the origin is added back before
				// comparing with the eye. Subtracting in doubles keeps the digits that large world
				// coordinates would lose in floats.
				const DVector3 vWorld = DVector3(vAnchor) + IScene::GetInstance().GetRenderOrigin();
				const DVector3 vDelta = vWorld - vEye;
				const float d2 = (float)(vDelta.x * vDelta.x + vDelta.y * vDelta.y + vDelta.z * vDelta.z);
				fit = ComputeHeadOnDistanceScale(*pSettings, d2);
			}
			if (fit.alpha < 1.f)
			{
				// Only the top byte changes: an alpha of 200 at a fade of 0.5 becomes 100.
				const uint32_t alpha = KelmEngine::SaturatingCast<uint32_t>((float)(dwSavedMask >> 24) * std::max(fit.alpha, 0.f));
				pUI->SetColorMask(pControl, (dwSavedMask & 0x00FFFFFFu) | (alpha << 24));
			}
			pUI->SetScaling(pControl, Vector2(vSavedScaling.x * fit.scale, vSavedScaling.y * fit.scale));
			if (fit.alpha > 0.f)
				pUI->DrawOnScreen(pControl);
			pUI->SetScaling(pControl, vSavedScaling);
			pUI->SetColorMask(pControl, dwSavedMask);
		}
		return true;
	}
}
