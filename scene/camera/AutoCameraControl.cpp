/*
 * Applies the camera's key, button, wheel and velocity state to the followed character and to the
 * camera's own orbit angles and distance. ControlBiped runs its numbered steps in a fixed order,
 * because later steps read what earlier ones decided: whether the character moves, has turned
 * round, or the camera was turned. UpdateBipedFlyDir then tilts a flying character to the new
 * angles. Both share m_dRotY, m_dLiftupAngle and m_vFlyNormal with the follow step, which places
 * the eye from the angles left here.
 */
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "scene/IBipedCharacter.h"
#include "scene/camera/AutoCamera.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		// Character turning speed in radians per second.
		constexpr float kBipedSpeedTurn = 2.7f;
		// The backward turn (a single-precision constant, not pi).
		constexpr float kBackwardTurn = 3.14f;
		// The lift-up limit, 0.45 pi in single precision.
		constexpr double kLiftupLimit = 1.4137166738510132;
		// State manager actions and states.
		constexpr int kActionStop = 0, kActionForward = 6, kActionStrafeLeft = 8, kActionStrafeRight = 9, kActionBackward = 12, kActionFlyDown = 27;
		constexpr int kStateForward = 1, kStateStrafeLeft = 3, kStateStrafeRight = 4, kStateBackward = 5;
	}

	// Null stands for the camera's target biped. Nothing changes unless the character is flying
	// and takes its direction from the camera.
	void CAutoCamera::UpdateBipedFlyDir(CBaseObject* pCharacter)
	{
		if (pCharacter == nullptr)
			pCharacter = GetTargetAsBiped();
		IBipedCharacter* c = pCharacter != nullptr ? pCharacter->QueryBipedCharacter() : nullptr;
		if (c == nullptr || !c->IsFlying() || !c->GetFlyUsingCameraDir())
			return;
		Matrix4 mz, mx, my;
		KelmMatrixRotationZ(&mz, (float)m_dRotZ);
		KelmMatrixRotationX(&mx, (float)-m_dLiftupAngle);
		// The quarter turn joins two conventions: the orbit in FollowStep looks along +X at yaw 0,
		// while the ahead vector here is -Z. At m_dRotY 1.57 this rotation is the identity.
		KelmMatrixRotationY(&my, (float)m_dRotY - 1.57f);
		const Matrix4 m = mz * mx * my;
		const Vector3 vUp(0.f, 1.f, 0.f), vAhead(0.f, 0.f, -1.f);
		Vector3 vNormal, vDir;
		KelmVec3TransformCoord(&vNormal, &vUp, &m);
		KelmVec3TransformCoord(&vDir, &vAhead, &m);
		pCharacter->SetNormal(vNormal);
		// Kept so that step 12 of ControlBiped can ease the normal back upright from this tilt.
		m_vFlyNormal = vNormal;
		pCharacter->SetYaw((float)m_dRotY);
		c->SetFlyingDirection(vDir);
	}

	// Does nothing for a target that is no character or while m_bControlBiped is off; zoom and
	// mouse rotation are then skipped too.
	void CAutoCamera::ControlBiped(CBaseObject* pCharacter, double dElapsed)
	{
		IBipedCharacter* c = pCharacter != nullptr ? pCharacter->QueryBipedCharacter() : nullptr;
		if (c == nullptr || !m_bControlBiped)
			return;
		const float fElapsed = (float)dElapsed;

		// 1. Stop first; held keys push their moving states again.
		if (c->GetSpeed() != 0.f && !m_bAlwaysRun && !c->GetAlwaysFlying())
			c->AddAction(kActionStop);

		// 2. Forward.
		bool bMoving = false;
		if (IsKeyDown(MOVE_FORWARD))
		{
			c->RemoveWayPointByType(0);
			c->AddAction(kActionForward);
			bMoving = true;
			m_bRestoreNormal = false;
		}
		else if (IsKeyReleased(MOVE_FORWARD))
		{
			// Releasing forward lets step 12 right a flying character; holding the key switches
			// that off, so the tilt stays.
			m_bRestoreNormal = true;
			if (!m_bAlwaysRun)
			{
				c->RemoveState(kStateForward);
				ClearKeyWasDown(MOVE_FORWARD);
			}
		}

		// 3. Backward: walking backward, or turning round and walking forward.
		bool bTurnedRound = false;
		// Turning round is for grounded characters only; a flying one backs away whatever
		// m_bTurnBipedWhenWalkBackward says.
		if (!m_bTurnBipedWhenWalkBackward || c->IsFlying())
		{
			if (IsKeyDown(MOVE_BACKWARD))
			{
				c->AddAction(kActionBackward);
				bMoving = true;
			}
			else if (IsKeyReleased(MOVE_BACKWARD))
			{
				c->RemoveState(kStateBackward);
				ClearKeyWasDown(MOVE_BACKWARD);
			}
		}
		else if (IsKeyDown(MOVE_BACKWARD))
		{
			c->RemoveWayPointByType(0);
			c->AddAction(kActionForward);
			m_bRestoreNormal = false;
			bTurnedRound = bMoving = true;
		}
		else if (IsKeyReleased(MOVE_BACKWARD))
		{
			// Both states go, since the key may have been pressed in the other way of moving, for
			// example in flight, and released after landing.
			c->RemoveState(kStateForward);
			c->RemoveState(kStateBackward);
			ClearKeyWasDown(MOVE_BACKWARD);
		}

		// 4. Flying down, and the facing.
		bool bHasInput;
		if (IsKeyDown(FLY_DOWN) && c->IsFlying())
		{
			c->AddAction(kActionFlyDown);
			bHasInput = true;
		}
		else if ((GetKeyState(FLY_DOWN) & KEY_WAS_DOWN) != 0)
		{
			ClearKeyWasDown(FLY_DOWN);
			bHasInput = true;
		}
		else
		{
			bHasInput = bMoving;
			float fAngle;
			// Despite the name SetAngleDelta, the angle is an absolute heading. With m_dRotY 1.0
			// and a turned-round walk it is 1.0 + 3.14 = 4.14 before ToStandardAngle.
			if (bMoving || m_bAlwaysBehindObject)
				fAngle = (IsKeyDown(MOVE_BACKWARD) && m_bTurnBipedWhenWalkBackward) ? Math::ToStandardAngle((float)m_dRotY + kBackwardTurn) : (float)m_dRotY;
			else
				fAngle = pCharacter->GetYaw() + c->GetHeadTurningAngle();
			c->SetAngleDelta(fAngle);
		}

		// 5, 6. Turning keys: strafe with the right button, else turn the camera.
		bool bTurnedByKey = false;
		const auto turnKey = [&](int nKey, int nStrafeAction, float fSign) {
			if (IsKeyDown(nKey))
			{
				// A turn of the camera alone counts as input too, so step 8 adds no stop action
				// while the key is held.
				bHasInput = true;
				if (m_bMouseButtonDown[1])
					c->AddAction(nStrafeAction);
				else
				{
					// The turn scales with frame time: 0.02 seconds give 2.7 * 0.02 = 0.054
					// radians.
					m_dRotY = Math::ToStandardAngle(m_dRotY + (double)(fSign * kBipedSpeedTurn * fElapsed));
					bTurnedByKey = true;
				}
			}
			else if (IsKeyReleased(nKey))
				ClearKeyWasDown(nKey);
		};
		turnKey(MOVE_RIGHT, kActionStrafeRight, 1.f);
		turnKey(MOVE_LEFT, kActionStrafeLeft, -1.f);

		// 7. Strafing keys (swapped while turned round).
		const bool bShiftRight = IsKeyDown(SHIFT_RIGHT), bShiftLeft = IsKeyDown(SHIFT_LEFT);
		// A turned-round body has its left on the camera's right, so the swapped action still
		// moves it toward the side the player sees.
		if (bShiftRight)
			c->AddAction(bTurnedRound ? kActionStrafeLeft : kActionStrafeRight);
		if (bShiftLeft)
			c->AddAction(bTurnedRound ? kActionStrafeRight : kActionStrafeLeft);
		if (!bShiftRight && IsKeyReleased(SHIFT_RIGHT))
		{
			c->RemoveState(kStateStrafeRight);
			ClearKeyWasDown(SHIFT_RIGHT);
		}
		if (!bShiftLeft && IsKeyReleased(SHIFT_LEFT))
		{
			c->RemoveState(kStateStrafeLeft);
			ClearKeyWasDown(SHIFT_LEFT);
		}
		bHasInput = bHasInput || bShiftRight || bShiftLeft;

		// 8. No input: the character stops.
		if (!bHasInput && (c->GetSpeed() != 0.f || c->GetLastSpeed() != 0.f) && !m_bAlwaysRun)
		{
			c->AddAction(kActionStop);
			if (c->GetAccelerationDist() > 0.f)
			{
				c->SetSpeed(0.f);
				if (c->GetLastSpeed() != c->GetSpeed())
					c->ForceMove();
			}
		}

		// 9. Zoom by keys and wheel.
		double z = IsKeyDown(ZOOM_IN) ? -dElapsed * m_fZoomKeySpeed : (IsKeyDown(ZOOM_OUT) ? dElapsed * m_fZoomKeySpeed : 0.0);
		UpdateVelocity(fElapsed);
		if (m_nMouseWheelDelta != 0)
		{
			// The step grows with the distance: one notch forward at distance 8 gives -0.8, hence
			// 7.2. The delta is then cleared so that a notch counts once.
			z += -(double)m_nMouseWheelDelta * m_dCameraObjectDistance * (double)0.1f;
			m_nMouseWheelDelta = 0;
		}
		// The upper limit is applied last and so wins if the limits cross. The lower one is the
		// larger of the near plane and the minimum distance.
		if (z != 0.0)
			m_dCameraObjectDistance = std::min(m_dMaxCameraObjectDistance,
				std::max(std::max((double)m_fNearPlane, m_dMinCameraObjectDistance), m_dCameraObjectDistance + z));

		// 10. Mouse rotation.
		const bool bMouseTurns = (IsFirstPersonView() && m_bAlwaysRotateCameraWhenFPS) || (m_bMouseButtonDown[1] && m_bEnableMouseRightDrag) ||
			(m_bMouseButtonDown[0] && m_bEnableMouseLeftDrag);
		if (bMouseTurns)
		{
			const double dPitch = 0.5 * (double)(m_bInvertPitch ? -m_vRotVelocity[1] : m_vRotVelocity[1]);
			// Pitch moves at half the rate of yaw and stops at 81 degrees either way: 1.4 plus
			// half of 0.1 would be 1.45 and is held at about 1.4137.
			m_dLiftupAngle = std::clamp(m_dLiftupAngle + dPitch, -kLiftupLimit, kLiftupLimit);
			m_dRotY = Math::ToStandardAngle(m_dRotY + (double)m_vRotVelocity[0]);
		}

		// 11, 12. A flying character follows the camera and rights itself.
		if (bMouseTurns || bTurnedByKey)
			UpdateBipedFlyDir(pCharacter);
		if (m_bRestoreNormal && c->IsFlying())
		{
			const Vector3 vUp(0.f, 1.f, 0.f);
			// The easing below only approaches the up vector, so this tolerance on each component
			// is what ends it.
			if (std::fabs(m_vFlyNormal.x - vUp.x) <= 0.001f && std::fabs(m_vFlyNormal.y - vUp.y) <= 0.001f && std::fabs(m_vFlyNormal.z - vUp.z) <= 0.001f)
			{
				m_vFlyNormal = vUp;
				pCharacter->SetNormal(m_vFlyNormal);
				m_bRestoreNormal = false;
			}
			else
			{
				// A tenth of the remaining gap closes per call: 0.5 becomes 0.45, then 0.405.
				m_vFlyNormal = m_vFlyNormal + (vUp - m_vFlyNormal) * 0.1f;
				pCharacter->SetNormal(m_vFlyNormal);
			}
		}
	}
}
