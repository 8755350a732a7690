#pragma once

#include "math/Vector3.h"

namespace KelmEngine
{
	class Quaternion;
	class QMatrix;

	/** 4x4 float matrix in the row-vector convention: a point p transforms as p * M, storage is
	 * row-major (element [r][c] at 4r + c) and the translation sits in the last row. A * B
	 * applies A first, then B. */
	class Matrix4
	{
	public:
		union
		{
			float m[4][4];
			float _m[16];
			struct
			{
				float _11, _12, _13, _14;
				float _21, _22, _23, _24;
				float _31, _32, _33, _34;
				float _41, _42, _43, _44;
			};
		};

		Matrix4() = default;
		constexpr Matrix4(float m00, float m01, float m02, float m03,
			float m10, float m11, float m12, float m13,
			float m20, float m21, float m22, float m23,
			float m30, float m31, float m32, float m33)
			: _m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
		{
		}
		explicit Matrix4(const float* p) { for (int i = 0; i < 16; ++i) _m[i] = p[i]; }
		/** From the painter's 2D affine matrix: the identity with m11, m12, m21, m22, dx, dy filled in. */
		explicit Matrix4(const QMatrix& q);

		float* operator[](int row) { return m[row]; }
		const float* operator[](int row) const { return m[row]; }
		float& operator()(int r, int c) { return m[r][c]; }
		float operator()(int r, int c) const { return m[r][c]; }
		/** The sixteen floats in storage order. */
		float* ptr() { return _m; }
		const float* ptr() const { return _m; }

		bool operator==(const Matrix4& o) const
		{
			for (int i = 0; i < 16; ++i)
				if (_m[i] != o._m[i])
					return false;
			return true;
		}
		bool operator!=(const Matrix4& o) const { return !(*this == o); }

		/** The full product this * b. */
		Matrix4 operator*(const Matrix4& b) const;
		Matrix4& operator*=(const Matrix4& b) { *this = *this * b; return *this; }
		Matrix4 operator*(float s) const;
		Matrix4 operator+(const Matrix4& b) const;
		Matrix4 operator-(const Matrix4& b) const;

		Matrix4 transpose() const;

		Vector3 getTrans() const { return Vector3(m[3][0], m[3][1], m[3][2]); }
		void setTrans(const Vector3& v) { m[3][0] = v.x; m[3][1] = v.y; m[3][2] = v.z; }
		void setScale(const Vector3& v) { m[0][0] = v.x; m[1][1] = v.y; m[2][2] = v.z; }
		/** Row 3's xyz as the offset; used by D3D-style callers. */
		Vector3 GetOffset() const { return getTrans(); }

		Matrix4 adjoint() const;
		float determinant() const;
		/** Inverse through the adjugate; a singular matrix yields non-finite elements, without error. */
		Matrix4 inverse() const;
		/** Rotation R(orientation) times diag(scale), translated by position. */
		void makeTransform(const Vector3& position, const Vector3& scale, const Quaternion& orientation);
		/** The exact inverse of makeTransform with the same arguments. */
		void makeInverseTransform(const Vector3& position, const Vector3& scale, const Quaternion& orientation);
		void makeRot(const Quaternion& orientation, const Vector3& translation);
		/** Fast inverse of a rotation-plus-translation matrix (no scale, no shear). */
		Matrix4 InvertPRMatrix() const;
		void RemoveScaling(float tolerance = 0.f);
		Matrix4 GetMatrixWithoutScale(float tolerance = 0.f) const;
		Vector3 ExtractScaling(float tolerance = 0.f);
		Vector3 GetScaleVector(float tolerance = 0.f) const;
		float GetScaleByAxis(int axis, float tolerance = 0.f) const;
		Matrix4 RemoveTranslation() const;
		bool hasScale() const;
		/** Product of two affine matrices, using only what affine matrices carry. */
		Matrix4 Multiply4x3(const Matrix4& b) const;

		static const Matrix4 ZERO;
		static const Matrix4 IDENTITY;
	};

	inline constexpr Matrix4 Matrix4::ZERO{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	inline constexpr Matrix4 Matrix4::IDENTITY{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
