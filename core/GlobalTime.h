#pragma once

#include <cstdint>

namespace KelmEngine
{
	/** The engine's global time in milliseconds; the frame loop advances it and
	 * animated textures pick their frame by it. */
	extern int64_t globalTime;
} // namespace KelmEngine
