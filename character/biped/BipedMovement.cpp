/*
 * Drives a biped along its waypoints. AnimateBiped updates the state manager and then
 * AnimateMoving, which serves the waypoint at the back of m_vPosTarget and mostly moves through
 * MoveTowards. That method picks a mover by movement style and flight state, and slices ordinary
 * walking into MoveOneStep calls. MoveAlongObstacles serves walking and flying alike, each with
 * its own sensors. m_fSpeedVertical and m_fLastSpeed carry falling and acceleration from one step
 * to the next, so the steps must run in order.
 */
#include "character/biped/BipedObject.h"
#include "character/biped/BipedObstacleSensor.h"
#include "character/biped/BipedStateManager.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/NumberCast.h"
#include "math/ShapeAABB.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/IScene.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/ISceneOcean.h"
#include "scene/ISceneTerrain.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		/** At most this many sub-steps per frame; beyond it the motion is cut. */
		constexpr double kMaxSubSteps = 10.0;
		// Keeps a step short against walls and floors: 0.45 units of motion become five steps of
		// 0.09.
		constexpr float kSubStepLength = 0.1f;

		// Vectors shorter than 1e-8 come back unchanged, so a zero vector stays zero instead of
		// turning into NaN.
		Vector3 Normalised(const Vector3& v)
		{
			const float l = v.length();
			return l > 1e-8f ? v / l : v;
		}

		/** Tells a second face of a corner from the same wall. */
		constexpr float kDistinctHit = 0.16f;
		// the current position, a probe along a wall, the proposed position: shared by every
		// walking biped and valid only within one step; the flying step has its own
		BipedObstacleSensor g_groundSensors[3];
	}

	// Turns a wanted motion of length s along d into a permitted one. Sensor A looks from the
	// middle of the body: no hit allows the full motion, one hit slides along the wall, and two or
	// more leave the motion at zero. Sensor C then checks the proposed place. vMovePos is both the
	// start and the result, and bReachPos is only ever raised, not cleared.
	void CBipedObject::MoveAlongObstacles(BipedObstacleSensor* sensors, const Vector3& d, float s, DVector3& vMovePos, bool& bReachPos, bool& bSliding)
	{
		const float r = m_fPhysicsRadius;
		BipedObstacleSensor& A = sensors[0];
		BipedObstacleSensor& B = sensors[1];
		BipedObstacleSensor& C = sensors[2];
		const DVector3 vStart = vMovePos;
		const Vector3 vOrigin((float)m_vPos.x, (float)m_vPos.y + GetPhysicsHeight() * 0.5f, (float)m_vPos.z);
		A.Cast(vOrigin, d, r, m_dwPhysicsGroupMask, 3, kDistinctHit);
		bool bStraight = false;
		Vector3 vMotion(0.f, 0.f, 0.f);
		if (A.hitCount == 0)
			bStraight = true;
		else if (A.hitCount == 1)
		{
			const Vector3 n = Normalised(Vector3(A.normalSum.x, 0.f, A.normalSum.z));
			// This is the part of d that runs along the wall: d (0.6, 0, 0.8) against the normal
			// (0, 0, -1) leaves (0.6, 0, 0), normalised to (1, 0, 0).
			const Vector3 t = Normalised(n.crossProduct(d.crossProduct(n)));
			const Vector3 tH = Normalised(Vector3(t.x, 0.f, t.z));
			const BipedObstacleSensor::Ray& a = *A.Closest();
			// The probe starts 0.1 further along the wall and looks the same way as A's closest
			// ray. If it finds nothing, the wall ends there and the straight motion is kept.
			B.Cast(vOrigin + tH * 0.1f, a.dir, r + s, m_dwPhysicsGroupMask, 1, kDistinctHit);
			if (!B.Closest())
				bStraight = true;
			else
			{
				// Two points on the wall give its horizontal direction. If they coincide, no
				// direction is known and the motion stays zero.
				Vector3 w = B.Closest()->point - a.point;
				w.y = 0.f;
				if (w.x != 0.f || w.z != 0.f)
				{
					const Vector3& bDir = B.Closest()->dir;
					// The signs tell on which side of the wall line the motion and the probe ray
					// point. With w (0.1, 0, 0), a probe (0, 0, 1) gives -0.1 and a motion (0.6,
					// 0, -0.8) gives 0.08: opposite signs mean the biped is walking away from the
					// wall and needs no slide.
					const float sideD = w.z * d.x - w.x * d.z;
					const float sideB = w.z * bDir.x - w.x * bDir.z;
					if (sideD * sideB <= 0.f)
						bStraight = true;
					else
					{
						w = Normalised(w);
						// Only the share of the motion along the wall is kept, so a share of 0.6
						// moves 0.6 * s. Below 0.5 the biped heads into the wall at more than 60
						// degrees, and the target counts as reached so that it does not push on.
						const float along = d.x * w.x + d.y * w.y + d.z * w.z;
						vMotion = w * (s * along);
						if (along < 0.5f)
							bReachPos = true;
					}
				}
			}
		}
		if (bStraight)
			vMotion = d * s;
		vMovePos = DVector3(vStart.x + vMotion.x, vStart.y + vMotion.y, vStart.z + vMotion.z);
		bSliding = true;
		// vMovePos already equals the start here, so there is no new place to check.
		if (vMotion.x == 0.f && vMotion.y == 0.f && vMotion.z == 0.f)
			return;
		C.Cast(vOrigin + vMotion, d, r, m_dwPhysicsGroupMask, 3, kDistinctHit);
		if (const BipedObstacleSensor::Ray* c = C.Closest())
		{
			if (bStraight || !C.SeesDifferentWall(A, kDistinctHit))
			{
				// An overlap of up to 0.1 is tolerated. With r 0.5 and a hit at 0.3 the biped is
				// moved back by 0.1; a hit at 0.45 gives -0.05 and changes nothing. A different
				// wall at the new place means a corner, and the whole move is dropped.
				const float back = (r - c->dist) - 0.1f;
				if (back >= 0.f)
					vMovePos = DVector3(vMovePos.x - c->dir.x * back, vMovePos.y - c->dir.y * back, vMovePos.z - c->dir.z * back);
			}
			else
				vMovePos = vStart;
		}
	}

	void CBipedObject::AnimateBiped(double dTimeDelta, bool bSharpTurning)
	{
		if (CheckFlag(BIPED_CONTROLLED_EXTERNALLY))
			return;
		// The states are updated first because GetSpeedDirection reads them during the move.
		if (m_pBipedStateManager)
			m_pBipedStateManager->Update((float)dTimeDelta);
		AnimateMoving(dTimeDelta, bSharpTurning);
	}

	// Updates the states without moving the biped, and does so for externally controlled bipeds
	// too.
	void CBipedObject::UpdateState(float fDeltaTime)
	{
		if (m_pBipedStateManager)
			m_pBipedStateManager->Update(fDeltaTime);
	}

	bool CBipedObject::FacingTowards(double dTimeDelta, float fTargetFacing)
	{
		float fYaw = GetYaw();
		// The turning step grows with time at 2.7 per second, so 0.1 seconds give 0.27.
		const bool bReached = Math::SmoothMoveAngle1(fYaw, fTargetFacing, (float)dTimeDelta * 2.7f);
		SetYaw(fYaw);
		return bReached;
	}

	// Replaces the position at the front of the list, while AnimateMoving works from the back.
	// With several waypoints queued, the one reached last is changed and the current one goes on.
	// An existing entry keeps its type and facing.
	void CBipedObject::SetNextTargetPosition(const DVector3& vTarget, bool bIgnoreHeight)
	{
		DVector3 v = vTarget;
		if (bIgnoreHeight)
			v.y = m_vPos.y;
		if (!m_vPosTarget.empty())
			m_vPosTarget.front().vPos = v;
		else
			m_vPosTarget.insert(m_vPosTarget.begin(), BipedWayPoint(v, BipedWayPoint::COMMAND_POINT, -1.f));
	}

	void CBipedObject::AnimateMoving(double dTimeDelta, bool)
	{
		const float dt = (float)dTimeDelta;
		if (!m_vPosTarget.empty())
		{
			// A copy, because RemoveWayPoint changes the list and the facing is still read after
			// it.
			const BipedWayPoint pt = m_vPosTarget.back();
			switch (pt.m_nType)
			{
			case BipedWayPoint::COMMAND_POINT:
			{
				float fFacing = 0.f;
				bool bReached;
				if (Math::ComputeFacingTarget(pt.vPos, m_vPos, fFacing))
				{
					// The walking direction changes at once, while the visible yaw catches up over
					// several frames.
					m_fSpeedAngle = fFacing;
					float fYaw = GetYaw();
					Math::SmoothMoveAngle1(fYaw, Math::ToStandardAngle(fFacing), dt);
					SetYaw(fYaw);
					bReached = MoveTowards(dTimeDelta, pt.vPos, 0.f);
				}
				else
					bReached = pt.vPos.y == m_vPos.y || MoveTowards(dTimeDelta, pt.vPos, 0.f);
				if (bReached)
				{
					RemoveWayPoint();
					if (pt.IsUseFacing())
						m_fFacingTarget = pt.fFacing;
				}
				break;
			}
			case BipedWayPoint::COMMAND_FACING:
			{
				float fYaw = GetYaw();
				const bool bReached = Math::SmoothMoveAngle1(fYaw, pt.fFacing, 2.7f * dt);
				SetYaw(fYaw);
				if (bReached)
					RemoveWayPoint();
				break;
			}
			case BipedWayPoint::COMMAND_MOVING:
			{
				// The target is rebuilt ahead of the biped on each call and the result is ignored,
				// so this waypoint lasts until something else removes it.
				Vector3 d;
				GetSpeedDirection(&d);
				MoveTowards(dTimeDelta, DVector3(m_vPos.x + d.x, m_vPos.y + d.y, m_vPos.z + d.z), 0.f);
				break;
			}
			case BipedWayPoint::COMMAND_MOUNT:
			{
				Matrix4 mx;
				if (GetMountTarget())
				{
					if (GetRenderMatrix(mx, 0))
					{
						const DVector3 o = IScene::GetInstance().GetRenderOrigin();
						// The matrix translation is relative to the render origin, so the origin
						// is added back to get a world position. If no matrix is available, the
						// biped keeps its place for this frame.
						m_vPos = DVector3(mx(3, 0) + o.x, mx(3, 1) + o.y, mx(3, 2) + o.z);
						UpdateTileContainer();
					}
				}
				else
				{
					RemoveWayPoint();
					GetBipedStateManager(true)->SetMounted(false);
				}
				break;
			}
			case BipedWayPoint::PATHFINDING_POINT:
			{
				float fFacing = 0.f;
				if (Math::ComputeFacingTarget(pt.vPos, m_vPos, fFacing))
					m_fFacingTarget = fFacing;
				float fYaw = GetYaw();
				const bool bFaced = Math::SmoothMoveAngle1(fYaw, m_fFacingTarget, 2.f * dt * 2.7f);
				m_fYaw = fYaw;
				SetGeometryDirty(true);
				if (bFaced)
				{
					// The biped turns on the spot at twice the usual rate and starts walking only
					// when it faces the point, which keeps it from cutting across the obstacle it
					// is avoiding.
					m_fSpeedAngle = m_fFacingTarget;
					if (MoveTowards(dTimeDelta, pt.vPos, 0.f))
						RemoveWayPoint();
				}
				break;
			}
			case BipedWayPoint::BLOCKED:
			{
				// a timed wait: it ends when its time runs out
				BipedWayPoint& back = m_vPosTarget.back();
				// The time is taken from the list entry itself; taken from the copy pt, it would
				// be lost at the end of the call.
				back.fTimeLeft -= dt;
				if (back.fTimeLeft <= 0.f)
					RemoveWayPoint();
				break;
			}
			default: break;
			}
			return;
		}
		// Without a waypoint, a jump or fall must still finish. The target is the biped's own
		// position, so distance 0 is below the stop distance 1 and the walking step handles only
		// the vertical part.
		if (m_fSpeedVertical != 0.f)
			MoveTowards(dTimeDelta, m_vPos, 1.f);
		else
		{
			m_fSpeed = 0.f;
			// MoveOneStep does this smoothing for a moving biped; at rest it has to go on here or
			// the tilt would freeze halfway.
			if (m_vNorm != m_vNormTarget)
			{
				Vector3 v;
				Math::SmoothMoveVec3(&v, m_vNormTarget, m_vNorm, 0.7f * dt, 0.f);
				m_vNorm = Normalised(v);
			}
		}
		if (GetYaw() != m_fFacingTarget)
		{
			float fYaw = GetYaw();
			Math::SmoothMoveAngle1(fYaw, m_fFacingTarget, 2.7f * dt);
			m_fYaw = fYaw;
			SetGeometryDirty(true);
		}
	}

	// Yields the direction of travel; a null pointer is ignored. On the ground it is horizontal,
	// and angle 0 is +x while a quarter turn is -z. In flight it may also point down or follow
	// m_vFlyingDirection, depending on the states in memory.
	void CBipedObject::GetSpeedDirection(Vector3* pV)
	{
		if (!pV)
			return;
		const float a = m_fSpeed < 0.f ? -m_fSpeedAngle : m_fSpeedAngle;
		Vector3 dir(std::cos(a), 0.f, -std::sin(a));
		if (IsFlying())
		{
			const bool bDown = m_pBipedStateManager && m_pBipedStateManager->FindStateInMemory(CBipedStateManager::STATE_FLY_DOWNWARD) >= 0;
			if (!GetFlyUsingCameraDir())
				dir = bDown ? Vector3(0.f, -1.f, 0.f) : dir;
			else if (!m_pBipedStateManager)
				dir = m_vFlyingDirection;
			else
			{
				CBipedStateManager* st = m_pBipedStateManager;
				const bool fwd = st->FindStateInMemory(CBipedStateManager::STATE_WALK_FORWARD) >= 0;
				const bool back = st->FindStateInMemory(CBipedStateManager::STATE_WALK_BACKWARD) >= 0;
				Vector3 b = back ? -m_vFlyingDirection : (bDown ? Vector3(0.f, -1.f, 0.f) : m_vFlyingDirection);
				// A side state alone turns by 90 degrees, together with forward by 45. Backward
				// starts from the reversed direction, so the sign flips: flying along (1, 0, 0),
				// back and right turn (-1, 0, 0) by -45 degrees into (-0.707, 0, -0.707).
				const float angle = fwd ? 0.7853982f : (back ? -0.7853982f : 1.5707963f);
				float turn = 0.f;
				if (st->FindStateInMemory(CBipedStateManager::STATE_WALK_RIGHT) >= 0)
					turn = angle;
				else if (st->FindStateInMemory(CBipedStateManager::STATE_WALK_LEFT) >= 0)
					turn = -angle;
				if (turn != 0.f)
				{
					const Vector3 h = Normalised(Vector3(b.x, 0.f, b.z));
					const float c = std::cos(turn), s = std::sin(turn);
					// about Y in the engine's convention: (cos θ, 0, -sin θ) is yaw θ
					b = Vector3(h.x * c + h.z * s, 0.f, -h.x * s + h.z * c);
				}
				dir = b;
			}
		}
		*pV = dir;
	}

	void CBipedObject::StartFlying()
	{
		SetFlag(BIPED_IS_FLYING, true);
		// The two minus signs and the shift of about a quarter turn cancel out: yaw 0 gives
		// roughly (1, 0, 0), the same heading that GetSpeedDirection uses.
		const float a = GetYaw() - 1.57f;
		m_vFlyingDirection = Vector3(-std::sin(a), 0.f, -std::cos(a));
	}

	// Straight motion with no floor, gravity or obstacle checks. Arrival needs a step longer than
	// the distance left; a step of exactly that length lands on the target but returns false, and
	// the next call with a non-zero speed reports it.
	bool CBipedObject::MoveTowards_Linear(double dTimeDelta, const DVector3& vPosTarget)
	{
		if (GetAlwaysFlying() && !IsFlying())
			StartFlying();
		const double s = m_fSpeed * dTimeDelta;
		const DVector3 d(vPosTarget.x - m_vPos.x, vPosTarget.y - m_vPos.y, vPosTarget.z - m_vPos.z);
		const double len2 = d.x * d.x + d.y * d.y + d.z * d.z;
		if (s * s > len2)
		{
			m_vPos = vPosTarget;
			UpdateTileContainer();
			return true;
		}
		if (m_fSpeed == 0.f)
			return false;
		const double len = std::sqrt(len2);
		const double k = len > 1e-8 ? s / len : s;
		m_vPos = DVector3(m_vPos.x + d.x * k, m_vPos.y + d.y * k, m_vPos.z + d.z * k);
		UpdateTileContainer();
		return false;
	}

	// Follows a target without falling far behind. A negative stop distance is a time, so -5 at
	// speed 2 gives a radius of 10. With dt 0.1 and a target 30 away at similar height, the biped
	// jumps to 9.8 from it; inside the radius it moves at normal speed. A height gap larger than
	// the radius snaps it onto the target.
	bool CBipedObject::MoveTowards_OPC(double dTimeDelta, const DVector3& vPosTarget, float fStopDistance)
	{
		const double s = m_fSpeed * dTimeDelta;
		const DVector3 d(vPosTarget.x - m_vPos.x, vPosTarget.y - m_vPos.y, vPosTarget.z - m_vPos.z);
		const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
		if (s * s > len * len)
		{
			m_vPos = vPosTarget;
			return true;
		}
		const double r = fStopDistance < 0.f ? m_fSpeed * -fStopDistance : fStopDistance;
		if (std::fabs(d.y) > r)
		{
			m_vPos = vPosTarget;
			return true;
		}
		if (len > r)
		{
			const double k = (r - s) / len;
			m_vPos = DVector3(vPosTarget.x - d.x * k, vPosTarget.y - d.y * k, vPosTarget.z - d.z * k);
			return false;
		}
		if (m_fSpeed != 0.f && len > 0.0)
		{
			const double k = s / len;
			m_vPos = DVector3(m_vPos.x + d.x * k, m_vPos.y + d.y * k, m_vPos.z + d.z * k);
		}
		return false;
	}

	// Chooses how to move. Styles 3 and 4 ignore fStopDistance and, like flight, clear
	// m_fLastSpeed, so the acceleration ramp starts afresh when walking resumes.
	bool CBipedObject::MoveTowards(double dTimeDelta, const DVector3& vPosTarget, float fStopDistance, bool* pIsSlidingWall)
	{
		UnloadPhysics();
		if (m_dwMovementStyle == 3)
		{
			m_fLastSpeed = 0.f;
			return MoveTowards_Linear(dTimeDelta, vPosTarget);
		}
		if (m_dwMovementStyle == 4)
		{
			m_fLastSpeed = 0.f;
			return MoveTowards_OPC(dTimeDelta, vPosTarget, -5.f);
		}
		if ((CheckFlag(BIPED_CAN_FLY) && m_fSpeedVertical > 0.f) || IsFlying() || GetAlwaysFlying())
		{
			// Called only on take-off, because it resets m_vFlyingDirection from the yaw and would
			// otherwise overwrite the direction on each frame.
			if (!IsFlying())
				StartFlying();
			m_fLastSpeed = 0.f;
			return FlyTowards(dTimeDelta, vPosTarget, fStopDistance, pIsSlidingWall);
		}
		// sub-steps of at most 0.1, counted in floating point and capped so a huge speed cannot overflow
		const double step = std::max({std::fabs((double)m_fSpeed), std::fabs((double)m_fLastSpeed), std::fabs((double)m_fSpeedVertical)}) * dTimeDelta;
		if (step > kSubStepLength)
		{
			const double n = std::ceil(step / kSubStepLength);
			const int runs = n > kMaxSubSteps ? KelmEngine::SaturatingCast<int>(kMaxSubSteps) : KelmEngine::SaturatingCast<int>(n);
			// Divided by n and not by runs: with n = 25 only ten of the 25 slices are run, which
			// cuts the motion instead of lengthening the steps.
			const double dt = dTimeDelta / n;
			bool bReached = false;
			for (int i = 0; i < runs; ++i)
			{
				bReached = MoveOneStep(dt, vPosTarget, fStopDistance, pIsSlidingWall);
				if (bReached)
					break;
			}
			return bReached;
		}
		return MoveOneStep(dTimeDelta, vPosTarget, fStopDistance, pIsSlidingWall);
	}

	// One walking step, in fixed order: water and gravity, horizontal motion, floor, blocks,
	// vertical motion, tilt. Each part uses results of those before it. It returns true only if
	// the vertical speed is also at most 0.1, so a biped that arrives in mid-air keeps its target
	// until it has come down.
	bool CBipedObject::MoveOneStep(double dTimeDelta, const DVector3& vPosTarget, float fStopDistance, bool* pIsSlidingWall)
	{
		const float dt = (float)dTimeDelta;
		// movable region
		if (m_dwMovementStyle != 1 && KeepsOutOfMovableRegion(vPosTarget))
			return true;

		// water and gravity
		float g = m_fGravity;
		ISceneBlockWorld& world = ISceneBlockWorld::Current();
		const bool bInBlockWorld = world.IsInBlockWorld();
		ISceneOcean& ocean = ISceneOcean::GetInstance();
		auto underWater = [&](const Vector3& v) { return (bInBlockWorld && world.IsPointUnderWater(v)) || ocean.IsPointUnderWater(v); };
		const float fHeight = GetWaterHeight();
		const Vector3 vFeet((float)m_vPos.x, (float)m_vPos.y, (float)m_vPos.z);
		bool bFeetWet = underWater(vFeet);
		const bool bHeadWet = underWater(vFeet + Vector3(0.f, fHeight, 0.f));
		bool bPartly = false;
		if (m_fDensity > 0.f && m_fDensity < 1.f && !bHeadWet)
			bPartly = underWater(vFeet + Vector3(0.f, m_fDensity * fHeight - 0.1f, 0.f));
		// water above a cave is not the biped's
		if (!bInBlockWorld && bFeetWet && ISceneTerrain::GetInstance().GetElevation(vFeet.x, vFeet.z) - 1.f > vFeet.y)
			bFeetWet = false;
		bool bDeepWater = false;
		bool bFloating = false;
		float fFloatLevel = 0.f;
		if (!bFeetWet)
		{
			if (m_pBipedStateManager)
				m_pBipedStateManager->AddAction(CBipedStateManager::S_ON_LAND);
		}
		else
		{
			// In the block world a wet biped counts as fully submerged.
			const float ratio = (!bHeadWet && !bInBlockWorld) ? (ocean.GetWaterLevel() - vFeet.y) / fHeight : 1.f;
			if (m_pBipedStateManager)
				m_pBipedStateManager->AddAction(!bHeadWet && !bPartly ? CBipedStateManager::S_IN_SHALLOW_WATER : CBipedStateManager::S_IN_WATER);
			if (m_fDensity > 1.f)
				g = m_fDensity * 9.81f;
			else if (m_fDensity <= 0.f)
				g = 9.81f;
			else
				g = (1.f - ratio / m_fDensity) * 9.81f;
			// The exact value 0.0001 was stored by an earlier step and means the biped already
			// floats. It is then held at the float level, which for density 0.5 and height 1.8 is
			// 0.9 below the surface.
			if (bPartly && !bInBlockWorld && m_fSpeedVertical == 0.0001f)
			{
				fFloatLevel = ocean.GetWaterLevel() - fHeight * m_fDensity;
				bFloating = true;
			}
			else
			{
				g += m_fSpeedVertical * std::fabs(m_fSpeedVertical) * 0.1f;
				bDeepWater = bHeadWet;
				if (!bHeadWet && m_fDensity < 1.f && !bInBlockWorld && std::fabs(m_fSpeedVertical) < 1.f)
				{
					fFloatLevel = ocean.GetWaterLevel() - fHeight * m_fDensity;
					bFloating = true;
					m_fSpeedVertical = 0.0001f;
					g *= 0.1f;
				}
				// Standing still under water, a light biped needs a speed above zero to reach the
				// rising branch further down, where negative gravity can lift it off the floor.
				if (m_fSpeedVertical == 0.f && bHeadWet && m_fDensity > 0.f && m_fDensity < 1.f)
					m_fSpeedVertical = 0.0001f;
			}
		}

		// horizontal target
		DVector3 vMovePos = m_vPos;
		bool bReachPos = false;
		const double dx = vPosTarget.x - m_vPos.x, dz = vPosTarget.z - m_vPos.z;
		const double d2 = dx * dx + dz * dz;
		float fSpeed = m_fSpeed;
		bool bMoving = true;
		if (fStopDistance != 0.f)
		{
			if (d2 < fStopDistance)
			{
				bReachPos = true;
				bMoving = false;
			}
		}
		else
		{
			const double s = (double)std::max({std::fabs(m_fSpeed), std::fabs(m_fLastSpeed), std::fabs(m_fSpeedVertical)}) * dTimeDelta;
			// Height is left out of d2, so a biped above or below the target also counts as
			// arrived.
			if (d2 <= s * s)
			{
				bReachPos = true;
				bMoving = false;
				vMovePos.x = vPosTarget.x;
				vMovePos.z = vPosTarget.z;
			}
		}

		if (bMoving)
		{
			// block speed reduction
			if (bInBlockWorld)
			{
				uint16_t bx, by, bz;
				world.ConvertToBlockIndex((float)m_vPos.x, (float)m_vPos.y + 0.5f, (float)m_vPos.z, bx, by, bz);
				// Deep water replaces the block's own factor; the two are not combined.
				fSpeed *= bDeepWater ? 0.8f : world.GetSpeedReductionPercent(bx, by, bz);
			}
			// acceleration ramp
			const float fLastBefore = m_fLastSpeed;
			if (m_fAccelerationDist > 0.f)
			{
				// With speed 5, distance 1 and dt 0.1, a is 0.5: from rest the biped starts at 2 +
				// 0.5 = 2.5 and reaches 3 in the next step. The floor of 4 * dt lets it slow down
				// even when the wanted speed is 0.
				const float a = std::max(4.f * dt, fSpeed * dt) / m_fAccelerationDist;
				if (fSpeed > m_fLastSpeed)
					m_fLastSpeed = std::min((m_fLastSpeed == 0.f ? std::min(fSpeed, 2.f) : m_fLastSpeed) + a, fSpeed);
				else if (fSpeed < m_fLastSpeed)
					m_fLastSpeed = std::max(m_fLastSpeed - a, fSpeed);
				fSpeed = m_fLastSpeed;
			}
			// Both must be zero, so a biped still coasting down the ramp is not put into its
			// standing state too early.
			if (m_fSpeed == 0.f && fLastBefore == 0.f)
			{
				SetStandingState();
				ForceStop();
				if (CheckFlag(BIPED_AUTO_ANIMATION))
					PlayAnimation(bDeepWater ? 115 : 0, false);
			}
			Vector3 d;
			GetSpeedDirection(&d);
			const float s = fSpeed * dt;
			bool bSliding = false;
			if (m_dwMovementStyle != 1 && fSpeed != 0.f && m_fPhysicsRadius > 0.0001f)
				MoveAlongObstacles(g_groundSensors, d, s, vMovePos, bReachPos, bSliding);
			else
			{
				vMovePos.x += d.x * s;
				vMovePos.z += d.z * s;
			}
			// Written only while moving horizontally; otherwise the caller's value stays as it
			// was.
			if (pIsSlidingWall)
				*pIsSlidingWall = bSliding;
		}

		// floor: physics shapes under the biped and the terrain
		const float fPhysicsHeight = GetPhysicsHeight();
		const Vector3 vRayFrom((float)vMovePos.x, (float)vMovePos.y + fPhysicsHeight, (float)vMovePos.z);
		float fDist = 1000.f;
		Vector3 vHit, vHitNormal;
		CBaseObject* pOwner = nullptr;
		if (!IPhysicsWorldSeam::GetInstance().RaycastClosestShape(vRayFrom, Vector3(0.f, -1.f, 0.f), (int16_t)m_dwPhysicsGroupMask, 10.f, fDist, vHit, vHitNormal, pOwner))
			fDist = 1000.f;
		const float fPhysicsFloor = vRayFrom.y - fDist;
		ISceneTerrain& terrain = ISceneTerrain::GetInstance();
		const float fTerrain = terrain.GetElevation((float)vMovePos.x, (float)vMovePos.z);
		float fFloor;
		bool bUseTerrainNormal = false;
		bool bUnderTerrain = false;
		// With feet at 10, height 2 and terrain at 20, the biped is in a cave or tunnel. The
		// terrain is then no floor, or it would be lifted to the surface.
		if (!CheckFlag(BIPED_ALWAYS_ABOVE_TERRAIN) && fTerrain > (float)m_vPos.y + fPhysicsHeight)
		{
			fFloor = fPhysicsFloor;
			bUnderTerrain = true;
		}
		else if (fPhysicsFloor > fTerrain)
			fFloor = fPhysicsFloor;
		else
		{
			fFloor = fTerrain;
			if (!CheckFlag(BIPED_IGNORE_SLOPE_COLLISION) && m_dwMovementStyle != 1)
			{
				Vector3 n;
				if (!terrain.IsWalkable((float)vMovePos.x, (float)vMovePos.z, n))
				{
					const float mx = (float)(vMovePos.x - m_vPos.x), mz = (float)(vMovePos.z - m_vPos.z);
					// A negative product means the motion goes against the slope, that is uphill.
					// Walking down a steep slope stays allowed.
					if (mx * n.x + mz * n.z < 0.f)
					{
						Vector3 t = Normalised(Vector3(-n.z, 0.f, n.x));
						if (t.x * mx + t.z * mz < 0.f)
							t = -t;
						// Instead of climbing, the biped shifts 0.02 across the slope, on the side
						// it was heading for, and only if the ground there is at most 0.005
						// higher. Otherwise it stays put.
						const DVector3 slid(m_vPos.x + t.x * 0.02f, m_vPos.y, m_vPos.z + t.z * 0.02f);
						if (terrain.GetElevation((float)slid.x, (float)slid.z) <= (float)m_vPos.y + 0.005f)
							vMovePos = slid;
						else
							vMovePos = m_vPos;
						// The position has changed, so the earlier elevation no longer applies.
						fFloor = terrain.GetElevation((float)vMovePos.x, (float)vMovePos.z);
					}
				}
			}
			// High above the ground, as in a jump, the biped does not lean with the terrain.
			bUseTerrainNormal = fFloor >= (float)m_vPos.y - fPhysicsHeight;
		}

		// In shallow water the float level may lie below the ground, so the floor wins.
		if (bFloating && fFloor > fFloatLevel)
			fFloatLevel = fFloor;

		// blocks
		vMovePos.y = fFloor;
		Vector3 vMin, vMax, vFacing;
		GetSpeedDirection(&vFacing);
		const bool bBlocks = CheckBlockWorld(vMovePos, vMin, vMax, bUseTerrainNormal, bReachPos, vFacing, dt);
		// The height is read back from vMovePos so that a floor set by the block check counts.
		fFloor = (float)vMovePos.y;
		if (fFloor < -1000.f)
			fFloor = -1000.f;
		// Only x and z are stored yet; the vertical part below still compares the old height with
		// the new floor.
		m_vPos.x = vMovePos.x;
		m_vPos.z = vMovePos.z;

		// vertical motion
		const float F = fFloor;
		float y = (float)m_vPos.y;
		float vs = m_fSpeedVertical;
		const bool bFloatUp = bDeepWater && m_fDensity > 0.f && m_fDensity < 1.f;
		auto land = [&]() {
			if (m_pBipedStateManager)
				m_pBipedStateManager->AddAction(CBipedStateManager::S_JUMP_END);
		};
		// An exact comparison works because landing assigns F itself to y.
		if (y == F)
		{
			if (vs > 0.f)
			{
				const float vs2 = vs - g * dt;
				const float rise = (vs2 + vs) * dt / 2.f;
				if (rise > 0.f)
				{
					y += rise;
					vs = vs2;
				}
				else
					vs = 0.f;
			}
			else if (bFloatUp)
				vs = 0.0001f;
			else
			{
				vs = 0.f;
				if (m_pBipedStateManager && m_pBipedStateManager->IsFlying())
					land();
			}
		}
		else if (y < F)
		{
			const float v = std::max({vs, std::fabs(m_fSpeed), 2.f});
			y += ((v - g * dt) + vs) * dt / 2.f;
			// Under the terrain the biped climbs gradually and stops at F. Elsewhere it is set on
			// F at once, unless a jump faster than 0.2 has already carried it higher.
			if (bUnderTerrain)
				y = std::min(y, F);
			else if (y < F || vs <= 0.2f)
				y = F;
			if (vs <= 0.2f)
			{
				vs = bFloatUp ? 0.0001f : 0.f;
				land();
			}
		}
		else
		{
			// Walking off an edge starts the fall at walking speed, which keeps the biped on
			// downhill ground: at speed 4 with g 9.81 and dt 0.02 it can drop 0.082 in the step.
			if (vs == 0.f)
				vs = -std::fabs(m_fSpeed);
			float vs2 = vs;
			if (!bFloating)
			{
				vs2 = vs - g * dt;
				// Light bipeds sink slowly: density 0.3 limits the fall to 3 units per second.
				if (m_fDensity <= 0.5f && vs2 < -10.f * m_fDensity)
					vs2 = -10.f * m_fDensity;
			}
			y = bFloating ? fFloatLevel : y + (vs + vs2) * dt / 2.f;
			// Zero in the air would be taken as having just left an edge and turned into a fall at
			// walking speed, so the top of a jump is stored as a tiny positive value.
			if (vs2 == 0.f)
				vs2 = 0.0001f;
			vs = vs2;
			if (!bFloating)
			{
				if (y <= F)
				{
					vs = bFloatUp ? 0.0001f : 0.f;
					y = F;
					land();
				}
				else if (y - F > GetPhysicsHeight() / 4.f && vs < 0.f && m_pBipedStateManager)
					m_pBipedStateManager->AddAction(CBipedStateManager::S_FALLING);
			}
		}
		m_vPos.y = y;
		m_fSpeedVertical = vs;

		// tilt to the ground
		m_vNormTarget = Vector3(0.f, 1.f, 0.f);
		if (bUseTerrainNormal && !IsSkipTerrainNormal())
		{
			const Vector3 n = terrain.GetNormal((float)m_vPos.x, (float)m_vPos.z);
			if (1.f - n.y <= 0.0001f)
				m_vNormTarget = n;
			else
			{
				// This horizontal axis is the one about which upright turns into the normal n.
				const Vector3 a = Normalised(Vector3(n.z, 0.f, -n.x));
				Vector3 d;
				GetSpeedDirection(&d);
				const float c = a.x * d.x + a.z * d.z;
				// k is 1 when walking straight up or down the slope and 0 when walking across it.
				// On a 30 degree slope taken diagonally, k is 0.707 and the biped leans about 21
				// degrees.
				const float k = std::fabs(c) >= 0.0001f ? std::sqrt(std::max(0.f, 1.f - c * c)) : 1.f;
				Matrix4 r;
				// The clamp keeps acos from returning NaN when rounding pushes n.y just above 1.
				KelmMatrixRotationAxis(&r, &a, std::acos(std::clamp(n.y, -1.f, 1.f)) * k);
				m_vNormTarget = Vector3(r(1, 0), r(1, 1), r(1, 2));
			}
		}
		if (m_vNorm != m_vNormTarget)
		{
			Vector3 v;
			Math::SmoothMoveVec3(&v, m_vNormTarget, m_vNorm, 0.7f * dt, 0.f);
			m_vNorm = Normalised(v);
		}

		if (bBlocks)
		{
			// Has to come before the box moves the biped, as the height would no longer show that
			// it fell below the box.
			if ((float)m_vPos.y < vMin.y && m_fSpeedVertical < 0.f)
				m_fSpeedVertical = 0.f;
			ConstrainToBox(vMin, vMax);
		}
		UpdateTileContainer();
		return bReachPos && std::fabs(m_fSpeedVertical) <= 0.1f;
	}
}

namespace KelmEngine
{
	// Finds a way round one obstacle for the current waypoint. Without an obstacle or a waypoint
	// it does nothing, and the same goes for shapes that neither branch below covers.
	void CBipedObject::OneObstaclePathFinding(CBaseObject* pObstacle)
	{
		if (!pObstacle || m_vPosTarget.empty())
			return;
		const BipedWayPoint w = m_vPosTarget.back();
		const Vector3 vPos((float)m_vPos.x, (float)m_vPos.y, (float)m_vPos.z);
		Vector3 vGoal;
		if (w.m_nType == BipedWayPoint::COMMAND_MOVING)
		{
			Vector3 d;
			GetSpeedDirection(&d);
			// This waypoint type has no target position, so a point ahead of the biped stands in
			// as the goal.
			vGoal = vPos + d;
		}
		else
			vGoal = Vector3((float)w.vPos.x, (float)w.vPos.y, (float)w.vPos.z);
		Vector3 u(vGoal.x - vPos.x, 0.f, vGoal.z - vPos.z);
		const float ul = u.length();
		if (ul > 0.f)
			u = u * (0.0001f / ul);
		// already leaving the obstacle
		Vector3 vAhead = vPos + u, vHere = vPos;
		// A probe of 0.0001 towards the goal shows whether the overlap shrinks. If it does, the
		// biped is already getting out and a detour would only turn it back.
		if (pObstacle->GetSphereCollisionDepth(&vAhead, m_fPhysicsRadius, true) < pObstacle->GetSphereCollisionDepth(&vHere, m_fPhysicsRadius, true))
			return;
		Vector3 vDetour;
		const ObjectShape shape = pObstacle->GetObjectShape();
		if ((int)shape < 2)
		{
			const DVector3 c = pObstacle->GetObjectCenter();
			Vector3 toC((float)(c.x - m_vPos.x), 0.f, (float)(c.z - m_vPos.z));
			const float D = toC.length();
			if (D <= 0.f)
				return;
			// For an obstacle centred 3 units ahead on +x, the detour lies 3 units to the side at
			// (0, 0, 3), or at (0, 0, -3) if the goal is on that side.
			Vector3 perp(-toC.z / D, 0.f, toC.x / D);
			if (perp.x * (vGoal.x - vPos.x) + perp.z * (vGoal.z - vPos.z) < 0.f)
				perp = -perp;
			vDetour = vPos + perp * D;
		}
		else if ((int)shape <= 3)
		{
			float fWidth = 0.f, fDepth = 0.f, fFacing = 0.f;
			pObstacle->GetBoundRect(&fWidth, &fDepth, &fFacing);
			const DVector3 o = pObstacle->GetPosition();
			const Vector3 vOrigin((float)o.x, 0.f, (float)o.z);
			// Turning by -fFacing puts the biped and the goal into the rectangle's own frame,
			// where its sides run along x and z.
			const Vector3 me = TurnAboutY(Vector3(vPos.x - vOrigin.x, 0.f, vPos.z - vOrigin.z), -fFacing);
			const Vector3 goal = TurnAboutY(Vector3(vGoal.x - vOrigin.x, 0.f, vGoal.z - vOrigin.z), -fFacing);
			float hx = fWidth * 0.5f, hz = fDepth * 0.5f;
			if (m_fPhysicsRadius != 0.f)
			{
				// Growing the box by the radius leaves room for the body at the chosen corner.
				hx += m_fPhysicsRadius;
				hz += m_fPhysicsRadius;
			}
			if (me.x < -hx || me.x > hx || me.z < -hz || me.z > hz)
				return;
			Vector3 corner;
			// The biped stays on the side it is nearest to and heads for the corner closer to the
			// goal. With half sizes 2 and 1, a biped at (-1.8, 0) and a goal at (5, 0.5), the
			// corner is (-2, 1).
			if (hx - std::fabs(me.x) <= hz - std::fabs(me.z))
				corner = Vector3(me.x < 0.f ? -hx : hx, 0.f, goal.z < 0.f ? -hz : hz);
			else
				corner = Vector3(goal.x < 0.f ? -hx : hx, 0.f, me.z < 0.f ? -hz : hz);
			vDetour = TurnAboutY(corner, fFacing) + vOrigin;
		}
		else
			return;
		if (w.m_nType == BipedWayPoint::COMMAND_MOVING)
		{
			// Free movement has no point to insert a detour before, so only the yaw is turned
			// towards the corner.
			float fFacing = 0.f;
			if (Math::ComputeFacingTarget(vDetour, vPos, fFacing))
				SetYaw(fFacing);
		}
		else
			AddWayPoint(BipedWayPoint(DVector3(vDetour.x, m_vPos.y, vDetour.z), BipedWayPoint::PATHFINDING_POINT, -1.f));
	}
}
