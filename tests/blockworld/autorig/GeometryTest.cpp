/*
 * Checks the geometric helpers below the rigging steps: projection onto triangles, line and mesh
 * crossings, a box tree for nearest-object queries, and numbers that carry their derivatives.
 * Small hand-made shapes pin down edge cases such as shared edges and empty input. Seeded random
 * data compares the tree with a plain loop over its objects, and the derivatives are compared with
 * finite differences. Several comparisons are exact on purpose, because both sides do the same
 * arithmetic.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "blockworld/autorig/DiffNum.h"
#include "blockworld/autorig/Intersector.h"
#include "blockworld/autorig/ObjectProjector.h"
#include "tests/blockworld/autorig/RigTestMeshes.h"

using namespace Pinocchio;

namespace
{
	void expectNear(const Vector3& a, const Vector3& b, double tol = 1e-12)
	{
		// Only the length of the difference is compared, so both vectors are printed to show where
		// they disagree.
		EXPECT_NEAR(length(a - b), 0., tol) << "(" << a[0] << ", " << a[1] << ", " << a[2] << ") vs (" << b[0] << ", " << b[1] << ", " << b[2] << ")";
	}

	Mesh unitCube()
	{
		RigTest::VoxelFigure f;
		f.box(0, 0, 0, 1, 1, 1);
		Mesh m = f.surface();
		m.computeTopology();
		return m;
	}
} // namespace

TEST(ClosestPointOnTriangleTest, RegionRules)
{
	const Vector3 A(0, 0, 0), B(2, 0, 0), C(1, 0.2, 0);
	struct Case
	{
		const char* name;
		Vector3 p;
		Vector3 expected;
	};
	const Case cases[] = {
		// Beyond the obtuse corner C the region tests pick edge BC, clamped to C.
		{"beyond the obtuse corner", Vector3(0.5, 0.5, 0), C},
		{"below edge AB", Vector3(1, -1, 0), Vector3(1, 0, 0)},
		{"over the face", Vector3(1, 0.1, 3), Vector3(1, 0.1, 0)},
		{"beyond corner A", Vector3(-1, -1, 0), A},
		{"beyond corner B", Vector3(3, -1, 0), B},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		expectNear(closestPointOnTriangle(c.p, A, B, C), c.expected);
	}
	// A triangle whose corners lie on one line yields its first corner.
	EXPECT_EQ(closestPointOnTriangle(Vector3(5, 5, 5), Vector3(1, 1, 1), Vector3(2, 2, 2), Vector3(3, 3, 3)), Vector3(1, 1, 1));
}

TEST(IntersectorTest, CrossingsThroughACube)
{
	const Mesh cube = unitCube();
	// The direction is deliberately not of unit length; the crossings must still come out in mesh
	// coordinates.
	const Intersector inter(cube, Vector3(2, 0, 0));

	// Away from the edges: one crossing on each side.
	std::vector<int> tris;
	// The query point lies between the two x faces and both are hit, so this is a full line and
	// not a ray. At y = 0.2, z = 0.7 it stays clear of the face diagonals.
	std::vector<Vector3> hits = inter.intersect(Vector3(0.5, 0.2, 0.7), &tris);
	ASSERT_EQ(hits.size(), 2u);
	EXPECT_EQ(tris.size(), 2u);
	// Sorted by x so that the checks below do not depend on the order in which triangles are
	// visited.
	std::sort(hits.begin(), hits.end(), [](const Vector3& a, const Vector3& b) { return a[0] < b[0]; });
	expectNear(hits[0], Vector3(0, 0.2, 0.7));
	expectNear(hits[1], Vector3(1, 0.2, 0.7));

	// Through the diagonal edge shared by the two triangles of each x face:
	// all four triangles contain the point, each face is counted once.
	tris.clear();
	hits = inter.intersect(Vector3(0.5, 0.3, 0.3), &tris);
	// Hits and triangles are counted separately: two points on the surface, but four triangles
	// that contain them. Code that pairs the two lists by index would go wrong here.
	EXPECT_EQ(hits.size(), 2u);
	EXPECT_EQ(tris.size(), 4u);

	// On the upper edge of the projected box: still looked up and tested.
	EXPECT_FALSE(inter.intersect(Vector3(0.5, 1, 0.5)).empty());

	// Outside the projected box: nothing, and the list is left alone.
	tris.assign(1, 42);
	EXPECT_TRUE(inter.intersect(Vector3(0.5, 1.5, 0.5), &tris).empty());
	EXPECT_EQ(tris, std::vector<int>(1, 42));

	EXPECT_EQ(inter.intersect_orig(Vector3(0.5, 0.2, 0.7)).size(), 2u);
	EXPECT_TRUE(Intersector(Mesh(), Vector3(1, 0, 0)).intersect(Vector3()).empty());
}

TEST(ObjectProjectorTest, TreeShape)
{
	std::vector<Vec3Object> pts;
	for (int i = 0; i < 7; ++i)
		pts.emplace_back(Vector3(6 - i, i % 3, 0));
	const ObjectProjector<3, Vec3Object> proj(pts);
	// A binary tree with one object per leaf has 2n - 1 nodes, so seven points give 13 and the
	// single point below gives 1.
	ASSERT_EQ(proj.nodes.size(), 13u);
	// The left child of the root holds the three points of smallest x.
	const ProjectorNode& left = proj.nodes[proj.nodes[0].left];
	EXPECT_EQ(left.box.lower[0], 0.);
	EXPECT_EQ(left.box.upper[0], 2.);
	for (const ProjectorNode& n : proj.nodes)
	{
		// A negative left child marks a leaf, and right then holds an object index instead of a
		// node index. The box around one point has no extent, so its lower corner is the point
		// itself.
		if (n.left < 0)
		{
			EXPECT_EQ(proj.objects[n.right].pos, n.box.lower);
		}
	}

	const ObjectProjector<3, Vec3Object> single(std::vector<Vec3Object>{Vec3Object(Vector3(1, 2, 3))});
	EXPECT_EQ(single.nodes.size(), 1u);
	EXPECT_EQ(single.project(Vector3(-4, 0, 9)), Vector3(1, 2, 3));
	// The extra parentheses keep the comma in the template arguments from splitting the macro's
	// argument. An empty list has no root node to build, so it must throw.
	EXPECT_THROW((ObjectProjector<3, Vec3Object>(std::vector<Vec3Object>())), std::length_error);
}

TEST(ObjectProjectorTest, MatchesBruteForce)
{
	// The fixed seed makes a failure repeatable from run to run.
	std::mt19937 rng(7);
	std::uniform_real_distribution<double> u(0., 1.);
	auto rnd = [&] { return Vector3(u(rng), u(rng), u(rng)); };
	std::vector<Vec3Object> pts;
	std::vector<Tri3Object> tris;
	for (int i = 0; i < 300; ++i)
	{
		pts.emplace_back(rnd());
		const Vector3 a = rnd();
		tris.emplace_back(a, a + rnd() * 0.1, a + rnd() * 0.1);
	}
	const ObjectProjector<3, Vec3Object> pointProj(pts);
	const ObjectProjector<3, Tri3Object> triProj(tris);
	for (int q = 0; q < 200; ++q)
	{
		// Queries range from -0.2 to 1.2, so some lie outside the cube that holds the points.
		const Vector3 p = rnd() * 1.4 - Vector3(0.2, 0.2, 0.2);
		double bestPoint = 1e37, bestTri = 1e37;
		for (const Vec3Object& o : pts)
			bestPoint = std::min(bestPoint, lengthsq(o.pos - p));
		for (const Tri3Object& t : tris)
			bestTri = std::min(bestTri, lengthsq(t.project(p) - p));
		// Squared distances are compared instead of points, so two objects at equal distance may
		// be exchanged. The loop uses the same project call for triangles, which means this tests
		// the tree's pruning and not the projection onto a triangle.
		EXPECT_EQ(lengthsq(pointProj.project(p) - p), bestPoint);
		EXPECT_EQ(lengthsq(triProj.project(p) - p), bestTri);
	}
}

TEST(ObjectProjectorTest, ThreadsSearchIndependently)
{
	std::mt19937 rng(3);
	std::uniform_real_distribution<double> u(0., 1.);
	std::vector<Vec3Object> pts;
	for (int i = 0; i < 2000; ++i)
		pts.emplace_back(Vector3(u(rng), u(rng), u(rng)));
	const ObjectProjector<3, Vec3Object> proj(pts);
	std::vector<Vector3> queries;
	for (int i = 0; i < 20000; ++i)
		queries.emplace_back(u(rng), u(rng), u(rng));
	std::vector<Vector3> expected;
	for (const Vector3& q : queries)
		expected.push_back(proj.project(q));

	// Each thread appends to its own vector, so the projector and the queries are the only shared
	// data. For the results to match the serial ones, project must not keep search state in the
	// projector.
	std::vector<Vector3> got[2];
	auto run = [&](int t) {
		for (const Vector3& q : queries)
			got[t].push_back(proj.project(q));
	};
	std::thread a(run, 0), b(run, 1);
	a.join();
	b.join();
	EXPECT_EQ(got[0], expected);
	EXPECT_EQ(got[1], expected);
}

TEST(DiffNumTest, ArithmeticRules)
{
	// The second argument is the index of the variable this number stands for. Its derivative list
	// grows to five entries with a 1 at index 4, while a plain constant brings no derivatives; the
	// sum takes the longer length.
	const DiffNum<-1> v(2., 4);
	const DiffNum<-1> sum = DiffNum<-1>(3.) + v;
	EXPECT_EQ(sum.value, 5.);
	EXPECT_EQ(sum.derivs, std::vector<double>({0, 0, 0, 0, 1}));

	const DiffNum<-1> shortList(1., std::vector<double>{1, 2});
	const DiffNum<-1> longList(1., std::vector<double>{0, 0, 3, 4, 5});
	EXPECT_EQ((shortList + longList).derivs, std::vector<double>({1, 2, 3, 4, 5}));

	const DiffNum<3> x(3., 0);
	const DiffNum<3> sq = x * x;
	EXPECT_EQ(sq.value, 9.);
	// The product rule gives 3 * 1 + 1 * 3 = 6 for the variable itself and leaves the others at 0.
	EXPECT_EQ(sq.derivs[0], 6.);
	EXPECT_EQ(sq.derivs[1], 0.);

	// Equal values: max and min both pick the second operand.
	const DiffNum<3> a(1., 0), b(1., 1);
	EXPECT_EQ(tmax(a, b).derivs[1], 1.);
	EXPECT_EQ(tmin(a, b).derivs[1], 1.);
	// The derivative of a square root divides by the root, which is 0 here, so the result is not
	// finite and callers must keep away from zero.
	EXPECT_FALSE(std::isfinite(sqrt(DiffNum<3>(0., 2)).derivs[2]));
}

TEST(DiffNumTest, DerivativesMatchFiniteDifferences)
{
	// Written generically so that the same formula runs on double and on DiffNum. The using lines
	// supply the std versions for double, and argument-dependent lookup finds the DiffNum ones.
	// The factor 0.9 keeps the argument of acos away from 1, where its derivative is unbounded.
	auto f = [](auto x, auto y, auto z) {
		using std::acos;
		using std::sqrt;
		using T = decltype(x);
		const PVector<T, 3> p(x, y, z);
		const PVector<T, 3> n = normalize(p);
		return acos(n[0] * T(0.9)) * sqrt(x * y + T(2.)) / (z + T(3.)) - tmax(x, y) * tmin(y, z);
	};
	// The values handed to tmax and tmin are far apart compared with the step of 1e-6, so a shift
	// never switches the chosen operand, and the divisor stays near 2.8.
	const double at[3] = {0.3, 0.7, -0.2};
	const DiffNum<-1> g = f(DiffNum<-1>(at[0], 0), DiffNum<-1>(at[1], 1), DiffNum<-1>(at[2], 2));
	const DiffNum<6> h = f(DiffNum<6>(at[0], 0), DiffNum<6>(at[1], 1), DiffNum<6>(at[2], 2));
	EXPECT_DOUBLE_EQ(g.value, f(at[0], at[1], at[2]));
	for (int v = 0; v < 3; ++v)
	{
		double lo[3] = {at[0], at[1], at[2]}, hi[3] = {at[0], at[1], at[2]};
		lo[v] -= 1e-6;
		hi[v] += 1e-6;
		const double fd = (f(hi[0], hi[1], hi[2]) - f(lo[0], lo[1], lo[2])) / 2e-6;
		EXPECT_NEAR(g.getDeriv(v), fd, 1e-6);
		// The fixed-size and the growing variant must agree to the last bit, although DiffNum<6>
		// has room for three variables that are not used.
		EXPECT_EQ(h.derivs[v], g.getDeriv(v));
	}
}
