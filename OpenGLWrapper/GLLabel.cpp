/*
 * Lays out one string as positioned letters of a glyph atlas, breaks it into lines and aligns
 * them. Letter records share their index with the UTF-16 units of the text, so a line feed gets a
 * placeholder record too. createStringSprites needs the line count and kernings of the current
 * text. multilineText measures the positions that step left and rewrites the text, so the letters
 * must be placed again before alignText shifts them.
 */
#include "OpenGLWrapper/GLLabel.h"

#include "OpenGLWrapper/FontAtlasCache.h"
#include "math/NumberCast.h"
#include "util/StringHelper.h"

#include <algorithm>

namespace KelmEngine
{
	GLLabel::GLLabel(GLFontAtlas* atlas, TextHAlignment hAlign, TextVAlignment vAlign, bool distanceField, bool a8Shader)
		: fontAtlas(atlas), hAlignment(hAlign), vAlignment(vAlign), useDistanceField(distanceField), useA8Shader(a8Shader)
	{
		reset();
	}

	GLLabel::~GLLabel()
	{
		delete[] kernings;
		FontAtlasCache::releaseFontAtlas(fontAtlas);
	}

	void GLLabel::reset()
	{
		ttfConfig = _ttfConfig();
		systemFont = "Helvetica";
		systemFontSize = 12.f;
		FontAtlasCache::releaseFontAtlas(fontAtlas);
		fontAtlas = nullptr;
		labelType = 3;
		clipEnabled = false;
	}

	bool GLLabel::setTTFConfig(const _ttfConfig& config)
	{
		GLFontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config);
		if (!atlas)
		{
			reset();
			return false;
		}
		labelType = 0;
		// Has to run before the outline case, which overrides the two shader flags this call may
		// set. The atlas reference passes to the label here.
		setFontAtlas(atlas, config.useDistanceField, true);
		ttfConfig = config;
		// An outline wins over a distance field and leaves fontScale alone. Without one, a
		// distance field at font size 100 gets a fontScale of 100 / 50 = 2.
		if (ttfConfig.outlinePixels > 0)
		{
			ttfConfig.useDistanceField = false;
			useDistanceField = false;
			useA8Shader = false;
		}
		else if (config.useDistanceField)
			fontScale = config.fontSize / DistanceFieldFontSize;
		return true;
	}

	void GLLabel::setFontAtlas(GLFontAtlas* atlas, bool distanceFieldEnabled, bool a8Shader)
	{
		// The caller brings a reference of its own, so for the atlas already held there is one too
		// many; it goes back and flags and line height stay.
		if (atlas == fontAtlas)
		{
			FontAtlasCache::releaseFontAtlas(atlas);
			return;
		}
		FontAtlasCache::releaseFontAtlas(fontAtlas);
		fontAtlas = atlas;
		if (fontAtlas)
			lineHeight = fontAtlas->getLineHeight();
		useDistanceField = distanceFieldEnabled;
		useA8Shader = a8Shader;
	}

	void GLLabel::setPosition(float x, float y)
	{
		positionX = x;
		positionY = y;
	}

	float GLLabel::getScaleX() const
	{
		return useDistanceField ? scaleX / fontScale : scaleX;
	}

	float GLLabel::getScaleY() const
	{
		return useDistanceField ? scaleY / fontScale : scaleY;
	}

	void GLLabel::setAlignment(TextHAlignment hAlign, TextVAlignment vAlign)
	{
		hAlignment = hAlign;
		vAlignment = vAlign;
	}

	void GLLabel::setDimensions(uint32_t width, uint32_t height)
	{
		// An unchanged size keeps a width set through setMaxLineWidth; a new size overwrites it.
		if (width == labelWidth && height == labelHeight)
			return;
		labelWidth = width;
		labelHeight = height;
		dimensions = Size((float)width, (float)height);
		maxLineWidth = width;
	}

	void GLLabel::computeStringNumLines()
	{
		if (text.empty())
		{
			numLines = 0;
			return;
		}
		int lines = 1;
		// The last unit is not looked at, so a closing line feed opens no further line: "a\nb\n"
		// counts 2.
		for (size_t i = 0; i + 1 < text.size(); ++i)
			if (text[i] == u'\n')
				++lines;
		numLines = lines;
	}

	bool GLLabel::computeHorizontalKernings(const std::u16string& stringToRender)
	{
		// The label owns this array, indexed by text position, so it must be made anew whenever
		// the text changes.
		delete[] kernings;
		kernings = nullptr;
		kerningCount = 0;
		if (!fontAtlas || !fontAtlas->getFont())
			return false;
		int count = 0;
		kernings = fontAtlas->getFont()->getHorizontalKerningForTextUTF16(stringToRender, count);
		kerningCount = kernings ? count : 0;
		return kernings != nullptr;
	}

	// Records are reused between layouts: only isValid is cleared and an old position stays. The
	// index may replace a record or append the next, never leave a gap.
	bool GLLabel::recordPlaceholderInfo(int spriteIndex)
	{
		if (spriteIndex < 0 || (size_t)spriteIndex > letters.size())
			return false;
		if ((size_t)spriteIndex == letters.size())
			letters.emplace_back();
		letters[(size_t)spriteIndex].definition.isValid = false;
		++letterCount;
		return false;
	}

	bool GLLabel::recordLetterInfo(const Vector2& point, const FontLetterDefinition& letterDef, int spriteIndex)
	{
		if (spriteIndex < 0 || (size_t)spriteIndex > letters.size())
			return false;
		if ((size_t)spriteIndex == letters.size())
			letters.emplace_back();
		LetterInfo& info = letters[(size_t)spriteIndex];
		info.definition = letterDef;
		info.position = point;
		info.size = Size(letterDef.width, letterDef.height);
		++letterCount;
		return letterDef.isValid;
	}

	bool LabelTextFormatter::createStringSprites(GLLabel* label)
	{
		label->letterCount = 0;
		const std::u16string& text = label->text;
		const int textLen = (int)text.size();
		if (textLen == 0 || !label->fontAtlas)
			return false;

		const int totalHeight = KelmEngine::SaturatingCast<int>(label->numLines * label->lineHeight);
		int penY = totalHeight;
		// With two lines of 20 in a label 100 high, the pen starts at 100 for TOP, (100 + 40) *
		// 0.5 = 70 for CENTER and 40 for BOTTOM.
		if (label->labelHeight > 0)
		{
			switch (label->vAlignment)
			{
			case TextVAlignment::TOP: penY = (int)label->labelHeight; break;
			case TextVAlignment::CENTER: penY = KelmEngine::SaturatingCast<int>((label->labelHeight + totalHeight) * 0.5f); break;
			case TextVAlignment::BOTTOM: penY = totalHeight; break;
			}
		}

		const bool clip = label->labelType == 0 && label->clipEnabled;
		int penX = 0;
		int longestLine = 0;
		int lineIndex = 0;
		bool lineStart = true;
		int clipTop = 0;
		int clipBottom = 0;
		int lastAdvance = -1;
		FontLetterDefinition letterDef;
		for (int i = 0; i < textLen; ++i)
		{
			const char16_t c = text[(size_t)i];
			int offsetX = -1, offsetY = -1;
			lastAdvance = -1;
			if (label->fontAtlas->getLetterDefinitionForChar(c, letterDef))
			{
				offsetX = KelmEngine::SaturatingCast<int>(letterDef.offsetX);
				offsetY = KelmEngine::SaturatingCast<int>(letterDef.offsetY);
				lastAdvance = letterDef.advanceX;
			}
			if (c == u'\n')
			{
				++lineIndex;
				penY -= KelmEngine::SaturatingCast<int>(label->lineHeight);
				label->recordPlaceholderInfo(i);
				lineStart = true;
				penX = 0;
				continue;
			}
			if (clip && letterDef.height > 0)
			{
				// clipTop is the smallest offset of the first line; clipBottom starts over on each
				// line that has a letter with height, so the last such line decides it.
				if (lineStart)
				{
					if (lineIndex == 0)
						clipTop = offsetY;
					lineStart = false;
					clipBottom = letterDef.bottomClip;
				}
				else
					clipBottom = std::min(clipBottom, letterDef.bottomClip);
				if (lineIndex == 0 && offsetY < clipTop)
					clipTop = offsetY;
			}
			const int kerning = label->getKerning(i);
			const Vector2 position((float)(penX + offsetX + kerning), (float)(penY - offsetY));
			if (label->recordLetterInfo(position, letterDef, i))
			{
				penX = KelmEngine::SaturatingCast<int>((float)(penX + (kerning + lastAdvance)) + label->additionalKerning);
				longestLine = std::max(longestLine, penX);
			}
		}

		float width = (float)longestLine;
		if (letterDef.width > (float)lastAdvance)
			width = letterDef.width + (float)(longestLine - lastAdvance);
		float height = label->labelHeight > 0 ? (float)label->labelHeight : (float)totalHeight;
		if (clip)
		{
			// Both margins leave the height, but the letters move down only by the bottom one:
			// with margins 4 and 6, height 40 becomes 30 and each y drops by 6.
			height -= (float)(int)(clipTop + clipBottom);
			for (int i = 0; i < label->letterCount && (size_t)i < label->letters.size(); ++i)
				label->letters[(size_t)i].position.y -= (float)clipBottom;
		}
		label->contentSize = Size(width, height);
		return true;
	}

	bool LabelTextFormatter::multilineText(GLLabel* label)
	{
		const int limit = std::min(label->letterCount, (int)std::min(label->letters.size(), label->text.size()));
		// A maxLineWidth of 0 does not mean unlimited here; it allows 2 pixels.
		const float allowedWidth = (float)label->maxLineWidth + 2.f;
		const float scale = label->getScaleX();
		const std::u16string& text = label->text;

		std::vector<char16_t> result;
		result.reserve((size_t)label->letterCount);
		std::vector<char16_t> word;
		word.reserve(25);
		float startOfWord = -1.f;
		float startOfLine = -1.f;
		auto flushWord = [&](bool addLineFeed) {
			if (addLineFeed)
			{
				StringHelper::TrimUTF16Vector(word);
				word.push_back(u'\n');
			}
			result.insert(result.end(), word.begin(), word.end());
			word.clear();
		};

		// j counts the letters handled and skip the invalid records passed over; their sum is the
		// text index. Of the invalid ones only line feeds reach the new text.
		int j = 0;
		int skip = 0;
		while (j + skip < limit)
		{
			int index = j + skip;
			while (!label->letters[(size_t)index].definition.isValid)
			{
				if (text[(size_t)index] == u'\n')
				{
					flushWord(true);
					startOfWord = -1.f;
					startOfLine = -1.f;
				}
				if (++index >= limit)
					break;
			}
			skip += index - (j + skip);
			if (index >= limit)
				break;

			const GLLabel::LetterInfo& info = label->letters[(size_t)index];
			const char16_t c = text[(size_t)index];
			if (startOfWord < 0.f)
				startOfWord = info.position.x * scale;
			// The first letter of a line is accepted however wide it is. Without this the retry
			// below, which steps j back, would never end.
			const bool lineStartsHere = startOfLine < 0.f && word.empty();
			if (startOfLine < 0.f)
				startOfLine = startOfWord;

			const bool isSpace = StringHelper::IsUnicodeSpace(c);
			const bool isCJK = StringHelper::IsCJKUnicode(c);
			if (isSpace || (!word.empty() && StringHelper::IsCJKUnicode(word.back()) && !isCJK))
			{
				if (isSpace)
				{
					word.push_back(c);
					flushWord(false);
					startOfWord = -1.f;
				}
				else
				{
					flushWord(false);
					word.push_back(c);
					startOfWord = info.position.x * scale;
				}
				++j;
				continue;
			}

			const float rightEdge = (info.position.x + info.size.width) * scale;
			if (rightEdge - startOfLine > allowedWidth && !lineStartsHere)
			{
				// Only whole words are in result, so the line feed goes behind them and the
				// unfinished word moves down complete. If result holds nothing but spaces it is
				// emptied, and no blank line is made.
				if (!label->breakWithoutSpaces && !isCJK)
				{
					word.push_back(c);
					if (StringHelper::GetIndexOfLastNotChar16(result, u' ') >= 0)
						StringHelper::TrimUTF16Vector(result);
					else
						result.clear();
					if (!result.empty())
						result.push_back(u'\n');
					startOfLine = -1.f;
				}
				else
				{
					// Breaks right before this letter; stepping j back handles the same letter
					// again as the start of the new line.
					flushWord(true);
					startOfWord = -1.f;
					startOfLine = -1.f;
					--j;
				}
			}
			else
				word.push_back(c);
			++j;
		}
		result.insert(result.end(), word.begin(), word.end());

		// Line count and kernings follow the new text, while the letter records still describe the
		// old one.
		label->text.assign(result.begin(), result.end());
		label->computeStringNumLines();
		label->computeHorizontalKernings(label->text);
		return true;
	}

	// Works from the current positions, so it needs a fresh layout each time: centring twice would
	// shift a line again.
	bool LabelTextFormatter::alignText(GLLabel* label)
	{
		if ((float)label->labelWidth > label->contentSize.width)
			label->contentSize.width = (float)label->labelWidth;
		const float contentWidth = label->contentSize.width;
		const std::u16string& text = label->text;
		int aligned = 0;
		int lineNumber = 0;
		int lineLength = 0;
		for (int ctr = 0; ctr <= label->letterCount; ++ctr)
		{
			const char16_t c = (size_t)ctr < text.size() ? text[(size_t)ctr] : u'\0';
			if (c != u'\n' && c != u'\0')
			{
				++lineLength;
				continue;
			}
			if (lineLength == 0)
			{
				++lineNumber;
				continue;
			}
			// aligned counts letters and lineNumber the line ends before this line. In "ab\ncd"
			// the second line ends at 2 + 2 - 1 + 1 = 4.
			const size_t last = (size_t)(aligned + lineLength - 1 + lineNumber);
			if (last < label->letters.size() && label->letters[last].definition.isValid)
			{
				const GLLabel::LetterInfo& info = label->letters[last];
				float shift = 0.f;
				// With a content width of 100 and a line ending at 60, RIGHT shifts by 40 and
				// CENTER by 50 - 30 = 20.
				if (label->hAlignment == TextHAlignment::RIGHT)
					shift = contentWidth - (info.position.x + info.definition.width);
				else if (label->hAlignment == TextHAlignment::CENTER)
					shift = contentWidth * 0.5f - (info.position.x + info.definition.width) * 0.5f;
				if (shift != 0.f)
				{
					for (int k = 0; k < lineLength; ++k)
					{
						const size_t index = (size_t)(aligned + lineNumber + k);
						if (index < label->letters.size())
							label->letters[index].position.x += shift;
					}
				}
			}
			aligned += lineLength;
			++lineNumber;
			lineLength = 0;
		}
		return true;
	}
}
