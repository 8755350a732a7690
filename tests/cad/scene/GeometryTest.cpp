/*
 * Tests planes, rays and frustums against each other and against boxes and spheres. Planes keep
 * their normal at unit length and classify other shapes with a code: 1 for in front, 0 for
 * crossing or touching, -1 for behind. Rays return a distance instead, with -1 for a miss, and
 * throw when given a zero direction. The frustum test relies on both, as its six planes decide
 * containment and also stop rays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "LogCapture.h"
#include "cad/scene/BoundingVolumes.h"
#include "cad/scene/Geometry.h"

using qeloce::BoundingBox;
using qeloce::BoundingSphere;
using qeloce::Frustum;
using qeloce::Matrix;
using qeloce::Plane;
using qeloce::Ray;
using qeloce::Vector3;

TEST(CadPlane, NormalIsKeptAtUnitLength)
{
    const Plane p(Vector3(0, 2, 0), 4);
    // Normal and distance are divided by the same length, 2, so the plane stays where it was and 4
    // becomes 2.
    EXPECT_EQ(p.getNormal().y, 1.0);
    EXPECT_EQ(p.getDistance(), 2.0f);
    // A zero normal has no length to divide by, so it is stored as given and the distance stays 3.
    const Plane zero(Vector3(0, 0, 0), 3);
    EXPECT_TRUE(zero.getNormal().isZero());
    EXPECT_EQ(zero.getDistance(), 3.0f);
    Plane q(Vector3(0, 1, 0), 4);
    q.setNormal(0, 0, 4);
    EXPECT_EQ(q.getNormal().z, 1.0);
    // Replacing the normal rescales the distance already stored: 4 / 4 = 1.
    EXPECT_EQ(q.getDistance(), 1.0f);
}

TEST(CadPlane, Codes)
{
    const Plane ground(Vector3(0, 1, 0), 0);
    EXPECT_EQ(ground.intersects(BoundingBox(Vector3(-1, 1, -1), Vector3(1, 2, 1))), 1.0f);
    EXPECT_EQ(ground.intersects(BoundingBox(Vector3(-1, -1, -1), Vector3(1, 1, 1))), 0.0f);
    EXPECT_EQ(ground.intersects(BoundingBox(Vector3(-1, -3, -1), Vector3(1, -2, 1))), -1.0f);
    EXPECT_EQ(ground.intersects(BoundingSphere(Vector3(0, -3, 0), 1)), -1.0f);
    // A sphere that touches the plane from below counts as intersecting.
    EXPECT_EQ(ground.intersects(BoundingSphere(Vector3(0, -1, 0), 1)), 0.0f);

    struct Case
    {
        Plane other;
        float code;
    };
    // A parallel plane facing the other way is given a side: -y + 2 = 0 is y = 2, in front of the
    // ground, and -y - 2 = 0 is y = -2, behind it. Planes that are not parallel must cross, hence
    // 0.
    const Case cases[] = {
        {Plane(Vector3(0, 1, 0), -2), 0.0f},
        {Plane(Vector3(0, -1, 0), 2), 1.0f},
        {Plane(Vector3(0, -1, 0), -2), -1.0f},
        {Plane(Vector3(1, 0, 0), 0), 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ground.intersects(c.other), c.code);
    EXPECT_TRUE(ground.isParallel(Plane(Vector3(0, -1, 0), 5)));

    // A ray crosses the plane only if it heads towards it; otherwise the code tells on which side
    // it starts.
    EXPECT_EQ(ground.intersects(Ray(Vector3(0, 5, 0), Vector3(0, 1, 0))), 1.0f);
    EXPECT_EQ(ground.intersects(Ray(Vector3(0, 5, 0), Vector3(0, -1, 0))), 0.0f);
    EXPECT_EQ(ground.intersects(Ray(Vector3(0, -5, 0), Vector3(0, -1, 0))), -1.0f);

    Plane moved = ground;
    Matrix up;
    Matrix::createTranslation(0, 3, 0, &up);
    moved.transform(up);
    EXPECT_FLOAT_EQ(moved.distance(Vector3(0, 3, 0)), 0.0f);
    Plane unchanged = ground;
    // A zero matrix has no inverse, and the plane is then left as it was.
    unchanged.transform(Matrix::zero());
    EXPECT_EQ(unchanged.getDistance(), 0.0f);

    Matrix mirror;
    // Distance -1 describes the plane y = 1, so a point at y = 3 is mirrored to 2 * 1 - 3 = -1.
    Matrix::createReflection(Plane(Vector3(0, 1, 0), -1), &mirror);
    Vector3 p(0, 3, 0);
    mirror.transformPoint(&p);
    EXPECT_DOUBLE_EQ(p.y, -1.0);
}

TEST(CadRay, Distances)
{
    const Plane ground(Vector3(0, 1, 0), 0);
    struct Case
    {
        Ray ray;
        float plane;
    };
    const Case planeCases[] = {
        {Ray(Vector3(0, 5, 0), Vector3(0, -1, 0)), 5.0f},
        {Ray(Vector3(0, 5, 0), Vector3(0, 1, 0)), -1.0f},
        {Ray(Vector3(0, 0, 0), Vector3(0, 1, 0)), 0.0f},
        {Ray(Vector3(0, 5, 0), Vector3(1, 0, 0)), -1.0f},
    };
    for (const Case& c : planeCases)
        EXPECT_EQ(c.ray.intersects(ground), c.plane);

    const BoundingSphere sphere(Vector3(0, 0, 0), 1);
    EXPECT_EQ(Ray(Vector3(0, 0, -5), Vector3(0, 0, 1)).intersects(sphere), 4.0f);
    // A sphere behind the ray gives a negative distance to its nearer surface, here from z = 5
    // back to z = 1. Callers therefore have to treat every negative value as no hit ahead, not
    // only -1.
    EXPECT_EQ(Ray(Vector3(0, 0, 5), Vector3(0, 0, 1)).intersects(sphere), -4.0f);
    EXPECT_EQ(Ray(Vector3(0, 3, -5), Vector3(0, 0, 1)).intersects(sphere), -1.0f);

    const BoundingBox box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    EXPECT_EQ(Ray(Vector3(0, 0, -5), Vector3(0, 0, 1)).intersects(box), 4.0f);
    // From inside the box the result is the entry point behind the start: z = 0.5 back to z = -1
    // is -1.5.
    EXPECT_EQ(Ray(Vector3(0, 0, 0.5), Vector3(0, 0, 1)).intersects(box), -1.5f);
    EXPECT_EQ(Ray(Vector3(0, 0, 5), Vector3(0, 0, 1)).intersects(box), -1.0f);
    EXPECT_EQ(Ray(Vector3(0, 3, -5), Vector3(0, 0, 1)).intersects(box), -1.0f);

    Ray r(Vector3(1, 0, 0), Vector3(0, 0, 2));
    EXPECT_EQ(r.getDirection().z, 1.0);
    Matrix turn;
    Matrix::createRotationY(M_PI / 2, &turn);
    // Origin and direction both turn: a quarter turn about y takes +z to +x and +x to -z.
    r.transform(turn);
    EXPECT_NEAR(r.getDirection().x, 1.0, 1e-15);
    EXPECT_NEAR(r.getOrigin().z, -1.0, 1e-15);
}

TEST(CadRay, ZeroDirectionIsRefusedAfterTheLogRecords)
{
    cadtest::LogCapture log;
    EXPECT_THROW(Ray(Vector3(1, 2, 3), Vector3(0, 0, 0)), std::invalid_argument);
    Ray r;
    EXPECT_THROW(r.setDirection(0, 0, 0), std::invalid_argument);
    const auto texts = log.texts(qeloce::Logger::LEVEL_ERROR);
    // Two refusals, from the constructor and from setDirection, leave three records each.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "normalize -- ");
    EXPECT_EQ(texts[1], "Invalid ray object; a ray's direction must be non-zero.");
    EXPECT_EQ(texts[2], "\n");
}

TEST(CadFrustum, IdentityFrustum)
{
    const Frustum f;
    EXPECT_EQ(f.getNear().getNormal().z, 1.0);
    EXPECT_EQ(f.getNear().getDistance(), 1.0f);
    // The normals point inwards, so the centre of the cube from -1 to 1 is one unit in front of
    // every plane.
    for (const Plane* p : {&f.getNear(), &f.getFar(), &f.getLeft(), &f.getRight(), &f.getTop(), &f.getBottom()})
        EXPECT_EQ(p->distance(Vector3(0, 0, 0)), 1.0f);
    EXPECT_TRUE(f.intersects(Vector3(0, 0, 0)));
    // A point lying on a plane is outside, whereas spheres and boxes need only reach across.
    EXPECT_FALSE(f.intersects(Vector3(0, 0, 1)));
    EXPECT_TRUE(f.intersects(BoundingSphere(Vector3(0, 0, 1.5f), 1)));
    // The sphere extends from z = 2 to 4 and misses the far plane at z = 1.
    EXPECT_FALSE(f.intersects(BoundingSphere(Vector3(0, 0, 3), 1)));
    EXPECT_TRUE(f.intersects(BoundingBox(Vector3(0.5, 0.5, 0.5), Vector3(2, 2, 2))));
    EXPECT_FALSE(f.intersects(BoundingBox(Vector3(1.5, 0, 0), Vector3(2, 1, 1))));

    Vector3 corners[8];
    f.getCorners(corners);
    // Corner 0 is the left, top corner of the near plane at z = -1; corner 4 lies on the far
    // plane.
    EXPECT_FLOAT_EQ(static_cast<float>(corners[0].x), -1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(corners[0].y), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(corners[0].z), -1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(corners[4].z), 1.0f);

    // From inside, the nearest plane ahead; from behind a plane it moves away from, none.
    EXPECT_FLOAT_EQ(Ray(Vector3(0, 0, 0.5), Vector3(0, 0, 1)).intersects(f), 0.5f);
    EXPECT_EQ(Ray(Vector3(0, 0, 3), Vector3(0, 0, 1)).intersects(f), -1.0f);
    // This is the plane z = 5 facing away from the frustum, which is wholly behind it; the next
    // one, z = 0, cuts through the middle.
    EXPECT_EQ(Plane(Vector3(0, 0, 1), -5).intersects(f), -1.0f);
    EXPECT_EQ(Plane(Vector3(0, 0, 1), 0).intersects(f), 0.0f);
}
