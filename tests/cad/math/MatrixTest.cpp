/*
 * Pins the conventions of Matrix: a constructor that reads row by row over column-major storage,
 * products that apply the right operand first, and the order of Euler angles. Refused calls are
 * checked for what they leave in their destinations. Comparisons with tolerance 0 demand equal
 * values, though not equal bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "cad/math/Matrix.h"
#include "cad/math/Quaternion.h"
#include "cad/math/Vectors.h"
#include "cad/scene/Logger.h"

using qeloce::Logger;
using qeloce::Matrix;
using qeloce::Quaternion;
using qeloce::Vector3;

namespace
{
void expectVector(const Vector3& v, double x, double y, double z, double tolerance = 0.0)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

void expectMatrixNear(const Matrix& a, const Matrix& b, double tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}
} // namespace

TEST(CadMatrix, RowByRowConstructorPutsTranslationInColumnThree)
{
    const Matrix m(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1);
    Vector3 t;
    m.getTranslation(&t);
    expectVector(t, 5, 6, 7);
    Vector3 p;
    m.transformPoint(Vector3::zero(), &p);
    expectVector(p, 5, 6, 7);
    Vector3 v;
    m.transformVector(Vector3::zero(), &v);
    expectVector(v, 0, 0, 0);
}

TEST(CadMatrix, ProductAppliesTheRightOperandFirst)
{
    Matrix t, s, ts;
    Matrix::createTranslation(1, 2, 3, &t);
    Matrix::createScale(2, 2, 2, &s);
    Matrix::multiply(t, s, &ts);
    // Scaling first gives (2, 2, 2) and the translation then (3, 4, 5); the other order would give
    // (4, 6, 8).
    Vector3 p(1, 1, 1);
    ts.transformPoint(&p);
    expectVector(p, 3, 4, 5);

    Matrix inPlace = t;
    inPlace.scale(2.0);
    expectMatrixNear(inPlace, ts, 0.0);
}

TEST(CadMatrix, InvertRefusesANearlySingularMatrixAndLeavesTheDestination)
{
    const Matrix tiny(1e-10, 0, 0, 0, 0, 1e-10, 0, 0, 0, 0, 1e-10, 0, 0, 0, 0, 1e-10);
    // The determinant is 1e-10 to the fourth power: not zero, yet invert refuses it, so the
    // cut-off is a threshold rather than exact zero.
    EXPECT_NEAR(tiny.determinant(), 1e-40, 1e-52);
    Matrix dst(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2);
    const Matrix before = dst;
    EXPECT_FALSE(tiny.invert(&dst));
    expectMatrixNear(dst, before, 0.0);

    Matrix m;
    Matrix::createFromEuler(0.3, -0.2, 1.1, &m);
    m.translate(4, -5, 6);
    m.scale(2, 3, 0.5);
    Matrix inverse, product;
    ASSERT_TRUE(m.invert(&inverse));
    Matrix::multiply(m, inverse, &product);
    expectMatrixNear(product, Matrix::identity(), 1e-14);
}

TEST(CadMatrix, Decompose)
{
    struct Case
    {
        Matrix m;
        bool ok;
        Vector3 scale;
        Quaternion rotation;
    };
    Matrix flatX;
    Matrix::createScale(0, 1, 1, &flatX);
    // A mirror in x comes back as a half turn about y with z scaled by -1: diag(-1, 1, -1) times
    // diag(1, 1, -1) is diag(-1, 1, 1). The flat case fails, yet scale and translation are still
    // written; the rotation keeps its 9s.
    const Case cases[] = {
        {Matrix::identity(), true, {1, 1, 1}, {0, 0, 0, 1}},
        {Matrix(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), true, {1, 1, -1}, {0, 1, 0, 0}},
        {flatX, false, {0, 1, 1}, {9, 9, 9, 9}},
    };
    for (const Case& c : cases)
    {
        Vector3 scale, translation(9, 9, 9);
        Quaternion rotation(9, 9, 9, 9);
        EXPECT_EQ(c.m.decompose(&scale, &rotation, &translation), c.ok);
        expectVector(scale, c.scale.x, c.scale.y, c.scale.z);
        expectVector(translation, 0, 0, 0);
        EXPECT_EQ(rotation.x, c.rotation.x);
        EXPECT_EQ(rotation.y, c.rotation.y);
        EXPECT_EQ(rotation.z, c.rotation.z);
        EXPECT_EQ(rotation.w, c.rotation.w);
    }
}

TEST(CadMatrix, IsIdentityComparesBits)
{
    Matrix m;
    EXPECT_TRUE(m.isIdentity());
    m.m[1] = -0.0;
    EXPECT_FALSE(m.isIdentity());
}

TEST(CadMatrix, LookAtAndBillboard)
{
    Matrix view;
    Matrix::createLookAt(Vector3(0, 0, 5), Vector3::zero(), Vector3::unitY(), &view);
    Matrix expected;
    // Looking from (0, 0, 5) at the origin needs no turn, just a shift of -5; element 14 is column
    // 3, row 2.
    expected.m[14] = -5;
    expectMatrixNear(view, expected, 0.0);

    Matrix billboard;
    // The first two points coincide, so there is no direction to face and a plain translation is
    // expected.
    Matrix::createBillboard(Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3::unitY(), &billboard);
    Matrix::createTranslation(1, 2, 3, &expected);
    expectMatrixNear(billboard, expected, 0.0);
}

TEST(CadMatrix, EulerIsYThenXThenZ)
{
    Matrix euler, ry, rx, rz, expected;
    Matrix::createFromEuler(0.4, -0.5, 0.6, &euler);
    Matrix::createRotationY(0.4, &ry);
    Matrix::createRotationX(-0.5, &rx);
    Matrix::createRotationZ(0.6, &rz);
    // With the right operand applied first, ry * rx * rz turns a point about z, then x, then y.
    Matrix::multiply(ry, rx, &expected);
    expected.multiply(rz);
    expectMatrixNear(euler, expected, 1e-15);

    Matrix axisAngle;
    // The axis has length 3, so a match with rz shows that createRotation normalises it.
    Matrix::createRotation(Vector3(0, 0, 3), 0.6, &axisAngle);
    expectMatrixNear(axisAngle, rz, 1e-15);
}

TEST(CadMatrix, PerspectiveEdges)
{
    Matrix p;
    Matrix::createPerspective(180.0, 1.0, 0.1, 100.0, &p);
    // In floating point the tangent of 90 degrees is huge but finite, so its reciprocal stays just
    // above zero.
    EXPECT_GT(p.m[5], 0.0);
    EXPECT_LT(p.m[5], 1e-7);
    Matrix::createPerspective(90.0, 1.0, 0.1, 100.0, &p);
    EXPECT_EQ(p.m[0], p.m[5]);
    EXPECT_EQ(p.m[11], -1.0);

    std::vector<std::string> records;
    Logger::set(Logger::LEVEL_ERROR, [&](Logger::Level, const char* text) { records.emplace_back(text); });
    Matrix untouched(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2);
    EXPECT_THROW(Matrix::createPerspective(0.0, 1.0, 0.1, 100.0, &untouched), std::invalid_argument);
    // The callback holds a reference to records, so it is replaced before that vector goes out of
    // scope.
    Logger::set(Logger::LEVEL_ERROR, Logger::Callback());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], "createPerspective -- ");
    EXPECT_EQ(records[1], "Invalid field of view value (0) causes attempted calculation tan(0), which is undefined.");
    EXPECT_EQ(records[2], "\n");
    EXPECT_EQ(untouched.m[0], 2.0);
}
