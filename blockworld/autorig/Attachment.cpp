/*
 * Computes how strongly each bone pulls each mesh vertex, then poses the mesh with those weights.
 * The Attachment constructor has buildHeatSystem set up one sparse matrix, factors it once and
 * solves it once per bone. The normalised result sits behind the pointer a in two forms that must
 * agree: a full table for getWeights and a short list per vertex for deform.
 */
#include "blockworld/autorig/Attachment.h"

#include <algorithm>
#include <cmath>

#include "blockworld/autorig/SparseSolver.h"

namespace Pinocchio
{
	namespace
	{
		class AttachmentPrivate1 : public AttachmentPrivate
		{
		public:
			// Blends the transformed positions by weight. A vertex's weights sum to 1, so
			// transforms needs an entry for every bone to give a true average. A mesh with another
			// vertex count comes back unchanged.
			Mesh deform(const Mesh& mesh, const std::vector<Transform<>>& transforms) const override
			{
				Mesh out = mesh;
				if (out.m_Vertices.size() != weights.size())
					return out;
				for (size_t i = 0; i < out.m_Vertices.size(); ++i)
				{
					Vector3 pos;
					for (const auto& [bone, w] : nzWeights[i])
						if (bone < static_cast<int>(transforms.size()))
							pos += (transforms[bone] * out.m_Vertices[i].pos) * w;
					out.m_Vertices[i].pos = pos;
				}
				// The copied flag refers to the normals of the undeformed mesh.
				out.m_NormalsComputed = false;
				out.computeVertexNormals();
				return out;
			}
			std::vector<double> getWeights(int vertex) const override
			{
				if (vertex < 0 || vertex >= static_cast<int>(weights.size()))
					return {};
				return weights[vertex];
			}
			AttachmentPrivate* clone() const override { return new AttachmentPrivate1(*this); }

			std::vector<std::vector<double>> weights;
			// Pairs of bone and weight in ascending bone order, holding just the bones that count
			// for the vertex.
			std::vector<std::vector<std::pair<int, double>>> nzWeights;
		};
	} // namespace

	HeatSystem buildHeatSystem(const Mesh& mesh, const Skeleton& skeleton, const std::vector<Vector3>& match, const VisibilityTester& tester, double initialHeatWeight)
	{
		const int n = static_cast<int>(mesh.m_Vertices.size());
		// Joint 0 has no bone of its own. An empty skeleton gives -1, which is why the sizes below
		// are clamped to 0.
		const int B = static_cast<int>(skeleton.fullParent.size()) - 1;
		auto pos = [&](int v) -> const Vector3& { return mesh.m_Vertices[v].pos; };

		HeatSystem sys;
		sys.rows.resize(n);
		sys.heat.assign(n, 0.);
		sys.closestBone.assign(n, -1);
		sys.heating.resize(n);

		std::vector<int> ring;
		std::vector<double> dist(std::max(B, 0));
		for (int i = 0; i < n; ++i)
		{
			const Vector3& p = pos(i);
			double m = 1e37;
			for (int b = 0; b < B; ++b)
			{
				dist[b] = std::sqrt(distSqToSegment(p, match[b + 1], match[skeleton.fullParent[b + 1]]));
				m = std::min(m, dist[b]);
			}
			std::vector<char> vis(std::max(B, 0), 0);
			// Visibility is tested only for bones practically as near as the nearest, which saves
			// canSee calls.
			for (int b = 0; b < B; ++b)
				if (dist[b] <= m * 1.0001)
					vis[b] = tester.canSee(p, projectToSegment(p, match[b + 1], match[skeleton.fullParent[b + 1]]));

			ring.clear();
			const int start = mesh.m_Vertices[i].edge;
			int e = start;
			// Circles the vertex by stepping to the previous edge and crossing to its twin. It
			// ends only if the fan of triangles closes, so the mesh must have passed its integrity
			// check.
			do
			{
				ring.push_back(mesh.m_Edges[e].vertex);
				e = mesh.m_Edges[mesh.m_Edges[e].prev].twin;
			} while (e != start);
			const int k = static_cast<int>(ring.size());

			double area = 0.;
			for (int j = 0; j < k; ++j)
				area += length(cross(pos(ring[j]) - p, pos(ring[(j + 1) % k]) - p));
			// The cross products add up to twice the area of the surrounding triangles, so
			// dividing by D multiplies by that area. The small term keeps D finite when the area
			// is zero.
			const double D = 1. / (area + 1e-10);

			int closest = -1;
			double dmin = 1e37;
			for (int b = 0; b < B; ++b)
				if (dist[b] < dmin)
				{
					dmin = dist[b];
					closest = b;
				}
			double H = 0.;
			// This tolerance is tighter than the one used for vis, so each bone accepted here has
			// had its visibility tested. At distance 0.1 with weight 1, one bone adds about 100.
			// If none is visible, H stays 0.
			for (int b = 0; b < B; ++b)
				if (vis[b] && dist[b] <= dmin * 1.00001)
				{
					H += initialHeatWeight / ((dmin + 1e-8) * (dmin + 1e-8));
					sys.heating[i].push_back(b);
				}
			sys.closestBone[i] = closest;
			sys.heat[i] = H / D;

			auto cotangent = [&](int corner, int to) {
				const Vector3 a = p - pos(corner), c = pos(to) - pos(corner);
				// Near 0 for a right angle and 1 for 45 degrees; the small term keeps a collapsed
				// triangle from dividing by zero.
				return dot(a, c) / (1e-6 + length(cross(a, c)));
			};
			double rowSum = 0.;
			std::vector<std::pair<int, double>>& row = sys.rows[i];
			for (int j = 0; j < k; ++j)
			{
				const int r = ring[j];
				// The two angles facing the edge from i to r lie at the ring neighbours just
				// before and after r.
				const double cot1 = cotangent(ring[(j + k - 1) % k], r);
				const double cot2 = cotangent(ring[(j + 1) % k], r);
				rowSum += cot1 + cot2;
				// The matrix is symmetric, so the other half is left out; the diagonal still sums
				// over all neighbours.
				if (r < i)
					row.emplace_back(r, -cot1 - cot2);
			}
			row.emplace_back(i, rowSum + H / D);
			std::sort(row.begin(), row.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
		}
		return sys;
	}

	Attachment::Attachment(const Mesh& mesh, const Skeleton& skeleton, const std::vector<Vector3>& match, const VisibilityTester* tester, double initialHeatWeight)
	{
		auto impl = std::make_unique<AttachmentPrivate1>();
		const int n = static_cast<int>(mesh.m_Vertices.size());
		const int B = std::max(static_cast<int>(skeleton.fullParent.size()) - 1, 0);
		impl->weights.assign(n, std::vector<double>(B, 0.));
		impl->nzWeights.resize(n);
		// Bone b reads match[b + 1], so B + 1 positions are needed. The table is already sized, so
		// getWeights returns zeros after this exit.
		if (!tester || n == 0 || B == 0 || static_cast<int>(match.size()) <= B || !mesh.integrityCheck())
		{
			a = std::move(impl); // nothing to weigh
			return;
		}

		HeatSystem sys = buildHeatSystem(mesh, skeleton, match, *tester, initialHeatWeight);
		const std::unique_ptr<LLTMatrix> factor = SPDMatrix(std::move(sys.rows)).factor();
		std::vector<double> rhs(n);
		for (int b = 0; b < B; ++b)
		{
			for (int i = 0; i < n; ++i)
				rhs[i] = std::find(sys.heating[i].begin(), sys.heating[i].end(), b) != sys.heating[i].end() ? sys.heat[i] : 0.;
			factor->solve(rhs);
			for (int i = 0; i < n; ++i)
			{
				// Solutions of 1.2, 0.3 and -0.01 become 1, 0.3 and nothing, then about 0.77 and
				// 0.23 after normalising.
				const double w = std::min(rhs[i], 1.);
				if (w > 1e-8)
					impl->nzWeights[i].emplace_back(b, w);
			}
		}
		for (int i = 0; i < n; ++i)
		{
			auto& nz = impl->nzWeights[i];
			if (nz.empty())
				nz.emplace_back(sys.closestBone[i], 1.); // no bone reached it: follow the nearest
			double sum = 0.;
			for (const auto& entry : nz)
				sum += entry.second;
			for (auto& entry : nz)
			{
				entry.second /= sum;
				impl->weights[i][entry.first] = entry.second;
			}
		}
		a = std::move(impl);
	}

	Attachment::Attachment(const Attachment& other) : a(other.a->clone()) {}

	Attachment::~Attachment() = default;

	Mesh Attachment::deform(const Mesh& mesh, const std::vector<Transform<>>& transforms) const
	{
		return a->deform(mesh, transforms);
	}

	std::vector<double> Attachment::getWeights(int vertex) const
	{
		return a->getWeights(vertex);
	}

	bool vectorInCone(const Vector3& v, const std::vector<Vector3>& normals)
	{
		Vector3 sum;
		for (const Vector3& n : normals)
			sum += n;
		return dot(normalize(v), normalize(sum)) > 0.5;
	}
} // namespace Pinocchio
