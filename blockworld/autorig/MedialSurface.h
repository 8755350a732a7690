#pragma once
// Samples of the medial surface (where the distance field folds) with the
// largest empty sphere around each, and the packing of those spheres.

#include <vector>

#include "blockworld/autorig/DistanceField.h"

namespace Pinocchio
{
	struct PSphere
	{
		PSphere() : radius(0.) {}
		PSphere(const Vector3& c, double r) : center(c), radius(r) {}

		Vector3 center;
		double radius;
	};

	// Smallest dot product of the unit gradients at the corners of p ± (h, h, h).
	double getMinDot(const DistanceField& root, const Vector3& p, double h);
	// Sorted by decreasing radius; equal radii keep the order they were found in.
	std::vector<PSphere> SampleMedialSurface(const DistanceField& root, double tol);
	bool sphereComp(const PSphere& a, const PSphere& b);
	// Keeps spheres whose centres lie outside every sphere kept before; stops
	// once more than `limit` are kept.
	std::vector<PSphere> PackSpheres(const std::vector<PSphere>& samples, int limit);
} // namespace Pinocchio
