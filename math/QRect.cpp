/*
 * Implements normalising, containment, union and intersection for integer and float rectangles.
 * Integer rectangles store inclusive end coordinates, float ones an origin and a size, and both
 * may run backwards. The tests and set operations therefore order each axis through AxisEnds or
 * AxisEndsF before comparing. The two kinds differ at the border: integer rectangles that share an
 * end coordinate intersect, while float ones must overlap by more than an edge.
 */
#include "math/QRect.h"

#include <algorithm>
#include "math/NumberCast.h"
#include "math/QRectF.h"

namespace KelmEngine
{
	namespace
	{
		// The (smaller, larger) ends of one axis of an integer rectangle; reversed when b < a - 1.
		inline void AxisEnds(int32_t a, int32_t b, int32_t& lo, int32_t& hi)
		{
			// With inclusive ends, b = a - 1 means zero width, not a reversed axis. So 5..4 keeps
			// its order and contains no point, while 5..3 becomes 3..5.
			if (b < a - 1)
			{
				lo = b;
				hi = a;
			}
			else
			{
				lo = a;
				hi = b;
			}
		}

		// A negative size extends backwards from start: start 10 with size -4 gives 6..10.
		inline void AxisEndsF(float start, float size, float& lo, float& hi)
		{
			lo = std::min(start, start + size);
			hi = std::max(start, start + size);
		}
	}

	// Position and size are truncated separately, then 1 is taken off for the inclusive end: x =
	// 1.7 and width 2.6 give 1..2.
	QRect::QRect(const QRectF& r)
		: x1(KelmEngine::SaturatingCast<int32_t>(r.x())), y1(KelmEngine::SaturatingCast<int32_t>(r.y())), x2(KelmEngine::SaturatingCast<int32_t>(r.x()) + KelmEngine::SaturatingCast<int32_t>(r.width()) - 1), y2(KelmEngine::SaturatingCast<int32_t>(r.y()) + KelmEngine::SaturatingCast<int32_t>(r.height()) - 1)
	{
	}

	QRect QRect::normalized() const
	{
		QRect r = *this;
		if (x2 < x1 - 1)
			std::swap(r.x1, r.x2);
		if (y2 < y1 - 1)
			std::swap(r.y1, r.y2);
		return r;
	}

	bool QRect::contains(const QPoint& p, bool proper) const
	{
		int32_t l, r, t, b;
		AxisEnds(x1, x2, l, r);
		AxisEnds(y1, y2, t, b);
		// Proper containment leaves out the end coordinates themselves: for 0..9 it accepts 1 to
		// 8.
		if (proper)
			return l < p.x && p.x < r && t < p.y && p.y < b;
		return l <= p.x && p.x <= r && t <= p.y && p.y <= b;
	}

	bool QRect::contains(const QRect& o, bool proper) const
	{
		if (isNull() || o.isNull())
			return false;
		int32_t l1, r1, t1, b1, l2, r2, t2, b2;
		AxisEnds(x1, x2, l1, r1);
		AxisEnds(y1, y2, t1, b1);
		AxisEnds(o.x1, o.x2, l2, r2);
		AxisEnds(o.y1, o.y2, t2, b2);
		if (proper)
			return l1 < l2 && r2 < r1 && t1 < t2 && b2 < b1;
		return l1 <= l2 && r2 <= r1 && t1 <= t2 && b2 <= b1;
	}

	QRect QRect::operator|(const QRect& o) const
	{
		// A null operand adds nothing to the union, and the other is returned as stored, without
		// its ends being reordered.
		if (isNull())
			return o;
		if (o.isNull())
			return *this;
		int32_t l1, r1, t1, b1, l2, r2, t2, b2;
		AxisEnds(x1, x2, l1, r1);
		AxisEnds(y1, y2, t1, b1);
		AxisEnds(o.x1, o.x2, l2, r2);
		AxisEnds(o.y1, o.y2, t2, b2);
		return QRect(std::min(l1, l2), std::min(t1, t2), std::max(r1, r2), std::max(b1, b2));
	}

	QRect QRect::operator&(const QRect& o) const
	{
		if (isNull() || o.isNull())
			return QRect();
		int32_t l1, r1, t1, b1, l2, r2, t2, b2;
		AxisEnds(x1, x2, l1, r1);
		AxisEnds(y1, y2, t1, b1);
		AxisEnds(o.x1, o.x2, l2, r2);
		AxisEnds(o.y1, o.y2, t2, b2);
		// Strict comparison, because equal ends share a coordinate: 0..4 and 4..9 meet in 4..4,
		// while 0..4 and 5..9 are disjoint.
		if (l1 > r2 || l2 > r1 || t1 > b2 || t2 > b1)
			return QRect();
		return QRect(std::max(l1, l2), std::max(t1, t2), std::min(r1, r2), std::min(b1, b2));
	}

	bool QRect::intersects(const QRect& o) const
	{
		if (isNull() || o.isNull())
			return false;
		int32_t l1, r1, t1, b1, l2, r2, t2, b2;
		AxisEnds(x1, x2, l1, r1);
		AxisEnds(y1, y2, t1, b1);
		AxisEnds(o.x1, o.x2, l2, r2);
		AxisEnds(o.y1, o.y2, t2, b2);
		// The exact negation of the disjoint test in operator&, so the two must change together.
		return l1 <= r2 && l2 <= r1 && t1 <= b2 && t2 <= b1;
	}

	QRectF QRectF::normalized() const
	{
		QRectF r = *this;
		if (r.w < 0.f)
		{
			// The origin has to move while the width is still negative.
			r.xp += r.w;
			r.w = -r.w;
		}
		if (r.h < 0.f)
		{
			r.yp += r.h;
			r.h = -r.h;
		}
		return r;
	}

	bool QRectF::contains(const QPointF& p) const
	{
		float l, r, t, b;
		AxisEndsF(xp, w, l, r);
		AxisEndsF(yp, h, t, b);
		// A rectangle with zero width or height contains nothing, not even a point on its own
		// line.
		if (l == r || t == b)
			return false;
		return l <= p.x && p.x <= r && t <= p.y && p.y <= b;
	}

	bool QRectF::contains(const QRectF& o) const
	{
		float l1, r1, t1, b1, l2, r2, t2, b2;
		AxisEndsF(xp, w, l1, r1);
		AxisEndsF(yp, h, t1, b1);
		AxisEndsF(o.xp, o.w, l2, r2);
		AxisEndsF(o.yp, o.h, t2, b2);
		if (l1 == r1 || t1 == b1 || l2 == r2 || t2 == b2)
			return false;
		return l1 <= l2 && r2 <= r1 && t1 <= t2 && b2 <= b1;
	}

	QRectF QRectF::operator|(const QRectF& o) const
	{
		// Skipped only when both sizes are zero; a rectangle of width 0 and height 5 still widens
		// the bounds.
		if (w == 0.f && h == 0.f)
			return o;
		if (o.w == 0.f && o.h == 0.f)
			return *this;
		float l1, r1, t1, b1, l2, r2, t2, b2;
		AxisEndsF(xp, w, l1, r1);
		AxisEndsF(yp, h, t1, b1);
		AxisEndsF(o.xp, o.w, l2, r2);
		AxisEndsF(o.yp, o.h, t2, b2);
		float left = std::min(l1, l2), top = std::min(t1, t2);
		return QRectF(left, top, std::max(r1, r2) - left, std::max(b1, b2) - top);
	}

	QRectF QRectF::operator&(const QRectF& o) const
	{
		float l1, r1, t1, b1, l2, r2, t2, b2;
		AxisEndsF(xp, w, l1, r1);
		AxisEndsF(yp, h, t1, b1);
		AxisEndsF(o.xp, o.w, l2, r2);
		AxisEndsF(o.yp, o.h, t2, b2);
		// Here touching edges do not count: 0..4 and 4..8 give the zero rectangle, as does an
		// operand with no width or no height.
		if (l1 == r1 || l2 == r2 || l1 >= r2 || l2 >= r1 || t1 == b1 || t2 == b2 || t1 >= b2 || t2 >= b1)
			return QRectF(0.f, 0.f, 0.f, 0.f);
		float left = std::max(l1, l2), top = std::max(t1, t2);
		return QRectF(left, top, std::min(r1, r2) - left, std::min(b1, b2) - top);
	}

	bool QRectF::intersects(const QRectF& o) const
	{
		float l1, r1, t1, b1, l2, r2, t2, b2;
		AxisEndsF(xp, w, l1, r1);
		AxisEndsF(yp, h, t1, b1);
		AxisEndsF(o.xp, o.w, l2, r2);
		AxisEndsF(o.yp, o.h, t2, b2);
		// Negates the condition operator& uses for its zero result, keeping both answers
		// consistent.
		return !(l1 == r1 || l2 == r2 || l1 >= r2 || l2 >= r1 || t1 == b1 || t2 == b2 || t1 >= b2 || t2 >= b1);
	}
}
