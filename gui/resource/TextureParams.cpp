/*
 * Turns a texture text into draw calls. Parse splits it into file name, source rectangle and
 * margins, Init adds the texture, and drawTexture asks GetImageRects for the source rectangles,
 * whose count selects one stretched image or nine tiles. The margins are used twice, to cut the
 * source and to lay out the target, so both must follow the same tile order.
 */
#include "gui/resource/TextureParams.h"

#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "painter/Painter.h"

#include <cstdint>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		/** Reads one decimal integer after blanks, as "%d" does, saturating at the int range
		 * instead of overflowing. False (nothing consumed) when there is no number. */
		bool ReadTextureParamInt(const char*& p, int& out)
		{
			const char* s = p;
			while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f')
				++s;
			bool negative = false;
			if (*s == '+' || *s == '-')
				negative = *s++ == '-';
			if (*s < '0' || *s > '9')
				return false;
			int64_t v = 0;
			// Digits stop being added once the value passes 2147483648, which keeps the 64-bit
			// number from overflowing, but they are still consumed. That bound lets -2147483648
			// through exactly; larger values are clamped below.
			for (; *s >= '0' && *s <= '9'; ++s)
				if (v <= 2147483648LL)
					v = v * 10 + (*s - '0');
			if (negative)
				v = -v;
			out = static_cast<int>(v > 2147483647LL ? 2147483647LL : (v < -2147483648LL ? -2147483648LL : v));
			// The caller's pointer moves only on success, so a failed read leaves it where it was.
			p = s;
			return true;
		}

		/** Four integers separated by blanks, as "%d %d %d %d"; true only when all four are read. */
		bool ReadFourInts(const char* p, int (&v)[4])
		{
			for (int i = 0; i < 4; ++i)
				if (!ReadTextureParamInt(p, v[i]))
					return false;
			return true;
		}

		// Adding and subtracting as unsigned makes extreme values from the text wrap instead of
		// causing signed overflow, which is undefined.
		int32_t Plus(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
		int32_t Minus(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
	}

	// For "a.png#8 16 32 32:4 4 4 4" the name is "a.png", the rectangle runs from 8,16 to 40,48
	// and each margin is 4. A separator without four integers after it stays part of the name, so
	// "a#b.png" is taken whole.
	void TextureParams::Parse(const char* text)
	{
		imageRect = tagRECT{0, 0, 0, 0};
		marginLeft = marginTop = marginRight = marginBottom = 0;
		texture = nullptr;
		m_fileName.clear();
		if (!text)
			return;
		bool named = false;
		for (size_t i = 0; text[i] != '\0'; ++i)
		{
			const char c = text[i];
			if (c == '#' || c == ';')
			{
				int v[4];
				if (ReadFourInts(text + i + 1, v))
				{
					// The text gives width and height, while the rectangle stores right and
					// bottom. A later valid block overwrites the rectangle, but the name stays cut
					// at the first one.
					imageRect = tagRECT{v[0], v[1], Plus(v[0], v[2]), Plus(v[1], v[3])};
					if (!named)
					{
						m_fileName.assign(text, i);
						named = true;
					}
				}
			}
			else if (c == ':' && i >= 3)
			{
				int v[4];
				if (ReadFourInts(text + i + 1, v))
				{
					marginLeft = v[0];
					marginTop = v[1];
					marginRight = v[2];
					marginBottom = v[3];
					if (!named)
					{
						m_fileName.assign(text, i);
						named = true;
					}
				}
				// The first colon that qualifies ends the scan, whether or not margins followed
				// it.
				break;
			}
		}
		if (!named)
			m_fileName = text;
	}

	void TextureParams::Init(const char* text)
	{
		if (!text)
			return;
		Parse(text);
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		texture = (assets && !m_fileName.empty()) ? assets->LoadTexture("", m_fileName, TextureEntity::StaticTexture) : nullptr;
	}

	// The output array needs room for nine entries, as the margins decide the count.
	int TextureParams::GetImageRects(tagRECT* out)
	{
		if (!texture || !out)
			return 0;
		// A right edge of 0 stands for no rectangle given. The texture's size is then stored in
		// imageRect, so later calls reuse it.
		if (imageRect.right == 0)
		{
			texture->GetTexture();
			const TextureEntity::TextureInfo* info = texture->GetTextureInfo();
			if (info && (info->width > 0 || info->height > 0))
			{
				imageRect.right = info->width;
				imageRect.bottom = info->height;
			}
		}
		if (imageRect.right <= 0)
			return 0;
		if (marginLeft == 0 && marginTop == 0 && marginRight == 0 && marginBottom == 0)
		{
			out[0] = imageRect;
			return 1;
		}
		// With a 32 by 32 source and margins of 4, the centre is 4,4 to 28,28, the first corner
		// 0,0 to 4,4 and the last 28,28 to 32,32.
		const int32_t l = imageRect.left, t = imageRect.top, r = imageRect.right, b = imageRect.bottom;
		const int32_t il = Plus(l, marginLeft), it = Plus(t, marginTop), ir = Minus(r, marginRight), ib = Minus(b, marginBottom);
		out[0] = tagRECT{il, it, ir, ib};
		out[1] = tagRECT{l, t, il, it};
		out[2] = tagRECT{il, t, ir, it};
		out[3] = tagRECT{ir, t, r, it};
		out[4] = tagRECT{l, it, il, ib};
		out[5] = tagRECT{ir, it, r, ib};
		out[6] = tagRECT{l, ib, il, b};
		out[7] = tagRECT{il, ib, ir, b};
		out[8] = tagRECT{ir, ib, r, b};
		return 9;
	}

	namespace
	{
		QRectF SourceOf(const tagRECT& r)
		{
			// QRectF takes a width and height, not right and bottom. The differences are formed in
			// 64 bits so that far-apart edges cannot overflow.
			return QRectF(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(static_cast<int64_t>(r.right) - r.left),
				static_cast<float>(static_cast<int64_t>(r.bottom) - r.top));
		}
	}

	void TextureParams::DrawSingleTexture(CPainter* painter, float x, float y, float width, float height, const tagRECT& source)
	{
		if (painter)
			painter->drawTexture(QRectF(x, y, width, height), texture, SourceOf(source), 0.f);
	}

	void TextureParams::DrawNineTileTexture(CPainter* painter, float x, float y, float w, float h, const tagRECT* src)
	{
		if (!painter || !src)
			return;
		const float ml = static_cast<float>(marginLeft), mt = static_cast<float>(marginTop);
		const float mr = static_cast<float>(marginRight), mb = static_cast<float>(marginBottom);
		// Margins are not scaled, so only the centre and edges stretch: a 100 by 50 target at 0,0
		// with margins of 4 has a 92 by 42 centre.
		const float dl = x + ml, dt = y + mt, dr = x + w - mr, db = y + h - mb;
		// Same order as the rectangles from GetImageRects, since the loop pairs them by index.
		const QRectF targets[9] = {
			QRectF(dl, dt, dr - dl, db - dt),
			QRectF(x, y, ml, mt),
			QRectF(dl, y, dr - dl, mt),
			QRectF(dr, y, mr, mt),
			QRectF(x, dt, ml, db - dt),
			QRectF(dr, dt, mr, db - dt),
			QRectF(x, db, ml, mb),
			QRectF(dl, db, dr - dl, mb),
			QRectF(dr, db, mr, mb),
		};
		for (int i = 0; i < 9; ++i)
			painter->drawTexture(targets[i], texture, SourceOf(src[i]), 0.f);
	}

	void TextureParams::drawTexture(CPainter* painter, float x, float y, float width, float height, const tagRECT* sources, int count)
	{
		if (!painter)
			return;
		tagRECT own[9];
		// Without sources the passed count is replaced; with them the caller must give the count,
		// as the default of 0 draws nothing.
		if (!sources)
		{
			count = GetImageRects(own);
			sources = own;
		}
		if (count == 9)
			DrawNineTileTexture(painter, x, y, width, height, sources);
		else if (count == 1)
			DrawSingleTexture(painter, x, y, width, height, sources[0]);
	}
}
