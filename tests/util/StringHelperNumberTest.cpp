/*
 * Pins the exact text that StringHelper's number formatters and its small printf-style formatter
 * produce, including refused input and full buffers. Two local helpers format into a stack buffer,
 * check that the returned count equals the length of the text, and hand the text back for
 * comparison. The formatter cases share one buffer, so each result is copied into a list before
 * the next call overwrites it.
 */
#include "util/StringHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace KelmEngine;

namespace
{
    // The len argument is passed on as the buffer limit, so it must not exceed the 80 bytes of
    // buf. Base 2 can need 66 of them: 64 digits, a sign and the terminator.
    std::string Itoa(int64_t v, int radix = 10, int len = 32)
    {
        char buf[80];
        int n = StringHelper::fast_itoa(v, buf, len, radix);
        EXPECT_EQ(n, (int)strlen(buf));
        return buf;
    }
    std::string Dtoa(double v, int precision = 5)
    {
        char buf[40];
        int n = StringHelper::fast_dtoa(v, buf, sizeof(buf), precision, 10);
        EXPECT_EQ(n, (int)strlen(buf)) << v;
        return buf;
    }
}

TEST(FastItoaTest, Integers)
{
    EXPECT_EQ(Itoa(0), "0");
    EXPECT_EQ(Itoa(-255, 16), "-ff");
    EXPECT_EQ(Itoa(255, 2), "11111111");
    EXPECT_EQ(Itoa(1, 1), "");
    EXPECT_EQ(Itoa(1, 17), "");
    // A number that does not fit loses its leading digits: with a limit of 5, 123456 keeps only
    // its last three.
    EXPECT_EQ(Itoa(123456, 10, 5), "456");
    // INT64_MIN has no positive counterpart in int64_t, so a plain signed negation would overflow
    // here.
    EXPECT_EQ(Itoa(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(Itoa(INT64_MAX), "9223372036854775807");
}

TEST(FastDtoaTest, FixedPointRoundedHalfAwayFromZero)
{
    struct Case { double v; int precision; const char* text; };
    // 0.125 is exact in binary, so at precision 2 it is a true tie and shows the rounding
    // direction. The tiny negatives differ on purpose: -0.000001 keeps its sign as "-0", while
    // -0.0000001, ten times smaller, gives "0".
    const std::vector<Case> cases = {
        {1.5, 5, "1.5"},
        {0.05, 5, "0.05"},
        {-0.5, 5, "-0.5"},
        {0.123456, 5, "0.12346"},
        {12.3456789, 5, "12.34568"},
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        {0.000001, 5, "0"},
        {-0.000001, 5, "-0"},
        {-0.0000001, 5, "0"},
        {3.0, 5, "3"},
        {1e15, 5, "1000000000000000"},
        {0.1, 5, "0.1"},
        {1.999999, 5, "2"},
        {0.123452, 5, "0.12345"},
        {0.123455, 5, "0.12346"},
        {-12.5, 0, "-13"},
        {std::nan(""), 5, "0"},
        {INFINITY, 5, "0"},
        {1e19, 5, "10000000000000000000"},
        // magnitudes where value times 10^(precision+1) leaves the 64-bit range
        {123456789012345.5, 5, "123456789012345.5"},
        {-123456789012345.5, 5, "-123456789012345.5"},
        {123456789012.123456, 5, "123456789012.12346"},
        {4503599627370495.5, 5, "4503599627370495.5"},
        {4503599627370495.5, 0, "4503599627370496"},
        {1e300, 5, "1e+300"},
        {-1e300, 5, "-1e+300"},
        {1e21, 5, "1e+21"},
        {1.7976931348623157e308, 5, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dtoa(c.v, c.precision), c.text) << c.v << " precision " << c.precision;
    char buf[8];
    // The buffer starts uninitialised, so the empty string proves that a refused base still writes
    // a terminator.
    EXPECT_EQ(StringHelper::fast_dtoa(0.5, buf, sizeof(buf), 5, 1), 0);
    EXPECT_STREQ(buf, "");
}

TEST(FastSprintfTest, Conversions)
{
    struct Case { std::string expected; std::string actual; };
    char b[128];
    std::vector<Case> cases;
    auto add = [&](const char* expected) { cases.push_back({expected, b}); };
    StringHelper::fast_sprintf(b, "%5s|", "ab"); add("   ab|");
    StringHelper::fast_sprintf(b, "%03x", 255); add("0ff");
    StringHelper::fast_sprintf(b, "%X", 0xABCDu); add("abcd");
    StringHelper::fast_sprintf(b, "%c", 65); add("A");
    // An unknown conversion prints nothing and takes no argument, so the 7 is still there for %d.
    StringHelper::fast_sprintf(b, "%q%d", 7); add("7");
    StringHelper::fast_sprintf(b, "%05d", -5); add("-0005");
    StringHelper::fast_sprintf(b, "%5d", -5); add("   -5");
    StringHelper::fast_sprintf(b, "%d%%", 50); add("50%");
    StringHelper::fast_sprintf(b, "%f", 1.25); add("1.25");
    StringHelper::fast_sprintf(b, "%ld", 1L); add("d");
    StringHelper::fast_sprintf(b, "%.2f", 1.0); add(".2f");
    StringHelper::fast_sprintf(b, "msg={count=%d,filenames='%s'};", 2, "a;b"); add("msg={count=2,filenames='a;b'};");
    StringHelper::fast_sprintf(b, "end%"); add("end");
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(FastSprintfTest, BoundedForm)
{
    char b[16];
    memset(b, 'Z', sizeof(b));
    // The limit counts the terminator: 4 leaves room for three characters.
    StringHelper::fast_snprintf(b, 4, "abcdef");
    EXPECT_STREQ(b, "abc");
    memset(b, 'Z', sizeof(b));
    // With a limit of 0 not even a terminator is written, which the 'Z' fill makes visible.
    StringHelper::fast_snprintf(b, 0, "abc");
    EXPECT_EQ(b[0], 'Z');
    StringHelper::fast_snprintf(b, 6, "%05d", 123456);
    EXPECT_STREQ(b, "12345");
}
