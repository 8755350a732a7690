/*
 * Implements arithmetic, inversion and scale handling for row-vector 4x4 matrices, plus the
 * Vector3 operations that need matrices or quaternions. Adjoint, determinant and inverse share one
 * cofactor helper, and the scale methods share one row-length helper, so a change to either
 * reaches all its users. Transforms are composed as rotation, then scale, then translation, and
 * makeInverseTransform undoes those steps in reverse order.
 */
#include "math/Matrix4.h"

#include <cmath>
#include "math/Math.h"
#include "math/QMatrix.h"
#include "math/Quaternion.h"
#include "math/Vector4.h"

namespace KelmEngine
{
	Matrix4::Matrix4(const QMatrix& q)
	{
		*this = IDENTITY;
		m[0][0] = q.m11();
		m[0][1] = q.m12();
		m[1][0] = q.m21();
		m[1][1] = q.m22();
		// The 2D offset goes into the last row, where row vectors pick up translation; z passes
		// through unchanged.
		m[3][0] = q.dx();
		m[3][1] = q.dy();
	}

	Matrix4 Matrix4::operator*(const Matrix4& b) const
	{
		// Each output row is the sum of B's rows weighted by the row of A: four-wide and branch-free.
		Matrix4 r;
		for (int i = 0; i < 4; ++i)
		{
			const float a0 = m[i][0], a1 = m[i][1], a2 = m[i][2], a3 = m[i][3];
			for (int j = 0; j < 4; ++j)
				r.m[i][j] = a0 * b.m[0][j] + a1 * b.m[1][j] + a2 * b.m[2][j] + a3 * b.m[3][j];
		}
		return r;
	}

	Matrix4 Matrix4::operator*(float s) const
	{
		Matrix4 r;
		for (int i = 0; i < 16; ++i)
			r._m[i] = _m[i] * s;
		return r;
	}

	Matrix4 Matrix4::operator+(const Matrix4& b) const
	{
		Matrix4 r;
		for (int i = 0; i < 16; ++i)
			r._m[i] = _m[i] + b._m[i];
		return r;
	}

	Matrix4 Matrix4::operator-(const Matrix4& b) const
	{
		Matrix4 r;
		for (int i = 0; i < 16; ++i)
			r._m[i] = _m[i] - b._m[i];
		return r;
	}

	Matrix4 Matrix4::transpose() const
	{
		Matrix4 r;
		for (int i = 0; i < 4; ++i)
			for (int j = 0; j < 4; ++j)
				r.m[i][j] = m[j][i];
		return r;
	}

	namespace
	{
		// Cofactors of the whole matrix: c[i][j] is the signed minor of element [i][j].
		void Cofactors(const Matrix4& a, float c[4][4])
		{
			const float m00 = a.m[0][0], m01 = a.m[0][1], m02 = a.m[0][2], m03 = a.m[0][3];
			const float m10 = a.m[1][0], m11 = a.m[1][1], m12 = a.m[1][2], m13 = a.m[1][3];
			const float m20 = a.m[2][0], m21 = a.m[2][1], m22 = a.m[2][2], m23 = a.m[2][3];
			const float m30 = a.m[3][0], m31 = a.m[3][1], m32 = a.m[3][2], m33 = a.m[3][3];

			// v0 to v5 are the 2x2 determinants of rows 2 and 3 over column pairs 01, 02, 03, 12,
			// 13 and 23, which the cofactors of rows 0 and 1 both need.
			float v0 = m20 * m31 - m21 * m30;
			float v1 = m20 * m32 - m22 * m30;
			float v2 = m20 * m33 - m23 * m30;
			float v3 = m21 * m32 - m22 * m31;
			float v4 = m21 * m33 - m23 * m31;
			float v5 = m22 * m33 - m23 * m32;

			c[0][0] = +(v5 * m11 - v4 * m12 + v3 * m13);
			c[0][1] = -(v5 * m10 - v2 * m12 + v1 * m13);
			c[0][2] = +(v4 * m10 - v2 * m11 + v0 * m13);
			c[0][3] = -(v3 * m10 - v1 * m11 + v0 * m12);

			c[1][0] = -(v5 * m01 - v4 * m02 + v3 * m03);
			c[1][1] = +(v5 * m00 - v2 * m02 + v1 * m03);
			c[1][2] = -(v4 * m00 - v2 * m01 + v0 * m03);
			c[1][3] = +(v3 * m00 - v1 * m01 + v0 * m02);

			// The cofactors of row 2 leave that row out, so the pairs are rebuilt from rows 1 and
			// 3; the last block uses rows 1 and 2.
			v0 = m10 * m31 - m11 * m30;
			v1 = m10 * m32 - m12 * m30;
			v2 = m10 * m33 - m13 * m30;
			v3 = m11 * m32 - m12 * m31;
			v4 = m11 * m33 - m13 * m31;
			v5 = m12 * m33 - m13 * m32;

			c[2][0] = +(v5 * m01 - v4 * m02 + v3 * m03);
			c[2][1] = -(v5 * m00 - v2 * m02 + v1 * m03);
			c[2][2] = +(v4 * m00 - v2 * m01 + v0 * m03);
			c[2][3] = -(v3 * m00 - v1 * m01 + v0 * m02);

			v0 = m21 * m10 - m20 * m11;
			v1 = m22 * m10 - m20 * m12;
			v2 = m23 * m10 - m20 * m13;
			v3 = m22 * m11 - m21 * m12;
			v4 = m23 * m11 - m21 * m13;
			v5 = m23 * m12 - m22 * m13;

			c[3][0] = -(v5 * m01 - v4 * m02 + v3 * m03);
			c[3][1] = +(v5 * m00 - v2 * m02 + v1 * m03);
			c[3][2] = -(v4 * m00 - v2 * m01 + v0 * m03);
			c[3][3] = +(v3 * m00 - v1 * m01 + v0 * m02);
		}
	}

	Matrix4 Matrix4::adjoint() const
	{
		float c[4][4];
		Cofactors(*this, c);
		Matrix4 r;
		// The adjugate is the transpose of the cofactor matrix, hence the swapped indices; this
		// matrix times it equals the determinant times the identity.
		for (int i = 0; i < 4; ++i)
			for (int j = 0; j < 4; ++j)
				r.m[i][j] = c[j][i];
		return r;
	}

	float Matrix4::determinant() const
	{
		float c[4][4];
		Cofactors(*this, c);
		// Expands along row 0. The cofactors already carry their signs, so the terms are simply
		// added: diag(2, 3, 4, 1) gives c[0][0] = 12 and a determinant of 24.
		return m[0][0] * c[0][0] + m[0][1] * c[0][1] + m[0][2] * c[0][2] + m[0][3] * c[0][3];
	}

	Matrix4 Matrix4::inverse() const
	{
		float c[4][4];
		Cofactors(*this, c);
		float det = m[0][0] * c[0][0] + m[0][1] * c[0][1] + m[0][2] * c[0][2] + m[0][3] * c[0][3];
		float invDet = 1.0f / det;
		Matrix4 r;
		for (int i = 0; i < 4; ++i)
			for (int j = 0; j < 4; ++j)
				r.m[i][j] = c[j][i] * invDet;
		return r;
	}

	void Matrix4::makeTransform(const Vector3& position, const Vector3& scale, const Quaternion& orientation)
	{
		Matrix4 rot;
		orientation.ToRotationMatrix(rot, Vector3::ZERO);
		for (int i = 0; i < 3; ++i)
		{
			// Scaling by column makes the scale act after the rotation, along the axes of the
			// target space.
			m[i][0] = rot.m[i][0] * scale.x;
			m[i][1] = rot.m[i][1] * scale.y;
			m[i][2] = rot.m[i][2] * scale.z;
			m[i][3] = 0.f;
		}
		m[3][0] = position.x;
		m[3][1] = position.y;
		m[3][2] = position.z;
		m[3][3] = 1.f;
	}

	void Matrix4::makeInverseTransform(const Vector3& position, const Vector3& scale, const Quaternion& orientation)
	{
		// No component of scale may be zero, since its reciprocal would be infinite and spread
		// into the result.
		Vector3 invScale(1.f / scale.x, 1.f / scale.y, 1.f / scale.z);
		Quaternion invRot = orientation.Inverse();
		// The offset has to be unscaled and then unrotated to cancel position. With no rotation,
		// scale 2 and position 10, x = 3 maps to 16; the inverse has offset -5 and takes 16 to 8 -
		// 5 = 3.
		Vector3 invTrans = invRot * ((-position) * invScale);
		Matrix4 rot;
		invRot.ToRotationMatrix(rot, Vector3::ZERO);
		for (int i = 0; i < 3; ++i)
		{
			// Rows are scaled here, not columns, because the inverse divides out the scale before
			// it rotates back.
			m[i][0] = rot.m[i][0] * invScale[i];
			m[i][1] = rot.m[i][1] * invScale[i];
			m[i][2] = rot.m[i][2] * invScale[i];
			m[i][3] = 0.f;
		}
		m[3][0] = invTrans.x;
		m[3][1] = invTrans.y;
		m[3][2] = invTrans.z;
		m[3][3] = 1.f;
	}

	void Matrix4::makeRot(const Quaternion& orientation, const Vector3& translation)
	{
		orientation.ToRotationMatrix(*this, translation);
	}

	Matrix4 Matrix4::InvertPRMatrix() const
	{
		Matrix4 r;
		for (int i = 0; i < 3; ++i)
		{
			for (int j = 0; j < 3; ++j)
				r.m[i][j] = m[j][i];
			r.m[i][3] = 0.f;
		}
		// The new offset is the old one negated and turned by the transposed rotation, which comes
		// down to a dot product with each original row. This holds only if those rows are
		// orthonormal.
		for (int j = 0; j < 3; ++j)
			r.m[3][j] = -(m[3][0] * m[j][0] + m[3][1] * m[j][1] + m[3][2] * m[j][2]);
		r.m[3][3] = 1.f;
		return r;
	}

	// Row i is where local axis i lands, so its xyz length is the stretch along that axis.
	static inline float RowSquaredLength(const Matrix4& a, int i)
	{
		return a.m[i][0] * a.m[i][0] + a.m[i][1] * a.m[i][1] + a.m[i][2] * a.m[i][2];
	}

	void Matrix4::RemoveScaling(float tolerance)
	{
		for (int i = 0; i < 3; ++i)
		{
			float L = RowSquaredLength(*this, i);
			if (L - tolerance >= 0.f)
			{
				float inv = 1.0f / std::sqrt(L);
				m[i][0] *= inv;
				m[i][1] *= inv;
				m[i][2] *= inv;
			}
		}
	}

	Matrix4 Matrix4::GetMatrixWithoutScale(float tolerance) const
	{
		Matrix4 r = *this;
		r.RemoveScaling(tolerance);
		return r;
	}

	// Returns the row lengths and normalises those rows in place. Tolerance is compared with the
	// squared length, so 0.01 stands for a length of 0.1; a row at or below it stays as it is and
	// reports 0.
	Vector3 Matrix4::ExtractScaling(float tolerance)
	{
		Vector3 s(0.f, 0.f, 0.f);
		for (int i = 0; i < 3; ++i)
		{
			float L = RowSquaredLength(*this, i);
			if (L > tolerance)
			{
				float len = std::sqrt(L);
				m[i][0] /= len;
				m[i][1] /= len;
				m[i][2] /= len;
				s[i] = len;
			}
		}
		return s;
	}

	Vector3 Matrix4::GetScaleVector(float tolerance) const
	{
		Vector3 s(0.f, 0.f, 0.f);
		for (int i = 0; i < 3; ++i)
		{
			float L = RowSquaredLength(*this, i);
			if (L > tolerance)
				s[i] = std::sqrt(L);
		}
		return s;
	}

	float Matrix4::GetScaleByAxis(int axis, float tolerance) const
	{
		float L = RowSquaredLength(*this, axis);
		return L > tolerance ? std::sqrt(L) : 0.f;
	}

	Matrix4 Matrix4::RemoveTranslation() const
	{
		Matrix4 r = *this;
		r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.f;
		return r;
	}

	// The test is on squared length, so a length of 1.0001 (squared, about 1.0002) counts as
	// scaled. Mirroring leaves row lengths at 1 and is not detected.
	bool Matrix4::hasScale() const
	{
		for (int i = 0; i < 3; ++i)
			if (std::fabs(RowSquaredLength(*this, i) - 1.0f) > 1e-4f)
				return true;
		return false;
	}

	// Takes the first three entries of column 3 to be zero in both operands and skips them; a
	// projection matrix would lose its w terms here.
	Matrix4 Matrix4::Multiply4x3(const Matrix4& b) const
	{
		Matrix4 r;
		for (int i = 0; i < 3; ++i)
		{
			for (int j = 0; j < 3; ++j)
				r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
			r.m[i][3] = 0.f;
		}
		for (int j = 0; j < 3; ++j)
			r.m[3][j] = m[3][0] * b.m[0][j] + m[3][1] * b.m[1][j] + m[3][2] * b.m[2][j] + m[3][3] * b.m[3][j];
		r.m[3][3] = m[3][3] * b.m[3][3];
		return r;
	}

	// Treats v as a point with w = 1 and ignores column 3; KelmVec3TransformCoord is the variant
	// that divides by the resulting w.
	Vector3 operator*(const Vector3& v, const Matrix4& M)
	{
		return Vector3(
			v.x * M.m[0][0] + v.y * M.m[1][0] + v.z * M.m[2][0] + M.m[3][0],
			v.x * M.m[0][1] + v.y * M.m[1][1] + v.z * M.m[2][1] + M.m[3][1],
			v.x * M.m[0][2] + v.y * M.m[1][2] + v.z * M.m[2][2] + M.m[3][2]);
	}

	Vector4 operator*(const Vector4& v, const Matrix4& M)
	{
		Vector4 r;
		for (int j = 0; j < 4; ++j)
			r[j] = v.x * M.m[0][j] + v.y * M.m[1][j] + v.z * M.m[2][j] + v.w * M.m[3][j];
		return r;
	}

	// Vector3 operations that rest on matrices and quaternions.

	Vector3 Vector3::TransformNormal(const Matrix4& M) const
	{
		return Vector3(
			x * M.m[0][0] + y * M.m[1][0] + z * M.m[2][0],
			x * M.m[0][1] + y * M.m[1][1] + z * M.m[2][1],
			x * M.m[0][2] + y * M.m[1][2] + z * M.m[2][2]);
	}

	Quaternion Vector3::getRotationTo(const Vector3& dest, const Vector3& fallbackAxis) const
	{
		Vector3 v0 = *this;
		Vector3 v1 = dest;
		v0.normalise();
		v1.normalise();
		float d = v0.dotProduct(v1);
		if (d >= 1.0f)
			return Quaternion::IDENTITY;
		Quaternion q;
		// For nearly opposite vectors s below would approach 0 and the cross product vanish, so a
		// half turn about a chosen axis is used. A caller's fallbackAxis is passed on as given.
		if (d < (1e-6f - 1.0f))
		{
			if (fallbackAxis != Vector3::ZERO)
			{
				q.FromAngleAxis(Radian(Math::PI), fallbackAxis);
			}
			else
			{
				Vector3 axis = Vector3::UNIT_X.crossProduct(*this);
				if (axis.squaredLength() < 1e-12f)
					axis = Vector3::UNIT_Y.crossProduct(*this);
				axis.normalise();
				q.FromAngleAxis(Radian(Math::PI), axis);
			}
		}
		else
		{
			// Half-angle form without trigonometry: s is twice the cosine of half the angle. For
			// perpendicular vectors d = 0, s = 1.414, w = 0.707 and the axis part has length
			// 0.707, a quarter turn.
			float s = std::sqrt((1 + d) * 2);
			float invs = 1 / s;
			Vector3 c = v0.crossProduct(v1);
			q.x = c.x * invs;
			q.y = c.y * invs;
			q.z = c.z * invs;
			q.w = s * 0.5f;
			q.normalise();
		}
		return q;
	}

	Radian Vector3::angleBetween(const Vector3& other) const
	{
		float lenProduct = length() * other.length();
		if (lenProduct < 1e-6f)
			lenProduct = 1e-6f;
		float f = dotProduct(other) / lenProduct;
		// Rounding can push the ratio just past 1 in size, outside the domain of arc cosine.
		f = f < -1.0f ? -1.0f : (f > 1.0f ? 1.0f : f);
		return Radian(Math::ACos(f));
	}

	// Spins the up vector about this one by a random amount, then tilts this vector by angle about
	// the result. With a perpendicular up, the tilt is fixed in size and random only in direction.
	Vector3 Vector3::randomDeviant(const Radian& angle, const Vector3& up) const
	{
		Vector3 newUp = (up == Vector3::ZERO) ? perpendicular() : up;
		Quaternion q;
		q.FromAngleAxis(Radian(Math::UnitRandom() * Math::TWO_PI), *this);
		newUp = q * newUp;
		q.FromAngleAxis(angle, newUp);
		return q * (*this);
	}

	Vector3 Vector3::perpendicular() const
	{
		// The cross product with X vanishes when this vector lies along X, so Y takes over in that
		// case.
		Vector3 p = crossProduct(Vector3::UNIT_X);
		if (p.squaredLength() < 1e-12f)
			p = crossProduct(Vector3::UNIT_Y);
		p.normalise();
		return p;
	}

	int Vector3::dominantAxis() const
	{
		float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
		int axis = (ax > ay) ? 0 : 1;
		float best = (ax > ay) ? ax : ay;
		// Strict comparisons send ties to the later axis: (1, 1, 1) gives 2.
		return (best > az) ? axis : 2;
	}
}
