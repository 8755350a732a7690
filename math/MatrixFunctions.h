#pragma once

#include <cstdint>
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

namespace KelmEngine
{
	class DVector3;
	class Matrix4;
	class Quaternion;

	/** A viewport in pixels plus its depth range, read by KelmVec3Project. */
	struct KelmViewport
	{
		uint32_t X;
		uint32_t Y;
		uint32_t Width;
		uint32_t Height;
		float MinZ;
		float MaxZ;
	};

	// Matrix builders in the row-vector convention: translation in the last row, p' = p * M.
	// Each takes its output as a pointer and returns it.

	/** out = A * B; out may alias either input. */
	Matrix4* KelmMatrixMultiply(Matrix4* pOut, const Matrix4* pA, const Matrix4* pB);
	Matrix4* KelmMatrixRotationX(Matrix4* pOut, float angle);
	Matrix4* KelmMatrixRotationY(Matrix4* pOut, float angle);
	Matrix4* KelmMatrixRotationZ(Matrix4* pOut, float angle);
	Matrix4* KelmMatrixRotationAxis(Matrix4* pOut, const Vector3* pAxis, float angle);
	Matrix4* KelmMatrixRotationNormal(Matrix4* pOut, const Vector3* pAxis, float angle);
	/** Yaw (about y) first, then pitch (about x), then roll (about z). */
	Matrix4* KelmMatrixRotationRollPitchYaw(Matrix4* pOut, float roll, float pitch, float yaw);
	Matrix4* KelmMatrixScaling(Matrix4* pOut, float sx, float sy, float sz);
	Matrix4* KelmMatrixLookAtLH(Matrix4* pOut, const Vector3* pEye, const Vector3* pAt, const Vector3* pUp);
	Matrix4* KelmMatrixLookAtLH(Matrix4* pOut, const DVector3& eye, const DVector3& at, const DVector3& up);
	/** Perspective projection mapping depth zn..zf to -1..1. */
	Matrix4* KelmMatrixPerspectiveFovLH(Matrix4* pOut, float fovy, float aspect, float zn, float zf);
	/** Perspective projection mapping depth zn..zf to 0..1. */
	Matrix4* KelmMatrixPerspectiveLH(Matrix4* pOut, float w, float h, float zn, float zf);
	/** Orthographic projection; w and h are half the extents of the view volume. Depth 0..1. */
	Matrix4* KelmMatrixOrthoLH(Matrix4* pOut, float w, float h, float zn, float zf);
	/** Off-centre orthographic projection, depth 0..1. */
	Matrix4* KelmMatrixOrthoOffCenterLH(Matrix4* pOut, float l, float r, float b, float t, float zn, float zf);
	/** The OpenGL orthographic matrix in row-vector form: depth -1..1, z reversed against the LH form. */
	Matrix4* KelmMatrixOrthoOffCenterOpenGL(Matrix4* pOut, float l, float r, float b, float t, float zn, float zf);
	/** Every pointer may be null; the scaling rotation has no effect. */
	Matrix4* KelmMatrixTransformation2D(Matrix4* pOut, const Vector2* pScalingCenter, float scalingRotation,
		const Vector2* pScaling, const Vector2* pRotationCenter, float rotation, const Vector2* pTranslation);
	Matrix4* KelmMatrixAffineTransformation(Matrix4* pOut, float scaling, const Vector3* pRotationCenter,
		const Quaternion* pRotation, const Vector3* pTranslation);
	/** False (rotation untouched) when a scale component is exactly 0. */
	bool KelmMatrixDecompose(Vector3* pOutScale, Quaternion* pOutRotation, Vector3* pOutTranslation, const Matrix4* pM);

	/** (x, y, z, 1) * M divided by w; w = 0 is not guarded. */
	Vector3* KelmVec3TransformCoord(Vector3* pOut, const Vector3* pV, const Matrix4* pM);
	Vector3* KelmVec3TransformCoordArray(Vector3* pOut, uint32_t outStride, const Vector3* pV, uint32_t vStride,
		const Matrix4* pM, uint32_t count);
	Vector3* KelmVec3Normalize(Vector3* pOut, const Vector3* pV);
	Vector3 KelmVector3Normalize(const Vector3& v);
	Vector3* KelmVec3Project(Vector3* pOut, const Vector3* pV, const KelmViewport* pViewport,
		const Matrix4* pProjection, const Matrix4* pView, const Matrix4* pWorld);
	/** Polynomial sine and cosine, used by the rotation builders. */
	void KelmScalarSinCos(float* pSin, float* pCos, float angle);
	Vector4 KelmVectorSplatX(const Vector4& v);
	Vector4 KelmVectorSplatY(const Vector4& v);
	Vector4 KelmVectorSplatZ(const Vector4& v);
	Vector4 KelmVectorSwizzle(const Vector4& v, uint32_t e0, uint32_t e1, uint32_t e2, uint32_t e3);
	/** Bounds of count points read at byte stride; false for null pointers or no points (the outputs
	 * then describe an empty box: min above max). */
	bool KelmComputeBoundingBox(const Vector3* pFirstPosition, uint32_t numVertices, uint32_t stride, Vector3* pMin, Vector3* pMax);
}
