// The file replace map: the line scanner against the pattern it stands for,
// replace files, direct pairs, overwrite and refused targets.
#include "assets/loader/FileReplaceMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

using namespace KelmEngine;

namespace
{
// Uses the regular expression as the reference: the scanner must agree on whether a pair exists
// and on both halves. In "a,,b,c" the first possible pair is b and c, while ",,a,,b" has none,
// because no single comma stands between two non-empty parts.
TEST(ReplaceLineScanner, FindsWhatTheCommaPatternFinds)
{
	const char* lines[] = {"a.png,b.png", "a,b,c", ",a,b", "a,", ",,", "a", "", ",a", "a,,b,c", " x , y ", ",,a,,b", "a,b,", "ab,,cd,ef"};
	const std::regex pattern("([^,]+),([^,]+)");
	for (const char* text : lines)
	{
		std::string line = text, source, target;
		std::smatch m;
		const bool expected = std::regex_search(line, m, pattern);
		// Asserts rather than expects, since the halves mean nothing once the two disagree.
		ASSERT_EQ(expected, ScanReplaceLine(line, source, target)) << text;
		if (expected)
		{
			EXPECT_EQ(m[1].str(), source) << text;
			EXPECT_EQ(m[2].str(), target) << text;
		}
	}
}

// Every line of up to seven bytes over a letter, a comma and a line feed.
TEST(ReplaceLineScanner, MatchesThePatternOnEveryShortLine)
{
	const std::regex pattern("([^,]+),([^,]+)");
	const char alphabet[] = {'a', ',', '\n'};
	for (int length = 0; length <= 7; ++length)
	{
		int count = 1;
		// Counts the lines of this length: 3 to the power of 7 is 2187 for the longest.
		for (int i = 0; i < length; ++i)
			count *= 3;
		for (int code = 0; code < count; ++code)
		{
			std::string line;
			// Reads code as a base 3 number, lowest digit first: code 5 at length 2 gives digits 2
			// and 1, a line feed and then a comma.
			for (int i = 0, rest = code; i < length; ++i, rest /= 3)
				line += alphabet[rest % 3];
			std::string source, target;
			std::smatch m;
			const bool expected = std::regex_search(line, m, pattern);
			ASSERT_EQ(expected, ScanReplaceLine(line, source, target)) << line;
			if (expected)
			{
				ASSERT_EQ(m[1].str(), source) << line;
				ASSERT_EQ(m[2].str(), target) << line;
			}
		}
	}
}

class FileReplaceMapTest : public ::testing::Test
{
protected:
	void SetUp() override { path = "/tmp/kelm_replace_" + std::to_string(getpid()) + ".txt"; }
	void TearDown() override { std::remove(path.c_str()); }
	void Write(const std::string& text) { std::ofstream(path) << text; }
	// Takes the name by value and returns it unchanged when the map has no replacement.
	std::string Lookup(CFileReplaceMap& map, std::string name)
	{
		map.ReplaceFile(name);
		return name;
	}
	std::string path;
};

TEST_F(FileReplaceMapTest, FileLinesDirectPairsAndOverwrite)
{
	// Holds a comment, a repeated source whose last line wins, a blank line, a line without a
	// target and a Windows line end that must not become part of z.png.
	Write("-- comment\na.png,b.png\na.png,c.png\n\nA.png,upper.png\nonlycomma,\nx\\y.png,z.png\r\n");
	CFileReplaceMap map(path, false);
	EXPECT_EQ("c.png", Lookup(map, "a.png"));
	EXPECT_EQ("upper.png", Lookup(map, "A.png"));
	EXPECT_EQ("z.png", Lookup(map, "x\\y.png"));
	// Backslash and slash are not treated as equal, so this spelling finds nothing.
	EXPECT_EQ("x/y.png", Lookup(map, "x/y.png"));
	EXPECT_EQ("onlycomma,", Lookup(map, "onlycomma,"));
	std::string name = "none.png";
	EXPECT_FALSE(map.ReplaceFile(name));
	EXPECT_EQ("none.png", name);

	map.LoadReplaceFile("d.png,e.png", false); // direct pair
	EXPECT_EQ("e.png", Lookup(map, "d.png"));
	map.LoadReplaceFile("d.png,", false); // empty target removes it
	EXPECT_EQ("d.png", Lookup(map, "d.png"));
	map.LoadReplaceFile("e.png,f.png", false);
	EXPECT_EQ("f.png", Lookup(map, "e.png")); // not followed further from d

	map.LoadReplaceFile("/no/such/file.txt", true); // cleared even when missing
	EXPECT_TRUE(map.IsEmpty());
}

TEST_F(FileReplaceMapTest, TargetsOutsideTheTreeAreRefused)
{
	CFileReplaceMap map;
	// An absolute path, a step up at the start, steps up that leave the tree after entering dir,
	// and a drive letter. Each refused pair leaves the map without an entry for a.png.
	for (const char* pair : {"a.png,/etc/passwd", "a.png,../secret.png", "a.png,dir/../../x.png", "a.png,C:/x.png"})
	{
		map.LoadReplaceFile(pair, false);
		EXPECT_EQ("a.png", Lookup(map, "a.png")) << pair;
	}
	// Two dots that merely begin a file name are no step to the parent folder, so this target is
	// accepted.
	map.LoadReplaceFile("a.png,dir/..x.png", false);
	EXPECT_EQ("dir/..x.png", Lookup(map, "a.png"));
}
} // namespace
