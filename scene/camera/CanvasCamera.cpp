/*
 * Keeps an orbit of yaw, pitch and distance around a look-at point and turns it into an eye and a
 * view matrix. The setters for zoom, rotation, panning and angles change just the orbit values,
 * which reach the eye and the view at the next FrameMove. SetViewParams goes the other way: it
 * takes an eye and a look-at point, builds the view at once and derives the orbit from them.
 */
#include "scene/camera/CanvasCamera.h"

#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/ShapeSphere.h"
#include "scene/IScene.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		/** The largest lift-up angle Rotate allows, 0.4 pi (72 degrees). */
		constexpr float kCanvasMaxLiftup = 1.2566371f;
		/** sin(pi/4): the sphere is framed from 45 degrees up. */
		constexpr double kCanvasSphereLift = 0.70710677;
	}

	CCanvasCamera::CCanvasCamera()
	{
		// The default distance frames a unit sphere with the base camera's projection.
		m_fCameraObjectDistance = SphereFramingDistance(1.f);
		m_fCameraYawAngle = 0.f;
		m_fCameraPitchAngle = Math::PI / 4.f;
		m_vDefaultLookAt = m_vLookAt = DVector3(0.0, 1.0, 0.0);
		SetProjParams(Math::PI / 6.f, 1.f, 0.3f, 200.f);
	}

	double CCanvasCamera::SphereFramingDistance(float fRadius) const
	{
		// With radius 1, a field of view of pi/6 and a near plane of 0.3 this gives 1 / 0.2588 /
		// 0.7071 + 0.3, about 5.76.
		return fRadius / std::sin(m_fFOV / 2.f) / kCanvasSphereLift + m_fNearPlane;
	}

	void CCanvasCamera::Rotate(float x, float y, float z)
	{
		m_fCameraYawAngle = Math::ToStandardAngle(m_fCameraYawAngle + y);
		// The limit stays short of 90 degrees, where the viewing direction would be parallel to
		// the fixed up vector and the look-at matrix would have no defined side axis.
		m_fCameraPitchAngle = std::max(-kCanvasMaxLiftup, std::min(kCanvasMaxLiftup, m_fCameraPitchAngle + x));
	}

	void CCanvasCamera::FrameMove(float fElapsedTime)
	{
		Matrix4 mRot;
		Math::CameraRotMatrixYawPitch(mRot, m_fCameraYawAngle, m_fCameraPitchAngle);
		const Vector3 vAhead = Vector3(0.f, 0.f, 1.f) * mRot;
		m_vEye = m_vLookAt - DVector3(vAhead) * (double)(float)m_fCameraObjectDistance;

		IScene& scene = IScene::GetInstance();
		// The origin is regenerated for the new eye before it is read back, so the view below is
		// relative to the origin now in force.
		scene.RegenerateRenderOrigin(DVector3(Vector3(m_vEye)));
		const DVector3 vOrigin = scene.GetRenderOrigin();
		// The subtraction is done in double and only the small difference is narrowed to float,
		// which keeps precision far from the world's zero point.
		const Vector3 vEye(m_vEye - vOrigin), vLookAt(m_vLookAt - vOrigin), vUp(0.f, 1.f, 0.f);
		KelmMatrixLookAtLH(&m_mView, &vEye, &vLookAt, &vUp);
		m_mCameraWorld = m_mView.inverse();
	}

	void CCanvasCamera::SetViewParams(const DVector3& vEyePt, const DVector3& vLookatPt, const Vector3* pUp)
	{
		SetViewParams(vEyePt, vLookatPt);
	}

	void CCanvasCamera::SetViewParams(const DVector3& vEyePt, const DVector3& vLookatPt)
	{
		m_vDefaultEye = m_vEye = vEyePt;
		m_vDefaultLookAt = m_vLookAt = vLookatPt;
		m_vUp = Vector3(0.f, 1.f, 0.f);

		IScene& scene = IScene::GetInstance();
		const DVector3 vOrigin = scene.GetRenderOrigin();
		const Vector3 vEye(m_vEye - vOrigin), vLookAt(m_vLookAt - vOrigin);
		KelmMatrixLookAtLH(&m_mView, &vEye, &vLookAt, &m_vUp);
		UpdateYawPitchFromView();
		// The distance completes the orbit, so that a later FrameMove can place the eye from
		// look-at, angles and distance.
		m_fCameraObjectDistance = (m_vLookAt - m_vEye).length();
		scene.RegenerateRenderOrigin(m_vEye);
	}

	void CCanvasCamera::Zoom(float fAmount)
	{
		// The amount is a factor: 0.5 halves the distance. With a near plane of 0.3, distance 10
		// and factor 0.01 give 0.1, which is raised to 0.3.
		m_fCameraObjectDistance *= fAmount;
		if (m_fCameraObjectDistance < m_fNearPlane)
			m_fCameraObjectDistance = m_fNearPlane;
	}

	void CCanvasCamera::ZoomSphere(const CShapeSphere& sphere)
	{
		m_fCameraObjectDistance = SphereFramingDistance(sphere.GetRadius());
		m_fCameraYawAngle = 0.f;
		m_fCameraPitchAngle = Math::PI / 4.f;
		m_vDefaultLookAt = m_vLookAt = DVector3(sphere.GetCenter());
	}

	void CCanvasCamera::Pan(float dx, float dy)
	{
		// Unlike SetLookAtPos, this leaves the default look-at point as it was.
		m_vLookAt.y += dy;
	}

	void CCanvasCamera::SetLookAtPos(float x, float y, float z)
	{
		m_vDefaultLookAt = m_vLookAt = DVector3(x, y, z);
	}

	void CCanvasCamera::SetEyePosByAngle(float fRotY, float fLiftupAngle, float fCameraObjectDist)
	{
		// A pitch beyond Rotate's limit stays in force until the next Rotate, which clamps it.
		m_fCameraYawAngle = fRotY;
		m_fCameraPitchAngle = fLiftupAngle;
		m_fCameraObjectDistance = fCameraObjectDist;
	}

	void CCanvasCamera::GetEyePosByAngle(float* fRotY, float* fLiftupAngle, float* fCameraObjectDist)
	{
		*fRotY = m_fCameraYawAngle;
		*fLiftupAngle = m_fCameraPitchAngle;
		*fCameraObjectDist = (float)m_fCameraObjectDistance;
	}
}
