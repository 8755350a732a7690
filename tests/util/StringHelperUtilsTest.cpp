/*
 * Fixes the behaviour of StringHelper's text utilities: splitting, case mapping, XML filtering,
 * image-and-rectangle parsing, file masks, suffix checks and UTF-16 trimming. Each test passes
 * literal input and compares the result, the output arguments, or both. Several cases record rules
 * that differ from common library habits, so a change to the helpers that looks harmless can fail
 * here. Some tests reuse an output variable across calls to show whether a call appends,
 * overwrites or leaves it alone.
 */
#include "util/StringHelper.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KelmEngine;

TEST(StringUtilsTest, SplitAndDevide)
{
    std::vector<std::string> out;
    StringHelper::split("a,,b", ",", out);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "", "b"}));
    out.clear();
    // Empty input gives one empty piece, not an empty list.
    StringHelper::split("", ",", out);
    EXPECT_EQ(out, (std::vector<std::string>{""}));
    out.clear();
    // The delimiter is matched as a whole string, not as a set of characters, so ", " does not
    // split "a,b".
    StringHelper::split("a,b", ", ", out);
    EXPECT_EQ(out, (std::vector<std::string>{"a,b"}));
    // The list is not cleared before this call: split appends, so the earlier "a,b" stays in
    // front.
    StringHelper::split("x;", ";", out);
    EXPECT_EQ(out, (std::vector<std::string>{"a,b", "x", ""}));

    struct Case { const char* in; const char* head; const char* tail; };
    for (const auto& c : std::vector<Case>{{"key=value", "key", "value"}, {"key", "key", ""}, {"=v", "", "v"}})
    {
        // The junk values show that both outputs are overwritten, even when there is no separator
        // and the tail has to become empty.
        std::string h = "junk", t = "junk";
        StringHelper::DevideString(c.in, h, t, '=');
        EXPECT_EQ(h, c.head);
        EXPECT_EQ(t, c.tail);
    }
}

TEST(StringUtilsTest, CaseAndXml)
{
    // The bytes c3 89 are one accented letter in UTF-8. They must pass through both calls
    // unchanged, as only ASCII letters are mapped.
    std::string s = "AbC\xc3\x89z";
    StringHelper::make_lower(s);
    EXPECT_EQ(s, "abc\xc3\x89z");
    StringHelper::make_upper(s);
    EXPECT_EQ(s, "ABC\xc3\x89Z");

    // The literal is split because a hex escape takes every hex digit that follows, so "\x01b"
    // would be read as one character. Byte 01 is a control character that XML 1.0 forbids, and c0
    // never occurs in valid UTF-8. The remove call returns false when it had to drop something.
    std::string bad = std::string("a\x01" "b\xc0" "c");
    EXPECT_FALSE(StringHelper::checkValidXMLChars(bad));
    EXPECT_FALSE(StringHelper::removeInValidXMLChars(bad));
    EXPECT_EQ(bad, "abc");
    std::string good = "tab\there\nline \xe4\xb8\xad";
    EXPECT_TRUE(StringHelper::removeInValidXMLChars(good));
    EXPECT_EQ(good, "tab\there\nline \xe4\xb8\xad");
    EXPECT_TRUE(StringHelper::checkValidXMLChars(""));
}

TEST(StringUtilsTest, ImageAndRect)
{
    std::string image;
    RECT r{};
    // The four numbers are left, top, width and height, so right is 1 + 3 = 4 and bottom is 2 + 4
    // = 6.
    EXPECT_EQ(StringHelper::GetImageAndRect("Texture/a.png;1 2 3 4", image, &r), &r);
    EXPECT_EQ(image, "Texture/a.png");
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 6);
    // Two numbers do not make a rectangle, so the result is null, yet the image name is still
    // filled in.
    EXPECT_EQ(StringHelper::GetImageAndRect("Texture/a.png#1 2", image, &r), nullptr);
    EXPECT_EQ(image, "Texture/a.png");
    EXPECT_EQ(StringHelper::GetImageAndRect("Texture/a.png", image), nullptr);
    EXPECT_EQ(image, "Texture/a.png");
    // With no rectangle passed in, four numbers still give a non-null result, whose storage the
    // test neither supplies nor frees.
    RECT* shared = StringHelper::GetImageAndRect("b.png#0 0 8 8", image);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->right, 8);
}

TEST(StringUtilsTest, ParsersAndCopies)
{
    EXPECT_TRUE(StringHelper::IsNumber("0123"));
    EXPECT_TRUE(StringHelper::IsNumber(""));
    EXPECT_FALSE(StringHelper::IsNumber("-1"));
    EXPECT_TRUE(StringHelper::IsLetter("abcXYZ"));
    EXPECT_FALSE(StringHelper::IsLetter("ab1"));
    EXPECT_EQ(StringHelper::StrToInt(nullptr), 0);
    EXPECT_EQ(StringHelper::StrToInt("42x"), 42);
    EXPECT_DOUBLE_EQ(StringHelper::StrToFloat("1.5"), 1.5);
    EXPECT_FALSE(StringHelper::RegularMatch("a", "a"));
    EXPECT_EQ(StringHelper::ToCString("a\\b"), "a\\\\b");
    EXPECT_EQ(StringHelper::StrReplace("a/b/c", '/', '\\'), "a\\b\\c");
}

TEST(StringUtilsTest, FileMasks)
{
    struct Case { const char* text; const char* mask; bool match; };
    // These are not shell rules. After plain text a dot in the mask stands for one arbitrary
    // character, so "ab." matches "abc" but not "ab"; right after a star it needs a real dot, so
    // "*." takes "abc." but not "abc". A star does not cross a slash, and "a*c" does not match
    // "abc".
    const std::vector<Case> cases = {
        {"abc.txt", "*.txt", true},
        {"a.b.txt", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"dir/a.txt", "*.txt", false},
        {"dir/a.txt", "dir/*.txt", true},
        {"abc", "*", true},
        {"abc.", "*", false},
        {"abc", "*.*", false},
        {"a.b", "*.*", true},
        {"abc", "a*c", false},
        {"abxc", "a*c", false},
        {"ab.", "ab.", true},
        {"abc", "ab.", true},
        {"ab", "ab.", false},
        {"abc.", "*.", true},
        {"abc", "*.", false},
        {"a.b.c", "*.c", true},
        {"a.b.c", "*.b*", true},
        {"a.c", "*.b*", false},
        {"dir/x", "*/x", true},
        {"name.lua", "name.*", true},
        {"name", "name.*", false},
        {"x.lua", "*.lua", true},
        {"x.luac", "*.lua", false},
        {"", "*", false},
        {"abc", "", false},
        {"a", "**", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringHelper::MatchWildcard(c.text, c.mask), c.match) << c.text << " ~ " << c.mask;
}

TEST(StringUtilsTest, Endings)
{
    // A question mark in the suffix stands for one character, here the 'l' of "lua".
    EXPECT_TRUE(StringHelper::StrEndsWith("file.lua", "?ua"));
    EXPECT_TRUE(StringHelper::StrEndsWith("file.lua", ""));
    EXPECT_FALSE(StringHelper::StrEndsWith("lua", "x.lua"));
    EXPECT_FALSE(StringHelper::StrEndsWith("file.lub", "lua"));
    // The word form also needs a space or the start of the text before the suffix.
    EXPECT_TRUE(StringHelper::StrEndsWithWord("say hello", "hello"));
    EXPECT_FALSE(StringHelper::StrEndsWithWord("sayhello", "hello"));
    EXPECT_TRUE(StringHelper::StrEndsWithWord("hello", "hello"));
}

TEST(StringUtilsTest, Utf16Vectors)
{
    // U+3000 is the ideographic space and is trimmed like the ASCII one. Only the end is trimmed;
    // the next case keeps its leading space.
    std::vector<char16_t> v = {0x61, 0x20, 0x3000};
    StringHelper::TrimUTF16Vector(v);
    EXPECT_EQ(v, (std::vector<char16_t>{0x61}));
    std::vector<char16_t> w = {0x20, 0x61};
    StringHelper::TrimUTF16Vector(w);
    EXPECT_EQ(w.size(), 2u);
    std::vector<char16_t> spaces = {0x20, 0x09};
    StringHelper::TrimUTF16Vector(spaces);
    EXPECT_TRUE(spaces.empty());

    std::vector<char16_t> x = {1, 2, 3};
    // An index past the end or below zero leaves the vector alone. A valid index is the first
    // element removed, so 1 keeps one element.
    StringHelper::TrimUTF16VectorFromIndex(x, 5);
    StringHelper::TrimUTF16VectorFromIndex(x, -1);
    EXPECT_EQ(x.size(), 3u);
    StringHelper::TrimUTF16VectorFromIndex(x, 1);
    EXPECT_EQ(x, (std::vector<char16_t>{1}));

    EXPECT_EQ(StringHelper::GetIndexOfLastNotChar16({'a', 'b', ' ', ' '}, ' '), 1);
    EXPECT_EQ(StringHelper::GetIndexOfLastNotChar16({' '}, ' '), -1);

    EXPECT_TRUE(StringHelper::IsCJKUnicode(0x4E2D));
    EXPECT_TRUE(StringHelper::IsCJKUnicode(0xAC00));
    EXPECT_FALSE(StringHelper::IsCJKUnicode(0x0041));
    // U+2FE0 lies in the unassigned gap just after the Kangxi radicals, which end at U+2FDF, so it
    // tests a range boundary.
    EXPECT_FALSE(StringHelper::IsCJKUnicode(0x2FE0));
    EXPECT_TRUE(StringHelper::IsUnicodeSpace(0x00A0));
    // U+200B, the zero width space, is a format character in Unicode and does not count as a space
    // here.
    EXPECT_FALSE(StringHelper::IsUnicodeSpace(0x200B));
}
