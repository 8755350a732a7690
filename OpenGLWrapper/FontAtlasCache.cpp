/*
 * Shares font atlases between users of the same font settings. getFontAtlasTTF builds a text key
 * from the configuration and returns the cached atlas or creates one, and releaseFontAtlas gives a
 * reference back and drops the entry with the last one. The map holds plain pointers and adds no
 * reference of its own, so each successful get needs one release.
 */
#include "OpenGLWrapper/FontAtlasCache.h"

#include "OpenGLWrapper/GLFontAtlas.h"
#include "math/NumberCast.h"
#include "util/Logger.h"

#include <unordered_map>

namespace KelmEngine
{
	namespace
	{
		typedef std::unordered_map<std::string, GLFontAtlas*> AtlasMap;

		AtlasMap& atlasMap()
		{
			// Built on first use, so it is ready even for callers that run during static
			// initialisation.
			static AtlasMap s_atlasMap = [] {
				AtlasMap m;
				m.max_load_factor(1.0f);
				return m;
			}();
			return s_atlasMap;
		}
	}

	std::string FontAtlasCache::generateFontName(const std::string& fontFileName, int size, GlyphCollection glyphs,
		bool useDistanceField)
	{
		// For example "a.ttf", size 24, DYNAMIC and no distance field give "a.ttf_DYNAMIC_24".
		std::string name = fontFileName;
		switch (glyphs)
		{
		case DYNAMIC: name += "_DYNAMIC_"; break;
		case NEHE: name += "_NEHE_"; break;
		case ASCII: name += "_ASCII_"; break;
		case CUSTOM: name += "_CUSTOM_"; break;
		default: break;
		}
		if (useDistanceField)
			name += "df";
		name += std::to_string(size);
		return name;
	}

	GLFontAtlas* FontAtlasCache::getFontAtlasTTF(const _ttfConfig& config)
	{
		// An outline turns the distance field off. With the field on, the requested size is
		// replaced by one fixed size, so requests for 20 and 40 share an atlas.
		const bool useDistanceField = config.useDistanceField && config.outlinePixels <= 0;
		const int fontSize = useDistanceField ? DistanceFieldFontSize : KelmEngine::SaturatingCast<int>(config.fontSize);
		const std::string key = generateFontName(config.fontFile, fontSize, DYNAMIC, useDistanceField) + "_outline_" +
			std::to_string(config.outlinePixels);

		AtlasMap& atlases = atlasMap();
		auto it = atlases.find(key);
		if (it != atlases.end())
		{
			CLogger::GetSingleton().WriteFormated("GLFontAtlasCache hited :%s", key.c_str());
			it->second->addref();
			return it->second;
		}
		FontFreeType* font = FontFreeType::create(config.fontFile, (float)fontSize, config.glyphSet,
			config.customGlyphText, useDistanceField, config.outlinePixels);
		if (!font)
			return nullptr;
		GLFontAtlas* atlas = font->createFontAtlas();
		if (!atlas)
			return nullptr;
		CLogger::GetSingleton().WriteFormated("GLFontAtlasCache create :%s", key.c_str());
		// No addref here, unlike on a hit: the caller takes over the reference the atlas was
		// created with.
		atlases[key] = atlas;
		return atlas;
	}

	bool FontAtlasCache::releaseFontAtlas(GLFontAtlas* atlas)
	{
		if (!atlas)
			return false;
		AtlasMap& atlases = atlasMap();
		for (auto it = atlases.begin(); it != atlases.end(); ++it)
		{
			if (it->second != atlas)
				continue;
			// The entry must go before the last Release, or the map would keep a dangling pointer.
			// Erasing invalidates the iterator, so the loop is left at once.
			if (atlas->GetRefCount() == 1)
				atlases.erase(it);
			atlas->Release();
			return true;
		}
		return false;
	}

	void FontAtlasCache::purgeCachedData()
	{
		for (auto& entry : atlasMap())
			entry.second->purgeTexturesAtlas();
	}

	size_t FontAtlasCache::getAtlasCount()
	{
		return atlasMap().size();
	}
}
