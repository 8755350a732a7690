#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cad/math/Vectors.h"
#include "cad/scene/Ref.h"

namespace qeloce
{
class Camera;
class Node;

/// A retained CAD scene: an ordered list of top-level nodes (linked through
/// the nodes' sibling links), an ambient colour, an active camera and a walk
/// cursor. Every live scene is in a process-wide list.
class Scene : public Ref
{
public:
    static Scene* create(const char* id = nullptr);
    /// The first live scene with the id (null: the first live scene), or null.
    static Scene* getScene(const char* id = nullptr);

    const char* getId() const { return _id.c_str(); }
    void setId(const char* id) { _id = id ? id : ""; }

    /// Makes the node the last top-level node, taking it from its parent or other scene.
    void addNode(Node* node);
    /// Creates a plain node with the id and adds it; the scene's reference keeps it.
    Node* addNode(const char* id = nullptr);
    void removeNode(Node* node);
    void removeAllNodes();
    Node* getFirstNode() const { return _firstNode; }
    uint32_t getNodeCount() const { return _nodeCount; }

    Node* findNode(const char* id, bool recursive = true, bool exactMatch = true) const;
    uint32_t findNodes(const char* id, std::vector<Node*>& nodes, bool recursive = true, bool exactMatch = true) const;

    /// Pre-order walk over the enabled nodes of all top-level trees; null at the end until reset.
    Node* getNext();
    void reset();
    Node* findNextVisibleSibling(Node* node) const;
    bool isNodeVisible(Node* node) const;

    Camera* getActiveCamera() const { return _activeCamera; }
    void setActiveCamera(Camera* camera);

    const Vector3& getAmbientColor() const { return _ambientColor; }
    void setAmbientColor(float red, float green, float blue) { _ambientColor.set(red, green, blue); }
    void update(float elapsedTime);

protected:
    explicit Scene(const char* id);
    ~Scene() override;

private:
    /// Takes a top-level node out of the list without dropping the reference.
    void unlinkNode(Node* node);
    void setCursor(Node* node);

    std::string _id;
    Camera* _activeCamera = nullptr;
    Node* _firstNode = nullptr;
    Node* _lastNode = nullptr;
    uint32_t _nodeCount = 0;
    Vector3 _ambientColor;
    Node* _cursor = nullptr;
    bool _restartIteration = true;
};

} // namespace qeloce
