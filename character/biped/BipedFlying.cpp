/*
 * Moves a flying biped through one frame. FlyTowards cuts the frame into short slices and
 * FlyOneStep runs each one: water gravity, motion along obstacles, floor, block check, landing,
 * then the rest of a jump. WaterGravity also changes m_fSpeedVertical and reports the land or
 * water state, so it runs before the vertical speed is used. The new position is built in a local
 * copy and written to m_vPos after the block check.
 */
#include "character/biped/BipedObject.h"
#include "character/biped/BipedObstacleSensor.h"
#include "character/biped/BipedStateManager.h"
#include "math/NumberCast.h"
#include "math/ShapeAABB.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/ISceneOcean.h"
#include "scene/ISceneTerrain.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		// the flying step's own sensors: current position, probe along a wall, proposed position
		BipedObstacleSensor g_flyingSensors[3];
	}

	bool CBipedObject::FlyTowards(double dTimeDelta, const DVector3& vPosTarget, float fStopDistance, bool* pIsSlidingWall)
	{
		const double s = std::fabs((double)m_fSpeed) * dTimeDelta;
		if (s > 0.1)
		{
			// counted in floating point and capped: a huge speed cannot overflow the count
			const double n = std::ceil(s / 0.1);
			// n still divides the time when the count is capped, so the remaining motion is
			// dropped: 2.45 units give n = 25, and ten slices cover 0.98 units.
			const int runs = n > 10.0 ? 10 : KelmEngine::SaturatingCast<int>(n);
			bool bReached = false;
			for (int i = 0; i < runs && !bReached; ++i)
				bReached = FlyOneStep(dTimeDelta / n, vPosTarget, fStopDistance, pIsSlidingWall);
			return bReached;
		}
		return FlyOneStep(dTimeDelta, vPosTarget, fStopDistance, pIsSlidingWall);
	}

	float CBipedObject::WaterGravity()
	{
		// the ocean's water only: feet, head and, for a light biped with a dry head, the
		// point its density floats it at
		ISceneOcean& ocean = ISceneOcean::GetInstance();
		const float fHeight = GetWaterHeight();
		const Vector3 vFeet((float)m_vPos.x, (float)m_vPos.y, (float)m_vPos.z);
		const bool bFeetWet = ocean.IsPointUnderWater(vFeet);
		const bool bHeadWet = ocean.IsPointUnderWater(vFeet + Vector3(0.f, fHeight, 0.f));
		bool bPartly = false;
		// With height 1.8 and density 0.5 the extra point lies 0.8 above the feet.
		if (m_fDensity > 0.f && m_fDensity < 1.f && !bHeadWet)
			bPartly = ocean.IsPointUnderWater(vFeet + Vector3(0.f, m_fDensity * fHeight - 0.1f, 0.f));
		// water above a cave is not the biped's
		if (!bFeetWet || ISceneTerrain::GetInstance().GetElevation(vFeet.x, vFeet.z) - 1.f > vFeet.y)
		{
			if (m_pBipedStateManager)
				m_pBipedStateManager->AddAction(CBipedStateManager::S_ON_LAND);
			return m_fGravity;
		}
		const float ratio = !bHeadWet && fHeight > 0.f ? (ocean.GetWaterLevel() - vFeet.y) / fHeight : 1.f;
		if (m_pBipedStateManager)
			m_pBipedStateManager->AddAction(bHeadWet || bPartly ? CBipedStateManager::S_IN_WATER : CBipedStateManager::S_IN_SHALLOW_WATER);
		// Buoyancy: at density 0.5, half under water gives 0, and 0.8 under water gives (1 - 1.6)
		// * 9.81 = -5.886, a negative gravity that pushes upwards. Density 0 skips the division.
		float g = m_fDensity == 0.f ? 9.81f : (1.f - ratio / m_fDensity) * 9.81f;
		// Exactly 0.0001 marks a biped that is already floating; the comparison holds because the
		// code below stores the same literal.
		if (bPartly && m_fSpeedVertical == 0.0001f)
			return g;
		// drag, and the small upward speed that keeps a floating biped at the surface
		g += m_fSpeedVertical * std::fabs(m_fSpeedVertical) * 0.1f;
		if (bHeadWet && m_fSpeedVertical == 0.f && m_fDensity > 0.f && m_fDensity < 1.f)
			m_fSpeedVertical = 0.0001f;
		if (!bHeadWet && m_fDensity < 1.f && std::fabs(m_fSpeedVertical) < 1.f)
		{
			m_fSpeedVertical = 0.0001f;
			g *= 0.1f;
		}
		return g;
	}

	bool CBipedObject::FlyOneStep(double dTimeDelta, const DVector3& vPosTarget, float fStopDistance, bool* pIsSlidingWall)
	{
		const float dt = (float)dTimeDelta;
		const float s = m_fSpeed * dt;
		// Returning true reads as arrival and ends the slices in FlyTowards.
		if (KeepsOutOfMovableRegion(vPosTarget))
			return true;
		const float g = WaterGravity();

		// target
		const DVector3 d(m_vPos.x - vPosTarget.x, m_vPos.y - vPosTarget.y, m_vPos.z - vPosTarget.z);
		const double d2 = d.x * d.x + d.y * d.y + d.z * d.z;
		DVector3 vMovePos = m_vPos;
		bool bReachPos = false, bMoving = false, bSliding = false;
		if (fStopDistance != 0.f)
			bReachPos = d2 < fStopDistance;
		else if (d2 <= (double)s * s)
		{
			bReachPos = true;
			vMovePos = vPosTarget;
		}
		else
			bMoving = true;
		Vector3 u((float)-d.x, (float)-d.y, (float)-d.z);
		const float len = u.length();
		// A target at the biped's own position leaves u unscaled instead of dividing by zero.
		if (len >= 1e-8f)
			u = u / len;
		if (bMoving && m_fSpeed != 0.f)
		{
			if (m_fPhysicsRadius > 0.0001f)
			{
				MoveAlongObstacles(g_flyingSensors, u, s, vMovePos, bReachPos, bSliding);
				// With two or more hits MoveAlongObstacles returns no motion, so the biped is held
				// in a corner and not sliding.
				if (g_flyingSensors[0].hitCount >= 2)
					bSliding = false;
			}
			else
				vMovePos = DVector3(m_vPos.x + u.x * s, m_vPos.y + u.y * s, m_vPos.z + u.z * s);
		}

		// floor: the lower of the physics floor and the terrain
		const float fHeight = GetPhysicsHeight();
		const Vector3 vRayFrom((float)vMovePos.x, (float)vMovePos.y + fHeight, (float)vMovePos.z);
		float fDist = 1000.f;
		Vector3 vHit, vNormal;
		CBaseObject* pOwner = nullptr;
		const bool bHit = IPhysicsWorldSeam::GetInstance().RaycastClosestShape(vRayFrom, Vector3(0.f, -1.f, 0.f), (int16_t)m_dwPhysicsGroupMask, 10.f, fDist, vHit,
			vNormal, pOwner);
		// A miss puts p about a thousand units down; F below then takes the terrain alone.
		if (!bHit)
			fDist = 1000.f;
		const float p = vRayFrom.y - fDist;
		const float t = ISceneTerrain::GetInstance().GetElevation((float)vMovePos.x, (float)vMovePos.z);
		if (!CheckFlag(BIPED_AIRBORNE) && (float)vMovePos.y > std::max(p, t) + 0.5f)
			SetFlag(BIPED_AIRBORNE, true);
		const float F = bHit ? std::min(p, t) : t;
		if ((float)vMovePos.y < F)
			vMovePos.y = F;
		// a flying biped is lifted out of the ocean step by step
		ISceneOcean& ocean = ISceneOcean::GetInstance();
		if (ocean.OceanEnabled() && ocean.GetWaterLevel() >= (float)vMovePos.y)
			vMovePos.y += 0.5;

		// blocks
		Vector3 vMin, vMax;
		bool bUseTerrainNormal = false;
		const bool bBlocks = CheckBlockWorld(vMovePos, vMin, vMax, bUseTerrainNormal, bReachPos, u, dt);
		m_vPos = vMovePos;
		if (m_vPos.y < -1000.0)
			m_vPos.y = -1000.0;

		// landing
		if (CheckFlag(BIPED_AIRBORNE) && (std::fabs((float)m_vPos.y - p) <= 0.02f || std::fabs((float)m_vPos.y - t) <= 0.02f))
		{
			// The flag is set here above 0.5 over the floor and cleared within 0.02 of it; the gap
			// keeps it from flickering near the ground.
			SetFlag(BIPED_AIRBORNE, false);
			if (!CheckFlag(BIPED_ALWAYS_FLYING))
			{
				SetFlag(BIPED_IS_FLYING, false);
				if (m_pBipedStateManager)
					m_pBipedStateManager->AddAction(CBipedStateManager::S_JUMP_END);
			}
		}
		// what is left of a jump impulse
		if (m_fSpeedVertical > 0.f)
		{
			// Uses the mean of old and new speed: 3 with g 9.81 and dt 0.1 becomes 2.019 and lifts
			// the biped by 0.251.
			const float vs2 = std::max(0.f, m_fSpeedVertical - g * dt);
			m_vPos.y += (vs2 + m_fSpeedVertical) * dt / 2.f;
			m_fSpeedVertical = vs2;
		}
		if (pIsSlidingWall)
			*pIsSlidingWall = bSliding;
		// Once the biped no longer flies, this overwrites what the jump left in the vertical
		// speed.
		if (!IsFlying())
			m_fSpeedVertical = -GetAbsoluteSpeed();
		if (bBlocks)
		{
			// The jump rise came after the block check, so the box is applied to the final
			// position.
			ConstrainToBox(vMin, vMax);
		}
		UpdateTileContainer();
		return bReachPos;
	}
}
