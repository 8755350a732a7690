#pragma once
// Glyph atlases: the rasterised letters of one font configuration packed row
// by row into 512 x 512 GL textures (pages), with one letter definition per
// UTF-16 code unit that says where its cell lies and how to place it.
#include "OpenGLWrapper/KelmImage.h"
#include "core/RefCounted.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KelmEngine
{
	class Font;
	class FontFreeType;
	class GLTexture2D;

	/** One letter of an atlas. */
	struct FontLetterDefinition
	{
		uint16_t charCode = 0;
		float u = 0.f;
		float v = 0.f;
		float width = 0.f;
		float height = 0.f;
		float offsetX = 0.f;
		float offsetY = 0.f;
		int page = 0;
		bool isValid = false;
		int advanceX = 0;
		int bottomClip = 0;
	};

	/** The glyph atlas of one font. Letters are rasterised only when a text first
	* needs them; each prepare call uploads only the band of rows it wrote. Holds
	* one reference on its font and on each page texture. Main thread only.
	* Without a current GL context (a server with no render device) it still
	* rasterises and measures letters but makes no page textures: the current
	* page gets its texture, from its whole buffer, once a context is current,
	* while earlier pages filled without one keep none. */
	class GLFontAtlas : public CRefCountedOne
	{
	public:
		static const int CacheTextureWidth = 512;
		static const int CacheTextureHeight = 512;

		explicit GLFontAtlas(Font& theFont);
		~GLFontAtlas() override;
		GLFontAtlas(const GLFontAtlas&) = delete;
		GLFontAtlas& operator=(const GLFontAtlas&) = delete;

		/** Rasterises the letters of the text that are still missing; true when there were any. */
		bool prepareLetterDefinitions(const std::u16string& utf16String);
		/** Copies the letter out and returns its isValid; false (out untouched) for an unknown letter. */
		bool getLetterDefinitionForChar(char16_t letterCharUTF16, FontLetterDefinition& outDefinition) const;
		void addLetterDefinition(char16_t letterCharUTF16, const FontLetterDefinition& letterDefinition);
		void scaleFontLetterDefinition(float scaleFactor);

		void addTexture(GLTexture2D* texture, int slot);
		GLTexture2D* getTexture(int slot);
		void setLineHeight(float newHeight) { lineHeight = newHeight; }
		float getLineHeight() const { return lineHeight; }

		void setAliasTexParameters();
		void setAntiAliasTexParameters();
		void releaseTextures();
		void reset();
		void purgeTexturesAtlas();
		void init();

		/** Code unit and the glyph code the font renders for it, in text order, each code unit once. */
		typedef std::vector<std::pair<char16_t, uint16_t>> CharCodeList;
		/** The code units of the text without a definition, with their glyph codes. */
		void findNewCharacters(const std::u16string& u16Text, CharCodeList& charCodeMap);
		void conversionU16TOGB2312(const std::u16string& u16Text, CharCodeList& charCodeMap);

		Font* getFont() const { return font; }
		FontFreeType* getFreeTypeFont() const { return ftFont; }
		const std::unordered_map<int, GLTexture2D*>& getTextures() const { return pageTextures; }
		size_t getLetterCount() const { return definitionCount; }
		int getCurrentPage() const { return currentPage; }
		const unsigned char* getPageBuffer() const { return pageBuffer; }
		PixelFormat getPagePixelFormat() const { return pixelFormat; }

	private:
		/** Uploads the rows of the full page from startY, then starts a zeroed page. */
		void openNextPage(int& startY);
		void uploadRows(int startY, int rows);
		/** Makes the current page's texture from its buffer when it has none and a GL context is current. */
		void makePageTexture();

		std::unordered_map<int, GLTexture2D*> pageTextures;
		/** The letters by UTF-16 code unit: 256 blocks of 256, made as text needs
		* them, so a lookup is two array steps. */
		struct DefinitionBlock
		{
			FontLetterDefinition definitions[256];
			std::bitset<256> present;
		};
		const FontLetterDefinition* findDefinition(char16_t c) const
		{
			const DefinitionBlock* block = definitionBlocks[c >> 8].get();
			return block && block->present[c & 0xFF] ? &block->definitions[c & 0xFF] : nullptr;
		}
		void storeDefinition(char16_t c, const FontLetterDefinition& definition);
		void clearDefinitions();

		std::array<std::unique_ptr<DefinitionBlock>, 256> definitionBlocks;
		size_t definitionCount = 0;
		float lineHeight = 0.f;
		Font* font = nullptr;
		FontFreeType* ftFont = nullptr;
		void* iconvHandle = nullptr;
		bool iconvOpened = false;
		int currentPage = 0;
		unsigned char* pageBuffer = nullptr;
		int pageBufferSize = 0;
		int pageBufferCapacity = 0;
		float penX = 0.f;
		float penY = 0.f;
		int glyphPadding = 0;
		int edgeMargin = 2;
		int ascender = 0;
		bool antialias = true;
		int rowHeight = 0;
		bool initialized = false;
		PixelFormat pixelFormat = PixelFormat::A8;
	};
}
