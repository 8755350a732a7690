/*
 * Checks that Color4F arithmetic works on all four channels, alpha included, and that equality
 * compares values rather than bits.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cad/math/Color4F.h"

using qeloce::Color4F;

TEST(CadColor, ArithmeticCoversAlpha)
{
    const Color4F half = Color4F(0.2f, 0.4f, 0.6f, 1.0f) * 0.5f;
    EXPECT_EQ(half, Color4F(0.1f, 0.2f, 0.3f, 0.5f));
    const Color4F divided = Color4F(1, 1, 1, 1) / Color4F(1, 1, 1, 0);
    EXPECT_TRUE(std::isinf(divided.a));
    Color4F sum(1, 2, 3, 4);
    sum += Color4F(1, 1, 1, 1);
    sum -= Color4F(0, 0, 0, 2);
    EXPECT_EQ(sum, Color4F(2, 3, 4, 3));
}

TEST(CadColor, EqualityIsNumeric)
{
    EXPECT_TRUE(Color4F(1, 0, 0, 1) == Color4F(1, -0.0f, 0, 1));
    // NAN never equals itself, so two colours built from the same arguments still differ.
    EXPECT_TRUE(Color4F(NAN, 0, 0, 1) != Color4F(NAN, 0, 0, 1));
    EXPECT_EQ(Color4F(), Color4F(0, 0, 0, 0));
}
