#pragma once

#include "math/LinearColor.h"
#include "util/WinTypes.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
	class SpriteFontEntity;
	class TextureEntity;

	/** A texture, its source rectangle and a colour, drawn by the painter as a sprite. Holds
	 * one reference to its texture. A negative right or bottom counts from the texture's far
	 * edge (resolved by GetRect). */
	class GUITextureElement
	{
	public:
		GUITextureElement() = default;
		GUITextureElement(const GUITextureElement& o);
		GUITextureElement& operator=(const GUITextureElement& o);
		~GUITextureElement();

		/** References the texture and sets the colour; the rectangle is the given one, or the
		 * whole texture (64 x 64 while it has no size, or without a texture). */
		void SetElement(TextureEntity* texture, const tagRECT* rect, uint32_t color);
		/** Resolves a negative right or bottom against the texture's size, keeps and copies out the rectangle. */
		void GetRect(tagRECT* out);
		/** Releases the texture. */
		void Cleanup();
		/** One line of script that sets this element at the index of the resource __res1: its
		 * texture key (empty without texture), colour channels, alpha and index. */
		std::string ToScript(int index) const;

		tagRECT rect{0, 0, 0, 0};
		LinearColor color{1.f, 1.f, 1.f, 1.f};
		std::string name;
		TextureEntity* texture = nullptr;
	};

	/** A sprite font, its text format flags and a colour. Holds one reference to its font. */
	class GUIFontElement
	{
	public:
		/** Format bit: text is not clipped to its rectangle. */
		static constexpr uint32_t NoClip = 0x100;

		GUIFontElement() = default;
		GUIFontElement(const GUIFontElement& o);
		GUIFontElement& operator=(const GUIFontElement& o);
		~GUIFontElement();

		void SetElement(SpriteFontEntity* font, uint32_t color, uint32_t format);
		void Cleanup();
		/** One line of script that sets this element at the index of the resource __res1: its
		 * font key (empty without font), colour channels, alpha, format and index. */
		std::string ToScript(int index) const;

		uint32_t format = 0;
		LinearColor color{0.f, 0.f, 0.f, 1.f};
		std::string name;
		SpriteFontEntity* font = nullptr;
	};

	/** Rectangle helpers on exclusive tagRECTs (a rectangle is empty when left >= right or top >= bottom). */
	struct GUIRect
	{
		static bool PtInRect(const tagRECT& r, const tagPOINT& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
		static void InflateRect(tagRECT* r, int dx, int dy);
		static void OffsetRect(tagRECT* r, int dx, int dy);
		static bool UnionRect(tagRECT* out, const tagRECT& a, const tagRECT& b);
		static bool IsRectEmpty(const tagRECT& r) { return r.left >= r.right || r.top >= r.bottom; }
		static void SetRectEmpty(tagRECT* r) { *r = tagRECT{0, 0, 0, 0}; }
		static bool RectIntersect(const tagRECT& a, const tagRECT& b)
		{
			return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
		}
		/** The intersection and true when the rectangles overlap, else the zero rectangle and false. */
		static bool IntersectRect(tagRECT* out, const tagRECT& a, const tagRECT& b);
	};
}
