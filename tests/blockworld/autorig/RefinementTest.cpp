/*
 * Checks the embedding energy, its derivatives, the line search and the whole refinement against
 * hand-worked values or finite differences. The tests share one distance field of a box, in which
 * bones near the middle pay nothing for their samples, so the length, angle and symmetry terms can
 * be tested alone. Field, template skeleton and sample points go into an RP, and joint positions
 * are then passed in the skeleton's joint order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "blockworld/autorig/Refinement.h"
#include "tests/blockworld/autorig/RigTestMeshes.h"

using namespace Pinocchio;
using RigTest::CaptureLog;

namespace
{
	// The field of a box spanning [0.05, 0.95]: points in [0.1, 0.9] lie deep
	// enough that bone samples there cost nothing.
	const DistanceField& boxField()
	{
		// Built on first use and kept until the program ends, so the field is computed once and
		// the returned reference stays valid.
		static const std::unique_ptr<DistanceField> field = [] {
			RigTest::VoxelFigure f;
			f.box(0, 0, 0, 1, 1, 1);
			Mesh m = f.surface();
			RigTest::prepareTopology(m);
			return ConstructDistanceField(PrepareMesh(m), 0.01);
		}();
		return *field;
	}

	Skeleton bone(const Vector3& from, const Vector3& to)
	{
		Skeleton s;
		s.MakeJoint("Root", from);
		s.MakeJoint("Tip", to, "Root");
		s.InitCompressed();
		return s;
	}

	const std::vector<Vector3> kCentre = {Vector3(0.5, 0.5, 0.5)};

	template <int N>
	std::vector<PVector<DiffNum<N>, 3>> constants(const std::vector<Vector3>& v)
	{
		std::vector<PVector<DiffNum<N>, 3>> out;
		for (const Vector3& p : v)
			out.emplace_back(p);
		return out;
	}
} // namespace

TEST(RefinementEnergyTest, BoneTerms)
{
	const Vector3 root(0.4, 0.5, 0.5), tip(0.5, 0.5, 0.5);
	const Skeleton s = bone(root, tip);
	const RP rp(boxField(), s, kCentre);
	const double halfPi = std::acos(0.);
	struct Case
	{
		const char* name;
		Vector3 tipAt;
		double energy;
	};
	// A bone pays for length and angle. As the template it costs 0.25 + 2 * 0.3^3 = 0.304.
	// Reversed, its length still matches, but the angle part uses pi/2 and weight 20, about 131 in
	// all. A bone of zero length has no direction to compare, which leaves 0.25 * 0.0101 / 0.0001
	// = 25.25.
	const Case cases[] = {
		{"as the template", tip, 0.25 + 2. * 0.027},
		{"reversed", Vector3(0.3, 0.5, 0.5), 0.25 + 20. * std::pow(halfPi + 0.3, 3.)},
		{"zero length", root, 0.25 * (0.01 + 0.0001) / 0.0001},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::vector<Vector3> match = {root, c.tipAt};
		EXPECT_NEAR(computeEmbeddingEnergy(match, rp), c.energy, 1e-12);
		// The variants with derivatives must give the same value as the plain one.
		EXPECT_NEAR(computeEmbeddingEnergy(constants<-1>(match), rp).value, c.energy, 1e-12);
		EXPECT_NEAR(computeEmbeddingEnergy(constants<6>(match), rp).value, c.energy, 1e-12);
	}
	// A root alone has no bone to pay for.
	EXPECT_EQ(computeEmbeddingEnergy(std::vector<Vector3>{root}, rp), 0.);

	const Skeleton flat = bone(root, root);
	const RP flatRp(boxField(), flat, kCentre);
	// A template bone of zero length has no angle part either, and 0.125 is half of what a
	// matching length costs.
	EXPECT_NEAR(computeEmbeddingEnergy(std::vector<Vector3>{root, tip}, flatRp), 0.125, 1e-12);

	Skeleton pair;
	pair.MakeJoint("Root", Vector3(0.5, 0.5, 0.5));
	pair.MakeJoint("LeftA", Vector3(0.4, 0.5, 0.5), "Root");
	pair.MakeJoint("RightA", Vector3(0.6, 0.5, 0.5), "Root");
	pair.MakeSymmetric();
	pair.InitCompressed();
	const RP pairRp(boxField(), pair, kCentre);
	// Two matching bones cost 0.304 each and the mirrored pair adds 1.05, 1.658 in total.
	EXPECT_NEAR(computeEmbeddingEnergy(pair.fullGraph.verts, pairRp), 2. * 0.304 + 1.05, 1e-12);

	// Outside the mesh the samples cost: the field extrapolates there.
	EXPECT_GT(computeEmbeddingEnergy(std::vector<Vector3>{Vector3(1.2, 0.5, 0.5), Vector3(1.3, 0.5, 0.5)}, rp), 100.);
}

TEST(RefinementEnergyTest, DerivativesMatchFiniteDifferences)
{
	Skeleton s;
	s.MakeJoint("Root", Vector3(0.5, 0.5, 0.5));
	s.MakeJoint("LeftA", Vector3(0.4, 0.55, 0.5), "Root");
	s.MakeJoint("RightA", Vector3(0.6, 0.55, 0.5), "Root");
	s.MakeJoint("Tip", Vector3(0.65, 0.7, 0.5), "RightA");
	s.MakeSymmetric();
	s.InitCompressed();
	// Samples near the surface count too.
	const RP rp(boxField(), s, {Vector3(0.5, 0.5, 0.5), Vector3(0.9, 0.1, 0.5)});
	// The pose is neither the template's nor mirrored, and the last joint sits at x = 0.91, just
	// beyond the range described as free of sample cost.
	const std::vector<Vector3> at = {Vector3(0.48, 0.51, 0.52), Vector3(0.37, 0.6, 0.45), Vector3(0.63, 0.5, 0.47), Vector3(0.91, 0.12, 0.5)};
	const int n = static_cast<int>(at.size());

	// Axis k of joint a is variable 3 * a + k, so y of joint 2 is number 7 of 0 to 11.
	std::vector<PVector<DiffNum<-1>, 3>> var(n);
	for (int a = 0; a < n; ++a)
		for (int k = 0; k < 3; ++k)
			var[a][k] = DiffNum<-1>(at[a][k], 3 * a + k);
	const DiffNum<-1> g = computeEmbeddingEnergy(var, rp);
	EXPECT_DOUBLE_EQ(g.value, computeEmbeddingEnergy(at, rp));
	for (int a = 0; a < n; ++a)
		for (int k = 0; k < 3; ++k)
		{
			std::vector<Vector3> lo = at, hi = at;
			lo[a][k] -= 1e-7;
			hi[a][k] += 1e-7;
			// Central difference over points 2e-7 apart. The tolerance is relative for slopes
			// above 1 and absolute below.
			const double fd = (computeEmbeddingEnergy(hi, rp) - computeEmbeddingEnergy(lo, rp)) / 2e-7;
			EXPECT_NEAR(g.getDeriv(3 * a + k), fd, 1e-4 * std::max(1., std::fabs(fd))) << "joint " << a << " axis " << k;
		}

	// The per-bone form enters coordinates multiplicatively: each derivative
	// is the coordinate times the plain partial derivative.
	std::vector<PVector<DiffNum<6>, 3>> bone = constants<6>(at);
	for (int k = 0; k < 3; ++k)
	{
		// The factor has value 1 and derivative 1, so the coordinate keeps its value and its
		// derivative becomes the coordinate itself, 0.91 for the tip's x. Slots 0 to 2 belong to
		// joint 3, slots 3 to 5 to its parent, joint 2.
		bone[3][k] = bone[3][k] * DiffNum<6>(1., k);
		bone[2][k] = bone[2][k] * DiffNum<6>(1., 3 + k);
	}
	const DiffNum<6> h = computeEmbeddingEnergy(bone, rp);
	for (int k = 0; k < 3; ++k)
	{
		EXPECT_NEAR(h.derivs[k], at[3][k] * g.getDeriv(9 + k), 1e-9 * std::max(1., std::fabs(h.derivs[k])));
		EXPECT_NEAR(h.derivs[3 + k], at[2][k] * g.getDeriv(6 + k), 1e-9 * std::max(1., std::fabs(h.derivs[3 + k])));
	}
}

TEST(RefinementLineSearchTest, StepRules)
{
	const Skeleton s = bone(Vector3(0.4, 0.5, 0.5), Vector3(0.5, 0.5, 0.5));
	const RP rp(boxField(), s, kCentre);
	const double step0 = 0.0005 / std::sqrt(1.001);
	struct Case
	{
		const char* name;
		Vector3 tip;
		Vector3 dir;
		double steps; // multiples of the first step that the result moved
	};
	// The last case starts with a bone of length 0.135 against a template of 0.1. Its 14 steps, 2
	// + 4 + 8, bring it to about 0.142.
	const Case cases[] = {
		{"no direction", Vector3(0.5, 0.5, 0.5), Vector3(0, 0, 0), 0.},
		// The first try already raises the energy: it is kept all the same.
		{"first try worse", Vector3(0.5, 0.5, 0.5), Vector3(0, 1, 0), 2.},
		// Lengthening helps three times, then the length term is at its floor.
		{"three tries better", Vector3(0.535, 0.5, 0.5), Vector3(1, 0, 0), 14.},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::vector<Vector3> start = {Vector3(0.4, 0.5, 0.5), c.tip};
		const std::vector<Vector3> out = optimizeEmbedding1D(start, {Vector3(), c.dir}, rp);
		// The root's direction is zero, so it must not move at all.
		EXPECT_EQ(out[0], start[0]);
		EXPECT_NEAR(length(out[1] - (c.tip + c.dir * (c.steps * step0))), 0., 1e-15);
	}
}

TEST(RefinementTest, Schedule)
{
	const Skeleton s = bone(Vector3(0.4, 0.5, 0.5), Vector3(0.5, 0.5, 0.5));
	const DistanceField& field = boxField();
	{
		CaptureLog log;
		// With a single joint the energy is 0 and nothing moves, yet ten rounds are still
		// reported.
		const std::vector<Vector3> one = {Vector3(0.3, 0.3, 0.3)};
		EXPECT_EQ(RefineEmbedding(field, kCentre, one, s), one);
		std::string expected;
		for (int i = 0; i < 10; ++i)
			expected += "E = 0\n";
		EXPECT_EQ(log.str(), expected);
	}
	const std::vector<Vector3> start = {Vector3(0.45, 0.5, 0.5), Vector3(0.5, 0.55, 0.5)};
	// Without sample points the start comes back unchanged.
	EXPECT_EQ(RefineEmbedding(boxField(), {}, start, s), start);
	const RP rp(boxField(), s, kCentre);
	const std::vector<Vector3> refined = RefineEmbedding(boxField(), kCentre, start, s);
	EXPECT_LT(computeEmbeddingEnergy(refined, rp), computeEmbeddingEnergy(start, rp));
}
