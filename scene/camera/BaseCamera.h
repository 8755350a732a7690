#pragma once

#include "math/Matrix4.h"
#include "math/Plane.h"
#include "scene/camera/CameraFrustum.h"
#include "scene/camera/PortalFrustum.h"
#include "scene/object/TileObject.h"

#include <cstdint>

namespace KelmEngine
{
	/** Engine key codes, numbered as DirectInput keyboard scan codes; 0 is no key. */
	using EVirtualKey = int;

	/** The camera keys, indices into the shared key map and a camera's key states. */
	enum CharacterAndCameraKeys
	{
		MOVE_LEFT = 0,
		MOVE_RIGHT,
		MOVE_FORWARD,
		MOVE_BACKWARD,
		SHIFT_RIGHT,
		SHIFT_LEFT,
		JUMP,
		CROUCH,
		CAMERA_RESET,
		ZOOM_IN,
		ZOOM_OUT,
		FLY_DOWN,
		MAX_KEYS,
	};

	/** The base of every camera: one viewpoint (eye, look-at point, up, yaw and
	* pitch), its view and projection matrices and the culling frustums built
	* from them each frame, the down state of the camera keys, mouse smoothing
	* into a rotation velocity, key movement with optional drag, and the pick
	* ray under a screen point. Eye and look-at are world positions in double
	* precision; matrices are row-vector, left-handed; angles are radians. The
	* owner (a scene, a mini scene graph) holds it and advances it with
	* FrameMove. Main thread only. */
	class CBaseCamera : public CTileObject
	{
	public:
		/** Key-state bit: the key is down now. */
		static constexpr uint8_t KEY_IS_DOWN = 0x01;
		/** Key-state bit: the key went down and the consumer has not cleared it. */
		static constexpr uint8_t KEY_WAS_DOWN = 0x80;

		CBaseCamera();

		int GetAttributeClassID() override { return AttributeClassId::BaseCamera; }
		const char* GetAttributeClassName() override { return "CBaseCamera"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(CBaseCamera);

		/** Restores the default eye and look-at through SetViewParams. */
		void Reset() override;

		/** Window-message hook of derived cameras; the base ignores it and returns 0. */
		virtual intptr_t HandleMessages(void* hWnd, uint32_t uMsg, uintptr_t wParam, intptr_t lParam) { return 0; }
		/** Per-frame step; the base does nothing. */
		virtual void FrameMove(float fElapsedTime) {}
		/** Eye and look-at become the current and default ones; pUp, when given,
		* replaces the up vector. Rebuilds the view matrix, yaw and pitch. */
		virtual void SetViewParams(const DVector3& vEyePt, const DVector3& vLookatPt, const Vector3* pUp = nullptr);
		virtual void SetFollowTarget(CBaseObject* pObj) {}
		virtual CBaseObject* GetFollowTarget() { return nullptr; }
		/** 2: first person. */
		virtual int GetCameraMode() { return 2; }
		virtual void SetEyePosition(const DVector3& vEye);
		virtual void SetLookAtPosition(const DVector3& vLookAt);
		virtual void SetCameraUp(const Vector3& vUp);
		virtual Vector3 GetRenderEyePosition() { return Vector3(m_vEye); }
		/** The camera key of a platform key code; 255 when none. */
		virtual uint8_t MapKey(uint32_t nKey) { return 255; }

		// Projection.
		void SetProjParams(float fFOV, float fAspect, float fNearPlane, float fFarPlane);
		void UpdateProjParams();
		/** Rebuilds only when the aspect differs from the stored one. */
		void UpdateProjParams(float fAspect);
		void SetAspectRatio(float fAspect) { UpdateProjParams(fAspect); }
		/** Rebuilds only when the value changes. */
		void SetFieldOfView(float fFieldOfView);
		/** Vertical and horizontal field of view: the aspect follows from both. */
		void SetFieldOfView(float fFieldOfView, float fHorizontalFieldOfView);
		void SetNearPlane(float fDist);
		void SetFarPlane(float fDist);
		void SetOrthoWidth(float fWidth);
		void SetOrthoHeight(float fHeight);
		void SetIsPerspectiveView(bool bIsPerspectiveView);
		float GetFieldOfView() const { return m_fFOV; }
		float GetAspectRatio() const { return m_fAspect; }
		float GetNearPlane() const { return m_fNearPlane; }
		float GetFarPlane() const { return m_fFarPlane; }
		float GetOrthoWidth() const { return m_fOrthoWidth; }
		float GetOrthoHeight() const { return m_fOrthoHeight; }
		bool IsPerspectiveView() const { return m_bIsPerspectiveView; }

		/** Field of view, aspect, near and far, eye and look-at (current and
		* default), both matrices and the projection kind of the other camera. */
		void CopyCameraParamsFrom(CBaseCamera* pFromCamera);

		const Matrix4& GetViewMatrix() const { return m_mView; }
		const Matrix4& GetProjMatrix() const { return m_mProj; }
		/** The inverse of the view, written by the frame steps; identity before the first. */
		const Matrix4& GetWorldMatrix() const { return m_mCameraWorld; }
		const DVector3& GetEyePosition() const { return m_vEye; }
		const DVector3& GetLookAtPosition() const { return m_vLookAt; }
		const Vector3& GetCameraUp() const { return m_vUp; }
		float GetCameraYaw() const { return m_fCameraYawAngle; }
		float GetCameraPitch() const { return m_fCameraPitchAngle; }
		const Vector3& GetVelocity() const { return m_vVelocity; }
		float GetMouseDeltaX() const { return m_vMouseDelta[0]; }
		float GetMouseDeltaY() const { return m_vMouseDelta[1]; }
		float GetRotVelocityYaw() const { return m_vRotVelocity[0]; }
		float GetRotVelocityPitch() const { return m_vRotVelocity[1]; }
		float GetFramesToSmoothMouseData() const { return m_fFramesToSmoothMouseData; }
		/** Values below 1 are ignored. */
		void SetFramesToSmoothMouseData(float fFrames);

		void SetInvertPitch(bool bInvertPitch) { m_bInvertPitch = bInvertPitch; }
		bool GetInvertPitch() const { return m_bInvertPitch; }
		void SetMovementDrag(bool bMovementDrag) { m_bMovementDrag = bMovementDrag; }
		bool GetMovementDrag() const { return m_bMovementDrag; }
		void SetTotalDragTime(float fTotalDragTimeToZero) { m_fTotalDragTimeToZero = fTotalDragTimeToZero; }
		float GetTotalDragTime() const { return m_fTotalDragTimeToZero; }
		void SetRotationScaler(float fRotationScaler) { m_fRotationScaler = fRotationScaler; }
		float GetRotationScaler() const { return m_fRotationScaler; }
		void SetMoveScaler(float fMoveScaler) { m_fMoveScaler = fMoveScaler; }
		float GetMoveScaler() const { return m_fMoveScaler; }
		void SetEnablePositionMovement(bool bEnable) { m_bEnablePositionMovement = bEnable; }
		void SetEnableYAxisMovement(bool bEnable) { m_bEnableYAxisMovement = bEnable; }
		void SetClipToBoundary(bool bClip, const DVector3* pvMin, const DVector3* pvMax);

		/** Smooths a mouse movement into the frame's delta and rotation velocity. */
		void UpdateMouseDelta(int32_t nDX, int32_t nDY);
		void UpdateMouseDelta(float fElapsedTime) {}
		/** Turns the key states into the movement velocity, easing out with drag. */
		void UpdateVelocity(float fElapsedTime);
		/** Clamps each component to the boundary box. */
		void ConstrainToBoundary(DVector3* pV);

		/** The ray under a screen point (x, y from the viewport's top left) in the
		* space of the view matrix; the direction is normalised. */
		void GetMouseRay(Vector3& vPickRayOrig, Vector3& vPickRayDir, int32_t x, int32_t y, uint32_t nWidth, uint32_t nHeight, const Matrix4* pMatWorld);

		/** Rebuilds the frustums, the portal frustum and the fog plane from the
		* tops of the engine's view and projection matrix stacks. */
		void UpdateFrustum();
		/** False only when all the object's render vertices lie behind one plane of the object frustum. */
		bool CanSeeObject(IViewClippingObject* pObj);

		CCameraFrustum* GetFrustum() { return &m_frustum; }
		CCameraFrustum* GetObjectFrustum() { return &m_frustumObject; }
		CCameraFrustum* GetShadowFrustum() { return &m_frustumShadow; }
		CPortalFrustum* GetPortalFrustum() { return &m_portalFrustum; }
		const Plane& GetFogPlane() const { return m_fogPlane; }

		// Key states: a key going down sets both bits (kept when already down);
		// going up clears KEY_IS_DOWN; KEY_WAS_DOWN stays until cleared.
		uint8_t GetKeyState(int nKey) const;
		bool IsKeyDown(int nKey) const { return (GetKeyState(nKey) & KEY_IS_DOWN) != 0; }
		void SetKeyDown(int nKey, bool bDown);
		void ClearKeyWasDown(int nKey);
		void SetMouseButtonDown(int nButton, bool bDown);
		bool IsMouseButtonDown(int nButton) const;

		// The key map shared by all cameras. Indices outside 0..MAX_KEYS-1 are refused.
		static EVirtualKey GetKeyMap(int nKey);
		static void SetKeyMap(int nKey, EVirtualKey key);
		/** Swaps strafing (A, D) with moving up and down (Q, E). */
		static void SetShiftMoveSwitched(bool bSwitched);
		static bool IsShiftMoveSwitched();

	protected:
		/** Projection from the stored parameters and kind. */
		void RebuildProjection();
		/** Yaw and pitch of the view's z axis in world space. */
		void UpdateYawPitchFromView();

		CCameraFrustum m_frustum;
		CCameraFrustum m_frustumObject;
		CCameraFrustum m_frustumShadow;
		CPortalFrustum m_portalFrustum;
		Plane m_fogPlane;
		Matrix4 m_mView;
		Matrix4 m_mProj;
		uint8_t m_aKeys[MAX_KEYS];
		bool m_bMouseButtonDown[3];
		int32_t m_nMouseWheelDelta;
		float m_vMouseDelta[2];
		float m_fFramesToSmoothMouseData;
		DVector3 m_vDefaultEye;
		DVector3 m_vDefaultLookAt;
		DVector3 m_vEye;
		DVector3 m_vLookAt;
		Vector3 m_vUp;
		float m_fCameraYawAngle;
		float m_fCameraPitchAngle;
		Vector3 m_vVelocity;
		bool m_bMovementDrag;
		Vector3 m_vVelocityDrag;
		float m_fDragTimer;
		float m_fTotalDragTimeToZero;
		float m_vRotVelocity[2];
		float m_fFOV;
		float m_fAspect;
		float m_fNearPlane;
		float m_fFarPlane;
		float m_fOrthoWidth;
		float m_fOrthoHeight;
		bool m_bIsPerspectiveView;
		float m_fRotationScaler;
		float m_fMoveScaler;
		bool m_bInvertPitch;
		bool m_bEnablePositionMovement;
		bool m_bEnableYAxisMovement;
		bool m_bClipToBoundary;
		DVector3 m_vMinBoundary;
		DVector3 m_vMaxBoundary;
		Matrix4 m_mCameraWorld;

	private:
		static EVirtualKey s_scancodeKeyMap[MAX_KEYS];
	};

	/** A free-flying camera: keys move the eye in camera space and the mouse,
	* while a button is down, turns it. */
	class CFirstPersonCamera : public CBaseCamera
	{
	public:
		void FrameMove(float fElapsedTime) override;
	};
}
