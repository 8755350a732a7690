/*
 * Checks mesh building through the public interface: names of enum values, vertex formats,
 * appended vertex and index data, the refusal of an unknown index format, and the factories for
 * quads and boxes. Meshes come from static create functions with one reference, which a small
 * holder gives back at the end of the scope. Vertex data is read back as a flat list of doubles,
 * so the checks address a value by its offset within a vertex.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "cad/scene/Mesh.h"

using qeloce::BoundingBox;
using qeloce::Mesh;
using qeloce::MeshPart;
using qeloce::Vector3;
using qeloce::VertexFormat;

namespace
{
/// Owns the creation reference of a mesh for the test's scope.
struct MeshHolder
{
    // Takes over the creation reference without adding one, so the mesh must not be released
    // elsewhere in the test.
    explicit MeshHolder(Mesh* m) : mesh(m) {}
    ~MeshHolder() { mesh->release(); }
    Mesh* operator->() const { return mesh; }
    Mesh* mesh;
};

// 3 + 3 + 4 values give a stride of 10. The vertex size of 40 expected below counts four bytes per
// value, although the data is handed over as doubles.
const VertexFormat::Element kTriangleElements[] = {
    {VertexFormat::POSITION, 3}, {VertexFormat::NORMAL, 3}, {VertexFormat::COLOR, 4}};
} // namespace

TEST(CadMesh, Names)
{
    // The values 2 and 6 have no primitive type and must give an empty string, not a null pointer.
    const std::pair<int, const char*> primitives[] = {{0, "POINTS"}, {1, "LINES"}, {2, ""}, {3, "LINE_STRIP"},
                                                      {4, "TRIANGLES"}, {5, "TRIANGLE_STRIP"}, {6, ""}};
    for (const auto& p : primitives)
        EXPECT_STREQ(Mesh::primitiveTypeToString(p.first), p.second);
    const std::pair<int, const char*> usages[] = {{0, "UNKNOWN"}, {1, "POSITION"}, {7, "BLENDINDICES"},
                                                  {15, "TEXCOORD7"}, {16, "UNKNOWN"}};
    for (const auto& u : usages)
        EXPECT_STREQ(VertexFormat::toString(static_cast<VertexFormat::Usage>(u.first)), u.second);
}

TEST(CadMesh, VertexFormatEqualityFollowsElementOrder)
{
    const VertexFormat a(kTriangleElements, 3);
    const VertexFormat::Element swapped[] = {kTriangleElements[1], kTriangleElements[0], kTriangleElements[2]};
    EXPECT_EQ(a, VertexFormat(kTriangleElements, 3));
    EXPECT_NE(a, VertexFormat(swapped, 3));
    // A format that is a mere prefix of another is unequal to it.
    EXPECT_NE(VertexFormat(kTriangleElements, 2), a);
    EXPECT_EQ(a.getVertexSize(), 40u);
    EXPECT_EQ(a.getElement(9), VertexFormat::Element());
}

TEST(CadMesh, VerticesAndPartsAreAppended)
{
    MeshHolder mesh(Mesh::createMesh(VertexFormat(kTriangleElements, 3), 2));
    EXPECT_EQ(mesh->getVertexStride(), 10u);
    EXPECT_EQ(mesh->getVertexSize(), 40u);
    EXPECT_EQ(mesh->getPrimitiveType(), Mesh::TRIANGLES);
    EXPECT_EQ(mesh->getPart(0), nullptr);

    std::vector<double> values(20);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>(i);
    // A count of 0 from start 0 adds nothing; the next call adds two vertices of ten values.
    mesh->setVertexData(values.data(), 0, 0);
    EXPECT_TRUE(mesh->getVertexData().empty());
    mesh->setVertexData(values.data(), 0, 2);
    EXPECT_EQ(mesh->getVertexData(), values);

    const uint32_t indices[] = {10, 11, 12, 13, 14, 15};
    MeshPart* part = mesh->addPart(Mesh::TRIANGLES, Mesh::INDEX32, 6);
    EXPECT_EQ(part->getMeshIndex(), 0u);
    part->setIndexData(indices, 0, 0);
    EXPECT_TRUE(part->getIndices().empty());
    // Start 2 with count 0 takes the rest of the part's six indices: 6 - 2 = 4, read from source
    // element 2.
    part->setIndexData(indices, 2, 0);
    EXPECT_EQ(part->getIndices(), (std::vector<uint32_t>{12, 13, 14, 15}));
    EXPECT_EQ(mesh->addPart(Mesh::LINES, Mesh::INDEX8, 2)->getMeshIndex(), 1u);
    EXPECT_EQ(mesh->getPartCount(), 2u);
    EXPECT_EQ(mesh->getPart(2), nullptr);
}

TEST(CadMesh, UnsupportedIndexFormatIsLoggedAndRefused)
{
    cadtest::LogCapture log;
    MeshHolder mesh(Mesh::createMesh(VertexFormat(kTriangleElements, 3), 0));
    EXPECT_THROW(mesh->addPart(Mesh::TRIANGLES, 5123, 3), std::invalid_argument);
    EXPECT_EQ(mesh->getPartCount(), 0u);
    const auto texts = log.texts(qeloce::Logger::LEVEL_ERROR);
    // One error arrives as three log entries: prefix, message and line end. The assertion guards
    // the indexing below.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "create -- ");
    EXPECT_EQ(texts[1], "Unsupported index format (5123).");
    EXPECT_EQ(texts[2], "\n");
}

TEST(CadMesh, Factories)
{
    MeshHolder quad(Mesh::createQuad(1, 2, 3, 4, 0, 0, 1, 1));
    EXPECT_EQ(quad->getPrimitiveType(), Mesh::TRIANGLE_STRIP);
    EXPECT_EQ(quad->getVertexCount(), 4u);
    const std::vector<double> firstVertex(quad->getVertexData().begin(), quad->getVertexData().begin() + 8);
    // The first corner is the upper left: x = 1, y = 2 + 4 = 6, then the normal (0, 0, 1) and the
    // texture coordinates (0, 1).
    EXPECT_EQ(firstVertex, (std::vector<double>{1, 6, 0, 0, 0, 1, 0, 1}));

    MeshHolder corners(Mesh::createQuad(Vector3(0, 1, 0), Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(1, 0, 0)));
    const auto& data = corners->getVertexData();
    // Offset 5 is the normal's z: (0, -1, 0) x (1, 1, 0) = (0, 0, 1).
    EXPECT_DOUBLE_EQ(data[5], 1.0); // (p2 - p1) x (p3 - p2) faces +z for this winding

    MeshHolder fullscreen(Mesh::createQuadFullscreen());
    EXPECT_EQ(fullscreen->getVertexStride(), 4u);
    EXPECT_EQ(fullscreen->getVertexData().size(), 16u);

    MeshHolder box(Mesh::createBoundingBox(BoundingBox(Vector3(0, 0, 0), Vector3(1, 2, 3))));
    EXPECT_EQ(box->getPrimitiveType(), Mesh::LINE_STRIP);
    ASSERT_EQ(box->getVertexData().size(), 54u);
    // Corner 7 first: (min.x, max.y, min.z).
    EXPECT_EQ(std::vector<double>(box->getVertexData().begin(), box->getVertexData().begin() + 3),
              (std::vector<double>{0, 2, 0}));
    // The factory draws the box but leaves the mesh's own bounding box unset.
    EXPECT_TRUE(box->getBoundingBox().isEmpty());
}
