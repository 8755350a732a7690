#pragma once

#include <cmath>
#include "math/Radian.h"

namespace KelmEngine
{
	class Matrix4;
	class Quaternion;

	/** Three-component float vector in the engine's left-handed, y-up space; a plain value type. */
	class Vector3
	{
	public:
		float x, y, z;

		Vector3() = default;
		constexpr Vector3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}
		explicit constexpr Vector3(float s) : x(s), y(s), z(s) {}
		explicit Vector3(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}

		float operator[](int i) const { return (&x)[i]; }
		float& operator[](int i) { return (&x)[i]; }
		const float* ptr() const { return &x; }
		float* ptr() { return &x; }

		bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
		bool operator!=(const Vector3& v) const { return !(*this == v); }

		Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
		Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
		Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
		Vector3 operator*(const Vector3& v) const { return Vector3(x * v.x, y * v.y, z * v.z); }
		Vector3 operator/(float s) const { return Vector3(x / s, y / s, z / s); }
		Vector3 operator/(const Vector3& v) const { return Vector3(x / v.x, y / v.y, z / v.z); }
		Vector3 operator-() const { return Vector3(-x, -y, -z); }
		friend Vector3 operator*(float s, const Vector3& v) { return Vector3(s * v.x, s * v.y, s * v.z); }

		Vector3& operator+=(const Vector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
		Vector3& operator-=(const Vector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
		Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
		Vector3& operator*=(const Vector3& v) { x *= v.x; y *= v.y; z *= v.z; return *this; }
		Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

		float dotProduct(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
		Vector3 crossProduct(const Vector3& b) const
		{
			return Vector3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
		}
		float length() const { return std::sqrt(x * x + y * y + z * z); }
		float squaredLength() const { return x * x + y * y + z * z; }
		float distance(const Vector3& v) const { return (*this - v).length(); }
		float squaredDistance(const Vector3& v) const { return (*this - v).squaredLength(); }

		/** Normalises in place when the length (compared in double) exceeds 1e-8;
		 * shorter vectors, zero included, are left unchanged. Returns the length. */
		float normalise()
		{
			float len = length();
			if ((double)len > 1e-8)
			{
				float inv = 1.0f / len;
				x *= inv; y *= inv; z *= inv;
			}
			return len;
		}
		Vector3 normalisedCopy() const { Vector3 v = *this; v.normalise(); return v; }

		/** Component-wise minimum / maximum into this vector. */
		void makeFloor(const Vector3& v) { if (v.x < x) x = v.x; if (v.y < y) y = v.y; if (v.z < z) z = v.z; }
		void makeCeil(const Vector3& v) { if (v.x > x) x = v.x; if (v.y > y) y = v.y; if (v.z > z) z = v.z; }

		/** This direction times the upper 3x3 of M (no translation, no normalising). */
		Vector3 TransformNormal(const Matrix4& M) const;
		/** Shortest rotation turning this direction onto dest. */
		Quaternion getRotationTo(const Vector3& dest, const Vector3& fallbackAxis = Vector3(0.f, 0.f, 0.f)) const;
		Radian angleBetween(const Vector3& other) const;
		Vector3 randomDeviant(const Radian& angle, const Vector3& up = Vector3(0.f, 0.f, 0.f)) const;
		Vector3 perpendicular() const;
		/** Index of the component of largest magnitude; ties go to the later axis. */
		int dominantAxis() const;

		static const Vector3 ZERO;
		static const Vector3 UNIT_X;
		static const Vector3 UNIT_Y;
		static const Vector3 UNIT_Z;
		static const Vector3 NEGATIVE_UNIT_X;
		static const Vector3 NEGATIVE_UNIT_Y;
		static const Vector3 NEGATIVE_UNIT_Z;
		static const Vector3 UNIT_SCALE;
	};

	inline constexpr Vector3 Vector3::ZERO{0.f, 0.f, 0.f};
	inline constexpr Vector3 Vector3::UNIT_X{1.f, 0.f, 0.f};
	inline constexpr Vector3 Vector3::UNIT_Y{0.f, 1.f, 0.f};
	inline constexpr Vector3 Vector3::UNIT_Z{0.f, 0.f, 1.f};
	inline constexpr Vector3 Vector3::NEGATIVE_UNIT_X{-1.f, 0.f, 0.f};
	inline constexpr Vector3 Vector3::NEGATIVE_UNIT_Y{0.f, -1.f, 0.f};
	inline constexpr Vector3 Vector3::NEGATIVE_UNIT_Z{0.f, 0.f, -1.f};
	inline constexpr Vector3 Vector3::UNIT_SCALE{1.f, 1.f, 1.f};

	/** A point transformed as the row vector (x, y, z, 1) times M, without a divide by w. */
	Vector3 operator*(const Vector3& v, const Matrix4& M);
}
