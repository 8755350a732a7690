/*
 * Feels for walls ahead of a moving biped with a fan of rays and tells whether a step would meet
 * another wall. Cast clears the record and refills it ray by ray. SeesDifferentWall then compares
 * two such records, so ray i must stand for the same angle in both.
 */
#include "character/biped/BipedObstacleSensor.h"

#include "scene/IPhysicsWorldSeam.h"

#include <cmath>

namespace KelmEngine
{
	Vector3 TurnAboutY(const Vector3& v, float fAngle)
	{
		const float c = std::cos(fAngle), s = std::sin(fAngle);
		return Vector3(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
	}

	void BipedObstacleSensor::Cast(const Vector3& vOrigin, const Vector3& d, float fRange, uint32_t dwGroupMask, int n, float fThreshold)
	{
		// A larger n would overrun the ray array; the record then keeps its previous cast.
		if (n > 3)
			return;
		origin = vOrigin;
		range = fRange;
		normalSum = Vector3(0.f, 0.f, 0.f);
		hitCount = 0;
		closest = -1;
		for (Ray& r : rays)
			r = Ray();
		IPhysicsWorldSeam& physics = IPhysicsWorldSeam::GetInstance();
		const Vector3* pLastNormal = nullptr;
		constexpr float kPi = 3.14159265f;
		for (int i = 0; i < n; ++i)
		{
			Ray& r = rays[i];
			// Integer division centres odd fans only: n = 2 gives d itself and d turned by pi/3.
			r.dir = TurnAboutY(d, (float)(i - (n - 1) / 2) * kPi / (float)(n + 1));
			float fDist = 0.f;
			Vector3 vHit, vNormal;
			CBaseObject* pOwner = nullptr;
			if (!physics.RaycastClosestShape(origin, r.dir, (int16_t)dwGroupMask, fRange, fDist, vHit, vNormal, pOwner) || fDist > fRange)
				continue;
			r.hit = true;
			r.dist = fDist;
			r.normal = vNormal;
			r.point = vHit;
			normalSum += vNormal;
			if (closest < 0 || fDist <= rays[closest].dist)
				closest = i;
			// Compared with the previous hit only: unit normals at right angles differ by 2
			// squared, parallel ones by 0.
			if (!pLastNormal || (vNormal - *pLastNormal).squaredLength() > fThreshold)
				++hitCount;
			pLastNormal = &r.normal;
		}
	}

	bool BipedObstacleSensor::SeesDifferentWall(const BipedObstacleSensor& current, float fThreshold) const
	{
		Vector3 moves[3];
		bool valid[3] = {false, false, false};
		for (int i = 0; i < 3; ++i)
		{
			if (!rays[i].hit || !current.rays[i].hit)
				continue;
			const Vector3 m = rays[i].point - current.rays[i].point;
			const float l = m.length();
			if (l <= 0.f)
				continue;
			moves[i] = m / l;
			valid[i] = true;
		}
		auto turnsApart = [&](const Vector3& a, const Vector3& b) {
			// The cross term accepts only turns in TurnAboutY's positive sense: from (1, 0, 0) to
			// (0, 0, -1) it is 1.
			return (b - a).squaredLength() >= fThreshold && (a.z * b.x - a.x * b.z) >= 0.f;
		};
		bool bDifferent = false;
		if (valid[0] && valid[1])
			bDifferent = turnsApart(moves[0], moves[1]);
		if (valid[2])
		{
			const int prev = valid[1] ? 1 : (valid[0] ? 0 : -1);
			if (prev >= 0 && turnsApart(moves[prev], moves[2]))
				bDifferent = true;
		}
		return bDifferent;
	}
}
