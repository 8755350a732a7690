/*
 * Declares plain value types for two float components and for three or four double components,
 * with the short operations inline and the longer ones defined out of line. Many operations come
 * as a pair: a member that changes the object, and a static or const form that writes to a
 * destination pointer, which must not be null. The components are public and no invariant ties
 * them together, so unit length holds only until the next change. Angles are in radians.
 */
#pragma once

namespace qeloce
{

/// Two single-precision components: the screen position a camera projects to.
class Vector2
{
public:
    float x = 0.0f;
    float y = 0.0f;

    Vector2() = default;
    Vector2(float x, float y) : x(x), y(y) {}
    // Reads two floats from the pointer, so the array must hold at least that many; explicit keeps
    // a bare pointer from turning into a vector unnoticed.
    explicit Vector2(const float* array) { set(array); }
    /// The vector from p1 to p2.
    Vector2(const Vector2& p1, const Vector2& p2) { set(p1, p2); }

    // The constants are returned as references to shared objects; copy one before changing it.
    static const Vector2& zero();
    static const Vector2& one();
    static const Vector2& unitX();
    static const Vector2& unitY();

    // Compares exactly, without a tolerance, so a component of 1e-30 already counts as non-zero;
    // negative zero still counts as zero.
    bool isZero() const { return x == 0.0f && y == 0.0f; }
    bool isOne() const { return x == 1.0f && y == 1.0f; }
    // Unsigned and the same for either argument order; neither vector has to be of unit length.
    static float angle(const Vector2& v1, const Vector2& v2);

    void add(const Vector2& v) { x += v.x; y += v.y; }
    static void add(const Vector2& v1, const Vector2& v2, Vector2* dst);
    void clamp(const Vector2& min, const Vector2& max);
    // Each component is limited on its own, so clamping can change the direction: (4, 2) limited
    // to the range 0 to 2 becomes (2, 2).
    static void clamp(const Vector2& v, const Vector2& min, const Vector2& max, Vector2* dst);
    float distance(const Vector2& v) const;
    // Enough for comparing distances, and it spares the square root that distance takes.
    float distanceSquared(const Vector2& v) const;
    float dot(const Vector2& v) const { return x * v.x + y * v.y; }
    static float dot(const Vector2& v1, const Vector2& v2) { return v1.dot(v2); }
    float length() const;
    float lengthSquared() const { return x * x + y * y; }
    void negate() { x = -x; y = -y; }
    Vector2& normalize();
    // Leaves this vector unchanged unless dst points to it; a vector too short to scale is copied
    // over as it is.
    void normalize(Vector2* dst) const;
    void scale(float s) { x *= s; y *= s; }
    // Scales each axis by its own factor, so (2, 3) scaled by (10, 1) becomes (20, 3).
    void scale(const Vector2& s) { x *= s.x; y *= s.y; }
    /// Rotates this point counter-clockwise about the point by the angle in radians.
    void rotate(const Vector2& point, float angle);
    void set(float vx, float vy) { x = vx; y = vy; }
    void set(const float* array) { x = array[0]; y = array[1]; }
    void set(const Vector2& v) { *this = v; }
    // The order is end minus start: from (1, 1) to (4, 5) gives (3, 4).
    void set(const Vector2& p1, const Vector2& p2) { x = p2.x - p1.x; y = p2.y - p1.y; }
    void subtract(const Vector2& v) { x -= v.x; y -= v.y; }
    static void subtract(const Vector2& v1, const Vector2& v2, Vector2* dst);
    /// Moves towards the target by elapsed / (elapsed + response); nothing for elapsed <= 0.
    void smooth(const Vector2& target, float elapsedTime, float responseTime);
};

/// Three double-precision components: positions, directions, scales and normals of the CAD scene.
class Vector3
{
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Vector3() = default;
    Vector3(double x, double y, double z) : x(x), y(y), z(z) {}
    // Takes three consecutive doubles from the array, in the order x, y, z.
    explicit Vector3(const double* array) { set(array); }
    // The vector from p1 to p2, not a pair of points: the arguments are subtracted and neither is
    // kept.
    Vector3(const Vector3& p1, const Vector3& p2) { set(p1, p2); }

    /// Red in bits 16..23, green in 8..15, blue in 0..7, each scaled to 0..1.
    static Vector3 fromColor(unsigned int color);

    static const Vector3& zero();
    static const Vector3& one();
    static const Vector3& unitX();
    static const Vector3& unitY();
    static const Vector3& unitZ();

    bool isZero() const { return x == 0.0 && y == 0.0 && z == 0.0; }
    bool isOne() const { return x == 1.0 && y == 1.0 && z == 1.0; }
    // In radians from 0 to pi. It is worked out through single precision, so expect about seven
    // significant digits from the double result.
    static double angle(const Vector3& v1, const Vector3& v2);

    void add(const Vector3& v) { x += v.x; y += v.y; z += v.z; }
    static void add(const Vector3& v1, const Vector3& v2, Vector3* dst);
    void clamp(const Vector3& min, const Vector3& max);
    static void clamp(const Vector3& v, const Vector3& min, const Vector3& max, Vector3* dst);
    /// This vector becomes this x v.
    void cross(const Vector3& v);
    // Right-handed and dependent on order: unitX x unitY is unitZ, and swapping the arguments
    // negates the result. Parallel vectors give zero.
    static void cross(const Vector3& v1, const Vector3& v2, Vector3* dst);
    double distance(const Vector3& v) const;
    double distanceSquared(const Vector3& v) const;
    double dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    static double dot(const Vector3& v1, const Vector3& v2) { return v1.dot(v2); }
    double length() const;
    // Equals the dot product of the vector with itself; normalize tests it against 1 before taking
    // a root.
    double lengthSquared() const { return x * x + y * y + z * z; }
    void negate() { x = -x; y = -y; z = -z; }
    /// Scales to unit length; a vector too short to scale stays as it is.
    Vector3& normalize();
    void normalize(Vector3* dst) const;
    void scale(double s) { x *= s; y *= s; z *= s; }
    void set(double vx, double vy, double vz) { x = vx; y = vy; z = vz; }
    void set(const double* array) { x = array[0]; y = array[1]; z = array[2]; }
    void set(const Vector3& v) { *this = v; }
    void set(const Vector3& p1, const Vector3& p2) { x = p2.x - p1.x; y = p2.y - p1.y; z = p2.z - p1.z; }
    void subtract(const Vector3& v) { x -= v.x; y -= v.y; z -= v.z; }
    static void subtract(const Vector3& v1, const Vector3& v2, Vector3* dst);
    // Each call covers the fraction elapsed / (elapsed + response) of what is left, so repeated
    // calls close in on the target in shrinking steps: with a fraction of one half, 8 units left
    // become 4, then 2.
    void smooth(const Vector3& target, double elapsedTime, double responseTime);
};

/// Four double-precision components: homogeneous coordinates and four-number values.
class Vector4
{
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // Starts at 0, unlike the scalar part of Quaternion, so a default Vector4 is all zeros and not
    // the identity rotation.
    double w = 0.0;

    Vector4() = default;
    Vector4(double x, double y, double z, double w) : x(x), y(y), z(z), w(w) {}
    explicit Vector4(const double* array) { set(array); }
    Vector4(const Vector4& p1, const Vector4& p2) { set(p1, p2); }

    /// Red, green, blue and alpha from the highest byte down, each scaled to 0..1.
    static Vector4 fromColor(unsigned int color);

    static const Vector4& zero();
    static const Vector4& one();
    static const Vector4& unitX();
    static const Vector4& unitY();
    static const Vector4& unitZ();
    static const Vector4& unitW();

    bool isZero() const { return x == 0.0 && y == 0.0 && z == 0.0 && w == 0.0; }
    bool isOne() const { return x == 1.0 && y == 1.0 && z == 1.0 && w == 1.0; }
    // Treats the values as four-dimensional vectors; for two unit quaternions this is half the
    // rotation that separates them.
    static double angle(const Vector4& v1, const Vector4& v2);

    // w takes part like any other component: adding two points with w = 1 gives w = 2, and
    // subtracting them gives w = 0, the form of a direction.
    void add(const Vector4& v) { x += v.x; y += v.y; z += v.z; w += v.w; }
    static void add(const Vector4& v1, const Vector4& v2, Vector4* dst);
    void clamp(const Vector4& min, const Vector4& max);
    static void clamp(const Vector4& v, const Vector4& min, const Vector4& max, Vector4* dst);
    double distance(const Vector4& v) const;
    double distanceSquared(const Vector4& v) const;
    double dot(const Vector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    static double dot(const Vector4& v1, const Vector4& v2) { return v1.dot(v2); }
    double length() const;
    double lengthSquared() const { return x * x + y * y + z * z + w * w; }
    void negate() { x = -x; y = -y; z = -z; w = -w; }
    Vector4& normalize();
    void normalize(Vector4* dst) const;
    // Scales w as well, so a homogeneous point still stands for the same position afterwards, as
    // long as the factor is not zero.
    void scale(double s) { x *= s; y *= s; z *= s; w *= s; }
    void set(double vx, double vy, double vz, double vw) { x = vx; y = vy; z = vz; w = vw; }
    void set(const double* array) { x = array[0]; y = array[1]; z = array[2]; w = array[3]; }
    void set(const Vector4& v) { *this = v; }
    void set(const Vector4& p1, const Vector4& p2)
    {
        x = p2.x - p1.x; y = p2.y - p1.y; z = p2.z - p1.z; w = p2.w - p1.w;
    }
    void subtract(const Vector4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; }
    static void subtract(const Vector4& v1, const Vector4& v2, Vector4* dst);
};

} // namespace qeloce
