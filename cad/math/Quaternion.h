#pragma once

namespace qeloce
{
class Matrix;
class Vector3;

/// A double-precision rotation (x, y, z vector part, w scalar part).
class Quaternion
{
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;

    Quaternion() = default;
    Quaternion(double x, double y, double z, double w) : x(x), y(y), z(z), w(w) {}
    explicit Quaternion(const double* array) { set(array); }
    explicit Quaternion(const Matrix& m) { set(m); }
    Quaternion(const Vector3& axis, double angle) { set(axis, angle); }

    static const Quaternion& identity();
    static const Quaternion& zero();

    bool isIdentity() const { return x == 0.0 && y == 0.0 && z == 0.0 && w == 1.0; }
    bool isZero() const { return x == 0.0 && y == 0.0 && z == 0.0 && w == 0.0; }

    /// The rotation of the matrix; the destination stays as it was when the matrix's scale is degenerate.
    static void createFromRotationMatrix(const Matrix& m, Quaternion* dst);
    static void createFromAxisAngle(const Vector3& axis, double angle, Quaternion* dst);
    /// qZ x qY x qX from angles about y, x and z (in that argument order).
    static void createFromEuler(double yaw, double pitch, double roll, Quaternion* dst);

    void conjugate() { conjugate(this); }
    void conjugate(Quaternion* dst) const { dst->set(-x, -y, -z, w); }
    bool inverse() { return inverse(this); }
    bool inverse(Quaternion* dst) const;
    /// This becomes this x q (rotating by q first).
    void multiply(const Quaternion& q) { multiply(*this, q, this); }
    static void multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst);
    void normalize() { normalize(this); }
    void normalize(Quaternion* dst) const;
    void rotatePoint(const Vector3& point, Vector3* dst) const;

    void set(double qx, double qy, double qz, double qw) { x = qx; y = qy; z = qz; w = qw; }
    void set(const double* array) { x = array[0]; y = array[1]; z = array[2]; w = array[3]; }
    void set(const Matrix& m) { createFromRotationMatrix(m, this); }
    void set(const Vector3& axis, double angle) { createFromAxisAngle(axis, angle, this); }
    void set(const Quaternion& q) { *this = q; }
    void setIdentity() { set(0.0, 0.0, 0.0, 1.0); }

    /// The rotation angle in radians; the axis (may be null) receives the normalised vector part.
    double toAxisAngle(Vector3* axis) const;
    void computeEuler(double* yaw, double* pitch, double* roll) const;

    static void lerp(const Quaternion& q1, const Quaternion& q2, double t, Quaternion* dst);
    static void slerp(const Quaternion& q1, const Quaternion& q2, double t, Quaternion* dst);
    /// Spherical interpolation without trigonometry, division or square roots,
    /// folded onto the shorter arc; t = 0 and t = 1 give the ends exactly.
    static void slerp(double q1x, double q1y, double q1z, double q1w, double q2x, double q2y, double q2z, double q2w,
                      double t, double* dstx, double* dsty, double* dstz, double* dstw);
    static void squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& s1, const Quaternion& s2,
                      double t, Quaternion* dst);
    /// Trigonometric slerp that does not fold the arc.
    static void slerpForSquad(const Quaternion& q1, const Quaternion& q2, double t, Quaternion* dst);
};

} // namespace qeloce
