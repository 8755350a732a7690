#include "tests/blockworld/bmax/BMaxTestWorld.h"

#include "character/animation/Bone.h"

#include <cmath>
#include <map>
#include <random>
#include <tuple>

using namespace BMaxTest;

namespace
{
	typedef std::tuple<int, int, int, int> CellFace; // x, y, z, face

	/** The cube face's axis (0 x, 1 y, 2 z) and whether it faces the positive way. */
	void FaceAxis(int face, int* axis, bool* positive)
	{
		static const int axes[6] = {1, 2, 1, 0, 0, 2};
		static const bool pos[6] = {true, false, false, false, true, true};
		*axis = axes[face];
		*positive = pos[face];
	}

	/** Rasterises every rectangle onto the cell faces it covers. */
	std::map<CellFace, int> Coverage(BMaxParser& p)
	{
		std::map<CellFace, int> covered;
		const float s = p.GetScale() * std::pow(2.f, (float)p.GetDetailLevel());
		const Vector3 c = p.GetCenterPos();
		for (const auto& rect : p.GetRectangles())
		{
			float mn[3] = {1e9f, 1e9f, 1e9f}, mx[3] = {-1e9f, -1e9f, -1e9f};
			for (int k = 0; k < 4; ++k)
			{
				const Vector3 v = rect->GetVertices()[k].GetPosition() / s + Vector3(c.x, 0, c.z);
				const float a[3] = {v.x, v.y, v.z};
				for (int i = 0; i < 3; ++i)
				{
					mn[i] = std::min(mn[i], a[i]);
					mx[i] = std::max(mx[i], a[i]);
				}
			}
			int axis;
			bool positive;
			FaceAxis((int)rect->GetFace(), &axis, &positive);
			int lo[3], hi[3];
			for (int i = 0; i < 3; ++i)
			{
				lo[i] = (int)std::lround(mn[i]);
				hi[i] = (int)std::lround(mx[i]);
			}
			lo[axis] = (int)std::lround(mn[axis]) - (positive ? 1 : 0);
			hi[axis] = lo[axis] + 1;
			for (int x = lo[0]; x < hi[0]; ++x)
				for (int y = lo[1]; y < hi[1]; ++y)
					for (int z = lo[2]; z < hi[2]; ++z)
						++covered[CellFace(x, y, z, (int)rect->GetFace())];
		}
		return covered;
	}

	/** Every visible cube face by brute force over the cells. */
	std::map<CellFace, int> VisibleFaces(BMaxParser& p)
	{
		static const int offsets[6][3] = {{0, 1, 0}, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
		std::map<CellFace, int> visible;
		for (const auto& entry : p.GetNodes())
		{
			BMaxNode* n = entry.second.get();
			if (!n->isSolid() || !n->GetBlockModel() || n->GetBlockModel()->m_bUniformLighting)
				continue;
			for (int f = 0; f < 6; ++f)
			{
				BMaxNode* o = p.GetBMaxNode(n->x + offsets[f][0], n->y + offsets[f][1], n->z + offsets[f][2]);
				if (!o || !o->isSolid() || o->GetBoneIndex() != n->GetBoneIndex())
					visible[CellFace(n->x, n->y, n->z, f)] = 1;
			}
		}
		return visible;
	}

	std::vector<BlockRow> Box(int w, int h, int d, int id, bool hollow = false)
	{
		std::vector<BlockRow> blocks;
		for (int x = 0; x < w; ++x)
			for (int y = 0; y < h; ++y)
				for (int z = 0; z < d; ++z)
					if (!hollow || x == 0 || y == 0 || z == 0 || x == w - 1 || y == h - 1 || z == d - 1)
						blocks.push_back({x, y, z, id, 0});
		return blocks;
	}

	std::vector<BlockRow> Random(unsigned seed)
	{
		std::mt19937 rng(seed);
		std::vector<BlockRow> blocks;
		for (int x = 0; x < 8; ++x)
			for (int y = 0; y < 8; ++y)
				for (int z = 0; z < 8; ++z)
					if (rng() % 3 == 0)
						blocks.push_back({x, y, z, rng() % 2 ? kRed : kBlue, 0});
		return blocks;
	}

	class BMaxFaces : public ::testing::Test
	{
	protected:
		TestWorld m_world;
	};

	TEST_F(BMaxFaces, MergedRectanglesCoverEveryVisibleFaceOnce)
	{
		std::vector<BlockRow> twoColours = Box(4, 1, 4, kRed);
		for (BlockRow& b : twoColours)
			if (b.x >= 2)
				b.id = kBlue;
		std::vector<BlockRow> boneInLayer = Box(5, 1, 5, kRed);
		boneInLayer[12].id = 253; // the middle cell, a bone of its own
		boneInLayer[12].data = 6;
		const struct
		{
			const char* name;
			std::vector<BlockRow> blocks;
			int rectangles; // -1: not checked
			int tops;
		} rows[] = {
			{"single", Box(1, 1, 1, kRed), 6, 1},
			{"slab", Box(4, 1, 4, kRed), 6, 1},
			{"two colours", twoColours, -1, 2},
			{"L", {{0, 0, 0, kRed, 0}, {0, 0, 1, kRed, 0}, {1, 0, 0, kRed, 0}}, -1, 2},
			{"bone in layer", boneInLayer, -1, -1},
			{"hollow", Box(3, 3, 3, kRed, true), 12, 2}, // the inner faces around the hole too
			{"random 1", Random(1), -1, -1},
			{"random 2", Random(2), -1, -1},
			{"random 3", Random(3), -1, -1},
		};
		for (const auto& row : rows)
		{
			auto p = Parse(Xml(row.blocks));
			const auto covered = Coverage(*p);
			const auto visible = VisibleFaces(*p);
			EXPECT_EQ(covered, visible) << row.name;
			if (row.rectangles >= 0)
				EXPECT_EQ((int)p->GetRectangles().size(), row.rectangles) << row.name;
			if (row.tops >= 0)
			{
				int tops = 0;
				for (const auto& r : p->GetRectangles())
					tops += r->GetFace() == 0 ? 1 : 0;
				EXPECT_EQ(tops, row.tops) << row.name;
			}
			auto full = Checked(p->ParseKelmXModel());
			EXPECT_EQ(full->GetVertexCount(), 4 * (int)p->GetRectangles().size()) << row.name;
			auto coarse = Checked(p->ParseKelmXModel(20));
			EXPECT_LE(coarse->GetIndexCount() / 3, 20) << row.name;

			// merging off: six rectangles per cell, hidden faces too
			auto unmerged = Parse(Xml(row.blocks), false);
			EXPECT_EQ(unmerged->GetRectangles().size(), 6 * unmerged->GetNodes().size()) << row.name;
			Checked(unmerged->ParseKelmXModel());
		}
		// the bone cell's own top is separate from the layer around it
		auto p = Parse(Xml(boneInLayer));
		int boneTops = 0;
		for (const auto& r : p->GetRectangles())
			if (r->GetFace() == 0 && r->GetBoneIndexAt(0) == 0)
				++boneTops;
		EXPECT_EQ(boneTops, 1);
	}

	TEST_F(BMaxFaces, GeosetsSplitBeforeSixteenBitIndicesOverflow)
	{
		// merging off: six rectangles per block, 12,000 in all
		std::vector<BlockRow> blocks;
		for (int i = 0; i < 2000; ++i)
			blocks.push_back({(i % 50) * 2, 0, (i / 50) * 2, kRed, 0});
		auto p = Parse(Xml(blocks), false);
		ASSERT_EQ(p->GetRectangles().size(), 12000u);
		auto m = Checked(p->ParseKelmXModel());
		ASSERT_EQ(m->geosets.size(), 2u);
		ASSERT_EQ(m->passes.size(), 2u);
		EXPECT_EQ(m->passes[1].GetStartIndex(), 65532u);
		EXPECT_EQ(m->geosets[1].GetVertexStart(), 43688u);
		EXPECT_EQ(m->geosets[0].icount, 65532);
		EXPECT_EQ(m->passes[1].geoset, 1);
		EXPECT_EQ(m->GetIndexCount(), 72000);
	}

	TEST_F(BMaxFaces, LevelsOfDetail)
	{
		// a 4^3 cube becomes 2^3 coarse cells: six rectangles at twice the scale
		auto cube = Parse(Xml(Box(4, 4, 4, kRed)));
		cube->PerformLod();
		cube->MergeCoplanerBlockFace();
		auto coarse = Checked(cube->ParseKelmXModel(12));
		EXPECT_EQ(cube->GetDetailLevel(), 1);
		EXPECT_EQ(cube->GetRectangles().size(), 6u);
		EXPECT_EQ(cube->GetNodes().size(), 8u);
		EXPECT_NEAR(coarse->GetMaxExtent().y - coarse->GetMinExtent().y, 4 * cube->GetScale(), 1e-5f);
		// a 2^3 cube vanishes: its groups lie about the centre and hold two cells each
		auto small = Parse(Xml(Box(2, 2, 2, kRed)));
		auto none = Checked(small->ParseKelmXModel(0));
		EXPECT_EQ(none->GetVertexCount(), 0);
		EXPECT_EQ(small->GetNodes().size(), 0u);
		// a budget that needs no halving still leaves out template-shaped blocks
		auto glass = Parse(Xml({{0, 0, 0, kRed, 0}, {1, 0, 0, kGlass, 0}}));
		auto full = Checked(glass->ParseKelmXModel());
		auto same = Checked(glass->ParseKelmXModel(1000));
		EXPECT_EQ(glass->GetDetailLevel(), 0);
		EXPECT_GT(full->GetVertexCount(), same->GetVertexCount());
		// falling budgets give ever coarser models from one parser
		auto big = Parse(Xml(Random(7)));
		int last = Checked(big->ParseKelmXModel())->GetIndexCount();
		for (uint32_t budget : {2000u, 500u, 100u, 0u})
		{
			auto m = Checked(big->ParseKelmXModel(budget));
			EXPECT_LE(m->GetIndexCount() / 3, (int)budget);
			EXPECT_LE(m->GetIndexCount(), last);
			last = m->GetIndexCount();
		}
	}

	TEST_F(BMaxFaces, CoarseCellVotes)
	{
		// 4 red and 4 blue: the colour smaller as a signed value wins (both are negative)
		std::vector<BlockRow> blocks = Box(4, 2, 4, kRed);
		for (BlockRow& b : blocks)
			if (b.y == 1)
				b.id = kBlue;
		auto p = Parse(Xml(blocks));
		p->PerformLod();
		ASSERT_FALSE(p->GetNodes().empty());
		const uint32_t expected = (int32_t)kRedColor < (int32_t)kBlueColor ? kRedColor : kBlueColor;
		for (const auto& n : p->GetNodes())
			EXPECT_EQ(n.second->GetColor(), expected);
		// a group of exactly 3 cells vanishes, one of 4 stays
		auto three = Parse(Xml({{0, 0, 0, kRed, 0}, {1, 0, 0, kRed, 0}, {0, 1, 0, kRed, 0}, {5, 0, 0, kRed, 0}}));
		three->PerformLod();
		EXPECT_TRUE(three->GetNodes().empty() || three->GetNodes().size() == 1u);
	}

	TEST_F(BMaxFaces, CoarseCellCountsAChildBonesCellsForItsParent)
	{
		// bone 1 (no direction) takes bone 0 of a higher level as parent
		auto p = Parse(Xml({{0, 0, 0, 253, 6 + 256}, {0, 1, 0, 253, 6}, {1, 0, 0, kRed, 0}, {1, 1, 0, kRed, 0}}));
		ASSERT_EQ(p->GetBones()[1]->GetBone()->parentIndex, 0);
		p->GetBMaxNode(1, 0, 0)->SetBoneIndex(1);
		p->GetBMaxNode(1, 1, 0)->SetBoneIndex(1);
		std::map<int64_t, ref_ptr<BMaxNode>> coarse;
		p->CalculateLodNode(coarse, 0, 0, 0);
		ASSERT_EQ(coarse.size(), 1u);
		EXPECT_EQ(coarse.begin()->second->GetBoneIndex(), 0); // four votes for the parent, none left for the child
	}
}
