/*
 * Extends the base frustum's update with a near-plane centre, an axis length and a horizontal view
 * circle in world coordinates, then tests boxes against the result. The update has to run before
 * the box tests, which read the planes, near centre and axis length it leaves behind. Both tests
 * reduce a box to one corner per plane check, picked by a bit mask for that plane.
 */
#include "scene/camera/CameraFrustum.h"

#include "math/ShapeAABB.h"
#include "scene/IScene.h"

namespace KelmEngine
{
	void CCameraFrustum::UpdateFrustum(const Matrix4* matrix, bool bInverted, float fNear, float fFar)
	{
		CShapeFrustum::UpdateFrustum(matrix, bInverted, fNear, fFar);
		m_vNearCenter = (vecFrustum[0] + vecFrustum[3]) * 0.5f;
		Vector3 vFarCenter = (vecFrustum[4] + vecFrustum[7]) * 0.5f;
		Vector3 vAxis = vFarCenter - m_vNearCenter;
		m_fAxisLength = vAxis.length();
		m_fViewRadius = m_fAxisLength * 0.677f;
		// The circle's centre lies 10 units less than its radius along the axis, so with a level
		// axis the circle reaches 10 units behind the near centre: length 100 gives radius 67.7
		// and a centre 57.7 ahead.
		float fAlong = m_fViewRadius - 10.f;
		DVector3 vOrigin = IScene::GetInstance().GetRenderOrigin();
		if (m_fAxisLength > 0.f)
		{
			m_fViewCenterX = (float)(m_vNearCenter.x + vAxis.x / m_fAxisLength * fAlong + vOrigin.x);
			m_fViewCenterZ = (float)(m_vNearCenter.z + vAxis.z / m_fAxisLength * fAlong + vOrigin.z);
		}
		else
		{
			m_fViewCenterX = (float)(m_vNearCenter.x + vOrigin.x);
			m_fViewCenterZ = (float)(m_vNearCenter.z + vOrigin.z);
		}
	}

	bool CCameraFrustum::IsBehind(int i, const CShapeAABB* box) const
	{
		// A set bit picks the smaller coordinate on its axis, so mask 5 gives min x, max y, min z.
		// IsInFront reads the same mask the other way round and gets the opposite corner.
		const int mask = nVertexLUT[i];
		const Vector3& c = box->GetCenter();
		const Vector3& e = box->GetExtents();
		Vector3 p((mask & 1) ? c.x - e.x : c.x + e.x, (mask & 2) ? c.y - e.y : c.y + e.y, (mask & 4) ? c.z - e.z : c.z + e.z);
		return planeFrustum[i].getDistance(p) < 0.f;
	}

	bool CCameraFrustum::IsInFront(int i, const CShapeAABB* box) const
	{
		const int mask = nVertexLUT[i];
		const Vector3& c = box->GetCenter();
		const Vector3& e = box->GetExtents();
		Vector3 n((mask & 1) ? c.x + e.x : c.x - e.x, (mask & 2) ? c.y + e.y : c.y - e.y, (mask & 4) ? c.z + e.z : c.z - e.z);
		return planeFrustum[i].getDistance(n) >= 0.f;
	}

	bool CCameraFrustum::TestBox_sphere_far_plane(const CShapeAABB* box) const
	{
		for (int i = 0; i < 5; ++i)
		{
			if (IsBehind(i, box))
				return false;
		}
		float fDist2 = 0.f;
		Vector3 vMin = box->GetMin();
		Vector3 vMax = box->GetMax();
		// An axis on which the near centre lies between the box's faces adds nothing, so a box
		// that contains the centre has distance 0.
		for (int axis = 0; axis < 3; ++axis)
		{
			float p = m_vNearCenter[axis];
			float d = 0.f;
			if (p < vMin[axis])
				d = vMin[axis] - p;
			else if (p > vMax[axis])
				d = p - vMax[axis];
			fDist2 += d * d;
		}
		return fDist2 <= m_fAxisLength * m_fAxisLength;
	}

	int CCameraFrustum::TestBoxInsideFarPlane(const CShapeAABB* box) const
	{
		if (IsBehind(5, box) || !IsInFront(5, box))
			return 0;
		bool bInside = true;
		for (int i = 0; i < 5; ++i)
		{
			if (IsBehind(i, box))
				return 0;
			if (!IsInFront(i, box))
				bInside = false;
		}
		return bInside ? 1 : 2;
	}
}
