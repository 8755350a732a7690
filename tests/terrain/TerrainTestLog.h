#pragma once
// The log text written since a position, for tests that look for a warning or an error line.
#include "util/Logger.h"

#include <unistd.h>

#include <cstdlib>

#include <string>

namespace KelmTerrainTest
{
	/** The log goes to a file of the test process: the default one lies in the user's
	* writable folder, which need not exist where tests run. */
	inline std::string& TestLogFile()
	{
		static std::string path = "/tmp/kelm_terrain_tests_" + std::to_string(::getpid()) + ".log";
		return path;
	}
	inline const bool kLogInTempFolder = [] {
		KelmEngine::CLogger::GetSingleton().SetLogFile(TestLogFile());
		std::atexit([] { ::unlink(TestLogFile().c_str()); });
		return true;
	}();

	inline std::string LogSince(int pos)
	{
		const char* text = KelmEngine::CLogger::GetSingleton().GetLog(pos, -1);
		return text != nullptr ? text : "";
	}
}
