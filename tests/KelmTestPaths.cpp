#include "tests/KelmTestPaths.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

const char* kelm_test_path(const char* relativeToBuild)
{
	// One text per relative path, kept for the program's life: callers hold the pointer.
	static std::mutex s_lock;
	static std::map<std::string, std::string> s_paths;
	std::lock_guard<std::mutex> hold(s_lock);
	auto [at, added] = s_paths.try_emplace(relativeToBuild);
	if (added)
		at->second = (std::filesystem::path(kelm_test_binary_dir()) / relativeToBuild).lexically_normal().string();
	return at->second.c_str();
}
