/*
 * Checks an ocean's water level, ripples, named fields and terrain cache, with a new COceanManager
 * in each test. Fields are set, read and called by name through the attribute class, and several
 * results are compared with the manager's own getters. Cached height fields count their own
 * destruction, which shows whether a cleanup really frees them.
 */
#include "core/AttributeClass.h"
#include "scene/effects/OceanManager.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;

namespace
{
	// A field that does not exist is reported by its name, which the failing line alone would not
	// show.
	CAttributeField* Field(COceanManager& ocean, const char* name)
	{
		CAttributeField* f = ocean.GetAttributeClass()->GetField(name);
		EXPECT_NE(f, nullptr) << name;
		return f;
	}

	struct HeightField : IOceanHeightField
	{
		explicit HeightField(int* deaths) : m_deaths(deaths) {}
		// The counter belongs to the test, so a height field has to be destroyed before the
		// counter goes out of scope.
		~HeightField() override { ++*m_deaths; }
		int* m_deaths;
	};
}

TEST(OceanManager, WaterLevelAndUnderWaterTest)
{
	COceanManager ocean;
	ocean.SetWaterLevel(5.f);
	EXPECT_FALSE(ocean.IsPointUnderWater(Vector3(0.f, -100.f, 0.f))) << "disabled ocean";
	ocean.SetGlobalWater(true, 5.f);
	// The level itself counts as under water, a point just above it does not. Comparisons with NaN
	// are false, so such a height is never under water.
	EXPECT_TRUE(ocean.IsPointUnderWater(Vector3(0.f, 5.f, 0.f)));
	EXPECT_FALSE(ocean.IsPointUnderWater(Vector3(0.f, 5.0001f, 0.f)));
	EXPECT_FALSE(ocean.IsPointUnderWater(Vector3(0.f, NAN, 0.f)));
	EXPECT_EQ(ocean.GetMaxWaterLevel(), 5.f);

	ocean.AddRipple(Vector3(1.f, 2.f, 3.f));
	// Switching the water off drops the ripples but still stores the new level.
	ocean.SetGlobalWater(false, 3.f);
	EXPECT_EQ(ocean.GetRipples().GetCount(), 0u);
	EXPECT_EQ(ocean.GetWaterLevel(), 3.f);
	EXPECT_FALSE(ocean.OceanEnabled());
}

TEST(OceanManager, RipplesKeepTheLatestTen)
{
	COceanManager ocean;
	// Eleven ripples at x = 0 to 10 are one too many; the oldest, at 0, is dropped and 1 to 10
	// remain in order.
	for (int i = 0; i < 11; ++i)
		ocean.AddRipple(Vector3((float)i, 0.f, 0.f));
	ASSERT_EQ(ocean.GetRipples().GetCount(), 10u);
	float expected = 1.f;
	for (const Ripple& r : ocean.GetRipples().GetRipples())
	{
		EXPECT_EQ(r.m_vPos.x, expected++);
		EXPECT_EQ(r.m_fLife, 1.5f);
		EXPECT_EQ(r.m_fAge, 0.1f);
	}

	RippleList list;
	list.Append(Vector3(0.f, 0.f, 0.f));
	// A new ripple starts at age 0.1, so this brings it to 1.1, still short of its life.
	list.FrameMove(1.0f);
	EXPECT_EQ(list.GetCount(), 1u);
	list.FrameMove(0.4f); // age reaches its life of 1.5
	EXPECT_EQ(list.GetCount(), 0u);
}

TEST(OceanManager, Fields)
{
	COceanManager ocean;
	EXPECT_STREQ(ocean.GetAttributeClassName(), "COceanManager");
	EXPECT_EQ(ocean.GetAttributeClassID(), 15);
	ocean.create();
	struct Case
	{
		const char* name;
		float set;
		float expect;
	};
	// A direction of 2.0, past a quarter turn, comes back less half a turn, as about -1.1416. The
	// quarter turn itself reads back as 3.14, and 0.5 is kept.
	const Case floats[] = {
		{"WindDirection", 2.0f, 2.0f - 3.14159265f},
		{"WindDirection", 1.57079633f, 3.14f},
		{"WindDirection", 0.5f, 0.5f},
		{"WindSpeed", 7.f, 7.f},
		{"WaterLevel", -2.f, -2.f},
	};
	// The defaults are read first, because the loop below overwrites them.
	float v = 0.f;
	Field(ocean, "WindSpeed")->Get(&ocean, &v);
	EXPECT_EQ(v, 32.f);
	Field(ocean, "WindDirection")->Get(&ocean, &v);
	EXPECT_EQ(v, 0.f);
	for (const Case& c : floats)
	{
		Field(ocean, c.name)->Set<float>(&ocean, c.set);
		Field(ocean, c.name)->Get(&ocean, &v);
		EXPECT_NEAR(v, c.expect, 1e-4f) << c.name << " " << c.set;
	}

	int technique = 0;
	// A technique of 5 reads back as 3, so the stored value can differ from the one set.
	Field(ocean, "RenderTechnique")->Set<int>(&ocean, 5);
	Field(ocean, "RenderTechnique")->Get(&ocean, &technique);
	EXPECT_EQ(technique, 3);

	bool b = true;
	Field(ocean, "UnderWater")->Get(&ocean, &b);
	EXPECT_FALSE(b);
	// This field can only be read; an attempt to set it returns -1.
	EXPECT_EQ(Field(ocean, "UnderWater")->Set<bool>(&ocean, true), -1);

	// One field switches both mesh items. That alone does not ask for the still reflection to be
	// redrawn; the player's reflection does.
	Field(ocean, "EnableMeshReflection")->Set<bool>(&ocean, true);
	EXPECT_TRUE(ocean.IsReflectionItemEnabled(COceanManager::R_MESH_FRONT_TO_BACK));
	EXPECT_TRUE(ocean.IsReflectionItemEnabled(COceanManager::R_MESH_BACK_TO_FRONT));
	EXPECT_FALSE(ocean.IsRedrawStillReflection());
	Field(ocean, "EnablePlayerReflection")->Set<bool>(&ocean, true);
	EXPECT_TRUE(ocean.IsRedrawStillReflection());
	EXPECT_TRUE(ocean.IsReflectionItemEnabled(COceanManager::R_SKY_BOX));
	// Item 9 is outside the known items: enabling it has no effect, and asking for it gives false.
	ocean.EnableReflectionItem((COceanManager::ReflectionItem)9, true);
	EXPECT_FALSE(ocean.IsReflectionItemEnabled((COceanManager::ReflectionItem)9));

	Field(ocean, "OceanColor")->Set<Vector3>(&ocean, Vector3(0.5f, 0.6f, 0.7f));
	Vector3 color;
	Field(ocean, "OceanColor")->Get(&ocean, &color);
	EXPECT_EQ(color.y, 0.6f);
	// The field carries three components; the fourth, alpha, stays 1.
	EXPECT_EQ(ocean.GetOceanColor().a, 1.f);

	// The ripple is there so that switching the ocean off through the field has something to
	// clear.
	ocean.AddRipple(Vector3(0.f, 0.f, 0.f));
	Field(ocean, "DrawOcean")->Set<bool>(&ocean, true);
	EXPECT_TRUE(ocean.OceanEnabled());
	Field(ocean, "DrawOcean")->Set<bool>(&ocean, false);
	EXPECT_EQ(ocean.GetRipples().GetCount(), 0u);

	bool fft = false;
	Field(ocean, "IsAnimateFFT")->Get(&ocean, &fft);
	EXPECT_TRUE(fft);
}

TEST(OceanManager, TerrainCacheIsEmptiedByCleanups)
{
	COceanManager ocean;
	int deaths = 0;
	ocean.CleanupTerrainCache(); // empty: nothing happens
	// The cache owns its entries. The count reaches 2 through the field and 3 through Cleanup, so
	// both ways destroy the entries.
	ocean.GetTerrainCache()[1] = std::make_unique<HeightField>(&deaths);
	ocean.GetTerrainCache()[2] = std::make_unique<HeightField>(&deaths);
	Field(ocean, "CleanupTerrainCache")->Call(&ocean);
	EXPECT_EQ(deaths, 2);
	EXPECT_TRUE(ocean.GetTerrainCache().empty());
	ocean.GetTerrainCache()[3] = std::make_unique<HeightField>(&deaths);
	ocean.Cleanup();
	EXPECT_EQ(deaths, 3);
}
