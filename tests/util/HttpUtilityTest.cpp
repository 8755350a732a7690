/*
 * Checks URL escaping in its string and buffer forms, the query builder and the MD5 helper.
 */
#include "util/HttpUtility.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KelmEngine;

TEST(HttpUtilityTest, UrlEncodeAndDecode)
{
    struct Case { std::string plain, encoded; };
    const std::vector<Case> cases = {
        {"a b/c", "a+b%2Fc"},
        {"-_.!~*'()", "-_.!~*'()"},
        {"\xe4\xb8\xad", "%E4%B8%AD"},
        {"k=v&x", "k%3Dv%26x"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CHttpUtility::UrlEncode(c.plain), c.encoded);
        EXPECT_EQ(CHttpUtility::UrlDecode(c.encoded), c.plain);
    }
}

TEST(HttpUtilityTest, MalformedEscapesBecomeQuestionMarks)
{
    // Only the '%' of a broken escape is replaced; the characters after it stay as text.
    EXPECT_EQ(CHttpUtility::UrlDecode("%4"), "?4");
    EXPECT_EQ(CHttpUtility::UrlDecode("%zz"), "?zz");
    EXPECT_EQ(CHttpUtility::UrlDecode("%"), "?");
    EXPECT_EQ(CHttpUtility::UrlDecode("%2f"), "/");
    // An escaped zero byte ends the result, so "cd" is lost.
    EXPECT_EQ(CHttpUtility::UrlDecode("ab%00cd"), "ab");
    char buf[16];
    EXPECT_EQ(UrlDecode("a+%41", buf), 3);
    EXPECT_STREQ(buf, "a A");
}

TEST(HttpUtilityTest, BufferEncodeIsBounded)
{
    char buf[5];
    // The full text "a%2Fb" needs 6 bytes with its terminator; in 5 the last character is dropped
    // and the result stays terminated.
    int n = UrlEncode("a/b", buf, sizeof(buf));
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(buf, "a%2F");
}

TEST(UrlBuilderTest, BuildsQuery)
{
    CUrlBuilder b;
    b.SetBaseURL("u");
    EXPECT_EQ(b.ToString(), "u");
    b.AppendParam("a", "1");
    // A parameter with an empty name does not appear in the query.
    b.AppendParam("", "2");
    b.AppendParam("b", "x y");
    EXPECT_EQ(b.ToString(), "u?a=1&b=x+y");
    EXPECT_STREQ(b.GetParam("b"), "b");
    EXPECT_EQ(b.GetParam("zz"), nullptr);
}

TEST(UrlBuilderTest, InsertParamGrowsWithEmptyPairs)
{
    CUrlBuilder b;
    b.SetBaseURL("u");
    // Positions 0 to 2 are filled with empty pairs, which ToString() skips.
    b.InsertParam(3, "k", "v");
    EXPECT_TRUE(b.HasParams());
    EXPECT_EQ(b.ToString(), "u?k=v");
    // A null name keeps the name "k" at that position and replaces only the value.
    b.InsertParam(3, nullptr, "w");
    EXPECT_EQ(b.ToString(), "u?k=w");
    CUrlBuilder onlyEmpty;
    onlyEmpty.SetBaseURL("u");
    onlyEmpty.InsertParam(0, nullptr, "x");
    // The nameless pair is skipped, yet the list is not empty, so the '?' is written.
    EXPECT_EQ(onlyEmpty.ToString(), "u?");
}

TEST(HttpUtilityTest, HashStringMD5)
{
    EXPECT_EQ(CHttpUtility::HashStringMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    std::string out;
    CHttpUtility::HashStringMD5(out, "abc");
    EXPECT_EQ(out, "900150983cd24fb0d6963f7d28e17f72");
}
