#pragma once

#include "math/Vector3.h"

namespace KelmEngine
{
	/** A bounding sphere: centre, then radius. A negative radius marks an empty sphere. */
	class CShapeSphere
	{
	public:
		Vector3 mCenter;
		float mRadius;

		CShapeSphere() : mCenter(0.f, 0.f, 0.f), mRadius(0.f) {}
		CShapeSphere(const Vector3& center, float radius) : mCenter(center), mRadius(radius) {}
		/** Grows a sphere over the points in order (not the smallest one). */
		CShapeSphere(int count, const Vector3* points) { Compute(count, points); }

		/** Grows the sphere point by point; zero points give an empty sphere (radius -1). */
		void Compute(int count, const Vector3* points);

		const Vector3& GetCenter() const { return mCenter; }
		float GetRadius() const { return mRadius; }
		void Set(const Vector3& center, float radius) { mCenter = center; mRadius = radius; }
		bool IsEmpty() const { return mRadius < 0.f; }
	};
}
