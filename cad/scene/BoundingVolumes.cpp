/*
 * Keeps axis-aligned boxes and spheres as bounds that can be tested against each other, grown and
 * carried through a matrix. A box works on its two corners; a sphere works on distances from its
 * centre, rounded to single precision before they meet the float radius. Box and sphere are tested
 * by the sphere's code whichever side asks. Touching counts as intersecting, and merging changes
 * the object in place.
 */
#include "cad/scene/BoundingVolumes.h"

#include <algorithm>
#include <cmath>

#include "cad/math/Matrix.h"

namespace qeloce
{

// ---- BoundingBox ----

BoundingBox::BoundingBox(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
{
    set(minX, minY, minZ, maxX, maxY, maxZ);
}

const BoundingBox& BoundingBox::empty()
{
    static const BoundingBox value;
    return value;
}

// dst must have room for eight points. Corner 3 is max and corner 6 is min.
void BoundingBox::getCorners(Vector3* dst) const
{
    dst[0].set(min.x, max.y, max.z);
    dst[1].set(min.x, min.y, max.z);
    dst[2].set(max.x, min.y, max.z);
    dst[3].set(max.x, max.y, max.z);
    dst[4].set(max.x, max.y, min.z);
    dst[5].set(max.x, min.y, min.z);
    dst[6].set(min.x, min.y, min.z);
    dst[7].set(min.x, max.y, min.z);
}

Vector3 BoundingBox::getCenter() const
{
    Vector3 c;
    getCenter(&c);
    return c;
}

void BoundingBox::getCenter(Vector3* dst) const
{
    Vector3 half(min, max);
    half.scale(0.5);
    Vector3::add(min, half, dst);
}

bool BoundingBox::intersects(const BoundingBox& box) const
{
    // Two ranges meet when either one starts inside the other. Ends are inclusive, so 0..1 and
    // 1..2 overlap through the second test.
    auto overlaps = [](double aMin, double aMax, double bMin, double bMax) {
        return (aMin >= bMin && aMin <= bMax) || (aMin <= bMin && bMin <= aMax);
    };
    return overlaps(min.x, max.x, box.min.x, box.max.x) && overlaps(min.y, max.y, box.min.y, box.max.y) &&
           overlaps(min.z, max.z, box.min.z, box.max.z);
}

bool BoundingBox::intersects(const BoundingSphere& sphere) const
{
    return sphere.intersects(*this);
}

bool BoundingBox::isEmpty() const
{
    // The corners must agree on all three axes, so a flat box such as (0,0,0) to (1,1,0) is not
    // empty.
    return min.x == max.x && min.y == max.y && min.z == max.z;
}

void BoundingBox::merge(const BoundingBox& box)
{
    // An empty box is not skipped: its point is taken in too, and this box may grow to reach it.
    min.set(std::min(min.x, box.min.x), std::min(min.y, box.min.y), std::min(min.z, box.min.z));
    max.set(std::max(max.x, box.max.x), std::max(max.y, box.max.y), std::max(max.z, box.max.z));
}

void BoundingBox::merge(const BoundingSphere& sphere)
{
    const Vector3& c = sphere.center;
    const double r = sphere.radius;
    min.set(std::min(min.x, c.x - r), std::min(min.y, c.y - r), std::min(min.z, c.z - r));
    max.set(std::max(max.x, c.x + r), std::max(max.y, c.y + r), std::max(max.z, c.z + r));
}

void BoundingBox::set(const Vector3& newMin, const Vector3& newMax)
{
    min = newMin;
    max = newMax;
}

void BoundingBox::set(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
{
    min.set(minX, minY, minZ);
    max.set(maxX, maxY, maxZ);
}

void BoundingBox::set(const BoundingSphere& sphere)
{
    const Vector3& c = sphere.center;
    const double r = sphere.radius;
    min.set(c.x - r, c.y - r, c.z - r);
    max.set(c.x + r, c.y + r, c.z + r);
}

// Takes the extremes of all eight transformed corners, since a rotation can bring any of them to
// the outside. The result is axis-aligned again and can be looser: a square of side 1 turned by 45
// degrees becomes about 1.41 wide.
void BoundingBox::transform(const Matrix& matrix)
{
    Vector3 corners[8];
    getCorners(corners);
    matrix.transformPoint(&corners[0]);
    // Starting from a real corner keeps the origin out of the result unless the box reaches it.
    Vector3 newMin = corners[0];
    Vector3 newMax = corners[0];
    for (int i = 1; i < 8; ++i)
    {
        matrix.transformPoint(&corners[i]);
        newMin.set(std::min(newMin.x, corners[i].x), std::min(newMin.y, corners[i].y), std::min(newMin.z, corners[i].z));
        newMax.set(std::max(newMax.x, corners[i].x), std::max(newMax.y, corners[i].y), std::max(newMax.z, corners[i].z));
    }
    set(newMin, newMax);
}

// ---- BoundingSphere ----

const BoundingSphere& BoundingSphere::empty()
{
    static const BoundingSphere value;
    return value;
}

bool BoundingSphere::intersects(const BoundingSphere& sphere) const
{
    return static_cast<float>(center.distance(sphere.center)) <= radius + sphere.radius;
}

bool BoundingSphere::intersects(const BoundingBox& box) const
{
    // Clamps the centre to the box on one axis. For the range 0..2 a centre at 5 gives 2, while a
    // centre inside stays put.
    auto nearest = [](double c, double lo, double hi) { return lo > c ? lo : (c > hi ? hi : c); };
    const Vector3 p(nearest(center.x, box.min.x, box.max.x), nearest(center.y, box.min.y, box.max.y),
                    nearest(center.z, box.min.z, box.max.z));
    return distance(*this, p) <= radius;
}

void BoundingSphere::merge(const BoundingSphere& sphere)
{
    if (sphere.radius == 0.0f)
        return;
    Vector3 v(sphere.center, center);
    const float d = static_cast<float>(v.length());
    // The other sphere holds this one when its radius is larger by at least the centre distance.
    // Together with the next test this also catches coinciding centres, so d is not zero when it
    // divides below.
    if (sphere.radius - radius >= d)
    {
        *this = sphere;
        return;
    }
    if (radius - sphere.radius >= d)
        return;
    // The new diameter joins the two far sides. Radius 1 at x = 0 merged with radius 2 at x = 5
    // gives d = 5, r = 4, k = 0.4 and a centre at x = 3, covering -1..7.
    const float r = (radius + sphere.radius + d) * 0.5f;
    const double k = (r - sphere.radius) / static_cast<double>(d);
    center.set(static_cast<float>(sphere.center.x + v.x * k), static_cast<float>(sphere.center.y + v.y * k),
               static_cast<float>(sphere.center.z + v.z * k));
    radius = r;
}

void BoundingSphere::merge(const BoundingBox& box)
{
    if (box.isEmpty())
        return;
    auto pick = [](double c, double lo, double hi) {
        return static_cast<float>(hi - c) > static_cast<float>(lo - c) ? hi : lo;
    };
    const Vector3 f(pick(center.x, box.min.x, box.max.x), pick(center.y, box.min.y, box.max.y),
                    pick(center.z, box.min.z, box.max.z));
    Vector3 v(f, center);
    const float d = static_cast<float>(v.length());
    if (radius >= d)
        return;
    // Grows just enough to reach f while the opposite side stays in place: radius 1 at 0 and f at
    // 5 give r = 3 and a centre at 2, covering -1..5.
    const float r = (radius + d) * 0.5f;
    v.scale(r / static_cast<double>(d));
    Vector3::add(f, v, &center);
    radius = r;
}

void BoundingSphere::set(const Vector3& c, float r)
{
    center = c;
    radius = r;
}

void BoundingSphere::set(const BoundingBox& box)
{
    // The centre has to be set first, because the radius is its distance to the max corner. A cube
    // from 0 to 2 gives a radius of about 1.73.
    center.set((box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5, (box.min.z + box.max.z) * 0.5);
    radius = static_cast<float>(center.distance(box.max));
}

void BoundingSphere::transform(const Matrix& matrix)
{
    matrix.transformPoint(&center);
    Vector3 scale;
    // Uneven scaling would turn the sphere into an ellipsoid, so the largest axis scale is used to
    // cover it: radius 2 with scales 1, 3 and 2 becomes 6.
    matrix.decompose(&scale, nullptr, nullptr);
    float r = radius * static_cast<float>(scale.x);
    r = std::max(r, radius * static_cast<float>(scale.y));
    r = std::max(r, radius * static_cast<float>(scale.z));
    radius = r;
}

float BoundingSphere::distance(const BoundingSphere& sphere, const Vector3& point)
{
    return static_cast<float>(sphere.center.distance(point));
}

bool BoundingSphere::contains(const BoundingSphere& sphere, const Vector3* points, uint32_t count)
{
    // A point on the surface counts as inside, and a count of 0 gives true without reading points.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (distance(sphere, points[i]) > sphere.radius)
            return false;
    }
    return true;
}

} // namespace qeloce
