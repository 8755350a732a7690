/*
 * Turns lens settings and the world matrix of a node into view and projection matrices, a frustum,
 * and conversions between world and window positions. Setters and node movements only store state,
 * raise bits in _bits and tell the listeners. A getter whose bit is raised pulls what it needs
 * from the other getters, rebuilds its own cache and clears its own bit, so even const reads write
 * to the mutable caches.
 */
#include "cad/scene/Camera.h"

#include <algorithm>

#include "cad/scene/Node.h"

namespace qeloce
{
namespace
{
enum CameraDirtyBits : uint32_t
{
    DIRTY_VIEW = 1,
    DIRTY_PROJ = 2,
    DIRTY_VIEW_PROJ = 4,
    DIRTY_INV_VIEW = 8,
    DIRTY_INV_VIEW_PROJ = 16,
    DIRTY_BOUNDS = 32,
    // A mode flag that shares the word with the dirty bits. It stays out of DIRTY_ALL and the
    // groups, so marking caches stale does not switch it on.
    CUSTOM_PROJECTION = 64,
    DIRTY_ALL = DIRTY_VIEW | DIRTY_PROJ | DIRTY_VIEW_PROJ | DIRTY_INV_VIEW | DIRTY_INV_VIEW_PROJ | DIRTY_BOUNDS,
    // A projection change leaves the view and its inverse valid, just as DIRTY_VIEW_GROUP leaves
    // the projection alone.
    DIRTY_PROJECTION_GROUP = DIRTY_PROJ | DIRTY_VIEW_PROJ | DIRTY_INV_VIEW_PROJ | DIRTY_BOUNDS,
    DIRTY_VIEW_GROUP = DIRTY_VIEW | DIRTY_VIEW_PROJ | DIRTY_INV_VIEW | DIRTY_INV_VIEW_PROJ | DIRTY_BOUNDS
};
} // namespace

Camera::Camera(float fieldOfView, float aspectRatio, float nearPlane, float farPlane)
    : _type(PERSPECTIVE), _fieldOfView(fieldOfView), _aspectRatio(aspectRatio), _nearPlane(nearPlane),
      _farPlane(farPlane), _bits(DIRTY_ALL)
{
}

Camera::Camera(float zoomX, float zoomY, float aspectRatio, float nearPlane, float farPlane)
    : _type(ORTHOGRAPHIC), _zoom{zoomX, zoomY}, _aspectRatio(aspectRatio), _nearPlane(nearPlane),
      _farPlane(farPlane), _bits(DIRTY_ALL)
{
}

Camera::~Camera() = default;

Camera* Camera::createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane)
{
    return new Camera(fieldOfView, aspectRatio, nearPlane, farPlane);
}

Camera* Camera::createOrthographic(float zoomX, float zoomY, float aspectRatio, float nearPlane, float farPlane)
{
    return new Camera(zoomX, zoomY, aspectRatio, nearPlane, farPlane);
}

// The bits are raised before the listeners are called, so a listener that reads a matrix from its
// callback gets a rebuilt one. Listeners are told even if the new value equals the old.
void Camera::markDirty(uint32_t bits)
{
    _bits |= bits;
    cameraChanged();
}

void Camera::setFieldOfView(float fieldOfView)
{
    _fieldOfView = fieldOfView;
    markDirty(DIRTY_PROJECTION_GROUP);
}

void Camera::setZoomX(float zoomX)
{
    _zoom[0] = zoomX;
    markDirty(DIRTY_PROJECTION_GROUP);
}

void Camera::setZoomY(float zoomY)
{
    _zoom[1] = zoomY;
    markDirty(DIRTY_PROJECTION_GROUP);
}

void Camera::setAspectRatio(float aspectRatio)
{
    _aspectRatio = aspectRatio;
    markDirty(DIRTY_PROJECTION_GROUP);
}

void Camera::setNearPlane(float nearPlane)
{
    _nearPlane = nearPlane;
    markDirty(DIRTY_PROJECTION_GROUP);
}

void Camera::setFarPlane(float farPlane)
{
    _farPlane = farPlane;
    markDirty(DIRTY_PROJECTION_GROUP);
}

void Camera::setNode(Node* node)
{
    // Setting the same node again must not register the camera twice, and it tells no listener.
    if (_node == node)
        return;
    if (_node)
        _node->removeListener(this);
    _node = node;
    if (_node)
        _node->addListener(this, 0);
    markDirty(DIRTY_VIEW_GROUP);
}

const Matrix& Camera::getViewMatrix() const
{
    if (_bits & DIRTY_VIEW)
    {
        // The view undoes the node's placement, hence the inverse of its world matrix. A camera
        // without a node looks from the origin.
        if (_node)
            _node->getWorldMatrix().invert(&_view);
        else
            _view.setIdentity();
        _bits &= ~DIRTY_VIEW;
    }
    return _view;
}

const Matrix& Camera::getInverseViewMatrix() const
{
    if (_bits & DIRTY_INV_VIEW)
    {
        getViewMatrix().invert(&_inverseView);
        _bits &= ~DIRTY_INV_VIEW;
    }
    return _inverseView;
}

const Matrix& Camera::getProjectionMatrix() const
{
    // A custom matrix is returned as it stands, even though DIRTY_PROJ stays raised beside it. The
    // bit is cleared only after a successful build, so a throw leaves the matrix due for another
    // attempt.
    if (!(_bits & CUSTOM_PROJECTION) && (_bits & DIRTY_PROJ))
    {
        if (_type == PERSPECTIVE)
            Matrix::createPerspective(_fieldOfView, _aspectRatio, _nearPlane, _farPlane, &_projection);
        else
            Matrix::createOrthographic(_zoom[0], _zoom[1], _nearPlane, _farPlane, &_projection);
        _bits &= ~DIRTY_PROJ;
    }
    return _projection;
}

void Camera::setProjectionMatrix(const Matrix& matrix)
{
    _projection = matrix;
    // The products, inverse and frustum still depend on the projection and have to be rebuilt.
    // Lens setters called from now on keep their values for the time after a reset.
    markDirty(DIRTY_PROJECTION_GROUP | CUSTOM_PROJECTION);
}

void Camera::resetProjectionMatrix()
{
    if (!(_bits & CUSTOM_PROJECTION))
        return;
    // The custom flag has to go before markDirty calls the listeners, or one reading the
    // projection there would still get the custom matrix.
    _bits &= ~(DIRTY_PROJECTION_GROUP | CUSTOM_PROJECTION);
    markDirty(DIRTY_PROJECTION_GROUP);
}

const Matrix& Camera::getViewProjectionMatrix() const
{
    if (_bits & DIRTY_VIEW_PROJ)
    {
        Matrix::multiply(getProjectionMatrix(), getViewMatrix(), &_viewProjection);
        _bits &= ~DIRTY_VIEW_PROJ;
    }
    return _viewProjection;
}

const Matrix& Camera::getInverseViewProjectionMatrix() const
{
    if (_bits & DIRTY_INV_VIEW_PROJ)
    {
        getViewProjectionMatrix().invert(&_inverseViewProjection);
        _bits &= ~DIRTY_INV_VIEW_PROJ;
    }
    return _inverseViewProjection;
}

const Frustum& Camera::getFrustum() const
{
    if (_bits & DIRTY_BOUNDS)
    {
        // Built from the combined matrix, so the planes are in world space.
        _bounds.set(getViewProjectionMatrix());
        _bits &= ~DIRTY_BOUNDS;
    }
    return _bounds;
}

void Camera::project(const Rectangle& viewport, const Vector3& position, float* x, float* y, float* depth) const
{
    Vector4 clip;
    // The division by w below brings clip coordinates to -1..1. In a viewport of 800 by 600 at the
    // origin, (0, 0) lands at (400, 300), and y = 1 lands on row 0 because rows grow downwards.
    getViewProjectionMatrix().transformVector(Vector4(position.x, position.y, position.z, 1.0), &clip);
    const double ndcX = clip.x / clip.w;
    const double ndcY = clip.y / clip.w;
    *x = static_cast<float>((ndcX + 1.0) * 0.5 * viewport.width + viewport.x);
    *y = static_cast<float>((1.0 - (ndcY + 1.0) * 0.5) * viewport.height + viewport.y);
    if (depth)
        *depth = static_cast<float>((clip.z / clip.w + 1.0) * 0.5);
}

void Camera::project(const Rectangle& viewport, const Vector3& position, Vector2* out) const
{
    project(viewport, position, &out->x, &out->y);
}

void Camera::project(const Rectangle& viewport, const Vector3& position, Vector3* out) const
{
    float x, y, depth;
    project(viewport, position, &x, &y, &depth);
    out->set(x, y, depth);
}

void Camera::unproject(const Rectangle& viewport, float x, float y, float depth, Vector3* dst) const
{
    const float sx = (x - viewport.x) / viewport.width;
    const float sy = ((viewport.height - y) - viewport.y) / viewport.height;
    // Maps 0..1 to -1..1, so depth 0 lies on the near plane and depth 1 on the far plane.
    Vector4 screen(sx * 2.0f - 1.0f, sy * 2.0f - 1.0f, depth * 2.0f - 1.0f, 1.0);
    getInverseViewProjectionMatrix().transformVector(&screen);
    // A w of zero cannot divide, so the coordinates are then passed on undivided.
    if (screen.w != 0.0)
    {
        screen.x /= screen.w;
        screen.y /= screen.w;
        screen.z /= screen.w;
    }
    dst->set(screen.x, screen.y, screen.z);
}

void Camera::pickRay(const Rectangle& viewport, float x, float y, Ray* dst) const
{
    // Unprojecting both ends serves perspective and orthographic cameras alike. The ray starts on
    // the near plane, and its direction has unit length.
    Vector3 nearPoint;
    unproject(viewport, x, y, 0.0f, &nearPoint);
    Vector3 farPoint;
    unproject(viewport, x, y, 1.0f, &farPoint);
    Vector3 direction;
    Vector3::subtract(farPoint, nearPoint, &direction);
    direction.normalize();
    dst->set(nearPoint, direction);
}

Camera* Camera::clone(NodeCloneContext& context) const
{
    Camera* copy = _type == PERSPECTIVE ? createPerspective(_fieldOfView, _aspectRatio, _nearPlane, _farPlane)
                                        : createOrthographic(_zoom[0], _zoom[1], _aspectRatio, _nearPlane, _farPlane);
    // The copy is attached only if the context knows a clone of this camera's node; otherwise it
    // has no node. setNode also registers the copy as a listener there.
    if (Node* node = context.findClonedNode(_node))
        copy->setNode(node);
    return copy;
}

void Camera::transformChanged(Transform*, int64_t)
{
    markDirty(DIRTY_VIEW_GROUP);
}

void Camera::cameraChanged()
{
    if (!_listeners)
        return;
    // Indexing with the size read anew on each pass copes with a listener that adds another during
    // the call; the new one is told as well.
    for (size_t i = 0; i < _listeners->size(); ++i)
        (*_listeners)[i]->cameraChanged(this);
}

void Camera::addListener(Listener* listener)
{
    // The list is created for the first listener only. Duplicates are not filtered: a listener
    // added twice is told twice and needs two removals.
    if (!_listeners)
        _listeners = std::make_unique<std::vector<Listener*>>();
    _listeners->push_back(listener);
}

void Camera::removeListener(Listener* listener)
{
    if (!_listeners)
        return;
    auto it = std::find(_listeners->begin(), _listeners->end(), listener);
    if (it != _listeners->end())
        _listeners->erase(it);
}

} // namespace qeloce
