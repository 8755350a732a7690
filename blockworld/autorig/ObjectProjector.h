#pragma once
// Nearest-object queries over a fixed set of points or triangles: a binary
// tree of boxes built by median splits on x, y, z in turn, searched depth
// first with pruning by box distance. Read-only after construction; each
// thread searches with its own stack, so projectors may be queried from
// several threads at once.

#include <algorithm>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "blockworld/autorig/Debugging.h"
#include "blockworld/autorig/RigGeometry.h"

namespace Pinocchio
{
	// The point of the closed triangle ABC that the region tests pick for p.
	Vector3 closestPointOnTriangle(const Vector3& p, const Vector3& A, const Vector3& B, const Vector3& C);

	struct Vec3Object
	{
		Vec3Object() = default;
		Vec3Object(const Vector3& p) : pos(p) {}
		PRect<double, 3> boundingRect() const { return PRect<double, 3>(pos); }
		double sortKey(int axis) const { return pos[axis]; }
		Vector3 project(const Vector3&) const { return pos; }

		Vector3 pos;
	};

	struct Tri3Object
	{
		Tri3Object() = default;
		Tri3Object(const Vector3& a, const Vector3& b, const Vector3& c) : p1(a), p2(b), p3(c) {}
		PRect<double, 3> boundingRect() const
		{
			return PRect<double, 3>(componentMin(componentMin(p1, p2), p3), componentMax(componentMax(p1, p2), p3));
		}
		double sortKey(int axis) const { return p1[axis] + p2[axis] + p3[axis]; }
		Vector3 project(const Vector3& q) const { return closestPointOnTriangle(q, p1, p2, p3); }

		Vector3 p1, p2, p3;
	};

	struct ProjectorNode
	{
		PRect<double, 3> box;
		int left = -1;  // first child, -1 at a leaf
		int right = -1; // second child, or the object index at a leaf
	};

	inline double boxDistSq(const PRect<double, 3>& box, const Vector3& q)
	{
		double d = 0.;
		for (int i = 0; i < 3; ++i)
		{
			if (box.lower[i] > q[i])
				d += (box.lower[i] - q[i]) * (box.lower[i] - q[i]);
			else if (q[i] > box.upper[i])
				d += (q[i] - box.upper[i]) * (q[i] - box.upper[i]);
		}
		return d;
	}

	template <int Dim, class Obj>
	class ObjectProjector
	{
		static_assert(Dim == 3, "the rigging core projects in three dimensions");

	public:
		// Throws std::length_error for an empty list: there is no tree to build.
		explicit ObjectProjector(const std::vector<Obj>& objs) : objects(objs)
		{
			const int n = static_cast<int>(objects.size());
			if (n == 0)
				throw std::length_error("ObjectProjector over no objects");
			std::vector<int> sorted[3];
			for (int d = 0; d < 3; ++d)
			{
				sorted[d].resize(n);
				std::iota(sorted[d].begin(), sorted[d].end(), 0);
				// Stable: equal keys keep index order, so the tree is the same everywhere.
				std::stable_sort(sorted[d].begin(), sorted[d].end(), [&](int a, int b) { return objects[a].sortKey(d) < objects[b].sortKey(d); });
			}
			nodes.reserve(2 * n - 1);
			std::vector<char> inLeft(n, 0);
			build(sorted, 0, inLeft);
		}

		Vector3 project(const Vector3& q) const
		{
			// One search stack per thread and object kind; it grows as needed.
			thread_local std::vector<std::pair<double, int>> todo;
			todo.clear();
			Vector3 result;
			double best = 1e37;
			todo.emplace_back(boxDistSq(nodes[0].box, q), 0);
			for (;;)
			{
				while (!todo.empty() && todo.back().first > best)
					todo.pop_back();
				if (todo.empty())
					return result;
				const ProjectorNode& node = nodes[todo.back().second];
				todo.pop_back();
				if (node.left < 0)
				{
					const Vector3 r = objects[node.right].project(q);
					const double d = lengthsq(q - r);
					if (d <= best)
					{
						result = r;
						best = d;
					}
					continue;
				}
				const double dl = boxDistSq(nodes[node.left].box, q);
				if (dl < best)
					todo.emplace_back(dl, node.left);
				const double dr = boxDistSq(nodes[node.right].box, q);
				if (dr < best)
					todo.emplace_back(dr, node.right);
				const size_t s = todo.size();
				if (s >= 2 && todo[s - 1].first > todo[s - 2].first)
					std::swap(todo[s - 1], todo[s - 2]);
				if (s >= 9996)
					*Debugging::outStream << "Large todo list, likely to fail" << std::endl;
			}
		}

		std::vector<ProjectorNode> nodes;
		std::vector<Obj> objects;

	private:
		int build(std::vector<int> (&lists)[3], int axis, std::vector<char>& inLeft)
		{
			const int index = static_cast<int>(nodes.size());
			nodes.emplace_back();
			const size_t k = lists[0].size();
			if (k == 1)
			{
				const int obj = lists[0][0];
				nodes[index].box = objects[obj].boundingRect();
				nodes[index].box.empty = false;
				nodes[index].right = obj;
				return index;
			}
			const size_t half = k / 2;
			for (size_t i = 0; i < k; ++i)
				inLeft[lists[axis][i]] = i < half;
			std::vector<int> leftLists[3], rightLists[3];
			for (int d = 0; d < 3; ++d)
			{
				leftLists[d].reserve(half);
				rightLists[d].reserve(k - half);
				for (int idx : lists[d])
					(inLeft[idx] ? leftLists[d] : rightLists[d]).push_back(idx);
				std::vector<int>().swap(lists[d]); // the parts replace the list
			}
			const int next = (axis + 1) % 3;
			const int left = build(leftLists, next, inLeft);
			const int right = build(rightLists, next, inLeft);
			nodes[index].left = left;
			nodes[index].right = right;
			PRect<double, 3> box = nodes[left].box;
			box |= nodes[right].box;
			nodes[index].box = box;
			return index;
		}
	};
} // namespace Pinocchio
