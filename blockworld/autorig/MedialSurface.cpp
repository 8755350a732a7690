/*
 * Finds points deep inside the mesh where the distance gradient turns sharply, and thins them to a
 * set of spheres. SampleMedialSurface walks the octree's leaves and uses getMinDot first to skip
 * whole cells, then to test single points. Its largest-first order is what PackSpheres relies on.
 */
#include "blockworld/autorig/MedialSurface.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "blockworld/autorig/Debugging.h"

namespace Pinocchio
{
	double getMinDot(const DistanceField& root, const Vector3& p, double h)
	{
		Vector3 dirs[8];
		int k = 0;
		for (int sx = 1; sx >= -1; sx -= 2)
			for (int sy = 1; sy >= -1; sy -= 2)
				for (int sz = 1; sz >= -1; sz -= 2)
				{
					const Vector3 probe = p + Vector3(sx * h, sy * h, sz * h);
					Vector3 grad;
					evaluateWithGradient(*locateLeaf(root, probe), probe, grad);
					dirs[k++] = normalize(grad);
				}
		// The smallest dot product belongs to the widest angle; above 0, all compared directions
		// lie within 90 degrees.
		double m = 1.;
		for (int j = 1; j < 8; ++j)
			for (int i = 0; i < j; ++i)
			{
				const double d = dot(dirs[j], dirs[i]);
				if (d < m)
					m = d; // a NaN from a zero gradient leaves m alone
			}
		return m;
	}

	bool sphereComp(const PSphere& a, const PSphere& b)
	{
		return a.radius > b.radius;
	}

	std::vector<PSphere> SampleMedialSurface(const DistanceField& root, double tol)
	{
		std::vector<PSphere> out;
		std::vector<const FieldNode*> nodes = {&root};
		// Indexed because the pushes below may reallocate nodes.
		for (size_t i = 0; i < nodes.size(); ++i)
		{
			const FieldNode* node = nodes[i];
			if (!node->isLeaf())
			{
				for (int c = 0; c < 8; ++c)
					nodes.push_back(node->getChild(c));
				continue;
			}
			const Vector3 lower = node->rect.lower;
			const Vector3 size = node->rect.getSize();
			if (getMinDot(root, node->rect.getCenter(), length(size) * 0.5) > 0.)
				continue;
			auto consider = [&](const Vector3& q) {
				const double r = -fieldValue(root, q);
				if (r <= 2. * tol)
					return;
				if (getMinDot(root, q, 0.001 * tol) > 0.)
					return;
				out.emplace_back(q, r);
			};
			// Walks the cell's three lower faces; tol must be positive to advance. The ib and ia
			// tests avoid sampling shared edges twice: 4 steps each way give 16 + 12 + 9 = 37
			// points.
			for (int ia = 0; ia * tol <= size[0]; ++ia)
			{
				const double a = ia * tol;
				for (int ib = 0; ib * tol <= size[0]; ++ib)
				{
					const double b = ib * tol;
					consider(Vector3(lower[0] + a, lower[1] + b, lower[2]));
					if (ib != 0)
						consider(Vector3(lower[0] + a, lower[1], lower[2] + b));
					if (ib != 0 && ia != 0)
						consider(Vector3(lower[0], lower[1] + a, lower[2] + b));
				}
			}
		}
		*Debugging::outStream << "Medial axis points = " << out.size() << std::endl;
		std::stable_sort(out.begin(), out.end(), sphereComp);
		return out;
	}

	std::vector<PSphere> PackSpheres(const std::vector<PSphere>& samples, int limit)
	{
		std::vector<PSphere> out;
		for (const PSphere& s : samples)
		{
			bool inside = false;
			for (const PSphere& kept : out)
				if (lengthsq(s.center - kept.center) < kept.radius * kept.radius)
				{
					inside = true;
					break;
				}
			if (inside)
				continue;
			out.push_back(s);
			// Tested after the push, so up to limit + 1 spheres are returned.
			if (static_cast<int>(out.size()) > limit)
				break;
		}
		return out;
	}
} // namespace Pinocchio
