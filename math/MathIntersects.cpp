// The Math::intersects family: rays against planes, plane sets, spheres, boxes and triangles, and
// the box, sphere and plane overlap tests.

#include <cfloat>
#include <cmath>
#include "math/AxisAlignedBox.h"
#include "math/Math.h"
#include "math/Plane.h"
#include "math/Ray.h"
#include "math/ShapeBox.h"
#include "math/ShapeSphere.h"
#include "math/Sphere.h"

namespace KelmEngine
{
	namespace
	{
		// Smallest direction component or dot product still treated as non-zero; below it a ray
		// counts as parallel to the plane or slab.
		constexpr float kFloatEpsilon = 1.1920929e-7f;

		// Clips the ray against a convex volume bounded by the planes. The entry distance is the
		// largest hit among planes the origin is outside of, and the exit distance is the smallest
		// hit among the others; the ray meets the volume when entry does not exceed exit. An empty
		// list reports a hit at 0.
		std::pair<bool, float> RayPlaneList(const Ray& ray, const std::vector<const Plane*>& planes, bool normalIsOutside)
		{
			bool allInside = true;
			std::pair<bool, float> ret(false, 0.0f);
			bool haveExit = false;
			float exitDist = 0.0f;
			const Plane::Side outside = normalIsOutside ? Plane::POSITIVE_SIDE : Plane::NEGATIVE_SIDE;
			for (const Plane* plane : planes)
			{
				if (plane->getSide(ray.getOrigin()) == outside)
				{
					allInside = false;
					// The origin is outside this plane, so a ray that never reaches it can't enter
					// the volume, whatever the remaining planes say.
					std::pair<bool, float> r = Math::intersects(ray, *plane);
					if (!r.first)
						return std::pair<bool, float>(false, 0.0f);
					ret.first = true;
					// The ray is inside only after crossing every such plane, so the farthest
					// crossing wins: entries at 2 and 5 give 5.
					if (r.second > ret.second)
						ret.second = r.second;
				}
				else
				{
					std::pair<bool, float> r = Math::intersects(ray, *plane);
					if (r.first && (!haveExit || r.second < exitDist))
					{
						haveExit = true;
						exitDist = r.second;
					}
				}
			}
			if (allInside)
				return std::pair<bool, float>(true, 0.0f);
			// Leaving through one plane before entering through another means the ray passes the
			// volume by, e.g. entry 5 with exit 3.
			if (haveExit && ret.second > exitDist)
				return std::pair<bool, float>(false, ret.second);
			return ret;
		}
	}

	// Solves normal.(o + t * dir) + d = 0 for t. With normal (0, 1, 0), d = -2 and a ray from the
	// origin along +y, denom is 1, nom is -2 and t is 2. For a plane behind the ray the flag is
	// false but the negative t is still returned.
	std::pair<bool, float> Math::intersects(const Ray& ray, const Plane& plane)
	{
		float denom = plane.normal.dotProduct(ray.getDirection());
		if (std::fabs(denom) < kFloatEpsilon)
			return std::pair<bool, float>(false, 0.0f);
		float nom = plane.normal.dotProduct(ray.getOrigin()) + plane.d;
		float t = -(nom / denom);
		return std::pair<bool, float>(t >= 0.0f, t);
	}

	std::pair<bool, float> Math::intersects(const Ray& ray, const std::list<Plane>& planes, bool normalIsOutside)
	{
		// Pointers let both container overloads share RayPlaneList without copying planes; they
		// are used only during this call.
		std::vector<const Plane*> ptrs;
		ptrs.reserve(planes.size());
		for (const Plane& p : planes)
			ptrs.push_back(&p);
		return RayPlaneList(ray, ptrs, normalIsOutside);
	}

	std::pair<bool, float> Math::intersects(const Ray& ray, const std::vector<Plane>& planes, bool normalIsOutside)
	{
		std::vector<const Plane*> ptrs;
		ptrs.reserve(planes.size());
		for (const Plane& p : planes)
			ptrs.push_back(&p);
		return RayPlaneList(ray, ptrs, normalIsOutside);
	}

	std::pair<bool, float> Math::intersects(const Ray& ray, const Sphere& sphere, bool discardInside)
	{
		const Vector3& dir = ray.getDirection();
		Vector3 o = ray.getOrigin() - sphere.getCenter();
		float radius = sphere.getRadius();
		// With discardInside an origin in or on the sphere is a hit at 0; without it the quadratic
		// runs on and yields the distance to the surface.
		if (o.squaredLength() <= radius * radius && discardInside)
			return std::pair<bool, float>(true, 0.0f);
		float a = dir.dotProduct(dir);
		float b = 2.0f * o.dotProduct(dir);
		float c = o.dotProduct(o) - radius * radius;
		// Keeping a in the formula lets the direction have any non-zero length. Radius 1 at the
		// origin, ray from (0, 0, -3) along (0, 0, 2): a = 4, b = -12, c = 8, disc = 16, so t =
		// (12 - 4) / 8 = 1.
		float disc = b * b - 4.0f * a * c;
		if (disc < 0.0f)
			return std::pair<bool, float>(false, 0.0f);
		float root = std::sqrt(disc);
		float t = (-b - root) / (2.0f * a);
		// A negative near root with a positive far one means the origin is inside, so the exit
		// point is taken.
		if (t < 0.0f)
			t = (-b + root) / (2.0f * a);
		// Both roots negative: the sphere lies wholly behind the ray.
		if (t < 0.0f)
			return std::pair<bool, float>(false, 0.0f);
		return std::pair<bool, float>(true, t);
	}

	std::pair<bool, float> Math::intersects(const Ray& ray, const AxisAlignedBox& box)
	{
		if (box.isNull())
			return std::pair<bool, float>(false, 0.0f);
		if (box.isInfinite())
			return std::pair<bool, float>(true, 0.0f);

		const Vector3& mn = box.getMinimum();
		const Vector3& mx = box.getMaximum();
		const Vector3& o = ray.getOrigin();
		const Vector3& d = ray.getDirection();
		// Strict comparisons: an origin exactly on a face goes on to the face tests below, where
		// moving inwards gives t = 0.
		if (o.x > mn.x && o.y > mn.y && o.z > mn.z && o.x < mx.x && o.y < mx.y && o.z < mx.z)
			return std::pair<bool, float>(true, 0.0f);

		bool hit = false;
		float lowt = 0.0f;
		for (int axis = 0; axis < 3; ++axis)
		{
			const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
			for (int side = 0; side < 2; ++side)
			{
				float face;
				if (side == 0)
				{
					// Only a face the origin lies on or beyond, with the ray heading towards it,
					// can be an entry. The strict sign test on d also keeps the division below
					// from dividing by zero.
					if (!(o[axis] <= mn[axis] && d[axis] > 0.0f))
						continue;
					face = mn[axis];
				}
				else
				{
					if (!(o[axis] >= mx[axis] && d[axis] < 0.0f))
						continue;
					face = mx[axis];
				}
				float t = (face - o[axis]) / d[axis];
				if (t >= 0.0f)
				{
					Vector3 p = o + d * t;
					// The point lies on the face's plane by construction, so just the other two
					// axes are checked; the nearest accepted face is kept.
					if (p[a1] >= mn[a1] && p[a1] <= mx[a1] && p[a2] >= mn[a2] && p[a2] <= mx[a2] && (!hit || t < lowt))
					{
						hit = true;
						lowt = t;
					}
				}
			}
		}
		return std::pair<bool, float>(hit, lowt);
	}

	// Slab method: narrows [start, end] axis by axis and fails once it is empty. start begins at
	// 0, so d1 is 0 for an origin inside the box. Either output may be null, and both are left
	// untouched on a miss.
	bool Math::intersects(const Ray& ray, const AxisAlignedBox& box, float* d1, float* d2)
	{
		if (box.isNull())
			return false;
		if (box.isInfinite())
		{
			if (d1)
				*d1 = 0.0f;
			if (d2)
				*d2 = POS_INFINITY;
			return true;
		}
		const Vector3& mn = box.getMinimum();
		const Vector3& mx = box.getMaximum();
		const Vector3& o = ray.getOrigin();
		const Vector3& dir = ray.getDirection();
		Vector3 absDir(std::fabs(dir.x), std::fabs(dir.y), std::fabs(dir.z));

		// Orders the axes by direction magnitude so the near-zero ones come last. For magnitudes
		// (0.1, 0.9, 0.4) the first swap gives imax = 2, imin = 0, then axis 1 takes over as imax
		// and imid becomes 2.
		int imax = 0, imid = 1, imin = 2;
		if (absDir[0] < absDir[2])
		{
			imax = 2;
			imin = 0;
		}
		if (absDir[1] < absDir[imin])
		{
			imid = imin;
			imin = 1;
		}
		else if (absDir[1] > absDir[imax])
		{
			imid = imax;
			imax = 1;
		}

		float start = 0.0f, end = POS_INFINITY;
		auto processAxis = [&](int i) -> bool {
			float s = (mn[i] - o[i]) / dir[i];
			float e = (mx[i] - o[i]) / dir[i];
			if (s > e)
			{
				float tmp = s;
				s = e;
				e = tmp;
			}
			if (s > end || e < start)
				return false;
			if (s > start)
				start = s;
			if (e < end)
				end = e;
			return true;
		};
		auto withinSlab = [&](int i) { return o[i] >= mn[i] && o[i] <= mx[i]; };

		if (!processAxis(imax))
			return false;
		// If the middle component is negligible the smallest is too, so both axes need only a
		// check that the origin is between their faces, avoiding a division by almost zero.
		if (absDir[imid] < kFloatEpsilon)
		{
			if (!withinSlab(imid) || !withinSlab(imin))
				return false;
		}
		else
		{
			if (!processAxis(imid))
				return false;
			if (absDir[imin] < kFloatEpsilon)
			{
				if (!withinSlab(imin))
					return false;
			}
			else if (!processAxis(imin))
			{
				return false;
			}
		}
		if (d1)
			*d1 = start;
		if (d2)
			*d2 = end;
		return true;
	}

	std::pair<bool, float> Math::intersects(const Ray& ray, const Vector3& a, const Vector3& b, const Vector3& c,
		const Vector3& normal, bool positiveSide, bool negativeSide)
	{
		const Vector3& dir = ray.getDirection();
		const Vector3& o = ray.getOrigin();
		float denom = normal.dotProduct(dir);
		// A positive denom means the ray travels along the normal and so strikes the negative
		// side; the flags choose which sides may be hit.
		if (denom > kFloatEpsilon)
		{
			if (!negativeSide)
				return std::pair<bool, float>(false, 0.0f);
		}
		else if (denom < -kFloatEpsilon)
		{
			if (!positiveSide)
				return std::pair<bool, float>(false, 0.0f);
		}
		else
		{
			return std::pair<bool, float>(false, 0.0f);
		}
		float t = normal.dotProduct(a - o) / denom;
		if (t < 0.0f)
			return std::pair<bool, float>(false, 0.0f);

		// Drops the axis where the normal is largest, so the triangle projected onto i0 and i1
		// doesn't collapse to a line.
		float n0 = std::fabs(normal.x), n1 = std::fabs(normal.y), n2 = std::fabs(normal.z);
		int i0 = 1, i1 = 2;
		if (n1 > n2)
		{
			if (n1 > n0)
				i0 = 0;
		}
		else if (n2 > n0)
		{
			i1 = 0;
		}

		float bu = b[i0] - a[i0], bv = b[i1] - a[i1];
		float cu = c[i0] - a[i0], cv = c[i1] - a[i1];
		float pu = t * dir[i0] + o[i0] - a[i0];
		float pv = t * dir[i1] + o[i1] - a[i1];
		// alpha and beta are the barycentric weights of b and c multiplied by area, which saves a
		// division. The sign of area depends on winding and projection, hence the mirrored tests
		// below; tol widens the triangle slightly so edge hits survive rounding.
		float alpha = pu * cv - cu * pv;
		float beta = bu * pv - pu * bv;
		float area = bu * cv - cu * bv;
		float tol = -1e-6f * area;
		bool outside;
		if (area > 0.0f)
			outside = alpha < tol || beta < tol || alpha + beta > area - tol;
		else
			outside = alpha > tol || beta > tol || alpha + beta < area - tol;
		if (outside)
			return std::pair<bool, float>(false, 0.0f);
		return std::pair<bool, float>(true, t);
	}

	std::pair<bool, float> Math::intersects(const Ray& ray, const Vector3& a, const Vector3& b, const Vector3& c,
		bool positiveSide, bool negativeSide)
	{
		// The winding of a, b, c decides the positive side. The normal isn't normalised because
		// its length cancels out of t; a zero-area triangle gives a zero normal and so a miss.
		Vector3 normal = (b - a).crossProduct(c - a);
		return intersects(ray, a, b, c, normal, positiveSide, negativeSide);
	}

	// Sums the squared overshoot per axis; an axis within the box adds nothing, so a centre inside
	// gives 0. Centre (3, 0.5, -2) against a box from 0 to 1 gives 4 + 0 + 4 = 8, which a sphere
	// of radius 3 reaches since 8 <= 9.
	static float SquaredDistanceToBox(const Vector3& centre, const Vector3& mn, const Vector3& mx)
	{
		float d = 0.0f;
		for (int i = 0; i < 3; ++i)
		{
			if (centre[i] < mn[i])
			{
				float s = centre[i] - mn[i];
				d += s * s;
			}
			else if (centre[i] > mx[i])
			{
				float s = centre[i] - mx[i];
				d += s * s;
			}
		}
		return d;
	}

	bool Math::intersects(const Sphere& sphere, const AxisAlignedBox& box)
	{
		if (box.isNull())
			return false;
		if (box.isInfinite())
			return true;
		float r = sphere.getRadius();
		return SquaredDistanceToBox(sphere.getCenter(), box.getMinimum(), box.getMaximum()) <= r * r;
	}

	bool Math::intersects(const CShapeSphere& sphere, const CShapeBox& box)
	{
		float r = sphere.mRadius;
		// Must come before the squared comparison, where a radius of -1 would act like 1.
		if (r < 0.0f)
			return false; // an empty sphere
		return SquaredDistanceToBox(sphere.mCenter, box.m_Min, box.m_Max) <= r * r;
	}

	bool Math::intersects(const Plane& plane, const AxisAlignedBox& box) { return plane.getSide(box) == Plane::BOTH_SIDE; }

	bool Math::intersects(const Sphere& sphere, const Plane& plane)
	{
		// The absolute value makes the test the same from either side of the plane; a sphere just
		// touching it counts as intersecting.
		return std::fabs(plane.getDistance(sphere.getCenter())) <= sphere.getRadius();
	}
}
