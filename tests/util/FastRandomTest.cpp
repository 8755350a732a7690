/*
 * Checks that FastRandom repeats its sequence for a seed, keeps its results in range and computes
 * noise without any state.
 */
#include "util/FastRandom.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FastRandomTest, SeedDeterminesSequence)
{
    FastRandom r(0);
    // From state 0 the first step leaves 2531011, and the value drawn is its upper part: 2531011 /
    // 65536 = 38, rounded down.
    EXPECT_EQ(r.randomLong(), 38);
    EXPECT_EQ(r.GetState(), 2531011u);
    FastRandom a(12345), b(12345);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.randomLong(), b.randomLong());
}

TEST(FastRandomTest, RangesAndShapes)
{
    FastRandom r(7);
    uint32_t before = r.GetState();
    EXPECT_EQ(r.random(5, 5), 5);
    // A range of one value still uses up a draw, so the state moves on.
    EXPECT_NE(r.GetState(), before);
    for (int i = 0; i < 1000; ++i)
    {
        int v = r.random(-3, 4);
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 4);
        double d = r.randomDouble();
        EXPECT_GE(d, 0.0);
        EXPECT_LE(d, 1.0);
    }
    std::string s = r.randomCharacterString(8);
    ASSERT_EQ(s.size(), 8u);
    for (char c : s)
        EXPECT_TRUE(c >= 'a' && c <= 'z');
    EXPECT_EQ(r.randomCharacterString(0), "");
    FastRandom unseeded;
    EXPECT_LE(unseeded.GetState(), 1000u);
}

TEST(FastRandomTest, DoubleReachesBothEnds)
{
    // find seeds whose next draw is 0 and 32766 (v % 32767 == 32766 -> 1.0)
    bool sawZero = false, sawOne = false;
    for (uint32_t seed = 0; seed < 2000000 && !(sawZero && sawOne); ++seed)
    {
        // The product wraps at 2^32, so seed 65536 gives the same start as seed 0.
        FastRandom r(seed * 65536u);
        double d = r.randomDouble();
        sawZero |= (d == 0.0);
        sawOne |= (d == 1.0);
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawOne);
}

TEST(FastRandomTest, NoiseIsStateless)
{
    double expected = 1.0 - 1376312589.0 / 1073741824.0;
    EXPECT_DOUBLE_EQ(FastRandom::randomNoise(0, 0, 0, 0), expected);
    // The same arguments must give the same value, about -0.28, on a second call.
    EXPECT_DOUBLE_EQ(FastRandom::randomNoise(0, 0, 0, 0), expected);
    for (int i = 0; i < 100; ++i)
    {
        double n = FastRandom::randomNoise(i, -i, i * 7, 3);
        EXPECT_GT(n, -1.0);
        EXPECT_LE(n, 1.0);
    }
}

TEST(FastRandomTest, NormalDistributionIsFinite)
{
    FastRandom r(99);
    // Only rules out infinities and NaN for one fixed seed; mean and spread are not checked.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(std::isfinite(r.standNormalDistrDouble()));
}
