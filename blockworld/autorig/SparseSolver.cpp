#include "blockworld/autorig/SparseSolver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <queue>

#include "blockworld/autorig/Debugging.h"

namespace Pinocchio
{
	std::vector<int> SPDMatrix::computePerm() const
	{
		const int n = static_cast<int>(m.size());
		// Neighbour sets kept as sorted lists.
		std::vector<std::vector<int>> nbrs(n);
		for (int i = 0; i < n; ++i)
			for (size_t k = 0; k + 1 < m[i].size(); ++k)
			{
				const int j = m[i][k].first;
				nbrs[i].push_back(j);
				nbrs[j].push_back(i);
			}
		for (std::vector<int>& s : nbrs)
		{
			std::sort(s.begin(), s.end());
			s.erase(std::unique(s.begin(), s.end()), s.end());
		}

		// Smallest (degree, row) first: ties go to the lower row. Entries whose
		// degree has changed since they were queued are skipped when met.
		using Entry = std::pair<int, int>;
		std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> todo;
		for (int i = 0; i < n; ++i)
			todo.emplace(static_cast<int>(nbrs[i].size()), i);
		std::vector<char> eliminated(n, 0);

		std::vector<int> order;
		order.reserve(n);
		std::vector<int> merged;
		while (!todo.empty())
		{
			const auto [degree, c] = todo.top();
			todo.pop();
			if (eliminated[c] || degree != static_cast<int>(nbrs[c].size()))
				continue;
			eliminated[c] = 1;
			order.push_back(c);
			const std::vector<int> N = std::move(nbrs[c]);
			nbrs[c].clear();
			// Each neighbour loses c and gains every other neighbour (the fill).
			for (int u : N)
			{
				merged.resize(nbrs[u].size() + N.size());
				merged.erase(std::set_union(nbrs[u].begin(), nbrs[u].end(), N.begin(), N.end(), merged.begin()), merged.end());
				merged.erase(std::lower_bound(merged.begin(), merged.end(), c));
				merged.erase(std::lower_bound(merged.begin(), merged.end(), u));
				nbrs[u].swap(merged);
				todo.emplace(static_cast<int>(nbrs[u].size()), u);
			}
		}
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
			mark[r] = r;
			for (size_t e = 0; e + 1 < pm[r].size(); ++e)
				for (int k = pm[r][e].first; mark[k] != r; k = parent[k])
				{
					mark[k] = r;
					pattern.push_back(k);
				}
			std::sort(pattern.begin(), pattern.end());
		};

		// Column counts first, so that the columns of L are packed once. The
		// columns are the transposed rows (mt) when the factor is complete.
		PackedRows& cols = out->mt;
		cols.start.assign(n + 1, 0);
		for (int r = 0; r < n; ++r)
		{
			rowPattern(r);
			for (int k : pattern)
				++cols.start[k + 1];
		}
		for (int k = 0; k < n; ++k)
			cols.start[k + 1] += cols.start[k];
		const size_t nnz = cols.start[n];
		cols.index.resize(nnz);
		cols.value.resize(nnz);
		std::vector<size_t> colFill(cols.start.begin(), cols.start.end() - 1);
		std::fill(mark.begin(), mark.end(), -1);

		PackedRows& rows = out->m;
		rows.start.assign(1, 0);
		rows.index.reserve(nnz);
		rows.value.reserve(nnz);
		out->diag.assign(n, 0.);
		std::vector<double> invDiag(n, 0.);
		std::vector<double> x(n, 0.);
		for (int r = 0; r < n; ++r)
		{
			rowPattern(r);
			for (size_t e = 0; e + 1 < pm[r].size(); ++e)
				x[pm[r][e].first] = pm[r][e].second;
			double d = pm[r].back().second;
			// Columns in ascending order: each l_rk is final before it is used.
			for (int k : pattern)
			{
				const double l = x[k] * invDiag[k];
				x[k] = 0.;
				for (size_t p = cols.start[k]; p < colFill[k]; ++p)
					x[cols.index[p]] -= cols.value[p] * l;
				d -= l * l;
				cols.index[colFill[k]] = r;
				cols.value[colFill[k]++] = l;
				rows.index.push_back(k);
				rows.value.push_back(l);
			}
			rows.start.push_back(rows.index.size());
			if (!(d > 0.))
				return std::make_unique<MyLLTMatrix>();
			out->diag[r] = std::sqrt(d);
			invDiag[r] = 1. / out->diag[r];
		}
		return out;
	}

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
			for (size_t p = mt.start[i]; p < mt.start[i + 1]; ++p)
				s -= mt.value[p] * y[mt.index[p]];
			y[i] = s / diag[i];
		}
		for (int i = 0; i < n; ++i)
			b[i] = y[perm[i]];
		return true;
	}
} // namespace Pinocchio
