#include "math/MatrixFunctions.h"
#include "scene/IScene.h"
#include "scene/camera/AutoCamera.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		constexpr float kNoTerrainDepth = -0.0001f;
	}

	void CAutoCamera::AvoidObstacles(CBaseObject* pCharacter, const DVector3& vLookAt, const DVector3& vEye, double dElapsed, DVector3& vFinalEye,
		DVector3& vFinalLookAt, double& dGlideSpeed, bool& bShow)
	{
		const double dNear = m_fNearPlane;
		const double dRadius = pCharacter != nullptr ? pCharacter->GetPhysicsRadius() : 0.0;
		DVector3 d = vEye - vLookAt;
		const double dLen = d.length();
		const double dRayLength = std::max(dRadius + dNear, dLen);
		const DVector3 D = dLen > 1e-8 ? d * (1.0 / dLen) : d;
		const double dMin = dRadius + dNear;

		// The physics ray from the look-at point toward the wanted eye.
		Vector3 vHit, vNormal(0.f, 0.f, 0.f);
		const double t = IScene::GetInstance().PickClosest(Vector3(vLookAt), Vector3(D), &vHit, &vNormal, 0.f, m_dwPhysicsGroupMask,
			m_bEnableTerrainCollision);
		bShow = true;
		dGlideSpeed = m_fFollowSpeed;
		if (t < 0.0 || t - dNear >= dRayLength)
		{
			vFinalEye = vEye;
			vFinalLookAt = vLookAt;
		}
		else if (t - dNear <= dMin)
		{
			vFinalEye = vLookAt;
			vFinalLookAt = vLookAt - D;
			dGlideSpeed = 5.0 * m_fFollowSpeed;
		}
		else
		{
			const double c = -(D.x * vNormal.x + D.y * vNormal.y + D.z * vNormal.z);
			const bool bNoNormal = vNormal.x == 0.f && vNormal.y == 0.f && vNormal.z == 0.f;
			double o;
			if (bNoNormal || c < 0.0)
				o = dNear;
			else if (c <= 0.01)
				o = t - 0.5 * dNear;
			else
				o = std::min(dNear / c, t - 0.01);
			vFinalEye = vLookAt + D * (t - o);
			vFinalLookAt = vLookAt;
			dGlideSpeed = 5.0 * m_fFollowSpeed;
		}

		// Rollback: a pushed-in eye moves back out gradually.
		if (pCharacter == nullptr || m_bCloseView)
			return;
		const double r = (vFinalLookAt - vFinalEye).length();
		if (m_nRollbackHoldCount != 0 || m_fCameraRollbackSpeed >= 1000.f)
		{
			m_dLastUsedDistance = r;
			return;
		}
		const double dBase = m_dLastUsedDistance;
		if (r <= dBase)
		{
			m_dLastUsedDistance = r;
			return;
		}
		const double dSpeed = m_fCameraRollbackSpeed;
		const double dAllowed = dBase + dElapsed * ((r - dBase) * dSpeed + dSpeed + 0.1);
		if (r <= dAllowed)
		{
			m_dLastUsedDistance = r;
			return;
		}
		DVector3 vBack = vFinalEye - vFinalLookAt;
		vBack.normalise();
		vFinalEye = vFinalLookAt + vBack * dAllowed;
		m_dLastUsedDistance = dAllowed;
	}

	void CAutoCamera::LiftNearPlane(const Vector3& vUp, bool bSkipTerrain)
	{
		IScene& scene = IScene::GetInstance();
		Matrix4 V;
		KelmMatrixLookAtLH(&V, m_vEye, m_vLookAt, DVector3(vUp));
		const Matrix4 I = (V * m_mProj).inverse();
		// The engine's projection maps the near plane to depth -1 (OpenGL's clip range).
		const Vector3 corners[4] = {Vector3(-1.f, -1.f, -1.f), Vector3(1.f, -1.f, -1.f), Vector3(-1.f, 1.f, -1.f), Vector3(1.f, 1.f, -1.f)};
		Vector3 p[4];
		for (int i = 0; i < 4; ++i)
			KelmVec3TransformCoord(&p[i], &corners[i], &I);
		const Vector3 q = (p[0] + p[1]) * 0.5f;
		const Vector3 e(m_vEye);

		float h = kNoTerrainDepth;
		if (!bSkipTerrain)
		{
			for (const Vector3& v : {p[0], p[1], p[2], p[3], q, e})
				h = std::max(h, scene.GetTerrainElevation(v.x, v.z) - v.y);
			if (h > 2.f)
				h = kNoTerrainDepth;
		}

		const Vector3 vDown(0.f, -1.f, 0.f);
		const float fLength = 2.f * m_fNearPlane;
		// The nearest of three rays down from the near plane; a miss (negative) leaves only the terrain depth.
		float t = 0.f;
		bool bFirst = true;
		for (const Vector3& from : {(p[0] + p[3]) * 0.5f, (p[0] + p[2]) * 0.5f, (p[1] + p[3]) * 0.5f})
		{
			const float hit = scene.PickClosest(from, vDown, nullptr, nullptr, fLength, m_dwPhysicsGroupMask, !bSkipTerrain);
			t = bFirst ? hit : std::min(t, hit);
			bFirst = false;
		}
		const float fLift = t > 0.f ? std::max(0.5f * (p[2] - p[0]).length() - t + 0.1f, h) : h;
		if (fLift > kNoTerrainDepth)
		{
			m_vEye.y += fLift;
			m_vLookAt.y += fLift;
		}
	}
}
