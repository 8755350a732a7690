#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cad/scene/BoundingVolumes.h"
#include "cad/scene/Ref.h"
#include "cad/scene/Transform.h"

namespace qeloce
{
class Camera;
class Drawable;
class Scene;

/// A named node of the CAD scene: a local transform, an ordered list of
/// children, text tags, an optional drawable and camera, and a local pivot.
/// A parent holds a reference on each child and a scene on each top-level
/// node; nothing holds a reference upwards, so the tree has no cycles.
class Node : public Transform, public Ref
{
    friend class Scene;

public:
    enum Type : int32_t
    {
        NODE = 1,
        JOINT = 2,
        SKETCH = 3
    };

    enum NodeDirtyBits : uint32_t
    {
        NODE_DIRTY_WORLD = 1,
        NODE_DIRTY_BOUNDS = 2,
        NODE_DIRTY_HIERARCHY = 4
    };

    /// A new detached node with a count of 1 (a null id gives the empty id).
    static Node* create(const char* id = nullptr);

    const char* getTypeName() const { return "Node"; }
    virtual int32_t getType() const { return NODE; }
    const char* getId() const { return _id.c_str(); }
    /// A null id is ignored.
    void setId(const char* id);

    /// Appends the child, taking it from its old parent or scene. Nothing for
    /// null, for a child already here, or for this node or one of its ancestors.
    virtual void addChild(Node* child);
    /// Detaches the child and drops this node's reference on it.
    virtual void removeChild(Node* child);
    virtual void removeAllChildren();
    /// Unlinks from parent and siblings without dropping a reference.
    void remove();
    Node* getFirstChild() const { return _firstChild; }
    Node* getNextSibling() const { return _nextSibling; }
    Node* getPreviousSibling() const { return _prevSibling; }
    Node* getParent() const { return _parent; }
    uint32_t getChildCount() const { return _childCount; }
    Node* getRootNode() const;
    /// The node's own scene, else its parent's.
    virtual Scene* getScene() const;

    /// The first match among the children, then (recursive) within each child's subtree in order.
    /// exactMatch false matches ids that begin with the text. A null id finds nothing.
    Node* findNode(const char* id, bool recursive = true, bool exactMatch = true) const;
    uint32_t findNodes(const char* id, std::vector<Node*>& nodes, bool recursive = true, bool exactMatch = true) const;
    /// Exact: the id equals the text; otherwise the id begins with it.
    bool matchesId(const char* id, bool exactMatch) const;
    /// The search of findNode and findNodes over a sibling list and, when recursive, each sibling's subtree.
    static Node* findInSiblings(Node* first, const char* id, bool recursive, bool exactMatch);
    static uint32_t findAllInSiblings(Node* first, const char* id, std::vector<Node*>& nodes, bool recursive,
                                      bool exactMatch);

    /// A null value removes the tag; a null name does nothing.
    void setTag(const char* name, const char* value = nullptr);
    /// The tag's value, or null when the node has no such tag.
    const char* getTag(const char* name) const;
    bool hasTag(const char* name) const;
    bool hasTagMap() const { return _tags != nullptr; }

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    bool isEnabledInHierarchy() const;

    void update(float elapsedTime) {}

    /// Parent's world matrix x local matrix, cached; refreshing it refreshes the subtree.
    virtual const Matrix& getWorldMatrix() const;
    const Matrix& getWorldViewMatrix() const;
    const Matrix& getInverseTransposeWorldMatrix() const;
    const Matrix& getInverseTransposeWorldViewMatrix() const;
    const Matrix& getViewMatrix() const;
    const Matrix& getInverseViewMatrix() const;
    const Matrix& getProjectionMatrix() const;
    const Matrix& getViewProjectionMatrix() const;
    const Matrix& getInverseViewProjectionMatrix() const;
    const Matrix& getWorldViewProjectionMatrix() const;
    Vector3 getTranslationWorld() const;
    Vector3 getTranslationView() const;
    Vector3 getForwardVectorWorld() const;
    Vector3 getForwardVectorView() const;
    Vector3 getRightVectorWorld() const;
    Vector3 getUpVectorWorld() const;
    Vector3 getActiveCameraTranslationWorld() const;
    Vector3 getActiveCameraTranslationView() const;

    void setLocalPivot(double x, double y, double z) { _localPivot.set(x, y, z); }
    const Vector3& getLocalPivot() const { return _localPivot; }
    void setLocalPivotMatrix(const Matrix& matrix) { _localPivotMatrix = matrix; }
    const Matrix& getLocalPivotMatrix() const { return _localPivotMatrix; }
    /// Sum of the local pivots of the node and its ancestors.
    Vector3 getWorldPivot() const;
    /// P(root) x ... x P(parent) x P(node).
    Matrix getWorldPivotMatrix() const;

    Drawable* getDrawable() const { return _drawable; }
    void setDrawable(Drawable* drawable);
    Camera* getCamera() const { return _camera; }
    void setCamera(Camera* camera);
    Ref* getUserObject() const { return _userObject; }
    void setUserObject(Ref* obj);

    /// The world-space bounding sphere of the subtree, cached.
    const BoundingSphere& getBoundingSphere() const;

    /// A copy of the subtree with its creation reference for the caller; no parent, no scene.
    Node* clone() const;

    void setBoundsDirty();
    void hierarchyChanged();
    void transformChanged() override;

protected:
    explicit Node(const char* id);
    ~Node() override;

    Node* cloneRecursive(NodeCloneContext& context) const;
    /// A copy of this node alone, recorded in the context; subclasses copy their own kind.
    virtual Node* cloneSingleNode(NodeCloneContext& context) const;
    void cloneInto(Node* node, NodeCloneContext& context) const;

private:
    /// Flags the world matrices and bounds of the subtree stale without telling listeners.
    void markWorldDirty();
    bool isAncestorOf(const Node* node) const;

    // The fields walked on every world-matrix refresh come first.
    mutable uint32_t _dirtyBits = NODE_DIRTY_WORLD | NODE_DIRTY_BOUNDS | NODE_DIRTY_HIERARCHY;
    Node* _firstChild = nullptr;
    Node* _nextSibling = nullptr;
    Node* _parent = nullptr;
    mutable Matrix _world;
    Node* _prevSibling = nullptr;
    Scene* _scene = nullptr;
    std::string _id;
    uint32_t _childCount = 0;
    bool _enabled = true;
    std::unique_ptr<std::map<std::string, std::string>> _tags;
    Drawable* _drawable = nullptr;
    Camera* _camera = nullptr;
    Ref* _userObject = nullptr;
    mutable BoundingSphere _bounds;
    Vector3 _localPivot;
    Matrix _localPivotMatrix;
};

} // namespace qeloce
