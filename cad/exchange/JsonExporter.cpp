/*
 * Turns a scene into a JSON tree by walking its nodes depth first. Parse creates the top-level
 * keys, VisitScene and VisitNode then build one object per node, and ParseModel adds the generated
 * mesh of a shape model to the flat "meshes" list and hands back its part ids. Nodes point to
 * meshes through the name passed down the walk, so both sides must use the same string. Dump turns
 * the finished document into text.
 */
#include "cad/exchange/JsonExporter.h"

#include "cad/exchange/ExportSupport.h"
#include "cad/node/ShapeNode.h"
#include "cad/scene/Logger.h"
#include "cad/scene/Mesh.h"
#include "cad/scene/Scene.h"

#include <nlohmann/json.hpp>

namespace qeloce
{

using nlohmann::json;

json JsonExporter::Parse(Scene& scene) const
{
    json document = json::object();
    document["version"] = "1.0";
    document["id"] = scene.getId();
    document["meshes"] = json::array();
    document["materials"] = json::array();
    document["nodes"] = json::array();
    document["animations"] = json::array();
    // The top-level keys exist before this call, so looking up "meshes" during the walk inserts
    // nothing and the reference to "nodes" stays valid.
    VisitScene(scene, "scene", document, document["nodes"]);
    return document;
}

void JsonExporter::VisitScene(Scene& scene, const std::string& startName, json& document, json& nodes) const
{
    std::string name = startName;
    int k = 0;
    for (Node* node = scene.getFirstNode(); node; node = node->getNextSibling(), ++k)
    {
        // Each name extends the previous sibling's: "scene" leads to "scene_mesh_0", then to
        // "scene_mesh_0_mesh_1".
        name = string_format("%s_mesh_%d", name.c_str(), k);
        VisitNode(node, name, document, nodes);
    }
}

void JsonExporter::VisitNode(Node* node, const std::string& name, json& document, json& into) const
{
    Logger::log(Logger::LEVEL_INFO, "%s", name.c_str());
    Logger::log(Logger::LEVEL_WARN, "\n");
    json object = json::object();
    object["id"] = node->getId();
    object["skeleton"] = false;
    json transform = json::array();
    for (double value : node->getMatrix().m)
        transform.push_back(value);
    object["transform"] = std::move(transform);
    object["parts"] = json::array();
    object["children"] = json::array();

    if (ShapeModel* model = shapeModelOf(node))
    {
        json partIds;
        ParseModel(model, name, document, partIds);
        // A mesh without parts leaves the list empty; the node then refers to it by name, which
        // ParseModel also stored as the mesh id.
        if (partIds.is_array() && !partIds.empty())
        {
            for (const json& id : partIds)
                object["parts"].push_back(json{{"meshpartid", id}});
        }
        else
            object["meshid"] = name;
    }

    std::string childName = name;
    int k = 0;
    for (Node* child = node->getFirstChild(); child; child = child->getNextSibling(), ++k)
    {
        childName = string_format("%s_mesh_%d", childName.c_str(), k);
        VisitNode(child, childName, document, object["children"]);
    }
    // Moved in last, because the child visits above write into this object's own "children" array.
    into.push_back(std::move(object));
}

void JsonExporter::ParseModel(ShapeModel* model, const std::string& name, json& document, json& partIds) const
{
    GeneratedMesh mesh(model, 0);
    if (!mesh)
        return;
    partIds = json::array();
    json object = json::object();
    json attributes = json::array();
    const VertexFormat& format = mesh->getVertexFormat();
    for (uint32_t i = 0; i < format.getElementCount(); ++i)
    {
        const VertexFormat::Element& e = format.getElement(i);
        attributes.push_back(json{{"attribute", string_format("VERTEX_ATTRIB_%s", VertexFormat::toString(e.usage))},
                                  {"size", e.size},
                                  {"type", "GL_FLOAT"}});
    }
    object["attributes"] = std::move(attributes);
    object["vertices"] = mesh->getVertexData();
    json parts = json::array();
    const BoundingBox& box = mesh->getBoundingBox();
    // Each part carries the box of the whole mesh, as the three minimum values followed by the
    // three maximum values.
    const json aabb = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    for (uint32_t p = 0; p < mesh->getPartCount(); ++p)
    {
        const MeshPart* part = mesh->getPart(p);
        if (!part)
            continue;
        const std::string id = string_format("%s_part_1", name.c_str());
        parts.push_back(json{{"id", id},
                             {"type", Mesh::primitiveTypeToString(part->getPrimitiveType())},
                             {"indices", part->getIndices()},
                             {"aabb", aabb}});
        partIds.push_back(id);
    }
    // Without parts the mesh itself has to carry the primitive type and the id that nodes look
    // for.
    if (parts.empty())
    {
        object["type"] = Mesh::primitiveTypeToString(mesh->getPrimitiveType());
        object["id"] = name;
    }
    object["parts"] = std::move(parts);
    document["meshes"].push_back(std::move(object));
}

std::string JsonExporter::Dump(const json& document, int indent)
{
    // An indent of 0 still breaks lines, so only negative values are folded to -1, the compact
    // form.
    return document.dump(indent < 0 ? -1 : indent, ' ', false, json::error_handler_t::strict);
}

} // namespace qeloce
