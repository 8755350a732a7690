#pragma once
// Sparse symmetric positive definite systems: a minimum-degree ordering, one
// sparse Cholesky factorisation, and any number of solves with the factor.

#include <memory>
#include <utility>
#include <vector>

namespace Pinocchio
{
	using SparseRow = std::vector<std::pair<int, double>>;

	class LLTMatrix
	{
	public:
		virtual ~LLTMatrix() = default;
		// Replaces b by x with A x = b; false (b unchanged) when sizes differ.
		virtual bool solve(std::vector<double>& b) const = 0;
		virtual int size() const = 0;
	};

	// L without its diagonal, by rows (m) and by columns (mt), with P A Pᵀ = L Lᵀ.
	class MyLLTMatrix : public LLTMatrix
	{
	public:
		bool solve(std::vector<double>& b) const override;
		int size() const override { return static_cast<int>(m.size()); }
		void initMt();
		size_t nonZeros() const; // entries of L, diagonal included

		std::vector<SparseRow> m;
		std::vector<SparseRow> mt;
		std::vector<double> diag;
		std::vector<int> perm; // perm[i] is the position of row i of A
	};

	// Rows of the lower triangle, each sorted by column with its diagonal last.
	class SPDMatrix
	{
	public:
		explicit SPDMatrix(std::vector<SparseRow> rows) : m(std::move(rows)) {}

		std::vector<int> computePerm() const;
		// Never null: a matrix that is not positive definite gives an empty factor.
		std::unique_ptr<LLTMatrix> factor() const;

		std::vector<SparseRow> m;
	};
} // namespace Pinocchio
