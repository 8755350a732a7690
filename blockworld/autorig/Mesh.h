#pragma once
// The rigging mesh: a closed triangle mesh in half-edge form. Half-edges
// 3f, 3f+1 and 3f+2 form triangle f; `vertex` is where a half-edge points to,
// its start is the `vertex` of its `prev`. Used by one thread at a time.

#include <vector>

#include "blockworld/autorig/RigGeometry.h"

namespace Pinocchio
{
	struct MeshVertex
	{
		Vector3 pos;
		Vector3 normal;
		int edge = -1; // a half-edge leaving this vertex
	};

	struct MeshEdge
	{
		int vertex = -1;
		int prev = -1;
		int twin = -1;
	};

	class Mesh
	{
	public:
		Mesh() : m_Scale(1.), m_BoxNormalized(false), m_NormalsComputed(false) {}

		// Sets prev, twins and vertex edges. A half-edge count that is not a
		// multiple of three or a vertex index out of range leaves the topology
		// unbuilt (all -1), so that integrityCheck fails.
		void computeTopology();
		void computeVertexNormals();
		void normalizeBoundingBox();
		void sortEdges() {}
		// Removes pairs of identical triangles and the vertices no triangle uses.
		void fixDupFaces();

		bool isConnected() const;
		// Writes the first failed condition to the diagnostic stream.
		bool integrityCheck() const;

		std::vector<MeshVertex> m_Vertices;
		std::vector<MeshEdge> m_Edges;
		Vector3 m_Offset;
		double m_Scale;
		bool m_BoxNormalized;
		bool m_NormalsComputed;
	};
} // namespace Pinocchio
