/*
 * Turns a scene into a glTF 2.0 document, held in a tinygltf model until it is complete. A first
 * walk over the scene makes the joint nodes and the one skin, a second makes the shape nodes with
 * their meshes, and the animations follow, since they look up joint nodes by name. Vertex, index,
 * skin and key data all pass through AppendAccessor into one shared buffer. The public export
 * methods build the model the same way and differ in how they write it out. Objects refer to each
 * other by index, so nodes must not be reordered or removed once added.
 */
#include "cad/exchange/GltfExporter.h"

#include "cad/exchange/ExportSupport.h"
#include "cad/math/Color4F.h"
#include "cad/math/Matrix.h"
#include "cad/math/Vectors.h"
#include "cad/node/ShapeNode.h"
#include "cad/scene/Animation.h"
#include "cad/scene/Joint.h"
#include "cad/scene/Logger.h"
#include "cad/scene/Mesh.h"
#include "cad/scene/MeshSkin.h"
#include "cad/scene/Scene.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"
#include "io/ReplacingFile.h"

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

namespace qeloce
{

namespace
{

// Gives the number of values in one element. Types without a case count as 1, which is right for
// scalars only, so another vector type needs its own case before it is used.
size_t gltfComponentCount(int type)
{
    switch (type)
    {
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 1;
    }
}

// The component types written here are unsigned short, unsigned int and float, so all but the
// first take 4 bytes.
size_t gltfComponentBytes(int componentType) { return componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2 : 4; }

// Copies the value in host byte order. glTF buffers are little-endian, which is what a
// little-endian host produces.
template <class T> void appendBytes(std::vector<unsigned char>& data, T value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    data.insert(data.end(), bytes, bytes + sizeof(T));
}

std::vector<double> flattenVectors(const std::vector<Vector3>& vectors)
{
    std::vector<double> values;
    values.reserve(vectors.size() * 3);
    for (const Vector3& v : vectors)
        values.insert(values.end(), {v.x, v.y, v.z});
    return values;
}

std::vector<double> flattenColors(const std::vector<Color4F>& colors)
{
    std::vector<double> values;
    values.reserve(colors.size() * 4);
    for (const Color4F& c : colors)
        values.insert(values.end(), {c.r, c.g, c.b, c.a});
    return values;
}

// Channel property ids and curve interpolation kinds read from the animation registry.
constexpr int32_t kAnimateScale = 1;
constexpr int32_t kAnimateRotate = 8;
constexpr int32_t kAnimateTranslate = 9;
constexpr uint32_t kCurveStep = 6;

} // namespace

GltfExporter::GltfExporter(Scene* scene, bool swapYZ) : scene(scene), swapYZ(swapYZ) {}

tinygltf::Buffer& GltfExporter::GetCurBuffer(tinygltf::Model& model) const { return model.buffers[curBufferIndex]; }

// The root joint is set by VisitJoint, so the answer counts only after the joint walk. A disabled
// root joint means no skin and no animations for the whole document.
bool GltfExporter::canBindingJoints() const { return rootJoint && rootJoint->isEnabled(); }

// Has to run before the other steps: they use scene 0 and the current buffer without checking that
// these exist.
void GltfExporter::WriteScene(tinygltf::Model& model) const
{
    model.asset.generator = "KelmEngine";
    model.asset.version = "2.0";
    model.defaultScene = 0;
    model.scenes.emplace_back();
    model.buffers.emplace_back();
}

// Adds the one material, which the primitives refer to as index 0. glTF multiplies the base colour
// by the vertex colour, so white leaves the colours of COLOR_0 unchanged.
void GltfExporter::WriteMaterial(tinygltf::Model& model) const
{
    tinygltf::Material material;
    material.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = 1.0;
    model.materials.push_back(material);
}

bool GltfExporter::BuildDocument(tinygltf::Model& model, int32_t targetCount)
{
    WriteScene(model);
    WriteMaterial(model);
    VisitScene(scene, model, targetCount);
    // The buffer decides, not the nodes: a scene whose nodes yield no geometry counts as empty
    // even though the model holds nodes.
    return !GetCurBuffer(model).data.empty();
}

bool GltfExporter::ExportToFile(const std::string& fileName, bool embedImages, bool embedBuffers, bool prettyPrint,
                                bool writeBinary, int32_t targetCount)
{
    if (fileName.empty())
        return false;
    const std::string path = KelmEngine::CFileUtils::GetWritableFullPathForFilename(fileName);
    if (!KelmEngine::CKelmFile::IsWritablePath(path))
        return false;
    tinygltf::Model model;
    // An empty scene is reported as success, but nothing is written and a file already at the path
    // keeps its content.
    if (!BuildDocument(model, targetCount))
    {
        print("gltfModel.buffers is empty in GltfExporter::ExportToFile\n");
        return true;
    }
    // The document is made in memory and written the one way files are written, each
    // separate buffer first: a file that cannot be written keeps its old content.
    tinygltf::TinyGLTF writer;
    std::ostringstream stream;
    // For a text document the stream writer puts the buffer into the JSON as a data URI. That is
    // final when buffers are embedded; otherwise the block below replaces it by a file name.
    if (!writer.WriteGltfSceneToStream(&model, stream, prettyPrint, writeBinary))
        return false;
    std::string document = stream.str();
    // a binary document holds its buffer in its own chunk (the exporter makes one buffer):
    // only a text document has buffers to write beside it
    if (!embedBuffers && !writeBinary)
    {
        // as the library names them: the document's name with ".bin", numbered when taken
        const std::string stem = std::filesystem::path(path).stem().string();
        // The folder and the file name are joined as they are, so the folder has to end with its
        // separator.
        const std::string folder = KelmEngine::CKelmFile::GetParentDirectoryFromPath(path);
        // The last argument turns exceptions off, so bad text gives a discarded value, which the
        // next check catches.
        nlohmann::json json = nlohmann::json::parse(document, nullptr, false);
        if (json.is_discarded() || !json.contains("buffers"))
            return false;
        std::vector<std::string> used;
        for (size_t i = 0; i < model.buffers.size(); ++i)
        {
            std::string uri = stem + ".bin";
            // For a document named part.gltf the names run part.bin, part0.bin, part1.bin. Only
            // names used in this export are compared, so a part.bin from an earlier export is
            // replaced.
            for (int n = 0; std::find(used.begin(), used.end(), uri) != used.end(); ++n)
                uri = stem + std::to_string(n) + ".bin";
            used.push_back(uri);
            const std::vector<unsigned char>& data = model.buffers[i].data;
            // A failure here returns before the document is written, so an old document stays in
            // place; buffer files already written in this loop remain.
            if (!KelmEngine::CReplacingFile::WriteWholeFile(folder + uri, data.data(), data.size(), false))
                return false;
            // The JSON array has the order of model.buffers, so the same index reaches the same
            // buffer. Setting uri drops the embedded data from the text.
            json["buffers"][i]["uri"] = uri;
        }
        // An indent of -1 puts everything on one line, 2 indents by two spaces.
        document = json.dump(prettyPrint ? 2 : -1) + "\n";
    }
    return KelmEngine::CReplacingFile::WriteWholeFile(path, document.data(), document.size(), false);
}

// Gives the text form, with the buffer embedded, as a string has no place for a file beside it. An
// empty scene returns true with an empty output, so callers that need content must check the
// string too.
bool GltfExporter::ExportToString(std::string& output, bool prettyPrint, int32_t targetCount)
{
    tinygltf::Model model;
    if (!BuildDocument(model, targetCount))
    {
        print("gltfModel.buffers is empty in GltfExporter::ExportToString\n");
        output.clear();
        return true;
    }
    std::ostringstream stream;
    tinygltf::TinyGLTF writer;
    const bool written = writer.WriteGltfSceneToStream(&model, stream, prettyPrint, false);
    output = stream.str();
    return written;
}

// The caller owns the array and must free it with delete[]. The success flag is not passed on; an
// empty scene gives an array that holds just the terminating zero.
char* GltfExporter::ExportToChars(bool prettyPrint, int32_t targetCount)
{
    std::string text;
    ExportToString(text, prettyPrint, targetCount);
    char* chars = new char[text.size() + 1];
    std::memcpy(chars, text.c_str(), text.size() + 1);
    return chars;
}

void GltfExporter::VisitScene(Scene* cadScene, tinygltf::Model& model, int32_t targetCount)
{
    if (!cadScene)
        return;
    // Joints come first, because WriteTriangles needs the finished joint list to bind vertices. It
    // also gives joints the lowest node indices, so a lookup by name finds a joint before a shape
    // with the same id.
    for (Node* node = cadScene->getFirstNode(); node; node = node->getNextSibling())
        VisitJoint(node, -1, model);
    if (canBindingJoints())
        WriteInverseBindMatricesToSkin(model);
    else
        model.skins.clear(); // a skin without inverse bind matrices is refused by tinygltf and Assimp
    // Must follow the decision about the skin above: WriteTriangles treats a remaining skin as the
    // sign that the document is skinned.
    for (Node* node = cadScene->getFirstNode(); node; node = node->getNextSibling())
        VisitNode(node, -1, model, targetCount);
    if (canBindingJoints())
        WriteAnimations(model);
}

void GltfExporter::VisitNode(Node* node, int parentIndex, tinygltf::Model& model, int32_t targetCount)
{
    const int32_t kind = node->getType();
    int childParent = parentIndex;
    if (kind == Node::NODE)
    {
        // Filled as a local and moved into the model when complete. Its index is known only after
        // the push, and children are visited later, so a parent comes before its children in the
        // list.
        tinygltf::Node gltfNode;
        gltfNode.name = node->getId();
        WriteTransformation(gltfNode, node);
        if (ShapeModel* shapeModel = shapeModelOf(node))
        {
            // The mesh lives to the end of this block; by then its data has been copied into the
            // model's buffer.
            GeneratedMesh mesh(shapeModel, targetCount);
            if (mesh)
            {
                const int32_t primitive = mesh->getPrimitiveType();
                // A shape with another primitive type gets no mesh, but its node is still written
                // so that its children keep their place and transform.
                if (primitive == Mesh::POINTS || primitive == Mesh::LINE_STRIP)
                    WriteLineStripOrPoints(model, mesh.get(), gltfNode, primitive);
                else if (primitive == Mesh::TRIANGLES)
                    WriteTriangles(node, model, mesh.get(), gltfNode, shapeModel);
            }
        }
        model.nodes.push_back(std::move(gltfNode));
        const int index = static_cast<int>(model.nodes.size()) - 1;
        // An index below 0 means no exported ancestor, so the node becomes a root of the scene.
        if (parentIndex < 0)
            model.scenes[0].nodes.push_back(index);
        else
            model.nodes[parentIndex].children.push_back(index);
        childParent = index;
    }
    else if (kind == Node::SKETCH)
        return;
    // A sketch has returned above, so its whole subtree is left out. Other kinds, joints included,
    // add no node in this walk and pass on the parent index they received: a shape below a joint
    // hangs on the nearest exported plain node above it, or on the scene.
    for (Node* child = node->getFirstChild(); child; child = child->getNextSibling())
        VisitNode(child, childParent, model, targetCount);
}

void GltfExporter::WriteTransformation(tinygltf::Node& gltfNode, Node* node) const
{
    // Absent transform members mean identity in glTF, so an untouched node needs none.
    if (node->getMatrix().isIdentity())
        return;
    const Vector3& t = node->getTranslation();
    const Quaternion& r = node->getRotation();
    const Vector3& s = node->getScale();
    gltfNode.translation = {t.x, t.y, t.z};
    // glTF orders a quaternion x, y, z, w, with the scalar part last.
    gltfNode.rotation = {r.x, r.y, r.z, r.w};
    gltfNode.scale = {s.x, s.y, s.z};
}

// Appends to the output lists, so callers pass empty ones. Lines and points fill only positions
// and colours; triangles also get normals and indices. An unsupported primitive type leaves all
// lists empty, which the callers take as nothing to write.
void GltfExporter::ReadDataFromMesh(Mesh* mesh, std::vector<Vector3>& positions, std::vector<Vector3>& normals,
                                    std::vector<Color4F>& colors, std::vector<uint32_t>& indices) const
{
    const int32_t primitive = mesh->getPrimitiveType();
    if (primitive != Mesh::TRIANGLES && primitive != Mesh::POINTS && primitive != Mesh::LINE_STRIP)
        return;
    const bool triangles = primitive == Mesh::TRIANGLES;
    // Offsets and stride count values, not bytes, matching the array of doubles they index. The
    // format needs a position and a colour, and for triangles a normal, each with at least three
    // values.
    const VertexOffsets off = computeVertexOffsets(*mesh);
    const uint32_t stride = mesh->getVertexStride();
    const std::vector<double>& data = mesh->getVertexData();
    for (uint32_t k = 0; k < mesh->getVertexCount(); ++k)
    {
        const double* v = data.data() + size_t(k) * stride;
        Vector3 position(v[off.position], v[off.position + 1], v[off.position + 2]);
        // Exchanging two axes, as from (1, 2, 3) to (1, 3, 2), mirrors the shape. The normals get
        // the same exchange, and the triangle order is turned round at the end to match.
        if (swapYZ)
            std::swap(position.y, position.z);
        positions.push_back(position);
        if (triangles)
        {
            Vector3 normal(v[off.normal], v[off.normal + 1], v[off.normal + 2]);
            if (swapYZ)
                std::swap(normal.y, normal.z);
            normals.push_back(normal.normalize());
        }
        // Three colour values are read and alpha is fixed at 1, which fills the four components
        // that COLOR_0 is written with.
        colors.emplace_back(static_cast<float>(v[off.color]), static_cast<float>(v[off.color + 1]),
                            static_cast<float>(v[off.color + 2]), 1.0f);
    }
    if (!triangles)
        return;
    // The parts index the same vertex array, so their lists can be joined without shifting any
    // index.
    for (uint32_t p = 0; p < mesh->getPartCount(); ++p)
    {
        const MeshPart* part = mesh->getPart(p);
        if (!part)
            continue;
        const std::vector<uint32_t>& list = part->getIndices();
        // Takes the smaller of the stated count and the list's real length, so the copy cannot run
        // past the list.
        indices.insert(indices.end(), list.begin(), list.begin() + std::min<size_t>(part->getIndexCount(), list.size()));
    }
    // Turns each triangle round, 0 1 2 into 0 2 1, so front faces stay front faces after the
    // mirroring. This relies on each part holding whole triangles.
    if (swapYZ)
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
            std::swap(indices[i + 1], indices[i + 2]);
}

// Makes one buffer view for each accessor. The place in the buffer is therefore kept in the view,
// and the accessor's own offset stays 0.
int GltfExporter::CreateAccessor_BufferView(size_t count, size_t byteLength, size_t byteOffset, int componentType,
                                            int type, int target, bool noTarget, bool vertexAttribute,
                                            tinygltf::Model& model, const std::vector<double>& minValues,
                                            const std::vector<double>& maxValues) const
{
    tinygltf::BufferView view;
    view.buffer = curBufferIndex;
    view.byteOffset = byteOffset;
    view.byteLength = byteLength;
    // glTF allows a stride only on vertex attribute views, so indices, matrices and key data go
    // without. A float VEC3 gives 12 bytes, an unsigned short VEC4 gives 8.
    if (vertexAttribute && target == TINYGLTF_TARGET_ARRAY_BUFFER)
        view.byteStride = gltfComponentBytes(componentType) * gltfComponentCount(type);
    // Without this the view keeps tinygltf's default target of 0, which is left out of the
    // document.
    if (!noTarget)
        view.target = target;
    model.bufferViews.push_back(view);

    tinygltf::Accessor accessor;
    accessor.bufferView = static_cast<int>(model.bufferViews.size()) - 1;
    accessor.byteOffset = 0;
    accessor.normalized = false;
    accessor.componentType = componentType;
    accessor.count = count;
    accessor.type = type;
    accessor.minValues = minValues;
    accessor.maxValues = maxValues;
    model.accessors.push_back(accessor);
    return static_cast<int>(model.accessors.size()) - 1;
}

// Converts the values to the component type, appends them to the current buffer and returns the
// index of the new accessor. The values lie element after element, so their number should be a
// multiple of the type's component count.
int GltfExporter::AppendAccessor(tinygltf::Model& model, const std::vector<double>& values, int type,
                                 int componentType, int target, bool noTarget, bool vertexAttribute,
                                 bool withMinMax) const
{
    std::vector<unsigned char>& data = model.buffers[curBufferIndex].data;
    // glTF wants each accessor aligned to its component size. The calls here append multiples of 4
    // bytes, as joint slots come in fours of 2 bytes, so offsets stay aligned without padding.
    // Data such as single unsigned shorts would need padding added.
    const size_t offset = data.size();
    const size_t components = gltfComponentCount(type);
    std::vector<double> minValues(components, std::numeric_limits<double>::max());
    std::vector<double> maxValues(components, std::numeric_limits<double>::lowest());
    data.reserve(offset + values.size() * gltfComponentBytes(componentType));
    for (size_t i = 0; i < values.size(); ++i)
    {
        const double value = values[i];
        if (componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
            appendBytes(data, static_cast<uint16_t>(static_cast<int64_t>(value)));
        else if (componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            appendBytes(data, static_cast<uint32_t>(value));
        else
            appendBytes(data, static_cast<float>(value));
        // Bounds are kept for each component. The VEC3 values 1 2 3 4 0 6 give the minimum 1 0 3
        // and the maximum 4 2 6.
        const size_t c = i % components;
        minValues[c] = std::min(minValues[c], value);
        maxValues[c] = std::max(maxValues[c], value);
    }
    // With no values the bounds would still hold the extreme starting numbers, so they become 0.
    if (values.empty())
        std::fill(minValues.begin(), minValues.end(), 0.0), std::fill(maxValues.begin(), maxValues.end(), 0.0);
    // Empty lists make tinygltf leave min and max out of the accessor.
    if (!withMinMax)
        minValues.clear(), maxValues.clear();
    // The count is in whole elements: 24 values of type VEC3 are 8 elements and 96 bytes of
    // floats.
    return CreateAccessor_BufferView(values.size() / components, data.size() - offset, offset, componentType, type,
                                     target, noTarget, vertexAttribute, model, minValues, maxValues);
}

// Vertex attributes are written as floats with a target, a stride and bounds. glTF requires the
// bounds for POSITION.
int GltfExporter::AppendVertexAttribute(tinygltf::Model& model, const std::vector<double>& values, int type) const
{
    return AppendAccessor(model, values, type, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER, false,
                          true, true);
}

void GltfExporter::WriteTriangles(Node* node, tinygltf::Model& model, Mesh* mesh, tinygltf::Node& gltfNode,
                                  ShapeModel* shapeModel)
{
    MeshSkin* skin = shapeModel->getSkin();
    // True only if the joint walk made a skin and the root joint was enabled, because VisitScene
    // clears the skins otherwise.
    const bool documentHasSkin = !model.skins.empty();
    std::vector<Vector3> positions, normals;
    std::vector<Color4F> colors;
    std::vector<uint32_t> indices;
    ReadDataFromMesh(mesh, positions, normals, colors, indices);
    // The node then stays without a mesh, and nothing has been added to the buffer yet.
    if (positions.empty() || indices.empty())
        return;
    // Once the document has a skin, this applies to each triangle shape, also to one without a
    // skin of its own: its positions are stored relative to the node's world pivot.
    if (documentHasSkin)
    {
        Vector3 pivot;
        node->getWorldPivotMatrix().getTranslation(&pivot);
        for (Vector3& p : positions)
            p.subtract(pivot);
    }
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = AppendVertexAttribute(model, flattenVectors(positions), TINYGLTF_TYPE_VEC3);
    primitive.attributes["NORMAL"] = AppendVertexAttribute(model, flattenVectors(normals), TINYGLTF_TYPE_VEC3);
    primitive.attributes["COLOR_0"] = AppendVertexAttribute(model, flattenColors(colors), TINYGLTF_TYPE_VEC4);
    // The shared path takes doubles, which hold each 32-bit index exactly, so nothing is lost on
    // the way.
    primitive.indices = AppendAccessor(model, std::vector<double>(indices.begin(), indices.end()),
                                       TINYGLTF_TYPE_SCALAR, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                       TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, false, false, true);
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = 0;

    if (skin && documentHasSkin)
    {
        // Four slots per vertex: the first four joints of the skin bind, each
        // matched joint with an equal share so the weights sum to 1. A joint
        // listed twice binds once (glTF forbids a repeated joint with weight).
        double jointSlots[4] = {0, 0, 0, 0};
        // Slot i belongs to joint i of the shape's skin and becomes component i of each vertex's
        // joints and weights. An unmatched slot keeps joint 0 with weight 0.
        bool matched[4] = {false, false, false, false};
        int matchedCount = 0;
        // JOINTS_0 stores positions in this list, not node indices.
        const std::vector<int>& skinJoints = model.skins[0].joints;
        for (unsigned i = 0; i < std::min(4u, skin->getJointCount()); ++i)
        {
            const Joint* joint = skin->getJoint(i);
            if (!joint)
                continue;
            for (size_t p = 0; p < skinJoints.size(); ++p)
            {
                // Joints are matched by id. One that was not exported, for example because it is
                // disabled, finds no match and takes no share of the weight.
                if (model.nodes[skinJoints[p]].name != joint->getId())
                    continue;
                bool repeated = false;
                for (unsigned k = 0; k < i; ++k)
                    repeated = repeated || (matched[k] && jointSlots[k] == static_cast<double>(p));
                if (!repeated)
                {
                    jointSlots[i] = static_cast<double>(p);
                    matched[i] = true;
                    ++matchedCount;
                }
                break;
            }
        }
        if (matchedCount > 0)
        {
            // For skin joints A, B, A with A at position 3 and B at 5, the slots become 3 5 0 0
            // and the weights 0.5 0.5 0 0.
            const double weight = 1.0 / matchedCount;
            std::vector<double> joints, weights;
            joints.reserve(positions.size() * 4);
            weights.reserve(positions.size() * 4);
            for (size_t v = 0; v < positions.size(); ++v)
                for (int i = 0; i < 4; ++i)
                {
                    joints.push_back(jointSlots[i]);
                    weights.push_back(matched[i] ? weight : 0.0);
                }
            // The view gets no target but is still marked as a vertex attribute, so its stride is
            // written.
            primitive.attributes["JOINTS_0"] =
                AppendAccessor(model, joints, TINYGLTF_TYPE_VEC4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                               TINYGLTF_TARGET_ARRAY_BUFFER, true, true, true);
            primitive.attributes["WEIGHTS_0"] =
                AppendAccessor(model, weights, TINYGLTF_TYPE_VEC4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                               TINYGLTF_TARGET_ARRAY_BUFFER, true, true, true);
            // Set only here, because a skinned node needs a mesh with both JOINTS_0 and WEIGHTS_0.
            gltfNode.skin = 0;
        }
    }
    tinygltf::Mesh gltfMesh;
    gltfMesh.primitives.push_back(std::move(primitive));
    model.meshes.push_back(std::move(gltfMesh));
    gltfNode.mesh = static_cast<int>(model.meshes.size()) - 1;
}

void GltfExporter::WriteLineStripOrPoints(tinygltf::Model& model, Mesh* mesh, tinygltf::Node& gltfNode,
                                          int primitiveKind)
{
    std::vector<Vector3> positions, normals;
    std::vector<Color4F> colors;
    std::vector<uint32_t> indices;
    ReadDataFromMesh(mesh, positions, normals, colors, indices);
    // Points and strips have no index list; the vertices are drawn in stored order.
    if (positions.empty())
        return;
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = AppendVertexAttribute(model, flattenVectors(positions), TINYGLTF_TYPE_VEC3);
    primitive.attributes["COLOR_0"] = AppendVertexAttribute(model, flattenColors(colors), TINYGLTF_TYPE_VEC4);
    // The mesh's own primitive number is used as the glTF mode, so Mesh::POINTS and
    // Mesh::LINE_STRIP must keep glTF's values, 0 and 3.
    primitive.mode = primitiveKind;
    primitive.material = 0;
    tinygltf::Mesh gltfMesh;
    gltfMesh.primitives.push_back(std::move(primitive));
    model.meshes.push_back(std::move(gltfMesh));
    gltfNode.mesh = static_cast<int>(model.meshes.size()) - 1;
}

// ---- skeleton and animations ----

void GltfExporter::VisitJoint(Node* node, int parentIndex, tinygltf::Model& model)
{
    int childParent = parentIndex;
    if (node->getType() == Node::JOINT)
    {
        // The first joint met becomes the root, even a disabled one. The test for enabled comes
        // after it, so a disabled first joint switches off skin and animations through
        // canBindingJoints.
        auto* joint = dynamic_cast<Joint*>(node);
        if (joint && !rootJoint)
            rootJoint = joint;
        // Leaves out the joint together with everything below it.
        if (!node->isEnabled())
            return;
        tinygltf::Node gltfNode;
        gltfNode.name = node->getId();
        WriteTransformation(gltfNode, node);
        model.nodes.push_back(std::move(gltfNode));
        const int index = static_cast<int>(model.nodes.size()) - 1;
        if (parentIndex < 0)
        {
            model.scenes[0].nodes.push_back(index);
            // Only the first top-level joint creates the skin and becomes its skeleton. Further
            // top-level joints are added to the same skin.
            if (model.skins.empty())
            {
                tinygltf::Skin skin;
                skin.skeleton = index;
                skin.inverseBindMatrices = -1;
                model.skins.push_back(skin);
            }
        }
        else
            model.nodes[parentIndex].children.push_back(index);
        // The skin exists here: a joint with a parent index has an ancestor that passed through
        // the branch above. The order of this list fixes the numbers in JOINTS_0 and the order of
        // the inverse bind matrices.
        model.skins[0].joints.push_back(index);
        childParent = index;
    }
    // Nodes that are not joints are walked through without a node of their own, so a joint below
    // one is attached to the nearest joint above it.
    for (Node* child = node->getFirstChild(); child; child = child->getNextSibling())
        VisitJoint(child, childParent, model);
}

void GltfExporter::WriteInverseBindMatricesToSkin(tinygltf::Model& model)
{
    if (model.skins.empty() || !scene)
        return;
    std::vector<double> matrices;
    // Adds one identity matrix of 16 values, in the order of the joint list, for each joint that
    // the scene finds by its id.
    for (int joint : model.skins[0].joints)
        if (scene->findNode(model.nodes[joint].name.c_str(), true, true))
            matrices.insert(matrices.end(), Matrix::identity().m, Matrix::identity().m + 16);
    if (matrices.empty())
        return;
    // Neither a target, a stride nor bounds are written, since this is not vertex data.
    model.skins[0].inverseBindMatrices =
        AppendAccessor(model, matrices, TINYGLTF_TYPE_MAT4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                       TINYGLTF_TARGET_ARRAY_BUFFER, true, false, false);
}

// Returns the first node with the name, or -1. An empty name is not looked up, as it would match
// any unnamed node.
int GltfExporter::GetNodeIndex(const std::string& name, const tinygltf::Model& model)
{
    if (name.empty())
        return -1;
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (model.nodes[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void GltfExporter::WriteAnimations(tinygltf::Model& model)
{
    AnimationManager* manager = AnimationManager::getInstance();
    // The manager is shared and not tied to this scene. Channels are kept only if their target is
    // a joint whose id names a node in the document.
    for (uint32_t i = 0; i < manager->getCnt(); ++i)
    {
        Animation* animation = manager->getAnimation(static_cast<int32_t>(i));
        if (!animation || !animation->isEnabled())
            continue;
        tinygltf::Animation gltfAnimation;
        gltfAnimation.name = animation->getId();
        for (const Animation::Channel* channel : animation->getChannels())
        {
            const Animation::ChannelRaw& raw = channel->getRaw();
            const auto* joint = dynamic_cast<const Joint*>(raw.target);
            if (!joint)
                continue;
            const int target = GetNodeIndex(joint->getId(), model);
            if (target < 0)
                continue;
            // Only transform paths carry values; other properties have no glTF path.
            const char* path = raw.propertyId == kAnimateScale    ? "scale"
                               : raw.propertyId == kAnimateRotate ? "rotation"
                               : raw.propertyId == kAnimateTranslate ? "translation"
                                                                     : nullptr;
            // A rotation key is a quaternion of 4 values; scale and translation keys have 3.
            const size_t components = raw.propertyId == kAnimateRotate ? 4 : 3;
            // Lists shorter than the key count promises are skipped, because the copies below read
            // that many entries. Five rotation keys need 5 times and 20 values.
            if (!path || raw.keyCount == 0 || raw.keyTimes.size() < raw.keyCount ||
                raw.keyValues.size() < size_t(raw.keyCount) * components)
                continue;
            std::vector<double> times(raw.keyCount);
            for (uint32_t k = 0; k < raw.keyCount; ++k)
                times[k] = GetMillisecond(raw.keyTimes[k]);
            tinygltf::AnimationSampler sampler;
            // Bounds are requested because glTF requires min and max on the input of a sampler.
            sampler.input = AppendAccessor(model, times, TINYGLTF_TYPE_SCALAR, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                           TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, true, false, true);
            const std::vector<double> values(raw.keyValues.begin(),
                                             raw.keyValues.begin() + size_t(raw.keyCount) * components);
            sampler.output = AppendAccessor(model, values, components == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3,
                                            TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER, true,
                                            false, true);
            // Scripts give no tangents, so cubic curves are written as linear ones.
            sampler.interpolation = raw.interpolationType == kCurveStep ? "STEP" : "LINEAR";
            gltfAnimation.samplers.push_back(sampler);
            tinygltf::AnimationChannel gltfChannel;
            // Each channel has its own sampler, the one just added, so the index is that of the
            // last.
            gltfChannel.sampler = static_cast<int>(gltfAnimation.samplers.size()) - 1;
            gltfChannel.target_node = target;
            gltfChannel.target_path = path;
            gltfAnimation.channels.push_back(gltfChannel);
        }
        // glTF does not allow an animation without channels, so one whose channels were all
        // skipped is dropped.
        if (!gltfAnimation.channels.empty())
            model.animations.push_back(std::move(gltfAnimation));
    }
}

} // namespace qeloce
