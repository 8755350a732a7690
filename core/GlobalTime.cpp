#include "core/GlobalTime.h"

namespace KelmEngine
{
	int64_t globalTime = 0;
} // namespace KelmEngine
