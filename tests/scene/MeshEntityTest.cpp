/*
 * Checks the mesh entity's level-of-detail list and its refresh. Levels are added with a plain
 * distance, kept sorted by its square and looked up by plain or squared distance; Refresh drops
 * the levels and the parameter block and leaves the entity uninitialized.
 */
#include "scene/mesh/MeshEntity.h"

#include "core/ParameterBlock.h"
#include "core/RefCounted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	std::vector<std::string> Files(MeshEntity& e)
	{
		std::vector<std::string> files;
		for (const MeshLOD& level : e.GetLodLevels())
			files.push_back(level.fileName);
		return files;
	}
}

TEST(MeshEntity, LevelsSortedBySquaredDistanceAndChosenByUpperBound)
{
	ref_ptr<MeshEntity> e(new MeshEntity("model/tree.x"));
	EXPECT_EQ(e->GetAssetType(), AssetEntity::mesh);
	EXPECT_EQ(e->GetPrimaryTechniqueHandle(), -1);
	EXPECT_EQ(e->GetLodIndex(3.f), -1);
	EXPECT_EQ(e->GetFileName(), "");

	e->CreateMeshLODLevel(50.f, "far.x");
	// A lone level also serves distances beyond its own bound.
	EXPECT_EQ(e->GetLodIndex(1000.f), 0);
	e->CreateMeshLODLevel(10.f, "near.x");
	ASSERT_EQ(Files(*e), (std::vector<std::string>{"near.x", "far.x"}));
	EXPECT_EQ(e->GetLodLevels()[0].squaredDistance, 100.f);
	EXPECT_EQ(e->GetLodLevels()[1].squaredDistance, 2500.f);
	EXPECT_EQ(e->GetFileName(), "near.x");
	struct Case
	{
		float distance;
		int level;
	};
	// A level's bound is exclusive: 5 is below 10 and gives level 0, 10 itself gives level 1, and
	// 1000 stays on the last level.
	for (const Case c : {Case{5.f, 0}, Case{10.f, 1}, Case{20.f, 1}, Case{1000.f, 1}})
	{
		EXPECT_EQ(e->GetLodIndex(c.distance), c.level) << c.distance;
		EXPECT_EQ(e->GetLodIndexSquaredDepth(c.distance * c.distance), c.level) << c.distance;
	}

	e->UpdateManualLodLevel(1, "farther.x");
	// There is no level 5, so this changes nothing.
	e->UpdateManualLodLevel(5, "none.x");
	EXPECT_EQ(Files(*e), (std::vector<std::string>{"near.x", "farther.x"}));
	e->CreateMeshLODLevel(80.f, "farthest.x");
	// Keeps the nearest level, so a second call has nothing left to remove.
	e->RemoveLodLevels();
	EXPECT_EQ(Files(*e), (std::vector<std::string>{"near.x"}));
	e->RemoveLodLevels();
	EXPECT_EQ(Files(*e), (std::vector<std::string>{"near.x"}));
}

TEST(MeshEntity, ParamBlockBoxAndLazyRefresh)
{
	ref_ptr<MeshEntity> e(new MeshEntity("m.x"));
	EXPECT_EQ(e->GetParamBlock(false), nullptr);
	EXPECT_EQ(e->GetParamBlock(false), nullptr);
	CParameterBlock* block = e->GetParamBlock(true);
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(e->GetParamBlock(false), block);

	e->SetBoundingBox(Vector3(-1.f, 0.f, -2.f), Vector3(1.f, 3.f, 2.f));
	Vector3 lo, hi;
	EXPECT_TRUE(e->GetBoundingBox(&lo, &hi));
	EXPECT_EQ(lo, Vector3(-1.f, 0.f, -2.f));
	EXPECT_EQ(hi, Vector3(1.f, 3.f, 2.f));

	e->SetPrimaryTechniqueHandle(3);
	e->CreateMeshLODLevel(0.f, "m.x");
	e->SetValid(false);
	// The technique handle and the box survive the refresh, and the entity counts as valid again.
	e->Refresh("other.x", true);
	EXPECT_TRUE(e->IsValid());
	EXPECT_TRUE(e->GetLodLevels().empty());
	EXPECT_EQ(e->GetParamBlock(false), nullptr);
	EXPECT_FALSE(e->IsInitialized());
	EXPECT_EQ(e->GetLocalFileName(), "other.x");
	EXPECT_EQ(e->GetPrimaryTechniqueHandle(), 3);
	e->GetBoundingBox(&lo, &hi);
	EXPECT_EQ(hi, Vector3(1.f, 3.f, 2.f));
}
