/*
 * Finds where a line of fixed direction through a query point crosses a mesh. The work is split in
 * two: init projects the vertices onto a plane across the direction and files the triangles in a
 * grid, and each query then projects its point, fetches one grid cell through cellOf and tests
 * only the triangles filed there. A triangle is known by the index f of its first half-edge, and f
 * / 3 is its place in scaledNormals. The queries change no members, so they depend only on init
 * having run on the current mesh.
 */
#include "blockworld/autorig/Intersector.h"

#include "math/NumberCast.h"

#include <cmath>
#include <set>

namespace Pinocchio
{
	namespace
	{
		// The single-precision value of 1e-8, used in double precision.
		constexpr double kEps = 9.99999993922529e-9;
	} // namespace

	Intersector::Intersector(const Mesh& m, const Vector3& direction) : mesh(&m), dir(direction / length(direction))
	{
		init();
	}

	void Intersector::init()
	{
		const std::vector<MeshVertex>& vtc = mesh->m_Vertices;
		const std::vector<MeshEdge>& edg = mesh->m_Edges;
		dir = dir / length(dir);
		if (lengthsq(dir) < 1e-16)
		{
			axisU = Vector3(1., 0., 0.);
			axisV = Vector3(0., 1., 0.);
		}
		else
		{
			const double ax = std::fabs(dir[0]), ay = std::fabs(dir[1]), az = std::fabs(dir[2]);
			Vector3 e;
			// Crossing with the axis least aligned to dir keeps the product well away from zero.
			// For dir (1, 0, 0) this picks y, giving axisV (0, 0, 1) and axisU (0, 1, 0), so
			// points project to (y, z).
			if (ax <= ay && ax <= az)
				e = Vector3(1., 0., 0.);
			else if (ay <= az)
				e = Vector3(0., 1., 0.);
			else
				e = Vector3(0., 0., 1.);
			axisV = normalize(cross(dir, e));
			axisU = normalize(cross(axisV, dir));
		}

		projPoints.clear();
		projPoints.reserve(vtc.size());
		projBounds = PRect<double, 2>();
		for (const MeshVertex& v : vtc)
		{
			projPoints.emplace_back(dot(axisU, v.pos), dot(axisV, v.pos));
			projBounds |= PRect<double, 2>(projPoints.back());
		}

		cells.assign(cells_ * cells_, std::vector<int>());
		scaledNormals.clear();
		const int vs = static_cast<int>(vtc.size());
		for (size_t f = 0; f + 2 < edg.size(); f += 3)
		{
			const int a = edg[f].vertex, b = edg[f + 1].vertex, c = edg[f + 2].vertex;
			if (a < 0 || b < 0 || c < 0 || a >= vs || b >= vs || c >= vs)
			{
				// A placeholder keeps f / 3 in step for later triangles. The triangle itself is
				// not filed, so queries never read its bad indices.
				scaledNormals.emplace_back();
				continue;
			}
			PRect<double, 2> triBox(projPoints[a]);
			triBox |= PRect<double, 2>(projPoints[b]);
			triBox |= PRect<double, 2>(projPoints[c]);
			int fromX, fromY, toX, toY;
			getIndex(triBox.lower, fromX, fromY);
			getIndex(triBox.upper, toX, toY);
			// Filed under every cell its projected box touches, so that a query can look in a
			// single cell.
			for (int y = fromY; y <= toY; ++y)
				for (int x = fromX; x <= toX; ++x)
					cells[y * cells_ + x].push_back(static_cast<int>(f));

			const Vector3 n = normalize(cross(vtc[b].pos - vtc[a].pos, vtc[c].pos - vtc[a].pos));
			// Dividing n by k makes its dot product with dir equal 1, so a query gets the distance
			// along the line from one dot product. A triangle nearly parallel to dir would need a
			// division by almost zero.
			const double k = dot(n, dir);
			// NaN (a zero-area triangle) fails the test too and gets no normal.
			scaledNormals.push_back(std::fabs(k) > kEps ? n / k : Vector3());
		}
	}

	void Intersector::getIndex(const Vector2& pt, int& x, int& y) const
	{
		auto cell = [](double v, double lo, double hi) {
			// In a box from 0 to 2, v = 1.5 gives cell 24. The upper border gives 32 and is pulled
			// back to 31.
			const double t = (v - lo) / (hi - lo) * double(cells_);
			if (!(t >= 0.))
				return 0; // below the box, or a box of zero width
			if (t >= double(cells_ - 1))
				return cells_ - 1;
			return KelmEngine::SaturatingCast<int>(t);
		};
		x = cell(pt[0], projBounds.lower[0], projBounds.upper[0]);
		y = cell(pt[1], projBounds.lower[1], projBounds.upper[1]);
	}

	const std::vector<int>* Intersector::cellOf(const Vector3& p, Vector2& q) const
	{
		// Without vertices there is no box and no cell to return. The pointer handed out otherwise
		// lasts until init rebuilds the grid.
		if (projBounds.empty)
			return nullptr;
		q = Vector2(dot(axisU, p), dot(axisV, p));
		if (!projBounds.contains(q))
			return nullptr;
		int x, y;
		getIndex(q, x, y);
		return &cells[y * cells_ + x];
	}

	std::vector<Vector3> Intersector::intersect(const Vector3& p, std::vector<int>* tris) const
	{
		std::vector<Vector3> out;
		Vector2 q;
		const std::vector<int>* cell = cellOf(p, q);
		if (!cell)
			return out;
		const std::vector<MeshVertex>& vtc = mesh->m_Vertices;
		const std::vector<MeshEdge>& edg = mesh->m_Edges;
		std::set<int> used;
		for (int f : *cell)
		{
			const int ia = edg[f].vertex, ib = edg[f + 1].vertex, ic = edg[f + 2].vertex;
			const Vector2 &A = projPoints[ia], &B = projPoints[ib], &C = projPoints[ic];
			const double d[3] = {
				(q[0] - B[0]) * (A[1] - B[1]) - (q[1] - B[1]) * (A[0] - B[0]),
				(B[1] - C[1]) * (q[0] - C[0]) - (q[1] - C[1]) * (B[0] - C[0]),
				(C[1] - A[1]) * (q[0] - A[0]) - (q[1] - A[1]) * (C[0] - A[0]),
			};
			// Equal signs on all three edges mean inside, whichever way the projected triangle
			// winds.
			int s[3] = {d[0] < 0., d[1] < 0., d[2] < 0.};
			int k = -1;
			// An edge value near zero has an unreliable sign, so it takes that of the other two if
			// they agree. For d = {0.2, 0.1, -1e-12} the signs 0, 0, 1 become 0, 0, 0 and the
			// triangle is hit.
			if (std::fabs(d[2]) < kEps)
				k = 2;
			else if (std::fabs(d[1]) < kEps)
				k = 1;
			else if (std::fabs(d[0]) < kEps)
				k = 0;
			if (k >= 0)
			{
				const int o1 = (k + 1) % 3, o2 = (k + 2) % 3;
				if (s[o1] == s[o2])
					s[k] = s[o1]; // a point on an edge counts as inside
			}
			if (s[0] != s[1] || s[1] != s[2])
				continue;
			// Recorded before the tests below, so tris can end up with more entries than out.
			if (tris)
				tris->push_back(f);
			const bool fresh = !used.count(ia) && !used.count(ib) && !used.count(ic);
			used.insert(ia);
			used.insert(ib);
			used.insert(ic);
			if (!fresh)
				continue; // an edge or corner shared with a triangle already counted
			const Vector3& m = scaledNormals[f / 3];
			if (lengthsq(m) >= kEps)
			{
				// The signed distance from p, negative for a crossing behind it.
				const double t = dot(m, vtc[ia].pos - p);
				out.push_back(p + dir * t);
			}
		}
		return out;
	}

	// Unlike intersect, this adds a point for each triangle hit, with no check for shared
	// vertices.
	std::vector<Vector3> Intersector::intersect_orig(const Vector3& p, std::vector<int>* tris) const
	{
		std::vector<Vector3> out;
		Vector2 q;
		const std::vector<int>* cell = cellOf(p, q);
		if (!cell)
			return out;
		const std::vector<MeshVertex>& vtc = mesh->m_Vertices;
		const std::vector<MeshEdge>& edg = mesh->m_Edges;
		// Zero counts as -1, so a point on an edge passes only if the other two signs are -1.
		auto sign = [](double v) { return v > 0. ? 1 : -1; };
		for (int f : *cell)
		{
			const int ia = edg[f].vertex, ib = edg[f + 1].vertex, ic = edg[f + 2].vertex;
			const Vector2 &A = projPoints[ia], &B = projPoints[ib], &C = projPoints[ic];
			const int s0 = sign((q[1] - A[1]) * (B[0] - A[0]) - (q[0] - A[0]) * (B[1] - A[1]));
			const int s1 = sign((q[1] - C[1]) * (A[0] - C[0]) - (q[0] - C[0]) * (A[1] - C[1]));
			const int s2 = sign((q[1] - B[1]) * (C[0] - B[0]) - (q[0] - B[0]) * (C[1] - B[1]));
			if (s0 != s1 || s1 != s2)
				continue;
			if (tris)
				tris->push_back(f);
			const Vector3& m = scaledNormals[f / 3];
			if (lengthsq(m) != 0.)
				out.push_back(p + dir * dot(m, vtc[ia].pos - p));
			else
			{
				// A triangle without a usable normal still yields a point: its centroid dropped
				// onto the line.
				const Vector3 g = (vtc[ia].pos + vtc[ib].pos + vtc[ic].pos) * 0.3333333333333333;
				out.push_back(p + dir * (dot(g - p, dir) / dot(dir, dir)));
			}
		}
		return out;
	}
} // namespace Pinocchio
