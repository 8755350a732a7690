/*
 * Advances the camera by one frame, from input state to the finished view and projection.
 * FrameMove chooses between flying the eye freely and orbiting a target; either step leaves its
 * result in m_vEye and m_vLookAt and hands back an up vector. BuildFollowView makes the matrices
 * from these, and the near plane is fitted only afterwards because the fit reads m_mCameraWorld.
 * The full near plane is restored before the steps, since LiftNearPlane works from the projection.
 * Last, a character that the eye has come too close to is faded out, or faded back in.
 */
#include "app/Globals.h"
#include "app/KelmEngineAppBase.h"
#include "core/ParameterBlock.h"
#include "math/Math.h"
#include "math/Matrix3.h"
#include "math/MatrixFunctions.h"
#include "math/Quaternion.h"
#include "scene/IBipedCharacter.h"
#include "scene/IScene.h"
#include "scene/camera/AutoCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// A quarter turn, so the free camera can look straight up or down but not tip over.
		constexpr float kFreeCameraPitchLimit = 1.5707964f;
		constexpr float kMinFollowSpeed = 4.f;

		// Gives null for a null object and for types ordered before _Biped, so callers need a
		// single test.
		IBipedCharacter* FollowedCharacter(CBaseObject* pObject)
		{
			return (pObject != nullptr && pObject->GetMyType() >= _Biped) ? pObject->QueryBipedCharacter() : nullptr;
		}

		/** The up vector a bone or render matrix makes of (0, 1, 0). */
		Vector3 UpThroughMatrix(const Matrix4& m, const Vector3& vUp)
		{
			// The vector goes through as a point, so the translation is taken off again;
			// normalising then removes scale. A vector of almost no length is returned as it is.
			Vector3 v = vUp * m - m.getTrans();
			if (v.length() > 1e-8f)
				v.normalise();
			return v;
		}

		bool ReadOpacity(CParameterBlock& block, float& fOpacity)
		{
			CParameter* p = block.GetParameter("g_opacity");
			// The size must match a float exactly before the bytes are copied. On false fOpacity
			// is untouched, and the caller's default stands.
			if (p == nullptr || p->GetRawDataLength() != sizeof(float))
				return false;
			std::memcpy(&fOpacity, p->GetRawData(), sizeof(float));
			return true;
		}
	}

	// Returns true once the target is reached: with a gap of 10, a step of 2 moves 2 and gives
	// false, a step of 10 arrives. The result may be written over vPos, as FollowStep does,
	// because the gap is taken first.
	bool CAutoCamera::SmoothMove(DVector3& out, const DVector3& vPos, const DVector3& vTarget, double dStep, double dMinDistance)
	{
		const DVector3 v = vTarget - vPos;
		const double q = v.x * v.x + v.y * v.y + v.z * v.z;
		// Below a gap of about 0.01 the square itself serves as the distance. It is smaller than
		// the true gap, so even a tiny step snaps to the target.
		const double d = q > 0.0001 ? std::sqrt(q) : q;
		if (d < dMinDistance || d <= dStep)
		{
			out = vTarget;
			return true;
		}
		const double len = v.length();
		out = len > 1e-8 ? vPos + v * (dStep / len) : vPos + v * dStep;
		return false;
	}

	void CAutoCamera::FrameMove(float fElapsedTime)
	{
		const double dElapsed = fElapsedTime;
		if (CKelmEngineAppBase* pApp = CGlobals::GetApp())
			if (!pApp->IsAppActive())
			{
				// Otherwise a key or button held when the application lost focus would go on
				// moving the camera.
				ClearMouseStates();
				ClearKeyStates();
			}
		On_FrameMove(fElapsedTime);
		// the steps below (the near-plane lift) read the projection at "NearPlane"
		RestoreNearPlane();
		Vector3 vUp(0.f, 1.f, 0.f);
		CBaseObject* pTarget = m_pTarget.get();
		CBaseObject* pFade = nullptr;
		bool bShow = true;

		if (m_nCameraMode == CameraCameraFree)
			pFade = FreeCameraStep(dElapsed, vUp);
		else if (m_nCameraMode >= 2 && pTarget != nullptr)
		{
			IBipedCharacter* pCharacter = FollowedCharacter(pTarget);
			const int nRenderNumber = IScene::GetInstance().GetFrameNumber() + 1;
			// A mounted character is animated before its position is read below, with the same
			// frame number that FollowStep uses for its matrix queries.
			if (pCharacter != nullptr && pCharacter->IsMounted())
				pTarget->Animate(dElapsed, nRenderNumber);
			DVector3 vTargetPos = pTarget->GetViewClippingObject()->GetPosition();

			// Mode 3 follows the height smoothly within the allowed shift.
			const double y = vTargetPos.y;
			if (m_nCameraMode == CameraFollowThirdPerson && m_fMaxAllowedYShift > 0.f)
			{
				// The smoothed height may trail the real one by at most s. Beyond that it jumps to
				// the edge of the band: s 0.5, real height 3 and smoothed height 1 give 2.5.
				// Inside the band it holds still until the target's height is the same as in the
				// last frame, then closes in.
				const double s = m_fMaxAllowedYShift;
				double h = m_dSmoothedLookAtHeight;
				// The tolerance keeps a height just placed on the band's edge inside it despite
				// rounding.
				if (std::fabs(h - y) <= s + 0.001)
				{
					if (y == m_dLastTargetHeight)
					{
						// The added 0.1 keeps the step from shrinking to nothing, so the gap
						// really closes. A gap of 0.4 at speed 2 over 0.1 seconds moves 0.5 * 2 *
						// 0.1 = 0.1.
						const double dStep = (std::fabs(h - y) + 0.1) * m_fMaxYShiftSpeed * dElapsed;
						h = std::fabs(h - y) <= dStep ? y : (h < y ? h + dStep : h - dStep);
					}
				}
				else
					h = y > h ? y - s : y + s;
				m_dSmoothedLookAtHeight = h;
				vTargetPos.y = h;
			}
			else
				m_dSmoothedLookAtHeight = y;
			// Stored only after the comparison above, which needs the height of the previous
			// frame.
			m_dLastTargetHeight = y;

			// One unit faster than the character, so a gliding eye can catch up: speed 5 gives 6,
			// while speed 2 gives 3 and is raised to 4.
			m_fFollowSpeed = std::max(kMinFollowSpeed, pCharacter != nullptr ? pCharacter->GetAbsoluteSpeed() + 1.f : 0.f);
			if (m_nCameraMode != CameraCameraFirstPerson && m_nCameraMode != CameraFollowThirdPerson)
				return;
			FollowStep(pTarget, vTargetPos, dElapsed, vUp, bShow);
			if (pCharacter != nullptr)
				pFade = pTarget;
		}
		else
		{
			if (m_bStereoEye)
				ComputeViewMatrix(m_mView, m_vEye, m_vLookAt, Vector3(0.f, 1.f, 0.f));
			if (m_nRollbackHoldCount > 0)
				--m_nRollbackHoldCount;
			return;
		}

		BuildFollowView(vUp);
		FitNearPlaneToBlocks();
		if (pFade != nullptr)
			FadeCharacter(pFade, bShow, dElapsed);
		// Counted down after AvoidObstacles has read it, so the 1 set by a wheel event lasts
		// through one frame's move.
		if (m_nRollbackHoldCount > 0)
			--m_nRollbackHoldCount;
	}

	// vTargetPos carries the smoothed height, so the position must not be read from pTarget again.
	// vUp and bShow are results for the view and the fade.
	void CAutoCamera::FollowStep(CBaseObject* pTarget, const DVector3& vTargetPos, double dElapsed, Vector3& vUp, bool& bShow)
	{
		IBipedCharacter* pCharacter = FollowedCharacter(pTarget);
		const int nRenderNumber = IScene::GetInstance().GetFrameNumber() + 1;
		// Worked out anew each frame, because AvoidBlocks may have set it in the last one.
		m_bCloseView = m_dMaxCameraObjectDistance <= 0.5;
		if (m_bControlBiped && pCharacter != nullptr)
			ControlBiped(pTarget, dElapsed);

		const double dAssetHeight = pCharacter != nullptr ? pTarget->GetAssetHeight() : 0.0;
		// A character 1.6 high is looked at 1.4 above its position plus the shift; other targets
		// get the shift alone.
		const double dShift = 0.875 * dAssetHeight + m_dLookAtShiftY;
		DVector3 vLookAt = vTargetPos + DVector3(0.0, dShift, 0.0);

		// Orbit round the look-at point.
		const double dPitch = m_dRotX + m_dLiftupAngle;
		const Quaternion q = Quaternion(Radian((float)m_dRotY), Vector3::UNIT_Y) * Quaternion(Radian((float)-dPitch), Vector3::UNIT_Z);
		Matrix4 m;
		q.ToRotationMatrix(m, Vector3(0.f, 0.f, 0.f));
		const Vector3 vDir = Vector3::UNIT_X * m;
		vUp = Vector3::UNIT_Y * m;
		DVector3 vEye = vLookAt - DVector3(vDir) * m_dCameraObjectDistance;

		// Character lookup: a bone's or the character's own orientation.
		if (m_bUseCharacterLookupWhenMounted && pCharacter != nullptr)
			m_bUseCharacterLookup = pCharacter->IsMounted();
		if (pCharacter != nullptr)
		{
			Matrix4 M;
			// The bone has priority; without a usable bone matrix the character's render matrix is
			// tried, if that lookup is on.
			bool bLookup = m_nCharacterLookupBoneIndex >= 0 && pTarget->GetAttachmentMatrix(M, m_nCharacterLookupBoneIndex, nRenderNumber);
			if (!bLookup && m_bUseCharacterLookup)
				bLookup = pCharacter->GetRenderMatrix(M, nRenderNumber);
			if (bLookup)
			{
				vUp = UpThroughMatrix(M, vUp);
				// The offset is taken from the target's position, not the look-at point, so the
				// whole orbit tilts with the matrix. The look-at shift then runs along the tilted
				// up vector.
				const Vector3 vOffset(vEye - vTargetPos);
				vEye = vTargetPos + DVector3(vOffset * M - M.getTrans());
				vLookAt = vTargetPos + DVector3(vUp) * dShift;
			}
			else if (m_dRotZ != 0.0)
			{
				// Roll turns only the up vector; eye and look-at point stay where they are.
				Matrix4 mz, mx, my;
				KelmMatrixRotationZ(&mz, (float)m_dRotZ);
				KelmMatrixRotationX(&mx, (float)(m_dRotX - m_dLiftupAngle));
				KelmMatrixRotationY(&my, (float)m_dRotY - 1.57f);
				const Matrix4 r = mz * mx * my;
				const Vector3 vIn = vUp;
				KelmVec3TransformCoord(&vUp, &vIn, &r);
			}
		}

		DVector3 vFinalEye = vEye, vFinalLookAt = vLookAt;
		double dGlideSpeed = m_fFollowSpeed;
		bool bSkipTerrain = !m_bEnableTerrainCollision;
		if (!m_bCloseView)
			AvoidObstacles(pCharacter != nullptr ? pTarget : nullptr, vLookAt, vEye, dElapsed, vFinalEye, vFinalLookAt, dGlideSpeed, bShow,
				bSkipTerrain);
		else
		{
			// In the close view the eye sits at the look-at point and looks one unit on in the
			// same direction. The character is hidden, as the eye is then within it.
			DVector3 d = vEye - vLookAt;
			d.normalise();
			vFinalEye = vLookAt;
			vFinalLookAt = vLookAt - d;
			dGlideSpeed = 5.0 * m_fFollowSpeed;
			bShow = false;
		}

		if (m_dTransitionTime > 0.0)
		{
			// During a transition only the eye glides; the look-at point is set at once. Arrival
			// or the end of the time stops the glide, and the eye is then placed directly.
			if (SmoothMove(m_vEye, m_vEye, vFinalEye, dGlideSpeed * dElapsed, 0.0))
				m_dTransitionTime = 0.0;
			else
				m_dTransitionTime -= dElapsed;
		}
		else
			m_vEye = vFinalEye;
		m_vLookAt = vFinalLookAt;
		LiftNearPlane(vUp, bSkipTerrain);
	}

	CBaseObject* CAutoCamera::FreeCameraStep(double dElapsed, Vector3& vUp)
	{
		if (m_nMouseWheelDelta != 0)
		{
			// Notches multiply the speed: one up gives 1.1 times, and one down after it 0.99 of
			// the start.
			m_fKeyboardMovVelocity *= 1.f + 0.1f * (float)m_nMouseWheelDelta;
			m_nMouseWheelDelta = 0;
		}
		UpdateVelocity((float)dElapsed);
		const Vector3 vMove = m_vVelocity * (float)dElapsed * m_fKeyboardMovVelocity;
		if (m_bAlwaysRotateCameraWhenFPS || m_bMouseButtonDown[1])
		{
			m_fCameraYawAngle += m_vRotVelocity[0];
			const float fPitchVelocity = m_bInvertPitch ? -m_vRotVelocity[1] : m_vRotVelocity[1];
			m_fCameraPitchAngle = std::clamp(m_fCameraPitchAngle + fPitchVelocity, -kFreeCameraPitchLimit, kFreeCameraPitchLimit);
		}
		Matrix4 R;
		Math::CameraRotMatrixYawPitch(R, m_fCameraYawAngle, m_fCameraPitchAngle);
		Vector3 vWorldUp(0.f, 1.f, 0.f);
		CBaseObject* pFade = nullptr;
		CBaseObject* pTarget = m_pTarget.get();
		Matrix4 mBone;
		if (m_nCharacterLookupBoneIndex >= 0 && FollowedCharacter(pTarget) != nullptr &&
			pTarget->GetAttachmentMatrix(mBone, m_nCharacterLookupBoneIndex, IScene::GetInstance().GetFrameNumber() + 1))
		{
			vWorldUp = UpThroughMatrix(mBone, vWorldUp);
			pFade = pTarget;
		}
		vUp = vWorldUp * R;
		const Vector3 vAhead = Vector3::UNIT_Z * R;
		Vector3 vWorldMove = vMove * R;
		// Height is dropped after the rotation and the rest is not rescaled, so a forward move of
		// 2 at 60 degrees of pitch covers only 1.
		if (!m_bEnableYAxisMovement)
			vWorldMove.y = 0.f;
		m_vEye = m_vEye + DVector3(vWorldMove);
		m_vLookAt = m_vEye + DVector3(vAhead);
		LiftNearPlane(vUp, !m_bEnableTerrainCollision);
		return pFade;
	}

	void CAutoCamera::BuildFollowView(const Vector3& vUp)
	{
		// Comes before the view, which is relative to this origin; FitNearPlaneToBlocks adds the
		// origin back to find the eye in the world.
		IScene::GetInstance().RegenerateRenderOrigin(m_vEye);
		ComputeViewMatrix(m_mView, m_vEye, m_vLookAt, vUp);
		if (m_vLookAtOffset != Vector3(0.f, 0.f, 0.f))
		{
			// Added to the translation row, the offset acts along the camera's axes rather than
			// the world's. The extra rotation below turns it too.
			m_mView._41 += m_vLookAtOffset.x;
			m_mView._42 += m_vLookAtOffset.y;
			m_mView._43 += m_vLookAtOffset.z;
		}
		if (m_vAdditionalRotation != Vector3(0.f, 0.f, 0.f))
		{
			Matrix4 r;
			KelmMatrixRotationRollPitchYaw(&r, m_vAdditionalRotation.z, m_vAdditionalRotation.y, m_vAdditionalRotation.x);
			m_mView = m_mView * r;
		}
		m_mCameraWorld = m_mView.inverse();
	}

	void CAutoCamera::FadeCharacter(CBaseObject* pCharacter, bool bShow, double dElapsed)
	{
		IBipedCharacter* c = FollowedCharacter(pCharacter);
		if (c == nullptr || !c->CanAnimOpacity())
			return;
		IScene& scene = IScene::GetInstance();
		CParameterBlock* pBlock = pCharacter->GetEffectParamBlock(true);
		if (pBlock == nullptr)
		{
			scene.SetCanShowMainPlayer(bShow);
			return;
		}
		float fOpacity = 1.f;
		const bool bHad = ReadOpacity(*pBlock, fOpacity);
		// Opacity changes by 2 per second, so a full fade takes about half a second.
		const float fStep = 2.f * (float)dElapsed;
		if (bShow)
		{
			const float n = std::min(1.f, fOpacity + fStep);
			// Above 0.9 the fade ends at full opacity. A character without the parameter counts as
			// opaque and is not given one.
			if (n > 0.9f)
			{
				if (bHad)
					pBlock->SetParamFloat("g_opacity", 1.f);
			}
			else
				pBlock->SetParamFloat("g_opacity", n);
			scene.SetCanShowMainPlayer(true);
			return;
		}
		const float n = std::max(0.f, fOpacity - fStep);
		// The fade ends early and hides the character: 0.12 less a step of 0.04 is 0.08, which
		// becomes 0.
		if (n < 0.1f)
		{
			pBlock->SetParamFloat("g_opacity", 0.f);
			scene.SetCanShowMainPlayer(false);
		}
		else
		{
			pBlock->SetParamFloat("g_opacity", n);
			scene.SetCanShowMainPlayer(true);
		}
	}
}
