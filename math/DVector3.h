/*
 * Provides vector arithmetic in double precision, with implicit conversions to and from Vector3.
 * Widening is exact while narrowing loses digits, so differences of large positions should be
 * taken here before converting. Everything is inline and holds no state beyond the three
 * components.
 */
#pragma once

#include <cmath>
#include "math/Vector3.h"

namespace KelmEngine
{
	/** Double-precision three-component vector, used for world positions of cameras and scene objects. */
	class DVector3
	{
	public:
		/* Indexing relies on these three staying adjacent and in this order. */
		double x, y, z;

		/* Leaves the components uninitialised in a plain declaration. */
		DVector3() = default;
		constexpr DVector3(double fx, double fy, double fz) : x(fx), y(fy), z(fz) {}
		constexpr DVector3(const Vector3& v) : x(v.x), y(v.y), z(v.z) {}

		/** Rounds each component to float. */
		operator Vector3() const { return Vector3((float)x, (float)y, (float)z); }

		/* The index must be 0, 1 or 2; it is not checked. */
		double operator[](int i) const { return (&x)[i]; }
		double& operator[](int i) { return (&x)[i]; }

		bool operator==(const DVector3& v) const { return x == v.x && y == v.y && z == v.z; }
		bool operator!=(const DVector3& v) const { return !(*this == v); }
		DVector3 operator+(const DVector3& v) const { return DVector3(x + v.x, y + v.y, z + v.z); }
		DVector3 operator-(const DVector3& v) const { return DVector3(x - v.x, y - v.y, z - v.z); }
		DVector3 operator*(double s) const { return DVector3(x * s, y * s, z * s); }
		/* A zero divisor is not tested and gives infinities or NaN. */
		DVector3 operator/(double s) const { return DVector3(x / s, y / s, z / s); }
		DVector3 operator-() const { return DVector3(-x, -y, -z); }
		DVector3& operator+=(const DVector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
		DVector3& operator-=(const DVector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
		DVector3& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }

		double dotProduct(const DVector3& v) const { return x * v.x + y * v.y + z * v.z; }
		DVector3 crossProduct(const DVector3& b) const
		{
			/* Order matters: x cross y gives +z, and swapping the operands flips the sign. */
			return DVector3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
		}
		double length() const { return std::sqrt(x * x + y * y + z * z); }
		double squaredLength() const { return x * x + y * y + z * z; }

		/** Normalises when the length exceeds 1e-8, else leaves the vector; returns the length. */
		double normalise()
		{
			double len = length();
			/* Near-zero vectors are skipped so that the inverse stays bounded; callers can detect
			   that case from the returned length. */
			if (len > 1e-8)
			{
				double inv = 1.0 / len;
				x *= inv; y *= inv; z *= inv;
			}
			return len;
		}
	};
}
