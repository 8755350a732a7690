// The guide (docs/scripting.md) shows the hello sample's files as listings: each listing is the
// file it names, byte for byte, and every script and configuration file of the sample is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The listings of the guide: a line "[`samples/hello/<file>`](...):", then, after blank lines,
// a fenced block; the file's name (under samples/hello/) to the block's text.
std::map<std::string, std::string> Listings(const std::string& guide)
{
    std::map<std::string, std::string> listings;
    std::istringstream lines(guide);
    std::string line, file;
    const std::string prefix = "[`samples/hello/";
    while (std::getline(lines, line))
    {
        if (line.rfind(prefix, 0) == 0 && line.size() > 2 && line.compare(line.size() - 2, 2, "):") == 0)
        {
            file = line.substr(prefix.size(), line.find('`', prefix.size()) - prefix.size());
            continue;
        }
        if (file.empty() || line.empty())
            continue;
        if (line.rfind("```", 0) != 0)
        {
            file.clear();
            continue;
        }
        std::string body;
        while (std::getline(lines, line) && line.rfind("```", 0) != 0)
            body += line + "\n";
        listings[file] = body;
        file.clear();
    }
    return listings;
}
} // namespace

TEST(HelloGuide, TheListingsAreTheSamplesFilesAndShowEveryOne)
{
    const fs::path root = fs::path(KELM_SOURCE_DIR);
    const auto listings = Listings(ReadFile(root / "docs" / "scripting.md"));
    ASSERT_TRUE(listings.count("script/hello/main_loop.lua")) << "the guide shows no listing of the game loop";
    for (const auto& [file, text] : listings)
    {
        const fs::path path = root / "samples" / "hello" / file;
        ASSERT_TRUE(fs::exists(path)) << "the guide lists " << file << ", which the sample does not hold";
        EXPECT_EQ(text, ReadFile(path)) << "the guide's listing of samples/hello/" << file << " is not the file";
    }
    // the scripts and configuration files the sample's package holds (its other files are
    // drawn at set-up)
    for (const char* folder : {"config", "script"})
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / "samples" / "hello" / folder))
            if (e.is_regular_file())
            {
                const std::string file = fs::relative(e.path(), root / "samples" / "hello").generic_string();
                EXPECT_TRUE(listings.count(file)) << "the guide does not show samples/hello/" << file;
            }
}
