/*
 * Checks the 4x4 matrix by reaching one result in two ways and comparing them, for example the
 * general inverse against a closed-form inverse or the adjoint. Vectors are rows multiplied from
 * the left, so translation sits in row 3 and the left factor of a product acts first. The later
 * tests turn to vector helpers, including rotations from one direction to another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/QMatrix.h"
#include "tests/math/MathTestUtil.h"

using namespace KelmEngine;

namespace
{
	Matrix4 AffineSample(const Vector3& pos, const Vector3& scale, const Quaternion& q)
	{
		Matrix4 m;
		m.makeTransform(pos, scale, q);
		return m;
	}
}

TEST(Matrix4Test, InverseOfAffineMatrices)
{
	struct Case { Vector3 pos; Vector3 scale; Quaternion rot; };
	const Case cases[] = {
		{Vector3(0, 0, 0), Vector3(1, 1, 1), Quaternion::IDENTITY},
		{Vector3(3, 4, 5), Vector3(1, 1, 1), Quaternion(Radian(0.8f), Vector3(0, 1, 0))},
		{Vector3(-2, 7, 1), Vector3(2, 3, 0.5f), Quaternion(Radian(2.1f), Vector3(1, 1, 0).normalisedCopy())},
		{Vector3(100, -50, 25), Vector3(0.1f, 0.1f, 0.1f), Quaternion(Radian(-1.3f), Vector3(0, 0, 1))},
	};
	for (const Case& c : cases)
	{
		Matrix4 m = AffineSample(c.pos, c.scale, c.rot);
		Matrix4 inv = m.inverse();
		EXPECT_TRUE(Near(m * inv, Matrix4::IDENTITY, 1e-4f));
		EXPECT_TRUE(Near(inv * m, Matrix4::IDENTITY, 1e-4f));
		Matrix4 exact;
		exact.makeInverseTransform(c.pos, c.scale, c.rot);
		EXPECT_TRUE(Near(exact, inv, 1e-4f));
		EXPECT_TRUE(Near(exact * m, Matrix4::IDENTITY, 1e-4f));
		// A point goes there and back.
		Vector3 p(1.5f, -2.f, 0.25f);
		// The tolerance is wider because the last case moves p out to about 100 and its inverse
		// then multiplies by 10, rounding error included.
		EXPECT_TRUE(Near((p * m) * inv, p, 1e-3f));
		// The affine product equals the full product.
		EXPECT_TRUE(Near(m.Multiply4x3(inv), m * inv, 1e-4f));
	}
	EXPECT_EQ(Matrix4::IDENTITY.inverse(), Matrix4::IDENTITY);
}

TEST(Matrix4Test, SingularInverseIsNotFiniteAndReturns)
{
	Matrix4 m = Matrix4::IDENTITY;
	// A zero row makes the determinant 0. The inverse has no failure result, so a caller sees the
	// singular input through non-finite elements.
	m.m[2][0] = m.m[2][1] = m.m[2][2] = 0.f;
	Matrix4 inv = m.inverse();
	bool anyNonFinite = false;
	for (float f : inv._m)
		anyNonFinite |= !std::isfinite(f);
	EXPECT_TRUE(anyNonFinite);
	EXPECT_EQ(m.determinant(), 0.f);
}

TEST(Matrix4Test, DeterminantAndAdjoint)
{
	// The diagonal gives 2 * 3 * 4 = 24; the translation row (1, 2, 3) does not change the
	// determinant.
	Matrix4 m(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1);
	EXPECT_FLOAT_EQ(m.determinant(), 24.f);
	EXPECT_TRUE(Near(m.adjoint() * (1.f / m.determinant()), m.inverse()));
}

TEST(Matrix4Test, InvertPRMatrixMatchesInverse)
{
	Matrix4 m;
	// The axis has unit length (0.36 + 0.64 = 1) and the matrix carries no scale, so rotation and
	// translation alone are compared.
	m.makeRot(Quaternion(Radian(1.f), Vector3(0.f, 0.6f, 0.8f)), Vector3(3, 4, 5));
	EXPECT_TRUE(Near(m.InvertPRMatrix(), m.inverse(), 1e-5f));
}

TEST(Matrix4Test, ScaleQueries)
{
	Matrix4 d(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1);
	EXPECT_TRUE(Near(d.GetScaleVector(0.f), Vector3(2, 3, 4)));
	// The tolerance 4 equals the squared length of row 0 (2 * 2). At that limit GetScaleVector
	// reports 0, while RemoveScaling below still brings the row to unit length.
	EXPECT_EQ(d.GetScaleVector(4.f).x, 0.f);
	EXPECT_EQ(d.GetScaleByAxis(1, 0.f), 3.f);
	Matrix4 r = d;
	r.RemoveScaling(4.f);
	EXPECT_FLOAT_EQ(r.m[0][0], 1.f);
	EXPECT_EQ(r.getTrans(), Vector3(7, 8, 9));
	Matrix4 e = d;
	// ExtractScaling also changes e: the next check gets the identity because the rows already
	// have unit length.
	EXPECT_TRUE(Near(e.ExtractScaling(0.f), Vector3(2, 3, 4)));
	EXPECT_TRUE(Near(e.RemoveTranslation(), Matrix4::IDENTITY));
	EXPECT_TRUE(d.hasScale());

	Matrix4 almost = Matrix4::IDENTITY;
	// The squared row lengths are about 1.00008 here and 1.0002 below; the limit for counting as
	// scale lies between them.
	almost.m[0][0] = 1.00004f;
	EXPECT_FALSE(almost.hasScale());
	almost.m[0][0] = 1.0001f;
	EXPECT_TRUE(almost.hasScale());
}

TEST(Matrix4Test, FromPainterMatrix)
{
	// The first four values fill the upper left 2x2 block row by row, and the last two become the
	// translation in row 3.
	QMatrix q(1, 2, 3, 4, 5, 6);
	Matrix4 m(q);
	EXPECT_EQ(m.m[0][0], 1.f);
	EXPECT_EQ(m.m[0][1], 2.f);
	EXPECT_EQ(m.m[1][0], 3.f);
	EXPECT_EQ(m.m[1][1], 4.f);
	EXPECT_EQ(m.m[3][0], 5.f);
	EXPECT_EQ(m.m[3][1], 6.f);
	EXPECT_EQ(m.m[2][2], 1.f);
	float tx, ty;
	q.map(1, 1, &tx, &ty);
	// Both routes give x = 1 + 3 + 5 = 9 and y = 2 + 4 + 6 = 12.
	Vector3 p = Vector3(1, 1, 0) * m;
	EXPECT_EQ(p.x, tx);
	EXPECT_EQ(p.y, ty);
	EXPECT_EQ(QMatrix(), QMatrix(1, 0, 0, 1, 0, 0));
}

TEST(Matrix4Test, VectorOperationsOnMatrices)
{
	Matrix4 m;
	KelmMatrixRotationY(&m, Math::HALF_PI);
	// The translation must not reach a normal; if it did, the result would be (10, 10, 9).
	m.setTrans(Vector3(10, 10, 10));
	EXPECT_TRUE(Near(Vector3(1, 0, 0).TransformNormal(m), Vector3(0, 0, -1), 1e-6f));

	// Magnitudes are compared without sign, and on a tie the later axis wins.
	EXPECT_EQ(Vector3(1, -1, 0).dominantAxis(), 1);
	EXPECT_EQ(Vector3(2, 0, -2).dominantAxis(), 2);
	EXPECT_EQ(Vector3(-3, 1, 2).dominantAxis(), 0);

	EXPECT_NEAR(Vector3::ZERO.angleBetween(Vector3::UNIT_X), Math::HALF_PI, 1e-6f);
	EXPECT_NEAR(Vector3::UNIT_X.angleBetween(Vector3(-2, 0, 0)), Math::PI, 1e-6f);

	Vector3 p = Vector3(0, 0, 5).perpendicular();
	EXPECT_NEAR(p.length(), 1.f, 1e-6f);
	EXPECT_NEAR(p.dotProduct(Vector3::UNIT_Z), 0.f, 1e-6f);
	Vector3 px = Vector3(2, 0, 0).perpendicular();
	EXPECT_TRUE(Near(px, Vector3(0, 0, 1)));

	// The direction is random, so the test checks the angle, which is the full 0.3 and not an
	// upper bound.
	Vector3 dev = Vector3::UNIT_Z.randomDeviant(Radian(0.3f));
	EXPECT_NEAR(dev.angleBetween(Vector3::UNIT_Z), 0.3f, 1e-4f);
}

TEST(Matrix4Test, RotationTo)
{
	Quaternion q = Vector3::UNIT_X.getRotationTo(Vector3::UNIT_Y);
	EXPECT_TRUE(Near(q * Vector3::UNIT_X, Vector3::UNIT_Y, 1e-6f));
	EXPECT_EQ(Vector3::UNIT_X.getRotationTo(Vector3(3, 0, 0)), Quaternion::IDENTITY);

	// Opposite vectors have no unique rotation axis, so the checks accept any axis perpendicular
	// to x with a half turn.
	Quaternion half = Vector3::UNIT_X.getRotationTo(Vector3::NEGATIVE_UNIT_X);
	Vector3 axis;
	Radian angle;
	half.ToAngleAxis(angle, axis);
	EXPECT_NEAR(angle, Math::PI, 1e-5f);
	EXPECT_NEAR(axis.dotProduct(Vector3::UNIT_X), 0.f, 1e-6f);
	EXPECT_TRUE(Near(half * Vector3::UNIT_X, Vector3::NEGATIVE_UNIT_X, 1e-5f));

	// The fallback axis settles that choice, which allows a comparison with one definite rotation.
	Quaternion fb = Vector3::UNIT_X.getRotationTo(Vector3::NEGATIVE_UNIT_X, Vector3::UNIT_Y);
	EXPECT_TRUE(SameRotation(fb, Quaternion(Radian(Math::PI), Vector3::UNIT_Y)));
}
