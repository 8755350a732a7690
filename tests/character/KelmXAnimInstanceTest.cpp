/*
 * Each test builds a small in-memory asset whose animation records have round, hand-picked times,
 * drives a CKelmXAnimInstance through it and reads back the resulting state. MakeAsset turns the
 * records into a validated model, and StandardAsset supplies the set that several tests share.
 * Loading calls choose or queue an animation, then AdvanceTime or Animate moves the frame, the
 * crossfade and the queue on. Deltas are in seconds while frames and ranges are in milliseconds.
 * The global clock and the rand() sequence are process-wide, so tests restore the first and seed
 * the second.
 */
#include "KelmXModelTestUtil.h"
#include "character/KelmXModelRuntime.h"
#include "character/animation/KelmXAnimInstance.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace KelmEngine
{
	namespace
	{
		// The brace lists below fill these fields by position, so their order matters. Start and
		// end lie on one timeline shared by the whole model; loopType 0 loops and 1 plays once.
		struct AnimSpec
		{
			uint32_t id;
			uint32_t start;
			uint32_t end;
			uint32_t loopType;
			float moveSpeed;
		};

		/** An asset holding one model with the given animation records and one bone. */
		ref_ptr<KelmXEntity> MakeAsset(std::initializer_list<AnimSpec> specs)
		{
			ref_ptr<KelmXEntity> asset(new KelmXEntity("player.x"));
			KelmXHeaderDef h = KelmXHeaderDef::Default();
			h.AnimationBitwise = 0x05;
			auto* model = new CKelmXModel(h);
			model->bones.resize(1);
			for (const AnimSpec& s : specs)
			{
				ModelAnimation a;
				a.animID = s.id;
				a.timeStart = s.start;
				a.timeEnd = s.end;
				a.loopType = s.loopType;
				a.moveSpeed = s.moveSpeed;
				a.rad = 2.f;
				a.boxA = Vector3(-1.f, 0.f, 0.f);
				a.boxB = Vector3(1.f, 3.f, 0.f);
				model->anims.push_back(a);
			}
			// An EXPECT, because the ASSERT macros return without a value and cannot be used in a
			// function that returns one.
			EXPECT_TRUE(model->Validate("player.x"));
			PutLoadedModel(*asset, model);
			return asset;
		}

		// Ranges touch: 1000 ends animation 0 and starts 4. Only 16 plays once; 153 and 154 are
		// the variants that long standing may draw.
		ref_ptr<KelmXEntity> StandardAsset()
		{
			return MakeAsset({{0, 0, 1000, 0, 0.f}, {4, 1000, 2000, 0, 0.f}, {5, 2000, 3000, 0, 6.f}, {16, 3000, 4000, 1, 0.f},
				{153, 4000, 4500, 0, 0.f}, {154, 4500, 5000, 0, 0.f}});
		}

		// Restores the clock on scope exit, also when a failed ASSERT returns early. Declare it
		// before changing globalTime.
		struct GlobalTimeGuard
		{
			int64_t saved = globalTime;
			~GlobalTimeGuard() { globalTime = saved; }
		};
	}

	TEST(KelmXAnimInstanceTest, ResolvesIdsThroughFallbacksAndMap)
	{
		ref_ptr<KelmXEntity> asset = MakeAsset({{0, 0, 1000, 0, 0.f}, {4, 1000, 2000, 0, 0.f}, {42, 3000, 4000, 0, 3.f}});
		// the asset makes its player through the registered character runtime
		RegisterCharacterLayer();
		IKelmXAnimInstance* made = asset->CreateAnimInstance();
		// Done before the first assertion, so an early return cannot leave the runtime registered
		// for later tests.
		UnregisterCharacterLayer();
		ASSERT_NE(nullptr, made);
		ref_ptr<CKelmXAnimInstance> player(dynamic_cast<CKelmXAnimInstance*>(made));
		ASSERT_NE(nullptr, player.get());
		EXPECT_EQ(0, player->GetCurrentAnimation());
		struct Case
		{
			int requested;
			int played;
			float speed;
		};
		const Case cases[] = {
			{44, 42, 3.f},  // SwimRight falls back to Swim
			{5, 4, 8.f},    // Run falls back to Walk, whose speed 0 reads 4, times both scales
			{92, 4, 8.f},   // RunRight -> Run -> Walk
			{100, 0, 0.f},  // anything else falls back to Stand
		};
		player->SetSizeScale(2.f);
		for (const Case& c : cases)
		{
			// No case expects -1, so a call that leaves the output unwritten fails.
			float speed = -1.f;
			player->LoadAnimation(c.requested, &speed);
			EXPECT_EQ(c.played, player->GetCurrentAnimation()) << c.requested;
			// Only the row for 44 lists its speed before the size scale: 3 * 2 = 6. The other rows
			// already hold the final value.
			EXPECT_FLOAT_EQ(c.speed * (c.requested == 44 ? 2.f : 1.f), speed) << c.requested;
		}
		EXPECT_EQ(42, player->GetValidAnimID(43));
		EXPECT_FALSE(player->HasAnimation(5));
		EXPECT_TRUE(player->HasAnimation(0));

		// The entry has no effect until the map is enabled: 0 still plays 0 here, and 42
		// afterwards.
		player->GetAnimIDMap()[0] = 42;
		player->LoadAnimation(0, nullptr);
		EXPECT_EQ(0, player->GetCurrentAnimation());
		player->EnableAnimIDMap(true);
		player->LoadAnimation("Stand", nullptr);
		EXPECT_EQ(42, player->GetCurrentAnimation());

		CAnimInstanceBase base;
		float speed = 0.f;
		base.GetCurrentSpeed(&speed);
		EXPECT_EQ(1.f, speed);
		EXPECT_EQ(0, base.GetCurrentAnimation());
		EXPECT_EQ(-1, base.GetValidAnimID(4));
	}

	TEST(KelmXAnimInstanceTest, SwitchingCrossfadesAndQueues)
	{
		ref_ptr<KelmXEntity> asset = StandardAsset();
		ref_ptr<CKelmXAnimInstance> player(new CKelmXAnimInstance(asset.get()));
		player->LoadAnimation(4, nullptr);
		EXPECT_EQ(0, player->GetBlendingAnimIndex().animID);
		EXPECT_EQ(1.f, player->GetBlendingFactor());
		// The crossfade lasts 0.25 s, so half of it leaves a factor of 0.5.
		player->AdvanceTime(0.125);
		EXPECT_FLOAT_EQ(0.5f, player->GetBlendingFactor());
		player->AdvanceTime(0.125);
		EXPECT_EQ(0.f, player->GetBlendingFactor());
		EXPECT_EQ(1250, player->GetCurrentAnimIndex().currentFrame);

		// The playing animation is not restarted: it is only queued, and the loop end takes it.
		player->LoadAnimation(4, nullptr);
		EXPECT_EQ(1250, player->GetCurrentAnimIndex().currentFrame);
		EXPECT_EQ(4, player->GetNextAnimIndex().animID);
		// 1250 + 800 = 2050 passes the end at 2000. The wrap is modulo 1001: (2050 - 1000) % 1001
		// = 49, giving frame 1049.
		player->AdvanceTime(0.8);
		EXPECT_EQ(1049, player->GetCurrentAnimIndex().currentFrame);
		EXPECT_TRUE(player->GetNextAnimIndex().IsUndefined());

		// Appending to a looping animation switches at once; to a play-once one, at its end.
		player->LoadAnimation(16, nullptr, true);
		EXPECT_EQ(16, player->GetCurrentAnimation());
		player->AdvanceTime(0.5);
		player->LoadAnimation(5, nullptr, true);
		EXPECT_EQ(16, player->GetCurrentAnimation());
		EXPECT_EQ(2000, player->GetNextAnimIndex().currentFrame);
		// 3500 + 600 = 4100 passes the end at 4000. The queued animation starts at its own first
		// frame; the 100 ms of overshoot is not carried over.
		player->AdvanceTime(0.6);
		EXPECT_EQ(5, player->GetCurrentAnimation());
		EXPECT_EQ(2000, player->GetCurrentAnimIndex().currentFrame);
		EXPECT_EQ(16, player->GetBlendingAnimIndex().animID);
	}

	TEST(KelmXAnimInstanceTest, PlayOnceEndsInIdle)
	{
		ref_ptr<KelmXEntity> asset = MakeAsset({{0, 5000, 6000, 0, 0.f}, {16, 0, 1000, 1, 0.f}});
		ref_ptr<CKelmXAnimInstance> player(new CKelmXAnimInstance(asset.get()));
		player->LoadAnimation(16, nullptr);
		player->AdvanceTime(1.2);
		EXPECT_EQ(0, player->GetCurrentAnimation());
		EXPECT_EQ(16, player->GetBlendingAnimIndex().animID);

		// When the idle animation is the one playing, it wraps (modulo the range plus one).
		player->SetIdleAnimationID(16);
		player->LoadAnimation(16, nullptr);
		// 1200 % 1001 = 199.
		player->AdvanceTime(1.2);
		EXPECT_EQ(16, player->GetCurrentAnimation());
		EXPECT_EQ(199, player->GetCurrentAnimIndex().currentFrame);
	}

	TEST(KelmXAnimInstanceTest, IdleVariantsAfterLongStanding)
	{
		for (unsigned seed : {1u, 7u, 42u})
		{
			ref_ptr<KelmXEntity> asset = StandardAsset();
			ref_ptr<CKelmXAnimInstance> player(new CKelmXAnimInstance(asset.get()));
			ASSERT_EQ(0, player->GetCurrentAnimation());
			// Advancing 1.001 s is exactly one wrap of the 0 to 1000 range, so each call adds 1000
			// to loopedTime and returns to the same frame. The eighth call exceeds 7000 and
			// triggers the draw.
			srand(seed);
			// Seven loops of stand: 7000 ms, not more, so no variant is drawn.
			for (int i = 0; i < 7; ++i)
				player->AdvanceTime(1.001);
			EXPECT_EQ(0, player->GetCurrentAnimation());
			EXPECT_EQ(7000, player->GetCurrentAnimIndex().loopedTime);
			srand(seed);
			const int r = rand() % 3;
			const int expected = r == 2 ? 0 : 153 + r;
			// Seeding again makes the player draw the very number computed above. This holds only
			// while its first rand() call is the one that picks the variant.
			srand(seed);
			player->AdvanceTime(1.001);
			EXPECT_EQ(expected, player->GetCurrentAnimation()) << seed;
		}

		// Without animation 153 nothing is ever drawn.
		ref_ptr<KelmXEntity> plain = MakeAsset({{0, 0, 1000, 0, 0.f}});
		ref_ptr<CKelmXAnimInstance> player(new CKelmXAnimInstance(plain.get()));
		for (int i = 0; i < 20; ++i)
			player->AdvanceTime(1.001);
		EXPECT_EQ(0, player->GetCurrentAnimation());
		EXPECT_EQ(0.f, player->GetBlendingFactor());
	}

	TEST(KelmXAnimInstanceTest, FramesClockAndUpperBody)
	{
		GlobalTimeGuard guard;
		ref_ptr<KelmXEntity> asset = StandardAsset();
		ref_ptr<CKelmXAnimInstance> player(new CKelmXAnimInstance(asset.get()));
		player->LoadAnimation(4, nullptr);
		// 2500 lies beyond the animation and wraps by the length 1000, not 1001 as in playback,
		// leaving 500. Setting a frame also ends the crossfade that LoadAnimation began.
		player->SetAnimFrame(2500);
		EXPECT_EQ(500, player->GetAnimFrame());
		EXPECT_EQ(0.f, player->GetBlendingFactor());

		// One advance per frame number.
		player->Animate(0.1, 7);
		// The repeated frame number 7 is ignored, so the frame goes from 500 to 600, not 700.
		player->Animate(0.1, 7);
		EXPECT_EQ(600, player->GetAnimFrame());
		player->Animate(0.1, 8);
		EXPECT_EQ(700, player->GetAnimFrame());

		// Two instances on the global clock show the same frame.
		ref_ptr<CKelmXAnimInstance> other(new CKelmXAnimInstance(asset.get()));
		other->LoadAnimation(4, nullptr);
		player->SetUseGlobalTime(true);
		other->SetUseGlobalTime(true);
		globalTime = 123456;
		// The deltas differ on purpose: on the global clock only 123456 % 1000 = 456 counts.
		player->AdvanceTime(0.016);
		other->AdvanceTime(0.5);
		EXPECT_EQ(456, player->GetAnimFrame());
		EXPECT_EQ(player->GetAnimFrame(), other->GetAnimFrame());

		// An upper-body animation set while none plays crossfades from the whole body.
		player->SetUpperAnimation(5);
		EXPECT_EQ(5, player->GetUpperAnimation());
		EXPECT_EQ(4, player->GetUpperBlendingAnimIndex().animID);
		EXPECT_EQ(1.f, player->GetUpperBlendingFactor());
		player->SetUpperAnimation(-1);
		EXPECT_EQ(-1, player->GetUpperAnimation());
	}

	TEST(KelmXAnimInstanceTest, ZeroLengthAnimationOnTheClockKeepsItsStart)
	{
		GlobalTimeGuard guard;
		// Start equals end, so the length is 0 and cannot serve as a divisor for the clock. Whole
		// body and upper body are both checked.
		ref_ptr<KelmXEntity> asset = MakeAsset({{0, 300, 300, 0, 0.f}});
		ref_ptr<CKelmXAnimInstance> player(new CKelmXAnimInstance(asset.get()));
		player->SetUseGlobalTime(true);
		player->SetUpperAnimation(0);
		globalTime = 98765;
		player->AdvanceTime(0.1);
		EXPECT_EQ(300, player->GetCurrentAnimIndex().currentFrame);
		EXPECT_EQ(300, player->GetUpperAnimIndex().currentFrame);
	}
}
