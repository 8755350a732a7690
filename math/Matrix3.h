/*
 * Holds nine floats as three rows and declares the linear algebra done on them, from element
 * access and products to decompositions and conversions between rotation forms. Operators hand
 * back new matrices, while the decompositions deliver their factors through reference arguments.
 * Apart from the static constants, m is the only data, so a matrix copies as plain floats.
 */
#pragma once

#include "math/Vector3.h"
#include "math/Radian.h"

namespace KelmEngine
{
	/* A forward declaration is enough because Matrix4 appears here only as a reference parameter. */
	class Matrix4;

	/** 3x3 float matrix, row-major. RotX/RotY/RotZ and row-vector products follow the engine's row
	 * convention; the axis-angle, Euler, orthonormalisation, QDU and SVD routines work on columns. */
	class Matrix3
	{
	public:
		float m[3][3];

		/* Leaves m uninitialised in a plain declaration such as Matrix3 r; so fill each element
		   before reading it, or start from ZERO or IDENTITY. */
		Matrix3() = default;
		constexpr Matrix3(float e00, float e01, float e02, float e10, float e11, float e12, float e20, float e21, float e22)
			: m{{e00, e01, e02}, {e10, e11, e12}, {e20, e21, e22}}
		{
		}
		/** The upper-left 3x3 of a Matrix4. */
		explicit Matrix3(const Matrix4& mat);

		/* Yields a pointer to the row, so mat[r][c] reaches one element; neither index is
		   range-checked. */
		float* operator[](int row) { return m[row]; }
		const float* operator[](int row) const { return m[row]; }

		Vector3 GetColumn(int i) const { return Vector3(m[0][i], m[1][i], m[2][i]); }
		void SetColumn(int i, const Vector3& v) { m[0][i] = v.x; m[1][i] = v.y; m[2][i] = v.z; }
		void FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis);

		bool operator==(const Matrix3& o) const;
		bool operator!=(const Matrix3& o) const { return !(*this == o); }
		Matrix3 operator+(const Matrix3& o) const;
		Matrix3 operator-(const Matrix3& o) const;
		Matrix3 operator-() const;
		Matrix3 operator*(const Matrix3& o) const;
		Matrix3 operator*(float s) const;
		friend Matrix3 operator*(float s, const Matrix3& mat) { return mat * s; }
		/** Column product M * v. */
		Vector3 operator*(const Vector3& v) const;
		/** Row product v * M. */
		friend Vector3 operator*(const Vector3& v, const Matrix3& mat);

		Matrix3 Transpose() const;
		bool Inverse(Matrix3& out, float tolerance = 1e-06f) const;
		Matrix3 Inverse(float tolerance = 1e-06f) const;
		float Determinant() const;

		void SingularValueDecomposition(Matrix3& L, Vector3& S, Matrix3& R) const;
		void SingularValueComposition(const Matrix3& L, const Vector3& S, const Matrix3& R);
		void Orthonormalize();
		void QDUDecomposition(Matrix3& Q, Vector3& D, Vector3& U) const;
		float SpectralNorm() const;

		void ToAxisAngle(Vector3& axis, Radian& angle) const;
		void FromAxisAngle(const Vector3& axis, const Radian& angle);

		bool ToEulerAnglesXYZ(Radian& yaw, Radian& pitch, Radian& roll) const;
		bool ToEulerAnglesXZY(Radian& yaw, Radian& pitch, Radian& roll) const;
		bool ToEulerAnglesYXZ(Radian& yaw, Radian& pitch, Radian& roll) const;
		bool ToEulerAnglesYZX(Radian& yaw, Radian& pitch, Radian& roll) const;
		bool ToEulerAnglesZXY(Radian& yaw, Radian& pitch, Radian& roll) const;
		bool ToEulerAnglesZYX(Radian& yaw, Radian& pitch, Radian& roll) const;
		void FromEulerAnglesXYZ(const Radian& a, const Radian& b, const Radian& c);
		void FromEulerAnglesXZY(const Radian& a, const Radian& b, const Radian& c);
		void FromEulerAnglesYXZ(const Radian& a, const Radian& b, const Radian& c);
		void FromEulerAnglesYZX(const Radian& a, const Radian& b, const Radian& c);
		void FromEulerAnglesZXY(const Radian& a, const Radian& b, const Radian& c);
		void FromEulerAnglesZYX(const Radian& a, const Radian& b, const Radian& c);

		/* The array sizes in these parameters are not enforced by the language: the caller must
		   supply room for three values and three vectors. */
		void EigenSolveSymmetric(float values[3], Vector3 vectors[3]) const;
		static void TensorProduct(const Vector3& u, const Vector3& v, Matrix3& out);
		static float MaxCubicRoot(float coeff[3]);
		static void Bidiagonalize(Matrix3& A, Matrix3& L, Matrix3& R);
		static void GolubKahanStep(Matrix3& A, Matrix3& L, Matrix3& R);
		void Tridiagonal(float diag[3], float sub[3]);
		bool QLAlgorithm(float diag[3], float sub[3]);

		/** Row-convention rotations about one axis. */
		void RotX(float angle);
		void RotY(float angle);
		void RotZ(float angle);

		/* The default tolerance of Inverse repeats this number as a literal, so changing the
		   constant does not change that default. */
		static constexpr float EPSILON = 1e-06f;
		static constexpr float ms_fSvdEpsilon = 1e-04f;
		static constexpr int ms_iSvdMaxIterations = 32;
		static const Matrix3 ZERO;
		static const Matrix3 IDENTITY;
	};

	/* Defined out here because the class is still incomplete within its own body and cannot hold a
	   constexpr object of itself there; inline lets several source files include the definition. */
	inline constexpr Matrix3 Matrix3::ZERO{0, 0, 0, 0, 0, 0, 0, 0, 0};
	inline constexpr Matrix3 Matrix3::IDENTITY{1, 0, 0, 0, 1, 0, 0, 0, 1};
}
