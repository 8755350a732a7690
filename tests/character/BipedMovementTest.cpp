#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "scene/ISceneBlockWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

namespace KelmEngine
{
	namespace
	{
		constexpr float b = ISceneBlockWorld::kBlockSize;
		constexpr uint32_t kSolid = ISceneBlockWorld::kAttObstruction | ISceneBlockWorld::kAttSolid;
		constexpr uint32_t kFence = ISceneBlockWorld::kAttObstruction;
		constexpr uint32_t kSlab = ISceneBlockWorld::kAttObstruction | ISceneBlockWorld::kAttBlockCamera;
		constexpr uint32_t kLadder = ISceneBlockWorld::kAttClimbable;

		/** An entered block world held in a map: template bits, physical height and user data per block. */
		class CMapBlockWorld : public ISceneBlockWorld
		{
		public:
			struct Block
			{
				uint32_t att;
				float h;
				uint32_t data;
			};
			CMapBlockWorld() { ISceneBlockWorld::SetInstance(this); }
			~CMapBlockWorld() override { ISceneBlockWorld::SetInstance(nullptr); }
			void Set(int x, int y, int z, uint32_t att, float h = 1.f, uint32_t data = 0) { blocks[{x, y, z}] = Block{att, h, data}; }

			bool IsInBlockWorld() override { return true; }
			bool IsObstructionBlock(uint16_t x, uint16_t y, uint16_t z) override
			{
				auto it = blocks.find({x, y, z});
				return it != blocks.end() && (it->second.att & kAttObstruction);
			}
			uint8_t GetBlockBrightness(uint16_t, uint16_t, uint16_t) override { return 15; }
			bool GetBlockTemplateInfo(uint16_t x, uint16_t y, uint16_t z, uint32_t& att, float& h) override
			{
				auto it = blocks.find({x, y, z});
				if (it == blocks.end())
					return false;
				att = it->second.att;
				h = it->second.h;
				return true;
			}
			uint32_t GetBlockUserData(uint16_t x, uint16_t y, uint16_t z) override
			{
				auto it = blocks.find({x, y, z});
				return it == blocks.end() ? 0 : it->second.data;
			}
			std::map<std::tuple<int, int, int>, Block> blocks;
		};

		/** World x or z of a place inside block column i (0.5 is the centre). */
		double At(double i) { return i * b; }

		struct CheckResult
		{
			bool found;
			DVector3 pos;
			Vector3 vMin, vMax;
			float vs;
		};

		CheckResult Check(CBipedObject& biped, const DVector3& proposed, bool bReached, float dt = 0.05f)
		{
			CheckResult r;
			r.pos = proposed;
			bool bTerrainNormal = true;
			Vector3 facing;
			biped.GetSpeedDirection(&facing);
			r.found = biped.CheckBlockWorld(r.pos, r.vMin, r.vMax, bTerrainNormal, bReached, facing, dt);
			r.vs = biped.GetVerticalSpeed();
			return r;
		}
	}

	TEST(BipedBlockCollision, OpenGroundAndRowZero)
	{
		CMapBlockWorld world;
		CBipedObject biped;
		biped.SetPosition(DVector3(At(100.5), 0.0, At(100.5)));
		// far blocks and the rows below 0 alone do not collide
		world.Set(105, 0, 100, kSolid);
		const DVector3 proposed(At(100.9), 0.0, At(100.5));
		CheckResult r = Check(biped, proposed, false);
		EXPECT_FALSE(r.found);
		EXPECT_DOUBLE_EQ(proposed.x, r.pos.x);
		// without an entered world nothing happens
		ISceneBlockWorld::SetInstance(nullptr);
		EXPECT_FALSE(Check(biped, proposed, false).found);
	}

	TEST(BipedBlockCollision, CellTable)
	{
		struct Case
		{
			const char* what;
			std::vector<std::tuple<int, int, int, uint32_t, float, uint32_t>> blocks;
			double x, y;     // biped position (block units for x, world units for y)
			float radius;    // physics radius (height 4 r)
			float speed;
			bool reached;
			double proposedX, proposedY;
			double expectX, expectY;
			float expectVs;  // NAN: not checked
			float expectMaxY;
		};
		const float nan = std::nanf("");
		const Case cases[] = {
			// a wall ahead keeps the centre a quarter block from it
			{"wall", {{101, 0, 100, kSolid, 1.f, 0}, {101, 1, 100, kSolid, 1.f, 0}}, 100.5, 0.0, 0.4f, 0.f, false, 101.2, 0.0, 100.75, 0.0, nan, nan},
			// with nothing beside it the biped may lean a quarter into the next block
			{"lean", {{100, 0, 101, kSolid, 1.f, 0}}, 100.5, 0.0, 0.4f, 0.f, false, 101.5, 0.0, 101.25, 0.0, nan, nan},
			// a slab of height 0.5 raises the floor by at most 2 dt
			{"slab", {{100, 0, 100, kSlab, 0.5f, 0}}, 100.5, 0.0, 0.4f, 0.f, false, 100.5, 0.0, 100.5, 0.1, nan, nan},
			{"slab top", {{100, 0, 100, kSlab, 0.5f, 0}}, 100.5, 0.45, 0.4f, 0.f, false, 100.5, 0.0, 100.5, 0.5, nan, nan},
			// a short biped jumping under a ceiling: max y cy + 0.1 b and vertical speed -1
			{"ceiling", {{100, 1, 100, kSolid, 1.f, 0}}, 100.5, 0.3, 0.2f, 0.f, false, 100.5, 0.0, 100.5, 0.0, -1.f, 0.1f * b},
			// standing on a ladder with the target reached slides down
			{"ladder still", {{100, 1, 100, kLadder, 1.f, 4}, {100, 2, 100, kLadder, 1.f, 4}, {100, 3, 100, kLadder, 1.f, 4}, {101, 1, 100, kSolid, 1.f, 0},
								 {101, 2, 100, kSolid, 1.f, 0}, {101, 3, 100, kSolid, 1.f, 0}},
				100.5, 2.0 * b + 0.01, 0.4f, 0.f, true, 100.5, 0.0, 100.5, b, -4.f, nan},
			// walking against the ladder's wall climbs
			{"ladder climb", {{100, 1, 100, kLadder, 1.f, 4}, {100, 2, 100, kLadder, 1.f, 4}, {100, 3, 100, kLadder, 1.f, 4}, {101, 1, 100, kSolid, 1.f, 0},
								 {101, 2, 100, kSolid, 1.f, 0}, {101, 3, 100, kSolid, 1.f, 0}},
				100.5, 2.0 * b + 0.01, 0.4f, 1.f, false, 101.0, 0.0, 100.75, b, 4.f, nan},
			// walking off a ledge: the floor may drop one block
			{"ledge", {{100, 0, 100, kSolid, 1.f, 0}}, 101.5, b, 0.4f, 0.f, false, 101.5, 0.0, 101.5, 0.0, nan, nan},
			// the centre past the edge over a neighbour with ground keeps the floor
			{"edge", {{100, 0, 100, kSolid, 1.f, 0}}, 101.1, b, 0.4f, 0.f, false, 101.1, 0.0, 101.1, b, nan, nan},
		};
		for (const Case& c : cases)
		{
			CMapBlockWorld world;
			for (const auto& [x, y, z, att, h, data] : c.blocks)
				world.Set(x, y, z, att, h, data);
			CBipedObject biped;
			biped.SetPhysicsRadius(c.radius);
			biped.SetPosition(DVector3(At(c.x), c.y, At(100.5)));
			biped.SetSpeed(c.speed);
			CheckResult r = Check(biped, DVector3(At(c.proposedX), c.proposedY, At(100.5)), c.reached);
			EXPECT_TRUE(r.found) << c.what;
			EXPECT_NEAR(At(c.expectX), r.pos.x, 1e-4) << c.what;
			EXPECT_NEAR(c.expectY, r.pos.y, 1e-4) << c.what;
			if (!std::isnan(c.expectVs))
				EXPECT_FLOAT_EQ(c.expectVs, r.vs) << c.what;
			if (!std::isnan(c.expectMaxY))
				EXPECT_NEAR(c.expectMaxY, r.vMax.y, 1e-5) << c.what;
		}
	}

	namespace
	{
		/** Walks a biped at speed 4 toward +x from the centre of column 100 for the frames. */
		CBipedObject* Walker(CBipedObject& biped, double toX)
		{
			biped.SetPosition(DVector3(At(100.5), 0.0, At(100.5)));
			biped.WalkTo(DVector3(At(toX), 0.0, At(100.5)));
			biped.SetSpeed(4.f);
			return &biped;
		}
	}

	TEST(BipedMovement, WalksOnFlatGround)
	{
		CBipedObject biped;
		biped.SetPosition(DVector3(100.0, 0.0, 100.0));
		biped.WalkTo(DVector3(110.05, 0.0, 100.0));
		biped.SetSpeed(4.f);
		int nReachedFrame = 0;
		for (int k = 1; k <= 80 && !nReachedFrame; ++k)
		{
			biped.AnimateBiped(1.0 / 30.0);
			if (biped.GetWayPointCount() == 0)
				nReachedFrame = k;
			else
				ASSERT_NEAR(100.0 + k * 4.0 / 30.0, biped.GetPosition().x, 1e-4) << k;
		}
		EXPECT_EQ(76, nReachedFrame);
		EXPECT_NEAR(110.05, biped.GetPosition().x, 1e-5); // way points hold float positions
		EXPECT_DOUBLE_EQ(0.0, biped.GetPosition().y);
	}

	TEST(BipedMovement, SubStepsAccelerationAndHugeSpeeds)
	{
		// speed 30 at dt 0.1: ten sub-steps of dt/30 move 1, not 3
		CBipedObject fast;
		fast.SetPosition(DVector3(100.0, 0.0, 100.0));
		fast.SetSpeed(30.f);
		fast.ForceMove();
		fast.AnimateBiped(0.1);
		EXPECT_NEAR(101.0, fast.GetPosition().x, 1e-4);
		// a script-set speed of 1e30 moves a bounded, finite distance
		CBipedObject huge;
		huge.SetPosition(DVector3(100.0, 0.0, 100.0));
		huge.SetSpeed(1e30f);
		huge.ForceMove();
		huge.AnimateBiped(0.1);
		EXPECT_TRUE(std::isfinite(huge.GetPosition().x));
		EXPECT_LE(huge.GetPosition().x, 101.0 + 1e-6);
		// the ramp starts at min(speed, 2) plus one step
		CBipedObject ramp;
		ramp.SetPosition(DVector3(100.0, 0.0, 100.0));
		ramp.SetAccelerationDist(1.f);
		ramp.WalkTo(DVector3(150.0, 0.0, 100.0));
		ramp.SetSpeed(4.f);
		ramp.AnimateBiped(0.02);
		EXPECT_FLOAT_EQ(2.08f, ramp.GetLastSpeed());
		EXPECT_NEAR(100.0 + 2.08 * 0.02, ramp.GetPosition().x, 1e-5);
	}

	TEST(BipedMovement, FallsAndLands)
	{
		CBipedObject biped;
		biped.SetPosition(DVector3(100.0, 10.0, 100.0));
		CBipedStateManager* s = biped.GetBipedStateManager(true);
		biped.FallDown();
		int nLanded = 0;
		for (int k = 1; k <= 40 && !nLanded; ++k)
		{
			biped.AnimateBiped(0.05);
			const double t = k * 0.05;
			if (biped.GetPosition().y == 0.0)
				nLanded = k;
			else
				ASSERT_NEAR(10.0 - 4.59 * t * t, biped.GetPosition().y, 0.002) << k;
		}
		EXPECT_EQ(30, nLanded);
		EXPECT_EQ(CBipedStateManager::STATE_JUMP_END, s->GetLastState());
		EXPECT_EQ(0.f, biped.GetVerticalSpeed());
	}

	TEST(BipedMovement, StylesAndRegion)
	{
		// style 4 with a target 10 away, speed 1 and dt 0.1 ends 4.9 from it
		CBipedObject follower;
		follower.SetPosition(DVector3(100.0, 0.0, 100.0));
		follower.SetMovementStyle(4);
		follower.SetSpeed(1.f);
		EXPECT_FALSE(follower.MoveTowards(0.1, DVector3(110.0, 0.0, 100.0)));
		EXPECT_NEAR(4.9, 110.0 - follower.GetPosition().x, 1e-6);
		// the movable region keeps a biped in that walks to a point outside it
		CBipedObject kept;
		kept.SetPosition(DVector3(100.0, 0.0, 100.0));
		kept.SetSpeed(4.f);
		EXPECT_TRUE(kept.MoveTowards(0.1, DVector3(-5.0, 0.0, 100.0)));
		EXPECT_DOUBLE_EQ(100.0, kept.GetPosition().x);
		// style 3 walks a straight line, heights included
		CBipedObject linear;
		linear.SetPosition(DVector3(100.0, 0.0, 100.0));
		linear.SetMovementStyle(3);
		linear.SetSpeed(5.f);
		EXPECT_FALSE(linear.MoveTowards(0.1, DVector3(100.0, 10.0, 100.0)));
		EXPECT_NEAR(0.5, linear.GetPosition().y, 1e-9);
	}

	TEST(BipedMovement, BlocksAhead)
	{
		struct Case
		{
			const char* what;
			uint32_t att;
			int height;
			bool autoWalkup;
			double endX;  // block units
			double endY;  // world units
		} cases[] = {
			{"two-high wall", kSolid, 2, true, 102.75, 0.0},
			{"one-high wall without walk-up", kSolid, 1, false, 102.75, 0.0},
			{"fence", kFence, 1, true, 102.75, 0.0},
			{"step", kSolid, 1, true, 105.0, b},
		};
		for (const Case& c : cases)
		{
			CMapBlockWorld world;
			for (int x = 103; x <= 110; ++x)
				for (int y = 0; y < c.height; ++y)
					world.Set(x, y, 100, c.att);
			CBipedObject biped;
			biped.SetFlag(CBipedObject::BIPED_AUTO_WALKUP_BLOCK, c.autoWalkup);
			Walker(biped, c.endX == 105.0 ? 105.0 : 108.0);
			for (int k = 0; k < 150; ++k)
				biped.AnimateBiped(1.0 / 30.0);
			EXPECT_NEAR(At(c.endX), biped.GetPosition().x, 1e-3) << c.what;
			EXPECT_NEAR(c.endY, biped.GetPosition().y, 1e-3) << c.what;
		}
	}
}

#include "scene/ISceneOcean.h"

namespace KelmEngine
{
	namespace
	{
		/** An ocean at a fixed level. */
		class COceanAt : public ISceneOcean
		{
		public:
			explicit COceanAt(float f) : level(f) { ISceneOcean::SetInstance(this); }
			~COceanAt() override { ISceneOcean::SetInstance(nullptr); }
			bool OceanEnabled() override { return true; }
			float GetWaterLevel() override { return level; }
			float level;
		};
	}

	TEST(BipedMovement, WaterDensity)
	{
		COceanAt ocean(10.f);
		// density 0.8 rises from the sea floor and floats at level - 0.8 x height
		CBipedObject light;
		light.SetDensity(0.8f);
		light.SetPosition(DVector3(100.0, 0.0, 100.0));
		CBipedStateManager* s = light.GetBipedStateManager(true);
		light.MoveTowards(1.0 / 30.0, light.GetPosition(), 1.f);
		EXPECT_TRUE(s->IsSwimming());
		EXPECT_GT(light.GetVerticalSpeed(), 0.f);
		for (int k = 0; k < 600; ++k)
			light.AnimateBiped(1.0 / 30.0);
		EXPECT_NEAR(10.0 - 0.8 * 1.6, light.GetPosition().y, 1e-4);
		EXPECT_FLOAT_EQ(0.0001f, light.GetVerticalSpeed());
		// density 2 sinks with g = 19.62
		CBipedObject heavy;
		heavy.SetDensity(2.f);
		heavy.SetPosition(DVector3(100.0, 5.0, 100.0));
		heavy.FallDown();
		heavy.SetVerticalSpeed(0.f);
		heavy.MoveTowards(0.01, heavy.GetPosition(), 1.f);
		EXPECT_NEAR(5.0 - 19.62 * 0.01 * 0.01 / 2.0, heavy.GetPosition().y, 1e-6);
		EXPECT_NEAR(-0.1962f, heavy.GetVerticalSpeed(), 1e-5f);
	}
}

namespace KelmEngine
{
	TEST(BipedFlying, TheOceanLiftsBuoysAndSlowsAFlyingBiped)
	{
		COceanAt ocean(10.f);
		struct Case
		{
			const char* what;
			double y;
			float density, verticalSpeed;
			bool swimming;
			float verticalSpeedAfter;
		} cases[] = {
			// buoyancy (1 - 1/1.2) x 9.81 and the drag 2 x 2 x 0.1 slow the rise
			{"head under water", 2.0, 1.2f, 2.f, true, 2.f - (1.f - 1.f / 1.2f) * 9.81f * 0.1f - 0.4f * 0.1f},
			// a light biped under water is given the floating speed, and its buoyancy speeds it up
			{"light, head under water", 2.0, 0.5f, 0.f, true, 0.0001f + 9.81f * 0.1f},
			// only the feet wet: shallow water, no swimming
			{"feet wet", 9.0, 1.2f, 0.f, false, 0.f},
			// dry: the biped's own gravity
			{"above the water", 20.0, 1.2f, 2.f, false, 2.f - 9.18f * 0.1f},
		};
		for (const Case& c : cases)
		{
			CBipedObject flyer;
			flyer.SetDensity(c.density);
			flyer.SetPhysicsHeight(2.f);
			flyer.SetPosition(DVector3(100.0, c.y, 100.0));
			flyer.SetFlag(CBipedObject::BIPED_ALWAYS_FLYING, true);
			flyer.SetVerticalSpeed(c.verticalSpeed);
			CBipedStateManager* s = flyer.GetBipedStateManager(true);
			flyer.MoveTowards(0.1, flyer.GetPosition(), 1.f);
			EXPECT_EQ(c.swimming, s->IsSwimming()) << c.what;
			EXPECT_NEAR(c.verticalSpeedAfter, flyer.GetVerticalSpeed(), 1e-4f) << c.what;
		}
		// lifted half a unit a step while under the water level
		CBipedObject flyer;
		flyer.SetPosition(DVector3(100.0, 2.0, 100.0));
		flyer.SetFlag(CBipedObject::BIPED_ALWAYS_FLYING, true);
		flyer.MoveTowards(0.1, flyer.GetPosition(), 1.f);
		EXPECT_NEAR(2.5, flyer.GetPosition().y, 1e-4);
	}
}
