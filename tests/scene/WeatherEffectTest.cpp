/*
 * Checks the life of weather particles: how many are spawned, how they fall and land, how they are
 * pooled, and what vertices and colours they yield. A stub block world, installed as the global
 * instance, supplies ground height and light, while tests without it run with no world at all.
 * Animating moves the particles of enabled weather, and a landed one goes back to its spawner's
 * pool for reuse. Several tests set a spawner's strength to 0 so that only the particle added by
 * hand is in play.
 */
#include "core/AttributeClass.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/SceneState.h"
#include "scene/effects/WeatherEffect.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	/** A block world with a roof: every column holds a block of template 7 at row 100, lit at 15. */
	class RoofWorld : public ISceneBlockWorld
	{
	public:
		bool IsObstructionBlock(uint16_t, uint16_t, uint16_t) override { return false; }
		uint8_t GetBlockBrightness(uint16_t, uint16_t, uint16_t) override { return brightness; }
		int FindFirstBlock(uint16_t, uint16_t y, uint16_t, uint16_t side, uint32_t, uint32_t flags, uint16_t* pTemplateId) override
		{
			// Checked inside the callback, so a query with any other side or flags fails the
			// running test.
			EXPECT_EQ(side, 5);
			EXPECT_EQ(flags, 13u);
			if (pTemplateId)
				*pTemplateId = templateId;
			// The number of rows from y down to the roof, which is negative when y lies below it.
			return (int)y - roofRow;
		}
		int roofRow = 100;
		uint16_t templateId = 7;
		uint8_t brightness = 15;
	};

	class WeatherTest : public ::testing::Test
	{
	protected:
		// The worlds are locals of the test bodies, so the global pointer is cleared before
		// another test could reach a destroyed one.
		void TearDown() override { ISceneBlockWorld::SetInstance(nullptr); }
		ref_ptr<CWeatherEffect> effect{new CWeatherEffect()};
	};
}

TEST_F(WeatherTest, SpawnCountsFollowTheStrength)
{
	struct Case
	{
		float strength;
		size_t spawned;
	};
	// The count is not proportional to strength: 30 gives 10 per unit, 5 gives 15 per unit, and
	// 0.5 still gives one particle.
	for (const Case c : {Case{30.f, 300}, Case{5.f, 75}, Case{0.5f, 1}, Case{0.f, 0}})
	{
		ref_ptr<CWeatherEffect> e(new CWeatherEffect());
		e->SpawnParticles(e->GetParticleSpawner(WeatherType_Rain), c.strength);
		EXPECT_EQ(e->GetParticles().size(), c.spawned) << c.strength;
	}

	// points under a roof are not spawned; over open ground they land on the top face of the highest block
	RoofWorld roof;
	ISceneBlockWorld::SetInstance(&roof);
	effect->SpawnParticles(effect->GetParticleSpawner(WeatherType_Rain), 5.f);
	EXPECT_TRUE(effect->GetParticles().empty()) << "the camera at the origin is below the roof at row 100";
	// Template 0 makes the same columns count as open ground.
	roof.templateId = 0;
	effect->SpawnParticles(effect->GetParticleSpawner(WeatherType_Rain), 5.f);
	ASSERT_EQ(effect->GetParticles().size(), 75u);
	EXPECT_NEAR(effect->GetParticles()[0]->m_fGroundHeight, 101.f * ISceneBlockWorld::kBlockSize, 1e-3f);
}

TEST_F(WeatherTest, DisabledSpawnersDoNothing)
{
	// Adding by hand works even while rain is disabled; only movement depends on the switch.
	effect->AddParticle(0.f, 10.f, 0.f, WeatherType_Rain);
	const float y = effect->GetParticles()[0]->m_vPos.y;
	effect->Animate(0.1);
	EXPECT_EQ(effect->GetParticles()[0]->m_vPos.y, y);
	SceneState state;
	effect->Draw(&state);
	EXPECT_FALSE(effect->HasActiveSpawners());

	effect->EnableRain(true);
	effect->GetParticleSpawner(WeatherType_Rain)->m_fStrength = 0.f;
	effect->Animate(0.1);
	EXPECT_LT(effect->GetParticles()[0]->m_vPos.y, y) << "enabled: one 0.05 s step moves it";
	CAttributeField* f = effect->GetAttributeClass()->GetField("EnableSnow");
	ASSERT_NE(f, nullptr);
	// Setting the field by name reaches the same switch that the effect reads.
	f->Set<bool>(effect.get(), true);
	EXPECT_TRUE(effect->IsWeatherItemEnabled(WeatherType_Snow));
}

TEST_F(WeatherTest, LandingRainThrowsASplash)
{
	effect->EnableRain(true);
	effect->GetParticleSpawner(WeatherType_Rain)->m_fStrength = 0.f;
	WeatherParticle* drop = effect->AddParticle(0.f, 5.f, 0.f, WeatherType_Rain);
	ASSERT_NE(drop, nullptr);
	EXPECT_EQ(drop->m_fHalfHeight, 0.16f);
	// Just 0.01 below the drop, so the first step already lands it.
	drop->m_fGroundHeight = 4.99f;
	effect->Animate(0.05);
	// the drop landed and died; the splash (made though the splash spawner is off) lies 0.16 lower
	ASSERT_EQ(effect->GetParticles().size(), 1u);
	WeatherParticle* splash = effect->GetParticles()[0];
	EXPECT_EQ(splash->GetWeatherType(), WeatherType_RainSplash);
	EXPECT_NEAR(splash->m_fGroundHeight, 4.99f - 0.16f, 1e-5f);
	EXPECT_EQ(splash->m_fGravity, 18.36f);
	EXPECT_GT(splash->m_vPos.y, 4.99f) << "the splash flew up in the same step";
	// The dead drop went back to the rain spawner's pool.
	EXPECT_EQ(effect->GetParticleSpawner(WeatherType_Rain)->GetReusableCount(), 1);
	float highest = splash->m_vPos.y;
	for (int i = 0; i < 10; ++i)
	{
		effect->Animate(0.05);
		if (effect->GetParticles().empty())
			break;
		highest = std::max(highest, effect->GetParticles()[0]->m_vPos.y);
	}
	// The rise is 3 * 3 / (2 * 18.36) = 0.245, so the peak is near 5.24. The height is sampled
	// only every 0.05 s, hence the wide bounds.
	EXPECT_GT(highest, 5.1f);
	EXPECT_LT(highest, 5.3f) << "3 units per second up against 18.36 down peaks about 0.25 above";
}

TEST_F(WeatherTest, PoolsTilesAndLight)
{
	ref_ptr<WeatherParticleSpawner> holder(new WeatherParticleSpawner(WeatherType_Snow));
	WeatherParticleSpawner& spawner = *holder;
	std::vector<WeatherParticle*> made;
	for (int i = 0; i < 5000; ++i)
		made.push_back(spawner.CreateEntity());
	EXPECT_TRUE(spawner.IsSpawnPoolFull());
	EXPECT_EQ(spawner.CreateEntity(), nullptr) << "the 5001st live particle is refused";
	spawner.RecollectEntity(made.back());
	EXPECT_EQ(spawner.GetReusableCount(), 1);
	EXPECT_EQ(spawner.CreateEntity(), made.back()) << "pooled particles are reused";
	// The last particle is live again after its reuse, so each of the 5000 is returned exactly
	// once.
	for (WeatherParticle* p : made)
		spawner.RecollectEntity(p);
	EXPECT_EQ(spawner.GetReusableCount(), 5000);
	spawner.Cleanup();
	EXPECT_EQ(spawner.GetTotalCount(), 0);

	spawner.SetTextureRowsCols(2, 2);
	const Vector2* uv = spawner.GetTileUV(3);
	ASSERT_NE(uv, nullptr);
	// Tile 3 of a 2 by 2 sheet covers 0.5 to 1 in both directions; the corners start at low u and
	// high v.
	EXPECT_EQ(uv[0], Vector2(0.5f, 1.f));
	EXPECT_EQ(uv[1], Vector2(0.5f, 0.5f));
	EXPECT_EQ(uv[2], Vector2(1.f, 0.5f));
	EXPECT_EQ(uv[3], Vector2(1.f, 1.f));

	RoofWorld world;
	ISceneBlockWorld::SetInstance(&world);
	WeatherParticle* flake = effect->AddParticle(1.f, 2.f, 3.f, WeatherType_Snow);
	SPRITEVERTEX vertices[6];
	SPRITEVERTEX* cursor = vertices;
	SceneState state;
	EXPECT_EQ(flake->RenderParticle(&cursor, 1, &state), 1);
	EXPECT_EQ(cursor, vertices + 6);
	EXPECT_EQ(vertices[0].color, 0xFFF0F0F0u) << "light 15 is grey 240, opaque";
	// Two triangles make the quad, so the last three vertices repeat corners 0 and 2.
	EXPECT_EQ(vertices[4].p, vertices[0].p);
	EXPECT_EQ(vertices[5].p, vertices[2].p);
	world.brightness = 0x23; // only the low four bits count
	// The call moved the cursor past the array's end, so it has to be reset before drawing again.
	// The light is then 0x23 & 15 = 3, and 3 * 16 = 48, or 0x30.
	cursor = vertices;
	flake->RenderParticle(&cursor, 1, &state);
	EXPECT_EQ(vertices[0].color, 0xFF303030u);
}
