// Mesh::createMesh for shapes: it stands here, beside the mesher and the
// simplifier it drives, so the scene folder stays free of the modelling kernel.
#include "cad/scene/Mesh.h"
#include "cad/shape/QEL_MeshData.h"
#include "cad/shape/QEL_TopoDS_Shape.h"
#include "cad/shape/QuadraticErrorSimplification.h"

#include <memory>

namespace qeloce
{

Mesh* Mesh::createMesh(QEL_TopoDS_Shape* shape, float r, float g, float b, float a, int targetCount)
{
    if (!shape)
        return nullptr;
    auto data = std::make_shared<QEL_MeshData>();
    if (shape->IsMeshBacked())
    {
        *data = shape->GetMeshData();
        data->UpdateColor(r, g, b, a);
    }
    else
    {
        if (!shape->Tessellate())
            return nullptr;
        data->SetColor(r, g, b, a);
        data->ComputeMesh(shape);
    }
    if (data->vertexCount == 0)
        return nullptr;
    // Only triangles are simplified: lines and points have no faces to collapse.
    if (targetCount > 0 && data->primitiveType == TRIANGLES)
    {
        QuadraticErrorSimplification simplifier;
        simplifier.Simplify(data.get(), targetCount);
        data = simplifier.GetResultMesh();
        if (data->vertexCount == 0)
            return nullptr;
    }

    uint32_t stride = 0;
    for (const VertexFormat::Element& e : data->vertexElements)
        stride += e.size;
    if (data->vertices.size() < static_cast<size_t>(stride) * data->vertexCount)
        return nullptr;
    Mesh* mesh = createMesh(VertexFormat(data->vertexElements.data(), static_cast<uint32_t>(data->vertexElements.size())),
                            data->vertexCount, false);
    mesh->setPrimitiveType(static_cast<int32_t>(data->primitiveType));
    // The data are this call's own: the mesh takes their storage over instead of copying it.
    mesh->setVertexData(std::move(data->vertices), data->vertexCount);
    if (data->primitiveType == TRIANGLES)
    {
        for (size_t i = 0; i < data->parts.size(); ++i)
        {
            std::vector<uint32_t>& indices = data->parts[i];
            MeshPart* part = mesh->addPart(TRIANGLES, INDEX32, static_cast<uint32_t>(indices.size()), false);
            part->setIndexData(std::move(indices));
            if (i < data->partStartVertices.size())
                part->firstVertex = static_cast<int32_t>(data->partStartVertices[i]);
        }
    }
    mesh->setBoundingBox(data->box);
    return mesh;
}

} // namespace qeloce
