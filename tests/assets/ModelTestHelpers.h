#pragma once
// Helpers of the model asset tests: what the application log gained during a
// step, and mesh description fixtures written by Python's xml.etree.
#include "util/Logger.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace KelmTest
{
	/** The text the application log gains from construction to Text(). */
	class LogWatch
	{
	public:
		LogWatch() : m_start(Read().size()) {}
		std::string Text() const
		{
			const std::string all = Read();
			return all.size() > m_start ? all.substr(m_start) : std::string();
		}

	private:
		static std::string Read()
		{
			std::ifstream in(KelmEngine::CLogger::GetSingleton().GetLogFile(), std::ios::binary);
			std::ostringstream out;
			out << in.rdbuf();
			return out.str();
		}
		size_t m_start;
	};

#ifdef KELM_SOURCE_DIR
	/** Writes the mesh description fixtures into the folder (ending in '/'); false when Python failed. */
	inline bool WriteMeshDescriptionFixtures(const std::string& folder)
	{
		const std::string command = "/usr/bin/python3 '" + std::string(KELM_SOURCE_DIR) +
			"/tests/assets/data/mesh_descriptions.py' '" + folder + "'";
		return std::system(command.c_str()) == 0;
	}
#endif
}
