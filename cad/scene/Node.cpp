/*
 * Keeps a reference-counted tree of nodes whose world matrices and bounding spheres are computed
 * on demand and cached. Changes set bits in _dirtyBits: transformChanged() marks a subtree
 * downwards, setBoundsDirty() marks ancestors upwards, and getWorldMatrix() and
 * getBoundingSphere() clear the bits as they recompute. NODE_DIRTY_HIERARCHY is instead a switch
 * that lets a structural change run transformChanged() at once; bulk removal turns it off and
 * makes one call at the end. View and projection getters go through the node's scene to its active
 * camera.
 */
#include "cad/scene/Node.h"

#include <cstring>

#include "cad/scene/ObjectLifetime.h"
#include "cad/scene/Camera.h"
#include "cad/scene/Drawable.h"
#include "cad/scene/Mesh.h"
#include "cad/scene/Scene.h"

namespace qeloce
{
namespace
{
/// The active camera of the node's scene, or null.
Camera* activeCamera(const Node* node)
{
    Scene* scene = node->getScene();
    return scene ? scene->getActiveCamera() : nullptr;
}

bool isAffine(const Matrix& m)
{
    // Indices 3, 7, 11 and 15 form the last row in column-major storage. The comparison is exact,
    // so a matrix off by rounding takes the general multiply instead.
    return m.m[3] == 0.0 && m.m[7] == 0.0 && m.m[11] == 0.0 && m.m[15] == 1.0;
}

/// parent x local into dst. Transforms compose affine matrices (last row 0, 0, 0, 1),
/// whose product needs only the upper three rows.
void multiplyWorld(const Matrix& parent, const Matrix& local, Matrix* dst)
{
    if (!isAffine(parent) || !isAffine(local))
    {
        Matrix::multiply(parent, local, dst);
        return;
    }
    const double* a = parent.m;
    const double* b = local.m;
    double* d = dst->m;
    // Each pass builds one column; only the last has t = 1 and picks up the parent's translation.
    // With an unrotated, unscaled parent at (10, 0, 0) and a local translation of (1, 2, 3), pass
    // c = 3 gives d[12] = 1 + 10 = 11, d[13] = 2, d[14] = 3. dst must not be the parent matrix,
    // whose columns are read again on each pass.
    for (int c = 0; c < 4; ++c)
    {
        const double b0 = b[4 * c], b1 = b[4 * c + 1], b2 = b[4 * c + 2];
        const double t = c == 3 ? 1.0 : 0.0;
        d[4 * c + 0] = a[0] * b0 + a[4] * b1 + a[8] * b2 + a[12] * t;
        d[4 * c + 1] = a[1] * b0 + a[5] * b1 + a[9] * b2 + a[13] * t;
        d[4 * c + 2] = a[2] * b0 + a[6] * b1 + a[10] * b2 + a[14] * t;
        d[4 * c + 3] = t;
    }
}

/// One matrix of the active camera, or the identity without a scene or camera.
const Matrix& cameraMatrix(const Node* node, const Matrix& (Camera::*reader)() const)
{
    Camera* camera = activeCamera(node);
    return camera ? (camera->*reader)() : Matrix::identity();
}
} // namespace

Node::Node(const char* id) : _id(id ? id : "")
{
}

Node* Node::create(const char* id)
{
    return new Node(id);
}

Node::~Node()
{
    notifyObjectGone(this);
    // With the bit off, remove() skips transformChanged() for each child; a single call follows
    // once the list is empty.
    _dirtyBits &= ~NODE_DIRTY_HIERARCHY;
    while (_firstChild)
        removeChild(_firstChild);
    _dirtyBits |= NODE_DIRTY_HIERARCHY;
    Node::transformChanged();

    if (_drawable)
    {
        // The field is cleared before setNode(nullptr), so a call back into this node finds no
        // drawable. A drawable that others still reference outlives the node and must not keep
        // pointing at it.
        Drawable* drawable = _drawable;
        _drawable = nullptr;
        drawable->setNode(nullptr);
        releaseDrawable(drawable);
    }
    setCamera(nullptr);
    releaseAndClear(_userObject);
}

void Node::setId(const char* id)
{
    if (id)
        _id = id;
}

bool Node::isAncestorOf(const Node* node) const
{
    // Starts at the node itself, so a node counts as its own ancestor; addChild() relies on this
    // to refuse adding a node to itself.
    for (const Node* n = node; n; n = n->_parent)
    {
        if (n == this)
            return true;
    }
    return false;
}

void Node::addChild(Node* child)
{
    // Refusing this node and its ancestors keeps the tree free of cycles.
    if (!child || child->_parent == this || child->isAncestorOf(this))
        return;

    // Taken before the old owner lets go, since its removeChild() or removeNode() releases a
    // reference that may be the last.
    child->addRef();
    if (child->_parent)
        child->_parent->removeChild(child);
    else if (child->_scene)
        child->_scene->removeNode(child);

    if (_firstChild)
    {
        Node* last = _firstChild;
        while (last->_nextSibling)
            last = last->_nextSibling;
        last->_nextSibling = child;
        child->_prevSibling = last;
    }
    else
    {
        _firstChild = child;
    }
    child->_parent = this;
    ++_childCount;

    // The ancestors' spheres now have to include the child. Its own subtree is marked by
    // transformChanged(), which reaches it because it is already linked.
    setBoundsDirty();
    if (_dirtyBits & NODE_DIRTY_HIERARCHY)
        transformChanged();
}

void Node::removeChild(Node* child)
{
    if (!child || child->_parent != this)
        return;
    child->remove();
    child->release();
}

void Node::removeAllChildren()
{
    _dirtyBits &= ~NODE_DIRTY_HIERARCHY;
    while (_firstChild)
        removeChild(_firstChild);
    _dirtyBits |= NODE_DIRTY_HIERARCHY;
    transformChanged();
}

void Node::remove()
{
    if (_prevSibling)
        _prevSibling->_nextSibling = _nextSibling;
    if (_nextSibling)
        _nextSibling->_prevSibling = _prevSibling;
    // Null for a top-level node, whose scene moves its own list ends in Scene::unlinkNode() before
    // calling here.
    Node* parent = _parent;
    if (parent)
    {
        if (parent->_firstChild == this)
            parent->_firstChild = _nextSibling;
        --parent->_childCount;
    }
    _nextSibling = nullptr;
    _prevSibling = nullptr;
    _parent = nullptr;
    // The cached world matrices still hold the former parent's.
    markWorldDirty();
    if (parent && (parent->_dirtyBits & NODE_DIRTY_HIERARCHY))
        parent->transformChanged();
}

void Node::markWorldDirty()
{
    _dirtyBits |= NODE_DIRTY_WORLD | NODE_DIRTY_BOUNDS;
    for (Node* child = _firstChild; child; child = child->_nextSibling)
        child->markWorldDirty();
}

Node* Node::getRootNode() const
{
    const Node* n = this;
    while (n->_parent)
        n = n->_parent;
    return const_cast<Node*>(n);
}

Scene* Node::getScene() const
{
    // Only top-level nodes have _scene set; deeper ones climb through the virtual getScene(), so
    // an override in a parent is honoured.
    if (_scene)
        return _scene;
    return _parent ? _parent->getScene() : nullptr;
}

Node* Node::findNode(const char* id, bool recursive, bool exactMatch) const
{
    return findInSiblings(_firstChild, id, recursive, exactMatch);
}

uint32_t Node::findNodes(const char* id, std::vector<Node*>& nodes, bool recursive, bool exactMatch) const
{
    return findAllInSiblings(_firstChild, id, nodes, recursive, exactMatch);
}

Node* Node::findInSiblings(Node* first, const char* id, bool recursive, bool exactMatch)
{
    if (!id)
        return nullptr;
    // This level is searched completely before any subtree. With siblings A and x, where A also
    // has a child x, the sibling is returned, not A's child.
    for (Node* node = first; node; node = node->_nextSibling)
    {
        if (node->matchesId(id, exactMatch))
            return node;
    }
    if (recursive)
    {
        for (Node* node = first; node; node = node->_nextSibling)
        {
            if (Node* match = node->findNode(id, true, exactMatch))
                return match;
        }
    }
    return nullptr;
}

uint32_t Node::findAllInSiblings(Node* first, const char* id, std::vector<Node*>& nodes, bool recursive,
                                 bool exactMatch)
{
    if (!id)
        return 0;
    uint32_t count = 0;
    for (Node* node = first; node; node = node->_nextSibling)
    {
        if (node->matchesId(id, exactMatch))
        {
            // Appends without clearing, so the vector may hold earlier results; the returned count
            // covers only this call.
            nodes.push_back(node);
            ++count;
        }
    }
    if (recursive)
    {
        for (Node* node = first; node; node = node->_nextSibling)
            count += node->findNodes(id, nodes, true, exactMatch);
    }
    return count;
}

bool Node::matchesId(const char* id, bool exactMatch) const
{
    if (exactMatch)
        return _id == id;
    // compare() cuts the range to the id's length, so the id "wh" fails against the text "wheel",
    // while "wheel_1" is compared on 5 characters and matches. An empty text matches every id.
    return _id.compare(0, std::strlen(id), id) == 0;
}

void Node::setTag(const char* name, const char* value)
{
    if (!name)
        return;
    if (value)
    {
        // The map is created with the first tag and freed with the last, so hasTagMap() tells
        // whether the node has tags at all.
        if (!_tags)
            _tags = std::make_unique<std::map<std::string, std::string>>();
        (*_tags)[name] = value;
        return;
    }
    if (_tags)
    {
        _tags->erase(name);
        if (_tags->empty())
            _tags.reset();
    }
}

const char* Node::getTag(const char* name) const
{
    if (!name || !_tags)
        return nullptr;
    auto it = _tags->find(name);
    return it == _tags->end() ? nullptr : it->second.c_str();
}

bool Node::hasTag(const char* name) const
{
    return getTag(name) != nullptr;
}

bool Node::isEnabledInHierarchy() const
{
    for (const Node* n = this; n; n = n->_parent)
    {
        if (!n->_enabled)
            return false;
    }
    return true;
}

const Matrix& Node::getWorldMatrix() const
{
    if (!(_dirtyBits & NODE_DIRTY_WORLD))
        return _world;
    // Cleared before the parent is asked: a stale parent refreshes its children in turn, this one
    // included, and that nested call then returns at once and leaves the work to this one.
    _dirtyBits &= ~NODE_DIRTY_WORLD;
    // A static node keeps the matrix already stored in _world, and its children are not refreshed
    // from here.
    if (isStatic())
        return _world;
    if (_parent)
    {
        // A parent refreshing its subtree is already up to date: read its cache directly.
        const Matrix& parentWorld =
            (_parent->_dirtyBits & NODE_DIRTY_WORLD) ? _parent->getWorldMatrix() : _parent->_world;
        multiplyWorld(parentWorld, getMatrix(), &_world);
    }
    else
        _world = getMatrix();
    // A child still marked stale finds this node's bit clear and multiplies with _world directly,
    // so the subtree is done in one downward pass.
    for (Node* child = _firstChild; child; child = child->_nextSibling)
        child->getWorldMatrix();
    return _world;
}

const Matrix& Node::getWorldViewMatrix() const
{
    // One static matrix serves all nodes: the next call of this method on any node overwrites the
    // returned value, so copy it to keep it. The other getters with a static result work alike.
    static Matrix result;
    Matrix::multiply(getViewMatrix(), getWorldMatrix(), &result);
    return result;
}

const Matrix& Node::getInverseTransposeWorldMatrix() const
{
    static Matrix result;
    // Copied first, because invert() and transpose() work in place and the cached _world must stay
    // as it is.
    result = getWorldMatrix();
    result.invert();
    result.transpose();
    return result;
}

const Matrix& Node::getInverseTransposeWorldViewMatrix() const
{
    static Matrix result;
    Matrix::multiply(getViewMatrix(), getWorldMatrix(), &result);
    result.invert();
    result.transpose();
    return result;
}

const Matrix& Node::getViewMatrix() const
{
    return cameraMatrix(this, &Camera::getViewMatrix);
}

const Matrix& Node::getInverseViewMatrix() const
{
    return cameraMatrix(this, &Camera::getInverseViewMatrix);
}

const Matrix& Node::getProjectionMatrix() const
{
    return cameraMatrix(this, &Camera::getProjectionMatrix);
}

const Matrix& Node::getViewProjectionMatrix() const
{
    return cameraMatrix(this, &Camera::getViewProjectionMatrix);
}

const Matrix& Node::getInverseViewProjectionMatrix() const
{
    return cameraMatrix(this, &Camera::getInverseViewProjectionMatrix);
}

const Matrix& Node::getWorldViewProjectionMatrix() const
{
    static Matrix result;
    Matrix::multiply(getViewProjectionMatrix(), getWorldMatrix(), &result);
    return result;
}

Vector3 Node::getTranslationWorld() const
{
    Vector3 t;
    getWorldMatrix().getTranslation(&t);
    return t;
}

Vector3 Node::getTranslationView() const
{
    Vector3 t = getTranslationWorld();
    getViewMatrix().transformPoint(&t);
    return t;
}

Vector3 Node::getForwardVectorWorld() const
{
    Vector3 v;
    getWorldMatrix().getForwardVector(&v);
    return v;
}

Vector3 Node::getForwardVectorView() const
{
    Vector3 v = getForwardVectorWorld();
    getViewMatrix().transformVector(&v);
    return v;
}

Vector3 Node::getRightVectorWorld() const
{
    Vector3 v;
    getWorldMatrix().getRightVector(&v);
    return v;
}

Vector3 Node::getUpVectorWorld() const
{
    Vector3 v;
    getWorldMatrix().getUpVector(&v);
    return v;
}

Vector3 Node::getActiveCameraTranslationWorld() const
{
    Camera* camera = activeCamera(this);
    Node* cameraNode = camera ? camera->getNode() : nullptr;
    return cameraNode ? cameraNode->getTranslationWorld() : Vector3::zero();
}

Vector3 Node::getActiveCameraTranslationView() const
{
    Camera* camera = activeCamera(this);
    Node* cameraNode = camera ? camera->getNode() : nullptr;
    return cameraNode ? cameraNode->getTranslationView() : Vector3::zero();
}

Vector3 Node::getWorldPivot() const
{
    Vector3 pivot;
    for (const Node* n = this; n; n = n->_parent)
        pivot.add(n->_localPivot);
    return pivot;
}

Matrix Node::getWorldPivotMatrix() const
{
    Matrix result = _localPivotMatrix;
    // Climbing multiplies from the left: a node N under P under the root R goes from N to P x N to
    // R x P x N.
    for (const Node* n = _parent; n; n = n->_parent)
        Matrix::multiply(n->_localPivotMatrix, result, &result);
    return result;
}

void Node::setDrawable(Drawable* drawable)
{
    if (_drawable != drawable)
    {
        if (_drawable)
        {
            Drawable* old = _drawable;
            _drawable = nullptr;
            old->setNode(nullptr);
            releaseDrawable(old);
        }
        _drawable = drawable;
        if (_drawable)
        {
            addDrawableRef(_drawable);
            _drawable->setNode(this);
        }
    }
    // Reached even when the drawable is unchanged, so setting it again makes the next
    // getBoundingSphere() read its mesh anew.
    setBoundsDirty();
}

void Node::setCamera(Camera* camera)
{
    if (_camera == camera)
        return;
    if (_camera)
    {
        Camera* old = _camera;
        _camera = nullptr;
        old->setNode(nullptr);
        old->release();
    }
    _camera = camera;
    if (_camera)
    {
        _camera->addRef();
        _camera->setNode(this);
    }
}

void Node::setUserObject(Ref* obj)
{
    if (_userObject == obj)
        return;
    // Referenced before the old object goes, as releasing that one may drop the last other
    // reference to obj.
    if (obj)
        obj->addRef();
    releaseAndClear(_userObject);
    _userObject = obj;
}

const BoundingSphere& Node::getBoundingSphere() const
{
    if (!(_dirtyBits & NODE_DIRTY_BOUNDS))
        return _bounds;
    _dirtyBits &= ~NODE_DIRTY_BOUNDS;
    const Matrix& world = getWorldMatrix();

    // Tells whether _bounds holds a real extent yet. While false it is only a point at the node's
    // position, which the first non-empty child sphere replaces instead of merging. A group at the
    // origin whose one child has a sphere at (100, 0, 0) with radius 5 thus gets exactly that
    // sphere, not one stretched to the origin.
    bool counts = false;
    const Model* model = dynamic_cast<const Model*>(_drawable);
    if (model && model->getMesh())
    {
        _bounds.set(model->getMesh()->getBoundingSphere());
        _bounds.transform(world);
        counts = true;
    }
    else
    {
        Vector3 center;
        world.getTranslation(&center);
        _bounds.set(center, 0.0f);
    }

    for (Node* child = _firstChild; child; child = child->_nextSibling)
    {
        const BoundingSphere& s = child->getBoundingSphere();
        if (s.isEmpty())
            continue;
        if (!counts)
        {
            _bounds.set(s);
            counts = true;
        }
        else
        {
            _bounds.merge(s);
        }
    }
    return _bounds;
}

Node* Node::clone() const
{
    NodeCloneContext context;
    return cloneRecursive(context);
}

Node* Node::cloneRecursive(NodeCloneContext& context) const
{
    Node* copy = cloneSingleNode(context);
    for (Node* child = _firstChild; child; child = child->_nextSibling)
    {
        Node* childCopy = child->cloneRecursive(context);
        copy->addChild(childCopy);
        // addChild() raised the count from 1 to 2; this leaves the new parent as the only holder.
        childCopy->release();
    }
    return copy;
}

Node* Node::cloneSingleNode(NodeCloneContext& context) const
{
    Node* copy = Node::create(getId());
    // Registered before its content is cloned, so a drawable or camera that looks up this node in
    // the context can find the copy.
    context.registerClonedNode(this, copy);
    cloneInto(copy, context);
    return copy;
}

void Node::cloneInto(Node* node, NodeCloneContext& context) const
{
    Transform::cloneInto(node, context);
    if (_drawable)
    {
        Drawable* drawable = _drawable->clone(context);
        node->setDrawable(drawable);
        releaseDrawable(drawable);
    }
    if (_tags)
        node->_tags = std::make_unique<std::map<std::string, std::string>>(*_tags);
    if (_camera)
    {
        Camera* camera = _camera->clone(context);
        node->setCamera(camera);
        camera->release();
    }
}

void Node::setBoundsDirty()
{
    for (Node* n = this; n; n = n->_parent)
        n->_dirtyBits |= NODE_DIRTY_BOUNDS;
}

void Node::hierarchyChanged()
{
    _dirtyBits |= NODE_DIRTY_HIERARCHY;
    transformChanged();
}

void Node::transformChanged()
{
    _dirtyBits |= NODE_DIRTY_WORLD | NODE_DIRTY_BOUNDS;
    // While suspended, a child already carrying DIRTY_NOTIFY is skipped with its subtree; any
    // other is marked and then handed to suspendTransformChange().
    const bool suspended = Transform::isTransformChangedSuspended();
    for (Node* child = _firstChild; child; child = child->_nextSibling)
    {
        if (!suspended)
        {
            child->transformChanged();
        }
        else if (!child->isDirty(DIRTY_NOTIFY))
        {
            child->transformChanged();
            Transform::suspendTransformChange(child);
        }
    }
    // Comes last, so listeners run after the loop has dealt with the children.
    notifyListeners();
}

} // namespace qeloce
