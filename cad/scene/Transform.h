#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cad/math/Matrix.h"
#include "cad/math/Quaternion.h"
#include "cad/math/Vectors.h"
#include "cad/scene/AnimationTarget.h"

namespace qeloce
{
class NodeCloneContext;

/// The local placement of a node: scale, rotation and translation composed
/// into a cached matrix T x R x S. Every change is signalled to the node above
/// (through the virtual transformChanged) and to the registered listeners;
/// while notifications are suspended, changed transforms are queued and told
/// once at the resume.
class Transform : public AnimationTarget
{
public:
    /// Animated property ids of a transform target.
    enum PropertyId : int32_t
    {
        ANIMATE_SCALE_UNIT = 0,
        ANIMATE_SCALE = 1,
        ANIMATE_SCALE_X = 2,
        ANIMATE_SCALE_Y = 3,
        ANIMATE_SCALE_Z = 4,
        ANIMATE_ROTATE = 8,
        ANIMATE_TRANSLATE = 9,
        ANIMATE_TRANSLATE_X = 10,
        ANIMATE_TRANSLATE_Y = 11,
        ANIMATE_TRANSLATE_Z = 12,
        ANIMATE_ROTATE_TRANSLATE = 16,
        ANIMATE_SCALE_ROTATE_TRANSLATE = 17,
        ANIMATE_SCALE_TRANSLATE = 18,
        ANIMATE_SCALE_ROTATE = 19
    };

    enum DirtyBits : uint8_t
    {
        DIRTY_TRANSLATION = 0x01,
        DIRTY_SCALE = 0x02,
        DIRTY_ROTATION = 0x04,
        DIRTY_NOTIFY = 0x08
    };

    /// Hears of every change of a transform it is registered on.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void transformChanged(Transform* transform, int64_t cookie) = 0;
    };

    Transform();
    Transform(const Vector3& scale, const Quaternion& rotation, const Vector3& translation);
    Transform(const Vector3& scale, const Matrix& rotation, const Vector3& translation);
    /// Copies scale, rotation and translation only: no listeners, no channels.
    Transform(const Transform& copy);
    Transform& operator=(const Transform&) = delete;
    /// Leaves the resume queue; the listeners are not told.
    ~Transform() override;

    static void suspendTransformChanged();
    static void resumeTransformChanged();
    static bool isTransformChangedSuspended() { return _suspendTransformChanged > 0; }
    /// Queues the transform for the resume (sets its notify bit).
    static void suspendTransformChange(Transform* transform);

    static const char* getTypeName() { return "Transform"; }

    const Matrix& getMatrix() const
    {
        return (_matrixDirtyBits & (DIRTY_TRANSLATION | DIRTY_SCALE | DIRTY_ROTATION)) ? refreshMatrix() : _matrix;
    }
    const Vector3& getScale() const { return _scale; }
    void getScale(Vector3* scale) const { *scale = _scale; }
    double getScaleX() const { return _scale.x; }
    double getScaleY() const { return _scale.y; }
    double getScaleZ() const { return _scale.z; }
    const Quaternion& getRotation() const { return _rotation; }
    void getRotation(Quaternion* rotation) const { *rotation = _rotation; }
    void getRotation(Matrix* matrix) const { Matrix::createRotation(_rotation, matrix); }
    /// The angle in radians; the axis receives the rotation axis.
    double getRotation(Vector3* axis) const { return _rotation.toAxisAngle(axis); }
    const Vector3& getTranslation() const { return _translation; }
    void getTranslation(Vector3* translation) const { *translation = _translation; }
    double getTranslationX() const { return _translation.x; }
    double getTranslationY() const { return _translation.y; }
    double getTranslationZ() const { return _translation.z; }

    Vector3 getForwardVector() const;
    void getForwardVector(Vector3* dst) const;
    Vector3 getBackVector() const;
    void getBackVector(Vector3* dst) const;
    Vector3 getUpVector() const;
    void getUpVector(Vector3* dst) const;
    Vector3 getDownVector() const;
    void getDownVector(Vector3* dst) const;
    Vector3 getLeftVector() const;
    void getLeftVector(Vector3* dst) const;
    Vector3 getRightVector() const;
    void getRightVector(Vector3* dst) const;

    void rotate(double qx, double qy, double qz, double qw);
    void rotate(const Quaternion& rotation);
    /// Rotates about the axis and normalises the result.
    void rotate(const Vector3& axis, double angle);
    void rotate(const Matrix& rotation);
    void rotateX(double angle);
    void rotateY(double angle);
    void rotateZ(double angle);

    void scale(double value);
    void scale(double sx, double sy, double sz);
    void scale(const Vector3& scale);
    void scaleX(double sx);
    void scaleY(double sy);
    void scaleZ(double sz);

    void set(const Vector3& scale, const Quaternion& rotation, const Vector3& translation);
    void set(const Vector3& scale, const Matrix& rotation, const Vector3& translation);
    void set(const Vector3& scale, const Vector3& axis, double angle, const Vector3& translation);
    void set(const Transform& transform);
    void setIdentity();
    void setScale(double value);
    void setScale(double sx, double sy, double sz);
    void setScale(const Vector3& scale);
    void setScaleX(double sx);
    void setScaleY(double sy);
    void setScaleZ(double sz);
    void setRotation(const Quaternion& rotation);
    void setRotation(double qx, double qy, double qz, double qw);
    /// The matrix's rotation; the identity when it cannot be extracted.
    void setRotation(const Matrix& rotation);
    void setRotation(const Vector3& axis, double angle);
    void setTranslation(const Vector3& translation);
    void setTranslation(double tx, double ty, double tz);
    void setTranslationX(double tx);
    void setTranslationY(double ty);
    void setTranslationZ(double tz);

    void translate(double tx, double ty, double tz);
    void translate(const Vector3& translation);
    void translateX(double tx);
    void translateY(double ty);
    void translateZ(double tz);
    void translateLeft(double amount);
    void translateUp(double amount);
    void translateForward(double amount);
    /// Moves towards the target by elapsed / (elapsed + response); nothing for elapsed <= 0.
    void translateSmooth(const Vector3& target, double elapsedTime, double responseTime);

    void transformPoint(Vector3* point) const;
    void transformPoint(const Vector3& point, Vector3* dst) const;
    void transformVector(Vector3* vector) const;
    void transformVector(const Vector3& vector, Vector3* dst) const;
    void transformVector(double x, double y, double z, double w, Vector3* dst) const;

    virtual bool isStatic() const { return false; }

    /// Registers a listener; one registered twice is called twice per change.
    void addListener(Listener* listener, int64_t cookie = 0);
    /// Removes the listener's first registration.
    void removeListener(Listener* listener);

    /// True when every given bit is set.
    bool isDirty(uint8_t bits) const { return (_matrixDirtyBits & bits) == bits; }

    int32_t getAnimationPropertyComponentCount(int32_t propertyId) const override;
    void getAnimationPropertyValue(int32_t propertyId, AnimationValue* value) override;
    void setAnimationPropertyValue(int32_t propertyId, AnimationValue* value, double blendWeight = 1.0) override;
    /// Rotates towards the quaternion at value[firstComponent..+3] by the blend weight.
    void applyAnimationValueRotation(AnimationValue* value, uint32_t firstComponent, double blendWeight);

    /// Tells the listeners; a node first invalidates its subtree.
    virtual void transformChanged();

protected:
    /// Records the changed values and signals the change, or queues it while suspended.
    void dirty(uint8_t bits);
    void cloneInto(Transform* transform, NodeCloneContext& context) const;
    /// Tells the registered listeners, in order.
    void notifyListeners()
    {
        if (_listeners)
            notifyEachListener();
    }

private:
    struct TransformListener
    {
        Listener* listener;
        int64_t cookie;
    };

    const Matrix& refreshMatrix() const;
    void translateAlong(Vector3 direction, double amount);
    void notifyEachListener();

    /// Suspension count shared by all transforms.
    static inline int32_t _suspendTransformChanged = 0;

    // The fields read on every matrix refresh come first.
    mutable uint8_t _matrixDirtyBits = 0;
    std::unique_ptr<std::vector<TransformListener>> _listeners;
    mutable Matrix _matrix;

protected:
    Vector3 _scale{1.0, 1.0, 1.0};
    Quaternion _rotation;
    Vector3 _translation;
};

} // namespace qeloce
