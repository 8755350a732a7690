#pragma once

#include "math/Plane.h"
#include "math/Vector3.h"

namespace KelmEngine
{
	class CShapeAABB;
	class CShapeSphere;
	class Matrix4;

	/** The culling volume of cameras and shadow maps: eight world-space corners and six planes whose
	 * normals point inside, rebuilt from the inverse of view * projection. Plane order: near, left,
	 * right, bottom, top, far. Cameras derive from it and extend UpdateFrustum. */
	class CShapeFrustum
	{
	public:
		/** Zero planes; corners and masks unset until UpdateFrustum. */
		CShapeFrustum();
		/** Builds the frustum of M (inverted here), near 0, far 1. */
		explicit CShapeFrustum(const Matrix4* matrix);

		/** M is inverted unless bInverted; fNear is a 0..1 depth mapped to clip -1..1, fFar a clip depth. */
		virtual void UpdateFrustum(const Matrix4* matrix, bool bInverted = false, float fNear = 0.f, float fFar = 1.f);

		/** 0 outside, 1 completely inside, 2 intersecting. */
		int TestBox(const CShapeAABB* box) const;
		bool TestSphere(const CShapeSphere* sphere) const;
		static bool SweptSpherePlaneIntersect(float* t0, float* t1, const Plane* plane, const CShapeSphere* sphere, const Vector3* sweepDir);
		/** Whether the sphere moved along sweepDir ever enters the frustum. */
		bool TestSweptSphere(const CShapeSphere* sphere, const Vector3* sweepDir) const;
		bool CullPointWithPlane(int planeIndex, const Vector3* point) const;
		/** True when the points may be visible: no plane has all of them outside. */
		bool CullPointsWithFrustum(const Vector3* points, int count) const;

		const Vector3* GetCorners() const { return vecFrustum; }
		const Plane* GetPlanes() const { return planeFrustum; }
		const Plane& GetPlane(int i) const { return planeFrustum[i]; }

		Vector3 vecFrustum[8];
		Plane planeFrustum[6];
		int nVertexLUT[6];

	private:
		/** The six planes (padded to eight with neutral zero planes) as separate arrays of normal
		 * components, distances and absolute normal components, so that TestBox runs four-wide. */
		struct PlaneSoA
		{
			alignas(16) float nx[8], ny[8], nz[8], d[8], ax[8], ay[8], az[8];
		};
		void BuildPlaneSoA();
		PlaneSoA mSoA;
	};
}
