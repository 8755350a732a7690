#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>

namespace Base
{

/// The point and direction type of the sketch geometry. Equality tolerates a
/// difference of one machine epsilon of T per component (absolute, not relative).
template <class T>
class Vector3
{
public:
    T x;
    T y;
    T z;

    explicit Vector3(T fx = T(0), T fy = T(0), T fz = T(0)) : x(fx), y(fy), z(fz) {}

    static T epsilon() { return std::numeric_limits<T>::epsilon(); }
    /// The value GetAngle gives for opposite vectors; the float instance keeps the sketch code's rounding.
    static T pi()
    {
        if constexpr (std::is_same_v<T, float>)
            return 3.1415925f;
        else
            return std::numbers::pi_v<T>;
    }

    /// 1 gives y, 2 gives z, any other index gives x.
    T& operator[](uint16_t i) { return i == 1 ? y : (i == 2 ? z : x); }
    const T& operator[](uint16_t i) const { return i == 1 ? y : (i == 2 ? z : x); }

    Vector3 operator+(const Vector3& b) const { return Vector3(x + b.x, y + b.y, z + b.z); }
    Vector3 operator-(const Vector3& b) const { return Vector3(x - b.x, y - b.y, z - b.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3& operator+=(const Vector3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    Vector3& operator-=(const Vector3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    Vector3 operator*(T s) const { return Vector3(x * s, y * s, z * s); }
    Vector3 operator/(T s) const { return Vector3(x / s, y / s, z / s); }
    Vector3& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
    Vector3& operator/=(T s) { x /= s; y /= s; z /= s; return *this; }
    T operator*(const Vector3& b) const { return Dot(b); }
    Vector3 operator%(const Vector3& b) const { return Cross(b); }
    Vector3 operator&(const Vector3& b) const { return Vector3(x * std::fabs(b.x), y * std::fabs(b.y), z * std::fabs(b.z)); }

    bool operator==(const Vector3& b) const
    {
        return std::fabs(x - b.x) <= epsilon() && std::fabs(y - b.y) <= epsilon() && std::fabs(z - b.z) <= epsilon();
    }
    bool operator!=(const Vector3& b) const { return !(*this == b); }
    bool IsEqual(const Vector3& b, T tolerance) const { return (*this - b).Length() <= tolerance; }

    T Dot(const Vector3& b) const { return x * b.x + y * b.y + z * b.z; }
    Vector3 Cross(const Vector3& b) const { return Vector3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x); }

    void Set(T fx, T fy, T fz) { x = fx; y = fy; z = fz; }
    void ScaleX(T f) { x *= f; }
    void ScaleY(T f) { y *= f; }
    void ScaleZ(T f) { z *= f; }
    void Scale(T fx, T fy, T fz) { x *= fx; y *= fy; z *= fz; }
    void MoveX(T f) { x += f; }
    void MoveY(T f) { y += f; }
    void MoveZ(T f) { z += f; }
    void Move(T fx, T fy, T fz) { x += fx; y += fy; z += fz; }

    /// Rotations about the axes through the origin, counter-clockwise seen from the positive axis.
    void RotateX(T a)
    {
        const T c = std::cos(a), s = std::sin(a), oy = y;
        y = oy * c - z * s;
        z = oy * s + z * c;
    }
    void RotateY(T a)
    {
        const T c = std::cos(a), s = std::sin(a), ox = x;
        x = z * s + ox * c;
        z = z * c - ox * s;
    }
    void RotateZ(T a)
    {
        const T c = std::cos(a), s = std::sin(a), ox = x;
        x = ox * c - y * s;
        y = ox * s + y * c;
    }

    T Length() const { return std::sqrt(Sqr()); }
    T Sqr() const { return x * x + y * y + z * z; }

    Vector3& Normalize()
    {
        const T l = Length();
        if (l != T(0) && l != T(1))
        {
            x /= l;
            y /= l;
            z /= l;
        }
        return *this;
    }

    /// The angle to b in radians; the largest finite T when either vector is (nearly) zero.
    T GetAngle(const Vector3& b) const
    {
        const T divid = Length() * b.Length();
        if (divid <= T(static_cast<double>(1e-10f)))
            return std::numeric_limits<T>::max();
        const T f = Dot(b) / divid;
        if (f < T(-1))
            return pi();
        if (f > T(1))
            return T(0);
        return std::acos(f);
    }

    /// This point's coordinates in the frame at base with the axes dx, dy and dx x dy.
    void TransformToCoordinateSystem(const Vector3& base, const Vector3& dirX, const Vector3& dirY)
    {
        Vector3 dx = dirX, dy = dirY;
        Vector3 dz = dx.Cross(dy);
        dx.Normalize();
        dy.Normalize();
        dz.Normalize();
        const Vector3 r = *this - base;
        Set(r.Dot(dx), r.Dot(dy), r.Dot(dz));
    }

    Vector3& ProjectToPlane(const Vector3& base, const Vector3& normal)
    {
        const Vector3 n = normal;
        *this = *this - n * ((*this - base).Dot(n) / n.Dot(n));
        return *this;
    }
    void ProjectToPlane(const Vector3& base, const Vector3& normal, Vector3& result) const
    {
        result = *this - normal * ((*this - base).Dot(normal) / normal.Dot(normal));
    }
    /// This becomes the vector from point to its projection on the line through the origin along dir.
    Vector3& ProjectToLine(const Vector3& point, const Vector3& dir)
    {
        *this = dir * (point.Dot(dir) / dir.Dot(dir)) - point;
        return *this;
    }
    Vector3 Perpendicular(const Vector3& base, const Vector3& dir) const
    {
        return base + dir * ((*this - base).Dot(dir) / dir.Dot(dir));
    }
    T DistanceToPlane(const Vector3& base, const Vector3& normal) const
    {
        return (*this - base).Dot(normal) / normal.Length();
    }
    T DistanceToLine(const Vector3& base, const Vector3& dir) const
    {
        return dir.Cross(*this - base).Length() / dir.Length();
    }
    /// The vector from this point to the nearest point of the segment p1..p2.
    Vector3 DistanceToLineSegment(const Vector3& p1, const Vector3& p2) const
    {
        const Vector3 d = p2 - p1;
        const T len2 = d.Sqr();
        if (len2 == T(0))
            return p1 - *this;
        T t = (*this - p1).Dot(d) / len2;
        if (t > T(1))
            t = T(1);
        if (t < T(0))
            t = T(0);
        return d * t - (*this - p1);
    }
};

} // namespace Base
