/*
 * Checks the octree distance field over the unit cube, from the bit table behind its point lookup
 * to the values interpolated in its leaves. Most tests prepare a voxel mesh, build the field with
 * a tolerance and then query it by point, finding a leaf first and evaluating that leaf's corner
 * distances. Distances are negative inside the mesh and positive outside. The box is simple enough
 * for expected values to be worked out by hand. A last test covers the rejection of meshes in
 * several pieces, which happens before a field is built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "blockworld/autorig/DistanceField.h"
#include "tests/blockworld/autorig/RigTestMeshes.h"

using namespace Pinocchio;
using RigTest::CaptureLog;

namespace
{
	// A 2 x 2 x 2 box, prepared: it spans [0.05, 0.95] on every axis.
	Mesh preparedBox()
	{
		RigTest::VoxelFigure f;
		f.box(0, 0, 0, 2, 2, 2);
		Mesh m = f.surface();
		EXPECT_TRUE(RigTest::prepareTopology(m));
		return PrepareMesh(m);
	}

	int minLeafLevel(const FieldNode& n, int level = 0)
	{
		if (n.isLeaf())
			return level;
		// Larger than any depth reached here, so the first child always replaces it.
		int m = 1000;
		for (const auto& c : n.children)
			m = std::min(m, minLeafLevel(*c, level + 1));
		return m;
	}

	void forEachLeaf(const FieldNode& n, const std::function<void(const FieldNode&)>& f)
	{
		if (n.isLeaf())
			return f(n);
		for (const auto& c : n.children)
			forEachLeaf(*c, f);
	}
} // namespace

TEST(InterleaveTableTest, SpreadsBitsMostSignificantFirst)
{
	// Ten input bits are spread to every third position in reverse order: bit 9 (512) goes to bit
	// 0 and bit 0 goes to bit 27. The lowest three bits of a path code therefore choose the child
	// of the root, and each further three bits choose one level down.
	EXPECT_EQ(interLeave3LookupTable[0], 0);
	EXPECT_EQ(interLeave3LookupTable[512], 1);
	EXPECT_EQ(interLeave3LookupTable[1], 1 << 27);
	EXPECT_EQ(interLeave3LookupTable[1023], 0x09249249);
	// x = 0.5 quantises to 511: the lower half at the first level.
	EXPECT_EQ(pathCode(Vector3(0.5, 0, 0)) & 7u, 0u);
	EXPECT_EQ(pathCode(Vector3(0.51, 0.51, 0.51)) & 7u, 7u);
	// Outside the cube the coordinates are clamped to its boundary cells.
	EXPECT_EQ(pathCode(Vector3(-3, 7, std::nan(""))), pathCode(Vector3(0, 1, 0)));
}

TEST(DistanceFieldTest, BoxField)
{
	const Mesh box = preparedBox();
	CaptureLog log;
	const std::unique_ptr<DistanceField> field = ConstructDistanceField(box, 0.01);
	const int count = countNodes(*field);
	const int level = maxLevel(*field);
	EXPECT_EQ(log.str(), "Done fullSplit " + std::to_string(count) + " " + std::to_string(level) + "\n");
	// A split adds eight nodes to the one root, so the count is 1, 9, 17 and so on.
	EXPECT_EQ((count - 1) % 8, 0);
	EXPECT_LE(level, 8);

	// The root's corners are those of the unit cube, which lie outside the box.
	for (double d : field->dists)
		EXPECT_GT(d, 0.);
	// The box runs from 0.05 to 0.95, so its centre is 0.45 from the nearest faces. The next two
	// points lie on the face x = 0.05 and 0.03 below the face y = 0.05.
	EXPECT_NEAR(fieldValue(*field, Vector3(0.5, 0.5, 0.5)), -0.45, 1e-3);
	EXPECT_NEAR(fieldValue(*field, Vector3(0.05, 0.3, 0.6)), 0., 2e-3);
	EXPECT_NEAR(fieldValue(*field, Vector3(0.5, 0.02, 0.5)), 0.03, 2e-3);

	// A point on the plane x = 0.5 lies in the lower-x half.
	const FieldNode* leaf = locateLeaf(*field, Vector3(0.5, 0.3, 0.3));
	EXPECT_LE(leaf->rect.upper[0], 0.5);

	// Every leaf holds its own corners, and interpolation at a corner is exact.
	int leaves = 0;
	// Corner numbers use bit 0 for x, bit 1 for y and bit 2 for z, a set bit meaning the upper
	// side: corner 5 is upper x, lower y, upper z. An ASSERT in the lambda leaves only that call,
	// so the walk continues with the next leaf.
	forEachLeaf(*field, [&](const FieldNode& n) {
		++leaves;
		for (int c = 0; c < 8; ++c)
		{
			const Vector3 corner((c & 1) ? n.rect.upper[0] : n.rect.lower[0], (c & 2) ? n.rect.upper[1] : n.rect.lower[1], (c & 4) ? n.rect.upper[2] : n.rect.lower[2]);
			ASSERT_EQ(evaluate(n, corner), n.dists[c]);
		}
		const Vector3 centre = n.rect.getCenter();
		ASSERT_EQ(locateLeaf(*field, centre), &n);
	});
	// A split turns one leaf into eight, a gain of seven for eight new nodes. With 17 nodes that
	// is 1 + 16 * 7 / 8 = 15 leaves.
	EXPECT_EQ(leaves, 1 + (count - 1) * 7 / 8);
}

TEST(DistanceFieldTest, GradientMatchesFiniteDifferences)
{
	const std::unique_ptr<DistanceField> field = ConstructDistanceField(preparedBox(), 0.01);
	for (const Vector3& p : {Vector3(0.31, 0.52, 0.47), Vector3(0.9, 0.2, 0.61), Vector3(0.07, 0.07, 0.5)})
	{
		const FieldNode* leaf = locateLeaf(*field, p);
		Vector3 grad;
		const double v = evaluateWithGradient(*leaf, p, grad);
		EXPECT_EQ(v, evaluate(*leaf, p));
		for (int a = 0; a < 3; ++a)
		{
			// Both shifted points are evaluated in the leaf of p, even if a shift crosses its
			// border. Looking the leaf up again could mix two interpolants and spoil the
			// difference.
			Vector3 lo = p, hi = p;
			lo[a] -= 1e-7;
			hi[a] += 1e-7;
			EXPECT_NEAR(grad[a], (evaluate(*leaf, hi) - evaluate(*leaf, lo)) / 2e-7, 1e-5);
		}
	}
}

TEST(DistanceFieldTest, PointsOutsideTheCube)
{
	const std::unique_ptr<DistanceField> field = ConstructDistanceField(preparedBox(), 0.01);
	// Clamped lookups land on the boundary leaf, which extrapolates.
	struct Case
	{
		Vector3 p;
		Vector3 insideLeaf; // the boundary point the lookup clamps to
	};
	const Case cases[] = {
		{Vector3(1.5, 0.5, 0.5), Vector3(1, 0.5, 0.5)},
		{Vector3(-0.2, -0.2, 0.3), Vector3(0, 0, 0.3)},
		{Vector3(0.5, 2., -1.), Vector3(0.5, 1, 0)},
	};
	for (const Case& c : cases)
	{
		const FieldNode* leaf = locateLeaf(*field, c.p);
		ASSERT_TRUE(leaf->isLeaf());
		EXPECT_TRUE(leaf->rect.contains(c.insideLeaf));
		EXPECT_EQ(fieldValue(*field, c.p), evaluate(*leaf, c.p));
		EXPECT_TRUE(std::isfinite(fieldValue(*field, c.p)));
	}
	// The face at 0.95 is 0.06 away from x = 1.01, so extrapolation continues the distance
	// correctly just past the cube.
	EXPECT_NEAR(fieldValue(*field, Vector3(1.01, 0.5, 0.5)), 0.06, 1e-3);
	// The lookup accepts NaN, as pathCode puts it in cell 0, but evaluation keeps the coordinate
	// and passes the NaN on.
	EXPECT_TRUE(std::isnan(fieldValue(*field, Vector3(std::nan(""), 0.5, 0.5))));
}

TEST(DistanceFieldTest, DegenerateBuilds)
{
	struct Case
	{
		const char* name;
		Mesh mesh;
		double tol;
		double cornerSign;
	};
	// The root's diagonal is the square root of 3, about 1.732, so a tolerance of 1.8 leaves it
	// unsplit. Without triangles there is no inside, and the corners must still be positive.
	const Case cases[] = {
		{"tolerance above the root diagonal", preparedBox(), 1.8, 1.},
		{"mesh without triangles", Mesh(), 0.01, 1.},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		CaptureLog log;
		const std::unique_ptr<DistanceField> field = ConstructDistanceField(c.mesh, c.tol);
		EXPECT_TRUE(field->isLeaf());
		EXPECT_EQ(log.str(), "Done fullSplit 1 0\n");
		for (double d : field->dists)
			EXPECT_GT(d * c.cornerSign, 0.);
		EXPECT_EQ(locateLeaf(*field, Vector3(0.3, 0.3, 0.3)), field.get());
	}
}

TEST(DistanceFieldTest, NoLeafBelowLevelEightForTheFigure)
{
	Mesh m = RigTest::humanoid().surface();
	ASSERT_TRUE(RigTest::prepareTopology(m));
	const std::unique_ptr<DistanceField> field = ConstructDistanceField(PrepareMesh(m), 0.01);
	EXPECT_EQ(maxLevel(*field), 8);
	// At least 1 means that the root itself was split.
	EXPECT_GE(minLeafLevel(*field), 1);
}

TEST(PrepareMeshTest, RejectsMoreThanOnePiece)
{
	RigTest::VoxelFigure f;
	f.box(0, 0, 0, 2, 2, 2);
	f.box(4, 0, 0, 6, 2, 2);
	Mesh two = f.surface();
	ASSERT_TRUE(RigTest::prepareTopology(two));
	// The copy serves to show that PrepareMesh leaves its argument alone: the rejection shows only
	// in the returned mesh, and the input is neither moved nor marked as normalised.
	const Mesh before = two;
	CaptureLog log;
	const Mesh prepared = PrepareMesh(two);
	EXPECT_TRUE(prepared.m_Vertices.empty());
	EXPECT_TRUE(prepared.m_Edges.empty());
	EXPECT_EQ(log.str(), "Bad mesh: should be a single connected component\n");
	EXPECT_EQ(two.m_Vertices.size(), before.m_Vertices.size());
	EXPECT_EQ(two.m_Vertices[3].pos, before.m_Vertices[3].pos);
	EXPECT_FALSE(two.m_BoxNormalized);
}
