#pragma once

#include "scene/camera/BaseCamera.h"

#include <memory>

namespace KelmEngine
{
	class CEventBinding;
	class ICameraInput;

	/** The player's camera: it follows a target object (normally the player's
	* character) at a distance and angles the user changes, or flies freely.
	* The target is held weakly: once it is destroyed the camera follows
	* nothing. Camera modes: 2 first person (default), 3 third person, 5 fixed,
	* 11 free; 4 and 6 to 10 are kept but undefined. Main thread only. */
	class CAutoCamera : public CFirstPersonCamera
	{
	public:
		enum CameraMode
		{
			CameraCameraFirstPerson = 2,
			CameraFollowThirdPerson = 3,
			CameraFollowDefault = 5,
			CameraCameraFree = 11,
		};

		/** Two axis-aligned boxes round a focus point. */
		struct CameraConstraint
		{
			Vector3 m_vMin1, m_vMax1, m_vMin2, m_vMax2;

			void UpdateFocusConstraint(const Vector3& vFocus, float r1, float y1min, float y1max, float r2, float y2min, float y2max);
			/** Clamps a into the second box and b into the first. */
			void BoundToFocusConstraint(Vector3& a, Vector3& b) const;
			static void ConstrainToBoundary(Vector3& v, const Vector3& vMin, const Vector3& vMax);
			/** Each axis becomes max(vMax, min(vMin, v)). */
			static void ConstrainToOuterBoundary(Vector3& v, const Vector3& vMin, const Vector3& vMax);
		};

		/** A value above this forces the omni distance or pitch. */
		static constexpr double kForcedThreshold = -9999.0;
		static constexpr double kNotForced = -10000.0;
		/** The default lift-up angle: π/7 in single precision. */
		static constexpr double kDefaultLiftupAngle = 0.4487989544868469;

		CAutoCamera();
		~CAutoCamera() override;

		int GetAttributeClassID() override { return AttributeClassId::AutoCamera; }
		const char* GetAttributeClassName() override { return "CAutoCamera"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(CAutoCamera);

		void SetPhysicsGroupMask(uint32_t dwValue) override { m_dwPhysicsGroupMask = dwValue; }
		uint32_t GetPhysicsGroupMask() override { return m_dwPhysicsGroupMask; }
		/** Transition time 0 and mode 2; the last mode stays. */
		void Reset() override;
		void SetViewParams(const DVector3& vEyePt, const DVector3& vLookatPt, const Vector3* pUp = nullptr) override;
		void SetFollowTarget(CBaseObject* pObj) override { m_pTarget = pObj; }
		CBaseObject* GetFollowTarget() override { return m_pTarget.get(); }
		int GetCameraMode() override { return m_nCameraMode; }
		Vector3 GetRenderEyePosition() override;
		/** The per-frame step: places eye and look-at for the mode (following the
		* target in modes 2 and 3, flying in mode 11), drives the character,
		* glides during a transition, builds the view and fades a character
		* the eye has come too close to. */
		void FrameMove(float fElapsedTime) override;
		/** Moves the point toward the target by the step; true (and the target)
		* when it arrives or is nearer than the minimum distance. */
		static bool SmoothMove(DVector3& out, const DVector3& vPos, const DVector3& vTarget, double dStep, double dMinDistance);
		/** Runs the "On_FrameMove" script at once through the script frame; 0. */
		virtual int On_FrameMove(float fElapsedTime);

		// Mode and target.
		void SetCameraMode(int nMode);
		void FollowMode();
		void FreeCameraMode();
		/** Switches to the object when given; with a transition time of 0 and a
		* target, snaps the eye to target + (1, 0.55, 1) looking at the target.
		* The mode is not used. */
		void FollowBiped(CBaseObject* pObject, int nMode, double dTransitionTime);
		/** The scripts' entry: transition mode 0 snaps at once; the numbers set
		* the distance, lift-up and rotation (modes 2, 3) or offset the eye from
		* the target (mode 11); 0 leaves a number unused. */
		void FollowBiped(CBaseObject* pObject, int nTransitionMode, int nCameraMode, double dDistance, double dLiftup, double dRotation);
		/** The target when it is a character (type code 40 or more). */
		CBaseObject* GetTargetAsBiped();
		/** The text the camera reports for a mode. */
		static const char* GetModeText(int nMode);

		// Distances and angles (radians).
		void SetCameraObjectDistance(double d);
		double GetCameraObjectDistance() const { return m_dCameraObjectDistance; }
		double GetLastUsedDistance() const { return m_dLastUsedDistance; }
		void SetCameraLiftupAngle(double a);
		double GetCameraLiftupAngle() const { return m_dLiftupAngle; }
		void SetCameraRotX(double a);
		double GetCameraRotX() const { return m_dRotX; }
		void SetCameraRotY(double a) { m_dRotY = a; }
		double GetCameraRotY() const { return m_dRotY; }
		void SetCameraRotZ(double a) { m_dRotZ = a; }
		double GetCameraRotZ() const { return m_dRotZ; }
		void SetForceOmniCameraObjectDistance(double d);
		void SetForceOmniCameraPitch(double p);
		void SetDefaultAngles() { m_dLiftupAngle = kDefaultLiftupAngle; }
		double GetTransitionTime() const { return m_dTransitionTime; }
		bool IsAlwaysBehindObject() const { return m_bAlwaysBehindObject; }

		void SetKeyboardMovVelocity(float f) { m_fKeyboardMovVelocity = f; }
		float GetKeyboardMovVelocity() const { return m_fKeyboardMovVelocity; }
		void SetKeyboardRotVelocity(float f) { m_fKeyboardRotVelocity = f; }
		float GetKeyboardRotVelocity() const { return m_fKeyboardRotVelocity; }
		void SetMaxAllowedYShift(float f) { m_fMaxAllowedYShift = f; }
		float GetMaxAllowedYShift() const { return m_fMaxAllowedYShift; }
		void SetMaxYShiftSpeed(float f) { m_fMaxYShiftSpeed = f; }
		float GetMaxYShiftSpeed() const { return m_fMaxYShiftSpeed; }
		void SetControlBiped(bool b) { m_bControlBiped = b; }
		bool IsControlBiped() const { return m_bControlBiped; }
		void SetEnableBlockCollision(bool b) { m_bEnableBlockCollision = b; }
		bool IsEnableBlockCollision() const { return m_bEnableBlockCollision; }
		void SetEnableTerrainCollision(bool b) { m_bEnableTerrainCollision = b; }
		bool IsEnableTerrainCollision() const { return m_bEnableTerrainCollision; }
		void SetUseCharacterLookup(bool b) { m_bUseCharacterLookup = b; }
		bool IsUseCharacterLookup() const { return m_bUseCharacterLookup; }
		void SetUseCharacterLookupWhenMounted(bool b) { m_bUseCharacterLookupWhenMounted = b; }
		bool IsUseCharacterLookupWhenMounted() const { return m_bUseCharacterLookupWhenMounted; }
		void SetCharacterLookupBoneIndex(int n) { m_nCharacterLookupBoneIndex = n; }
		int GetCharacterLookupBoneIndex() const { return m_nCharacterLookupBoneIndex; }
		void EnableAlwaysRotateCameraWhenFPS(bool b) { m_bAlwaysRotateCameraWhenFPS = b; }
		bool GetAlwaysRotateCameraWhenFPS() const { return m_bAlwaysRotateCameraWhenFPS; }
		void SetLockMouseWhenDragging(bool b) { m_bLockMouseWhenDragging = b; }
		bool IsLockMouseWhenDragging() const { return m_bLockMouseWhenDragging; }
		bool IsBlockInput() const { return m_bBlockInput; }
		/** The maximum distance is below 1 or the mode is 2. */
		bool IsFirstPersonView() const { return m_dMaxCameraObjectDistance < 1.0 || m_nCameraMode == CameraCameraFirstPerson; }
		/** The camera-moved bit of the scene's frame state. */
		bool IsCameraMoved();

		// Stereo eye, set by a viewport before it draws each eye.
		float GetStereoEyeOffset() const { return m_fStereoEyeOffset; }
		void SetStereoEyeShift(bool bEnable, float fOffset)
		{
			m_bStereoEye = bEnable;
			m_fStereoEyeOffset = fOffset;
		}

		// View.
		/** The left-handed view from eye to look-at relative to the scene's render
		* origin, the eye shifted sideways while the stereo eye flag is set. */
		void ComputeViewMatrix(Matrix4& out, const DVector3& vEye, const DVector3& vLookAt, const Vector3& vUp);
		void UpdateViewMatrix();
		void UpdateViewProjMatrix() { m_mViewProj = m_mView * m_mProj; }
		const Matrix4& GetViewProjMatrix() const { return m_mViewProj; }
		DVector3 GetRenderOrigin();

		// Input (once per input step, after the GUI root).
		/** Turns the keyboard, mouse and the frame's events into the key states,
		* button flags, wheel steps, drag distance and mouse movement. */
		bool HandleUserInput();
		/** On a change: true clears the mouse and key states. */
		void SetBlockInput(bool bBlock);
		/** On a change: false clears the key states. */
		void EnableKeyboard(bool bEnable);
		void EnableMouseLeftButton(bool bEnable);
		void EnableMouseRightButton(bool bEnable);
		void ClearMouseStates();
		/** Clears bit 0 of the polled keys; the press bits and the other keys stay. */
		void ClearKeyStates();
		void SetKeyDownState(int nKey, bool bDown) { SetKeyDown(nKey, bDown); }
		void SetMouseDragLock(bool bLock);
		int GetMouseWheelSteps() const { return m_nMouseWheelDelta; }
		int GetDragDistance() const { return m_nDragDistance; }
		int GetRollbackHoldCount() const { return m_nRollbackHoldCount; }
		const Vector3& GetFlyNormal() const { return m_vFlyNormal; }

		// Character control (follow modes 2 and 3, "ControlBiped" set).
		/** One control pass: the key states drive the character's state manager
		* and facing; keys and wheel zoom; keys and mouse drag turn the camera. */
		void ControlBiped(CBaseObject* pCharacter, double dElapsed);
		/** Points a flying character that follows the camera along it; null takes
		* the target when it is a character. */
		void UpdateBipedFlyDir(CBaseObject* pCharacter = nullptr);

		/** The camera's event binding, made with the default mouse and text maps on first use. */
		CEventBinding* GetEventBinding();
		/** Maps raw mouse and key events to the camera's events. */
		void LoadDefaultEventBinding();

	protected:
		/** Makes the object the target, letting the old one stand and show. */
		void SwitchTarget(CBaseObject* pObject);
		/** Locks or unlocks the GUI mouse while dragging, as "LockMouseWhenDragging" asks. */
		void ApplyDragLock(bool bLock);
		/** Polls the keys of the camera's table from the keyboard. */
		void PollCameraKeys(ICameraInput& input);
		/** Modes 2 and 3: the wanted look-at and eye around the target, then the
		* glide; bShow becomes false when the character is to fade out. */
		void FollowStep(CBaseObject* pTarget, const DVector3& vTargetPos, double dElapsed, Vector3& vUp, bool& bShow);
		/** Mode 11: keys fly the eye, the mouse turns it; returns the character to fade, if any. */
		CBaseObject* FreeCameraStep(double dElapsed, Vector3& vUp);
		/** The view from the eye, look-at and up with the offsets and extra rotation. */
		void BuildFollowView(const Vector3& vUp);
		/** Keeps the eye out of what lies between the look-at point and the wanted
		* eye (physics and, in a block world, blocks): the final eye and look-at, the
		* glide speed, whether to show the character and whether the near-plane lift
		* skips the terrain; the rollback then lets a pushed-in eye move back out slowly. */
		void AvoidObstacles(CBaseObject* pCharacter, const DVector3& vLookAt, const DVector3& vEye, double dElapsed, DVector3& vFinalEye,
			DVector3& vFinalLookAt, double& dGlideSpeed, bool& bShow, bool& bSkipTerrain);
		/** The block ray from the final look-at toward the eye, the sunlight exception and
		* the push from the hit face; returns the rollback's block allowance. */
		double AvoidBlocks(CBaseObject* pCharacter, const Vector3& D, double dRayLength, DVector3& vFinalEye, DVector3& vFinalLookAt,
			double& dGlideSpeed, bool& bShow, bool& bSkipTerrain, double& dHit);
		/** Keeps the eye 0.15 block from the solid blocks round it: from the faces of its
		* block's face neighbours, and from those that share only an edge or a corner with it. */
		void PushEyeOutOfBlocks(const Vector3& D, double dHit, DVector3& vFinalEye, DVector3& vFinalLookAt);
		/** Raises eye and look-at so the near plane stays above terrain and ground. */
		void LiftNearPlane(const Vector3& vUp, bool bSkipTerrain);
		/** In an entered block world, draws the frame with a nearer near plane when blocks
		* reach into the space between the eye and its near plane: the farthest up to
		* "NearPlane" that leaves that space clear (at least 0.01), so that the picture never
		* shows what lies behind a block face. Reads the view built for the frame. */
		void FitNearPlaneToBlocks();
		/** The projection back at "NearPlane" after a frame drawn with a nearer one. */
		void RestoreNearPlane();
		/** Fades the character in or out through its "g_opacity". */
		void FadeCharacter(CBaseObject* pCharacter, bool bShow, double dElapsed);
		/** Whether the key went down and its release is not handled yet, with bit 0 now clear. */
		bool IsKeyReleased(int nKey) const { return (GetKeyState(nKey) & (KEY_IS_DOWN | KEY_WAS_DOWN)) == KEY_WAS_DOWN; }
		/** Turns a character target to the camera's heading while the right button drags. */
		void TurnTargetWithDrag();

		Matrix4 m_mViewProj;
		bool m_bEnableKeyboard = true;
		bool m_bEnableMouseLeftButton = true;
		bool m_bEnableMouseRightButton = true;
		bool m_bEnableMouseWheel = true;
		weak_ptr<IObject, CBaseObject> m_pTarget;
		int m_nCameraMode = CameraCameraFirstPerson;
		int m_nLastCameraMode = CameraCameraFirstPerson;
		double m_dTransitionTime = 0.0;
		float m_fFollowSpeed = 4.f;
		DVector3 m_vRenderEyePos;
		float m_fKeyboardRotVelocity = 0.7853982f;
		float m_fKeyboardMovVelocity = 5.f;
		double m_dCameraObjectDistance = 3.0;
		double m_dMaxCameraObjectDistance = 20.0;
		double m_dMinCameraObjectDistance = (double)0.01f;
		double m_dLastUsedDistance = 3.0;
		double m_dLiftupAngle = kDefaultLiftupAngle;
		double m_dRotX = 0.0;
		double m_dRotY = 0.0;
		double m_dRotZ = 0.0;
		bool m_bAlwaysBehindObject = true;
		double m_dLookAtShiftY = 0.0;
		float m_fZoomKeySpeed = 5.f;
		bool m_bControlBiped = true;
		bool m_bAlwaysRun = false;
		std::unique_ptr<CEventBinding> m_pEventBinding;
		float m_fCameraRollbackSpeed = 6.f;
		int m_nRollbackHoldCount = 0;
		bool m_bStereoEye = false;
		float m_fStereoEyeOffset = 0.035f;
		int m_nDragDistance = 0;
		uint32_t m_dwPhysicsGroupMask = 0xFFFFFFF2;
		bool m_bUseRightButtonBipedFacing = true;
		bool m_bTurnBipedWhenWalkBackward = false;
		bool m_bEnableMouseLeftDrag = true;
		bool m_bEnableMouseRightDrag = true;
		bool m_bUseCharacterLookup = false;
		bool m_bUseCharacterLookupWhenMounted = true;
		int m_nCharacterLookupBoneIndex = -1;
		bool m_bAlwaysRotateCameraWhenFPS = false;
		bool m_bBlockInput = false;
		bool m_bRestoreNormal = false;
		bool m_bCloseView = false;
		bool m_bEnableBlockCollision = true;
		bool m_bEnableTerrainCollision = true;
		bool m_bIgnoreEyeBlockCollisionInSunlight = true;
		bool m_bLockMouseWhenDragging = false;
		Vector3 m_vFlyNormal = Vector3(0.f, 1.f, 0.f);
		Vector3 m_vLookAtOffset = Vector3(0.f, 0.f, 0.f);
		Vector3 m_vAdditionalRotation = Vector3(0.f, 0.f, 0.f);
		float m_fMaxAllowedYShift = 0.f;
		float m_fMaxYShiftSpeed = 1.f;
		double m_dLastTargetHeight = 0.0;
		double m_dSmoothedLookAtHeight = 0.0;
		double m_dForcedOmniDistance = kNotForced;
		double m_dForcedOmniPitch = kNotForced;
		/** The near plane of the projection: "NearPlane", or nearer while blocks leave no room. */
		float m_fDrawnNearPlane = -1.f;
	};
}
