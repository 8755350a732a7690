/*
 * Checks the PartFeature builders that go up step by step from vertices to an edge, edges to a
 * face, faces to a shell and a shell to a solid. Results are judged by shape type, validity and
 * size. Failure takes two forms that callers must tell apart: a wrong kind of shape or an open
 * chain throws Standard_Failure, while an empty edge list or an argument that yields no solid
 * gives the null shape.
 */
#include "cad/features/PartFeature.h"
#include "tests/cad/features/ShapeChecks.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_CompSolid.hxx>
#include <gp_Circ.hxx>

namespace qeloce::test
{
namespace
{

constexpr double kPi = 3.141592653589793;

TopoDS_Shape edge(double x1, double y1, double z1, double x2, double y2, double z2)
{
    return BRepBuilderAPI_MakeEdge(gp_Pnt(x1, y1, z1), gp_Pnt(x2, y2, z2)).Edge();
}

// The faces keep the orientation they have in the box, so they point outwards together when they
// are joined into a shell again.
std::vector<TopoDS_Shape> boxFaces()
{
    std::vector<TopoDS_Shape> faces;
    for (TopExp_Explorer it(BRepPrimAPI_MakeBox(1, 2, 3).Shape(), TopAbs_FACE); it.More(); it.Next())
        faces.push_back(it.Current());
    return faces;
}

TEST(TopologyBuildersTest, EdgesChainIntoAFace)
{
    // bottom, top (running left to right, so it is reversed), right, left
    const std::vector<TopoDS_Shape> square = {edge(0, 0, 0, 1, 0, 0), edge(0, 1, 0, 1, 1, 0), edge(1, 0, 0, 1, 1, 0),
                                              edge(0, 1, 0, 0, 0, 0)};
    // The top edge follows the bottom one in the list but does not touch it, so the builder has to
    // link the edges by their end points and not by their order.
    const TopoDS_Shape face = PartFeature::MakeFace(square, true);
    ASSERT_EQ(face.ShapeType(), TopAbs_FACE);
    EXPECT_TRUE(BRepCheck_Analyzer(face).IsValid());
    EXPECT_NEAR(area(face), 1, 1e-9);

    const TopoDS_Shape circle =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1)).Edge();
    // A single edge that closes on itself is enough for an outline.
    EXPECT_NEAR(area(PartFeature::MakeFace({circle}, true)), kPi, 1e-9);

    // A closed loop that is not planar gets a filling surface.
    const std::vector<TopoDS_Shape> saddle = {edge(0, 0, 0, 1, 0, 1), edge(1, 0, 1, 1, 1, 0), edge(1, 1, 0, 0, 1, 1),
                                              edge(0, 1, 1, 0, 0, 0)};
    const TopoDS_Shape filled = PartFeature::MakeFace(saddle, false);
    ASSERT_FALSE(filled.IsNull());
    EXPECT_EQ(filled.ShapeType(), TopAbs_FACE);
    // The corners alternate between heights 0 and 1 above a unit square. A surface through them is
    // tilted, so its area must exceed the 1 of its projection.
    EXPECT_GT(area(filled), 1);
    EXPECT_TRUE(PartFeature::MakeFace({}, false).IsNull());
}

TEST(TopologyBuildersTest, FailuresReachTheCaller)
{
    const TopoDS_Shape vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Vertex();
    // An edge stands where a vertex is needed, and in the next check a vertex stands where an edge
    // is needed.
    EXPECT_THROW(PartFeature::MakeEdge(edge(0, 0, 0, 1, 0, 0), vertex), Standard_Failure);
    EXPECT_THROW(PartFeature::MakeFace({vertex}, true), Standard_Failure);
    // The gap drops the last edge; the open chain makes no face.
    const std::vector<TopoDS_Shape> gap = {edge(0, 0, 0, 1, 0, 0), edge(1, 0, 0, 1, 1, 0), edge(1, 1.1, 0, 0, 0, 0)};
    EXPECT_THROW(PartFeature::MakeFace(gap, true), Standard_Failure);
}

TEST(TopologyBuildersTest, ShellAndSolid)
{
    const TopoDS_Shape vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Vertex();
    const TopoDS_Shape edgeShape = PartFeature::MakeEdge(vertex, BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 1)).Vertex());
    EXPECT_EQ(edgeShape.ShapeType(), TopAbs_EDGE);

    const TopoDS_Shape shell = PartFeature::MakeShell(boxFaces(), false, false);
    ASSERT_EQ(shell.ShapeType(), TopAbs_SHELL);
    EXPECT_TRUE(BRepCheck_Analyzer(shell).IsValid());
    const TopoDS_Shape solid = PartFeature::MakeSolid(shell);
    ASSERT_EQ(solid.ShapeType(), TopAbs_SOLID);
    // The box measures 1 by 2 by 3. A positive 6 also shows that the solid is not inside out.
    EXPECT_NEAR(volume(solid), 6, 1e-9);

    // An edge holds nothing to make a solid from; this gives the null shape and no exception.
    EXPECT_TRUE(PartFeature::MakeSolid(edgeShape).IsNull());
    TopoDS_Compound two;
    BRep_Builder builder;
    builder.MakeCompound(two);
    for (int i = 0; i < 2; ++i)
    {
        TopoDS_CompSolid compSolid;
        builder.MakeCompSolid(compSolid);
        // The boxes start at x = 0 and x = 3 and are 1 wide, so they lie apart.
        builder.Add(compSolid, BRepPrimAPI_MakeBox(gp_Pnt(3 * i, 0, 0), 1, 1, 1).Solid());
        builder.Add(two, compSolid);
    }
    // With two comp-solids in the compound the result is null; the builder does not just take the
    // first.
    EXPECT_TRUE(PartFeature::MakeSolid(two).IsNull());
}

} // namespace
} // namespace qeloce::test
