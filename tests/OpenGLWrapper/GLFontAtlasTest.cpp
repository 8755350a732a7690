// Glyph atlases on llvmpipe: pages read back against the CPU copy and
// FreeType's own bitmaps, row and page breaks, outline and distance-field
// cells, charmap conversion and reset.
#include "OpenGLWrapper/FontFreeType.h"
#include "OpenGLWrapper/GLFontAtlas.h"
#include "FontGLFixture.h"
#include "FontTestPaths.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using namespace KelmEngine;
using namespace KelmTest;

namespace
{
	/** FreeType called directly on the same file and size. */
	class DirectGlyphs
	{
	public:
		// Takes whole pixels: size x 64 at 72 dpi, the same scale the atlas's font uses, so
		// bitmaps can be compared byte for byte.
		DirectGlyphs(const std::string& path, int size)
		{
			FT_Init_FreeType(&m_library);
			if (FT_New_Face(m_library, path.c_str(), 0, &m_face) == 0)
				FT_Set_Char_Size(m_face, size * 64, size * 64, 72, 72);
		}
		~DirectGlyphs()
		{
			// The face has to go first, since closing the library destroys whatever faces it still
			// has.
			if (m_face)
				FT_Done_Face(m_face);
			FT_Done_FreeType(m_library);
		}
		// The bitmap returned lives in the face's glyph slot and is valid until the next Render,
		// so a caller must finish with one letter before asking for another.
		const FT_Bitmap& Render(char16_t c, FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT)
		{
			FT_Load_Char(m_face, c, flags);
			return m_face->glyph->bitmap;
		}
		// The glyph metrics read through this are those of the last letter rendered, so Render has
		// to come first.
		FT_Face Face() const { return m_face; }

	private:
		FT_Library m_library = nullptr;
		FT_Face m_face = nullptr;
	};

	/** An atlas of its own font (the font is released with the atlas). */
	struct AtlasReleaser
	{
		void operator()(GLFontAtlas* a) const { a->Release(); }
	};
	typedef std::unique_ptr<GLFontAtlas, AtlasReleaser> AtlasPtr;

	AtlasPtr MakeAtlas(const std::string& path, float size, int outline = 0, bool distanceField = false)
	{
		// A font that cannot be opened gives an empty pointer, which the tests catch before
		// touching the atlas.
		FontFreeType* font = FontFreeType::create(path, size, DYNAMIC, nullptr, distanceField, outline);
		if (!font)
			return AtlasPtr();
		// The atlas's first reference is the caller's; the font goes with the atlas.
		return AtlasPtr(font->createFontAtlas());
	}

	/** True when the cell of c on page holds FreeType's bitmap at (u + 1, v + 1). */
	::testing::AssertionResult CellHoldsGlyph(const std::vector<unsigned char>& page, const FontLetterDefinition& def,
		const FT_Bitmap& glyph, char16_t c)
	{
		for (unsigned int y = 0; y < glyph.rows; ++y)
			for (unsigned int x = 0; x < glyph.width; ++x)
			{
				// u and v are the cell's corner in page pixels, and the 1 skips its border. For a
				// cell at (9, 15), the glyph's first pixel is at 10 + 16 x 512 = 8202. This counts
				// one byte per pixel, so it does not fit the two-byte outline pages.
				const size_t at = (size_t)(def.u + 1 + x) + (size_t)(def.v + 1 + y) * 512;
				if (page[at] != glyph.buffer[y * glyph.pitch + x])
					return ::testing::AssertionFailure() << "letter " << (int)c << " differs at " << x << "," << y;
			}
		return ::testing::AssertionSuccess();
	}

	class GLFontAtlasTest : public FontGLTest
	{
	};
}

TEST_F(GLFontAtlasTest, PageZeroHoldsFreeTypesBitmapsInEachCell)
{
	AtlasPtr atlas = MakeAtlas(DejaVuSans(), 28);
	ASSERT_TRUE(atlas);
	const std::u16string text = u"Kelm glyphs: AVg!";
	ASSERT_TRUE(atlas->prepareLetterDefinitions(text));
	const std::vector<unsigned char> page = ReadBack(atlas->getTexture(0), GL_ALPHA, 1);
	ASSERT_EQ(atlas->getPagePixelFormat(), PixelFormat::A8);
	// The texture must equal the CPU copy once prepareLetterDefinitions returns, which shows that
	// the last letters were uploaded too and not just drawn into the buffer.
	EXPECT_EQ(0, std::memcmp(page.data(), atlas->getPageBuffer(), page.size()));

	DirectGlyphs direct(DejaVuSans(), 28);
	for (char16_t c : text)
	{
		FontLetterDefinition def;
		ASSERT_TRUE(atlas->getLetterDefinitionForChar(c, def)) << (int)c;
		// A space has a definition with an advance but no cell, so there are no pixels to compare.
		if (c == u' ')
		{
			EXPECT_EQ(def.width, 0.f);
			continue;
		}
		// Rendering also refreshes the metrics that the next checks read.
		const FT_Bitmap& glyph = direct.Render(c);
		EXPECT_EQ(def.advanceX, (int)(direct.Face()->glyph->metrics.horiAdvance >> 6)) << (int)c;
		// A cell has a border of one pixel on each side: the width grows by 2 and the offset moves
		// by 1.
		EXPECT_EQ(def.width, (float)(direct.Face()->glyph->metrics.width >> 6) + 2) << (int)c;
		EXPECT_EQ(def.offsetX, (float)(direct.Face()->glyph->metrics.horiBearingX >> 6) + 1) << (int)c;
		EXPECT_TRUE(CellHoldsGlyph(page, def, glyph, c));
	}
}

TEST_F(GLFontAtlasTest, LettersAreRasterisedOnceAndUnknownOnesLeaveTheOutValue)
{
	AtlasPtr atlas = MakeAtlas(DejaVuSans(), 28);
	ASSERT_TRUE(atlas);
	EXPECT_TRUE(atlas->prepareLetterDefinitions(u"aaa"));
	EXPECT_EQ(atlas->getLetterCount(), 1u);
	// The return value tells whether a new letter was added, so a repeat of known text gives
	// false.
	EXPECT_FALSE(atlas->prepareLetterDefinitions(u"aaa"));

	FontLetterDefinition untouched;
	// 77 is a marker: a failed lookup must leave the caller's definition as it was.
	untouched.advanceX = 77;
	EXPECT_FALSE(atlas->getLetterDefinitionForChar(u'z', untouched));
	EXPECT_EQ(untouched.advanceX, 77);
}

TEST_F(GLFontAtlasTest, ACellEndingAt512StaysAndOneEndingAt513Wraps)
{
	// The 6x13 charcell face: every glyph is 6 pixels wide, a cell 8, a step 9;
	// a space moves the pen by 1. The 57th cell starts at 504 and ends at 512.
	std::u16string letters;
	// The 57 letters run from '!' to 'Y', so index 56 is the one that lands on the page's right
	// edge.
	for (char16_t c = u'!'; letters.size() < 57; ++c)
		letters.push_back(c);
	struct Case { std::u16string text; float lastV; };
	// Without the space the last cell spans 56 x 9 = 504 to 512 and fits. The space shifts it to
	// 505 to 513, so it moves to the next row, which starts at 13 + 2 = 15.
	const Case cases[] = {{letters, 0.f}, {u" " + letters, 15.f}};
	for (const Case& c : cases)
	{
		AtlasPtr atlas = MakeAtlas(Fixed6x13(), 13);
		ASSERT_TRUE(atlas);
		ASSERT_TRUE(atlas->prepareLetterDefinitions(c.text));
		FontLetterDefinition def;
		// The letter before it ends at 503, or 504 with the space, and stays in the first row
		// either way.
		ASSERT_TRUE(atlas->getLetterDefinitionForChar(letters[55], def));
		EXPECT_EQ(def.v, 0.f);
		ASSERT_TRUE(atlas->getLetterDefinitionForChar(letters[56], def));
		EXPECT_EQ(def.width, 8.f);
		EXPECT_EQ(def.v, c.lastV) << "leading space: " << (c.text[0] == u' ');
		EXPECT_EQ(def.u, c.lastV == 0.f ? 504.f : 0.f);
	}
}

TEST_F(GLFontAtlasTest, FullPageIsUploadedBeforeTheNextOpens)
{
	AtlasPtr atlas = MakeAtlas(DroidSansFallbackFull(), 50);
	ASSERT_TRUE(atlas);
	std::u16string text;
	// 160 glyphs of roughly 50 x 50 pixels need about 400,000 pixels, more than the 262,144 of one
	// page.
	for (char16_t c = 0x4E00; c < 0x4E00 + 160; ++c)
		text.push_back(c);
	ASSERT_TRUE(atlas->prepareLetterDefinitions(text));
	ASSERT_GE(atlas->getCurrentPage(), 1);
	ASSERT_TRUE(atlas->getTexture(1));

	// Page 0 is read after page 1 has opened, so the letters placed last on it are there only if
	// it was uploaded before the change.
	const std::vector<unsigned char> page0 = ReadBack(atlas->getTexture(0), GL_ALPHA, 1);
	const std::vector<unsigned char> page1 = ReadBack(atlas->getTexture(1), GL_ALPHA, 1);
	DirectGlyphs direct(DroidSansFallbackFull(), 50);
	int onPage0 = 0, onPage1 = 0;
	for (char16_t c : text)
	{
		FontLetterDefinition def;
		ASSERT_TRUE(atlas->getLetterDefinitionForChar(c, def));
		// A code without an image has no cell and would say nothing about the pages.
		if (def.width == 0.f)
			continue;
		EXPECT_LE(def.u + def.width, 512.f);
		EXPECT_LE(def.v + def.height, 512.f);
		// Just the first two pages were read back; letters further on get the bounds checks alone.
		if (def.page > 1)
			continue;
		(def.page == 0 ? onPage0 : onPage1)++;
		EXPECT_TRUE(CellHoldsGlyph(def.page == 0 ? page0 : page1, def, direct.Render(c), c));
	}
	// Without these counts the loop would also pass if one of the pages held no letters at all.
	EXPECT_GT(onPage0, 0);
	EXPECT_GT(onPage1, 0);
}

TEST_F(GLFontAtlasTest, OutlinePagesCarryOutlineAndGlyphBytes)
{
	AtlasPtr plain = MakeAtlas(DejaVuSans(), 28);
	AtlasPtr outlined = MakeAtlas(DejaVuSans(), 28, 2);
	ASSERT_TRUE(plain && outlined);
	// The outline of 2 adds its width above and below the line, 4 in all.
	EXPECT_EQ(outlined->getLineHeight(), plain->getLineHeight() + 4);
	EXPECT_EQ(outlined->getPagePixelFormat(), PixelFormat::AI88);
	ASSERT_TRUE(outlined->prepareLetterDefinitions(u"O"));
	const std::vector<unsigned char> page = ReadBack(outlined->getTexture(0), GL_LUMINANCE_ALPHA, 2);
	// The comparison below runs over page.size() bytes, so the size is settled first: two bytes
	// for each of 512 x 512 pixels.
	ASSERT_EQ(page.size(), 512u * 512u * 2u);
	EXPECT_EQ(0, std::memcmp(page.data(), outlined->getPageBuffer(), page.size()));
	int outlineOnly = 0, glyph = 0;
	for (size_t i = 0; i < page.size(); i += 2)
	{
		// The first byte is the outline and the second the glyph. Pixels with outline alone prove
		// that the two were not merged into one coverage.
		outlineOnly += page[i] > 0 && page[i + 1] == 0;
		glyph += page[i + 1] > 0;
	}
	EXPECT_GT(outlineOnly, 0);
	EXPECT_GT(glyph, 0);
}

TEST_F(GLFontAtlasTest, DistanceFieldCellsGrowByEightAndShiftByFour)
{
	AtlasPtr atlas = MakeAtlas(DejaVuSans(), 50, 0, true);
	ASSERT_TRUE(atlas);
	ASSERT_TRUE(atlas->prepareLetterDefinitions(u"Hx"));
	DirectGlyphs direct(DejaVuSans(), 50);
	for (char16_t c : std::u16string(u"Hx"))
	{
		// Distance-field glyphs are made from unhinted shapes, so the expected sizes must come
		// from an unhinted load; hinting could shift them by a pixel.
		direct.Render(c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_HINTING);
		const FT_Glyph_Metrics& m = direct.Face()->glyph->metrics;
		FontLetterDefinition def;
		ASSERT_TRUE(atlas->getLetterDefinitionForChar(c, def));
		// The distance map adds 3 pixels on each side and the cell border 1 more: 2 x 4 = 8 in
		// width and height, and 4 in the offset.
		EXPECT_EQ(def.width, (float)(m.width >> 6) + 8) << (int)c;
		EXPECT_EQ(def.height, (float)(m.height >> 6) + 8) << (int)c;
		EXPECT_EQ(def.offsetX, (float)(m.horiBearingX >> 6) + 4) << (int)c;
	}
	// The map's edge value sits in the cell: some pixel near 128 on page 0.
	const std::vector<unsigned char> page = ReadBack(atlas->getTexture(0), GL_ALPHA, 1);
	EXPECT_NE(std::find_if(page.begin(), page.end(), [](unsigned char v) { return v > 120 && v < 136; }), page.end());
}

TEST_F(GLFontAtlasTest, Gb2312FaceRendersThroughIconvAndOtherEncodingsGetNoLetters)
{
	AtlasPtr gb = MakeAtlas(FixtureFont("gb2312-only.ttf"), 28);
	ASSERT_TRUE(gb);
	// The face has no Unicode charmap, so each letter is converted to its GB2312 code before the
	// lookup; the log line shows that this path ran.
	ASSERT_TRUE(gb->prepareLetterDefinitions(u"中文"));
	EXPECT_TRUE(m_log.Contains("conversionU16TOGB2312"));
	// The reference face is looked up by Unicode. Equal bitmaps therefore mean that the converted
	// code led to the right glyph.
	DirectGlyphs droid(DroidSansFallbackFull(), 28);
	const std::vector<unsigned char> page = ReadBack(gb->getTexture(0), GL_ALPHA, 1);
	for (char16_t c : std::u16string(u"中文"))
	{
		FontLetterDefinition def;
		ASSERT_TRUE(gb->getLetterDefinitionForChar(c, def));
		const FT_Bitmap& glyph = droid.Render(c);
		EXPECT_EQ(def.width, (float)glyph.width + 2);
		EXPECT_TRUE(CellHoldsGlyph(page, def, glyph, c));
	}

	// Clears the GB2312 lines away so that the next check sees what the BIG5 face logs.
	m_log.Restart();
	AtlasPtr big5 = MakeAtlas(FixtureFont("big5-only.ttf"), 28);
	ASSERT_TRUE(big5);
	// The atlas itself is created, but with no conversion for this encoding it reports that
	// nothing was added and keeps no letters.
	EXPECT_FALSE(big5->prepareLetterDefinitions(u"中文"));
	EXPECT_EQ(big5->getLetterCount(), 0u);
	EXPECT_TRUE(m_log.Contains("FontAtlas::findNewCharacters: Unsupported encoding:" + std::to_string(FT_ENCODING_BIG5)));
}

TEST_F(GLFontAtlasTest, GlyphsTooLargeForAPageKeepTheirAdvanceWithoutACell)
{
	AtlasPtr atlas = MakeAtlas(FixtureFont("huge-glyphs.ttf"), 50);
	ASSERT_TRUE(atlas);
	// A letter without an image still counts as new, because its advance is recorded.
	ASSERT_TRUE(atlas->prepareLetterDefinitions(u"AVAV"));
	FontLetterDefinition def;
	ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'A', def));
	EXPECT_GT(def.advanceX, 512);
	EXPECT_EQ(def.width, 0.f);
	// No page could hold such a glyph, so it must not make the atlas open another one.
	EXPECT_EQ(atlas->getCurrentPage(), 0);
}

TEST_F(GLFontAtlasTest, ResetRebuildsPageZero)
{
	AtlasPtr atlas = MakeAtlas(DejaVuSans(), 28);
	ASSERT_TRUE(atlas);
	ASSERT_TRUE(atlas->prepareLetterDefinitions(u"abc"));
	FontLetterDefinition before;
	ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'c', before));
	atlas->reset();
	EXPECT_EQ(atlas->getLetterCount(), 0u);
	EXPECT_TRUE(atlas->getTextures().empty());
	// c was third in the old order and is first now. u = 0 therefore shows a fresh layout, where a
	// definition that survived the reset would still have its old place.
	ASSERT_TRUE(atlas->prepareLetterDefinitions(u"cab"));
	FontLetterDefinition after;
	ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'c', after));
	EXPECT_EQ(after.u, 0.f);
	EXPECT_EQ(after.page, 0);
	ASSERT_TRUE(atlas->getTexture(0));
	// Read from the new texture, to check that the pixels were rebuilt along with the definitions.
	const std::vector<unsigned char> page = ReadBack(atlas->getTexture(0), GL_ALPHA, 1);
	DirectGlyphs direct(DejaVuSans(), 28);
	EXPECT_TRUE(CellHoldsGlyph(page, after, direct.Render(u'c'), u'c'));
}
