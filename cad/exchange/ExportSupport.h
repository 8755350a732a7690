#pragma once
// Small pieces every scene writer shares: printf-style formatting into a
// string, Base64 text, the generated mesh of a node's shape model (released
// when the writer is done with the node) and vertex element offsets.

#include "cad/math/Vectors.h"

#include <cstdint>
#include <string>

namespace qeloce
{

class Mesh;
class Node;
class ShapeModel;

/// printf-style formatting; the result is never cut, however long.
std::string string_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Appends the printf-formatted text to text, however long; no temporary text for short lines.
void append_format(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));


/// The node's drawable when it is a shape model, else null.
ShapeModel* shapeModelOf(const Node* node);

/// A mesh that a shape model generated for one writer; released with the holder.
class GeneratedMesh
{
public:
    GeneratedMesh(const ShapeModel* model, int targetCount);
    ~GeneratedMesh();
    GeneratedMesh(const GeneratedMesh&) = delete;
    GeneratedMesh& operator=(const GeneratedMesh&) = delete;

    Mesh* get() const { return _mesh; }
    Mesh* operator->() const { return _mesh; }
    explicit operator bool() const { return _mesh != nullptr; }

private:
    Mesh* _mesh = nullptr;
};

/// Offsets, in values, of the first POSITION, NORMAL and COLOR elements of a
/// vertex; a usage the format lacks gets the whole vertex stride.
struct VertexOffsets
{
    uint32_t position = 0;
    uint32_t normal = 0;
    uint32_t color = 0;
};
VertexOffsets computeVertexOffsets(const Mesh& mesh);

/// 0x00RRGGBB of the colour values (each x 255, truncated).
int32_t packColor(double r, double g, double b);

/// One vertex as the STL and KelmX writers collect it: bound wholly to bone 0
/// unless skinning sets the weights and bones.
struct ExportVertex
{
    Vector3 position;
    Vector3 normal;
    float tex[2] = {0.0f, 0.0f};
    int32_t weights[4] = {-1, 0, 0, 0};
    int32_t bones[4] = {0, 0, 0, 0};
    int32_t color0 = 0;
    int32_t color1 = -1;
};

/// The vertex's line of the writers' readable dumps, ending with CR LF.
std::string vertexDebugLine(const ExportVertex& v);

} // namespace qeloce
