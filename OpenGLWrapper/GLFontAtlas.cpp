/*
 * Packs rendered glyphs into fixed-size pages and records where each letter lies. New letters are
 * filtered, converted to the font's character codes, rendered by the font into one memory buffer
 * and then uploaded as rows of the current page's texture. The buffer holds only the current page,
 * so a full page must be uploaded before the buffer is cleared for the next one. Setup is
 * repeatable: dropping the textures clears the initialized flag, and the next use that needs pages
 * runs init again.
 */
#include "OpenGLWrapper/GLFontAtlas.h"

#include "OpenGLWrapper/FontFreeType.h"
#include "OpenGLWrapper/GLDriverLibraries.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "math/NumberCast.h"
#include "util/Logger.h"

#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace KelmEngine
{
	GLFontAtlas::GLFontAtlas(Font& theFont) : font(&theFont)
	{
		pageTextures.max_load_factor(1.0f);
		font->addref();
		// Null for another kind of font. Such an atlas renders nothing itself and depends on
		// definitions and textures added from outside.
		ftFont = dynamic_cast<FontFreeType*>(font);
		init();
	}

	GLFontAtlas::~GLFontAtlas()
	{
		font->Release();
		for (auto& page : pageTextures)
			page.second->Release();
		std::free(pageBuffer);
		// iconv_open reports failure as -1, not as null, so that value must not be closed.
		if (iconvOpened && iconvHandle != reinterpret_cast<void*>(-1))
			iconv_close(static_cast<iconv_t>(iconvHandle));
	}

	void GLFontAtlas::init()
	{
		if (initialized)
			return;
		initialized = true;
		if (!ftFont)
			return;
		lineHeight = (float)font->getFontLineHeight();
		ascender = ftFont->getFontAscender();
		currentPage = 0;
		penX = penY = 0.f;
		rowHeight = 0;
		// A distance map is 3 pixels wider on each side, so the padding is 6 in total, and 0
		// without a distance field.
		glyphPadding = ftFont->isDistanceFieldEnabled() ? 2 * FontFreeType::DistanceMapSpread : 0;
		edgeMargin = 2;
		pageBufferSize = CacheTextureWidth * CacheTextureHeight;
		pixelFormat = PixelFormat::A8;
		if (ftFont->getOutlineSize() > 0)
		{
			lineHeight += 2 * ftFont->getOutlineSize();
			pageBufferSize *= 2;
			pixelFormat = PixelFormat::AI88;
		}
		// A reset atlas keeps its page buffer: zeroing it is cheaper than a new one.
		if (pageBuffer && pageBufferCapacity == pageBufferSize)
			std::memset(pageBuffer, 0, (size_t)pageBufferSize);
		else
		{
			std::free(pageBuffer);
			pageBuffer = static_cast<unsigned char*>(std::calloc((size_t)pageBufferSize, 1));
			pageBufferCapacity = pageBuffer ? pageBufferSize : 0;
		}
		makePageTexture();
	}

	void GLFontAtlas::makePageTexture()
	{
		// Without a current context (a server has no render device) the page stays in its buffer; its
		// texture is made from the whole buffer once a context is current.
		if (pageTextures.count(currentPage) || !pageBuffer || !HasCurrentGLContext())
			return;
		GLTexture2D* texture = new GLTexture2D();
		if (currentPage > 0)
		{
			if (antialias)
				texture->setAntiAliasTexParameters();
			else
				texture->setAliasTexParameters();
		}
		texture->initWithData(pageBuffer, pageBufferSize, pixelFormat, CacheTextureWidth, CacheTextureHeight,
			Size((float)CacheTextureWidth, (float)CacheTextureHeight));
		addTexture(texture, currentPage);
		// addTexture took its own reference, so the creator's is given back and the table remains
		// as owner.
		texture->Release();
	}

	// Uploads full-width rows of the current page. The count is cut at the page bottom, and zero
	// or fewer rows do nothing.
	void GLFontAtlas::uploadRows(int startY, int rows)
	{
		rows = std::min(rows, CacheTextureHeight - startY);
		if (rows <= 0)
			return;
		auto page = pageTextures.find(currentPage);
		if (page == pageTextures.end())
		{
			// a page texture made now holds the whole buffer, these rows too
			makePageTexture();
			return;
		}
		const int bytesPerPixel = pixelFormat == PixelFormat::AI88 ? 2 : 1;
		page->second->updateWithData(pageBuffer + (size_t)startY * CacheTextureWidth * bytesPerPixel, 0, startY,
			CacheTextureWidth, rows);
	}

	// The order matters: the old page is uploaded before the buffer is zeroed, and the page number
	// changes before the new texture is made from the empty buffer. startY is reset in the caller
	// too, so that its final upload starts at the top of the new page.
	void GLFontAtlas::openNextPage(int& startY)
	{
		uploadRows(startY, CacheTextureHeight - startY);
		penX = 0;
		penY = 0;
		rowHeight = 0;
		startY = 0;
		std::memset(pageBuffer, 0, (size_t)pageBufferSize);
		++currentPage;
		makePageTexture();
	}

	void GLFontAtlas::conversionU16TOGB2312(const std::u16string& u16Text, CharCodeList& charCodeMap)
	{
		CLogger::GetSingleton().WriteFormated("conversionU16TOGB2312");
		const size_t n = u16Text.size();
		std::vector<unsigned char> gb((size_t)2 * n + 2, 0);
		if (!iconvOpened)
		{
			iconvHandle = iconv_open("gb2312", "utf-16le");
			iconvOpened = true;
		}
		if (iconvHandle == reinterpret_cast<void*>(-1))
			CLogger::GetSingleton().WriteFormated("conversion from utf16 to gb2312 not available");
		else
		{
			// iconv takes a pointer to non-const input, so it is given a copy of the text.
			std::vector<char16_t> source(u16Text.begin(), u16Text.end());
			char* in = reinterpret_cast<char*>(source.data());
			size_t inLeft = 2 * n;
			char* out = reinterpret_cast<char*>(gb.data());
			size_t outLeft = 2 * n;
			iconv(static_cast<iconv_t>(iconvHandle), &in, &inLeft, &out, &outLeft);
			// Returns the kept converter to its initial state for the next text.
			iconv(static_cast<iconv_t>(iconvHandle), nullptr, nullptr, nullptr, nullptr);
		}
		// Each code unit above U+00FF took two GB2312 bytes, every other one byte.
		size_t offset = 0;
		for (char16_t c : u16Text)
		{
			uint16_t code = c;
			if (c > 255)
			{
				// The lead byte goes into the high half: the bytes 0xB0 and 0xA1 give the code
				// 0xB0A1.
				code = (uint16_t)(gb[offset] * 256 + gb[offset + 1]);
				offset += 2;
			}
			else
				offset += 1;
			charCodeMap.emplace_back(c, code);
		}
	}

	// Keeps the first occurrence of each letter that has no definition yet: "AABA" gives "A" and
	// "B". Without the set a repeated letter would be rendered into several cells.
	void GLFontAtlas::findNewCharacters(const std::u16string& u16Text, CharCodeList& charCodeMap)
	{
		std::u16string newChars;
		std::unordered_set<char16_t> seen;
		for (char16_t c : u16Text)
		{
			if (!findDefinition(c) && seen.insert(c).second)
				newChars.push_back(c);
		}
		if (newChars.empty())
			return;
		const uint32_t encoding = ftFont ? ftFont->getEncoding() : 0;
		if (encoding == FontFreeType::EncodingGB2312)
			conversionU16TOGB2312(newChars, charCodeMap);
		else if (encoding == FontFreeType::EncodingUnicode)
		{
			for (char16_t c : newChars)
				charCodeMap.emplace_back(c, (uint16_t)c);
		}
		else
			CLogger::GetSingleton().WriteFormated("FontAtlas::findNewCharacters: Unsupported encoding:%d", (int)encoding);
	}

	// Fills rows from left to right and moves down, or to a new page, when a cell does not fit.
	// Returns false when nothing was added, which includes text whose letters are all known.
	bool GLFontAtlas::prepareLetterDefinitions(const std::u16string& utf16String)
	{
		init();
		if (!ftFont || !pageBuffer)
			return false;
		CharCodeList codes;
		findNewCharacters(utf16String, codes);
		if (codes.empty())
			return false;

		int startY = KelmEngine::SaturatingCast<int>(penY);
		const int halfPad = glyphPadding / 2;
		const int halfMargin = edgeMargin / 2;
		long bitmapWidth = 0, bitmapHeight = 0;
		CCRect rect;
		int advance = 0;
		for (const auto& code : codes)
		{
			FontLetterDefinition def;
			unsigned char* bitmap = ftFont->getGlyphBitmap(code.second, bitmapWidth, bitmapHeight, rect, advance);
			if (!bitmap || bitmapWidth <= 0 || bitmapHeight <= 0)
			{
				// A space has an advance and is valid; a failed glyph has none and is not. Both
				// are stored, so the letter is not sent to the font again.
				def.isValid = advance != 0;
				def.advanceX = advance;
				penX += 1;
				storeDefinition(code.first, def);
				continue;
			}
			def.isValid = true;
			def.advanceX = advance;
			def.width = rect.size.width + glyphPadding + edgeMargin;
			def.height = rect.size.height + glyphPadding + edgeMargin;
			def.offsetX = rect.origin.x + halfPad + halfMargin;
			// The distance from the line top to the cell top: an ascender of 40 and a glyph top 30
			// above the baseline give 10, less 1 for the margin.
			def.offsetY = ascender + rect.origin.y - halfPad - halfMargin;

			// The page area the glyph writes: its bitmap plus padding and margin.
			const int cellWidth = (int)bitmapWidth + glyphPadding + edgeMargin;
			const int cellHeight = (int)bitmapHeight + glyphPadding + edgeMargin;
			// The metrics and the bitmap can differ in width, so the wider one decides. A 20 pixel
			// glyph without padding needs 22, so it fits at pen 490 but starts a new row at 491.
			if (penX + std::max(def.width, (float)cellWidth) > CacheTextureWidth)
			{
				penY += rowHeight;
				rowHeight = 0;
				penX = 0;
				if (penY + lineHeight + glyphPadding + edgeMargin >= CacheTextureHeight)
					openNextPage(startY);
			}
			// A cell that would pass the page bottom (a glyph taller than the rows
			// left) opens a new page too, even within a row.
			if (penY + cellHeight > CacheTextureHeight)
				openNextPage(startY);
			rowHeight = std::max(rowHeight, cellHeight);
			ftFont->renderCharAt(pageBuffer, KelmEngine::SaturatingCast<int>(penX + halfMargin), KelmEngine::SaturatingCast<int>(penY + halfMargin), bitmap, bitmapWidth, bitmapHeight);
			// The recorded position is the corner of the whole cell, while the bitmap was drawn
			// one pixel further in, so the margin stays inside the letter's rectangle.
			def.u = penX;
			def.v = penY;
			def.page = currentPage;
			penX += def.width + 1;
			storeDefinition(code.first, def);
		}
		// Covers everything from the row where writing began to the bottom of the last row: with
		// startY 26, pen 78 and row height 30, that is 82 rows. Letters already in the first row
		// are sent again with it.
		uploadRows(startY, (KelmEngine::SaturatingCast<int>(penY) - startY) + rowHeight);
		return true;
	}

	// A known but invalid letter fills the output and still returns false.
	bool GLFontAtlas::getLetterDefinitionForChar(char16_t letterCharUTF16, FontLetterDefinition& outDefinition) const
	{
		const FontLetterDefinition* definition = findDefinition(letterCharUTF16);
		if (!definition)
			return false;
		outDefinition = *definition;
		return outDefinition.isValid;
	}

	void GLFontAtlas::addLetterDefinition(char16_t letterCharUTF16, const FontLetterDefinition& letterDefinition)
	{
		storeDefinition(letterCharUTF16, letterDefinition);
	}

	// The high byte of the letter picks a block and the low byte an entry: U+4E2D is entry 0x2D of
	// block 0x4E. Blocks are made on first use, and overwriting a letter does not change the
	// count.
	void GLFontAtlas::storeDefinition(char16_t c, const FontLetterDefinition& definition)
	{
		std::unique_ptr<DefinitionBlock>& block = definitionBlocks[c >> 8];
		if (!block)
			block = std::make_unique<DefinitionBlock>();
		if (!block->present[c & 0xFF])
		{
			block->present.set(c & 0xFF);
			++definitionCount;
		}
		block->definitions[c & 0xFF] = definition;
	}

	void GLFontAtlas::clearDefinitions()
	{
		for (std::unique_ptr<DefinitionBlock>& block : definitionBlocks)
			block.reset();
		definitionCount = 0;
	}

	// Page positions are left alone, as the pixels do not move. Letters added later are stored
	// unscaled.
	void GLFontAtlas::scaleFontLetterDefinition(float scaleFactor)
	{
		for (std::unique_ptr<DefinitionBlock>& block : definitionBlocks)
		{
			if (!block)
				continue;
			for (FontLetterDefinition& def : block->definitions)
			{
				def.width *= scaleFactor;
				def.height *= scaleFactor;
				def.offsetX *= scaleFactor;
				def.offsetY *= scaleFactor;
				def.advanceX = KelmEngine::SaturatingCast<int>(def.advanceX * scaleFactor);
			}
		}
	}

	void GLFontAtlas::addTexture(GLTexture2D* texture, int slot)
	{
		texture->addref();
		pageTextures[slot] = texture;
	}

	GLTexture2D* GLFontAtlas::getTexture(int slot)
	{
		init();
		// Only the current page can be made late, because the buffer holds no other page's pixels.
		// The caller gets no reference of its own.
		if (slot == currentPage)
			makePageTexture();
		auto it = pageTextures.find(slot);
		return it != pageTextures.end() ? it->second : nullptr;
	}

	void GLFontAtlas::setAliasTexParameters()
	{
		if (!initialized || !antialias)
			return;
		// Remembered as well as applied, so that pages opened later get the same filtering.
		antialias = false;
		for (auto& page : pageTextures)
			page.second->setAliasTexParameters();
	}

	void GLFontAtlas::setAntiAliasTexParameters()
	{
		if (!initialized || antialias)
			return;
		antialias = true;
		for (auto& page : pageTextures)
			page.second->setAntiAliasTexParameters();
	}

	void GLFontAtlas::releaseTextures()
	{
		for (auto& page : pageTextures)
			page.second->Release();
		pageTextures.clear();
		// Makes the next init start again at page 0 with a zeroed buffer.
		initialized = false;
	}

	void GLFontAtlas::reset()
	{
		releaseTextures();
		// Definitions hold page numbers and positions, so they must go together with the pages;
		// letters are then rendered again on demand.
		clearDefinitions();
		rowHeight = 0;
		currentPage = 0;
		penX = penY = 0.f;
	}

	void GLFontAtlas::purgeTexturesAtlas()
	{
		if (!initialized)
			return;
		if (ftFont)
			reset();
		initialized = false;
	}
}
