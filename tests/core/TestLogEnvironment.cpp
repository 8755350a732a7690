// Sends the application log of this test process to a private temporary file
// and removes it at the end, so parallel test runs leave nothing behind.
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
	class TestLogEnvironment : public ::testing::Environment
	{
	public:
		void SetUp() override
		{
			m_sPath = "/tmp/kelm_core_tests_log_" + std::to_string(getpid()) + ".txt";
			// a file an earlier process with the same id left behind would hold its lines
			std::remove(m_sPath.c_str());
			KelmEngine::CLogger::GetSingleton().SetLogFile(m_sPath);
		}
		void TearDown() override
		{
			KelmEngine::CLogger::GetSingleton().CloseLog();
			std::remove(m_sPath.c_str());
		}

	private:
		std::string m_sPath;
	};

	[[maybe_unused]] ::testing::Environment* const g_pLogEnvironment =
		::testing::AddGlobalTestEnvironment(new TestLogEnvironment());
}
