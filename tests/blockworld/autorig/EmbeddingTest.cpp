/*
 * Checks how skeleton joints are matched to vertices of a medial graph, and how the matched bones
 * are then split into the full set of joints. Tiny line graphs and two-joint skeletons keep path
 * lengths and directions obvious. The penalty functions read graph, skeleton and spheres through a
 * shared FP object and score one candidate vertex for the next joint of a partial match. The
 * search tests cover the queue's tie order, the choice of candidates and the outcomes with nothing
 * to place. Exact log text is checked in places, so changed wording fails these tests.
 */
#include <gtest/gtest.h>

#include "blockworld/autorig/Embedding.h"
#include "blockworld/autorig/PenaltyFunctions.h"
#include "tests/blockworld/autorig/RigTestMeshes.h"

using namespace Pinocchio;
using RigTest::CaptureLog;

namespace
{
	PtGraph lineGraph(const std::vector<Vector3>& verts)
	{
		PtGraph g;
		g.verts = verts;
		// Each edge is entered at both of its ends, since paths are followed in either direction.
		g.edges.resize(verts.size());
		for (size_t i = 1; i < verts.size(); ++i)
		{
			g.edges[i - 1].push_back(static_cast<int>(i));
			g.edges[i].push_back(static_cast<int>(i - 1));
		}
		return g;
	}

	Skeleton twoJoints(const Vector3& child)
	{
		Skeleton s;
		// The parent is named by string and so is made first. InitCompressed comes after the last
		// joint, because it derives its arrays from the joints present.
		s.MakeJoint("Root", Vector3());
		s.MakeJoint("Child", child, "Root");
		s.InitCompressed();
		return s;
	}

	PartialMatch matchOf(const std::vector<int>& vertices, int graphSize)
	{
		// Only the placed joints are filled in: entry j is the graph vertex of joint j.
		// takenVertices stays as constructed, and tests that depend on it set it themselves.
		PartialMatch m(graphSize);
		m.matchedVertices = vertices;
		return m;
	}
} // namespace

TEST(PenaltyFunctionTest, DistPF)
{
	const PtGraph g = lineGraph({Vector3(0, 0, 0), Vector3(1, 0, 0)});
	struct Case
	{
		double bone;
		double radius;
		double score;
	};
	// The path of length 1 is widened by 0.7 of the two radii.
	const Case cases[] = {
		{2., 0., 27.},
		{1., 0., 1.},
		{0.5, 0., 0.},
		{0.3, 0., 0.},
		{2.001, 0., kReject},
		{2.28, 0.1, 27.},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.bone);
		const Skeleton s = twoJoints(Vector3(c.bone, 0, 0));
		const std::vector<PSphere> spheres(2, PSphere(Vector3(), c.radius));
		FP fp(g, s, spheres);
		EXPECT_NEAR(DistPF(&fp).score(matchOf({0}, 2), 1, 1), c.score, 1e-9);
	}

	// No path between the vertices.
	PtGraph apart = g;
	apart.edges = {{}, {}};
	const Skeleton s = twoJoints(Vector3(1, 0, 0));
	const std::vector<PSphere> spheres(2);
	FP fp(apart, s, spheres);
	EXPECT_EQ(DistPF(&fp).score(matchOf({0}, 2), 1, 1), kReject);
}

TEST(PenaltyFunctionTest, DirectionAndPlacement)
{
	const PtGraph g = lineGraph({Vector3(-1, 0, 0), Vector3(0, 0, 0), Vector3(1, 0, 0)});
	const Skeleton s = twoJoints(Vector3(2, 0, 0));
	const std::vector<PSphere> spheres(3, PSphere(Vector3(), 0.1));
	FP fp(g, s, spheres);
	// The root sits on the middle vertex, so vertex 2 lies along the template bone and vertex 0
	// directly against it.
	const PartialMatch root = matchOf({1}, 3);
	EXPECT_EQ(DotPF(&fp).score(root, 2, 1), 0.);
	EXPECT_DOUBLE_EQ(DotPF(&fp).score(root, 0, 1), 50. * 4. * 144.);
	// Root and child on the same vertex give no direction to judge. DotPF charges nothing for
	// that, and DupPF is the one that penalises it.
	EXPECT_EQ(DotPF(&fp).score(root, 1, 1), 0.);
	EXPECT_EQ(DupPF(&fp).score(root, 1, 1), 1.);
	EXPECT_EQ(DupPF(&fp).score(root, 2, 1), 0.);
	EXPECT_EQ(GlobalDotPF(&fp).score(root, 0, 1), kReject);
	EXPECT_EQ(GlobalDotPF(&fp).score(root, 2, 1), 0.);

	// A template bone of zero length has no direction.
	const Skeleton flat = twoJoints(Vector3());
	FP flatFp(g, flat, spheres);
	EXPECT_EQ(DotPF(&flatFp).score(root, 2, 1), kReject);
}

TEST(PenaltyFunctionTest, DoublePFAndFootPF)
{
	const PtGraph g = lineGraph({Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 2, 0)});
	Skeleton s = twoJoints(Vector3(0, 1, 0));
	s.compressedFeet[1] = true;
	// Not const, because a radius is changed after fp is built. The rejection expected for that
	// change requires fp to read this vector and not a copy.
	std::vector<PSphere> spheres(3, PSphere(Vector3(), 0.1));
	FP fp(g, s, spheres);
	PartialMatch m = matchOf({0}, 3);
	EXPECT_EQ(DoublePF(&fp).score(m, 2, 1), 0.);
	m.takenVertices[2] = true;
	EXPECT_EQ(DoublePF(&fp).score(m, 2, 1), 1.);
	m.takenVertices[2] = false;
	m.takenVertices[1] = true;
	// The sum 0.625 is exact in binary, which allows EXPECT_EQ here.
	EXPECT_EQ(DoublePF(&fp).score(m, 2, 1), 0.5 + 0.125);
	spheres[1].radius = 0.01;
	EXPECT_EQ(DoublePF(&fp).score(m, 2, 1), kReject);

	// The lowest graph vertex is at y = 0, and a foot is charged for its height above that: vertex
	// 2 at y = 2 scores 2.
	EXPECT_EQ(fp.groundHeight, 0.);
	EXPECT_EQ(FootPF(&fp).score(m, 0, 1), 0.);
	EXPECT_EQ(FootPF(&fp).score(m, 2, 1), 2.);
}

TEST(PenaltyFunctionTest, DisjointPFRejectsAtThirtyOne)
{
	// Root on A; every other placed joint on w, far along the path A - c - w.
	const PtGraph g = lineGraph({Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10.1, 0, 0)});
	Skeleton s;
	s.MakeJoint("Root", Vector3());
	for (int i = 1; i <= 32; ++i)
		s.MakeJoint("J" + std::to_string(i), Vector3(i, 1, 0), "Root");
	s.InitCompressed();
	const std::vector<PSphere> spheres(3);
	// Declared before the penalty list, whose functions keep a pointer to it and are destroyed
	// first.
	FP fp(g, s, spheres);
	PenaltyList only;
	only.push_back(std::make_unique<DisjointPF>(&fp));
	only[0]->weight = 0.033;

	struct Case
	{
		int others;
		double penalty;
	};
	// The weighted sum is 30 * 0.033 = 0.99 for thirty joints and 31 * 0.033 = 1.023 for
	// thirty-one. Past 1 the result is the fixed value 2 instead of the sum.
	for (const Case c : {Case{30, 30 * 0.033}, Case{31, 2.}})
	{
		SCOPED_TRACE(c.others);
		// The root takes entry 0 and the others follow, so the next joint to place has the index
		// others + 1.
		std::vector<int> placed(c.others + 1, 2);
		placed[0] = 0;
		const PartialMatch m = matchOf(placed, 3);
		EXPECT_EQ(DisjointPF(&fp).score(m, 1, c.others + 1), c.others);
		EXPECT_NEAR(computePenalty(only, m, 1), c.penalty, 1e-12);
	}
}

TEST(DiscreteEmbedTest, QueueBreaksTiesByHeapOrder)
{
	MatchQueue q;
	const double estimates[] = {1, 1, 1, 0.5, 1};
	for (int i = 0; i < 5; ++i)
	{
		PartialMatch m;
		m.estimate = estimates[i];
		m.penalty = i; // a tag
		q.push(m);
	}
	std::vector<double> order;
	while (!q.empty())
		order.push_back(q.pop().penalty);
	// The tied entries leave as 0, 1, 4, 2, which is not the order they went in. The order is
	// pinned because it decides which of several equal matches the search extends first, and so
	// can change the embedding.
	EXPECT_EQ(order, (std::vector<double>{3, 0, 1, 4, 2}));
}

TEST(DiscreteEmbedTest, Candidates)
{
	PtGraph g;
	g.verts.push_back(Vector3(0.3, 0, 0)); // exactly 0.3 away: not a candidate
	for (int k = 0; k < 7; ++k)
	{
		g.verts.push_back(Vector3(0, 0.29 - 0.02 * k, 0));
		g.verts.push_back(Vector3(0, 0, -(0.29 - 0.02 * k))); // same distance
	}
	g.edges.resize(g.verts.size());
	Skeleton s;
	s.MakeJoint("Root", Vector3());
	s.InitCompressed();
	const std::vector<std::vector<int>> c = ComputePossibilities(g, {}, s);
	ASSERT_EQ(c.size(), 1u);
	// Vertices 1 to 14 are all within reach, but only the ten nearest are kept, nearest first.
	// Pair k has the indices 2k + 1 and 2k + 2, so the closest pair is 13 and 14, and equal
	// distances are ordered by index.
	EXPECT_EQ(c[0], (std::vector<int>{13, 14, 11, 12, 9, 10, 7, 8, 5, 6}));
}

TEST(DiscreteEmbedTest, NothingToPlace)
{
	const PtGraph g = lineGraph({Vector3(0, 0, 0), Vector3(1, 0, 0)});
	{
		const Skeleton empty;
		CaptureLog log;
		EXPECT_TRUE(DiscreteEmbed(g, {}, empty, {}).empty());
		// A skeleton without joints is complete at once with residual 0, yet its embedding is
		// empty, and an empty embedding is reported as no match.
		EXPECT_EQ(log.str(), "Matching!\nFound: residual = 0\nNo Match\n");
	}
	{
		const Skeleton s = twoJoints(Vector3(1, 0, 0));
		const std::vector<PSphere> spheres(2, PSphere(Vector3(), 0.1));
		CaptureLog log;
		EXPECT_TRUE(DiscreteEmbed(g, spheres, s, {{0}, {}}).empty());
		EXPECT_EQ(log.str(), "Matching!\nNo Match\n");
		// With a candidate the child lands on the other vertex.
		EXPECT_EQ(DiscreteEmbed(g, spheres, s, {{0}, {1}}), (std::vector<int>{0, 1}));
	}
}

TEST(PathSplittingTest, SplitsAlongTheGraphPath)
{
	// Full joints 0, 1, 2 with joint 1 inside the compressed bone 0 - 2.
	Skeleton s;
	s.fullGraph.verts = {Vector3(), Vector3(0, 1, 0), Vector3(0, 4, 0)};
	s.fullParent = {-1, 0, 1};
	// The -1 marks joint 1 as having no compressed counterpart. The fractions follow from the bone
	// lengths 1 and 3 out of 4, giving 0.25 and 0.75.
	s.fullToCompressed = {0, -1, 1};
	s.compressedToFull = {0, 2};
	s.compressedParent = {-1, 0};
	s.fullFraction = {-1, 0.25, 0.75};
	const PtGraph g = lineGraph({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)});
	const std::vector<PSphere> spheres(3);
	FP fp(g, s, spheres);
	// The path from vertex 0 to vertex 2 has length 2, so joint 1 lands at 0.25 * 2 = 0.5 along
	// it, between two graph vertices. A path from a vertex to itself puts all three joints on one
	// point.
	EXPECT_EQ(splitPath(&fp, 1, 2, 0), (std::vector<Vector3>{Vector3(0, 0, 0), Vector3(0.5, 0, 0), Vector3(2, 0, 0)}));
	EXPECT_EQ(splitPath(&fp, 1, 0, 0), (std::vector<Vector3>(3, Vector3(0, 0, 0))));
	// One unit direction is returned per full bone. The list is empty when both ends share a
	// vertex or when no joint has been placed.
	EXPECT_EQ(computeDirs(&fp, matchOf({0}, 3), 2, 1), (std::vector<Vector3>{Vector3(1, 0, 0), Vector3(1, 0, 0)}));
	EXPECT_TRUE(computeDirs(&fp, matchOf({0}, 3), 0, 1).empty());
	EXPECT_TRUE(computeDirs(&fp, matchOf({}, 3), 2, -1).empty());

	const Skeleton two = twoJoints(Vector3(1, 0, 0));
	EXPECT_EQ(SplitPaths({2, 1}, g, two), (std::vector<Vector3>{Vector3(2, 0, 0), Vector3(1, 0, 0)}));
	// An embedding that stops at the root yields the root's position alone, without filling up the
	// remaining joints.
	EXPECT_EQ(SplitPaths({1}, g, two), (std::vector<Vector3>{Vector3(1, 0, 0)}));
}
