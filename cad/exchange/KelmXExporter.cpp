/*
 * Converts a scene into a tokenised binary X document and returns it as base64 text. SaveAsBinary
 * first collects joints into _bones, then walks the plain nodes to fill the shared vertex, index,
 * geoset and pass lists, and finally writes header, body and raw data. Bones must come first
 * because skinned triangles look them up by name. The body sections reserve byte ranges through
 * _rawOffset, and WriteRawData later emits the bytes in that same order, so a change to one side
 * needs the same change in the other. The lists only grow, so one object serves one export.
 */
#include "cad/exchange/KelmXExporter.h"
#include "util/StringHelper.h"

#include "cad/exchange/ExportSupport.h"
#include "cad/node/ShapeNode.h"
#include "cad/scene/Animation.h"
#include "cad/scene/Joint.h"
#include "cad/scene/Mesh.h"
#include "cad/scene/MeshSkin.h"
#include "cad/scene/Scene.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qeloce
{

namespace
{

// Binary tokens of the X file format.
constexpr uint16_t kTokenName = 1;
constexpr uint16_t kTokenString = 2;
constexpr uint16_t kTokenIntList = 6;
constexpr uint16_t kTokenFloatList = 7;
constexpr uint16_t kTokenOpenBrace = 10;
constexpr uint16_t kTokenCloseBrace = 11;
constexpr uint16_t kTokenSemicolon = 20;

// Pairs the text of a token with its number, for the lookup in WriteToken.
struct XToken
{
    const char* text;
    uint16_t token;
};
const XToken kXTokens[] = {{"name", 1},  {"string", 2},    {"guid", 5},   {"<int_list>", 6}, {"<flt_list>", 7},
                           {"{", 10},    {"}", 11},        {"[", 14},     {"]", 15},         {";", 20},
                           {"template", 31}, {"DWORD", 41}, {"CHAR", 44}, {"UCHAR", 45},     {"array", 52}};

constexpr int32_t kAnimateScaleId = 1;
constexpr int32_t kAnimateRotateId = 8;
constexpr int32_t kAnimateTranslateId = 9;
constexpr uint32_t kBoneFlagNameAndPivotOffsets = 0x80000000u;
// A box has six faces with four vertices of their own and two triangles each: 6 * 4 = 24 vertices
// and 6 * 6 = 36 indices. Both must match what six MakeTriangles calls append.
constexpr uint32_t kPrimitiveVertices = 24;
constexpr uint32_t kPrimitiveIndices = 36;

// The fourth component is 1 so that the translation of the matrix applies to the point; the
// transformed fourth component is dropped without a division.
Vector3 kelmxPoint(const Matrix& m, const double* v)
{
    Vector4 p;
    m.transformVector(Vector4(v[0], v[1], v[2], 1.0), &p);
    return Vector3(p.x, p.y, p.z);
}

// Adds a single key at time 0 with the range (0, 0), so a block without animation data still has
// one valid key to refer to.
template <class T> void addRestKey(AnimationBlock<T>& block, const T& rest)
{
    block.ranges.emplace_back(0u, 0u);
    block.times.push_back(0);
    block.keys.push_back(rest);
}

// The counts decide how much room WriteBlockOffsets reserves, while WriteRawData loops over the
// vectors themselves. They must therefore be refreshed after the last change to the vectors, or
// the offsets that follow would be wrong.
template <class T> void setBlockCounts(AnimationBlock<T>& block)
{
    block.nRanges = static_cast<int32_t>(block.ranges.size());
    block.nTimes = static_cast<int32_t>(block.times.size());
    block.nKeys = static_cast<int32_t>(block.keys.size());
}

/// The animation id given to the file: the number after the last "_" of an
/// id naming a "KelmAnimation_", else the registry index.
int32_t animationFileId(const Animation* animation, uint32_t index)
{
    if (!animation)
        return static_cast<int32_t>(index);
    const std::string id = animation->getId();
    if (id.find("KelmAnimation_") == std::string::npos)
        return static_cast<int32_t>(index);
    // The search above proves that an underscore exists, so rfind finds one.
    // "KelmAnimation_Walk_12" gives 12; text without leading digits after the last underscore
    // gives 0.
    return std::atoi(id.c_str() + id.rfind('_') + 1);
}

} // namespace

KelmXExporter::KelmXExporter() : _bounds(Vector3(), Vector3()), _buffer(4096) {}

// ---- scene walk ----

const char* KelmXExporter::SaveAsBinary(Scene* scene, int32_t targetCount)
{
    _buffer.clear();
    if (scene)
    {
        // All joints are gathered before any geometry, because ParseTriangles can bind a vertex
        // only to a bone that is already in _bones.
        for (Node* node = scene->getFirstNode(); node; node = node->getNextSibling())
            VisitJoint(node, -1);
        for (Node* node = scene->getFirstNode(); node; node = node->getNextSibling())
            VisitNode(node, node->getMatrix(), targetCount);
    }
    // A null scene, or one that yields no vertices or no indices, writes nothing; the buffer stays
    // empty and the result is null.
    if (!_vertices.empty() && !_indices.empty())
    {
        // The order matters: the header may add a placeholder bone that the body lists, and the
        // body fixes the offsets and the total size that the raw data is written to.
        WriteHeader();
        WriteBody();
        WriteXDWordArray();
    }
    if (_buffer.size() == 0)
        return nullptr;
    _rawText.append(reinterpret_cast<const char*>(_buffer.data()), _buffer.size());
    _rawText = KelmEngine::StringHelper::base64(_rawText.data(), _rawText.size());
    // The pointer refers to text owned by this object, so it must not be freed and is good only
    // while _rawText is unchanged.
    return _rawText.c_str();
}

// Adds the geometry of one node and its descendants. The matrix is the accumulated transform from
// the top of the scene, including this node's own. Any other node type stops the walk, so plain
// nodes below a joint add no geometry here.
void KelmXExporter::VisitNode(Node* node, const Matrix& matrix, int32_t targetCount)
{
    if (node->getType() != Node::NODE)
        return;
    if (ShapeModel* model = shapeModelOf(node))
    {
        GeneratedMesh mesh(model, targetCount);
        if (mesh)
        {
            // ParseTriangles may replace the node matrix by a bone matrix. The matrix really used
            // is kept so that the bounding box is moved in the same way as the vertices.
            Matrix used = matrix;
            switch (mesh->getPrimitiveType())
            {
            case Mesh::POINTS: ParsePoints(mesh.get(), matrix); break;
            case Mesh::LINE_STRIP: ParseLineStrip(mesh.get(), matrix); break;
            case Mesh::TRIANGLES:
                used = ParseTriangles(mesh.get(), model->getSkin(), matrix, node,
                                      model->getShape() && model->getShape()->CanExtrude());
                break;
            default: break;
            }
            BoundingBox box = mesh->getBoundingBox();
            box.transform(used);
            _bounds.merge(box);
        }
    }
    for (Node* child = node->getFirstChild(); child; child = child->getNextSibling())
    {
        Matrix m = matrix;
        // Parent matrix times local matrix; the copy keeps the parent's value intact for the next
        // sibling.
        m.multiply(child->getMatrix());
        VisitNode(child, m, targetCount);
    }
}

// Appends the vertices of a triangle mesh once, then cuts its parts into geosets with 16-bit
// indices. A skin joint found in _bones replaces the node matrix by that bone's world matrix, and
// the last match wins. The matrix used is returned to the caller.
Matrix KelmXExporter::ParseTriangles(Mesh* mesh, MeshSkin* skin, const Matrix& matrix, Node* node, bool open)
{
    Matrix T = matrix;
    // Without a skin the first slot has the full weight on bone 0: WriteBytes keeps only the low
    // byte, so -1 becomes 255.
    int32_t weights[4] = {-1, 0, 0, 0};
    int32_t boneSlots[4] = {0, 0, 0, 0};
    bool skinned = false;
    // Four slots per vertex: the first four joints of the skin bind.
    const unsigned n = skin ? std::min(skin->getJointCount(), 4u) : 0u;
    for (unsigned j = 0; j < n; ++j)
    {
        const Joint* joint = skin->getJoint(j);
        if (!joint)
            continue;
        for (const ModelBone& bone : _bones)
        {
            if (bone.name == joint->getId())
            {
                T = bone.worldMatrix;
                boneSlots[j] = bone.index;
                // The weight is shared evenly with integer division: one joint gets 255, three get
                // 85 each, and four get 63 each, which adds up to 252.
                weights[j] = static_cast<int32_t>(255 / n);
                skinned = true;
                break;
            }
        }
    }
    // The bone matrix knows nothing of the node's pivot, so the translation of the negated pivot
    // matrix is applied in addition.
    if (skinned)
    {
        Matrix pivot = node->getWorldPivotMatrix();
        pivot.negate();
        Vector3 t;
        pivot.getTranslation(&t);
        T.translate(t);
    }
    const VertexOffsets off = computeVertexOffsets(*mesh);
    // Part indices count from the start of this mesh, while the shared list may already hold other
    // meshes; base bridges the two.
    const auto base = static_cast<uint32_t>(_vertices.size());
    const uint32_t stride = mesh->getVertexStride();
    const std::vector<double>& data = mesh->getVertexData();
    _vertices.reserve(_vertices.size() + mesh->getVertexCount());
    for (uint32_t k = 0; k < mesh->getVertexCount(); ++k)
    {
        const double* v = data.data() + size_t(k) * stride;
        Vertex record;
        record.position = kelmxPoint(T, v + off.position);
        T.transformVector(Vector3(v[off.normal], v[off.normal + 1], v[off.normal + 2]), &record.normal);
        // Scaling in T would change the length of the normal, so it is brought back to unit
        // length.
        record.normal.normalize();
        record.color0 = packColor(v[off.color], v[off.color + 1], v[off.color + 2]);
        std::copy(weights, weights + 4, record.weights);
        std::copy(boneSlots, boneSlots + 4, record.bones);
        _vertices.push_back(record);
    }
    for (uint32_t p = 0; p < mesh->getPartCount(); ++p)
    {
        const MeshPart* part = mesh->getPart(p);
        if (!part)
            continue;
        const auto f = static_cast<uint32_t>(part->firstVertex);
        const std::vector<uint32_t>& list = part->getIndices();
        const size_t count = std::min<size_t>(part->getIndexCount(), list.size());
        // Whole triangles go into geosets that each address at most 65,536
        // vertices from their first one and hold at most 65,535 indices.
        size_t start = 0;
        // The second condition lets a part without indices pass through once, so it still gets a
        // geoset and a render pass with a count of 0.
        while (start < count || (start == 0 && count == 0))
        {
            uint32_t lo = UINT32_MAX, hi = 0;
            size_t end = start;
            while (end < count)
            {
                // Takes three indices at a time; one or two left over at the end form a last,
                // shorter step.
                const size_t step = std::min<size_t>(3, count - end);
                uint32_t triLo = lo, triHi = hi;
                // The range is tested on trial copies, so a triangle that does not fit leaves lo
                // and hi as they were. The subtraction is unsigned and relies on the part having
                // no index below its first vertex.
                for (size_t i = end; i < end + step; ++i)
                {
                    triLo = std::min(triLo, list[i] - f);
                    triHi = std::max(triHi, list[i] - f);
                }
                // The first triangle is accepted whatever its spread, which guarantees progress.
                // With 65,535 indices allowed, a geoset closes after 21,845 triangles at the
                // latest.
                if (end > start && (end + step - start > kMaxGeosetIndices || triHi - triLo >= kMaxGeosetVertices))
                    break;
                lo = triLo;
                hi = triHi;
                end += step;
            }
            // Nothing was scanned, so lo still holds its starting maximum and would push the first
            // vertex far out of range.
            if (end == start)
                lo = 0;
            const auto indexStart = static_cast<uint32_t>(_indices.size());
            // Indices are stored relative to this vertex. With base and f at 0 and lo at 70000,
            // the mesh index 70010 is stored as 10, which fits into the two bytes written later.
            uint32_t firstVertex = base + f + lo;
            if (hi - lo >= kMaxGeosetVertices)
            {
                // One triangle whose corners lie too far apart: it gets its own copies.
                firstVertex = static_cast<uint32_t>(_vertices.size());
                // The copies go to the end of the shared list, so base and the positions of
                // existing vertices stay valid for later parts. The corners are then numbered from
                // 0.
                for (size_t i = start; i < end; ++i)
                {
                    const Vertex corner = _vertices[base + list[i]];
                    _vertices.push_back(corner);
                    _indices.push_back(static_cast<int32_t>(i - start));
                }
            }
            else
            {
                for (size_t i = start; i < end; ++i)
                    _indices.push_back(static_cast<int32_t>(list[i] - f - lo));
            }
            AddGeosetWithPass(firstVertex, indexStart, static_cast<uint32_t>(end - start), open);
            if (end == start)
                break;
            start = end;
        }
    }
    return T;
}

// Adds one geoset and the render pass that draws it. The caller keeps count within 16 bits. Start
// values can be larger, so they are split into a low and a high half: a first vertex of 70000
// becomes 4464 in d3 and 1 in d4.
void KelmXExporter::AddGeosetWithPass(uint32_t firstVertex, uint32_t indexStart, uint32_t count, bool open)
{
    ModelGeoset& geoset = AddGeoset();
    geoset.icount = static_cast<uint16_t>(count);
    geoset.d3 = static_cast<uint16_t>(firstVertex & 0xFFFF);
    geoset.d4 = static_cast<uint16_t>(firstVertex >> 16);
    const uint16_t geosetId = geoset.id;
    ModelRenderPass& pass = AddRenderPass();
    pass.geoset = geosetId;
    // These two fields carry the low and high half of the index start, not vertex numbers. The
    // indexStart field has only 16 bits and is capped: 70000 gives 4464, 1 and 65535.
    pass.vertexStart = static_cast<uint16_t>(indexStart & 0xFFFF);
    pass.vertexEnd = static_cast<uint16_t>(indexStart >> 16);
    pass.indexStart = static_cast<uint16_t>(std::min<uint32_t>(indexStart, 65535));
    pass.indexCount = static_cast<uint16_t>(count);
    if (open)
        pass.blendmode = 2;
}

KelmXExporter::ModelGeoset& KelmXExporter::AddGeoset()
{
    ModelGeoset geoset;
    // The id equals the position in the list, which is how a render pass refers to its geoset.
    geoset.id = static_cast<uint16_t>(_geosets.size());
    _geosets.push_back(geoset);
    return _geosets.back();
}

KelmXExporter::ModelRenderPass& KelmXExporter::AddRenderPass()
{
    _passes.emplace_back();
    return _passes.back();
}

// Appends one four-cornered face as two triangles that share the edge from p1 to p3. The corners
// must be given in order around the face, and ReserveSolidPrimitive must have set
// _buildFirstVertex before.
void KelmXExporter::MakeTriangles(const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& p4,
                                  int32_t color)
{
    // Numbers are relative to the first vertex of the open geoset. The second face of a box in a
    // new geoset starts at 4 and adds 4, 5, 6, 4, 6, 7.
    const auto k = static_cast<int32_t>(_vertices.size() - _buildFirstVertex);
    for (int32_t i : {k, k + 1, k + 2, k, k + 2, k + 3})
        _indices.push_back(i);
    Vector3 a(p1, p2), b(p1, p3), c(p1, p4); // p2 - p1, p3 - p1, p4 - p1
    Vector3 n1, n2;
    Vector3::cross(a, b, &n1);
    Vector3::cross(b, c, &n2);
    // The average of the two triangle normals serves all four corners. Faces share no vertices, so
    // each face keeps a normal of its own.
    Vector3 normal(0.5 * (n1.x + n2.x), 0.5 * (n1.y + n2.y), 0.5 * (n1.z + n2.z));
    for (const Vector3* p : {&p1, &p2, &p3, &p4})
    {
        Vertex record;
        record.position = *p;
        record.normal = normal;
        record.color0 = color;
        _vertices.push_back(record);
    }
}

// Makes room for one more box. If it would break a limit, the open geoset is closed and the three
// values, passed by reference, restart at the current list ends. The index limit is met first:
// 1820 boxes use 65,520 indices, so the next box starts a new geoset.
void KelmXExporter::ReserveSolidPrimitive(uint32_t& firstVertex, uint32_t& indexStart, uint32_t& count)
{
    const auto used = static_cast<uint32_t>(_vertices.size()) - firstVertex;
    // A count of 0 means nothing is pending, so no empty geoset is written here.
    if (count > 0 && (used + kPrimitiveVertices > kMaxGeosetVertices || count + kPrimitiveIndices > kMaxGeosetIndices))
    {
        AddGeosetWithPass(firstVertex, indexStart, count, false);
        firstVertex = static_cast<uint32_t>(_vertices.size());
        indexStart = static_cast<uint32_t>(_indices.size());
        count = 0;
    }
    // Set on every call, because MakeTriangles derives its indices from it.
    _buildFirstVertex = firstVertex;
}

// Draws each point as a small cube, since the output consists of triangles. The cube is built
// around the transformed point, so its edge stays 0.02 whatever scale the matrix holds.
void KelmXExporter::ParsePoints(Mesh* mesh, const Matrix& matrix)
{
    const VertexOffsets off = computeVertexOffsets(*mesh);
    auto firstVertex = static_cast<uint32_t>(_vertices.size());
    auto indexStart = static_cast<uint32_t>(_indices.size());
    uint32_t count = 0;
    const uint32_t stride = mesh->getVertexStride();
    const std::vector<double>& data = mesh->getVertexData();
    const double d = 0.01;
    for (uint32_t k = 0; k < mesh->getVertexCount(); ++k)
    {
        const double* v = data.data() + size_t(k) * stride;
        const Vector3 P = kelmxPoint(matrix, v + off.position);
        const int32_t color = packColor(v[off.color], v[off.color + 1], v[off.color + 2]);
        const Vector3 A(P.x - d, P.y - d, P.z + d), B(P.x - d, P.y - d, P.z - d), C(P.x - d, P.y + d, P.z - d),
            D(P.x - d, P.y + d, P.z + d), E(P.x + d, P.y + d, P.z + d), F(P.x + d, P.y - d, P.z + d),
            G(P.x + d, P.y - d, P.z - d), H(P.x + d, P.y + d, P.z - d);
        ReserveSolidPrimitive(firstVertex, indexStart, count);
        MakeTriangles(D, A, B, C, color);
        MakeTriangles(E, H, G, F, color);
        MakeTriangles(D, E, F, A, color);
        MakeTriangles(B, G, H, C, color);
        MakeTriangles(E, D, C, H, color);
        MakeTriangles(A, F, G, B, color);
        count += kPrimitiveIndices;
    }
    // Closes the last open geoset; the reserve step only closes those that are full.
    AddGeosetWithPass(firstVertex, indexStart, count, false);
}

// Draws each pair of neighbouring vertices as a thin box of six faces. Its corners lie 0.005 from
// the segment, measured after the transform, and the whole box takes the colour of the segment's
// first vertex.
void KelmXExporter::ParseLineStrip(Mesh* mesh, const Matrix& matrix)
{
    const VertexOffsets off = computeVertexOffsets(*mesh);
    auto firstVertex = static_cast<uint32_t>(_vertices.size());
    auto indexStart = static_cast<uint32_t>(_indices.size());
    uint32_t count = 0;
    const uint32_t stride = mesh->getVertexStride();
    const std::vector<double>& data = mesh->getVertexData();
    const double s = 0.005;
    const double tolerance = 1e-12;
    const double pi = 3.14159265358979323846;
    // Parallel covers both directions, so an angle of nearly 0 and one of nearly pi both count.
    auto parallel = [&](const Vector3& t, const Vector3& axis) {
        const double angle = Vector3::angle(t, axis);
        return angle <= tolerance || std::fabs(angle - pi) <= tolerance;
    };
    // Adding 1 on the left avoids the wrap-around that count - 1 would cause for a strip without
    // vertices.
    for (uint32_t i = 0; i + 1 < mesh->getVertexCount(); ++i)
    {
        const double* va = data.data() + size_t(i) * stride;
        const double* vb = va + stride;
        const Vector3 A = kelmxPoint(matrix, va + off.position);
        const Vector3 B = kelmxPoint(matrix, vb + off.position);
        const int32_t color = packColor(va[off.color], va[off.color + 1], va[off.color + 2]);
        Vector3 T(A, B);
        const double length = T.length();
        // Coinciding ends have no direction, and the division below needs a length above zero.
        if (length <= 1e-7)
            continue;
        T.scale(1.0 / length);
        // The two helper axes must not be parallel to the segment, because their cross product
        // with it would be zero and could not be normalized. A segment along Y uses X and Z, one
        // along Z uses X and Y.
        Vector3 first = Vector3::unitX(), second = Vector3::unitZ();
        if (parallel(T, Vector3::unitX()))
            first = Vector3::unitY();
        else if (parallel(T, Vector3::unitY()))
            first = Vector3::unitX();
        else if (parallel(T, Vector3::unitZ()))
            first = Vector3::unitX(), second = Vector3::unitY();
        // The double cross product gives a unit vector at right angles to T, in the plane of T and
        // the axis. For T = (0, 1, 0) and the X axis, inner is (0, 0, -1) and outer is (-1, 0, 0).
        auto offsetDirection = [&T](const Vector3& axis) {
            Vector3 inner, outer;
            Vector3::cross(T, axis, &inner);
            inner.normalize();
            Vector3::cross(T, inner, &outer);
            return outer.normalize();
        };
        const Vector3 u = offsetDirection(first), w = offsetDirection(second);
        auto at = [](const Vector3& p, const Vector3& dir, double k) {
            return Vector3(p.x + k * dir.x, p.y + k * dir.y, p.z + k * dir.z);
        };
        const Vector3 P1 = at(A, u, s), Q1 = at(B, u, s), P2 = at(A, u, -s), Q2 = at(B, u, -s);
        const Vector3 P3 = at(A, w, s), Q3 = at(B, w, s), P4 = at(A, w, -s), Q4 = at(B, w, -s);
        ReserveSolidPrimitive(firstVertex, indexStart, count);
        MakeTriangles(P1, P4, P2, P3, color);
        MakeTriangles(Q1, Q3, Q2, Q4, color);
        MakeTriangles(P1, Q1, Q4, P4, color);
        MakeTriangles(P2, Q2, Q3, P3, color);
        MakeTriangles(Q1, P1, P3, Q3, color);
        MakeTriangles(P4, Q4, Q2, P2, color);
        count += kPrimitiveIndices;
    }
    AddGeosetWithPass(firstVertex, indexStart, count, false);
}

// Runs only the geometry walk and prints the vertices and indices as text. No joints are
// collected, so in a new object meshes are placed by their node matrices even when they have a
// skin. The text belongs to this object.
const char* KelmXExporter::ExportDebugString(Scene* scene)
{
    if (!scene)
        return nullptr;
    for (Node* node = scene->getFirstNode(); node; node = node->getNextSibling())
        VisitNode(node, node->getMatrix(), 0);
    _debugText = "KelmXExporter\r\n";
    for (const Vertex& v : _vertices)
        _debugText += vertexDebugLine(v);
    _debugText += "indices: ";
    for (int32_t index : _indices)
        _debugText += string_format("%d ", index);
    _debugText += "\r\n";
    return _debugText.c_str();
}

// ---- bones ----

void KelmXExporter::VisitJoint(Node* node, int32_t depthParent)
{
    if (node->getType() != Node::JOINT)
    {
        for (Node* child = node->getFirstChild(); child; child = child->getNextSibling())
            VisitJoint(child, depthParent);
        return;
    }
    if (!node->isEnabled())
        return;
    ModelBone bone;
    Node* parentNode = node->getParent();
    // The first bone has no earlier bone to search and takes the value handed in, which is -1 from
    // SaveAsBinary. Later bones are matched by the parent's id and keep their default when it is
    // not listed.
    if (_bones.empty())
        bone.parent = depthParent;
    else if (parentNode)
    {
        for (const ModelBone& other : _bones)
            if (other.name == parentNode->getId())
            {
                bone.parent = other.index;
                break;
            }
    }
    // The index equals the position in _bones; vertices and child bones store this number.
    bone.index = static_cast<int32_t>(_bones.size());
    bone.name = node->getId();
    bone.pivot = node->getTranslationWorld();
    bone.localMatrix = node->getMatrix();
    bone.worldMatrix = node->getWorldMatrix();
    bone.parentIsJoint = parentNode && parentNode->getType() == Node::JOINT;
    MakeAnimationBone(bone);
    _bones.push_back(bone);
    for (Node* child = node->getFirstChild(); child; child = child->getNextSibling())
        VisitJoint(child, depthParent + 1);
}

// Collects the keys of one bone from all registered animations into three continuous tracks.
// Channels are matched by joint id. A range holds the first and last key position of one channel,
// both included.
void KelmXExporter::MakeAnimationBone(ModelBone& bone) const
{
    Vector3 t0;
    bone.localMatrix.getTranslation(&t0);
    const Vector3 restTranslation(0, 0, 0), restScale(1, 1, 1);
    const Quaternion restRotation(0, 0, 0, 1);
    auto appendRange = [](auto& block, uint32_t n) {
        if (block.ranges.empty())
            block.ranges.emplace_back(0u, n - 1);
        else
        {
            // Continues right after the previous range: channels with 5 and 3 keys give (0, 4) and
            // (5, 7).
            const uint32_t last = block.ranges.back().second;
            block.ranges.emplace_back(last + 1, last + n);
        }
    };
    AnimationManager* manager = AnimationManager::getInstance();
    for (uint32_t i = 0; i < manager->getCnt(); ++i)
    {
        if (const Animation* animation = manager->getAnimation(static_cast<int32_t>(i)))
        {
            for (const Animation::Channel* channel : animation->getChannels())
            {
                const Animation::ChannelRaw& raw = channel->getRaw();
                const auto* joint = dynamic_cast<const Joint*>(raw.target);
                if (!joint || bone.name != joint->getId())
                    continue;
                const uint32_t n = raw.keyCount;
                const size_t width = raw.propertyId == kAnimateRotateId ? 4 : 3;
                // A channel with too little data is skipped whole, because the loops below read
                // through a bare pointer. Ten rotation keys need 40 values, ten keys of another
                // kind need 30.
                if (n == 0 || raw.keyTimes.size() < n || raw.keyValues.size() < n * width)
                    continue;
                const double* v = raw.keyValues.data();
                if (raw.propertyId == kAnimateTranslateId)
                {
                    appendRange(bone.translation, n);
                    bone.translation.times.insert(bone.translation.times.end(), raw.keyTimes.begin(),
                                                  raw.keyTimes.begin() + n);
                    // Keys are stored as offsets from the joint's rest position, which matches the
                    // zero rest key. A rest x of 2 and a key x of 5 give 3.
                    for (uint32_t k = 0; k < n; ++k, v += 3)
                        bone.translation.keys.emplace_back(v[0] - t0.x, v[1] - t0.y, v[2] - t0.z);
                }
                else if (raw.propertyId == kAnimateRotateId)
                {
                    appendRange(bone.rotation, n);
                    bone.rotation.times.insert(bone.rotation.times.end(), raw.keyTimes.begin(),
                                               raw.keyTimes.begin() + n);
                    // Flipping the sign of x, y and z while keeping w gives the conjugate, which
                    // for a unit quaternion is the opposite rotation.
                    for (uint32_t k = 0; k < n; ++k, v += 4)
                        bone.rotation.keys.emplace_back(-v[0], -v[1], -v[2], v[3]);
                }
                else if (raw.propertyId == kAnimateScaleId)
                {
                    appendRange(bone.scaling, n);
                    bone.scaling.times.insert(bone.scaling.times.end(), raw.keyTimes.begin(),
                                              raw.keyTimes.begin() + n);
                    for (uint32_t k = 0; k < n; ++k, v += 3)
                        bone.scaling.keys.emplace_back(v[0], v[1], v[2]);
                }
            }
        }
        // Rest keys are added only while a track is empty. If the first animation does not move
        // the bone, the track starts with (0, 0), and a later channel of 5 keys gets the range (1,
        // 5).
        if (bone.translation.ranges.empty())
            addRestKey(bone.translation, restTranslation);
        if (bone.rotation.ranges.empty())
            addRestKey(bone.rotation, restRotation);
        if (bone.scaling.ranges.empty())
            addRestKey(bone.scaling, restScale);
        setBlockCounts(bone.translation);
        setBlockCounts(bone.rotation);
        setBlockCounts(bone.scaling);
    }
    bone.translation.type = bone.rotation.type = bone.scaling.type = 1;
    // With no registered animations the loop above does not run, so the rest keys are added here.
    // Each of the three tracks therefore ends with at least one key.
    if (bone.translation.ranges.empty())
        addRestKey(bone.translation, restTranslation);
    if (bone.rotation.ranges.empty())
        addRestKey(bone.rotation, restRotation);
    if (bone.scaling.ranges.empty())
        addRestKey(bone.scaling, restScale);
    setBlockCounts(bone.translation);
    setBlockCounts(bone.rotation);
    setBlockCounts(bone.scaling);
}

// ---- writing ----

void KelmXExporter::WriteToken(const char* text)
{
    for (const XToken& entry : kXTokens)
        if (std::strcmp(entry.text, text) == 0)
        {
            _buffer.putShort(entry.token);
            return;
        }
}

// Writes the token, a four-byte length and the characters without a terminator. An empty text
// writes nothing, not even the token.
void KelmXExporter::WriteName(const std::string& text)
{
    if (text.empty())
        return;
    _buffer.putShort(kTokenName);
    _buffer.putInt(static_cast<uint32_t>(text.size()));
    _buffer.putBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

void KelmXExporter::WriteString(const std::string& text)
{
    if (text.empty())
        return;
    _buffer.putShort(kTokenString);
    _buffer.putInt(static_cast<uint32_t>(text.size()));
    _buffer.putBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    _buffer.putShort(kTokenSemicolon);
}

void KelmXExporter::WriteCharArr(const std::string& text)
{
    // Each character takes a full four-byte integer and keeps its sign: the byte 0xE9 is written
    // as 0xFFFFFFE9.
    for (char c : text)
        _buffer.putInt(static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))));
}

void KelmXExporter::WriteBytes(uint32_t n, const int32_t* values)
{
    for (uint32_t i = 0; i < n; ++i)
        _buffer.put(static_cast<uint8_t>(values[i] & 0xFF));
}

// The raw data passes false, because there the values lie inside one large integer list and a
// token would shift everything behind them.
void KelmXExporter::Write3DVector(const Vector3& vector, bool withToken)
{
    if (withToken)
    {
        _buffer.putShort(kTokenFloatList);
        _buffer.putInt(3);
    }
    WriteFloat(static_cast<float>(vector.x));
    WriteFloat(static_cast<float>(vector.y));
    WriteFloat(static_cast<float>(vector.z));
}

// Moves the position of the next raw block and the total size by the same amount. Each section
// reads _rawOffset before it calls this.
void KelmXExporter::AddFileOffset(int32_t n)
{
    _rawOffset += n;
    _rawSize += n;
}

void KelmXExporter::WriteIntList(std::initializer_list<uint32_t> values)
{
    _buffer.putShort(kTokenIntList);
    _buffer.putInt(static_cast<uint32_t>(values.size()));
    for (uint32_t value : values)
        _buffer.putInt(value);
}

void KelmXExporter::WriteIntList(const std::vector<uint32_t>& values)
{
    _buffer.putShort(kTokenIntList);
    _buffer.putInt(static_cast<uint32_t>(values.size()));
    for (uint32_t value : values)
        _buffer.putInt(value);
}

void KelmXExporter::WriteFloatList(std::initializer_list<float> values)
{
    _buffer.putShort(kTokenFloatList);
    _buffer.putInt(static_cast<uint32_t>(values.size()));
    for (float value : values)
        _buffer.putFloat(value);
}

// Writes the format marks, the scene bounds and a closing 0. The bounds must be complete, so the
// scene walk comes before it.
void KelmXExporter::WriteHeader()
{
    WriteName("KelmXHeader");
    _buffer.putShort(kTokenOpenBrace);
    uint32_t animationBitwise = 5;
    if (_bones.empty())
    {
        animationBitwise = 0;
        // The bone list must not be empty when the body and the raw data are written, so a scene
        // without joints gets one default bone. The header value 0 tells this case from the 5 used
        // with joints.
        _bones.emplace_back();
    }
    WriteIntList({'k', 'e', 'l', 'm', 1, 0, 0, 1, 4, animationBitwise});
    WriteFloatList({static_cast<float>(_bounds.min.x), static_cast<float>(_bounds.min.y),
                    static_cast<float>(_bounds.min.z), static_cast<float>(_bounds.max.x),
                    static_cast<float>(_bounds.max.y), static_cast<float>(_bounds.max.z)});
    WriteIntList({0});
    _buffer.putShort(kTokenCloseBrace);
}

void KelmXExporter::WriteBody()
{
    WriteName("KelmXBody");
    _buffer.putShort(kTokenOpenBrace);
    WriteXTextures();
    WriteXVertices();
    WriteXIndices();
    WriteXGeosets();
    WriteXRenderPass();
    WriteXBones();
    WriteXAnimations();
    _buffer.putShort(kTokenCloseBrace);
}

void KelmXExporter::WriteXTextures()
{
    WriteName("XTextures");
    _buffer.putShort(kTokenOpenBrace);
    WriteIntList({1, 0, 0});
    WriteString("Texture/blocks/snow.png");
    _buffer.putShort(kTokenCloseBrace);
}

void KelmXExporter::WriteXVertices()
{
    WriteName("XVertices");
    _buffer.putShort(kTokenOpenBrace);
    const auto count = static_cast<uint32_t>(_vertices.size());
    // A vertex takes 48 bytes in WriteRawData: position 12, weights 4, bones 4, normal 12, texture
    // coordinates 8 and two colours of 4 each. A change to that record must change this number
    // too.
    WriteIntList({0, 48, count, static_cast<uint32_t>(_rawOffset)});
    AddFileOffset(static_cast<int32_t>(48 * count));
    _buffer.putShort(kTokenCloseBrace);
}

void KelmXExporter::WriteXIndices()
{
    WriteName("XIndices0");
    _buffer.putShort(kTokenOpenBrace);
    const auto count = static_cast<uint32_t>(_indices.size());
    WriteIntList({count, static_cast<uint32_t>(_rawOffset)});
    // Two bytes per index, to match WriteShort in the raw data.
    AddFileOffset(static_cast<int32_t>(2 * count));
    _buffer.putShort(kTokenCloseBrace);
}

void KelmXExporter::WriteXGeosets()
{
    WriteName("XGeosets");
    _buffer.putShort(kTokenOpenBrace);
    for (size_t i = 0; i < _geosets.size(); ++i)
    {
        const ModelGeoset& g = _geosets[i];
        std::vector<uint32_t> values;
        // Only the first record is preceded by the total number, in the same integer list.
        if (i == 0)
            values.push_back(static_cast<uint32_t>(_geosets.size()));
        values.insert(values.end(), {g.id, g.d2, g.vstart, g.vcount, g.istart, g.icount, g.d3, g.d4, g.d5, g.d6});
        WriteIntList(values);
        WriteFloatList({0.0f, 0.0f, 0.0f});
    }
    _buffer.putShort(kTokenCloseBrace);
}

// Integers and floats go into separate lists, so a pass record is split around its float, and
// neighbouring integers of two records share a list. Two passes give: count and head 0, float 0,
// tail 0 with head 1, float 1, tail 1.
void KelmXExporter::WriteXRenderPass()
{
    WriteName("XRenderPass");
    _buffer.putShort(kTokenOpenBrace);
    auto head = [](const ModelRenderPass& p) {
        return std::vector<uint32_t>{p.indexStart, p.indexCount, p.vertexStart, p.vertexEnd, p.tex};
    };
    std::vector<uint32_t> first{static_cast<uint32_t>(_passes.size())};
    if (!_passes.empty())
    {
        const std::vector<uint32_t> h = head(_passes[0]);
        first.insert(first.end(), h.begin(), h.end());
    }
    WriteIntList(first);
    for (size_t j = 0; j < _passes.size(); ++j)
    {
        const ModelRenderPass& p = _passes[j];
        WriteFloatList({p.p});
        // Going through a signed 32-bit value keeps the sign, so a field holding -1 is written as
        // 0xFFFFFFFF.
        std::vector<uint32_t> values{static_cast<uint32_t>(static_cast<int32_t>(p.texanim)),
                                     static_cast<uint32_t>(static_cast<int32_t>(p.color)),
                                     static_cast<uint32_t>(static_cast<int32_t>(p.opacity)),
                                     static_cast<uint32_t>(static_cast<int32_t>(p.blendmode)),
                                     static_cast<uint32_t>(p.order),
                                     p.geoset,
                                     0};
        if (j + 1 < _passes.size())
        {
            const std::vector<uint32_t> h = head(_passes[j + 1]);
            values.insert(values.end(), h.begin(), h.end());
        }
        WriteIntList(values);
    }
    _buffer.putShort(kTokenCloseBrace);
}

template <class T>
void KelmXExporter::WriteBlockOffsets(std::vector<uint32_t>& values, const AnimationBlock<T>& block, int32_t keyBytes)
{
    auto offsetOf = [this](int32_t count, int32_t bytesEach) {
        // An empty array reserves no space and is given the offset 0.
        if (count == 0)
            return 0u;
        const auto offset = static_cast<uint32_t>(_rawOffset);
        AddFileOffset(count * bytesEach);
        return offset;
    };
    values.push_back(static_cast<uint32_t>(block.type));
    values.push_back(static_cast<uint32_t>(block.seq));
    values.push_back(static_cast<uint32_t>(block.nRanges));
    values.push_back(offsetOf(block.nRanges, 8));
    values.push_back(static_cast<uint32_t>(block.nTimes));
    values.push_back(offsetOf(block.nTimes, 4));
    values.push_back(static_cast<uint32_t>(block.nKeys));
    values.push_back(offsetOf(block.nKeys, keyBytes));
}

void KelmXExporter::WriteXBones()
{
    WriteName("XBones");
    _buffer.putShort(kTokenOpenBrace);
    if (_bones.empty())
        WriteIntList({0});
    for (size_t i = 0; i < _bones.size(); ++i)
    {
        const ModelBone& bone = _bones[i];
        std::vector<uint32_t> values;
        if (i == 0)
            values.push_back(static_cast<uint32_t>(_bones.size()));
        values.insert(values.end(), {static_cast<uint32_t>(bone.animid), bone.flags | kBoneFlagNameAndPivotOffsets,
                                     static_cast<uint32_t>(bone.parent), static_cast<uint32_t>(bone.geoid)});
        // Translation, rotation, scaling, name and pivot are reserved in the order in which
        // WriteRawData writes them for each bone.
        WriteBlockOffsets(values, bone.translation, 12);
        WriteBlockOffsets(values, bone.rotation, 16);
        WriteBlockOffsets(values, bone.scaling, 12);
        WriteIntList(values);
        uint32_t nameOffset = 0;
        if (!bone.name.empty())
        {
            nameOffset = static_cast<uint32_t>(_rawOffset);
            // One byte more than the name, for the terminating zero.
            AddFileOffset(static_cast<int32_t>(bone.name.size() + 1));
        }
        const auto pivotOffset = static_cast<uint32_t>(_rawOffset);
        AddFileOffset(12);
        // Bit 31 of the flags: the pivot slots carry the name and pivot offsets.
        _buffer.putShort(kTokenFloatList);
        _buffer.putInt(3);
        // Offsets are stored as plain integer bits although the list is marked as floats.
        // WriteFloatList would convert them: 1024 would become the bit pattern 0x44800000.
        _buffer.putInt(nameOffset);
        _buffer.putInt(0);
        _buffer.putInt(pivotOffset);
    }
    _buffer.putShort(kTokenCloseBrace);
}

void KelmXExporter::WriteXAnimations()
{
    WriteName("XAnimations");
    _buffer.putShort(kTokenOpenBrace);
    struct Entry
    {
        uint32_t id, start, end;
    };
    std::vector<Entry> entries;
    AnimationManager* manager = AnimationManager::getInstance();
    for (uint32_t i = 0; i < manager->getCnt(); ++i)
    {
        const Animation* animation = manager->getAnimation(static_cast<int32_t>(i));
        // A missing animation still gets an entry, with its registry index as id and an end of 0,
        // so entries and registry positions stay in step.
        entries.push_back({static_cast<uint32_t>(animationFileId(animation, i)), 0,
                           animation ? static_cast<uint32_t>(animation->getDuration()) : 0u});
    }
    // The list below reads entries[0], so an empty registry gets one entry of zeros.
    if (entries.empty())
        entries.push_back({0, 0, 0});
    WriteIntList({static_cast<uint32_t>(entries.size()), entries[0].id, entries[0].start, entries[0].end});
    for (size_t i = 0; i < entries.size(); ++i)
    {
        WriteFloatList({0.0f});
        WriteIntList({1, 0, 0, 0, 13333});
        WriteFloatList({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
        if (i + 1 < entries.size())
            WriteIntList({0, 0, entries[i + 1].id, entries[i + 1].start, entries[i + 1].end});
        else
            WriteIntList({0, 0});
    }
    _buffer.putShort(kTokenCloseBrace);
}

void KelmXExporter::WriteXDWordArray()
{
    WriteName("XDWORDArray");
    WriteRawData();
}

// Writes the data that the body offsets point to, packed into one integer list. The order is
// vertices, indices, then for each bone its tracks, name and pivot.
void KelmXExporter::WriteRawData()
{
    WriteName("KelmXRawData");
    _buffer.putShort(kTokenOpenBrace);
    // The list holds a length and q + 1 data words, so q + 2 integers in all. A _rawSize of 50
    // gives q = 12, which means 13 words or 52 bytes and a list count of 14.
    const uint32_t q = static_cast<uint32_t>(_rawSize) / 4;
    _buffer.putShort(kTokenIntList);
    _buffer.putInt(q + 2);
    _buffer.putInt(q + 1);
    const uint32_t rawStart = _buffer.size();
    for (const Vertex& v : _vertices)
    {
        Write3DVector(v.position, false);
        WriteBytes(4, v.weights);
        WriteBytes(4, v.bones);
        Write3DVector(v.normal, false);
        WriteFloat(v.tex[0]);
        WriteFloat(v.tex[1]);
        WriteInteger(static_cast<uint32_t>(v.color0));
        WriteInteger(static_cast<uint32_t>(v.color1));
    }
    for (int32_t index : _indices)
        WriteShort(static_cast<uint16_t>(index));
    auto writeTrack = [this](const auto& block, auto writeKey) {
        // The order of ranges, times and keys is the one in which WriteBlockOffsets handed out the
        // offsets.
        for (const auto& range : block.ranges)
        {
            WriteInteger(range.first);
            WriteInteger(range.second);
        }
        for (uint32_t time : block.times)
            WriteInteger(time);
        for (const auto& key : block.keys)
            writeKey(key);
    };
    auto writeVector = [this](const Vector3& key) { Write3DVector(key, false); };
    for (const ModelBone& bone : _bones)
    {
        writeTrack(bone.translation, writeVector);
        writeTrack(bone.rotation, [this](const Quaternion& key) {
            WriteFloat(static_cast<float>(key.x));
            WriteFloat(static_cast<float>(key.y));
            WriteFloat(static_cast<float>(key.z));
            WriteFloat(static_cast<float>(key.w));
        });
        writeTrack(bone.scaling, writeVector);
        if (!bone.name.empty())
        {
            _buffer.putBytes(reinterpret_cast<const uint8_t*>(bone.name.data()),
                             static_cast<uint32_t>(bone.name.size()));
            _buffer.put(0);
        }
        Write3DVector(bone.pivot, false);
    }
    // Fills the last words with zeros up to the announced length, since readers take the list as
    // whole integers. Even a size divisible by 4 gets one extra word: 48 bytes are filled up to
    // 52.
    while (_buffer.size() - rawStart < 4 * (q + 1))
        _buffer.put(0);
    _buffer.putShort(kTokenCloseBrace);
}

} // namespace qeloce
