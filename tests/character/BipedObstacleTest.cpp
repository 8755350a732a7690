#include "character/biped/BipedObject.h"
#include "character/biped/BipedObstacleSensor.h"
#include "character/biped/BipedStateManager.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/object/TileObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		constexpr float kDeg = 3.14159265f / 180.f;

		/** A physics world of axis-aligned boxes: rays report the entry face's normal. */
		class CBoxPhysics : public IPhysicsWorldSeam
		{
		public:
			CBoxPhysics() { IPhysicsWorldSeam::SetInstance(this); }
			~CBoxPhysics() { IPhysicsWorldSeam::SetInstance(nullptr); }
			void Add(const Vector3& lo, const Vector3& hi) { boxes.push_back({lo, hi}); }

			bool RaycastClosestShape(const Vector3& o, const Vector3& d, int16_t, float fMaxDist, float& fDist, Vector3& vHit, Vector3& vNormal,
				CBaseObject*& pOwner) override
			{
				bool bHit = false;
				for (const Box& b : boxes)
				{
					float tNear = -1e30f, tFar = 1e30f;
					int axis = -1;
					float sign = 0.f;
					bool bMiss = false;
					for (int i = 0; i < 3 && !bMiss; ++i)
					{
						const float oi = (&o.x)[i], di = (&d.x)[i], lo = (&b.lo.x)[i], hi = (&b.hi.x)[i];
						if (std::fabs(di) < 1e-9f)
						{
							bMiss = oi < lo || oi > hi;
							continue;
						}
						float t1 = (lo - oi) / di, t2 = (hi - oi) / di;
						float s = -1.f;
						if (t1 > t2)
						{
							std::swap(t1, t2);
							s = 1.f;
						}
						if (t1 > tNear)
						{
							tNear = t1;
							axis = i;
							sign = s;
						}
						tFar = std::min(tFar, t2);
					}
					if (bMiss || tNear > tFar || tNear < 0.f || tNear > fMaxDist || axis < 0 || (bHit && tNear >= fDist))
						continue;
					bHit = true;
					fDist = tNear;
					vHit = o + d * tNear;
					vNormal = Vector3(0.f, 0.f, 0.f);
					(&vNormal.x)[axis] = sign;
				}
				pOwner = nullptr;
				return bHit;
			}

		private:
			struct Box
			{
				Vector3 lo, hi;
			};
			std::vector<Box> boxes;
		};

		/** A biped at z 104.7, 0.3 before a wall whose face is z = 105, moving at the angle toward it. */
		void FaceWall(CBipedObject& biped, float fAngleToWall)
		{
			biped.SetPosition(DVector3(100.0, 0.0, 104.7));
			biped.SetSpeedAngle(-fAngleToWall * kDeg);
			biped.SetSpeed(1.f);
		}

		Vector3 Normalised45() { return Vector3(std::sqrt(0.5f), 0.f, std::sqrt(0.5f)); }

		/** A round or square obstacle. */
		class CObstacle : public CTileObject
		{
		public:
			ObjectShape shape = ObjectShape_Sphere;
			ObjectShape GetObjectShape() override { return shape; }
		};
	}

	TEST(BipedObstacleSensor, CountsWallsAndCorners)
	{
		CBoxPhysics physics;
		physics.Add(Vector3(0.f, 0.f, 105.f), Vector3(200.f, 10.f, 106.f));
		BipedObstacleSensor sensor;
		// nothing ahead
		sensor.Cast(Vector3(100.f, 0.8f, 100.f), Vector3(1.f, 0.f, 0.f), 0.4f, 0xFFFFFFFF, 3, 0.16f);
		EXPECT_EQ(0, sensor.hitCount);
		EXPECT_EQ(-1, sensor.closest);
		EXPECT_FALSE(sensor.rays[0].hit);
		// two rays on one flat wall: one obstacle
		const Vector3 d(std::cos(70.f * kDeg), 0.f, std::sin(70.f * kDeg));
		sensor.Cast(Vector3(100.f, 0.8f, 104.7f), d, 0.4f, 0xFFFFFFFF, 3, 0.16f);
		EXPECT_EQ(1, sensor.hitCount);
		EXPECT_EQ(1, sensor.closest);
		// an inside corner: two
		physics.Add(Vector3(101.f, 0.f, 0.f), Vector3(102.f, 10.f, 200.f));
		sensor.Cast(Vector3(100.7f, 0.8f, 104.7f), Normalised45(), 0.4f, 0xFFFFFFFF, 3, 0.16f);
		EXPECT_EQ(2, sensor.hitCount);
		// moving parallel to a flat wall the hit points move alike: the same wall
		BipedObstacleSensor a, p;
		a.Cast(Vector3(50.f, 0.8f, 104.7f), Vector3(0.f, 0.f, 1.f), 0.4f, 0xFFFFFFFF, 3, 0.16f);
		p.Cast(Vector3(50.1f, 0.8f, 104.7f), Vector3(0.f, 0.f, 1.f), 0.4f, 0xFFFFFFFF, 3, 0.16f);
		EXPECT_FALSE(p.SeesDifferentWall(a, 0.16f));
	}

	TEST(BipedObstacleSensor, WalkingIntoWalls)
	{
		CBoxPhysics physics;
		physics.Add(Vector3(0.f, 0.f, 105.f), Vector3(200.f, 10.f, 106.f));
		{
			// 30 degrees: slides along the wall at s cos 30
			CBipedObject biped;
			FaceWall(biped, 30.f);
			bool bSliding = false;
			EXPECT_FALSE(biped.MoveTowards(0.05, DVector3(110.0, 0.0, 104.7), 0.f, &bSliding));
			EXPECT_TRUE(bSliding);
			EXPECT_NEAR(100.0 + 0.05 * std::cos(30.0 * kDeg), biped.GetPosition().x, 1e-5);
			EXPECT_NEAR(104.7, biped.GetPosition().z, 1e-5);
		}
		{
			// 70 degrees: stops there with the target counted as reached
			CBipedObject biped;
			FaceWall(biped, 70.f);
			biped.AddWayPoint(BipedWayPoint(DVector3(104.0, 0.0, 115.0), BipedWayPoint::COMMAND_MOVING, 0.f));
			EXPECT_TRUE(biped.MoveTowards(0.05, DVector3(100.0 + std::cos(70.0 * kDeg), 0.0, 104.7 + std::sin(70.0 * kDeg))));
			EXPECT_NEAR(104.7, biped.GetPosition().z, 1e-5);
		}
		{
			// an inside corner stops it
			physics.Add(Vector3(101.f, 0.f, 0.f), Vector3(102.f, 10.f, 200.f));
			CBipedObject biped;
			biped.SetPosition(DVector3(100.7, 0.0, 104.7));
			biped.SetSpeedAngle(-45.f * kDeg);
			biped.SetSpeed(1.f);
			biped.ForceMove();
			for (int k = 0; k < 10; ++k)
				biped.AnimateBiped(0.05);
			EXPECT_NEAR(100.7, biped.GetPosition().x, 1e-6);
			EXPECT_NEAR(104.7, biped.GetPosition().z, 1e-6);
		}
	}

	TEST(BipedObstacleSensor, DetoursAroundOneObstacle)
	{
		{
			// a touching sphere: the detour is D at right angles, on the goal's side
			CObstacle ball;
			ball.SetPosition(DVector3(101.0, 0.0, 100.0));
			ball.SetRadius(0.7f);
			CBipedObject biped;
			biped.SetPosition(DVector3(100.0, 0.0, 100.0));
			biped.WalkTo(DVector3(103.0, 0.0, 100.5));
			biped.OneObstaclePathFinding(&ball);
			ASSERT_EQ(2, biped.GetWayPointCount());
			const BipedWayPoint& detour = biped.GetLastWayPoint();
			EXPECT_EQ(BipedWayPoint::PATHFINDING_POINT, detour.m_nType);
			EXPECT_NEAR(100.0, detour.vPos.x, 1e-5);
			EXPECT_NEAR(101.0, detour.vPos.z, 1e-5);
			biped.SetSpeed(2.f);
			for (int k = 0; k < 200 && biped.GetWayPointCount(); ++k)
				biped.AnimateBiped(0.05);
			EXPECT_EQ(0, biped.GetWayPointCount());
			EXPECT_NEAR(103.0, biped.GetPosition().x, 1e-6);
			EXPECT_NEAR(100.5, biped.GetPosition().z, 1e-6);
		}
		{
			// inside a box's grown rectangle: the corner on the nearest face's side toward the goal
			CObstacle box;
			box.shape = ObjectShape_Box;
			box.SetPosition(DVector3(101.0, 0.0, 100.0));
			box.SetBoundingBox(1.f, 1.f, 1.f, 0.f);
			CBipedObject biped;
			biped.SetPosition(DVector3(100.2, 0.0, 99.9));
			biped.WalkTo(DVector3(103.0, 0.0, 100.2));
			biped.OneObstaclePathFinding(&box);
			ASSERT_EQ(2, biped.GetWayPointCount());
			// grown half sizes 0.9: the -x face is nearest (0.1 away), the goal lies at +z
			EXPECT_NEAR(100.1, biped.GetLastWayPoint().vPos.x, 1e-5);
			EXPECT_NEAR(100.9, biped.GetLastWayPoint().vPos.z, 1e-5);
			// outside the grown rectangle: no detour
			CBipedObject outside;
			outside.SetPosition(DVector3(99.0, 0.0, 100.0));
			outside.WalkTo(DVector3(103.0, 0.0, 100.0));
			outside.OneObstaclePathFinding(&box);
			EXPECT_EQ(1, outside.GetWayPointCount());
		}
	}

	TEST(BipedFlying, TakeOffLandAndFlyDown)
	{
		for (bool bAlways : {false, true})
		{
			CBipedObject biped;
			CBipedStateManager* s = biped.GetBipedStateManager(true);
			biped.SetPosition(DVector3(100.0, 0.0, 100.0));
			biped.SetCanFly(true);
			biped.SetFlag(CBipedObject::BIPED_ALWAYS_FLYING, bAlways);
			// "CanFly" alone does not make a standing biped fly
			biped.MoveTowards(0.05, biped.GetPosition(), 1.f);
			EXPECT_EQ(bAlways, biped.IsFlying());
			biped.SetSpeed(2.f);
			biped.JumpUpward(3.f, false);
			biped.WalkTo(DVector3(103.0, 2.0, 100.0), false);
			bool bAirborne = false;
			for (int k = 0; k < 200 && biped.GetWayPointCount(); ++k)
			{
				biped.AnimateBiped(0.05);
				bAirborne = bAirborne || biped.CheckFlag(CBipedObject::BIPED_AIRBORNE);
			}
			EXPECT_TRUE(bAirborne);
			EXPECT_TRUE(biped.IsFlying());
			EXPECT_NEAR(2.0, biped.GetPosition().y, 1e-6);
			// down to the ground: lands within 0.02 and walks again, falling at -|speed|
			biped.SetSpeed(2.f);
			biped.WalkTo(DVector3(106.0, 0.0, 100.0), false);
			for (int k = 0; k < 200 && biped.GetWayPointCount() && biped.CheckFlag(CBipedObject::BIPED_AIRBORNE); ++k)
				biped.AnimateBiped(0.05);
			EXPECT_LE(std::fabs(biped.GetPosition().y), 0.02);
			EXPECT_FALSE(biped.CheckFlag(CBipedObject::BIPED_AIRBORNE));
			EXPECT_EQ(bAlways, biped.IsFlying());
			// the model-less biped's run answers 6 (the shared placeholder instance), so it lands at -6
			if (!bAlways)
				EXPECT_FLOAT_EQ(-std::fabs(biped.GetSpeed()), biped.GetVerticalSpeed());
			EXPECT_FALSE(s->IsFlying());
		}
		// flying down with the camera's direction goes straight down at 7
		CBipedObject biped;
		biped.SetPosition(DVector3(100.0, 10.0, 100.0));
		biped.SetFlag(CBipedObject::BIPED_IS_FLYING, true);
		biped.GetBipedStateManager(true)->AddAction(CBipedStateManager::S_FLY_DOWNWARD);
		biped.AnimateBiped(0.1);
		EXPECT_NEAR(100.0, biped.GetPosition().x, 1e-6);
		EXPECT_NEAR(100.0, biped.GetPosition().z, 1e-6);
		EXPECT_NEAR(9.3, biped.GetPosition().y, 1e-5);
	}
}
