#include "blockworld/autorig/VisTester.h"

#include <cmath>

namespace Pinocchio
{
	bool VisTester::canSee(const Vector3& from, const Vector3& to) const
	{
		const double atTarget = fieldValue(root, to);
		const double total = length(to - from);
		if (std::isnan(total))
			return true;
		const Vector3 step = (to - from) / 100.;
		double left = total;
		// At most 101 samples: a segment of zero length would never use up its length.
		for (int k = 1; left >= 0. && k <= 101; ++k)
		{
			const double d = fieldValue(root, from + step * double(k));
			if (d > 0.01)
				return false;
			if (d + atTarget + left <= 0.01)
				return true;
			left -= total / 100.;
		}
		return true;
	}
} // namespace Pinocchio
