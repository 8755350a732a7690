/*
 * Builds the graph of packed spheres, checks graphs for consistency and finds shortest paths in
 * them. ConnectSamples turns each sphere into a vertex and uses getMaxDist to test whether a
 * straight link stays deep enough inside the shape. ShortestPather then works on any graph whose
 * adjacency lists hold valid indices, which integrityCheck can confirm beforehand.
 */
#include "blockworld/autorig/PtGraph.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <queue>
#include <tuple>

#include "blockworld/autorig/Debugging.h"

namespace Pinocchio
{
	// Demands that each edge is listed at both ends, with no loops and no repeats. The order
	// matters: sizes and index ranges are tested before edges[cur] is read.
	bool PtGraph::integrityCheck() const
	{
		auto fail = [](const char* text, int line) {
			*Debugging::outStream << "Graph integrity error: " << text << " in line " << line << std::endl;
			return false;
		};
		if (verts.size() != edges.size())
			return fail("verts.size() == edges.size()", 10);
		for (int i = 0; i < static_cast<int>(edges.size()); ++i)
		{
			for (size_t k = 0; k < edges[i].size(); ++k)
			{
				const int cur = edges[i][k];
				if (!(cur >= 0))
					return fail("cur >= 0", 16);
				if (!(cur < (int)edges.size()))
					return fail("cur < (int)edges.size()", 17);
				if (!(cur != i))
					return fail("cur != i", 18);
				if (std::find(edges[cur].begin(), edges[cur].end(), i) == edges[cur].end())
					return fail("it != edges[cur].end()", 21);
				for (size_t e = 0; e < k; ++e)
					if (!(cur != edges[i][e]))
						return fail("cur != edges[i][k]", 24);
			}
		}
		return true;
	}

	ShortestPather::ShortestPather(const PtGraph& g, int root)
	{
		const int n = static_cast<int>(g.verts.size());
		pred.assign(n, -1);
		pathLength.assign(n, -1.);
		// A root outside the graph leaves all vertices marked unreachable.
		if (root < 0 || root >= n)
			return;
		std::vector<bool> settled(n, false);
		using Entry = std::tuple<double, int, int>; // length, vertex, predecessor
		// std::greater turns the queue into a min-heap; ties in length fall to the lower vertex
		// and then the lower predecessor, so the resulting tree does not depend on adjacency
		// order.
		std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> todo;
		todo.emplace(0., root, -1);
		while (!todo.empty())
		{
			const auto [len, v, from] = todo.top();
			todo.pop();
			// Entries are never updated in the queue, so a vertex can be in it several times. If
			// it was queued at 5 directly and at 3 through a neighbour, 3 is settled first and 5
			// is dropped here.
			if (settled[v])
				continue;
			settled[v] = true;
			pred[v] = from;
			pathLength[v] = len;
			for (int h : g.edges[v])
				if (!settled[h])
					todo.emplace(len + length(g.verts[v] - g.verts[h]), h, v);
		}
	}

	double getMaxDist(const DistanceField& root, const Vector3& p1, const Vector3& p2, double bound)
	{
		double m = -1e37;
		const Vector3 step = (p2 - p1) / 100.;
		for (int k = 0; k <= 100; ++k)
		{
			const Vector3 q = p1 + step * double(k);
			const double v = fieldValue(root, q);
			m = std::max(v, m);
			if (m > bound)
				break;
		}
		return m;
	}

	PtGraph ConnectSamples(const DistanceField& root, const std::vector<PSphere>& spheres)
	{
		PtGraph g;
		const int n = static_cast<int>(spheres.size());
		g.edges.resize(n);
		for (const PSphere& s : spheres)
			g.verts.push_back(s.center);
		for (int i = 1; i < n; ++i)
		{
			for (int j = 0; j < i; ++j)
			{
				const Vector3& ci = spheres[i].center;
				const Vector3& cj = spheres[j].center;
				const double ri = spheres[i].radius, rj = spheres[j].radius;
				const double quarterDistSq = lengthsq(ci - cj) / 4.;
				// Both sides are squared halves, so this asks whether the spheres overlap: radii
				// 0.3 and 0.2 at distance 0.4 give 0.0625 > 0.04 and join without looking at the
				// field.
				bool join = (ri + rj) * (ri + rj) / 4. > quarterDistSq;
				if (!join)
				{
					// A third centre inside the ball over the segment: the pair
					// is reached through it instead.
					const Vector3 mid = (ci + cj) * 0.5;
					bool blocked = false;
					for (int k = 0; k < n && !blocked; ++k)
						blocked = k != i && k != j && lengthsq(spheres[k].center - mid) < quarterDistSq;
					if (!blocked)
					{
						// The field is negative inside, so the whole segment must stay deeper than
						// half the smaller radius; radii 0.1 and 0.06 give t = -0.03. Passing t as
						// the bound lets the scan stop at the first sample above it without
						// changing the verdict.
						const double t = -std::min(ri, rj) / 2.;
						join = t > getMaxDist(root, ci, cj, t);
					}
				}
				if (join)
				{
					// Each pair is visited once and entered at both ends, as integrityCheck
					// requires.
					g.edges[i].push_back(j);
					g.edges[j].push_back(i);
				}
			}
		}
		return g;
	}
} // namespace Pinocchio
