/*
 * Defines planes from points and normals, sorts points and boxes to a side by signed distance, and
 * carries planes through matrices. The box forms of getSide settle null, infinite or invalid boxes
 * first, then share one test on centre and half size. Distances are true lengths only for a unit
 * normal, and redefining from a normal and a point stores the normal as given.
 */
#include "math/Plane.h"

#include <cmath>
#include <ostream>
#include "math/AxisAlignedBox.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/ShapeAABB.h"

namespace KelmEngine
{
	void Plane::redefine(const Vector3& rkNormal, const Vector3& rkPoint)
	{
		normal = rkNormal;
		d = -rkNormal.dotProduct(rkPoint);
	}

	void Plane::redefine(const Vector3& p0, const Vector3& p1, const Vector3& p2)
	{
		Vector3 e1 = p1 - p0;
		Vector3 e2 = p2 - p0;
		// Swapping p1 and p2 flips the normal and so the positive side. d is taken after
		// normalising so that it matches the stored normal.
		normal = e1.crossProduct(e2);
		normal.normalise();
		d = -normal.dotProduct(p0);
	}

	Plane::Side Plane::getSide(const Vector3& p) const
	{
		float dist = getDistance(p);
		if (dist > 0.f)
			return POSITIVE_SIDE;
		if (dist < 0.f)
			return NEGATIVE_SIDE;
		return NO_SIDE;
	}

	Plane::Side Plane::getSide(const AxisAlignedBox& box) const
	{
		if (box.isNull())
			return NO_SIDE;
		if (box.isInfinite())
			return BOTH_SIDE;
		return getSide(box.getCenter(), box.getHalfSize());
	}

	Plane::Side Plane::getSide(const Vector3& centre, const Vector3& h) const
	{
		float dist = getDistance(centre);
		// The farthest a corner reaches from the centre along the normal: normal (0, 1, 0) with
		// half size (1, 2, 3) gives 2, so a centre at distance 1.5 straddles the plane. Exact
		// touching also counts as both sides.
		float r = std::fabs(normal.x * h.x) + std::fabs(normal.y * h.y) + std::fabs(normal.z * h.z);
		if (dist < -r)
			return NEGATIVE_SIDE;
		if (dist > r)
			return POSITIVE_SIDE;
		return BOTH_SIDE;
	}

	Plane::Side Plane::getSide(const CShapeAABB& box) const
	{
		if (!box.IsValid())
			return NO_SIDE;
		return getSide(box.GetCenter(), box.GetExtents());
	}

	Vector3 Plane::projectVector(const Vector3& v) const
	{
		// Identity minus the outer product of the normal with itself, which removes the part of v
		// along the normal.
		Matrix3 xform;
		xform.m[0][0] = 1.0f - normal.x * normal.x;
		xform.m[0][1] = -normal.x * normal.y;
		xform.m[0][2] = -normal.x * normal.z;
		xform.m[1][0] = -normal.y * normal.x;
		xform.m[1][1] = 1.0f - normal.y * normal.y;
		xform.m[1][2] = -normal.y * normal.z;
		xform.m[2][0] = -normal.z * normal.x;
		xform.m[2][1] = -normal.z * normal.y;
		xform.m[2][2] = 1.0f - normal.z * normal.z;
		return xform * v;
	}

	float Plane::normalise()
	{
		float len = normal.length();
		if ((double)len > 1e-8)
		{
			float inv = 1.0f / len;
			normal *= inv;
			d *= inv;
		}
		return len;
	}

	Plane Plane::operator*(const Matrix4& M) const
	{
		Plane r(*this);
		r *= M;
		return r;
	}

	Plane& Plane::operator*=(const Matrix4& M)
	{
		// This point lies on the plane when the normal has unit length. It must be computed before
		// the normal is overwritten.
		Vector3 point = normal * (-d);
		normal = normal.TransformNormal(M);
		Vector3 moved = point * M;
		d = -normal.dotProduct(moved);
		return *this;
	}

	Plane Plane::PlaneTransform(const Matrix4& M) const
	{
		float v[4];
		for (int j = 0; j < 4; ++j)
			v[j] = normal.x * M.m[0][j] + normal.y * M.m[1][j] + normal.z * M.m[2][j] + d * M.m[3][j];
		return Plane(v[0], v[1], v[2], v[3]);
	}

	std::ostream& operator<<(std::ostream& o, const Plane& p)
	{
		o << "Plane(normal=" << "Vector3(" << p.normal.x << ", " << p.normal.y << ", " << p.normal.z << ")"
		  << ", d=" << p.d << ")";
		return o;
	}
}
