#include "util/StringBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace KelmEngine;

TEST(StringBuilderTest, FreshBuilderAndCStr)
{
    StringBuilder sb;
    EXPECT_EQ(sb.str(), nullptr);
    EXPECT_EQ(sb.capacity(), 0u);
    EXPECT_STREQ(sb.c_str(), "");
    EXPECT_EQ(sb.capacity(), 32u);
    EXPECT_TRUE(sb.empty());
}

TEST(StringBuilderTest, GrowthAndReserve)
{
    StringBuilder sb;
    std::string b33(33, 'x');
    sb.append(b33.data(), 33);
    EXPECT_EQ(sb.capacity(), 64u);
    EXPECT_EQ(sb.ToString(), b33);

    StringBuilder r(32);
    r.resize(20);
    r.reserve(10);
    EXPECT_EQ(r.length(), 10u);
    EXPECT_EQ(r.capacity(), 32u);
    r.reserve(0);
    EXPECT_EQ(r.str(), nullptr);
    EXPECT_EQ(r.capacity(), 0u);
    r.append("again");
    EXPECT_EQ(r.ToString(), "again");

    StringBuilder big(3000);
    EXPECT_EQ(big.capacity(), 4096u);
    EXPECT_EQ(CQELPool_Char_alloc_t::GetPoolClass(4096), -1);
    EXPECT_EQ(CQELPool_Char_alloc_t::GetPoolClass(2048), 6);
    EXPECT_EQ(CQELPool_Char_alloc_t::GetPoolClass(32), 0);
}

// An exact reservation takes the size asked for (no power of two), keeps the
// text, and a smaller one only cuts the length as reserve does.
TEST(StringBuilderTest, ReserveExact)
{
    StringBuilder sb;
    sb.append("abc", 3);
    sb.reserve_exact(1000);
    EXPECT_EQ(sb.capacity(), 1000u);
    EXPECT_EQ(sb.ToString(), "abc");
    sb.reserve_exact(500);
    EXPECT_EQ(sb.capacity(), 1000u);
    EXPECT_EQ(sb.ToString(), "abc");
    sb.reserve_exact(2);
    EXPECT_EQ(sb.ToString(), "ab");
    const std::string more(997, 'm');
    sb.append(more.data(), more.size()); // 999 bytes: still fits with room for the zero
    EXPECT_EQ(sb.capacity(), 1000u);
    EXPECT_EQ(sb.ToString(), "ab" + more);
}

TEST(StringBuilderTest, AppendForms)
{
    StringBuilder sb("ab");
    EXPECT_EQ(sb.capacity(), 32u);
    sb.append(std::string("c\0d", 3));
    sb.append('e');
    sb.append((const char*)nullptr);
    sb.append(nullptr, 4);
    StringBuilder other("fg");
    sb.append(other);
    sb.appendLine("h");
    sb.appendHex(0xAF);
    sb.append(-12);
    sb.append(34u);
    sb.append(-5LL);
    sb.append(18446744073709551615ULL);
    EXPECT_EQ(sb.ToString(), "abcefgh\nAF-1234-518446744073709551615");
}

TEST(StringBuilderTest, FloatsAndDoubles)
{
    struct Case { double v; bool isFloat; const char* text; };
    const std::vector<Case> cases = {
        {1e7, true, "1e7"},
        {0.1, true, "0.1"},
        {-1e-8, false, "-0"},
        {1e-7, false, "0.000000"},
        {1e-7, true, "0"},
        {1234567, false, "1.23457e6"},
        {999999.5, false, "1e6"},
        {1e200, false, "1e200"},
        {0.00123456, false, "0.001234"},
        {0.5, false, "0.5"},
        {123.456, false, "123.456"},
        {100, false, "100"},
        {123456.7, false, "123457"},
        {-2.5, false, "-2.5"},
        {std::numeric_limits<double>::infinity(), false, "INF"},
        {-std::numeric_limits<double>::infinity(), false, "-INF"},
        {std::nan(""), false, "NaN"},
    };
    for (const auto& c : cases)
    {
        StringBuilder sb;
        if (c.isFloat)
            sb.append((float)c.v);
        else
            sb.append(c.v);
        EXPECT_EQ(sb.ToString(), c.text) << c.v;
    }
}

TEST(StringBuilderTest, BinaryAndWriteAt)
{
    StringBuilder sb;
    sb.append("xy");
    EXPECT_EQ(sb.appendBinary((uint16_t)0x0201), 2u);
    EXPECT_EQ(sb.appendBinary((uint32_t)0x06050403), 4u);
    EXPECT_EQ(sb.length(), 8u);
    EXPECT_EQ(sb[2], 1);
    EXPECT_EQ(sb[7], 6);
    sb.WriteAt(1, "Z", 1);
    EXPECT_EQ(sb[1], 'Z');
    EXPECT_EQ(sb.length(), 8u);
    sb.WriteAt(100, "end", 3);
    EXPECT_EQ(sb.length(), 103u);
    EXPECT_GE(sb.capacity(), 103u);
    EXPECT_EQ(std::string(sb.str() + 100, 3), "end");
    sb.WriteAt(0, nullptr, 3);
    EXPECT_EQ(sb.length(), 103u);
}

TEST(StringBuilderTest, RemoveAndSearch)
{
    StringBuilder sb("abcdefg");
    sb.remove(2, 5);
    EXPECT_EQ(sb.ToString(), "abfg");
    sb.remove(5, 5);
    EXPECT_EQ(sb.ToString(), "abfg");
    sb.remove(3);
    EXPECT_EQ(sb.ToString(), "abf");
    sb.pop_back();
    EXPECT_EQ(sb.ToString(), "ab");
    EXPECT_EQ(sb.back(), 'b');
    EXPECT_EQ(sb.index('a'), 0);
    EXPECT_EQ(sb.rindex('a'), 0);
    EXPECT_EQ(sb.index('z'), -1);
    EXPECT_EQ(sb.rindex('z'), -1);
    StringBuilder empty;
    EXPECT_EQ(empty.index('a'), -1);
    sb.clear();
    EXPECT_TRUE(sb.empty());
    EXPECT_EQ(sb.capacity(), 32u);
}

TEST(StringBuilderTest, LongAppendsKeepContent)
{
    StringBuilder sb;
    std::string expected;
    for (int i = 0; i < 2000; ++i)
    {
        std::string piece = "piece" + std::to_string(i) + ";";
        sb.append(piece);
        expected += piece;
    }
    EXPECT_EQ(sb.ToString(), expected);
    StringBuilder copy(sb);
    EXPECT_EQ(copy.ToString(), expected);
    StringBuilder moved(std::move(copy));
    EXPECT_EQ(moved.ToString(), expected);
}
