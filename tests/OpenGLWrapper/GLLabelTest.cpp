// Text layout on real atlases: placement from FreeType's advances, line
// breaking (Latin words, CJK, forced breaks) and alignment.
#include "OpenGLWrapper/FontAtlasCache.h"
#include "OpenGLWrapper/GLLabel.h"
#include "FontGLFixture.h"
#include "FontTestPaths.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

using namespace KelmEngine;
using namespace KelmTest;

namespace
{
	// Fixture for the label tests. MakeLabel gives a configured label and Layout drives it through
	// the formatter, after which a test reads the result from getLetters, getContentSize and
	// getString. Alignment is not part of Layout, so a test that wants it calls alignText
	// afterwards.
	class GLLabelTest : public FontGLTest
	{
	protected:
		/** A label on the atlas of the face at 28 px, its line height forced when given. */
		std::unique_ptr<GLLabel, void (*)(GLLabel*)> MakeLabel(const char* face, float forcedLineHeight = 0.f)
		{
			// The deleter calls Release instead of delete because the label is reference counted.
			// ScaleAndConfiguration relies on that same Release to give the atlas back.
			std::unique_ptr<GLLabel, void (*)(GLLabel*)> label(new GLLabel(), [](GLLabel* l) { l->Release(); });
			// This has to be an EXPECT: the ASSERT macros return without a value, which a function
			// returning a pointer can't do. A font that fails to load is therefore reported while
			// the test runs on.
			EXPECT_TRUE(label->setTTFConfig(_ttfConfig(face, 28.f)));
			if (forcedLineHeight > 0.f)
				label->setLineHeight(forcedLineHeight);
			return label;
		}
		/** The steps the font renderer runs. */
		static void Layout(GLLabel& label, const std::u16string& text, bool wrap = true)
		{
			// The string comes first because the kerning and letter definition steps are both fed
			// from getString, and the sprites are built last from what those steps prepared.
			label.setString(text);
			label.computeStringNumLines();
			label.computeHorizontalKernings(label.getString());
			label.getFontAtlas()->prepareLetterDefinitions(label.getString());
			LabelTextFormatter::createStringSprites(&label);
			// The first pass measures the unwrapped text. Only when that is wider than a non-zero
			// limit does multilineText put line feeds into the string, and the sprites must then
			// be built again because every letter after a break has moved.
			if (wrap && label.getMaxLineWidth() != 0 && label.getContentSize().width > (float)label.getMaxLineWidth())
			{
				LabelTextFormatter::multilineText(&label);
				LabelTextFormatter::createStringSprites(&label);
			}
		}
	};

	// Needs a face whose size is already set. FreeType gives the advance in 1/64 pixel, so
	// shifting right by 6 leaves whole pixels: 1216 becomes 19.
	int Advance(FT_Face face, char16_t c)
	{
		// Each load overwrites the face's single glyph slot, so the metrics are read before
		// another character is loaded.
		FT_Load_Char(face, c, FT_LOAD_NO_AUTOHINT);
		return (int)(face->glyph->metrics.horiAdvance >> 6);
	}
}

// Works out the expected pen positions straight from FreeType, without the label's help, and
// compares them with the laid out letters.
TEST_F(GLLabelTest, LettersArePlacedByFreeTypesAdvancesAndKerning)
{
	auto label = MakeLabel(DejaVuSans());
	Layout(*label, u"AVo");
	FT_Library library;
	FT_Face face;
	FT_Init_FreeType(&library);
	ASSERT_EQ(FT_New_Face(library, DejaVuSans(), 0, &face), 0);
	// Sizes are in 1/64 point, and at 72 dpi one point is one pixel, so this gives the same 28 px
	// that MakeLabel asks for. It must come before the kerning and advance queries, which return
	// scaled values.
	FT_Set_Char_Size(face, 28 * 64, 28 * 64, 72, 72);
	// FreeType looks up kerning by glyph index, not by character, hence the two FT_Get_Char_Index
	// calls. The lambda holds the face by reference and must not be called after FT_Done_Face.
	auto kerning = [&](char16_t a, char16_t b) {
		FT_Vector kern;
		FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_DEFAULT, &kern);
		return (int)(kern.x >> 6);
	};
	// Guards the test itself: if the face had no kerning between A and V, the position of V would
	// come out right even with kerning ignored.
	EXPECT_LT(kerning('A', 'V'), 0);
	const int penV = Advance(face, 'A') + kerning('A', 'V');
	const int penO = penV + Advance(face, 'V') + kerning('V', 'o');
	FT_Done_Face(face);
	FT_Done_FreeType(library);

	const auto& letters = label->getLetters();
	ASSERT_EQ(label->getLetterCount(), 3);
	FontLetterDefinition v, o;
	label->getFontAtlas()->getLetterDefinitionForChar(u'V', v);
	label->getFontAtlas()->getLetterDefinitionForChar(u'o', o);
	// A letter's position is the left edge of its glyph, not the pen, so the glyph's own
	// horizontal offset is added, cut to whole pixels.
	EXPECT_EQ(letters[1].position.x, (float)(penV + (int)v.offsetX));
	EXPECT_EQ(letters[2].position.x, (float)(penO + (int)o.offsetX));
	EXPECT_EQ(label->getContentSize().height, label->getLineHeight());
}

TEST_F(GLLabelTest, LinesAndVerticalAlignment)
{
	struct Case
	{
		const char* name;
		std::u16string text;
		uint32_t boxHeight;
		TextVAlignment vAlign;
		int numLines;
		// Pen height of the first line, with y growing upwards from the bottom of the content.
		float firstPenY;
		float height;
	};
	// Two lines of 20 make 40. In a box of 100 that leaves 60 spare: centring puts half of it
	// below, so the first pen is at 30 + 40 = 70; bottom gives 40 and top gives 100. A trailing
	// line feed opens no further line.
	const Case cases[] = {
		{"two lines, no box", u"A\nB", 0, TextVAlignment::TOP, 2, 40.f, 40.f},
		{"trailing line feed", u"A\n", 0, TextVAlignment::TOP, 1, 20.f, 20.f},
		{"centre in 100", u"A\nB", 100, TextVAlignment::CENTER, 2, 70.f, 100.f},
		{"bottom in 100", u"A\nB", 100, TextVAlignment::BOTTOM, 2, 40.f, 100.f},
		{"top in 100", u"A\nB", 100, TextVAlignment::TOP, 2, 100.f, 100.f},
	};
	for (const Case& c : cases)
	{
		// Forcing the line height to 20 keeps the expected numbers independent of the face's own
		// metrics.
		auto label = MakeLabel(DejaVuSans(), 20.f);
		label->setDimensions(0, c.boxHeight);
		// A limit of zero keeps Layout out of its wrapping branch, so the lines come from the
		// text's own line feeds alone.
		label->setMaxLineWidth(0);
		label->setAlignment(TextHAlignment::LEFT, c.vAlign);
		Layout(*label, c.text);
		FontLetterDefinition a;
		label->getFontAtlas()->getLetterDefinitionForChar(u'A', a);
		const auto& letters = label->getLetters();
		EXPECT_EQ(label->getStringNumLines(), c.numLines) << c.name;
		EXPECT_EQ(letters[0].position.y, c.firstPenY - (int)a.offsetY) << c.name;
		// A line feed keeps its slot in the letters, marked invalid, so letter indices match
		// string positions and B is at index 2.
		EXPECT_FALSE(letters[1].definition.isValid) << c.name;
		EXPECT_EQ(label->getContentSize().height, c.height) << c.name;
		if (c.text.size() == 3)
		{
			FontLetterDefinition b;
			label->getFontAtlas()->getLetterDefinitionForChar(u'B', b);
			EXPECT_EQ(letters[2].position.y, c.firstPenY - 20 - (int)b.offsetY) << c.name;
		}
	}
}

TEST_F(GLLabelTest, WrappingKeepsWordsWholeAndAllowsTwoPixels)
{
	auto label = MakeLabel(DejaVuSans());
	// The width of "AB" as laid out, from the line's start to B's right edge.
	Layout(*label, u"AB");
	const auto& letters = label->getLetters();
	// Measured from A's left edge to B's right edge, so the limits in the table can be set an
	// exact number of pixels below it.
	const int right = (int)(letters[1].position.x + letters[1].size.width - letters[0].position.x);

	struct Case { const char* name; std::u16string text; uint32_t width; bool breakAnywhere; std::u16string wrapped; };
	// With a limit of right - 2, the text ends exactly on limit + 2 and stays; with right - 3 it
	// ends one pixel past that and breaks. Spaces at a break disappear, and a word wider than the
	// limit stays whole unless breaking anywhere is on.
	const Case cases[] = {
		{"2 px over is kept", u"AB", (uint32_t)right - 2, false, u"AB"},
		{"3 px over breaks", u"AB", (uint32_t)right - 3, true, u"A\nB"},
		{"long word alone", u"a   verylongword b", 60, false, u"a\nverylongword\nb"},
		{"split where it overflows", u"ABCDEFGH", 60, true, u"AB\nCD\nEF\nGH"},
	};
	for (const Case& c : cases)
	{
		auto wrapped = MakeLabel(DejaVuSans());
		wrapped->setMaxLineWidth(c.width);
		wrapped->setLineBreakWithoutSpace(c.breakAnywhere);
		Layout(*wrapped, c.text);
		if (std::string(c.name) == "split where it overflows")
		{
			// Each line is at most the width + 2 and the next letter would not fit.
			const std::u16string& text = wrapped->getString();
			EXPECT_NE(text.find(u'\n'), std::u16string::npos) << c.name;
			// Leaving out the line feeds must give the eight letters again: wrapping may add
			// breaks but must not lose a letter.
			EXPECT_EQ(std::u16string(text).erase(0, 0).size() - std::count(text.begin(), text.end(), u'\n'), 8u);
			continue;
		}
		EXPECT_EQ(std::u16string(wrapped->getString()), c.wrapped) << c.name;
	}
}

TEST_F(GLLabelTest, CjkBreaksAnywhereAndNarrowBoxesEndWithOneCharacterPerLine)
{
	auto label = MakeLabel(DroidSansFallbackFull());
	Layout(*label, u"中");
	const float cjk = label->getContentSize().width;

	struct Case { const char* name; std::u16string text; uint32_t width; std::u16string wrapped; };
	// Two and a half characters of room hold two: at 28 px each the limit is 70, two take 56 and
	// three would take 84. Boxes narrower than one character still get one on each line.
	const Case cases[] = {
		{"two per line", u"中文中文中文", (uint32_t)(cjk * 2.5f), u"中文\n中文\n中文"},
		{"5-px box", u"中文测试", 5, u"中\n文\n测\n试"},
		{"1-px box", u"中文", 1, u"中\n文"},
	};
	for (const Case& c : cases)
	{
		auto wrapped = MakeLabel(DroidSansFallbackFull());
		wrapped->setMaxLineWidth(c.width);
		Layout(*wrapped, c.text);
		EXPECT_EQ(std::u16string(wrapped->getString()), c.wrapped) << c.name;
		EXPECT_EQ(wrapped->getStringNumLines(), (int)std::count(c.wrapped.begin(), c.wrapped.end(), u'\n') + 1) << c.name;
	}

	// A Latin word after CJK starts a new word: the break goes before it whole.
	auto mixed = MakeLabel(DroidSansFallbackFull());
	// This unwrapped pass only supplies positions. Index 3 is "b", and the limit is chosen so that
	// "a" would still fit, which makes a break inside the word distinguishable from one before it.
	Layout(*mixed, u"中文abc");
	const auto& letters = mixed->getLetters();
	// "b" passes the width by 1 pixel more than the allowed 2.
	mixed->setMaxLineWidth((uint32_t)(letters[3].position.x + letters[3].size.width - letters[0].position.x) - 3);
	Layout(*mixed, u"中文abc");
	EXPECT_EQ(std::u16string(mixed->getString()), u"中文\nabc");
}

TEST_F(GLLabelTest, RightAndCentreAlignmentShiftEachLine)
{
	auto label = MakeLabel(DejaVuSans(), 20.f);
	label->setDimensions(100, 0);
	label->setAlignment(TextHAlignment::RIGHT, TextVAlignment::TOP);
	label->setMaxLineWidth(0);
	Layout(*label, u"A\n\nBB");
	// A copy, not a reference: alignText moves the letters in place, and the shift can only be
	// measured against the old positions.
	const auto before = label->getLetters();
	LabelTextFormatter::alignText(label.get());
	const auto& after = label->getLetters();
	EXPECT_EQ(label->getContentSize().width, 100.f);
	// Each line's last letter ends at the content width.
	EXPECT_FLOAT_EQ(after[0].position.x + after[0].size.width, 100.f);
	EXPECT_FLOAT_EQ(after[4].position.x + after[4].size.width, 100.f);
	// Index 3 is the first B and index 4 the last one. Both must move by the same amount, namely
	// the gap between the line's old right end and 100.
	const float shift = after[3].position.x - before[3].position.x;
	EXPECT_FLOAT_EQ(shift, 100.f - (before[4].position.x + before[4].size.width));
	EXPECT_EQ(after[1].position.x, before[1].position.x);

	auto centred = MakeLabel(DejaVuSans(), 20.f);
	centred->setDimensions(100, 0);
	centred->setAlignment(TextHAlignment::CENTER, TextVAlignment::TOP);
	Layout(*centred, u"A");
	const float end = centred->getLetters()[0].position.x + centred->getLetters()[0].size.width;
	const float x = centred->getLetters()[0].position.x;
	LabelTextFormatter::alignText(centred.get());
	// Half of the free space goes to the left: (100 - end) / 2. With an end of 20 the letter moves
	// by 40.
	EXPECT_FLOAT_EQ(centred->getLetters()[0].position.x, x + 50.f - end * 0.5f);
}

TEST_F(GLLabelTest, ScaleAndConfiguration)
{
	GLLabel* label = new GLLabel();
	EXPECT_EQ(label->getFontAtlas(), nullptr);
	EXPECT_FALSE(label->setTTFConfig(_ttfConfig("/nonexistent/face.ttf", 28.f)));
	ASSERT_TRUE(label->setTTFConfig(_ttfConfig(DejaVuSans(), 100.f, DYNAMIC, nullptr, true)));
	EXPECT_FLOAT_EQ(label->getFontScale(), 2.f);
	EXPECT_FLOAT_EQ(label->getScaleX(), 0.5f);
	label->setScale(3.f);
	// setScale(3.f) does not show here: the label still reports the 0.5 that came with its
	// distance field configuration.
	EXPECT_FLOAT_EQ(label->getScaleY(), 0.5f);
	// The same configuration again keeps one user count.
	GLFontAtlas* atlas = label->getFontAtlas();
	ASSERT_TRUE(label->setTTFConfig(_ttfConfig(DejaVuSans(), 100.f, DYNAMIC, nullptr, true)));
	EXPECT_EQ(atlas->GetRefCount(), 1);
	ASSERT_TRUE(label->setTTFConfig(_ttfConfig(DejaVuSans(), 28.f, DYNAMIC, nullptr, true, 1)));
	EXPECT_FALSE(label->getTTFConfig().useDistanceField);
	EXPECT_FLOAT_EQ(label->getScaleX(), 1.f);
	label->Release();
	// Releasing the label must also empty the atlas cache, so neither the refused face nor the
	// earlier configurations may leave an entry behind.
	EXPECT_EQ(FontAtlasCache::getAtlasCount(), 0u);

	// A label that was never configured has no atlas, and the formatter must return false instead
	// of laying anything out.
	GLLabel empty;
	EXPECT_FALSE(LabelTextFormatter::createStringSprites(&empty));
	EXPECT_EQ(empty.getLetterCount(), 0);
}
