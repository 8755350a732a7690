/*
 * Provides four-component vector arithmetic and the row-vector product with a 4x4 matrix, declared
 * here and defined elsewhere. It builds on Vector3, which it can extend with a w or give back
 * through xyz.
 */
#pragma once

#include <cmath>
#include "math/Vector3.h"

namespace KelmEngine
{
	class Matrix4;

	/** Four-component float vector; a plain value type. */
	class Vector4
	{
	public:
		/* Must stay in this order without gaps, since indexing and ptr walk from x through w. */
		float x, y, z, w;

		/* Leaves the components uninitialised when declared without braces. */
		Vector4() = default;
		constexpr Vector4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
		explicit constexpr Vector4(float s) : x(s), y(s), z(s), w(s) {}
		/* In a row-vector product, w 1 lets the matrix's translation row act on a position, while
		   w 0 cancels it for a direction. */
		constexpr Vector4(const Vector3& v, float fw) : x(v.x), y(v.y), z(v.z), w(fw) {}
		explicit Vector4(const float* p) : x(p[0]), y(p[1]), z(p[2]), w(p[3]) {}

		float operator[](int i) const { return (&x)[i]; }
		float& operator[](int i) { return (&x)[i]; }
		const float* ptr() const { return &x; }
		float* ptr() { return &x; }

		/* Exact comparison that includes w, so the same position with a different w is unequal. */
		bool operator==(const Vector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
		bool operator!=(const Vector4& v) const { return !(*this == v); }

		Vector4 operator+(const Vector4& v) const { return Vector4(x + v.x, y + v.y, z + v.z, w + v.w); }
		Vector4 operator-(const Vector4& v) const { return Vector4(x - v.x, y - v.y, z - v.z, w - v.w); }
		Vector4 operator*(float s) const { return Vector4(x * s, y * s, z * s, w * s); }
		Vector4 operator*(const Vector4& v) const { return Vector4(x * v.x, y * v.y, z * v.z, w * v.w); }
		Vector4 operator/(float s) const { return Vector4(x / s, y / s, z / s, w / s); }
		Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
		friend Vector4 operator*(float s, const Vector4& v) { return v * s; }
		Vector4& operator+=(const Vector4& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
		Vector4& operator-=(const Vector4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
		Vector4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }

		float dotProduct(const Vector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
		/* Drops w without dividing by it; after a perspective transform the caller must divide
		   first. */
		Vector3 xyz() const { return Vector3(x, y, z); }

		static const Vector4 ZERO;
	};

	/* Being inline, this definition can sit in a header included by many sources and still name
	   one object. */
	inline constexpr Vector4 Vector4::ZERO{0.f, 0.f, 0.f, 0.f};

	/** The row vector v times M (all four components). */
	Vector4 operator*(const Vector4& v, const Matrix4& M);
}
