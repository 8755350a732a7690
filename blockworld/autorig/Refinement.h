#pragma once
// Continuous refinement of an embedding: gradient steps with a doubling line
// search on an energy that keeps bones inside the mesh near its medial
// surface, at the template's lengths and directions, and symmetric.

#include <memory>
#include <vector>

#include "blockworld/autorig/DistanceField.h"
#include "blockworld/autorig/ObjectProjector.h"
#include "blockworld/autorig/Skeleton.h"

namespace Pinocchio
{
	// The context of one refinement. Borrows the field and the skeleton.
	struct RP
	{
		// Throws std::length_error for an empty list of medial points.
		RP(const DistanceField& field, const Skeleton& skel, const std::vector<Vector3>& medialSurface);

		const DistanceField* distanceField;
		const Skeleton& skeleton;
		std::unique_ptr<ObjectProjector<3, Vec3Object>> projector;
	};

	// One definition for double, DiffNum<-1> and DiffNum<6>.
	template <class T>
	T computeEmbeddingEnergy(const std::vector<PVector<T, 3>>& match, const RP& rp);

	std::vector<Vector3> optimizeEmbedding1D(std::vector<Vector3> embedding, std::vector<Vector3> dir, const RP& rp);
	// An empty list of medial points leaves the embedding as it is.
	std::vector<Vector3> RefineEmbedding(const DistanceField& field, const std::vector<Vector3>& medialSurface, const std::vector<Vector3>& initialEmbedding, const Skeleton& skeleton);
} // namespace Pinocchio
