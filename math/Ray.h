#pragma once

#include "math/Vector3.h"

namespace KelmEngine
{
	/** A ray origin + t * direction; the direction need not be unit length. */
	class Ray
	{
	public:
		Vector3 mOrigin;
		Vector3 mDirection;

		Ray() : mOrigin(Vector3::ZERO), mDirection(Vector3::UNIT_Z) {}
		Ray(const Vector3& origin, const Vector3& direction) : mOrigin(origin), mDirection(direction) {}

		const Vector3& getOrigin() const { return mOrigin; }
		const Vector3& getDirection() const { return mDirection; }
		void setOrigin(const Vector3& o) { mOrigin = o; }
		void setDirection(const Vector3& d) { mDirection = d; }
		Vector3 getPoint(float t) const { return mOrigin + mDirection * t; }
	};
}
