/*
 * Drives a state manager with raw memory edits, actions and Update, then checks its state memory,
 * animation keys, speeds and way points. A bare manager covers the list arithmetic, while tests of
 * real behaviour take the manager from a CBipedObject. AddAction changes the memory at once, and
 * Update then turns that memory into speed, heading and yaw on the biped, so the order of the two
 * calls matters.
 */
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		typedef CBipedStateManager M;

		// Index 0 is the oldest entry, so expected lists read in the order the states were pushed.
		std::vector<int> Memory(const M& m)
		{
			std::vector<int> v;
			for (int i = 0; i < m.GetMemorySize(); ++i)
				v.push_back(m.GetMemory(i));
			return v;
		}

		// Takes raw numbers so cases can be written briefly. Keep a list to six entries, because a
		// further push replaces the newest one.
		void Fill(M& m, std::initializer_list<int> states)
		{
			m.ClearMemory();
			for (int s : states)
				m.PushState((M::BipedState)s);
		}
	}

	TEST(BipedStateManager, MemoryArithmetic)
	{
		M m;
		EXPECT_EQ(M::STATE_NONE, m.GetFirstState());
		EXPECT_EQ(M::STATE_NONE, m.GetLastState());
		// a seventh state discards the newest first
		Fill(m, {1, 3, 4, 5, 6});
		// STATE_TURNING takes the sixth and last slot. The next push drops it again, so 11 ends up
		// there and the five older entries stay.
		m.PushState(M::STATE_TURNING);
		m.PushState(M::STATE_FLY_DOWNWARD);
		EXPECT_EQ((std::vector<int>{1, 3, 4, 5, 6, 11}), Memory(m));
		Fill(m, {3, 1, 3});
		// Both copies of 3 collapse into a single one at the end, after the 1.
		m.PushUniqueState(M::STATE_WALK_LEFT);
		EXPECT_EQ((std::vector<int>{1, 3}), Memory(m));
		Fill(m, {103, 1, 103, 103});
		// Here the oldest copy of 103 keeps its place and the later ones go, unlike
		// PushUniqueState, which leaves the state newest.
		m.SetUniqueState(M::STATE_IN_AIR);
		EXPECT_EQ((std::vector<int>{103, 1}), Memory(m));
		EXPECT_EQ(1, m.FindStateInMemory(M::STATE_WALK_FORWARD));
		EXPECT_EQ(-1, m.FindStateInMemory(M::STATE_SWIM));
		m.ClearMemory();
		// With nothing to replace, the state is simply added.
		m.ReplaceState(M::STATE_STAND);
		EXPECT_EQ((std::vector<int>{106}), Memory(m));
		EXPECT_FALSE(M::IsMovingState((M::BipedState)-1));
		EXPECT_TRUE(M::IsStandingState(M::STATE_NONE));

		// without a biped actions change nothing; with one, S_STANDING on an empty memory gives 100
		EXPECT_EQ(M::STATE_STAND, m.AddAction(M::S_WALK_FORWARD));
		EXPECT_EQ((std::vector<int>{106}), Memory(m));
		CBipedObject biped;
		CBipedStateManager* s = biped.GetBipedStateManager(true);
		EXPECT_EQ(M::STATE_NONE, s->AddAction(M::S_STANDING));
		s->AddAction(M::S_WALK_FORWARD);
		// Water goes in front of the walk state, not behind it. The walk therefore stays the last
		// state, and S_ON_LAND can take out the 101 without disturbing it.
		s->AddAction(M::S_IN_WATER);
		EXPECT_EQ((std::vector<int>{101, 1}), Memory(*s));
		EXPECT_TRUE(s->IsSwimming());
		s->AddAction(M::S_ON_LAND);
		EXPECT_EQ((std::vector<int>{1}), Memory(*s));
		s->AddAction(M::S_STANDING);
		EXPECT_EQ(0, s->GetMemorySize());
	}

	TEST(BipedStateManager, AnimationKeys)
	{
		char buf[8];
		struct Case
		{
			int state;
			bool walk;
			// The result and the key are independent: 106 succeeds with an empty key, while 101
			// and 3 fail with one.
			bool ok;
			const char* key;
		} cases[] = {
			{1, true, true, "F"}, {1, false, true, "f"}, {5, true, true, "B"}, {106, false, true, ""}, {101, false, false, ""},
			{105, false, true, "je"}, {112, false, true, "e_d"}, {3, false, false, ""},
		};
		for (const Case& c : cases)
		{
			// The filler proves that a failing call also writes an empty string instead of leaving
			// the buffer as it was.
			std::memset(buf, 'x', sizeof(buf));
			EXPECT_EQ(c.ok, M::GetStateAnimName((M::BipedState)c.state, buf, 8, c.walk)) << c.state;
			EXPECT_STREQ(c.key, buf) << c.state;
		}
	}

	TEST(BipedStateManager, JumpOnLandTakesOffForFourFrames)
	{
		CBipedObject biped;
		CBipedStateManager* s = biped.GetBipedStateManager(true);
		s->AddAction(M::S_JUMP_START);
		std::vector<float> vs;
		int nInAirFrame = 0;
		for (int frame = 1; frame <= 6; ++frame)
		{
			s->Update(0.05f);
			vs.push_back(biped.GetVerticalSpeed());
			// Reset after each reading, so a nonzero value in a later frame could come only from
			// that frame's Update.
			biped.SetVerticalSpeed(0.f);
			if (!nInAirFrame && s->FindStateInMemory(M::STATE_IN_AIR) >= 0)
				nInAirFrame = frame;
		}
		// the impulse only in the first frame (speed 0: at least 5)
		EXPECT_FLOAT_EQ(5.f, vs[0]);
		for (size_t i = 1; i < vs.size(); ++i)
			EXPECT_EQ(0.f, vs[i]) << i;
		EXPECT_EQ(5, nInAirFrame);
	}

	TEST(BipedStateManager, WalkLeftOnLandAndInWater)
	{
		for (bool bWater : {false, true})
		{
			CBipedObject biped;
			biped.SetYaw(0.f);
			CBipedStateManager* s = biped.GetBipedStateManager(true);
			s->SetAngleDelta(1.f);
			if (bWater)
				s->AddAction(M::S_IN_WATER);
			s->AddAction(M::S_WALK_LEFT);
			// The heading is 1 - 1.5676548 = -0.5676548. On land 0.1 s at 4 rad/s covers 0.4, so
			// the yaw stops at -0.4 while the speed angle already has the full heading.
			s->Update(0.1f);
			if (bWater)
			{
				// faces the base angle at once and moves sideways
				EXPECT_FLOAT_EQ(1.f, biped.GetYaw());
			}
			else
			{
				// turns toward base - 1.5676548 at 4 rad/s
				EXPECT_NEAR(-0.4f, biped.GetYaw(), 1e-5f);
			}
			EXPECT_NEAR(1.f - 1.5676548f, biped.GetSpeedAngle(), 1e-5f);
			// the move keeps going through a forced-move way point
			EXPECT_EQ(BipedWayPoint::COMMAND_MOVING, biped.GetLastWayPoint().m_nType);
		}
	}

	TEST(BipedStateManager, MountedIgnoresWalkingAndJumpDismounts)
	{
		CBipedObject rider, horse;
		CBipedStateManager* s = rider.GetBipedStateManager(true);
		ASSERT_TRUE(rider.MountOn(&horse, 0));
		EXPECT_TRUE(s->IsMounted());
		EXPECT_EQ(BipedWayPoint::COMMAND_MOUNT, rider.GetLastWayPoint().m_nType);
		s->AddAction(M::S_WALK_FORWARD);
		EXPECT_EQ(0, s->GetMemorySize());
		// A forced stop must not dismount: the mount way point outlives it.
		rider.ForceStop();
		EXPECT_EQ(BipedWayPoint::COMMAND_MOUNT, rider.GetLastWayPoint().m_nType);
		s->AddAction(M::S_JUMP_START);
		EXPECT_FALSE(s->IsMounted());
		EXPECT_EQ(BipedWayPoint::NONE, rider.GetLastWayPoint().m_nType);
		EXPECT_EQ(nullptr, rider.GetRefObjectByTag(0));
		EXPECT_EQ(M::STATE_JUMP_START, s->GetLastState());
	}

	TEST(BipedStateManager, AutoAnimationOffStillSteers)
	{
		CBipedObject biped;
		CBipedStateManager* s = biped.GetBipedStateManager(true);
		s->EnableAutoAnimation(false);
		EXPECT_TRUE(biped.CheckFlag(CBipedObject::BIPED_AUTO_ANIMATION) == false);
		biped.UpdateSpeed(3.f);
		s->SetAngleDelta(0.5f);
		s->AddAction(M::S_WALK_FORWARD);
		// One second is ample for a turn of 0.5 at 4 rad/s, so the yaw arrives exactly at the
		// heading.
		s->Update(1.f);
		EXPECT_FLOAT_EQ(0.5f, biped.GetSpeedAngle());
		EXPECT_FLOAT_EQ(0.5f, biped.GetYaw());
		ActionKey key("a1");
		s->AddAction(M::S_ACTIONKEY, &key);
		EXPECT_EQ(0, biped.GetAnimation());
		// This key switches the walking mode instead of playing an animation, so it still works
		// with auto animation off.
		ActionKey walk("_toggletowalk");
		s->AddAction(M::S_ACTIONKEY, &walk);
		EXPECT_TRUE(s->WalkingOrRunning());
	}
}
