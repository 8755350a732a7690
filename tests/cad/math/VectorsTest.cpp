/*
 * Pins the numeric edges of Vector2, Vector3 and Vector4: lengths too small to normalise, angles
 * in single precision, colours unpacked from integers, signed zeros, and results written over an
 * operand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cad/math/Vectors.h"

using qeloce::Vector2;
using qeloce::Vector3;
using qeloce::Vector4;

namespace
{
bool sameBits(const Vector3& a, const Vector3& b)
{
    // Comparing bytes catches a change in the last bit and tells -0.0 from 0.0, which == would
    // not.
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

TEST(CadVectors, NormalizeLeavesTooShortAndUnitVectorsAlone)
{
    struct Case
    {
        Vector3 in;
        Vector3 out;
    };
    // Its square, 1e-74, is still above zero, so leaving the vector alone shows a threshold rather
    // than a test for zero.
    const double tiny = 1e-37;
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{tiny, 0, 0}, {tiny, 0, 0}},
        {{1, 0, 0}, {1, 0, 0}},
        {{0.6, 0.8, 0}, {0.6, 0.8, 0}}, // squared length is exactly 1 in double precision
        {{3, 0, 4}, {0.6, 0, 0.8}},
    };
    for (const Case& c : cases)
    {
        Vector3 v = c.in;
        v.normalize();
        EXPECT_NEAR(v.x, c.out.x, 1e-15);
        EXPECT_NEAR(v.y, c.out.y, 1e-15);
        EXPECT_NEAR(v.z, c.out.z, 1e-15);
    }

    Vector3 exact(0.6, 0.8, 0);
    ASSERT_EQ(exact.lengthSquared(), 1.0);
    Vector3 normalized = exact;
    normalized.normalize();
    EXPECT_TRUE(sameBits(normalized, exact));

    Vector3 dst(7, 7, 7);
    // A vector too short to normalise is still copied, so no 7 may remain.
    Vector3(tiny, tiny, 0).normalize(&dst);
    EXPECT_TRUE(sameBits(dst, Vector3(tiny, tiny, 0)));
}

TEST(CadVectors, AngleCarriesSinglePrecision)
{
    // A zero operand gives a quarter turn rather than NaN; the number is pi/2 rounded to float.
    EXPECT_EQ(Vector3::angle(Vector3(1, 2, 3), Vector3::zero()), 1.5707963705062866);
    EXPECT_EQ(Vector4::angle(Vector4(1, 2, 3, 4), Vector4::zero()), 1.5707963705062866);
    const double same = Vector3::angle(Vector3(1, 2, 3), Vector3(1, 2, 3));
    EXPECT_GT(same, 0.0);
    EXPECT_LT(same, 1e-30);
    EXPECT_NEAR(Vector3::angle(Vector3::unitX(), Vector3(-1, 0, 0)), M_PI, 1e-6);
    EXPECT_NEAR(Vector2::angle(Vector2(1, 0), Vector2(0, 1)), M_PI / 2, 1e-6);
}

TEST(CadVectors, ClampTakesMaxWhenMinExceedsIt)
{
    Vector3 v(5, 0, -2);
    // In x the minimum 3 lies above the maximum 1, and the maximum wins.
    v.clamp(Vector3(3, -1, -1), Vector3(1, 1, 1));
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_EQ(v.z, -1.0);
}

TEST(CadVectors, FromColorReadsTheBytes)
{
    // The bytes are FF, 80 and 00, so green is 128 / 255.
    const Vector3 rgb = Vector3::fromColor(0xFF8000);
    EXPECT_EQ(rgb.x, 1.0);
    EXPECT_EQ(rgb.y, 0.5019607843137255);
    EXPECT_EQ(rgb.z, 0.0);
    const Vector3 ignoredTopByte = Vector3::fromColor(0xAAFF8000);
    EXPECT_EQ(ignoredTopByte.x, 1.0);
    // Vector4 takes w from the lowest byte and x from the highest.
    const Vector4 rgba = Vector4::fromColor(255);
    EXPECT_EQ(rgba.x, 0.0);
    EXPECT_EQ(rgba.w, 1.0);
    EXPECT_EQ(Vector4::fromColor(0xFF000000).x, 1.0);
}

TEST(CadVectors, NegatedZeroIsStillZero)
{
    Vector3 v;
    v.negate();
    EXPECT_TRUE(std::signbit(v.x));
    EXPECT_TRUE(v.isZero());
}

TEST(CadVectors, SmoothMovesByTheElapsedShare)
{
    Vector3 v(0, 0, 0);
    v.smooth(Vector3(10, 0, 0), 0.0, 4.0);
    EXPECT_EQ(v.x, 0.0);
    // The share is elapsed / (elapsed + response): 1 / (1 + 4) of 10 is 2. A response of 0 jumps
    // to the target.
    v.smooth(Vector3(10, 0, 0), 1.0, 4.0);
    EXPECT_DOUBLE_EQ(v.x, 2.0);
    v.smooth(Vector3(10, 0, 0), 1.0, 0.0);
    EXPECT_EQ(v.x, 10.0);
}

TEST(CadVectors, CrossIsRightHandedAndMayWriteAnOperand)
{
    Vector3 x = Vector3::unitX();
    x.cross(Vector3::unitY());
    EXPECT_EQ(x.z, 1.0);
    Vector3 a(1, 2, 3);
    // The destination is also an operand, so its old components must be read before they are
    // overwritten.
    Vector3::cross(a, Vector3(4, 5, 6), &a);
    EXPECT_EQ(a.x, -3.0);
    EXPECT_EQ(a.y, 6.0);
    EXPECT_EQ(a.z, -3.0);
}

TEST(CadVectors, Vector2RotatesCounterClockwiseAboutAPoint)
{
    Vector2 p(1, 0);
    // Relative to (1, 1) the point is (0, -1); a quarter turn makes that (1, 0), hence (2, 1).
    p.rotate(Vector2(1, 1), static_cast<float>(M_PI / 2));
    EXPECT_NEAR(p.x, 2.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    Vector2 q(1, 0);
    q.rotate(Vector2::zero(), static_cast<float>(M_PI / 2));
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 1.0f, 1e-6f);
}
