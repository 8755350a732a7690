#pragma once
// Crossings of the line through a point, along a direction fixed at
// construction, with a mesh. The mesh is projected onto the plane across the
// direction and its triangles filed in a 32 x 32 grid over the projected box.
// Holds a reference to the mesh, which must outlive it unchanged.

#include <vector>

#include "blockworld/autorig/Mesh.h"

namespace Pinocchio
{
	class Intersector
	{
	public:
		Intersector(const Mesh& m, const Vector3& direction);

		void init();
		void getIndex(const Vector2& pt, int& x, int& y) const;
		// Crossing points on both sides of p; triangles whose projection holds
		// p are appended to `tris` (as the index of their first half-edge).
		std::vector<Vector3> intersect(const Vector3& p, std::vector<int>* tris = nullptr) const;
		std::vector<Vector3> intersect_orig(const Vector3& p, std::vector<int>* tris = nullptr) const;

		const Vector3& getDir() const { return dir; }

		static constexpr int cells_ = 32;

	private:
		// The grid cell under p's projection q; null outside the projected box.
		const std::vector<int>* cellOf(const Vector3& p, Vector2& q) const;

		const Mesh* mesh;
		Vector3 dir;
		Vector3 axisU, axisV;
		PRect<double, 2> projBounds;
		std::vector<Vector2> projPoints;
		std::vector<Vector3> scaledNormals;
		std::vector<std::vector<int>> cells;
	};
} // namespace Pinocchio
