#include <gtest/gtest.h>

#include "blockworld/autorig/PtGraph.h"
#include "tests/blockworld/autorig/RigTestMeshes.h"

using namespace Pinocchio;
using RigTest::CaptureLog;

namespace
{
	// A box of 8 x 2 x 4 voxels, prepared: long along x, thin along y.
	std::unique_ptr<DistanceField> barField()
	{
		RigTest::VoxelFigure f;
		f.box(0, 0, 0, 8, 2, 4);
		Mesh m = f.surface();
		EXPECT_TRUE(RigTest::prepareTopology(m));
		return ConstructDistanceField(PrepareMesh(m), 0.01);
	}
} // namespace

TEST(MedialSurfaceTest, MinDotAndSamples)
{
	const std::unique_ptr<DistanceField> field = barField();
	// The bar spans y in [0.3875, 0.6125]: near the lower y face all
	// gradients point the same way; across the mid-plane y = 0.5 they oppose.
	EXPECT_GT(getMinDot(*field, Vector3(0.5, 0.41, 0.5), 0.005), 0.99);
	EXPECT_LT(getMinDot(*field, Vector3(0.5, 0.5, 0.5), 0.01), -0.9);

	CaptureLog log;
	const std::vector<PSphere> samples = SampleMedialSurface(*field, 0.01);
	ASSERT_FALSE(samples.empty());
	EXPECT_EQ(log.str(), "Medial axis points = " + std::to_string(samples.size()) + "\n");
	for (size_t i = 0; i < samples.size(); ++i)
	{
		EXPECT_GT(samples[i].radius, 0.02);
		EXPECT_NEAR(samples[i].radius, -fieldValue(*field, samples[i].center), 1e-12);
		if (i > 0)
		{
			EXPECT_GE(samples[i - 1].radius, samples[i].radius);
		}
	}
	// The deepest samples lie on the bar's axis, 0.1125 below the surface.
	EXPECT_NEAR(samples[0].radius, 0.1125, 2e-3);
}

TEST(MedialSurfaceTest, PackSpheres)
{
	const std::vector<PSphere> samples = {
		PSphere(Vector3(0, 0, 0), 1.),
		PSphere(Vector3(0.5, 0, 0), 0.9), // inside the first
		PSphere(Vector3(1, 0, 0), 0.5),   // on the first one's surface: kept
		PSphere(Vector3(3, 0, 0), 0.4),
		PSphere(Vector3(3, 0, 0), 0.3), // same centre as a kept sphere
		PSphere(Vector3(5, 0, 0), 0.2),
	};
	struct Case
	{
		int limit;
		std::vector<double> radii;
	};
	for (const Case& c : {Case{0, {1.}}, Case{1, {1., 0.5}}, Case{1000, {1., 0.5, 0.4, 0.2}}})
	{
		SCOPED_TRACE(c.limit);
		std::vector<double> radii;
		for (const PSphere& s : PackSpheres(samples, c.limit))
			radii.push_back(s.radius);
		EXPECT_EQ(radii, c.radii);
	}
	EXPECT_TRUE(PackSpheres({}, 5).empty());
}

TEST(SampleGraphTest, ConnectSamples)
{
	const std::unique_ptr<DistanceField> field = barField();
	// Three centres along the bar's axis, equally spaced, small radii: the
	// middle one blocks the outer pair, and each segment runs deep inside.
	const std::vector<PSphere> line = {PSphere(Vector3(0.2, 0.5, 0.5), 0.05), PSphere(Vector3(0.5, 0.5, 0.5), 0.05), PSphere(Vector3(0.8, 0.5, 0.5), 0.05)};
	PtGraph g = ConnectSamples(*field, line);
	EXPECT_EQ(g.edges, (std::vector<std::vector<int>>{{1}, {0, 2}, {1}}));
	EXPECT_TRUE(g.integrityCheck());

	// Overlapping spheres are joined even though the segment leaves the bar.
	const std::vector<PSphere> outside = {PSphere(Vector3(0.5, 0.1, 0.5), 0.3), PSphere(Vector3(0.5, 0.9, 0.5), 0.6)};
	EXPECT_EQ(ConnectSamples(*field, outside).edges, (std::vector<std::vector<int>>{{1}, {0}}));
	// Apart and outside the bar: not joined.
	const std::vector<PSphere> apart = {PSphere(Vector3(0.5, 0.1, 0.5), 0.1), PSphere(Vector3(0.5, 0.9, 0.5), 0.1)};
	EXPECT_EQ(ConnectSamples(*field, apart).edges, (std::vector<std::vector<int>>{{}, {}}));
	EXPECT_EQ(ConnectSamples(*field, {line[0]}).verts.size(), 1u);
}

TEST(SampleGraphTest, IntegrityCheck)
{
	struct Case
	{
		const char* name;
		std::vector<std::vector<int>> edges;
		const char* log;
	};
	const Case cases[] = {
		{"sound", {{1}, {0, 2}, {1}}, ""},
		{"missing list", {{1}, {0}}, "Graph integrity error: verts.size() == edges.size() in line 10\n"},
		{"negative index", {{-1}, {}, {}}, "Graph integrity error: cur >= 0 in line 16\n"},
		{"index out of range", {{3}, {}, {}}, "Graph integrity error: cur < (int)edges.size() in line 17\n"},
		{"self loop", {{0}, {}, {}}, "Graph integrity error: cur != i in line 18\n"},
		{"edge at one end only", {{1}, {}, {}}, "Graph integrity error: it != edges[cur].end() in line 21\n"},
		{"listed twice", {{1, 1}, {0}, {}}, "Graph integrity error: cur != edges[i][k] in line 24\n"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		PtGraph g;
		g.verts.resize(3);
		g.edges = c.edges;
		CaptureLog log;
		EXPECT_EQ(g.integrityCheck(), *c.log == 0);
		EXPECT_EQ(log.str(), c.log);
	}
}

TEST(SampleGraphTest, ShortestPaths)
{
	PtGraph path;
	path.verts = {Vector3(0, 0, 0), Vector3(3, 4, 0), Vector3(3, 4, 2), Vector3(9, 9, 9)};
	path.edges = {{1}, {0, 2}, {1}, {}};
	const ShortestPather sp(path, 0);
	EXPECT_EQ(sp.pred, (std::vector<int>{-1, 0, 1, -1}));
	EXPECT_EQ(sp.pathLength, (std::vector<double>{0., 5., 7., -1.}));

	// Two paths of equal length to vertex 3: the lower vertex settles first.
	PtGraph square;
	square.verts = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)};
	square.edges = {{1, 2}, {0, 3}, {0, 3}, {1, 2}};
	EXPECT_EQ(ShortestPather(square, 0).pred[3], 1);
	EXPECT_EQ(ShortestPather(square, 3).pred[0], 1);
}
