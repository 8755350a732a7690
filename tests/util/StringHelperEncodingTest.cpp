#include "util/StringHelper.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <vector>

using namespace KelmEngine;

namespace
{
    std::u16string U16(std::initializer_list<char16_t> units) { return std::u16string(units); }

    class LocaleTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const char* old = setlocale(LC_ALL, nullptr);
            m_old = old ? old : "C";
            setlocale(LC_ALL, "C.UTF-8");
        }
        void TearDown() override { setlocale(LC_ALL, m_old.c_str()); }
        std::string m_old;
    };
}

TEST(UTF8Test, RoundTripsIncludingSurrogatePairs)
{
    const std::vector<std::string> texts = {
        "", "plain ascii", "caf\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9f\x98\x80", "a\xf0\x9f\x98\x80z\xe2\x82\xac",
        "\xf4\x8f\xbf\xbf", std::string("nul\0inside", 10),
    };
    for (const auto& t : texts)
    {
        std::u16string u16;
        EXPECT_TRUE(StringHelper::UTF8ToUTF16(t, u16));
        std::string back;
        EXPECT_TRUE(StringHelper::UTF16ToUTF8(u16, back));
        EXPECT_EQ(back, t);
    }
    std::u16string u16;
    StringHelper::UTF8ToUTF16("\xf0\x9f\x98\x80", u16);
    EXPECT_EQ(u16, U16({0xD83D, 0xDE00}));
    std::string utf8;
    StringHelper::UTF16ToUTF8(U16({0xD83D, 0xDE00}), utf8);
    EXPECT_EQ(utf8, "\xf0\x9f\x98\x80");
}

TEST(UTF8Test, InvalidSequencesAreDroppedWithTheByteThatBrokeThem)
{
    struct Case { std::string in; std::u16string out; };
    const std::vector<Case> cases = {
        {"\xc3\x41", U16({})},
        {"\xc3\x41z", U16({'z'})},
        {"a\xc0\x80z", U16({'a', 'z'})},
        {"\xed\xa0\x80x", U16({'x'})},
        {"\xf4\x90\x80\x80x", U16({'x'})},
        {"ok\xe4\xb8", U16({'o', 'k'})},
        {"\xff", U16({})},
    };
    for (const auto& c : cases)
    {
        std::u16string u16 = u"stale";
        EXPECT_TRUE(StringHelper::UTF8ToUTF16(c.in, u16));
        EXPECT_EQ(u16, c.out);
    }
}

TEST(UTF8Test, DecoderResults)
{
    auto decode = [](const std::string& s) {
        const char* p = s.data();
        return StringHelper::DecodeUTF8Char(p, s.data() + s.size());
    };
    EXPECT_EQ(decode("\xc0\x80"), -1);
    EXPECT_EQ(decode("\xed\xa0\x80"), -1);
    EXPECT_EQ(decode("\xf4\x90\x80\x80"), -1);
    EXPECT_EQ(decode("\xe4\xb8"), -2);
    EXPECT_EQ(decode(""), -2);
    EXPECT_EQ(decode("\xe4\xb8\xad"), 0x4E2D);
}

TEST(UTF8Test, BrokenSurrogatesAreDropped)
{
    struct Case { std::u16string in; std::string out; };
    const std::vector<Case> cases = {
        {U16({0xD83D, 0x0041}), ""},          // the letter goes with the broken pair
        {U16({0xD83D, 0x0041, 'b'}), "b"},
        {U16({'x', 0xDE00}), "x"},            // a lone low surrogate
        {U16({'x', 0xD83D}), "x"},            // a high surrogate at the end
        {U16({0xD83D, 0xD83D, 0xDE00}), ""},  // the second high surrogate goes with the first
    };
    for (const auto& c : cases)
    {
        std::string out = "stale";
        EXPECT_TRUE(StringHelper::UTF16ToUTF8(c.in, out));
        EXPECT_EQ(out, c.out);
    }
}

TEST(UTF8Test, CharCountAndSubstrings)
{
    EXPECT_EQ(StringHelper::GetUnicodeCharNum("a\xe4\xb8\xad\xf0\x9f\x98\x80"), 3);
    EXPECT_EQ(StringHelper::GetUnicodeCharNum(""), 0);
    EXPECT_EQ(StringHelper::GetUnicodeCharNum("ab\xe4\xb8"), 0);

    EXPECT_EQ(StringHelper::UniSubString("abcdef", 2, 4), "bcd");
    EXPECT_EQ(StringHelper::UniSubString("abc", 2, 0), "");
    EXPECT_EQ(StringHelper::UniSubString("abc", 4, 9), "");
    EXPECT_EQ(StringHelper::UniSubString("abcdef", 3, 1), "cdef");
    EXPECT_EQ(StringHelper::UniSubString("a\xe4\xb8\xad" "b", 2, 2), "\xe4\xb8\xad");
    EXPECT_THROW(StringHelper::UniSubString("abc", 0, 2), std::out_of_range);
}

TEST(EncodingConvertTest, EqualNamesReturnTheSameObject)
{
    std::string s = "text";
    EXPECT_EQ(&StringHelper::EncodingConvert("utf-8", "utf-8", s), &s);
    EXPECT_EQ(&StringHelper::EncodingConvert("", "", s), &s);
    EXPECT_EQ(StringHelper::EncodingConvert("utf-8", "gbk", std::string()), "");
}

TEST(EncodingConvertTest, CodePages)
{
    EXPECT_EQ(StringHelper::EncodingConvert("utf-8", "utf-16le", "ab"), std::string("a\0b\0", 4));
    // gb2312 round trip
    std::string zh = "\xe4\xb8\xad\xe6\x96\x87";
    std::string gb = StringHelper::EncodingConvert("utf-8", "gb2312", zh);
    EXPECT_EQ(gb, "\xd6\xd0\xce\xc4");
    EXPECT_EQ(StringHelper::EncodingConvert("gb2312", "utf-8", gb), zh);
    // a stateful code page starts every text in its initial state and ends it there
    const std::string jp = "\xe6\x97\xa5";
    const std::string first = StringHelper::EncodingConvert("utf-8", "ISO-2022-JP", jp);
    EXPECT_EQ(first, "\x1b$BF|\x1b(B");
    EXPECT_EQ(StringHelper::EncodingConvert("utf-8", "ISO-2022-JP", jp), first);
}

TEST(EncodingConvertTest, EveryFailureGivesTheInputUnchanged)
{
    struct Case { const char* from; const char* to; std::string in; };
    const std::vector<Case> cases = {
        {"no-such-codepage", "utf-8", "abc"},
        {"utf-8", "utf-16le", "a\xff" "b"},                       // invalid input
        {"utf-8", "utf-16le", "a\xe4\xb8"},                       // cut input
        {"utf-16le", "utf-8", std::string("\x00\xdc" "A\0", 4)}, // a lone low surrogate
        {"utf-16le", "utf-8", std::string("a\0b\0c", 5)},        // an odd byte at the end
        {"utf-8", "utf-32le", std::string(100, 'x')},            // needs more than twice the input plus two
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringHelper::EncodingConvert(c.from, c.to, c.in), c.in) << c.from << " to " << c.to;
    // a short text still fits into the four-byte encoding
    EXPECT_EQ(StringHelper::EncodingConvert("utf-8", "utf-32le", "a"), std::string("a\0\0\0", 4));
    // a conversion after a failure starts afresh
    EXPECT_EQ(StringHelper::EncodingConvert("utf-8", "utf-16le", "ab"), std::string("a\0b\0", 4));
}

TEST(EncodingConvertTest, AnsiFormsCheckTheDefaultCodePage)
{
    // with the default code page the ANSI forms give valid text back as it is, and invalid text too
    EXPECT_STREQ(StringHelper::UTF8ToAnsi("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_STREQ(StringHelper::UTF8ToAnsi("bad\xff"), "bad\xff");
    EXPECT_STREQ(StringHelper::AnsiToUTF8("plain"), "plain");
    EXPECT_EQ(StringHelper::UTF8ToAnsi(nullptr), nullptr);
    EXPECT_EQ(StringHelper::AnsiToUTF8(nullptr), nullptr);
}

TEST_F(LocaleTest, HtmlCharacterReferences)
{
    EXPECT_EQ(StringHelper::EncodingConvert("HTML", "", "&#72;&#105;"), "Hi");
    EXPECT_EQ(StringHelper::EncodingConvert("HTML", "", "&#65x"), "xA");
    EXPECT_EQ(StringHelper::EncodingConvert("HTML", "", "&#233;"), "\xc3\xa9");
    EXPECT_EQ(StringHelper::EncodingConvert("", "HTML", "a<b"), "a<b");
    EXPECT_EQ(StringHelper::EncodingConvert("", "HTML", "\xc3\xa9!"), "&#233;!");
}

TEST_F(LocaleTest, LocaleConversions)
{
    size_t len = 0;
    const wchar_t* w = StringHelper::MultiByteToWideChar("caf\xc3\xa9", 0, &len);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(w[3], (wchar_t)0xE9);
    EXPECT_STREQ(StringHelper::WideCharToMultiByte(L"caf\u00e9"), "caf\xc3\xa9");
    EXPECT_EQ(StringHelper::WideCharToMultiByte(L"ab", nullptr, 0), 2);
    char buf[8];
    EXPECT_EQ(StringHelper::WideCharToMultiByte(L"ab", buf, 2), 2);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(StringHelper::MultiByteToWideChar(nullptr), nullptr);
    StringHelper::MultiByteToWideChar("\xff\xfe", 0, &len);
    EXPECT_EQ(len, 0u);
}
