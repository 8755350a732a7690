#pragma once
// What the kelm program tests of the scene script library share: a temporary
// folder removed with its contents, a whole file as text and a command's output.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace SceneProgramTest
{
class TempFolder
{
public:
	explicit TempFolder(const char* prefix = "kelm_scene_api_")
	{
		std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
		m_path = ::mkdtemp(tmpl.data());
	}
	~TempFolder()
	{
		std::error_code ec;
		std::filesystem::remove_all(m_path, ec);
	}
	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;
	const std::string& Path() const { return m_path; }

private:
	std::string m_path;
};

inline std::string ReadText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

inline std::string CommandOutput(const std::string& command)
{
	std::string out;
	if (FILE* pipe = ::popen(command.c_str(), "r"))
	{
		char buffer[256];
		while (std::fgets(buffer, sizeof(buffer), pipe))
			out += buffer;
		::pclose(pipe);
	}
	return out;
}
} // namespace SceneProgramTest
