#pragma once
// The small 2D value types of the GL resource layer: a float point, extent and
// rectangle, and three colour types. Plain values with exact comparisons.
#include <cstdint>

namespace KelmEngine
{
	/** A float point; exact comparison. */
	class CCVector2
	{
	public:
		float x = 0.f;
		float y = 0.f;

		CCVector2() = default;
		CCVector2(float fx, float fy) : x(fx), y(fy) {}
		bool equals(const CCVector2& target) const { return x == target.x && y == target.y; }

		static const CCVector2 ZERO;
	};

	/** A float extent of the GL resource layer; a plain value. */
	class Size
	{
	public:
		float width = 0.f;
		float height = 0.f;

		Size() = default;
		Size(float w, float h) : width(w), height(h) {}

		/** Exact comparison: no tolerance, and a NaN field never equals. */
		bool equals(const Size& target) const { return width == target.width && height == target.height; }

		static const Size ZERO;
	};

	/** A float rectangle from origin over size; nothing keeps the size non-negative. */
	class CCRect
	{
	public:
		CCVector2 origin;
		Size size;

		CCRect() = default;
		CCRect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
		CCRect(const CCVector2& pos, const Size& dimension) : origin(pos), size(dimension) {}

		void setRect(float x, float y, float width, float height)
		{
			origin = CCVector2(x, y);
			size = Size(width, height);
		}
		bool equals(const CCRect& rect) const { return origin.equals(rect.origin) && size.equals(rect.size); }

		float getMinX() const { return origin.x; }
		float getMidX() const { return origin.x + size.width * 0.5f; }
		float getMaxX() const { return origin.x + size.width; }
		float getMinY() const { return origin.y; }
		float getMidY() const { return origin.y + size.height * 0.5f; }
		float getMaxY() const { return origin.y + size.height; }

		/** Inclusive on all four edges. */
		bool containsPoint(const CCVector2& point) const;
		/** Rectangles that touch along an edge or at a corner intersect. */
		bool intersectsRect(const CCRect& rect) const;
		bool intersectsCircle(const CCVector2& center, float radius) const;
		/** Grows this rectangle in place to cover both (sizes taken as they are). */
		void merge(const CCRect& rect);
		/** The smallest rectangle of non-negative size covering both, edges ordered first. */
		CCRect unionWithRect(const CCRect& rect) const;

		static const CCRect ZERO;
	};

	struct Color4B;
	struct Color4F;

	/** Three colour bytes. */
	struct Color3B
	{
		uint8_t r = 0, g = 0, b = 0;

		Color3B() = default;
		Color3B(uint8_t cr, uint8_t cg, uint8_t cb) : r(cr), g(cg), b(cb) {}
		explicit Color3B(const Color4B& color);
		explicit Color3B(const Color4F& color);

		bool operator==(const Color3B& right) const;
		bool operator==(const Color4B& right) const;
		bool operator==(const Color4F& right) const;
		bool operator!=(const Color3B& right) const { return !(*this == right); }
		bool operator!=(const Color4B& right) const { return !(*this == right); }
		bool operator!=(const Color4F& right) const { return !(*this == right); }

		static const Color3B WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
	};

	/** Four colour bytes; the default is transparent black. */
	struct Color4B
	{
		uint8_t r = 0, g = 0, b = 0, a = 0;

		Color4B() = default;
		Color4B(uint8_t cr, uint8_t cg, uint8_t cb, uint8_t ca) : r(cr), g(cg), b(cb), a(ca) {}
		explicit Color4B(const Color3B& color);
		explicit Color4B(const Color4F& color);

		bool operator==(const Color3B& right) const;
		bool operator==(const Color4B& right) const;
		bool operator==(const Color4F& right) const;
		bool operator!=(const Color3B& right) const { return !(*this == right); }
		bool operator!=(const Color4B& right) const { return !(*this == right); }
		bool operator!=(const Color4F& right) const { return !(*this == right); }

		static const Color4B WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
	};

	/** Four float colour components, nominally 0..1; the default is transparent black. */
	struct Color4F
	{
		float r = 0.f, g = 0.f, b = 0.f, a = 0.f;

		Color4F() = default;
		Color4F(float cr, float cg, float cb, float ca) : r(cr), g(cg), b(cb), a(ca) {}
		explicit Color4F(const Color3B& color);
		explicit Color4F(const Color4B& color);

		bool operator==(const Color3B& right) const;
		bool operator==(const Color4B& right) const;
		bool operator==(const Color4F& right) const;
		bool operator!=(const Color3B& right) const { return !(*this == right); }
		bool operator!=(const Color4B& right) const { return !(*this == right); }
		bool operator!=(const Color4F& right) const { return !(*this == right); }

		static const Color4F WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
	};
}
