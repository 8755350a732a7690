/*
 * Opens font files through FreeType and turns single characters into 8-bit bitmaps for the glyph
 * atlas. A font borrows its file's bytes from a shared, counted table, and FreeType reads them in
 * place, so those bytes must outlive the face. Glyph work runs in two steps: getGlyphBitmap loads,
 * measures and renders a character, adding a stroked border if an outline is set, and renderCharAt
 * then copies the result into a page buffer. Both steps share the face's single glyph slot, so a
 * bitmap has to be consumed before the next character is loaded. Sizes from FreeType are in 26.6
 * fixed point, hence the shifts by 6.
 */
#include "OpenGLWrapper/FontFreeType.h"

#include "OpenGLWrapper/DistanceField.h"
#include "OpenGLWrapper/GLFontAtlas.h"
#include "io/FileData.h"
#include "io/FileUtils.h"
#include "math/NumberCast.h"
#include "util/StringHelper.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace KelmEngine
{
	FT_LibraryRec_* FontFreeType::_FTlibrary = nullptr;
	bool FontFreeType::_FTInitialized = false;

	// UTF-8 text, which createFontAtlas converts to UTF-16 before the atlas renders it.
	const char* FontFreeType::_glyphASCII =
		"\"!#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
		"\xC2\xA1\xC2\xA2\xC2\xA3\xC2\xA4\xC2\xA5\xC2\xA6\xC2\xA7\xC2\xA8\xC2\xA9\xC2\xAA\xC2\xAB\xC2\xAC\xC2\xAD"
		"\xC2\xAE\xC2\xAF\xC2\xB0\xC2\xB1\xC2\xB2\xC2\xB3\xC2\xB4\xC2\xB5\xC2\xB6\xC2\xB7\xC2\xB8\xC2\xB9\xC2\xBA"
		"\xC2\xBB\xC2\xBC\xC2\xBD\xC2\xBE\xC2\xBF\xC3\x80\xC3\x81\xC3\x82\xC3\x83\xC3\x84\xC3\x85\xC3\x86\xC3\x87"
		"\xC3\x88\xC3\x89\xC3\x8A\xC3\x8B\xC3\x8C\xC3\x8D\xC3\x8E\xC3\x8F\xC3\x90\xC3\x91\xC3\x92\xC3\x93\xC3\x94"
		"\xC3\x95\xC3\x96\xC3\x97\xC3\x98\xC3\x99\xC3\x9A\xC3\x9B\xC3\x9C\xC3\x9D\xC3\x9E\xC3\x9F\xC3\xA0\xC3\xA1"
		"\xC3\xA2\xC3\xA3\xC3\xA4\xC3\xA5\xC3\xA6\xC3\xA7\xC3\xA8\xC3\xA9\xC3\xAA\xC3\xAB\xC3\xAC\xC3\xAD\xC3\xAE"
		"\xC3\xAF\xC3\xB0\xC3\xB1\xC3\xB2\xC3\xB3\xC3\xB4\xC3\xB5\xC3\xB6\xC3\xB7\xC3\xB8\xC3\xB9\xC3\xBA\xC3\xBB"
		"\xC3\xBC\xC3\xBD\xC3\xBE ";
	const char* FontFreeType::_glyphNEHE =
		"!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~ ";

	namespace
	{
		/** The bytes of one font file and how many fonts read them. */
		struct FaceDataEntry
		{
			FileData bytes;
			// Raised by createFontObject and lowered by the destructor; the entry is erased when
			// it reaches zero.
			int referenceCount = 0;
		};
		typedef std::unordered_map<std::string, FaceDataEntry> FaceDataMap;

		// The table is built on the first call, so it does not depend on the order in which static
		// objects are initialised.
		FaceDataMap& faceDataCache()
		{
			static FaceDataMap s_cache = [] {
				FaceDataMap m;
				m.max_load_factor(1.0f);
				return m;
			}();
			return s_cache;
		}

		// Matches the two pixels of edge margin that GLFontAtlas adds to a cell, so that a glyph
		// of the largest allowed side still fits on an empty page.
		const int kAtlasEdgeMargin = 2;
	}

	FontFreeType* FontFreeType::create(const std::string& fontName, float fontSize, GlyphCollection glyphs,
		const char* customGlyphs, bool distanceFieldEnabled, int outline)
	{
		FontFreeType* font = new FontFreeType(distanceFieldEnabled, outline);
		font->setGlyphCollection(glyphs, customGlyphs);
		if (!font->createFontObject(fontName, fontSize))
		{
			// Dropping the only reference runs the destructor, which cleans up whatever
			// createFontObject had set up before it failed, including its count on the file bytes.
			font->Release();
			return nullptr;
		}
		return font;
	}

	FontFreeType::FontFreeType(bool distanceFieldEnabled, int outline) : useDistanceField(distanceFieldEnabled)
	{
		if (outline > 0)
		{
			outlineSize = (float)outline;
			// The stroker takes its radius in 26.6 units, so an outline of 2 pixels is passed as
			// 128. The radius extends to each side of the contour, which is why a glyph grows by
			// twice the outline size in width and height.
			FT_Library library = getFTLibrary();
			if (library && FT_Stroker_New(library, &ftStroker) == 0)
				FT_Stroker_Set(ftStroker, KelmEngine::SaturatingCast<FT_Fixed>(outlineSize * 64), FT_STROKER_LINECAP_ROUND,
					FT_STROKER_LINEJOIN_ROUND, 0);
		}
	}

	// The face is closed before the count on its file is given back, because FreeType reads the
	// cached bytes until FT_Done_Face returns. After a shutdown the library is gone, so the
	// FreeType calls are skipped while the plain memory and the count are still handled.
	FontFreeType::~FontFreeType()
	{
		if (_FTInitialized)
		{
			if (ftStroker)
				FT_Stroker_Done(ftStroker);
			if (ftFace)
				FT_Done_Face(ftFace);
		}
		std::free(glyphBuffer);
		if (faceDataHeld)
		{
			FaceDataMap& cache = faceDataCache();
			auto it = cache.find(fontFile);
			if (it != cache.end() && --it->second.referenceCount <= 0)
				cache.erase(it);
		}
	}

	// A failed start leaves the flag false, so the next call tries again; after a success further
	// calls do nothing.
	bool FontFreeType::initFreeType()
	{
		if (!_FTInitialized)
			_FTInitialized = FT_Init_FreeType(&_FTlibrary) == 0;
		return _FTInitialized;
	}

	FT_LibraryRec_* FontFreeType::getFTLibrary()
	{
		initFreeType();
		return _FTInitialized ? _FTlibrary : nullptr;
	}

	void FontFreeType::shutdownFreeType()
	{
		if (!_FTInitialized)
			return;
		// FreeType closes the faces that are still open here, and they read from the cached bytes,
		// so the table may be emptied only afterwards.
		FT_Done_FreeType(_FTlibrary);
		faceDataCache().clear();
		_FTlibrary = nullptr;
		_FTInitialized = false;
	}

	void FontFreeType::shutdownFreeType_exit()
	{
		if (!_FTInitialized)
			return;
		FT_Done_FreeType(_FTlibrary);
		// Each buffer gives up its memory before the table is cleared, so that destroying the
		// entries does not free it.
		for (auto& entry : faceDataCache())
			entry.second.bytes.ReleaseOwnership();
		faceDataCache().clear();
		_FTlibrary = nullptr;
		_FTInitialized = false;
	}

	void FontFreeType::releaseFont(const std::string& fontName)
	{
		FaceDataMap& cache = faceDataCache();
		for (auto it = cache.begin(); it != cache.end();)
		{
			// Matching is by substring and ignores the reference counts. Taking the iterator that
			// erase returns keeps the loop valid after a removal.
			if (it->first.find(fontName) != std::string::npos)
				it = cache.erase(it);
			else
				++it;
		}
	}

	int FontFreeType::getFaceDataReferenceCount(const std::string& fontName)
	{
		const FaceDataMap& cache = faceDataCache();
		auto it = cache.find(fontName);
		return it != cache.end() ? it->second.referenceCount : -1;
	}

	// Works in stages: file bytes, face, charmap, then size. A false return leaves the object
	// partly built; create then releases it and the destructor undoes the stages that were
	// reached.
	bool FontFreeType::createFontObject(const std::string& fontName, float fontSize)
	{
		fontFile = fontName;
		FaceDataMap& cache = faceDataCache();
		auto found = cache.find(fontName);
		if (found == cache.end())
		{
			found = cache.emplace(fontName, FaceDataEntry()).first;
			found->second.bytes = CFileUtils::GetDataFromFile(fontName);
		}
		// The count is taken before the bytes are checked, so a failed load is undone the same way
		// as a good one. For an unreadable file the destructor then removes the empty entry, and a
		// later attempt reads the file again.
		++found->second.referenceCount;
		faceDataHeld = true;
		const FileData& data = found->second.bytes;
		if (data.isNull())
			return false;

		FT_Library library = getFTLibrary();
		if (!library)
			return false;
		FT_Face face = nullptr;
		if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.GetBytes()), (FT_Long)data.GetSize(), 0, &face))
			return false;
		// Stored at once, so that the destructor closes the face if a later stage fails.
		ftFace = face;

		// Without a Unicode charmap the first one with a known encoding is used. Its tag is kept
		// in encoding, which tells the atlas how to turn UTF-16 letters into the character codes
		// this face expects; when Unicode is selected, encoding keeps its default.
		if (FT_Select_Charmap(face, FT_ENCODING_UNICODE))
		{
			FT_CharMap usable = nullptr;
			for (int i = 0; i < face->num_charmaps; ++i)
			{
				if (face->charmaps[i]->encoding != FT_ENCODING_NONE)
				{
					usable = face->charmaps[i];
					break;
				}
			}
			if (!usable)
				return false;
			encoding = (uint32_t)usable->encoding;
			if (FT_Select_Charmap(face, usable->encoding))
				return false;
		}

		// Sizes beyond what any page could hold are refused before the conversion.
		if (!(fontSize > 0.f && fontSize < 65536.f))
			return false;
		// At 72 dpi one point is one pixel, so the size only needs converting to 26.6: 12.5
		// becomes 800. A tiny positive size can still convert to 0, which is refused here. The
		// range test above is written in negated form so that it refuses NaN as well.
		const FT_F26Dot6 size26 = KelmEngine::SaturatingCast<FT_F26Dot6>(fontSize * 64.0f);
		if (size26 <= 0 || FT_Set_Char_Size(face, size26, size26, 72, 72))
			return false;
		// The shift drops the fraction: a height of 1000 units is 15.625 pixels and gives 15.
		lineHeight = (int)(face->size->metrics.height >> 6);
		return true;
	}

	// The atlas counts a reference on the font, while the font keeps only a plain pointer to the
	// atlas, so the two do not hold each other alive. A DYNAMIC font starts with an empty atlas,
	// whose letters are rendered when text asks for them.
	GLFontAtlas* FontFreeType::createFontAtlas()
	{
		if (atlas)
			return atlas;
		atlas = new GLFontAtlas(*this);
		if (glyphSet != DYNAMIC)
		{
			const char* glyphs = getGlyphCollection();
			std::u16string utf16;
			if (glyphs && StringHelper::UTF8ToUTF16(glyphs, utf16))
				atlas->prepareLetterDefinitions(utf16);
		}
		// The pool takes over the creator's reference: the atlas's keeps the font.
		AddToAutoReleasePool();
		Release();
		return atlas;
	}

	int* FontFreeType::getHorizontalKerningForTextUTF16(const std::u16string& text, int& outNumLetters) const
	{
		if (!ftFace)
			return nullptr;
		outNumLetters = (int)text.size();
		if (outNumLetters == 0)
			return nullptr;
		int* sizes = new (std::nothrow) int[(size_t)outNumLetters];
		if (!sizes)
			return nullptr;
		std::fill(sizes, sizes + outNumLetters, 0);
		if (FT_HAS_KERNING(ftFace) && outNumLetters >= 2)
		{
			// Entry c is the adjustment between letter c - 1 and letter c: for "AVA" entry 1
			// belongs to "AV" and entry 2 to "VA".
			for (int c = 1; c < outNumLetters; ++c)
				sizes[c] = getHorizontalKerningForChars(text[(size_t)c - 1], text[(size_t)c]);
		}
		return sizes;
	}

	int FontFreeType::getHorizontalKerningForChars(uint16_t firstChar, uint16_t secondChar) const
	{
		if (!ftFace)
			return 0;
		const uint32_t pair = ((uint32_t)firstChar << 16) | secondChar;
		if (kerningCache.empty())
			kerningCache.resize(KerningSlots);
		// Multiplying by the odd constant spreads the pair over 32 bits, and the shift by 20 keeps
		// the top 12, giving an index from 0 to 4095. This fits the table only while KerningSlots
		// is 4096; changing the one means changing the other.
		KerningSlot& slot = kerningCache[(pair * 2654435761u) >> 20];
		// Two pairs can share a slot, so the stored pair is compared and the newer one replaces
		// the older. The filled flag is needed because a fresh slot already holds pair 0.
		if (!slot.filled || slot.pair != pair)
		{
			slot.pair = pair;
			slot.kerning = kerningOfPair(firstChar, secondChar);
			slot.filled = true;
		}
		return slot.kerning;
	}

	int FontFreeType::kerningOfPair(uint16_t firstChar, uint16_t secondChar) const
	{
		// Glyph index 0 means the font lacks the character, and such a pair gets no kerning.
		const FT_UInt glyph1 = FT_Get_Char_Index(ftFace, firstChar);
		if (!glyph1)
			return 0;
		const FT_UInt glyph2 = FT_Get_Char_Index(ftFace, secondChar);
		if (!glyph2)
			return 0;
		FT_Vector kerning;
		if (FT_Get_Kerning(ftFace, glyph1, glyph2, FT_KERNING_DEFAULT, &kerning))
			return 0;
		return (int)(kerning.x >> 6);
	}

	int FontFreeType::getFontAscender() const
	{
		return ftFace ? (int)(ftFace->size->metrics.ascender >> 6) : 0;
	}

	const char* FontFreeType::getFontFamily() const
	{
		return ftFace ? ftFace->family_name : nullptr;
	}

	// The text for CUSTOM points into the font's own string and is valid until the collection is
	// set again or the font is destroyed. DYNAMIC has no text and gives null.
	const char* FontFreeType::getGlyphCollection() const
	{
		switch (glyphSet)
		{
		case CUSTOM: return customGlyphText.c_str();
		case ASCII: return _glyphASCII;
		case NEHE: return _glyphNEHE;
		default: return nullptr;
		}
	}

	void FontFreeType::setGlyphCollection(GlyphCollection glyphs, const char* customGlyphs)
	{
		glyphSet = glyphs;
		if (glyphs == CUSTOM)
			customGlyphText = customGlyphs ? customGlyphs : "";
	}

	// On a 512 pixel page this gives 510, or 504 with a distance field, whose map adds 3 pixels on
	// each side.
	long FontFreeType::maxGlyphSide() const
	{
		return GLFontAtlas::CacheTextureWidth - kAtlasEdgeMargin - (useDistanceField ? 2 * DistanceMapSpread : 0);
	}

	unsigned char* FontFreeType::copySlotBitmap(long& outWidth, long& outHeight)
	{
		// An empty bitmap, such as that of a space, gives null here, but its size is still written
		// to the outputs.
		const FT_Bitmap& bitmap = ftFace->glyph->bitmap;
		outWidth = (long)bitmap.width;
		outHeight = (long)bitmap.rows;
		const size_t size = (size_t)bitmap.width * bitmap.rows;
		if (size == 0 || !bitmap.buffer)
			return nullptr;
		// 8-bit rows without padding are FreeType's own buffer, used in place.
		if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.pitch == (int)bitmap.width)
			return bitmap.buffer;
		// The buffer only grows and is reused from glyph to glyph. If realloc fails, the old block
		// and its recorded size remain valid.
		if (size > glyphBufferSize)
		{
			unsigned char* grown = static_cast<unsigned char*>(std::realloc(glyphBuffer, size));
			if (!grown)
				return nullptr;
			glyphBuffer = grown;
			glyphBufferSize = size;
		}
		// Rows are pitch bytes apart (a negative pitch stores them bottom up) and
		// may hold 1, 2, 4 or 8 bits a pixel; the atlas wants 8-bit coverage rows.
		const int pitch = bitmap.pitch;
		// With a negative pitch the top row is the last one in memory. For a pitch of -4 and 3
		// rows it starts at byte 8, and the following rows are at 4 and 0.
		const unsigned char* firstRow = pitch >= 0 ? bitmap.buffer : bitmap.buffer + (ptrdiff_t)(-pitch) * (bitmap.rows - 1);
		for (unsigned int row = 0; row < bitmap.rows; ++row)
		{
			const unsigned char* src = firstRow + (ptrdiff_t)pitch * row;
			unsigned char* dst = glyphBuffer + (size_t)row * bitmap.width;
			switch (bitmap.pixel_mode)
			{
			case FT_PIXEL_MODE_MONO:
				// Pixels are packed from the highest bit down: pixel 10 is in byte 1 under the
				// mask 0x20.
				for (unsigned int x = 0; x < bitmap.width; ++x)
					dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
				break;
			case FT_PIXEL_MODE_GRAY2:
				// Four pixels share a byte, and the factor 85 stretches the values 0 to 3 over 0
				// to 255.
				for (unsigned int x = 0; x < bitmap.width; ++x)
					dst[x] = (unsigned char)(((src[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85);
				break;
			case FT_PIXEL_MODE_GRAY4:
				// Two pixels share a byte, the left one in the high half, and the factor 17 maps
				// 15 to 255.
				for (unsigned int x = 0; x < bitmap.width; ++x)
					dst[x] = (unsigned char)(((src[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17);
				break;
			case FT_PIXEL_MODE_GRAY:
				std::memcpy(dst, src, bitmap.width);
				break;
			default:
				return nullptr;
			}
		}
		return glyphBuffer;
	}

	// There are two ways to end without an image. The fail path also clears the advance, so the
	// atlas records the letter as invalid; leaveOut keeps the advance, so the letter still takes
	// up room in a line. A blank glyph ends like the second, with a null bitmap and its advance
	// set.
	unsigned char* FontFreeType::getGlyphBitmap(uint16_t charCode, long& outWidth, long& outHeight, CCRect& outRect, int& xAdvance)
	{
		auto fail = [&]() -> unsigned char* {
			outRect.size.width = 0;
			outRect.size.height = 0;
			xAdvance = 0;
			return nullptr;
		};
		if (!ftFace)
			return fail();
		const FT_Int32 flags = useDistanceField ? (FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_HINTING) : FT_LOAD_NO_AUTOHINT;
		if (FT_Load_Char(ftFace, charCode, flags))
			return fail();
		FT_GlyphSlot slot = ftFace->glyph;
		const long limit = maxGlyphSide();
		xAdvance = (int)(slot->metrics.horiAdvance >> 6);
		// A glyph larger than an atlas page keeps its advance but gets no image;
		// this is decided before anything is rendered or allocated for it.
		auto leaveOut = [&]() -> unsigned char* {
			outRect.size.width = 0;
			outRect.size.height = 0;
			outWidth = 0;
			outHeight = 0;
			return nullptr;
		};
		if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
		{
			FT_BBox box;
			FT_Outline_Get_CBox(&slot->outline, &box);
			// Allows for the stroke on both sides and for rounding to whole pixels. With an
			// outline of 2 the pad is 6, so under a limit of 510 a glyph 504 pixels wide passes
			// and one of 505 is left out.
			const long pad = 2 * KelmEngine::SaturatingCast<long>(outlineSize) + 2;
			if ((box.xMax - box.xMin) / 64 + pad > limit || (box.yMax - box.yMin) / 64 + pad > limit)
				return leaveOut();
		}
		if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
			return fail();

		// FreeType measures upwards from the baseline while the rectangle's y grows downwards,
		// hence the sign change: a top bearing of 30 pixels gives y = -30.
		outRect.origin.x = (float)(slot->metrics.horiBearingX >> 6);
		outRect.origin.y = (float)(-(slot->metrics.horiBearingY >> 6));
		outRect.size.width = (float)(slot->metrics.width >> 6);
		outRect.size.height = (float)(slot->metrics.height >> 6);
		// Glyphs that are stored in the font as bitmaps skipped the outline check above and are
		// measured here.
		if ((long)slot->bitmap.width > limit || (long)slot->bitmap.rows > limit)
			return leaveOut();
		unsigned char* ret = copySlotBitmap(outWidth, outHeight);

		if (outlineSize > 0 && ret)
		{
			const long glyphW = outWidth, glyphH = outHeight;
			// The copy is needed because getGlyphBitmapWithOutline loads the character into the
			// same slot again, which invalidates the bitmap ret points to.
			std::vector<unsigned char> copy(ret, ret + (size_t)glyphW * glyphH);
			FT_BBox bbox;
			unsigned char* outlineBitmap = getGlyphBitmapWithOutline(charCode, bbox);
			if (!outlineBitmap)
				return fail();

			// Both boxes are put into one system with y upwards, and their union becomes the new
			// bitmap. For a glyph over x 1 to 9, y 0 to 10 and a border over x -1 to 11, y -2 to
			// 12, the union is 12 by 14 and the glyph starts 2 pixels from its left and top.
			const long gx0 = KelmEngine::SaturatingCast<long>(outRect.origin.x);
			const long gy1 = -KelmEngine::SaturatingCast<long>(outRect.origin.y);
			const long gx1 = gx0 + glyphW;
			const long gy0 = -glyphH - KelmEngine::SaturatingCast<long>(outRect.origin.y);
			const long ox0 = bbox.xMin >> 6, ox1 = bbox.xMax >> 6;
			const long oy0 = bbox.yMin >> 6, oy1 = bbox.yMax >> 6;
			const long outlineW = ox1 - ox0, outlineH = oy1 - oy0;
			const long bx0 = std::min(ox0, gx0), bx1 = std::max(ox1, gx1);
			const long by0 = std::min(oy0, gy0), by1 = std::max(oy1, gy1);
			const long blendW = bx1 - bx0, blendH = by1 - by0;
			if (blendW <= 0 || blendH <= 0 || blendW > limit || blendH > limit)
			{
				std::free(outlineBitmap);
				return leaveOut();
			}
			// Two bytes a pixel, border coverage first and glyph coverage second. Zeroing matters,
			// as pixels outside either box are not written for that channel.
			unsigned char* blend = static_cast<unsigned char*>(std::calloc((size_t)blendW * blendH * 2, 1));
			if (!blend)
			{
				std::free(outlineBitmap);
				return fail();
			}
			const long outlineLeft = ox0 - bx0, outlineTop = by1 - oy1;
			for (long y = 0; y < outlineH; ++y)
				for (long x = 0; x < outlineW; ++x)
					blend[2 * ((outlineTop + y) * blendW + outlineLeft + x)] = outlineBitmap[y * outlineW + x];
			const long glyphLeft = gx0 - bx0, glyphTop = by1 - gy1;
			for (long y = 0; y < glyphH; ++y)
				for (long x = 0; x < glyphW; ++x)
					blend[2 * ((glyphTop + y) * blendW + glyphLeft + x) + 1] = copy[(size_t)(y * glyphW + x)];

			outRect.origin.x = (float)bx0;
			outRect.origin.y = (float)-by1 + outlineSize;
			outRect.size.width = (float)blendW;
			outRect.size.height = (float)blendH;
			outWidth = blendW;
			outHeight = blendH;
			std::free(outlineBitmap);
			return blend;
		}
		return ret;
	}

	unsigned char* FontFreeType::getGlyphBitmapWithOutline(uint16_t charCode, FT_BBox_& bbox)
	{
		if (!ftFace || !ftStroker)
			return nullptr;
		// Embedded bitmaps are refused because only an outline can be stroked.
		if (FT_Load_Char(ftFace, charCode, FT_LOAD_NO_BITMAP))
			return nullptr;
		if (ftFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
			return nullptr;
		FT_Glyph glyph = nullptr;
		if (FT_Get_Glyph(ftFace->glyph, &glyph))
			return nullptr;
		// Strokes the outer border only; on success the call destroys the old glyph and stores the
		// new one in the same variable, so a single FT_Done_Glyph is enough on the paths below.
		FT_Glyph_StrokeBorder(&glyph, ftStroker, 0, 1);
		if (glyph->format != FT_GLYPH_FORMAT_OUTLINE)
		{
			FT_Done_Glyph(glyph);
			return nullptr;
		}
		FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
		// The box is rounded outwards to whole pixels but still in 26.6 units, so the shifts below
		// lose nothing.
		FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &bbox);
		const long width = (bbox.xMax - bbox.xMin) >> 6;
		const long rows = (bbox.yMax - bbox.yMin) >> 6;
		const long limit = maxGlyphSide();
		if (width <= 0 || rows <= 0 || width > limit || rows > limit)
		{
			FT_Done_Glyph(glyph);
			return nullptr;
		}
		unsigned char* buffer = static_cast<unsigned char*>(std::calloc((size_t)width * rows, 1));
		if (!buffer)
		{
			FT_Done_Glyph(glyph);
			return nullptr;
		}
		FT_Bitmap bitmap;
		std::memset(&bitmap, 0, sizeof(bitmap));
		bitmap.buffer = buffer;
		bitmap.width = (unsigned int)width;
		bitmap.rows = (unsigned int)rows;
		bitmap.pitch = (int)width;
		bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
		bitmap.num_grays = 256;

		FT_Raster_Params params;
		std::memset(&params, 0, sizeof(params));
		params.source = outline;
		params.target = &bitmap;
		params.flags = FT_RASTER_FLAG_AA;
		// Moves the lower left corner of the box to the origin, because the rasteriser draws
		// relative to the bitmap's own corner and would clip whatever lies outside it.
		FT_Outline_Translate(outline, -bbox.xMin, -bbox.yMin);
		FT_Outline_Render(getFTLibrary(), outline, &params);
		FT_Done_Glyph(glyph);
		return buffer;
	}

	// A bitmap that would cross a page edge is not drawn at all. With an outline the page has two
	// bytes a pixel, and the bitmap is freed here whether or not it was drawn; plain bitmaps stay
	// with the font.
	void FontFreeType::renderCharAt(unsigned char* dest, int posX, int posY, unsigned char* bitmap, long bitmapWidth, long bitmapHeight)
	{
		const long pageSide = GLFontAtlas::CacheTextureWidth;
		auto fits = [&](long w, long h) { return posX >= 0 && posY >= 0 && posX + w <= pageSide && posY + h <= pageSide; };
		if (useDistanceField)
		{
			// The map is larger than the glyph: a 20 by 30 bitmap gives a 26 by 36 map, and (posX,
			// posY) is the corner of the map.
			const long mapW = bitmapWidth + 2 * DistanceMapSpread;
			const long mapH = bitmapHeight + 2 * DistanceMapSpread;
			if (!fits(mapW, mapH))
				return;
			unsigned char* map = makeDistanceMap(bitmap, bitmapWidth, bitmapHeight);
			if (!map)
				return;
			for (long row = 0; row < mapH; ++row)
				std::memcpy(dest + posX + (posY + row) * pageSide, map + row * mapW, (size_t)mapW);
			std::free(map);
		}
		else if (outlineSize > 0)
		{
			if (fits(bitmapWidth, bitmapHeight))
			{
				for (long row = 0; row < bitmapHeight; ++row)
					std::memcpy(dest + 2 * (posX + (posY + row) * pageSide), bitmap + 2 * row * bitmapWidth, (size_t)(2 * bitmapWidth));
			}
			std::free(bitmap);
		}
		else if (fits(bitmapWidth, bitmapHeight))
		{
			for (long row = 0; row < bitmapHeight; ++row)
				std::memcpy(dest + posX + (posY + row) * pageSide, bitmap + row * bitmapWidth, (size_t)bitmapWidth);
		}
	}
}
