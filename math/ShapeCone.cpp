/*
 * Fits a viewing cone around boxes. The eight corners of each box go through P and then a look-at
 * matrix placed at the apex, and the extremes found there become the depth range and half-angles.
 * The constructors differ in where the direction comes from: the caller, or the centre of a sphere
 * around the transformed corners.
 */
#include "math/ShapeCone.h"

#include <cmath>
#include <vector>
#include "math/MatrixFunctions.h"
#include "math/ShapeAABB.h"
#include "math/ShapeSphere.h"

namespace KelmEngine
{
	namespace
	{
		struct ConeFit
		{
			float fNear = 1e32f, fFar = 0.f, mx = 0.f, my = 0.f;

			void Add(const Vector3& p)
			{
				if (p.z < fNear)
					fNear = p.z;
				if (p.z > fFar)
					fFar = p.z;
				// x/z and y/z are tangents of the angles off the view axis, so one atan of the
				// largest gives the half-angle: x 3 at z 3 gives ratio 1, or 45 degrees.
				float ax = std::fabs(p.x / p.z), ay = std::fabs(p.y / p.z);
				if (ax > mx)
					mx = ax;
				if (ay > my)
					my = ay;
			}
		};

		Matrix4 ConeLookAt(const Vector3& apex, const Vector3& dir)
		{
			// An up vector nearly parallel to the view direction would leave the look-at basis
			// without a usable side axis, so steep directions switch to z.
			Vector3 up = (std::fabs(dir.y) > 0.99f) ? Vector3(0.f, 0.f, 1.f) : Vector3(0.f, 1.f, 0.f);
			Vector3 at = apex + dir;
			Matrix4 lookAt;
			KelmMatrixLookAtLH(&lookAt, &apex, &at, &up);
			return lookAt;
		}
	}

	CShapeCone::CShapeCone(const CShapeAABB* boxes, int count, const Matrix4* P, const Vector3* pApex, const Vector3* pDirection)
	{
		direction = pDirection->normalisedCopy();
		apex = *pApex;
		m_LookAt = ConeLookAt(apex, direction);
		Matrix4 M;
		KelmMatrixMultiply(&M, P, &m_LookAt);
		ConeFit fit;
		for (int b = 0; b < count; ++b)
		{
			const Vector3& c = boxes[b].GetCenter();
			const Vector3& e = boxes[b].GetExtents();
			for (int j = 0; j < 8; ++j)
			{
				Vector3 corner(c.x + ((j & 1) ? -e.x : e.x), c.y + ((j & 2) ? -e.y : e.y), c.z + ((j & 4) ? -e.z : e.z));
				fit.Add(corner * M);
			}
		}
		fNear = fit.fNear;
		fFar = fit.fFar;
		fovx = std::atan(fit.mx);
		fovy = std::atan(fit.my);
	}

	CShapeCone::CShapeCone(const CShapeAABB* boxes, int count, const Matrix4* P, const Vector3* pApex)
	{
		apex = *pApex;
		if (count <= 0)
		{
			direction = Vector3(0.f, 0.f, -1.f);
			fovx = fovy = 0.f;
			m_LookAt = Matrix4::IDENTITY;
			fNear = 1e32f;
			fFar = 0.f;
			return;
		}
		// The corners are kept because the direction, and with it the look-at matrix, is known
		// only once the sphere spans them all.
		std::vector<Vector3> points;
		points.reserve((size_t)count * 8);
		for (int b = 0; b < count; ++b)
		{
			const Vector3& c = boxes[b].GetCenter();
			const Vector3& e = boxes[b].GetExtents();
			for (int j = 0; j < 8; ++j)
			{
				Vector3 corner(c.x + ((j & 1) ? -e.x : e.x), c.y + ((j & 2) ? -e.y : e.y), c.z + ((j & 4) ? -e.z : e.z));
				points.push_back(corner * (*P));
			}
		}
		CShapeSphere sphere((int)points.size(), points.data());
		direction = (sphere.mCenter - apex).normalisedCopy();
		m_LookAt = ConeLookAt(apex, direction);
		ConeFit fit;
		for (const Vector3& p : points)
			fit.Add(p * m_LookAt);
		fNear = fit.fNear;
		fFar = fit.fFar;
		fovx = std::atan(fit.mx);
		fovy = std::atan(fit.my);
	}
}
