#pragma once

#include <cstdint>

namespace KelmEngine
{
	class QRectF;

	struct QPoint
	{
		int32_t x = 0;
		int32_t y = 0;
		QPoint() = default;
		constexpr QPoint(int32_t px, int32_t py) : x(px), y(py) {}
		bool operator==(const QPoint& o) const { return x == o.x && y == o.y; }
	};

	/** Integer rectangle with inclusive right and bottom edges: width = right - left + 1. A rectangle
	 * is null when both width and height are 0; an axis with right < left - 1 is reversed and read
	 * as the pair (smaller, larger). The empty result of the set operations is (0, 0, -1, -1). */
	class QRect
	{
	public:
		int32_t x1 = 0; // left
		int32_t y1 = 0; // top
		int32_t x2 = -1; // right
		int32_t y2 = -1; // bottom

		QRect() = default;
		constexpr QRect(int32_t left, int32_t top, int32_t right, int32_t bottom) : x1(left), y1(top), x2(right), y2(bottom) {}
		/** Truncates toward zero: right = trunc(x) + trunc(width) - 1. */
		explicit QRect(const QRectF& r);

		static QRect FromXYWH(int32_t x, int32_t y, int32_t w, int32_t h) { return QRect(x, y, x + w - 1, y + h - 1); }

		int32_t left() const { return x1; }
		int32_t top() const { return y1; }
		int32_t right() const { return x2; }
		int32_t bottom() const { return y2; }
		int32_t width() const { return x2 - x1 + 1; }
		int32_t height() const { return y2 - y1 + 1; }
		bool isNull() const { return x2 == x1 - 1 && y2 == y1 - 1; }

		QRect normalized() const;
		bool contains(const QPoint& p, bool proper = false) const;
		bool contains(const QRect& r, bool proper = false) const;
		QRect operator|(const QRect& r) const;
		QRect operator&(const QRect& r) const;
		bool intersects(const QRect& r) const;

		bool operator==(const QRect& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
		bool operator!=(const QRect& o) const { return !(*this == o); }
	};
}
