/*
 * Arithmetic on points, boxes and transforms is built from component loops, so a scalar type needs
 * little: construction from a double, the arithmetic operators, comparison and a sqrt. Boxes grow
 * through componentMin and componentMax, lengths go through dot, and Transform applies its
 * quaternion to an already scaled point. The vector operators return new values, and the compound
 * ones assign such a value back.
 */
#pragma once
// Value types of the rigging core: fixed-size vectors, axis-aligned boxes,
// rigid transforms and the two segment helpers. Everything is templated on
// the scalar so the same code runs on doubles and on differentiable numbers.

#include <cmath>
#include <vector>

namespace Pinocchio
{
	template <class T, int D>
	class PVector
	{
	public:
		PVector()
		{
			for (int i = 0; i < D; ++i)
				m[i] = T(0.);
		}
		// Explicit, so that a lone scalar never turns into a vector unasked.
		explicit PVector(const T& all)
		{
			for (int i = 0; i < D; ++i)
				m[i] = all;
		}
		PVector(const T& x, const T& y)
			requires(D == 2)
		{
			m[0] = x;
			m[1] = y;
		}
		PVector(const T& x, const T& y, const T& z)
			requires(D == 3)
		{
			m[0] = x;
			m[1] = y;
			m[2] = z;
		}
		// Widening conversion, e.g. plain points into differentiable ones.
		template <class S>
		explicit PVector(const PVector<S, D>& o)
		{
			for (int i = 0; i < D; ++i)
				m[i] = T(o[i]);
		}

		// The index is not checked; it must lie in 0 to D - 1.
		T& operator[](int i) { return m[i]; }
		const T& operator[](int i) const { return m[i]; }

		PVector operator+(const PVector& o) const
		{
			PVector r;
			for (int i = 0; i < D; ++i)
				r.m[i] = m[i] + o.m[i];
			return r;
		}
		PVector operator-(const PVector& o) const
		{
			PVector r;
			for (int i = 0; i < D; ++i)
				r.m[i] = m[i] - o.m[i];
			return r;
		}
		PVector operator-() const
		{
			PVector r;
			for (int i = 0; i < D; ++i)
				r.m[i] = -m[i];
			return r;
		}
		// The factor has its own type, so a vector of differentiable numbers can be scaled by a
		// plain double; each product must convert back to T.
		template <class S>
		PVector operator*(const S& s) const
		{
			PVector r;
			for (int i = 0; i < D; ++i)
				r.m[i] = m[i] * s;
			return r;
		}
		template <class S>
		PVector operator/(const S& s) const
		{
			PVector r;
			for (int i = 0; i < D; ++i)
				r.m[i] = m[i] / s;
			return r;
		}
		PVector& operator+=(const PVector& o) { return *this = *this + o; }
		PVector& operator-=(const PVector& o) { return *this = *this - o; }
		// Exact comparison without a tolerance. A NaN component makes a vector unequal even to
		// itself.
		bool operator==(const PVector& o) const
		{
			for (int i = 0; i < D; ++i)
				if (!(m[i] == o.m[i]))
					return false;
			return true;
		}

	private:
		T m[D];
	};

	using Vector3 = PVector<double, 3>;
	using Vector2 = PVector<double, 2>;

	template <class T, int D>
	PVector<T, D> operator*(double s, const PVector<T, D>& v)
	{
		return v * s;
	}

	template <class T, int D>
	T dot(const PVector<T, D>& a, const PVector<T, D>& b)
	{
		// Starting from the first product avoids adding to a constructed zero.
		T r = a[0] * b[0];
		for (int i = 1; i < D; ++i)
			r = r + a[i] * b[i];
		return r;
	}

	template <class T>
	PVector<T, 3> cross(const PVector<T, 3>& a, const PVector<T, 3>& b)
	{
		// Right-handed: (1, 0, 0) cross (0, 1, 0) gives (0, 0, 1).
		return PVector<T, 3>(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
	}

	template <class T, int D>
	T lengthsq(const PVector<T, D>& a)
	{
		return dot(a, a);
	}

	template <class T, int D>
	T length(const PVector<T, D>& a)
	{
		using std::sqrt;
		// Unqualified, so that argument-dependent lookup finds the sqrt of a differentiable
		// scalar, while doubles use std::sqrt.
		return sqrt(dot(a, a));
	}

	// No guard: a zero vector gives non-finite components, which callers rely on.
	template <class T, int D>
	PVector<T, D> normalize(const PVector<T, D>& a)
	{
		return a / length(a);
	}

	template <class T, int D>
	PVector<T, D> componentMin(const PVector<T, D>& a, const PVector<T, D>& b)
	{
		PVector<T, D> r;
		// Needs only operator<. On a tie, or when b holds a NaN, the component of a is kept.
		for (int i = 0; i < D; ++i)
			r[i] = b[i] < a[i] ? b[i] : a[i];
		return r;
	}

	template <class T, int D>
	PVector<T, D> componentMax(const PVector<T, D>& a, const PVector<T, D>& b)
	{
		PVector<T, D> r;
		for (int i = 0; i < D; ++i)
			r[i] = a[i] < b[i] ? b[i] : a[i];
		return r;
	}

	template <class T, int D>
	T maxComponent(const PVector<T, D>& a)
	{
		T r = a[0];
		for (int i = 1; i < D; ++i)
			if (r < a[i])
				r = a[i];
		return r;
	}

	// Axis-aligned box; `empty` means it holds no point.
	template <class T, int D>
	class PRect
	{
	public:
		// The corners of an empty box are zero vectors, not a real extent, so test `empty` before
		// reading them.
		PRect() : empty(true) {}
		PRect(const PVector<T, D>& lo, const PVector<T, D>& hi) : empty(false), lower(lo), upper(hi) {}
		explicit PRect(const PVector<T, D>& p) : empty(false), lower(p), upper(p) {}
		template <class It>
		PRect(It begin, It end) : empty(true)
		{
			for (; begin != end; ++begin)
				*this |= PRect(*begin);
		}

		PRect& operator|=(const PRect& o)
		{
			// Both empty cases are handled before the corners are merged, because the zero corners
			// would pull in the origin: an empty box joined with the point (5, 5, 5) must become
			// that point, not the box from 0 to 5.
			if (o.empty)
				return *this;
			if (empty)
				return *this = o;
			lower = componentMin(lower, o.lower);
			upper = componentMax(upper, o.upper);
			return *this;
		}
		// Zero for an empty box, and also for a box around one point.
		PVector<T, D> getSize() const { return empty ? PVector<T, D>() : upper - lower; }
		PVector<T, D> getCenter() const { return (lower + upper) * 0.5; }
		bool contains(const PVector<T, D>& p) const
		{
			if (empty)
				return false;
			// The borders count as inside.
			for (int i = 0; i < D; ++i)
				if (p[i] < lower[i] || p[i] > upper[i])
					return false;
			return true;
		}

		bool empty;
		PVector<T, D> lower;
		PVector<T, D> upper;
	};

	template <class T>
	class PQuaternion
	{
	public:
		// The identity: v is zeroed by its own constructor.
		PQuaternion() : r(1.) {}
		PQuaternion(const T& real, const PVector<T, 3>& imag) : r(real), v(imag) {}

		// Rotation by the unit quaternion's matrix.
		PVector<T, 3> operator*(const PVector<T, 3>& p) const
		{
			// Holds for unit length only. Example: r = 0 and v = (0, 0, 1) is a half turn about z,
			// and p = (1, 0, 0) becomes (1 - 2 * 1) * 1 = -1 in x, with y and z 0.
			const T &x = v[0], &y = v[1], &z = v[2];
			return PVector<T, 3>(
				(1. - 2. * (y * y + z * z)) * p[0] + 2. * (x * y - r * z) * p[1] + 2. * (x * z + r * y) * p[2],
				2. * (x * y + r * z) * p[0] + (1. - 2. * (x * x + z * z)) * p[1] + 2. * (y * z - r * x) * p[2],
				2. * (x * z - r * y) * p[0] + 2. * (y * z + r * x) * p[1] + (1. - 2. * (x * x + y * y)) * p[2]);
		}

		T r;
		PVector<T, 3> v;
	};

	template <class T = double>
	class Transform
	{
	public:
		Transform() : scale(1.) {}
		Transform(const PQuaternion<T>& rot, const T& s, const PVector<T, 3>& trans) : rotation(rot), scale(s), translation(trans) {}

		// Scale first, then rotation, then translation: with scale 2, no rotation and translation
		// (1, 0, 0), the point (1, 1, 1) goes to (3, 2, 2).
		PVector<T, 3> operator*(const PVector<T, 3>& p) const { return rotation * (p * scale) + translation; }

		PQuaternion<T> rotation;
		T scale;
		PVector<T, 3> translation;
	};

	double distSqToSegment(const Vector3& v, const Vector3& p1, const Vector3& p2);
	Vector3 projectToSegment(const Vector3& v, const Vector3& p1, const Vector3& p2);
} // namespace Pinocchio
