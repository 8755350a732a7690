/*
 * Keeps top-level nodes in a doubly linked list threaded through the nodes' own sibling links,
 * holding one reference on each. The active camera and the walk cursor are referenced too, so
 * neither can vanish while the scene points at it. Nodes enter through addNode() and leave through
 * removeNode(), which keep both list ends and the count in step. getNext() walks the trees one
 * node per call, resuming from the cursor.
 */
#include "cad/scene/Scene.h"

#include <algorithm>

#include "cad/scene/ObjectLifetime.h"
#include "cad/scene/Camera.h"
#include "cad/scene/Node.h"

namespace qeloce
{
namespace
{
/// Live scenes in construction order.
std::vector<Scene*>& liveScenes()
{
    static std::vector<Scene*> scenes;
    return scenes;
}
} // namespace

Scene::Scene(const char* id) : _id(id ? id : "")
{
    liveScenes().push_back(this);
}

Scene::~Scene()
{
    notifyObjectGone(this);
    // The camera and cursor references go first, so that removing the nodes can destroy those
    // nobody else holds.
    releaseAndClear(_activeCamera);
    releaseAndClear(_cursor);
    removeAllNodes();
    auto& scenes = liveScenes();
    scenes.erase(std::find(scenes.begin(), scenes.end(), this));
}

Scene* Scene::create(const char* id)
{
    return new Scene(id);
}

Scene* Scene::getScene(const char* id)
{
    for (Scene* scene : liveScenes())
    {
        if (!id || scene->_id == id)
            return scene;
    }
    return nullptr;
}

void Scene::addNode(Node* node)
{
    if (!node || node->_scene == this)
        return;
    // Keeps the node alive while its former scene or parent releases it, and becomes this scene's
    // reference.
    node->addRef();
    if (node->_scene)
        node->_scene->removeNode(node);
    if (node->_parent)
        node->_parent->removeChild(node);

    if (_lastNode)
    {
        _lastNode->_nextSibling = node;
        node->_prevSibling = _lastNode;
        _lastNode = node;
    }
    else
    {
        _firstNode = _lastNode = node;
    }
    node->_scene = this;
    ++_nodeCount;

    // Only the node's own camera is considered, not those of its descendants, and an active camera
    // already set stays.
    if (!_activeCamera && node->getCamera())
        setActiveCamera(node->getCamera());
}

Node* Scene::addNode(const char* id)
{
    Node* node = Node::create(id);
    addNode(node);
    // The count goes from 1 to 2 in addNode() and back to 1, so the returned pointer is borrowed
    // from the scene.
    node->release();
    return node;
}

void Scene::unlinkNode(Node* node)
{
    // The list ends move first, because remove() clears the sibling links read here. Unlinking B
    // from A, B sets _lastNode to A.
    if (_firstNode == node)
        _firstNode = node->_nextSibling;
    if (_lastNode == node)
        _lastNode = node->_prevSibling;
    node->remove();
    node->_scene = nullptr;
    --_nodeCount;
}

void Scene::removeNode(Node* node)
{
    if (!node || node->_scene != this)
        return;
    unlinkNode(node);
    node->release();
}

void Scene::removeAllNodes()
{
    while (_lastNode)
        removeNode(_lastNode);
}

Node* Scene::findNode(const char* id, bool recursive, bool exactMatch) const
{
    return Node::findInSiblings(_firstNode, id, recursive, exactMatch);
}

uint32_t Scene::findNodes(const char* id, std::vector<Node*>& nodes, bool recursive, bool exactMatch) const
{
    return Node::findAllInSiblings(_firstNode, id, nodes, recursive, exactMatch);
}

void Scene::setCursor(Node* node)
{
    // Referenced before the old cursor is released, so passing the current node again cannot
    // destroy it.
    if (node)
        node->addRef();
    releaseAndClear(_cursor);
    _cursor = node;
}

Node* Scene::getNext()
{
    if (_restartIteration)
    {
        setCursor(findNextVisibleSibling(_firstNode));
        _restartIteration = false;
        return _cursor;
    }
    if (!_cursor)
        return nullptr;
    // A cursor that has left the scene ends the walk.
    if (_cursor->getScene() != this)
    {
        setCursor(nullptr);
        return nullptr;
    }

    // Children come first, then siblings, then the next sibling of the nearest ancestor that has
    // an enabled one. For A with child B, followed by C, the calls give A, B, C, null. A disabled
    // node is passed over with its whole subtree.
    Node* next = findNextVisibleSibling(_cursor->getFirstChild());
    if (!next)
        next = findNextVisibleSibling(_cursor->getNextSibling());
    for (Node* parent = _cursor->getParent(); !next && parent; parent = parent->getParent())
        next = findNextVisibleSibling(parent->getNextSibling());
    setCursor(next);
    return _cursor;
}

void Scene::reset()
{
    setCursor(nullptr);
    _restartIteration = true;
}

Node* Scene::findNextVisibleSibling(Node* node) const
{
    while (node && !node->isEnabled())
        node = node->getNextSibling();
    return node;
}

bool Scene::isNodeVisible(Node* node) const
{
    return node->isEnabled();
}

void Scene::setActiveCamera(Camera* camera)
{
    if (_activeCamera == camera)
        return;
    if (camera)
        camera->addRef();
    releaseAndClear(_activeCamera);
    _activeCamera = camera;
}

void Scene::update(float elapsedTime)
{
    for (Node* node = _firstNode; node; node = node->getNextSibling())
    {
        if (node->isEnabled())
            node->update(elapsedTime);
    }
}

} // namespace qeloce
