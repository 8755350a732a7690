// Sends this test process's log to a private file under /tmp, removed at the end.
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string& LogPath()
{
	static std::string s_path;
	return s_path;
}

/** Engine singletons made during the tests may still log while the process
 * ends, after TearDown: the file is removed once more at exit. */
void RemoveLogAtExit()
{
	std::remove(LogPath().c_str());
}

class IoTestLogEnvironment : public ::testing::Environment
{
public:
	void SetUp() override
	{
		LogPath() = "/tmp/kelm_io_tests_log_" + std::to_string(getpid()) + ".txt";
		KelmEngine::CLogger::GetSingleton().SetLogFile(LogPath());
		KelmEngine::CLogger::GetSingleton().SetForceFlush(true);
		std::atexit(&RemoveLogAtExit);
	}
	void TearDown() override
	{
		KelmEngine::CLogger::GetSingleton().CloseLog();
		std::remove(LogPath().c_str());
	}
};

[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new IoTestLogEnvironment());
} // namespace
