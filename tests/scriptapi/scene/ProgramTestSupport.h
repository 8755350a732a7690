#pragma once
// What the kelm program tests of the script libraries share: a temporary folder
// removed with its contents, a whole file as text, a command's output and a
// script package that kelm runs offscreen.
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
/** A script package with its own writable folder, removed with its contents: its game loop
 * is script/main_loop.lua. The program tests that use it name KELM_PROGRAM and include
 * tests/KelmChildProcess.h first. */
class Package
{
public:
	explicit Package(const char* prefix) : m_folder(prefix)
	{
		std::filesystem::create_directories(m_folder.Path() + "/config");
		std::filesystem::create_directories(m_folder.Path() + "/script");
		std::filesystem::create_directories(Writable());
		Write("config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	}

	std::string Writable() const { return m_folder.Path() + "/writable"; }
	std::string Log() const { return ReadText(Writable() + "/log.txt"); }
	void Write(const std::string& relative, const std::string& text) const
	{
		std::ofstream(m_folder.Path() + "/" + relative, std::ios::binary) << text;
	}
#ifdef KELM_PROGRAM
	/** Runs kelm offscreen until the script exits; its exit status. */
	int Run() const
	{
		return KelmTest::RunToExit(KELM_PROGRAM, m_folder.Path(), {"writablepath=" + Writable()},
			{{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}}, 180.0);
	}
#endif

private:
	TempFolder m_folder;
};
} // namespace SceneProgramTest
