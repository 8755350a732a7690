#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cad/scene/BoundingVolumes.h"
#include "cad/scene/Ref.h"

namespace qeloce
{
class Mesh;
class QEL_TopoDS_Shape;

/// The element layout of one vertex; a value fixed at construction.
class VertexFormat
{
public:
    enum Usage : int32_t
    {
        POSITION = 1,
        NORMAL = 2,
        COLOR = 3,
        TANGENT = 4,
        BINORMAL = 5,
        BLENDWEIGHTS = 6,
        BLENDINDICES = 7,
        TEXCOORD0 = 8,
        TEXCOORD1 = 9,
        TEXCOORD2 = 10,
        TEXCOORD3 = 11,
        TEXCOORD4 = 12,
        TEXCOORD5 = 13,
        TEXCOORD6 = 14,
        TEXCOORD7 = 15
    };

    struct Element
    {
        Usage usage = POSITION;
        uint32_t size = 0;

        Element() = default;
        Element(Usage usage, uint32_t size) : usage(usage), size(size) {}
        bool operator==(const Element& e) const { return usage == e.usage && size == e.size; }
        bool operator!=(const Element& e) const { return !(*this == e); }
    };

    VertexFormat(const Element* elements, uint32_t elementCount);

    /// The element at the index; a default element past the count.
    const Element& getElement(uint32_t index) const;
    uint32_t getElementCount() const { return static_cast<uint32_t>(_elements.size()); }
    /// Bytes of one vertex written as 32-bit floats.
    uint32_t getVertexSize() const { return _vertexSize; }

    bool operator==(const VertexFormat& f) const { return _elements == f._elements; }
    bool operator!=(const VertexFormat& f) const { return !(*this == f); }

    /// The usage's name, "UNKNOWN" for any other code.
    static const char* toString(Usage usage);

private:
    std::vector<Element> _elements;
    uint32_t _vertexSize = 0;
};

/// One index list of a mesh, owned by it. Indices are stored as 32-bit values
/// whatever the index format, which is a label only.
class MeshPart
{

public:
    ~MeshPart();
    MeshPart(const MeshPart&) = delete;
    MeshPart& operator=(const MeshPart&) = delete;

    /// Throws std::invalid_argument, after logging, for an index format other than 5121, 5122 or 5124.
    static MeshPart* create(Mesh* mesh, uint32_t meshIndex, int32_t primitiveType, int32_t indexFormat,
                            uint32_t indexCount, bool dynamic = false);

    uint32_t getMeshIndex() const { return _meshIndex; }
    int32_t getPrimitiveType() const { return _primitiveType; }
    uint32_t getIndexCount() const { return _indexCount; }
    int32_t getIndexFormat() const { return _indexFormat; }
    bool isDynamic() const { return _dynamic; }
    const std::vector<uint32_t>& getIndices() const { return _indices; }

    /// Appends indexCount values read from data[indexStart]; a count of 0 with a
    /// start beyond 0 means "the rest of the part's count".
    void setIndexData(const uint32_t* data, uint32_t indexStart, uint32_t indexCount);
    /// Appends every value of indices, taking over their storage when the part holds none yet.
    void setIndexData(std::vector<uint32_t>&& indices);

    /// The first vertex of the mesh data that this index list belongs to.
    int32_t firstVertex = 0;

private:
    MeshPart() = default;

    Mesh* _mesh = nullptr;
    uint32_t _meshIndex = 0;
    int32_t _primitiveType = 4;
    int32_t _indexFormat = 5124;
    uint32_t _indexCount = 0;
    bool _dynamic = false;
    std::vector<uint32_t> _indices;
};

/// The geometric form in which a shape reaches the writers: interleaved 64-bit
/// vertex values in the format's element order, a primitive type, index parts
/// and bounds.
class Mesh : public Ref
{
public:
    enum IndexFormat : int32_t
    {
        INDEX8 = 5121,
        INDEX16 = 5122,
        INDEX32 = 5124
    };

    enum PrimitiveType : int32_t
    {
        POINTS = 0,
        LINES = 1,
        LINE_STRIP = 3,
        TRIANGLES = 4,
        TRIANGLE_STRIP = 5
    };

    static Mesh* createMesh(const VertexFormat& vertexFormat, uint32_t vertexCount, bool dynamic = false);
    /// The shape's triangles, lines or points in the colour (count 1), or null when the
    /// shape gives no vertex. A target count above 0 first simplifies triangle meshes
    /// towards that many triangles.
    static Mesh* createMesh(QEL_TopoDS_Shape* shape, float r, float g, float b, float a, int targetCount);
    static Mesh* createQuad(float x, float y, float width, float height, float s1 = 0.0f, float t1 = 0.0f,
                            float s2 = 1.0f, float t2 = 1.0f);
    static Mesh* createQuad(const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& p4);
    static Mesh* createQuadFullscreen();
    static Mesh* createLines(const Vector3* points, uint32_t pointCount);
    static Mesh* createBoundingBox(const BoundingBox& box);

    static const char* primitiveTypeToString(int32_t type);

    const VertexFormat& getVertexFormat() const { return _vertexFormat; }
    uint32_t getVertexCount() const { return _vertexCount; }
    /// Values per vertex.
    uint32_t getVertexStride() const { return _stride; }
    /// Bytes per vertex as 32-bit floats.
    uint32_t getVertexSize() const { return _vertexFormat.getVertexSize(); }
    bool isDynamic() const { return _dynamic; }
    int32_t getPrimitiveType() const { return _primitiveType; }
    void setPrimitiveType(int32_t type) { _primitiveType = type; }
    const std::vector<double>& getVertexData() const { return _vertexData; }

    /// Appends vertexCount x stride values read from data[vertexStart] (vertexStart counts values).
    void setVertexData(const double* data, uint32_t vertexStart, uint32_t vertexCount);
    /// Appends the first vertexCount x stride values, taking over their storage
    /// when the mesh holds none yet; values must hold at least that many.
    void setVertexData(std::vector<double>&& values, uint32_t vertexCount);

    MeshPart* addPart(int32_t primitiveType, int32_t indexFormat, uint32_t indexCount, bool dynamic = false);
    uint32_t getPartCount() const { return static_cast<uint32_t>(_parts.size()); }
    /// The part at the index, or null past the count.
    MeshPart* getPart(uint32_t index) const;

    const BoundingBox& getBoundingBox() const { return _boundingBox; }
    void setBoundingBox(const BoundingBox& box) { _boundingBox = box; }
    const BoundingSphere& getBoundingSphere() const { return _boundingSphere; }
    void setBoundingSphere(const BoundingSphere& sphere) { _boundingSphere = sphere; }

protected:
    Mesh(const VertexFormat& vertexFormat, uint32_t vertexCount, bool dynamic);
    ~Mesh() override;

private:
    /// Four vertices of position, normal and texture coordinates as a triangle strip.
    static Mesh* createQuadStrip(const double* vertices);

    VertexFormat _vertexFormat;
    uint32_t _vertexCount = 0;
    uint32_t _stride = 0;
    int32_t _primitiveType = TRIANGLES;
    std::vector<std::unique_ptr<MeshPart>> _parts;
    bool _dynamic = false;
    BoundingBox _boundingBox;
    BoundingSphere _boundingSphere;
    std::vector<double> _vertexData;
};

} // namespace qeloce
