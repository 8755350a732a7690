/*
 * Formats text, holds generated meshes and works out vertex layouts for the scene writers. Both
 * formatting functions hand their arguments to vappend_format, which tries a stack buffer first
 * and formats a second time only for long text. GeneratedMesh ties the release of a mesh to a
 * scope, so its pointer must not be kept beyond the holder.
 */
#include "cad/exchange/ExportSupport.h"

#include "cad/node/ShapeNode.h"
#include "cad/scene/Mesh.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace qeloce
{

namespace
{

void vappend_format(std::string& text, const char* format, va_list args)
{
    char small[1024];
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy, which must be ended
    // on each way out.
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof(small), format, args);
    // A negative length reports a formatting error; text then stays as it was.
    if (length < 0)
    {
        va_end(again);
        return;
    }
    // The length leaves out the terminating zero: 1023 characters still fit, 1024 take the second
    // pass with 1025 bytes.
    if (static_cast<size_t>(length) < sizeof(small))
        text.append(small, static_cast<size_t>(length));
    else
    {
        std::vector<char> large(static_cast<size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        text.append(large.data(), static_cast<size_t>(length));
    }
    va_end(again);
}

} // namespace

std::string string_format(const char* format, ...)
{
    std::string text;
    va_list args;
    va_start(args, format);
    vappend_format(text, format, args);
    va_end(args);
    return text;
}

void append_format(std::string& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vappend_format(text, format, args);
    va_end(args);
}

ShapeModel* shapeModelOf(const Node* node)
{
    return node ? dynamic_cast<ShapeModel*>(node->getDrawable()) : nullptr;
}

GeneratedMesh::GeneratedMesh(const ShapeModel* model, int targetCount)
    : _mesh(model ? model->generateMesh(targetCount) : nullptr)
{
}

GeneratedMesh::~GeneratedMesh()
{
    // The holder cannot be copied, so the mesh is released once.
    if (_mesh)
        _mesh->release();
}

VertexOffsets computeVertexOffsets(const Mesh& mesh)
{
    const VertexFormat& format = mesh.getVertexFormat();
    VertexOffsets offsets;
    bool position = false, normal = false, color = false;
    for (uint32_t i = 0; i < format.getElementCount(); ++i)
    {
        const VertexFormat::Element& e = format.getElement(i);
        // The flags are set before the sums, so an element does not count towards its own offset.
        // Sizes of 3 for position, normal and colour in that order give offsets 0, 3 and 6.
        position = position || e.usage == VertexFormat::POSITION;
        normal = normal || e.usage == VertexFormat::NORMAL;
        color = color || e.usage == VertexFormat::COLOR;
        if (!position)
            offsets.position += e.size;
        if (!normal)
            offsets.normal += e.size;
        if (!color)
            offsets.color += e.size;
    }
    return offsets;
}

int32_t packColor(double r, double g, double b)
{
    // Expects values from 0 to 1. The colour 1.0, 0.5, 0.0 becomes 255, 127, 0 and packs to
    // 0xFF7F00.
    const auto R = static_cast<int32_t>(r * 255.0);
    const auto G = static_cast<int32_t>(g * 255.0);
    const auto B = static_cast<int32_t>(b * 255.0);
    return ((R & 0xFF) << 16) | ((G & 0xFF) << 8) | (B & 0xFF);
}

std::string vertexDebugLine(const ExportVertex& v)
{
    return string_format("vertex: %f %f %f, weights: %d %d %d %d, bones: %d %d %d %d, normal: %f %f %f, "
                         "tex: %f %f, color0: %d, color1: %d\r\n",
                         v.position.x, v.position.y, v.position.z, v.weights[0], v.weights[1], v.weights[2],
                         v.weights[3], v.bones[0], v.bones[1], v.bones[2], v.bones[3], v.normal.x, v.normal.y,
                         v.normal.z, v.tex[0], v.tex[1], v.color0, v.color1);
}

} // namespace qeloce
