// Numbers from outside turned into integers: in range they truncate, beyond it they stop at
// the nearest end of the type, and NaN is 0, for every width and both float types.
#include "util/NumberCast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace KelmEngine;

namespace
{
	constexpr double kInf = std::numeric_limits<double>::infinity();
	constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

	struct CastCase
	{
		double value;
		int32_t i32;
		uint32_t u32;
		int16_t i16;
		uint8_t u8;
		int64_t i64;
		uint64_t u64;
	};
}

TEST(NumberCast, SaturatesAtTheEndsOfEveryWidthAndGivesZeroForNaN)
{
	const CastCase cases[] = {
		{ 0.0, 0, 0, 0, 0, 0, 0 },
		{ 7.9, 7, 7, 7, 7, 7, 7 },
		{ -7.9, -7, 0, -7, 0, -7, 0 },
		{ 2147483647.0, INT32_MAX, 2147483647u, INT16_MAX, UINT8_MAX, 2147483647, 2147483647u },
		{ 2147483648.0, INT32_MAX, 2147483648u, INT16_MAX, UINT8_MAX, 2147483648LL, 2147483648u },
		{ -2147483649.0, INT32_MIN, 0, INT16_MIN, 0, -2147483649LL, 0 },
		{ 4294967297.0, INT32_MAX, UINT32_MAX, INT16_MAX, UINT8_MAX, 4294967297LL, 4294967297u },
		{ 1e300, INT32_MAX, UINT32_MAX, INT16_MAX, UINT8_MAX, INT64_MAX, UINT64_MAX },
		{ -1e300, INT32_MIN, 0, INT16_MIN, 0, INT64_MIN, 0 },
		{ kInf, INT32_MAX, UINT32_MAX, INT16_MAX, UINT8_MAX, INT64_MAX, UINT64_MAX },
		{ -kInf, INT32_MIN, 0, INT16_MIN, 0, INT64_MIN, 0 },
		{ kNaN, 0, 0, 0, 0, 0, 0 },
		{ 9223372036854775808.0, INT32_MAX, UINT32_MAX, INT16_MAX, UINT8_MAX, INT64_MAX, 9223372036854775808u },
		{ 18446744073709551616.0, INT32_MAX, UINT32_MAX, INT16_MAX, UINT8_MAX, INT64_MAX, UINT64_MAX },
	};
	for (const CastCase& c : cases)
	{
		SCOPED_TRACE(c.value);
		EXPECT_EQ(SaturatingCast<int32_t>(c.value), c.i32);
		EXPECT_EQ(SaturatingCast<uint32_t>(c.value), c.u32);
		EXPECT_EQ(SaturatingCast<int16_t>(c.value), c.i16);
		EXPECT_EQ(SaturatingCast<uint8_t>(c.value), c.u8);
		EXPECT_EQ(SaturatingCast<int64_t>(c.value), c.i64);
		EXPECT_EQ(SaturatingCast<uint64_t>(c.value), c.u64);
		// a float holds each of these ends exactly: it gives the same answers where it holds the value
		const float f = static_cast<float>(c.value);
		if (static_cast<double>(f) == c.value || c.value != c.value)
			EXPECT_EQ(SaturatingCast<int32_t>(f), c.i32);
	}
	EXPECT_EQ(SaturatingRound<int>(2.5), 3);
	EXPECT_EQ(SaturatingRound<int>(-2.5f), -3);
	EXPECT_EQ(SaturatingFloor<int>(-0.5), -1);
	EXPECT_EQ(SaturatingFloor<int>(kNaN), 0);
}

TEST(NumberCast, ASizeIsAFiniteNumberAboveZero)
{
	EXPECT_TRUE(IsUsableSize(1e-30f));
	EXPECT_TRUE(IsUsableSize(533.333));
	for (double v : { 0.0, -0.0, -1.0, kInf, -kInf, kNaN })
		EXPECT_FALSE(IsUsableSize(v)) << v;
	EXPECT_FALSE(IsUsableSize(std::numeric_limits<float>::infinity()));
}
