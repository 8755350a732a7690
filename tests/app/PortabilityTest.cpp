/*
 * Checks the portable helpers for text, rectangles, random numbers and clocks, and the engine
 * timer, mostly at their edge values. The random state is process-wide, so an exact value is
 * compared only right after seeding.
 */
#include "app/KelmTimer.h"
#include "app/Portability.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

namespace
{
TEST(Portability, Itoa)
{
    char buf[40];
    EXPECT_STREQ(itoa(-5, buf, 10), "-5");
    EXPECT_STREQ(itoa(0, buf, 10), "0");
    EXPECT_STREQ(itoa(1234567, buf, 10), "1234567");
    // Written as a subtraction because 2147483648 does not fit an int. For the same reason the
    // smallest int has no positive counterpart to convert.
    EXPECT_STREQ(itoa(-2147483647 - 1, buf, 10), "-2147483648");
}

TEST(Portability, TextHelpers)
{
    char text[] = "abc";
    EXPECT_STREQ(strrev(text), "cba");
    EXPECT_EQ(strrev(nullptr), nullptr);
    EXPECT_EQ(strnlen("hello", 3), 3);
    EXPECT_EQ(strnlen("hi", 10), 2);
    EXPECT_EQ(strnlen("hi", 0), 0);
    EXPECT_EQ(strnlen("hi", -1), 0);
    char g[64];
    // The digit count does not shorten the text: three are asked for and six decimals come back.
    EXPECT_STREQ(_gcvt(1.5, 3, g), "1.500000");
    wchar_t w[100];
    EXPECT_EQ(std::wcscmp(_itow(-42, w, 16), L"-42"), 0);
}

TEST(Portability, Rectangles)
{
    RECT r;
    EXPECT_TRUE(SetRect(&r, 0, 0, 10, 5));
    EXPECT_TRUE(SetRect(nullptr, 0, 0, 1, 1));
    EXPECT_TRUE(PtInRect(&r, POINT{0, 0}));
    // The right and bottom edges lie outside, so this rectangle holds x from 0 to 9 and y from 0
    // to 4.
    EXPECT_FALSE(PtInRect(&r, POINT{10, 0}));
    EXPECT_FALSE(PtInRect(&r, POINT{0, 5}));
    EXPECT_TRUE(PtInRect(&r, POINT{9, 4}));
}

TEST(Portability, RandomNumbers)
{
    EXPECT_EQ(KelmEngine::randint(5, 5), 5);
    EXPECT_EQ(KelmEngine::randint(7, 3), 3);
    for (int i = 0; i < 100; ++i)
    {
        int v = KelmEngine::randint(1, 6);
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 6);
    }
    // The generator is state * 214013 + 2531011, yielding bits 16 to 30.
    KelmEngine::my_srand(0);
    // With seed 0 the product vanishes and the state becomes 2531011, whose upper bits give 38.
    EXPECT_EQ(KelmEngine::my_rand(), (2531011 >> 16) & 32767);
    KelmEngine::my_srand(0);
    float f = KelmEngine::frand();
    EXPECT_GE(f, 0.f);
    EXPECT_LE(f, 1.f);
    float r = KelmEngine::randfloat(2.f, 4.f);
    EXPECT_GE(r, 2.f);
    EXPECT_LE(r, 4.f);
}

TEST(Portability, MonotonicClocks)
{
    // The first GetTickCount of the process reads 0; later calls never go back.
    uint32_t first = GetTickCount();
    uint32_t later = GetTickCount();
    EXPECT_GE(later, first);
    timespec ts{};
    EXPECT_EQ(clock_gettime_ex(0, &ts), 0);
    EXPECT_GE(ts.tv_nsec, 0);
    EXPECT_LT(ts.tv_nsec, 1000000000);
}

TEST(KelmTimer, StoppedTimerStepsByAdvance)
{
    KelmEngine::KelmTimer t;
    t.Start();
    t.Stop();
    const double stopped = t.GetAppTime();
    EXPECT_DOUBLE_EQ(t.GetAppTime(), stopped); // frozen while stopped
    t.Advance();
    EXPECT_NEAR(t.GetAppTime(), stopped + 0.1, 1e-9);
    // Called for its side effect: it restarts the elapsed measurement, so the next reading covers
    // one 0.1 step and not two.
    t.GetElapsedTime();
    t.Advance();
    EXPECT_NEAR(t.GetElapsedTime(), 0.1, 1e-9);
    // Resetting a stopped timer takes its stop time, advances included, as the base.
    t.Reset();
    EXPECT_FALSE(t.IsStopped());
    // Two advances put the base 0.2 ahead of the real stop time, so the restarted clock begins
    // near -0.2; the tolerance allows for time passing during the test.
    EXPECT_NEAR(t.GetAppTime(), -0.2, 0.05);
}
} // namespace
