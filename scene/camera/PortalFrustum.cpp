#include "scene/camera/PortalFrustum.h"

#include "math/ShapeFrustum.h"

namespace KelmEngine
{
	int CPortalFrustum::AddFrustum(const CShapeFrustum* pFrustum, float fNearDistance)
	{
		for (int i = 0; i < 6; ++i)
		{
			Plane plane = pFrustum->GetPlane(i);
			if (i == 0)
				plane.d += fNearDistance;
			m_planes.push_back(plane);
		}
		return 6;
	}
}
