#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace qeloce
{

class Node;
class Scene;
class ShapeModel;

/// Describes a scene as one JSON document: the node tree with local matrices
/// and, per shape model, its generated mesh. Stateless.
class JsonExporter
{
public:
    nlohmann::json Parse(Scene& scene) const;
    void VisitScene(Scene& scene, const std::string& startName, nlohmann::json& document,
                    nlohmann::json& nodes) const;
    void VisitNode(Node* node, const std::string& name, nlohmann::json& document, nlohmann::json& into) const;
    /// Appends the mesh object to document "meshes" and the ids of its parts to
    /// partIds, which stays null when the model gives no mesh.
    void ParseModel(ShapeModel* model, const std::string& name, nlohmann::json& document,
                    nlohmann::json& partIds) const;

    /// The document as text: a negative indent writes one line. Throws
    /// nlohmann::json::type_error for text that is not UTF-8.
    static std::string Dump(const nlohmann::json& document, int indent);
};

} // namespace qeloce
