/*
 * Checks the point, curve and flat face features by their type, edge count, area and bounds. The
 * build helper constructs a feature, lets a lambda change its parameters, then calls Execute and
 * returns the shape; an empty lambda therefore tests the defaults. Two kinds of refusal are
 * covered: the features in the rejection table return a null shape, while PartSpiral raises a
 * Standard_Failure.
 */
#include "cad/features/CurvePrimitives.h"
#include "tests/cad/features/ShapeChecks.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>

namespace qeloce::test
{
namespace
{

constexpr double kPi = 3.141592653589793;

template <typename Feature, typename Setup>
TopoDS_Shape build(Setup setup)
{
    Feature feature;
    setup(feature);
    feature.Execute();
    return feature.GetShape();
}

/// The farthest point of any vertex of the shape from the Z axis.
double farthestFromZ(const TopoDS_Shape& shape)
{
    // Looks at vertices alone, not at points along the edges, so it gives the true reach when a
    // curve is widest at an end. A shape without vertices gives 0.
    double best = 0;
    for (TopExp_Explorer it(shape, TopAbs_VERTEX); it.More(); it.Next())
    {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(it.Current()));
        best = std::max(best, std::hypot(p.X(), p.Y()));
    }
    return best;
}

TEST(CurvePrimitivesTest, FacesHaveTheirAreaAndBounds)
{
    struct Case
    {
        const char* name;
        TopoDS_Shape shape;
        double area;
        std::array<double, 6> bounds;
        int edges;
    };
    // Bounds are the three minima followed by the three maxima. The plane, the discs and the
    // ellipse lie in XZ, the polygon in XY. The quarter disc has area 4 pi / 4 = pi and 3 edges,
    // the arc and two radii. The ellipse has radii 4 and 2, so its area is 8 pi. The polygon gets
    // its fourth edge without repeating the first point.
    const Case cases[] = {
        {"default plane", build<PartPlane>([](auto&) {}), 100, {0, 0, 0, 10, 0, 10}, 4},
        {"disc", build<PartCircle>([](auto&) {}), 4 * kPi, {-2, 0, -2, 2, 0, 2}, 1},
        {"quarter disc", build<PartCircle>([](PartCircle& c) { c.angle2 = 90; }), kPi, {0, 0, -2, 2, 0, 0}, 3},
        {"ellipse", build<PartEllipse>([](auto&) {}), 8 * kPi, {-4, 0, -2, 4, 0, 2}, 1},
        {"unit square polygon", build<PartPolygon>([](PartPolygon& p) {
             p.points = {gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(0, 1, 0)};
         }),
         1, {0, 0, 0, 1, 1, 0}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.shape.IsNull());
        EXPECT_EQ(c.shape.ShapeType(), TopAbs_FACE);
        EXPECT_TRUE(BRepCheck_Analyzer(c.shape).IsValid());
        EXPECT_NEAR(area(c.shape), c.area, 1e-6);
        EXPECT_EQ(count(c.shape, TopAbs_EDGE), c.edges);
        const auto b = bounds(c.shape);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(b[i], c.bounds[i], 1e-6) << "bound " << i;
    }
}

TEST(CurvePrimitivesTest, VertexAndLine)
{
    const TopoDS_Shape vertex = build<PartVertex>([](PartVertex& v) { v.x = -3, v.y = 2; });
    ASSERT_EQ(vertex.ShapeType(), TopAbs_VERTEX);
    EXPECT_TRUE(BRep_Tool::Pnt(TopoDS::Vertex(vertex)).IsEqual(gp_Pnt(-3, 2, 0), 1e-12));

    const TopoDS_Shape line = build<PartLine>([](auto&) {});
    ASSERT_EQ(line.ShapeType(), TopAbs_EDGE);
    // The line starts at parameter 0, which must be the origin. The bounds below then give its far
    // end in X and Z.
    EXPECT_NEAR(BRepAdaptor_Curve(TopoDS::Edge(line)).Value(0).Distance(gp_Pnt(0, 0, 0)), 0, 1e-12);
    const auto b = bounds(line);
    EXPECT_NEAR(b[3], 10, 1e-9);
    EXPECT_NEAR(b[5], 10, 1e-9);
}

TEST(CurvePrimitivesTest, RejectedParametersGiveTheNullShape)
{
    // Each lambda breaks one rule and leaves the other parameters at their defaults. Setting the
    // line's end to 0 makes it equal to the start at the origin, and minor radius 5 exceeds the
    // default major radius of 4.
    const std::pair<const char*, TopoDS_Shape> cases[] = {
        {"line with equal ends", build<PartLine>([](PartLine& l) { l.x2 = l.y2 = l.z2 = 0; })},
        {"plane width 0", build<PartPlane>([](PartPlane& p) { p.width = 0; })},
        {"circle radius 0", build<PartCircle>([](PartCircle& c) { c.radius = 0; })},
        {"ellipse minor above major", build<PartEllipse>([](PartEllipse& e) { e.minorRadius = 5; })},
        {"ellipse minor 0", build<PartEllipse>([](PartEllipse& e) { e.minorRadius = 0; })},
        {"empty polygon", build<PartPolygon>([](auto&) {})},
        {"helix pitch 0", build<PartHelix>([](PartHelix& h) { h.pitch = 0; })},
        {"helix radius 0 on a cylinder", build<PartHelix>([](PartHelix& h) { h.radius = 0; })},
    };
    for (const auto& [name, shape] : cases)
        EXPECT_TRUE(shape.IsNull()) << name;
}

TEST(CurvePrimitivesTest, HelixHasOneEdgePerTurnAndTheRest)
{
    struct Case
    {
        double height;
        double angle;
        bool leftHanded;
        int edges;
    };
    // The counts fit a pitch of 1: height 2.5 gives two full turns and a half one, 3 edges, while
    // height 2 gives exactly 2, with no empty edge for a remainder of zero.
    const Case cases[] = {{2.5, 0, false, 3}, {2, 0, false, 2}, {2.5, 0, true, 3}, {2, 10, false, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " angle " << c.angle << " left " << c.leftHanded);
        PartHelix helix;
        helix.height = c.height;
        helix.angle = c.angle;
        helix.leftHanded = c.leftHanded;
        helix.Execute();
        const TopoDS_Shape& wire = helix.GetShape();
        ASSERT_FALSE(wire.IsNull());
        EXPECT_EQ(count(wire, TopAbs_EDGE), c.edges);
        const auto b = bounds(wire);
        EXPECT_NEAR(b[2], 0, 1e-6);
        EXPECT_NEAR(b[5], c.height, 1e-6);
        // A quarter of the first turn tells the winding: +Y counter-clockwise.
        TopExp_Explorer first(wire, TopAbs_EDGE);
        BRepAdaptor_Curve curve(TopoDS::Edge(first.Current()));
        const gp_Pnt start = curve.Value(curve.FirstParameter());
        // The first edge covers a full turn, so a quarter of its parameter range is 90 degrees,
        // where Y is near 1, or near -1 for a left-handed helix. The sign factor below lets one
        // limit serve both.
        const gp_Pnt quarter = curve.Value(curve.FirstParameter() + (curve.LastParameter() - curve.FirstParameter()) / 4);
        EXPECT_NEAR(start.Distance(gp_Pnt(1, 0, 0)), 0, 1e-6);
        EXPECT_GT(quarter.Y() * (c.leftHanded ? -1 : 1), 0.5);
        // With 10 degrees and height 2 the radius at the top is 1 + 2 * tan(10) = 1.35, above the
        // limit of 1.2. Without an angle it stays at 1.
        if (c.angle > 0)
            EXPECT_GT(farthestFromZ(wire), 1.2); // the cone widens upward
        else
            EXPECT_NEAR(farthestFromZ(wire), 1, 1e-6);
    }
}

TEST(CurvePrimitivesTest, SpiralIsFlatAndEndsGrowthTimesTurnsOut)
{
    PartSpiral spiral;
    spiral.growth = 0.5;
    spiral.rotations = 3;
    spiral.radius = 1;
    spiral.Execute();
    ASSERT_FALSE(spiral.GetShape().IsNull());
    const auto b = bounds(spiral.GetShape());
    EXPECT_NEAR(b[2], 0, 1e-6);
    EXPECT_NEAR(b[5], 0, 1e-6);
    // Start radius 1 plus 3 turns of growth 0.5 gives 2.5 at the outer end, which is a vertex and
    // so is seen by the helper.
    EXPECT_NEAR(farthestFromZ(spiral.GetShape()), 2.5, 1e-4);
}

TEST(CurvePrimitivesTest, SpiralChecksReachTheCaller)
{
    // Each row breaks one rule and keeps the other value valid, so the message tells which check
    // raised it.
    const std::tuple<double, double, const char*> cases[] = {{1e-9, 2, "Growth too small"},
                                                             {1, 0, "Number of rotations too small"}};
    for (const auto& [growth, rotations, message] : cases)
    {
        PartSpiral spiral;
        spiral.growth = growth;
        spiral.rotations = rotations;
        try
        {
            spiral.Execute();
            // Reached only when Execute returns normally, since a raised failure jumps straight to
            // the handler.
            ADD_FAILURE() << message << " was not raised";
        }
        catch (const Standard_Failure& failure)
        {
            EXPECT_STREQ(failure.GetMessageString(), message);
        }
    }
}

} // namespace
} // namespace qeloce::test
