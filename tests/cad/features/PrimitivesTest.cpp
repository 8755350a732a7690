/*
 * Sets parameters on the primitive features, runs Execute, and compares the shape from GetShape
 * with volumes and bounds worked out by formula. Rejected parameters must give the null shape
 * instead. The tables hold functions, not finished shapes, so a shape is built only when the loop
 * reaches its row. Many rows change one parameter or none, so their expected numbers also pin the
 * default values of the features.
 */
#include "cad/features/PartFeature.h"
#include "tests/cad/features/ShapeChecks.h"

#include <BRepCheck_Analyzer.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <functional>

namespace qeloce::test
{
namespace
{

constexpr double kPi = 3.141592653589793;

// The bounds are the three minima followed by the three maxima, in the order that bounds() returns
// them. A row that leaves out the last value gets the tolerance 1e-6.
struct PrimitiveCase
{
    const char* name;
    std::function<TopoDS_Shape()> build;
    double volume;                 // < 0: not checked
    std::array<double, 6> bounds;  // checked when volume is checked
    double tolerance = 1e-6;       // relative; the ellipsoid is a B-spline approximation
};

// Feature is named by the caller and Setup is deduced. The setup is captured by value, so the
// function can be stored in a table, and each call works on a fresh feature. The shape is returned
// by value and so outlives that local feature.
template <typename Feature, typename Setup>
std::function<TopoDS_Shape()> make(Setup setup)
{
    return [setup] {
        Feature feature;
        setup(feature);
        feature.Execute();
        return feature.GetShape();
    };
}

// Changes nothing, so the feature runs on its defaults; the generic parameter lets it serve for
// different feature types.
const auto keep = [](auto&) {};

TEST(PrimitivesTest, SolidsHaveTheirVolumeAndBounds)
{
    // The round solids stand along Y: the cylinder spans 0 to 10 in y and -2 to 2 in x and z. With
    // radius3 = 0 the ellipsoid takes 4 in z, the same as in x. The hexagon has a corner radius of
    // 2, so its area is 1.5 * sqrt(3) * 4, about 10.39.
    const PrimitiveCase cases[] = {
        {"box 1x2x3", make<PartBox>([](PartBox& b) { b.length = 1, b.width = 2, b.height = 3; }), 6,
         {0, 0, 0, 1, 2, 3}},
        {"cylinder", make<PartCylinder>(keep), kPi * 4 * 10, {-2, 0, -2, 2, 10, 2}},
        {"pointed cone", make<PartCone>([](PartCone& c) { c.radius1 = 0; }), kPi * 16 * 10 / 3, {-4, 0, -4, 4, 10, 4}},
        {"sphere", make<PartSphere>(keep), 4.0 / 3 * kPi * 125, {-5, -5, -5, 5, 5, 5}},
        {"half sphere", make<PartSphere>([](PartSphere& s) { s.angle3 = 180; }), 2.0 / 3 * kPi * 125,
         {-5, 0, -5, 5, 5, 5}},
        {"ellipsoid 2,4,6", make<PartEllipsoid>([](PartEllipsoid& e) { e.radius3 = 6; }), 4.0 / 3 * kPi * 4 * 2 * 6,
         {-4, -2, -6, 4, 2, 6}, 2e-2},
        {"ellipsoid 2,4,0", make<PartEllipsoid>([](PartEllipsoid& e) { e.radius3 = 0; }), 4.0 / 3 * kPi * 4 * 2 * 4,
         {-4, -2, -4, 4, 2, 4}, 2e-2},
        {"torus", make<PartTorus>(keep), 2 * kPi * kPi * 10 * 4, {-12, -2, -12, 12, 2, 12}},
        // Frustum between a 10x10 bottom and a 6x6 top over height 10.
        {"wedge defaults", make<PartWedge>(keep), 10.0 / 3 * (100 + 36 + 60), {0, 0, 0, 10, 10, 10}},
        {"hexagonal prism", make<PartPrism>(keep), 1.5 * std::sqrt(3.0) * 4 * 10, {-2, 0, -std::sqrt(3.0), 2, 10,
                                                                                   std::sqrt(3.0)}},
    };
    for (const PrimitiveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TopoDS_Shape shape = c.build();
        ASSERT_FALSE(shape.IsNull());
        EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
        EXPECT_NEAR(volume(shape), c.volume, c.tolerance * c.volume);
        const auto b = bounds(shape);
        // The bounds get ten times the row's tolerance as an absolute limit: 1e-5 by default and
        // 0.2 for the ellipsoids.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(b[i], c.bounds[i], c.tolerance * 10) << "bound " << i;
    }
}

TEST(PrimitivesTest, RejectedParametersGiveTheNullShape)
{
    // The height of 1e-8 is positive and still refused, so the limit is not simply zero. The
    // number of sides is a floating-point value, which is why 2.9 and 6.5 can be passed at all.
    const std::pair<const char*, std::function<TopoDS_Shape()>> cases[] = {
        {"box with zero extent", make<PartBox>([](PartBox& b) { b.width = 0; })},
        {"box with tiny extent", make<PartBox>([](PartBox& b) { b.height = 1e-8; })},
        {"sphere radius 0", make<PartSphere>([](PartSphere& s) { s.radius = 0; })},
        {"cone negative radius", make<PartCone>([](PartCone& c) { c.radius2 = -1; })},
        {"wedge top inverted", make<PartWedge>([](PartWedge& w) { w.x2max = 1; })},
        {"polygon 2.9 sides", make<PartRegularPolygon>([](PartRegularPolygon& p) { p.sides = 2.9; })},
        {"polygon 6.5 sides leaves the outline open", make<PartRegularPolygon>([](PartRegularPolygon& p) {
             p.sides = 6.5;
         })},
        {"prism 6.5 sides", make<PartPrism>([](PartPrism& p) { p.sides = 6.5; })},
    };
    for (const auto& [name, build] : cases)
        EXPECT_TRUE(build().IsNull()) << name;
}

TEST(PrimitivesTest, WedgeAcceptsAFlatTopEdge)
{
    PartWedge wedge;
    // Equal limits shrink the top to a line, which is allowed; only a top whose maximum falls
    // below its minimum is refused.
    wedge.x2min = wedge.x2max = 5;
    wedge.Execute();
    ASSERT_FALSE(wedge.GetShape().IsNull());
    EXPECT_GT(volume(wedge.GetShape()), 0);
}

TEST(PrimitivesTest, TriangleStartsOnPositiveX)
{
    PartRegularPolygon polygon;
    polygon.sides = 3;
    polygon.Execute();
    const TopoDS_Shape& face = polygon.GetShape();
    ASSERT_FALSE(face.IsNull());
    EXPECT_EQ(face.ShapeType(), TopAbs_FACE);
    EXPECT_EQ(count(face, TopAbs_VERTEX), 3);
    // With a corner radius of 2 the side is 2 * sqrt(3), so the area is sqrt(3) / 4 * 12 = 3 *
    // sqrt(3).
    EXPECT_NEAR(area(face), 3 * std::sqrt(3.0), 1e-9);
    bool foundFirst = false;
    // The explorer can meet a vertex once for each edge that uses it, so the matches are merged
    // into a flag instead of being counted.
    for (TopExp_Explorer it(face, TopAbs_VERTEX); it.More(); it.Next())
        foundFirst |= BRep_Tool::Pnt(TopoDS::Vertex(it.Current())).Distance(gp_Pnt(2, 0, 0)) < 1e-9;
    EXPECT_TRUE(foundFirst);
}

} // namespace
} // namespace qeloce::test
