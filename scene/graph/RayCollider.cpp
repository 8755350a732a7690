/*
 * Tests a ray, or a segment once a maximum distance is set, against boxes by separating axes, and
 * computes hits on boxes and on a rectangle in the plane y = 0. Collide first calls InitQuery,
 * which brings the ray into the box frame and fills the members that the two overlap tests read.
 * Oriented boxes are reduced to the axis-aligned case: the ray is shifted by the box centre and
 * the box rotation is passed on as the world matrix. Intersect leaves those members alone and
 * relies on the ray class.
 */
#include "scene/graph/RayCollider.h"

#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/ShapeAABB.h"
#include "math/ShapeOBB.h"
#include "math/ShapeRay.h"

#include <cmath>
#include <limits>

namespace KelmEngine
{
	namespace
	{
		Vector3 RayColliderAbs(const Vector3& v)
		{
			return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
		}

		/** The separating-axis tests on the cross products of the box axes with the line
		* direction L, for the offset D from the box centre: true when one separates them. */
		bool RayColliderEdgeAxesSeparate(const Vector3& L, const Vector3& D, const Vector3& e, const Vector3& A)
		{
			return std::fabs(L.y * D.z - L.z * D.y) > e.y * A.z + e.z * A.y || std::fabs(L.z * D.x - L.x * D.z) > e.x * A.z + e.z * A.x ||
				std::fabs(L.x * D.y - L.y * D.x) > e.x * A.y + e.y * A.x;
		}

		/** The ray with its origin moved into the frame of a box centred at the origin. */
		CShapeRay RayColliderRelativeRay(const CShapeRay& ray, const CShapeOBB& box)
		{
			return CShapeRay(ray.mOrig - box.GetCenter(), ray.mDir);
		}
	}

	CRayCollider::CRayCollider() : m_fMaxDist(std::numeric_limits<float>::max()) {}

	bool CRayCollider::IsSegmentMode() const
	{
		return m_fMaxDist != std::numeric_limits<float>::max();
	}

	void CRayCollider::InitQuery(const CShapeRay& ray, const Matrix4* pWorld)
	{
		ClearQueryFlags();
		if (pWorld != nullptr)
		{
			// Each component is a dot product with one matrix row, which undoes the matrix only
			// while its 3x3 part is a pure rotation without scale.
			const Matrix3 rot(*pWorld);
			const Vector3& d = ray.mDir;
			m_vDir = Vector3(rot[0][0] * d.x + rot[0][1] * d.y + rot[0][2] * d.z,
				rot[1][0] * d.x + rot[1][1] * d.y + rot[1][2] * d.z,
				rot[2][0] * d.x + rot[2][1] * d.y + rot[2][2] * d.z);
			m_vOrigin = ray.mOrig * pWorld->InvertPRMatrix();
		}
		else
		{
			m_vDir = ray.mDir;
			m_vOrigin = ray.mOrig;
		}
		if (!IsSegmentMode())
		{
			m_vAbsExtent = RayColliderAbs(m_vDir);
			return;
		}
		// With a maximum of 10, origin 0 and direction (1,0,0), half segment and centre are both
		// (5,0,0). A box centred at x = 12 with extent 1 is then rejected, since 7 > 1 + 5.
		m_vHalfSegment = m_vDir * (m_fMaxDist * 0.5f);
		m_vSegmentCenter = m_vOrigin + m_vHalfSegment;
		m_vAbsExtent = RayColliderAbs(m_vHalfSegment);
	}

	bool CRayCollider::RayAABBOverlap(const Vector3& c, const Vector3& e) const
	{
		const Vector3 D = m_vOrigin - c;
		for (int k = 0; k < 3; ++k)
		{
			// An origin outside a slab whose ray runs parallel to it or away from it can never
			// enter the box.
			if (std::fabs(D[k]) > e[k] && D[k] * m_vDir[k] >= 0.f)
				return false;
		}
		return !RayColliderEdgeAxesSeparate(m_vDir, D, e, m_vAbsExtent);
	}

	bool CRayCollider::SegmentAABBOverlap(const Vector3& c, const Vector3& e) const
	{
		const Vector3 D = m_vSegmentCenter - c;
		const Vector3& A = m_vAbsExtent;
		for (int k = 0; k < 3; ++k)
		{
			if (std::fabs(D[k]) > e[k] + A[k])
				return false;
		}
		return !RayColliderEdgeAxesSeparate(m_vHalfSegment, D, e, A);
	}

	bool CRayCollider::Collide(const CShapeRay& ray, const CShapeAABB& box, const Matrix4* pWorld)
	{
		InitQuery(ray, pWorld);
		return IsSegmentMode() ? SegmentAABBOverlap(box.GetCenter(), box.GetExtents()) : RayAABBOverlap(box.GetCenter(), box.GetExtents());
	}

	bool CRayCollider::Collide(const CShapeRay& ray, const CShapeOBB& box)
	{
		const CShapeAABB local(Vector3(0.f, 0.f, 0.f), box.GetExtents());
		return Collide(RayColliderRelativeRay(ray, box), local, &box.GetRot());
	}

	bool CRayCollider::Intersect(const CShapeRay& ray, const CShapeAABB& box, float* pDist, const Matrix4* pWorld)
	{
		const std::pair<bool, float> hit = ray.intersects(box, pWorld);
		if (hit.first && pDist != nullptr)
			*pDist = hit.second;
		return hit.first;
	}

	bool CRayCollider::Intersect(const CShapeRay& ray, const CShapeOBB& box, float* pDist)
	{
		const CShapeAABB local(Vector3(0.f, 0.f, 0.f), box.GetExtents());
		return Intersect(RayColliderRelativeRay(ray, box), local, pDist, &box.GetRot());
	}

	bool RayRectIntersect(const Vector3& vOrigin, const Vector3& vDir, const Vector3& vCenter, float fHalfWidth, float fHalfDepth, Vector3* pHit)
	{
		if (std::fabs(vDir.y) < 1e-4f)
			return false;
		const float t = -vOrigin.y / vDir.y;
		const Vector3 hit(vOrigin.x + vDir.x * t, 0.f, vOrigin.z + vDir.z * t);
		// The hit is stored before the bounds test, so a miss outside the rectangle writes it too;
		// vCenter.y plays no part.
		if (pHit != nullptr)
			*pHit = hit;
		return std::fabs(hit.x - vCenter.x) <= fHalfWidth && std::fabs(hit.z - vCenter.z) <= fHalfDepth;
	}
}
