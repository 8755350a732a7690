/*
 * Checks that QuadraticErrorSimplification reduces triangle meshes without losing colour or sharp
 * edges, and that Mesh::createMesh applies it to triangle data. Small inputs come from
 * triangleData, go through simplify and are compared by vertex and index counts; a tessellated
 * cylinder serves as the realistic case. Simplify has to run before the result, the pass count or
 * an edge error is asked for, because the simplifier keeps its working data between calls. Data
 * that is not made of triangles passes through unchanged.
 */
#include "cad/scene/Mesh.h"
#include "cad/shape/QEL_BRepPrimAPI.h"
#include "cad/shape/QEL_MeshData.h"
#include "cad/shape/QEL_TopoDS_Shape.h"
#include "cad/shape/QuadraticErrorSimplification.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>
#include <tuple>

namespace qeloce::test
{
namespace
{

// Colour is missing here because triangleData sets one colour for the whole mesh.
struct Corner
{
    double x, y, z, nx, ny, nz;
};

/// Triangle mesh data in the layout the shape mesher writes, one part.
QEL_MeshData triangleData(const std::vector<Corner>& corners, const std::vector<uint32_t>& indices)
{
    QEL_MeshData data;
    data.AddElement({VertexFormat::POSITION, 3});
    data.AddElement({VertexFormat::NORMAL, 3});
    data.AddElement({VertexFormat::COLOR, 4});
    data.SetColor(0.25f, 0.5f, 0.75f, 1.0f);
    // The colour slots are filled with 0, 0, 0, 1. The tests expect 0.25 and 0.75 in the result,
    // so the colour has to come from SetColor and not from these values.
    std::vector<double> values;
    for (const Corner& c : corners)
        values.insert(values.end(), {c.x, c.y, c.z, c.nx, c.ny, c.nz, 0, 0, 0, 1});
    data.ComputeMesh(values, indices);
    // The count is set by hand from the corners, so that it matches the ten doubles written for
    // each of them.
    data.vertexCount = static_cast<uint32_t>(corners.size());
    return data;
}

// The target is a number of triangles. The result is a shared pointer, so it outlives the local
// simplifier.
std::shared_ptr<QEL_MeshData> simplify(const QEL_MeshData& data, int target)
{
    QuadraticErrorSimplification simplifier;
    simplifier.Simplify(&data, target);
    return simplifier.GetResultMesh();
}

void expectColourEverywhere(const QEL_MeshData& mesh)
{
    // A failed ASSERT leaves just this helper, which protects the loop from reading past the end;
    // the calling test goes on.
    ASSERT_EQ(mesh.vertices.size(), mesh.vertexCount * 10u);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
    {
        // Offsets 6 and 8 are the first and third colour components.
        EXPECT_FLOAT_EQ(static_cast<float>(mesh.vertices[v * 10 + 6]), 0.25f);
        EXPECT_FLOAT_EQ(static_cast<float>(mesh.vertices[v * 10 + 8]), 0.75f);
    }
}

TEST(SimplifierTest, SmallMeshesKeepTheirTriangles)
{
    const Corner up[] = {{0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 1}};
    // Two triangles given as six vertices with pairwise equal positions.
    const QEL_MeshData pair = triangleData({up[0], up[1], up[2], up[1], up[3], up[2]}, {0, 1, 2, 3, 4, 5});
    struct Case
    {
        const char* name;
        // The cases hold references, so pair and single must stay alive for as long as the table
        // is used.
        const QEL_MeshData& data;
        int target;
        uint32_t vertices, indices;
    };
    const QEL_MeshData single = triangleData({up[0], up[1], up[2]}, {0, 1, 2});
    // The pair already has two triangles, so a target of 2 leaves its six vertices alone. For
    // target 0 the equal positions count as one point, and collapsing the common diagonal flattens
    // both triangles, leaving nothing. A lone triangle shares no edge and therefore survives a
    // target of 0.
    const Case cases[] = {
        {"target reached", pair, 2, 6, 6},
        {"shared diagonal collapses", pair, 0, 0, 0},
        {"single triangle", single, 0, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto out = simplify(c.data, c.target);
        EXPECT_EQ(out->vertexCount, c.vertices);
        ASSERT_EQ(out->parts.size(), 1u);
        EXPECT_EQ(out->parts[0].size(), c.indices);
        expectColourEverywhere(*out);
    }
}

TEST(SimplifierTest, FlatQuadricTiesGoToTheMidpoint)
{
    const QEL_MeshData single = triangleData({{0, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 1}, {0, 2, 0, 0, 0, 1}}, {0, 1, 2});
    QuadraticErrorSimplification simplifier;
    // The target equals the triangle count, so the data is loaded but nothing collapses, and
    // vertices 0 and 1 still exist for the query below.
    simplifier.Simplify(&single, 1);
    QuadraticErrorSimplification::Vec p;
    // All points of the plane z = 0 have zero error, so both ends and the middle tie. The midpoint
    // of (0, 0, 0) and (2, 0, 0) is (1, 0, 0).
    EXPECT_DOUBLE_EQ(simplifier.CalculateError(0, 1, p), 0.0);
    EXPECT_DOUBLE_EQ(p.x, 1.0);
    EXPECT_DOUBLE_EQ(p.y, 0.0);
}

TEST(SimplifierTest, OtherDataComesBackUnchanged)
{
    QEL_MeshData strip;
    strip.primitiveType = 3;
    strip.AddElement({VertexFormat::POSITION, 3});
    strip.AddElement({VertexFormat::COLOR, 4});
    // Two vertices of seven doubles: a position and a colour, without a normal.
    strip.vertices = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1};
    strip.vertexCount = 2;
    const auto out = simplify(strip, 1);
    EXPECT_EQ(out->primitiveType, 3u);
    EXPECT_EQ(out->vertices, strip.vertices);

    // Indices past the vertices are dropped, not read.
    const QEL_MeshData broken = triangleData({{0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}},
                                             {0, 1, 2, 0, 1, 99, 7});
    // Of the seven indices, 0, 1, 2 form a valid triangle. The next three contain 99, beyond the
    // three vertices, and the final 7 does not complete a triangle, so 3 indices remain.
    EXPECT_EQ(simplify(broken, 0)->parts[0].size(), 3u);
}

TEST(SimplifierTest, CylinderKeepsCreasesAndColour)
{
    std::unique_ptr<QEL_TopoDS_Shape> cylinder(QEL_BRepPrimAPI::CmdPartCylinder(5, 10, 360));
    ASSERT_TRUE(cylinder->Tessellate());
    QEL_MeshData mesh;
    mesh.SetColor(0.25f, 0.5f, 0.75f, 1.0f);
    mesh.ComputeMesh(cylinder.get());
    size_t before = 0;
    for (const auto& part : mesh.parts)
        before += part.size() / 3;
    ASSERT_GT(before, 20u);

    QuadraticErrorSimplification simplifier;
    // Half the triangles is a goal, not a guarantee, so the checks below ask just that some
    // triangles remain and that their number has not grown.
    simplifier.Simplify(&mesh, static_cast<int>(before / 2));
    const auto out = simplifier.GetResultMesh();
    EXPECT_LE(simplifier.passCount(), 100);
    ASSERT_EQ(out->parts.size(), 1u);
    const size_t after = out->parts[0].size() / 3;
    EXPECT_GT(after, 0u);
    EXPECT_LE(after, before);
    expectColourEverywhere(*out);
    for (uint32_t index : out->parts[0])
        EXPECT_LT(index, out->vertexCount);

    // At the rim of a cap, a cap normal and a side normal share one position.
    std::map<std::tuple<double, double, double>, std::vector<const double*>> copies;
    // Vertices are grouped by exact position. The stored pointers lead into out->vertices, which
    // must not change while the map is in use.
    for (uint32_t v = 0; v < out->vertexCount; ++v)
    {
        const double* d = &out->vertices[v * 10];
        copies[{d[0], d[1], d[2]}].push_back(d + 3);
    }
    // For unit normals a dot product below 0.5 means more than 60 degrees apart. At the rim the
    // cap and side normals are perpendicular and give about 0, so a merged, averaged normal would
    // make this check fail.
    bool crease = false;
    for (const auto& [position, normals] : copies)
        for (const double* n : normals)
            crease = crease || n[0] * normals[0][0] + n[1] * normals[0][1] + n[2] * normals[0][2] < 0.5;
    EXPECT_TRUE(crease);
}

} // namespace
} // namespace qeloce::test

namespace qeloce::test
{
namespace
{

// A Mesh is given back through release() instead of delete. unique_ptr does not call the deleter
// for a null pointer, so a failed creation needs no extra check.
struct MeshRelease
{
    void operator()(Mesh* mesh) const { mesh->release(); }
};
using MeshPtr = std::unique_ptr<Mesh, MeshRelease>;

TEST(ShapeMeshTest, ShapesBecomeMeshesSimplifiedOnlyAsTriangles)
{
    std::unique_ptr<QEL_TopoDS_Shape> cylinder(QEL_BRepPrimAPI::CmdPartCylinder(5, 10, 360));
    // The last argument is the target number of triangles, and 0 asks for no simplification. The
    // four before it are the colour.
    const MeshPtr full(Mesh::createMesh(cylinder.get(), 1, 0, 0, 1, 0));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->getPrimitiveType(), Mesh::TRIANGLES);
    uint32_t fullTriangles = 0;
    for (uint32_t i = 0; i < full->getPartCount(); ++i)
        fullTriangles += full->getPart(i)->getIndexCount() / 3;
    EXPECT_EQ(full->getVertexData().size(), full->getVertexCount() * 10u);

    // Half of the full count forces a reduction, and the result comes back as a single part.
    const MeshPtr reduced(Mesh::createMesh(cylinder.get(), 1, 0, 0, 1, static_cast<int>(fullTriangles / 2)));
    ASSERT_TRUE(reduced);
    ASSERT_EQ(reduced->getPartCount(), 1u);
    EXPECT_LT(reduced->getPart(0)->getIndexCount() / 3, fullTriangles);
    // Element 6 is the first colour component; the red passed in must survive simplification.
    EXPECT_DOUBLE_EQ(reduced->getVertexData()[6], 1.0);

    // A wire has no triangles: a target leaves its line strip as it is.
    std::unique_ptr<QEL_TopoDS_Shape> line(QEL_BRepPrimAPI::CmdPartLine(0, 0, 0, 1, 0, 0));
    const MeshPtr plain(Mesh::createMesh(line.get(), 1, 1, 1, 1, 0));
    const MeshPtr targeted(Mesh::createMesh(line.get(), 1, 1, 1, 1, 5));
    ASSERT_TRUE(plain && targeted);
    EXPECT_EQ(targeted->getPrimitiveType(), plain->getPrimitiveType());
    EXPECT_EQ(targeted->getVertexData(), plain->getVertexData());

    EXPECT_EQ(Mesh::createMesh(nullptr, 1, 1, 1, 1, 0), nullptr);
}

} // namespace
} // namespace qeloce::test
