#include "blockworld/autorig/SparseSolver.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>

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

		std::set<std::pair<int, int>> todo; // (degree, row): ties go to the lower row
		for (int i = 0; i < n; ++i)
			todo.emplace(static_cast<int>(nbrs[i].size()), i);

		std::vector<int> order;
		order.reserve(n);
		std::vector<int> merged;
		while (!todo.empty())
		{
			const int c = todo.begin()->second;
			todo.erase(todo.begin());
			order.push_back(c);
			const std::vector<int> N = std::move(nbrs[c]);
			nbrs[c].clear();
			for (int u : N)
				todo.erase({static_cast<int>(nbrs[u].size()), u});
			// Each neighbour loses c and gains every other neighbour (the fill).
			for (int u : N)
			{
				merged.clear();
				const std::vector<int>& own = nbrs[u];
				size_t a = 0, b = 0;
				while (a < own.size() || b < N.size())
				{
					int next;
					if (b >= N.size() || (a < own.size() && own[a] < N[b]))
						next = own[a++];
					else if (a >= own.size() || N[b] < own[a])
						next = N[b++];
					else
					{
						next = own[a++];
						++b;
					}
					if (next != c && next != u)
						merged.push_back(next);
				}
				nbrs[u].swap(merged);
			}
			for (int u : N)
				todo.emplace(static_cast<int>(nbrs[u].size()), u);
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
		out->m.resize(n);
		out->diag.assign(n, 0.);
		*Debugging::outStream << "Factoring size = " << n << std::endl;
		out->perm = computePerm();
		*Debugging::outStream << "Perm computed" << std::endl;
		const std::vector<int>& perm = out->perm;

		std::vector<SparseRow> pm(n);
		for (int i = 0; i < n; ++i)
			for (const auto& [j, v] : m[i])
			{
				const int a = perm[i], b = perm[j];
				pm[std::max(a, b)].emplace_back(std::min(a, b), v);
			}
		for (SparseRow& row : pm)
			std::sort(row.begin(), row.end(), [](const auto& x, const auto& y) { return x.first < y.first; });

		std::vector<SparseRow> cols(n); // column k of L: (row, l_rk) for rows done so far
		std::vector<double> invDiag(n, 0.);
		std::vector<char> flag(n, 0);
		std::vector<double> x(n, 0.);
		std::vector<int> pattern;
		for (int r = 0; r < n; ++r)
		{
			const SparseRow& row = pm[r];
			if (row.empty() || row.back().first != r)
				return std::make_unique<MyLLTMatrix>(); // no diagonal: not positive definite

			pattern.clear();
			for (size_t e = 0; e + 1 < row.size(); ++e)
				if (!flag[row[e].first])
				{
					flag[row[e].first] = 1;
					pattern.push_back(row[e].first);
				}
			for (size_t p = 0; p < pattern.size(); ++p)
				for (const auto& entry : cols[pattern[p]])
					if (!flag[entry.first])
					{
						flag[entry.first] = 1;
						pattern.push_back(entry.first);
					}
			std::sort(pattern.begin(), pattern.end());
			for (int k : pattern)
			{
				flag[k] = 0;
				x[k] = 0.;
			}

			for (size_t e = 0; e + 1 < row.size(); ++e)
				x[row[e].first] = row[e].second * invDiag[row[e].first];
			for (int k : pattern)
			{
				const double y = x[k];
				for (const auto& [q, lqk] : cols[k])
					x[q] -= lqk * y * invDiag[q];
			}

			double d = row.back().second;
			SparseRow& lrow = out->m[r];
			lrow.reserve(pattern.size());
			for (int k : pattern)
			{
				const double y = x[k];
				d -= y * y;
				lrow.emplace_back(k, y);
				cols[k].emplace_back(r, y);
			}
			if (!(d > 0.))
				return std::make_unique<MyLLTMatrix>();
			out->diag[r] = std::sqrt(d);
			invDiag[r] = 1. / out->diag[r];
		}
		out->initMt();
		return out;
	}

	void MyLLTMatrix::initMt()
	{
		mt.clear();
		mt.resize(m.size());
		for (size_t i = 0; i < m.size(); ++i)
			for (const auto& [j, v] : m[i])
				mt[j].emplace_back(static_cast<int>(i), v);
	}

	size_t MyLLTMatrix::nonZeros() const
	{
		size_t n = diag.size();
		for (const SparseRow& row : m)
			n += row.size();
		return n;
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
			for (const auto& [j, v] : m[i])
				s -= v * y[j];
			y[i] = s / diag[i];
		}
		for (int i = n - 1; i >= 0; --i)
		{
			double s = y[i];
			for (const auto& [j, v] : mt[i])
				s -= v * y[j];
			y[i] = s / diag[i];
		}
		for (int i = 0; i < n; ++i)
			b[i] = y[perm[i]];
		return true;
	}
} // namespace Pinocchio
