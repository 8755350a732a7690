/*
 * Declares a value type for bounding volumes, made of two corners and an extent that says whether
 * those corners count. Setting a whole corner or both makes the box finite, while setNull and
 * setInfinite change the extent and leave the corners in place. Copies are independent, and each
 * box owns a lazily allocated array that getAllCorners fills.
 */
#pragma once

#include "math/Vector3.h"

namespace KelmEngine
{
	class Matrix4;
	class Plane;
	class Sphere;

	/** Axis-aligned box with an explicit extent: null (empty), finite or infinite. Minimum and
	 * maximum are meaningful only while the extent is finite. */
	class AxisAlignedBox
	{
	public:
		enum Extent
		{
			EXTENT_NULL = 0,
			EXTENT_FINITE = 1,
			EXTENT_INFINITE = 2
		};

		/* The values double as indices into the array from getAllCorners, and loops cast 0..7 to
		   this type, so they must stay contiguous and start at 0. */
		enum CornerEnum
		{
			FAR_LEFT_BOTTOM = 0,
			FAR_LEFT_TOP = 1,
			FAR_RIGHT_TOP = 2,
			FAR_RIGHT_BOTTOM = 3,
			NEAR_RIGHT_TOP = 4,
			NEAR_LEFT_TOP = 5,
			NEAR_LEFT_BOTTOM = 6,
			NEAR_RIGHT_BOTTOM = 7
		};

		/* The unit cube around the origin is a placeholder; isNull is true until a setter or merge
		   makes the box finite. */
		AxisAlignedBox() : mMinimum(-0.5f, -0.5f, -0.5f), mMaximum(0.5f, 0.5f, 0.5f), mExtent(EXTENT_NULL), mpCorners(nullptr) {}
		explicit AxisAlignedBox(Extent e) : mMinimum(-0.5f, -0.5f, -0.5f), mMaximum(0.5f, 0.5f, 0.5f), mExtent(e), mpCorners(nullptr) {}
		AxisAlignedBox(const Vector3& min, const Vector3& max) : mpCorners(nullptr) { setExtents(min, max); }
		AxisAlignedBox(float mx, float my, float mz, float Mx, float My, float Mz) : mpCorners(nullptr) { setExtents(mx, my, mz, Mx, My, Mz); }
		/** Copies take minimum, maximum and extent; the corner cache is never shared. */
		AxisAlignedBox(const AxisAlignedBox& o) : mMinimum(o.mMinimum), mMaximum(o.mMaximum), mExtent(o.mExtent), mpCorners(nullptr) {}
		/* Leaves mpCorners alone, so this box keeps its own array and self-assignment is harmless.
		   A corner pointer obtained earlier shows the old corners until getAllCorners runs again. */
		AxisAlignedBox& operator=(const AxisAlignedBox& o)
		{
			mMinimum = o.mMinimum;
			mMaximum = o.mMaximum;
			mExtent = o.mExtent;
			return *this;
		}
		~AxisAlignedBox();

		const Vector3& getMinimum() const { return mMinimum; }
		const Vector3& getMaximum() const { return mMaximum; }
		/* Makes the box finite but keeps the other corner as stored. On a default box,
		   setMinimum(-2,-2,-2) gives a maximum of 0.5 on each axis. */
		void setMinimum(const Vector3& v) { mExtent = EXTENT_FINITE; mMinimum = v; }
		void setMaximum(const Vector3& v) { mExtent = EXTENT_FINITE; mMaximum = v; }
		/* The single-axis setters do not change the extent, so a null or infinite box stays so
		   after them. */
		void setMinimumX(float v) { mMinimum.x = v; }
		void setMinimumY(float v) { mMinimum.y = v; }
		void setMinimumZ(float v) { mMinimum.z = v; }
		void setMaximumX(float v) { mMaximum.x = v; }
		void setMaximumY(float v) { mMaximum.y = v; }
		void setMaximumZ(float v) { mMaximum.z = v; }
		void setExtents(const Vector3& min, const Vector3& max) { mExtent = EXTENT_FINITE; mMinimum = min; mMaximum = max; }
		void setExtents(float mx, float my, float mz, float Mx, float My, float Mz)
		{
			setExtents(Vector3(mx, my, mz), Vector3(Mx, My, Mz));
		}
		void setNull() { mExtent = EXTENT_NULL; }
		void setInfinite() { mExtent = EXTENT_INFINITE; }
		bool isNull() const { return mExtent == EXTENT_NULL; }
		bool isFinite() const { return mExtent == EXTENT_FINITE; }
		bool isInfinite() const { return mExtent == EXTENT_INFINITE; }
		Extent getExtent() const { return mExtent; }

		Vector3 getSize() const;
		Vector3 getHalfSize() const;
		/* Does not look at the extent; a default null box reports the origin, so check isFinite
		   when the answer matters. */
		Vector3 getCenter() const { return (mMaximum + mMinimum) * 0.5f; }
		float volume() const;
		/** One corner (0..7) in CornerEnum order. */
		Vector3 getCorner(CornerEnum corner) const;
		/** The eight corners, refreshed on every call; valid until the box is destroyed. */
		const Vector3* getAllCorners() const;

		void merge(const Vector3& point);
		void merge(const AxisAlignedBox& box);
		void scale(const Vector3& s);
		/** Re-fit after a transform; these two read M in the column convention (translation in column 3). */
		void transform(const Matrix4& M);
		void transformAffine(const Matrix4& M);
		AxisAlignedBox intersection(const AxisAlignedBox& b) const;

		/* For a point, touching and containing are the same test, faces included. */
		bool intersects(const Vector3& p) const { return contains(p); }
		bool contains(const Vector3& p) const;
		bool contains(const AxisAlignedBox& b) const;
		bool intersects(const AxisAlignedBox& b) const;
		bool intersects(const Plane& p) const;
		bool intersects(const Sphere& s) const;

		bool operator==(const AxisAlignedBox& o) const;
		bool operator!=(const AxisAlignedBox& o) const { return !(*this == o); }

		static const AxisAlignedBox BOX_NULL;
		static const AxisAlignedBox BOX_INFINITE;

	protected:
		Vector3 mMinimum;
		Vector3 mMaximum;
		Extent mExtent;
		/* Owned by this box and freed in the destructor; mutable so that the const getAllCorners
		   can allocate it on first use. */
		mutable Vector3* mpCorners;
	};
}
