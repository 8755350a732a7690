// Sends the engine log of a platform test process to a file of its own under
// /tmp, removed when the process ends, instead of "log.txt" in the working folder.
#include "util/Logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    std::string g_logPath;

    void RemoveLog()
    {
        std::remove(g_logPath.c_str());
    }

    class TestLogEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            g_logPath = "/tmp/kelm_platform_tests_log_" + std::to_string(getpid()) + ".txt";
            KelmEngine::CLogger::GetSingleton().SetLogFile(g_logPath);
            std::atexit(&RemoveLog);
        }
    };

    ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new TestLogEnvironment());
}
