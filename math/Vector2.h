/*
 * Provides two-component vector arithmetic, defined inline with no state beyond the two floats.
 * Operators return new values, the compound forms change the vector and return it for chaining,
 * and the named constants are defined after the class, where the type is complete.
 */
#pragma once

#include <cmath>

namespace KelmEngine
{
	/** Two-component float vector; a plain value type. */
	class Vector2
	{
	public:
		float x, y;

		/* Leaves x and y uninitialised when declared without braces; use ZERO for a known start. */
		Vector2() = default;
		constexpr Vector2(float fx, float fy) : x(fx), y(fy) {}
		explicit constexpr Vector2(float s) : x(s), y(s) {}

		/* Steps from x to y in memory, so y must directly follow x. The index is not checked and
		   must be 0 or 1. */
		float operator[](int i) const { return (&x)[i]; }
		float& operator[](int i) { return (&x)[i]; }
		const float* ptr() const { return &x; }
		float* ptr() { return &x; }

		/* Exact comparison without tolerance: rounding can make equal-looking results differ, and
		   a NaN component equals nothing, itself included. */
		bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
		bool operator!=(const Vector2& v) const { return !(*this == v); }

		Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
		Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
		Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
		/* Multiplies component by component; dotProduct gives the scalar product. */
		Vector2 operator*(const Vector2& v) const { return Vector2(x * v.x, y * v.y); }
		/* A zero divisor is not caught and yields infinities or NaN. */
		Vector2 operator/(float s) const { return Vector2(x / s, y / s); }
		Vector2 operator-() const { return Vector2(-x, -y); }
		friend Vector2 operator*(float s, const Vector2& v) { return Vector2(s * v.x, s * v.y); }

		Vector2& operator+=(const Vector2& v) { x += v.x; y += v.y; return *this; }
		Vector2& operator-=(const Vector2& v) { x -= v.x; y -= v.y; return *this; }
		Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
		Vector2& operator/=(float s) { x /= s; y /= s; return *this; }

		float dotProduct(const Vector2& v) const { return x * v.x + y * v.y; }
		/** The 2D cross product u.x*v.y - u.y*v.x. */
		float crossProduct(const Vector2& v) const { return x * v.y - y * v.x; }
		float length() const { return std::sqrt(x * x + y * y); }
		float squaredLength() const { return x * x + y * y; }

		/** Normalises in place when the length exceeds 1e-8; returns the length. */
		float normalise()
		{
			float len = length();
			/* Shorter vectors, zero included, stay as they are, which avoids dividing by zero;
			   callers can tell from the returned length. */
			if ((double)len > 1e-8)
			{
				float inv = 1.0f / len;
				x *= inv; y *= inv;
			}
			return len;
		}
		/* A zero vector comes back as zero, so the result is not certain to have unit length. */
		Vector2 normalisedCopy() const { Vector2 v = *this; v.normalise(); return v; }

		static const Vector2 ZERO;
		static const Vector2 UNIT_X;
		static const Vector2 UNIT_Y;
		static const Vector2 NEGATIVE_UNIT_X;
		static const Vector2 NEGATIVE_UNIT_Y;
		static const Vector2 UNIT_SCALE;
	};

	inline constexpr Vector2 Vector2::ZERO{0.f, 0.f};
	inline constexpr Vector2 Vector2::UNIT_X{1.f, 0.f};
	inline constexpr Vector2 Vector2::UNIT_Y{0.f, 1.f};
	inline constexpr Vector2 Vector2::NEGATIVE_UNIT_X{-1.f, 0.f};
	inline constexpr Vector2 Vector2::NEGATIVE_UNIT_Y{0.f, -1.f};
	inline constexpr Vector2 Vector2::UNIT_SCALE{1.f, 1.f};
}
