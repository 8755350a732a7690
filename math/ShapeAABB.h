#pragma once

#include "math/Vector3.h"

namespace KelmEngine
{
	class CShapeBox;
	class CShapeOBB;
	class Matrix4;

	/** Axis-aligned bounding box as a centre and half extents. It is valid while no extent has its
	 * sign bit set; the empty state (most negative extents) grows to the first point extended. */
	class CShapeAABB
	{
	public:
		/** Starts empty. */
		CShapeAABB() { SetEmpty(); }
		CShapeAABB(const Vector3& center, const Vector3& extents) : mCenter(center), mExtents(extents) {}
		explicit CShapeAABB(const CShapeBox& box);
		/** Fits the points; zero points give an empty box. */
		CShapeAABB(const Vector3* points, int count);
		/** Fits the boxes; zero boxes give an empty box. */
		CShapeAABB(const CShapeAABB* boxes, int count);

		void SetCenterExtents(const Vector3& c, const Vector3& e) { mCenter = c; mExtents = e; }
		void SetMinMax(const Vector3& min, const Vector3& max)
		{
			mCenter = (max + min) * 0.5f;
			mExtents = (max - min) * 0.5f;
		}
		const Vector3& GetCenter() const { return mCenter; }
		const Vector3& GetExtents() const { return mExtents; }
		void SetCenter(const Vector3& c) { mCenter = c; }
		void SetExtents(const Vector3& e) { mExtents = e; }
		Vector3 GetMin() const { return mCenter - mExtents; }
		Vector3 GetMax() const { return mCenter + mExtents; }
		float GetMin(int axis) const { return mCenter[axis] - mExtents[axis]; }
		float GetMax(int axis) const { return mCenter[axis] + mExtents[axis]; }

		void ExtendByPointList(const Vector3* points, int count);
		void ExtendByAABBList(const CShapeAABB* boxes, int count);
		void Extend(const Vector3& p);
		void Extend(const CShapeOBB& obb);

		/** The largest half extent. */
		float GetSize() const;
		/** Radius of the sphere through the corners. */
		float GetRadius() const { return mExtents.length(); }
		void SetWidth(float w) { mExtents.x = w * 0.5f; }
		void SetHeight(float h) { mExtents.y = h * 0.5f; }
		void SetDepth(float d) { mExtents.z = d * 0.5f; }

		/** Touching boxes intersect; two invalid boxes never separate here. */
		bool Intersect(const CShapeAABB& a) const;
		bool Intersect(const CShapeAABB& a, int axis) const;
		/** The same test with float comparisons: boxes with negative extents never intersect. */
		bool GomezIntersect(const CShapeAABB& a) const;
		/** The bound of this box transformed by M (with translation), written to out. */
		void Rotate(const Matrix4& M, CShapeAABB& out) const;

		void SetEmpty();
		void SetInvalid() { mExtents = Vector3(-1.0f, -1.0f, -1.0f); }
		bool IsValid() const;

		/** Ray tests over the six face planes (x, z, y faces). Distances are in units of dir's length.
		 * Intersect returns the first face in index order that the ray crosses at t >= 0; IntersectOutside
		 * only faces whose plane the origin lies outside. */
		bool Intersect(float* pDist, const Vector3* pOrig, const Vector3* pDir, int* pFaceIndex = nullptr) const;
		bool IntersectOutside(float* pDist, const Vector3* pOrig, const Vector3* pDir, int* pFaceIndex = nullptr) const;

	private:
		bool RayTest(float* pDist, const Vector3& orig, const Vector3& dir, int* pFaceIndex, bool outsideOnly) const;

		Vector3 mCenter;
		Vector3 mExtents;
	};
}
