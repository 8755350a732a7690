/*
 * Keeps an axis-aligned box as its maximum and minimum corners, and grows, moves and queries it.
 * Constructors from lists start from the inverted empty state and rely on Extend to replace it.
 * The ray test solves for each face plane in turn and checks the hit against the other five, while
 * the point query clamps in coordinates relative to the centre.
 */
#include "math/ShapeBox.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include "math/Math.h"
#include "math/ShapeAABB.h"
#include "math/ShapeOBB.h"
#include "math/ShapeSphere.h"

namespace KelmEngine
{
	CShapeBox::CShapeBox(const CShapeAABB& aabb) : m_Max(aabb.GetMax()), m_Min(aabb.GetMin()) {}

	CShapeBox::CShapeBox(const Vector3* points, int count)
	{
		// Must come before Extend, which reads the current corners. A null pointer or a count of
		// zero leaves the box empty, and IsValid then returns false.
		SetEmpty();
		if (points)
			Extend(points, count);
	}

	CShapeBox::CShapeBox(const CShapeBox* boxes, int count)
	{
		SetEmpty();
		if (boxes)
			Extend(boxes, count);
	}

	void CShapeBox::SetCenterExtents(const Vector3& center, const Vector3& extents)
	{
		m_Max = center + extents;
		m_Min = center - extents;
	}

	void CShapeBox::SetEmpty()
	{
		// The corners are inverted so that the first point becomes both of them without a special
		// case; this relies on coordinates staying within 1e33 in size.
		m_Max = Vector3(-1e33f, -1e33f, -1e33f);
		m_Min = Vector3(1e33f, 1e33f, 1e33f);
	}

	// Equality counts as valid, so a box around a single point passes.
	bool CShapeBox::IsValid() const { return m_Max.x >= m_Min.x && m_Max.y >= m_Min.y && m_Max.z >= m_Min.z; }

	void CShapeBox::Translate(const Vector3& v)
	{
		m_Max += v;
		m_Min += v;
	}

	void CShapeBox::Extend(const Vector3& p)
	{
		m_Min.makeFloor(p);
		m_Max.makeCeil(p);
	}

	void CShapeBox::Extend(const Vector3* points, int count)
	{
		for (int i = 0; i < count; ++i)
			Extend(points[i]);
	}

	void CShapeBox::Extend(const CShapeBox* boxes, int count)
	{
		for (int i = 0; i < count; ++i)
		{
			Extend(boxes[i].m_Max);
			Extend(boxes[i].m_Min);
		}
	}

	void CShapeBox::Extend(const CShapeOBB& obb)
	{
		// After rotation an extreme can lie at any corner, so all eight are added.
		Vector3 pts[8];
		obb.ComputePoints(pts);
		Extend(pts, 8);
	}

	bool CShapeBox::Intersect(const CShapeSphere& sphere) const { return Math::intersects(sphere, *this); }

	bool CShapeBox::Intersect(float* pDist, const Vector3* pOrig, const Vector3* pDir) const
	{
		const Vector3& o = *pOrig;
		const Vector3& dir = *pDir;
		struct FacePlane
		{
			int axis;
			float sign;
			float offset;
		};
		// Inward normals in x, y, z order.
		const FacePlane planes[6] = {
			{0, 1.f, -m_Min.x}, {0, -1.f, m_Max.x},
			{1, 1.f, -m_Min.y}, {1, -1.f, m_Max.y},
			{2, 1.f, -m_Min.z}, {2, -1.f, m_Max.z},
		};
		auto expZero = [](float f) {
			uint32_t u;
			std::memcpy(&u, &f, sizeof(u));
			return (u & 0x7F800000u) == 0;
		};
		if (pDist)
			*pDist = 0.f;
		// Faces are tried in index order, not by distance. From the centre of a box spanning -1 to
		// 1, a ray along +y skips both x faces as parallel, gets t = -1 on the lower y face, and
		// hits the upper one at t = 1.
		for (int i = 0; i < 6; ++i)
		{
			const FacePlane& pl = planes[i];
			float s = pl.sign * o[pl.axis] + pl.offset;
			if (expZero(s))
				return true;
			float k = pl.sign * dir[pl.axis];
			if (expZero(k))
				continue;
			// Written before the hit is confirmed, so pDist is not reset to 0 when the result is
			// false.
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
				double dist = (double)planes[j].sign * (double)hit[planes[j].axis] + (double)planes[j].offset;
				inside = dist + 0.00015 >= 0.0;
			}
			if (inside)
				return true;
		}
		return false;
	}

	float CShapeBox::DistanceToPoint(const Vector3& p, Vector3* closest) const
	{
		Vector3 c = GetCenter();
		Vector3 h = GetExtents();
		// Works relative to the centre, and closest receives the clamped point in those same
		// coordinates.
		Vector3 q = p - c;
		float sum = 0.f;
		for (int i = 0; i < 3; ++i)
		{
			if (q[i] < -h[i])
			{
				float g = q[i] + h[i];
				sum += g * g;
				q[i] = -h[i];
			}
			else if (q[i] > h[i])
			{
				float g = q[i] - h[i];
				sum += g * g;
				q[i] = h[i];
			}
		}
		if (closest)
			*closest = q;
		// This is the squared distance, 0 for a point inside. With half extents of 1 and an offset
		// of (3, 2, 0), the gaps are 2 and 1, the result is 5 and closest is (1, 1, 0).
		return sum;
	}
}
