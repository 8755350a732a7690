// Cross-checks composition, inversion and decomposition of rigid transforms
// against OpenCASCADE's gp_Trsf and gp_Quaternion.
#include <gtest/gtest.h>

#include <random>

#include <gp_Quaternion.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "cad/math/Matrix.h"
#include "cad/math/Quaternion.h"
#include "cad/math/Vectors.h"

using qeloce::Matrix;
using qeloce::Quaternion;
using qeloce::Vector3;

namespace
{
// Absolute, for rotation elements up to 1 and for translations alike; composing two moves of up to
// 50 per axis can give a length of about 173.
constexpr double kTolerance = 1e-10;

// The common source from which both libraries' transforms are built. The rotation acts before the
// translation and has unit length, which is why decompose is later expected to return a scale of
// 1.
struct Rigid
{
    Quaternion rotation;
    Vector3 translation;
};

Rigid randomRigid(std::mt19937& rng)
{
    std::normal_distribution<double> n;
    std::uniform_real_distribution<double> t(-50.0, 50.0);
    Quaternion q(n(rng), n(rng), n(rng), n(rng));
    q.normalize();
    return {q, Vector3(t(rng), t(rng), t(rng))};
}

Matrix toMatrix(const Rigid& r)
{
    Matrix m;
    // rotate multiplies on the right, so starting from the translation gives T * R: points turn
    // first and move afterwards, as in gp_Trsf.
    Matrix::createTranslation(r.translation, &m);
    m.rotate(r.rotation);
    return m;
}

gp_Trsf toTrsf(const Rigid& r)
{
    gp_Trsf t;
    t.SetTransformation(gp_Quaternion(r.rotation.x, r.rotation.y, r.rotation.z, r.rotation.w),
                        gp_Vec(r.translation.x, r.translation.y, r.translation.z));
    return t;
}

void expectSame(const Matrix& m, const gp_Trsf& t)
{
    // gp_Trsf counts rows and columns from 1 and has no fourth row, so the matrix's bottom row is
    // not compared. For example, element 13 (column 3, row 1) is matched with Value(2, 4).
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(m.m[4 * col + row], t.Value(row + 1, col + 1), kTolerance) << row << "," << col;
    }
}

void expectSameRotation(const Quaternion& q, const gp_Quaternion& g)
{
    // q and -q are the same rotation.
    const double sign = q.x * g.X() + q.y * g.Y() + q.z * g.Z() + q.w * g.W() < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(q.x, sign * g.X(), kTolerance);
    EXPECT_NEAR(q.y, sign * g.Y(), kTolerance);
    EXPECT_NEAR(q.z, sign * g.Z(), kTolerance);
    EXPECT_NEAR(q.w, sign * g.W(), kTolerance);
}
} // namespace

TEST(CadRigidTransformPeer, ComposeInvertAndDecomposeAgreeWithOpenCascade)
{
    std::mt19937 rng(42);
    for (int i = 0; i < 200; ++i)
    {
        const Rigid a = randomRigid(rng), b = randomRigid(rng);
        const Matrix ma = toMatrix(a), mb = toMatrix(b);
        const gp_Trsf ta = toTrsf(a), tb = toTrsf(b);
        // Comparing the inputs first keeps a conversion error apart from an error in the product.
        expectSame(ma, ta);

        Matrix product;
        Matrix::multiply(ma, mb, &product);
        // ta.Multiplied(tb) is ta * tb, so tb acts first, in the same order as
        // Matrix::multiply(ma, mb).
        const gp_Trsf peerProduct = ta.Multiplied(tb);
        expectSame(product, peerProduct);

        Matrix inverse;
        ASSERT_TRUE(product.invert(&inverse));
        expectSame(inverse, peerProduct.Inverted());

        Vector3 scale, translation;
        Quaternion rotation;
        ASSERT_TRUE(product.decompose(&scale, &rotation, &translation));
        EXPECT_NEAR(scale.x, 1.0, kTolerance);
        EXPECT_NEAR(scale.y, 1.0, kTolerance);
        EXPECT_NEAR(scale.z, 1.0, kTolerance);
        expectSameRotation(rotation, peerProduct.GetRotation());
        const gp_XYZ peerTranslation = peerProduct.TranslationPart();
        EXPECT_NEAR(translation.x, peerTranslation.X(), kTolerance);
        EXPECT_NEAR(translation.y, peerTranslation.Y(), kTolerance);
        EXPECT_NEAR(translation.z, peerTranslation.Z(), kTolerance);

        Quaternion composed;
        Quaternion::multiply(a.rotation, b.rotation, &composed);
        // The quaternion product must follow the order of the matrix product. Both factors are
        // read back from gp_Trsf and may have changed sign, which expectSameRotation allows.
        expectSameRotation(composed, ta.GetRotation() * tb.GetRotation());
    }
}
