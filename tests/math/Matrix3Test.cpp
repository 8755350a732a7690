/*
 * Checks Matrix3's inverse, its axis-angle and Euler conversions, its decompositions and its
 * products. Decompositions are mostly judged by multiplying the factors back together and testing
 * that they are orthogonal, since the factors themselves need not be unique. For singular values,
 * the last test adds a second opinion: CheckSvd compares them with eigenvalues that
 * GramEigenvalues computes here in long double, over seeded random matrices and a list of
 * degenerate ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include "math/Math.h"
#include "tests/math/MathTestUtil.h"

using namespace KelmEngine;

namespace
{
	Matrix3 Diag(float a, float b, float c) { return Matrix3(a, 0, 0, 0, b, 0, 0, 0, c); }
}

TEST(Matrix3Test, InverseWithTolerance)
{
	Matrix3 m(2, 1, 0, 0, 1, 3, 1, 0, 1);
	Matrix3 inv;
	ASSERT_TRUE(m.Inverse(inv, 1e-6f));
	EXPECT_TRUE(Near(m * inv, Matrix3::IDENTITY, 1e-5f));

	// The determinant 1e-7 is below the tolerance of 1e-6, so Inverse returns false and leaves the
	// adjugate without dividing it. The overload that returns a matrix hands back the same
	// adjugate with no sign of failure. The tight 1e-12 comparison is needed to tell entries of
	// 1e-7 from zero.
	Matrix3 tiny = Diag(1e-7f, 1.f, 1.f);
	Matrix3 out;
	EXPECT_FALSE(tiny.Inverse(out, 1e-6f));
	EXPECT_TRUE(Near(out, Diag(1.f, 1e-7f, 1e-7f), 1e-12f)); // the adjugate
	EXPECT_TRUE(Near(tiny.Inverse(1e-6f), Diag(1.f, 1e-7f, 1e-7f), 1e-12f));
	// Expansion along the first row: 2 * 1 - 1 * (-3) + 0 = 5.
	EXPECT_FLOAT_EQ(m.Determinant(), 2 * (1 - 0) - 1 * (0 - 3) + 0);
}

TEST(Matrix3Test, AxisAngle)
{
	Vector3 axis;
	Radian angle;
	// With no rotation each axis would do; the convention is angle 0 about UNIT_X.
	Matrix3::IDENTITY.ToAxisAngle(axis, angle);
	EXPECT_EQ(angle, 0.f);
	EXPECT_EQ(axis, Vector3::UNIT_X);

	Matrix3 m;
	// A half turn about an axis equals a half turn about its opposite, so the sign of the axis is
	// left open.
	m.FromAxisAngle(Vector3::UNIT_Y, Radian(Math::PI));
	m.ToAxisAngle(axis, angle);
	EXPECT_NEAR(angle, Math::PI, 1e-5f);
	EXPECT_NEAR(std::fabs(axis.y), 1.f, 1e-5f);

	Vector3 a(1, 2, 2);
	a.normalise();
	m.FromAxisAngle(a, Radian(1.1f));
	m.ToAxisAngle(axis, angle);
	EXPECT_NEAR(angle, 1.1f, 1e-5f);
	EXPECT_TRUE(Near(axis, a, 1e-5f));
}

TEST(Matrix3Test, EulerAnglesRoundTrip)
{
	using From = void (Matrix3::*)(const Radian&, const Radian&, const Radian&);
	using To = bool (Matrix3::*)(Radian&, Radian&, Radian&) const;
	// Pointers to member functions let one loop run each order's From and To pair.
	struct Order { const char* name; From from; To to; };
	const Order orders[] = {
		{"XYZ", &Matrix3::FromEulerAnglesXYZ, &Matrix3::ToEulerAnglesXYZ},
		{"XZY", &Matrix3::FromEulerAnglesXZY, &Matrix3::ToEulerAnglesXZY},
		{"YXZ", &Matrix3::FromEulerAnglesYXZ, &Matrix3::ToEulerAnglesYXZ},
		{"YZX", &Matrix3::FromEulerAnglesYZX, &Matrix3::ToEulerAnglesYZX},
		{"ZXY", &Matrix3::FromEulerAnglesZXY, &Matrix3::ToEulerAnglesZXY},
		{"ZYX", &Matrix3::FromEulerAnglesZYX, &Matrix3::ToEulerAnglesZYX},
	};
	for (const Order& o : orders)
	{
		SCOPED_TRACE(o.name);
		Matrix3 m;
		(m.*o.from)(Radian(0.3f), Radian(-0.5f), Radian(1.2f));
		// The middle angle, -0.5, lies within a quarter turn of zero; outside that range another
		// set of angles describes the same matrix and the round trip would not return the input.
		Radian a, b, c;
		ASSERT_TRUE((m.*o.to)(a, b, c));
		EXPECT_NEAR(a, 0.3f, 1e-5f);
		EXPECT_NEAR(b, -0.5f, 1e-5f);
		EXPECT_NEAR(c, 1.2f, 1e-5f);
	}

	// With the middle angle at a quarter turn, the first and third rotations act about the same
	// line and cannot be told apart. The conversion returns false and sets the third angle to 0; c
	// starts at 5 to show that it is written.
	Matrix3 lock;
	lock.FromEulerAnglesXYZ(Radian(0.f), Radian(Math::HALF_PI), Radian(0.f));
	Radian a, b, c(5.f);
	EXPECT_FALSE(lock.ToEulerAnglesXYZ(a, b, c));
	EXPECT_EQ(c, 0.f);

	// A round trip cannot notice an error shared by both directions, so two entries are compared
	// with the formula as well.
	Matrix3 xzy;
	xzy.FromEulerAnglesXZY(Radian(0.4f), Radian(0.7f), Radian(0.1f));
	EXPECT_NEAR(xzy.m[0][1], -std::sin(0.7f), 1e-6f);
	EXPECT_NEAR(xzy.m[1][1], std::cos(0.4f) * std::cos(0.7f), 1e-6f);

	// RotX turns the opposite way from the Euler functions: its matrix is the transpose of theirs
	// for the same angle.
	Matrix3 rx, exyz;
	rx.RotX(0.6f);
	exyz.FromEulerAnglesXYZ(Radian(0.6f), Radian(0.f), Radian(0.f));
	EXPECT_TRUE(Near(rx, exyz.Transpose(), 1e-6f));
}

TEST(Matrix3Test, SingularValueDecomposition)
{
	const Matrix3 cases[] = {
		Diag(2, -3, 1),
		Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 10),
		Matrix3(0.5f, -1.5f, 2.f, 3.f, 0.25f, -1.f, 1.f, 1.f, 1.f),
		Matrix3(4, 0, 0, 3, 5, 0, 0, 0, 0.5f), // upper 2x2 block left after bidiagonalising
		Matrix3(1, 0, 0, 0, 4, 0, 0, 3, 5),    // lower 2x2 block left
	};
	for (const Matrix3& a : cases)
	{
		Matrix3 L, R;
		// Starting at -99 makes a component that is never written fail the checks below.
		Vector3 S(-99.f);
		a.SingularValueDecomposition(L, S, R);
		EXPECT_GE(S.x, 0.f);
		EXPECT_GE(S.y, 0.f);
		EXPECT_GE(S.z, 0.f);
		// Singular values are never negative, so the sign of an entry such as -3 has to end up in
		// L or R; the product must still restore it.
		Matrix3 back;
		back.SingularValueComposition(L, S, R);
		// Off-diagonal terms below 1e-4 of the diagonal are dropped, so agreement is relative 1e-3.
		EXPECT_TRUE(Near(back, a, 1e-3f * a.SpectralNorm()));
		EXPECT_TRUE(Near(L * L.Transpose(), Matrix3::IDENTITY, 1e-4f));
		EXPECT_TRUE(Near(R * R.Transpose(), Matrix3::IDENTITY, 1e-4f));
	}
	Matrix3 L, R;
	Vector3 S;
	Diag(2, -3, 1).SingularValueDecomposition(L, S, R);
	// The values come back in diagonal order, 2, 3, 1, not sorted by size.
	EXPECT_TRUE(Near(S, Vector3(2, 3, 1), 1e-6f));
	// Bidiagonalised straight into the upper 2x2 closed form: singular values sqrt(40), sqrt(10).
	Matrix3(4, 0, 0, 3, 5, 0, 0, 0, 0.5f).SingularValueDecomposition(L, S, R);
	// The order of the pair is left open, so its sum and product are checked: the squared entries
	// 16 + 9 + 25 give 50, and the block's determinant 4 * 5 gives 20.
	EXPECT_NEAR(S.x * S.x + S.y * S.y, 50.f, 1e-3f);
	EXPECT_NEAR(S.x * S.y, 20.f, 1e-3f);
	EXPECT_NEAR(S.z, 0.5f, 1e-6f);
}

TEST(Matrix3Test, SpectralNormAndQDU)
{
	// The spectral norm is the largest singular value, so -5 counts as 5.
	EXPECT_NEAR(Diag(2, 2, 2).SpectralNorm(), 2.f, 1e-5f);
	EXPECT_NEAR(Diag(1, -5, 3).SpectralNorm(), 5.f, 1e-3f);
	EXPECT_EQ(Matrix3::ZERO.SpectralNorm(), 0.f);

	Matrix3 m(2, 1, 0.5f, 0, 3, 0.25f, 0, 0, 4);
	Matrix3 Q;
	Vector3 D, U;
	m.QDUDecomposition(Q, D, U);
	// D is the diagonal. U packs the entries above the diagonal of a matrix with ones on it, in
	// the order [0][1], [0][2], [1][2].
	Matrix3 Dm = Diag(D.x, D.y, D.z);
	Matrix3 S(1, U.x, U.y, 0, 1, U.z, 0, 0, 1);
	EXPECT_TRUE(Near(Q * Dm * S, m, 1e-5f));
}

TEST(Matrix3Test, EigenSolveSymmetric)
{
	float values[3];
	Vector3 vectors[3];
	// Eigenvalues are not sorted either; values[i] belongs to vectors[i].
	Diag(3, 1, 2).EigenSolveSymmetric(values, vectors);
	EXPECT_FLOAT_EQ(values[0], 3.f);
	EXPECT_FLOAT_EQ(values[1], 1.f);
	EXPECT_FLOAT_EQ(values[2], 2.f);
	EXPECT_TRUE(Near(vectors[0], Vector3::UNIT_X));

	Matrix3 sym(4, 1, 2, 1, 3, 0.5f, 2, 0.5f, 5);
	sym.EigenSolveSymmetric(values, vectors);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_TRUE(Near(sym * vectors[i], vectors[i] * values[i], 1e-4f)) << i;
		EXPECT_NEAR(vectors[i].length(), 1.f, 1e-5f);
	}
	// A positive triple product means the vectors form a right-handed frame, so they can serve as
	// the axes of a rotation and not a mirroring.
	EXPECT_GT(vectors[0].dotProduct(vectors[1].crossProduct(vectors[2])), 0.f);
}

TEST(Matrix3Test, ProductsAndConversions)
{
	Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
	Vector3 v(1, 0, -1);
	// m * v takes rows, 1 - 3 = -2, and v * m takes columns, 1 - 7 = -6, so the order of the
	// operands matters.
	EXPECT_EQ(m * v, Vector3(-2, -2, -2));
	EXPECT_EQ(v * m, Vector3(-6, -6, -6));
	Matrix4 m4 = Matrix4::IDENTITY;
	m4.m[0][1] = 7.f;
	EXPECT_EQ(Matrix3(m4).m[0][1], 7.f);
	Matrix3 t;
	// Entry [row][column] is first[row] * second[column]: [2][1] is 3 * 5 = 15.
	Matrix3::TensorProduct(Vector3(1, 2, 3), Vector3(4, 5, 6), t);
	EXPECT_EQ(t.m[2][1], 15.f);
	// NaN is unequal to itself, so a matrix holding one does not even equal itself.
	Matrix3 nan = Matrix3::IDENTITY;
	nan.m[1][1] = std::nanf("");
	EXPECT_FALSE(nan == nan);
}

namespace
{
	/** The eigenvalues of A^T*A, ascending, computed apart from the engine in long double
	* (the closed form for symmetric 3x3 matrices). */
	std::array<long double, 3> GramEigenvalues(const Matrix3& a)
	{
		long double b[3][3];
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
			{
				b[i][j] = 0;
				for (int k = 0; k < 3; ++k)
					b[i][j] += (long double)a.m[k][i] * (long double)a.m[k][j];
			}
		const long double p1 = b[0][1] * b[0][1] + b[0][2] * b[0][2] + b[1][2] * b[1][2];
		const long double q = (b[0][0] + b[1][1] + b[2][2]) / 3;
		const long double p2 = (b[0][0] - q) * (b[0][0] - q) + (b[1][1] - q) * (b[1][1] - q) + (b[2][2] - q) * (b[2][2] - q) + 2 * p1;
		// No spread around the mean q means the matrix is q times the identity; going on would
		// divide by p = 0.
		if (p2 == 0)
			return {q, q, q};
		const long double p = std::sqrt(p2 / 6);
		long double c[3][3];
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				c[i][j] = (b[i][j] - (i == j ? q : 0)) / p;
		long double r = (c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) - c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
			c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0])) / 2;
		// Rounding can push r slightly past 1 or -1, where acos would return NaN.
		r = std::max<long double>(-1, std::min<long double>(1, r));
		const long double phi = std::acos(r) / 3;
		const long double pi = 3.14159265358979323846264338327950288L;
		// e1 is the largest root and e3 the smallest; the middle one follows from the trace, 3 *
		// q. For the diagonal 1, 1, 4: q = 2, p = 1, r = 1 and phi = 0, so e1 = 4, e3 = 1 and the
		// middle is 6 - 4 - 1 = 1. Eigenvalues of A^T*A cannot be negative, so rounding below 0 is
		// clamped.
		const long double e1 = q + 2 * p * std::cos(phi);
		const long double e3 = q + 2 * p * std::cos(phi + 2 * pi / 3);
		std::array<long double, 3> e = {std::max<long double>(0, e3), std::max<long double>(0, 3 * q - e1 - e3), e1};
		std::sort(e.begin(), e.end());
		return e;
	}

	Matrix3 Outer(const Vector3& u, const Vector3& v)
	{
		Matrix3 m;
		Matrix3::TensorProduct(u, v, m);
		return m;
	}

	/** Checks one decomposition against the independent eigenvalues; returns a text of what failed. */
	std::string CheckSvd(const Matrix3& a)
	{
		Matrix3 L, R;
		Vector3 S(-99.f);
		a.SingularValueDecomposition(L, S, R);
		const std::array<long double, 3> expected = GramEigenvalues(a);
		// The largest eigenvalue is 0 for the zero matrix; the floor keeps the allowed error above
		// zero there.
		const long double scale = std::max<long double>(expected[2], 1e-30L);
		// The eigenvalues of A^T*A are the squares of the singular values. Both lists are sorted
		// before comparing because the decomposition promises no order.
		std::array<long double, 3> got = {(long double)S.x * S.x, (long double)S.y * S.y, (long double)S.z * S.z};
		std::sort(got.begin(), got.end());
		std::ostringstream out;
		for (int i = 0; i < 3; ++i)
		{
			if (!(S[i] >= 0.f))
				out << "negative or NaN singular value " << S[i] << "; ";
			// The allowed error is relative to the largest value, so a very small singular value
			// beside a huge one is checked loosely.
			if (!(std::fabs(got[i] - expected[i]) <= 1e-5L * scale))
				out << "value " << i << ": " << (double)got[i] << " vs " << (double)expected[i] << "; ";
		}
		const float norm = (float)std::sqrt(expected[2]);
		Matrix3 back;
		back.SingularValueComposition(L, S, R);
		if (!Near(back, a, 1e-5f * norm + 1e-30f))
			out << "L*S*R differs from the input; ";
		if (!Near(L * L.Transpose(), Matrix3::IDENTITY, 1e-5f) || !Near(R * R.Transpose(), Matrix3::IDENTITY, 1e-5f))
			out << "L or R not orthogonal; ";
		if (!(std::fabs(a.SpectralNorm() - norm) <= 1e-5f * norm))
			out << "spectral norm " << a.SpectralNorm() << " vs " << norm << "; ";
		return out.str();
	}
}

TEST(Matrix3Test, SingularValuesAgreeWithTheEigenvaluesOfTheGramMatrix)
{
	// A fixed seed repeats the sequence from run to run, so the number in a failure message can be
	// used to find the matrix again.
	std::mt19937 random(20261217);
	std::uniform_real_distribution<float> element(-1.f, 1.f);
	std::uniform_real_distribution<float> exponent(-3.f, 3.f);
	for (int n = 0; n < 4000; ++n)
	{
		// Scales from 1e-3 to 1e3 show up thresholds that are absolute where they should follow
		// the size of the matrix.
		const float scale = std::pow(10.f, exponent(random));
		Matrix3 a;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				a.m[i][j] = element(random) * scale;
		const std::string failure = CheckSvd(a);
		EXPECT_EQ("", failure) << "random matrix " << n;
	}

	Matrix3 rotation;
	rotation.FromAxisAngle(Vector3(1.f, 2.f, 3.f).normalisedCopy(), Radian(0.7f));
	// Zero or repeated singular values leave L and R undetermined in part, which is where a
	// decomposition can divide by zero or lose orthogonality.
	const Matrix3 degenerate[] = {
		Matrix3::ZERO,
		Matrix3::IDENTITY,
		Diag(2, 2, 2),
		Diag(2, -3, 1),
		Diag(0, 0, 5),
		Matrix3(1, 1, 1, 1, 1, 1, 1, 1, 1),
		Outer(Vector3(1, -2, 0.5f), Vector3(0.3f, 0.1f, -4)),                                         // rank 1
		Outer(Vector3(1, 0, 2), Vector3(0, 1, 1)) + Outer(Vector3(0, 3, 0), Vector3(1, 0, 0)),       // rank 2
		rotation * Diag(1, 1, 2) * rotation.Transpose(),                                              // a repeated value
		rotation * Diag(3, 3, 3),                                                                     // all repeated
		rotation * Diag(1e-6f, 1, 1e6f),
		Matrix3(4, 0, 0, 3, 5, 0, 0, 0, 0.5f),
	};
	for (size_t n = 0; n < std::size(degenerate); ++n)
		EXPECT_EQ("", CheckSvd(degenerate[n])) << "degenerate matrix " << n;
}
