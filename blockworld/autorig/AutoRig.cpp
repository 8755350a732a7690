/*
 * Chains the rigging stages, each feeding the next, from mesh preparation to bone weights. One
 * distance field serves sampling, connecting, refinement and the visibility tests, so it must
 * outlive them all. Both early returns leave the attachment null.
 */
#include "blockworld/autorig/AutoRig.h"

#include "blockworld/autorig/Embedding.h"
#include "blockworld/autorig/Refinement.h"
#include "blockworld/autorig/VisTester.h"

namespace Pinocchio
{
	RigResult AutoRig(const Skeleton& skeleton, const Mesh& mesh)
	{
		RigResult result;
		const Mesh prepared = PrepareMesh(mesh);
		if (prepared.m_Vertices.empty())
			return result;
		const std::unique_ptr<DistanceField> field = ConstructDistanceField(prepared, 0.01);
		const std::vector<PSphere> samples = SampleMedialSurface(*field, 0.01);
		const std::vector<PSphere> spheres = PackSpheres(samples, 1000);
		const PtGraph graph = ConnectSamples(*field, spheres);
		const std::vector<std::vector<int>> candidates = ComputePossibilities(graph, spheres, skeleton);
		const std::vector<int> embedding = DiscreteEmbed(graph, spheres, skeleton, candidates);
		if (embedding.empty())
			return result;
		const std::vector<Vector3> points = SplitPaths(embedding, graph, skeleton);

		// Refinement gets the centres of all samples, not just of the packed spheres.
		std::vector<Vector3> centres;
		centres.reserve(samples.size());
		for (const PSphere& s : samples)
			centres.push_back(s.center);
		result.jointPositions = RefineEmbedding(*field, centres, points, skeleton);

		const VisTester tester(*field);
		// Weights are indexed by the vertices of the prepared mesh, so a mesh to deform must match
		// its vertex count.
		result.attachment = std::make_unique<Attachment>(prepared, skeleton, result.jointPositions, &tester, 1.);
		return result;
	}
} // namespace Pinocchio
