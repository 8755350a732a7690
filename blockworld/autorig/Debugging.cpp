/*
 * Creates the discarding stream on first call, so outStream's initialiser finds it constructed.
 */
#include "blockworld/autorig/Debugging.h"

#include <fstream>

namespace Pinocchio::Debugging
{
	std::ostream& discardStream()
	{
		static std::ofstream unopened;
		return unopened;
	}

	std::ostream* outStream = &discardStream();
} // namespace Pinocchio::Debugging
