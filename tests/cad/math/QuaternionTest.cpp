/*
 * Checks Quaternion interpolation, inversion, products, axis-angle and Euler conversion, and the
 * round trip through Matrix. Fixed seeds make the random rotations repeatable. Since q and -q
 * describe the same rotation, the round trip is compared up to sign, while the ends of a slerp
 * must match in sign too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cad/math/Matrix.h"
#include "cad/math/Quaternion.h"
#include "cad/math/Vectors.h"

using qeloce::Quaternion;
using qeloce::Vector3;

namespace
{
Quaternion randomUnit(std::mt19937& rng)
{
    // Four independent normal samples, once normalised, spread evenly over all rotations.
    std::normal_distribution<double> n;
    Quaternion q(n(rng), n(rng), n(rng), n(rng));
    q.normalize();
    return q;
}

void expectQuaternion(const Quaternion& q, double x, double y, double z, double w, double tolerance)
{
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
    EXPECT_NEAR(q.w, w, tolerance);
}
} // namespace

TEST(CadQuaternion, SlerpEndsAreExactAndTheMiddleFollowsTheArc)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i)
    {
        const Quaternion a = randomUnit(rng), b = randomUnit(rng);
        Quaternion r;
        Quaternion::slerp(a, b, 0.0, &r);
        expectQuaternion(r, a.x, a.y, a.z, a.w, 0.0);
        // At t = 1 the result must be b itself, not -b, even when the dot product of a and b is
        // negative.
        Quaternion::slerp(a, b, 1.0, &r);
        expectQuaternion(r, b.x, b.y, b.z, b.w, 0.0);
    }

    Quaternion quarter;
    Quaternion::createFromAxisAngle(Vector3::unitZ(), M_PI / 2, &quarter);
    Quaternion eighth;
    // Half of a quarter turn is 45 degrees, so z and w are the sine and cosine of 22.5 degrees.
    Quaternion::slerp(Quaternion::identity(), quarter, 0.5, &eighth);
    expectQuaternion(eighth, 0, 0, 0.3826834, 0.9238795, 1e-6);
}

TEST(CadQuaternion, SlerpToTheNegatedQuaternionStaysOnTheSameRotation)
{
    const Quaternion q(0.5, 0.5, 0.5, 0.5);
    const Quaternion minus(-0.5, -0.5, -0.5, -0.5);
    for (double t : {0.1, 0.5, 0.9})
    {
        Quaternion r;
        Quaternion::slerp(q, minus, t, &r);
        // Comparing r with k times q demands that the two are proportional, and leaves length and
        // sign free.
        const double k = r.w / q.w;
        expectQuaternion(r, k * q.x, k * q.y, k * q.z, k * q.w, 1e-12);
    }
}

TEST(CadQuaternion, InverseAndNormalizeRefuseTinyQuaternions)
{
    Quaternion q(0, 0, 0, 2), inv;
    EXPECT_TRUE(q.inverse(&inv));
    // The inverse divides the conjugate by the squared length: 2 / 4 = 0.5.
    expectQuaternion(inv, 0, 0, 0, 0.5, 0.0);

    Quaternion tiny(0, 0, 0, 0.0001);
    EXPECT_FALSE(tiny.inverse());
    expectQuaternion(tiny, 0, 0, 0, 0.0001, 0.0);

    Quaternion zero(0, 0, 0, 0);
    zero.normalize();
    EXPECT_TRUE(zero.isZero());
}

TEST(CadQuaternion, AxisAngleEulerAndProducts)
{
    Vector3 axis;
    EXPECT_DOUBLE_EQ(Quaternion(1, 0, 0, 0).toAxisAngle(&axis), M_PI);
    EXPECT_EQ(axis.x, 1.0);
    // The identity has no axis of its own, so a zero vector comes back with the zero angle.
    EXPECT_EQ(Quaternion::identity().toAxisAngle(&axis), 0.0);
    EXPECT_TRUE(axis.isZero());

    Quaternion e;
    Quaternion::createFromEuler(0.3, -0.7, 1.1, &e);
    double yaw, pitch, roll;
    e.computeEuler(&yaw, &pitch, &roll);
    EXPECT_NEAR(yaw, 0.3, 1e-12);
    EXPECT_NEAR(pitch, -0.7, 1e-12);
    EXPECT_NEAR(roll, 1.1, 1e-12);

    Quaternion qx, qy, xy, yx;
    Quaternion::createFromAxisAngle(Vector3::unitX(), M_PI / 2, &qx);
    Quaternion::createFromAxisAngle(Vector3::unitY(), M_PI / 2, &qy);
    Quaternion::multiply(qx, qy, &xy);
    Quaternion::multiply(qy, qx, &yx);
    // Swapping the operands turns z from 0.5 into -0.5, a gap of 1.
    EXPECT_GT(std::fabs(xy.z - yx.z), 0.5);

    Quaternion half;
    Quaternion::lerp(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 1, 0), 0.5, &half);
    // The plain average has length of about 0.707; lerp does not normalise it.
    expectQuaternion(half, 0, 0, 0.5, 0.5, 0.0);

    Vector3 rotated;
    qx.rotatePoint(Vector3::unitY(), &rotated);
    EXPECT_NEAR(rotated.z, 1.0, 1e-15);
}

TEST(CadQuaternion, MatrixRoundTrip)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 20; ++i)
    {
        const Quaternion q = randomUnit(rng);
        qeloce::Matrix m;
        qeloce::Matrix::createRotation(q, &m);
        const Quaternion back(m);
        // A negative dot product means that the conversion returned -q, so the expected values are
        // flipped.
        const double sign = back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z < 0 ? -1.0 : 1.0;
        expectQuaternion(back, sign * q.x, sign * q.y, sign * q.z, sign * q.w, 1e-12);
    }
}
