#pragma once
// Conversions of numbers that come from outside (files, peers, scripts) into
// narrower types. A plain cast of a float that does not fit the integer type
// (NaN, an infinity, or beyond its range) is undefined: on x86 it gives the
// minimum, which then indexes before an array. These never do that.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace KelmEngine
{
	/** 2 to the power of I's value bits, in F: the first number past I's range. A power of two
	 * is exact in every floating type, and so is the minimum of a signed type (its negative). */
	template <class I, class F>
	constexpr F PastIntegerRange() noexcept
	{
		F past = F(1);
		for (int i = 0; i < std::numeric_limits<I>::digits; ++i)
			past *= F(2);
		return past;
	}

	/** The number as the integer type I: truncated toward zero in range, the nearest end of
	 * the range beyond it (infinities included), and 0 for NaN. */
	template <class I, class F>
	constexpr I SaturatingCast(F value) noexcept
	{
		static_assert(std::is_integral_v<I> && std::is_floating_point_v<F>);
		if (!(value == value))
			return I(0);
		constexpr F past = PastIntegerRange<I, F>();
		if (value >= past)
			return std::numeric_limits<I>::max();
		if (value <= static_cast<F>(std::numeric_limits<I>::min()))
			return std::numeric_limits<I>::min();
		return static_cast<I>(value);
	}

	/** The number rounded half away from zero, then as SaturatingCast. */
	template <class I, class F>
	I SaturatingRound(F value) noexcept
	{
		return SaturatingCast<I>(std::round(value));
	}

	/** The number rounded down, then as SaturatingCast. */
	template <class I, class F>
	I SaturatingFloor(F value) noexcept
	{
		return SaturatingCast<I>(std::floor(value));
	}

	/** Whether a number read from outside may be a size or a length: finite and above 0. */
	template <class F>
	constexpr bool IsUsableSize(F value) noexcept
	{
		static_assert(std::is_floating_point_v<F>);
		return value > F(0) && value <= std::numeric_limits<F>::max();
	}
}
