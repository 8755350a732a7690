/*
 * Converts rotations between quaternions, angle and axis, matrices, axis triples and Euler angles,
 * and interpolates between them. Matrix3 and Matrix4 share two templates, so both follow one sign
 * convention, and the axis functions go through a temporary Matrix3. Squad is three Slerp calls,
 * and Intermediate, built on Log and Exp, makes inner control points for it. The matrix, vector
 * rotation and Slerp formulas assume unit length without checking it, while Inverse and ToRadians
 * divide the length out and nlerp restores it.
 */
#include "math/Quaternion.h"

#include <cmath>
#include <cstring>
#include "math/Math.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"

namespace KelmEngine
{
	Quaternion::Quaternion(const Vector3& from, const Vector3& to) : x(0.f), y(0.f), z(0.f), w(1.f)
	{
		float L = from.length() * to.length();
		// A product of lengths this small gives no usable direction, so the identity set by the
		// initialiser list stays.
		if (std::fabs(L) <= 0.001f)
			return;
		float c = from.dotProduct(to) / L;
		// Rounding can push the cosine just past 1 or -1, outside the domain of the arc cosine.
		c = c < -1.f ? -1.f : (c > 1.f ? 1.f : c);
		float angle = Math::ACos(c);
		Vector3 axis = from.crossProduct(to);
		if (c < 0.f && axis.length() < 0.001f)
		{
			// Nearly opposite: any axis perpendicular to `from` will do.
			int A = from.dominantAxis();
			// Swapping two components and negating one makes the dot product with `from` zero, and
			// starting at the dominant axis keeps the result away from zero length. For from = (0,
			// 0, 2), A is 2 and A1 is 0, so the axis becomes (2, 0, 0) before normalising.
			int A1 = (A + 1) % 3, A2 = (A + 2) % 3;
			axis[A] = -from[A1];
			axis[A1] = from[A];
			axis[A2] = 0.f;
		}
		axis.normalise();
		FromAngleAxis(Radian(angle), axis);
	}

	// The axis must be unit length for the result to be a unit quaternion. A quarter turn about z
	// has a half angle of 45 degrees and gives (0, 0, 0.7071, 0.7071).
	void Quaternion::FromAngleAxis(const Radian& angle, const Vector3& axis)
	{
		float half = 0.5f * angle.valueRadians();
		float s = std::sin(half);
		x = s * axis.x;
		y = s * axis.y;
		z = s * axis.z;
		w = std::cos(half);
	}

	void Quaternion::ToAngleAxis(Radian& angle, Vector3& axis) const
	{
		// The angle comes from w alone, so it is right only for a unit quaternion; the axis is
		// rescaled by its own length. With no vector part the axis is undefined, and UNIT_X with
		// angle 0 stands in.
		float sq = x * x + y * y + z * z;
		if (sq > 0.0f)
		{
			angle = Radian(2.0f * Math::ACos(w));
			float inv = 1.0f / std::sqrt(sq);
			axis = Vector3(x * inv, y * inv, z * inv);
		}
		else
		{
			angle = Radian(0.0f);
			axis = Vector3::UNIT_X;
		}
	}

	namespace
	{
		template <class M>
		void QuatFromMatrix(Quaternion& q, const M& m)
		{
			// For a rotation matrix the trace is 4w² - 1. A positive trace therefore means w is
			// large enough to divide by, and r below equals 2|w|.
			float trace = m[0][0] + m[1][1] + m[2][2];
			if (trace > 0.0f)
			{
				float r = std::sqrt(trace + 1.0f);
				q.w = 0.5f * r;
				float s = 0.5f / r;
				q.x = (m[1][2] - m[2][1]) * s;
				q.y = (m[2][0] - m[0][2]) * s;
				q.z = (m[0][1] - m[1][0]) * s;
			}
			else
			{
				static const int next[3] = {1, 2, 0};
				// Here w may be near zero, so the largest diagonal element picks the largest of x,
				// y and z as the divisor instead. A half turn about x has diagonal (1, -1, -1):
				// the trace is -1, i stays 0, r is 2, and the result is x = 1, w = 0.
				int i = 0;
				if (m[1][1] > m[0][0])
					i = 1;
				if (m[2][2] > m[i][i])
					i = 2;
				// Taking j and k in cyclic order after i keeps the sign of the w difference below
				// correct for each choice of i.
				int j = next[i];
				int k = next[j];
				float r = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
				float* comp[3] = {&q.x, &q.y, &q.z};
				*comp[i] = 0.5f * r;
				float s = 0.5f / r;
				q.w = (m[j][k] - m[k][j]) * s;
				*comp[j] = (m[i][j] + m[j][i]) * s;
				*comp[k] = (m[i][k] + m[k][i]) * s;
			}
		}

		template <class M>
		void QuatToMatrix(const Quaternion& q, M& m)
		{
			// Doubling the components first lets the products be shared. Row 0 ends up as the
			// rotated x axis, row 1 the y axis and row 2 the z axis, the row-vector layout that
			// QuatFromMatrix reads back.
			float tx = q.x + q.x, ty = q.y + q.y, tz = q.z + q.z;
			float twx = tx * q.w, twy = ty * q.w, twz = tz * q.w;
			float txx = tx * q.x, txy = ty * q.x, txz = tz * q.x;
			float tyy = ty * q.y, tyz = tz * q.y, tzz = tz * q.z;
			m[0][0] = 1.0f - (tyy + tzz);
			m[0][1] = txy + twz;
			m[0][2] = txz - twy;
			m[1][0] = txy - twz;
			m[1][1] = 1.0f - (txx + tzz);
			m[1][2] = tyz + twx;
			m[2][0] = txz + twy;
			m[2][1] = tyz - twx;
			m[2][2] = 1.0f - (txx + tyy);
		}
	}

	void Quaternion::FromRotationMatrix(const Matrix3& rot) { QuatFromMatrix(*this, rot); }
	void Quaternion::FromRotationMatrix(const Matrix4& rot) { QuatFromMatrix(*this, rot); }
	void Quaternion::ToRotationMatrix(Matrix3& rot) const { QuatToMatrix(*this, rot); }

	void Quaternion::ToRotationMatrix(Matrix4& rot, const Vector3& translation) const
	{
		QuatToMatrix(*this, rot);
		rot.m[0][3] = rot.m[1][3] = rot.m[2][3] = 0.f;
		// With row vectors the translation belongs in the last row, and the last column stays (0,
		// 0, 0, 1).
		rot.m[3][0] = translation.x;
		rot.m[3][1] = translation.y;
		rot.m[3][2] = translation.z;
		rot.m[3][3] = 1.f;
	}

	void Quaternion::FromAxes(const Vector3* axes) { FromAxes(axes[0], axes[1], axes[2]); }

	// The axes go in as columns, the same layout ToAxes reads, whereas xAxis, yAxis and zAxis read
	// rows. Mixing the two families gives the inverse rotation.
	void Quaternion::FromAxes(const Vector3& xa, const Vector3& ya, const Vector3& za)
	{
		Matrix3 rot;
		rot.SetColumn(0, xa);
		rot.SetColumn(1, ya);
		rot.SetColumn(2, za);
		FromRotationMatrix(rot);
	}

	void Quaternion::ToAxes(Vector3* axes) const { ToAxes(axes[0], axes[1], axes[2]); }

	void Quaternion::ToAxes(Vector3& xa, Vector3& ya, Vector3& za) const
	{
		Matrix3 rot;
		ToRotationMatrix(rot);
		xa = rot.GetColumn(0);
		ya = rot.GetColumn(1);
		za = rot.GetColumn(2);
	}

	Vector3 Quaternion::xAxis() const
	{
		Matrix3 rot;
		ToRotationMatrix(rot);
		return Vector3(rot.m[0][0], rot.m[0][1], rot.m[0][2]);
	}

	Vector3 Quaternion::yAxis() const
	{
		Matrix3 rot;
		ToRotationMatrix(rot);
		return Vector3(rot.m[1][0], rot.m[1][1], rot.m[1][2]);
	}

	Vector3 Quaternion::zAxis() const
	{
		Matrix3 rot;
		ToRotationMatrix(rot);
		return Vector3(rot.m[2][0], rot.m[2][1], rot.m[2][2]);
	}

	Vector3 Quaternion::operator*(const Vector3& v) const
	{
		// Expands q * v * q⁻¹ into two cross products, v + 2w(q × v) + 2q × (q × v), which holds
		// only for unit length and avoids building a matrix.
		Vector3 qv(x, y, z);
		Vector3 uv = qv.crossProduct(v);
		Vector3 uuv = qv.crossProduct(uv);
		uv *= (2.0f * w);
		uuv *= 2.0f;
		return v + uv + uuv;
	}

	float Quaternion::normalise()
	{
		float len = Norm();
		float factor = 1.0f / std::sqrt(len);
		x *= factor;
		y *= factor;
		z *= factor;
		w *= factor;
		return len;
	}

	Quaternion Quaternion::Inverse() const
	{
		// Dividing the conjugate by the squared length also inverts quaternions that are not unit
		// length; UnitInverse skips that division. A zero quaternion has no inverse and gives
		// ZERO.
		float n = Norm();
		if (n > 0.0f)
		{
			float inv = 1.0f / n;
			return Quaternion(-x * inv, -y * inv, -z * inv, w * inv);
		}
		return ZERO;
	}

	Quaternion Quaternion::Exp() const
	{
		// Reads only the vector part, taken as half angle times axis, and ignores w. Near angle 0
		// the ratio sin(angle) / angle tends to 1, so the vector is copied and a division by zero
		// is avoided.
		float angle = std::sqrt(x * x + y * y + z * z);
		float s = std::sin(angle);
		Quaternion r;
		r.w = std::cos(angle);
		if (std::fabs(s) >= 0.001f)
		{
			float coeff = s / angle;
			r.x = coeff * x;
			r.y = coeff * y;
			r.z = coeff * z;
		}
		else
		{
			r.x = x;
			r.y = y;
			r.z = z;
		}
		return r;
	}

	Quaternion Quaternion::Log() const
	{
		Quaternion r;
		r.w = 0.0f;
		// The reverse of Exp for unit input: a quarter turn about z has angle 0.785 and sine
		// 0.7071, giving z = 0.785 and w = 0. When w is at or beyond 1 in size, or the sine is
		// tiny, the vector part is copied.
		if (std::fabs(w) < 1.0f)
		{
			float angle = Math::ACos(w);
			float s = std::sin(angle);
			if (std::fabs(s) >= 0.001f)
			{
				float coeff = angle / s;
				r.x = coeff * x;
				r.y = coeff * y;
				r.z = coeff * z;
				return r;
			}
		}
		r.x = x;
		r.y = y;
		r.z = z;
		return r;
	}

	bool Quaternion::equals(const Quaternion& q, const Radian& tolerance) const
	{
		// The arc cosine of the dot product is half the angle between the two rotations, so a
		// tolerance of 0.01 accepts rotations about 0.02 radians apart. An angle near pi means q
		// is close to the negated quaternion, which is the same rotation.
		float angle = Math::ACos(Dot(q));
		return std::fabs(angle) <= tolerance.valueRadians() || Math::RealEqual(angle, Math::PI, tolerance.valueRadians());
	}

	Quaternion Quaternion::Slerp(float t, const Quaternion& p, const Quaternion& q, bool /*shortestPath*/)
	{
		float c = p.Dot(q);
		float c0, c1;
		// Close to parallel, sin(angle) nears zero and the division would blow up, so plain linear
		// weights take over; that result is not renormalised.
		if (std::fabs(c) < 0.9999f)
		{
			float angle = std::acos(std::fabs(c));
			float invSin = 1.0f / std::sin(angle);
			c0 = std::sin((1.0f - t) * angle) * invSin;
			c1 = std::sin(t * angle) * invSin;
		}
		else
		{
			c0 = 1.0f - t;
			c1 = t;
		}
		// The angle was measured from |c|, so a negative dot needs q negated to match. This takes
		// the shorter arc.
		if (c < 0.0f)
			c1 = -c1;
		return p * c0 + q * c1;
	}

	Quaternion Quaternion::SlerpExtraSpins(float t, const Quaternion& p, const Quaternion& q, int extraSpins)
	{
		float angle = Math::ACos(p.Dot(q));
		if (std::fabs(angle) < 0.001f)
			return p;
		float s = std::sin(angle);
		// A half turn in quaternion space is a full turn of the rotation, hence pi per extra spin.
		// At t = 1 an odd count ends on -q, still the rotation q.
		float phase = Math::PI * extraSpins * t;
		float c0 = std::sin((1.0f - t) * angle - phase) / s;
		float c1 = std::sin(t * angle + phase) / s;
		return p * c0 + q * c1;
	}

	void Quaternion::Intermediate(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2, Quaternion& a, Quaternion& b)
	{
		// Needs unit inputs because of UnitInverse. Evenly spaced rotations about one axis make p0
		// equal p1, so arg is zero and both a and b equal q1.
		Quaternion p0 = q0.UnitInverse() * q1;
		Quaternion p1 = q1.UnitInverse() * q2;
		Quaternion arg = (p0.Log() - p1.Log()) * 0.25f;
		a = q1 * arg.Exp();
		b = q1 * (-arg).Exp();
	}

	Quaternion Quaternion::Squad(float t, const Quaternion& p, const Quaternion& a, const Quaternion& b, const Quaternion& q, bool shortestPath)
	{
		Quaternion s1 = Slerp(t, p, q, shortestPath);
		Quaternion s2 = Slerp(t, a, b, shortestPath);
		// The weight 2t(1 - t) is 0 at both ends, so the curve passes through the rotations p and
		// q, and it peaks at 0.5 halfway, where a and b pull most.
		return Slerp(2.0f * t * (1.0f - t), s1, s2, shortestPath);
	}

	Quaternion Quaternion::nlerp(float t, const Quaternion& p, const Quaternion& q, bool shortestPath)
	{
		Quaternion r;
		if (shortestPath && p.Dot(q) < 0.0f)
			r = p + ((-q) - p) * t;
		else
			r = p + (q - p) * t;
		r.normalise();
		return r;
	}

	Radian Quaternion::getRoll(bool reprojectAxis) const
	{
		// The reprojected form measures where the rotated x axis points within the xy plane. Pitch
		// and yaw do the same with the y axis in yz and the z axis in xz.
		if (reprojectAxis)
			return Radian(std::atan2(2 * x * y + 2 * z * w, 1.0f - (2 * y * y + 2 * z * z)));
		return Radian(std::atan2(2 * (x * y + w * z), w * w + x * x - y * y - z * z));
	}

	Radian Quaternion::getPitch(bool reprojectAxis) const
	{
		if (reprojectAxis)
			return Radian(std::atan2(2 * y * z + 2 * w * x, 1.0f - (2 * x * x + 2 * z * z)));
		return Radian(std::atan2(2 * (y * z + w * x), w * w - x * x - y * y + z * z));
	}

	Radian Quaternion::getYaw(bool reprojectAxis) const
	{
		if (reprojectAxis)
			return Radian(std::atan2(2 * x * z + 2 * w * y, 1.0f - (2 * x * x + 2 * y * y)));
		// This form is an arc sine, so it stays within a quarter turn either way, unlike the
		// full-circle arc tangent above.
		return Radian(Math::ASin(-2 * (x * z - w * y)));
	}

	void Quaternion::threeaxisrot(float r11, float r12, float r21, float r31, float r32, float& res0, float& res1, float& res2)
	{
		res0 = std::atan2(r31, r32);
		res1 = std::asin(r21);
		res2 = std::atan2(r11, r12);
	}

	void Quaternion::ToEulerAnglesSequence(float& a, float& b, float& c, const char* seq) const
	{
		if (!seq || std::strlen(seq) != 3)
			return;
		// In each order a, b and c are the angles about x, y and z, and the middle letter's angle
		// is the arc sine. A quarter turn about z with "xyz" gives a = 0, b = 0 and c = pi / 2.
		const float W = w * w, X = x * x, Y = y * y, Z = z * z;
		if (std::strcmp(seq, "yxz") == 0)
		{
			a = std::asin(2 * (y * z + x * w));
			b = std::atan2(-2 * (x * z - y * w), W - X - Y + Z);
			c = std::atan2(-2 * (x * y - z * w), W - X + Y - Z);
		}
		else if (std::strcmp(seq, "xzy") == 0)
		{
			a = std::atan2(-2 * (y * z - x * w), W - X + Y - Z);
			b = std::atan2(-2 * (x * z - y * w), W + X - Y - Z);
			c = std::asin(2 * (x * y + z * w));
		}
		else if (std::strcmp(seq, "zxy") == 0)
		{
			a = std::asin(-2 * (y * z - x * w));
			b = std::atan2(2 * (x * z + y * w), W - X - Y + Z);
			c = std::atan2(2 * (x * y + z * w), W - X + Y - Z);
		}
		else if (std::strcmp(seq, "xyz") == 0)
		{
			a = std::atan2(2 * (y * z + x * w), W - X - Y + Z);
			b = std::asin(-2 * (x * z - y * w));
			c = std::atan2(2 * (x * y + z * w), W + X - Y - Z);
		}
		else if (std::strcmp(seq, "zyx") == 0)
		{
			a = std::atan2(-2 * (y * z - x * w), W - X - Y + Z);
			b = std::asin(2 * (x * z + y * w));
			c = std::atan2(-2 * (x * y - z * w), W + X - Y - Z);
		}
		else if (std::strcmp(seq, "yzx") == 0)
		{
			// The results land in b, c, a order because the helper returns the first, middle and
			// last rotations of the sequence.
			threeaxisrot(2 * (y * z + x * w), W - X + Y - Z, -2 * (x * y - z * w), 2 * (x * z + y * w), W + X - Y - Z, b, c, a);
		}
	}

	void Quaternion::ToRadians(float* first, float* second, float* third) const
	{
		// Twice test over unit is the sine of the first angle. Beyond 0.499 that angle is within
		// about 4 degrees of a quarter turn, where the other two turn about nearly the same axis,
		// so the third is fixed at 0 and the second carries both.
		float test = x * y + z * w;
		float unit = x * x + y * y + z * z + w * w;
		if (test > 0.499f * unit)
		{
			*first = Math::PI / 2;
			*second = 2 * std::atan2(x, w);
			*third = 0;
		}
		else if (test < -0.499f * unit)
		{
			*first = -Math::PI / 2;
			*second = -2 * std::atan2(x, w);
			*third = 0;
		}
		else
		{
			*first = std::asin(2 * test / unit);
			*second = std::atan2(2 * y * w - 2 * x * z, x * x - y * y - z * z + w * w);
			*third = std::atan2(2 * x * w - 2 * y * z, -x * x + y * y - z * z + w * w);
		}
	}
}
