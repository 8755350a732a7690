/*
 * Does the out-of-line arithmetic of the two-, three- and four-component vectors: angles,
 * clamping, distances, scaling to unit length and time-based smoothing. In-place calls such as
 * clamp, cross and normalize pass the object itself as the destination, so the versions they call
 * finish reading a component before overwriting it. The two double-precision types share the
 * helpers of the unnamed namespace, while the float type repeats the same steps in its own
 * precision. No state is kept between calls except the constant vectors, which are built on first
 * use.
 */
#include "cad/math/Vectors.h"

#include <cmath>

namespace qeloce
{
namespace
{
// Tolerances of the layer are single-precision roundings compared in double precision.
constexpr double kNormalizeTolerance = static_cast<double>(2e-37f);
// Added to the first argument of atan2 so that it is never exactly zero. Two zero vectors then
// give atan2(1e-37, 0), about pi/2, instead of 0.
constexpr double kAngleEpsilon = static_cast<double>(1e-37f);

// The pointer to member lets one body serve each component of both double-precision types. The
// lower limit is applied first, so the upper one wins when the limits cross: 5 with min 10 and max
// 3 becomes 10, then 3.
template <typename V>
void clampComponent(double V::*c, V& v, const V& min, const V& max)
{
    if (v.*c < min.*c)
        v.*c = min.*c;
    if (v.*c > max.*c)
        v.*c = max.*c;
}

/// Copies src into dst and scales dst to unit length; a vector too short to scale stays as it is.
template <typename V>
void normalizeInto(const V& src, V* dst)
{
    const V copy = src;
    *dst = copy;
    // For (3, 4, 0) this is 25, the root is 5, and scaling by 0.2 gives (0.6, 0.8, 0). A squared
    // length of exactly 1 skips the root and the rounding of a needless scale.
    double n = copy.lengthSquared();
    if (n == 1.0)
        return;
    n = std::sqrt(n);
    // Catches the zero vector too, whose reciprocal length would be infinite and turn the
    // components into NaN.
    if (n < kNormalizeTolerance)
        return;
    dst->scale(1.0 / n);
}

/// Shared tail of the double-precision angles: both arguments go through single precision.
double singlePrecisionAngle(double crossMagnitude, double dot)
{
    // The magnitude passed in is not negative, so the result runs from 0 to pi and carries no
    // turning direction.
    return static_cast<double>(std::atan2(static_cast<float>(crossMagnitude + kAngleEpsilon), static_cast<float>(dot)));
}
} // namespace

// ---- Vector2 ----

const Vector2& Vector2::zero() { static const Vector2 v(0.0f, 0.0f); return v; }
// Like the other constants here, a function-local static: it is built on the first call, so
// initialisers of other static objects can use it whatever the order of the source files.
const Vector2& Vector2::one() { static const Vector2 v(1.0f, 1.0f); return v; }
const Vector2& Vector2::unitX() { static const Vector2 v(1.0f, 0.0f); return v; }
const Vector2& Vector2::unitY() { static const Vector2 v(0.0f, 1.0f); return v; }

// The cross and dot products are the sine and cosine of the angle times the same product of
// lengths, so the inputs need not be normalised. Because of fabs, going from (1, 0) to (0, 1) or
// to (0, -1) gives pi/2 either way.
float Vector2::angle(const Vector2& v1, const Vector2& v2)
{
    float dz = v1.x * v2.y - v2.x * v1.y;
    return std::atan2(std::fabs(dz) + 1e-37f, dot(v1, v2));
}

void Vector2::add(const Vector2& v1, const Vector2& v2, Vector2* dst)
{
    dst->set(v1.x + v2.x, v1.y + v2.y);
}

void Vector2::clamp(const Vector2& min, const Vector2& max)
{
    clamp(*this, min, max, this);
}

void Vector2::clamp(const Vector2& v, const Vector2& min, const Vector2& max, Vector2* dst)
{
    // Working on a local copy lets dst be the clamped vector or even one of the limits.
    Vector2 r = v;
    if (r.x < min.x) r.x = min.x;
    if (r.x > max.x) r.x = max.x;
    if (r.y < min.y) r.y = min.y;
    if (r.y > max.y) r.y = max.y;
    *dst = r;
}

float Vector2::distance(const Vector2& v) const { return std::sqrt(distanceSquared(v)); }

float Vector2::distanceSquared(const Vector2& v) const
{
    float dx = v.x - x, dy = v.y - y;
    return dx * dx + dy * dy;
}

float Vector2::length() const { return std::sqrt(lengthSquared()); }

Vector2& Vector2::normalize()
{
    normalize(this);
    return *this;
}

void Vector2::normalize(Vector2* dst) const
{
    const float ox = x, oy = y;
    // A separate destination gets the unscaled values first, so the early returns below still
    // leave it filled.
    if (dst != this)
        dst->set(ox, oy);
    float n = ox * ox + oy * oy;
    if (n == 1.0f)
        return;
    n = std::sqrt(n);
    if (n < 2e-37f)
        return;
    n = 1.0f / n;
    dst->x *= n;
    dst->y *= n;
}

void Vector2::rotate(const Vector2& point, float angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    if (point.isZero())
    {
        // Both old components are needed for both results, and x is overwritten before y is
        // computed.
        const double ox = x, oy = y;
        x = static_cast<float>(ox * c - oy * s);
        y = static_cast<float>(oy * c + ox * s);
        return;
    }
    // Turns the offset from the pivot and adds the pivot back: (2, 1) about (1, 1) by pi/2 has the
    // offset (1, 0), which becomes (0, 1), so the point lands on (1, 2).
    const double dx = x - point.x;
    const double dy = y - point.y;
    x = static_cast<float>(point.x + dx * c - dy * s);
    y = static_cast<float>(point.y + dy * c + dx * s);
}

void Vector2::subtract(const Vector2& v1, const Vector2& v2, Vector2* dst)
{
    dst->set(v1.x - v2.x, v1.y - v2.y);
}

void Vector2::smooth(const Vector2& target, float elapsedTime, float responseTime)
{
    if (elapsedTime <= 0.0f)
        return;
    // With elapsed 1 and response 3 the step is a quarter of the remaining distance; with response
    // 0 it is the whole distance. The check above also keeps 0 / 0 out of this division.
    const float k = elapsedTime / (elapsedTime + responseTime);
    x += (target.x - x) * k;
    y += (target.y - y) * k;
}

// ---- Vector3 ----

Vector3 Vector3::fromColor(unsigned int color)
{
    // 0xFF8000 gives (1, 128/255, 0); bits 24 to 31 are ignored.
    return Vector3(((color >> 16) & 255) / 255.0, ((color >> 8) & 255) / 255.0, (color & 255) / 255.0);
}

const Vector3& Vector3::zero() { static const Vector3 v(0, 0, 0); return v; }
const Vector3& Vector3::one() { static const Vector3 v(1, 1, 1); return v; }
const Vector3& Vector3::unitX() { static const Vector3 v(1, 0, 0); return v; }
const Vector3& Vector3::unitY() { static const Vector3 v(0, 1, 0); return v; }
const Vector3& Vector3::unitZ() { static const Vector3 v(0, 0, 1); return v; }

double Vector3::angle(const Vector3& v1, const Vector3& v2)
{
    Vector3 c;
    cross(v1, v2, &c);
    return singlePrecisionAngle(c.length(), dot(v1, v2));
}

void Vector3::add(const Vector3& v1, const Vector3& v2, Vector3* dst)
{
    dst->set(v1.x + v2.x, v1.y + v2.y, v1.z + v2.z);
}

void Vector3::clamp(const Vector3& min, const Vector3& max)
{
    clamp(*this, min, max, this);
}

void Vector3::clamp(const Vector3& v, const Vector3& min, const Vector3& max, Vector3* dst)
{
    Vector3 r = v;
    clampComponent(&Vector3::x, r, min, max);
    clampComponent(&Vector3::y, r, min, max);
    clampComponent(&Vector3::z, r, min, max);
    *dst = r;
}

void Vector3::cross(const Vector3& v)
{
    cross(*this, v, this);
}

void Vector3::cross(const Vector3& a, const Vector3& b, Vector3* dst)
{
    // The arguments are all computed before set stores anything, so dst may be a or b, as the
    // in-place cross requires.
    dst->set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double Vector3::distance(const Vector3& v) const { return std::sqrt(distanceSquared(v)); }

double Vector3::distanceSquared(const Vector3& v) const
{
    const double dx = v.x - x, dy = v.y - y, dz = v.z - z;
    return dx * dx + dy * dy + dz * dz;
}

double Vector3::length() const { return std::sqrt(lengthSquared()); }

Vector3& Vector3::normalize()
{
    normalize(this);
    return *this;
}

void Vector3::normalize(Vector3* dst) const
{
    normalizeInto(*this, dst);
}

void Vector3::subtract(const Vector3& v1, const Vector3& v2, Vector3* dst)
{
    dst->set(v1.x - v2.x, v1.y - v2.y, v1.z - v2.z);
}

void Vector3::smooth(const Vector3& target, double elapsedTime, double responseTime)
{
    if (elapsedTime <= 0.0)
        return;
    const double k = elapsedTime / (elapsedTime + responseTime);
    x += (target.x - x) * k;
    y += (target.y - y) * k;
    z += (target.z - z) * k;
}

// ---- Vector4 ----

Vector4 Vector4::fromColor(unsigned int color)
{
    // Red sits in the top byte here, so a colour packed for Vector3::fromColor has its channels
    // shifted by one: 0x00FF8000 reads as red 0, green 1, blue 128/255 and alpha 0.
    return Vector4(((color >> 24) & 255) / 255.0, ((color >> 16) & 255) / 255.0, ((color >> 8) & 255) / 255.0,
                   (color & 255) / 255.0);
}

const Vector4& Vector4::zero() { static const Vector4 v(0, 0, 0, 0); return v; }
const Vector4& Vector4::one() { static const Vector4 v(1, 1, 1, 1); return v; }
const Vector4& Vector4::unitX() { static const Vector4 v(1, 0, 0, 0); return v; }
const Vector4& Vector4::unitY() { static const Vector4 v(0, 1, 0, 0); return v; }
const Vector4& Vector4::unitZ() { static const Vector4 v(0, 0, 1, 0); return v; }
const Vector4& Vector4::unitW() { static const Vector4 v(0, 0, 0, 1); return v; }

// The length of that vector part equals the sine of the four-dimensional angle times both lengths.
// For unit quaternions the result is half the turn between them: (0, 0, 0, 1) against a quarter
// turn about x gives pi/4.
double Vector4::angle(const Vector4& a, const Vector4& b)
{
    // The vector part of the quaternion product conj(a) * b.
    const double dx = a.w * b.x - a.x * b.w - a.y * b.z + a.z * b.y;
    const double dy = a.w * b.y - a.y * b.w - a.z * b.x + a.x * b.z;
    const double dz = a.w * b.z - a.z * b.w - a.x * b.y + a.y * b.x;
    return singlePrecisionAngle(std::sqrt(dx * dx + dy * dy + dz * dz), dot(a, b));
}

void Vector4::add(const Vector4& v1, const Vector4& v2, Vector4* dst)
{
    dst->set(v1.x + v2.x, v1.y + v2.y, v1.z + v2.z, v1.w + v2.w);
}

void Vector4::clamp(const Vector4& min, const Vector4& max)
{
    clamp(*this, min, max, this);
}

void Vector4::clamp(const Vector4& v, const Vector4& min, const Vector4& max, Vector4* dst)
{
    Vector4 r = v;
    clampComponent(&Vector4::x, r, min, max);
    clampComponent(&Vector4::y, r, min, max);
    clampComponent(&Vector4::z, r, min, max);
    clampComponent(&Vector4::w, r, min, max);
    *dst = r;
}

double Vector4::distance(const Vector4& v) const { return std::sqrt(distanceSquared(v)); }

double Vector4::distanceSquared(const Vector4& v) const
{
    const double dx = v.x - x, dy = v.y - y, dz = v.z - z, dw = v.w - w;
    return dx * dx + dy * dy + dz * dz + dw * dw;
}

double Vector4::length() const { return std::sqrt(lengthSquared()); }

Vector4& Vector4::normalize()
{
    normalize(this);
    return *this;
}

void Vector4::normalize(Vector4* dst) const
{
    // All four components count towards the length, so this is no homogeneous divide: (0, 0, 3, 4)
    // becomes (0, 0, 0.6, 0.8), not (0, 0, 0.75, 1).
    normalizeInto(*this, dst);
}

void Vector4::subtract(const Vector4& v1, const Vector4& v2, Vector4* dst)
{
    dst->set(v1.x - v2.x, v1.y - v2.y, v1.z - v2.z, v1.w - v2.w);
}

} // namespace qeloce
