#pragma once

#include <cmath>
#include "math/Vector3.h"
#include "math/Radian.h"

namespace KelmEngine
{
	class Matrix3;
	class Matrix4;

	/** Rotation quaternion stored x, y, z, w (vector part first). The product a * b is the Hamilton
	 * product: as rotations it applies b first, then a. Matrices built from it use the row-vector form. */
	class Quaternion
	{
	public:
		float x, y, z, w;

		constexpr Quaternion() : x(0.f), y(0.f), z(0.f), w(1.f) {}
		constexpr Quaternion(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
		Quaternion(const Radian& angle, const Vector3& axis) { FromAngleAxis(angle, axis); }
		explicit Quaternion(const Matrix3& rot) { FromRotationMatrix(rot); }
		explicit Quaternion(const Matrix4& rot) { FromRotationMatrix(rot); }
		/** The rotation that turns `from` onto `to`. */
		Quaternion(const Vector3& from, const Vector3& to);

		float operator[](int i) const { return (&x)[i]; }
		float& operator[](int i) { return (&x)[i]; }
		const float* ptr() const { return &x; }

		bool operator==(const Quaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
		bool operator!=(const Quaternion& q) const { return !(*this == q); }

		void FromAngleAxis(const Radian& angle, const Vector3& axis);
		void ToAngleAxis(Radian& angle, Vector3& axis) const;
		void FromRotationMatrix(const Matrix3& rot);
		void FromRotationMatrix(const Matrix4& rot);
		void ToRotationMatrix(Matrix3& rot) const;
		void ToRotationMatrix(Matrix4& rot, const Vector3& translation) const;
		void FromAxes(const Vector3* axes);
		void FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis);
		void ToAxes(Vector3* axes) const;
		void ToAxes(Vector3& xAxis, Vector3& yAxis, Vector3& zAxis) const;
		Vector3 xAxis() const;
		Vector3 yAxis() const;
		Vector3 zAxis() const;

		Quaternion operator+(const Quaternion& q) const { return Quaternion(x + q.x, y + q.y, z + q.z, w + q.w); }
		Quaternion operator-(const Quaternion& q) const { return Quaternion(x - q.x, y - q.y, z - q.z, w - q.w); }
		Quaternion operator*(const Quaternion& q) const
		{
			return Quaternion(
				w * q.x + x * q.w + y * q.z - z * q.y,
				w * q.y + y * q.w + z * q.x - x * q.z,
				w * q.z + z * q.w + x * q.y - y * q.x,
				w * q.w - x * q.x - y * q.y - z * q.z);
		}
		Quaternion operator*(float s) const { return Quaternion(x * s, y * s, z * s, w * s); }
		friend Quaternion operator*(float s, const Quaternion& q) { return q * s; }
		Quaternion operator-() const { return Quaternion(-x, -y, -z, -w); }
		/** v rotated by this quaternion. */
		Vector3 operator*(const Vector3& v) const;

		float Dot(const Quaternion& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
		/** The squared length. */
		float Norm() const { return x * x + y * y + z * z + w * w; }
		/** Divides by the length; returns the former Norm. A zero quaternion becomes NaN. */
		float normalise();
		Quaternion Inverse() const;
		Quaternion UnitInverse() const { return Quaternion(-x, -y, -z, w); }
		Quaternion Exp() const;
		Quaternion Log() const;
		/** Same rotation within the tolerance; q and -q compare equal. */
		bool equals(const Quaternion& q, const Radian& tolerance) const;

		static Quaternion Slerp(float t, const Quaternion& p, const Quaternion& q, bool shortestPath = true);
		static Quaternion SlerpExtraSpins(float t, const Quaternion& p, const Quaternion& q, int extraSpins);
		static void Intermediate(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2, Quaternion& a, Quaternion& b);
		static Quaternion Squad(float t, const Quaternion& p, const Quaternion& a, const Quaternion& b, const Quaternion& q, bool shortestPath = true);
		static Quaternion nlerp(float t, const Quaternion& p, const Quaternion& q, bool shortestPath = true);

		Radian getRoll(bool reprojectAxis = true) const;
		Radian getPitch(bool reprojectAxis = true) const;
		Radian getYaw(bool reprojectAxis = true) const;
		static void threeaxisrot(float r11, float r12, float r21, float r31, float r32, float& res0, float& res1, float& res2);
		/** Euler angles for one of "yxz", "xzy", "zxy", "xyz", "zyx", "yzx"; any other text writes nothing. */
		void ToEulerAnglesSequence(float& a, float& b, float& c, const char* sequence) const;
		void ToRadians(float* first, float* second, float* third) const;

		static const Quaternion ZERO;
		static const Quaternion IDENTITY;
	};

	inline constexpr Quaternion Quaternion::ZERO{0.f, 0.f, 0.f, 0.f};
	inline constexpr Quaternion Quaternion::IDENTITY{0.f, 0.f, 0.f, 1.f};
}
