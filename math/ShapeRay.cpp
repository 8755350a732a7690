/*
 * Answers ray queries against points, planes and boxes, with positions written as mOrig + mDir *
 * t. The direction need not have unit length, since t counts multiples of it. One box test carries
 * the ray into the box's own space and checks its faces, the other clips the ray against three
 * slabs. IntersectPlane and IntersectBox write their optional outputs only on a hit.
 */
#include "math/ShapeRay.h"

#include <cmath>
#include "math/Matrix4.h"
#include "math/Plane.h"
#include "math/ShapeAABB.h"
#include "math/ShapeBox.h"

namespace KelmEngine
{
	float CShapeRay::SquareDistance(const Vector3& point, float* t) const
	{
		Vector3 v = point - mOrig;
		float s = v.dotProduct(mDir);
		float tt = 0.f;
		if (s > 0.f)
		{
			// Dividing by the squared length gives t for a direction of any length: with mDir
			// (2,0,0) and the point 4 along and 3 aside, s is 8, t is 2 and the squared distance
			// 9. A point behind the origin, or a zero direction, skips this and measures from the
			// origin.
			tt = s / mDir.squaredLength();
			v -= mDir * tt;
		}
		if (t)
			*t = tt;
		return v.squaredLength();
	}

	float CShapeRay::Distance(const Vector3& point, float* t) const { return std::sqrt(SquareDistance(point, t)); }

	std::pair<bool, float> CShapeRay::intersects(const CShapeAABB& box, const Matrix4* pMat) const
	{
		Vector3 orig = mOrig;
		Vector3 dir = mDir;
		if (pMat)
		{
			const Matrix4& M = *pMat;
			// Dotting with the rows multiplies by the transpose, which undoes a pure rotation.
			// Lengths are kept, so t means the same in box space and in world space; a scale in
			// pMat would break this.
			dir = Vector3(
				M.m[0][0] * mDir.x + M.m[0][1] * mDir.y + M.m[0][2] * mDir.z,
				M.m[1][0] * mDir.x + M.m[1][1] * mDir.y + M.m[1][2] * mDir.z,
				M.m[2][0] * mDir.x + M.m[2][1] * mDir.y + M.m[2][2] * mDir.z);
			orig = mOrig * M.InvertPRMatrix();
		}
		const Vector3 mn = box.GetMin();
		const Vector3 mx = box.GetMax();
		if (orig.x > mn.x && orig.x < mx.x && orig.y > mn.y && orig.y < mx.y && orig.z > mn.z && orig.z < mx.z)
			return {true, 0.f};

		bool hit = false;
		float lowt = 0.f;
		for (int axis = 0; axis < 3; ++axis)
		{
			const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
			for (int side = 0; side < 2; ++side)
			{
				float face;
				if (side == 0)
				{
					if (!(orig[axis] < mn[axis] && dir[axis] > 0.f))
						continue;
					face = mn[axis];
				}
				else
				{
					if (!(orig[axis] > mx[axis] && dir[axis] < 0.f))
						continue;
					face = mx[axis];
				}
				float t = (face - orig[axis]) / dir[axis];
				if (t > 0.f)
				{
					Vector3 p = orig + dir * t;
					// Bounds are inclusive, so a ray through an edge can match two faces; the
					// smallest t wins.
					if (p[a1] >= mn[a1] && p[a1] <= mx[a1] && p[a2] >= mn[a2] && p[a2] <= mx[a2] && (!hit || t < lowt))
					{
						hit = true;
						lowt = t;
					}
				}
			}
		}
		// The distance is 0 both for a miss and for an origin inside, so callers must read the
		// flag first.
		return {hit, hit ? lowt : 0.f};
	}

	int CShapeRay::IntersectPlane(const Plane* pPlane, Vector3* pHit, float* pDist) const
	{
		float k = pPlane->normal.dotProduct(mDir);
		if (k == 0.f)
			return -1;
		// Facing is tested before position, so a plane seen from its back gives -2 even when it is
		// also behind the ray.
		if (k > 0.f)
			return -2;
		float t = -(pPlane->normal.dotProduct(mOrig) + pPlane->d) / k;
		if (t < 0.f)
			return -3;
		if (pHit)
			*pHit = mOrig + mDir * t;
		if (pDist)
			*pDist = t;
		return 1;
	}

	bool CShapeRay::IntersectBox(const CShapeBox* pBox, Vector3* pHit, float* pDist) const
	{
		float tmin = -1e9f, tmax = 1e9f;
		for (int i = 0; i < 3; ++i)
		{
			const float mn = pBox->m_Min[i], mx = pBox->m_Max[i];
			// A ray parallel to this slab never crosses its sides, so only the origin decides, and
			// the division by zero is avoided.
			if (mDir[i] == 0.f)
			{
				if (mOrig[i] < mn || mOrig[i] > mx)
					return false;
			}
			else
			{
				float t1 = (mn - mOrig[i]) / mDir[i];
				float t2 = (mx - mOrig[i]) / mDir[i];
				// A negative direction meets the maximum side first: from 5 with direction -1, the
				// slab 1 to 3 gives 4 and 2, swapped to enter at 2 and leave at 4.
				if (t1 > t2)
				{
					float tmp = t1;
					t1 = t2;
					t2 = tmp;
				}
				if (t1 > tmin)
					tmin = t1;
				if (t2 < tmax)
					tmax = t2;
				if (tmin > tmax || tmax < 0.f)
					return false;
			}
		}
		if (pHit)
			*pHit = mOrig + mDir * tmin;
		if (pDist)
			*pDist = tmin;
		return true;
	}
}
