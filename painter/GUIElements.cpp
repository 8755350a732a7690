/*
 * Manages the shared textures and fonts of GUI elements, writes the elements as script lines and
 * does rectangle arithmetic. Copying, SetElement and Cleanup change the asset pointer through
 * guiElementHold, which keeps the reference counts balanced. SetElement may run before a texture's
 * size is known; it then stores negative edges, and GetRect replaces them with real ones on a
 * later call, once the size is there.
 */
#include "painter/GUIElements.h"

#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntity.h"

#include "core/LuaStringLiteral.h"

#include <algorithm>
#include <cstdio>

namespace KelmEngine
{
	namespace
	{
		template <class T>
		void guiElementHold(T*& slot, T* asset)
		{
			// Setting the same asset again, as in self-assignment, leaves the count alone.
			// Otherwise the new asset is referenced first and the slot updated before the old one
			// is released, so the slot never points at an asset whose reference has been given up.
			if (slot == asset)
				return;
			if (asset)
				asset->addref();
			T* old = slot;
			slot = asset;
			if (old)
				old->Release();
		}
	}

	GUITextureElement::GUITextureElement(const GUITextureElement& o) : rect(o.rect), color(o.color), name(o.name)
	{
		// The member initializer has already set texture to null, so there is no old asset to
		// release here.
		guiElementHold(texture, o.texture);
	}

	GUITextureElement& GUITextureElement::operator=(const GUITextureElement& o)
	{
		rect = o.rect;
		color = o.color;
		name = o.name;
		guiElementHold(texture, o.texture);
		return *this;
	}

	GUITextureElement::~GUITextureElement() { Cleanup(); }

	void GUITextureElement::Cleanup() { guiElementHold<TextureEntity>(texture, nullptr); }

	void GUITextureElement::SetElement(TextureEntity* t, const tagRECT* r, uint32_t c)
	{
		guiElementHold(texture, t);
		color = LinearColor(c);
		if (!t)
			rect = tagRECT{0, 0, 64, 64};
		else if (r)
			rect = *r;
		else
		{
			// A texture still loading keeps "the whole texture" (0, 0, -1, -1), which GetRect
			// resolves once the size is known; a fixed size would tile or crop the image.
			const TextureEntity::TextureInfo* info = t->GetTextureInfo();
			if (info && (info->width > 0 || info->height > 0))
				rect = tagRECT{0, 0, info->width, info->height};
			else
				rect = tagRECT{0, 0, -1, -1};
		}
	}

	void GUITextureElement::GetRect(tagRECT* out)
	{
		if ((rect.right < 0 || rect.bottom < 0) && texture)
		{
			const TextureEntity::TextureInfo* info = texture->GetTextureInfo();
			if (info && (info->width > 0 || info->height > 0))
			{
				const int w = info->width, h = info->height;
				// -1 stands for the far edge itself: with a width of 256, right -1 becomes 256 and
				// -11 becomes 246. An edge reaching further back than the width would come out
				// below 0 and stays unresolved. A negative left is resolved by the same formula,
				// but only together with right.
				if (rect.right < 0 && rect.right + w >= -1)
				{
					rect.right = rect.right + w + 1;
					if (rect.left < 0)
						rect.left = w + rect.left + 1;
				}
				if (rect.bottom < 0 && rect.bottom + h >= -1)
				{
					rect.bottom = rect.bottom + h + 1;
					if (rect.top < 0)
						rect.top = h + rect.top + 1;
				}
			}
		}
		if (out)
			*out = rect;
	}

	namespace
	{
		/** The element's script line: the asset key as a Lua literal (keys come from
		 * configuration, files and downloaded worlds), then the colour and the numbers. */
		std::string GUIElementScriptLine(const char* entry, const AssetEntity* asset, uint32_t packed, const char* tail)
		{
			std::string line = entry;
			AppendLuaStringLiteral(line, asset ? asset->GetKey() : std::string());
			char numbers[96];
			// The colour goes out as red, green, blue in quotes, then alpha: 0x80FF4000 gives "255
			// 64 0" and 128. Four channels of at most three digits fit the buffer easily.
			std::snprintf(numbers, sizeof(numbers), ",\"%u %u %u\",%u,", (packed >> 16) & 0xFFu, (packed >> 8) & 0xFFu, packed & 0xFFu,
				(packed >> 24) & 0xFFu);
			line += numbers;
			line += tail;
			line += ");\n";
			return line;
		}
	}

	std::string GUITextureElement::ToScript(int index) const
	{
		// The temporary string behind c_str() lives until the whole return expression is done, so
		// the pointer is valid throughout the call.
		return GUIElementScriptLine("__res1:SetTexture(", texture, static_cast<uint32_t>(color), std::to_string(index).c_str());
	}

	std::string GUIFontElement::ToScript(int index) const
	{
		const std::string tail = std::to_string(format) + "," + std::to_string(index);
		return GUIElementScriptLine("__res1:SetFont(", font, static_cast<uint32_t>(color), tail.c_str());
	}

	GUIFontElement::GUIFontElement(const GUIFontElement& o) : format(o.format), color(o.color), name(o.name)
	{
		guiElementHold(font, o.font);
	}

	GUIFontElement& GUIFontElement::operator=(const GUIFontElement& o)
	{
		format = o.format;
		color = o.color;
		name = o.name;
		guiElementHold(font, o.font);
		return *this;
	}

	GUIFontElement::~GUIFontElement() { Cleanup(); }

	void GUIFontElement::Cleanup() { guiElementHold<SpriteFontEntity>(font, nullptr); }

	void GUIFontElement::SetElement(SpriteFontEntity* f, uint32_t c, uint32_t fmt)
	{
		guiElementHold(font, f);
		color = LinearColor(c);
		format = fmt;
	}

	void GUIRect::InflateRect(tagRECT* r, int dx, int dy)
	{
		if (!r)
			return;
		// Each side moves by the full amount, so the width grows by 2 * dx: 10..20 with dx 3
		// becomes 7..23. Negative amounts shrink the rectangle.
		r->left -= dx;
		r->top -= dy;
		r->right += dx;
		r->bottom += dy;
	}

	void GUIRect::OffsetRect(tagRECT* r, int dx, int dy)
	{
		if (!r)
			return;
		r->left += dx;
		r->top += dy;
		r->right += dx;
		r->bottom += dy;
	}

	bool GUIRect::UnionRect(tagRECT* out, const tagRECT& a, const tagRECT& b)
	{
		// An empty rectangle is left out of the union; otherwise a zero rectangle would stretch
		// the result to the origin. Both tests come before out is written, so out may be a or b.
		const bool aEmpty = IsRectEmpty(a), bEmpty = IsRectEmpty(b);
		if (aEmpty && bEmpty)
		{
			SetRectEmpty(out);
			return false;
		}
		if (aEmpty)
			*out = b;
		else if (bEmpty)
			*out = a;
		else
			*out = tagRECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
		return true;
	}

	bool GUIRect::IntersectRect(tagRECT* out, const tagRECT& a, const tagRECT& b)
	{
		// Edges that only touch do not count as overlap, since right and bottom are exclusive:
		// 0..10 and 10..20 give the zero rectangle.
		if (!RectIntersect(a, b))
		{
			SetRectEmpty(out);
			return false;
		}
		*out = tagRECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
		return true;
	}
}
