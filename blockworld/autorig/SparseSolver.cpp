/*
 * Solves A x = b by ordering, factoring and substituting. computePerm turns the matrix pattern
 * into a graph and removes rows of least degree first, which keeps the fill in L low. factor()
 * applies that order, finds the pattern of L from the elimination tree, and then computes the
 * values row by row into storage sized once. solve() uses the row copy of L for the forward pass
 * and the column copy for the backward one. Failure shows as a factor of size 0, not as a null
 * pointer.
 */
#include "blockworld/autorig/SparseSolver.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <ostream>

#include "blockworld/autorig/Debugging.h"

namespace Pinocchio
{
	namespace
	{
		// The rows not yet eliminated, smallest (degree, row) on top: ties go to
		// the lower row. Each row sits in the heap once and moves when its
		// degree changes.
		class DegreeHeap
		{
		public:
			// pos must mirror the heap at all times, since update() finds a row through it.
			explicit DegreeHeap(const std::vector<int>& degrees) : pos(degrees.size())
			{
				for (size_t i = 0; i < degrees.size(); ++i)
				{
					pos[i] = heap.size();
					heap.push_back(key(degrees[i], static_cast<int>(i)));
					up(heap.size() - 1);
				}
			}

			bool empty() const { return heap.empty(); }

			int pop()
			{
				const int top = static_cast<int>(heap[0] & 0xffffffffu);
				// The last key moves to the root before the vector shrinks. The popped row keeps a
				// stale pos entry, so update() must not be called for it again.
				place(0, heap.back());
				heap.pop_back();
				if (!heap.empty())
					down(0);
				return top;
			}

			void update(int row, int degree)
			{
				// The key can move either way, as elimination both removes a neighbour and adds
				// fill; the comparison picks the direction.
				const size_t i = pos[row];
				const uint64_t k = key(degree, row);
				const bool smaller = k < heap[i];
				heap[i] = k;
				smaller ? up(i) : down(i);
			}

		private:
			// Degree in the high half and row in the low half, so one integer comparison orders by
			// degree and then by row. Degree 3, row 7 gives 0x300000007.
			static uint64_t key(int degree, int row) { return (uint64_t(uint32_t(degree)) << 32) | uint32_t(row); }
			void place(size_t i, uint64_t k)
			{
				heap[i] = k;
				pos[k & 0xffffffffu] = i;
			}
			void up(size_t i)
			{
				const uint64_t k = heap[i];
				while (i > 0 && heap[(i - 1) / 2] > k)
				{
					place(i, heap[(i - 1) / 2]);
					i = (i - 1) / 2;
				}
				place(i, k);
			}
			void down(size_t i)
			{
				const uint64_t k = heap[i];
				for (;;)
				{
					size_t child = 2 * i + 1;
					if (child >= heap.size())
						break;
					if (child + 1 < heap.size() && heap[child + 1] < heap[child])
						++child;
					if (!(heap[child] < k))
						break;
					place(i, heap[child]);
					i = child;
				}
				place(i, k);
			}

			std::vector<uint64_t> heap;
			std::vector<size_t> pos;
		};

		// The lists must be sorted, symmetric, without duplicates and without the row itself;
		// computePerm prepares them so.
		std::vector<int> eliminateWithLists(std::vector<std::vector<int>> nbrs)
		{
			const int n = static_cast<int>(nbrs.size());
			std::vector<int> degrees(n);
			for (int i = 0; i < n; ++i)
				degrees[i] = static_cast<int>(nbrs[i].size());
			DegreeHeap todo(degrees);
			std::vector<int> order, merged;
			while (!todo.empty())
			{
				const int c = todo.pop();
				order.push_back(c);
				// Taken out of nbrs, so that the lists can change while N is read.
				const std::vector<int> N = std::move(nbrs[c]);
				nbrs[c].clear();
				// Each neighbour loses c and gains every other neighbour (the fill).
				for (int u : N)
				{
					// Room for the largest possible union. The union holds c, from u's list, and
					// u, from N, so both lower_bound searches hit their value. With c = 2, N = {1,
					// 4} and u = 1 with list {0, 2}, the union {0, 1, 2, 4} shrinks to {0, 4}.
					merged.resize(nbrs[u].size() + N.size());
					merged.erase(std::set_union(nbrs[u].begin(), nbrs[u].end(), N.begin(), N.end(), merged.begin()), merged.end());
					merged.erase(std::lower_bound(merged.begin(), merged.end(), c));
					merged.erase(std::lower_bound(merged.begin(), merged.end(), u));
					nbrs[u].swap(merged);
					todo.update(u, static_cast<int>(nbrs[u].size()));
				}
			}
			return order;
		}

		// The same elimination with one bit per pair of rows, so that merging two neighbourhoods
		// is an OR over words.
		std::vector<int> eliminateWithBitRows(const std::vector<std::vector<int>>& nbrs)
		{
			const int n = static_cast<int>(nbrs.size());
			const size_t words = (static_cast<size_t>(n) + 63) / 64;
			std::vector<uint64_t> bits(words * n, 0);
			auto row = [&](int i) { return bits.data() + words * i; };
			std::vector<int> degree(n);
			for (int i = 0; i < n; ++i)
			{
				for (int j : nbrs[i])
					row(i)[j >> 6] |= uint64_t(1) << (j & 63);
				degree[i] = static_cast<int>(nbrs[i].size());
			}
			DegreeHeap todo(degree);
			std::vector<int> order, N;
			std::vector<size_t> used;
			while (!todo.empty())
			{
				const int c = todo.pop();
				order.push_back(c);
				const uint64_t* rc = row(c);
				N.clear();
				used.clear(); // the words of c's row that hold neighbours
				for (size_t w = 0; w < words; ++w)
				{
					if (!rc[w])
						continue;
					used.push_back(w);
					// b &= b - 1 clears the lowest set bit, so N comes out in ascending order.
					for (uint64_t b = rc[w]; b; b &= b - 1)
						N.push_back(static_cast<int>(w * 64 + std::countr_zero(b)));
				}
				for (int u : N)
				{
					uint64_t* ru = row(u);
					// Count the new neighbours as they are added.
					int added = 0;
					for (size_t w : used)
					{
						for (uint64_t b = rc[w] & ~ru[w]; b; b &= b - 1)
							++added;
						ru[w] |= rc[w];
					}
					// u itself came in with c's row, and c goes.
					ru[u >> 6] &= ~(uint64_t(1) << (u & 63));
					ru[c >> 6] &= ~(uint64_t(1) << (c & 63));
					// added counts u itself, which was not in its own row, and the old degree
					// still counts c; hence the 2. If u had {c, a} and c had {u, a, b}, then added
					// is 2 and the degree 2 + 2 - 2 = 2, for {a, b}.
					degree[u] += added - 2;
					todo.update(u, degree[u]);
				}
			}
			return order;
		}
	} // namespace

	std::vector<int> SPDMatrix::computePerm(int bitRowLimit) const
	{
		const int n = static_cast<int>(m.size());
		std::vector<std::vector<int>> nbrs(n);
		for (int i = 0; i < n; ++i)
			for (size_t k = 0; k + 1 < m[i].size(); ++k)
			{
				const int j = m[i][k].first;
				if (j < 0 || j >= i)
					continue; // not below the diagonal: factor() refuses such a row
				nbrs[i].push_back(j);
				nbrs[j].push_back(i);
			}
		for (std::vector<int>& s : nbrs)
		{
			// An entry listed twice must count as one neighbour, or the degrees would be too high.
			std::sort(s.begin(), s.end());
			s.erase(std::unique(s.begin(), s.end()), s.end());
		}
		const std::vector<int> order = n <= bitRowLimit ? eliminateWithBitRows(nbrs) : eliminateWithLists(std::move(nbrs));
		// The inverse of the order: order {2, 0, 1} gives perm {1, 2, 0}, meaning row 0 moves to
		// position 1.
		std::vector<int> perm(n);
		for (int k = 0; k < n; ++k)
			perm[order[k]] = k;
		return perm;
	}

	std::unique_ptr<LLTMatrix> SPDMatrix::factor() const
	{
		const int n = static_cast<int>(m.size());
		auto out = std::make_unique<MyLLTMatrix>();
		*Debugging::outStream << "Factoring size = " << n << std::endl;
		out->perm = computePerm();
		*Debugging::outStream << "Perm computed" << std::endl;
		const std::vector<int>& perm = out->perm;

		// The permuted lower triangle, by rows, each row sorted with its diagonal last.
		std::vector<SparseRow> pm(n);
		for (int i = 0; i < n; ++i)
			for (const auto& [j, v] : m[i])
			{
				if (j < 0 || j > i)
					return std::make_unique<MyLLTMatrix>(); // not a lower triangle
				// Reordering can lift an entry above the diagonal. The matrix is symmetric, so it
				// is stored at its mirrored place: with perm {1, 2, 0}, entry (2, 0) maps to (0,
				// 1) and is kept as row 1, column 0.
				const int a = perm[i], b = perm[j];
				pm[std::max(a, b)].emplace_back(std::min(a, b), v);
			}
		for (int r = 0; r < n; ++r)
		{
			std::sort(pm[r].begin(), pm[r].end(), [](const auto& x, const auto& y) { return x.first < y.first; });
			if (pm[r].empty() || pm[r].back().first != r)
				return std::make_unique<MyLLTMatrix>(); // no diagonal: not positive definite
		}

		// Elimination tree: the pattern of row r of L is every column reached by
		// climbing the tree from the columns of row r of the permuted matrix.
		std::vector<int> parent(n, -1), ancestor(n, -1);
		for (int r = 0; r < n; ++r)
			for (size_t e = 0; e + 1 < pm[r].size(); ++e)
				for (int k = pm[r][e].first; k != -1 && k < r;)
				{
					// ancestor is a shortcut that skips climbs already made, while parent keeps
					// the true tree. Redirecting ancestor to r keeps later climbs short.
					const int next = ancestor[k];
					ancestor[k] = r;
					if (next == -1)
						parent[k] = r;
					k = next;
				}

		std::vector<int> mark(n, -1);
		std::vector<int> pattern;
		auto rowPattern = [&](int r) {
			pattern.clear();
			// Marking r itself ends each climb at r. Marks hold the row number, so they need no
			// clearing between rows.
			mark[r] = r;
			for (size_t e = 0; e + 1 < pm[r].size(); ++e)
				for (int k = pm[r][e].first; mark[k] != r; k = parent[k])
				{
					mark[k] = r;
					pattern.push_back(k);
				}
			std::sort(pattern.begin(), pattern.end());
		};

		// The row patterns of L first, so that rows and columns are packed once.
		// The columns are the transposed rows (mt) when the factor is complete.
		PackedRows& rows = out->m;
		PackedRows& cols = out->mt;
		rows.start.assign(1, 0);
		// Counts go one slot to the right, so that the running sum below turns them into start
		// offsets.
		cols.start.assign(n + 1, 0);
		for (int r = 0; r < n; ++r)
		{
			rowPattern(r);
			rows.index.insert(rows.index.end(), pattern.begin(), pattern.end());
			rows.start.push_back(rows.index.size());
			for (int k : pattern)
				++cols.start[k + 1];
		}
		for (int k = 0; k < n; ++k)
			cols.start[k + 1] += cols.start[k];
		const size_t nnz = rows.index.size();
		rows.value.resize(nnz);
		cols.index.resize(nnz);
		cols.value.resize(nnz);
		// The next free slot of each column. Rows are finished in ascending order, so each column
		// fills in ascending row order too.
		std::vector<size_t> colFill(cols.start.begin(), cols.start.end() - 1);

		out->diag.assign(n, 0.);
		std::vector<double> invDiag(n, 0.);
		std::vector<double> x(n, 0.);
		for (int r = 0; r < n; ++r)
		{
			// x is a dense copy of the row and must be all zero here; the loop below zeroes each
			// entry as it uses it.
			for (size_t e = 0; e + 1 < pm[r].size(); ++e)
				x[pm[r][e].first] = pm[r][e].second;
			double d = pm[r].back().second;
			// Columns in ascending order: each l_rk is final before it is used.
			for (size_t q = rows.start[r]; q < rows.start[r + 1]; ++q)
			{
				const int k = rows.index[q];
				const double l = x[k] * invDiag[k];
				x[k] = 0.;
				// Takes column k's part out of the entries still to come. Only rows before r are
				// in the column yet. For the matrix 4, 2 / 2, 5: row 0 gives 2 on the diagonal,
				// row 1 gives l = 2 * 0.5 = 1, d = 5 - 1 = 4, and again 2.
				for (size_t p = cols.start[k]; p < colFill[k]; ++p)
					x[cols.index[p]] -= cols.value[p] * l;
				d -= l * l;
				cols.index[colFill[k]] = r;
				cols.value[colFill[k]++] = l;
				rows.value[q] = l;
			}
			// Written as a negation so that a NaN is rejected as well.
			if (!(d > 0.))
				return std::make_unique<MyLLTMatrix>();
			out->diag[r] = std::sqrt(d);
			invDiag[r] = 1. / out->diag[r];
		}
		return out;
	}

	// Rebuilds the column copy from m by counting, placing and copying. factor() fills mt on its
	// own and does not need it.
	void MyLLTMatrix::initMt()
	{
		const size_t n = m.size();
		mt.start.assign(n + 1, 0);
		for (int j : m.index)
			++mt.start[j + 1];
		for (size_t j = 0; j < n; ++j)
			mt.start[j + 1] += mt.start[j];
		mt.index.resize(m.index.size());
		mt.value.resize(m.value.size());
		std::vector<size_t> fill(mt.start.begin(), mt.start.end() - 1);
		for (size_t i = 0; i < n; ++i)
			for (size_t p = m.start[i]; p < m.start[i + 1]; ++p)
			{
				const size_t q = fill[m.index[p]]++;
				mt.index[q] = static_cast<int>(i);
				mt.value[q] = m.value[p];
			}
	}

	bool MyLLTMatrix::solve(std::vector<double>& b) const
	{
		const int n = size();
		if (static_cast<int>(b.size()) != n)
			return false;
		std::vector<double> y(n);
		// Into the factor's order; the last loop undoes it with the same perm.
		for (int i = 0; i < n; ++i)
			y[perm[i]] = b[i];
		for (int i = 0; i < n; ++i)
		{
			double s = y[i];
			for (size_t p = m.start[i]; p < m.start[i + 1]; ++p)
				s -= m.value[p] * y[m.index[p]];
			y[i] = s / diag[i];
		}
		for (int i = n - 1; i >= 0; --i)
		{
			double s = y[i];
			// Row i of mt is column i of L below the diagonal, so it refers only to unknowns
			// already solved in this descending loop.
			for (size_t p = mt.start[i]; p < mt.start[i + 1]; ++p)
				s -= mt.value[p] * y[mt.index[p]];
			y[i] = s / diag[i];
		}
		for (int i = 0; i < n; ++i)
			b[i] = y[perm[i]];
		return true;
	}
} // namespace Pinocchio
