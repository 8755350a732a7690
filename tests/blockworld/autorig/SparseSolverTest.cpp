/*
 * Checks the sparse Cholesky solver on small matrices worked out by hand and on random ones
 * compared with Eigen. A matrix is given as rows of its lower triangle; factor() returns an object
 * that solves right-hand sides in place. A failed factorisation still returns an object, but of
 * size 0, so size() or the result of solve() has to be looked at.
 */
#include <gtest/gtest.h>

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <random>

#include "blockworld/autorig/SparseSolver.h"
#include "tests/blockworld/autorig/RigTestMeshes.h"
#include "tests/blockworld/autorig/SolverPeer.h"

using namespace Pinocchio;
using RigTest::CaptureLog;

namespace
{
	const MyLLTMatrix& asFactor(const std::unique_ptr<LLTMatrix>& f)
	{
		// Throws std::bad_cast if the factor has another type. The reference is valid only while
		// the pointer holds the factor.
		return dynamic_cast<const MyLLTMatrix&>(*f);
	}

	// A random sparse symmetric matrix made positive definite by its diagonal.
	std::vector<SparseRow> randomSPD(int n, int offDiagonalPerRow, unsigned seed)
	{
		std::mt19937 rng(seed);
		std::uniform_int_distribution<int> col(0, n - 1);
		std::uniform_real_distribution<double> val(-1., 1.);
		std::vector<std::map<int, double>> lower(n);
		std::vector<double> rowAbs(n, 0.);
		for (int i = 0; i < n; ++i)
			for (int k = 0; k < offDiagonalPerRow; ++k)
			{
				const int j = col(rng);
				if (j == i)
					continue;
				const double v = val(rng);
				// Putting the larger index first keeps the entry in the lower triangle. Repeated
				// pairs add up, and the map keeps columns ascending.
				lower[std::max(i, j)][std::min(i, j)] += v;
				rowAbs[i] += std::fabs(v);
				rowAbs[j] += std::fabs(v);
			}
		std::vector<SparseRow> rows(n);
		for (int i = 0; i < n; ++i)
		{
			for (const auto& [j, v] : lower[i])
				rows[i].emplace_back(j, v);
			// rowAbs is at least the sum of the off-diagonal sizes in the full symmetric row, so
			// the diagonal exceeds that sum by at least 0.25 and the matrix is positive definite.
			// With rowAbs 1.2 it lies between 1.45 and 1.95.
			rows[i].emplace_back(i, rowAbs[i] + 0.5 + val(rng) * 0.25);
		}
		return rows;
	}

	double relativeDifference(const std::vector<double>& a, const Eigen::VectorXd& b)
	{
		double diff = 0., norm = 0.;
		for (size_t i = 0; i < a.size(); ++i)
		{
			diff = std::max(diff, std::fabs(a[i] - b[i]));
			norm = std::max(norm, std::fabs(b[i]));
		}
		// Largest error over largest expected entry, so b must not be all zero.
		return diff / norm;
	}
} // namespace

TEST(SparseSolverTest, SmallCases)
{
	{
		CaptureLog log;
		const auto f = SPDMatrix({{{0, 4.}}}).factor();
		EXPECT_EQ(log.str(), "Factoring size = 1\nPerm computed\n");
		// The factor of 4 is its root 2, and 4x = 8 gives x = 2.
		EXPECT_EQ(asFactor(f).diag, std::vector<double>{2.});
		EXPECT_TRUE(asFactor(f).m[0].empty());
		std::vector<double> b = {8.};
		EXPECT_TRUE(f->solve(b));
		EXPECT_EQ(b, std::vector<double>{2.});
		std::vector<double> wrong = {1., 2.};
		// A right-hand side of the wrong length is refused and left untouched.
		EXPECT_FALSE(f->solve(wrong));
		EXPECT_EQ(wrong, (std::vector<double>{1., 2.}));
	}
	{
		const SPDMatrix diag({{{0, 2.}}, {{1, 4.}}, {{2, 8.}}});
		EXPECT_EQ(diag.computePerm(), (std::vector<int>{0, 1, 2}));
		const auto f = diag.factor();
		for (size_t i = 0; i < asFactor(f).m.size(); ++i)
			EXPECT_TRUE(asFactor(f).m[i].empty());
		std::vector<double> b = {2., 2., 2.};
		EXPECT_TRUE(f->solve(b));
		EXPECT_DOUBLE_EQ(b[0], 1.);
		EXPECT_DOUBLE_EQ(b[1], 0.5);
		EXPECT_DOUBLE_EQ(b[2], 0.25);
	}
	{
		// A path graph is eliminated from its lower end: no fill.
		std::vector<SparseRow> rows = {{{0, 2.}}};
		for (int i = 1; i < 6; ++i)
			rows.push_back({{i - 1, -1.}, {i, 2.}});
		const SPDMatrix path(rows);
		EXPECT_EQ(path.computePerm(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
		const auto f = path.factor();
		// Six diagonal entries and five below them; fill would raise the count.
		EXPECT_EQ(asFactor(f).nonZeros(), 11u);
	}
	{
		// Not positive definite: the second pivot would be 1 - 2 * 2 = -3.
		const auto f = SPDMatrix({{{0, 1.}}, {{0, 2.}, {1, 1.}}}).factor();
		EXPECT_EQ(f->size(), 0);
		std::vector<double> b = {1., 1.};
		EXPECT_FALSE(f->solve(b));
		EXPECT_EQ(b, (std::vector<double>{1., 1.}));
	}
	{
		// An entry above the diagonal: not the lower triangle the solver takes.
		EXPECT_EQ(SPDMatrix({{{0, 2.}, {1, 1.}}, {{1, 2.}}}).factor()->size(), 0);
		// An empty matrix also has size 0, but solving for an empty vector succeeds.
		const auto f = SPDMatrix({}).factor();
		EXPECT_EQ(f->size(), 0);
		std::vector<double> b;
		EXPECT_TRUE(f->solve(b));
	}
}

TEST(SparseSolverTest, AgreesWithEigenOnRandomMatrices)
{
	for (unsigned seed : {1u, 2u, 3u})
	{
		SCOPED_TRACE(seed);
		const std::vector<SparseRow> rows = randomSPD(400, 3, seed);
		// Bit rows and sorted lists eliminate in the same order.
		EXPECT_EQ(SPDMatrix(rows).computePerm(), SPDMatrix(rows).computePerm(0));
		const auto f = SPDMatrix(rows).factor();
		ASSERT_EQ(f->size(), 400);
		RigTest::EigenPeer peer(rows);
		ASSERT_EQ(peer.solver.info(), Eigen::Success);

		std::mt19937 rng(seed);
		std::uniform_real_distribution<double> val(-1., 1.);
		std::vector<double> b(400);
		for (double& v : b)
			v = val(rng);
		// Map views b without copying it, and the explicit VectorXd type makes Eigen compute the
		// solution here.
		const Eigen::VectorXd expected = peer.solver.solve(Eigen::Map<const Eigen::VectorXd>(b.data(), 400));
		std::vector<double> x = b, again = b;
		ASSERT_TRUE(f->solve(x));
		ASSERT_TRUE(f->solve(again));
		// Solving must not alter the factor, so a second run gives exactly the same numbers.
		EXPECT_EQ(x, again);
		EXPECT_LT(relativeDifference(x, expected), 1e-9);
	}
}
