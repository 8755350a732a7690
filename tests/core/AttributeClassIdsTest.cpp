// Every reflected class of the engine's sources answers either an id by class
// name or one entry of the fixed-id table, and no entry is answered by two
// classes: attribute classes are found by id, so two classes under one id would
// share one field table.
#include "core/AttributeClassIds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::string ReadSource(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

std::string Trim(const std::string& s)
{
	const size_t a = s.find_first_not_of(" \t\r\n");
	const size_t b = s.find_last_not_of(" \t\r\n");
	return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

/** The entry named after "AttributeClassId::" in text, or "" when there is none. */
std::string EntryIn(const std::string& text)
{
	const std::string marker = "AttributeClassId::";
	const size_t at = text.find(marker);
	if (at == std::string::npos)
		return std::string();
	size_t end = at + marker.size();
	while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
		++end;
	return text.substr(at + marker.size(), end - at - marker.size());
}

struct Override
{
	std::string file;
	std::string returned; // the expression after "return"
};

std::vector<Override> FindOverrides()
{
	std::vector<Override> found;
	const fs::path root(KELM_SOURCE_DIR);
	const std::set<std::string> skipped = {"tests", "fuzz", "bench", "samples", "scripts", "cmake"};
	for (const auto& top : fs::directory_iterator(root))
	{
		const std::string name = top.path().filename().string();
		if (!top.is_directory() || skipped.count(name) || name[0] == '.' || name.rfind("build", 0) == 0)
			continue;
		for (const auto& entry : fs::recursive_directory_iterator(top.path()))
		{
			const std::string ext = entry.path().extension().string();
			if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
				continue;
			const std::string text = ReadSource(entry.path());
			const std::string marker = "GetAttributeClassID() override";
			for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
			{
				const size_t ret = text.find("return", at);
				const size_t semi = text.find(';', at);
				Override o{fs::relative(entry.path(), root).string(), std::string()};
				if (ret != std::string::npos && semi != std::string::npos && ret < semi)
					o.returned = Trim(text.substr(ret + 6, semi - ret - 6));
				// a control's enum: "AttributeClassID = AttributeClassId::X" in the same file
				if (o.returned == "AttributeClassID")
				{
					const size_t def = text.find("AttributeClassID = ");
					if (def != std::string::npos)
						o.returned = Trim(text.substr(def + 19, text.find_first_of(",}", def) - def - 19));
				}
				found.push_back(o);
			}
		}
	}
	return found;
}
} // namespace

TEST(AttributeClassIds, EveryClassAnswersAnIdByNameOrItsOwnFixedEntry)
{
	const std::vector<Override> overrides = FindOverrides();
	ASSERT_GT(overrides.size(), 30u);
	std::map<std::string, std::string> answeredBy;
	for (const Override& o : overrides)
	{
		if (o.returned == "IAttributeFields::GetAttributeClassID()")
			continue;
		const std::string entry = EntryIn(o.returned);
		ASSERT_FALSE(entry.empty()) << o.file << " answers \"" << o.returned << "\": a fixed id comes from the table";
		const auto [it, added] = answeredBy.emplace(entry, o.file);
		EXPECT_TRUE(added) << entry << " is answered in " << it->second << " and in " << o.file;
	}
	// each fixed id of the table belongs to a class that answers it
	EXPECT_EQ(answeredBy.size(), sizeof(KelmEngine::AttributeClassId::kFixed) / sizeof(int));
}
