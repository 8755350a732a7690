/*
 * Checks bone weights, mesh deformation and visibility on a small bar whose symmetry makes the
 * expected results easy to derive. BarRig builds mesh, distance field and skeleton in that order;
 * VisTester reads the field, and Attachment uses a tester to decide which bones may heat a vertex.
 * The heat system is also solved with Eigen as an independent comparison.
 */
#include <gtest/gtest.h>

#include "blockworld/autorig/Attachment.h"
#include "blockworld/autorig/VisTester.h"
#include "tests/blockworld/autorig/RigTestMeshes.h"
#include "tests/blockworld/autorig/SolverPeer.h"

using namespace Pinocchio;

namespace
{
	// A prepared bar of 6 x 2 x 2 voxels along x, with three joints on its
	// axis at x = 0.2, 0.5 and 0.8 and the field of the bar.
	struct BarRig
	{
		BarRig()
		{
			RigTest::VoxelFigure f;
			f.box(0, 0, 0, 6, 2, 2);
			Mesh m = f.surface();
			EXPECT_TRUE(RigTest::prepareTopology(m));
			// The bar is scaled and centred: 6 voxels span x from 0.05 to 0.95, so a voxel is 0.15
			// wide, and 2 voxels span 0.35 to 0.65 in y and z. Joints and test points below use
			// these coordinates, and so does the field.
			mesh = PrepareMesh(m);
			field = ConstructDistanceField(mesh, 0.01);
			// The root comes first because the other joints name it as parent. Each of those gives
			// one bone: A is bone 0, B is bone 1.
			skeleton.MakeJoint("Root", Vector3(0.5, 0.5, 0.5));
			skeleton.MakeJoint("A", Vector3(0.2, 0.5, 0.5), "Root");
			skeleton.MakeJoint("B", Vector3(0.8, 0.5, 0.5), "Root");
			skeleton.InitCompressed();
			joints = skeleton.fullGraph.verts;
		}

		// Finds a vertex by position, as preparing the mesh need not keep its numbering; -1 means
		// there is none.
		int vertexAt(const Vector3& p) const
		{
			for (size_t i = 0; i < mesh.m_Vertices.size(); ++i)
				if (length(mesh.m_Vertices[i].pos - p) < 1e-9)
					return static_cast<int>(i);
			return -1;
		}

		Mesh mesh;
		std::unique_ptr<DistanceField> field;
		Skeleton skeleton;
		std::vector<Vector3> joints;
	};

	// Sees nothing, so no bone can heat a vertex and the fallback has to supply the weights.
	struct BlindTester : VisibilityTester
	{
		bool canSee(const Vector3&, const Vector3&) const override { return false; }
	};

	void expectWeightsSumToOne(const Attachment& a, int vertices, int bones)
	{
		for (int i = 0; i < vertices; ++i)
		{
			const std::vector<double> w = a.getWeights(i);
			ASSERT_EQ(static_cast<int>(w.size()), bones);
			double sum = 0.;
			for (double x : w)
			{
				EXPECT_GE(x, 0.);
				sum += x;
			}
			EXPECT_NEAR(sum, 1., 1e-9) << "vertex " << i;
		}
	}
} // namespace

TEST(AttachmentTest, HeatWeights)
{
	const BarRig rig;
	const VisTester tester(*rig.field);
	const int n = static_cast<int>(rig.mesh.m_Vertices.size());
	// Held by pointer so that it can be destroyed while its copy lives on.
	auto a = std::make_unique<Attachment>(rig.mesh, rig.skeleton, rig.joints, &tester, 1.);
	expectWeightsSumToOne(*a, n, 2);

	// The end vertices belong to their own bone; the middle ring, equally
	// near both bones, gets heat from both.
	EXPECT_GT(a->getWeights(rig.vertexAt(Vector3(0.05, 0.35, 0.35)))[0], 0.95);
	EXPECT_GT(a->getWeights(rig.vertexAt(Vector3(0.95, 0.35, 0.35)))[1], 0.95);
	const std::vector<double> middle = a->getWeights(rig.vertexAt(Vector3(0.5, 0.35, 0.35)));
	EXPECT_GT(middle[0], 0.1);
	EXPECT_GT(middle[1], 0.1);

	// A copy keeps its weights after the source is gone.
	const Attachment copy(*a);
	const std::vector<double> before = a->getWeights(7);
	a.reset();
	EXPECT_EQ(copy.getWeights(7), before);
	// n is one past the last vertex, and the answer is an empty list.
	EXPECT_TRUE(copy.getWeights(n).empty());

	const std::vector<Transform<>> identity(2);
	const Mesh same = copy.deform(rig.mesh, identity);
	for (int i = 0; i < n; ++i)
	{
		EXPECT_NEAR(length(same.m_Vertices[i].pos - rig.mesh.m_Vertices[i].pos), 0., 1e-12);
		EXPECT_NEAR(length(same.m_Vertices[i].normal - rig.mesh.m_Vertices[i].normal), 0., 1e-12);
	}
	// Moving every bone by one translation moves the whole mesh.
	const std::vector<Transform<>> shift(2, Transform<>(PQuaternion<double>(), 1., Vector3(0.1, 0, 0)));
	const Mesh moved = copy.deform(rig.mesh, shift);
	for (int i = 0; i < n; ++i)
		EXPECT_NEAR(length(moved.m_Vertices[i].pos - rig.mesh.m_Vertices[i].pos - Vector3(0.1, 0, 0)), 0., 1e-12);

	const Mesh other = RigTest::tetrahedron();
	// The tetrahedron does not have the bar's vertex count, so the weights do not fit it and it
	// comes back unchanged.
	EXPECT_EQ(copy.deform(other, identity).m_Vertices[1].pos, other.m_Vertices[1].pos);
}

TEST(AttachmentTest, UnreachedVerticesFollowTheirNearestBone)
{
	const BarRig rig;
	const BlindTester blind;
	const Attachment a(rig.mesh, rig.skeleton, rig.joints, &blind, 1.);
	const int n = static_cast<int>(rig.mesh.m_Vertices.size());
	expectWeightsSumToOne(a, n, 2);
	// The left end is nearest to bone 0, which takes the whole weight; the right end mirrors it.
	EXPECT_EQ(a.getWeights(rig.vertexAt(Vector3(0.05, 0.35, 0.35))), (std::vector<double>{1., 0.}));
	EXPECT_EQ(a.getWeights(rig.vertexAt(Vector3(0.95, 0.35, 0.35))), (std::vector<double>{0., 1.}));
}

TEST(AttachmentTest, HeatMatrixAgreesWithEigen)
{
	const BarRig rig;
	const VisTester tester(*rig.field);
	const HeatSystem sys = buildHeatSystem(rig.mesh, rig.skeleton, rig.joints, tester, 1.);
	EXPECT_EQ(SPDMatrix(sys.rows).computePerm(), SPDMatrix(sys.rows).computePerm(0));
	const auto factor = SPDMatrix(sys.rows).factor();
	ASSERT_EQ(factor->size(), static_cast<int>(rig.mesh.m_Vertices.size()));
	RigTest::EigenPeer peer(sys.rows);
	ASSERT_EQ(peer.solver.info(), Eigen::Success);
	for (int bone = 0; bone < 2; ++bone)
	{
		// Each bone has its own right-hand side: a vertex's heat where that bone heats it,
		// otherwise 0.
		std::vector<double> rhs(sys.heat.size(), 0.);
		for (size_t i = 0; i < rhs.size(); ++i)
			for (int b : sys.heating[i])
				if (b == bone)
					rhs[i] = sys.heat[i];
		// Must come before the factor's solve, which overwrites rhs with its result.
		const Eigen::VectorXd expected = peer.solver.solve(Eigen::Map<const Eigen::VectorXd>(rhs.data(), rhs.size()));
		ASSERT_TRUE(factor->solve(rhs));
		double diff = 0., norm = 0.;
		for (size_t i = 0; i < rhs.size(); ++i)
		{
			diff = std::max(diff, std::fabs(rhs[i] - expected[i]));
			norm = std::max(norm, std::fabs(expected[i]));
		}
		// The largest error relative to the largest weight, so the bound does not depend on scale.
		EXPECT_LT(diff / norm, 1e-9);
	}
}

TEST(AttachmentTest, VectorInCone)
{
	const std::vector<Vector3> normals = {Vector3(1, 0, 0), Vector3(0, 1, 0)};
	// A vector must have a positive dot product with each normal: (1, 1, 0) gives 1 and 1, while
	// (1, -1, 0) gives -1 with the second.
	EXPECT_TRUE(vectorInCone(Vector3(1, 1, 0), normals));
	EXPECT_FALSE(vectorInCone(Vector3(1, -1, 0), normals));
	// Without normals there is no cone, so nothing lies in it.
	EXPECT_FALSE(vectorInCone(Vector3(1, 0, 0), {}));
}

TEST(VisTesterTest, SegmentsThroughTheInside)
{
	const BarRig rig;
	const VisTester tester(*rig.field);
	EXPECT_TRUE(tester.canSee(Vector3(0.1, 0.45, 0.45), Vector3(0.9, 0.55, 0.5)));
	// The end at y = 0.9 is outside the bar, which ends at 0.65.
	EXPECT_FALSE(tester.canSee(Vector3(0.5, 0.5, 0.5), Vector3(0.5, 0.9, 0.5)));
	EXPECT_TRUE(tester.canSee(Vector3(0.5, 0.5, 0.5), Vector3(0.5, 0.5, 0.5)));
	// A NaN coordinate must still give an answer, and it counts as visible.
	EXPECT_TRUE(tester.canSee(Vector3(std::nan(""), 0.5, 0.5), Vector3(0.5, 0.5, 0.5)));
}
