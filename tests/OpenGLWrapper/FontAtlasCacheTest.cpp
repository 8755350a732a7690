// The font atlas cache: keys, sharing and user counts, its two log lines and
// the distance-field and outline decisions.
#include "OpenGLWrapper/FontAtlasCache.h"
#include "OpenGLWrapper/GLFontAtlas.h"
#include "FontGLFixture.h"
#include "FontTestPaths.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

using namespace KelmEngine;
using namespace KelmTest;

namespace
{
	// Adds nothing to the base fixture, which supplies the GL context, the log and the pool drain
	// after each test. The atlas cache outlives a single test, so each test gives back the atlases
	// it took; the counts of 0 and 1 checked here rely on that.
	class FontAtlasCacheTest : public FontGLTest
	{
	};
}

TEST_F(FontAtlasCacheTest, KeysNameFileSizeDistanceFieldAndOutline)
{
	EXPECT_EQ(FontAtlasCache::generateFontName("fonts/a.ttf", 28, DYNAMIC, false), "fonts/a.ttf_DYNAMIC_28");
	EXPECT_EQ(FontAtlasCache::generateFontName("fonts/a.ttf", 50, DYNAMIC, true), "fonts/a.ttf_DYNAMIC_df50");
	EXPECT_EQ(FontAtlasCache::generateFontName("f", 9, ASCII, false), "f_ASCII_9");
	// A collection value outside the known ones adds neither a name nor underscores, just the
	// size.
	EXPECT_EQ(FontAtlasCache::generateFontName("f", 9, (GlyphCollection)7, false), "f9");

	// The tail shows how a request is normalised. Size 12.9 is cut to 12. A distance field
	// replaces size 17 by 50, but an outline of 1 switches the field off and 17 stays. An outline
	// of -3 is kept in the key although the font gets outline 0.
	struct Case { float size; bool distanceField; int outline; std::string keyTail; };
	const Case cases[] = {
		{28.f, false, 0, "_DYNAMIC_28_outline_0"},
		{12.9f, false, 0, "_DYNAMIC_12_outline_0"},
		{17.f, true, 0, "_DYNAMIC_df50_outline_0"},
		{17.f, true, 1, "_DYNAMIC_17_outline_1"},
		{17.f, false, -3, "_DYNAMIC_17_outline_-3"},
	};
	for (const Case& c : cases)
	{
		m_log.Restart();
		GLFontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(_ttfConfig(DejaVuSans(), c.size, DYNAMIC, nullptr, c.distanceField, c.outline));
		ASSERT_TRUE(atlas) << c.keyTail;
		EXPECT_TRUE(m_log.Contains(std::string("GLFontAtlasCache create :") + DejaVuSans() + c.keyTail)) << m_log.Text();
		const FontFreeType* font = atlas->getFreeTypeFont();
		EXPECT_EQ(font->isDistanceFieldEnabled(), c.distanceField && c.outline <= 0) << c.keyTail;
		EXPECT_EQ(font->getOutlineSize(), (float)std::max(c.outline, 0)) << c.keyTail;
		// Each case drops its only reference, so the atlas leaves the cache and the count after
		// the loop can be 0.
		EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
	}
	EXPECT_EQ(FontAtlasCache::getAtlasCount(), 0u);
}

TEST_F(FontAtlasCacheTest, LabelsOfOneConfigurationShareOneAtlas)
{
	GLFontAtlas* first = FontAtlasCache::getFontAtlasTTF(_ttfConfig(DejaVuSans(), 12.3f));
	m_log.Restart();
	// 12.3 and 12.9 both become 12, and asking for ASCII does not change the key, so this finds
	// the first atlas.
	GLFontAtlas* second = FontAtlasCache::getFontAtlasTTF(_ttfConfig(DejaVuSans(), 12.9f, ASCII));
	ASSERT_TRUE(first);
	EXPECT_EQ(first, second);
	// Each successful request adds one reference, which its caller must release.
	EXPECT_EQ(first->GetRefCount(), 2);
	EXPECT_TRUE(m_log.Contains(std::string("GLFontAtlasCache hited :") + DejaVuSans() + "_DYNAMIC_12_outline_0"));
	// The font was opened at 12.0, and the first configuration's glyph set decided.
	EXPECT_EQ(first->getFreeTypeFont()->getFTFace()->size->metrics.x_ppem, 12);
	EXPECT_EQ(first->getLetterCount(), 0u);
	// Drained before the releases, so that nothing left in the pool can keep the font alive when
	// its face data is expected to be gone.
	EndFrame();

	// One of two references goes: the atlas stays cached, and second, the same pointer, can still
	// be read.
	EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(first));
	EXPECT_EQ(FontAtlasCache::getAtlasCount(), 1u);
	EXPECT_EQ(second->GetRefCount(), 1);
	EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(second));
	EXPECT_EQ(FontAtlasCache::getAtlasCount(), 0u);
	// -1 means that the file has no entry at all.
	EXPECT_EQ(FontFreeType::getFaceDataReferenceCount(DejaVuSans()), -1);

	m_log.Restart();
	GLFontAtlas* again = FontAtlasCache::getFontAtlasTTF(_ttfConfig(DejaVuSans(), 12.f));
	ASSERT_TRUE(again);
	EXPECT_TRUE(m_log.Contains("GLFontAtlasCache create :"));
	EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(again));
}

TEST_F(FontAtlasCacheTest, ForeignAtlasesAndMissingFilesAreLeftAlone)
{
	FontFreeType* font = FontFreeType::create(DejaVuSans(), 20, DYNAMIC, nullptr);
	ASSERT_TRUE(font);
	GLFontAtlas* foreign = font->createFontAtlas();
	// The cache did not make this atlas, so it refuses it and leaves its count at 1. The reference
	// stays with the test, which releases it below.
	EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(foreign));
	EXPECT_EQ(foreign->GetRefCount(), 1);
	EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(nullptr));
	EndFrame();
	foreign->Release();

	m_log.Restart();
	EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(_ttfConfig("/nonexistent/face.ttf", 20)), nullptr);
	EXPECT_EQ(FontAtlasCache::getAtlasCount(), 0u);
	// A font that cannot be opened leaves neither an entry nor a create line.
	EXPECT_FALSE(m_log.Contains("GLFontAtlasCache"));
}

TEST_F(FontAtlasCacheTest, PurgeEmptiesAtlasesButKeepsThem)
{
	GLFontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(_ttfConfig(DejaVuSans(), 28));
	ASSERT_TRUE(atlas);
	ASSERT_TRUE(atlas->prepareLetterDefinitions(u"abc"));
	// Purging drops letters and textures but not the atlas object, so pointers held by labels stay
	// valid. The same text then counts as new and builds page 0 again.
	FontAtlasCache::purgeCachedData();
	EXPECT_EQ(atlas->getLetterCount(), 0u);
	EXPECT_TRUE(atlas->getTextures().empty());
	EXPECT_EQ(FontAtlasCache::getAtlasCount(), 1u);
	EXPECT_TRUE(atlas->prepareLetterDefinitions(u"abc"));
	EXPECT_TRUE(atlas->getTexture(0));
	EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
}
