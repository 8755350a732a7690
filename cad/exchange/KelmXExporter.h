#pragma once

#include "cad/exchange/ByteBuffer.h"
#include "cad/math/Matrix.h"
#include "cad/math/Quaternion.h"
#include "cad/exchange/ExportSupport.h"
#include "cad/math/Vectors.h"
#include "cad/scene/BoundingVolumes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qeloce
{

class Mesh;
class MeshSkin;
class Node;
class Scene;

/// One key track of a bone: ranges per animation into parallel times and keys.
template <class T> struct AnimationBlock
{
    int32_t type = 0;
    int32_t seq = -1;
    int32_t nRanges = 0;
    int32_t nTimes = 0;
    int32_t nKeys = 0;
    std::vector<uint32_t> times;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::vector<T> keys;
};

/// A bone of the KelmX file, made from one enabled joint.
struct ModelBone
{
    int32_t animid = 0;
    uint32_t flags = 0;
    int32_t parent = -1;
    int32_t geoid = -1;
    int32_t index = 0;
    std::string name;
    AnimationBlock<Vector3> translation;
    AnimationBlock<Quaternion> rotation;
    AnimationBlock<Vector3> scaling;
    Vector3 pivot;
    Matrix localMatrix;
    Matrix worldMatrix;
    bool parentIsJoint = false;
};

/// Turns a scene into the engine's animated model format (binary X data
/// objects) returned as Base64 text. Serves one call; does not own the scene.
class KelmXExporter
{
public:
    using Vertex = ExportVertex;
    struct ModelGeoset
    {
        uint16_t id = 0, d2 = 0, vstart = 0, vcount = 0, istart = 0, icount = 0, d3 = 0, d4 = 0, d5 = 0, d6 = 0;
        Vector3 v;
    };
    struct ModelRenderPass
    {
        uint16_t indexStart = 0, indexCount = 0, vertexStart = 0, vertexEnd = 0;
        uint32_t tex = 0;
        float p = 0.0f;
        int16_t texanim = -1, color = -1, opacity = -1, blendmode = 0;
        int32_t order = 0;
        uint32_t geoset = 0;
        uint32_t renderstateBitWise = 1;
    };

    /// A geoset addresses at most this many vertices from its first one and
    /// holds at most kMaxGeosetIndices indices, so every 16-bit field holds its value.
    static constexpr uint32_t kMaxGeosetVertices = 65536;
    static constexpr uint32_t kMaxGeosetIndices = 65535;

    KelmXExporter();

    /// The Base64 text of the stream, or null when nothing was written.
    const char* SaveAsBinary(Scene* scene, int32_t targetCount);
    /// A readable list of the collected vertices and indices, or null without a scene.
    const char* ExportDebugString(Scene* scene);

    void VisitNode(Node* node, const Matrix& matrix, int32_t targetCount);
    Matrix ParseTriangles(Mesh* mesh, MeshSkin* skin, const Matrix& matrix, Node* node, bool open);
    void ParsePoints(Mesh* mesh, const Matrix& matrix);
    void ParseLineStrip(Mesh* mesh, const Matrix& matrix);
    void ParseLines(Mesh*, const Matrix&) {}
    void MakeTriangles(const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& p4, int32_t color);
    ModelGeoset& AddGeoset();
    ModelRenderPass& AddRenderPass();

    void VisitJoint(Node* node, int32_t depthParent);
    void MakeAnimationBone(ModelBone& bone) const;

    const std::vector<Vertex>& vertices() const { return _vertices; }
    const std::vector<int32_t>& indices() const { return _indices; }
    const std::vector<ModelGeoset>& geosets() const { return _geosets; }
    const std::vector<ModelRenderPass>& renderPasses() const { return _passes; }
    const std::vector<ModelBone>& bones() const { return _bones; }
    const ByteBuffer& buffer() const { return _buffer; }
    const BoundingBox& bounds() const { return _bounds; }

private:
    /// Appends a geoset of count indices from indexStart whose indices count from firstVertex, and its pass.
    void AddGeosetWithPass(uint32_t firstVertex, uint32_t indexStart, uint32_t count, bool open);
    /// Starts a new geoset of point cubes or line tubes when the next 24 vertices
    /// and 36 indices would not fit the open one.
    void ReserveSolidPrimitive(uint32_t& firstVertex, uint32_t& indexStart, uint32_t& count);

    // ---- writing ----
    void WriteToken(const char* text);
    void WriteName(const std::string& text);
    void WriteString(const std::string& text);
    void WriteCharArr(const std::string& text);
    void WriteInteger(uint32_t value) { _buffer.putInt(value); }
    void WriteFloat(float value) { _buffer.putFloat(value); }
    void WriteShort(uint16_t value) { _buffer.putShort(value); }
    void WriteBytes(uint32_t n, const int32_t* values);
    void Write3DVector(const Vector3& vector, bool withToken);
    void AddFileOffset(int32_t n);
    void WriteIntList(std::initializer_list<uint32_t> values);
    void WriteIntList(const std::vector<uint32_t>& values);
    void WriteFloatList(std::initializer_list<float> values);
    void WriteHeader();
    void WriteBody();
    void WriteXTextures();
    void WriteXVertices();
    void WriteXIndices();
    void WriteXGeosets();
    void WriteXRenderPass();
    void WriteXBones();
    void WriteXAnimations();
    void WriteXDWordArray();
    void WriteRawData();
    template <class T> void WriteBlockOffsets(std::vector<uint32_t>& values, const AnimationBlock<T>& block,
                                              int32_t keyBytes);

    std::vector<Vertex> _vertices;
    std::vector<int32_t> _indices;
    std::vector<ModelBone> _bones;
    std::vector<ModelGeoset> _geosets;
    std::vector<ModelRenderPass> _passes;
    int32_t _rawOffset = 0;
    int32_t _rawSize = 0;
    BoundingBox _bounds;
    std::string _rawText;
    ByteBuffer _buffer;
    std::string _debugText;
    uint32_t _buildFirstVertex = 0;
};

} // namespace qeloce
