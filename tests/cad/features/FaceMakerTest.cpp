/*
 * Feeds wires, circular edges, compounds and a solid to a FaceMaker and checks the compound of
 * faces that comes out. Shapes go in first, Build sorts them into outlines and holes, and only
 * then is Shape read and split into its faces by facesOf. A wire count of 2 on a face shows an
 * outline with one hole, and the expected areas are outline less hole, worked out by hand. The
 * helper shapes are centred on the z axis, so size alone decides which lies inside which.
 */
#include "cad/features/FaceMaker.h"
#include "tests/cad/features/ShapeChecks.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>

#include <vector>

namespace qeloce::test
{
namespace
{

constexpr double kPi = 3.141592653589793;

// Gives a bare edge, not a wire, so it goes in through AddShape; where a wire is needed it has to
// be wrapped first, as the orientation test does.
TopoDS_Edge circle(double radius, double z = 0)
{
    return BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1)), radius)).Edge();
}

// Four points give three edges, and only Close adds the fourth, so closed = false leaves a gap on
// the left side. With side 6 the corners lie at plus and minus 3.
TopoDS_Wire square(double side, double z = 0, bool closed = true)
{
    const double h = side / 2;
    BRepBuilderAPI_MakePolygon polygon(gp_Pnt(-h, -h, z), gp_Pnt(h, -h, z), gp_Pnt(h, h, z), gp_Pnt(-h, h, z));
    if (closed)
        polygon.Close();
    return polygon.Wire();
}

// Looks at direct children only and casts each to a face, so the compound must hold nothing but
// faces; an empty compound gives an empty list.
std::vector<TopoDS_Face> facesOf(const TopoDS_Shape& compound)
{
    std::vector<TopoDS_Face> faces;
    for (TopoDS_Iterator it(compound); it.More(); it.Next())
        faces.push_back(TopoDS::Face(it.Value()));
    return faces;
}

// Counts the face's direct children, which are its wires here: 1 for a plain face, 2 for a face
// with one hole.
int wireCount(const TopoDS_Face& face)
{
    int n = 0;
    for (TopoDS_Iterator it(face); it.More(); it.Next())
        ++n;
    return n;
}

TEST(FaceMakerTest, ConcentricCirclesGiveOneFaceWithAHoleInEitherOrder)
{
    for (bool smallFirst : {false, true})
    {
        SCOPED_TRACE(smallFirst);
        FaceMaker maker;
        maker.AddShape(circle(smallFirst ? 1 : 2));
        maker.AddShape(circle(smallFirst ? 2 : 1));
        maker.Build();
        ASSERT_TRUE(maker.IsDone());
        const auto faces = facesOf(maker.Shape());
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(wireCount(faces[0]), 2);
        EXPECT_TRUE(BRepCheck_Analyzer(faces[0]).IsValid());
        // The outer disc of radius 2 less the hole of radius 1: 4 pi - pi = 3 pi.
        EXPECT_NEAR(area(faces[0]), 3 * kPi, 1e-9);
    }
}

TEST(FaceMakerTest, NestedSquaresAlternateFaceHoleIsland)
{
    FaceMaker maker;
    // The sizes go in as 2, 6, 4, so neither the nesting nor the order of the result can come from
    // the order of adding.
    maker.AddWire(square(2));
    maker.AddWire(square(6));
    maker.AddWire(square(4));
    maker.Build();
    const auto faces = facesOf(maker.Shape());
    ASSERT_EQ(faces.size(), 2u);
    // Side 6 is the outline and side 4 its hole, which leaves 20. Side 2 lies inside the hole and
    // so starts a face of its own with area 4, listed second.
    EXPECT_NEAR(area(faces[0]), 36 - 16, 1e-9);
    EXPECT_EQ(wireCount(faces[0]), 2);
    EXPECT_NEAR(area(faces[1]), 4, 1e-9);
}

TEST(FaceMakerTest, DisjointWiresGiveFacesLargestFirst)
{
    FaceMaker maker;
    maker.AddWire(square(1));
    // A right triangle with legs of 3, area 4.5, starting at x = 10 and so well clear of the unit
    // square. It is added last but must come out first.
    BRepBuilderAPI_MakePolygon far(gp_Pnt(10, 0, 0), gp_Pnt(13, 0, 0), gp_Pnt(13, 3, 0), true);
    maker.AddWire(far.Wire());
    maker.Build();
    const auto faces = facesOf(maker.Shape());
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_NEAR(area(faces[0]), 4.5, 1e-9);
    EXPECT_NEAR(area(faces[1]), 1, 1e-9);
}

TEST(FaceMakerTest, CompoundIsOnlyReadThroughUseCompound)
{
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, square(6));
    builder.Add(compound, circle(1));

    FaceMaker ignored;
    // AddShape takes no wires out of a compound, so the maker has nothing to build from and the
    // result is empty; the same compound through UseCompound gives a face.
    ignored.AddShape(compound);
    ignored.Build();
    EXPECT_TRUE(facesOf(ignored.Shape()).empty());

    FaceMaker used;
    used.UseCompound(compound);
    used.Build();
    const auto faces = facesOf(used.Shape());
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_NEAR(area(faces[0]), 36 - kPi, 1e-9);
}

TEST(FaceMakerTest, UnusableInputPrintsAndGivesAnEmptyCompound)
{
    struct Case
    {
        const char* name;
        std::vector<TopoDS_Shape> shapes;
        const char* message;
    };
    // In the first two rows a good square of side 6 goes in before the bad wire. The empty result
    // therefore shows that one bad wire discards the whole build, not just itself.
    const Case cases[] = {
        {"open wire", {square(6), square(2, 0, false)}, "wire is not closed\n"},
        {"parallel planes", {square(6), square(2, 1)}, "wires are not coplanar"},
        {"solid", {BRepPrimAPI_MakeBox(1, 1, 1).Shape()},
         "Shape must be a wire, edge or compound. Something else was supplied."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FaceMaker maker;
        // Adding and building are captured together, so the test does not depend on which of the
        // two prints the message.
        const std::string output = printed([&] {
            for (const TopoDS_Shape& shape : c.shapes)
                maker.AddShape(shape);
            maker.Build();
        });
        EXPECT_EQ(output, c.message);
        // IsDone stays true even when the input was refused, so a caller can tell such a failure
        // only from the empty compound or the printed text.
        EXPECT_TRUE(maker.IsDone());
        EXPECT_EQ(maker.Shape().ShapeType(), TopAbs_COMPOUND);
        EXPECT_TRUE(facesOf(maker.Shape()).empty());
    }
}

TEST(FaceMakerTest, WireStartingOnABoundaryIsAHole)
{
    // The triangle's first vertex lies on the outer square's edge.
    FaceMaker maker;
    maker.AddWire(square(6));
    maker.AddWire(BRepBuilderAPI_MakePolygon(gp_Pnt(3, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(1, -1, 0), true).Wire());
    maker.Build();
    const auto faces = facesOf(maker.Shape());
    ASSERT_EQ(faces.size(), 1u);
    // Two wires on one face mean the triangle became a hole. Its other corners, at x = 1, lie
    // inside the square, so the vertex on the edge x = 3 must not decide the matter.
    EXPECT_EQ(wireCount(faces[0]), 2);
}

/// A "D": a straight back and a cubic Bezier belly, area 2.4.
TopoDS_Wire bezierD()
{
    // The curve has x = 6t(1 - t), so it bulges to x = 1.5 at y = 1. It runs from (0, 2) back to
    // (0, 0), where the straight back starts, which makes the whole loop run clockwise seen from
    // +Z, against the square's counter-clockwise.
    TColgp_Array1OfPnt poles(1, 4);
    poles(1) = gp_Pnt(0, 2, 0);
    poles(2) = gp_Pnt(2, 2, 0);
    poles(3) = gp_Pnt(2, 0, 0);
    poles(4) = gp_Pnt(0, 0, 0);
    BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 2, 0)).Edge(),
                                 BRepBuilderAPI_MakeEdge(Handle(Geom_BezierCurve)(new Geom_BezierCurve(poles))).Edge());
    return wire.Wire();
}

TEST(FaceMakerTest, OutlinesAndHolesAreOrientedWhicheverWayTheyRun)
{
    // Each outline, with a small square hole inside, each run either way, in
    // the ground plane and in a tilted one: the face is valid and its area is
    // the outline's less the hole's.
    struct Case
    {
        // The area is the outline's alone, without the hole. holeAt is where the centre of the
        // hole goes, picked per outline so that the hole stays clear of the boundary.
        const char* name;
        TopoDS_Wire wire;
        double area;
        gp_Vec holeAt;
    };
    const Case cases[] = {
        {"square", square(2), 4, gp_Vec(0.3, 0.2, 0)},
        {"circle", BRepBuilderAPI_MakeWire(circle(1)).Wire(), kPi, gp_Vec(0, -0.4, 0)},
        {"bezier", bezierD(), 2.4, gp_Vec(0.5, 1, 0)},
    };
    gp_Trsf tilt;
    // The axis passes through the origin in the ground plane, so the turn lifts the shapes out of
    // that plane but keeps their areas, and the same expected values serve both rounds.
    tilt.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 0)), 2.0);
    for (const Case& c : cases)
        for (bool tilted : {false, true})
            for (bool reverseOuter : {false, true})
                for (bool reverseHole : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << c.name << " tilted " << tilted << " outer reversed "
                                                    << reverseOuter << " hole reversed " << reverseHole);
                    // A copy of the shape has its own orientation flag, so the Reverse below does
                    // not carry over into the table or the next round.
                    TopoDS_Wire outer = c.wire;
                    gp_Trsf move;
                    move.SetTranslation(c.holeAt);
                    // The last argument asks for copied geometry, so the move is written into the
                    // coordinates instead of being kept as a location on the shape.
                    TopoDS_Wire hole = TopoDS::Wire(BRepBuilderAPI_Transform(square(0.2), move, true).Shape());
                    if (tilted)
                    {
                        // The tilt comes after the hole has been shifted within the ground plane.
                        // Both wires then get the same rotation and stay coplanar.
                        outer = TopoDS::Wire(BRepBuilderAPI_Transform(outer, tilt, true).Shape());
                        hole = TopoDS::Wire(BRepBuilderAPI_Transform(hole, tilt, true).Shape());
                    }
                    if (reverseOuter)
                        outer.Reverse();
                    if (reverseHole)
                        hole.Reverse();
                    FaceMaker maker;
                    // The hole goes in first, so the outline cannot be recognised by being the
                    // first wire.
                    maker.AddWire(hole);
                    maker.AddWire(outer);
                    maker.Build();
                    const auto faces = facesOf(maker.Shape());
                    ASSERT_EQ(faces.size(), 1u);
                    EXPECT_EQ(wireCount(faces[0]), 2);
                    EXPECT_TRUE(BRepCheck_Analyzer(faces[0]).IsValid());
                    // The hole is 0.2 by 0.2, which takes 0.04 away; for the square that leaves
                    // 3.96.
                    EXPECT_NEAR(area(faces[0]), c.area - 0.04, 1e-7);
                }
}

TEST(FaceMakerTest, WireEnclosingNoAreaStillGetsItsFace)
{
    // A closed wire that runs out and back encloses nothing, so no sense of
    // running can be read from it; the face OpenCASCADE makes on it decides,
    // and it becomes a face of no area beside the square's.
    FaceMaker maker;
    maker.AddWire(square(6));
    // The wire spans x = 5 to 8 while the square ends at x = 3, so it lies outside and cannot be
    // taken as a hole.
    maker.AddWire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(5, 0, 0), gp_Pnt(8, 0, 0)).Edge(),
                                          BRepBuilderAPI_MakeEdge(gp_Pnt(8, 0, 0), gp_Pnt(5, 0, 0)).Edge())
                      .Wire());
    maker.Build();
    const auto faces = facesOf(maker.Shape());
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_NEAR(area(faces[0]), 36, 1e-9);
    EXPECT_NEAR(area(faces[1]), 0, 1e-12);
}

} // namespace
} // namespace qeloce::test
