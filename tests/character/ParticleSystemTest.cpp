/*
 * Checks how a particle system emits, ages and draws its particles, and when a model accepts it. A
 * helper builds an emitter with constant tracks, so each expected count, size and colour can be
 * worked out by hand. Emission is driven through update, which keeps one particle list per object
 * and works once per frame until ClearUpdateFlags is called. Ageing is tested directly on
 * hand-made lists, without a model.
 */
#include "KelmXModelTestUtil.h"
#include "character/model/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		// A single key at time 0 with one range over it leaves the track no second value to blend
		// with.
		void SetConstant(AnimatedFloat& track, float v)
		{
			track.keyTimes = {0};
			track.keyValues = {v};
			track.animRanges = {AnimRange(0, 0)};
		}

		/** A plane emitter on bone 0 of the two-bone model, one second of life, 10 particles a second. */
		std::unique_ptr<ParticleSystem> MakeSystem(CKelmXModel* model)
		{
			auto ps = std::make_unique<ParticleSystem>(model);
			ps->CreateEmitter(1);
			SetConstant(ps->lifeTime, 1.f);
			SetConstant(ps->rate, 10.f);
			SetConstant(ps->speed, 2.f);
			ps->sizes[0] = 1.f;
			ps->sizes[1] = 3.f;
			ps->sizes[2] = 5.f;
			ps->colors[0] = LinearColor(0.f, 0.f, 0.f, 1.f);
			ps->colors[1] = LinearColor(1.f, 0.5f, 0.f, 1.f);
			ps->colors[2] = LinearColor(1.f, 1.f, 1.f, 0.f);
			return ps;
		}

		// Only the address is used: it is the key under which the system keeps this object's
		// particle list.
		const int kObject = 0;
	}

	TEST(ParticleSystemTest, EmissionFollowsRateAndFrameLength)
	{
		auto model = MakeTwoBoneModel();
		auto ps = MakeSystem(model.get());
		ASSERT_TRUE(model->Validate("particles.x"));
		// An empty list emits one particle even when rate x dt is below one.
		ps->update(&kObject, 0.01f, Matrix4::IDENTITY, Vector3(0.f, 0.f, 0.f));
		ParticleList* list = ps->GetCurrentInstance(&kObject, false);
		ASSERT_NE(nullptr, list);
		EXPECT_EQ(1u, list->particles.size());
		// Once per frame until the flags are cleared.
		ps->update(&kObject, 0.05f, Matrix4::IDENTITY, Vector3(0.f, 0.f, 0.f));
		// The second update in the same frame is ignored as a whole: its 0.05 s does not reach the
		// remainder either, which is 0.5 and not 1.0 below.
		EXPECT_EQ(1u, list->particles.size());
		ps->ClearUpdateFlags();
		ps->update(&kObject, 0.05f, Matrix4::IDENTITY, Vector3(0.f, 0.f, 0.f));
		EXPECT_EQ(1u, list->particles.size());
		// 10 a second x 0.05 s is half a particle, so none is emitted and 0.5 is carried over. The
		// next 0.1 s adds 1.0, and of the 1.5 one particle is emitted.
		EXPECT_FLOAT_EQ(0.5f, list->rem);
		ps->ClearUpdateFlags();
		ps->update(&kObject, 0.1f, Matrix4::IDENTITY, Vector3(0.f, 0.f, 0.f));
		EXPECT_EQ(2u, list->particles.size());
		// A frame longer than 0.1 s moves the particles but emits none.
		const Vector3 before = list->particles.front().pos;
		ps->ClearUpdateFlags();
		ps->update(&kObject, 0.2f, Matrix4::IDENTITY, Vector3(0.f, 0.f, 0.f));
		EXPECT_EQ(2u, list->particles.size());
		EXPECT_NE(before.y, list->particles.front().pos.y);

		// A type that is neither plane nor sphere never emits.
		ps->CreateEmitter(7);
		// The list is emptied first, because an empty list is the case in which a plane emitter
		// would emit at once.
		ps->ClearAllInstances();
		ps->update(&kObject, 0.05f, Matrix4::IDENTITY, Vector3(0.f, 0.f, 0.f));
		EXPECT_EQ(0u, ps->GetCurrentInstance(&kObject, false)->particles.size());
	}

	TEST(ParticleSystemTest, AgeingColoursTailsAndDegenerateLifetimes)
	{
		auto ps = MakeSystem(nullptr);
		ParticleList list;
		Particle p;
		p.maxlife = 1.f;
		p.speed = Vector3(10.f, 0.f, 0.f);
		p.tailLength = 0.1f;
		list.particles.push_back(p);
		// At 0.25 s of a 1 s life the particle is halfway to the middle key: size 1 to 3 gives 2,
		// and green 0 to 0.5 gives 0.25. It moves 10 x 0.25 = 2.5, and the tail's origin lies 10 x
		// 0.1 = 1 behind, at 1.5.
		EXPECT_TRUE(ps->AnimateExistingParticles(0.25f, Vector3(0.f, 0.f, 0.f), list));
		const Particle& q = list.particles.front();
		EXPECT_FLOAT_EQ(2.f, q.size);
		EXPECT_FLOAT_EQ(0.5f, q.color.r);
		EXPECT_FLOAT_EQ(0.25f, q.color.g);
		EXPECT_FLOAT_EQ(2.5f, q.pos.x);
		EXPECT_FLOAT_EQ(1.5f, q.origin.x);

		struct Case
		{
			const char* what;
			float maxlife;
			float mid;
		};
		// These values leave no span to age over, or none on one side of the middle key. They must
		// give false rather than a division by zero.
		const Case cases[] = {{"no lifetime", 0.f, 0.5f}, {"negative lifetime", -1.f, 0.5f}, {"mid at 0", 1.f, 0.f}, {"mid at 1", 1.f, 1.f}};
		for (const Case& c : cases)
		{
			ps->mid = c.mid;
			ParticleList dying;
			Particle d;
			d.maxlife = c.maxlife;
			dying.particles.push_back(d);
			EXPECT_FALSE(ps->AnimateExistingParticles(0.01f, Vector3(0.f, 0.f, 0.f), dying)) << c.what;
		}
	}

	TEST(ParticleSystemTest, TextureTiles)
	{
		ParticleSystem ps;
		ps.SetTextureRowsCols(2, 4);
		ASSERT_EQ(8, ps.GetTileCount());
		// With 2 rows of 4, tile 5 is row 1, column 1. Corner 0 is at (1/4, 1/2) and corner 2,
		// opposite, at (2/4, 2/2).
		const auto& tile = ps.GetTile(5);
		EXPECT_FLOAT_EQ(0.25f, tile[0].x);
		EXPECT_FLOAT_EQ(0.5f, tile[0].y);
		EXPECT_FLOAT_EQ(0.5f, tile[2].x);
		EXPECT_FLOAT_EQ(1.f, tile[2].y);
		// Counts below 1 are raised to 1, so one tile covers the whole texture.
		ps.SetTextureRowsCols(0, -3);
		EXPECT_EQ(1, ps.GetTileCount());
		EXPECT_FLOAT_EQ(1.f, ps.GetTile(0)[2].x);
	}

	TEST(ParticleSystemTest, ModelRefusesAnEmitterOnAMissingBone)
	{
		auto model = MakeTwoBoneModel();
		auto ps = MakeSystem(model.get());
		// The model's bones are 0 and 1, so 2 is the first index past them.
		ps->parent = 2;
		model->particleSystems.push_back(std::move(ps));
		EXPECT_FALSE(model->Validate("particles.x"));
	}
}
