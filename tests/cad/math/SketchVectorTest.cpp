/*
 * Pins the edge behaviour of Base::Vector3: equality within an absolute tolerance, indexing,
 * normalisation, and distances and projections, with zero vectors and a zero-length segment among
 * the inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cad/math/SketchVector.h"

using V = Base::Vector3<double>;
using VF = Base::Vector3<float>;

TEST(SketchVector, EqualityToleratesOneEpsilonInAbsoluteTerms)
{
    // The next double above 1 is one epsilon away and passes; above 4 the spacing is four
    // epsilons, so even the nearest neighbour fails.
    EXPECT_TRUE(V(1, 2, 3) == V(1.0000000000000002, 2, 3));
    EXPECT_FALSE(V(4, 2, 3) == V(4.000000000000001, 2, 3));
    EXPECT_TRUE(V(4, 2, 3) != V(4.000000000000001, 2, 3));
    EXPECT_EQ(V::epsilon(), 2.220446049250313e-16);
    EXPECT_EQ(VF::epsilon(), 1.1920928955078125e-07f);
}

TEST(SketchVector, IndexOutsideYAndZGivesX)
{
    V v(1, 2, 3);
    EXPECT_EQ(v[7], 1.0);
    EXPECT_EQ(v[1], 2.0);
    v[2] = 9;
    EXPECT_EQ(v.z, 9.0);
}

TEST(SketchVector, NormalizeAndAngle)
{
    V zero(0, 0, 0), unit(1, 0, 0), v(3, 0, 4);
    zero.Normalize();
    unit.Normalize();
    v.Normalize();
    EXPECT_EQ(zero.Length(), 0.0);
    EXPECT_EQ(unit.x, 1.0);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.z, 0.8);
    // A zero vector has no direction, and the largest double marks that.
    EXPECT_EQ(V(1, 0, 0).GetAngle(V(0, 0, 0)), std::numeric_limits<double>::max());
    EXPECT_DOUBLE_EQ(V(1, 0, 0).GetAngle(V(-1, 0, 0)), M_PI);
}

TEST(SketchVector, DistancesAndProjections)
{
    EXPECT_DOUBLE_EQ(V(0, 0, 5).DistanceToPlane(V(0, 0, 0), V(0, 0, 2)), 5.0);
    struct Case
    {
        V p1, p2, expected;
    };
    // The result is the vector from the point to the nearest point of the segment: from (0, 1, 0)
    // to (2, 0, 0) it is (2, -1, 0).
    const Case cases[] = {
        {V(-1, 0, 0), V(1, 0, 0), V(0, -1, 0)},
        {V(2, 0, 0), V(3, 0, 0), V(2, -1, 0)},
        {V(2, 0, 0), V(2, 0, 0), V(2, -1, 0)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(V(0, 1, 0).DistanceToLineSegment(c.p1, c.p2) == c.expected);

    V p(1, 2, 3);
    // Relative to (1, 0, 0) the point is (0, 2, 3), which measures 2 and 3 along the two given
    // axes.
    p.TransformToCoordinateSystem(V(1, 0, 0), V(0, 2, 0), V(0, 0, 1));
    EXPECT_TRUE(p == V(2, 3, 0));

    V q(1, 1, 5);
    q.ProjectToPlane(V(0, 0, 0), V(0, 0, 3));
    EXPECT_TRUE(q == V(1, 1, 0));
    EXPECT_TRUE(V(3, 4, 0).Perpendicular(V(0, 0, 0), V(1, 0, 0)) == V(3, 0, 0));
    EXPECT_DOUBLE_EQ(V(0, 4, 0).DistanceToLine(V(0, 0, 0), V(2, 0, 0)), 4.0);
    V x(1, 0, 0);
    x.RotateZ(M_PI / 2);
    EXPECT_NEAR(x.y, 1.0, 1e-15);
}
