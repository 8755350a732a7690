#pragma once
// Text labels: one UTF-16 string laid out as letters of a glyph atlas, with
// line breaking and alignment. Labels draw nothing themselves; the TrueType
// font renderer derives from GLLabel and queues the letters as quads.
#include "OpenGLWrapper/CCTypes.h"
#include "OpenGLWrapper/FontFreeType.h"
#include "OpenGLWrapper/GLFontAtlas.h"
#include "core/RefCounted.h"
#include "math/Vector2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
	enum class TextHAlignment : int32_t
	{
		LEFT = 0,
		CENTER = 1,
		RIGHT = 2,
	};

	enum class TextVAlignment : int32_t
	{
		TOP = 0,
		CENTER = 1,
		BOTTOM = 2,
	};

	/** A text label. Label coordinates run upwards from the bottom of its box:
	* the first line sits at the top and each line break moves the pen down by
	* the line height. Holds one reference on its atlas, given back through the
	* font atlas cache. Main thread only. */
	class GLLabel : public CRefCountedOne
	{
	public:
		/** The raster size of distance-field atlases. */
		static const int DistanceFieldFontSize = 50;

		/** One laid-out letter. */
		struct LetterInfo
		{
			FontLetterDefinition definition;
			Vector2 position{0.f, 0.f};
			Size size;
		};

		GLLabel(GLFontAtlas* atlas = nullptr, TextHAlignment hAlignment = TextHAlignment::LEFT,
			TextVAlignment vAlignment = TextVAlignment::TOP, bool useDistanceField = false, bool useA8Shader = false);
		~GLLabel() override;
		GLLabel(const GLLabel&) = delete;
		GLLabel& operator=(const GLLabel&) = delete;

		virtual void setPosition(float x, float y);
		virtual void setScale(float) {}
		virtual void setScaleX(float) {}
		virtual void setScaleY(float) {}
		virtual float getScaleX() const;
		virtual float getScaleY() const;

		void reset();
		/** The atlas of the configuration from the cache; false (label reset) when there is none. */
		bool setTTFConfig(const _ttfConfig& ttfConfig);
		void setFontAtlas(GLFontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
		GLFontAtlas* getFontAtlas() const { return fontAtlas; }
		const _ttfConfig& getTTFConfig() const { return ttfConfig; }

		void setFontScale(float fontScale) { this->fontScale = fontScale; }
		float getFontScale() const { return fontScale; }
		void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
		TextHAlignment getTextAlignment() const { return hAlignment; }
		TextVAlignment getVerticalAlignment() const { return vAlignment; }
		void setDimensions(uint32_t width, uint32_t height);
		void setMaxLineWidth(uint32_t maxLineWidth) { this->maxLineWidth = maxLineWidth; }
		uint32_t getMaxLineWidth() const { return maxLineWidth; }
		void setLineBreakWithoutSpace(bool breakWithoutSpace) { breakWithoutSpaces = breakWithoutSpace; }
		void setAdditionalKerning(float space) { additionalKerning = space; }
		void setClipMarginEnabled(bool clipEnabled) { this->clipEnabled = clipEnabled; }
		void setLineHeight(float height) { lineHeight = height; }
		float getLineHeight() const { return lineHeight; }

		void setString(const std::u16string& text) { this->text = text; }
		const std::u16string& getString() const { return text; }
		int getStringLength() const { return (int)text.size(); }
		int getStringNumLines() const { return numLines; }
		void setContentSize(const Size& size) { contentSize = size; }
		const Size& getContentSize() const { return contentSize; }
		float getPositionX() const { return positionX; }
		float getPositionY() const { return positionY; }
		uint32_t getLabelWidth() const { return labelWidth; }
		uint32_t getLabelHeight() const { return labelHeight; }
		int getLetterCount() const { return letterCount; }
		const std::vector<LetterInfo>& getLetters() const { return letters; }

		void computeStringNumLines();
		bool computeHorizontalKernings(const std::u16string& stringToRender);
		/** Kerning of character i of the text (0 without kerning). */
		int getKerning(int i) const { return kernings && i >= 0 && i < kerningCount ? kernings[i] : 0; }

		bool recordPlaceholderInfo(int spriteIndex);
		bool recordLetterInfo(const Vector2& point, const FontLetterDefinition& letterDef, int spriteIndex);

	protected:
		friend class LabelTextFormatter;

		std::string systemFont;
		float systemFontSize = 12.f;
		int32_t labelType = 3;
		GLFontAtlas* fontAtlas = nullptr;
		std::vector<LetterInfo> letters;
		_ttfConfig ttfConfig;
		int32_t letterCount = 0;
		float additionalKerning = 0.f;
		float lineHeight = 0.f;
		bool breakWithoutSpaces = false;
		int* kernings = nullptr;
		int kerningCount = 0;
		uint32_t maxLineWidth = 0;
		Size dimensions;
		uint32_t labelWidth = 0;
		uint32_t labelHeight = 0;
		TextHAlignment hAlignment = TextHAlignment::LEFT;
		TextVAlignment vAlignment = TextVAlignment::TOP;
		int32_t numLines = -1;
		std::u16string text;
		float fontScale = 1.f;
		bool useDistanceField = false;
		bool useA8Shader = false;
		bool clipEnabled = false;
		Size contentSize;
		float positionX = 0.f;
		float positionY = 0.f;
		float scaleY = 1.f;
		float scaleX = 1.f;
	};

	/** The three layout steps run on a label. */
	class LabelTextFormatter
	{
	public:
		/** Places the letters line by line; false for an empty text. */
		static bool createStringSprites(GLLabel* label);
		/** Rewrites the text with line feeds so no line is wider than the label's
		* maximum line width (plus 2 pixels). */
		static bool multilineText(GLLabel* label);
		/** Shifts each line for centre or right alignment. */
		static bool alignText(GLLabel* label);
	};
}
