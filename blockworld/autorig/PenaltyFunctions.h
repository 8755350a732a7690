#pragma once
// The nine penalty functions that score one placement of a joint during the
// discrete embedding. Each reads the search context and the partial match.

#include "blockworld/autorig/Embedding.h"

namespace Pinocchio
{
	// y0 below x0, y1 above x1, linear in between.
	double smoothInterp(double x, double x0, double y0, double x1, double y1);

	// Marks a placement as impossible: above 1 after any weight.
	constexpr double kReject = 1e10;

#define KELM_PENALTY(Name)                                                              \
	class Name : public PenaltyFunction                                                 \
	{                                                                                   \
	public:                                                                             \
		using PenaltyFunction::PenaltyFunction;                                         \
		double score(const PartialMatch& match, int candidate, int joint) const override; \
	};

	KELM_PENALTY(DistPF)      // bone length against path length
	KELM_PENALTY(GlobalDotPF) // direction from the parent and the siblings
	KELM_PENALTY(SymPF)       // symmetric bones of similar length
	KELM_PENALTY(DoublePF)    // the path runs over vertices earlier bones took
	KELM_PENALTY(FootPF)      // feet on the ground
	KELM_PENALTY(DupPF)       // a joint on its parent's vertex
	KELM_PENALTY(DotPF)       // bone direction against the template
	KELM_PENALTY(ExtremPF)    // an extremity at the end of the shape
	KELM_PENALTY(DisjointPF)  // closer to an unrelated branch than the skeleton allows
#undef KELM_PENALTY
} // namespace Pinocchio
