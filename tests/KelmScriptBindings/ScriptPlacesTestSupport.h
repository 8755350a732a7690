#pragma once
// What the kelm program tests of where script entries run share: the place list
// kelm_apidoc --places prints, read into lines of words, and a folder kelm runs
// in (its boot-strapper names script/main_loop.lua; the writable folder holds
// the log). Both tests write Lua tables of entries into scripts, so names are
// quoted as Lua string literals here.
#include "tests/KelmChildProcess.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace KelmTest
{
/** A Lua string literal of text (names and messages only: no control characters). */
inline std::string LuaQuote(const std::string& text)
{
	std::string out = "\"";
	for (char c : text)
	{
		if (c == '"' || c == '\\')
			out += '\\';
		out += c;
	}
	return out + "\"";
}

/** The short name an error names an owner by: its last dotted part. */
inline std::string ShortName(const std::string& path)
{
	const std::size_t dot = path.rfind('.');
	return dot == std::string::npos ? path : path.substr(dot + 1);
}

/** The lines of kelm_apidoc --places, each split into its words (lines of fewer than three words dropped). */
inline std::vector<std::vector<std::string>> PlaceLines(const std::string& places)
{
	std::vector<std::vector<std::string>> lines;
	std::istringstream in(places);
	for (std::string line; std::getline(in, line);)
	{
		std::istringstream words(line);
		std::vector<std::string> w;
		for (std::string word; words >> word;)
			w.push_back(word);
		if (w.size() >= 3)
			lines.push_back(w);
	}
	return lines;
}

/** What kelm_apidoc at the given path prints for --places; empty when it fails. */
inline std::string ReadPlaces(const std::string& apidoc)
{
	const std::string listing =
		(std::filesystem::temp_directory_path() / ("kelm_places_" + std::to_string(::getpid()))).string();
	const int status = RunToExit(apidoc, "", {"--places"}, {}, 120.0, {listing, ""});
	std::string places = status == 0 ? ReadText(listing) : std::string();
	std::filesystem::remove(listing);
	return places;
}

/** A folder kelm runs in, removed with the object: config/bootstrapper.xml
 * names script/main_loop.lua, which the test writes with the other scripts. */
struct KelmRunFolder
{
	std::string root;

	explicit KelmRunFolder(const std::string& prefix)
	{
		std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
		root = ::mkdtemp(tmpl.data());
		for (const char* folder : {"/config", "/script", "/writable"})
			std::filesystem::create_directories(root + folder);
		std::ofstream(root + "/config/bootstrapper.xml")
			<< "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
	}
	~KelmRunFolder()
	{
		std::error_code ec;
		std::filesystem::remove_all(root, ec);
	}
	KelmRunFolder(const KelmRunFolder&) = delete;
	KelmRunFolder& operator=(const KelmRunFolder&) = delete;

	std::string Writable() const { return root + "/writable"; }
	std::string Log() const { return ReadText(root + "/writable/log.txt"); }
	void Write(const std::string& relative, const std::string& text) const { std::ofstream(root + "/" + relative) << text; }
};
} // namespace KelmTest
