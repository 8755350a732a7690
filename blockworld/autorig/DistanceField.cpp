/*
 * Builds an octree of signed distances around a triangle mesh and looks points up in it.
 * ConstructDistanceField collects the valid triangles, lets FieldBuilder split cells recursively
 * while DistFunction measures the corners, then fills a table that jumps up to five levels down.
 * Lookups take one of two routes: locateLeaf follows the bits of pathCode through that table,
 * while evaluate and evaluateWithGradient compare p with cell centres from a given node. Both rely
 * on one numbering, in which bits 0, 1 and 2 of a child index choose the upper x, y and z half.
 */
#include "blockworld/autorig/DistanceField.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <unordered_map>

#include "blockworld/autorig/Debugging.h"
#include "blockworld/autorig/Intersector.h"
#include "blockworld/autorig/ObjectProjector.h"
#include "math/NumberCast.h"

namespace Pinocchio
{
	namespace
	{
		// Bit k of q lands at bit 3 * (9 - k), so the top bit, which tells the root's halves
		// apart, comes out lowest: 512 gives 1, 256 gives 8 and 1 gives 1 << 27.
		std::array<int32_t, 1024> makeInterleaveTable()
		{
			std::array<int32_t, 1024> t{};
			for (int q = 0; q < 1024; ++q)
				for (int k = 0; k < 10; ++k)
					if (q & (1 << k))
						t[q] |= 1 << (3 * (9 - k));
			return t;
		}

		uint32_t quantise(double v)
		{
			// The factor just under 1024 puts a point on a dividing plane in the lower half, as
			// descend does: 0.5 gives 511.9995, hence 511, whose top bit is clear.
			const double s = v * 1023.999;
			if (!(s >= 0.))
				return 0; // below the cube, or not a number
			if (s >= 1023.)
				return 1023;
			return KelmEngine::SaturatingCast<uint32_t>(s);
		}

		// Signed distance to the mesh, cached per quantised grid point.
		class DistFunction
		{
		public:
			DistFunction(const Mesh& m, const std::vector<Tri3Object>& tris) : projector(tris), intersector(m, Vector3(1., 0., 0.)) {}

			double operator()(const Vector3& p)
			{
				// Coordinates in 0..1 round to 0..1023, so each takes ten bits of the key and none
				// overlaps another.
				const uint32_t key = KelmEngine::SaturatingCast<uint32_t>(p[0] * 1023. + 0.5) + 1024u * KelmEngine::SaturatingCast<uint32_t>(p[1] * 1023. + 0.5) + 1048576u * KelmEngine::SaturatingCast<uint32_t>(p[2] * 1023. + 0.5);
				auto it = distCache.find(key);
				if (it != distCache.end())
					return it->second;
				double sign = 1.;
				// The crossings lie on both sides of p, and only those ahead count. One ahead
				// leaves the sign at -1 (inside); two bring it back to 1.
				for (const Vector3& q : intersector.intersect(p))
					if (dot(q - p, intersector.getDir()) > 0.)
						sign = -sign;
				const double d = length(p - projector.project(p));
				distCache.emplace(key, sign * d);
				return sign * d;
			}

		private:
			std::unordered_map<uint32_t, double> distCache;
			ObjectProjector<3, Tri3Object> projector;
			Intersector intersector;
		};

		Vector3 cellCorner(const PRect<double, 3>& r, int c)
		{
			return Vector3((c & 1) ? r.upper[0] : r.lower[0], (c & 2) ? r.upper[1] : r.lower[1], (c & 4) ? r.upper[2] : r.lower[2]);
		}

		class FieldBuilder
		{
		public:
			FieldBuilder(const Mesh& m, std::vector<Tri3Object> triangles, double tolerance)
				: tris(std::move(triangles)), dist(m, tris), tol(tolerance)
			{
				triBoxes.reserve(tris.size());
				for (const Tri3Object& t : tris)
					triBoxes.push_back(t.boundingRect());
			}

			// `candidates` are the triangles that met the parent cell's tests: a
			// triangle that fails a cell's tests fails those of its children.
			void fullSplit(FieldNode& node, int depth, const std::vector<int>& candidates)
			{
				for (int c = 0; c < 8; ++c)
					node.dists[c] = dist(cellCorner(node.rect, c));
				// A path code carries ten levels, so locateLeaf could not address deeper cells.
				if (depth == 10)
					return;
				// With tol 0.01, the unit cube's diagonal of 1.732 has shrunk to 0.0135 at depth
				// 7, which may still split, and to 0.0068 at depth 8, which may not.
				const double diag = length(node.rect.getSize());
				if (tol > diag)
					return;
				std::vector<int> meeting;
				const std::vector<int>* passed = &candidates;
				if (node.parent)
				{
					meeting = trianglesMeeting(node.rect, candidates);
					if (meeting.empty())
						return;
					// The list lives in this frame, which outlasts the recursive calls that read
					// it.
					passed = &meeting;
				}
				const Vector3 centre = node.rect.getCenter();
				for (int c = 0; c < 8; ++c)
				{
					auto child = std::make_unique<FieldNode>();
					child->parent = &node;
					child->childIndex = c;
					Vector3 lo, hi;
					for (int a = 0; a < 3; ++a)
					{
						const bool upperHalf = c & (1 << a);
						lo[a] = upperHalf ? centre[a] : node.rect.lower[a];
						hi[a] = upperHalf ? node.rect.upper[a] : centre[a];
					}
					child->rect = PRect<double, 3>(lo, hi);
					node.children[c] = std::move(child);
				}
				for (int c = 0; c < 8; ++c)
					fullSplit(*node.children[c], depth + 1, *passed);
			}

		private:
			std::vector<int> trianglesMeeting(const PRect<double, 3>& cell, const std::vector<int>& candidates) const
			{
				std::vector<int> out;
				const double cellDiag = length(cell.getSize());
				const Vector3 cellCentre = cell.getCenter();
				for (int t : candidates)
				{
					const Tri3Object& tri = tris[t];
					if (cell.contains(tri.p1) || cell.contains(tri.p2) || cell.contains(tri.p3))
					{
						out.push_back(t);
						continue;
					}
					// Compares the spheres around the cell and the triangle's box, to keep
					// triangles that may cross the cell without a corner in it. Cells of the unit
					// cube have a diagonal of 0.054 at depth 5 and 0.027 at depth 6, so from depth
					// 6 on only cells containing a triangle corner are split.
					if (cellDiag > 0.05)
					{
						const PRect<double, 3>& b = triBoxes[t];
						if ((length(b.getSize()) + cellDiag) * 0.5 > length(b.getCenter() - cellCentre))
							out.push_back(t);
					}
				}
				return out;
			}

			// Must stay declared before dist: members are initialised in declaration order, and
			// dist is built from this list.
			std::vector<Tri3Object> tris;
			std::vector<PRect<double, 3>> triBoxes;
			DistFunction dist;
			double tol;
		};
	} // namespace

	const std::array<int32_t, 1024> interLeave3LookupTable = makeInterleaveTable();

	uint32_t pathCode(const Vector3& p)
	{
		const std::array<int32_t, 1024>& t = interLeave3LookupTable;
		// Table entries use every third bit, so the factors 2 and 4 shift y and z into the gaps
		// and the sum has no carries. The lowest three bits pick the root's child: (0.75, 0.25,
		// 0.25) gives 1 there.
		return uint32_t(t[quantise(p[0])]) + 2u * uint32_t(t[quantise(p[1])]) + 4u * uint32_t(t[quantise(p[2])]);
	}

	Vector3 closestPointOnTriangle(const Vector3& p, const Vector3& A, const Vector3& B, const Vector3& C)
	{
		const Vector3 n = cross(B - A, C - A);
		// A zero-length edge cannot reach this division: it makes n zero, so for finite input s1,
		// s2 and s3 are all 0 and A is returned first.
		auto onEdge = [&p](const Vector3& from, const Vector3& to) { return from + (to - from) * (dot(p - from, to - from) / lengthsq(to - from)); };
		const double s1 = dot(cross(B - A, p - A), n);
		if (s1 >= 0.)
		{
			const double s2 = dot(cross(C - B, p - B), n);
			// Taken along C - A instead of A - C, so the inner side is the negative one here.
			const double s3 = dot(cross(C - A, p - C), n);
			if (s2 >= 0. && s3 <= 0.)
			{
				// This is the square of twice the area. Below 1e-16 (an area under 5e-9) dividing
				// by it would be unstable, so corner A is returned.
				const double nn = lengthsq(n);
				if (nn >= 1e-16)
					return p - n * (dot(p - C, n) / nn);
				return A;
			}
			if (s3 <= 0. || (s2 < 0. && dot(C - A, p - C) < 0.))
			{
				if (dot(C - p, C - B) < 0.)
					return C;
				if (dot(p - B, C - B) <= 0.)
					return B;
				return onEdge(B, C);
			}
			if (dot(A - p, A - C) < 0.)
				return A;
			if (dot(p - C, A - C) <= 0.)
				return C;
			return onEdge(C, A);
		}
		// Here p lies outside AB. If its foot falls past B, BC may still hold the nearest point,
		// and if it falls short of A, CA may; that happens when the angle at that corner is
		// obtuse.
		if (dot(p - A, B - A) >= 0.)
		{
			if (dot(B - A, p - B) <= 0.)
				return onEdge(A, B);
			if (dot(C - p, C - B) >= 0.)
			{
				if (dot(p - B, C - B) <= 0.)
					return B;
				return onEdge(B, C);
			}
			return C;
		}
		if (dot(A - p, A - C) < 0.)
			return A;
		if (dot(p - C, A - C) > 0.)
			return onEdge(C, A);
		return C;
	}

	// Works on a copy. A disconnected mesh is reported only by a log line and a
	// default-constructed result, so the caller has to check for it.
	Mesh PrepareMesh(const Mesh& m)
	{
		if (!m.isConnected())
		{
			*Debugging::outStream << "Bad mesh: should be a single connected component" << std::endl;
			return Mesh();
		}
		Mesh out = m;
		out.computeVertexNormals();
		out.normalizeBoundingBox();
		return out;
	}

	std::unique_ptr<DistanceField> ConstructDistanceField(const Mesh& m, double tol)
	{
		std::vector<Tri3Object> tris;
		const int vs = static_cast<int>(m.m_Vertices.size());
		for (size_t f = 0; f + 2 < m.m_Edges.size(); f += 3)
		{
			const int a = m.m_Edges[f].vertex, b = m.m_Edges[f + 1].vertex, c = m.m_Edges[f + 2].vertex;
			// Intersector applies the same index test, so sign and distance come from the same
			// triangles.
			if (a >= 0 && b >= 0 && c >= 0 && a < vs && b < vs && c < vs)
				tris.emplace_back(m.m_Vertices[a].pos, m.m_Vertices[b].pos, m.m_Vertices[c].pos);
		}

		auto root = std::make_unique<DistanceField>();
		root->rect = PRect<double, 3>(Vector3(0., 0., 0.), Vector3(1., 1., 1.));
		if (tris.empty())
			root->dists.fill(1.); // nothing to measure against: all outside
		else
		{
			// Has to be sized before tris is moved into the builder.
			std::vector<int> all(tris.size());
			for (size_t i = 0; i < all.size(); ++i)
				all[i] = static_cast<int>(i);
			FieldBuilder builder(m, std::move(tris), tol);
			builder.fullSplit(*root, 0, all);
		}

		root->table.resize(ArrayIndexer::tableSize);
		// A leaf above the fifth level fills several entries: one at depth 1 under child 3 fills
		// the 4096 whose low three bits are 3. The root must keep its address, since its
		// children's parent links point to it, as does the whole table when it is a leaf.
		for (int i = 0; i < ArrayIndexer::tableSize; ++i)
		{
			const FieldNode* node = root.get();
			for (int l = 0; l < 5 && !node->isLeaf(); ++l)
				node = node->getChild((i >> (3 * l)) & 7);
			root->table[i] = node;
		}
		*Debugging::outStream << "Done fullSplit " << countNodes(*root) << " " << maxLevel(*root) << std::endl;
		return root;
	}

	const FieldNode* locateLeaf(const DistanceField& root, const Vector3& p)
	{
		uint32_t code = pathCode(p);
		const FieldNode* node = root.table[code & 32767];
		// The table has used fifteen bits, leaving at most five levels. When its entry is already
		// a leaf, the remaining bits go unread.
		code >>= 15;
		while (!node->isLeaf())
		{
			node = node->getChild(code & 7);
			code >>= 3;
		}
		// A safeguard for where the path code and the geometry disagree.
		return descend(node, p);
	}

	double evaluate(const FieldNode& node, const Vector3& p)
	{
		return interpolateLeaf(*descend(&node, p), p);
	}

	double evaluateWithGradient(const FieldNode& node, const Vector3& p, Vector3& gradient)
	{
		// The leaf is chosen from plain coordinates and held fixed, so the gradient is that of a
		// single cell's polynomial.
		const FieldNode* leaf = descend(&node, p);
		const PVector<DiffNum<3>, 3> dp(DiffNum<3>(p[0], 0), DiffNum<3>(p[1], 1), DiffNum<3>(p[2], 2));
		const DiffNum<3> r = interpolateLeaf(*leaf, dp);
		gradient = Vector3(r.derivs[0], r.derivs[1], r.derivs[2]);
		return r.value;
	}

	int countNodes(const FieldNode& node)
	{
		int n = 1;
		if (!node.isLeaf())
			for (const auto& c : node.children)
				n += countNodes(*c);
		return n;
	}

	int maxLevel(const FieldNode& node)
	{
		if (node.isLeaf())
			return 0;
		int m = 0;
		for (const auto& c : node.children)
			m = std::max(m, maxLevel(*c));
		return 1 + m;
	}
} // namespace Pinocchio
