#pragma once

#include "math/Vector3.h"

namespace KelmEngine
{
	class CShapeAABB;
	class CShapeOBB;
	class CShapeSphere;

	/** Axis-aligned box as its maximum and minimum corners. Valid when max >= min on every axis;
	 * the empty state (max -1e33, min 1e33) takes the first point extended. */
	class CShapeBox
	{
	public:
		Vector3 m_Max;
		Vector3 m_Min;

		/** Starts empty. */
		CShapeBox() { SetEmpty(); }
		CShapeBox(const Vector3& vMin, const Vector3& vMax) : m_Max(vMax), m_Min(vMin) {}
		explicit CShapeBox(const CShapeAABB& aabb);
		/** The bound of the points; zero points give an empty box. */
		CShapeBox(const Vector3* points, int count);
		/** The bound of the boxes; zero boxes give an empty box. */
		CShapeBox(const CShapeBox* boxes, int count);

		const Vector3& GetMax() const { return m_Max; }
		const Vector3& GetMin() const { return m_Min; }
		Vector3 GetCenter() const { return (m_Max + m_Min) * 0.5f; }
		Vector3 GetExtents() const { return (m_Max - m_Min) * 0.5f; }
		void SetCenterExtents(const Vector3& center, const Vector3& extents);
		void SetEmpty();
		bool IsValid() const;
		void Translate(const Vector3& v);

		void Extend(const Vector3& p);
		void Extend(const Vector3* points, int count);
		void Extend(const CShapeBox* boxes, int count);
		void Extend(const CShapeOBB& obb);

		bool Intersect(const CShapeSphere& sphere) const;
		/** Ray test over the six faces (x, y, z order); distance in units of dir's length. */
		bool Intersect(float* pDist, const Vector3* pOrig, const Vector3* pDir) const;
		/** Squared distance from p to the box (0 inside); closest receives the nearest point relative
		 * to the box centre. */
		float DistanceToPoint(const Vector3& p, Vector3* closest = nullptr) const;
	};
}
