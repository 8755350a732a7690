#include "cad/scene/Mesh.h"

#include "cad/scene/Logger.h"

#include <utility>

namespace qeloce
{
namespace
{
void checkIndexFormat(const char* operation, int32_t indexFormat)
{
    if (indexFormat != Mesh::INDEX8 && indexFormat != Mesh::INDEX16 && indexFormat != Mesh::INDEX32)
        reportInvalidArgument(operation, "Unsupported index format (%d).", indexFormat);
}
} // namespace

// ---- VertexFormat ----

VertexFormat::VertexFormat(const Element* elements, uint32_t elementCount)
    : _elements(elements, elements + elementCount)
{
    for (const Element& e : _elements)
        _vertexSize += e.size * static_cast<uint32_t>(sizeof(float));
}

const VertexFormat::Element& VertexFormat::getElement(uint32_t index) const
{
    static const Element none;
    return index < _elements.size() ? _elements[index] : none;
}

const char* VertexFormat::toString(Usage usage)
{
    static const char* const names[] = {"POSITION",  "NORMAL",    "COLOR",     "TANGENT",   "BINORMAL",
                                        "BLENDWEIGHTS", "BLENDINDICES", "TEXCOORD0", "TEXCOORD1", "TEXCOORD2",
                                        "TEXCOORD3", "TEXCOORD4", "TEXCOORD5", "TEXCOORD6", "TEXCOORD7"};
    if (usage < POSITION || usage > TEXCOORD7)
        return "UNKNOWN";
    return names[usage - POSITION];
}

// ---- MeshPart ----

MeshPart::~MeshPart() = default;

MeshPart* MeshPart::create(Mesh* mesh, uint32_t meshIndex, int32_t primitiveType, int32_t indexFormat,
                           uint32_t indexCount, bool dynamic)
{
    checkIndexFormat("create", indexFormat);
    MeshPart* part = new MeshPart();
    part->_mesh = mesh;
    part->_meshIndex = meshIndex;
    part->_primitiveType = primitiveType;
    part->_indexFormat = indexFormat;
    part->_indexCount = indexCount;
    part->_dynamic = dynamic;
    return part;
}

void MeshPart::setIndexData(const uint32_t* data, uint32_t indexStart, uint32_t indexCount)
{
    checkIndexFormat("setIndexData", _indexFormat);
    if (indexCount == 0 && indexStart != 0)
        indexCount = indexStart < _indexCount ? _indexCount - indexStart : 0;
    if (indexCount == 0)
        return;
    _indices.insert(_indices.end(), data + indexStart, data + indexStart + indexCount);
}

void MeshPart::setIndexData(std::vector<uint32_t>&& indices)
{
    checkIndexFormat("setIndexData", _indexFormat);
    if (_indices.empty())
        _indices = std::move(indices);
    else
        _indices.insert(_indices.end(), indices.begin(), indices.end());
}

// ---- Mesh ----

Mesh::Mesh(const VertexFormat& vertexFormat, uint32_t vertexCount, bool dynamic)
    : _vertexFormat(vertexFormat), _vertexCount(vertexCount), _dynamic(dynamic)
{
    for (uint32_t i = 0; i < _vertexFormat.getElementCount(); ++i)
        _stride += _vertexFormat.getElement(i).size;
}

Mesh::~Mesh() = default;

Mesh* Mesh::createMesh(const VertexFormat& vertexFormat, uint32_t vertexCount, bool dynamic)
{
    return new Mesh(vertexFormat, vertexCount, dynamic);
}

Mesh* Mesh::createQuadStrip(const double* vertices)
{
    const VertexFormat::Element elements[] = {{VertexFormat::POSITION, 3}, {VertexFormat::NORMAL, 3},
                                              {VertexFormat::TEXCOORD0, 2}};
    Mesh* mesh = createMesh(VertexFormat(elements, 3), 4, false);
    mesh->_primitiveType = TRIANGLE_STRIP;
    mesh->setVertexData(vertices, 0, 4);
    return mesh;
}

Mesh* Mesh::createQuad(float x, float y, float width, float height, float s1, float t1, float s2, float t2)
{
    const double x2 = x + width;
    const double y2 = y + height;
    const double vertices[] = {
        x,  y2, 0, 0, 0, 1, s1, t2,
        x,  y,  0, 0, 0, 1, s1, t1,
        x2, y2, 0, 0, 0, 1, s2, t2,
        x2, y,  0, 0, 0, 1, s2, t1,
    };
    return createQuadStrip(vertices);
}

Mesh* Mesh::createQuad(const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& p4)
{
    Vector3 v1(p1, p2);
    Vector3 v2(p2, p3);
    Vector3 n;
    Vector3::cross(v1, v2, &n);
    n.normalize();
    const double vertices[] = {
        p1.x, p1.y, p1.z, n.x, n.y, n.z, 0, 1,
        p2.x, p2.y, p2.z, n.x, n.y, n.z, 0, 0,
        p3.x, p3.y, p3.z, n.x, n.y, n.z, 1, 1,
        p4.x, p4.y, p4.z, n.x, n.y, n.z, 1, 0,
    };
    return createQuadStrip(vertices);
}

Mesh* Mesh::createQuadFullscreen()
{
    const double vertices[] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0};
    const VertexFormat::Element elements[] = {{VertexFormat::POSITION, 2}, {VertexFormat::TEXCOORD0, 2}};
    Mesh* mesh = createMesh(VertexFormat(elements, 2), 4, false);
    mesh->_primitiveType = TRIANGLE_STRIP;
    mesh->setVertexData(vertices, 0, 4);
    return mesh;
}

Mesh* Mesh::createLines(const Vector3* points, uint32_t pointCount)
{
    std::vector<double> values;
    values.reserve(static_cast<size_t>(pointCount) * 3);
    for (uint32_t i = 0; i < pointCount; ++i)
        values.insert(values.end(), {points[i].x, points[i].y, points[i].z});
    const VertexFormat::Element elements[] = {{VertexFormat::POSITION, 3}};
    Mesh* mesh = createMesh(VertexFormat(elements, 1), pointCount, false);
    mesh->_primitiveType = LINE_STRIP;
    mesh->setVertexData(values.data(), 0, pointCount);
    return mesh;
}

Mesh* Mesh::createBoundingBox(const BoundingBox& box)
{
    Vector3 corners[8];
    box.getCorners(corners);
    static const int order[18] = {7, 6, 1, 0, 7, 4, 3, 0, 0, 1, 2, 3, 4, 5, 2, 1, 6, 5};
    Vector3 points[18];
    for (int i = 0; i < 18; ++i)
        points[i] = corners[order[i]];
    return createLines(points, 18);
}

const char* Mesh::primitiveTypeToString(int32_t type)
{
    switch (type)
    {
    case POINTS: return "POINTS";
    case LINES: return "LINES";
    case LINE_STRIP: return "LINE_STRIP";
    case TRIANGLES: return "TRIANGLES";
    case TRIANGLE_STRIP: return "TRIANGLE_STRIP";
    default: return "";
    }
}

void Mesh::setVertexData(const double* data, uint32_t vertexStart, uint32_t vertexCount)
{
    const uint32_t n = vertexCount * _stride;
    if (n == 0)
        return;
    _vertexData.insert(_vertexData.end(), data + vertexStart, data + vertexStart + n);
}

void Mesh::setVertexData(std::vector<double>&& values, uint32_t vertexCount)
{
    const size_t n = size_t(vertexCount) * _stride;
    if (n == 0)
        return;
    if (!_vertexData.empty())
    {
        _vertexData.insert(_vertexData.end(), values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
        return;
    }
    _vertexData = std::move(values);
    _vertexData.resize(n);
}

MeshPart* Mesh::addPart(int32_t primitiveType, int32_t indexFormat, uint32_t indexCount, bool dynamic)
{
    MeshPart* part = MeshPart::create(this, getPartCount(), primitiveType, indexFormat, indexCount, dynamic);
    _parts.emplace_back(part);
    return part;
}

MeshPart* Mesh::getPart(uint32_t index) const
{
    return index < _parts.size() ? _parts[index].get() : nullptr;
}

} // namespace qeloce
