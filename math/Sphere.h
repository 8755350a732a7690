/*
 * Holds a radius and a centre behind plain accessors; a default sphere is the unit sphere at the
 * origin.
 */
#pragma once

#include "math/Vector3.h"

namespace KelmEngine
{
	/** A sphere record: radius, then centre. */
	class Sphere
	{
	public:
		float mRadius;
		Vector3 mCenter;

		Sphere() : mRadius(1.0f), mCenter(Vector3::ZERO) {}
		/* Arguments come centre first, the reverse of the storage order. */
		Sphere(const Vector3& center, float radius) : mRadius(radius), mCenter(center) {}

		float getRadius() const { return mRadius; }
		void setRadius(float r) { mRadius = r; }
		const Vector3& getCenter() const { return mCenter; }
		void setCenter(const Vector3& c) { mCenter = c; }
	};
}
