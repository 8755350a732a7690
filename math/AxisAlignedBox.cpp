/*
 * Implements the geometry of a box that is null, finite or infinite. Queries and edits look at the
 * extent before they touch the stored corners, because those may hold stale or placeholder values
 * when the box is not finite. Merging grows a box, starting from null, and the two transforms
 * re-fit an axis-aligned box around the moved one. Plane and sphere tests are handed to Math.
 */
#include "math/AxisAlignedBox.h"

#include <cmath>
#include "math/Math.h"
#include "math/Matrix4.h"
#include "math/Plane.h"
#include "math/Sphere.h"

namespace KelmEngine
{
	// Both constants carry the constructor's placeholder corners of -0.5 and 0.5, so the extent is
	// what tells them apart.
	const AxisAlignedBox AxisAlignedBox::BOX_NULL(AxisAlignedBox::EXTENT_NULL);
	const AxisAlignedBox AxisAlignedBox::BOX_INFINITE(AxisAlignedBox::EXTENT_INFINITE);

	// The array is null until getAllCorners first runs, and delete[] accepts null.
	AxisAlignedBox::~AxisAlignedBox() { delete[] mpCorners; }

	Vector3 AxisAlignedBox::getSize() const
	{
		switch (mExtent)
		{
		case EXTENT_FINITE: return mMaximum - mMinimum;
		case EXTENT_INFINITE: return Vector3(Math::POS_INFINITY);
		default: return Vector3::ZERO;
		}
	}

	Vector3 AxisAlignedBox::getHalfSize() const
	{
		switch (mExtent)
		{
		case EXTENT_FINITE: return (mMaximum - mMinimum) * 0.5f;
		case EXTENT_INFINITE: return Vector3(Math::POS_INFINITY);
		default: return Vector3::ZERO;
		}
	}

	float AxisAlignedBox::volume() const
	{
		switch (mExtent)
		{
		case EXTENT_FINITE:
		{
			Vector3 d = mMaximum - mMinimum;
			return d.x * d.y * d.z;
		}
		case EXTENT_INFINITE: return Math::POS_INFINITY;
		default: return 0.0f;
		}
	}

	Vector3 AxisAlignedBox::getCorner(CornerEnum c) const
	{
		const Vector3& a = mMinimum;
		const Vector3& b = mMaximum;
		// "Far" corners take the minimum z and "near" corners the maximum z. For a box from
		// (0,0,0) to (1,2,3), FAR_LEFT_TOP is (0,2,0) and NEAR_LEFT_TOP is (0,2,3).
		switch (c)
		{
		case FAR_LEFT_BOTTOM: return a;
		case FAR_LEFT_TOP: return Vector3(a.x, b.y, a.z);
		case FAR_RIGHT_TOP: return Vector3(b.x, b.y, a.z);
		case FAR_RIGHT_BOTTOM: return Vector3(b.x, a.y, a.z);
		case NEAR_RIGHT_TOP: return b;
		case NEAR_LEFT_TOP: return Vector3(a.x, b.y, b.z);
		case NEAR_LEFT_BOTTOM: return Vector3(a.x, a.y, b.z);
		case NEAR_RIGHT_BOTTOM: return Vector3(b.x, a.y, b.z);
		}
		return a;
	}

	const Vector3* AxisAlignedBox::getAllCorners() const
	{
		// The array is allocated once and then rewritten in place, so a pointer from an earlier
		// call sees the new values. Although the method is const, it writes shared memory, so
		// simultaneous calls on one box need outside locking.
		if (!mpCorners)
			mpCorners = new Vector3[8];
		for (int i = 0; i < 8; ++i)
			mpCorners[i] = getCorner((CornerEnum)i);
		return mpCorners;
	}

	void AxisAlignedBox::merge(const Vector3& p)
	{
		switch (mExtent)
		{
		// A null box takes the point as both corners instead of growing from its stored ones;
		// otherwise the placeholder corners would leak into the result.
		case EXTENT_NULL:
			setExtents(p, p);
			break;
		case EXTENT_FINITE:
			mMaximum.makeCeil(p);
			mMinimum.makeFloor(p);
			break;
		default:
			break;
		}
	}

	void AxisAlignedBox::merge(const AxisAlignedBox& b)
	{
		// After this test and the next, b is known to be finite, so its corners can be read below.
		if (b.mExtent == EXTENT_NULL || mExtent == EXTENT_INFINITE)
			return;
		if (b.mExtent == EXTENT_INFINITE)
		{
			mExtent = EXTENT_INFINITE;
			return;
		}
		if (mExtent == EXTENT_NULL)
		{
			setExtents(b.mMinimum, b.mMaximum);
			return;
		}
		mMinimum.makeFloor(b.mMinimum);
		mMaximum.makeCeil(b.mMaximum);
	}

	void AxisAlignedBox::scale(const Vector3& s)
	{
		if (mExtent != EXTENT_FINITE)
			return;
		mMinimum *= s;
		mMaximum *= s;
	}

	void AxisAlignedBox::transform(const Matrix4& M)
	{
		if (mExtent != EXTENT_FINITE)
			return;
		// The corners are gathered before setExtents overwrites the minimum and maximum they are
		// computed from.
		Vector3 corners[8];
		for (int i = 0; i < 8; ++i)
			corners[i] = getCorner((CornerEnum)i);
		Vector3 lo(0.f), hi(0.f);
		for (int i = 0; i < 8; ++i)
		{
			const Vector3& p = corners[i];
			// Dividing by w lets a projective matrix be used as well; for an affine matrix with
			// bottom row 0,0,0,1 w is 1. The matrix must not give w = 0 at a corner.
			float w = M.m[3][0] * p.x + M.m[3][1] * p.y + M.m[3][2] * p.z + M.m[3][3];
			float inv = 1.0f / w;
			Vector3 q;
			for (int r = 0; r < 3; ++r)
				q[r] = (M.m[r][0] * p.x + M.m[r][1] * p.y + M.m[r][2] * p.z + M.m[r][3]) * inv;
			if (i == 0)
			{
				// Seeding from the first corner keeps the initial zeros out of the result;
				// otherwise the box would always stretch to include the origin.
				lo = hi = q;
			}
			else
			{
				lo.makeFloor(q);
				hi.makeCeil(q);
			}
		}
		setExtents(lo, hi);
	}

	void AxisAlignedBox::transformAffine(const Matrix4& M)
	{
		if (mExtent != EXTENT_FINITE)
			return;
		// Works on centre and half size, which needs one pass rather than eight corners. The
		// bottom row of M is not read, so the matrix must be affine.
		Vector3 c = getCenter();
		Vector3 h = getHalfSize();
		Vector3 nc, nh;
		for (int r = 0; r < 3; ++r)
		{
			nc[r] = M.m[r][0] * c.x + M.m[r][1] * c.y + M.m[r][2] * c.z + M.m[r][3];
			// Absolute values add up the largest reach along the axis whatever the signs in M. A
			// quarter turn about z takes half size (1,2,3) to (2,1,3).
			nh[r] = std::fabs(M.m[r][0]) * h.x + std::fabs(M.m[r][1]) * h.y + std::fabs(M.m[r][2]) * h.z;
		}
		setExtents(nc - nh, nc + nh);
	}

	AxisAlignedBox AxisAlignedBox::intersection(const AxisAlignedBox& b) const
	{
		if (isNull() || b.isNull())
			return AxisAlignedBox();
		if (isInfinite())
			return b.isInfinite() ? AxisAlignedBox(EXTENT_INFINITE) : AxisAlignedBox(b.mMinimum, b.mMaximum);
		if (b.isInfinite())
			return AxisAlignedBox(mMinimum, mMaximum);
		Vector3 lo = mMinimum;
		Vector3 hi = mMaximum;
		lo.makeCeil(b.mMinimum);
		hi.makeFloor(b.mMaximum);
		// The comparison is strict, so boxes that merely touch give a null box: x ranges 0..1 and
		// 1..2 yield lo.x = hi.x = 1. The intersects test counts that same contact as a hit.
		if (lo.x < hi.x && lo.y < hi.y && lo.z < hi.z)
			return AxisAlignedBox(lo, hi);
		return AxisAlignedBox();
	}

	bool AxisAlignedBox::contains(const Vector3& p) const
	{
		switch (mExtent)
		{
		case EXTENT_NULL: return false;
		case EXTENT_INFINITE: return true;
		default:
			return mMinimum.x <= p.x && p.x <= mMaximum.x && mMinimum.y <= p.y && p.y <= mMaximum.y
				&& mMinimum.z <= p.z && p.z <= mMaximum.z;
		}
	}

	bool AxisAlignedBox::contains(const AxisAlignedBox& b) const
	{
		// A null box is contained in every box, another null box included, so this test must come
		// before the one on this box.
		if (b.isNull())
			return true;
		if (isNull())
			return false;
		if (isInfinite())
			return true;
		if (b.isInfinite())
			return false;
		return mMinimum.x <= b.mMinimum.x && mMinimum.y <= b.mMinimum.y && mMinimum.z <= b.mMinimum.z
			&& b.mMaximum.x <= mMaximum.x && b.mMaximum.y <= mMaximum.y && b.mMaximum.z <= mMaximum.z;
	}

	bool AxisAlignedBox::intersects(const AxisAlignedBox& b) const
	{
		if (isNull() || b.isNull())
			return false;
		if (isInfinite() || b.isInfinite())
			return true;
		for (int i = 0; i < 3; ++i)
		{
			// A gap on one axis is enough to separate the boxes; equal faces are not a gap.
			if (b.mMinimum[i] > mMaximum[i] || mMinimum[i] > b.mMaximum[i])
				return false;
		}
		return true;
	}

	bool AxisAlignedBox::intersects(const Plane& p) const { return Math::intersects(p, *this); }
	bool AxisAlignedBox::intersects(const Sphere& s) const { return Math::intersects(s, *this); }

	bool AxisAlignedBox::operator==(const AxisAlignedBox& o) const
	{
		if (mExtent != o.mExtent)
			return false;
		// Two null or two infinite boxes are equal whatever corners they still store.
		if (mExtent != EXTENT_FINITE)
			return true;
		return mMinimum == o.mMinimum && mMaximum == o.mMaximum;
	}
}
