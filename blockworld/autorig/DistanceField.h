#pragma once
// The signed distance field of a prepared mesh: an octree over the unit cube
// whose cells store the signed distance at their eight corners (negative
// inside the mesh) and interpolate trilinearly in between. The root owns the
// tree; a finished field is read-only and may be queried from any thread.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "blockworld/autorig/DiffNum.h"
#include "blockworld/autorig/Mesh.h"

namespace Pinocchio
{
	// Corner c has the upper x when bit 0 is set, upper y for bit 1, upper z for bit 2.
	template <int Dim>
	struct DistData
	{
		std::array<double, 1 << Dim> dists{};
	};

	template <class Data, int Dim>
	class DNode : public Data
	{
	public:
		static constexpr int numChildren = 1 << Dim;

		bool isLeaf() const { return !children[0]; }
		const DNode* getChild(int c) const { return children[c].get(); }

		DNode* parent = nullptr;
		std::array<std::unique_ptr<DNode>, numChildren> children;
		int childIndex = -1;
		PRect<double, Dim> rect;
	};

	using FieldNode = DNode<DistData<3>, 3>;

	// Nodes reached from the root by the first five levels of a path code.
	struct ArrayIndexer
	{
		static constexpr int tableSize = 32768;
		std::vector<const FieldNode*> table;
	};

	template <class Data, int Dim, class Indexer>
	class DRootNode : public DNode<Data, Dim>, public Indexer
	{
	};

	using DistanceField = DRootNode<DistData<3>, 3, ArrayIndexer>;

	// Entry q spreads the ten bits of q three apart, most significant bit first.
	extern const std::array<int32_t, 1024> interLeave3LookupTable;

	// The cell path of a point, three bits per level; coordinates outside the
	// unit cube are clamped to its boundary cells.
	uint32_t pathCode(const Vector3& p);

	Mesh PrepareMesh(const Mesh& m);
	std::unique_ptr<DistanceField> ConstructDistanceField(const Mesh& m, double tol);

	const FieldNode* locateLeaf(const DistanceField& root, const Vector3& p);
	double evaluate(const FieldNode& node, const Vector3& p);
	double evaluateWithGradient(const FieldNode& node, const Vector3& p, Vector3& gradient);
	int countNodes(const FieldNode& node);
	int maxLevel(const FieldNode& node);

	// Descends by comparison with the cell centres (a point on a dividing plane
	// goes to the lower side).
	inline const FieldNode* descend(const FieldNode* node, const Vector3& p)
	{
		while (!node->isLeaf())
		{
			const Vector3 m = node->rect.getCenter();
			node = node->getChild(int(p[0] > m[0]) + 2 * int(p[1] > m[1]) + 4 * int(p[2] > m[2]));
		}
		return node;
	}

	// The leaf's trilinear interpolation carried out in the number type T
	// (double or a differentiable number). The leaf is fixed by the caller.
	template <class T>
	T interpolateLeaf(const FieldNode& leaf, const PVector<T, 3>& p)
	{
		const Vector3 size = leaf.rect.upper - leaf.rect.lower;
		PVector<T, 3> u, w;
		for (int i = 0; i < 3; ++i)
		{
			u[i] = (p[i] - T(leaf.rect.lower[i])) / T(size[i]);
			w[i] = T(1.) - u[i];
		}
		T sum = T(0.);
		for (int e = 0; e < 8; ++e)
		{
			const T& wx = (e & 1) ? u[0] : w[0];
			const T& wy = (e & 2) ? u[1] : w[1];
			const T& wz = (e & 4) ? u[2] : w[2];
			sum = sum + (wx * wy) * wz * T(leaf.dists[e]);
		}
		return sum;
	}

	// The field at a point given in any number type: the leaf is located from
	// the plain coordinates, the interpolation runs in T.
	template <class T>
	T evaluateField(const DistanceField& root, const PVector<T, 3>& p)
	{
		const Vector3 plain(plainValue(p[0]), plainValue(p[1]), plainValue(p[2]));
		return interpolateLeaf(*locateLeaf(root, plain), p);
	}

	// Plain value at a point: locate the leaf, then interpolate.
	inline double fieldValue(const DistanceField& root, const Vector3& p)
	{
		return interpolateLeaf(*locateLeaf(root, p), p);
	}
} // namespace Pinocchio
