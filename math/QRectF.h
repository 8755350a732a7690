#pragma once

namespace KelmEngine
{
	struct QPointF
	{
		float x = 0.f;
		float y = 0.f;
		QPointF() = default;
		constexpr QPointF(float px, float py) : x(px), y(py) {}
		bool operator==(const QPointF& o) const { return x == o.x && y == o.y; }
	};

	/** Float rectangle as x, y, width, height; a negative size extends left or up, and every
	 * operation reads each axis as the interval between x and x + width. */
	class QRectF
	{
	public:
		float xp = 0.f;
		float yp = 0.f;
		float w = 0.f;
		float h = 0.f;

		QRectF() = default;
		constexpr QRectF(float x, float y, float width, float height) : xp(x), yp(y), w(width), h(height) {}

		float x() const { return xp; }
		float y() const { return yp; }
		float width() const { return w; }
		float height() const { return h; }
		float left() const { return xp; }
		float top() const { return yp; }
		float right() const { return xp + w; }
		float bottom() const { return yp + h; }
		bool isNull() const { return w == 0.f && h == 0.f; }

		QRectF normalized() const;
		bool contains(const QPointF& p) const;
		bool contains(const QRectF& r) const;
		QRectF operator|(const QRectF& r) const;
		QRectF operator&(const QRectF& r) const;
		bool intersects(const QRectF& r) const;

		bool operator==(const QRectF& o) const { return xp == o.xp && yp == o.yp && w == o.w && h == o.h; }
		bool operator!=(const QRectF& o) const { return !(*this == o); }
	};
}
