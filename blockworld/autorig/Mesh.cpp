/*
 * Builds and checks the half-edge links of a triangle mesh, drops duplicate faces and scales the
 * model into the unit cube. The methods share the vertex and half-edge arrays and refer into them
 * by plain index. fixDupFaces renumbers both arrays, so computeTopology has to run after it;
 * integrityCheck then judges the links, and isConnected walks them. Normals and box scaling need
 * only positions and triangle indices, and each is skipped while its flag is set. The two segment
 * helpers work on bare points.
 */
#include "blockworld/autorig/Mesh.h"

#include <algorithm>
#include <array>
#include <map>
#include <ostream>
#include <set>

#include "blockworld/autorig/Debugging.h"

namespace Pinocchio
{
	// Measures to the nearer end when v projects outside the segment, otherwise takes the
	// perpendicular part by Pythagoras. With p1 = (0,0,0), p2 = (2,0,0) and v = (1,1,0), d is 2
	// and the result is 2 - 4/4 = 1.
	double distSqToSegment(const Vector3& v, const Vector3& p1, const Vector3& p2)
	{
		const Vector3 dir = p2 - p1;
		if (dot(p2 - v, dir) < 0.)
			return lengthsq(p2 - v);
		const double d = dot(v - p1, dir);
		// Equal end points give d = 0 and leave here, so they do not reach the division by a zero
		// length.
		if (d <= 0.)
			return lengthsq(v - p1);
		// For a point on the line, rounding can push the difference slightly below zero, hence the
		// clamp.
		return std::max(0., lengthsq(v - p1) - d * d / lengthsq(dir));
	}

	Vector3 projectToSegment(const Vector3& v, const Vector3& p1, const Vector3& p2)
	{
		const Vector3 dir = p2 - p1;
		if (dot(p2 - v, dir) < 0.)
			return p2;
		const double d = dot(v - p1, dir);
		if (d <= 0.)
			return p1;
		return p1 + dir * (d / lengthsq(dir));
	}

	void Mesh::computeTopology()
	{
		const int es = static_cast<int>(m_Edges.size());
		const int vs = static_cast<int>(m_Vertices.size());
		bool wellFormed = es % 3 == 0;
		for (int i = 0; wellFormed && i < es; ++i)
			wellFormed = m_Edges[i].vertex >= 0 && m_Edges[i].vertex < vs;
		if (!wellFormed)
		{
			// Model data with a broken triangle list: build nothing, so the
			// integrity check rejects the mesh instead of indexing outside it.
			for (MeshEdge& e : m_Edges)
				e.prev = -1;
			for (MeshVertex& v : m_Vertices)
				v.edge = -1;
			return;
		}

		// Within a triangle the links run backwards: half-edge 3 gets 5, 4 gets 3 and 5 gets 4.
		for (int i = 0; i < es; ++i)
			m_Edges[i].prev = 3 * (i / 3) + (i + 2) % 3;

		// Keyed by end vertex, then start vertex, so the opposite half-edge is found under the
		// swapped pair. Twins are set when the second of the two arrives; a half-edge whose twin
		// is still -1 afterwards fails integrityCheck.
		std::vector<std::map<int, int>> edgeMap(vs);
		for (int i = 0; i < es; ++i)
		{
			const int a = m_Edges[i].vertex;
			const int b = m_Edges[m_Edges[i].prev].vertex;
			// In a triangle the prev of prev is the next half-edge, which starts at a.
			m_Vertices[a].edge = m_Edges[m_Edges[i].prev].prev;
			if (edgeMap[a].count(b))
				*Debugging::outStream << "Error: duplicate edge detected: " << a << " to " << b << std::endl;
			edgeMap[a][b] = i;
			auto it = edgeMap[b].find(a);
			if (it != edgeMap[b].end())
			{
				m_Edges[it->second].twin = i;
				m_Edges[i].twin = it->second;
			}
		}
	}

	// Adds up unit face normals, so a triangle counts the same whatever its area. Once the flag is
	// set, moved vertices do not change the normals until it is cleared.
	void Mesh::computeVertexNormals()
	{
		if (m_NormalsComputed)
			return;
		for (MeshVertex& v : m_Vertices)
			v.normal = Vector3();
		const int vs = static_cast<int>(m_Vertices.size());
		for (size_t f = 0; f + 2 < m_Edges.size(); f += 3)
		{
			const int a = m_Edges[f].vertex, b = m_Edges[f + 1].vertex, c = m_Edges[f + 2].vertex;
			// This can run on a mesh whose topology was left unbuilt, so the indices are tested
			// again here.
			if (a < 0 || b < 0 || c < 0 || a >= vs || b >= vs || c >= vs)
				continue;
			const Vector3 n = cross(m_Vertices[b].pos - m_Vertices[a].pos, m_Vertices[c].pos - m_Vertices[a].pos);
			const double len = length(n);
			if (!(len > 0.) || !std::isfinite(len))
				continue; // a zero-area triangle has no direction to add
			const Vector3 unit = n / len;
			m_Vertices[a].normal += unit;
			m_Vertices[b].normal += unit;
			m_Vertices[c].normal += unit;
		}
		for (MeshVertex& v : m_Vertices)
		{
			const double len = length(v.normal);
			if (len > 0.)
				v.normal = v.normal / len;
		}
		m_NormalsComputed = true;
	}

	void Mesh::normalizeBoundingBox()
	{
		if (m_BoxNormalized)
			return;
		// Set before the extent is known, so a mesh with nothing to scale is not measured again.
		m_BoxNormalized = true;
		PRect<double, 3> box;
		for (const MeshVertex& v : m_Vertices)
			box |= PRect<double, 3>(v.pos);
		const double extent = maxComponent(box.getSize());
		if (!(extent > 0.))
			return; // nothing to scale: a point or no vertices at all
		// The longest side becomes 0.9 and the box centre moves to 0.5 on each axis. A longest
		// side from 0 to 2 gives s = 0.45 and an offset of 0.05, so it ends up spanning 0.05 to
		// 0.95.
		const double s = 0.9 / extent;
		const Vector3 offset = Vector3(0.5, 0.5, 0.5) - box.getCenter() * s;
		for (MeshVertex& v : m_Vertices)
			v.pos = v.pos * s + offset;
		// Chains the new map onto the stored one: (p * m_Scale + m_Offset) * s + offset, split
		// into its offset and scale parts.
		m_Offset = offset + m_Offset * s;
		m_Scale = s * m_Scale;
	}

	void Mesh::fixDupFaces()
	{
		const int es = static_cast<int>(m_Edges.size());
		const int vs = static_cast<int>(m_Vertices.size());
		if (es % 3 == 0)
		{
			// Pair identical vertex sets as they are met: an even count of a set
			// vanishes, an odd count leaves its last triangle.
			const int nf = es / 3;
			std::vector<char> removed(nf, 0);
			std::map<std::array<int, 3>, int> waiting;
			for (int f = 0; f < nf; ++f)
			{
				std::array<int, 3> key = {m_Edges[3 * f].vertex, m_Edges[3 * f + 1].vertex, m_Edges[3 * f + 2].vertex};
				// Sorting makes the key ignore winding and starting corner, so (1,2,3) and (3,2,1)
				// cancel each other.
				std::sort(key.begin(), key.end());
				auto it = waiting.find(key);
				if (it == waiting.end())
				{
					waiting.emplace(key, f);
					continue;
				}
				removed[it->second] = removed[f] = 1;
				waiting.erase(it);
			}
			// The write position never passes the triangle being read, so packing in place loses
			// nothing.
			size_t out = 0;
			for (int f = 0; f < nf; ++f)
			{
				if (removed[f])
					continue;
				for (int k = 0; k < 3; ++k)
					m_Edges[out++] = m_Edges[3 * f + k];
			}
			m_Edges.resize(out);
		}

		// Holds -1 for an unused vertex, then 0 as a mere mark for a used one, and finally the new
		// index. With vertex 1 of 0 to 3 unused it ends as 0, -1, 1, 2.
		std::vector<int> newIndex(vs, -1);
		for (const MeshEdge& e : m_Edges)
			if (e.vertex >= 0 && e.vertex < vs)
				newIndex[e.vertex] = 0;
		int used = 0;
		for (int v = 0; v < vs; ++v)
		{
			if (newIndex[v] < 0)
				continue;
			newIndex[v] = used;
			m_Vertices[used++] = m_Vertices[v];
		}
		m_Vertices.resize(used);
		for (MeshEdge& e : m_Edges)
			if (e.vertex >= 0 && e.vertex < vs)
				e.vertex = newIndex[e.vertex];
	}

	// Breadth-first search from vertex 0 that succeeds if every vertex is reached. It needs the
	// links from computeTopology, and an empty mesh counts as not connected although
	// integrityCheck accepts it.
	bool Mesh::isConnected() const
	{
		const int vs = static_cast<int>(m_Vertices.size());
		const int es = static_cast<int>(m_Edges.size());
		if (vs == 0)
			return false;
		auto valid = [es](int e) { return e >= 0 && e < es; };
		std::vector<char> seen(vs, 0);
		std::vector<int> queue = {0};
		seen[0] = 1;
		for (size_t head = 0; head < queue.size(); ++head)
		{
			const int start = m_Vertices[queue[head]].edge;
			int cur = start;
			// Bounded walk: a mesh that failed its integrity check cannot loop here.
			for (int steps = 0; valid(cur) && steps <= es; ++steps)
			{
				const int n = m_Edges[cur].vertex;
				if (n >= 0 && n < vs && !seen[n])
				{
					seen[n] = 1;
					queue.push_back(n);
				}
				const int prev = m_Edges[cur].prev;
				if (!valid(prev))
					break;
				// The prev of a half-edge leaving the vertex comes into it, and the twin of that
				// one leaves it again, so the walk turns around the vertex triangle by triangle.
				cur = m_Edges[prev].twin;
				if (cur == start)
					break;
			}
		}
		return static_cast<int>(queue.size()) == vs;
	}

	bool Mesh::integrityCheck() const
	{
		const int vs = static_cast<int>(m_Vertices.size());
		const int es = static_cast<int>(m_Edges.size());
		auto fail = [](const char* text, int line) {
			*Debugging::outStream << "Mesh integrity error: " << text << " in line " << line << std::endl;
			return false;
		};
#define KELM_MESH_CHECK(cond, line) \
	if (!(cond))                     \
		return fail(#cond, line);

		if (vs == 0)
		{
			KELM_MESH_CHECK(es == 0, 225);
			return true;
		}
		KELM_MESH_CHECK(es > 0, 229);
		for (int i = 0; i < vs; ++i)
		{
			KELM_MESH_CHECK(m_Vertices[i].edge >= 0, 233);
			KELM_MESH_CHECK(m_Vertices[i].edge < es, 234);
		}
		// All ranges are tested in a pass of their own, because the next loop follows prev and
		// twin as indices without testing them.
		for (int i = 0; i < es; ++i)
		{
			KELM_MESH_CHECK(m_Edges[i].vertex >= 0 && m_Edges[i].vertex < vs, 238);
			KELM_MESH_CHECK(m_Edges[i].prev >= 0 && m_Edges[i].prev < es, 239);
			KELM_MESH_CHECK(m_Edges[i].twin >= 0 && m_Edges[i].twin < es, 240);
		}
		for (int i = 0; i < es; ++i)
		{
			KELM_MESH_CHECK(m_Edges[i].prev != i, 245);
			KELM_MESH_CHECK(m_Edges[m_Edges[m_Edges[i].prev].prev].prev == i, 246);
			KELM_MESH_CHECK(m_Edges[i].twin != i, 247);
			KELM_MESH_CHECK(m_Edges[m_Edges[i].twin].twin == i, 248);
			// The twin must end where this half-edge starts, so the two run opposite ways along
			// one edge.
			KELM_MESH_CHECK(m_Edges[m_Edges[i].twin].vertex == m_Edges[m_Edges[i].prev].vertex, 250);
		}
		for (int i = 0; i < vs; ++i)
			KELM_MESH_CHECK(m_Edges[m_Edges[m_Vertices[i].edge].prev].vertex == i, 254);

		// Counts the half-edges ending at each vertex; one turn around the vertex must meet them
		// all. Two separate fans of three triangles touching at a vertex give edgeCount 6, but the
		// walk closes after 3, and the check fails.
		std::vector<int> edgeCount(vs, 0);
		for (const MeshEdge& e : m_Edges)
			++edgeCount[e.vertex];
		for (int i = 0; i < vs; ++i)
		{
			const int start = m_Vertices[i].edge;
			int cur = start, count = 0;
			do
			{
				++count;
				cur = m_Edges[m_Edges[cur].prev].twin;
			} while (cur != start && count < edgeCount[i]);
			if (cur != start)
				count = edgeCount[i] + 1; // the walk did not close
			KELM_MESH_CHECK(count == edgeCount[i] && "Non-manifold vertex found", 270);
		}
#undef KELM_MESH_CHECK
		return true;
	}
} // namespace Pinocchio
