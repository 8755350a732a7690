/*
 * Implements the shared terrain settings: the media path, joining it with file names, and the text
 * properties. SetMediaPath normalises the path once, so the join is plain concatenation.
 */
#include "app/TerrainSettings.h"

#include <cstring>

namespace KelmTerrain
{
	Settings& Settings::GetInstance()
	{
		static Settings s_settings;
		return s_settings;
	}

	void Settings::SetMediaPath(const char* path)
	{
		if (path == nullptr)
			return;
		std::string dir(path);
		for (char& c : dir)
		{
			if (c == '/')
				c = '\\';
		}
		const std::string::size_type sep = dir.rfind('\\');
		// Keeps the last separator and cuts what follows: "media/tex/a.png" becomes "media\tex\",
		// while "a.png" leaves an empty path that still counts as set.
		dir.resize(sep == std::string::npos ? 0 : sep + 1);
		m_mediaPath = dir;
		m_bMediaPathSet = true;
	}

	void Settings::GetMediaPath(char** copy) const
	{
		if (copy == nullptr)
			return;
		if (!m_bMediaPathSet)
		{
			*copy = nullptr;
			return;
		}
		*copy = new char[m_mediaPath.size() + 1];
		std::memcpy(*copy, m_mediaPath.c_str(), m_mediaPath.size() + 1);
	}

	void Settings::PrependMediaPath(const char* file, char* out) const
	{
		// Nothing is checked here: out must have room for the joined text and its terminator.
		const std::string joined = m_mediaPath + (file != nullptr ? file : "");
		std::memcpy(out, joined.c_str(), joined.size() + 1);
	}

	void Settings::PrependMediaPath(const char* file, char* out, int outSize) const
	{
		const size_t fileLength = file != nullptr ? std::strlen(file) : 0;
		// The >= reserves a byte for the terminator: 10 path plus 5 file characters need outSize
		// 16, and 15 throws.
		if (outSize <= 0 || m_mediaPath.size() + fileLength >= static_cast<size_t>(outSize))
			throw TerrainException("string buffer is too small to contain requested data");
		PrependMediaPath(file, out);
	}

	bool Settings::SetProperty(const char* name, const char* value)
	{
		if (name == nullptr || std::strcmp(name, "verbose") != 0)
			return false;
		m_bVerbose = value != nullptr && std::strcmp(value, "true") == 0;
		return true;
	}

	bool Settings::GetProperty(const char* name, char* out) const
	{
		if (name == nullptr)
			return false;
		if (std::strcmp(name, "verbose") == 0)
		{
			std::strcpy(out, m_bVerbose ? "true" : "false");
			return true;
		}
		return std::strcmp(name, "glinfo") == 0;
	}
}
