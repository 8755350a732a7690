/*
 * Checks date and time formatting against a fixed moment, then the clock functions, whose values
 * change from run to run, by shape and order only. A format containing a percent sign follows
 * strftime-style codes; other formats use letter tokens, and null or empty selects a default.
 */
#include "util/TimeDate.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

using namespace KelmEngine;

TEST(TimeDateTest, DateFormats)
{
    struct Case { const char* fmt; const char* expected; };
    // Tokens are taken longest first and leftovers are handled again: "MMM" is MM then M, giving
    // "0101", while "yyy" is yy plus a literal y.
    const std::vector<Case> cases = {
        {"yyyy-MM-dd", "2024-01-05"},
        {"yyyyMMdd", "20240105"},
        {"MMM dd yy", "0101 05 24"},
        {"yyy", "24y"},
        {"yyyyy", "2024y"},
        {"d/M", "05/01"},
        {"%Y!", "2024!"},
        {"%a %b", "Fri Jan"},
        {nullptr, "20240105"},
        {"", "20240105"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDate(c.fmt, 2024, 1, 5), c.expected) << (c.fmt ? c.fmt : "(null)");
}

TEST(TimeDateTest, TimeFormats)
{
    struct Case { const char* fmt; const char* expected; };
    // In the time tokens only HH, H, mm and ss style letters count here: hh, tt, a lone M and the
    // quotes are copied as they stand.
    const std::vector<Case> cases = {
        {"hh'H'mm'M'ss tt", "hh'09'05'M'07 tt"},
        {nullptr, "09:05:07"},
        {"", "09:05:07"},
        {"HH-mm", "09-05"},
        {"%Y %H", "2024 09"},
        {"%H:%M:%S.%f", "09:05:07.000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTime(c.fmt, 2024, 1, 5, 9, 5, 7), c.expected) << (c.fmt ? c.fmt : "(null)");
}

TEST(TimeDateTest, CurrentDateAndTimeHaveTheirShapes)
{
    EXPECT_TRUE(std::regex_match(GetDateFormat(nullptr), std::regex("\\d{8}")));
    EXPECT_TRUE(std::regex_match(GetTimeFormat(nullptr), std::regex("\\d{2}:\\d{2}:\\d{2}")));
}

TEST(TimeDateTest, ClockIsMicrosecondsSinceBase)
{
    int64_t us = GetTimeUS();
    int64_t ms = GetTimeMS();
    EXPECT_GE(us, 0);
    EXPECT_GE(ms, us / 1000);
    // Built after the first reading, so its interval can only be at least as large if it counts
    // from the same base or an earlier one.
    CKelmTimeInterval fromBase(false);
    EXPECT_GE((int64_t)fromBase.GetIntervalUS(), us);
}

TEST(TimeDateTest, UniqueIdsDifferAndHaveIsoForm)
{
    std::string a = GenerateUniqueIDByTime();
    std::string b = GenerateUniqueIDByTime();
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::regex_match(a, std::regex("\\d{8}T\\d{6}(\\.\\d{6})?-\\d+"))) << a;
}

TEST(TimeDateTest, SecondsSince2008)
{
    // 2024-01-01 is 504,921,600 seconds after 2008-01-01
    EXPECT_GT(GetSysDateTime(), 504921600.0);
    double v = GetSysDateTime();
    // The round trip through an integer shows that the value holds whole seconds.
    EXPECT_EQ(v, (double)(int64_t)v);
}
