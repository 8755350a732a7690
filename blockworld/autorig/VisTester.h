#pragma once
// Visibility through the inside of a mesh, tested on its distance field.

#include "blockworld/autorig/Attachment.h"
#include "blockworld/autorig/DistanceField.h"

namespace Pinocchio
{
	class VisTester : public VisibilityTester
	{
	public:
		// The field is borrowed and must outlive the tester.
		explicit VisTester(const DistanceField& field) : root(field) {}

		// Walks the segment in about 100 steps; false as soon as a sample lies
		// more than 0.01 outside the mesh.
		bool canSee(const Vector3& from, const Vector3& to) const override;

	private:
		const DistanceField& root;
	};
} // namespace Pinocchio
