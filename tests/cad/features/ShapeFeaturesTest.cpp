/*
 * Runs the extrusion, revolution, mirror, fillet and chamfer features the same way: set baseShape
 * and the parameters, execute, then read GetShape. Good results are measured by volume and bounds.
 * A bad angle, direction, radius or distance must print its message and leave the source shape
 * unchanged, and a null source gives a null result with a message. The mirror differs, as its
 * failure comes out as an exception.
 */
#include "cad/features/ShapeFeatures.h"
#include "tests/cad/features/ShapeChecks.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <Standard_Failure.hxx>
#include <gp_Pln.hxx>

#include <functional>

namespace qeloce::test
{
namespace
{

constexpr double kPi = 3.141592653589793;

// The plane's own axes follow x and y for this normal, so the face covers 0 to 1 in both and faces
// +Z.
TopoDS_Face unitSquareOnZ0()
{
    return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 1, 0, 1).Face();
}

// Without Close the side from (0, 1) back to (0, 0) is left out, and the wire has three edges.
TopoDS_Wire squareWire(bool closed)
{
    BRepBuilderAPI_MakePolygon polygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(0, 1, 0));
    if (closed)
        polygon.Close();
    return polygon.Wire();
}

// Volume 1000 and 12 edges; the fillet and chamfer cases rely on both numbers.
TopoDS_Shape cube()
{
    return BRepPrimAPI_MakeBox(10, 10, 10).Shape();
}

TEST(ExtrusionTest, ExecuteSweepsAlongTheOutwardNormal)
{
    for (bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed);
        Extrusion extrusion;
        // Reversing flips the orientation flag and leaves the plane itself alone. The sweep must
        // follow the flag: a normal read from the plane only would give z from 0 to 2 in both
        // rounds, where the reversed face has to give -2 to 0.
        extrusion.baseShape = reversed ? unitSquareOnZ0().Reversed() : TopoDS_Shape(unitSquareOnZ0());
        extrusion.length = 2;
        extrusion.Execute();
        const auto b = bounds(extrusion.GetShape());
        EXPECT_NEAR(volume(extrusion.GetShape()), 2, 1e-9);
        EXPECT_NEAR(b[2], reversed ? -2 : 0, 1e-9);
        EXPECT_NEAR(b[5], reversed ? 0 : 2, 1e-9);
    }
}

TEST(ExtrusionTest, NonPlanarShapeIsReturnedWithAMessage)
{
    // A box's edges span no plane; a sphere's seam and poles do, but its face is not planar.
    const std::pair<TopoDS_Shape, const char*> cases[] = {
        {cube(), "Can't find normal direction, because the shape is not on a plane.\n"},
        {BRepPrimAPI_MakeSphere(1).Shape(), "extrude error!"},
    };
    for (const auto& [source, message] : cases)
    {
        Extrusion extrusion;
        extrusion.baseShape = source;
        EXPECT_EQ(printed([&] { extrusion.Execute(); }), message);
        // IsSame compares the underlying shape and its location, so this holds for the source
        // itself and would fail for an equal copy.
        EXPECT_TRUE(extrusion.GetShape().IsSame(source));
    }
}

TEST(ExtrusionTest, ExtrudeShapeUsesOnlyTheDirection)
{
    Extrusion extrusion;
    extrusion.baseShape = unitSquareOnZ0();
    extrusion.length = 3;
    // The direction has length 5 and the extrusion length is 3. A height of 3 shows that the
    // direction is normalised before the length is applied.
    extrusion.ExtrudeShape(false, 0, 0, 5, false);
    const auto b = bounds(extrusion.GetShape());
    EXPECT_NEAR(b[5], 3, 1e-9);
    EXPECT_NEAR(volume(extrusion.GetShape()), 3, 1e-9);
}

TEST(ExtrusionTest, ZeroDirectionFailsBeforeThePlaneIsSought)
{
    // The zero direction fails even when the normal is to be used in its place, so a caller has to
    // pass some non-zero vector in both modes.
    for (bool useNormal : {false, true})
    {
        Extrusion extrusion;
        extrusion.baseShape = unitSquareOnZ0();
        EXPECT_EQ(printed([&] { extrusion.ExtrudeShape(useNormal, 0, 0, 0, false); }), "ExtrudeShape error!");
        EXPECT_TRUE(extrusion.GetShape().IsSame(extrusion.baseShape));
    }
}

TEST(ExtrusionTest, ExtrudeShapeMakesFacesOfClosedWires)
{
    Extrusion closed;
    closed.baseShape = squareWire(true);
    closed.length = 2;
    // The direction (1, 0, 0) lies in the plane of the square, and a sweep along it would enclose
    // nothing. The volume of 2 shows that the normal took its place. The last argument turns the
    // closed wire into a face first, so the sweep gives a solid.
    closed.ExtrudeShape(true, 1, 0, 0, true);
    EXPECT_NEAR(volume(closed.GetShape()), 2, 1e-9);
    EXPECT_EQ(count(closed.GetShape(), TopAbs_SOLID), 1);

    Extrusion open;
    open.baseShape = squareWire(false);
    const std::string output = printed([&] { open.ExtrudeShape(false, 0, 0, 1, true); });
    // Searching backwards from position 0 tests only for a prefix, which leaves room for further
    // text after the message.
    EXPECT_EQ(output.rfind("wire is not closed\n", 0), 0u) << output;
    // Sweeping the open wire itself would have produced side faces, so a count of zero shows that
    // it was not swept either.
    EXPECT_EQ(count(open.GetShape(), TopAbs_FACE), 0);
}

TEST(RevolutionTest, ZeroAngleAndFullTurn)
{
    // A 1 x 2 rectangle beside the Y axis, x in [2, 3]: a tube by Pappus.
    const TopoDS_Face rectangle = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2, 3, 0, 2).Face();
    Revolution none;
    none.baseShape = rectangle;
    none.angle = 0;
    EXPECT_EQ(printed([&] { none.Execute(); }), "invalid angle");
    EXPECT_TRUE(none.GetShape().IsSame(rectangle));

    Revolution full;
    full.baseShape = rectangle;
    full.Execute();
    // The rectangle's centre is 2.5 from the axis and its area is 2, which gives 10 pi; as a tube
    // it is pi * (9 - 4) * 2, the same.
    const double expected = 2 * kPi * 2.5 * 2;
    EXPECT_NEAR(volume(full.GetShape()), expected, 1e-6 * expected);
    EXPECT_TRUE(BRepCheck_Analyzer(full.GetShape()).IsValid());
}

TEST(MirroringTest, DefaultsReflectZ)
{
    Mirroring mirror;
    // The box spans z = 1 to 3. Reflection in the plane z = 0 swaps the ends, so the old top
    // becomes the new minimum, -3.
    mirror.baseShape = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 1), 1, 1, 2).Shape();
    mirror.Execute();
    const auto b = bounds(mirror.GetShape());
    EXPECT_NEAR(b[2], -3, 1e-9);
    EXPECT_NEAR(b[5], -1, 1e-9);
}

TEST(FilletTest, EdgeListsAndFailures)
{
    struct Case
    {
        const char* name;
        std::vector<EdgeEntry> edges;
        bool chamfer;
        const char* output;
        bool unchanged;
    };
    // An entry is an edge number and two sizes. Numbers start at 1 and the cube has 12 edges, so 0
    // and 13 match nothing. Beside a good entry such a number is passed over, but a list with no
    // good entry fails. A size of 20 cannot fit on a cube of side 10.
    const Case cases[] = {
        {"empty fillet list", {}, false, "Resulting shape is null!\n", true},
        {"radius too large", {{1, 20, 20}}, false, "Error, please check the edges and radius!\n", true},
        {"only out-of-range numbers", {{0, 1, 1}, {13, 1, 1}}, false, "Error, please check the edges and radius!\n",
         true},
        {"fillet one edge", {{1, 1, 1}, {13, 1, 1}}, false, "", false},
        {"chamfer too large", {{1, 20, 20}}, true, "Error, please check the edges and distances!\n", true},
        {"chamfer one edge", {{1, 1, 2}}, true, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TopoDS_Shape result;
        const std::string output = printed([&] {
            if (c.chamfer)
            {
                Chamfer chamfer;
                chamfer.baseShape = cube();
                chamfer.edges = c.edges;
                chamfer.Execute();
                result = chamfer.GetShape();
            }
            else
            {
                Fillet fillet;
                fillet.baseShape = cube();
                fillet.edges = c.edges;
                fillet.Execute();
                result = fillet.GetShape();
            }
        });
        EXPECT_EQ(output, c.output);
        ASSERT_FALSE(result.IsNull());
        // A fillet of radius 1 along an edge of 10 removes (1 - pi / 4) * 10, about 2.1, and the 1
        // by 2 chamfer removes 10. Both are far more than the margin of 1e-3, which only covers
        // rounding.
        if (c.unchanged)
            EXPECT_NEAR(volume(result), 1000, 1e-9);
        else
            EXPECT_LT(volume(result), 1000 - 1e-3);
    }
}

TEST(ShapeFeaturesTest, NullSourceIsAReportedFailure)
{
    // No row sets a baseShape. The other arguments are valid, such as the direction (0, 0, 1), so
    // the null source is the only cause of each failure.
    const std::pair<const char*, std::function<TopoDS_Shape()>> cases[] = {
        {"Can't find normal direction, because the shape is not on a plane.\n", [] { Extrusion e; e.Execute(); return e.GetShape(); }},
        {"ExtrudeShape error!", [] { Extrusion e; e.ExtrudeShape(false, 0, 0, 1, false); return e.GetShape(); }},
        {"revolve error!", [] { Revolution r; r.Execute(); return r.GetShape(); }},
        {"Error, please check the edges and radius!\n", [] { Fillet f; f.edges = {{1, 1, 1}}; f.Execute(); return f.GetShape(); }},
        {"Error, please check the edges and distances!\n", [] { Chamfer c; c.edges = {{1, 1, 1}}; c.Execute(); return c.GetShape(); }},
    };
    for (const auto& entry : cases)
    {
        TopoDS_Shape result;
        EXPECT_EQ(printed([&] { result = entry.second(); }), entry.first);
        EXPECT_TRUE(result.IsNull()) << entry.first;
    }
}

TEST(MirroringTest, FailureReachesTheCaller)
{
    // Unlike the features in the table above, the mirror lets the exception through, so its caller
    // must be ready to catch it.
    Mirroring mirror;
    EXPECT_THROW(mirror.Execute(), Standard_Failure); // null source shape
}

} // namespace
} // namespace qeloce::test
