/*
 * Places the compressed joints of a skeleton on vertices of a sample graph, then spreads the full
 * joints along the paths between them. ComputePossibilities lists nearby vertices for each joint,
 * DiscreteEmbed extends partial matches one joint at a time, taking the smallest estimate first
 * from MatchQueue, and SplitPaths turns the chosen vertices into positions. FP holds the shortest
 * paths that the search and the splitting both walk. Joints are placed in index order, so a parent
 * in compressedParent must have a smaller index than its child.
 */
#include "blockworld/autorig/Embedding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "blockworld/autorig/Debugging.h"

namespace Pinocchio
{
	// Keeps references to all three arguments, which must outlive it. Entry s of pathers starts at
	// vertex s, so the list is indexed by graph vertex.
	FP::FP(const PtGraph& graph, const Skeleton& skel, const std::vector<PSphere>& spheres)
		: sampleGraph(graph), skeleton(skel), sphereList(spheres), groundHeight(1.)
	{
		const int n = static_cast<int>(graph.verts.size());
		pathers.reserve(n);
		for (int s = 0; s < n; ++s)
			pathers.emplace_back(graph, s);
		for (const Vector3& v : graph.verts)
			groundHeight = std::min(groundHeight, v[1]);
	}

	// A negative pred ends the walk: with pred[5] = 2, pred[2] = 0 and pred[0] = -1, v = 5 gives
	// {5, 2, 0}.
	std::vector<int> traceBack(const ShortestPather& pather, int v)
	{
		std::vector<int> path = {v};
		while (pather.pred[path.back()] >= 0)
			path.push_back(pather.pred[path.back()]);
		return path;
	}

	double computePenalty(const PenaltyList& funcs, const PartialMatch& match, int candidate, int joint)
	{
		if (joint == -1)
			joint = static_cast<int>(match.matchedVertices.size());
		if (joint == 0)
			return 0.;
		double sum = 0.;
		for (const auto& f : funcs)
		{
			// The cut-off looks at single terms: 0.6 and 0.7 still add up to 1.3, while one term
			// of 1.1 gives 2 at once.
			const double term = f->score(match, candidate, joint) * f->weight;
			if (term > 1.)
				return 2.;
			sum += term;
		}
		return sum;
	}

	std::vector<std::vector<int>> ComputePossibilities(const PtGraph& graph, const std::vector<PSphere>&, const Skeleton& skeleton)
	{
		std::vector<std::vector<int>> out;
		for (const Vector3& p : skeleton.compressedGraph.verts)
		{
			std::vector<std::pair<double, int>> near;
			for (int v = 0; v < static_cast<int>(graph.verts.size()); ++v)
			{
				const double d = length(p - graph.verts[v]);
				// A joint with no vertex this close gets an empty list, and DiscreteEmbed can then
				// complete no match.
				if (d < 0.3)
					near.emplace_back(d, v);
			}
			// Equal distances go by vertex index.
			std::sort(near.begin(), near.end());
			if (near.size() > 10)
				near.resize(10);
			std::vector<int> list;
			for (const auto& entry : near)
				list.push_back(entry.second);
			out.push_back(std::move(list));
		}
		return out;
	}

	void MatchQueue::push(PartialMatch m)
	{
		heap.push_back(std::move(m));
		siftUp(heap.size() - 1);
	}

	void MatchQueue::siftUp(size_t i)
	{
		while (i > 0)
		{
			const size_t parent = (i - 1) / 2;
			if (!(heap[parent].estimate > heap[i].estimate))
				break;
			std::swap(heap[parent], heap[i]);
			i = parent;
		}
	}

	// Needs a non-empty queue. The gap at the top sinks along the smaller children to the bottom,
	// then the last entry fills it and rises as far as it must. With estimates 1, 3, 2, 4, taking
	// 1 moves 2 to the top and puts 4 in its slot.
	PartialMatch MatchQueue::pop()
	{
		PartialMatch top = std::move(heap[0]);
		size_t hole = 0;
		for (;;)
		{
			const size_t first = 2 * hole + 1;
			if (first >= heap.size())
				break;
			size_t child = first;
			if (first + 1 < heap.size() && heap[first + 1].estimate < heap[first].estimate)
				child = first + 1;
			heap[hole] = std::move(heap[child]);
			hole = child;
		}
		if (hole != heap.size() - 1)
		{
			heap[hole] = std::move(heap.back());
			heap.pop_back();
			siftUp(hole);
		}
		else
			heap.pop_back();
		return top;
	}

	std::vector<int> DiscreteEmbed(const PtGraph& graph, const std::vector<PSphere>& spheres, const Skeleton& skeleton,
		const std::vector<std::vector<int>>& possibilities, const EmbedLimits& limits, EmbedEnd* end)
	{
		// Set before the shortest paths are built, so their time counts against the limit.
		const auto deadline = std::chrono::steady_clock::now() + limits.maxTime;
		EmbedEnd stop = EmbedEnd::NoMatch;
		// Declared before funcs, whose entries point to it, so that it is destroyed after them.
		FP fp(graph, skeleton, spheres);
		const PenaltyList funcs = getPenaltyFunctions(&fp);
		std::ostream& out = *Debugging::outStream;
		out << "Matching!" << std::endl;

		const int J = static_cast<int>(skeleton.compressedGraph.verts.size());
		const std::vector<int>& parent = skeleton.compressedParent;
		PartialMatch result(static_cast<int>(graph.verts.size()));
		MatchQueue todo;
		todo.push(result);
		int maxLevelReported = 0;

		while (!todo.empty())
		{
			// The bounds are checked once per popped match. An expansion therefore runs to its
			// end, and the queue can exceed maxQueued by what that one expansion adds.
			if (limits.cancel != nullptr && limits.cancel->load())
			{
				stop = EmbedEnd::Cancelled;
				break;
			}
			if (std::chrono::steady_clock::now() > deadline)
			{
				stop = EmbedEnd::OutOfTime;
				break;
			}
			if (todo.size() > limits.maxQueued)
			{
				stop = EmbedEnd::TooManyMatches;
				break;
			}
			PartialMatch cur = todo.pop();
			if (!todo.empty())
			{
				// A natural logarithm cut to an integer: nothing is reported below 55 waiting
				// matches, and the next step needs 149.
				const int s = static_cast<int>(std::log(double(todo.size())));
				if (s > maxLevelReported)
				{
					maxLevelReported = s;
					if (s >= 4)
						out << "Reached " << todo.size() << std::endl;
				}
			}
			const int n = static_cast<int>(cur.matchedVertices.size());
			// No waiting match has a smaller estimate, and a complete match's estimate is its
			// penalty, so the first one popped ends the search.
			if (n == J)
			{
				result = std::move(cur);
				stop = EmbedEnd::Found;
				out << "Found: residual = " << result.penalty << std::endl;
				break;
			}
			if (n >= static_cast<int>(possibilities.size()))
				continue;
			for (int c : possibilities[n])
			{
				double extra = 0.;
				bool summedAll = true;
				if (n > 0)
				{
					for (const auto& f : funcs)
					{
						const double term = f->score(cur, c, n) * f->weight;
						if (term > 1.)
						{
							extra = 2.;
							summedAll = false;
							break;
						}
						extra += term;
					}
				}
				if (summedAll && extra < 0.)
					out << "ERR = " << extra << std::endl;
				// Negated so that a NaN is dropped too. A total of 0.5 + 0.25 goes on; 0.75 + 0.25
				// does not.
				if (!(cur.penalty + extra < 1.))
					continue;

				PartialMatch next = cur;
				next.matchedVertices.push_back(c);
				next.penalty += extra;
				next.estimate = next.penalty;
				// The parent's vertex is the source of this pather, so the path runs from c back
				// to it and both ends are marked. This precedes the scoring below, which reads
				// next.
				if (n > 0)
					for (int v : traceBack(fp.pathers[next.matchedVertices[parent[n]]], c))
						next.takenVertices[v] = true;
				// Adds the cheapest candidate of each unplaced joint whose parent is placed; the
				// others have no bone start to score from. A joint without candidates adds the
				// largest double, which discards the match.
				for (int j = n + 1; j < J; ++j)
				{
					if (parent[j] > n)
						continue;
					double cheapest = std::numeric_limits<double>::max();
					if (j < static_cast<int>(possibilities.size()))
						for (int k : possibilities[j])
							cheapest = std::min(cheapest, computePenalty(funcs, next, k, j));
					next.estimate += cheapest;
					if (next.estimate > 1.)
						break;
				}
				if (!(next.estimate > 1.))
					todo.push(std::move(next));
			}
		}
		if (end != nullptr)
			*end = stop;
		if (result.matchedVertices.empty())
			out << "No Match" << std::endl;
		return result.matchedVertices;
	}

	// Joint j must have a parent, as the chain climbs at least one step. Fractions 0.25 and 0.75
	// over two edges of length 1 give targets 0, 0.5 and 2, so the joints land at pv, halfway
	// along the first edge and at c.
	std::vector<Vector3> splitPath(FP* fp, int j, int c, int pv)
	{
		const Skeleton& skel = fp->skeleton;
		const std::vector<Vector3>& verts = fp->sampleGraph.verts;
		std::vector<int> path = traceBack(fp->pathers[c], pv); // pv first, c last

		std::vector<int> chain = {skel.compressedToFull[j]};
		do
			chain.push_back(skel.fullParent[chain.back()]);
		while (skel.fullToCompressed[chain.back()] == -1);
		std::reverse(chain.begin(), chain.end());
		const size_t m = chain.size();

		std::vector<Vector3> out(m, verts[pv]);
		if (path.size() > 1)
		{
			const double total = fp->pathers[c].pathLength[pv];
			std::vector<double> target(m, 0.);
			for (size_t k = 1; k < m; ++k)
				target[k] = target[k - 1] + skel.fullFraction[chain[k]] * total;
			size_t k = 1;
			double start = 0.;
			for (size_t i = 0; i + 1 < path.size(); ++i)
			{
				const Vector3& a = verts[path[i]];
				const Vector3& b = verts[path[i + 1]];
				const double s = length(b - a);
				const double e = start + s;
				// Targets rise along the chain, so k carries over from edge to edge. The 1e-6 lets
				// a joint at the very end land despite rounding.
				for (; k < m && target[k] < e + 1e-6; ++k)
					out[k] = a + (b - a) * ((target[k] - start) / s);
				start = e;
			}
		}
		return out;
	}

	std::vector<Vector3> computeDirs(FP* fp, const PartialMatch& match, int candidate, int joint)
	{
		std::vector<Vector3> out;
		if (joint == -1)
			joint = static_cast<int>(match.matchedVertices.size());
		if (joint == 0)
			return out;
		const int pv = match.matchedVertices[fp->skeleton.compressedParent[joint]];
		// All points would coincide and leave no direction to normalise, so callers must accept an
		// empty list.
		if (pv == candidate)
			return out;
		const std::vector<Vector3> points = splitPath(fp, joint, candidate, pv);
		for (size_t i = 0; i + 1 < points.size(); ++i)
			out.push_back(normalize(points[i + 1] - points[i]));
		return out;
	}

	std::vector<Vector3> SplitPaths(const std::vector<int>& embedding, const PtGraph& graph, const Skeleton& skeleton)
	{
		std::vector<Vector3> out;
		if (embedding.empty())
			return out;
		// FP stores a reference, so the empty list has to be a named object that outlives fp.
		const std::vector<PSphere> noSpheres;
		FP fp(graph, skeleton, noSpheres);
		out.push_back(graph.verts[embedding[0]]);
		const int joints = static_cast<int>(std::min(embedding.size(), skeleton.compressedParent.size()));
		for (int i = 1; i < joints; ++i)
		{
			// The first point is the parent's position, which is already in out.
			const std::vector<Vector3> points = splitPath(&fp, i, embedding[i], embedding[skeleton.compressedParent[i]]);
			out.insert(out.end(), points.begin() + 1, points.end());
		}
		return out;
	}
} // namespace Pinocchio
