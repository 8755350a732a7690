#pragma once

#include "cad/math/Color4F.h"
#include "cad/exchange/ExportSupport.h"
#include "cad/math/Vectors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qeloce
{

class Matrix;
class Mesh;
class Node;
class Scene;

/// Writes the triangle meshes of a scene's plain and shape nodes, in world
/// coordinates, as one STL solid (text or binary, optionally Base64). Serves
/// one export; does not own the scene.
class STLExporter
{
public:
    using Vertex = ExportVertex;

    STLExporter(Scene* scene, bool swapAxes);

    /// False (output untouched) without a scene.
    bool ExportToString(std::string& output, bool binary, bool base64, bool colors, int32_t targetCount);
    /// The text of ExportToString up to its first zero byte, new[]-allocated for the caller.
    char* ExportToChars(bool binary, bool base64, bool colors, int32_t targetCount);
    void VisitScene(int32_t targetCount);
    void VisitNode(Node* node, const Matrix& matrix, int32_t targetCount);
    void ParseTriangles(Mesh* mesh, const Matrix& matrix);
    void ComputeVertexOffset(Mesh* mesh, int32_t& position, int32_t& normal, int32_t& color) const;
    std::string WriteAsBinary() const;
    std::string WriteAsString(bool colors) const;
    /// Collects the scene again and lists every vertex and index; valid until the next call.
    const char* ExportDebugString();

    const std::vector<Vertex>& vertices() const { return _vertices; }
    const std::vector<uint32_t>& indices() const { return _indices; }

private:
    Vector3 facetNormal(size_t triangle) const;

    Scene* _scene;
    bool _swapAxes;
    std::vector<Vertex> _vertices;
    std::vector<uint32_t> _indices;
    std::vector<Color4F> _colors;
    std::string _debugText;
};

} // namespace qeloce
