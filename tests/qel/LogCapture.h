#pragma once
// Points the application log at a per-process temp file and reads back what a
// test wrote to it.
#include "util/Logger.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace QELTest
{
class LogCapture
{
public:
	LogCapture()
	{
		static const std::string s_path = "/tmp/kelm_qel_tests_" + std::to_string(::getpid()) + ".log";
		KelmEngine::CLogger& log = KelmEngine::CLogger::GetSingleton();
		if (log.GetLogFile() != s_path)
		{
			log.SetAppendMode(false);
			log.SetLogFile(s_path);
			log.SetForceFlush(true);
			std::atexit([] { std::remove(s_path.c_str()); });
		}
		m_start = log.GetPos();
	}
	std::string Text()
	{
		const char* s = KelmEngine::CLogger::GetSingleton().GetLog(m_start, -1);
		return s ? std::string(s) : std::string();
	}
	bool Contains(const std::string& needle) { return Text().find(needle) != std::string::npos; }

private:
	int m_start = 0;
};
} // namespace QELTest
