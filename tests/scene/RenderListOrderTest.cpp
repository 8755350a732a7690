/*
 * Checks the sort rules of the render lists, first one by one and then through the functions that
 * sort a whole scene state. Rows of plain values become test objects and list entries, the entries
 * are sorted, and the resulting order is read back as a string of one-letter names. The entries
 * only point to their objects, which the fixture owns until the test ends.
 */
#include "scene/SceneState.h"
#include "scene/graph/RenderListOrder.h"
#include "tests/scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::CTestSceneObject;

namespace
{
	// Only the addresses matter: they serve as two distinct assets.
	char g_assetA, g_assetB;

	/** One object per row: name, technique, asset, importance, render order and distance. */
	struct OrderRow
	{
		const char* name;
		int technique;
		void* asset;
		int importance;
		float renderOrder;
		float distance;
	};

	class RenderListOrderTest : public ::testing::Test
	{
	protected:
		std::vector<PostRenderObject> Entries(const std::vector<OrderRow>& rows)
		{
			std::vector<PostRenderObject> entries;
			for (const OrderRow& row : rows)
			{
				auto object = std::make_unique<CTestSceneObject>(row.name, row.technique, row.asset);
				object->SetRenderImportance(row.importance);
				object->SetRenderOrder(row.renderOrder);
				// The entry takes the raw pointer before the owner is moved into m_objects; moving
				// the unique_ptr leaves the object where it is, so the pointer stays valid.
				entries.emplace_back(object.get(), row.distance);
				m_objects.push_back(std::move(object));
			}
			return entries;
		}

		template <class List>
		static std::string Names(const List& list)
		{
			// A null object shows up as "-", so its place in the order can be checked too.
			std::string names;
			for (const auto& entry : list)
				names += entry.m_pRenderObject ? entry.m_pRenderObject->GetIdentifier() : std::string("-");
			return names;
		}

		std::vector<std::unique_ptr<CTestSceneObject>> m_objects;
	};
}

TEST_F(RenderListOrderTest, RulesOrderTheirKeys)
{
	// The rules compare asset addresses, and the order of the two globals in memory is not fixed,
	// so the lower one is picked at run time.
	const void* a = &g_assetA < &g_assetB ? &g_assetA : &g_assetB;
	void* lo = const_cast<void*>(a);
	void* hi = lo == &g_assetA ? &g_assetB : &g_assetA;
	struct Case
	{
		bool (*rule)(const PostRenderObject&, const PostRenderObject&);
		std::vector<OrderRow> rows;
		const char* expected;
	};
	// In the importance case c (5) leads, d and a tie at 2 and go by distance (0.5 before 1), and
	// b (0) is last. In the render order case b and d tie at 100, so the smaller technique puts d
	// first, then c (120) and a (150).
	const std::vector<Case> cases = {
		// Same technique and asset: front to back; a smaller technique wins whatever the distance.
		{RenderListOrder::ByTechniqueAssetNearFirst, {{"a", 1, lo, 0, 0, 9}, {"b", 1, lo, 0, 0, 3}, {"c", 0, hi, 0, 0, 50}}, "cba"},
		// Equal techniques: the smaller asset address first, then the distance.
		{RenderListOrder::ByTechniqueAssetNearFirst, {{"a", 1, hi, 0, 0, 1}, {"b", 1, lo, 0, 0, 5}, {"c", 1, nullptr, 0, 0, 9}}, "cba"},
		{RenderListOrder::ByTechniqueAssetFarFirst, {{"a", 2, lo, 0, 0, 3}, {"b", 2, lo, 0, 0, 9}, {"c", 1, lo, 0, 0, 1}}, "cba"},
		{RenderListOrder::ByImportanceNearFirst, {{"a", 0, lo, 2, 0, 1}, {"b", 0, lo, 0, 0, 1}, {"c", 0, lo, 5, 0, 1}, {"d", 0, lo, 2, 0, 0.5f}}, "cdab"},
		// Blended characters: strictly back to front, techniques ignored.
		{RenderListOrder::ByDistanceFarFirst, {{"a", 0, lo, 0, 0, 1}, {"b", 9, hi, 0, 0, 7}, {"c", 3, lo, 0, 0, 4}}, "bca"},
		{RenderListOrder::ByRenderOrderTechnique, {{"a", 0, lo, 0, 150, 1}, {"b", 5, lo, 0, 100, 1}, {"c", 0, lo, 0, 120, 1}, {"d", 2, lo, 0, 100, 9}}, "dbca"},
	};
	for (size_t i = 0; i < cases.size(); ++i)
	{
		std::vector<PostRenderObject> entries = Entries(cases[i].rows);
		// std::sort does not keep the order of equal entries, so in each case the rows differ in
		// at least one key the rule looks at.
		std::sort(entries.begin(), entries.end(), cases[i].rule);
		EXPECT_EQ(cases[i].expected, Names(entries)) << "case " << i;
	}
}

TEST_F(RenderListOrderTest, ShadowCasterCut)
{
	struct Case
	{
		int casters;
		int maximum;
		size_t kept;
	};
	// The kept count is the smaller of casters and maximum, with a negative maximum treated as 0:
	// 60 casters cut to 50 keep 50, and a maximum of -3 keeps none.
	for (const Case& c : {Case{60, 50, 50}, Case{50, 50, 50}, Case{10, 50, 10}, Case{10, -3, 0}, Case{0, 50, 0}})
	{
		SceneState state;
		std::vector<OrderRow> rows;
		// Two techniques interleaved; distances 0..n-1 in reverse.
		for (int i = 0; i < c.casters; ++i)
			rows.push_back({"s", i % 2, nullptr, 0, 0, (float)(c.casters - 1 - i)});
		for (const PostRenderObject& e : Entries(rows))
			state.m_ShadowCasterList.push_back(e);
		RenderListOrder::CutAndSortShadowCasters(state, c.maximum);
		ASSERT_EQ(c.kept, state.m_ShadowCasterList.size()) << c.casters << " " << c.maximum;
		float fFarthest = 0.f;
		for (size_t i = 0; i < state.m_ShadowCasterList.size(); ++i)
		{
			// The kept casters are sorted by technique first, so the farthest can be anywhere and
			// the whole list is searched.
			fFarthest = std::max(fFarthest, state.m_ShadowCasterList[i].m_fDistance);
			if (i > 0)
			{
				// No entry may belong before its predecessor, which proves the order while still
				// allowing equal neighbours.
				EXPECT_FALSE(RenderListOrder::ByTechniqueAssetNearFirst(state.m_ShadowCasterList[i], state.m_ShadowCasterList[i - 1]));
			}
		}
		if (c.kept > 0)
		{
			// The distances are 0 to n-1, so keeping the nearest 50 of 60 leaves 49 as the
			// farthest. An empty list is left out, because kept - 1 would wrap around in size_t.
			EXPECT_FLOAT_EQ((float)(c.kept - 1), fFarthest);
		}
	}
}

TEST_F(RenderListOrderTest, RootSortsEveryListByItsRule)
{
	SceneState state;
	// The values pull in different directions: b has the smallest technique but is farthest away,
	// while c is nearest, shares a's technique and ties with b on importance and render order.
	const std::vector<OrderRow> rows = {{"a", 1, nullptr, 1, 120, 5}, {"b", 0, nullptr, 3, 110, 8}, {"c", 1, nullptr, 3, 110, 2}};
	std::vector<PostRenderObject> entries = Entries(rows);
	for (const PostRenderObject& e : entries)
	{
		state.m_OpaqueMeshList.push_back(e);
		state.m_FadedMeshList.emplace_back(e.m_pRenderObject, e.m_fDistance, 0, 0.5f);
		state.m_BlendedMeshList.emplace_back(e.m_pRenderObject, e.m_fDistance, 0, 1.f);
		state.m_CharacterList.push_back(e);
		state.m_BlendedCharacterList.push_back(e);
		state.m_RenderOrderList.push_back(e);
		state.m_SolidOverlayList.emplace_back(e.m_pRenderObject, e.m_fDistance);
	}
	// A character destroyed after preparation goes last and is skipped when drawn.
	state.m_CharacterList.push_back(PostRenderObject(nullptr, 0.f));
	RenderListOrder::SortRootSceneLists(state, 50);
	EXPECT_EQ("bca", Names(state.m_OpaqueMeshList));
	EXPECT_EQ("bac", Names(state.m_FadedMeshList));
	EXPECT_EQ("bac", Names(state.m_BlendedMeshList));
	// Importance 3 puts c (distance 2) and b (distance 8) before a, and the entry without an
	// object stays behind them all.
	EXPECT_EQ("cba-", Names(state.m_CharacterList));
	EXPECT_EQ("bac", Names(state.m_BlendedCharacterList));
	EXPECT_EQ("bca", Names(state.m_RenderOrderList));

	SceneState mini;
	for (const PostRenderObject& e : entries)
		mini.m_CharacterList.push_back(e);
	RenderListOrder::SortMiniSceneLists(mini);
	// The mini scene goes by distance here, 2, 5, 8; by importance, b would have come before a.
	EXPECT_EQ("cab", Names(mini.m_CharacterList));
}
