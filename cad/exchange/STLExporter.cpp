/*
 * Collects a scene's triangles into one shared vertex list and one index list, then writes them as
 * STL text or bytes. Nodes are visited depth first with their accumulated matrix. A shape is read
 * straight from its own triangulation or, when simplification is asked for or that route declines,
 * through a generated mesh. Both routes append vertices through addVertex, which applies the
 * matrix, the axis swap and the colour rounding. Indices count from the start of the shared list,
 * and collection has to finish before either writer runs.
 */
#include "cad/exchange/STLExporter.h"
#include "util/StringHelper.h"

#include "cad/exchange/ByteBuffer.h"
#include "cad/exchange/ExportSupport.h"
#include "cad/math/Matrix.h"
#include "cad/node/ShapeNode.h"
#include "cad/scene/Mesh.h"
#include "cad/scene/Scene.h"
#include "cad/shape/QEL_MeshData.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <cstring>
#include <utility>

namespace qeloce
{

namespace
{
// Names the solid in the text form and opens the header in the binary form.
const char* const kStlSolidName = "KelmEngine";
}

STLExporter::STLExporter(Scene* scene, bool swapAxes) : _scene(scene), _swapAxes(swapAxes) {}

void STLExporter::VisitScene(int32_t targetCount)
{
    if (!_scene)
        return;
    for (Node* node = _scene->getFirstNode(); node; node = node->getNextSibling())
        VisitNode(node, node->getMatrix(), targetCount);
    // Exchanging y and z mirrors the model and so reverses the turning sense of its triangles.
    // Exchanging the last two corners, (0, 1, 2) to (0, 2, 1), turns them back. The bound t + 2 <
    // size also copes with an empty list, where size - 2 would wrap around.
    if (_swapAxes)
        for (size_t t = 0; t + 2 < _indices.size(); t += 3)
            std::swap(_indices[t + 1], _indices[t + 2]);
}

void STLExporter::VisitNode(Node* node, const Matrix& matrix, int32_t targetCount)
{
    // A node of another type is left out with its whole subtree, since the child loop is not
    // reached.
    if (node->getType() != Node::NODE)
        return;
    ShapeModel* model = shapeModelOf(node);
    // Without simplification the shape's own triangulation is read directly: the
    // same vertices and triangles as the generated mesh, without building it.
    if (model && !(targetCount <= 0 && ParseShapeTriangles(model, matrix)))
    {
        // Reached for a positive targetCount, or when ParseShapeTriangles returned false with
        // nothing collected. The wrapper is destroyed before the children are visited, so a deep
        // tree does not hold one per level.
        GeneratedMesh mesh(model, targetCount);
        if (mesh && mesh->getPrimitiveType() == Mesh::TRIANGLES)
            ParseTriangles(mesh.get(), matrix);
    }
    for (Node* child = node->getFirstChild(); child; child = child->getNextSibling())
    {
        // A copy for each child keeps the parent's matrix unchanged for the next sibling.
        Matrix m = matrix;
        m.multiply(child->getMatrix());
        VisitNode(child, m, targetCount);
    }
}

// Adds to the arguments instead of assigning them, so a caller must pass zeros to get plain
// offsets.
void STLExporter::ComputeVertexOffset(Mesh* mesh, int32_t& position, int32_t& normal, int32_t& color) const
{
    const VertexOffsets offsets = computeVertexOffsets(*mesh);
    position += static_cast<int32_t>(offsets.position);
    normal += static_cast<int32_t>(offsets.normal);
    color += static_cast<int32_t>(offsets.color);
}

void STLExporter::addVertex(const double* position, const double* normal, const double* color, const Matrix& matrix)
{
    Vertex record;
    Vector4 p;
    // w is 1 so that the translation in the matrix reaches the position.
    matrix.transformVector(Vector4(position[0], position[1], position[2], 1.0), &p);
    record.position.set(p.x, p.y, p.z);
    matrix.transformVector(Vector3(normal[0], normal[1], normal[2]), &record.normal);
    if (_swapAxes)
    {
        std::swap(record.position.y, record.position.z);
        std::swap(record.normal.y, record.normal.z);
    }
    // The matrix may scale, so unit length is restored after the transform; exchanging components
    // does not change it.
    record.normal.normalize();
    // The cast cuts toward zero to a whole step of 1/255: 0.5 gives 127.5, then 127, and is stored
    // as 127 / 255, about 0.498.
    const auto R = static_cast<int32_t>(color[0] * 255.0);
    const auto G = static_cast<int32_t>(color[1] * 255.0);
    const auto B = static_cast<int32_t>(color[2] * 255.0);
    record.color0 = packColor(color[0], color[1], color[2]);
    record.color[0] = static_cast<float>(R / 255.0);
    record.color[1] = static_cast<float>(G / 255.0);
    record.color[2] = static_cast<float>(B / 255.0);
    _vertices.push_back(record);
}

void STLExporter::ParseTriangles(Mesh* mesh, const Matrix& matrix)
{
    // Taken before any vertex is added: with 8 vertices already collected, index 2 of this mesh
    // becomes 10.
    const auto base = static_cast<uint32_t>(_vertices.size());
    int32_t pOff = 0, nOff = 0, cOff = 0;
    ComputeVertexOffset(mesh, pOff, nOff, cOff);
    const uint32_t stride = mesh->getVertexStride();
    const std::vector<double>& data = mesh->getVertexData();
    _vertices.reserve(_vertices.size() + mesh->getVertexCount());
    for (uint32_t k = 0; k < mesh->getVertexCount(); ++k)
    {
        const double* v = data.data() + size_t(k) * stride;
        addVertex(v + pOff, v + nOff, v + cOff, matrix);
    }
    size_t indexCount = _indices.size();
    for (uint32_t p = 0; p < mesh->getPartCount(); ++p)
        if (const MeshPart* part = mesh->getPart(p))
            indexCount += part->getIndices().size();
    _indices.reserve(indexCount);
    for (uint32_t p = 0; p < mesh->getPartCount(); ++p)
        if (const MeshPart* part = mesh->getPart(p))
            for (uint32_t index : part->getIndices())
                _indices.push_back(index + base);
}

/// Collects walked triangulations into the lists as ParseTriangles would collect
/// the generated mesh: each node with the shape node's colour.
class STLExporter::ShapeCollector final : public TriangulationVisitor
{
public:
    // The base is fixed at construction, so the collector must be made before the shape's first
    // node arrives, and nothing else may add vertices during the walk. Exporter and matrix are
    // held by reference and must outlive it.
    ShapeCollector(STLExporter& exporter, const Color4F& color, const Matrix& matrix)
        : _exporter(exporter), _color{color.r, color.g, color.b}, _matrix(matrix),
          _base(static_cast<uint32_t>(exporter._vertices.size()))
    {
    }

    void begin(size_t nodeCount, size_t triangleCount) override
    {
        _exporter._vertices.reserve(_exporter._vertices.size() + nodeCount);
        _exporter._indices.reserve(_exporter._indices.size() + 3 * triangleCount);
    }
    void node(const gp_Pnt& point, const gp_Dir& normal) override
    {
        const double position[3] = {point.X(), point.Y(), point.Z()};
        const double direction[3] = {normal.X(), normal.Y(), normal.Z()};
        _exporter.addVertex(position, direction, _color, _matrix);
    }
    // Expects a, b and c to count this shape's nodes from zero, in the order node() received them.
    void triangle(uint32_t a, uint32_t b, uint32_t c) override
    {
        std::vector<uint32_t>& indices = _exporter._indices;
        indices.push_back(a + _base);
        indices.push_back(b + _base);
        indices.push_back(c + _base);
    }

private:
    STLExporter& _exporter;
    // Mesh data hold the colour as 32-bit floats widened to 64 bits.
    const double _color[3];
    const Matrix& _matrix;
    const uint32_t _base;
};

// The result tells VisitNode whether the model is dealt with, not whether triangles were found. A
// missing shape, a failed tessellation and a shape without faces return true and add nothing; a
// mesh-backed shape returns false and takes the generated mesh.
bool STLExporter::ParseShapeTriangles(ShapeModel* model, const Matrix& matrix)
{
    // The same refusals as generateMesh and Mesh::createMesh, which give no mesh.
    const ShapeNode* node = model->getNode();
    QEL_TopoDS_Shape* shape = model->getShape();
    if (!node || !shape)
        return true;
    if (shape->IsMeshBacked())
        return false;
    if (!shape->Tessellate())
        return true;
    // The indexed map enters a face once even when two solids of the shape share it, so its
    // triangles are not written twice.
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape->GetShape(), TopAbs_FACE, faces);
    if (faces.Extent() == 0)
        return true; // lines or points: not written as STL
    ShapeCollector collector(*this, node->getColor(), matrix);
    QEL_MeshData::VisitTriangles(faces, collector);
    return true;
}

// Works on the collected positions and the current index order, so it follows the matrix and the
// axis swap and ignores the vertex normals. Corners (0,0,0), (1,0,0) and (0,1,0) give the edges
// (1,0,0) and (0,1,0) and the normal (0,0,1).
Vector3 STLExporter::facetNormal(size_t triangle) const
{
    const Vector3& a = _vertices[_indices[3 * triangle]].position;
    const Vector3& b = _vertices[_indices[3 * triangle + 1]].position;
    const Vector3& c = _vertices[_indices[3 * triangle + 2]].position;
    // (c - a) x (c - b) equals (b - a) x (c - a); the latter gives +0 rather
    // than -0 for axis-aligned facets.
    Vector3 ab(a, b); // b - a
    Vector3 ac(a, c); // c - a
    Vector3 n;
    Vector3::cross(ab, ac, &n);
    n.normalize();
    return n;
}

std::string STLExporter::WriteAsString(bool colors) const
{
    std::string text = string_format("solid %s\n", kStlSolidName);
    const size_t triangles = _indices.size() / 3;
    // Estimated bytes per facet, more when colours follow each vertex; the string still grows if
    // the text turns out longer.
    text.reserve(triangles * (colors ? 320 : 230));
    for (size_t t = 0; t < triangles; ++t)
    {
        const Vector3 n = facetNormal(t);
        append_format(text, " facet normal %f %f %f\n", n.x, n.y, n.z);
        text += "  outer loop\n";
        for (size_t i = 0; i < 3; ++i)
        {
            const uint32_t index = _indices[3 * t + i];
            const Vector3& p = _vertices[index].position;
            if (colors)
            {
                const float* c = _vertices[index].color;
                append_format(text, "  vertex %f %f %f %f %f %f\n", p.x, p.y, p.z, c[0], c[1], c[2]);
            }
            else
                append_format(text, "  vertex %f %f %f\n", p.x, p.y, p.z);
        }
        text += "  endloop\n";
        text += " endfacet\n";
    }
    append_format(text, "endsolid %s\n", kStlSolidName);
    return text;
}

std::string STLExporter::WriteAsBinary() const
{
    const size_t triangles = _indices.size() / 3;
    ByteBuffer buffer(4096);
    // 80 header bytes and a 4-byte count, then 50 bytes a facet: 2 triangles take 184 bytes.
    buffer.reserve(static_cast<uint32_t>(84 + 50 * triangles));
    uint8_t header[80] = {};
    // The name must fit in the 80 bytes and must not begin with "solid", by which many readers
    // recognise the text form.
    std::memcpy(header, kStlSolidName, std::strlen(kStlSolidName));
    buffer.putBytes(header, sizeof(header));
    buffer.putInt(static_cast<uint32_t>(triangles));
    // Each facet is assembled whole and appended at once: twelve floats and the
    // zero attribute word, little-endian like the buffer's own writes.
    uint8_t facet[50] = {};
    for (size_t t = 0; t < triangles; ++t)
    {
        const Vector3 n = facetNormal(t);
        float values[12] = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
        for (size_t i = 0; i < 3; ++i)
        {
            const Vector3& p = _vertices[_indices[3 * t + i]].position;
            // Slots 0 to 2 hold the normal; corner 0 fills slots 3 to 5, corner 1 slots 6 to 8 and
            // corner 2 slots 9 to 11.
            values[3 + 3 * i] = static_cast<float>(p.x);
            values[4 + 3 * i] = static_cast<float>(p.y);
            values[5 + 3 * i] = static_cast<float>(p.z);
        }
        std::memcpy(facet, values, sizeof(values));
        buffer.putBytes(facet, sizeof(facet));
    }
    return buffer.takeBytes();
}

bool STLExporter::ExportToString(std::string& output, bool binary, bool base64, bool colors, int32_t targetCount)
{
    if (!_scene)
        return false;
    VisitScene(targetCount);
    // colors matters for the text form only; the binary facets carry no colour.
    std::string document = binary ? WriteAsBinary() : WriteAsString(colors);
    output = base64 ? KelmEngine::StringHelper::base64(document.data(), document.size()) : std::move(document);
    return true;
}

// Without a scene the text stays empty, and the caller still gets an allocated empty string rather
// than null.
char* STLExporter::ExportToChars(bool binary, bool base64, bool colors, int32_t targetCount)
{
    std::string text;
    ExportToString(text, binary, base64, colors, targetCount);
    const size_t length = std::strlen(text.c_str());
    char* chars = new char[length + 1];
    std::memcpy(chars, text.c_str(), length + 1);
    return chars;
}

// The pointer refers to _debugText, so it must not be used after the exporter is gone. Without a
// scene only the title line is returned.
const char* STLExporter::ExportDebugString()
{
    _debugText = "STLExporter\r\n";
    if (!_scene)
        return _debugText.c_str();
    VisitScene(0);
    for (const Vertex& v : _vertices)
    {
        ExportVertex record;
        record.position = v.position;
        record.normal = v.normal;
        record.color0 = v.color0;
        _debugText += vertexDebugLine(record);
    }
    _debugText += "indices: ";
    for (uint32_t index : _indices)
        _debugText += string_format("%d ", static_cast<int>(index));
    _debugText += "\r\n";
    return _debugText.c_str();
}

} // namespace qeloce
