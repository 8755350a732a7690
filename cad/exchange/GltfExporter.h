#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tinygltf
{
class Model;
class Node;
struct Buffer;
} // namespace tinygltf

namespace qeloce
{

struct Color4F;
class Joint;
class Matrix;
class Mesh;
class Node;
class Scene;
class ShapeModel;
class Vector3;
class Vector4;

/// Builds a glTF 2.0 document of one scene (joints, plain nodes with their
/// shape models' meshes, one skin, the enabled animations) and hands it to
/// tinygltf's writer. Serves one export; does not own the scene.
class GltfExporter
{
public:
    GltfExporter(Scene* scene, bool swapYZ);

    /// A relative name lies under the writable folder; a name the engine may
    /// not write to writes nothing and gives false. A document without bytes
    /// writes nothing and gives true.
    bool ExportToFile(const std::string& fileName, bool embedImages, bool embedBuffers, bool prettyPrint,
                      bool writeBinary, int32_t targetCount);
    /// The document as JSON text with its buffer embedded; empty when it has no bytes.
    bool ExportToString(std::string& output, bool prettyPrint, int32_t targetCount);
    /// The text of ExportToString, new[]-allocated for the caller.
    char* ExportToChars(bool prettyPrint, int32_t targetCount);

    void VisitScene(Scene* scene, tinygltf::Model& model, int32_t targetCount);
    void VisitNode(Node* node, int parentIndex, tinygltf::Model& model, int32_t targetCount);
    void WriteTransformation(tinygltf::Node& gltfNode, Node* node) const;
    tinygltf::Buffer& GetCurBuffer(tinygltf::Model& model) const;
    bool canBindingJoints() const;
    void WriteScene(tinygltf::Model& model) const;
    void WriteMaterial(tinygltf::Model& model) const;

    /// The mesh is the one the node pass generated for the node's shape model.
    void WriteTriangles(Node* node, tinygltf::Model& model, Mesh* mesh, tinygltf::Node& gltfNode,
                        ShapeModel* shapeModel);
    void WriteLineStripOrPoints(tinygltf::Model& model, Mesh* mesh, tinygltf::Node& gltfNode, int primitiveKind);
    void ReadDataFromMesh(Mesh* mesh, std::vector<Vector3>& positions, std::vector<Vector3>& normals,
                          std::vector<Color4F>& colors, std::vector<uint32_t>& indices) const;
    /// Appends one buffer view and its accessor; the accessor's index. Only
    /// views of vertex attributes get a byteStride (glTF forbids it elsewhere).
    int CreateAccessor_BufferView(size_t count, size_t byteLength, size_t byteOffset, int componentType, int type,
                                  int target, bool noTarget, bool vertexAttribute, tinygltf::Model& model,
                                  const std::vector<double>& minValues, const std::vector<double>& maxValues) const;

    void VisitJoint(Node* node, int parentIndex, tinygltf::Model& model);
    void WriteInverseBindMatricesToSkin(tinygltf::Model& model);
    void WriteAnimations(tinygltf::Model& model);
    static int GetNodeIndex(const std::string& name, const tinygltf::Model& model);
    static float GetMillisecond(uint32_t milliseconds) { return static_cast<float>(milliseconds) / 1000.0f; }

private:
    /// Builds the whole document; false when its buffer holds no bytes.
    bool BuildDocument(tinygltf::Model& model, int32_t targetCount);
    /// Appends values (components per element) to the buffer as componentType
    /// and creates their accessor and view; min and max per component when asked.
    int AppendAccessor(tinygltf::Model& model, const std::vector<double>& values, int type, int componentType,
                       int target, bool noTarget, bool vertexAttribute, bool withMinMax) const;
    /// A FLOAT vertex attribute with its ARRAY_BUFFER view, min and max.
    int AppendVertexAttribute(tinygltf::Model& model, const std::vector<double>& values, int type) const;

    Scene* scene;
    bool swapYZ;
    int curBufferIndex = 0;
    Joint* rootJoint = nullptr;
};

} // namespace qeloce
