#pragma once

#include "util/WinTypes.h"

#include <string>

namespace KelmEngine
{
	class CPainter;
	class TextureEntity;

	/** A texture text read into a texture, a source rectangle and four nine-tile margins:
	 * "file", optionally "#" or ";" and "left top width height", optionally ":" and "left top
	 * right bottom" margins. Draws as one stretched image, or as nine tiles whose corners keep
	 * their size. A short-lived value for one drawing call; the texture is not counted. */
	class TextureParams
	{
	public:
		TextureParams() = default;
		explicit TextureParams(const char* text) { Init(text); }

		/** Parses the text and loads (or finds) its texture. Nothing for a null text. */
		void Init(const char* text);
		/** Writes 0, 1 or 9 source rectangles (centre, then the corners and edges row by row). */
		int GetImageRects(tagRECT* out);
		void DrawSingleTexture(CPainter* painter, float x, float y, float width, float height, const tagRECT& source);
		void DrawNineTileTexture(CPainter* painter, float x, float y, float width, float height, const tagRECT* sources);
		/** Draws nine tiles for a count of 9, one image for 1, nothing otherwise; null sources
		 * take this text's own rectangles. */
		void drawTexture(CPainter* painter, float x, float y, float width, float height, const tagRECT* sources = nullptr,
			int count = 0);

		/** The file name the text named ("" before Init). */
		const std::string& GetFileName() const { return m_fileName; }

		tagRECT imageRect{0, 0, 0, 0};
		int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
		TextureEntity* texture = nullptr;

		/** Parses the text without loading anything. */
		void Parse(const char* text);

	private:
		std::string m_fileName;
	};
}
