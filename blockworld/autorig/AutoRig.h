#pragma once
// The whole rigging run in one call: joint positions inside the mesh from a
// template skeleton, refined, with bone weights over the mesh's vertices.

#include <memory>
#include <vector>

#include "blockworld/autorig/Attachment.h"

namespace Pinocchio
{
	struct RigResult
	{
		std::vector<Vector3> jointPositions; // normalised frame of the prepared mesh
		std::unique_ptr<Attachment> attachment;
	};

	// Empty when the mesh is not one piece or the skeleton does not fit.
	RigResult AutoRig(const Skeleton& skeleton, const Mesh& mesh);
} // namespace Pinocchio
