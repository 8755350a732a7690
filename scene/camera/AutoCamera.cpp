/*
 * Sets up and steers a camera that can follow an object or move freely. The constructor installs a
 * projection and the default key and mouse mappings; after that, scripts and callers change mode,
 * target, distance and angles through the setters or the reflected fields. A forced distance or
 * pitch makes the matching setters ignore new values until it is lifted. New eye and look-at
 * points enter through SetViewParams, which moves the scene's render origin and then builds a view
 * matrix relative to it. The per-frame step here only runs the script callback.
 */
#include "scene/camera/AutoCamera.h"

#include "app/AISimulator.h"
#include "app/EventBinding.h"
#include "app/EventIds.h"
#include "app/Globals.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "scene/IScene.h"
#include "util/Report.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		// Forcing has no flag of its own: a stored value strictly above the threshold counts as
		// forced, and any value at or below it means the camera is free to change.
		bool IsForcedCameraValue(double v) { return v > CAutoCamera::kForcedThreshold; }

		/** Raw events mapped to camera events, in the binding's order. */
		struct CameraEventMapping
		{
			int nRaw;
			int nMapped;
		};
		// Several raw events may share one camera event: W, the up arrow and numpad 8 all give
		// EM_CAM_FORWARD. No raw event appears twice, so the order of the rows does not decide
		// which mapping wins; keep it so when adding rows.
		constexpr CameraEventMapping kCameraEventMappings[] = {
			{EM_MOUSE_WHEEL, 36}, {EM_MOUSE_LEFTDOWN, 32}, {EM_MOUSE_LEFTUP, 33}, {EM_MOUSE_RIGHTDOWN, 34}, {EM_MOUSE_RIGHTUP, 35},
			{EM_KEY_W, EM_CAM_FORWARD}, {EM_KEY_UP, EM_CAM_FORWARD}, {EM_KEY_NUMPAD8, EM_CAM_FORWARD},
			{EM_KEY_S, EM_CAM_BACKWARD}, {EM_KEY_DOWN, EM_CAM_BACKWARD}, {EM_KEY_NUMPAD2, EM_CAM_BACKWARD},
			{EM_KEY_A, EM_CAM_LEFT}, {EM_KEY_LEFT, EM_CAM_LEFT}, {EM_KEY_NUMPAD4, EM_CAM_LEFT},
			{EM_KEY_D, EM_CAM_RIGHT}, {EM_KEY_RIGHT, EM_CAM_RIGHT}, {EM_KEY_NUMPAD6, EM_CAM_RIGHT},
			{EM_KEY_Q, EM_CAM_SHIFTLEFT}, {EM_KEY_HOME, EM_CAM_SHIFTLEFT}, {EM_KEY_NUMPAD7, EM_CAM_SHIFTLEFT},
			{EM_KEY_E, EM_CAM_SHIFTRIGHT}, {EM_KEY_PAGE_UP, EM_CAM_SHIFTRIGHT}, {EM_KEY_NUMPAD9, EM_CAM_SHIFTRIGHT},
			{EM_KEY_END, EM_CAM_RESET}, {EM_KEY_C, 23}, {EM_KEY_F, 22}, {EM_KEY_ADD, 24}, {EM_KEY_SUBTRACT, 25},
			{EM_KEY_INSERT, 37}, {EM_KEY_DELETE, 38}, {EM_KEY_SPACE, EM_PL_JUMP}, {EM_KEY_CAPSLOCK, 9}, {EM_KEY_R, 10},
			{EM_KEY_LSHIFT, 11}, {EM_KEY_1, 12}, {EM_KEY_2, 13}, {EM_KEY_3, 14}, {EM_KEY_4, 15},
		};
	}

	// ---- focus constraint ----

	void CAutoCamera::CameraConstraint::UpdateFocusConstraint(const Vector3& vFocus, float r1, float y1min, float y1max, float r2, float y2min, float y2max)
	{
		// Builds two boxes around the focus. The radius is half the width in x and z, while the y
		// limits are offsets from the focus height, so reaching below the focus needs a negative
		// minimum. With focus (10, 2, 5), r1 = 3, y1min = -1 and y1max = 4, the first box runs
		// from (7, 1, 2) to (13, 6, 8).
		m_vMin1 = Vector3(vFocus.x - r1, vFocus.y + y1min, vFocus.z - r1);
		m_vMax1 = Vector3(vFocus.x + r1, vFocus.y + y1max, vFocus.z + r1);
		m_vMin2 = Vector3(vFocus.x - r2, vFocus.y + y2min, vFocus.z - r2);
		m_vMax2 = Vector3(vFocus.x + r2, vFocus.y + y2max, vFocus.z + r2);
	}

	void CAutoCamera::CameraConstraint::BoundToFocusConstraint(Vector3& a, Vector3& b) const
	{
		// The pairing is crosswise: the first argument is held in the second box and the second
		// argument in the first. UpdateFocusConstraint must have set the boxes for the current
		// focus beforehand.
		ConstrainToBoundary(a, m_vMin2, m_vMax2);
		ConstrainToBoundary(b, m_vMin1, m_vMax1);
	}

	void CAutoCamera::CameraConstraint::ConstrainToBoundary(Vector3& v, const Vector3& vMin, const Vector3& vMax)
	{
		// Each axis is clamped on its own, so a point outside lands on the nearest face, edge or
		// corner and a point inside is unchanged. For limits 0 and 3, 5 becomes 3 and -2 becomes
		// 0. If the limits are the wrong way round, the upper one wins because it is applied last.
		v.x = std::min(std::max(v.x, vMin.x), vMax.x);
		v.y = std::min(std::max(v.y, vMin.y), vMax.y);
		v.z = std::min(std::max(v.z, vMin.z), vMax.z);
	}

	void CAutoCamera::CameraConstraint::ConstrainToOuterBoundary(Vector3& v, const Vector3& vMin, const Vector3& vMax)
	{
		v.x = std::max(vMax.x, std::min(vMin.x, v.x));
		v.y = std::max(vMax.y, std::min(vMin.y, v.y));
		v.z = std::max(vMax.z, std::min(vMin.z, v.z));
	}

	// ---- life cycle ----

	CAutoCamera::CAutoCamera()
	{
		// The angle is passed in radians: 60 degrees is about 1.047.
		SetProjParams(60.f * Math::fDeg2Rad, 1.f, 0.5f, 150.f);
		LoadDefaultEventBinding();
	}

	// Defined here, where EventBinding.h is included, because the owning pointer can destroy a
	// CEventBinding only where that type is complete.
	CAutoCamera::~CAutoCamera() = default;

	void CAutoCamera::Reset()
	{
		// Writes the mode directly instead of calling SetCameraMode, so nothing goes into the
		// report. The last mode, the target, the distance and the angles keep their values.
		m_dTransitionTime = 0.0;
		m_nCameraMode = CameraCameraFirstPerson;
	}

	CEventBinding* CAutoCamera::GetEventBinding()
	{
		// Creates the binding on first use with keyboard, mouse and the default mouse and text
		// maps. The camera's own keys are not part of this; LoadDefaultEventBinding adds them
		// afterwards. The camera keeps ownership, so callers must not delete the pointer.
		if (!m_pEventBinding)
		{
			m_pEventBinding = std::make_unique<CEventBinding>();
			m_pEventBinding->InitEventMappingTable(false);
			m_pEventBinding->EnableKeyboard();
			m_pEventBinding->EnableMouse();
			m_pEventBinding->DefaultMap_Mouse();
			m_pEventBinding->DefaultMap_Text();
		}
		return m_pEventBinding.get();
	}

	void CAutoCamera::LoadDefaultEventBinding()
	{
		// Fetching the binding through GetEventBinding creates it if need be, which is why the
		// constructor can call this first. Calling it again maps the listed events anew but
		// removes no others.
		CEventBinding* pBinding = GetEventBinding();
		for (const CameraEventMapping& m : kCameraEventMappings)
			pBinding->MapEvent(m.nRaw, m.nMapped);
	}

	// ---- mode and target ----

	const char* CAutoCamera::GetModeText(int nMode)
	{
		// The texts are literals, so the pointer stays valid and must not be freed. A mode without
		// a case of its own gives "Undefined", though SetCameraMode still accepts it.
		switch (nMode)
		{
		case CameraCameraFirstPerson: return "first person(key: W,A,S,D, hold right mouse)";
		case CameraFollowThirdPerson: return "Third person(key: W,A,S,D, hold right mouse)";
		case CameraFollowDefault: return "Fixed(key: W,A,S,D)";
		case CameraCameraFree: return "free(key: W,A,S,D, hold right mouse)";
		default: return "Undefined";
		}
	}

	void CAutoCamera::SetCameraMode(int nMode)
	{
		// The number is stored without a range check. The report is touched only when reporting is
		// on and a report object exists.
		m_nCameraMode = nMode;
		if (CGlobals::WillGenReport(nullptr))
			if (CReport* pReport = CGlobals::GetReport())
				pReport->SetString("camera mode", GetModeText(nMode));
	}

	void CAutoCamera::FollowMode()
	{
		// The first call after another mode starts a transition of 5.0; calling again while the
		// last mode is already first person flips the always-behind flag instead. So from free
		// mode, one call starts the transition and the next toggles the flag. The test uses the
		// last mode, which SetCameraMode does not update, so a mode set through that method alone
		// makes no difference here.
		if (m_nLastCameraMode == CameraCameraFirstPerson)
			m_bAlwaysBehindObject = !m_bAlwaysBehindObject;
		else
			m_dTransitionTime = 5.0;
		m_nLastCameraMode = CameraCameraFirstPerson;
		SetCameraMode(CameraCameraFirstPerson);
	}

	void CAutoCamera::FreeCameraMode()
	{
		SetCameraMode(CameraCameraFree);
		// Recording free mode as the last one makes the next FollowMode start a transition rather
		// than toggle its flag.
		m_nLastCameraMode = m_nCameraMode;
		// Passing the present eye and look-at leaves the camera where it is, but also makes that
		// view the new default and brings the render origin, matrix, yaw and pitch into line with
		// it.
		SetViewParams(m_vEye, m_vLookAt);
	}

	void CAutoCamera::SwitchTarget(CBaseObject* pObject)
	{
		// The old target must be dealt with before the pointer is overwritten: the main player may
		// be shown again, and a biped is returned to its standing state. There is no test for the
		// same object, so choosing the current target again also makes it stand. Without an old
		// target both steps are skipped, and a null argument simply drops the target.
		if (CBaseObject* pOld = m_pTarget.get())
		{
			IScene::GetInstance().SetCanShowMainPlayer(true);
			// Relies on the order of the object type values: _Biped and every type numbered above
			// it are treated as bipeds. A new type placed above it would be included too.
			if (pOld->GetMyType() >= _Biped)
				pOld->SetStandingState();
		}
		m_pTarget = pObject;
	}

	CBaseObject* CAutoCamera::GetTargetAsBiped()
	{
		CBaseObject* pTarget = m_pTarget.get();
		// Null covers both having no target and having one of a lower type, so a caller cannot
		// tell the two apart from the result.
		return (pTarget != nullptr && pTarget->GetMyType() >= _Biped) ? pTarget : nullptr;
	}

	void CAutoCamera::FollowBiped(CBaseObject* pObject, int nMode, double dTransitionTime)
	{
		(void)nMode;
		// A null object keeps the present target, so the call can also be used just to place the
		// view again.
		if (pObject != nullptr)
			SwitchTarget(pObject);
		CBaseObject* pTarget = m_pTarget.get();
		// Only a time of exactly 0.0 moves the view at once. Any other value leaves the eye where
		// it is, and the time itself is not stored here.
		if (dTransitionTime == 0.0 && pTarget != nullptr)
		{
			const DVector3 vPos = pTarget->GetPosition();
			// Puts the eye diagonally beside the target and slightly above it, looking at its
			// position: a target at (10, 0, 10) gives an eye at about (11, 0.55, 11).
			const DVector3 vEye(vPos.x + 1.0, vPos.y + (double)0.55f, vPos.z + 1.0);
			SetViewParams(vEye, vPos);
		}
		SetRotationScaler(0.01f);
		SetMoveScaler(1.f);
	}

	void CAutoCamera::FollowBiped(CBaseObject* pObject, int nTransitionMode, int nCameraMode, double dDistance, double dLiftup, double dRotation)
	{
		int nNewMode = m_nCameraMode;
		switch (nCameraMode)
		{
		// Modes 2 to 9 and 11 are accepted. Anything else, 10 for example, keeps the current mode,
		// so the rest of the method then works with that one.
		case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 11:
			nNewMode = nCameraMode;
			break;
		default:
			break;
		}
		// With a transition only the target changes. Without one, the shorter overload also places
		// the eye next to the target and resets the rotation and move scalers, which the lines
		// below rely on.
		if (nTransitionMode != 0)
		{
			if (pObject != nullptr)
				SwitchTarget(pObject);
		}
		else
			FollowBiped(pObject, nNewMode, 0.0);
		SetCameraMode(nNewMode);

		if (nNewMode == CameraCameraFree)
		{
			CBaseObject* pTarget = m_pTarget.get();
			const DVector3 vLookAt = pTarget != nullptr ? pTarget->GetPosition() : DVector3(0.0, 0.0, 0.0);
			// Without a transition this is the eye the shorter overload has just placed, so an
			// axis whose offset is 0 keeps that position. The rotation argument serves as the z
			// offset in this mode. For a target at (10, 0, 10) with distance 8, lift 5 and
			// rotation 0, the eye becomes (18, 5, 11).
			DVector3 vEye = m_vEye;
			if (dDistance != 0.0)
				vEye.x = vLookAt.x + dDistance;
			if (dLiftup != 0.0)
				vEye.y = vLookAt.y + dLiftup;
			if (dRotation != 0.0)
				vEye.z = vLookAt.z + dRotation;
			// With a transition the computed eye is not applied and the view stays as it was.
			if (nTransitionMode == 0)
				SetViewParams(vEye, vLookAt);
		}
		else if (nNewMode == CameraFollowThirdPerson || nNewMode == CameraCameraFirstPerson)
		{
			// Here 0 means "leave unchanged", so a distance of zero cannot be requested this way.
			// A forced distance also keeps the old value. The casts round the number to float
			// precision before storing it.
			if (dDistance != 0.0 && !IsForcedCameraValue(m_dForcedOmniDistance))
				m_dCameraObjectDistance = m_dLastUsedDistance = (double)(float)dDistance;
			if (dLiftup != 0.0)
				m_dLiftupAngle = (double)(float)dLiftup;
			// The rotation applies to third person only; in first person the argument has no
			// effect.
			if (dRotation != 0.0 && nNewMode == CameraFollowThirdPerson)
				m_dRotY = (double)(float)dRotation;
		}
	}

	// ---- distances and angles ----

	void CAutoCamera::SetCameraObjectDistance(double d)
	{
		// While a distance is forced the new value is dropped, not saved for later, so it has to
		// be set again once the force is lifted.
		if (!IsForcedCameraValue(m_dForcedOmniDistance))
			m_dCameraObjectDistance = m_dLastUsedDistance = d;
	}

	void CAutoCamera::SetCameraLiftupAngle(double a)
	{
		// The forced pitch guards both this angle and the X rotation set below, because
		// SetForceOmniCameraPitch writes the two together.
		if (!IsForcedCameraValue(m_dForcedOmniPitch))
			m_dLiftupAngle = a;
	}

	void CAutoCamera::SetCameraRotX(double a)
	{
		if (!IsForcedCameraValue(m_dForcedOmniPitch))
			m_dRotX = a;
	}

	void CAutoCamera::SetForceOmniCameraObjectDistance(double d)
	{
		// The marker is always stored, but the working distance changes only when the value is a
		// forcing one. Lifting the force therefore leaves the camera at the forced distance until
		// a setter changes it. m_dLastUsedDistance is not touched, so it still holds the distance
		// used before.
		m_dForcedOmniDistance = d;
		if (IsForcedCameraValue(d))
			m_dCameraObjectDistance = d;
	}

	void CAutoCamera::SetForceOmniCameraPitch(double p)
	{
		m_dForcedOmniPitch = p;
		// Lift-up angle and X rotation receive the same value; after the force is lifted both stay
		// there until they are set again.
		if (IsForcedCameraValue(p))
			m_dRotX = m_dLiftupAngle = p;
	}

	bool CAutoCamera::IsCameraMoved()
	{
		return IScene::GetInstance().IsCameraMoved();
	}

	// ---- view ----

	DVector3 CAutoCamera::GetRenderOrigin()
	{
		return IScene::GetInstance().GetRenderOrigin();
	}

	void CAutoCamera::ComputeViewMatrix(Matrix4& out, const DVector3& vEye, const DVector3& vLookAt, const Vector3& vUp)
	{
		// Eye and look-at are made relative to the render origin while still in double precision,
		// so the matrix holds small numbers even far out in the world: origin (20000, 0, 20000)
		// and eye (20003, 5, 20004) give (3, 5, 4). The origin itself passes through Vector3, the
		// type in which the render parameters hand it out.
		const DVector3 vOrigin = DVector3(Vector3(GetRenderOrigin()));
		DVector3 e = vEye - vOrigin;
		const DVector3 l = vLookAt - vOrigin;
		if (!m_bStereoEye)
		{
			// The rendered eye is kept in world coordinates, not relative to the origin; the
			// stereo branch adds the origin back for the same reason.
			m_vRenderEyePos = vEye;
			KelmMatrixLookAtLH(&out, e, l, DVector3(vUp));
			return;
		}
		DVector3 d = e - l;
		// Equal eye and look-at points give a vector of zero length, which cannot be normalised;
		// the direction then stays near zero.
		if (d.length() > 1e-8)
			d.normalise();
		// The vector from look-at to eye crossed with up points to the camera's right. With the
		// eye at (0, 0, -5) looking at the origin and up (0, 1, 0), it is (1, 0, 0). When the
		// camera looks straight along the up vector the product vanishes, the guard below skips
		// normalising, and the eye gets practically no shift.
		DVector3 r = d.crossProduct(DVector3(vUp));
		if (r.length() > 1e-8)
			r.normalise();
		// A positive offset moves the eye to the right and a negative one to the left. Only the
		// eye moves; the look-at point stays, so both stereo views turn towards the same point.
		e = e + r * (double)m_fStereoEyeOffset;
		m_vRenderEyePos = e + vOrigin;
		KelmMatrixLookAtLH(&out, e, l, DVector3(vUp));
	}

	void CAutoCamera::UpdateViewMatrix()
	{
		// Uses the fixed world up rather than m_vUp, unlike SetViewParams, and leaves the render
		// origin as it is.
		ComputeViewMatrix(m_mView, m_vEye, m_vLookAt, Vector3(0.f, 1.f, 0.f));
	}

	void CAutoCamera::SetViewParams(const DVector3& vEyePt, const DVector3& vLookatPt, const Vector3* pUp)
	{
		// The given points become the defaults as well as the current view, so every call also
		// replaces the default view.
		m_vDefaultEye = m_vEye = vEyePt;
		m_vDefaultLookAt = m_vLookAt = vLookatPt;
		// Without an up vector the one from an earlier call stays in force.
		if (pUp)
			m_vUp = *pUp;
		// The origin has to follow the new eye before the matrix is built, because
		// ComputeViewMatrix subtracts it. In the other order the matrix would belong to the old
		// origin while the rest of the scene draws with the new one.
		IScene::GetInstance().RegenerateRenderOrigin(m_vEye);
		ComputeViewMatrix(m_mView, m_vEye, m_vLookAt, m_vUp);
		// Yaw and pitch are taken from the view just computed, so this has to come last.
		UpdateYawPitchFromView();
	}

	Vector3 CAutoCamera::GetRenderEyePosition()
	{
		// In stereo this is the shifted eye left by the latest ComputeViewMatrix call, so a
		// changed eye or offset shows up only after the matrix has been computed again.
		return Vector3(m_bStereoEye ? m_vRenderEyePos : m_vEye);
	}

	int CAutoCamera::On_FrameMove(float fElapsedTime)
	{
		(void)fElapsedTime;
		// The script runs only when a frame-move callback is set and the simulator exists;
		// otherwise the call does nothing. The elapsed time is not passed on, and the result is 0
		// in every case.
		ScriptCallback* pCallback = GetScriptCallback(Type_FrameMove);
		CAISimulator* pSim = CGlobals::GetAISim();
		if (pCallback != nullptr && pSim != nullptr)
		{
			const std::string& sScript = pCallback->GetScriptFunc();
			pSim->QELDoString(sScript.c_str(), (int)sScript.size());
		}
		return 0;
	}

	// Reflected fields ------------------------------------------------------------

	int CAutoCamera::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CAutoCamera C;
		// The base class installs its fields first, and the override flag is passed on to it and
		// to each field below.
		CBaseCamera::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		// Each entry takes the setter first and the getter second. A plain switch or number is
		// written straight to its member; where a rule must hold, the setter calls the method that
		// keeps it, and a new field for such a member should do the same.
		pClass->AddField("KeyboardMovVelocity", FieldType_Float, [](C* c, float v) { c->m_fKeyboardMovVelocity = v; return 0; }, [](C* c, float* v) { *v = c->m_fKeyboardMovVelocity; return 0; }, nullptr, nullptr, o);
		pClass->AddField("KeyboardRotVelocity", FieldType_Float, [](C* c, float v) { c->m_fKeyboardRotVelocity = v; return 0; }, [](C* c, float* v) { *v = c->m_fKeyboardRotVelocity; return 0; }, nullptr, nullptr, o);
		pClass->AddField("AlwaysRun", FieldType_Bool, [](C* c, bool v) { c->m_bAlwaysRun = v; return 0; }, [](C* c, bool* v) { *v = c->m_bAlwaysRun; return 0; }, nullptr, nullptr, o);
		// A void field carries no value: its first function is an action that runs when the field
		// is invoked, and it has no getter.
		pClass->AddField("Reset", FieldType_void, [](C* c) { c->Reset(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("FreeCameraMode", FieldType_void, [](C* c) { c->FreeCameraMode(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("FollowMode", FieldType_void, [](C* c) { c->FollowMode(); return 0; }, nullptr, nullptr, nullptr, o);
		// Going through SetCameraMode keeps the report up to date, but does not move the camera or
		// change the last mode that FollowMode tests.
		pClass->AddField("CameraMode", FieldType_Int, [](C* c, int v) { c->SetCameraMode(v); return 0; }, [](C* c, int* v) { *v = c->GetCameraMode(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("CamAlwaysBehindObject", FieldType_Bool, [](C* c, bool v) { c->m_bAlwaysBehindObject = v; return 0; }, [](C* c, bool* v) { *v = c->m_bAlwaysBehindObject; return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseRightButtonBipedFacing", FieldType_Bool, [](C* c, bool v) { c->m_bUseRightButtonBipedFacing = v; return 0; }, [](C* c, bool* v) { *v = c->m_bUseRightButtonBipedFacing; return 0; }, nullptr, nullptr, o);
		pClass->AddField("TurnBipedWhenWalkBackward", FieldType_Bool, [](C* c, bool v) { c->m_bTurnBipedWhenWalkBackward = v; return 0; }, [](C* c, bool* v) { *v = c->m_bTurnBipedWhenWalkBackward; return 0; }, nullptr, nullptr, o);
		// Writes pass through the guarded setter, so they are ignored while a distance is forced;
		// reading then gives the forced distance.
		pClass->AddField("CameraObjectDistance", FieldType_Double, [](C* c, double v) { c->SetCameraObjectDistance(v); return 0; }, [](C* c, double* v) { *v = c->m_dCameraObjectDistance; return 0; }, nullptr, nullptr, o);
		pClass->AddField("CameraLiftupAngle", FieldType_Double, [](C* c, double v) { c->SetCameraLiftupAngle(v); return 0; }, [](C* c, double* v) { *v = c->m_dLiftupAngle; return 0; }, nullptr, nullptr, o);
		pClass->AddField("CameraRotX", FieldType_Double, [](C* c, double v) { c->SetCameraRotX(v); return 0; }, [](C* c, double* v) { *v = c->m_dRotX; return 0; }, nullptr, nullptr, o);
		// Written directly because the forced pitch covers only the lift-up angle and the X
		// rotation.
		pClass->AddField("CameraRotY", FieldType_Double, [](C* c, double v) { c->m_dRotY = v; return 0; }, [](C* c, double* v) { *v = c->m_dRotY; return 0; }, nullptr, nullptr, o);
		pClass->AddField("CameraRotZ", FieldType_Double, [](C* c, double v) { c->m_dRotZ = v; return 0; }, [](C* c, double* v) { *v = c->m_dRotZ; return 0; }, nullptr, nullptr, o);
		pClass->AddField("LookAtShiftY", FieldType_Double, [](C* c, double v) { c->m_dLookAtShiftY = v; return 0; }, [](C* c, double* v) { *v = c->m_dLookAtShiftY; return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableKeyboard", FieldType_Bool, [](C* c, bool v) { c->EnableKeyboard(v); return 0; }, [](C* c, bool* v) { *v = c->m_bEnableKeyboard; return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableMouseLeftButton", FieldType_Bool, [](C* c, bool v) { c->EnableMouseLeftButton(v); return 0; }, [](C* c, bool* v) { *v = c->m_bEnableMouseLeftButton; return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableMouseRightButton", FieldType_Bool, [](C* c, bool v) { c->EnableMouseRightButton(v); return 0; }, [](C* c, bool* v) { *v = c->m_bEnableMouseRightButton; return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableMouseWheel", FieldType_Bool, [](C* c, bool v) { c->m_bEnableMouseWheel = v; return 0; }, [](C* c, bool* v) { *v = c->m_bEnableMouseWheel; return 0; }, nullptr, nullptr, o);
		pClass->AddField("PhysicsGroupMask", FieldType_DWORD, [](C* c, uint32_t v) { c->SetPhysicsGroupMask(v); return 0; }, [](C* c, uint32_t* v) { *v = c->GetPhysicsGroupMask(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("BlockInput", FieldType_Bool, [](C* c, bool v) { c->SetBlockInput(v); return 0; }, [](C* c, bool* v) { *v = c->m_bBlockInput; return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableMouseRightDrag", FieldType_Bool, [](C* c, bool v) { c->m_bEnableMouseRightDrag = v; return 0; }, [](C* c, bool* v) { *v = c->m_bEnableMouseRightDrag; return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableMouseLeftDrag", FieldType_Bool, [](C* c, bool v) { c->m_bEnableMouseLeftDrag = v; return 0; }, [](C* c, bool* v) { *v = c->m_bEnableMouseLeftDrag; return 0; }, nullptr, nullptr, o);
		pClass->AddField("LockMouseWhenDragging", FieldType_Bool, [](C* c, bool v) { c->m_bLockMouseWhenDragging = v; return 0; }, [](C* c, bool* v) { *v = c->m_bLockMouseWhenDragging; return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseCharacterLookup", FieldType_Bool, [](C* c, bool v) { c->m_bUseCharacterLookup = v; return 0; }, [](C* c, bool* v) { *v = c->m_bUseCharacterLookup; return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseCharacterLookupWhenMounted", FieldType_Bool, [](C* c, bool v) { c->m_bUseCharacterLookupWhenMounted = v; return 0; }, [](C* c, bool* v) { *v = c->m_bUseCharacterLookupWhenMounted; return 0; }, nullptr, nullptr, o);
		pClass->AddField("CharacterLookupBoneIndex", FieldType_Int, [](C* c, int v) { c->m_nCharacterLookupBoneIndex = v; return 0; }, [](C* c, int* v) { *v = c->m_nCharacterLookupBoneIndex; return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsAlwaysRotateCameraWhenFPS", FieldType_Bool, [](C* c, bool v) { c->m_bAlwaysRotateCameraWhenFPS = v; return 0; }, [](C* c, bool* v) { *v = c->m_bAlwaysRotateCameraWhenFPS; return 0; }, nullptr, nullptr, o);
		// A null setter makes the field read-only; the answer comes from the scene, not from a
		// member of this camera.
		pClass->AddField("IsCameraMoved", FieldType_Bool, nullptr, [](C* c, bool* v) { *v = c->IsCameraMoved(); return 0; }, nullptr, nullptr, o);
		// Changing this limit or the maximum below only stores it; the current distance is not
		// adjusted here.
		pClass->AddField("MinCameraObjectDistance", FieldType_Double, [](C* c, double v) { c->m_dMinCameraObjectDistance = v; return 0; }, [](C* c, double* v) { *v = c->m_dMinCameraObjectDistance; return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxCameraObjectDistance", FieldType_Double, [](C* c, double v) { c->m_dMaxCameraObjectDistance = v; return 0; }, [](C* c, double* v) { *v = c->m_dMaxCameraObjectDistance; return 0; }, nullptr, nullptr, o);
		pClass->AddField("CameraRollbackSpeed", FieldType_Float, [](C* c, float v) { c->m_fCameraRollbackSpeed = v; return 0; }, [](C* c, float* v) { *v = c->m_fCameraRollbackSpeed; return 0; }, nullptr, nullptr, o);
		pClass->AddField("CameraLookatOffset", FieldType_Vector3, [](C* c, Vector3 v) { c->m_vLookAtOffset = v; return 0; }, [](C* c, Vector3* v) { *v = c->m_vLookAtOffset; return 0; }, nullptr, nullptr, o);
		pClass->AddField("AdditionalCameraRotate", FieldType_Vector3, [](C* c, Vector3 v) { c->m_vAdditionalRotation = v; return 0; }, [](C* c, Vector3* v) { *v = c->m_vAdditionalRotation; return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxYShiftSpeed", FieldType_Float, [](C* c, float v) { c->m_fMaxYShiftSpeed = v; return 0; }, [](C* c, float* v) { *v = c->m_fMaxYShiftSpeed; return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxAllowedYShift", FieldType_Float, [](C* c, float v) { c->m_fMaxAllowedYShift = v; return 0; }, [](C* c, float* v) { *v = c->m_fMaxAllowedYShift; return 0; }, nullptr, nullptr, o);
		pClass->AddField("ControlBiped", FieldType_Bool, [](C* c, bool v) { c->m_bControlBiped = v; return 0; }, [](C* c, bool* v) { *v = c->m_bControlBiped; return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableBlockCollision", FieldType_Bool, [](C* c, bool v) { c->m_bEnableBlockCollision = v; return 0; }, [](C* c, bool* v) { *v = c->m_bEnableBlockCollision; return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableTerrainCollision", FieldType_Bool, [](C* c, bool v) { c->m_bEnableTerrainCollision = v; return 0; }, [](C* c, bool* v) { *v = c->m_bEnableTerrainCollision; return 0; }, nullptr, nullptr, o);
		pClass->AddField("IgnoreEyeBlockCollisionInSunlight", FieldType_Bool, [](C* c, bool v) { c->m_bIgnoreEyeBlockCollisionInSunlight = v; return 0; }, [](C* c, bool* v) { *v = c->m_bIgnoreEyeBlockCollisionInSunlight; return 0; }, nullptr, nullptr, o);
		pClass->AddField("UpdateBipedFlyDir", FieldType_void, [](C* c) { c->UpdateBipedFlyDir(nullptr); return 0; }, nullptr, nullptr, nullptr, o);
		// The origin is held in double precision and narrowed to Vector3 for the reader.
		pClass->AddField("RenderOrigin", FieldType_Vector3, nullptr, [](C* c, Vector3* v) { *v = Vector3(c->GetRenderOrigin()); return 0; }, nullptr, nullptr, o);
		// Returns the stored matrix as it is; reading the field does not multiply view and
		// projection again.
		pClass->AddField("ViewProjMatrix", FieldType_Matrix4, nullptr, [](C* c, Matrix4* v) { *v = c->m_mViewProj; return 0; }, nullptr, nullptr, o);
		pClass->AddField("ViewMatrix", FieldType_Matrix4, nullptr, [](C* c, Matrix4* v) { *v = c->m_mView; return 0; }, nullptr, nullptr, o);
		pClass->AddField("ProjMatrix", FieldType_Matrix4, nullptr, [](C* c, Matrix4* v) { *v = c->m_mProj; return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
