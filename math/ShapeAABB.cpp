/*
 * Builds, grows and tests axis-aligned boxes kept as a centre and half extents. Growth converts to
 * minimum and maximum corners, widens them and converts back through SetMinMax; the list and
 * oriented-box versions feed corners to the single-point Extend. Both public ray tests share
 * RayTest and differ only in whether faces the origin is already inside are skipped.
 */
#include "math/ShapeAABB.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include "math/Math.h"
#include "math/Matrix4.h"
#include "math/ShapeBox.h"
#include "math/ShapeOBB.h"

namespace KelmEngine
{
	namespace
	{
		// Copies the bytes because reading a float through an integer pointer is undefined
		// behaviour.
		inline uint32_t FloatBits(float f)
		{
			uint32_t u;
			std::memcpy(&u, &f, sizeof(u));
			return u;
		}

		// True for +-0 and denormals: the float's exponent field is zero.
		inline bool ExponentIsZero(float f) { return (FloatBits(f) & 0x7F800000u) == 0; }

		constexpr float kMostNegative = -3.40282347e38f;
	}

	// An empty CShapeBox stays invalid here, since its maximum lies below its minimum and the
	// extents come out negative.
	CShapeAABB::CShapeAABB(const CShapeBox& box)
		: mCenter((box.m_Max + box.m_Min) * 0.5f), mExtents((box.m_Max - box.m_Min) * 0.5f)
	{
	}

	CShapeAABB::CShapeAABB(const Vector3* points, int count)
	{
		if (!points || count < 1)
		{
			SetEmpty();
			return;
		}
		// Seeding with the first point gives a valid zero-size box for the remaining points to
		// grow.
		mCenter = points[0];
		mExtents = Vector3::ZERO;
		if (count >= 2)
			ExtendByPointList(points + 1, count - 1);
	}

	CShapeAABB::CShapeAABB(const CShapeAABB* boxes, int count)
	{
		if (!boxes || count < 1)
		{
			SetEmpty();
			return;
		}
		// The first box, recomputed through its corners.
		SetMinMax(boxes[0].GetMin(), boxes[0].GetMax());
		if (count >= 2)
			ExtendByAABBList(boxes + 1, count - 1);
	}

	void CShapeAABB::SetEmpty()
	{
		// With these extents the minimum is hugely positive and the maximum hugely negative, so
		// the first Extend replaces both corners with its point.
		mCenter = Vector3::ZERO;
		mExtents = Vector3(kMostNegative, kMostNegative, kMostNegative);
	}

	bool CShapeAABB::IsValid() const
	{
		// Tests the sign bit rather than comparing with zero, so an extent of -0 is invalid while
		// +0 is valid.
		return !std::signbit(mExtents.x) && !std::signbit(mExtents.y) && !std::signbit(mExtents.z);
	}

	void CShapeAABB::ExtendByPointList(const Vector3* points, int count)
	{
		for (int i = 0; i < count; ++i)
			Extend(points[i]);
	}

	void CShapeAABB::ExtendByAABBList(const CShapeAABB* boxes, int count)
	{
		for (int i = 0; i < count; ++i)
		{
			Extend(boxes[i].GetMax());
			Extend(boxes[i].GetMin());
		}
	}

	void CShapeAABB::Extend(const Vector3& p)
	{
		// One side cannot move without shifting the centre, hence the trip through corners. With
		// centre 0 and extent 1, a point at 3 gives the range -1 to 3, so centre 1 and extent 2.
		Vector3 mx = mCenter + mExtents;
		Vector3 mn = mCenter - mExtents;
		for (int i = 0; i < 3; ++i)
		{
			if (p[i] > mx[i])
				mx[i] = p[i];
			if (p[i] < mn[i])
				mn[i] = p[i];
		}
		SetMinMax(mn, mx);
	}

	void CShapeAABB::Extend(const CShapeOBB& obb)
	{
		Vector3 pts[8];
		obb.ComputePoints(pts);
		for (const Vector3& p : pts)
			Extend(p);
	}

	float CShapeAABB::GetSize() const { return Math::MaxVec3(mExtents); }

	bool CShapeAABB::Intersect(const CShapeAABB& a, int axis) const
	{
		// Non-negative floats sort the same way as their bit patterns. A negative reach has the
		// top bit set and so exceeds any distance, which is why such an axis never separates.
		uint32_t dist = FloatBits(std::fabs(mCenter[axis] - a.mCenter[axis])) & 0x7FFFFFFFu;
		uint32_t reach = FloatBits(mExtents[axis] + a.mExtents[axis]);
		return !(dist > reach);
	}

	bool CShapeAABB::Intersect(const CShapeAABB& a) const
	{
		return Intersect(a, 0) && Intersect(a, 1) && Intersect(a, 2);
	}

	bool CShapeAABB::GomezIntersect(const CShapeAABB& a) const
	{
		Vector3 T = a.mCenter - mCenter;
		return std::fabs(T.x) <= (mExtents.x + a.mExtents.x)
			&& std::fabs(T.y) <= (mExtents.y + a.mExtents.y)
			&& std::fabs(T.z) <= (mExtents.z + a.mExtents.z);
	}

	void CShapeAABB::Rotate(const Matrix4& M, CShapeAABB& out) const
	{
		out.mCenter = mCenter * M;
		// Absolute values add up the worst case of each extent: a 45 degree turn about z takes
		// extents (1, 1, 1) to about (1.414, 1.414, 1). The source extents are still read while
		// out is written, so out must be a different box.
		for (int j = 0; j < 3; ++j)
			out.mExtents[j] = std::fabs(M.m[0][j]) * mExtents.x + std::fabs(M.m[1][j]) * mExtents.y + std::fabs(M.m[2][j]) * mExtents.z;
	}

	bool CShapeAABB::RayTest(float* pDist, const Vector3& o, const Vector3& dir, int* pFaceIndex, bool outsideOnly) const
	{
		const Vector3 mn = GetMin();
		const Vector3 mx = GetMax();
		// Face planes with inward normals: x faces, then z faces, then y faces.
		struct FacePlane
		{
			int axis;
			float sign;
			float offset;
		};
		const FacePlane planes[6] = {
			{0, 1.f, -mn.x}, {0, -1.f, mx.x},
			{2, 1.f, -mn.z}, {2, -1.f, mx.z},
			{1, 1.f, -mn.y}, {1, -1.f, mx.y},
		};
		auto signedDistance = [&](const FacePlane& pl, const Vector3& p) { return pl.sign * p[pl.axis] + pl.offset; };

		if (pDist)
			*pDist = 0.f;
		for (int i = 0; i < 6; ++i)
		{
			const FacePlane& pl = planes[i];
			float s = signedDistance(pl, o);
			if (ExponentIsZero(s))
			{
				if (pFaceIndex)
					*pFaceIndex = i;
				return true;
			}
			// Normals point inward, so a negative distance means outside. The small margin also
			// skips planes the origin is only just outside.
			if (outsideOnly && s >= -0.00015f)
				continue;
			float k = pl.sign * dir[pl.axis];
			if (ExponentIsZero(k))
				continue;
			// For a minimum x of -1, an origin at x = -3 and a direction of 1, s is -2 and k is 1,
			// so t is 2. It is stored before the hit is confirmed, so a false return can leave
			// pDist nonzero.
			float t = -s / k;
			if (pDist)
				*pDist = t;
			if (t < 0.f)
				continue;
			Vector3 hit = o + dir * t;
			bool inside = true;
			for (int j = 0; j < 6 && inside; ++j)
			{
				if (j == i)
					continue;
				const FacePlane& other = planes[j];
				// The tolerance keeps hits on a shared edge from being lost to rounding.
				double dist = (double)other.sign * (double)hit[other.axis] + (double)other.offset;
				inside = dist + 0.00015 >= 0.0;
			}
			if (inside)
			{
				if (pFaceIndex)
					*pFaceIndex = i;
				return true;
			}
		}
		return false;
	}

	bool CShapeAABB::Intersect(float* pDist, const Vector3* pOrig, const Vector3* pDir, int* pFaceIndex) const
	{
		return RayTest(pDist, *pOrig, *pDir, pFaceIndex, false);
	}

	bool CShapeAABB::IntersectOutside(float* pDist, const Vector3* pOrig, const Vector3* pDir, int* pFaceIndex) const
	{
		// For a box from -1 to 1 and a ray from x = 3 heading along -x, this skips face 0 and
		// reports face 1 at t = 2, where Intersect reports face 0 at t = 4.
		return RayTest(pDist, *pOrig, *pDir, pFaceIndex, true);
	}
}
