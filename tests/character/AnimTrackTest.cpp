/*
 * Checks how a track turns an animation and a time into a value, by interpolating, clamping,
 * wrapping or blending its keys. The tracks are filled by hand, so each expected number can be
 * worked out from the key times and values. Lookups with a global sequence read the process-wide
 * globalTime instead of the time passed in, so tests that set this clock put it back afterwards.
 * The last tests cover key compaction and access by key index.
 */
#include "character/animation/AnimTrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		// Two animations: keys 0..2 at 0, 100, 200 ms and keys 3..4 at 300, 400 ms; value = time / 10.
		AnimatedFloat MakeTwoAnimTrack()
		{
			AnimatedFloat track;
			track.isUsed = true;
			track.keyTimes = {0, 100, 200, 300, 400};
			track.keyValues = {0.f, 10.f, 20.f, 30.f, 40.f};
			track.animRanges = {AnimRange(0, 2), AnimRange(3, 4)};
			return track;
		}

		// Saves the clock when declared and restores it when the scope ends, so a value set here
		// does not leak into later tests.
		struct GlobalTimeGuard
		{
			int64_t saved = globalTime;
			~GlobalTimeGuard() { globalTime = saved; }
		};
	}

	TEST(AnimTrackTest, LookupFollowsRangesAndClock)
	{
		GlobalTimeGuard guard;
		// globalSequence indexes this array: entry 0 wraps the clock at 200 ms, and entry 1 has no
		// length to wrap by.
		int32_t lengths[] = {200, 0};
		struct Case
		{
			const char* what;
			int interpolation;
			int globalSequence;
			int64_t clock;
			int anim;
			int time;
			float expected;
		};
		// With sequence 0 the clock 1250 wraps to 1250 % 200 = 50, giving 5. Sequence -2 wraps 450
		// over the first range's 200 ms to the same 50. Animation 7 and time 999 must have no
		// effect there.
		const Case cases[] = {
			{"between keys", 1, -1, 0, 0, 50, 5.f},
			{"second animation", 1, -1, 0, 1, 350, 35.f},
			{"before the range", 1, -1, 0, 1, 10, 30.f},
			{"after the range", 1, -1, 0, 0, 250, 20.f},
			{"on a key", 1, -1, 0, 0, 100, 10.f},
			{"animation out of range", 1, -1, 0, 2, 50, 0.f},
			{"no animation", 1, -1, 0, -1, 150, 0.f},
			{"step type keeps far keys smooth", 3, -1, 0, 0, 50, 5.f},
			{"global sequence wraps the clock", 1, 0, 1250, 7, 999, 5.f},
			{"global sequence of length 0", 1, 1, 1250, 0, 150, 0.f},
			{"first range on the clock", 1, -2, 450, 1, 999, 5.f},
			{"other negative sequence", 1, -3, 450, 0, 50, 0.f},
		};
		for (const Case& c : cases)
		{
			AnimatedFloat track = MakeTwoAnimTrack();
			track.interpolationType = c.interpolation;
			track.globalSequence = c.globalSequence;
			track.globalSequenceLengths = lengths;
			track.globalSequenceCount = 2;
			globalTime = c.clock;
			EXPECT_FLOAT_EQ(c.expected, track.GetValueAt(c.anim, c.time)) << c.what;
		}
	}

	TEST(AnimTrackTest, DegenerateKeysGiveFiniteValues)
	{
		GlobalTimeGuard guard;
		// The first range's keys share one time: the clock stays on that time.
		AnimatedFloat looped;
		// The range lasts 100 - 100 = 0 ms, so there is no length to wrap the clock by. The value
		// expected is the last key's.
		looped.globalSequence = -2;
		looped.keyTimes = {100, 100, 100};
		looped.keyValues = {1.f, 2.f, 3.f};
		looped.animRanges = {AnimRange(0, 2)};
		globalTime = 12345;
		EXPECT_FLOAT_EQ(3.f, looped.GetValueAt(0, 0));

		// Key times far apart: the span does not overflow 32 bits.
		AnimatedFloat wide;
		// The span is 4000000000, above the 32-bit signed maximum of 2147483647. Time 0 lies
		// halfway, hence 5.
		wide.keyTimes = {-2000000000, 2000000000};
		wide.keyValues = {0.f, 10.f};
		wide.animRanges = {AnimRange(0, 1)};
		EXPECT_NEAR(5.f, wide.GetValueAt(0, 0), 1e-4);

		// Close keys of type 3 step; a lone key of type 0 is the value.
		AnimatedFloat stepped;
		stepped.interpolationType = 3;
		stepped.keyTimes = {0, 30};
		stepped.keyValues = {1.f, 2.f};
		stepped.animRanges = {AnimRange(0, 1)};
		EXPECT_FLOAT_EQ(1.f, stepped.GetValueAt(0, 20));
		AnimatedFloat single;
		single.interpolationType = 0;
		single.keyTimes = {0};
		single.keyValues = {7.f};
		EXPECT_FLOAT_EQ(7.f, single.GetValueAt(3, 100));

		// A range past the keys (a damaged file) reads the first key.
		AnimatedFloat broken = MakeTwoAnimTrack();
		// The last real key index is 4. Time 350 would give 35 within keys 3..4, so the 0 shows
		// that the bad range is not used.
		broken.animRanges.push_back(AnimRange(3, 90));
		EXPECT_FLOAT_EQ(0.f, broken.GetValueAt(2, 350));
		EXPECT_FALSE(broken.CheckRanges(0));
		EXPECT_TRUE(MakeTwoAnimTrack().CheckRanges(0));
	}

	TEST(AnimTrackTest, RotationsSlerpAndBlend)
	{
		// h is both the sine and cosine of 45 degrees, so the second key is a quarter turn about
		// z. Half of that turn has a half angle of pi / 8.
		const float h = std::sqrt(0.5f);
		AnimatedQuaternion track;
		track.keyTimes = {0, 1000};
		track.keyValues = {Quaternion(0.f, 0.f, 0.f, 1.f), Quaternion(0.f, 0.f, h, h)};
		// Animations 0 and 1 hold one key each, so a blend at factor 0 or 1 must return that key
		// exactly. Animation 2 spans both keys for the lookup by time.
		track.animRanges = {AnimRange(0, 0), AnimRange(1, 1), AnimRange(0, 1)};
		const Quaternion half = track.GetValueAt(2, 500);
		EXPECT_NEAR(std::sin(M_PI / 8), half.z, 1e-5);
		EXPECT_NEAR(std::cos(M_PI / 8), half.w, 1e-5);

		EXPECT_EQ(track.keyValues[0], track.GetValueBlended(0, 0, 1, 0, 0.f));
		EXPECT_EQ(track.keyValues[1], track.GetValueBlended(0, 0, 1, 0, 1.f));
		const Quaternion mixed = track.GetValueBlended(0, 0, 1, 0, 0.5f);
		EXPECT_NEAR(half.z, mixed.z, 1e-5);

		AnimIndex cur(2), provider(10000);
		cur.currentFrame = 500;
		provider.isProvider = 1;
		EXPECT_NEAR(half.z, track.GetValueByAnimIndex(cur).z, 1e-5);
		EXPECT_EQ(track.keyValues[0], track.GetValueByAnimIndex(provider));
		EXPECT_EQ(track.keyValues[0], track.GetValueBlendedByAnimIndex(cur, provider, 1.f));
	}

	TEST(AnimTrackTest, CompactionDropsRepeatedTimes)
	{
		AnimatedVector3 track;
		// Each run of equal times keeps its first key, here old keys 0, 2 and 5. Old keys 2 and 3
		// both become new key 1, so the ranges 0..2 and 3..5 become 0..1 and 1..2 and share a key.
		track.keyTimes = {0, 0, 100, 100, 100, 200};
		for (int i = 0; i < 6; ++i)
			track.keyValues.push_back(Vector3((float)i, 0.f, 0.f));
		track.animRanges = {AnimRange(0, 2), AnimRange(3, 5)};
		track.RemoveUnusedKeys();
		ASSERT_EQ((std::vector<int32_t>{0, 100, 200}), track.keyTimes);
		EXPECT_EQ(0.f, track.keyValues[0].x);
		EXPECT_EQ(2.f, track.keyValues[1].x);
		EXPECT_EQ(5.f, track.keyValues[2].x);
		ASSERT_EQ(2u, track.animRanges.size());
		EXPECT_EQ(0u, track.animRanges[0].first);
		EXPECT_EQ(1u, track.animRanges[0].second);
		EXPECT_EQ(1u, track.animRanges[1].first);
		EXPECT_EQ(2u, track.animRanges[1].second);
	}

	TEST(AnimTrackTest, KeyCountAndTimes)
	{
		AnimatedFloat track = MakeTwoAnimTrack();
		track.SetNumKeys(7);
		EXPECT_EQ(7, track.GetNumKeys());
		EXPECT_EQ(0, track.GetTime(6));
		track.SetTime(6, 900);
		// Index 7 is one past the last of the seven keys, so this write must leave key 6 at 900.
		track.SetTime(7, 1);
		EXPECT_EQ(900, track.GetTime(6));
		EXPECT_EQ(0, track.GetTime(-1));
	}
}
