#pragma once
// The reference patterns of world configuration tile lines, for comparing the hand
// scanners with them on short lines only.
#include "terrain/DynamicTerrainLoader.h"

#include <cstdlib>
#include <regex>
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

	/** aborts when the scanners and the patterns disagree about one line */
	inline void CompareWorldConfigScanners(const std::string& line)
	{
		static const std::regex splitPattern("\\((.+)\\)\\s*=\\s*(.*)");
		static const std::regex onePattern("^(-?\\d+)\\s*,\\s*(-?\\d+)$");
		static const std::regex rectPattern("^\\[(-?\\d+)-(-?\\d+)\\]\\s*,\\s*\\[(-?\\d+)-(-?\\d+)\\]$");
		std::smatch split;
		const bool regexSplit = std::regex_search(line, split, splitPattern);
		std::string_view position, file;
		const bool scannerSplit = KelmTerrain::SplitWorldConfigTileLine(line, position, file);
		if (regexSplit != scannerSplit)
			std::abort();
		if (!regexSplit)
			return;
		if (split[1].str() != position || split[2].str() != file)
			std::abort();
		const std::string text(position);
		std::smatch numbers;
		const bool one = std::regex_search(text, numbers, onePattern);
		const bool rect = !one && std::regex_search(text, numbers, rectPattern);
		KelmTerrain::WorldConfigRect r;
		if ((one || rect) != KelmTerrain::ParseWorldConfigPosition(position, r))
			std::abort();
		if (!(one || rect))
			return;
		auto same = [&numbers](size_t group, int64_t value) {
			const std::string digits = numbers[group].str();
			return digits.size() > 12 || std::strtoll(digits.c_str(), nullptr, 10) == value;
		};
		if (one ? !(same(1, r.x1) && same(1, r.x2) && same(2, r.y1) && same(2, r.y2))
				: !(same(1, r.x1) && same(2, r.x2) && same(3, r.y1) && same(4, r.y2)))
			std::abort();
	}
}
