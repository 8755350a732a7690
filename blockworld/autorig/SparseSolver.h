#pragma once
// Sparse symmetric positive definite systems: a minimum-degree ordering, one
// sparse Cholesky factorisation, and any number of solves with the factor.

#include <cstddef>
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

	// Sparse rows packed one after another: row i holds the columns
	// index[start[i]] ... index[start[i + 1] - 1] with their values.
	class PackedRows
	{
	public:
		struct Row
		{
			const int* index;
			const double* value;
			size_t count;
			size_t size() const { return count; }
			bool empty() const { return count == 0; }
		};

		size_t size() const { return start.size() - 1; }
		Row operator[](size_t i) const { return {index.data() + start[i], value.data() + start[i], start[i + 1] - start[i]}; }
		size_t nonZeros() const { return index.size(); }

		std::vector<size_t> start = {0};
		std::vector<int> index;
		std::vector<double> value;
	};

	// L without its diagonal, by rows (m) and by columns (mt), with P A Pᵀ = L Lᵀ.
	class MyLLTMatrix : public LLTMatrix
	{
	public:
		bool solve(std::vector<double>& b) const override;
		int size() const override { return static_cast<int>(m.size()); }
		void initMt();
		size_t nonZeros() const { return diag.size() + m.nonZeros(); } // entries of L, diagonal included

		PackedRows m;
		PackedRows mt;
		std::vector<double> diag;
		std::vector<int> perm; // perm[i] is the position of row i of A
	};

	// Rows of the lower triangle, each sorted by column with its diagonal last.
	class SPDMatrix
	{
	public:
		explicit SPDMatrix(std::vector<SparseRow> rows) : m(std::move(rows)) {}

		// Minimum degree, ties to the lower row. Matrices of up to `bitRowLimit`
		// rows keep the elimination graph as bit rows (n² bits), larger ones as
		// sorted lists; both give the same order.
		std::vector<int> computePerm(int bitRowLimit = 12000) const;
		// Never null: a matrix that is not positive definite gives an empty factor.
		std::unique_ptr<LLTMatrix> factor() const;

		std::vector<SparseRow> m;
	};
} // namespace Pinocchio
