/*
 * Checks quaternions against matrices, angle and axis pairs, and direct rotation of vectors.
 * Rotations are mostly compared with SameRotation rather than by component, since q and -q
 * describe the same rotation. Products act from right to left on a vector, while the matching
 * row-vector matrices multiply in the reverse order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "math/Math.h"
#include "math/Matrix3.h"
#include "tests/math/MathTestUtil.h"

using namespace KelmEngine;

TEST(QuaternionTest, AngleAxisAndMatrixForm)
{
	Quaternion q(Radian(Math::HALF_PI), Vector3::UNIT_Z);
	// Half the angle enters the components, so a quarter turn gives sin 45 = cos 45 = 0.7071.
	EXPECT_NEAR(q.z, 0.70710677f, 1e-6f);
	EXPECT_NEAR(q.w, 0.70710677f, 1e-6f);
	Matrix4 R;
	q.ToRotationMatrix(R, Vector3::ZERO);
	// With row vectors, row 0 of the matrix is the image of the x axis.
	EXPECT_TRUE(Near(Vector3(R.m[0][0], R.m[0][1], R.m[0][2]), Vector3(0, 1, 0), 1e-6f));
	EXPECT_TRUE(Near(Vector3::UNIT_X * R, Vector3::UNIT_Y, 1e-6f));
	EXPECT_TRUE(Near(q * Vector3::UNIT_X, Vector3::UNIT_Y, 1e-6f));
}

TEST(QuaternionTest, MatrixRoundTrip)
{
	// Includes the trace <= 0 branches (a half turn about each axis).
	const Quaternion cases[] = {
		Quaternion::IDENTITY,
		Quaternion(Radian(Math::PI), Vector3::UNIT_X),
		Quaternion(Radian(Math::PI), Vector3::UNIT_Y),
		Quaternion(Radian(Math::PI), Vector3::UNIT_Z),
		Quaternion(Radian(0.4f), Vector3(1, 2, 3).normalisedCopy()),
		Quaternion(Radian(2.9f), Vector3(-1, 0.5f, 0.2f).normalisedCopy()),
		Quaternion(Radian(-1.7f), Vector3(0, -1, 1).normalisedCopy()),
	};
	// A half turn has matrix trace 1 + 2 * cos(pi) = -1 and w near 0, so the conversion back
	// cannot divide by w and has to start from another component.
	for (const Quaternion& q : cases)
	{
		Matrix3 m3;
		q.ToRotationMatrix(m3);
		EXPECT_TRUE(SameRotation(Quaternion(m3), q));
		Matrix4 m4;
		q.ToRotationMatrix(m4, Vector3(1, 2, 3));
		EXPECT_TRUE(SameRotation(Quaternion(m4), q));
		EXPECT_EQ(m4.getTrans(), Vector3(1, 2, 3));
		// Matrix and quaternion rotate a vector alike.
		Vector3 v(0.3f, -1.2f, 2.f);
		EXPECT_TRUE(Near(v * m3, q * v, 1e-5f));
	}
}

TEST(QuaternionTest, ProductComposesRotations)
{
	Quaternion a(Radian(0.7f), Vector3(0, 1, 0));
	Quaternion b(Radian(-1.2f), Vector3(1, 0, 0));
	Vector3 v(1, 2, 3);
	EXPECT_TRUE(Near((a * b) * v, a * (b * v), 1e-5f));
	Matrix3 ra, rb, rab;
	a.ToRotationMatrix(ra);
	b.ToRotationMatrix(rb);
	(a * b).ToRotationMatrix(rab);
	// The quaternion product applies b first, so the row-vector matrix of b stands on the left.
	EXPECT_TRUE(Near(rab, rb * ra, 1e-5f));
}

TEST(QuaternionTest, AxesAndAngleAxis)
{
	Quaternion q(Radian(Math::HALF_PI), Vector3::UNIT_Z);
	EXPECT_TRUE(Near(q.xAxis(), Vector3(0, 1, 0), 1e-6f));
	Vector3 axes[3];
	q.ToAxes(axes);
	// ToAxes gives the opposite sign to xAxis, as it lists the columns of the row-vector matrix.
	// FromAxes reads the same layout, which is why the round trip returns q.
	EXPECT_TRUE(Near(axes[0], Vector3(0, -1, 0), 1e-6f));
	Quaternion back;
	back.FromAxes(axes);
	EXPECT_TRUE(SameRotation(back, q));

	Radian angle;
	Vector3 axis;
	// The identity has no axis of its own; x is the agreed answer.
	Quaternion::IDENTITY.ToAngleAxis(angle, axis);
	EXPECT_EQ(angle, 0.f);
	EXPECT_EQ(axis, Vector3::UNIT_X);
}

TEST(QuaternionTest, InverseAndEquality)
{
	Quaternion q(Radian(1.f), Vector3(0, 0.6f, 0.8f));
	EXPECT_TRUE(SameRotation(q * q.Inverse(), Quaternion::IDENTITY));
	// A zero quaternion has no inverse, and zero is returned instead of a division by its norm.
	EXPECT_EQ(Quaternion::ZERO.Inverse(), Quaternion::ZERO);
	EXPECT_TRUE(q.equals(-q, Radian(0.001f)));
	EXPECT_FALSE(q.equals(Quaternion::IDENTITY, Radian(0.001f)));
}

TEST(QuaternionTest, Interpolation)
{
	Quaternion p(Radian(0.2f), Vector3::UNIT_Y), q(Radian(1.4f), Vector3::UNIT_Y);
	EXPECT_TRUE(SameRotation(Quaternion::Slerp(0.f, p, q), p));
	EXPECT_TRUE(SameRotation(Quaternion::Slerp(1.f, p, q), q));
	// Both ends turn about y, so halfway is (0.2 + 1.4) / 2 = 0.8.
	EXPECT_TRUE(SameRotation(Quaternion::Slerp(0.5f, p, q), Quaternion(Radian(0.8f), Vector3::UNIT_Y)));
	// Between q and -q: the linear weights give q back, whatever the shortest-path flag.
	Quaternion s1 = Quaternion::Slerp(0.5f, q, -q, true);
	Quaternion s2 = Quaternion::Slerp(0.5f, q, -q, false);
	EXPECT_TRUE(SameRotation(s1, q));
	EXPECT_EQ(s1, s2);
	// At one half the two weights are equal and nlerp meets Slerp; at other points between the
	// ends it would run at a different speed.
	EXPECT_TRUE(SameRotation(Quaternion::nlerp(0.5f, p, q), Quaternion(Radian(0.8f), Vector3::UNIT_Y), 1e-4f));

	Quaternion a, b;
	Quaternion::Intermediate(p, q, p, a, b);
	// At t = 0 the control points a and b carry no weight, so the curve must start at p whatever
	// Intermediate wrote into them.
	Quaternion sq = Quaternion::Squad(0.f, p, a, b, q);
	EXPECT_TRUE(SameRotation(sq, p, 1e-4f));
	EXPECT_TRUE(SameRotation(Quaternion::SlerpExtraSpins(0.f, p, q, 1), p, 1e-4f));
}

TEST(QuaternionTest, RotationBetweenVectors)
{
	EXPECT_TRUE(SameRotation(Quaternion(Vector3::UNIT_X, Vector3::UNIT_Y), Quaternion(Radian(Math::HALF_PI), Vector3::UNIT_Z)));
	// Opposite vectors have a zero cross product, so an axis must be chosen; for x the half turn
	// is about y.
	EXPECT_TRUE(SameRotation(Quaternion(Vector3::UNIT_X, Vector3::NEGATIVE_UNIT_X), Quaternion(Radian(Math::PI), Vector3::UNIT_Y)));
	EXPECT_EQ(Quaternion(Vector3::ZERO, Vector3::UNIT_Y), Quaternion::IDENTITY);
}

TEST(QuaternionTest, EulerReadOuts)
{
	// The 9s are markers that show whether the call wrote its outputs.
	float a = 9, b = 9, c = 9;
	Quaternion::IDENTITY.ToEulerAnglesSequence(a, b, c, "xyz");
	EXPECT_EQ(a, 0.f);
	EXPECT_EQ(b, 0.f);
	EXPECT_EQ(c, 0.f);
	a = b = c = 9;
	// A sequence that is too short or in capitals is not accepted, so the marker in a survives
	// both calls.
	Quaternion::IDENTITY.ToEulerAnglesSequence(a, b, c, "xy");
	Quaternion::IDENTITY.ToEulerAnglesSequence(a, b, c, "XYZ");
	EXPECT_EQ(a, 9.f);

	Quaternion yaw(Radian(0.5f), Vector3::UNIT_Y);
	EXPECT_NEAR(yaw.getYaw(), 0.5f, 1e-5f);
	EXPECT_NEAR(yaw.getYaw(false), 0.5f, 1e-5f);
	EXPECT_NEAR(Quaternion(Radian(0.3f), Vector3::UNIT_X).getPitch(), 0.3f, 1e-5f);
	EXPECT_NEAR(Quaternion(Radian(-0.4f), Vector3::UNIT_Z).getRoll(), -0.4f, 1e-5f);

	float f, s, t;
	// The four numbers are x, y, z and w. The angle about z comes back first and the one about x
	// last.
	Quaternion(0, 0, 0.70710677f, 0.70710677f).ToRadians(&f, &s, &t);
	EXPECT_NEAR(f, Math::HALF_PI, 1e-6f);
	EXPECT_EQ(s, 0.f);
	EXPECT_EQ(t, 0.f);
	Quaternion(Radian(0.1f), Vector3::UNIT_X).ToRadians(&f, &s, &t);
	EXPECT_NEAR(f, 0.f, 1e-6f);
	EXPECT_NEAR(t, 0.1f, 1e-5f);
}
