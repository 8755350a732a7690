#include "util/RegexSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;

TEST(RegexSearchTest, SearchesLikeTheEcmaScriptGrammar)
{
	struct Case { const char* pattern; std::string text; bool found; };
	const std::vector<Case> cases = {
		{".*jpg", "textures/a.jpg", true},
		{"\\.jpg$", "a.jpg.bak", false},
		{"^script/", "my/script/a.lua", false},
		{"script/", "my/script/a.lua", true},
		{"a|b|c", "xxc", true},
		{"(ab)+c", "ababac", false},
		{"(ab)+c", "xababc", true},
		{"(?:ab){2}c", "abc", false},
		{"x{2,3}y", "xxxy", true},
		{"^x{2,3}y", "xxxxy", false},
		{"x{2,}", "xx", true},
		{"x{,2}", "x{,2}", true}, // not a quantifier: read as text
		{"[a-c]+\\d", "zzb7", true},
		{"[^a-c]", "abc", false},
		{"[\\w.]+@", "a.b@", true},
		{"\\bcat\\b", "concat", false},
		{"\\bcat\\b", "a cat!", true},
		{"\\Bcat", "concat", true},
		{"\\s+", "a\tb", true},
		{"\\S", " \t", false},
		{"a.c", "a\nc", false},
		{"\\x41", "A", true},
		{"[]", "a", false},
		{"[^]", "a", true},
		{"(a*)*b", std::string(5000, 'a'), false},
		{"", "", true},
		{"a??b", "b", true},
	};
	for (const Case& c : cases)
	{
		CRegexSearch re;
		std::string error;
		ASSERT_TRUE(re.Compile(c.pattern, &error)) << c.pattern << ": " << error;
		EXPECT_EQ(c.found, re.Search(c.text)) << c.pattern << " in " << c.text.substr(0, 40);
	}
}

TEST(RegexSearchTest, MatchTakesTheWholeText)
{
	CRegexSearch re;
	ASSERT_TRUE(re.Compile("\\\\\\\\(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}) (\\d{1,5})"));
	EXPECT_TRUE(re.Match("\\\\127.0.0.1 8099"));
	EXPECT_FALSE(re.Match("\\\\127.0.0.1 8099x"));
	EXPECT_FALSE(re.Match("x\\\\127.0.0.1 8099"));
	EXPECT_TRUE(re.Search("x\\\\127.0.0.1 8099"));
}

TEST(RegexSearchTest, RefusesWhatItCannotRun)
{
	const std::vector<std::string> bad = {"(", "a)", "[a", "*a", "a**", "\\1", "(?=a)", "a{3,1}", "x{5000}",
		"(((((x{1000}){1000}){1000})))", std::string(200, '(') + std::string(200, ')'), "\\", "\\q", "[z-a]"};
	for (const std::string& pattern : bad)
	{
		CRegexSearch re;
		std::string error;
		EXPECT_FALSE(re.Compile(pattern, &error)) << pattern;
		EXPECT_FALSE(error.empty()) << pattern;
		EXPECT_FALSE(re.Search("x")) << pattern;
	}
}

TEST(RegexSearchTest, LongTextIsSearchedWithoutDeepCalls)
{
	// a backtracking matcher recurses per character here and overflows the stack
	const std::string text = std::string(8 << 20, 'a') + "b";
	CRegexSearch re;
	ASSERT_TRUE(re.Compile("(a|aa)*b$"));
	EXPECT_TRUE(re.Search(text));
	ASSERT_TRUE(re.Compile(".*c"));
	EXPECT_FALSE(re.Search(text));
}
