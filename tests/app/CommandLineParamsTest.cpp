/*
 * Checks how a command line is split into name and value pairs, and how those pairs live on in the
 * object. A table drives the parsing rules, one test per row; the separate tests cover the stored
 * text, null input, repeated setting and lookups with a default.
 */
#include "app/CommandLineParams.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

using KelmEngine::CCommandLineParams;

namespace
{
struct ParseCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    const char* commandLine;
    std::map<std::string, std::string> expected;
};

// GoogleTest finds this by argument type and prints the command line instead of the raw bytes of
// the struct.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.commandLine;
}

class CommandLineParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(CommandLineParseTest, ParsesPairs)
{
    const ParseCase& c = GetParam();
    CCommandLineParams params(c.commandLine);
    // The whole map is compared, so an extra pair fails the test just as a missing one does.
    EXPECT_EQ(params.GetParams(), c.expected) << c.commandLine;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CommandLineParseTest,
    ::testing::Values(
        ParseCase{"SpacesQuotedMiddle", R"(a=1 b="x y" c=3)", {{"a", "1"}, {"b", "x y"}, {"c", "3"}}},
        ParseCase{"CommasAndSemicolons", "a=1,b=2;c=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        ParseCase{"SemicolonInsideQuotes", R"(loadpackage="p1/;p2/" x=1)", {{"loadpackage", "p1/;p2/"}, {"x", "1"}}},
        ParseCase{"EqualsInsideQuotes", R"(a="k=v" b=2)", {{"a", "k=v"}, {"b", "2"}}},
        ParseCase{"SpaceAfterEqualsGivesEmpty", "a= word b=2", {{"a", ""}, {"b", "2"}}},
        ParseCase{"SpacesBeforeQuoteSkipped", R"(a=   "v w" b=2)", {{"a", "v w"}, {"b", "2"}}},
        ParseCase{"UnclosedQuoteNoPair", R"(a=1 b="open)", {{"a", "1"}}},
        ParseCase{"EmptyNameUnquotedAtStart", "=v b=1", {{"", "v"}, {"b", "1"}}},
        ParseCase{"EmptyNameBeforeQuoteNoPair", R"(="v" b=1)", {{"b", "1"}}},
        ParseCase{"SecondOfSameNameWins", "a=1 a=2", {{"a", "2"}}},
        ParseCase{"WordsWithoutEqualsIgnored", "hello a=1 world", {{"a", "1"}}},
        ParseCase{"EmptyText", "", {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Commas and semicolons between pairs become spaces in the stored text, while those within quotes
// belong to the value and stay.
TEST(CommandLineParams, CanonicalFormReplacesSeparatorsOutsideQuotes)
{
    CCommandLineParams params(R"(a=1,b="x,y;z";c=3)");
    EXPECT_STREQ(params.GetAppCommandLine(), R"(a=1 b="x,y;z" c=3)");
}

TEST(CommandLineParams, NullStoresEmptyText)
{
    CCommandLineParams params(nullptr);
    EXPECT_STREQ(params.GetAppCommandLine(), "");
    EXPECT_TRUE(params.GetParams().empty());
}

// Setting a new line replaces the text but merges the pairs: a changes to 9, c is added, and b is
// still 2 although the new text lacks it.
TEST(CommandLineParams, NewCommandLineKeepsEarlierPairs)
{
    CCommandLineParams params("a=1 b=2");
    params.SetAppCommandLine("c=3 a=9");
    EXPECT_STREQ(params.GetAppCommandLine(), "c=3 a=9");
    EXPECT_STREQ(params.GetAppCommandLineByParam("a", nullptr), "9");
    EXPECT_STREQ(params.GetAppCommandLineByParam("b", nullptr), "2");
    EXPECT_STREQ(params.GetAppCommandLineByParam("c", nullptr), "3");
}

// The order matters: the first lookup shows the key is absent and that a null default stores
// nothing, and the third finds the value the second one left behind.
TEST(CommandLineParams, LookupWithDefaultStoresIt)
{
    CCommandLineParams params("a=1");
    EXPECT_EQ(params.GetAppCommandLineByParam("missing", nullptr), nullptr);
    EXPECT_STREQ(params.GetAppCommandLineByParam("missing", "dflt"), "dflt");
    EXPECT_STREQ(params.GetAppCommandLineByParam("missing", nullptr), "dflt");
    // A present key ignores the default.
    EXPECT_STREQ(params.GetAppCommandLineByParam("a", "other"), "1");
}
} // namespace
