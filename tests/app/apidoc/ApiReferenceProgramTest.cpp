// The committed script API reference (docs/api/) is what kelm_apidoc makes
// from the registrations of this tree: a binding added, removed or changed
// without refreshing the pages fails here.
#include "app/apidoc/ScriptApiReference.h"
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

std::map<std::string, std::string> MarkdownFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    {
        if (!entry.is_regular_file() || entry.path().extension() != ".md")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files[entry.path().filename().string()] = text.str();
    }
    return files;
}

// "line N: committed ... / made ..." for the first line that differs.
std::string FirstDifference(const std::string& committed, const std::string& made)
{
    std::istringstream a(committed), b(made);
    std::string la, lb;
    for (int line = 1;; ++line)
    {
        const bool moreA = static_cast<bool>(std::getline(a, la));
        const bool moreB = static_cast<bool>(std::getline(b, lb));
        if (!moreA && !moreB)
            return "line endings differ";
        if (!moreA || !moreB || la != lb)
            return "line " + std::to_string(line) + ": committed \"" + (moreA ? la : "(end)") + "\", made \"" +
                   (moreB ? lb : "(end)") + "\"";
    }
}

TEST(ApiReferenceProgram, CommittedPagesAreWhatTheRegistrationsMake)
{
    const fs::path made = fs::temp_directory_path() / ("kelm_apidoc_made_" + std::to_string(::getpid()));
    fs::remove_all(made);
    ASSERT_EQ(0, KelmTest::RunToExit(KELM_APIDOC, "", {made.string()}, {}, 120.0)) << "kelm_apidoc failed";
    const auto fresh = MarkdownFiles(made);
    fs::remove_all(made);
    ASSERT_TRUE(fresh.count("README.md"));

    const auto committed = MarkdownFiles(fs::path(KELM_SOURCE_DIR) / "docs" / "api");
    std::string stale;
    for (const auto& [name, text] : fresh)
    {
        const auto it = committed.find(name);
        if (it == committed.end())
            stale += "  docs/api/" + name + " is missing\n";
        else if (it->second != text)
            stale += "  docs/api/" + name + " differs (" + FirstDifference(it->second, text) + ")\n";
    }
    for (const auto& [name, text] : committed)
        if (!fresh.count(name))
            stale += "  docs/api/" + name + " is no longer made (remove it)\n";
    EXPECT_TRUE(stale.empty()) << "the script API reference is stale:\n"
                               << stale << "refresh it with: cmake --build build --target apidoc";
}
} // namespace
