/*
 * Checks the shape commands of QEL_BRepPrimAPI against volumes, areas and bounds worked out by
 * hand, together with their answers to arguments they cannot use. Those answers differ by command:
 * a replacement value, the input pointer itself, a null pointer, a wrapper around a null shape, or
 * an OpenCASCADE exception. New shapes are held in a unique_ptr, while results expected to be the
 * input or null are compared as bare pointers. The last test runs failing calls through
 * describeFailure and compares the text it makes of them.
 */
#include "cad/shape/QEL_BRepPrimAPI.h"
#include "cad/shape/QEL_TopoDS_Shape.h"
#include "cad/shape/ShapeFailure.h"
#include "tests/cad/features/ShapeChecks.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <TopoDS_Edge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <Poly_Triangulation.hxx>
#include <gp_Pln.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <memory>

namespace qeloce::test
{
namespace
{

constexpr double kPi = 3.141592653589793;
// The text test needs this font on the machine that runs it.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using Wrapper = std::unique_ptr<QEL_TopoDS_Shape>;

// Looks at vertices only, so a curve that bulges beyond its end points does not count. A shape
// without vertices gives 0.
double farthestFromOrigin(const TopoDS_Shape& shape)
{
    double best = 0;
    for (TopExp_Explorer it(shape, TopAbs_VERTEX); it.More(); it.Next())
        best = std::max(best, BRep_Tool::Pnt(TopoDS::Vertex(it.Current())).Distance(gp::Origin()));
    return best;
}

TEST(FacadeTest, PrimitivesAndTheirArgumentRules)
{
    struct Case
    {
        const char* name;
        Wrapper shape;
        double measure; // volume of solids, area of faces; < 0 when not checked
        // Ordered as the three minima and then the three maxima, in x, y, z.
        std::array<double, 6> bounds;
    };
    // Non-positive box sides become 10, so (0, -5, 20) has the volume 10 * 10 * 20 = 2000. The
    // sector from 45 to 90 degrees is an eighth of the disc, 9 * pi / 8. The wedge narrows from 10
    // by 10 to 6 by 6 over a height of 10: 10 / 3 * (100 + 36 + 60), about 653.3. The polygon's
    // ten numbers make three points, and the trailing 9 is dropped.
    Case cases[] = {
        {"box (0, -5, 20)", Wrapper(QEL_BRepPrimAPI::CmdPartBox(0, -5, 20)), 2000, {0, 0, 0, 10, 10, 20}},
        {"sphere ignores non-positive angles", Wrapper(QEL_BRepPrimAPI::CmdPartSphere(3, -45, 0, 180)),
         2.0 / 3 * kPi * 27, {-3, 0, -3, 3, 3, 3}},
        {"cone top 1 base 5", Wrapper(QEL_BRepPrimAPI::CmdPartCone(1, 5, 8, 0)), kPi * 8 / 3 * (25 + 5 + 1),
         {-5, 0, -5, 5, 8, 5}},
        {"circle angle2 400 stays a full disc", Wrapper(QEL_BRepPrimAPI::CmdPartCircle(3, 0, 400)), 9 * kPi,
         {-3, 0, -3, 3, 0, 3}},
        {"circle sector 45..90", Wrapper(QEL_BRepPrimAPI::CmdPartCircle(3, 45, 90)), 9 * kPi / 8, {0, 0, -3, 3 * std::sqrt(0.5), 0, 0}},
        {"wedge defaults", Wrapper(QEL_BRepPrimAPI::CmdPartWedge(0, 0, 0, 2, 2, 10, 10, 10, 8, 8)),
         10.0 / 3 * (100 + 36 + 60), {0, 0, 0, 10, 10, 10}},
        {"ellipsoid (2, 4, 6)", Wrapper(QEL_BRepPrimAPI::CmdPartEllipsoid(2, 4, 6, 0, 0, 0)), -1, {-4, -2, -6, 4, 2, 6}},
        {"polygon uses whole triples", Wrapper(QEL_BRepPrimAPI::CmdPartPolygon({0, 0, 0, 1, 0, 0, 1, 1, 0, 9})), 0.5,
         {0, 0, 0, 1, 1, 0}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.shape->IsNull());
        const TopoDS_Shape& shape = c.shape->GetShape();
        if (c.measure >= 0)
        {
            // Shapes without a solid, such as the discs and the polygon, are measured by area. The
            // tolerance is relative, which allows 0.002 on the box's 2000.
            const double measured = count(shape, TopAbs_SOLID) ? volume(shape) : area(shape);
            EXPECT_NEAR(measured, c.measure, 1e-6 * c.measure);
        }
        const auto b = bounds(shape);
        // The ellipsoid is the one case without a measure, and its bounds are compared more
        // loosely, to 0.1.
        const double tolerance = c.measure < 0 ? 0.1 : 1e-6;
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(b[i], c.bounds[i], tolerance) << "bound " << i;
    }

    // A negative coordinate is taken as 0, so the point lands on (0, 2, 0). The line below follows
    // the same rule for its start at x = -1.
    Wrapper point(QEL_BRepPrimAPI::CmdPartPoint(-3, 2, 0));
    EXPECT_TRUE(BRep_Tool::Pnt(TopoDS::Vertex(point->GetShape())).IsEqual(gp_Pnt(0, 2, 0), 1e-12));
    Wrapper line(QEL_BRepPrimAPI::CmdPartLine(-1, 0, 0, 5, 5, 5));
    const auto lb = bounds(line->GetShape());
    EXPECT_NEAR(lb[0], 0, 1e-9);
    EXPECT_NEAR(lb[3], 5, 1e-9);
    Wrapper helix(QEL_BRepPrimAPI::CmdPartHelix(1, 2.5, 1, 0, false, true));
    EXPECT_EQ(count(helix->GetShape(), TopAbs_EDGE), 3);
    Wrapper spiral(QEL_BRepPrimAPI::CmdPartSpiral(0.5, 3, 1));
    // Starting at radius 1 and growing by 0.5 over 3 turns, the spiral ends 1 + 3 * 0.5 = 2.5 from
    // the origin.
    EXPECT_NEAR(farthestFromOrigin(spiral->GetShape()), 2.5, 1e-4);

    // Neither 2.9, which is below three sides, nor 6.5, which is not a whole number, gives a
    // polygon. The command still returns a wrapper, and that wrapper holds a null shape.
    for (double sides : {2.9, 6.5})
        EXPECT_TRUE(Wrapper(QEL_BRepPrimAPI::CmdPartRegularPolygon(sides, 2))->IsNull()) << sides;
    // Eight numbers hold two whole triples, one point short of a polygon.
    EXPECT_TRUE(Wrapper(QEL_BRepPrimAPI::CmdPartPolygon({0, 0, 0, 1, 0, 0, 1, 1}))->IsNull());
    // The fourth and ninth arguments, 2 and 8 in the wedge above, are 5 and 4 here and so run
    // backwards. ShapeType reports the resulting null shape as -1.
    EXPECT_EQ(Wrapper(QEL_BRepPrimAPI::CmdPartWedge(0, 0, 0, 5, 2, 10, 10, 10, 4, 8))->ShapeType(), -1);
}

TEST(FacadeTest, BooleansAndSweepsReturnTheirInputWhenTheyCannotRun)
{
    Wrapper box(QEL_BRepPrimAPI::CmdPartBox(10, 10, 10));
    Wrapper empty(QEL_BRepPrimAPI::CmdPartBox(0, 0, 1e-9));
    ASSERT_TRUE(empty->IsNull());
    // These calls return one of their inputs, which already has an owner in box, so the result
    // must not go into a second Wrapper.
    EXPECT_EQ(QEL_BRepPrimAPI::CmdPartCut(empty.get(), box.get()), box.get());
    EXPECT_EQ(QEL_BRepPrimAPI::CmdPartCut(box.get(), empty.get()), box.get());
    EXPECT_EQ(QEL_BRepPrimAPI::CmdPartFuse(nullptr, box.get()), box.get());
    EXPECT_EQ(QEL_BRepPrimAPI::CmdPartExtrude(box.get(), 5), box.get());
    EXPECT_EQ(QEL_BRepPrimAPI::CmdPartRevolve(nullptr, 0, 1, 0, 90), nullptr);

    Wrapper drill(QEL_BRepPrimAPI::CmdPartCylinder(2, 10, 360));
    Wrapper cut(QEL_BRepPrimAPI::CmdPartCut(box.get(), drill.get()));
    ASSERT_NE(cut.get(), box.get());
    EXPECT_TRUE(BRepCheck_Analyzer(cut->GetShape()).IsValid());
    // The quarter of the cylinder inside the box is removed.
    EXPECT_NEAR(volume(cut->GetShape()), 1000 - kPi * 4 * 10 / 4, 1e-6);
}

TEST(FacadeTest, MirrorRevolveAndBlends)
{
    Wrapper box(QEL_BRepPrimAPI::CmdPartBox(1, 1, 1));
    const double base[3] = {0, 0, 0};
    const double normal[3] = {1, 1, 0};
    // The plane through the origin with normal (1, 1, 0) sends (x, y) to (-y, -x), so the unit box
    // moves to -1..0 in both directions. The normal has a length other than 1, which the command
    // accepts.
    Wrapper mirrored(QEL_BRepPrimAPI::CmdPartMirror(box.get(), base, normal));
    const auto b = bounds(mirrored->GetShape());
    EXPECT_NEAR(b[0], -1, 1e-9);
    EXPECT_NEAR(b[4], 0, 1e-9);

    Wrapper plane(QEL_BRepPrimAPI::CmdPartPlane(1, 1));
    // Moves the profile clear of the z axis, about which it is then turned.
    plane->Translate(2, 0, 0);
    Wrapper ring(QEL_BRepPrimAPI::CmdPartRevolve(plane.get(), 0, 0, 1, 360));
    EXPECT_GT(volume(ring->GetShape()), 0);

    Wrapper cube(QEL_BRepPrimAPI::CmdPartBox(10, 10, 10));
    // Edge 99 does not exist and is passed over. In the call below two radii are given for three
    // edges, so edge 5 stays sharp, and both calls round edges 1 and 3.
    Wrapper chosen(QEL_BRepPrimAPI::CmdPartFillet(cube.get(), 1, std::vector<uint32_t>{3, 1, 99}));
    Wrapper perEdge(QEL_BRepPrimAPI::CmdPartFillet(cube.get(), std::vector<uint32_t>{1, 3, 5}, {1, 1}));
    EXPECT_NEAR(volume(chosen->GetShape()), volume(perEdge->GetShape()), 1e-6);
    // Equal volumes alone would also fit two untouched cubes. One edge of length 10 rounded with
    // radius 1 loses 10 * (1 - pi / 4), about 2.1, so the result must fall below 999.
    EXPECT_LT(volume(chosen->GetShape()), 1000 - 1);
    Wrapper chamfered(QEL_BRepPrimAPI::CmdPartChamfer(cube.get(), 1, nullptr, nullptr));
    EXPECT_LT(volume(chamfered->GetShape()), 1000);

    EXPECT_EQ(QEL_BRepPrimAPI::CmdPartSweep(), nullptr);
    EXPECT_EQ(QEL_BRepPrimAPI::CreateFaceFromVertex(), nullptr);
}

TEST(FacadeTest, TopologyAndTextCommands)
{
    Wrapper a(QEL_BRepPrimAPI::CmdPartPoint(0, 0, 0));
    Wrapper b(QEL_BRepPrimAPI::CmdPartPoint(1, 0, 0));
    Wrapper edge(QEL_BRepPrimAPI::CreateEdgeFromVertex(a.get(), b.get()));
    EXPECT_EQ(edge->ShapeType(), TopAbs_EDGE);
    // A missing vertex gives a null pointer, unlike the missing font below, which gives a wrapper
    // around a null shape.
    EXPECT_EQ(QEL_BRepPrimAPI::CreateEdgeFromVertex(a.get(), nullptr), nullptr);

    Wrapper text(QEL_BRepPrimAPI::CreateText("o", kFont, 1, 0.1));
    EXPECT_EQ(count(text->GetShape(), TopAbs_SOLID), 1);
    Wrapper missing;
    const std::string output = printed([&] { missing.reset(QEL_BRepPrimAPI::CreateText("o", "/no/font.ttf", 1, 0.1)); });
    EXPECT_EQ(output, "FONT-WARNING: Can't create freetype face for font: /no/font.ttf\n");
    EXPECT_TRUE(missing->IsNull());
}

TEST(FacadeTest, TessellationSettingsApplyToLaterMeshes)
{
    Wrapper coarse(QEL_BRepPrimAPI::CmdPartSphere(5, 0, 0, 0));
    Wrapper fine(QEL_BRepPrimAPI::CmdPartSphere(5, 0, 0, 0));
    ASSERT_TRUE(fine->Tessellate());
    // The setting is shared by later calls, so fine is tessellated before the change and coarse
    // after it. It is set again before the meshes are computed; the comparison relies on
    // ComputeMesh keeping the triangles each shape already has.
    QEL_BRepPrimAPI::SetTessellateDeflection(4, 60);
    ASSERT_TRUE(coarse->Tessellate());
    QEL_BRepPrimAPI::SetTessellateDeflection(0.5, 28.65);
    QEL_MeshData fineMesh, coarseMesh;
    fineMesh.ComputeMesh(fine.get());
    coarseMesh.ComputeMesh(coarse.get());
    EXPECT_LT(coarseMesh.vertexCount, fineMesh.vertexCount);
}

/// Every path on which an OpenCASCADE failure reaches the caller, and the text
/// the script boundary makes of it.
TEST(FacadeTest, FailuresThatReachTheCaller)
{
    Wrapper box(QEL_BRepPrimAPI::CmdPartBox(1, 1, 1));
    Wrapper face(QEL_BRepPrimAPI::CmdPartPlane(1, 1));
    Wrapper vertex(QEL_BRepPrimAPI::CmdPartPoint(1, 1, 1));
    // A valid wrapper around a null shape gets past checks for a null pointer, so the failure
    // arises inside OpenCASCADE.
    Wrapper null(new QEL_TopoDS_Shape(TopoDS_Shape(), false));
    // Serves as base point and as direction. A direction of length zero cannot be normalised, so
    // gp_Dir throws.
    const double zero[3] = {0, 0, 0};
    const TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge();
    double b[6];
    // A face whose stored node normals are zero.
    TopoDS_Face flat = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face();
    Handle(Poly_Triangulation) zeroNormals = new Poly_Triangulation(3, 1, false);
    zeroNormals->SetNode(1, gp_Pnt(0, 0, 0));
    zeroNormals->SetNode(2, gp_Pnt(1, 0, 0));
    zeroNormals->SetNode(3, gp_Pnt(1, 1, 0));
    zeroNormals->SetTriangle(1, Poly_Triangle(1, 2, 3));
    // Creates the storage for the normals, so it has to come before SetNormal. The triangle itself
    // is a proper one, which leaves the zero normals as the cause of the failure.
    zeroNormals->AddNormals();
    for (int n = 1; n <= 3; ++n)
        zeroNormals->SetNormal(n, gp_Vec3f(0, 0, 0));
    BRep_Builder().UpdateFace(flat, zeroNormals);
    QEL_TopoDS_Shape flatShape(flat, false);
    struct Case
    {
        const char* operation;
        std::function<void()> call;
        const char* text;
    };
    // An expected text is the operation, the exception's type and its message, joined by ": ". An
    // empty message leaves the separator at the end, as in the first case. The last call does
    // nothing and stands for success.
    const Case cases[] = {
        {"mirror", [&] { Wrapper(QEL_BRepPrimAPI::CmdPartMirror(null.get(), 0, 0, 0, 0, 0, 1)); },
         "mirror: Standard_NullObject: "},
        {"mirror", [&] { Wrapper(QEL_BRepPrimAPI::CmdPartMirror(box.get(), zero, zero)); },
         "mirror: Standard_ConstructionError: gp_Dir() - input vector has zero norm"},
        {"revolve", [&] { Wrapper(QEL_BRepPrimAPI::CmdPartRevolve(face.get(), 0, 0, 0, 90)); },
         "revolve: Standard_ConstructionError: gp_Dir() - input vector has zero norm"},
        {"spiral", [&] { Wrapper(QEL_BRepPrimAPI::CmdPartSpiral(1e-9, 2, 1)); }, "spiral: Standard_Failure: Growth too small"},
        {"edge", [&] { Wrapper(QEL_BRepPrimAPI::CreateEdgeFromVertex(box.get(), vertex.get())); },
         "edge: Standard_TypeMismatch: TopoDS::Vertex"},
        {"face", [&] { Wrapper(QEL_BRepPrimAPI::CreateFaceFromEdge({vertex.get()}, true)); },
         "face: Standard_TypeMismatch: TopoDS::Edge"},
        {"box", [&] { null->GetBndBox(b[0], b[1], b[2], b[3], b[4], b[5]); },
         "box: Standard_ConstructionError: Bnd_Box is void"},
        {"parallel", [&] { QEL_TopoDS_Shape::IsFaceNormalToAxis(edge, gp::DZ()); },
         "parallel: Standard_TypeMismatch: TopoDS::Face"},
        {"parallel", [&] { QEL_TopoDS_Shape::IsEdgeParallelToAxis(box->GetShape(), gp::DZ()); },
         "parallel: Standard_TypeMismatch: TopoDS::Edge"},
        {"mesh", [&] { QEL_MeshData().ComputeMesh(&flatShape); },
         "mesh: Standard_ConstructionError: gp_Dir() - input vector has zero norm"},
        {"sharp", [&] { box->GetInvalidEdges(zero, zero); },
         "sharp: Standard_ConstructionError: gp_Dir() - input vector has zero norm"},
        {"plain", [] {}, ""},
    };
    for (const Case& c : cases)
    {
        const std::optional<std::string> text = describeFailure(c.operation, c.call);
        // A call that succeeds yields no text, which value_or turns into the empty string expected
        // for the plain case.
        EXPECT_EQ(text.value_or(""), c.text);
    }
    // Exceptions of the standard library follow the same pattern, with the type written as
    // std::runtime_error.
    EXPECT_EQ(describeFailure("std", [] { throw std::runtime_error("bad"); }).value_or(""),
              "std: std::runtime_error: bad");
}

} // namespace
} // namespace qeloce::test
