/*
 * Builds a bounding sphere in one pass, so the result depends on the order of the points.
 */
#include "math/ShapeSphere.h"

#include <cmath>

namespace KelmEngine
{
	void CShapeSphere::Compute(int count, const Vector3* points)
	{
		if (!points || count < 1)
		{
			mCenter = Vector3::ZERO;
			mRadius = -1.0f;
			return;
		}
		mCenter = points[0];
		mRadius = 0.0f;
		for (int i = 0; i < count; ++i)
		{
			const Vector3& p = points[i];
			Vector3 delta = p - mCenter;
			float d2 = delta.squaredLength();
			if (d2 > mRadius * mRadius)
			{
				float d = std::sqrt(d2);
				// The new sphere spans the old one's far side and p: radius 0 and distance 4 give
				// radius 2, centre moved halfway.
				float newRadius = (mRadius + d) * 0.5f;
				float k = (newRadius - mRadius) / d;
				mCenter += delta * k;
				mRadius = newRadius;
			}
		}
	}
}
