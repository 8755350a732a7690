#include "cad/exchange/STLExporter.h"
#include "util/StringHelper.h"

#include "cad/exchange/ByteBuffer.h"
#include "cad/exchange/ExportSupport.h"
#include "cad/math/Matrix.h"
#include "cad/node/ShapeNode.h"
#include "cad/scene/Mesh.h"
#include "cad/scene/Scene.h"

#include <cstring>
#include <utility>

namespace qeloce
{

namespace
{
const char* const kStlSolidName = "KelmEngine";
}

STLExporter::STLExporter(Scene* scene, bool swapAxes) : _scene(scene), _swapAxes(swapAxes) {}

void STLExporter::VisitScene(int32_t targetCount)
{
    if (!_scene)
        return;
    for (Node* node = _scene->getFirstNode(); node; node = node->getNextSibling())
        VisitNode(node, node->getMatrix(), targetCount);
    if (_swapAxes)
        for (size_t t = 0; t + 2 < _indices.size(); t += 3)
            std::swap(_indices[t + 1], _indices[t + 2]);
}

void STLExporter::VisitNode(Node* node, const Matrix& matrix, int32_t targetCount)
{
    if (node->getType() != Node::NODE)
        return;
    if (ShapeModel* model = shapeModelOf(node))
    {
        GeneratedMesh mesh(model, targetCount);
        if (mesh && mesh->getPrimitiveType() == Mesh::TRIANGLES)
            ParseTriangles(mesh.get(), matrix);
    }
    for (Node* child = node->getFirstChild(); child; child = child->getNextSibling())
    {
        Matrix m = matrix;
        m.multiply(child->getMatrix());
        VisitNode(child, m, targetCount);
    }
}

void STLExporter::ComputeVertexOffset(Mesh* mesh, int32_t& position, int32_t& normal, int32_t& color) const
{
    const VertexOffsets offsets = computeVertexOffsets(*mesh);
    position += static_cast<int32_t>(offsets.position);
    normal += static_cast<int32_t>(offsets.normal);
    color += static_cast<int32_t>(offsets.color);
}

void STLExporter::ParseTriangles(Mesh* mesh, const Matrix& matrix)
{
    const auto base = static_cast<uint32_t>(_vertices.size());
    int32_t pOff = 0, nOff = 0, cOff = 0;
    ComputeVertexOffset(mesh, pOff, nOff, cOff);
    const uint32_t stride = mesh->getVertexStride();
    const std::vector<double>& data = mesh->getVertexData();
    _vertices.reserve(_vertices.size() + mesh->getVertexCount());
    _colors.reserve(_colors.size() + mesh->getVertexCount());
    for (uint32_t k = 0; k < mesh->getVertexCount(); ++k)
    {
        const double* v = data.data() + size_t(k) * stride;
        Vertex record;
        Vector4 p;
        matrix.transformVector(Vector4(v[pOff], v[pOff + 1], v[pOff + 2], 1.0), &p);
        record.position.set(p.x, p.y, p.z);
        matrix.transformVector(Vector3(v[nOff], v[nOff + 1], v[nOff + 2]), &record.normal);
        if (_swapAxes)
        {
            std::swap(record.position.y, record.position.z);
            std::swap(record.normal.y, record.normal.z);
        }
        record.normal.normalize();
        const auto R = static_cast<int32_t>(v[cOff] * 255.0);
        const auto G = static_cast<int32_t>(v[cOff + 1] * 255.0);
        const auto B = static_cast<int32_t>(v[cOff + 2] * 255.0);
        record.color0 = packColor(v[cOff], v[cOff + 1], v[cOff + 2]);
        _vertices.push_back(record);
        _colors.emplace_back(static_cast<float>(R / 255.0), static_cast<float>(G / 255.0),
                             static_cast<float>(B / 255.0), 1.0f);
    }
    for (uint32_t p = 0; p < mesh->getPartCount(); ++p)
        if (const MeshPart* part = mesh->getPart(p))
            for (uint32_t index : part->getIndices())
                _indices.push_back(index + base);
}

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
    text.reserve(triangles * (colors ? 320 : 230));
    for (size_t t = 0; t < triangles; ++t)
    {
        const Vector3 n = facetNormal(t);
        text += string_format(" facet normal %f %f %f\n", n.x, n.y, n.z);
        text += "  outer loop\n";
        for (size_t i = 0; i < 3; ++i)
        {
            const uint32_t index = _indices[3 * t + i];
            const Vector3& p = _vertices[index].position;
            if (colors)
            {
                const Color4F& c = _colors[index];
                text += string_format("  vertex %f %f %f %f %f %f\n", p.x, p.y, p.z, c.r, c.g, c.b);
            }
            else
                text += string_format("  vertex %f %f %f\n", p.x, p.y, p.z);
        }
        text += "  endloop\n";
        text += " endfacet\n";
    }
    text += string_format("endsolid %s\n", kStlSolidName);
    return text;
}

std::string STLExporter::WriteAsBinary() const
{
    const size_t triangles = _indices.size() / 3;
    ByteBuffer buffer(4096);
    buffer.reserve(static_cast<uint32_t>(84 + 50 * triangles));
    uint8_t header[80] = {};
    std::memcpy(header, kStlSolidName, std::strlen(kStlSolidName));
    buffer.putBytes(header, sizeof(header));
    buffer.putInt(static_cast<uint32_t>(triangles));
    for (size_t t = 0; t < triangles; ++t)
    {
        const Vector3 n = facetNormal(t);
        buffer.putFloat(static_cast<float>(n.x));
        buffer.putFloat(static_cast<float>(n.y));
        buffer.putFloat(static_cast<float>(n.z));
        for (size_t i = 0; i < 3; ++i)
        {
            const Vector3& p = _vertices[_indices[3 * t + i]].position;
            buffer.putFloat(static_cast<float>(p.x));
            buffer.putFloat(static_cast<float>(p.y));
            buffer.putFloat(static_cast<float>(p.z));
        }
        buffer.putShort(0);
    }
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

bool STLExporter::ExportToString(std::string& output, bool binary, bool base64, bool colors, int32_t targetCount)
{
    if (!_scene)
        return false;
    VisitScene(targetCount);
    std::string document = binary ? WriteAsBinary() : WriteAsString(colors);
    output = base64 ? KelmEngine::StringHelper::base64(document.data(), document.size()) : std::move(document);
    return true;
}

char* STLExporter::ExportToChars(bool binary, bool base64, bool colors, int32_t targetCount)
{
    std::string text;
    ExportToString(text, binary, base64, colors, targetCount);
    const size_t length = std::strlen(text.c_str());
    char* chars = new char[length + 1];
    std::memcpy(chars, text.c_str(), length + 1);
    return chars;
}

const char* STLExporter::ExportDebugString()
{
    _debugText = "STLExporter\r\n";
    if (!_scene)
        return _debugText.c_str();
    VisitScene(0);
    for (const Vertex& v : _vertices)
        _debugText += vertexDebugLine(v);
    _debugText += "indices: ";
    for (uint32_t index : _indices)
        _debugText += string_format("%d ", static_cast<int>(index));
    _debugText += "\r\n";
    return _debugText.c_str();
}

} // namespace qeloce
