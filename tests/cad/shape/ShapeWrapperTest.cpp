/*
 * Checks QEL_TopoDS_Shape, the wrapper around a kernel shape, and the QEL_BRepPrimAPI readers that
 * create such wrappers. Most tests start from box, apply one operation and compare bounds, edge
 * counts or types. A wrapper can hold topology, hold just a mesh read from STL, or hold neither,
 * and the tests pin down what its queries answer in those states. Bad arguments to geometric
 * queries throw Standard_Failure, whereas unreadable input yields a wrapper with a null shape.
 */
#include "cad/shape/QEL_BRepPrimAPI.h"
#include "cad/shape/QEL_TopoDS_Shape.h"
#include "tests/cad/features/ShapeChecks.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pln.hxx>

#include <memory>

#include <sys/resource.h>

namespace qeloce::test
{
namespace
{

using Wrapper = std::unique_ptr<QEL_TopoDS_Shape>;

// The box has one corner at the origin and extends along the positive axes, so its bounds before a
// transform are 0, 0, 0, x, y, z.
Wrapper box(double x = 10, double y = 10, double z = 10)
{
    return Wrapper(new QEL_TopoDS_Shape(BRepPrimAPI_MakeBox(x, y, z).Shape(), false));
}

// The order is the three minima followed by the three maxima.
std::array<double, 6> boxOf(QEL_TopoDS_Shape& shape)
{
    return bounds(shape.GetShape());
}

void expectBounds(const std::array<double, 6>& actual, const std::array<double, 6>& expected)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << "bound " << i;
}

TEST(ShapeWrapperTest, TransformsInPlace)
{
    auto moved = box(1, 2, 3);
    moved->Translate(1, 1, 1);
    expectBounds(boxOf(*moved), {1, 1, 1, 2, 3, 4});

    // About X first: y -> z, then about Y: z -> x.
    auto turned = box(1, 2, 3);
    // The 2 along y turns into z from 0 to 2, and the 3 along z turns into y from -3 to 0.
    turned->Rotate(90, 0, 0);
    expectBounds(boxOf(*turned), {0, -3, 0, 1, 0, 2});
    turned = box(1, 2, 3);
    // The second turn takes that z range of 0 to 2 into x, and the original x range of 0 to 1 into
    // z from -1 to 0.
    turned->Rotate(90, 90, 0);
    expectBounds(boxOf(*turned), {0, -3, -1, 2, 0, 0});

    auto scaled = box(1, 2, 3);
    // A zero factor makes the whole call a no-op: x is not doubled either, so the next call still
    // starts from 1, 2, 3.
    scaled->Scale(2, 0, 1);
    expectBounds(boxOf(*scaled), {0, 0, 0, 1, 2, 3});
    scaled->Scale(2, 2, 2);
    expectBounds(boxOf(*scaled), {0, 0, 0, 2, 4, 6});
}

// Elements 12 to 14 hold the translation. The second matrix overwrites the first, so the x offset
// of 5 is gone; had the placements been combined, the box would start at (5, 5, 0).
TEST(ShapeWrapperTest, MatrixReplacesThePlacement)
{
    auto shape = box(1, 1, 1);
    Matrix m;
    m.m[12] = 5;
    shape->setMatrix(m);
    Matrix n;
    n.m[13] = 5;
    shape->setMatrix(n);
    expectBounds(boxOf(*shape), {0, 5, 0, 1, 6, 1});
    const Matrix back = shape->getMatrix();
    EXPECT_DOUBLE_EQ(back.m[12], 0);
    EXPECT_DOUBLE_EQ(back.m[13], 5);
    EXPECT_DOUBLE_EQ(back.m[14], 0);
    EXPECT_DOUBLE_EQ(back.m[3], 0);
    EXPECT_DOUBLE_EQ(back.m[15], 1);
}

TEST(ShapeWrapperTest, SharpEdgeFilters)
{
    auto shape = box();
    EXPECT_EQ(shape->GetEdgeCount(), 12);
    // Null filters select the 12 edges of the box, and the returned edge numbers start at 1.
    const std::vector<int> all = shape->GetInvalidEdges(nullptr, nullptr);
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all.front(), 1);

    const double xAxis[3] = {1, 0, 0};
    const double noAxis[3] = {0, 0, 0};
    const double anyNormal[3] = {0, 1, 0};
    const double zNormal[3] = {0, 0, 1};
    const double allAxes[3] = {1, 1, 1};
    // A given axis decides alone and the normal is then ignored: four edges run along x, although
    // the two faces normal to y have eight edges between them.
    EXPECT_EQ(shape->GetInvalidEdges(xAxis, anyNormal).size(), 4u);
    // With a zero axis the normal decides: the two faces normal to z have four edges each, 8 in
    // total.
    EXPECT_EQ(shape->GetInvalidEdges(noAxis, zNormal).size(), 8u);
    // Each nonzero component stands for an axis of its own, giving 4 + 4 + 4 = 12. Taken as one
    // diagonal direction it would match no edge of the box.
    EXPECT_EQ(shape->GetInvalidEdges(allAxes, zNormal).size(), 12u);
    EXPECT_THROW(shape->GetInvalidEdges(noAxis, noAxis), Standard_Failure);
}

// The type is the kernel's enumeration value (compound 0, solid 2, face 4), with -1 for a null
// shape. A compound is judged by its contents, so one solid inside makes it unfit for extrusion.
TEST(ShapeWrapperTest, TypesAndExtrudability)
{
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face();
    TopoDS_Compound faces, withBox;
    BRep_Builder builder;
    // MakeCompound must run before Add, since a default-constructed compound is null and cannot
    // take children.
    builder.MakeCompound(faces);
    builder.Add(faces, face);
    builder.MakeCompound(withBox);
    builder.Add(withBox, BRepPrimAPI_MakeBox(1, 1, 1).Shape());
    const std::tuple<const char*, TopoDS_Shape, int, bool> cases[] = {
        {"null", TopoDS_Shape(), -1, false},
        {"face", face, 4, true},
        {"compound of faces", faces, 0, true},
        {"box", BRepPrimAPI_MakeBox(1, 1, 1).Shape(), 2, false},
        {"compound holding a box", withBox, 0, false},
    };
    for (const auto& [name, topology, type, extrudable] : cases)
    {
        QEL_TopoDS_Shape shape(topology, false);
        EXPECT_EQ(shape.ShapeType(), type) << name;
        EXPECT_EQ(shape.CanExtrude(), extrudable) << name;
    }
}

TEST(ShapeWrapperTest, TessellationAndFailures)
{
    auto shape = box();
    EXPECT_TRUE(shape->Tessellate());
    EXPECT_TRUE(shape->IsTessellated());

    QEL_TopoDS_Shape null(TopoDS_Shape(), false);
    // A null shape is refused with a plain false and without any message.
    EXPECT_EQ(printed([&] { EXPECT_FALSE(null.Tessellate()); }), "");
    double b[6];
    EXPECT_THROW(null.GetBndBox(b[0], b[1], b[2], b[3], b[4], b[5]), Standard_Failure);

    // An empty compound is not null, but it has no geometry to bound, so the query throws just as
    // it does for a null shape.
    TopoDS_Compound empty;
    BRep_Builder().MakeCompound(empty);
    QEL_TopoDS_Shape hollow(empty, false);
    EXPECT_THROW(hollow.GetBndBox(b[0], b[1], b[2], b[3], b[4], b[5]), Standard_Failure);

    const TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge();
    // The predicates throw when given the wrong kind of shape instead of returning false, so
    // callers must check the type first.
    EXPECT_THROW(QEL_TopoDS_Shape::IsFaceNormalToAxis(edge, gp::DZ()), Standard_Failure);
    EXPECT_THROW(QEL_TopoDS_Shape::IsEdgeParallelToAxis(BRepPrimAPI_MakeBox(1, 1, 1).Shape(), gp::DZ()),
                 Standard_Failure);
    // Direction sign does not matter: an edge along +x is parallel to -x.
    EXPECT_TRUE(QEL_TopoDS_Shape::IsEdgeParallelToAxis(edge, gp_Dir(-1, 0, 0)));
}

TEST(ShapeWrapperTest, BRepTextRoundTrips)
{
    auto shape = box();
    const std::string first = shape->WriteBRep();
    // Writing leaves the shape as it was, so a second call gives the same text.
    EXPECT_EQ(first, shape->WriteBRep());
    std::unique_ptr<QEL_TopoDS_Shape> back(QEL_BRepPrimAPI::ReadBRep(first.c_str()));
    ASSERT_FALSE(back->IsNull());
    EXPECT_EQ(count(back->GetShape(), TopAbs_FACE), 6);
    EXPECT_EQ(count(back->GetShape(), TopAbs_EDGE), 12);
    EXPECT_NEAR(volume(back->GetShape()), 1000, 1e-9);
}

TEST(ShapeWrapperTest, MalformedBRepTextGivesANullShape)
{
    // ru_maxrss is a high-water mark for the process, so a reading from before the loop is needed
    // to see what the loop added.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const char* const cases[] = {
        "",
        "not brep at all",
        // An offset curve whose basis is missing: the reader dereferences null.
        "CASCADE Topology V3, (c) Open Cascade\nL\nCurve2ds 4 9",
        // A section count far beyond what the text holds: the reader runs for minutes.
        "CASCADE Topology V1, (c) Matra-Datavision\nLocations 0\nCurve2ds 0\nCurves 2000000000\n1 0 0 0 1 0 0\n",
        // A polygon of 100 million nodes: the reader fills 2.4 GB before it finds the text too short.
        "CASCADE Topology V1, (c) Matra-Datavision\nLocations 0\nCurve2ds 0\nCurves 0\nPolygon3D 1\n100000000 0\n0.1\n0 0 0\n",
    };
    for (const char* text : cases)
    {
        std::unique_ptr<QEL_TopoDS_Shape> read(QEL_BRepPrimAPI::ReadBRep(text));
        // The caller gets a wrapper to own in these cases too; the failure shows in IsNull, not in
        // the pointer.
        EXPECT_TRUE(read->IsNull()) << text;
        EXPECT_FALSE(read->IsMeshBacked());
    }
    // what the trial's address-space limit stopped was not then read here
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // The limit is 1024 * 1024 kB = 1 GiB. Reading the 100 million nodes of 24 bytes here would
    // add about 2.4 GB and exceed it.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 1024L * 1024) << "kB of peak memory more";
}

TEST(ShapeWrapperTest, StlReadersMakeMeshBackedWrappers)
{
    const std::string path = std::string(KELM_SOURCE_DIR) + "/tests/cad/exchange/fixtures/cube_ascii.stl";
    std::unique_ptr<QEL_TopoDS_Shape> plain(QEL_BRepPrimAPI::ReadStlFile(path, false));
    // Mesh-backed and null hold together: there are triangles but no topology. That is why
    // tessellation returns false and the edge count is 0 below.
    ASSERT_TRUE(plain->IsMeshBacked());
    EXPECT_TRUE(plain->IsNull());
    EXPECT_EQ(plain->GetMeshData().vertexCount, 24u);
    ASSERT_EQ(plain->GetMeshData().parts.size(), 1u);
    EXPECT_EQ(plain->GetMeshData().parts[0].size(), 36u);
    QEL_TopoDS_Shape copy(*plain);
    EXPECT_TRUE(copy.IsMeshBacked());
    EXPECT_EQ(copy.GetMeshData().vertices, plain->GetMeshData().vertices);
    EXPECT_FALSE(copy.Tessellate());
    EXPECT_EQ(copy.GetEdgeCount(), 0);

    // A file that cannot be opened still gives a wrapper, this time with neither mesh nor
    // topology.
    std::unique_ptr<QEL_TopoDS_Shape> missing(QEL_BRepPrimAPI::ReadStlFile("/nonexistent.stl", false));
    EXPECT_FALSE(missing->IsMeshBacked());
    EXPECT_EQ(missing->ShapeType(), -1);
    EXPECT_EQ(missing->GetMeshData().vertexCount, 0u);
}

} // namespace
} // namespace qeloce::test
