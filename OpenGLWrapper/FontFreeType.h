#pragma once
// TrueType fonts of the GL text layer: one face at one pixel size, rasterising
// single glyphs for the glyph atlas, with kerning, ascender and line height.
#include "OpenGLWrapper/CCTypes.h"
#include "core/RefCounted.h"

#include <cstdint>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_StrokerRec_;
struct FT_BBox_;

namespace KelmEngine
{
	class GLFontAtlas;

	/** The glyphs an atlas renders up front. */
	enum GlyphCollection : int32_t
	{
		DYNAMIC = 0,
		NEHE = 1,
		ASCII = 2,
		CUSTOM = 3,
	};

	/** A TrueType configuration as labels hand it to the font atlas cache. */
	struct _ttfConfig
	{
		std::string fontFile;
		float fontSize = 12.f;
		GlyphCollection glyphSet = DYNAMIC;
		const char* customGlyphText = nullptr;
		bool useDistanceField = false;
		int outlinePixels = 0;

		_ttfConfig() = default;
		_ttfConfig(const char* filePath, float size = 12.f, GlyphCollection glyphs = DYNAMIC,
			const char* customGlyphs = nullptr, bool distanceField = false, int outline = 0)
			: fontFile(filePath ? filePath : ""), fontSize(size), glyphSet(glyphs), customGlyphText(customGlyphs),
			  useDistanceField(distanceField), outlinePixels(outline)
		{
		}
	};

	/** A font that glyph atlases draw from. */
	class Font : public CRefCountedOne
	{
	public:
		/** The font's atlas, made on first call. */
		virtual GLFontAtlas* createFontAtlas() = 0;
		/** One kerning value per letter (entry 0 is 0), freed by the caller with
		* delete[]; null for an empty text or without a face. */
		virtual int* getHorizontalKerningForTextUTF16(const std::u16string& text, int& outNumLetters) const = 0;
		virtual int getFontLineHeight() const = 0;
	};

	/** One font file (anything FreeType opens) at one pixel size, with an
	* optional outline or distance-field mode. Faces read their file's bytes in
	* place from a process-wide cache that keeps each file once, however many
	* fonts use it. Main thread only. */
	class FontFreeType : public Font
	{
	public:
		/** The border a distance map adds on every side of a glyph, in pixels. */
		static const int DistanceMapSpread = 3;
		static const char* _glyphASCII;
		static const char* _glyphNEHE;

		/** A new font with one reference, or null when the file cannot be read,
		* FreeType cannot open it, it has no usable charmap or the size is refused. */
		static FontFreeType* create(const std::string& fontName, float fontSize, GlyphCollection glyphs,
			const char* customGlyphs, bool distanceFieldEnabled = false, int outline = 0);

		static bool initFreeType();
		static void shutdownFreeType();
		/** As shutdownFreeType, but the cached file buffers are left to the process's end. */
		static void shutdownFreeType_exit();
		static FT_LibraryRec_* getFTLibrary();
		/** Forgets every cached file whose name contains the text (all for an empty
		* text). Fonts of those files must not be used afterwards. */
		static void releaseFont(const std::string& fontName);
		/** How many fonts hold the cached bytes of a file; -1 when none are cached. */
		static int getFaceDataReferenceCount(const std::string& fontName);

		bool createFontObject(const std::string& fontName, float fontSize);

		GLFontAtlas* createFontAtlas() override;
		int* getHorizontalKerningForTextUTF16(const std::u16string& text, int& outNumLetters) const override;
		int getFontLineHeight() const override { return lineHeight; }

		int getHorizontalKerningForChars(uint16_t firstChar, uint16_t secondChar) const;
		int getFontAscender() const;
		const char* getFontFamily() const;
		const char* getGlyphCollection() const;
		void setGlyphCollection(GlyphCollection glyphs, const char* customGlyphs = nullptr);

		/** The 8-bit coverage bitmap of one glyph (two bytes a pixel with an
		* outline), its size, placement rectangle and advance; null with a zero
		* rectangle size when the glyph has no image. Without an outline the buffer
		* belongs to the font and lasts until the next glyph; with one it belongs
		* to the caller (renderCharAt frees it). A glyph too large for an atlas
		* page comes back without image but with its advance. */
		unsigned char* getGlyphBitmap(uint16_t charCode, long& outWidth, long& outHeight, CCRect& outRect, int& xAdvance);
		/** The stroked outside border of a glyph as a new 8-bit bitmap (freed by
		* the caller) and its box in 26.6 units; null without an outline glyph. */
		unsigned char* getGlyphBitmapWithOutline(uint16_t charCode, FT_BBox_& bbox);
		/** Writes one glyph bitmap into a 512 x 512 atlas page at (x, y). */
		void renderCharAt(unsigned char* dest, int posX, int posY, unsigned char* bitmap, long bitmapWidth, long bitmapHeight);

		uint32_t getEncoding() const { return encoding; }
		bool isDistanceFieldEnabled() const { return useDistanceField; }
		float getOutlineSize() const { return outlineSize; }
		const std::string& getFontFile() const { return fontFile; }
		FT_FaceRec_* getFTFace() const { return ftFace; }

		static const uint32_t EncodingUnicode = 0x756E6963;
		static const uint32_t EncodingGB2312 = 0x67622020;

	protected:
		FontFreeType(bool distanceFieldEnabled, int outline);
		~FontFreeType() override;

	private:
		/** FreeType's kerning of a pair in whole pixels. */
		int kerningOfPair(uint16_t firstChar, uint16_t secondChar) const;
		/** The largest glyph bitmap side that still fits an atlas cell. */
		long maxGlyphSide() const;
		/** The slot's bitmap as 8-bit coverage rows: FreeType's buffer when it has
		* that form already, else a copy in glyphBuffer. */
		unsigned char* copySlotBitmap(long& outWidth, long& outHeight);

		FT_FaceRec_* ftFace = nullptr;
		FT_StrokerRec_* ftStroker = nullptr;
		uint32_t encoding = EncodingUnicode;
		std::string fontFile;
		bool useDistanceField = false;
		float outlineSize = 0.f;
		int lineHeight = 0;
		GLFontAtlas* atlas = nullptr;
		GlyphCollection glyphSet = ASCII;
		std::string customGlyphText;
		/** Pair kerning already asked of FreeType: a small direct-mapped table, so
		* it stays bounded whatever text comes. */
		struct KerningSlot
		{
			uint32_t pair = 0;
			int kerning = 0;
			bool filled = false;
		};
		static const size_t KerningSlots = 4096;
		mutable std::vector<KerningSlot> kerningCache;
		unsigned char* glyphBuffer = nullptr;
		size_t glyphBufferSize = 0;
		bool faceDataHeld = false;

		static FT_LibraryRec_* _FTlibrary;
		static bool _FTInitialized;
	};
}
