/*
 * Checks the vertex and index buffers that QEL_MeshData fills from kernel shapes and from STL
 * facet maps. Shapes go through meshOf, which can tessellate first or mesh just the triangulation
 * a shape already carries; squareWith supplies a hand-made one so that exact indices can be
 * expected. Facet maps are built with group and addTriangle and go straight to the ComputeMesh
 * overload that takes a swap flag. Triangle vertices take ten doubles (position, normal, colour),
 * while lines and points take seven, without a normal.
 */
#include "cad/shape/QEL_MeshData.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Polygon3D.hxx>
#include <Poly_Triangulation.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pln.hxx>

#include <gtest/gtest.h>

namespace qeloce::test
{
namespace
{

// Pass tessellate as false when the topology carries a hand-made triangulation or polygon, or when
// the result for a shape without one is wanted.
QEL_MeshData meshOf(const TopoDS_Shape& topology, bool tessellate = true)
{
    QEL_TopoDS_Shape shape(topology, false);
    if (tessellate)
        shape.Tessellate();
    QEL_MeshData mesh;
    mesh.SetColor(0.25f, 0.5f, 0.75f, 1);
    mesh.ComputeMesh(&shape);
    return mesh;
}

/// A unit square face on z = 0 carrying a hand-made triangulation.
TopoDS_Face squareWith(const std::vector<gp_Pnt>& nodes, const std::vector<std::array<int, 3>>& triangles)
{
    // The face spans 0 to 1 in both plane parameters, but the mesh tests read the nodes given
    // here, so these need not fill the square.
    TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face();
    Handle(Poly_Triangulation) triangulation =
        new Poly_Triangulation(static_cast<int>(nodes.size()), static_cast<int>(triangles.size()), false);
    // Kernel nodes and triangles are numbered from 1, hence the + 1. The node numbers inside a
    // triangle count from 1 too, so {1, 2, 3} comes out of the mesh as {0, 1, 2}.
    for (size_t i = 0; i < nodes.size(); ++i)
        triangulation->SetNode(static_cast<int>(i) + 1, nodes[i]);
    for (size_t i = 0; i < triangles.size(); ++i)
        triangulation->SetTriangle(static_cast<int>(i) + 1,
                                   Poly_Triangle(triangles[i][0], triangles[i][1], triangles[i][2]));
    BRep_Builder().UpdateFace(face, triangulation);
    return face;
}

// Corners are not shared between faces, as each face needs its own normal: 6 faces * 4 corners =
// 24 vertices, * 10 = 240 doubles. The indices are 6 faces * 2 triangles * 3 = 36.
TEST(MeshDataTest, BoxGivesFaceBlocksOfTenDoubles)
{
    const QEL_MeshData mesh = meshOf(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
    EXPECT_EQ(mesh.primitiveType, 4u);
    ASSERT_EQ(mesh.vertexElements.size(), 3u);
    EXPECT_EQ(mesh.vertexElements[1].usage, VertexFormat::NORMAL);
    EXPECT_EQ(mesh.vertexCount, 24u);
    EXPECT_EQ(mesh.vertices.size(), 240u);
    ASSERT_EQ(mesh.parts.size(), 1u);
    EXPECT_EQ(mesh.parts[0].size(), 36u);
    EXPECT_EQ(mesh.partStartVertices, std::vector<uint32_t>{0});
    // Offset 7 is the second colour component of the first vertex, after three position and three
    // normal values; meshOf set it to 0.5.
    EXPECT_FLOAT_EQ(static_cast<float>(mesh.vertices[7]), 0.5f);
    // Inequalities leave room for a box that is slightly larger than the solid.
    EXPECT_LE(mesh.box.min.x, 0);
    EXPECT_GE(mesh.box.max.z, 10);
    // Every triangle winds with its face's outward normal.
    for (size_t t = 0; t < 36; t += 3)
    {
        const double* a = &mesh.vertices[mesh.parts[0][t] * 10];
        const double* b = &mesh.vertices[mesh.parts[0][t + 1] * 10];
        const double* c = &mesh.vertices[mesh.parts[0][t + 2] * 10];
        // The cross product of the two edges leaving a points to the side from which the triangle
        // runs counter-clockwise. Its dot product with the normal stored at offsets 3 to 5 must be
        // positive.
        const gp_Vec n = gp_Vec(gp_Pnt(a[0], a[1], a[2]), gp_Pnt(b[0], b[1], b[2]))
                             .Crossed(gp_Vec(gp_Pnt(a[0], a[1], a[2]), gp_Pnt(c[0], c[1], c[2])));
        EXPECT_GT(n.Dot(gp_Vec(a[3], a[4], a[5])), 0) << "triangle " << t / 3;
    }
}

TEST(MeshDataTest, ReversedAndMirroredFaces)
{
    const std::vector<gp_Pnt> nodes = {gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0)};
    const TopoDS_Face face = squareWith(nodes, {{1, 2, 3}});
    struct Case
    {
        const char* name;
        TopoDS_Shape shape;
        double normalZ;
        std::vector<uint32_t> triangle;
    };
    // This mirror maps z to -z, so nodes on z = 0 stay put and just the orientation changes. The
    // false given to Moved below lets the kernel accept a location with a negative scale instead
    // of throwing.
    gp_Trsf mirror;
    mirror.SetMirror(gp_Ax2(gp::Origin(), gp::DZ()));
    const Case cases[] = {
        {"plain", face, 1, {0, 1, 2}},
        {"reversed", face.Reversed(), -1, {0, 2, 1}},
        // Mirrored in z = 0 and reversed: the flips cancel; the normal turns twice.
        {"mirrored and reversed", face.Reversed().Moved(TopLoc_Location(mirror), false), 1, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QEL_MeshData mesh = meshOf(c.shape, false);
        ASSERT_EQ(mesh.vertexCount, 3u);
        // Element 5 is the z component of the first vertex's normal.
        EXPECT_NEAR(mesh.vertices[5], c.normalZ, 1e-9);
        EXPECT_EQ(mesh.parts[0], c.triangle);
    }
}

// Nodes 3 and 4 coincide, so triangle {2, 3, 4} has no area. Three indices remain, yet the vertex
// count stays 4, which keeps the numbering of the nodes intact.
TEST(MeshDataTest, DegenerateTriangleIsDroppedButItsNodesKept)
{
    const std::vector<gp_Pnt> nodes = {gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(1, 1, 0)};
    const QEL_MeshData mesh = meshOf(squareWith(nodes, {{1, 2, 3}, {2, 3, 4}}), false);
    EXPECT_EQ(mesh.vertexCount, 4u);
    EXPECT_EQ(mesh.parts[0].size(), 3u);
}

TEST(MeshDataTest, LinesPointsAndUntessellatedSolids)
{
    TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 2, 3)).Edge();
    TColgp_Array1OfPnt ends(1, 2);
    ends(1) = gp_Pnt(0, 0, 0);
    ends(2) = gp_Pnt(1, 2, 3);
    // Without tessellation the edge has no points to draw, so a two-point polygon is attached by
    // hand.
    BRep_Builder().UpdateEdge(edge, new Poly_Polygon3D(ends));
    const QEL_MeshData line = meshOf(edge, false);
    EXPECT_EQ(line.primitiveType, 3u);
    EXPECT_EQ(line.vertexCount, 2u);
    EXPECT_EQ(line.vertices.size(), 14u);
    EXPECT_TRUE(line.parts.empty());
    // With seven doubles per vertex, element 8 is the y of the second vertex: 7 + 1.
    EXPECT_DOUBLE_EQ(line.vertices[8], 2);

    const QEL_MeshData point = meshOf(BRepBuilderAPI_MakeVertex(gp_Pnt(4, 5, 6)).Vertex(), false);
    EXPECT_EQ(point.primitiveType, 0u);
    EXPECT_EQ(point.vertexCount, 1u);
    EXPECT_EQ(point.vertices.size(), 7u);

    // A solid without a triangulation still counts as triangle data with one part, but that part
    // is empty.
    const QEL_MeshData bare = meshOf(BRepPrimAPI_MakeBox(1, 1, 1).Shape(), false);
    EXPECT_EQ(bare.primitiveType, 4u);
    EXPECT_EQ(bare.vertexCount, 0u);
    ASSERT_EQ(bare.parts.size(), 1u);
    EXPECT_TRUE(bare.parts[0].empty());
}

/// Appends a triangle of three new corners to the face.
void addTriangle(Face& face, const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& c)
{
    for (const gp_XYZ* corner : {&a, &b, &c})
    {
        // The index is taken before the push, when the size equals the slot the corner is about to
        // fill.
        face.indices.push_back(static_cast<int32_t>(face.positions.size()));
        face.positions.push_back(*corner);
    }
}

/// A facet group of n disjoint triangles with their own corners.
Face group(int triangles, double x)
{
    Face face;
    // Triangle t covers y from t to t + 0.5, so neighbours never touch.
    for (int t = 0; t < triangles; ++t)
        addTriangle(face, gp_XYZ(x, t, 0), gp_XYZ(x + 1, t, 0), gp_XYZ(x, t + 0.5, 0));
    return face;
}

TEST(MeshDataTest, FacetMapSplitsPartsAndSwaps)
{
    // The map binds a normal to the facet groups that share it. Two groups of 20000 * 3 = 60000
    // corners land in separate parts, and the second part's indices start at 60000 because they
    // count from the start of the common vertex array.
    StlFacetMap two;
    two.Bind(gp_XYZ(0, 0, 1), std::vector<Face>{group(20000, 0), group(20000, 10)});
    QEL_MeshData split;
    split.ComputeMesh(two, false);
    ASSERT_EQ(split.parts.size(), 2u);
    EXPECT_EQ(split.parts[0].size(), 60000u);
    EXPECT_EQ(split.partStartVertices, (std::vector<uint32_t>{0, 60000}));
    EXPECT_EQ(split.parts[1].front(), 60000u);

    StlFacetMap big;
    // 21845 * 3 = 65535 corners. A group this large opens a new part even though the first is
    // still empty.
    big.Bind(gp_XYZ(0, 0, 1), std::vector<Face>{group(21845, 0)});
    QEL_MeshData opened;
    opened.ComputeMesh(big, false);
    ASSERT_EQ(opened.parts.size(), 2u);
    EXPECT_TRUE(opened.parts[0].empty());

    StlFacetMap one;
    Face face;
    addTriangle(face, gp_XYZ(1, 2, 3), gp_XYZ(4, 5, 6), gp_XYZ(7, 8, 9));
    one.Bind(gp_XYZ(0, 1, 0), std::vector<Face>{face});
    QEL_MeshData swapped;
    swapped.ComputeMesh(one, true);
    // The swap exchanges y and z in both position and normal: (1, 2, 3) becomes (1, 3, 2) and (0,
    // 1, 0) becomes (0, 0, 1). Exchanging two axes mirrors the triangle, so its winding is turned
    // to {0, 2, 1} as well.
    EXPECT_EQ(std::vector<double>(swapped.vertices.begin(), swapped.vertices.begin() + 6),
              (std::vector<double>{1, 3, 2, 0, 0, 1}));
    EXPECT_EQ(swapped.parts[0], (std::vector<uint32_t>{0, 2, 1}));

    swapped.UpdateColor(0.5f, 0.5f, 0.5f, 0.5f);
    // These are the first and last colour components of the three vertices, at offsets 6 and 9
    // from 0, 10 and 20.
    for (size_t i : {6u, 9u, 16u, 19u, 26u, 29u})
        EXPECT_DOUBLE_EQ(swapped.vertices[i], 0.5) << i;
}

} // namespace
} // namespace qeloce::test
