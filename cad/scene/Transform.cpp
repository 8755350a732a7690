/*
 * Keeps a scale, a rotation and a translation and builds their matrix only when it is asked for.
 * Changes end in dirty, which records what changed and then either calls transformChanged at once
 * or queues the transform in a list shared by all transforms. The resume that balances the first
 * suspend empties that list, so the two calls have to be paired. Animation writes go through the
 * ordinary setters and therefore signal like other changes.
 */
#include "cad/scene/Transform.h"

#include <algorithm>

#include "cad/scene/Curve.h"

namespace qeloce
{
namespace
{
constexpr uint8_t kDirtyMatrix = Transform::DIRTY_TRANSLATION | Transform::DIRTY_SCALE | Transform::DIRTY_ROTATION;

// Transforms queued while notifications are suspended; a destroyed one leaves a null slot.
std::vector<Transform*> g_transformsChanged;

// Number of doubles per property id, with the id as index and -1 where no property has that id.
// The entries have to agree with what getAnimationPropertyValue writes: id 17 takes 3 scale, 4
// rotation and 3 translation values, hence 10.
const int32_t kComponentCounts[20] = {1, 3, 1, 1, 1, -1, -1, -1, 4, 3, 1, 1, 1, -1, -1, -1, 7, 10, 6, 7};
} // namespace

Transform::Transform()
{
    _targetType = TRANSFORM;
}

Transform::Transform(const Vector3& scale, const Quaternion& rotation, const Vector3& translation) : Transform()
{
    set(scale, rotation, translation);
}

Transform::Transform(const Vector3& scale, const Matrix& rotation, const Vector3& translation) : Transform()
{
    set(scale, rotation, translation);
}

// Goes through set, so a copy made during a suspension is queued. Otherwise the signal reaches
// nobody, as a new transform has no listeners yet.
Transform::Transform(const Transform& copy) : Transform()
{
    set(copy);
}

Transform::~Transform()
{
    // The notify bit spares the search when the queue does not hold this transform. The slot is
    // nulled and not erased, because resumeTransformChanged may be walking the queue by index and
    // an erase would shift the entries behind it.
    if (isDirty(DIRTY_NOTIFY))
        std::replace(g_transformsChanged.begin(), g_transformsChanged.end(), this, static_cast<Transform*>(nullptr));
}

void Transform::suspendTransformChanged()
{
    ++_suspendTransformChanged;
}

void Transform::resumeTransformChanged()
{
    if (_suspendTransformChanged == 0)
        return;
    if (_suspendTransformChanged > 1)
    {
        // An inner resume only lowers the count, for example from 2 to 1; the queue waits for the
        // outermost one.
        --_suspendTransformChanged;
        return;
    }
    // Those queued by the calls below (children of a node) have been told already.
    const size_t count = g_transformsChanged.size();
    // The count is still 1 in this loop, so changes made by a callback are queued and do not
    // signal from within. The queue may grow and reallocate meanwhile, which is why entries are
    // fetched by index up to the size taken beforehand.
    for (size_t i = 0; i < count; ++i)
    {
        if (Transform* t = g_transformsChanged[i])
            t->transformChanged();
    }
    // Covers the late entries too, since a notify bit left set would keep dirty from queueing that
    // transform again. Clearing the bits before the calls would let a callback queue the same
    // transform twice.
    for (Transform* t : g_transformsChanged)
    {
        if (t)
            t->_matrixDirtyBits &= static_cast<uint8_t>(~DIRTY_NOTIFY);
    }
    g_transformsChanged.clear();
    _suspendTransformChanged = 0;
}

void Transform::suspendTransformChange(Transform* transform)
{
    // Does not look for an entry already there; dirty tests the notify bit first and so keeps one
    // slot per transform.
    transform->_matrixDirtyBits |= DIRTY_NOTIFY;
    g_transformsChanged.push_back(transform);
}

const Matrix& Transform::refreshMatrix() const
{
    // A static transform keeps the matrix it has and only loses its dirty bits, so later reads
    // take the short path in getMatrix.
    if (!isStatic())
    {
        // Translation is laid down first and scale last, so a point is scaled, then rotated, then
        // moved. With scale 2, no rotation and translation (5, 0, 0), the point (1, 0, 0) lands at
        // (7, 0, 0).
        Matrix::createTranslation(_translation, &_matrix);
        if (!_rotation.isIdentity())
            _matrix.rotate(_rotation);
        if (!_scale.isOne())
            _matrix.scale(_scale);
    }
    // DIRTY_NOTIFY survives, because reading the matrix during a suspension does not take the
    // transform out of the queue.
    _matrixDirtyBits &= static_cast<uint8_t>(~kDirtyMatrix);
    return _matrix;
}

Vector3 Transform::getForwardVector() const { Vector3 v; getForwardVector(&v); return v; }
void Transform::getForwardVector(Vector3* dst) const { getMatrix().getForwardVector(dst); }
Vector3 Transform::getBackVector() const { Vector3 v; getBackVector(&v); return v; }
void Transform::getBackVector(Vector3* dst) const { getMatrix().getBackVector(dst); }
Vector3 Transform::getUpVector() const { Vector3 v; getUpVector(&v); return v; }
void Transform::getUpVector(Vector3* dst) const { getMatrix().getUpVector(dst); }
Vector3 Transform::getDownVector() const { Vector3 v; getDownVector(&v); return v; }
void Transform::getDownVector(Vector3* dst) const { getMatrix().getDownVector(dst); }
Vector3 Transform::getLeftVector() const { Vector3 v; getLeftVector(&v); return v; }
void Transform::getLeftVector(Vector3* dst) const { getMatrix().getLeftVector(dst); }
Vector3 Transform::getRightVector() const { Vector3 v; getRightVector(&v); return v; }
void Transform::getRightVector(Vector3* dst) const { getMatrix().getRightVector(dst); }

void Transform::rotate(double qx, double qy, double qz, double qw)
{
    rotate(Quaternion(qx, qy, qz, qw));
}

void Transform::rotate(const Quaternion& rotation)
{
    _rotation.multiply(rotation);
    dirty(DIRTY_ROTATION);
}

void Transform::rotate(const Vector3& axis, double angle)
{
    Quaternion q;
    Quaternion::createFromAxisAngle(axis, angle, &q);
    // Multiplies here instead of calling the quaternion overload, so the normalised value is in
    // place before the signal goes out.
    _rotation.multiply(q);
    _rotation.normalize();
    dirty(DIRTY_ROTATION);
}

void Transform::rotate(const Matrix& rotation)
{
    Quaternion q;
    Quaternion::createFromRotationMatrix(rotation, &q);
    rotate(q);
}

void Transform::rotateX(double angle)
{
    Quaternion q;
    Quaternion::createFromAxisAngle(Vector3::unitX(), angle, &q);
    rotate(q);
}

void Transform::rotateY(double angle)
{
    Quaternion q;
    Quaternion::createFromAxisAngle(Vector3::unitY(), angle, &q);
    rotate(q);
}

void Transform::rotateZ(double angle)
{
    Quaternion q;
    Quaternion::createFromAxisAngle(Vector3::unitZ(), angle, &q);
    rotate(q);
}

void Transform::scale(double value) { scale(value, value, value); }

// Multiplies into the current scale, where setScale replaces it: (2, 3, 4) after scale(2, 1, 1)
// becomes (4, 3, 4).
void Transform::scale(double sx, double sy, double sz)
{
    _scale.x *= sx;
    _scale.y *= sy;
    _scale.z *= sz;
    dirty(DIRTY_SCALE);
}

void Transform::scale(const Vector3& s) { scale(s.x, s.y, s.z); }
void Transform::scaleX(double sx) { scale(sx, 1.0, 1.0); }
void Transform::scaleY(double sy) { scale(1.0, sy, 1.0); }
void Transform::scaleZ(double sz) { scale(1.0, 1.0, sz); }

// The three values are stored before the single dirty call, so a listener hears of one change and
// finds the placement complete.
void Transform::set(const Vector3& scale, const Quaternion& rotation, const Vector3& translation)
{
    _scale = scale;
    _rotation = rotation;
    _translation = translation;
    dirty(kDirtyMatrix);
}

void Transform::set(const Vector3& scale, const Matrix& rotation, const Vector3& translation)
{
    Quaternion q;
    Quaternion::createFromRotationMatrix(rotation, &q);
    set(scale, q, translation);
}

void Transform::set(const Vector3& scale, const Vector3& axis, double angle, const Vector3& translation)
{
    set(scale, Quaternion(axis, angle), translation);
}

void Transform::set(const Transform& transform)
{
    set(transform._scale, transform._rotation, transform._translation);
}

void Transform::setIdentity()
{
    set(Vector3::one(), Quaternion::identity(), Vector3::zero());
}

void Transform::setScale(double value) { setScale(value, value, value); }

void Transform::setScale(double sx, double sy, double sz)
{
    _scale.set(sx, sy, sz);
    dirty(DIRTY_SCALE);
}

void Transform::setScale(const Vector3& s) { setScale(s.x, s.y, s.z); }
void Transform::setScaleX(double sx) { setScale(sx, _scale.y, _scale.z); }
void Transform::setScaleY(double sy) { setScale(_scale.x, sy, _scale.z); }
void Transform::setScaleZ(double sz) { setScale(_scale.x, _scale.y, sz); }

void Transform::setRotation(const Quaternion& rotation)
{
    _rotation = rotation;
    dirty(DIRTY_ROTATION);
}

void Transform::setRotation(double qx, double qy, double qz, double qw)
{
    setRotation(Quaternion(qx, qy, qz, qw));
}

void Transform::setRotation(const Matrix& rotation)
{
    Quaternion q;
    Quaternion::createFromRotationMatrix(rotation, &q);
    setRotation(q);
}

void Transform::setRotation(const Vector3& axis, double angle)
{
    setRotation(Quaternion(axis, angle));
}

void Transform::setTranslation(const Vector3& translation) { setTranslation(translation.x, translation.y, translation.z); }

void Transform::setTranslation(double tx, double ty, double tz)
{
    _translation.set(tx, ty, tz);
    dirty(DIRTY_TRANSLATION);
}

void Transform::setTranslationX(double tx) { setTranslation(tx, _translation.y, _translation.z); }
void Transform::setTranslationY(double ty) { setTranslation(_translation.x, ty, _translation.z); }
void Transform::setTranslationZ(double tz) { setTranslation(_translation.x, _translation.y, tz); }

void Transform::translate(double tx, double ty, double tz)
{
    setTranslation(_translation.x + tx, _translation.y + ty, _translation.z + tz);
}

void Transform::translate(const Vector3& t) { translate(t.x, t.y, t.z); }
void Transform::translateX(double tx) { translate(tx, 0.0, 0.0); }
void Transform::translateY(double ty) { translate(0.0, ty, 0.0); }
void Transform::translateZ(double tz) { translate(0.0, 0.0, tz); }

// Takes the direction by value because it is normalised in place. That makes the amount a distance
// whatever the vector's length: (0, 0, -3) with amount 2 moves by (0, 0, -2).
void Transform::translateAlong(Vector3 direction, double amount)
{
    direction.normalize();
    direction.scale(amount);
    translate(direction);
}

void Transform::translateLeft(double amount)
{
    translateAlong(getLeftVector(), amount);
}

void Transform::translateUp(double amount)
{
    translateAlong(getUpVector(), amount);
}

void Transform::translateForward(double amount)
{
    translateAlong(getForwardVector(), amount);
}

void Transform::translateSmooth(const Vector3& target, double elapsedTime, double responseTime)
{
    // Without elapsed time there is no move and no signal either.
    if (elapsedTime <= 0.0)
        return;
    _translation.smooth(target, elapsedTime, responseTime);
    dirty(DIRTY_TRANSLATION);
}

void Transform::transformPoint(Vector3* point) const { getMatrix().transformPoint(point); }
void Transform::transformPoint(const Vector3& point, Vector3* dst) const { getMatrix().transformPoint(point, dst); }
void Transform::transformVector(Vector3* vector) const { getMatrix().transformVector(vector); }
void Transform::transformVector(const Vector3& vector, Vector3* dst) const { getMatrix().transformVector(vector, dst); }

void Transform::transformVector(double x, double y, double z, double w, Vector3* dst) const
{
    getMatrix().transformVector(x, y, z, w, dst);
}

void Transform::addListener(Listener* listener, int64_t cookie)
{
    // The list is created with the first listener, so a transform nobody listens to carries just a
    // null pointer. Listeners are not owned; one has to be removed before it is destroyed.
    if (!_listeners)
        _listeners = std::make_unique<std::vector<TransformListener>>();
    _listeners->push_back({listener, cookie});
}

void Transform::removeListener(Listener* listener)
{
    if (!_listeners)
        return;
    // The cookie plays no part in the match, and a listener added twice needs two removals.
    auto it = std::find_if(_listeners->begin(), _listeners->end(),
                           [listener](const TransformListener& l) { return l.listener == listener; });
    if (it != _listeners->end())
        _listeners->erase(it);
}

void Transform::transformChanged()
{
    notifyListeners();
}

void Transform::notifyEachListener()
{
    // Index loop: a listener may add or remove registrations while it is told.
    for (size_t i = 0; i < _listeners->size(); ++i)
    {
        // A copy, because a listener that registers another may make the vector reallocate and a
        // reference would dangle. The size is read anew each round, so one added during the loop
        // is told in the same pass.
        const TransformListener entry = (*_listeners)[i];
        entry.listener->transformChanged(this, entry.cookie);
    }
}

void Transform::dirty(uint8_t bits)
{
    // The bits go in before the signal, so a listener that asks for the matrix gets the new one.
    _matrixDirtyBits |= bits;
    // While suspended, the first change queues the transform and later ones find the notify bit
    // set: ten moves leave one entry and lead to one call at the resume.
    if (!isTransformChangedSuspended())
        transformChanged();
    else if (!isDirty(DIRTY_NOTIFY))
        suspendTransformChange(this);
}

void Transform::cloneInto(Transform* transform, NodeCloneContext&) const
{
    transform->_scale = _scale;
    transform->_rotation = _rotation;
    transform->_translation = _translation;
    transform->dirty(kDirtyMatrix);
}

int32_t Transform::getAnimationPropertyComponentCount(int32_t propertyId) const
{
    // The cast turns a negative id into a large one, -1 into 4294967295, so a single comparison
    // rejects both ends.
    const uint32_t id = static_cast<uint32_t>(propertyId);
    return id < 20 ? kComponentCounts[id] : -1;
}

void Transform::getAnimationPropertyValue(int32_t propertyId, AnimationValue* value)
{
    auto put = [value](uint32_t at, std::initializer_list<double> values) {
        for (double v : values)
            value->setDouble(at++, v);
    };
    const Vector3& s = _scale;
    const Quaternion& r = _rotation;
    const Vector3& t = _translation;
    switch (propertyId)
    {
    case ANIMATE_SCALE_UNIT:
    case ANIMATE_SCALE_X: put(0, {s.x}); break;
    case ANIMATE_SCALE: put(0, {s.x, s.y, s.z}); break;
    case ANIMATE_SCALE_Y: put(0, {s.y}); break;
    case ANIMATE_SCALE_Z: put(0, {s.z}); break;
    case ANIMATE_ROTATE: put(0, {r.x, r.y, r.z, r.w}); break;
    case ANIMATE_TRANSLATE: put(0, {t.x, t.y, t.z}); break;
    case ANIMATE_TRANSLATE_X: put(0, {t.x}); break;
    case ANIMATE_TRANSLATE_Y: put(0, {t.y}); break;
    case ANIMATE_TRANSLATE_Z: put(0, {t.z}); break;
    case ANIMATE_ROTATE_TRANSLATE: put(0, {r.x, r.y, r.z, r.w, t.x, t.y, t.z}); break;
    case ANIMATE_SCALE_ROTATE_TRANSLATE: put(0, {s.x, s.y, s.z, r.x, r.y, r.z, r.w, t.x, t.y, t.z}); break;
    case ANIMATE_SCALE_TRANSLATE: put(0, {s.x, s.y, s.z, t.x, t.y, t.z}); break;
    case ANIMATE_SCALE_ROTATE: put(0, {s.x, s.y, s.z, r.x, r.y, r.z, r.w}); break;
    default: break;
    }
}

void Transform::setAnimationPropertyValue(int32_t propertyId, AnimationValue* value, double blendWeight)
{
    const double w = blendWeight;
    auto v = [value](uint32_t i) { return value->getDouble(i); };
    // Blends start from the current components, so a weight of 0.5 takes a scale of 1 and an
    // animated value of 3 to 2.
    auto blendScale = [&](uint32_t at) {
        setScale(Curve::lerp(w, _scale.x, v(at)), Curve::lerp(w, _scale.y, v(at + 1)), Curve::lerp(w, _scale.z, v(at + 2)));
    };
    auto blendTranslation = [&](uint32_t at) {
        setTranslation(Curve::lerp(w, _translation.x, v(at)), Curve::lerp(w, _translation.y, v(at + 1)),
                       Curve::lerp(w, _translation.z, v(at + 2)));
    };
    switch (propertyId)
    {
    case ANIMATE_SCALE_UNIT:
        // Blends from x alone and gives the result to all three axes, so an uneven scale such as
        // (1, 2, 3) becomes uniform.
        setScale(static_cast<float>(Curve::lerp(w, _scale.x, v(0))));
        break;
    case ANIMATE_SCALE: blendScale(0); break;
    case ANIMATE_SCALE_X: setScaleX(Curve::lerp(w, _scale.x, v(0))); break;
    case ANIMATE_SCALE_Y: setScaleY(Curve::lerp(w, _scale.y, v(0))); break;
    case ANIMATE_SCALE_Z: setScaleZ(Curve::lerp(w, _scale.z, v(0))); break;
    case ANIMATE_ROTATE: applyAnimationValueRotation(value, 0, w); break;
    case ANIMATE_TRANSLATE: blendTranslation(0); break;
    case ANIMATE_TRANSLATE_X: setTranslationX(Curve::lerp(w, _translation.x, v(0))); break;
    case ANIMATE_TRANSLATE_Y: setTranslationY(Curve::lerp(w, _translation.y, v(0))); break;
    case ANIMATE_TRANSLATE_Z: setTranslationZ(Curve::lerp(w, _translation.z, v(0))); break;
    case ANIMATE_ROTATE_TRANSLATE:
        applyAnimationValueRotation(value, 0, w);
        blendTranslation(4);
        break;
    case ANIMATE_SCALE_ROTATE_TRANSLATE:
        // The components lie in a row: scale at 0 to 2, rotation at 3 to 6, translation at 7 to 9.
        // Each part signals by itself, so listeners hear three changes unless notifications are
        // suspended.
        blendScale(0);
        applyAnimationValueRotation(value, 3, w);
        blendTranslation(7);
        break;
    case ANIMATE_SCALE_TRANSLATE:
        blendScale(0);
        blendTranslation(3);
        break;
    case ANIMATE_SCALE_ROTATE:
        blendScale(0);
        applyAnimationValueRotation(value, 3, w);
        break;
    default:
        break;
    }
}

void Transform::applyAnimationValueRotation(AnimationValue* value, uint32_t firstComponent, double blendWeight)
{
    const uint32_t k = firstComponent;
    Quaternion r;
    // The four numbers are read as x, y, z, w, the order in which getAnimationPropertyValue writes
    // them.
    Quaternion::slerp(_rotation.x, _rotation.y, _rotation.z, _rotation.w, value->getDouble(k), value->getDouble(k + 1),
                      value->getDouble(k + 2), value->getDouble(k + 3), blendWeight, &r.x, &r.y, &r.z, &r.w);
    setRotation(r);
}

} // namespace qeloce
