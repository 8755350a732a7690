#pragma once
// Bone weights by heat diffusion over the mesh surface: each vertex is heated
// by the nearest bones it can see through the inside of the mesh, the heat
// spreads by the cotangent Laplacian, and the equilibrium per bone, clipped
// and normalised per vertex, is that bone's weight.

#include <memory>
#include <vector>

#include "blockworld/autorig/Mesh.h"
#include "blockworld/autorig/Skeleton.h"

namespace Pinocchio
{
	class VisibilityTester
	{
	public:
		virtual ~VisibilityTester() = default;
		virtual bool canSee(const Vector3& from, const Vector3& to) const = 0;
	};

	// The heat system of a mesh that passed its integrity check: the
	// lower-triangle rows of the cotangent Laplacian plus heat, and per vertex
	// the heat term and the bones that heat it.
	struct HeatSystem
	{
		std::vector<std::vector<std::pair<int, double>>> rows;
		std::vector<double> heat;           // H_i / D_i
		std::vector<int> closestBone;       // -1 for a skeleton without bones
		std::vector<std::vector<int>> heating; // bones that heat the vertex
	};
	HeatSystem buildHeatSystem(const Mesh& mesh, const Skeleton& skeleton, const std::vector<Vector3>& match, const VisibilityTester& tester, double initialHeatWeight);

	class AttachmentPrivate
	{
	public:
		virtual ~AttachmentPrivate() = default;
		virtual Mesh deform(const Mesh& mesh, const std::vector<Transform<>>& transforms) const = 0;
		virtual std::vector<double> getWeights(int vertex) const = 0;
		virtual AttachmentPrivate* clone() const = 0;
	};

	class Attachment
	{
	public:
		// `match` holds one position per joint; the tester is used only here.
		Attachment(const Mesh& mesh, const Skeleton& skeleton, const std::vector<Vector3>& match, const VisibilityTester* tester, double initialHeatWeight = 1.);
		Attachment(const Attachment& other);
		Attachment& operator=(const Attachment&) = delete;
		virtual ~Attachment();

		Mesh deform(const Mesh& mesh, const std::vector<Transform<>>& transforms) const;
		// One weight per bone; bone b runs from joint b + 1 to its parent.
		std::vector<double> getWeights(int vertex) const;

	private:
		std::unique_ptr<AttachmentPrivate> a;
	};

	// True when v lies within 60 degrees of the sum of the normals.
	bool vectorInCone(const Vector3& v, const std::vector<Vector3>& normals);
} // namespace Pinocchio
