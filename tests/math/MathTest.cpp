/*
 * Checks the vector basics and the scalar, angle, triangle and random helpers of Math, with weight
 * on edge input such as zero, NaN, negative numbers and exact limits. The table tests read Math's
 * static sine and tangent tables, which must be filled before they run. Several helpers write
 * through a reference or pointer and use the return value to report success or arrival.
 */
#include <gtest/gtest.h>

#include "math/DVector3.h"
#include "math/Math.h"
#include "tests/math/MathTestUtil.h"

using namespace KelmEngine;

TEST(VectorTest, NormaliseLeavesTinyVectorsUnchanged)
{
	// normalise returns the length from before the call. A vector too short to divide by sensibly
	// is left exactly as it was, so callers cannot assume a unit vector afterwards.
	Vector3 zero(0.f, 0.f, 0.f);
	EXPECT_EQ(zero.normalise(), 0.f);
	EXPECT_EQ(zero, Vector3::ZERO);

	Vector3 tiny(1e-9f, 0.f, 0.f);
	tiny.normalise();
	EXPECT_EQ(tiny.x, 1e-9f);

	Vector3 v(3.f, 0.f, 4.f);
	EXPECT_FLOAT_EQ(v.normalise(), 5.f);
	EXPECT_TRUE(Near(v, Vector3(0.6f, 0.f, 0.8f)));
}

TEST(VectorTest, CrossProductIsLeftHandedFormula)
{
	EXPECT_EQ(Vector3::UNIT_X.crossProduct(Vector3::UNIT_Y), Vector3::UNIT_Z);
	EXPECT_EQ(Vector3::UNIT_Y.crossProduct(Vector3::UNIT_X), Vector3::NEGATIVE_UNIT_Z);
	// These components are exact in float, so the implicit narrowing can be compared without a
	// tolerance.
	DVector3 d(1.5, 2.25, -3.0);
	Vector3 f = d;
	EXPECT_EQ(f, Vector3(1.5f, 2.25f, -3.f));
}

TEST(MathTest, ConstantsAndTables)
{
	EXPECT_FLOAT_EQ(Math::PI, 3.1415927f);
	EXPECT_FLOAT_EQ(Math::TWO_PI, 6.2831855f);
	EXPECT_EQ(Math::mTrigTableSize, 4096);
	// The factor turns radians into a table index: 4096 / (2 * PI) is about 651.8986.
	EXPECT_NEAR(Math::mTrigTableFactor, 651.8986f, 1e-3f);
	EXPECT_EQ(Math::SinTable(0.f), 0.f);
	// -0.0001 scales to about -0.065. The index has to round down to -1 and wrap to 4095; cutting
	// towards zero would pick entry 0.
	EXPECT_EQ(Math::SinTable(-0.0001f), Math::mSinTable[4095]);
	EXPECT_EQ(Math::TanTable(-0.0001f), Math::mTanTable[4095]);
	EXPECT_NEAR(Math::SinTable(Math::HALF_PI), 1.f, 1e-3f);
	EXPECT_EQ(Math::getAngleUnit(), Math::ANGLE_DEGREES);
}

TEST(MathTest, ClampedInverseTrig)
{
	EXPECT_EQ(Math::ACos(1.f), 0.f);
	EXPECT_EQ(Math::ACos(-1.f), Math::PI);
	// Input beyond the domain is clamped instead of yielding NaN, and a NaN input gives PI, the
	// same result as -1.
	EXPECT_EQ(Math::ACos(2.f), 0.f);
	EXPECT_EQ(Math::ACos(std::nanf("")), Math::PI);
	EXPECT_EQ(Math::ASin(-5.f), -Math::HALF_PI);
	EXPECT_EQ(Math::ASin(5.f), Math::HALF_PI);
}

TEST(MathTest, IntegerHelpers)
{
	struct Case { unsigned n; int log2; };
	// log2 rounds down, so 255 gives 7 and 256 gives 8; zero has no logarithm and returns -1.
	for (Case c : {Case{0, -1}, Case{1, 0}, Case{255, 7}, Case{256, 8}, Case{65536, 16}, Case{0xFFFFFFFFu, 31}})
		EXPECT_EQ(Math::log2(c.n), c.log2) << c.n;
	// Rounds up and leaves exact powers alone; zero and negative input give 0, which callers must
	// not take for a usable size.
	EXPECT_EQ(Math::NextPowerOf2(0), 0);
	EXPECT_EQ(Math::NextPowerOf2(1), 1);
	EXPECT_EQ(Math::NextPowerOf2(17), 32);
	EXPECT_EQ(Math::NextPowerOf2(64), 64);
	EXPECT_EQ(Math::NextPowerOf2(-5), 0);
	EXPECT_EQ(Math::ISign(-3), -1);
	EXPECT_EQ(Math::Sign(std::nanf("")), 0.f);
}

TEST(MathTest, StandardAngleAndSmoothMoves)
{
	// Angles are brought back by whole turns: 3 * PI / 2 - 2 * PI = -PI / 2. PI itself stays PI.
	EXPECT_NEAR(Math::ToStandardAngle(3 * Math::PI / 2), -Math::PI / 2, 1e-5f);
	EXPECT_NEAR(Math::ToStandardAngle(-3 * Math::PI / 2), Math::PI / 2, 1e-5f);
	EXPECT_EQ(Math::ToStandardAngle(Math::PI), Math::PI);
	EXPECT_NEAR(Math::ToStandardAngle(3.0 * 3.14159265358979 / 2), -3.14159265358979 / 2, 1e-5);

	// The short way from 0.1 to 6.2 crosses zero and is about 0.18, less than the step of 0.5, so
	// the move arrives. The value then becomes the target itself, not a wrapped equivalent.
	float a = 0.1f;
	EXPECT_TRUE(Math::SmoothMoveAngle1(a, 6.2f, 0.5f));
	EXPECT_EQ(a, 6.2f);
	a = 0.f;
	EXPECT_FALSE(Math::SmoothMoveAngle1(a, 1.f, 0.25f));
	EXPECT_FLOAT_EQ(a, 0.25f);

	float v = 1.f;
	EXPECT_FALSE(Math::SmoothMoveFloat1(v, 0.f, 0.4f));
	EXPECT_FLOAT_EQ(v, 0.6f);
	// A remaining distance no larger than the step counts as arrival and lands on the target
	// exactly, with no overshoot.
	EXPECT_TRUE(Math::SmoothMoveFloat1(v, 0.f, 0.6f));
	EXPECT_EQ(v, 0.f);

	Vector3 r;
	EXPECT_FALSE(Math::SmoothMoveVec3(&r, Vector3(10, 0, 0), Vector3::ZERO, 1.f, 0.1f));
	EXPECT_TRUE(Near(r, Vector3(1, 0, 0)));
	EXPECT_TRUE(Math::SmoothMoveVec3(&r, Vector3::ZERO, Vector3::ZERO, 1.f, 0.1f));
}

TEST(MathTest, FacingTargetFollowsTheConvention)
{
	struct Case { Vector3 target; float facing; };
	// Results here run from 0 upwards: +z gives 3 * PI / 2, not -PI / 2, unlike the output of
	// ToStandardAngle.
	const Case cases[] = {
		{Vector3(1, 0, 0), 0.f},
		{Vector3(0, 0, 1), 3 * Math::PI / 2},
		{Vector3(0, 0, -1), Math::PI / 2},
		{Vector3(-1, 0, 0), Math::PI},
	};
	for (const Case& c : cases)
	{
		float facing = -1.f;
		EXPECT_TRUE(Math::ComputeFacingTarget(c.target, Vector3::ZERO, facing));
		EXPECT_NEAR(facing, c.facing, 1e-5f);
		// The facing angle means the direction (cos f, 0, -sin f).
		EXPECT_TRUE(Near(Vector3(std::cos(facing), 0.f, -std::sin(facing)), c.target, 1e-5f));
	}
	// A target straight above has no horizontal direction, so the call returns false and leaves
	// the caller's angle untouched.
	float keep = 0.7f;
	EXPECT_FALSE(Math::ComputeFacingTarget(Vector3(1, 5, 1), Vector3(1, 0, 1), keep));
	EXPECT_EQ(keep, 0.7f);
	float fd = 0.f;
	EXPECT_TRUE(Math::ComputeFacingTarget(DVector3(100000.0, 0, 0.5), DVector3(100000.0, 0, 1.5), fd));
	EXPECT_NEAR(fd, Math::PI / 2, 1e-5f);
}

TEST(MathTest, MatchStringPrefixStar)
{
	struct Case { const char* pattern; const char* text; bool match; };
	// Matching ends at the star, so whatever follows it in the pattern is ignored and "ab*xyz"
	// accepts "abcd". A question mark is an ordinary character.
	const Case cases[] = {
		{"", "", true}, {"*", "anything", true}, {"abc", "ab", false}, {"ab", "abc", false},
		{"ab*", "abcd", true}, {"ab*xyz", "abcd", true}, {"abc", "abc", true}, {"a?c", "abc", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Math::MatchString(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(MathTest, PointInTriangle)
{
	Vector2 a(0, 0), b(1, 0), c(0, 1);
	// Corners and edges count as inside.
	EXPECT_TRUE(Math::pointInTri2D(a, a, b, c));
	EXPECT_TRUE(Math::pointInTri2D(Vector2(0.25f, 0.25f), a, b, c));
	EXPECT_TRUE(Math::pointInTri2D(Vector2(0.5f, 0.f), a, b, c));
	EXPECT_FALSE(Math::pointInTri2D(Vector2(1.f, 1.f), a, b, c));
	EXPECT_TRUE(Math::pointInTri3D(Vector3(0.2f, 0.f, 0.2f), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3::UNIT_Y));
	EXPECT_FALSE(Math::pointInTri3D(Vector3(2.f, 0.f, 2.f), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3::UNIT_Y));
}

TEST(MathTest, RandomRanges)
{
	// Seeding again with the same number restarts the sequence. SRand stays below 1, while
	// UnitRandom and RangeRandom are allowed to reach their upper limit.
	Math::SRandInit(42);
	float first = Math::SRand();
	Math::SRandInit(42);
	EXPECT_EQ(Math::SRand(), first);
	for (int i = 0; i < 1000; ++i)
	{
		float s = Math::SRand();
		EXPECT_GE(s, 0.f);
		EXPECT_LT(s, 1.f);
		float u = Math::UnitRandom();
		EXPECT_GE(u, 0.f);
		EXPECT_LE(u, 1.f);
		float r = Math::RangeRandom(2.f, 3.f);
		EXPECT_GE(r, 2.f);
		EXPECT_LE(r, 3.f);
	}
}

TEST(MathTest, FaceNormalsAndTangents)
{
	// The normal is (b - a) x (c - a) = (0, 0, 2) x (2, 0, 0) = (0, 4, 0); unnormalised, its
	// length is twice the triangle's area.
	Vector3 a(0, 0, 0), b(0, 0, 2), c(2, 0, 0);
	EXPECT_TRUE(Near(Math::calculateBasicFaceNormal(a, b, c), Vector3(0, 1, 0)));
	EXPECT_TRUE(Near(Math::calculateBasicFaceNormalWithoutNormalize(a, b, c), Vector3(0, 4, 0)));
	// The w part is minus the normal's dot product with a point of the face: the face lies at y =
	// 1, so w = -1.
	Vector4 n = Math::calculateFaceNormal(Vector3(0, 1, 0), Vector3(0, 1, 2), Vector3(2, 1, 0));
	EXPECT_FLOAT_EQ(n.y, 1.f);
	EXPECT_FLOAT_EQ(n.w, -1.f);
	// Three equal points span no area; the result is a zero vector instead of NaN.
	EXPECT_EQ(Math::calculateBasicFaceNormal(a, a, a), Vector3::ZERO);
	Vector3 t = Math::calculateTangentSpaceVector(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), 0, 0, 1, 0, 0, 1);
	EXPECT_NEAR(t.length(), 1.f, 1e-5f);
	EXPECT_NEAR(Math::gaussianDistribution(0.f), 0.3989423f, 1e-6f);
}
