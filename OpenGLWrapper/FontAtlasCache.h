#pragma once
// Sharing of glyph atlases between labels that ask for the same TrueType
// configuration.
#include "OpenGLWrapper/FontFreeType.h"

#include <string>

namespace KelmEngine
{
	class GLFontAtlas;

	/** The process-wide table of atlases by configuration key. The table holds no
	* reference of its own: each caller of getFontAtlasTTF holds one and hands it
	* back with releaseFontAtlas; the entry goes with the last one. Main thread only. */
	class FontAtlasCache
	{
	public:
		/** The raster size of every distance-field atlas. */
		static const int DistanceFieldFontSize = 50;

		/** The atlas of the configuration with one reference for the caller; null
		* when the font cannot be opened. */
		static GLFontAtlas* getFontAtlasTTF(const _ttfConfig& config);
		/** Gives back one reference; false (nothing released) for an atlas the cache did not make. */
		static bool releaseFontAtlas(GLFontAtlas* atlas);
		/** Empties every cached atlas's pages and letters (the GL context was recreated). */
		static void purgeCachedData();
		static std::string generateFontName(const std::string& fontFileName, int size, GlyphCollection glyphs,
			bool useDistanceField);
		/** Number of cached atlases. */
		static size_t getAtlasCount();
	};
}
