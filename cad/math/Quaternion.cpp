/*
 * Quaternion arithmetic for rotations, stored as x, y, z, w with w the scalar part. Rotations are
 * built from an axis and angle, Euler angles or a matrix, combined with multiply, and applied by
 * rotatePoint as the product q p q*. Blending comes in three forms: lerp is a plain weighted sum,
 * slerp follows the shorter arc with a polynomial, and squad layers three slerpForSquad calls.
 * Results go through destination pointers, and apart from the two shared constants there is no
 * state between calls.
 */
#include "cad/math/Quaternion.h"

#include <cmath>

#include "cad/math/Matrix.h"
#include "cad/math/Vectors.h"

namespace qeloce
{
namespace
{
// Compared with the squared length in inverse but with the length in normalize. A quaternion of
// length 0.0005 is therefore refused by the first (0.00000025) and still scaled by the second.
constexpr double kQuaternionTolerance = static_cast<double>(1e-6f);
constexpr double kSquadTolerance = static_cast<double>(1e-5f);
} // namespace

const Quaternion& Quaternion::identity()
{
    static const Quaternion value(0.0, 0.0, 0.0, 1.0);
    return value;
}

const Quaternion& Quaternion::zero()
{
    static const Quaternion value(0.0, 0.0, 0.0, 0.0);
    return value;
}

void Quaternion::createFromRotationMatrix(const Matrix& m, Quaternion* dst)
{
    m.getRotation(dst);
}

// Angle in radians. The half angle is stored because rotatePoint multiplies by the quaternion on
// both sides. Axis (0, 0, 2) with pi/2 gives about (0, 0, 0.707, 0.707).
void Quaternion::createFromAxisAngle(const Vector3& axis, double angle, Quaternion* dst)
{
    const double halfAngle = angle * 0.5;
    const double s = std::sin(halfAngle);
    Vector3 n(axis);
    n.normalize();
    dst->x = n.x * s;
    dst->y = n.y * s;
    dst->z = n.z * s;
    dst->w = std::cos(halfAngle);
}

// Expanded product qz(roll) x qy(yaw) x qx(pitch): pitch acts first, then yaw, then roll.
// computeEuler relies on this same order.
void Quaternion::createFromEuler(double yaw, double pitch, double roll, Quaternion* dst)
{
    const double cy = std::cos(yaw * 0.5), sy = std::sin(yaw * 0.5);
    const double cx = std::cos(pitch * 0.5), sx = std::sin(pitch * 0.5);
    const double cz = std::cos(roll * 0.5), sz = std::sin(roll * 0.5);
    dst->x = sx * cy * cz - cx * sy * sz;
    dst->y = cx * sy * cz + sx * cy * sz;
    dst->z = cx * cy * sz - sx * sy * cz;
    dst->w = cx * cy * cz + sx * sy * sz;
}

// Conjugate divided by the squared length. On false, dst is left untouched.
bool Quaternion::inverse(Quaternion* dst) const
{
    const double n = x * x + y * y + z * z + w * w;
    if (n == 1.0)
    {
        dst->set(-x, -y, -z, w);
        return true;
    }
    if (n < kQuaternionTolerance)
        return false;
    const double k = 1.0 / n;
    dst->set(-x * k, -y * k, -z * k, w * k);
    return true;
}

void Quaternion::multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst)
{
    // All four sums are finished before dst is written, so dst may be an operand, as in
    // rotatePoint.
    const double rx = q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y;
    const double ry = q1.w * q2.y - q1.x * q2.z + q1.y * q2.w + q1.z * q2.x;
    const double rz = q1.w * q2.z + q1.x * q2.y - q1.y * q2.x + q1.z * q2.w;
    const double rw = q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z;
    dst->set(rx, ry, rz, rw);
}

void Quaternion::normalize(Quaternion* dst) const
{
    const Quaternion src = *this;
    if (dst != this)
        *dst = src;
    double n = src.x * src.x + src.y * src.y + src.z * src.z + src.w * src.w;
    if (n == 1.0)
        return;
    n = std::sqrt(n);
    // Too short to scale: dst keeps the plain copy of the source, and the caller gets no signal.
    if (n < kQuaternionTolerance)
        return;
    n = 1.0 / n;
    dst->x *= n;
    dst->y *= n;
    dst->z *= n;
    dst->w *= n;
}

// Expects unit length, since the conjugate stands in for the inverse; length 2 would stretch the
// point by 4.
void Quaternion::rotatePoint(const Vector3& point, Vector3* dst) const
{
    Quaternion vecQuat(point.x, point.y, point.z, 0.0);
    Quaternion inv;
    conjugate(&inv);
    Quaternion r;
    multiply(*this, vecQuat, &r);
    multiply(r, inv, &r);
    dst->set(r.x, r.y, r.z);
}

// Works on a normalized copy and accepts a null axis. The angle lies between 0 and 2 pi.
double Quaternion::toAxisAngle(Vector3* axis) const
{
    Quaternion q;
    normalize(&q);
    if (axis)
    {
        axis->set(q.x, q.y, q.z);
        axis->normalize();
    }
    return 2.0 * std::acos(q.w);
}

// Undoes createFromEuler for a unit quaternion, with yaw limited to -pi/2 through pi/2 by asin.
void Quaternion::computeEuler(double* yaw, double* pitch, double* roll) const
{
    *yaw = std::asin(2.0 * (w * y - x * z));
    *pitch = std::atan2(2.0 * (w * x + y * z), 1.0 - 2.0 * (x * x + y * y));
    *roll = std::atan2(2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z));
}

// The result is not renormalized: halfway between (0, 0, 0, 1) and (1, 0, 0, 0) the length is
// about 0.707.
void Quaternion::lerp(const Quaternion& q1, const Quaternion& q2, double t, Quaternion* dst)
{
    if (t == 0.0)
    {
        *dst = q1;
        return;
    }
    if (t == 1.0)
    {
        *dst = q2;
        return;
    }
    const double t1 = 1.0 - t;
    dst->set(t1 * q1.x + t * q2.x, t1 * q1.y + t * q2.y, t1 * q1.z + t * q2.z, t1 * q1.w + t * q2.w);
}

void Quaternion::slerp(const Quaternion& q1, const Quaternion& q2, double t, Quaternion* dst)
{
    slerp(q1.x, q1.y, q1.z, q1.w, q2.x, q2.y, q2.z, q2.w, t, &dst->x, &dst->y, &dst->z, &dst->w);
}

void Quaternion::slerp(double q1x, double q1y, double q1z, double q1w, double q2x, double q2y, double q2z,
                       double q2w, double t, double* dstx, double* dsty, double* dstz, double* dstw)
{
    if (t == 0.0)
    {
        *dstx = q1x; *dsty = q1y; *dstz = q1z; *dstw = q1w;
        return;
    }
    if (t == 1.0)
    {
        *dstx = q2x; *dsty = q2y; *dstz = q2z; *dstw = q2w;
        return;
    }
    if (q1x == q2x && q1y == q2y && q1z == q2z && q1w == q2w)
    {
        *dstx = q1x; *dsty = q1y; *dstz = q1z; *dstw = q1w;
        return;
    }

    // A polynomial approximation of the sine ratios of the arc, folded onto the shorter way.
    const double cosAngle = q1x * q2x + q1w * q2w + q1y * q2y + q1z * q2z;
    double alpha = cosAngle >= 0.0 ? 1.0 : -1.0;
    const double halfY = alpha * cosAngle + 1.0;

    // Splits the arc at its midpoint. For t = 0.25, f2a = 0.5 weights q1, f2b = 0 drops q2, and f1
    // = 0.5 weights the midpoint.
    double f2b = t - 0.5;
    double u = f2b >= 0.0 ? f2b : -f2b;
    double f2a = u - f2b;
    f2b += u;
    u += u;
    double f1 = 1.0 - u;

    double k = static_cast<double>(1.09f) - (static_cast<double>(0.476537f) - static_cast<double>(0.0903321f) * halfY) * halfY;
    // One Newton step towards 1 / sqrt(2 * halfY), the factor that gives the sum of the two inputs
    // unit length.
    k *= 1.5 - halfY * k * k;
    const double v = 1.0 - halfY * k;

    auto series = [v](double p) {
        double r = static_cast<double>(-0.00158730159f) + (p - 16.0) * static_cast<double>(0.0000440917108f) * v;
        r = static_cast<double>(0.0333333333f) + r * (p - 9.0) * v;
        r = static_cast<double>(-0.333333333f) + r * (p - 4.0) * v;
        return 1.0 + r * (p - 1.0) * v;
    };
    const double r1 = series(f1 * f1);
    const double r2 = series(u * u);

    f1 *= r1 * k;
    f2a *= r2;
    f2b *= r2;
    alpha *= f1 + f2a;
    const double beta = f1 + f2b;

    const double w = alpha * q1w + beta * q2w;
    const double x = alpha * q1x + beta * q2x;
    const double y = alpha * q1y + beta * q2y;
    const double z = alpha * q1z + beta * q2z;

    // Pull the length back towards 1.
    const double f = 1.5 - 0.5 * (w * w + x * x + y * y + z * z);
    *dstw = w * f;
    *dstx = x * f;
    *dsty = y * f;
    *dstz = z * f;
}

// Expects unit inputs. Unlike slerp it never flips a sign, so c = -0.5 travels the full 120
// degrees.
void Quaternion::slerpForSquad(const Quaternion& q1, const Quaternion& q2, double t, Quaternion* dst)
{
    const double c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    if (std::fabs(c) >= 1.0)
    {
        *dst = q1;
        return;
    }
    const double r = std::sqrt(1.0 - c * c);
    // Nearly equal or opposite inputs return q1, which keeps r from being a vanishing divisor
    // below.
    if (std::fabs(r) <= kSquadTolerance)
    {
        *dst = q1;
        return;
    }
    const double theta = std::acos(c);
    const double a = std::sin((1.0 - t) * theta) / r;
    const double b = std::sin(t * theta) / r;
    dst->set(q1.x * a + q2.x * b, q1.y * a + q2.y * b, q1.z * a + q2.z * b, q1.w * a + q2.w * b);
}

void Quaternion::squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& s1, const Quaternion& s2,
                       double t, Quaternion* dst)
{
    Quaternion a, b;
    slerpForSquad(q1, q2, t, &a);
    slerpForSquad(s1, s2, t, &b);
    // The weight is 0 at both ends and peaks at 0.5 for t = 0.5, so s1 and s2 bend the middle of
    // the curve without moving its ends.
    slerpForSquad(a, b, 2.0 * t * (1.0 - t), dst);
}

} // namespace qeloce
