#pragma once
// Graphs of points with adjacency lists, single-source shortest paths by
// Euclidean edge length, and the sample graph over packed medial spheres.

#include <vector>

#include "blockworld/autorig/MedialSurface.h"

namespace Pinocchio
{
	struct PtGraph
	{
		// Writes the first failed condition to the diagnostic stream.
		bool integrityCheck() const;

		std::vector<Vector3> verts;
		std::vector<std::vector<int>> edges;
	};

	// Dijkstra from one vertex; equal lengths settle the lower vertex index first.
	class ShortestPather
	{
	public:
		ShortestPather(const PtGraph& g, int root);

		std::vector<int> pred;          // -1 for the source and unreachable vertices
		std::vector<double> pathLength; // -1 for unreachable vertices
	};

	// The largest field value along the segment p1-p2 (101 points), or the first
	// running maximum above `bound`.
	double getMaxDist(const DistanceField& root, const Vector3& p1, const Vector3& p2, double bound);
	PtGraph ConnectSamples(const DistanceField& root, const std::vector<PSphere>& spheres);
} // namespace Pinocchio
