// FreeType fonts without GL: metrics against FreeType called directly, the
// face-data cache, charmap fallback and glyph rasterisation.
#include "OpenGLWrapper/FontFreeType.h"
#include "FontTestPaths.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace KelmEngine;
using namespace KelmTest;

namespace
{
	/** The same face opened by FreeType directly, at a 26.6 character size. */
	class DirectFace
	{
	public:
		// Sizes are in 1/64 of a point, and at 72 dpi a point is a pixel: 28 x 64 asks for 28
		// pixels. If the file does not open, no size is set.
		DirectFace(const char* path, FT_F26Dot6 size26)
		{
			FT_Init_FreeType(&m_library);
			if (FT_New_Face(m_library, path, 0, &m_face) == 0)
				FT_Set_Char_Size(m_face, size26, size26, 72, 72);
		}
		~DirectFace()
		{
			// The face is closed before its library, because FT_Done_FreeType also destroys the
			// faces that are still open in it.
			if (m_face)
				FT_Done_Face(m_face);
			FT_Done_FreeType(m_library);
		}
		// FT_Face is itself a pointer, so face->size reads straight from FreeType's record.
		FT_Face operator->() const { return m_face; }
		FT_Face get() const { return m_face; }

	private:
		FT_Library m_library = nullptr;
		FT_Face m_face = nullptr;
	};

	struct FontReleaser
	{
		// Fonts are reference counted: the pointer gives back its one reference and does not
		// delete the object.
		void operator()(FontFreeType* f) const { f->Release(); }
	};
	typedef std::unique_ptr<FontFreeType, FontReleaser> FontPtr;

	// A font that cannot be created comes back as an empty pointer, for which the releaser is not
	// run. Callers therefore test the result before using it.
	FontPtr Open(const std::string& path, float size, int outline = 0, bool distanceField = false)
	{
		return FontPtr(FontFreeType::create(path, size, DYNAMIC, nullptr, distanceField, outline));
	}
}

TEST(FontFreeTypeTest, MetricsEqualFreeTypesAtTheSameSize)
{
	for (float size : {12.f, 28.f, 50.f})
	{
		FontPtr font = Open(DejaVuSans(), size);
		ASSERT_TRUE(font);
		DirectFace face(DejaVuSans(), (FT_F26Dot6)(size * 64));
		// FreeType's metrics are in 1/64 pixel; the shift by 6 rounds down to whole pixels, as the
		// font must.
		EXPECT_EQ(font->getFontLineHeight(), (int)(face->size->metrics.height >> 6)) << size;
		EXPECT_EQ(font->getFontAscender(), (int)(face->size->metrics.ascender >> 6)) << size;
		EXPECT_STREQ(font->getFontFamily(), "DejaVu Sans");
	}
	// 13.99 x 64 truncates to 895: the scale equals FreeType's at 895, not 896.
	FontPtr font = Open(DejaVuSans(), 13.99f);
	ASSERT_TRUE(font);
	DirectFace at895(DejaVuSans(), 895);
	DirectFace at896(DejaVuSans(), 896);
	// The scale is compared because the rounded pixel size cannot tell the two apart: 895 / 64 and
	// 896 / 64 both round to 14.
	EXPECT_EQ(font->getFTFace()->size->metrics.x_scale, at895->size->metrics.x_scale);
	EXPECT_NE(font->getFTFace()->size->metrics.x_scale, at896->size->metrics.x_scale);
}

TEST(FontFreeTypeTest, KerningOfTexts)
{
	FontPtr sans = Open(DejaVuSans(), 28);
	FontPtr mono = Open(DejaVuSansMono(), 28);
	ASSERT_TRUE(sans && mono);
	DirectFace face(DejaVuSans(), 28 * 64);
	FT_Vector av;
	ASSERT_EQ(FT_Get_Kerning(face.get(), FT_Get_Char_Index(face.get(), 'A'), FT_Get_Char_Index(face.get(), 'V'),
		FT_KERNING_DEFAULT, &av), 0);
	// If this pair had no kerning, the checks below would compare zero with zero and prove
	// nothing.
	ASSERT_LT(av.x >> 6, 0);

	int count = -1;
	// The array comes from new[] and belongs to the caller. Entry i is the kerning between letters
	// i - 1 and i, so the first is 0 and V carries the pull towards A.
	std::unique_ptr<int[]> k(sans->getHorizontalKerningForTextUTF16(u"AV", count));
	ASSERT_TRUE(k);
	EXPECT_EQ(count, 2);
	EXPECT_EQ(k[0], 0);
	EXPECT_EQ(k[1], (int)(av.x >> 6));
	EXPECT_EQ(sans->getHorizontalKerningForChars('A', 'V'), (int)(av.x >> 6));

	// A fixed-width face has no kerning, yet the result is still a full array with one zero per
	// letter, not null.
	k.reset(mono->getHorizontalKerningForTextUTF16(u"AVAV", count));
	ASSERT_TRUE(k);
	EXPECT_EQ(count, 4);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(k[i], 0) << i;

	k.reset(sans->getHorizontalKerningForTextUTF16(u"A", count));
	ASSERT_TRUE(k);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(k[0], 0);

	// Preset to -1 to show that empty text writes a count of 0 as well as returning null.
	count = -1;
	EXPECT_EQ(sans->getHorizontalKerningForTextUTF16(u"", count), nullptr);
	EXPECT_EQ(count, 0);
}

TEST(FontFreeTypeTest, FaceDataIsReadOncePerFileAndDroppedWithTheLastFont)
{
	const std::string path = DejaVuSansMono();
	// The counts below hold only if no earlier test left a font of this file open.
	ASSERT_EQ(FontFreeType::getFaceDataReferenceCount(path), -1);
	{
		FontPtr small = Open(path, 14);
		// Two sizes of one file share the same bytes, so the count is per file: 2 with both open,
		// 1 after the small one goes, and no entry after the scope ends.
		FontPtr large = Open(path, 28);
		ASSERT_TRUE(small && large);
		EXPECT_EQ(FontFreeType::getFaceDataReferenceCount(path), 2);
		small.reset();
		EXPECT_EQ(FontFreeType::getFaceDataReferenceCount(path), 1);
	}
	EXPECT_EQ(FontFreeType::getFaceDataReferenceCount(path), -1);

	const std::string missing = "/nonexistent/kelm-font.ttf";
	EXPECT_FALSE(Open(missing, 14));
	EXPECT_EQ(FontFreeType::getFaceDataReferenceCount(missing), -1);

	// Bytes that are no font, and sizes FreeType refuses.
	EXPECT_FALSE(Open(FixtureFont("make_fixture_fonts.py"), 14));
	// Here the file itself is readable and only the size is refused, so the failed open must also
	// give back its hold on the bytes.
	EXPECT_FALSE(Open(path, 0.f));
	EXPECT_EQ(FontFreeType::getFaceDataReferenceCount(path), -1);

	// releaseFont forgets the bytes; a font still open then lowers nothing.
	FontPtr held = Open(path, 20);
	ASSERT_TRUE(held);
	// The name given is just a part of the path, without folder or extension, and the entry is
	// still found.
	FontFreeType::releaseFont("DejaVuSansMono");
	EXPECT_EQ(FontFreeType::getFaceDataReferenceCount(path), -1);
	// release() takes the pointer away from its owner, so the font's Release runs once here and
	// not again at the end of the scope.
	held.release()->Release();
}

TEST(FontFreeTypeTest, FacesWithoutUnicodeTakeTheirFirstCharmap)
{
	struct Case { const char* file; uint32_t encoding; };
	const Case cases[] = {
		{"gb2312-only.ttf", FontFreeType::EncodingGB2312},
		{"big5-only.ttf", (uint32_t)FT_ENCODING_BIG5},
		{"dejavu-sans-tiny.ttf", FontFreeType::EncodingUnicode},
	};
	for (const Case& c : cases)
	{
		FontPtr font = Open(FixtureFont(c.file), 28);
		ASSERT_TRUE(font) << c.file;
		// The encoding decides how an atlas looks letters up: GB2312 text is converted first, and
		// a BIG5 face gets no letters.
		EXPECT_EQ(font->getEncoding(), c.encoding) << c.file;
	}
}

TEST(FontFreeTypeTest, GlyphBitmapsAreFreeTypesOwn)
{
	FontPtr font = Open(DejaVuSans(), 28);
	ASSERT_TRUE(font);
	DirectFace face(DejaVuSans(), 28 * 64);
	// The load flags must match the font's own, since other hinting would change the size and
	// pixels of the bitmap.
	ASSERT_EQ(FT_Load_Char(face.get(), 'g', FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT), 0);
	// The slot is overwritten by the next load on this face. The font under test has a face of its
	// own, so its rendering leaves the slot alone.
	const FT_GlyphSlot slot = face->glyph;

	long w = 0, h = 0;
	CCRect rect;
	int advance = 0;
	const unsigned char* bitmap = font->getGlyphBitmap('g', w, h, rect, advance);
	ASSERT_TRUE(bitmap);
	ASSERT_EQ(w, (long)slot->bitmap.width);
	ASSERT_EQ(h, (long)slot->bitmap.rows);
	EXPECT_EQ(advance, (int)(slot->metrics.horiAdvance >> 6));
	EXPECT_EQ(rect.origin.x, (float)(slot->metrics.horiBearingX >> 6));
	// FreeType measures the bearing upwards from the baseline and the rectangle runs downwards: a
	// top 20 pixels above the baseline gives -20.
	EXPECT_EQ(rect.origin.y, (float)-(slot->metrics.horiBearingY >> 6));
	// The font's rows are packed w bytes apart, while FreeType's are pitch bytes apart and may be
	// padded.
	for (long y = 0; y < h; ++y)
		for (long x = 0; x < w; ++x)
			ASSERT_EQ(bitmap[y * w + x], slot->bitmap.buffer[y * slot->bitmap.pitch + x]) << x << "," << y;

	// A space has an advance and no image.
	EXPECT_EQ(font->getGlyphBitmap(' ', w, h, rect, advance), nullptr);
	EXPECT_GT(advance, 0);
	EXPECT_EQ(rect.size.width, 0.f);
}

TEST(FontFreeTypeTest, OneBitStrikesExpandToCoverage)
{
	// The 6x13 PCF: 1-bit rows of 4 bytes for a 6-pixel-wide glyph.
	FontPtr font = Open(Fixed6x13(), 13);
	ASSERT_TRUE(font);
	DirectFace face(Fixed6x13(), 13 * 64);
	for (char16_t c : std::u16string(u"AgW#"))
	{
		ASSERT_EQ(FT_Load_Char(face.get(), c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT), 0);
		const FT_Bitmap& mono = face->glyph->bitmap;
		// If FreeType delivered grey pixels here, reading single bits below would make no sense.
		ASSERT_EQ(mono.pixel_mode, FT_PIXEL_MODE_MONO);
		long w = 0, h = 0;
		CCRect rect;
		int advance = 0;
		const unsigned char* bitmap = font->getGlyphBitmap(c, w, h, rect, advance);
		ASSERT_TRUE(bitmap);
		ASSERT_EQ(w, (long)mono.width);
		ASSERT_EQ(h, (long)mono.rows);
		for (long y = 0; y < h; ++y)
			for (long x = 0; x < w; ++x)
			{
				// The leftmost pixel is the highest bit: x = 0 tests 0x80 and x = 5 tests 0x04 of
				// the row's first byte.
				const bool ink = mono.buffer[y * mono.pitch + x / 8] & (0x80 >> (x % 8));
				ASSERT_EQ(bitmap[y * w + x], ink ? 255 : 0) << (char)c << " " << x << "," << y;
			}
	}
}

TEST(FontFreeTypeTest, OutlineGlyphsBlendTwoChannels)
{
	FontPtr font = Open(DejaVuSans(), 28, 2);
	ASSERT_TRUE(font);
	long w = 0, h = 0;
	CCRect rect;
	int advance = 0;
	unsigned char* blend = font->getGlyphBitmap('O', w, h, rect, advance);
	ASSERT_TRUE(blend);
	EXPECT_EQ(rect.size.width, (float)w);
	EXPECT_EQ(rect.size.height, (float)h);
	// The outline surrounds the glyph: the border column carries outline coverage only.
	int outlineOnly = 0, glyphInk = 0;
	for (long i = 0; i < w * h; ++i)
	{
		// Each pixel is two bytes, outline coverage first and glyph coverage second.
		if (blend[2 * i] > 0 && blend[2 * i + 1] == 0)
			++outlineOnly;
		if (blend[2 * i + 1] > 0)
			++glyphInk;
	}
	EXPECT_GT(outlineOnly, 0);
	EXPECT_GT(glyphInk, 0);
	// Plain glyph of the same letter: the blend is 2 x outline wider.
	FontPtr plain = Open(DejaVuSans(), 28);
	long pw = 0, ph = 0;
	CCRect prect;
	ASSERT_TRUE(plain->getGlyphBitmap('O', pw, ph, prect, advance));
	// An outline of 2 on both sides adds 4; the slack of 2 allows for rounding to whole pixels.
	EXPECT_NEAR((double)w, (double)pw + 4, 2.0);
	// Origin y: the blend's top edge negated plus the outline.
	EXPECT_NEAR(rect.origin.y, prect.origin.y, 1.0);
	// The blend is a malloc'd buffer that the caller frees. The plain bitmaps in these tests are
	// read without being freed.
	std::free(blend);
}

TEST(FontFreeTypeTest, GlyphsLargerThanAPageKeepTheirAdvanceWithoutImage)
{
	// unitsPerEm 16: at 50 px a letter is hundreds of pixels larger than a page.
	FontPtr font = Open(FixtureFont("huge-glyphs.ttf"), 50);
	ASSERT_TRUE(font);
	// Starting at -1 shows that width and height are set to 0 even though no bitmap is returned.
	long w = -1, h = -1;
	CCRect rect;
	int advance = 0;
	EXPECT_EQ(font->getGlyphBitmap('A', w, h, rect, advance), nullptr);
	EXPECT_EQ(w, 0);
	EXPECT_EQ(h, 0);
	// 512 is the page's side. The advance survives so that text layout can still move past the
	// letter.
	EXPECT_GT(advance, 512);
}
