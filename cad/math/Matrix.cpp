/*
 * Implements a 4x4 matrix of doubles for 3D transformations acting on column vectors. The elements
 * are stored column by column: m[0..2], m[4..6] and m[8..10] are the images of the X, Y and Z
 * axes, and m[12..14] is the translation. The static create functions overwrite a destination, and
 * the rotate, scale and translate methods build such a matrix and multiply it on the right, so the
 * newest step acts first on a point. In-place forms pass this as destination, which works because
 * products, transpose and inverse finish in a local buffer. Angles are in radians, except the
 * field of view in degrees.
 */
#include "cad/math/Matrix.h"

#include <cmath>
#include <cstring>

#include "cad/math/Quaternion.h"
#include "cad/math/Vectors.h"
#include "cad/scene/Logger.h"

namespace qeloce
{
namespace
{
// The constants are rounded to float and then widened, so they differ slightly from double
// literals with the same digits. Changing them to plain doubles would shift results and
// comparisons in the last places.
constexpr double kMatrixEpsilon = static_cast<double>(2e-37f);
constexpr double kTolerance = static_cast<double>(1e-6f);
constexpr double kPiOver180 = static_cast<double>(0.0174532925f);
constexpr double kPiOver2 = static_cast<double>(1.57079632679489661923f);

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Computes dst = a * b, where b acts first on a vector. Each pass combines the columns of a with
// the weights in one column of b. The local array allows dst to be a or b, which the in-place
// multiply relies on.
void multiplyArrays(const double* a, const double* b, double* dst)
{
    double p[16];
    for (int c = 0; c < 4; ++c)
    {
        const double b0 = b[4 * c], b1 = b[4 * c + 1], b2 = b[4 * c + 2], b3 = b[4 * c + 3];
        p[4 * c + 0] = a[0] * b0 + a[4] * b1 + a[8] * b2 + a[12] * b3;
        p[4 * c + 1] = a[1] * b0 + a[5] * b1 + a[9] * b2 + a[13] * b3;
        p[4 * c + 2] = a[2] * b0 + a[6] * b1 + a[10] * b2 + a[14] * b3;
        p[4 * c + 3] = a[3] * b0 + a[7] * b1 + a[11] * b2 + a[15] * b3;
    }
    std::memcpy(dst, p, sizeof p);
}

/// The 2x2 minors of rows 0 and 1 (a) and of rows 2 and 3 (b), shared by the determinant and the inverse.
struct Minors
{
    // The a values come from m[0..7] and the b values from m[8..15], two elements of each column
    // pair at a time. For a diagonal of 2, 3, 4, 1 only a0 = 6 and b5 = 4 contribute, and the
    // determinant is 24.
    explicit Minors(const double* m)
        : a0(m[0] * m[5] - m[4] * m[1]), a1(m[0] * m[6] - m[4] * m[2]), a2(m[0] * m[7] - m[4] * m[3]),
          a3(m[1] * m[6] - m[5] * m[2]), a4(m[1] * m[7] - m[5] * m[3]), a5(m[2] * m[7] - m[6] * m[3]),
          b0(m[8] * m[13] - m[12] * m[9]), b1(m[8] * m[14] - m[12] * m[10]), b2(m[8] * m[15] - m[12] * m[11]),
          b3(m[9] * m[14] - m[13] * m[10]), b4(m[9] * m[15] - m[13] * m[11]), b5(m[10] * m[15] - m[14] * m[11])
    {
    }
    double determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }

    double a0, a1, a2, a3, a4, a5;
    double b0, b1, b2, b3, b4, b5;
};
} // namespace

Matrix::Matrix()
{
    std::memcpy(m, kIdentity, sizeof m);
}

Matrix::Matrix(double m11, double m12, double m13, double m14, double m21, double m22, double m23, double m24,
               double m31, double m32, double m33, double m34, double m41, double m42, double m43, double m44)
{
    set(m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44);
}

// The array is read in storage order, column by column, unlike the sixteen-value constructor,
// whose arguments come row by row.
Matrix::Matrix(const double* array)
{
    set(array);
}

// The shared constant is created on the first call and lives until the program ends, so the
// reference may be kept.
const Matrix& Matrix::identity()
{
    static const Matrix value;
    return value;
}

const Matrix& Matrix::zero()
{
    static const Matrix value(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return value;
}

// Makes the world-to-view matrix. The view looks along its -Z axis, so zaxis points from the
// target back to the eye. up only has to be roughly upward, as yaxis is recomputed at right
// angles, but it must not be parallel to the viewing line: the cross product would vanish and
// leave no X axis.
void Matrix::createLookAt(const Vector3& eye, const Vector3& target, const Vector3& up, Matrix* dst)
{
    Vector3 upv = up;
    upv.normalize();
    Vector3 zaxis;
    Vector3::subtract(eye, target, &zaxis);
    zaxis.normalize();
    Vector3 xaxis;
    Vector3::cross(upv, zaxis, &xaxis);
    xaxis.normalize();
    Vector3 yaxis;
    Vector3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    double* d = dst->m;
    // The axes are written across the columns, as rows, which makes this block the inverse of the
    // camera's rotation.
    d[0] = xaxis.x; d[1] = yaxis.x; d[2] = zaxis.x; d[3] = 0;
    d[4] = xaxis.y; d[5] = yaxis.y; d[6] = zaxis.y; d[7] = 0;
    d[8] = xaxis.z; d[9] = yaxis.z; d[10] = zaxis.z; d[11] = 0;
    // Moves the eye to the origin after the rotation. For an eye at (0, 0, 5) looking at the
    // origin with +Y up, d[14] is -5, so the target ends up at z = -5.
    d[12] = -xaxis.dot(eye);
    d[13] = -yaxis.dot(eye);
    d[14] = -zaxis.dot(eye);
    d[15] = 1;
}

void Matrix::createLookAt(double eyeX, double eyeY, double eyeZ, double targetX, double targetY, double targetZ,
                          double upX, double upY, double upZ, Matrix* dst)
{
    createLookAt(Vector3(eyeX, eyeY, eyeZ), Vector3(targetX, targetY, targetZ), Vector3(upX, upY, upZ), dst);
}

// Makes a perspective projection from a vertical field of view in degrees and the width to height
// ratio. Depth runs from -1 at the near plane to 1 at the far plane after division by w. With near
// 1 and far 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 over w = 1, and z = -3 gives 3 over w
// = 3. Equal planes would divide by zero.
void Matrix::createPerspective(double fieldOfView, double aspectRatio, double zNearPlane, double zFarPlane,
                               Matrix* dst)
{
    const double theta = fieldOfView * kPiOver180 * 0.5;
    if (std::fabs(std::fmod(theta, kPiOver2)) < kTolerance)
    {
        // The text keeps its integer conversions; the values are passed as integers to match them.
        reportInvalidArgument("createPerspective",
                              "Invalid field of view value (%d) causes attempted calculation tan(%d), which is undefined.",
                              static_cast<int>(fieldOfView), static_cast<int>(theta));
    }
    const double divisor = std::tan(theta);
    const double f = 1.0 / divisor;
    const double k = 1.0 / (zFarPlane - zNearPlane);
    dst->setZero();
    dst->m[0] = (1.0 / aspectRatio) * f;
    dst->m[5] = f;
    dst->m[10] = -(zFarPlane + zNearPlane) * k;
    // Copies -z into w, so the later division shrinks distant points; m[15] stays 0 for the same
    // reason.
    dst->m[11] = -1.0;
    dst->m[14] = zFarPlane * -2.0 * zNearPlane * k;
}

void Matrix::createOrthographic(double width, double height, double zNearPlane, double zFarPlane, Matrix* dst)
{
    const double halfWidth = width * 0.5;
    const double halfHeight = height * 0.5;
    // Centres the volume on the view axis: a width of 4 becomes left -2 and right 2.
    createOrthographicOffCenter(-halfWidth, halfWidth, -halfHeight, halfHeight, zNearPlane, zFarPlane, dst);
}

// Maps the box to -1..1 in X and Y but to 0..1 in depth, unlike the -1..1 depth of
// createPerspective. With left 0 and right 4, m[0] is 0.5 and m[12] is -1, so x = 0 goes to -1 and
// x = 4 to 1. With near 1 and far 3, z = -1 goes to 0 and z = -3 to 1. Opposite bounds must
// differ, as each difference is a divisor.
void Matrix::createOrthographicOffCenter(double left, double right, double bottom, double top, double zNearPlane,
                                         double zFarPlane, Matrix* dst)
{
    dst->setZero();
    dst->m[0] = 2.0 / (right - left);
    dst->m[5] = 2.0 / (top - bottom);
    dst->m[10] = 1.0 / (zNearPlane - zFarPlane);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (bottom + top) / (bottom - top);
    dst->m[14] = zNearPlane / (zNearPlane - zFarPlane);
    dst->m[15] = 1.0;
}

namespace
{
// Places an object at its position and turns it to the camera. The forward vector is optional and
// serves only when object and camera nearly coincide; without it the matrix is then a plain
// translation.
void billboard(const Vector3& objectPosition, const Vector3& cameraPosition, const Vector3& cameraUpVector,
               const Vector3* cameraForwardVector, Matrix* dst)
{
    Vector3 delta(objectPosition, cameraPosition);
    // The squared length is compared with the tolerance, so the limit on the distance itself is
    // about 0.001.
    const bool isSufficientDelta = delta.lengthSquared() > kTolerance;

    dst->setIdentity();
    dst->m[12] = objectPosition.x;
    dst->m[13] = objectPosition.y;
    dst->m[14] = objectPosition.z;

    if (cameraForwardVector || isSufficientDelta)
    {
        // The fallback target lies one forward vector behind the object, which is where a camera
        // looking along that vector would be.
        Vector3 target;
        if (isSufficientDelta)
            target = cameraPosition;
        else
            Vector3::subtract(objectPosition, *cameraForwardVector, &target);

        Matrix lookAt;
        Matrix::createLookAt(objectPosition, target, cameraUpVector, &lookAt);
        double* d = dst->m;
        const double* l = lookAt.m;
        // createLookAt gives a world-to-view rotation; copying it transposed inverts it into
        // object-to-world. The object's -Z axis then points at the target.
        d[0] = l[0]; d[1] = l[4]; d[2] = l[8];
        d[4] = l[1]; d[5] = l[5]; d[6] = l[9];
        d[8] = l[2]; d[9] = l[6]; d[10] = l[10];
    }
}
} // namespace

void Matrix::createBillboard(const Vector3& objectPosition, const Vector3& cameraPosition,
                             const Vector3& cameraUpVector, Matrix* dst)
{
    billboard(objectPosition, cameraPosition, cameraUpVector, nullptr, dst);
}

void Matrix::createBillboard(const Vector3& objectPosition, const Vector3& cameraPosition,
                             const Vector3& cameraUpVector, const Vector3& cameraForwardVector, Matrix* dst)
{
    billboard(objectPosition, cameraPosition, cameraUpVector, &cameraForwardVector, dst);
}

void Matrix::createScale(const Vector3& scale, Matrix* dst)
{
    createScale(scale.x, scale.y, scale.z, dst);
}

void Matrix::createScale(double xScale, double yScale, double zScale, Matrix* dst)
{
    dst->setIdentity();
    dst->m[0] = xScale;
    dst->m[5] = yScale;
    dst->m[10] = zScale;
}

// Expects a unit quaternion and does not normalise it. For z = w = 0.7071, zz2 and wz2 are 1, so
// d[0] is 0, d[1] is 1 and d[4] is -1: a quarter turn taking +X to +Y.
void Matrix::createRotation(const Quaternion& q, Matrix* dst)
{
    const double x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const double xx2 = q.x * x2, yy2 = q.y * y2, zz2 = q.z * z2;
    const double xy2 = q.x * y2, xz2 = q.x * z2, yz2 = q.y * z2;
    const double wx2 = q.w * x2, wy2 = q.w * y2, wz2 = q.w * z2;
    double* d = dst->m;
    d[0] = 1.0 - yy2 - zz2; d[1] = xy2 + wz2; d[2] = xz2 - wy2; d[3] = 0.0;
    d[4] = xy2 - wz2; d[5] = 1.0 - xx2 - zz2; d[6] = yz2 + wx2; d[7] = 0.0;
    d[8] = xz2 + wy2; d[9] = yz2 - wx2; d[10] = 1.0 - xx2 - yy2; d[11] = 0.0;
    d[12] = 0.0; d[13] = 0.0; d[14] = 0.0; d[15] = 1.0;
}

// Builds the rotation from the axis-angle formula; a positive angle turns counter-clockwise when
// seen from the tip of the axis.
void Matrix::createRotation(const Vector3& axis, double angle, Matrix* dst)
{
    double x = axis.x, y = axis.y, z = axis.z;
    const double n = x * x + y * y + z * z;
    // An axis of exact unit length skips the square root. One no longer than the tolerance is used
    // as given, to avoid dividing by almost nothing.
    if (n != 1.0)
    {
        const double len = std::sqrt(n);
        if (len > kTolerance)
        {
            x /= len;
            y /= len;
            z /= len;
        }
    }
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    double* d = dst->m;
    d[0] = t * x * x + c; d[1] = t * x * y + s * z; d[2] = t * x * z - s * y; d[3] = 0.0;
    d[4] = t * x * y - s * z; d[5] = t * y * y + c; d[6] = t * y * z + s * x; d[7] = 0.0;
    d[8] = t * x * z + s * y; d[9] = t * y * z - s * x; d[10] = t * z * z + c; d[11] = 0.0;
    d[12] = 0.0; d[13] = 0.0; d[14] = 0.0; d[15] = 1.0;
}

// A positive quarter turn takes +Y to +Z.
void Matrix::createRotationX(double angle, Matrix* dst)
{
    dst->setIdentity();
    const double c = std::cos(angle), s = std::sin(angle);
    dst->m[5] = c; dst->m[6] = s; dst->m[9] = -s; dst->m[10] = c;
}

// A positive quarter turn takes +Z to +X, which is why the minus sign sits at m[2] here.
void Matrix::createRotationY(double angle, Matrix* dst)
{
    dst->setIdentity();
    const double c = std::cos(angle), s = std::sin(angle);
    dst->m[0] = c; dst->m[2] = -s; dst->m[8] = s; dst->m[10] = c;
}

// A positive quarter turn takes +X to +Y.
void Matrix::createRotationZ(double angle, Matrix* dst)
{
    dst->setIdentity();
    const double c = std::cos(angle), s = std::sin(angle);
    dst->m[0] = c; dst->m[1] = s; dst->m[4] = -s; dst->m[5] = c;
}

// The product is Y * X * Z, so a point is rolled about Z first, then pitched about X and last
// yawed about Y. Changing the order of the multiplications gives another orientation.
void Matrix::createFromEuler(double yaw, double pitch, double roll, Matrix* dst)
{
    Matrix r;
    createRotationY(yaw, dst);
    createRotationX(pitch, &r);
    dst->multiply(r);
    createRotationZ(roll, &r);
    dst->multiply(r);
}

void Matrix::createTranslation(const Vector3& t, Matrix* dst)
{
    createTranslation(t.x, t.y, t.z, dst);
}

void Matrix::createTranslation(double x, double y, double z, Matrix* dst)
{
    dst->setIdentity();
    dst->m[12] = x;
    dst->m[13] = y;
    dst->m[14] = z;
}

void Matrix::add(double scalar) { add(scalar, this); }

// The scalar goes into all sixteen elements, the bottom row and the translation included.
void Matrix::add(double scalar, Matrix* dst) const
{
    for (int i = 0; i < 16; ++i)
        dst->m[i] = m[i] + scalar;
}

void Matrix::add(const Matrix& other) { add(*this, other, this); }

void Matrix::add(const Matrix& m1, const Matrix& m2, Matrix* dst)
{
    for (int i = 0; i < 16; ++i)
        dst->m[i] = m1.m[i] + m2.m[i];
}

void Matrix::subtract(const Matrix& other) { subtract(*this, other, this); }

void Matrix::subtract(const Matrix& m1, const Matrix& m2, Matrix* dst)
{
    for (int i = 0; i < 16; ++i)
        dst->m[i] = m1.m[i] - m2.m[i];
}

void Matrix::multiply(double scalar) { multiply(*this, scalar, this); }

void Matrix::multiply(double scalar, Matrix* dst) const { multiply(*this, scalar, dst); }

// Scales the whole array, m[15] too, so this is plain matrix arithmetic; scale() is the geometric
// scaling.
void Matrix::multiply(const Matrix& src, double scalar, Matrix* dst)
{
    for (int i = 0; i < 16; ++i)
        dst->m[i] = src.m[i] * scalar;
}

// The result is this * other, so other takes effect before the existing transformation.
void Matrix::multiply(const Matrix& other) { multiplyArrays(m, other.m, m); }

void Matrix::multiply(const Matrix& m1, const Matrix& m2, Matrix* dst) { multiplyArrays(m1.m, m2.m, dst->m); }

void Matrix::negate() { negate(this); }

void Matrix::negate(Matrix* dst) const
{
    for (int i = 0; i < 16; ++i)
        dst->m[i] = -m[i];
}

void Matrix::transpose() { transpose(this); }

void Matrix::transpose(Matrix* dst) const
{
    // The elements are gathered first because dst may be this matrix, where direct writes would
    // destroy values still to be read.
    const double t[16] = {m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13],
                          m[2], m[6], m[10], m[14], m[3], m[7], m[11], m[15]};
    std::memcpy(dst->m, t, sizeof t);
}

double Matrix::determinant() const
{
    return Minors(m).determinant();
}

// Splits the matrix into translation, scale and rotation, where a null pointer skips that part. It
// fails only when a rotation is wanted and an axis has practically no length; translation and
// scale have been written by then, but the rotation has not. The split assumes perpendicular axes,
// since shear has no place in the outputs.
bool Matrix::decompose(Vector3* scale, Quaternion* rotation, Vector3* translation) const
{
    if (translation)
        translation->set(m[12], m[13], m[14]);
    if (!scale && !rotation)
        return true;

    Vector3 xaxis(m[0], m[1], m[2]);
    Vector3 yaxis(m[4], m[5], m[6]);
    Vector3 zaxis(m[8], m[9], m[10]);
    const double scaleX = xaxis.length();
    const double scaleY = yaxis.length();
    double scaleZ = zaxis.length();
    // Axis lengths are never negative, so a mirrored matrix has its sign put on Z. A diagonal of
    // -2, 3, 4 yields scale (2, 3, -4) with a half turn about Y.
    if (determinant() < 0)
        scaleZ = -scaleZ;
    if (scale)
        scale->set(scaleX, scaleY, scaleZ);
    if (!rotation)
        return true;

    if (scaleX < kMatrixEpsilon || scaleY < kMatrixEpsilon || std::fabs(scaleZ) < kMatrixEpsilon)
        return false;

    // Dividing by the signed scale leaves a proper rotation, which a quaternion can represent.
    xaxis.scale(1.0 / scaleX);
    yaxis.scale(1.0 / scaleY);
    zaxis.scale(1.0 / scaleZ);

    // This sum equals four times w squared. Above 1, w exceeds 0.5 and can serve as divisor: the
    // identity gives 4, so s is 0.25 and w is 1.
    const double trace = xaxis.x + yaxis.y + zaxis.z + 1.0;
    if (trace > 1.0)
    {
        const double s = 0.5 / std::sqrt(trace);
        rotation->w = 0.25 / s;
        rotation->x = (yaxis.z - zaxis.y) * s;
        rotation->y = (zaxis.x - xaxis.z) * s;
        rotation->z = (xaxis.y - yaxis.x) * s;
    }
    else if (xaxis.x > yaxis.y && xaxis.x > zaxis.z)
    {
        // Here w may be close to zero, so the component belonging to the largest diagonal element
        // is found first and the others are derived from it. The two branches below do the same
        // for y and z.
        const double s = 0.5 / std::sqrt(1.0 + xaxis.x - yaxis.y - zaxis.z);
        rotation->w = (yaxis.z - zaxis.y) * s;
        rotation->x = 0.25 / s;
        rotation->y = (yaxis.x + xaxis.y) * s;
        rotation->z = (zaxis.x + xaxis.z) * s;
    }
    else if (yaxis.y > zaxis.z)
    {
        const double s = 0.5 / std::sqrt(1.0 + yaxis.y - xaxis.x - zaxis.z);
        rotation->w = (zaxis.x - xaxis.z) * s;
        rotation->x = (yaxis.x + xaxis.y) * s;
        rotation->y = 0.25 / s;
        rotation->z = (zaxis.y + yaxis.z) * s;
    }
    else
    {
        const double s = 0.5 / std::sqrt(1.0 + zaxis.z - xaxis.x - yaxis.y);
        rotation->w = (xaxis.y - yaxis.x) * s;
        rotation->x = (zaxis.x + xaxis.z) * s;
        rotation->y = (zaxis.y + yaxis.z) * s;
        rotation->z = 0.25 / s;
    }
    return true;
}

void Matrix::getScale(Vector3* scale) const { decompose(scale, nullptr, nullptr); }

// The result must be checked: on false the quaternion keeps its previous value.
bool Matrix::getRotation(Quaternion* rotation) const { return decompose(nullptr, rotation, nullptr); }

// With no scale or rotation requested, decompose returns right after copying the translation, even
// for a singular matrix.
void Matrix::getTranslation(Vector3* translation) const { decompose(nullptr, nullptr, translation); }

// The direction getters return the axis columns with their scale, not unit vectors. Right, up and
// back are +X, +Y and +Z; the opposite ones are negated.
void Matrix::getUpVector(Vector3* dst) const { dst->set(m[4], m[5], m[6]); }
void Matrix::getDownVector(Vector3* dst) const { dst->set(-m[4], -m[5], -m[6]); }
void Matrix::getLeftVector(Vector3* dst) const { dst->set(-m[0], -m[1], -m[2]); }
void Matrix::getRightVector(Vector3* dst) const { dst->set(m[0], m[1], m[2]); }
void Matrix::getForwardVector(Vector3* dst) const { dst->set(-m[8], -m[9], -m[10]); }
void Matrix::getBackVector(Vector3* dst) const { dst->set(m[8], m[9], m[10]); }

bool Matrix::invert() { return invert(this); }

// Inverts through the adjugate divided by the determinant. A matrix whose determinant is
// practically zero returns false and leaves dst unchanged.
bool Matrix::invert(Matrix* dst) const
{
    const Minors minors(m);
    const double det = minors.determinant();
    if (std::fabs(det) <= kMatrixEpsilon)
        return false;

    const double a0 = minors.a0, a1 = minors.a1, a2 = minors.a2, a3 = minors.a3, a4 = minors.a4, a5 = minors.a5;
    const double b0 = minors.b0, b1 = minors.b1, b2 = minors.b2, b3 = minors.b3, b4 = minors.b4, b5 = minors.b5;
    // Collected apart from dst, which may be this matrix. For a uniform scale of 2 the determinant
    // is 8 and inv[0] is 2 * 2 = 4, so the final element is 0.5.
    double inv[16];
    inv[0] = m[5] * b5 - m[6] * b4 + m[7] * b3;
    inv[1] = -m[1] * b5 + m[2] * b4 - m[3] * b3;
    inv[2] = m[13] * a5 - m[14] * a4 + m[15] * a3;
    inv[3] = -m[9] * a5 + m[10] * a4 - m[11] * a3;
    inv[4] = -m[4] * b5 + m[6] * b2 - m[7] * b1;
    inv[5] = m[0] * b5 - m[2] * b2 + m[3] * b1;
    inv[6] = -m[12] * a5 + m[14] * a2 - m[15] * a1;
    inv[7] = m[8] * a5 - m[10] * a2 + m[11] * a1;
    inv[8] = m[4] * b4 - m[5] * b2 + m[7] * b0;
    inv[9] = -m[0] * b4 + m[1] * b2 - m[3] * b0;
    inv[10] = m[12] * a4 - m[13] * a2 + m[15] * a0;
    inv[11] = -m[8] * a4 + m[9] * a2 - m[11] * a0;
    inv[12] = -m[4] * b3 + m[5] * b1 - m[6] * b0;
    inv[13] = m[0] * b3 - m[1] * b1 + m[2] * b0;
    inv[14] = -m[12] * a3 + m[13] * a1 - m[14] * a0;
    inv[15] = m[8] * a3 - m[9] * a1 + m[10] * a0;
    const double k = 1.0 / det;
    for (int i = 0; i < 16; ++i)
        dst->m[i] = inv[i] * k;
    return true;
}

bool Matrix::isIdentity() const
{
    // Compares bytes, without tolerance: rounding residue, or a -0.0 in place of 0.0, already
    // makes the answer false.
    return std::memcmp(m, kIdentity, sizeof m) == 0;
}

void Matrix::rotate(const Quaternion& q) { rotate(q, this); }

// The rotation is multiplied on the right, so it turns about the matrix's own axes and leaves the
// translation column as it is. The other rotate methods work likewise.
void Matrix::rotate(const Quaternion& q, Matrix* dst) const
{
    Matrix r;
    createRotation(q, &r);
    multiply(*this, r, dst);
}

void Matrix::rotate(const Vector3& axis, double angle) { rotate(axis, angle, this); }

void Matrix::rotate(const Vector3& axis, double angle, Matrix* dst) const
{
    Matrix r;
    createRotation(axis, angle, &r);
    multiply(*this, r, dst);
}

void Matrix::rotateX(double angle) { rotateX(angle, this); }

void Matrix::rotateX(double angle, Matrix* dst) const
{
    Matrix r;
    createRotationX(angle, &r);
    multiply(*this, r, dst);
}

void Matrix::rotateY(double angle) { rotateY(angle, this); }

void Matrix::rotateY(double angle, Matrix* dst) const
{
    Matrix r;
    createRotationY(angle, &r);
    multiply(*this, r, dst);
}

void Matrix::rotateZ(double angle) { rotateZ(angle, this); }

void Matrix::rotateZ(double angle, Matrix* dst) const
{
    Matrix r;
    createRotationZ(angle, &r);
    multiply(*this, r, dst);
}

void Matrix::scale(double value) { scale(value, value, value, this); }

void Matrix::scale(double value, Matrix* dst) const { scale(value, value, value, dst); }

void Matrix::scale(double xScale, double yScale, double zScale) { scale(xScale, yScale, zScale, this); }

// Right multiplication stretches the three axis columns and keeps the translation. Left
// multiplication would move the origin as well.
void Matrix::scale(double xScale, double yScale, double zScale, Matrix* dst) const
{
    Matrix s;
    createScale(xScale, yScale, zScale, &s);
    multiply(*this, s, dst);
}

void Matrix::scale(const Vector3& s) { scale(s.x, s.y, s.z, this); }

void Matrix::scale(const Vector3& s, Matrix* dst) const { scale(s.x, s.y, s.z, dst); }

void Matrix::translate(double x, double y, double z) { translate(x, y, z, this); }

// The offset is taken in the local frame: on a matrix that scales by 2, translating by (1, 0, 0)
// moves the origin to (2, 0, 0).
void Matrix::translate(double x, double y, double z, Matrix* dst) const
{
    Matrix t;
    createTranslation(x, y, z, &t);
    multiply(*this, t, dst);
}

void Matrix::translate(const Vector3& t) { translate(t.x, t.y, t.z, this); }

void Matrix::translate(const Vector3& t, Matrix* dst) const { translate(t.x, t.y, t.z, dst); }

void Matrix::set(double m11, double m12, double m13, double m14, double m21, double m22, double m23, double m24,
                 double m31, double m32, double m33, double m34, double m41, double m42, double m43, double m44)
{
    // The arguments arrive row by row and are stored by column, so m12 goes to m[4], and m14, m24
    // and m34 become the translation.
    m[0] = m11; m[1] = m21; m[2] = m31; m[3] = m41;
    m[4] = m12; m[5] = m22; m[6] = m32; m[7] = m42;
    m[8] = m13; m[9] = m23; m[10] = m33; m[11] = m43;
    m[12] = m14; m[13] = m24; m[14] = m34; m[15] = m44;
}

// Copies sixteen doubles in storage order; memmove permits the source to overlap this matrix.
void Matrix::set(const double* array) { std::memmove(m, array, sizeof m); }

void Matrix::set(const Matrix& other) { std::memmove(m, other.m, sizeof m); }

void Matrix::setIdentity() { std::memcpy(m, kIdentity, sizeof m); }

// All-zero bytes represent 0.0 in IEEE doubles. The projection builders call this first so that
// elements they do not set are zero.
void Matrix::setZero() { std::memset(m, 0, sizeof m); }

// With w = 1 the translation applies. The coordinates are passed by value, so writing the result
// back into the same point is fine.
void Matrix::transformPoint(Vector3* point) const { transformVector(point->x, point->y, point->z, 1.0, point); }

void Matrix::transformPoint(const Vector3& point, Vector3* dst) const
{
    transformVector(point.x, point.y, point.z, 1.0, dst);
}

// With w = 0 the translation drops out, as suits directions and offsets.
void Matrix::transformVector(Vector3* vector) const { transformVector(vector->x, vector->y, vector->z, 0.0, vector); }

void Matrix::transformVector(const Vector3& vector, Vector3* dst) const
{
    transformVector(vector.x, vector.y, vector.z, 0.0, dst);
}

// Yields only x, y and z; the bottom row is not evaluated and nothing is divided by w. A
// perspective projection therefore needs the Vector4 overload, followed by the division.
void Matrix::transformVector(double x, double y, double z, double w, Vector3* dst) const
{
    dst->set(x * m[0] + y * m[4] + z * m[8] + w * m[12], x * m[1] + y * m[5] + z * m[9] + w * m[13],
             x * m[2] + y * m[6] + z * m[10] + w * m[14]);
}

void Matrix::transformVector(Vector4* vector) const { transformVector(*vector, vector); }

// All four results are computed before set() is entered, so dst may be the input vector.
void Matrix::transformVector(const Vector4& v, Vector4* dst) const
{
    dst->set(v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
             v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14], v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]);
}

} // namespace qeloce
