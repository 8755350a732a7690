#pragma once

namespace qeloce
{
class Plane;
class Quaternion;
class Vector3;
class Vector4;

/// A 4x4 double-precision transform, column-major, acting on column vectors:
/// element (row r, column c) is m[4c + r] and the translation sits in m[12..14].
/// Every operation that writes a destination reads all its inputs first, so the
/// destination may be one of the operands.
class Matrix
{
public:
    double m[16];

    Matrix();
    /// Sixteen values given row by row.
    Matrix(double m11, double m12, double m13, double m14, double m21, double m22, double m23, double m24,
           double m31, double m32, double m33, double m34, double m41, double m42, double m43, double m44);
    /// Sixteen values in storage order.
    explicit Matrix(const double* array);

    static const Matrix& identity();
    static const Matrix& zero();

    static void createLookAt(const Vector3& eye, const Vector3& target, const Vector3& up, Matrix* dst);
    static void createLookAt(double eyeX, double eyeY, double eyeZ, double targetX, double targetY, double targetZ,
                             double upX, double upY, double upZ, Matrix* dst);
    /// Field of view in degrees. Throws std::invalid_argument, after logging, when tan of the half angle is undefined.
    static void createPerspective(double fieldOfView, double aspectRatio, double zNearPlane, double zFarPlane,
                                  Matrix* dst);
    static void createOrthographic(double width, double height, double zNearPlane, double zFarPlane, Matrix* dst);
    static void createOrthographicOffCenter(double left, double right, double bottom, double top, double zNearPlane,
                                            double zFarPlane, Matrix* dst);
    static void createBillboard(const Vector3& objectPosition, const Vector3& cameraPosition,
                                const Vector3& cameraUpVector, Matrix* dst);
    static void createBillboard(const Vector3& objectPosition, const Vector3& cameraPosition,
                                const Vector3& cameraUpVector, const Vector3& cameraForwardVector, Matrix* dst);
    static void createReflection(const Plane& plane, Matrix* dst);
    static void createScale(const Vector3& scale, Matrix* dst);
    static void createScale(double xScale, double yScale, double zScale, Matrix* dst);
    static void createRotation(const Quaternion& quat, Matrix* dst);
    static void createRotation(const Vector3& axis, double angle, Matrix* dst);
    static void createRotationX(double angle, Matrix* dst);
    static void createRotationY(double angle, Matrix* dst);
    static void createRotationZ(double angle, Matrix* dst);
    /// Ry(yaw) x Rx(pitch) x Rz(roll).
    static void createFromEuler(double yaw, double pitch, double roll, Matrix* dst);
    static void createTranslation(const Vector3& translation, Matrix* dst);
    static void createTranslation(double xTranslation, double yTranslation, double zTranslation, Matrix* dst);

    void add(double scalar);
    void add(double scalar, Matrix* dst) const;
    void add(const Matrix& other);
    static void add(const Matrix& m1, const Matrix& m2, Matrix* dst);
    void subtract(const Matrix& other);
    static void subtract(const Matrix& m1, const Matrix& m2, Matrix* dst);
    void multiply(double scalar);
    void multiply(double scalar, Matrix* dst) const;
    static void multiply(const Matrix& m, double scalar, Matrix* dst);
    /// This becomes this x other.
    void multiply(const Matrix& other);
    static void multiply(const Matrix& m1, const Matrix& m2, Matrix* dst);
    void negate();
    void negate(Matrix* dst) const;
    void transpose();
    void transpose(Matrix* dst) const;

    double determinant() const;
    /// Splits into scale, rotation and translation; any may be null. False for a degenerate scale.
    bool decompose(Vector3* scale, Quaternion* rotation, Vector3* translation) const;
    void getScale(Vector3* scale) const;
    bool getRotation(Quaternion* rotation) const;
    void getTranslation(Vector3* translation) const;
    void getUpVector(Vector3* dst) const;
    void getDownVector(Vector3* dst) const;
    void getLeftVector(Vector3* dst) const;
    void getRightVector(Vector3* dst) const;
    void getForwardVector(Vector3* dst) const;
    void getBackVector(Vector3* dst) const;
    bool invert();
    bool invert(Matrix* dst) const;
    bool isIdentity() const;

    // The destination becomes this x R, this x S or this x T.
    void rotate(const Quaternion& q);
    void rotate(const Quaternion& q, Matrix* dst) const;
    void rotate(const Vector3& axis, double angle);
    void rotate(const Vector3& axis, double angle, Matrix* dst) const;
    void rotateX(double angle);
    void rotateX(double angle, Matrix* dst) const;
    void rotateY(double angle);
    void rotateY(double angle, Matrix* dst) const;
    void rotateZ(double angle);
    void rotateZ(double angle, Matrix* dst) const;
    void scale(double value);
    void scale(double value, Matrix* dst) const;
    void scale(double xScale, double yScale, double zScale);
    void scale(double xScale, double yScale, double zScale, Matrix* dst) const;
    void scale(const Vector3& s);
    void scale(const Vector3& s, Matrix* dst) const;
    void translate(double x, double y, double z);
    void translate(double x, double y, double z, Matrix* dst) const;
    void translate(const Vector3& t);
    void translate(const Vector3& t, Matrix* dst) const;

    void set(double m11, double m12, double m13, double m14, double m21, double m22, double m23, double m24,
             double m31, double m32, double m33, double m34, double m41, double m42, double m43, double m44);
    void set(const double* array);
    void set(const Matrix& other);
    void setIdentity();
    void setZero();

    /// M x (x, y, z, 1), first three rows; no division by w.
    void transformPoint(Vector3* point) const;
    void transformPoint(const Vector3& point, Vector3* dst) const;
    /// M x (x, y, z, 0), first three rows.
    void transformVector(Vector3* vector) const;
    void transformVector(const Vector3& vector, Vector3* dst) const;
    void transformVector(double x, double y, double z, double w, Vector3* dst) const;
    void transformVector(Vector4* vector) const;
    void transformVector(const Vector4& vector, Vector4* dst) const;
};

} // namespace qeloce
