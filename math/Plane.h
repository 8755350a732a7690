#pragma once

#include <iosfwd>
#include "math/Vector3.h"
#include "math/Vector4.h"

namespace KelmEngine
{
	class AxisAlignedBox;
	class CShapeAABB;
	class Matrix4;

	/** An oriented plane n.p + d = 0 stored as (a, b, c, d); the side where n.p + d > 0 is positive. */
	class Plane
	{
	public:
		/** Side codes of getSide: on the plane (points), positive, negative, both (boxes). */
		enum Side
		{
			NO_SIDE = 0,
			POSITIVE_SIDE = 1,
			NEGATIVE_SIDE = 2,
			BOTH_SIDE = 3
		};

		Vector3 normal;
		float d;

		constexpr Plane() : normal(0.f, 0.f, 0.f), d(0.f) {}
		/** d = -constant. */
		Plane(const Vector3& rkNormal, float fConstant) : normal(rkNormal), d(-fConstant) {}
		constexpr Plane(float a, float b, float c, float dd) : normal(a, b, c), d(dd) {}
		Plane(const Vector3& rkNormal, const Vector3& rkPoint) { redefine(rkNormal, rkPoint); }
		Plane(const Vector3& p0, const Vector3& p1, const Vector3& p2) { redefine(p0, p1, p2); }

		void redefine(const Vector3& rkNormal, const Vector3& rkPoint);
		/** Normal (p1 - p0) x (p2 - p0), normalised when longer than 1e-8. */
		void redefine(const Vector3& p0, const Vector3& p1, const Vector3& p2);

		float getDistance(const Vector3& p) const { return normal.dotProduct(p) + d; }
		Side getSide(const Vector3& p) const;
		Side getSide(const AxisAlignedBox& box) const;
		Side getSide(const Vector3& centre, const Vector3& halfSize) const;
		Side getSide(const CShapeAABB& box) const;
		/** v projected onto the plane; assumes a unit normal. */
		Vector3 projectVector(const Vector3& v) const;
		/** Divides all four terms by the normal's length when above 1e-8; returns that length. */
		float normalise();

		/** The plane moved by the matrix (exact for rotations and translations). */
		Plane operator*(const Matrix4& M) const;
		Plane& operator*=(const Matrix4& M);
		/** (a, b, c, d) times M as a row 4-vector; pass the inverse transpose of a point transform. */
		Plane PlaneTransform(const Matrix4& M) const;
		Plane operator-() const { return Plane(-normal.x, -normal.y, -normal.z, -d); }

		bool operator==(const Plane& o) const { return normal == o.normal && d == o.d; }
		bool operator!=(const Plane& o) const { return !(*this == o); }

		operator Vector3() const { return normal; }
		operator Vector4() const { return Vector4(normal.x, normal.y, normal.z, d); }
		operator const float*() const { return &normal.x; }
		operator float*() { return &normal.x; }
		float a() const { return normal.x; }
		float b() const { return normal.y; }
		float c() const { return normal.z; }
	};

	/** Writes "Plane(normal=Vector3(x, y, z), d=d)". */
	std::ostream& operator<<(std::ostream& o, const Plane& p);
}
