#pragma once
// Checks of the world and tile configuration line scanners that need no second
// implementation: what a scanner finds must be a part of the line it came from,
// and scanning the rebuilt line must find the same parts again.
#include "terrain/DynamicTerrainLoader.h"
#include "terrain/TerrainRegions.h"

#include <cstdlib>
#include <string>

namespace KelmFuzz
{
	/** calls fn with every line of text (split at CR and LF) of at most maxLength bytes */
	template <typename Fn>
	void ForEachShortLine(const std::string& text, size_t maxLength, Fn fn)
	{
		size_t start = 0;
		while (start < text.size())
		{
			size_t end = text.find_first_of("\r\n", start);
			if (end == std::string::npos)
				end = text.size();
			if (end - start <= maxLength)
				fn(text.substr(start, end - start));
			start = end + 1;
		}
	}

	/** aborts when a world configuration tile line splits into parts that do not
	* rebuild a line splitting the same way */
	inline void CheckWorldConfigLine(const std::string& line)
	{
		std::string_view position, file;
		if (!KelmTerrain::SplitWorldConfigTileLine(line, position, file))
			return;
		if (position.empty() || line.compare(line.find('(') + 1, position.size(), position) != 0 || line.compare(line.size() - file.size(), file.size(), file) != 0)
			std::abort();
		const std::string rebuilt = "(" + std::string(position) + ") = " + std::string(file);
		std::string_view position2, file2;
		if (!KelmTerrain::SplitWorldConfigTileLine(rebuilt, position2, file2) || position2 != position || file2 != file)
			std::abort();
		KelmTerrain::WorldConfigRect r, r2;
		const bool parsed = KelmTerrain::ParseWorldConfigPosition(position, r);
		if (parsed != KelmTerrain::ParseWorldConfigPosition(position2, r2) || (parsed && (r.x1 != r2.x1 || r.x2 != r2.x2 || r.y1 != r2.y1 || r.y2 != r2.y2)))
			std::abort();
	}

	/** aborts when a region line's name and file are not "(name, file)" inside the line */
	inline void CheckRegionLine(const std::string& line)
	{
		std::string name, file;
		if (!KelmTerrain::ScanRegionLine(line, name, file))
			return;
		const std::string part = "(" + name + ", " + file + ")";
		std::string name2, file2;
		if (name.empty() || file.empty() || line.find(part) == std::string::npos || !KelmTerrain::ScanRegionLine(part, name2, file2) || name2 != name || file2 != file)
			std::abort();
	}
}
