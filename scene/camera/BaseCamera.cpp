/*
 * Keeps one viewpoint and derives from it the view and projection matrices, yaw and pitch, pick
 * rays and culling frustums. View and projection setters rebuild their matrix at once, while input
 * is recorded first: key states become a velocity, mouse movement a rotation velocity, and the
 * first-person frame step adds both to the eye and angles. Culling reads the engine's matrix
 * stacks, not the camera's own matrices, so the stacks must hold this camera's view and projection
 * before UpdateFrustum; CanSeeObject then tests against that last update. The key map is shared by
 * all cameras, the key states are not.
 */
#include "scene/camera/BaseCamera.h"

#include "app/Globals.h"
#include "app/KelmEngineSettings.h"
#include "core/AttributeClass.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/NumberCast.h"
#include "scene/IScene.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace KelmEngine
{
	// Entries follow the order of CharacterAndCameraKeys, so a key added to the enum needs its
	// code at the same position here. 0 leaves a key unmapped.
	EVirtualKey CBaseCamera::s_scancodeKeyMap[MAX_KEYS] = {
		30,  // MOVE_LEFT: A
		32,  // MOVE_RIGHT: D
		17,  // MOVE_FORWARD: W
		31,  // MOVE_BACKWARD: S
		18,  // SHIFT_RIGHT: E
		16,  // SHIFT_LEFT: Q
		57,  // JUMP: Space
		0,   // CROUCH
		0,   // CAMERA_RESET
		210, // ZOOM_IN: Insert
		211, // ZOOM_OUT: Delete
		45,  // FLY_DOWN: X
	};

	namespace
	{
		/** The top of an engine matrix stack; identity when it is empty. */
		const Matrix4& CameraStackTop(const std::vector<Matrix4>& stack)
		{
			// Returns a reference into the stack, so it must not be kept across a push or pop.
			return stack.empty() ? Matrix4::IDENTITY : stack.back();
		}

		/** Truncates toward zero; values beyond int's range give its limit, NaN 0. */
		int CameraTruncateToInt(float f) { return SaturatingCast<int>(f); }

		/** The clip depth of view distance d under projection P, at most 1. */
		float CameraClipDepthAt(const Matrix4& P, float d)
		{
			// d must not be 0. With _33 = 1.001 and _43 = -1.001 (near 1, far 1000), d = 100 gives
			// (100.1 - 1.001) / 100 = 0.991. The cap keeps rounding at the far plane from
			// exceeding 1.
			return std::min((P._33 * d + P._43) / d, 1.f);
		}
	}

	CBaseCamera::CBaseCamera()
		: m_fogPlane(0.f, 0.f, 0.f, 0.f),
		  m_mView(Matrix4::IDENTITY),
		  m_mProj(Matrix4::IDENTITY),
		  m_aKeys{},
		  m_bMouseButtonDown{false, false, false},
		  m_nMouseWheelDelta(0),
		  m_vMouseDelta{0.f, 0.f},
		  m_fFramesToSmoothMouseData(2.f),
		  m_vDefaultEye(0.0, 0.0, 0.0),
		  m_vDefaultLookAt(0.0, 0.0, 1.0),
		  m_vEye(0.0, 0.0, 0.0),
		  m_vLookAt(0.0, 0.0, 1.0),
		  m_vUp(0.f, 1.f, 0.f),
		  m_fCameraYawAngle(0.f),
		  m_fCameraPitchAngle(0.f),
		  m_vVelocity(0.f, 0.f, 0.f),
		  m_bMovementDrag(true),
		  m_vVelocityDrag(0.f, 0.f, 0.f),
		  m_fDragTimer(0.f),
		  m_fTotalDragTimeToZero(0.5f),
		  m_vRotVelocity{0.f, 0.f},
		  m_fFOV(Math::PI / 4.f),
		  m_fAspect(1.f),
		  m_fNearPlane(1.f),
		  m_fFarPlane(1000.f),
		  m_fOrthoWidth(100.f),
		  m_fOrthoHeight(100.f),
		  m_bIsPerspectiveView(true),
		  m_fRotationScaler(0.01f),
		  m_fMoveScaler(5.f),
		  m_bInvertPitch(KelmEngineSettings::GetSingleton().GetMouseInverse()),
		  m_bEnablePositionMovement(true),
		  m_bEnableYAxisMovement(true),
		  m_bClipToBoundary(false),
		  m_vMinBoundary(-1.0, -1.0, -1.0),
		  m_vMaxBoundary(1.0, 1.0, 1.0),
		  m_mCameraWorld(Matrix4::IDENTITY)
	{
		// The members already hold these values; the call is needed to compute the view matrix,
		// yaw and pitch from them. Being virtual, it runs the base version here, even while a
		// derived camera is being built.
		SetViewParams(DVector3(0.0, 0.0, 0.0), DVector3(0.0, 0.0, 1.0));
		SetProjParams(Math::PI / 4.f, 1.f, 1.f, 1000.f);
	}

	void CBaseCamera::Reset()
	{
		// The defaults are those of the last SetViewParams or CopyCameraParamsFrom; frame steps
		// move the eye without touching them, so this undoes the flight since then. Up vector,
		// projection and velocity stay as they are.
		SetViewParams(m_vDefaultEye, m_vDefaultLookAt);
	}

	void CBaseCamera::SetViewParams(const DVector3& vEyePt, const DVector3& vLookatPt, const Vector3* pUp)
	{
		m_vDefaultEye = m_vEye = vEyePt;
		m_vDefaultLookAt = m_vLookAt = vLookatPt;
		// A null pUp keeps the up vector of an earlier call. It must be stored before the matrix
		// is built, and it must not be parallel to the line from eye to look-at, which would leave
		// the view without a defined right axis.
		if (pUp)
			m_vUp = *pUp;
		KelmMatrixLookAtLH(&m_mView, m_vEye, m_vLookAt, DVector3(m_vUp));
		// FrameMove rebuilds the view from yaw and pitch, so without this step the next frame
		// would snap back to the old direction.
		UpdateYawPitchFromView();
	}

	void CBaseCamera::UpdateYawPitchFromView()
	{
		Matrix4 mInvView = m_mView.inverse();
		// With row vectors, the third row of the inverse view is the camera's forward axis in
		// world space.
		const Vector3 z(mInvView._31, mInvView._32, mInvView._33);
		// Yaw is 0 facing +z and grows toward +x: forward (1, 0, 0) gives pi/2.
		m_fCameraYawAngle = std::atan2(z.x, z.z);
		// The minus sign makes looking up a negative pitch: a forward axis halfway between +y and
		// +z gives -pi/4.
		m_fCameraPitchAngle = -std::atan2(z.y, std::sqrt(z.x * z.x + z.z * z.z));
	}

	void CBaseCamera::SetEyePosition(const DVector3& vEye)
	{
		// The look-at point stays put, so the camera turns as well as moves. From the initial view
		// along +z, an eye at (1, 0, 0) looks toward (-1, 0, 1), a yaw of -pi/4. The new eye also
		// becomes the one Reset restores.
		SetViewParams(vEye, m_vLookAt);
	}

	void CBaseCamera::SetLookAtPosition(const DVector3& vLookAt)
	{
		SetViewParams(m_vEye, vLookAt);
	}

	void CBaseCamera::SetCameraUp(const Vector3& vUp)
	{
		SetViewParams(m_vEye, m_vLookAt, &vUp);
	}

	// Projection ------------------------------------------------------------------

	void CBaseCamera::RebuildProjection()
	{
		// Writes m_mProj alone; the engine's projection stack is not updated here. Field of view
		// and aspect have no effect in the orthographic case but stay stored for a switch back to
		// perspective.
		if (m_bIsPerspectiveView)
			KelmMatrixPerspectiveFovLH(&m_mProj, m_fFOV, m_fAspect, m_fNearPlane, m_fFarPlane);
		else
			KelmMatrixOrthoLH(&m_mProj, m_fOrthoWidth, m_fOrthoHeight, m_fNearPlane, m_fFarPlane);
	}

	void CBaseCamera::SetProjParams(float fFOV, float fAspect, float fNearPlane, float fFarPlane)
	{
		m_fFOV = fFOV;
		m_fAspect = fAspect;
		m_fNearPlane = fNearPlane;
		m_fFarPlane = fFarPlane;
		RebuildProjection();
	}

	void CBaseCamera::UpdateProjParams()
	{
		RebuildProjection();
	}

	void CBaseCamera::UpdateProjParams(float fAspect)
	{
		if (m_fAspect == fAspect)
			return;
		m_fAspect = fAspect;
		RebuildProjection();
	}

	void CBaseCamera::SetFieldOfView(float fFieldOfView)
	{
		if (m_fFOV == fFieldOfView)
			return;
		m_fFOV = fFieldOfView;
		RebuildProjection();
	}

	void CBaseCamera::SetFieldOfView(float fFieldOfView, float fHorizontalFieldOfView)
	{
		// The aspect is the ratio of the half-angle tangents, not of the angles: 60 degrees
		// vertical and 90 horizontal give 1 / 0.577 = 1.732, not 1.5.
		const float fAspect = std::tan(fHorizontalFieldOfView * 0.5f) / std::tan(fFieldOfView * 0.5f);
		if (m_fFOV == fFieldOfView && m_fAspect == fAspect)
			return;
		m_fFOV = fFieldOfView;
		m_fAspect = fAspect;
		RebuildProjection();
	}

	void CBaseCamera::SetNearPlane(float fDist)
	{
		m_fNearPlane = fDist;
		RebuildProjection();
	}

	void CBaseCamera::SetFarPlane(float fDist)
	{
		m_fFarPlane = fDist;
		RebuildProjection();
	}

	void CBaseCamera::SetOrthoWidth(float fWidth)
	{
		m_fOrthoWidth = fWidth;
		RebuildProjection();
	}

	void CBaseCamera::SetOrthoHeight(float fHeight)
	{
		m_fOrthoHeight = fHeight;
		RebuildProjection();
	}

	void CBaseCamera::SetIsPerspectiveView(bool bIsPerspectiveView)
	{
		m_bIsPerspectiveView = bIsPerspectiveView;
		RebuildProjection();
	}

	void CBaseCamera::CopyCameraParamsFrom(CBaseCamera* pFromCamera)
	{
		m_fFOV = pFromCamera->m_fFOV;
		m_fAspect = pFromCamera->m_fAspect;
		m_fNearPlane = pFromCamera->m_fNearPlane;
		m_fFarPlane = pFromCamera->m_fFarPlane;
		// The source's current eye, not its default, becomes the default here, so a later Reset
		// returns to the copied viewpoint.
		m_vDefaultEye = m_vEye = pFromCamera->m_vEye;
		m_vDefaultLookAt = m_vLookAt = pFromCamera->m_vLookAt;
		m_mView = pFromCamera->m_mView;
		m_mProj = pFromCamera->m_mProj;
		m_bIsPerspectiveView = pFromCamera->m_bIsPerspectiveView;
	}

	void CBaseCamera::SetFramesToSmoothMouseData(float fFrames)
	{
		// A value below 1 would give the new movement a weight above 1 and the old one a negative
		// weight in UpdateMouseDelta; 0 would divide by zero. NaN fails the test too.
		if (fFrames >= 1.f)
			m_fFramesToSmoothMouseData = fFrames;
	}

	void CBaseCamera::SetClipToBoundary(bool bClip, const DVector3* pvMin, const DVector3* pvMax)
	{
		m_bClipToBoundary = bClip;
		// A null bound keeps the stored one. The eye is not moved here; the clamp happens in the
		// next FrameMove.
		if (pvMin)
			m_vMinBoundary = *pvMin;
		if (pvMax)
			m_vMaxBoundary = *pvMax;
	}

	// Input -----------------------------------------------------------------------

	void CBaseCamera::UpdateMouseDelta(int32_t nDX, int32_t nDY)
	{
		// With 2 frames, old and new weigh half each. A steady movement of 10 starting from 0
		// yields 5, 7.5, 8.75, and then 9.375, which is within 1 and becomes 10.
		const float fPercentNew = 1.f / m_fFramesToSmoothMouseData;
		const float fPercentOld = 1.f - fPercentNew;
		const float fDX = (float)nDX, fDY = (float)nDY;
		m_vMouseDelta[0] = m_vMouseDelta[0] * fPercentOld + fDX * fPercentNew;
		m_vMouseDelta[1] = m_vMouseDelta[1] * fPercentOld + fDY * fPercentNew;
		// Close enough: take the raw movement, so a steady mouse is not smoothed forever.
		if (std::fabs(m_vMouseDelta[0] - fDX) <= 1.f)
			m_vMouseDelta[0] = fDX;
		if (std::fabs(m_vMouseDelta[1] - fDY) <= 1.f)
			m_vMouseDelta[1] = fDY;
		// This is an angle per frame step, not per second: a delta of 10 at the default scaler
		// 0.01 turns 0.1 radians. It persists until the next call, so zero movement must be fed in
		// as well for the turning to fade out.
		m_vRotVelocity[0] = m_vMouseDelta[0] * m_fRotationScaler;
		m_vRotVelocity[1] = m_vMouseDelta[1] * m_fRotationScaler;
	}

	void CBaseCamera::UpdateVelocity(float fElapsedTime)
	{
		Vector3 vDir(0.f, 0.f, 0.f);
		if (m_bEnablePositionMovement)
		{
			// Opposite keys add up to 0 and cancel, which then counts as no movement.
			if (IsKeyDown(MOVE_FORWARD))
				vDir.z += 1.f;
			if (IsKeyDown(MOVE_BACKWARD))
				vDir.z -= 1.f;
			if (m_bEnableYAxisMovement)
			{
				if (IsKeyDown(SHIFT_RIGHT))
					vDir.y += 1.f;
				if (IsKeyDown(SHIFT_LEFT))
					vDir.y -= 1.f;
			}
			if (IsKeyDown(MOVE_RIGHT))
				vDir.x += 1.f;
			if (IsKeyDown(MOVE_LEFT))
				vDir.x -= 1.f;
		}
		// Keeps diagonal movement at the same speed: forward and right at scaler 5 give about 3.54
		// on each axis, not 5.
		vDir.normalise();
		const Vector3 vAccel = vDir * m_fMoveScaler;

		if (!m_bMovementDrag)
		{
			m_vVelocity = vAccel;
			return;
		}
		if (vAccel.squaredLength() > 0.f)
		{
			// Held keys restart the easing at every step, so it runs from the last step with
			// movement. Speed 5 over 0.5 seconds gives a drag of 10 per second: steps of 0.1
			// seconds after release go 4, 3, 2 and so on.
			m_vVelocity = vAccel;
			m_fDragTimer = m_fTotalDragTimeToZero;
			m_vVelocityDrag = vAccel / m_fTotalDragTimeToZero;
		}
		else if (m_fDragTimer > fElapsedTime)
		{
			m_vVelocity = m_vVelocity - m_vVelocityDrag * fElapsedTime;
			m_fDragTimer -= fElapsedTime;
		}
		else if (m_fDragTimer > 0.f)
		{
			// The easing ends within this step: stop rather than subtract a
			// whole step's drag, which would reverse the movement.
			m_vVelocity = Vector3(0.f, 0.f, 0.f);
			m_fDragTimer = 0.f;
		}
		else
		{
			// Also stops a velocity left over from moving with drag switched off, which never
			// starts the timer.
			m_vVelocity = Vector3(0.f, 0.f, 0.f);
		}
	}

	void CBaseCamera::ConstrainToBoundary(DVector3* pV)
	{
		// The upper bound is applied last, so it wins if a minimum exceeds its maximum. In the
		// default box, 3.5 becomes 1.
		for (int i = 0; i < 3; ++i)
			(*pV)[i] = std::min(std::max((*pV)[i], m_vMinBoundary[i]), m_vMaxBoundary[i]);
	}

	uint8_t CBaseCamera::GetKeyState(int nKey) const
	{
		// Out-of-range indices read as not pressed, which covers the 255 that MapKey returns for
		// no key.
		return (nKey >= 0 && nKey < MAX_KEYS) ? m_aKeys[nKey] : 0;
	}

	void CBaseCamera::SetKeyDown(int nKey, bool bDown)
	{
		if (nKey < 0 || nKey >= MAX_KEYS)
			return;
		if (bDown)
		{
			// Key repeat must not raise KEY_WAS_DOWN again after a consumer cleared it: press
			// gives 0x81, clearing 0x01, and repeats leave it at 0x01 until release.
			if (!(m_aKeys[nKey] & KEY_IS_DOWN))
				m_aKeys[nKey] = KEY_IS_DOWN | KEY_WAS_DOWN;
		}
		else
		{
			// KEY_WAS_DOWN survives the release, so a tap that begins and ends between two frames
			// can still be noticed.
			m_aKeys[nKey] &= (uint8_t)~KEY_IS_DOWN;
		}
	}

	void CBaseCamera::ClearKeyWasDown(int nKey)
	{
		if (nKey >= 0 && nKey < MAX_KEYS)
			m_aKeys[nKey] &= (uint8_t)~KEY_WAS_DOWN;
	}

	void CBaseCamera::SetMouseButtonDown(int nButton, bool bDown)
	{
		if (nButton >= 0 && nButton < 3)
			m_bMouseButtonDown[nButton] = bDown;
	}

	bool CBaseCamera::IsMouseButtonDown(int nButton) const
	{
		return nButton >= 0 && nButton < 3 && m_bMouseButtonDown[nButton];
	}

	EVirtualKey CBaseCamera::GetKeyMap(int nKey)
	{
		return (nKey >= 0 && nKey < MAX_KEYS) ? s_scancodeKeyMap[nKey] : 0;
	}

	void CBaseCamera::SetKeyMap(int nKey, EVirtualKey key)
	{
		if (nKey >= 0 && nKey < MAX_KEYS)
			s_scancodeKeyMap[nKey] = key;
	}

	void CBaseCamera::SetShiftMoveSwitched(bool bSwitched)
	{
		// Writes fixed codes instead of exchanging the current ones, so calling it twice with the
		// same value is harmless, but custom mappings of these four keys are replaced.
		s_scancodeKeyMap[MOVE_LEFT] = bSwitched ? 16 : 30;
		s_scancodeKeyMap[MOVE_RIGHT] = bSwitched ? 18 : 32;
		s_scancodeKeyMap[SHIFT_LEFT] = bSwitched ? 30 : 16;
		s_scancodeKeyMap[SHIFT_RIGHT] = bSwitched ? 32 : 18;
	}

	bool CBaseCamera::IsShiftMoveSwitched()
	{
		// No flag is stored: a code other than 30 on MOVE_LEFT counts as switched, including one
		// set through SetKeyMap.
		return s_scancodeKeyMap[MOVE_LEFT] != 30;
	}

	// Picking and culling ---------------------------------------------------------

	void CBaseCamera::GetMouseRay(Vector3& vPickRayOrig, Vector3& vPickRayDir, int32_t x, int32_t y, uint32_t nWidth, uint32_t nHeight, const Matrix4* pMatWorld)
	{
		// Maps the pixel to -1..1 and undoes the projection scale, giving the view-space offset at
		// depth 1. For width 800, x = 600 gives 0.5 before the division. Width and height must not
		// be 0.
		const float vx = (2.f * (float)x / (float)nWidth - 1.f) / m_mProj._11;
		const float vy = -(2.f * (float)y / (float)nHeight - 1.f) / m_mProj._22;
		// No world matrix: the ray is in world space (the identity world).
		const Matrix4 m = (pMatWorld != nullptr ? (*pMatWorld) * m_mView : m_mView).inverse();
		// Applies the rotation rows to (vx, vy, 1) without translation, as this is a direction;
		// the translation row is the eye. With a world matrix both end up in that object's local
		// space, so distances along the ray are in local units.
		vPickRayDir = Vector3(vx * m._11 + vy * m._21 + m._31, vx * m._12 + vy * m._22 + m._32, vx * m._13 + vy * m._23 + m._33);
		vPickRayOrig = Vector3(m._41, m._42, m._43);
		vPickRayDir.normalise();
	}

	void CBaseCamera::UpdateFrustum()
	{
		const Matrix4& mView = CameraStackTop(CGlobals::GetViewMatrixStack());
		const Matrix4& mProj = CameraStackTop(CGlobals::GetProjectionMatrixStack());
		// The inverse takes clip-space points back to the space the view matrix starts from, where
		// the frustums are built.
		const Matrix4 mInv = (mView * mProj).inverse();
		IScene& scene = IScene::GetInstance();
		const float fFogEnd = scene.GetFogEnd();

		m_frustum.UpdateFrustum(&mInv, true, 0.f, 1.f);
		if (m_bIsPerspectiveView)
		{
			// Never nearer than the near plane: a fog end or shadow radius of 0
			// would otherwise divide by zero and leave no frustum at all.
			const float fObjectDist = std::max(std::min(fFogEnd, m_fFarPlane), m_fNearPlane);
			// Clamped like the object distance: with near 1 and far 1000, a radius of 5000 becomes
			// 1000 and a radius of 0 becomes 1. These planes are the camera's own while the
			// projection comes from the stack, so the two must agree.
			const float fShadowDist = std::max(std::min(scene.GetShadowRadius(), m_fFarPlane), m_fNearPlane);
			// The clip depth divides by a distance that is kept at or above the near plane, so a
			// near plane of 0 or less falls back to the full depth range.
			const bool bUsable = m_fNearPlane > 0.f;
			m_frustumObject.UpdateFrustum(&mInv, true, 0.f, bUsable ? CameraClipDepthAt(mProj, fObjectDist) : 1.f);
			m_frustumShadow.UpdateFrustum(&mInv, true, 0.f, bUsable ? CameraClipDepthAt(mProj, fShadowDist) : 1.f);
		}
		else
		{
			m_frustumObject.UpdateFrustum(&mInv, true, 0.f, 1.f);
			m_frustumShadow.UpdateFrustum(&mInv, true, 0.f, 1.f);
		}

		Vector3 vNearCenter;
		// Depth -1 lies before the near plane at 0. For near 1 and far 1000 it unprojects to about
		// 0.5 in front of the eye.
		const Vector3 vClipNear(0.f, 0.f, -1.f);
		KelmVec3TransformCoord(&vNearCenter, &vClipNear, &mInv);
		m_portalFrustum.setOrigin(vNearCenter);
		m_portalFrustum.RemoveAllExtraCullingPlanes();
		// Must follow the object frustum's update, whose fog-limited depth it takes over.
		m_portalFrustum.AddFrustum(&m_frustumObject, m_fNearPlane);

		const Plane& nearPlane = m_frustum.GetPlane(0);
		// Parallel to the near plane and offset by the fog end, so the distance counts from the
		// near plane, not the eye. Unlike the object distance, it is not clamped to the far plane.
		m_fogPlane = Plane(nearPlane.normal.x, nearPlane.normal.y, nearPlane.normal.z, nearPlane.d - fFogEnd);
	}

	bool CBaseCamera::CanSeeObject(IViewClippingObject* pObj)
	{
		// The buffer is fixed, so GetRenderVertices must not write more than MaxBoundVertices
		// points.
		Vector3 vertices[IViewClippingObject::MaxBoundVertices];
		int nCount = 0;
		pObj->GetRenderVertices(vertices, &nCount);
		return m_frustumObject.CullPointsWithFrustum(vertices, nCount);
	}

	// First-person frame step -----------------------------------------------------

	void CFirstPersonCamera::FrameMove(float fElapsedTime)
	{
		// Runs first, so the rest of the step starts from the restored eye and angles, and
		// movement keys held at the same time still apply. It repeats in each step while the key
		// is down.
		if (IsKeyDown(CAMERA_RESET))
			Reset();

		UpdateVelocity(fElapsedTime);
		const Vector3 vPosDelta = m_vVelocity * fElapsedTime;

		if (m_bMouseButtonDown[0] || m_bMouseButtonDown[1] || m_bMouseButtonDown[2])
		{
			const float fPitchDelta = m_bInvertPitch ? -m_vRotVelocity[1] : m_vRotVelocity[1];
			m_fCameraYawAngle += m_vRotVelocity[0];
			m_fCameraPitchAngle += fPitchDelta;
			// Stops at straight up or down, so the view cannot tip over backwards.
			m_fCameraPitchAngle = std::max(-Math::HALF_PI, std::min(Math::HALF_PI, m_fCameraPitchAngle));
		}

		Matrix4 mRot;
		Math::CameraRotMatrixYawPitch(mRot, m_fCameraYawAngle, m_fCameraPitchAngle);
		// Up is rotated along with the camera instead of using m_vUp, so it stays perpendicular to
		// the view direction even at a pitch of 90 degrees, where a fixed up would be parallel to
		// it.
		const Vector3 vWorldUp = Vector3(0.f, 1.f, 0.f) * mRot;
		const Vector3 vWorldAhead = Vector3(0.f, 0.f, 1.f) * mRot;
		Vector3 vWorldDelta = vPosDelta * mRot;
		// Flattening happens after the rotation and the length is not restored: looking 60 degrees
		// up, a forward speed of 5 covers 2.5 along the ground.
		if (!m_bEnableYAxisMovement)
			vWorldDelta.y = 0.f;

		m_vEye += DVector3(vWorldDelta);
		if (m_bClipToBoundary)
			ConstrainToBoundary(&m_vEye);
		// Computed after the clamp, so hitting the boundary does not change the view direction.
		// The look-at is now one unit ahead, whatever distance SetViewParams was given.
		m_vLookAt = m_vEye + DVector3(vWorldAhead);

		const Vector3 vEye(m_vEye), vLookAt(m_vLookAt);
		KelmMatrixLookAtLH(&m_mView, &vEye, &vLookAt, &vWorldUp);
		m_mCameraWorld = m_mView.inverse();
	}

	// Reflected fields ------------------------------------------------------------

	int CBaseCamera::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CBaseCamera C;
		CTileObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		// Each field goes through the public setter rather than the member, so a changed value
		// rebuilds the projection or view as it would from code.
		pClass->AddField("NearPlane", FieldType_Float, [](C* c, float v) { c->SetNearPlane(v); return 0; }, [](C* c, float* v) { *v = c->GetNearPlane(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("FarPlane", FieldType_Float, [](C* c, float v) { c->SetFarPlane(v); return 0; }, [](C* c, float* v) { *v = c->GetFarPlane(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("FieldOfView", FieldType_Float, [](C* c, float v) { c->SetFieldOfView(v); return 0; }, [](C* c, float* v) { *v = c->GetFieldOfView(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("AspectRatio", FieldType_Float, [](C* c, float v) { c->SetAspectRatio(v); return 0; }, [](C* c, float* v) { *v = c->GetAspectRatio(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsPerspectiveView", FieldType_Bool, [](C* c, bool v) { c->SetIsPerspectiveView(v); return 0; }, [](C* c, bool* v) { *v = c->IsPerspectiveView(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("OrthoWidth", FieldType_Float, [](C* c, float v) { c->SetOrthoWidth(v); return 0; }, [](C* c, float* v) { *v = c->GetOrthoWidth(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("OrthoHeight", FieldType_Float, [](C* c, float v) { c->SetOrthoHeight(v); return 0; }, [](C* c, float* v) { *v = c->GetOrthoHeight(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MoveScaler", FieldType_Float, [](C* c, float v) { c->SetMoveScaler(v); return 0; }, [](C* c, float* v) { *v = c->GetMoveScaler(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("RotationScaler", FieldType_Float, [](C* c, float v) { c->SetRotationScaler(v); return 0; }, [](C* c, float* v) { *v = c->GetRotationScaler(); return 0; }, nullptr, nullptr, o);
		// The map is static, so setting this on one camera switches the keys for all of them.
		pClass->AddField("IsShiftMoveSwitched", FieldType_Bool, [](C*, bool v) { C::SetShiftMoveSwitched(v); return 0; }, [](C*, bool* v) { *v = C::IsShiftMoveSwitched(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("InvertPitch", FieldType_Bool, [](C* c, bool v) { c->SetInvertPitch(v); return 0; }, [](C* c, bool* v) { *v = c->GetInvertPitch(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MovementDrag", FieldType_Bool, [](C* c, bool v) { c->SetMovementDrag(v); return 0; }, [](C* c, bool* v) { *v = c->GetMovementDrag(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("TotalDragTime", FieldType_Float, [](C* c, float v) { c->SetTotalDragTime(v); return 0; }, [](C* c, float* v) { *v = c->GetTotalDragTime(); return 0; }, nullptr, nullptr, o);
		// The getter drops the fraction, so 2.5 frames read as 2; setting a value below 1 is
		// ignored.
		pClass->AddField("SmoothFramesNum", FieldType_Int, [](C* c, int v) { c->SetFramesToSmoothMouseData((float)v); return 0; }, [](C* c, int* v) { *v = CameraTruncateToInt(c->GetFramesToSmoothMouseData()); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Eye position", FieldType_DVector3, [](C* c, DVector3 v) { c->SetEyePosition(v); return 0; }, [](C* c, DVector3* v) { *v = c->GetEyePosition(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Lookat position", FieldType_DVector3, [](C* c, DVector3 v) { c->SetLookAtPosition(v); return 0; }, [](C* c, DVector3* v) { *v = c->GetLookAtPosition(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("CameraUp", FieldType_Vector3, [](C* c, Vector3 v) { c->SetCameraUp(v); return 0; }, [](C* c, Vector3* v) { *v = c->GetCameraUp(); return 0; }, nullptr, nullptr, o);
		// With zero elapsed time a first-person camera does not travel, but it still turns by the
		// pending rotation velocity if a mouse button is down, and it rebuilds its view.
		pClass->AddField("FrameMove", FieldType_void, [](C* c) { c->FrameMove(0.f); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("On_FrameMove", FieldType_String, [](C* c, const char* v) { c->AddScriptCallback(Type_FrameMove, v ? v : ""); return 0; },
			[](C* c, const char** v) {
				// Without a callback the field reads as an empty string, not null.
				ScriptCallback* pCallback = c->GetScriptCallback(Type_FrameMove);
				*v = pCallback ? pCallback->GetScriptFunc().c_str() : "";
				return 0;
			}, ":script", nullptr, o);
		return 0;
	}
}
