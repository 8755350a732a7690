#pragma once
// A decimal numeral of up to 19 digits without an exponent, converted to the
// nearest double without strtod. The readers see such numerals wherever a
// double was written with all its 17 digits (a third, a tenth of a
// computed value); strtod costs some 600 instructions for one of them, and
// std::from_chars calls it.
#include <bit>
#include <cstdint>

namespace QEL
{
/** 10^k for k = 0..19: every one an exact double. */
inline constexpr double kExactPowersOf10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
	1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

/** DecimalToDouble for a mantissa of 2^53 and more and 1 <= fraction <= 19.
 * mantissa / 10^k is (mantissa / 5^k) * 2^-k. The quotient of mantissa
 * shifted left by s and 5^k is taken as a 64-bit integer q with its top bit
 * set, and its remainder says whether anything lies below q: the top 53 bits
 * of q, rounded by the 11 below them and that remainder, are the double's
 * significand. Out of line: the readers' common numerals never come here. */
[[gnu::noinline]] inline double LongDecimalToDouble(uint64_t mantissa, int fraction)
{
	static constexpr uint64_t kPow5[] = {1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull, 390625ull,
		1953125ull, 9765625ull, 48828125ull, 244140625ull, 1220703125ull, 6103515625ull, 30517578125ull,
		152587890625ull, 762939453125ull, 3814697265625ull, 19073486328125ull};
	const uint64_t divisor = kPow5[fraction];
	const int mantissaBits = 64 - __builtin_clzll(mantissa);
	const int divisorBits = 64 - __builtin_clzll(divisor);
	// (mantissa << s) / divisor lies in [2^62, 2^64): one more bit when below 2^63
	int shift = 63 - mantissaBits + divisorBits;
	unsigned __int128 numerator = (unsigned __int128)mantissa << shift;
	uint64_t quotient = (uint64_t)(numerator / divisor);
	if (!(quotient >> 63))
	{
		++shift;
		numerator <<= 1;
		quotient = (uint64_t)(numerator / divisor);
	}
	const bool inexact = numerator % divisor != 0;
	uint64_t significand = quotient >> 11;
	const uint64_t below = quotient & 0x7FF;
	if (below > 0x400 || (below == 0x400 && (inexact || (significand & 1))))
		++significand;
	int exponent = 11 - shift - fraction;
	if (significand >> 53)
	{
		significand >>= 1;
		++exponent;
	}
	// significand * 2^exponent, both exact; the exponent stays within the normal range
	return (double)significand * std::bit_cast<double>((uint64_t)(exponent + 1023) << 52);
}

/** mantissa / 10^fraction rounded to the nearest double, ties to even, for a
 * mantissa of at most 19 decimal digits and 0 <= fraction <= 19: the value
 * strtod gives for the numeral of those digits. */
inline double DecimalToDouble(uint64_t mantissa, int fraction)
{
	// a whole number converts in one rounding
	if (fraction == 0)
		return (double)mantissa;
	// a mantissa below 2^53 and 10^fraction are exact doubles: one rounding
	if (mantissa < (uint64_t(1) << 53))
		return (double)mantissa / kExactPowersOf10[fraction];
	return LongDecimalToDouble(mantissa, fraction);
}
} // namespace QEL
