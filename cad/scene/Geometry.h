#pragma once

#include "cad/math/Matrix.h"
#include "cad/math/Vectors.h"

namespace qeloce
{
class BoundingBox;
class BoundingSphere;
class Frustum;
class Ray;

/// A plane n . p + d = 0 with a unit normal and a single-precision distance.
/// Tests against a plane answer 1 (in front), 0 (intersecting) or -1 (behind).
class Plane
{
public:
    static constexpr float INTERSECTS_FRONT = 1.0f;
    static constexpr float INTERSECTS_INTERSECTING = 0.0f;
    static constexpr float INTERSECTS_BACK = -1.0f;

    Plane() = default;
    Plane(const Vector3& normal, float distance);
    Plane(float normalX, float normalY, float normalZ, float distance);

    const Vector3& getNormal() const { return _normal; }
    /// Stores the normal and normalises the plane, which rescales the distance too.
    void setNormal(const Vector3& normal);
    void setNormal(float x, float y, float z);
    float getDistance() const { return _distance; }
    void setDistance(float distance) { _distance = distance; }
    /// Signed distance of the point, positive on the normal's side.
    float distance(const Vector3& point) const;

    /// The point where three planes meet; left untouched when they do not meet in one point.
    static void intersection(const Plane& p1, const Plane& p2, const Plane& p3, Vector3* point);

    float intersects(const BoundingSphere& sphere) const;
    float intersects(const BoundingBox& box) const;
    float intersects(const Frustum& frustum) const;
    float intersects(const Plane& plane) const;
    float intersects(const Ray& ray) const;
    bool isParallel(const Plane& plane) const;

    void set(const Vector3& normal, float distance);
    void set(const Plane& plane) { *this = plane; }
    void transform(const Matrix& matrix);

private:
    void normalize();

    Vector3 _normal{0.0, 1.0, 0.0};
    float _distance = 0.0f;
};

/// A ray with a unit direction. Tests answer the distance to the hit or -1.
/// A zero direction is refused with std::invalid_argument after the log records.
class Ray
{
public:
    Ray() = default;
    Ray(const Vector3& origin, const Vector3& direction);
    Ray(float originX, float originY, float originZ, float dirX, float dirY, float dirZ);

    const Vector3& getOrigin() const { return _origin; }
    void setOrigin(const Vector3& origin) { _origin = origin; }
    void setOrigin(float x, float y, float z) { _origin.set(x, y, z); }
    const Vector3& getDirection() const { return _direction; }
    void setDirection(const Vector3& direction);
    void setDirection(float x, float y, float z);

    float intersects(const BoundingSphere& sphere) const;
    float intersects(const BoundingBox& box) const;
    float intersects(const Frustum& frustum) const;
    float intersects(const Plane& plane) const;

    void set(const Vector3& origin, const Vector3& direction);
    void set(const Ray& ray) { *this = ray; }
    void transform(const Matrix& matrix);

private:
    void normalize();

    Vector3 _origin;
    Vector3 _direction{0.0, 0.0, 1.0};
};

/// Six inward-facing planes derived from a (view-projection) matrix.
class Frustum
{
public:
    Frustum();
    explicit Frustum(const Matrix& matrix);

    const Plane& getNear() const { return _near; }
    const Plane& getFar() const { return _far; }
    const Plane& getLeft() const { return _left; }
    const Plane& getRight() const { return _right; }
    const Plane& getBottom() const { return _bottom; }
    const Plane& getTop() const { return _top; }
    void getMatrix(Matrix* dst) const { *dst = _matrix; }

    void getCorners(Vector3* corners) const;
    void getNearCorners(Vector3* corners) const;
    void getFarCorners(Vector3* corners) const;

    /// True when the point lies strictly inside every plane.
    bool intersects(const Vector3& point) const;
    bool intersects(float x, float y, float z) const;
    bool intersects(const BoundingSphere& sphere) const;
    bool intersects(const BoundingBox& box) const;
    float intersects(const Plane& plane) const;
    float intersects(const Ray& ray) const;

    void set(const Frustum& frustum) { *this = frustum; }
    void set(const Matrix& matrix);

private:
    Plane _near;
    Plane _far;
    Plane _bottom;
    Plane _top;
    Plane _left;
    Plane _right;
    Matrix _matrix;
};

} // namespace qeloce
