/*
 * Gathers keyboard and mouse input into the state that the frame step later uses up.
 * HandleUserInput is the entry: it polls the keys, walks the queued mouse events, tracks dragging,
 * and finally checks the buttons against the device. The key states, m_bMouseButtonDown and
 * m_nMouseWheelDelta carry the result to ControlBiped and FreeCameraStep. The methods that block
 * or disable input also drop what is held, because no later pass might do so.
 */
#include "app/EventBinding.h"
#include "app/EventIds.h"
#include "math/MatrixFunctions.h"
#include "scene/IBipedCharacter.h"
#include "scene/IScene.h"
#include "scene/camera/AutoCamera.h"
#include "scene/camera/ICameraInput.h"

#include <cstdlib>

namespace KelmEngine
{
	namespace
	{
		// Not owned here: the object must outlive its registration. While this is null,
		// HandleUserInput reads nothing and lock requests are dropped.
		ICameraInput* g_pCameraInput = nullptr;

		// Engine key codes (keyboard scan codes) the camera polls besides the key map.
		constexpr int kKeyNumpad7 = 71, kKeyNumpad8 = 72, kKeyNumpad9 = 73, kKeyNumpad4 = 75, kKeyNumpad5 = 76,
					  kKeyNumpad6 = 77, kKeyNumpad2 = 80, kKeyUp = 200, kKeyLeft = 203, kKeyRight = 205, kKeyDown = 208;
		constexpr int kModifierKeys[] = {29, 157, 56, 184};
		// Mapped camera events of the camera's binding.
		constexpr int kEventLeftDown = 32, kEventLeftUp = 33, kEventRightDown = 34, kEventRightUp = 35, kEventWheel = 36;

		/** The keys cleared when the keyboard is blocked or switched off. */
		constexpr int kPolledCameraKeys[] = {MOVE_FORWARD, MOVE_BACKWARD, SHIFT_LEFT, SHIFT_RIGHT, MOVE_LEFT, MOVE_RIGHT, ZOOM_IN, ZOOM_OUT, FLY_DOWN};

		// A code of 0 is skipped, so a camera key mapped to 0 reacts only to its fixed keys.
		bool IsAnyCameraKeyPressed(ICameraInput& input, std::initializer_list<int> keys)
		{
			for (int k : keys)
				if (k != 0 && input.IsKeyPressed(k))
					return true;
			return false;
		}

		/** Whether the binding counts the raw event as the mapped one (ids outside the table never do). */
		bool CameraEventMaps(CEventBinding* pBinding, int nFrom, int nTo)
		{
			if (nFrom < 0 || nFrom >= 512)
				return false;
			return pBinding->IsMapTo(nFrom, nTo);
		}
	}

	void ICameraInput::SetInstance(ICameraInput* pInput) { g_pCameraInput = pInput; }
	ICameraInput* ICameraInput::GetInstance() { return g_pCameraInput; }

	// Sets each camera key from the state of all its physical keys together, because a second
	// SetKeyDown for the same key would overwrite the first.
	void CAutoCamera::PollCameraKeys(ICameraInput& input)
	{
		typedef CBaseCamera B;
		const bool bSwitched = B::IsShiftMoveSwitched();
		const auto poll = [&](int nKey, std::initializer_list<int> keys) { SetKeyDown(nKey, IsAnyCameraKeyPressed(input, keys)); };
		poll(MOVE_FORWARD, {B::GetKeyMap(MOVE_FORWARD), kKeyNumpad8, kKeyUp});
		poll(MOVE_BACKWARD, {B::GetKeyMap(MOVE_BACKWARD), kKeyNumpad2, kKeyNumpad5, kKeyDown});
		// The switch decides what the left and right arrows do: they turn when it is on and strafe
		// when it is off. Numpad 4 and 6 strafe and 7 and 9 turn in both cases.
		if (bSwitched)
		{
			poll(SHIFT_LEFT, {B::GetKeyMap(SHIFT_LEFT), kKeyNumpad4});
			poll(SHIFT_RIGHT, {B::GetKeyMap(SHIFT_RIGHT), kKeyNumpad6});
			poll(MOVE_LEFT, {kKeyNumpad7, kKeyLeft});
			poll(MOVE_RIGHT, {kKeyNumpad9, kKeyRight});
		}
		else
		{
			poll(SHIFT_LEFT, {kKeyNumpad4, kKeyLeft});
			poll(SHIFT_RIGHT, {kKeyNumpad6, kKeyRight});
			poll(MOVE_LEFT, {B::GetKeyMap(MOVE_LEFT), kKeyNumpad7});
			poll(MOVE_RIGHT, {B::GetKeyMap(MOVE_RIGHT), kKeyNumpad9});
		}
		poll(ZOOM_IN, {B::GetKeyMap(ZOOM_IN)});
		poll(ZOOM_OUT, {B::GetKeyMap(ZOOM_OUT)});
		poll(FLY_DOWN, {B::GetKeyMap(FLY_DOWN)});
	}

	void CAutoCamera::ApplyDragLock(bool bLock)
	{
		// A first-person view that always rotates has no drag to start or end, so button changes
		// must not touch its mouse lock.
		if (!m_bLockMouseWhenDragging || (IsFirstPersonView() && m_bAlwaysRotateCameraWhenFPS))
			return;
		if (ICameraInput* pInput = ICameraInput::GetInstance())
			pInput->SetLock(bLock);
	}

	// Unlike ApplyDragLock, this also takes effect in the always-rotating first-person view.
	void CAutoCamera::SetMouseDragLock(bool bLock)
	{
		if (!m_bLockMouseWhenDragging)
			return;
		if (ICameraInput* pInput = ICameraInput::GetInstance())
			pInput->SetLock(bLock);
	}

	// Makes the character face the camera while the right button drags; it acts only in the
	// first-person and third-person follow modes.
	void CAutoCamera::TurnTargetWithDrag()
	{
		if (!m_bUseRightButtonBipedFacing || !m_bMouseButtonDown[1] ||
			(m_nCameraMode != CameraCameraFirstPerson && m_nCameraMode != CameraFollowThirdPerson))
			return;
		CBaseObject* pBiped = GetTargetAsBiped();
		IBipedCharacter* pCharacter = pBiped != nullptr ? pBiped->QueryBipedCharacter() : nullptr;
		if (pCharacter == nullptr)
			return;
		if (!pCharacter->IsFlying())
		{
			// On the ground only a standing character is turned here; a moving one gets its
			// heading from ControlBiped.
			if (pBiped->IsStanding())
			{
				// The head angles are cleared because the body now takes over the turn.
				// ControlBiped adds the head angle to the yaw of an idle character, so a leftover
				// would turn it further.
				pCharacter->SetHeadTurningAngle(0.f);
				pCharacter->SetHeadUpdownAngle(0.f);
				pBiped->SetYaw((float)m_dRotY);
			}
			return;
		}
		Matrix4 m;
		// The same tilt as in UpdateBipedFlyDir, but without asking GetFlyUsingCameraDir.
		// m_vFlyNormal is stored here as well, so the later righting starts from the current tilt.
		KelmMatrixRotationRollPitchYaw(&m, (float)m_dRotZ, (float)-m_dLiftupAngle, (float)m_dRotY - 1.57f);
		const Vector3 vUp(0.f, 1.f, 0.f), vAhead(0.f, 0.f, -1.f);
		Vector3 vNormal, vDir;
		KelmVec3TransformCoord(&vNormal, &vUp, &m);
		KelmVec3TransformCoord(&vDir, &vAhead, &m);
		m_vFlyNormal = vNormal;
		pBiped->SetNormal(vNormal);
		pBiped->SetYaw((float)m_dRotY);
		pCharacter->SetFlyingDirection(vDir);
	}

	bool CAutoCamera::HandleUserInput()
	{
		if (m_bBlockInput)
			return true;
		ICameraInput* pInput = ICameraInput::GetInstance();
		if (pInput == nullptr)
			return true;

		bool bModifier = false;
		for (int i = 0; i < 3 && !bModifier; ++i)
			bModifier = pInput->IsKeyPressed(kModifierKeys[i]);
		if (!bModifier)
			bModifier = pInput->IsKeyPressed(kModifierKeys[3]);
		// With a modifier held, or keys already processed elsewhere, the camera keys are released,
		// so a key combination does not also move the character.
		if (bModifier || pInput->IsKeyboardProcessed())
			ClearKeyStates();
		else if (pInput->HasKeyboard())
			PollCameraKeys(*pInput);

		if (!pInput->HasMouse())
			return true;
		CEventBinding* pBinding = GetEventBinding();
		for (const CameraInputEvent& e : pInput->GetEvents())
		{
			if (CameraEventMaps(pBinding, e.nRawEvent, EM_MOUSE))
			{
				// The scene's flag holds back button events only; the wheel below still works.
				if (!IScene::GetInstance().IsMouseInputFlagSet())
				{
					if (CameraEventMaps(pBinding, e.nRawEvent, kEventLeftDown) && m_bEnableMouseLeftButton)
					{
						m_bMouseButtonDown[0] = true;
						m_nDragDistance = 0;
					}
					else if (CameraEventMaps(pBinding, e.nRawEvent, kEventLeftUp) && m_bEnableMouseLeftButton)
					{
						m_bMouseButtonDown[0] = false;
						ApplyDragLock(false);
					}
					else if (CameraEventMaps(pBinding, e.nRawEvent, kEventRightDown) && m_bEnableMouseRightButton)
					{
						m_bMouseButtonDown[1] = true;
						m_nDragDistance = 0;
					}
					else if (CameraEventMaps(pBinding, e.nRawEvent, kEventRightUp) && m_bEnableMouseRightButton)
					{
						m_bMouseButtonDown[1] = false;
						ApplyDragLock(false);
					}
				}
				if (CameraEventMaps(pBinding, e.nRawEvent, kEventWheel) && m_bEnableMouseWheel)
				{
					const int d = (int)e.nParam;
					// A full notch is 120, so 240 gives 2 and -120 gives -1. Smaller movements
					// such as 30 would divide to 0 and count as one notch by their sign.
					m_nMouseWheelDelta = std::abs(d) >= 120 ? d / 120 : (d > 0 ? 1 : -1);
					// Lets the eye take the new zoom distance at once instead of easing out to it.
					m_nRollbackHoldCount = 1;
				}
			}
			else if (!bModifier && m_bEnableKeyboard && CameraEventMaps(pBinding, e.nRawEvent, EM_KEY) && (e.nParam & 0x80) != 0 &&
				CameraEventMaps(pBinding, e.nRawEvent, EM_CAM_RESET))
				Reset();
		}

		const int dx = pInput->GetMouseXDeltaSteps(), dy = pInput->GetMouseYDeltaSteps();
		if ((m_bMouseButtonDown[1] && m_bEnableMouseRightDrag) || (m_bMouseButtonDown[0] && m_bEnableMouseLeftDrag))
		{
			// Movement adds up from the press on, and a drag begins at 2 steps: a single step of
			// jitter in a click neither locks the mouse nor turns the character. One step right
			// and then one up reach the limit.
			m_nDragDistance += std::abs(dx) + std::abs(dy);
			if (m_nDragDistance >= 2)
			{
				ApplyDragLock(true);
				TurnTargetWithDrag();
			}
		}
		UpdateMouseDelta(dx, dy);
		// Catches a release whose event was not handled, for instance while the scene's flag held
		// button events back.
		for (int nButton = 0; nButton < 2; ++nButton)
			if (m_bMouseButtonDown[nButton] && !pInput->IsButtonDown(nButton))
			{
				m_bMouseButtonDown[nButton] = false;
				ApplyDragLock(false);
			}
		if (m_bMouseButtonDown[0] && m_bMouseButtonDown[1])
		{
			// Both buttons together walk forward. This must follow the key polling, which would
			// otherwise set the key up again in the same pass.
			SetKeyDown(MOVE_FORWARD, true);
			if (CBaseObject* pBiped = GetTargetAsBiped())
				pBiped->SetYaw((float)m_dRotY);
		}
		return true;
	}

	void CAutoCamera::SetBlockInput(bool bBlock)
	{
		if (bBlock == m_bBlockInput)
			return;
		m_bBlockInput = bBlock;
		if (bBlock)
		{
			// A blocked HandleUserInput returns before any polling, so a key or button still held
			// would stay down for as long as the block lasts.
			ClearMouseStates();
			ClearKeyStates();
		}
	}

	void CAutoCamera::EnableKeyboard(bool bEnable)
	{
		if (bEnable == m_bEnableKeyboard)
			return;
		m_bEnableKeyboard = bEnable;
		if (!bEnable)
			ClearKeyStates();
	}

	void CAutoCamera::EnableMouseLeftButton(bool bEnable)
	{
		m_bEnableMouseLeftButton = bEnable;
		if (!bEnable)
		{
			// The release event of a disabled button is ignored, so the press and its mouse lock
			// end here.
			m_bMouseButtonDown[0] = false;
			ApplyDragLock(false);
		}
	}

	void CAutoCamera::EnableMouseRightButton(bool bEnable)
	{
		m_bEnableMouseRightButton = bEnable;
		if (!bEnable)
		{
			m_bMouseButtonDown[1] = false;
			ApplyDragLock(false);
		}
	}

	void CAutoCamera::ClearMouseStates()
	{
		m_bMouseButtonDown[0] = m_bMouseButtonDown[1] = false;
		m_nDragDistance = 0;
		ApplyDragLock(false);
	}

	void CAutoCamera::ClearKeyStates()
	{
		// The list must match the keys that PollCameraKeys sets, or a key missing from it would
		// stay down after a clear.
		for (int nKey : kPolledCameraKeys)
			SetKeyDown(nKey, false);
	}
}
