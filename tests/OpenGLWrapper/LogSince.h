#pragma once
// Reading what the application log gained during a test.
#include "util/Logger.h"

#include <cstdlib>
#include <string>

namespace KelmTest
{
	/** The log text written since construction (or the last Restart). */
	class LogSince
	{
	public:
		LogSince() { KelmEngine::CLogger::GetSingleton().SetForceFlush(true); Restart(); }
		void Restart() { m_start = KelmEngine::CLogger::GetSingleton().GetPos(); }
		std::string Text() const
		{
			KelmEngine::CLogger& log = KelmEngine::CLogger::GetSingleton();
			const int end = log.GetPos();
			const char* text = end > m_start ? log.GetLog(m_start, end - m_start) : nullptr;
			return text ? text : "";
		}
		bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }

	private:
		int m_start = 0;
	};
}
