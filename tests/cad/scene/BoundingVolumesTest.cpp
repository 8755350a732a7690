/*
 * Exercises the box and sphere volumes with coordinates chosen so that the expected result can be
 * worked out by hand. The box tests go from emptiness, overlap and merging to rotation and corner
 * order; the sphere tests cover merging, building from a box, transforming and containment.
 * Volumes that just touch count as intersecting in both types. Comparisons use zero tolerance
 * where the arithmetic is exact and a small one where roots or rotations enter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cad/math/Matrix.h"
#include "cad/scene/BoundingVolumes.h"

using qeloce::BoundingBox;
using qeloce::BoundingSphere;
using qeloce::Matrix;
using qeloce::Vector3;

namespace
{
void expectVector(const Vector3& v, double x, double y, double z, double tolerance)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}
} // namespace

TEST(CadBoundingBox, EmptinessIntersectionAndMerge)
{
    EXPECT_TRUE(BoundingBox().isEmpty());
    // Extent along a single axis is enough for a box not to be empty.
    EXPECT_FALSE(BoundingBox(Vector3(0, 0, 0), Vector3(1, 0, 0)).isEmpty());

    const BoundingBox unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
    EXPECT_TRUE(unit.intersects(BoundingBox(Vector3(1, 0, 0), Vector3(2, 1, 1))));
    EXPECT_FALSE(unit.intersects(BoundingBox(Vector3(1.5, 0, 0), Vector3(2, 1, 1))));

    // A default box takes part in the merge as a point at the origin, so min stays 0 instead of
    // becoming 2.
    BoundingBox merged;
    merged.merge(BoundingBox(Vector3(2, 2, 2), Vector3(3, 3, 3)));
    expectVector(merged.min, 0, 0, 0, 0);
    expectVector(merged.max, 3, 3, 3, 0);

    BoundingBox fromSphere;
    fromSphere.set(BoundingSphere(Vector3(1, 1, 1), 2));
    expectVector(fromSphere.min, -1, -1, -1, 0);
    expectVector(fromSphere.max, 3, 3, 3, 0);
}

TEST(CadBoundingBox, TransformTakesTheExtentsOfTheCorners)
{
    BoundingBox box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    Matrix rotation;
    Matrix::createRotationZ(M_PI / 4, &rotation);
    box.transform(rotation);
    // The corner (1, 1) lies sqrt(2) from the z axis, so a turn of 45 degrees puts it on an axis
    // at that distance; z is untouched.
    expectVector(box.min, -std::sqrt(2.0), -std::sqrt(2.0), -1, 1e-12);
    expectVector(box.max, std::sqrt(2.0), std::sqrt(2.0), 1, 1e-12);

    Vector3 corners[8];
    BoundingBox(Vector3(0, 1, 2), Vector3(3, 4, 5)).getCorners(corners);
    // Corner 0 has the smallest x with the largest y and z; corner 6 is min itself.
    expectVector(corners[0], 0, 4, 5, 0);
    expectVector(corners[6], 0, 1, 2, 0);
}

TEST(CadBoundingSphere, Merge)
{
    struct Case
    {
        BoundingSphere other;
        Vector3 center;
        float radius;
    };
    // Each row merges into a unit sphere at the origin. In the first the pair spans x from -1 to
    // 4, giving radius 2.5 around 1.5. Then the larger sphere wins, the smaller is swallowed, and
    // a radius of 0 is ignored even far outside.
    const Case cases[] = {
        {{Vector3(3, 0, 0), 1}, {1.5, 0, 0}, 2.5f},
        {{Vector3(0.5, 0, 0), 2}, {0.5, 0, 0}, 2.0f},
        {{Vector3(0.5, 0, 0), 0.2f}, {0, 0, 0}, 1.0f},
        {{Vector3(9, 0, 0), 0}, {0, 0, 0}, 1.0f},
    };
    for (const Case& c : cases)
    {
        BoundingSphere s(Vector3(0, 0, 0), 1);
        s.merge(c.other);
        expectVector(s.center, c.center.x, c.center.y, c.center.z, 1e-6);
        EXPECT_FLOAT_EQ(s.radius, c.radius);
    }

    BoundingSphere s(Vector3(0, 0, 0), 1);
    s.merge(BoundingBox(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    // The far corner is sqrt(3) away, so the new diameter runs from -1 to 1.732 along the
    // diagonal.
    EXPECT_NEAR(s.radius, (1 + std::sqrt(3.0)) / 2, 1e-6);
    expectVector(s.center, 0.2113, 0.2113, 0.2113, 1e-4);
    const BoundingSphere before = s;
    s.merge(BoundingBox());
    EXPECT_EQ(s.radius, before.radius);
}

TEST(CadBoundingSphere, SetTransformDistanceAndContains)
{
    BoundingSphere s;
    s.set(BoundingBox(Vector3(0, 0, 0), Vector3(2, 2, 2)));
    expectVector(s.center, 1, 1, 1, 0);
    EXPECT_FLOAT_EQ(s.radius, static_cast<float>(std::sqrt(3.0)));

    BoundingSphere t(Vector3(0, 0, 0), 2);
    Matrix m;
    Matrix::createTranslation(5, 0, 0, &m);
    // The centre stays at x = 5 and the radius grows by the largest factor: 2 * 3 = 6.
    m.scale(1, 3, 2);
    t.transform(m);
    expectVector(t.center, 5, 0, 0, 0);
    EXPECT_FLOAT_EQ(t.radius, 6.0f);

    // Measured to the centre, without subtracting the radius: the offsets 3 and 4 give 5.
    EXPECT_FLOAT_EQ(BoundingSphere::distance(BoundingSphere(Vector3(1, 2, 3), 1), Vector3(4, 6, 3)), 5.0f);
    const BoundingSphere unit(Vector3(0, 0, 0), 1);
    const Vector3 points[] = {Vector3(1, 0, 0), Vector3(0, 2, 0)};
    // The last argument limits how many points are read; the second point, at distance 2, fails
    // only once it is included.
    EXPECT_TRUE(BoundingSphere::contains(unit, points, 1));
    EXPECT_FALSE(BoundingSphere::contains(unit, points, 2));
    EXPECT_TRUE(BoundingSphere::contains(unit, nullptr, 0));
    EXPECT_TRUE(unit.intersects(BoundingBox(Vector3(1, 0, 0), Vector3(2, 1, 1))));
    EXPECT_FALSE(unit.intersects(BoundingBox(Vector3(1.1, 0, 0), Vector3(2, 1, 1))));
}
