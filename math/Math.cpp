/*
 * Supplies the engine's scalar and small geometric helpers: trig tables, random numbers, angle
 * wrapping, stepwise movement, facing and face normals. The tables, the angle unit and the SRand
 * seed are process-wide and have no lock. A static instance builds the tables early in start-up,
 * and constructing another Math replaces them and takes over their ownership. SinTable and
 * TanTable depend on a live owner, whereas most other functions work without the tables.
 */
#include "math/Math.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "math/DVector3.h"
#include "math/NumberCast.h"

namespace KelmEngine
{
	// These start as compile-time constants, so the first constructor already finds null pointers
	// and can pass them to delete[].
	int Math::mTrigTableSize = 0;
	float Math::mTrigTableFactor = 0.f;
	float* Math::mSinTable = nullptr;
	float* Math::mTanTable = nullptr;
	Math::AngleUnit Math::msAngleUnit = Math::ANGLE_DEGREES;

	namespace
	{
		// Seed of SRand; one process-wide value without a lock.
		int32_t s_srandSeed = 1234567;
		// The instance that owns the shared tables; only it frees them.
		const Math* s_tableOwner = nullptr;
	}

	// The tables must exist before any other static initialiser can call SinTable or TanTable.
	__attribute__((init_priority(101))) static Math s_mathInstance(4096);

	Math::Math(unsigned int trigTableSize)
	{
		msAngleUnit = ANGLE_DEGREES;
		mTrigTableSize = (int)trigTableSize;
		// Entries per radian, the factor that turns an angle into a table index.
		mTrigTableFactor = mTrigTableSize / TWO_PI;
		delete[] mSinTable;
		delete[] mTanTable;
		mSinTable = new float[mTrigTableSize];
		mTanTable = new float[mTrigTableSize];
		// Ownership moves to the newest instance, so an older one that is destroyed later leaves
		// the new tables alone.
		s_tableOwner = this;
		buildTrigTables();
	}

	Math::~Math()
	{
		if (s_tableOwner != this)
			return;
		// The pointers are cleared after freeing so that a later constructor does not free them
		// twice.
		delete[] mSinTable;
		delete[] mTanTable;
		mSinTable = nullptr;
		mTanTable = nullptr;
		s_tableOwner = nullptr;
	}

	void Math::buildTrigTables()
	{
		if (mTrigTableSize <= 0 || !mSinTable || !mTanTable)
			return;
		for (int i = 0; i < mTrigTableSize; ++i)
		{
			// Entry i holds the angle i / size of a full turn, with no duplicate entry for the
			// full turn itself.
			float angle = TWO_PI * i / mTrigTableSize;
			mSinTable[i] = std::sin(angle);
			mTanTable[i] = std::tan(angle);
		}
	}

	static inline int TrigTableIndex(float fValue)
	{
		// Truncates to the entry at or below the angle and wraps whole turns. With 4096 entries, a
		// quarter turn maps to about entry 1024.
		if (fValue >= 0)
			return KelmEngine::SaturatingCast<int>(fValue * Math::mTrigTableFactor) % Math::mTrigTableSize;
		// Negative angles count back from the end of the table; the final -1 keeps the index below
		// the size when the remainder is 0. Minus a quarter turn maps to about 4096 - 1024 - 1 =
		// 3071.
		return Math::mTrigTableSize - (KelmEngine::SaturatingCast<int>(-fValue * Math::mTrigTableFactor) % Math::mTrigTableSize) - 1;
	}

	float Math::SinTable(float fValue) { return mSinTable[TrigTableIndex(fValue)]; }
	float Math::TanTable(float fValue) { return mTanTable[TrigTableIndex(fValue)]; }

	float Math::ACos(float fValue)
	{
		// Inputs slightly outside -1..1 from rounding give the nearest end value instead of NaN. A
		// NaN input fails this comparison and returns PI.
		if (-1.0f < fValue)
			return (fValue < 1.0f) ? std::acos(fValue) : 0.0f;
		return PI;
	}

	float Math::ASin(float fValue)
	{
		// Clamps like ACos; a NaN input ends at -HALF_PI.
		if (-1.0f < fValue)
			return (fValue < 1.0f) ? std::asin(fValue) : HALF_PI;
		return -HALF_PI;
	}

	static constexpr float kRandScale = 4.656613e-10f; // 2^-31

	float Math::UnitRandom() { return (float)rand() * kRandScale; }
	float Math::RangeRandom(float low, float high) { return (float)rand() * kRandScale * (high - low) + low; }
	float Math::SymmetricRandom() { return (float)rand() * kRandScale * 2.0f - 1.0f; }

	void Math::SRandInit(int seed) { s_srandSeed = seed; }

	float Math::SRand()
	{
		// The step is done in unsigned arithmetic, where overflow wraps; signed overflow would be
		// undefined.
		s_srandSeed = (int32_t)((uint32_t)s_srandSeed * 196314165u + 907633515u);
		// The low 23 bits become the mantissa of a float with the exponent of 1.0, giving a value
		// from 1 up to but not including 2. Subtracting its integer part leaves 0 up to but not
		// including 1.
		uint32_t bits = ((uint32_t)s_srandSeed & 0x7FFFFFu) | 0x3F800000u;
		float f;
		std::memcpy(&f, &bits, sizeof(f));
		return f - (float)KelmEngine::SaturatingCast<int>(f);
	}

	// These four read msAngleUnit at call time, so the same number means something else once the
	// unit is switched.
	float Math::AngleUnitsToRadians(float units) { return msAngleUnit == ANGLE_RADIANS ? units : units * fDeg2Rad; }
	float Math::RadiansToAngleUnits(float radians) { return msAngleUnit == ANGLE_RADIANS ? radians : radians * fRad2Deg; }
	float Math::AngleUnitsToDegrees(float units) { return msAngleUnit == ANGLE_RADIANS ? units * fRad2Deg : units; }
	float Math::DegreesToAngleUnits(float degrees) { return msAngleUnit == ANGLE_RADIANS ? degrees * fDeg2Rad : degrees; }

	// Shared sign test of the point-in-triangle functions: values within 0.001 of zero count as zero,
	// and two non-zero values of different sign put the point outside.
	static bool SameSideOfEdges(float d0, float d1, float d2)
	{
		const float eps = 0.001f;
		bool z0 = std::fabs(d0) <= eps, z1 = std::fabs(d1) <= eps, z2 = std::fabs(d2) <= eps;
		if (!z0 && !z1 && (d0 < 0) != (d1 < 0))
			return false;
		if (!z0 && !z2 && (d0 < 0) != (d2 < 0))
			return false;
		if (!z1 && !z2 && (d1 < 0) != (d2 < 0))
			return false;
		return true;
	}

	bool Math::pointInTri2D(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c)
	{
		// The sign of each product tells on which side of that edge p lies. Comparing signs with
		// each other, not with a fixed one, accepts both windings, and points on an edge count as
		// inside.
		float d0 = (b - a).crossProduct(p - a);
		float d1 = (c - b).crossProduct(p - b);
		float d2 = (a - c).crossProduct(p - c);
		return SameSideOfEdges(d0, d1, d2);
	}

	bool Math::pointInTri3D(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& normal)
	{
		// Projecting on the normal turns the cross products into signed values. The distance of p
		// from the triangle's plane does not affect them, so a point above the triangle also
		// passes.
		float d0 = (b - a).crossProduct(p - a).dotProduct(normal);
		float d1 = (c - b).crossProduct(p - b).dotProduct(normal);
		float d2 = (a - c).crossProduct(p - c).dotProduct(normal);
		return SameSideOfEdges(d0, d1, d2);
	}

	bool Math::RealEqual(float a, float b, float tolerance) { return std::fabs(b - a) <= tolerance; }

	float Math::gaussianDistribution(float x, float offset, float scale)
	{
		// The normal density with mean offset and standard deviation scale; scale must not be 0.
		float nom = std::exp(-Sqr(x - offset) / (2 * Sqr(scale)));
		float denom = scale * std::sqrt(2 * PI);
		return nom / denom;
	}

	int Math::log2(unsigned int n)
	{
		static const unsigned char s_bitLength[256] = {
#define KELM_B2(n) n, n
#define KELM_B4(n) KELM_B2(n), KELM_B2(n)
#define KELM_B8(n) KELM_B4(n), KELM_B4(n)
#define KELM_B16(n) KELM_B8(n), KELM_B8(n)
#define KELM_B32(n) KELM_B16(n), KELM_B16(n)
#define KELM_B64(n) KELM_B32(n), KELM_B32(n)
#define KELM_B128(n) KELM_B64(n), KELM_B64(n)
			0, 1, KELM_B2(2), KELM_B4(3), KELM_B8(4), KELM_B16(5), KELM_B32(6), KELM_B64(7), KELM_B128(8)
#undef KELM_B2
#undef KELM_B4
#undef KELM_B8
#undef KELM_B16
#undef KELM_B32
#undef KELM_B64
#undef KELM_B128
		};
		// Starting at -1 turns a bit length into a floor logarithm: 256 shifts once to 1, so r = 7
		// and the table adds 1, giving 8. For n = 0 the result is -1.
		int r = -1;
		while (n > 255)
		{
			n >>= 8;
			r += 8;
		}
		return r + s_bitLength[n];
	}

	int Math::NextPowerOf2(int n)
	{
		// Subtracting 1 first keeps exact powers unchanged. For 5, 4 (binary 100) smears to 7 and
		// returns 8; for 8, 7 returns 8. An input of 0 returns 0, and n must not exceed 2^30 or
		// the last addition overflows.
		int m = n - 1;
		m |= m >> 1;
		m |= m >> 2;
		m |= m >> 4;
		m |= m >> 8;
		m |= m >> 16;
		return m + 1;
	}

	bool Math::SmoothMoveFloat1(float& value, float target, float step)
	{
		// Landing exactly on the target when the step would reach it prevents overshooting and
		// oscillating around it.
		if (step >= std::fabs(value - target))
		{
			value = target;
			return true;
		}
		if (value > target)
			value -= step;
		else
			value += step;
		return false;
	}

	bool Math::SmoothMoveAngle1(float& angle, float target, float step)
	{
		float d = angle - target;
		// Removes whole turns, then the branches below pick the shorter way round. From 0.1 to
		// 6.2, d is -6.1 and e becomes about 0.18, so the angle steps down through 0 instead of
		// up.
		float e = d - std::trunc(d / TWO_PI) * TWO_PI;
		if (d > 0 && e > PI)
			e -= TWO_PI;
		else if (d <= 0 && e < -PI)
			e += TWO_PI;
		if (step >= std::fabs(e))
		{
			angle = target;
			return true;
		}
		if (e > 0)
			angle -= step;
		else
			angle += step;
		return false;
	}

	float Math::ToStandardAngle(float a)
	{
		float c = a / TWO_PI;
		// Truncation keeps the sign of a, so the remainder lies within one turn either side of 0
		// and a single correction brings it to -PI..PI. An angle of 4 becomes about -2.28.
		float r = a - std::trunc(c) * TWO_PI;
		if (a > 0 && r > PI)
			r -= TWO_PI;
		else if (a <= 0 && r < -PI)
			r += TWO_PI;
		return r;
	}

	double Math::ToStandardAngle(double a)
	{
		const double twoPi = (double)TWO_PI;
		const double pi = (double)PI;
		double c = a / twoPi;
		float product = (float)std::trunc(c) * TWO_PI;
		double r = a - (double)product;
		if (a > 0 && r > pi)
			r -= twoPi;
		else if (a <= 0 && r < -pi)
			r += twoPi;
		return r;
	}

	bool Math::SmoothMoveVec3(Vector3* result, const Vector3& target, const Vector3& source, float step, float tolerance)
	{
		Vector3 delta = target - source;
		float sq = delta.squaredLength();
		float dist = sq > 0.f ? std::sqrt(sq) : 0.f;
		// Handles arrival first, so the division below runs with a distance greater than both step
		// and tolerance. From the origin to (10,0,0) with step 4 the result is (4,0,0) and the
		// return value is false.
		if (step >= dist || tolerance >= dist)
			*result = target;
		else
			*result = source + delta * (step / dist);
		return dist <= tolerance || dist <= step;
	}

	bool Math::MatchString(const std::string& pattern, const std::string& text)
	{
		size_t i = 0;
		const size_t plen = pattern.size();
		for (char ch : text)
		{
			if (i >= plen)
				return false;
			// The index stays on a '*', so it absorbs the rest of the text and pattern characters
			// after it are not examined: "ab*" matches "abxyz".
			if (pattern[i] != '*')
			{
				if (ch != pattern[i])
					return false;
				++i;
			}
		}
		// When the text ends first, the pattern must be used up or stand at a '*'. Pattern "ab*"
		// matches "ab", but "abc" does not.
		return i >= plen || pattern[i] == '*';
	}

	static bool FacingFromDelta(float dx, float dz, float& facing)
	{
		// With no horizontal offset there is no direction, so facing is left untouched and the
		// caller gets false.
		if (dx == 0.f && dz == 0.f)
			return false;
		float len = std::sqrt(dx * dx + dz * dz);
		if ((double)len > 1e-8)
		{
			dx /= len;
			dz /= len;
		}
		// Rounding in the division can push the value just past 1, where asin would return NaN.
		float s = dz < -1.f ? -1.f : (dz > 1.f ? 1.f : dz);
		float theta = std::asin(s);
		// asin covers half a circle, so the sign of dx chooses the other half; results run from 0
		// to TWO_PI. For dx = 0 and dz = -1, theta is -PI/2 and facing is 3/2 PI.
		if (dx > 0)
			facing = theta < 0 ? theta + Math::TWO_PI : theta;
		else
			facing = Math::PI - theta;
		return true;
	}

	bool Math::ComputeFacingTarget(const Vector3& target, const Vector3& source, float& facing)
	{
		// The z difference is reversed, so a target straight toward -z gives a facing of PI/2.
		return FacingFromDelta(target.x - source.x, source.z - target.z, facing);
	}

	bool Math::ComputeFacingTarget(const DVector3& target, const DVector3& source, float& facing)
	{
		// Subtracts in double and narrows afterwards, which preserves small offsets between large
		// world positions.
		return FacingFromDelta((float)(target.x - source.x), (float)(source.z - target.z), facing);
	}

	float Math::MinVec3(const Vector3& v)
	{
		float m = v.x < v.y ? v.x : v.y;
		return v.z < m ? v.z : m;
	}

	float Math::MaxVec3(const Vector3& v)
	{
		float m = v.x > v.y ? v.x : v.y;
		return v.z > m ? v.z : m;
	}

	Vector4 Math::calculateFaceNormal(const Vector3& a, const Vector3& b, const Vector3& c)
	{
		Vector3 n = calculateBasicFaceNormal(a, b, c);
		// Stores the plane as normal and offset, so n.dotProduct(p) + w is 0 for points on it.
		// Reversing the order of the vertices flips both.
		return Vector4(n.x, n.y, n.z, -n.dotProduct(a));
	}

	Vector4 Math::calculateFaceNormalWithoutNormalize(const Vector3& a, const Vector3& b, const Vector3& c)
	{
		Vector3 n = calculateBasicFaceNormalWithoutNormalize(a, b, c);
		// The offset is scaled by the same unnormalised length, so the plane is the same, but
		// n.dotProduct(p) + w is not a true distance.
		return Vector4(n.x, n.y, n.z, -n.dotProduct(a));
	}

	Vector3 Math::calculateBasicFaceNormal(const Vector3& a, const Vector3& b, const Vector3& c)
	{
		Vector3 n = (b - a).crossProduct(c - a);
		n.normalise();
		return n;
	}

	Vector3 Math::calculateBasicFaceNormalWithoutNormalize(const Vector3& a, const Vector3& b, const Vector3& c)
	{
		return (b - a).crossProduct(c - a);
	}

	Vector3 Math::calculateTangentSpaceVector(const Vector3& p1, const Vector3& p2, const Vector3& p3,
		float s1, float t1, float s2, float t2, float s3, float t3)
	{
		Vector3 side0 = p1 - p2;
		Vector3 side1 = p3 - p1;
		Vector3 normal = side1.crossProduct(side0);
		normal.normalise();
		// Weights the two edges so that their changes in t cancel, leaving the direction along
		// which s varies and t is constant.
		Vector3 tangent = side0 * (t3 - t1) - side1 * (t1 - t2);
		tangent.normalise();
		Vector3 binormal = side0 * (s3 - s1) - side1 * (s1 - s2);
		binormal.normalise();
		if (tangent.crossProduct(binormal).dotProduct(normal) < 0.0f)
		{
			tangent = -tangent;
			binormal = -binormal;
		}
		return tangent;
	}

	// Thin wrappers over the standard library. Unlike ACos and ASin, the inverse functions here do
	// not clamp, so an argument beyond 1 gives NaN.
	float asm_arccos(float r) { return std::acos(r); }
	float asm_arcsin(float r) { return std::asin(r); }
	float asm_arctan(float r) { return std::atan(r); }
	float asm_sin(float r) { return std::sin(r); }
	float asm_cos(float r) { return std::cos(r); }
	float asm_tan(float r) { return std::tan(r); }
	float asm_sqrt(float r) { return std::sqrt(r); }
	float asm_rsq(float r) { return 1.0f / std::sqrt(r); }
	float apx_rsq(float r) { return 1.0f / std::sqrt(r); }
	float asm_ln(float r) { return std::log(r); }
}
