/*
 * Checks the GeomBuilder functions that create sketch geometry from plain numbers and a direction
 * naming the plane's normal. The tests compare points on the results, which shows where angle 0
 * lies in each plane and which way angles grow. Sizes that the geometry classes refuse raise no
 * error here: the new object keeps its default values. The callers own the returned pointers.
 */
#include "cad/sketch/GeomBuilder.h"

#include "cad/sketch/Conics.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace qeloce::test
{
namespace
{

constexpr double kPi = std::numbers::pi;

void expectNear(const Vec3d& actual, const Vec3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

TEST(GeomBuilderTest, PlaneTexts)
{
    // The match is exact and in lower case; the other texts tried here, including the empty one,
    // fall back to Y.
    const std::pair<const char*, ShapeDirection> cases[] = {
        {"xy", ShapeDirectionZ}, {"xz", ShapeDirectionY}, {"yz", ShapeDirectionX},
        {"XY", ShapeDirectionY}, {"x", ShapeDirectionY},  {"", ShapeDirectionY},
    };
    for (const auto& [text, dir] : cases)
        EXPECT_EQ(GeomBuilder::planeToDirection(text), dir) << text;
}

TEST(GeomBuilderTest, CirclePlacementPerPlane)
{
    struct Case
    {
        ShapeDirection dir;
        Vec3d atZero, atQuarter;
    };
    // The centre is (1, 2, 3) and the radius 4. About Z the angle runs from +x to +y, about X from
    // +y to +z, and about Y from +x to -z, where the quarter point has z = 3 - 4 = -1.
    const Case cases[] = {
        {ShapeDirectionZ, Vec3d(5, 2, 3), Vec3d(1, 6, 3)},
        {ShapeDirectionX, Vec3d(1, 6, 3), Vec3d(1, 2, 7)},
        {ShapeDirectionY, Vec3d(5, 2, 3), Vec3d(1, 2, -1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dir);
        std::unique_ptr<GeomCircle> circle(GeomBuilder::createGeomCircle(1, 2, 3, 4, c.dir));
        expectNear(circle->pointAtParameter(0), c.atZero);
        expectNear(circle->pointAtParameter(kPi / 2), c.atQuarter);
    }
}

TEST(GeomBuilderTest, QuarterArcsWithCounterClockwiseRanges)
{
    std::unique_ptr<GeomArcOfCircle> flat(
        GeomBuilder::createGeomArcOfCircle(0, 0, 0, 1, 0, kPi / 2, true, ShapeDirectionZ));
    expectNear(flat->getStartPoint(), Vec3d(1, 0, 0));
    expectNear(flat->getEndPoint(), Vec3d(0, 1, 0));

    // In the Y plane the flagged arc measures its angles from +z towards +x, while parameter 0 of
    // the full circle above lies at +x.
    std::unique_ptr<GeomArcOfCircle> upright(
        GeomBuilder::createGeomArcOfCircle(0, 0, 0, 1, 0, kPi / 2, true, ShapeDirectionY));
    expectNear(upright->getStartPoint(), Vec3d(0, 0, 1));
    expectNear(upright->getEndPoint(), Vec3d(1, 0, 0));
}

TEST(GeomBuilderTest, RefusedSizesKeepDefaults)
{
    std::unique_ptr<GeomCircle> circle(GeomBuilder::createGeomCircle(0, 0, 0, -1, ShapeDirectionZ));
    EXPECT_DOUBLE_EQ(circle->getRadius(), 1.7976931348623157e308);

    // A minor radius of 3 exceeds the major radius of 2 and is refused, so the smallest normal
    // double remains as the default.
    std::unique_ptr<GeomEllipse> tall(GeomBuilder::createGeomEllipse(0, 0, 0, 2, 3, ShapeDirectionZ));
    EXPECT_DOUBLE_EQ(tall->getMajorRadius(), 2);
    EXPECT_DOUBLE_EQ(tall->getMinorRadius(), 2.2250738585072014e-308);
    std::unique_ptr<GeomEllipse> wide(GeomBuilder::createGeomEllipse(0, 0, 0, 3, 2, ShapeDirectionZ));
    EXPECT_DOUBLE_EQ(wide->getMinorRadius(), 2);

    // Equal end points define no line, so the default segment from the origin to (0, 0, 1) is
    // kept.
    std::unique_ptr<GeomLineSegment> dot(GeomBuilder::createGeomLineSegment(1, 1, 1, 1, 1, 1, ShapeDirectionZ));
    expectNear(dot->getStartPoint(), Vec3d(0, 0, 0));
    expectNear(dot->getEndPoint(), Vec3d(0, 0, 1));

    for (ShapeDirection dir : {ShapeDirectionX, ShapeDirectionY, ShapeDirectionZ})
    {
        std::unique_ptr<GeomPoint> point(GeomBuilder::createGeomPoint(1, 2, 3, dir));
        expectNear(point->getPoint(), Vec3d(1, 2, 3));
    }
}

TEST(GeomBuilderTest, BezierWeightsNeedOnePerPole)
{
    const std::vector<Vec3d> poles{Vec3d(0, 0, 0), Vec3d(1, 1, 0), Vec3d(2, 0, 0)};
    // Two weights for three poles are dropped as a whole and the curve stays unweighted; they are
    // not applied to the first two poles.
    std::unique_ptr<GeomBezierCurve> plain(GeomBuilder::createBezierCurve(poles, {2, 2}, ShapeDirectionZ));
    EXPECT_EQ(plain->getWeights(), (std::vector<double>{1, 1, 1}));
    std::unique_ptr<GeomBezierCurve> rational(GeomBuilder::createBezierCurve(poles, {1, 3, 1}, ShapeDirectionZ));
    EXPECT_EQ(rational->getWeights(), (std::vector<double>{1, 3, 1}));
}

} // namespace
} // namespace qeloce::test
