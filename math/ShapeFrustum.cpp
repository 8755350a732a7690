/*
 * Builds a view volume from a matrix and tests boxes, spheres and points against it. UpdateFrustum
 * unprojects the clip-space corners, lays the planes through them, then derives the sign masks and
 * the SoA copy. TestBox reads that copy while the sphere and point tests read planeFrustum, so any
 * change to the planes must be followed by BuildPlaneSoA. The tests go plane by plane, so a shape
 * outside the volume but near one of its edges can still pass.
 */
#include "math/ShapeFrustum.h"

#include <cmath>
#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"
#include "math/ShapeAABB.h"
#include "math/ShapeSphere.h"

namespace KelmEngine
{
	CShapeFrustum::CShapeFrustum()
	{
		for (Plane& p : planeFrustum)
			p = Plane();
		for (Vector3& v : vecFrustum)
			v = Vector3::ZERO;
		for (int& m : nVertexLUT)
			m = 0;
		BuildPlaneSoA();
	}

	void CShapeFrustum::BuildPlaneSoA()
	{
		for (int i = 0; i < 8; ++i)
		{
			// Slots 6 and 7 get zero planes: in TestBox their dc and r are both 0, which counts as
			// neither outside nor straddling.
			const Plane p = (i < 6) ? planeFrustum[i] : Plane();
			mSoA.nx[i] = p.normal.x;
			mSoA.ny[i] = p.normal.y;
			mSoA.nz[i] = p.normal.z;
			mSoA.d[i] = p.d;
			mSoA.ax[i] = std::fabs(p.normal.x);
			mSoA.ay[i] = std::fabs(p.normal.y);
			mSoA.az[i] = std::fabs(p.normal.z);
		}
	}

	CShapeFrustum::CShapeFrustum(const Matrix4* matrix) : CShapeFrustum()
	{
		// A virtual call inside a constructor runs this class's own version, so an override in a
		// derived class takes no part here.
		UpdateFrustum(matrix, false, 0.f, 1.f);
	}

	void CShapeFrustum::UpdateFrustum(const Matrix4* matrix, bool bInverted, float fNear, float fFar)
	{
		Matrix4 W = bInverted ? *matrix : matrix->inverse();
		const float zn = 2.0f * fNear - 1.0f;
		const float zf = fFar;
		for (int i = 0; i < 8; ++i)
		{
			// Bits 0, 1 and 2 of the index choose right, top and far, so corner 5 is right,
			// bottom, far. The corner triples below rely on this numbering.
			Vector3 clip((i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? zf : zn);
			KelmVec3TransformCoord(&vecFrustum[i], &clip, &W);
		}
		const Vector3* c = vecFrustum;
		// The order of the three corners decides which way a normal faces. Swapping two would turn
		// it outwards and invert the tests that use the plane.
		planeFrustum[0].redefine(c[0], c[1], c[2]); // near
		planeFrustum[5].redefine(c[6], c[7], c[5]); // far
		planeFrustum[1].redefine(c[2], c[6], c[4]); // left
		planeFrustum[2].redefine(c[7], c[3], c[5]); // right
		planeFrustum[4].redefine(c[2], c[3], c[6]); // top
		planeFrustum[3].redefine(c[1], c[0], c[4]); // bottom

		for (int i = 0; i < 6; ++i)
		{
			const Vector3& n = planeFrustum[i].normal;
			nVertexLUT[i] = (n.x < 0.f ? 1 : 0) | (n.y < 0.f ? 2 : 0) | (n.z < 0.f ? 4 : 0);
		}
		BuildPlaneSoA();
	}

	int CShapeFrustum::TestBox(const CShapeAABB* box) const
	{
		const Vector3& c = box->GetCenter();
		const Vector3& e = box->GetExtents();
		// For each plane the box corner farthest along the normal (the one the sign mask selects)
		// lies at n.c + |n|.e from the plane and the nearest at n.c - |n|.e. All planes are
		// evaluated at once without branches; the box is outside when any farthest corner is
		// behind its plane, inside when every nearest corner is in front.
		int outside = 0, straddles = 0;
		for (int i = 0; i < 8; ++i)
		{
			const float dc = mSoA.nx[i] * c.x + mSoA.ny[i] * c.y + mSoA.nz[i] * c.z + mSoA.d[i];
			const float r = mSoA.ax[i] * e.x + mSoA.ay[i] * e.y + mSoA.az[i] * e.z;
			// Touching a plane is not outside. With normal (1,0,0), d 0, centre x 2 and extent x
			// 3, dc is 2 and r is 3; the sums 5 and -1 mark the box as straddling.
			outside |= (dc + r < 0.f);
			straddles |= (dc - r < 0.f);
		}
		return outside ? 0 : (straddles ? 2 : 1);
	}

	bool CShapeFrustum::TestSphere(const CShapeSphere* sphere) const
	{
		for (int i = 0; i < 6; ++i)
		{
			if (planeFrustum[i].getDistance(sphere->mCenter) + sphere->mRadius < 0.f)
				return false;
		}
		return true;
	}

	bool CShapeFrustum::SweptSpherePlaneIntersect(float* t0, float* t1, const Plane* plane, const CShapeSphere* sphere, const Vector3* sweepDir)
	{
		float b = plane->getDistance(sphere->mCenter);
		float k = plane->normal.dotProduct(*sweepDir);
		float r = sphere->mRadius;
		if (k == 0.f)
		{
			if (r >= b)
			{
				*t0 = 0.f;
				*t1 = 1e32f;
				return true;
			}
			return false;
		}
		// Solves b + t * k = r and b + t * k = -r, the two moments of touching. With b 5, k -1 and
		// r 2 they are 3 and 7; the sign of k decides which comes first, hence the ordering below.
		float a0 = (r - b) / k;
		float a1 = (-r - b) / k;
		*t0 = a0 < a1 ? a0 : a1;
		*t1 = a0 < a1 ? a1 : a0;
		return true;
	}

	bool CShapeFrustum::TestSweptSphere(const CShapeSphere* sphere, const Vector3* sweepDir) const
	{
		float displacements[12];
		int count = 0;
		for (int i = 0; i < 6; ++i)
		{
			float t0, t1;
			if (SweptSpherePlaneIntersect(&t0, &t1, &planeFrustum[i], sphere, sweepDir))
			{
				if (t0 >= 0.f)
					displacements[count++] = t0;
				if (t1 >= 0.f)
					displacements[count++] = t1;
			}
		}
		for (int i = 0; i < count; ++i)
		{
			// At these displacements the sphere just touches a plane, where rounding could tip the
			// test either way; the radius enlarged by a tenth lets such contacts through.
			CShapeSphere moved(sphere->mCenter + (*sweepDir) * displacements[i], sphere->mRadius * 1.1f);
			if (TestSphere(&moved))
				return true;
		}
		return false;
	}

	bool CShapeFrustum::CullPointWithPlane(int planeIndex, const Vector3* point) const
	{
		return planeFrustum[planeIndex].getDistance(*point) < 0.f;
	}

	bool CShapeFrustum::CullPointsWithFrustum(const Vector3* points, int count) const
	{
		// True means keep here, the opposite sense to CullPointWithPlane. Every plane needs at
		// least one point strictly in front of it, and no points at all gives false.
		if (!points || count < 1)
			return false;
		for (int i = 0; i < 6; ++i)
		{
			const Plane& plane = planeFrustum[i];
			int j = 0;
			while (j < count && !(plane.getDistance(points[j]) > 0.f))
				++j;
			if (j == count)
				return false;
		}
		return true;
	}
}
