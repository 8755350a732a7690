/*
 * Scores how badly a candidate graph vertex c suits skeleton joint j, given the joints already
 * placed. Each score method reads the shared search context and the partial match, changes
 * neither, and returns an unweighted cost in which larger is worse and kReject rules the placement
 * out. Most of them compare the step from the parent's vertex to c with the matching template
 * bone, so the parent of j must be placed before j. getPenaltyFunctions creates the set and gives
 * each function its weight.
 */
#include "blockworld/autorig/PenaltyFunctions.h"

#include <algorithm>
#include <cmath>

namespace Pinocchio
{
	namespace
	{
		// Yields -1 when the graph has no path between the two vertices, as ShortestPather leaves
		// it.
		double pathLen(const FP* fp, int from, int to)
		{
			return fp->pathers[from].pathLength[to];
		}
		double radiusOf(const FP* fp, int v)
		{
			return fp->sphereList[v].radius;
		}
		int parentOf(const FP* fp, int joint)
		{
			return fp->skeleton.compressedParent[joint];
		}
		const Vector3& templatePos(const FP* fp, int joint)
		{
			return fp->skeleton.compressedGraph.verts[joint];
		}
		const Vector3& graphPos(const FP* fp, int v)
		{
			return fp->sampleGraph.verts[v];
		}
		// The weighting of DotPF: 6 for cosines below -0.5, 1 above 0.
		double dotTerm(const Vector3& templateBone, double cosine)
		{
			// The factor punishes bones that point backwards: a cosine of 0.5 gives x = 0.5, while
			// -0.25 gives a factor of 3.5 and x = 1.25 * 3.5 = 4.375. Squaring x and scaling by
			// the squared bone length makes long bones matter more.
			const double f = smoothInterp(cosine, -0.5, 6., 0., 1.);
			const double x = (1. - cosine) * f;
			return 50. * lengthsq(templateBone) * x * x;
		}
	} // namespace

	double smoothInterp(double x, double x0, double y0, double x1, double y1)
	{
		if (x < x0)
			return y0;
		if (x > x1)
			return y1;
		const double t = (x - x0) / (x1 - x0);
		return t * y1 + (1. - t) * y0;
	}

	// Charges for a graph path that is short compared with the template bone. Equal lengths give a
	// ratio of 1, which interpolates to 1 and costs 1; a ratio of 2 costs 27, and beyond that the
	// placement is rejected. A path at least twice as long as the bone costs nothing.
	double DistPF::score(const PartialMatch& match, int c, int j) const
	{
		const int pv = match.matchedVertices[parentOf(context, j)];
		double d = pathLen(context, pv, c);
		if (d < 0.)
			return kReject;
		// Part of both sphere radii is added, so a joint pair in thick regions may sit closer
		// together than the bone is long.
		d += 0.7 * (radiusOf(context, c) + radiusOf(context, pv));
		const double bone = context->skeleton.compressedLength[j];
		if (0.5 * bone > d)
			return kReject;
		const double s = smoothInterp(bone / d, 0.5, 0., 2., 3.);
		return s * s * s;
	}

	// Compares the directions to c from the parent and from the siblings already placed with the
	// same directions in the template. Placed joints that are neither are passed over.
	double GlobalDotPF::score(const PartialMatch& match, int c, int j) const
	{
		const int n = static_cast<int>(match.matchedVertices.size());
		const int pj = parentOf(context, j);
		double sum = 0.;
		for (int i = 0; i < n; ++i)
		{
			const bool isParent = i == pj;
			if (!isParent && parentOf(context, i) != pj)
				continue;
			const Vector3 a = graphPos(context, c) - graphPos(context, match.matchedVertices[i]);
			// Two joints on one graph vertex have no direction between them, so the pair is left
			// out.
			if (lengthsq(a) < 1e-16)
				continue;
			const double cosine = dot(normalize(a), normalize(templatePos(context, j) - templatePos(context, i)));
			double h;
			if (isParent)
			{
				if (cosine < 0.)
					return kReject;
				// The subtracted constant leaves small deviations free. Here a cosine of 0.9 gives
				// 0.16 - 0.1 = 0.06, halved to 0.03 below; the sibling formula is looser, and 0.5
				// there gives 1 - 0.5 = 0.5, halved to 0.25.
				h = std::pow(4. * (1. - cosine), 2.) - 0.1;
			}
			else
			{
				if (cosine < -0.5)
					return kReject;
				h = std::pow(2. * (1. - cosine), 2.) - 0.5;
			}
			sum += 0.5 * tmax(h, 0.); // NaN (coinciding template joints) adds nothing
		}
		return sum;
	}

	double SymPF::score(const PartialMatch& match, int c, int j) const
	{
		const int n = static_cast<int>(match.matchedVertices.size());
		const int s = context->skeleton.compressedSymmetry[j];
		// Without a symmetric partner among the placed joints there is nothing to compare, so the
		// cost falls on whichever of the two is placed second.
		if (s < 0 || s >= n)
			return 0.;
		const int pv = match.matchedVertices[parentOf(context, j)];
		const double d1 = pathLen(context, pv, c);
		const double e1 = d1 + 0.7 * (radiusOf(context, c) + radiusOf(context, pv));
		const int sv = match.matchedVertices[s];
		const int spv = match.matchedVertices[parentOf(context, s)];
		const double d2 = pathLen(context, spv, sv);
		const double e2 = d2 + 0.7 * (radiusOf(context, sv) + radiusOf(context, spv));
		// The small constants keep the ratios finite when a joint sits on its parent's vertex.
		// With all radii 0.1, path lengths 2 and 1 give a = 2, b = 2 / 1.14 = 1.75 and v = 1.80,
		// costing about 4.67; equal lengths of 1 cost nothing.
		const double a = std::min(2., std::max(d1 / (d2 + 1e-8), d2 / (d1 + 1e-8)));
		const double b = std::max(d1 / e2, d2 / e1);
		const double v = 0.2 * a + 0.8 * b;
		return std::max(0., v * v * v - 1.2);
	}

	double DoublePF::score(const PartialMatch& match, int c, int j) const
	{
		const int pv = match.matchedVertices[parentOf(context, j)];
		const std::vector<int> path = traceBack(context->pathers[pv], c);
		if (path.size() < 2)
			return 0.;
		double sum = 0.;
		for (size_t m = 0; m + 1 < path.size(); ++m)
		{
			if (!match.takenVertices[path[m]])
				continue;
			// A thin spot cannot hold two bones, so sharing it rejects the placement outright.
			if (radiusOf(context, path[m]) < 0.02)
				return kReject;
			// Falls with the square of the position along the path. Taken vertices at the first
			// two positions add 0.5 and 0.125, and the final 0.5 makes that 1.125.
			sum += 0.5 / double((m + 1) * (m + 1));
		}
		return sum == 0. ? 0. : 0.5 + sum;
	}

	double FootPF::score(const PartialMatch&, int c, int j) const
	{
		if (!context->skeleton.compressedFeet[j])
			return 0.;
		return graphPos(context, c)[1] - context->groundHeight;
	}

	// Bears the cost of sharing the parent's vertex, a case that DotPF and ExtremPF score as zero
	// because it has no direction.
	double DupPF::score(const PartialMatch& match, int c, int j) const
	{
		return c == match.matchedVertices[parentOf(context, j)] ? 1. : 0.;
	}

	double DotPF::score(const PartialMatch& match, int c, int j) const
	{
		const Skeleton& skel = context->skeleton;
		const int pj = parentOf(context, j);
		const int pv = match.matchedVertices[pj];
		if (c == pv)
			return 0.;
		// True when the joint's parent in the full skeleton is also its compressed parent, so a
		// single bone is compared. Otherwise joints left out of the compressed skeleton lie
		// between them.
		if (skel.fullToCompressed[skel.fullParent[skel.compressedToFull[j]]] == pj)
		{
			const Vector3 b = templatePos(context, j) - templatePos(context, pj);
			const double cosine = dot(normalize(graphPos(context, c) - graphPos(context, pv)), normalize(b));
			if (std::isnan(cosine))
				return kReject; // a template bone of zero length has no direction
			return dotTerm(b, cosine);
		}
		// Climbs from j to the first ancestor that has a compressed index, then reverses the list
		// so that bones run from parent to child. Full joints 5, 6, 7 give the two bones 5-6 and
		// 6-7, each compared with its own entry of dirs.
		std::vector<int> chain = {skel.compressedToFull[j]};
		do
			chain.push_back(skel.fullParent[chain.back()]);
		while (skel.fullToCompressed[chain.back()] == -1);
		std::reverse(chain.begin(), chain.end());
		const std::vector<Vector3> dirs = computeDirs(context, match, c, j);
		double sum = 0.;
		for (size_t i = 0; i < dirs.size() && i + 1 < chain.size(); ++i)
		{
			const Vector3 s = skel.fullGraph.verts[chain[i + 1]] - skel.fullGraph.verts[chain[i]];
			sum += dotTerm(s, dot(normalize(s), dirs[i]));
		}
		return sum;
	}

	// Applies to joints with a single neighbour in the compressed skeleton. It costs 1 if the
	// graph goes on past c in nearly the same direction, which means the limb could reach further.
	double ExtremPF::score(const PartialMatch& match, int c, int j) const
	{
		if (context->skeleton.compressedGraph.edges[j].size() != 1)
			return 0.;
		const int pv = match.matchedVertices[parentOf(context, j)];
		if (c == pv)
			return 0.;
		const Vector3 dir = normalize(graphPos(context, c) - graphPos(context, pv));
		for (int w : context->sampleGraph.edges[c])
		{
			// Neighbours with less than half the radius of c do not count as a continuation: 0.04
			// next to 0.1 is ignored.
			if (radiusOf(context, c) > 2. * radiusOf(context, w))
				continue;
			if (dot(normalize(graphPos(context, w) - graphPos(context, pv)), dir) > 0.95 && dot(normalize(graphPos(context, w) - graphPos(context, c)), dir) > 0.8)
				return 1.;
		}
		return 0.;
	}

	// Counts placed joints that are near c in the graph but far from it by way of the skeleton.
	// Lengths of 1 and 1 through the common ancestor against 0.5 directly, with R = 0.2, give 2.2
	// / 0.7 = 3.14 and count.
	double DisjointPF::score(const PartialMatch& match, int c, int j) const
	{
		const int n = static_cast<int>(match.matchedVertices.size());
		const int pj = parentOf(context, j);
		double count = 0.;
		for (int i = 0; i < n; ++i)
		{
			if (i == j || i == pj)
				continue;
			int a = j, b = i;
			// Moving the larger index up finds the common ancestor only because parents have
			// smaller indices than their children. If i is itself an ancestor of j, both routes
			// are equal, the ratio is 1 and nothing is counted.
			while (a != b)
			{
				if (a >= b)
					a = parentOf(context, a);
				else
					b = parentOf(context, b);
			}
			const int ml = match.matchedVertices[a];
			const int mi = match.matchedVertices[i];
			const double R = radiusOf(context, c) + radiusOf(context, mi);
			if ((pathLen(context, ml, c) + pathLen(context, mi, ml) + R) / (pathLen(context, mi, c) + R) > 2.)
				count += 1.;
		}
		return count;
	}

	PenaltyList getPenaltyFunctions(FP* fp)
	{
		PenaltyList out;
		auto add = [&](std::unique_ptr<PenaltyFunction> f, double weight) {
			f->weight = weight;
			out.push_back(std::move(f));
		};
		add(std::make_unique<DistPF>(fp), 0.027);
		add(std::make_unique<GlobalDotPF>(fp), 0.023);
		add(std::make_unique<SymPF>(fp), 0.007);
		add(std::make_unique<DoublePF>(fp), 0.046);
		add(std::make_unique<FootPF>(fp), 0.014);
		add(std::make_unique<DupPF>(fp), 0.012);
		add(std::make_unique<DotPF>(fp), 0.072);
		add(std::make_unique<ExtremPF>(fp), 0.005);
		add(std::make_unique<DisjointPF>(fp), 0.033);
		return out;
	}
} // namespace Pinocchio
