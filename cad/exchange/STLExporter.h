#pragma once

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
class ShapeModel;

/// Writes the triangle meshes of a scene's plain and shape nodes, in world
/// coordinates, as one STL solid (text or binary, optionally Base64). Serves
/// one export; does not own the scene.
class STLExporter
{
public:
    /// A collected vertex: the parts of the writers' vertex record that vary
    /// (texture coordinate, blend weights and indices and the second colour are
    /// constants, filled in for the debug text), with the vertex's entry of the
    /// colour list. Kept small: a large part collects millions of values.
    struct Vertex
    {
        Vector3 position;
        Vector3 normal;
        int32_t color0 = 0;
        float color[3] = {0.0f, 0.0f, 0.0f}; ///< red, green, blue of the colour list; alpha is 1
    };

    STLExporter(Scene* scene, bool swapAxes);

    /// False (output untouched) without a scene.
    bool ExportToString(std::string& output, bool binary, bool base64, bool colors, int32_t targetCount);
    /// The text of ExportToString up to its first zero byte, new[]-allocated for the caller.
    char* ExportToChars(bool binary, bool base64, bool colors, int32_t targetCount);
    void VisitScene(int32_t targetCount);
    void VisitNode(Node* node, const Matrix& matrix, int32_t targetCount);
    void ParseTriangles(Mesh* mesh, const Matrix& matrix);
    /// The triangles generateMesh would give the model without simplification,
    /// read straight from its shape's triangulation into the lists. False, with
    /// nothing collected, for a shape whose mesh data came from STL.
    bool ParseShapeTriangles(ShapeModel* model, const Matrix& matrix);
    void ComputeVertexOffset(Mesh* mesh, int32_t& position, int32_t& normal, int32_t& color) const;
    std::string WriteAsBinary() const;
    std::string WriteAsString(bool colors) const;
    /// Collects the scene again and lists every vertex and index; valid until the next call.
    const char* ExportDebugString();

    const std::vector<Vertex>& vertices() const { return _vertices; }
    const std::vector<uint32_t>& indices() const { return _indices; }

private:
    class ShapeCollector;

    Vector3 facetNormal(size_t triangle) const;
    /// Appends a vertex of mesh values (position, normal, red, green and blue) carried by the matrix.
    void addVertex(const double* position, const double* normal, const double* color, const Matrix& matrix);

    Scene* _scene;
    bool _swapAxes;
    std::vector<Vertex> _vertices;
    std::vector<uint32_t> _indices;
    std::string _debugText;
};

} // namespace qeloce
