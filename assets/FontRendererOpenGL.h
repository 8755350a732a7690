#pragma once
// Text in a TrueType font drawn through the sprite renderer: a label that lays
// out each draw call's text and queues one textured quad per visible letter.
#include "OpenGLWrapper/GLLabel.h"
#include "math/Color.h"
#include "util/WinTypes.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
	class ISpriteRenderer;

	/** A font renderer. Glyphs are rasterised at 28 pixels (sizes below 15) or 50
	* and scaled to the asked size by the sprite renderer's 2D transform, so many
	* sizes share two atlases per font file. Main thread only. */
	class CFontRendererOpenGL : public GLLabel
	{
	public:
		/** The font file behind the face names "System" and "system". */
		static const char* const SystemFontFile;

		/** Draw-call format flags. */
		enum Format : uint32_t
		{
			DT_CENTER = 0x1,
			DT_RIGHT = 0x2,
			DT_VCENTER = 0x4,
			DT_BOTTOM = 0x8,
			DT_SINGLELINE = 0x20,
			DT_NOCLIP = 0x100,
			DT_CALCRECT = 0x400,
		};

		/** A renderer of the font file or face at a pixel size, in the auto-release
		* pool (the caller adds its own reference). A file that cannot be used falls
		* back to the system font with two log lines; null when the system font
		* cannot be used either, or for a size of 0 or below. */
		static CFontRendererOpenGL* create(const std::string& fontName, int fontSize);

		/** Lays out a zero-ended UTF-16 text in the rectangle and queues its letters,
		* or with DT_CALCRECT writes the rectangle the text needs and draws nothing.
		* False for no text, no sprite renderer or no atlas. */
		bool DrawTextW(ISpriteRenderer* pSprite, const char16_t* text, RECT& rect, uint32_t dwTextFormat, Color textColor);
		/** DrawTextW of a zero-ended UTF-8 text. */
		bool DrawTextA(ISpriteRenderer* pSprite, const char* text, RECT& rect, uint32_t dwTextFormat, Color textColor);
		/** Replaces the label's text unchanged (carriage returns stay). */
		void SetUTF16Text(const char16_t* text);
		virtual float GetFontScaling() const { return fontScaling; }
		int GetRequestedSize() const { return requestedSize; }
		int GetRasterSize() const { return rasterSize; }

		/** The GL context was recreated: every cached atlas drops its pages and letters. */
		static void RendererRecreated();

		/** Layout of the label's text in its box; false without atlas or text. */
		bool UpdateLetterSprites(uint32_t dwTextFormat);
		/** Queues the laid-out letters between text mode on and off. */
		void RenderLetterSprites(ISpriteRenderer* pSprite, Color color);
		/** Queues the laid-out letters, scaled by the sprite transform when the font is. */
		void DoRender(ISpriteRenderer* pSprite, Color color);

	protected:
		CFontRendererOpenGL();

	private:
		int requestedSize = 14;
		int rasterSize = 14;
		float fontScaling = 1.f;
	};
}
