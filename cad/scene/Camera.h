#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cad/math/Matrix.h"
#include "cad/scene/Geometry.h"
#include "cad/scene/Ref.h"
#include "cad/scene/Transform.h"

namespace qeloce
{
class Node;
class NodeCloneContext;

/// A viewport in pixels.
struct Rectangle
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    Rectangle() = default;
    Rectangle(float x, float y, float width, float height) : x(x), y(y), width(width), height(height) {}
};

/// A perspective or orthographic view attached to a node, whose world matrix
/// places it. View, projection, their products and inverses and the frustum
/// are caches rebuilt at the next read after something they depend on changes.
class Camera : public Ref, public Transform::Listener
{
public:
    enum Type : int32_t
    {
        PERSPECTIVE = 1,
        ORTHOGRAPHIC = 2
    };

    /// Hears of every change of a camera.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void cameraChanged(Camera* camera) = 0;
    };

    static Camera* createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    static Camera* createOrthographic(float zoomX, float zoomY, float aspectRatio, float nearPlane, float farPlane);

    Type getCameraType() const { return _type; }
    float getFieldOfView() const { return _fieldOfView; }
    void setFieldOfView(float fieldOfView);
    float getZoomX() const { return _zoom[0]; }
    void setZoomX(float zoomX);
    float getZoomY() const { return _zoom[1]; }
    void setZoomY(float zoomY);
    float getAspectRatio() const { return _aspectRatio; }
    void setAspectRatio(float aspectRatio);
    float getNearPlane() const { return _nearPlane; }
    void setNearPlane(float nearPlane);
    float getFarPlane() const { return _farPlane; }
    void setFarPlane(float farPlane);

    Node* getNode() const { return _node; }
    void setNode(Node* node);

    const Matrix& getViewMatrix() const;
    const Matrix& getInverseViewMatrix() const;
    /// Throws std::invalid_argument (from Matrix::createPerspective) for a perspective
    /// camera whose field of view leaves the tangent of the half angle undefined.
    const Matrix& getProjectionMatrix() const;
    /// Fixes the projection until resetProjectionMatrix.
    void setProjectionMatrix(const Matrix& matrix);
    void resetProjectionMatrix();
    const Matrix& getViewProjectionMatrix() const;
    const Matrix& getInverseViewProjectionMatrix() const;
    const Frustum& getFrustum() const;

    /// Window coordinates of the position (rows grow downwards); depth 0..1 when asked for.
    void project(const Rectangle& viewport, const Vector3& position, float* x, float* y, float* depth = nullptr) const;
    void project(const Rectangle& viewport, const Vector3& position, Vector2* out) const;
    void project(const Rectangle& viewport, const Vector3& position, Vector3* out) const;
    void unproject(const Rectangle& viewport, float x, float y, float depth, Vector3* dst) const;
    /// The ray from the near to the far plane through the window point.
    void pickRay(const Rectangle& viewport, float x, float y, Ray* dst) const;

    Camera* clone(NodeCloneContext& context) const;

    void transformChanged(Transform* transform, int64_t cookie) override;
    /// Tells every listener, in order.
    void cameraChanged();
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

protected:
    ~Camera() override;

private:
    Camera(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    Camera(float zoomX, float zoomY, float aspectRatio, float nearPlane, float farPlane);
    void markDirty(uint32_t bits);

    Type _type;
    float _fieldOfView = 0.0f;
    float _zoom[2] = {0.0f, 0.0f};
    float _aspectRatio;
    float _nearPlane;
    float _farPlane;
    mutable Matrix _view;
    mutable Matrix _projection;
    mutable Matrix _viewProjection;
    mutable Matrix _inverseView;
    mutable Matrix _inverseViewProjection;
    mutable Frustum _bounds;
    mutable uint32_t _bits;
    Node* _node = nullptr;
    std::unique_ptr<std::vector<Listener*>> _listeners;
};

} // namespace qeloce
