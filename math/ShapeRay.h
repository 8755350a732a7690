#pragma once

#include <utility>
#include "math/Vector3.h"

namespace KelmEngine
{
	class CShapeAABB;
	class CShapeBox;
	class Matrix4;
	class Plane;

	/** The picking ray: origin and direction; distances are in units of the direction's length. */
	class CShapeRay
	{
	public:
		Vector3 mOrig;
		Vector3 mDir;

		CShapeRay() {}
		CShapeRay(const Vector3& orig, const Vector3& dir) : mOrig(orig), mDir(dir) {}

		float SquareDistance(const Vector3& point, float* t = nullptr) const;
		float Distance(const Vector3& point, float* t = nullptr) const;

		/** Against a box with an optional rotation-and-translation world transform of the box. */
		std::pair<bool, float> intersects(const CShapeAABB& box, const Matrix4* pMat = nullptr) const;
		/** 1 hit; -1 parallel; -2 the ray sees the back of the plane; -3 the plane is behind. */
		int IntersectPlane(const Plane* pPlane, Vector3* pHit, float* pDist = nullptr) const;
		/** Slab test; for an origin inside, the reported distance is negative. */
		bool IntersectBox(const CShapeBox* pBox, Vector3* pHit = nullptr, float* pDist = nullptr) const;
	};
}
