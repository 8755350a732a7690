#pragma once
// Eigen's simplicial Cholesky over the same lower-triangle rows, as the
// sparse solver's peer in tests and benchmarks.

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <vector>

#include "blockworld/autorig/SparseSolver.h"

namespace RigTest
{
	inline Eigen::SparseMatrix<double> toEigen(const std::vector<Pinocchio::SparseRow>& rows)
	{
		const int n = static_cast<int>(rows.size());
		std::vector<Eigen::Triplet<double>> entries;
		for (int i = 0; i < n; ++i)
			for (const auto& [j, v] : rows[i])
				entries.emplace_back(i, j, v);
		Eigen::SparseMatrix<double> lower(n, n);
		lower.setFromTriplets(entries.begin(), entries.end());
		return lower;
	}

	struct EigenPeer
	{
		explicit EigenPeer(const std::vector<Pinocchio::SparseRow>& rows) : lower(toEigen(rows)) { solver.compute(lower); }

		Eigen::SparseMatrix<double> lower;
		Eigen::SimplicialLLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>> solver;
	};
} // namespace RigTest
