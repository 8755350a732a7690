/*
 * Builds planes, rays and frustums and tests them against each other and against boxes and
 * spheres. Plane::set normalises its input so that Plane::distance measures real lengths, and the
 * frustum, box and sphere tests against planes rest on that value. Frustum::set extracts six
 * planes from a matrix, and the corners are worked out from those planes on request. Overloads
 * that take a box or sphere forward to the volume's own method, where the arithmetic lives.
 * Plane::intersects returns a side code, while Ray::intersects measures along the ray.
 */
#include "cad/scene/Geometry.h"

#include <cmath>

#include "cad/scene/BoundingVolumes.h"
#include "cad/scene/Logger.h"

namespace qeloce
{

// Uses the form I - 2nn^T with the translation -2d * n, which is a reflection only for a unit
// normal. For the plane y = 2, n is (0, 1, 0) and d is -2, so m[5] becomes -1 and m[13] becomes 4,
// and a point at y = 5 lands at y = -1.
void Matrix::createReflection(const Plane& plane, Matrix* dst)
{
    const Vector3& n = plane.getNormal();
    const double k = static_cast<double>(-2.0f * plane.getDistance());
    dst->setIdentity();
    dst->m[0] -= 2.0 * n.x * n.x;
    dst->m[5] -= 2.0 * n.y * n.y;
    dst->m[10] -= 2.0 * n.z * n.z;
    dst->m[1] = dst->m[4] = -2.0 * n.x * n.y;
    dst->m[2] = dst->m[8] = -2.0 * n.x * n.z;
    dst->m[6] = dst->m[9] = -2.0 * n.y * n.z;
    dst->m[12] = k * n.x;
    dst->m[13] = k * n.y;
    dst->m[14] = k * n.z;
}

// ---- Plane ----

Plane::Plane(const Vector3& normal, float distance)
{
    set(normal, distance);
}

Plane::Plane(float normalX, float normalY, float normalZ, float distance)
{
    set(Vector3(normalX, normalY, normalZ), distance);
}

void Plane::set(const Vector3& normal, float distance)
{
    _normal = normal;
    _distance = distance;
    normalize();
}

void Plane::setNormal(const Vector3& normal)
{
    _normal = normal;
    normalize();
}

void Plane::setNormal(float x, float y, float z)
{
    setNormal(Vector3(x, y, z));
}

// Scaling normal and distance by the same factor keeps the plane where it is: (0, 2, 0) with 6
// becomes (0, 1, 0) with 3, and both describe y = -3.
void Plane::normalize()
{
    // A zero normal cannot be given unit length, so it and the distance stay as they are.
    if (_normal.isZero())
        return;
    const float f = static_cast<float>(1.0 / _normal.length());
    if (f == 1.0f)
        return;
    _normal.scale(f);
    _distance *= f;
}

float Plane::distance(const Vector3& point) const
{
    return static_cast<float>(_normal.dot(point) + _distance);
}

void Plane::intersection(const Plane& p1, const Plane& p2, const Plane& p3, Vector3* point)
{
    // Solved in single precision, as the planes' distances are.
    struct V
    {
        float x, y, z;
    };
    auto cross = [](V a, V b) { return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
    auto dot = [](V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto toV = [](const Vector3& v) {
        return V{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
    };
    const V n1 = toV(p1._normal), n2 = toV(p2._normal), n3 = toV(p3._normal);
    // Each cross product is the direction of the line two of the planes share; weighting it by the
    // third plane's offset solves the three equations. The planes x = 1, y = 2 and z = 3 give a
    // det of 1 and s values of 1, 2 and 3, hence the point (1, 2, 3).
    const V c23 = cross(n2, n3), c31 = cross(n3, n1), c12 = cross(n1, n2);
    const float det = dot(n1, c23);
    // The determinant nears zero when the normals almost lie in one plane, for instance when two
    // of the planes are parallel. The division below would then blow up.
    if (std::fabs(det) <= 1e-6f)
        return;
    const float s1 = -p1._distance * dot(n1, n1);
    const float s2 = -p2._distance * dot(n2, n2);
    const float s3 = -p3._distance * dot(n3, n3);
    point->set((s1 * c23.x + s2 * c31.x + s3 * c12.x) / det, (s1 * c23.y + s2 * c31.y + s3 * c12.y) / det,
               (s1 * c23.z + s2 * c31.z + s3 * c12.z) / det);
}

float Plane::intersects(const BoundingSphere& sphere) const
{
    return sphere.intersects(*this);
}

float Plane::intersects(const BoundingBox& box) const
{
    return box.intersects(*this);
}

float Plane::intersects(const Frustum& frustum) const
{
    Vector3 corners[8];
    frustum.getCorners(corners);
    // The first corner picks the side and the other seven must be strictly on it too. A corner
    // exactly on the plane counts as intersecting, whether it comes first or later.
    const float d0 = distance(corners[0]);
    if (d0 > 0.0f)
    {
        for (int i = 1; i < 8; ++i)
        {
            if (distance(corners[i]) <= 0.0f)
                return INTERSECTS_INTERSECTING;
        }
        return INTERSECTS_FRONT;
    }
    if (d0 < 0.0f)
    {
        for (int i = 1; i < 8; ++i)
        {
            if (distance(corners[i]) >= 0.0f)
                return INTERSECTS_INTERSECTING;
        }
        return INTERSECTS_BACK;
    }
    return INTERSECTS_INTERSECTING;
}

float Plane::intersects(const Plane& plane) const
{
    if (_normal.x == plane._normal.x && _normal.y == plane._normal.y && _normal.z == plane._normal.z)
        return INTERSECTS_INTERSECTING;
    if (!isParallel(plane))
        return INTERSECTS_INTERSECTING;
    // With a unit normal, -d * n is a point on the other plane, and for parallel planes one point
    // tells the side. If this plane is y = 0 facing up and the other has normal (0, -1, 0) and
    // distance 5, the point is (0, 5, 0), which is in front.
    Vector3 point = plane._normal;
    point.scale(-plane._distance);
    return distance(point) > 0.0f ? INTERSECTS_FRONT : INTERSECTS_BACK;
}

float Plane::intersects(const Ray& ray) const
{
    const float d = distance(ray.getOrigin());
    if (d == 0.0f)
        return INTERSECTS_INTERSECTING;
    const double k = _normal.dot(ray.getDirection());
    // A ray heading along the normal crosses the plane only if it starts behind it; from the front
    // it just moves further away.
    if (k > 0.0)
        return d < 0.0f ? INTERSECTS_INTERSECTING : INTERSECTS_FRONT;
    return d > 0.0f ? INTERSECTS_INTERSECTING : INTERSECTS_BACK;
}

// Opposite normals count as parallel too, since their cross product is also zero. The comparison
// is exact, with no tolerance.
bool Plane::isParallel(const Plane& plane) const
{
    Vector3 c;
    Vector3::cross(_normal, plane._normal, &c);
    return c.x == 0.0 && c.y == 0.0 && c.z == 0.0;
}

void Plane::transform(const Matrix& matrix)
{
    Matrix inverted;
    // A plane is mapped by the transpose of the inverse matrix, so a matrix without an inverse
    // leaves the plane unchanged.
    if (!matrix.invert(&inverted))
        return;
    const double* m = inverted.m;
    const double nx = _normal.x, ny = _normal.y, nz = _normal.z, d = _distance;
    // Each sum runs down one column of the inverse, which amounts to using its transpose. Moving
    // the plane y = 0 up by 5 puts -5 into the inverse's m[13], so w is -5 and the result is y =
    // 5.
    const float x = static_cast<float>(m[0] * nx + m[1] * ny + m[2] * nz + m[3] * d);
    const float y = static_cast<float>(m[4] * nx + m[5] * ny + m[6] * nz + m[7] * d);
    const float z = static_cast<float>(m[8] * nx + m[9] * ny + m[10] * nz + m[11] * d);
    const float w = static_cast<float>(m[12] * nx + m[13] * ny + m[14] * nz + m[15] * d);
    const float f = 1.0f / std::sqrt(x * x + y * y + z * z);
    _normal.set(x * f, y * f, z * f);
    _distance = w * f;
}

// ---- Ray ----

Ray::Ray(const Vector3& origin, const Vector3& direction)
{
    set(origin, direction);
}

Ray::Ray(float originX, float originY, float originZ, float dirX, float dirY, float dirZ)
{
    set(Vector3(originX, originY, originZ), Vector3(dirX, dirY, dirZ));
}

void Ray::set(const Vector3& origin, const Vector3& direction)
{
    _origin = origin;
    _direction = direction;
    normalize();
}

void Ray::setDirection(const Vector3& direction)
{
    _direction = direction;
    normalize();
}

void Ray::setDirection(float x, float y, float z)
{
    setDirection(Vector3(x, y, z));
}

void Ray::normalize()
{
    // The report throws, so a zero length does not reach the division below.
    if (_direction.isZero())
        reportInvalidArgument("normalize", "Invalid ray object; a ray's direction must be non-zero.");
    const float f = static_cast<float>(1.0 / _direction.length());
    if (f != 1.0f)
        _direction.scale(f);
}

float Ray::intersects(const BoundingSphere& sphere) const
{
    return sphere.intersects(*this);
}

float Ray::intersects(const BoundingBox& box) const
{
    return box.intersects(*this);
}

float Ray::intersects(const Frustum& frustum) const
{
    const Plane* planes[6] = {&frustum.getNear(), &frustum.getFar(), &frustum.getLeft(),
                              &frustum.getRight(), &frustum.getBottom(), &frustum.getTop()};
    float nearest = 0.0f;
    bool hit = false;
    for (const Plane* plane : planes)
    {
        const float d = intersects(*plane);
        const float o = plane->distance(_origin);
        // The planes face inward, so an origin behind one of them that never reaches it cannot
        // enter the frustum.
        if (o < 0.0f && d < 0.0f)
            return Plane::INTERSECTS_BACK;
        // For an origin inside, the smallest positive distance is where the ray leaves: planes 5
        // and 95 ahead give 5.
        if (d > 0.0f && (!hit || d < nearest))
        {
            nearest = d;
            hit = true;
        }
    }
    return nearest;
}

float Ray::intersects(const Plane& plane) const
{
    const Vector3& normal = plane.getNormal();
    const float alpha = static_cast<float>(normal.dot(_origin) + plane.getDistance());
    // This comes before the parallel test, so a ray that lies within the plane answers 0 and not
    // -1.
    if (std::fabs(alpha) < 1e-6f)
        return 0.0f;
    const double dot = normal.dot(_direction);
    if (dot == 0.0)
        return -1.0f;
    // The result is a length because the direction is a unit vector. From y = 10 straight down to
    // the plane y = 2, alpha is 8 and dot is -1, so t is 8.
    const float t = static_cast<float>(-alpha / dot);
    return t < 0.0f ? -1.0f : t;
}

void Ray::transform(const Matrix& matrix)
{
    matrix.transformPoint(&_origin);
    matrix.transformVector(&_direction);
    // A matrix that scales would change the direction's length, and the intersection tests rely on
    // it being 1.
    _direction.normalize();
}

// ---- Frustum ----

Frustum::Frustum()
{
    set(Matrix::identity());
}

Frustum::Frustum(const Matrix& matrix)
{
    set(matrix);
}

void Frustum::set(const Matrix& matrix)
{
    _matrix = matrix;
    const double* m = matrix.m;
    // Clip space keeps x, y and z between -w and w, so each plane is the matrix's fourth row plus
    // or minus another row. The identity matrix gives a near plane of normal (0, 0, 1) and
    // distance 1, which is z = -1, and a far plane at z = 1.
    _near.set(Vector3(m[3] + m[2], m[7] + m[6], m[11] + m[10]), static_cast<float>(m[15] + m[14]));
    _far.set(Vector3(m[3] - m[2], m[7] - m[6], m[11] - m[10]), static_cast<float>(m[15] - m[14]));
    _bottom.set(Vector3(m[3] + m[1], m[7] + m[5], m[11] + m[9]), static_cast<float>(m[15] + m[13]));
    _top.set(Vector3(m[3] - m[1], m[7] - m[5], m[11] - m[9]), static_cast<float>(m[15] - m[13]));
    _left.set(Vector3(m[3] + m[0], m[7] + m[4], m[11] + m[8]), static_cast<float>(m[15] + m[12]));
    _right.set(Vector3(m[3] - m[0], m[7] - m[4], m[11] - m[8]), static_cast<float>(m[15] - m[12]));
}

void Frustum::getNearCorners(Vector3* corners) const
{
    Plane::intersection(_near, _left, _top, &corners[0]);
    Plane::intersection(_near, _left, _bottom, &corners[1]);
    Plane::intersection(_near, _right, _bottom, &corners[2]);
    Plane::intersection(_near, _right, _top, &corners[3]);
}

// Starts on the right where the near corners start on the left, so in the array of eight that
// getCorners fills, corner i and corner 7 - i are the two ends of one side edge.
void Frustum::getFarCorners(Vector3* corners) const
{
    Plane::intersection(_far, _right, _top, &corners[0]);
    Plane::intersection(_far, _right, _bottom, &corners[1]);
    Plane::intersection(_far, _left, _bottom, &corners[2]);
    Plane::intersection(_far, _left, _top, &corners[3]);
}

void Frustum::getCorners(Vector3* corners) const
{
    getNearCorners(corners);
    getFarCorners(corners + 4);
}

bool Frustum::intersects(const Vector3& point) const
{
    for (const Plane* plane : {&_near, &_far, &_left, &_right, &_top, &_bottom})
    {
        if (plane->distance(point) <= 0.0f)
            return false;
    }
    return true;
}

bool Frustum::intersects(float x, float y, float z) const
{
    return intersects(Vector3(x, y, z));
}

bool Frustum::intersects(const BoundingSphere& sphere) const
{
    return sphere.intersects(*this);
}

bool Frustum::intersects(const BoundingBox& box) const
{
    return box.intersects(*this);
}

float Frustum::intersects(const Plane& plane) const
{
    return plane.intersects(*this);
}

float Frustum::intersects(const Ray& ray) const
{
    return ray.intersects(*this);
}

// ---- Bounding volumes against planes, frustums and rays ----

namespace
{
// Planes are tested one at a time, so true means that no single plane has the whole volume behind
// it. A large box near a frustum corner can meet that without touching the frustum.
template <class Volume>
bool insideFrustum(const Volume& volume, const Frustum& frustum)
{
    for (const Plane* plane : {&frustum.getNear(), &frustum.getFar(), &frustum.getLeft(), &frustum.getRight(),
                               &frustum.getBottom(), &frustum.getTop()})
    {
        if (volume.intersects(*plane) == Plane::INTERSECTS_BACK)
            return false;
    }
    return true;
}
} // namespace

bool BoundingBox::intersects(const Frustum& frustum) const
{
    return insideFrustum(*this, frustum);
}

float BoundingBox::intersects(const Plane& plane) const
{
    const Vector3 center((min.x + max.x) * 0.5, (min.y + max.y) * 0.5, (min.z + max.z) * 0.5);
    const float d = plane.distance(center);
    const Vector3& n = plane.getNormal();
    const double ex = (max.x - min.x) * 0.5, ey = (max.y - min.y) * 0.5, ez = (max.z - min.z) * 0.5;
    // This is the box's half extent measured along the normal. A box from 0 to 2 on each axis
    // against an upward plane at y = 5 has r = 1 and d = -4, so it lies behind.
    const float r = static_cast<float>(std::fabs(ex * n.x) + std::fabs(ey * n.y) + std::fabs(ez * n.z));
    if (std::fabs(d) <= r)
        return Plane::INTERSECTS_INTERSECTING;
    return d > 0.0f ? Plane::INTERSECTS_FRONT : Plane::INTERSECTS_BACK;
}

float BoundingBox::intersects(const Ray& ray) const
{
    const Vector3& origin = ray.getOrigin();
    const Vector3& direction = ray.getDirection();
    float dnear = 0.0f;
    float dfar = 0.0f;
    const double Vector3::*axes[3] = {&Vector3::x, &Vector3::y, &Vector3::z};
    for (int i = 0; i < 3; ++i)
    {
        const double Vector3::*a = axes[i];
        // A zero component makes this infinite. With the origin strictly between the two faces,
        // tmin and tmax become minus and plus infinity, so that axis sets no limit.
        const float div = 1.0f / static_cast<float>(direction.*a);
        float tmin, tmax;
        if (div >= 0.0f)
        {
            tmin = static_cast<float>(min.*a - origin.*a) * div;
            tmax = static_cast<float>(max.*a - origin.*a) * div;
        }
        else
        {
            // Heading down the axis, the ray meets the max face first, so the faces swap roles to
            // keep tmin the entry.
            tmin = static_cast<float>(max.*a - origin.*a) * div;
            tmax = static_cast<float>(min.*a - origin.*a) * div;
        }
        if (i == 0)
        {
            dnear = tmin;
            dfar = tmax;
        }
        else
        {
            if (tmin > dnear)
                dnear = tmin;
            if (tmax < dfar)
                dfar = tmax;
        }
        // The ray must be within all three slabs at once, so an empty overlap is a miss, and a
        // negative dfar means the box is behind the origin.
        if (dnear > dfar || dfar < 0.0f)
            return -1.0f;
    }
    return dnear;
}

bool BoundingSphere::intersects(const Frustum& frustum) const
{
    return insideFrustum(*this, frustum);
}

float BoundingSphere::intersects(const Plane& plane) const
{
    const float d = plane.distance(center);
    // A sphere that just touches the plane counts as intersecting.
    if (std::fabs(d) <= radius)
        return Plane::INTERSECTS_INTERSECTING;
    return d > 0.0f ? Plane::INTERSECTS_FRONT : Plane::INTERSECTS_BACK;
}

float BoundingSphere::intersects(const Ray& ray) const
{
    const Vector3& origin = ray.getOrigin();
    const Vector3& direction = ray.getDirection();
    const Vector3 v(center, origin);
    const double b = 2.0 * v.dot(direction);
    const double q = v.dot(v) - static_cast<double>(radius) * radius;
    // The quadratic's leading coefficient is 1 because the direction is a unit vector. With radius
    // 2 and an origin 10 away, aimed at the centre, b is -20, q is 96 and disc is 16, so the roots
    // are 8 and 12 and the answer is 8.
    const double disc = b * b - 4.0 * q;
    if (disc < 0.0)
        return -1.0f;
    const double root = std::sqrt(disc);
    const double t1 = (-b - root) * 0.5;
    const double t2 = (-b + root) * 0.5;
    // From inside the sphere t1 is negative, so t2, the exit point, is the answer.
    return static_cast<float>(t1 > 0.0 ? std::min(t1, t2) : t2);
}

} // namespace qeloce
