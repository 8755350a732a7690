#pragma once

#include "math/Vector3.h"

namespace KelmEngine
{
	class CShapeAABB;
	class CShapeOBB;
	class CShapeRay;
	class Matrix4;

	/** The base of the scene's colliders: a word of query flags. */
	class Collider
	{
	public:
		virtual ~Collider() = default;
		/** Clears the query flag bits 4 and 8. */
		virtual void ClearQueryFlags() { m_nFlags &= ~(4u | 8u); }
		unsigned int GetFlags() const { return m_nFlags; }

	protected:
		unsigned int m_nFlags = 0;
	};

	/** Tests a ray, or a segment of the maximum distance when one is set,
	* against axis-aligned and oriented boxes. The overlap tests are separating
	* axis tests; the intersections also give the distance along the ray. */
	class CRayCollider : public Collider
	{
	public:
		CRayCollider();
		~CRayCollider() override = default;

		/** Any finite distance below the largest float switches Collide to segment tests. */
		void SetMaxDist(float fDist) { m_fMaxDist = fDist; }
		float GetMaxDist() const { return m_fMaxDist; }

		/** Brings the ray into the frame of the world matrix (none: as given). */
		void InitQuery(const CShapeRay& ray, const Matrix4* pWorld);
		bool RayAABBOverlap(const Vector3& vCenter, const Vector3& vExtents) const;
		bool SegmentAABBOverlap(const Vector3& vCenter, const Vector3& vExtents) const;

		bool Collide(const CShapeRay& ray, const CShapeAABB& box, const Matrix4* pWorld = nullptr);
		bool Collide(const CShapeRay& ray, const CShapeOBB& box);
		/** A hit writes the distance along the ray (0 for an origin inside the box). */
		bool Intersect(const CShapeRay& ray, const CShapeAABB& box, float* pDist, const Matrix4* pWorld = nullptr);
		bool Intersect(const CShapeRay& ray, const CShapeOBB& box, float* pDist);

	private:
		bool IsSegmentMode() const;

		Vector3 m_vOrigin;
		Vector3 m_vDir;
		Vector3 m_vAbsExtent;
		Vector3 m_vHalfSegment;
		Vector3 m_vSegmentCenter;
		float m_fMaxDist;
	};

	/** A horizontal rectangle in the plane y = 0 against a ray; the hit may lie behind
	* the origin. False (hit untouched) for a ray nearly parallel to the plane. */
	bool RayRectIntersect(const Vector3& vOrigin, const Vector3& vDir, const Vector3& vCenter, float fHalfWidth, float fHalfDepth, Vector3* pHit);
}
