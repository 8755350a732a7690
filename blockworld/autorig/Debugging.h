#pragma once
// The rigging core's diagnostic stream. It starts on a file stream opened on
// no file, so everything written is discarded until a host points it elsewhere.
// Shared by the whole process and written without a lock.

#include <iosfwd>

namespace Pinocchio::Debugging
{
	extern std::ostream* outStream;

	// The stream in effect at start-up (discards everything).
	std::ostream& discardStream();
} // namespace Pinocchio::Debugging
