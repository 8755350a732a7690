#pragma once

#include <cstdint>

#include "cad/math/Vectors.h"

namespace qeloce
{
class BoundingSphere;
class Frustum;
class Matrix;
class Plane;
class Ray;

/// An axis-aligned box. Nothing keeps min <= max; a box is empty when min equals max.
class BoundingBox
{
public:
    Vector3 min;
    Vector3 max;

    BoundingBox() = default;
    BoundingBox(const Vector3& min, const Vector3& max) : min(min), max(max) {}
    BoundingBox(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);

    static const BoundingBox& empty();

    /// Corners 0..3 lie at z = max.z, 4..7 at z = min.z.
    void getCorners(Vector3* dst) const;
    Vector3 getCenter() const;
    void getCenter(Vector3* dst) const;

    bool intersects(const BoundingBox& box) const;
    bool intersects(const BoundingSphere& sphere) const;
    bool intersects(const Frustum& frustum) const;
    /// 1 in front, 0 intersecting, -1 behind.
    float intersects(const Plane& plane) const;
    /// Distance along the ray, or -1.
    float intersects(const Ray& ray) const;
    bool isEmpty() const;

    void merge(const BoundingBox& box);
    void merge(const BoundingSphere& sphere);
    void set(const Vector3& min, const Vector3& max);
    void set(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);
    void set(const BoundingBox& box) { *this = box; }
    void set(const BoundingSphere& sphere);
    void transform(const Matrix& matrix);
};

/// A sphere with a single-precision radius; empty when the radius is 0.
class BoundingSphere
{
public:
    Vector3 center;
    float radius = 0.0f;

    BoundingSphere() = default;
    BoundingSphere(const Vector3& center, float radius) : center(center), radius(radius) {}

    static const BoundingSphere& empty();

    bool intersects(const BoundingSphere& sphere) const;
    bool intersects(const BoundingBox& box) const;
    bool intersects(const Frustum& frustum) const;
    float intersects(const Plane& plane) const;
    float intersects(const Ray& ray) const;
    bool isEmpty() const { return radius == 0.0f; }

    void merge(const BoundingSphere& sphere);
    void merge(const BoundingBox& box);
    void set(const Vector3& center, float radius);
    void set(const BoundingSphere& sphere) { *this = sphere; }
    void set(const BoundingBox& box);
    void transform(const Matrix& matrix);

    static float distance(const BoundingSphere& sphere, const Vector3& point);
    static bool contains(const BoundingSphere& sphere, const Vector3* points, uint32_t count);
};

} // namespace qeloce
