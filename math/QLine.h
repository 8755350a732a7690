#pragma once

#include "math/NumberCast.h"
#include "math/QRect.h"
#include "math/QRectF.h"

namespace KelmEngine
{
	/** A line between two integer points. */
	struct QLine
	{
		QPoint p1;
		QPoint p2;
		QLine() = default;
		constexpr QLine(QPoint a, QPoint b) : p1(a), p2(b) {}
		constexpr QLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) : p1(x1, y1), p2(x2, y2) {}
		bool operator==(const QLine& o) const { return p1 == o.p1 && p2 == o.p2; }
	};

	/** A line between two float points. */
	struct QLineF
	{
		QPointF p1;
		QPointF p2;
		QLineF() = default;
		constexpr QLineF(QPointF a, QPointF b) : p1(a), p2(b) {}
		constexpr QLineF(float x1, float y1, float x2, float y2) : p1(x1, y1), p2(x2, y2) {}
		bool operator==(const QLineF& o) const { return p1 == o.p1 && p2 == o.p2; }
	};

	/** Truncates toward zero; values beyond the int range saturate and NaN gives 0, so numbers
	 * from scripts never reach an undefined conversion. */
	inline int32_t qTruncate(float v) { return SaturatingCast<int32_t>(v); }

	/** a + b, kept within the int range: rectangle edges from script numbers never overflow. */
	inline int32_t qAddSaturated(int32_t a, int32_t b)
	{
		const int64_t sum = static_cast<int64_t>(a) + b;
		return sum > 2147483647 ? 2147483647 : sum < -2147483647 - 1 ? -2147483647 - 1 : static_cast<int32_t>(sum);
	}

	/** Rounds half away from zero: v + 0.5 for v > 0, else v - 0.5, then truncated (saturating). */
	inline int32_t qRound(float v) { return v > 0.f ? qTruncate(v + 0.5f) : qTruncate(v - 0.5f); }
}
