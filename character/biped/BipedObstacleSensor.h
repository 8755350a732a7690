#pragma once

#include "math/Vector3.h"

#include <cstdint>

namespace KelmEngine
{
	/** Up to three short rays fanned about the vertical axis around a movement
	* direction, cast through the physics world: what a moving biped feels in
	* front of it. A plain record; casting allocates nothing. */
	struct BipedObstacleSensor
	{
		struct Ray
		{
			Vector3 dir{0.f, 0.f, 0.f};
			Vector3 normal{0.f, 0.f, 0.f};
			Vector3 point{0.f, 0.f, 0.f};
			float dist = 0.f;
			bool hit = false;
		};

		Vector3 origin{0.f, 0.f, 0.f};
		Ray rays[3];
		Vector3 normalSum{0.f, 0.f, 0.f};
		float range = 0.f;
		int32_t hitCount = 0;
		int32_t closest = -1;

		/** Casts n (at most 3) rays from the origin: d turned by -pi/4, 0, pi/4 for three, d for one.
		* Hits whose normals differ by more than the threshold (squared) count as separate obstacles. */
		void Cast(const Vector3& vOrigin, const Vector3& d, float fRange, uint32_t dwGroupMask, int n, float fThreshold);
		/** True when this sensor (at the proposed position) and the other (at the current one) see different walls. */
		bool SeesDifferentWall(const BipedObstacleSensor& current, float fThreshold) const;
		const Ray* Closest() const { return closest >= 0 ? &rays[closest] : nullptr; }
	};

	/** The direction turned about the vertical axis by the angle (yaw convention: (1, 0, 0) by a is (cos a, 0, -sin a)). */
	Vector3 TurnAboutY(const Vector3& v, float fAngle);
}
