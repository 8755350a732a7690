/*
 * Builds, combines and takes apart 4x4 matrices, and transforms points and strided vertex arrays
 * with them. The matrix builders write to the caller's pointer and return it, so calls can be
 * nested. Points go through KelmVec3TransformCoord, which divides by w. Translation sits in row 3,
 * except in makeViewMatrix and buildReflectionMatrix, which put it in column 3 for column vectors.
 * Angles are in radians.
 */
#include "math/MatrixFunctions.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include "math/DVector3.h"
#include "math/Math.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/MatrixStackProvider.h"
#include "math/Plane.h"
#include "math/Quaternion.h"

namespace KelmEngine
{
	Matrix4* KelmMatrixMultiply(Matrix4* pOut, const Matrix4* pA, const Matrix4* pB)
	{
		// Each output row is the four rows of B weighted by the row of A (four-wide, no branches).
		const Matrix4 a = *pA;
		// Both operands are copied before any element is written, so pOut may be the same object
		// as pA or pB; makeViewMatrix relies on this.
		const Matrix4 b = *pB;
		for (int i = 0; i < 4; ++i)
		{
			const float a0 = a.m[i][0], a1 = a.m[i][1], a2 = a.m[i][2], a3 = a.m[i][3];
			for (int j = 0; j < 4; ++j)
				pOut->m[i][j] = a0 * b.m[0][j] + a1 * b.m[1][j] + a2 * b.m[2][j] + a3 * b.m[3][j];
		}
		return pOut;
	}

	void KelmScalarSinCos(float* pSin, float* pCos, float angle)
	{
		// Subtracts whole turns, rounded to the nearest, to bring y within about -pi to pi. The
		// cast limits angle to turn counts that an int can hold.
		float q = angle * 0.15915494f;
		q += (angle >= 0.0f) ? 0.5f : -0.5f;
		float quotient = (float)(int)q;
		float y = angle - quotient * 6.2831855f;
		float sign;
		// Folds y to within a quarter turn of zero, where sine is unchanged and cosine changes
		// sign. For angle 4, quotient is 1 and y = -2.283, which folds to -0.858 with sign -1:
		// sine -0.757, cosine -0.654.
		if (y > 1.5707964f)
		{
			y = 3.1415927f - y;
			sign = -1.0f;
		}
		else if (y < -1.5707964f)
		{
			y = -3.1415927f - y;
			sign = -1.0f;
		}
		else
		{
			sign = 1.0f;
		}
		float y2 = y * y;
		*pSin = (((((-2.3889859e-8f * y2 + 2.7525562e-6f) * y2 - 0.00019840874f) * y2 + 0.008333331f) * y2 - 0.16666667f) * y2 + 1.0f) * y;
		float p = ((((-2.6051615e-7f * y2 + 2.4760495e-5f) * y2 - 0.0013888378f) * y2 + 0.041666638f) * y2 - 0.5f) * y2 + 1.0f;
		*pCos = sign * p;
	}

	Matrix4* KelmMatrixRotationX(Matrix4* pOut, float angle)
	{
		float s, c;
		KelmScalarSinCos(&s, &c, angle);
		*pOut = Matrix4::IDENTITY;
		// The rows are the images of the axes: a positive quarter turn sends Y to Z and Z to -Y.
		pOut->m[1][1] = c;
		pOut->m[1][2] = s;
		pOut->m[2][1] = -s;
		pOut->m[2][2] = c;
		return pOut;
	}

	Matrix4* KelmMatrixRotationY(Matrix4* pOut, float angle)
	{
		float s, c;
		KelmScalarSinCos(&s, &c, angle);
		*pOut = Matrix4::IDENTITY;
		pOut->m[0][0] = c;
		pOut->m[0][2] = -s;
		pOut->m[2][0] = s;
		pOut->m[2][2] = c;
		return pOut;
	}

	Matrix4* KelmMatrixRotationZ(Matrix4* pOut, float angle)
	{
		float s, c;
		KelmScalarSinCos(&s, &c, angle);
		*pOut = Matrix4::IDENTITY;
		pOut->m[0][0] = c;
		pOut->m[0][1] = s;
		pOut->m[1][0] = -s;
		pOut->m[1][1] = c;
		return pOut;
	}

	// The axis is handed on without normalising; KelmMatrixRotationAxis normalises first and then
	// comes here.
	Matrix4* KelmMatrixRotationNormal(Matrix4* pOut, const Vector3* pAxis, float angle)
	{
		Quaternion q;
		q.FromAngleAxis(Radian(angle), *pAxis);
		pOut->makeRot(q, Vector3::ZERO);
		return pOut;
	}

	Matrix4* KelmMatrixRotationAxis(Matrix4* pOut, const Vector3* pAxis, float angle)
	{
		Vector3 axis = pAxis->normalisedCopy();
		return KelmMatrixRotationNormal(pOut, &axis, angle);
	}

	Matrix4* KelmMatrixRotationRollPitchYaw(Matrix4* pOut, float roll, float pitch, float yaw)
	{
		Quaternion qz(Radian(roll), Vector3::UNIT_Z);
		Quaternion qx(Radian(pitch), Vector3::UNIT_X);
		Quaternion qy(Radian(yaw), Vector3::UNIT_Y);
		// Quaternion products do not commute, so another order would give a different orientation
		// for the same angles.
		Quaternion q = (qz * qx) * qy;
		q.ToRotationMatrix(*pOut, Vector3::ZERO);
		return pOut;
	}

	Matrix4* KelmMatrixScaling(Matrix4* pOut, float sx, float sy, float sz)
	{
		*pOut = Matrix4::ZERO;
		pOut->m[0][0] = sx;
		pOut->m[1][1] = sy;
		pOut->m[2][2] = sz;
		pOut->m[3][3] = 1.0f;
		return pOut;
	}

	Matrix4* KelmMatrixLookAtLH(Matrix4* pOut, const Vector3* pEye, const Vector3* pAt, const Vector3* pUp)
	{
		Vector3 z = *pAt - *pEye;
		z.normalise();
		// Up must not be parallel to the viewing direction, or this cross product has no length to
		// normalise.
		Vector3 x = pUp->crossProduct(z);
		x.normalise();
		Vector3 y = z.crossProduct(x);
		Matrix4& M = *pOut;
		// The camera axes go into columns, the transpose of its rotation, and row 3 moves the eye
		// to the origin. With the eye at (0, 0, -5) looking at the origin, m[3][2] = 5, so the
		// target lies at depth 5.
		M.m[0][0] = x.x; M.m[0][1] = y.x; M.m[0][2] = z.x; M.m[0][3] = 0.f;
		M.m[1][0] = x.y; M.m[1][1] = y.y; M.m[1][2] = z.y; M.m[1][3] = 0.f;
		M.m[2][0] = x.z; M.m[2][1] = y.z; M.m[2][2] = z.z; M.m[2][3] = 0.f;
		M.m[3][0] = -x.dotProduct(*pEye);
		M.m[3][1] = -y.dotProduct(*pEye);
		M.m[3][2] = -z.dotProduct(*pEye);
		M.m[3][3] = 1.f;
		return pOut;
	}

	// Keeps the differences and dot products in double and narrows only the finished elements, so
	// large world coordinates do not lose precision while they cancel.
	Matrix4* KelmMatrixLookAtLH(Matrix4* pOut, const DVector3& eye, const DVector3& at, const DVector3& up)
	{
		DVector3 z = at - eye;
		z.normalise();
		DVector3 x = up.crossProduct(z);
		x.normalise();
		DVector3 y = z.crossProduct(x);
		Matrix4& M = *pOut;
		M.m[0][0] = (float)x.x; M.m[0][1] = (float)y.x; M.m[0][2] = (float)z.x; M.m[0][3] = 0.f;
		M.m[1][0] = (float)x.y; M.m[1][1] = (float)y.y; M.m[1][2] = (float)z.y; M.m[1][3] = 0.f;
		M.m[2][0] = (float)x.z; M.m[2][1] = (float)y.z; M.m[2][2] = (float)z.z; M.m[2][3] = 0.f;
		M.m[3][0] = (float)-x.dotProduct(eye);
		M.m[3][1] = (float)-y.dotProduct(eye);
		M.m[3][2] = (float)-z.dotProduct(eye);
		M.m[3][3] = 1.f;
		return pOut;
	}

	Matrix4* KelmMatrixPerspectiveFovLH(Matrix4* pOut, float fovy, float aspect, float zn, float zf)
	{
		float h = std::tan(fovy * 0.5f);
		*pOut = Matrix4::IDENTITY;
		pOut->m[0][0] = 1.0f / (aspect * h);
		pOut->m[1][1] = 1.0f / h;
		// Depth after the divide by w runs from -1 at zn to 1 at zf. With zn = 1 and zf = 3 the
		// two terms are 2 and -3: z = 1 gives -1 / 1 and z = 3 gives 3 / 3.
		pOut->m[2][2] = (zn + zf) / (zf - zn);
		pOut->m[2][3] = 1.0f;
		pOut->m[3][2] = 2.0f * zn * zf / (zn - zf);
		pOut->m[3][3] = 0.0f;
		return pOut;
	}

	Matrix4* KelmMatrixPerspectiveLH(Matrix4* pOut, float w, float h, float zn, float zf)
	{
		*pOut = Matrix4::IDENTITY;
		pOut->m[0][0] = 2.0f * zn / w;
		pOut->m[1][1] = 2.0f * zn / h;
		// Depth runs from 0 to 1 here, unlike KelmMatrixPerspectiveFovLH; w and h measure the view
		// at the near plane.
		pOut->m[2][2] = zf / (zf - zn);
		pOut->m[2][3] = 1.0f;
		pOut->m[3][2] = zn * zf / (zn - zf);
		pOut->m[3][3] = 0.0f;
		return pOut;
	}

	Matrix4* KelmMatrixOrthoLH(Matrix4* pOut, float w, float h, float zn, float zf)
	{
		*pOut = Matrix4::ZERO;
		pOut->m[0][0] = 1.0f / w;
		pOut->m[1][1] = 1.0f / h;
		pOut->m[2][2] = 1.0f / (zf - zn);
		// Shifts depth so that zn goes to 0 and zf to 1.
		pOut->m[3][2] = -zn / (zf - zn);
		pOut->m[3][3] = 1.0f;
		return pOut;
	}

	Matrix4* KelmMatrixOrthoOffCenterLH(Matrix4* pOut, float l, float r, float b, float t, float zn, float zf)
	{
		*pOut = Matrix4::IDENTITY;
		pOut->m[0][0] = 2.0f / (r - l);
		pOut->m[1][1] = 2.0f / (t - b);
		pOut->m[2][2] = 1.0f / (zf - zn);
		// Equals -(l + r) / (r - l). For l = 0 and r = 800, x = 0 goes to -1 and x = 800 to 1.
		// With t = 0 and b = 600 the y scale is negative, so y = 0 goes to 1.
		pOut->m[3][0] = -1.0f - 2.0f * l / (r - l);
		pOut->m[3][1] = 1.0f + 2.0f * t / (b - t);
		pOut->m[3][2] = zn / (zn - zf);
		return pOut;
	}

	Matrix4* KelmMatrixOrthoOffCenterOpenGL(Matrix4* pOut, float l, float r, float b, float t, float zn, float zf)
	{
		*pOut = Matrix4::IDENTITY;
		pOut->m[0][0] = 2.0f / (r - l);
		pOut->m[1][1] = 2.0f / (t - b);
		// The negative z scale means the view looks down -Z: for zn < zf, z = -zn goes to -1 and z
		// = -zf to 1.
		pOut->m[2][2] = 2.0f / (zn - zf);
		pOut->m[3][0] = (l + r) / (l - r);
		pOut->m[3][1] = (b + t) / (b - t);
		pOut->m[3][2] = (zn + zf) / (zn - zf);
		return pOut;
	}

	Matrix4* KelmMatrixTransformation2D(Matrix4* pOut, const Vector2* pScalingCenter, float /*scalingRotation*/,
		const Vector2* pScaling, const Vector2* pRotationCenter, float rotation, const Vector2* pTranslation)
	{
		Matrix4 M = Matrix4::IDENTITY;
		bool scaled = false;
		if (pScaling && (pScaling->x != 1.0f || pScaling->y != 1.0f))
		{
			scaled = true;
			M.m[0][0] = pScaling->x;
			M.m[1][1] = pScaling->y;
			if (pScalingCenter && (pScalingCenter->x != 0.0f || pScalingCenter->y != 0.0f))
			{
				// Keeps the centre fixed: scale 2 about x = 10 gives an offset of 10 - 20 = -10,
				// so 10 maps to 20 - 10 = 10.
				M.m[3][0] = pScalingCenter->x - pScaling->x * pScalingCenter->x;
				M.m[3][1] = pScalingCenter->y - pScaling->y * pScalingCenter->y;
			}
		}
		if (rotation != 0.0f)
		{
			Matrix4 R;
			R.makeRot(Quaternion(Radian(rotation), Vector3::UNIT_Z), Vector3::ZERO);
			if (pRotationCenter)
			{
				// M is affine, so changing row 3 equals following it with a translation: move the
				// centre to the origin, rotate, move back.
				M.m[3][0] -= pRotationCenter->x;
				M.m[3][1] -= pRotationCenter->y;
				M = M * R;
				M.m[3][0] += pRotationCenter->x;
				M.m[3][1] += pRotationCenter->y;
			}
			else
			{
				M = scaled ? M * R : R;
			}
		}
		if (pTranslation)
		{
			// Added last so that the translation is neither scaled nor rotated.
			M.m[3][0] += pTranslation->x;
			M.m[3][1] += pTranslation->y;
		}
		*pOut = M;
		return pOut;
	}

	Matrix4* KelmMatrixAffineTransformation(Matrix4* pOut, float s, const Vector3* pRotationCenter,
		const Quaternion* pRotation, const Vector3* pTranslation)
	{
		Matrix4 M = Matrix4::IDENTITY;
		if (pRotation)
		{
			const float x = pRotation->x, y = pRotation->y, z = pRotation->z, w = pRotation->w;
			const float R[3][3] = {
				{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
				{2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
				{2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)},
			};
			for (int i = 0; i < 3; ++i)
				for (int j = 0; j < 3; ++j)
					M.m[i][j] = s * R[i][j];
			if (pRotationCenter)
			{
				const Vector3& c = *pRotationCenter;
				// The centre term uses R without s, so p maps to (s * p - c) * R + c: scaling is
				// about the origin, rotation about c. Without a rotation the centre would cancel
				// out, so the other branch ignores it.
				for (int j = 0; j < 3; ++j)
					M.m[3][j] = c[j] - (c.x * R[0][j] + c.y * R[1][j] + c.z * R[2][j]);
			}
		}
		else
		{
			M.m[0][0] = M.m[1][1] = M.m[2][2] = s;
		}
		if (pTranslation)
		{
			M.m[3][0] += pTranslation->x;
			M.m[3][1] += pTranslation->y;
			M.m[3][2] += pTranslation->z;
		}
		*pOut = M;
		return pOut;
	}

	bool KelmMatrixDecompose(Vector3* pOutScale, Quaternion* pOutRotation, Vector3* pOutTranslation, const Matrix4* pM)
	{
		const Matrix4& M = *pM;
		Vector3 scale;
		for (int i = 0; i < 3; ++i)
			scale[i] = std::sqrt(M.m[i][0] * M.m[i][0] + M.m[i][1] * M.m[i][1] + M.m[i][2] * M.m[i][2]);
		// Scale and translation are written even when the function goes on to return false; the
		// rotation is then left untouched.
		if (pOutScale)
			*pOutScale = scale;
		if (pOutTranslation)
			*pOutTranslation = M.getTrans();
		if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f)
			return false;
		Matrix3 rot;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				rot.m[i][j] = M.m[i][j] / scale[i];
		if (pOutRotation)
			pOutRotation->FromRotationMatrix(rot);
		return true;
	}

	Vector3* KelmVec3TransformCoord(Vector3* pOut, const Vector3* pV, const Matrix4* pM)
	{
		// Copied so that pOut may equal pV.
		const Vector3 v = *pV;
		const Matrix4& M = *pM;
		float x = v.x * M.m[0][0] + v.y * M.m[1][0] + v.z * M.m[2][0] + M.m[3][0];
		float y = v.x * M.m[0][1] + v.y * M.m[1][1] + v.z * M.m[2][1] + M.m[3][1];
		float z = v.x * M.m[0][2] + v.y * M.m[1][2] + v.z * M.m[2][2] + M.m[3][2];
		// Stays 1 for an affine matrix; for a projection the divide gives normalised coordinates,
		// and w = 0 gives non-finite ones.
		float w = v.x * M.m[0][3] + v.y * M.m[1][3] + v.z * M.m[2][3] + M.m[3][3];
		*pOut = Vector3(x / w, y / w, z / w);
		return pOut;
	}

	Vector3* KelmVec3TransformCoordArray(Vector3* pOut, uint32_t outStride, const Vector3* pV, uint32_t vStride,
		const Matrix4* pM, uint32_t count)
	{
		const char* in = reinterpret_cast<const char*>(pV);
		char* out = reinterpret_cast<char*>(pOut);
		for (uint32_t i = 0; i < count; ++i)
		{
			Vector3 v;
			// Strides count bytes, and memcpy copes with vertices that are not aligned for a
			// Vector3. Widening to size_t first keeps a large offset from wrapping at 32 bits on
			// 64-bit platforms.
			std::memcpy(&v, in + (size_t)i * vStride, sizeof(Vector3));
			Vector3 r;
			KelmVec3TransformCoord(&r, &v, pM);
			std::memcpy(out + (size_t)i * outStride, &r, sizeof(Vector3));
		}
		return pOut;
	}

	Vector3* KelmVec3Normalize(Vector3* pOut, const Vector3* pV)
	{
		Vector3 v = *pV;
		v.normalise();
		*pOut = v;
		return pOut;
	}

	Vector3 KelmVector3Normalize(const Vector3& v) { return v.normalisedCopy(); }

	Vector3* KelmVec3Project(Vector3* pOut, const Vector3* pV, const KelmViewport* pViewport,
		const Matrix4* pProjection, const Matrix4* pView, const Matrix4* pWorld)
	{
		// A null matrix counts as the identity; the order is world, view, projection.
		Matrix4 C = pWorld ? *pWorld : Matrix4::IDENTITY;
		if (pView)
			C = C * (*pView);
		if (pProjection)
			C = C * (*pProjection);
		Vector3 p;
		KelmVec3TransformCoord(&p, pV, &C);
		if (pViewport)
		{
			// x from -1 to 1 spans the width, so with X = 0 and Width = 800, x = 0 goes to 400.
			// The sign of y flips because y = 1 belongs at the top edge, Y. Depth 0 to 1 maps to
			// MinZ to MaxZ.
			p.x = (float)pViewport->X + (float)pViewport->Width * (1.0f + p.x) * 0.5f;
			p.y = (float)pViewport->Y + (float)pViewport->Height * (1.0f - p.y) * 0.5f;
			p.z = pViewport->MinZ + p.z * (pViewport->MaxZ - pViewport->MinZ);
		}
		*pOut = p;
		return pOut;
	}

	Vector4 KelmVectorSplatX(const Vector4& v) { return Vector4(v.x); }
	Vector4 KelmVectorSplatY(const Vector4& v) { return Vector4(v.y); }
	Vector4 KelmVectorSplatZ(const Vector4& v) { return Vector4(v.z); }

	Vector4 KelmVectorSwizzle(const Vector4& v, uint32_t e0, uint32_t e1, uint32_t e2, uint32_t e3)
	{
		// Masking wraps the indices into range: 5 selects element 1.
		return Vector4(v[e0 & 3], v[e1 & 3], v[e2 & 3], v[e3 & 3]);
	}

	bool KelmComputeBoundingBox(const Vector3* pFirstPosition, uint32_t numVertices, uint32_t stride, Vector3* pMin, Vector3* pMax)
	{
		if (!pFirstPosition || !pMin || !pMax)
			return false;
		// An empty set yields an inverted box, so a later min/max merge with real points takes
		// their values; the result is still false.
		if (numVertices == 0)
		{
			*pMin = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
			*pMax = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
			return false;
		}
		const char* base = reinterpret_cast<const char*>(pFirstPosition);
		Vector3 lo, hi;
		std::memcpy(&lo, base, sizeof(Vector3));
		hi = lo;
		for (uint32_t i = 0; i < numVertices; ++i)
		{
			Vector3 p;
			std::memcpy(&p, base + (size_t)i * stride, sizeof(Vector3));
			lo.makeFloor(p);
			hi.makeCeil(p);
		}
		*pMin = lo;
		*pMax = hi;
		return true;
	}

	// Matrix members of Math.

	void Math::GetMatrixScaling(const Matrix4& M, float* x, float* y, float* z)
	{
		float* outs[3] = {x, y, z};
		for (int i = 0; i < 3; ++i)
			if (outs[i])
				*outs[i] = std::sqrt(M.m[i][0] * M.m[i][0] + M.m[i][1] * M.m[i][1] + M.m[i][2] * M.m[i][2]);
	}

	Matrix4* Math::CreateBillboardMatrix(Matrix4* pOut, const Matrix4* pMatModelView, const Vector3* pBillboardPos, bool /*bAlignToCamera*/)
	{
		Vector3 P = pBillboardPos ? *pBillboardPos : Vector3::ZERO;
		Matrix4 MV;
		if (pMatModelView)
			MV = *pMatModelView;
		else
			MV = IMatrixStackProvider::GetCurrentWorldMatrix() * IMatrixStackProvider::GetCurrentViewMatrix();
		Matrix4 I = MV.inverse();

		Vector3 eye;
		// The inverse takes the view-space origin back to model space, which gives the camera
		// position there.
		KelmVec3TransformCoord(&eye, &Vector3::ZERO, &I);
		Vector3 look = eye - P;
		look.normalise();
		Vector3 upPoint;
		KelmVec3TransformCoord(&upPoint, &Vector3::UNIT_Y, &I);
		// Transforming a point also applies the translation, so subtracting eye leaves only the
		// direction.
		Vector3 up = upPoint - eye;
		up.normalise();
		// Up and look need not be perpendicular, so right is built from both and up is then
		// rebuilt from look and right. They must not be parallel.
		Vector3 right = up.crossProduct(look);
		right.normalise();
		up = look.crossProduct(right);
		up.normalise();

		Matrix4 R = Matrix4::IDENTITY;
		R.m[0][0] = right.x; R.m[0][1] = right.y; R.m[0][2] = right.z;
		R.m[1][0] = up.x; R.m[1][1] = up.y; R.m[1][2] = up.z;
		R.m[2][0] = look.x; R.m[2][1] = look.y; R.m[2][2] = look.z;

		Matrix4 T = Matrix4::IDENTITY;
		T.setTrans(-P);
		// Together with adding P below, this maps p to (p - P) * R + P, so the billboard turns in
		// place.
		Matrix4 result = T * R;
		result.m[3][0] += P.x;
		result.m[3][1] += P.y;
		result.m[3][2] += P.z;
		if (pOut)
			*pOut = result;
		return pOut;
	}

	void Math::CameraRotMatrixYawPitch(Matrix4& out, float yaw, float pitch)
	{
		Matrix4 rx, ry;
		KelmMatrixRotationX(&rx, pitch);
		KelmMatrixRotationY(&ry, yaw);
		// Pitch acts first, then yaw, so yaw turns the pitched view about the unpitched Y axis.
		KelmMatrixMultiply(&out, &rx, &ry);
	}

	Matrix4 Math::makeViewMatrix(const Vector3& position, const Quaternion& orientation, const Matrix4* reflectMatrix)
	{
		Matrix3 rot;
		orientation.ToRotationMatrix(rot);
		Matrix3 rt = rot.Transpose();
		// Chosen so that rt * position + trans = 0, which puts the camera at the origin.
		Vector3 trans = -(rt * position);
		Matrix4 view = Matrix4::IDENTITY;
		for (int i = 0; i < 3; ++i)
		{
			for (int j = 0; j < 3; ++j)
				view.m[i][j] = rt.m[i][j];
			view.m[i][3] = trans[i];
		}
		// In column form the right-hand factor acts first, so points are reflected before they are
		// viewed.
		if (reflectMatrix)
			KelmMatrixMultiply(&view, &view, reflectMatrix);
		return view;
	}

	Matrix4 Math::buildReflectionMatrix(const Plane& p)
	{
		const Vector3& n = p.normal;
		const float d = p.d;
		// Column form of p - 2 * (n . p + d) * n, which needs a unit normal. For n = (0, 1, 0) and
		// d = -2, y = 5 becomes -5 + 4 = -1, its mirror image across y = 2.
		return Matrix4(
			-2 * n.x * n.x + 1, -2 * n.x * n.y, -2 * n.x * n.z, -2 * n.x * d,
			-2 * n.y * n.x, -2 * n.y * n.y + 1, -2 * n.y * n.z, -2 * n.y * d,
			-2 * n.z * n.x, -2 * n.z * n.y, -2 * n.z * n.z + 1, -2 * n.z * d,
			0, 0, 0, 1);
	}
}
