/*
 * Implements the rectangle tests and the conversions and comparisons between the three colour
 * types. Rectangles derive their edges from origin and size on each call, so nothing is cached and
 * a changed field takes effect at once. Colours cross between bytes and floats through two small
 * helpers, and mixed comparisons convert the right-hand colour to the left-hand type's form or the
 * reverse, depending on the operator. The named constants are defined here too.
 */
#include "OpenGLWrapper/CCTypes.h"

#include "math/NumberCast.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	// Static initialisers in other source files can't rely on these constants being set yet, since
	// the order between files is unspecified.
	const CCVector2 CCVector2::ZERO(0.f, 0.f);
	const Size Size::ZERO(0.f, 0.f);
	const CCRect CCRect::ZERO(0.f, 0.f, 0.f, 0.f);

	bool CCRect::containsPoint(const CCVector2& point) const
	{
		return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
	}

	bool CCRect::intersectsRect(const CCRect& rect) const
	{
		// Tests for a gap on either axis and negates the result. The strict comparisons make
		// touching edges count as overlap, and a NaN edge never counts as a gap.
		return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY() ||
			rect.getMaxY() < getMinY());
	}

	bool CCRect::intersectsCircle(const CCVector2& center, float radius) const
	{
		const float halfW = size.width * 0.5f;
		const float halfH = size.height * 0.5f;
		const float midX = origin.x + halfW;
		const float midY = origin.y + halfH;
		// Rejects circles whose centre is farther from the middle than half the side plus the
		// radius on either axis. The steps below rely on this having passed.
		if (radius + halfW < std::fabs(center.x - midX) || radius + halfH < std::fabs(center.y - midY))
			return false;
		const float dx = std::fabs(center.x - origin.x - halfW);
		const float dy = std::fabs(center.y - origin.y - halfH);
		// The centre lies in the rectangle's column or row, so with the test above passed the
		// circle must reach a side.
		if (dx <= halfW || dy <= halfH)
			return true;
		// Only the corner case remains: cx and cy run from the nearest corner to the centre. For a
		// 10 x 10 rectangle at 0, 0 and a circle at 13, 14 with radius 5 they are 3 and 4, and 9 +
		// 16 <= 25 counts as touching.
		const float cx = dx - halfW;
		const float cy = dy - halfH;
		return cx * cx + cy * cy <= radius * radius;
	}

	void CCRect::merge(const CCRect& rect)
	{
		// All four edges are read before setRect overwrites them. An empty rectangle isn't
		// skipped: merging a default one into 10, 10, 5, 5 gives 0, 0, 15, 15.
		const float minX = std::min(getMinX(), rect.getMinX());
		const float minY = std::min(getMinY(), rect.getMinY());
		const float maxX = std::max(getMaxX(), rect.getMaxX());
		const float maxY = std::max(getMaxY(), rect.getMaxY());
		setRect(minX, minY, maxX - minX, maxY - minY);
	}

	CCRect CCRect::unionWithRect(const CCRect& rect) const
	{
		// Both ends of each rectangle enter every min and max, because a negative size swaps them.
		// An x of 10 with width -4 spans 6 to 10 here, while merge would take 10 as its minimum
		// and 6 as its maximum.
		const float left = std::min({getMinX(), getMaxX(), rect.getMinX(), rect.getMaxX()});
		const float right = std::max({getMinX(), getMaxX(), rect.getMinX(), rect.getMaxX()});
		const float bottom = std::min({getMinY(), getMaxY(), rect.getMinY(), rect.getMaxY()});
		const float top = std::max({getMinY(), getMaxY(), rect.getMinY(), rect.getMaxY()});
		return CCRect(left, bottom, right - left, top - bottom);
	}

	namespace
	{
		// A component outside 0..1 leaves the byte range, as 1.5 * 255 = 382.5 does, and a plain
		// cast of such a value would be undefined.
		uint8_t ccFloatToByte(float v) { return KelmEngine::SaturatingCast<uint8_t>(v * 255.0f); }
		float ccByteToFloat(uint8_t v) { return v / 255.0f; }
	}

	Color3B::Color3B(const Color4B& c) : r(c.r), g(c.g), b(c.b) {}
	Color3B::Color3B(const Color4F& c) : r(ccFloatToByte(c.r)), g(ccFloatToByte(c.g)), b(ccFloatToByte(c.b)) {}
	bool Color3B::operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
	// A three-byte colour stands for an opaque one, so it equals only a colour whose alpha is
	// full. The conversion constructor, by contrast, drops alpha whatever its value.
	bool Color3B::operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && o.a == 255; }
	bool Color3B::operator==(const Color4F& o) const
	{
		// Compared as floats, so only exact byte fractions match: 0.5 equals no byte, as 127/255
		// is about 0.498 and 128/255 about 0.502.
		return o.a == 1.0f && ccByteToFloat(r) == o.r && ccByteToFloat(g) == o.g && ccByteToFloat(b) == o.b;
	}

	Color4B::Color4B(const Color3B& c) : r(c.r), g(c.g), b(c.b), a(255) {}
	Color4B::Color4B(const Color4F& c)
		: r(ccFloatToByte(c.r)), g(ccFloatToByte(c.g)), b(ccFloatToByte(c.b)), a(ccFloatToByte(c.a))
	{
	}
	bool Color4B::operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b && a == 255; }
	bool Color4B::operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
	bool Color4B::operator==(const Color4F& o) const
	{
		// Compared as bytes, so nearby floats that convert to the same byte are equal to this
		// colour.
		return r == ccFloatToByte(o.r) && g == ccFloatToByte(o.g) && b == ccFloatToByte(o.b) && a == ccFloatToByte(o.a);
	}

	Color4F::Color4F(const Color3B& c) : r(ccByteToFloat(c.r)), g(ccByteToFloat(c.g)), b(ccByteToFloat(c.b)), a(1.f) {}
	Color4F::Color4F(const Color4B& c)
		: r(ccByteToFloat(c.r)), g(ccByteToFloat(c.g)), b(ccByteToFloat(c.b)), a(ccByteToFloat(c.a))
	{
	}
	bool Color4F::operator==(const Color3B& o) const
	{
		// Alpha must be exactly 1, while the colour components are reduced to bytes first and so
		// match more loosely.
		return a == 1.0f && ccFloatToByte(r) == o.r && ccFloatToByte(g) == o.g && ccFloatToByte(b) == o.b;
	}
	bool Color4F::operator==(const Color4B& o) const
	{
		return r == ccByteToFloat(o.r) && g == ccByteToFloat(o.g) && b == ccByteToFloat(o.b) && a == ccByteToFloat(o.a);
	}
	bool Color4F::operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

	const Color3B Color3B::WHITE(255, 255, 255);
	const Color3B Color3B::YELLOW(255, 255, 0);
	const Color3B Color3B::GREEN(0, 255, 0);
	const Color3B Color3B::BLUE(0, 0, 255);
	const Color3B Color3B::RED(255, 0, 0);
	const Color3B Color3B::MAGENTA(255, 0, 255);
	const Color3B Color3B::BLACK(0, 0, 0);
	const Color3B Color3B::ORANGE(255, 127, 0);
	const Color3B Color3B::GRAY(166, 166, 166);

	const Color4B Color4B::WHITE(255, 255, 255, 255);
	const Color4B Color4B::YELLOW(255, 255, 0, 255);
	const Color4B Color4B::GREEN(0, 255, 0, 255);
	const Color4B Color4B::BLUE(0, 0, 255, 255);
	const Color4B Color4B::RED(255, 0, 0, 255);
	const Color4B Color4B::MAGENTA(255, 0, 255, 255);
	const Color4B Color4B::BLACK(0, 0, 0, 255);
	const Color4B Color4B::ORANGE(255, 127, 0, 255);
	const Color4B Color4B::GRAY(166, 166, 166, 255);

	const Color4F Color4F::WHITE(1.f, 1.f, 1.f, 1.f);
	const Color4F Color4F::YELLOW(1.f, 1.f, 0.f, 1.f);
	const Color4F Color4F::GREEN(0.f, 1.f, 0.f, 1.f);
	const Color4F Color4F::BLUE(0.f, 0.f, 1.f, 1.f);
	const Color4F Color4F::RED(1.f, 0.f, 0.f, 1.f);
	const Color4F Color4F::MAGENTA(1.f, 0.f, 1.f, 1.f);
	const Color4F Color4F::BLACK(0.f, 0.f, 0.f, 1.f);
	// Orange and gray use 0.5 and 0.65, which aren't the fractions 127/255 and 166/255 of the byte
	// constants, so the exact float comparison with Color4B tells them apart.
	const Color4F Color4F::ORANGE(1.f, 0.5f, 0.f, 1.f);
	const Color4F Color4F::GRAY(0.65f, 0.65f, 0.65f, 1.f);
}
