#pragma once
// The log text written since a position, for tests that look for a warning or an error line.
#include "util/Logger.h"

#include <string>

namespace KelmTerrainTest
{
	inline std::string LogSince(int pos)
	{
		const char* text = KelmEngine::CLogger::GetSingleton().GetLog(pos, -1);
		return text != nullptr ? text : "";
	}
}
