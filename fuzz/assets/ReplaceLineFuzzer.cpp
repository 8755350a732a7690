// The replace-file line scanner: never reads out of bounds, and on short
// lines finds exactly what the pattern "([^,]+),([^,]+)" finds.
#include "assets/loader/FileReplaceMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string line(reinterpret_cast<const char*>(data), size);
	std::string source, target;
	const bool found = KelmEngine::ScanReplaceLine(line, source, target);
	if (found && (source.empty() || target.empty() || source.find(',') != std::string::npos || target.find(',') != std::string::npos))
		std::abort();
	// the reference recurses per character: compare on short lines only
	if (size <= 64 && line.find('\0') == std::string::npos)
	{
		static const std::regex pattern("([^,]+),([^,]+)");
		std::smatch m;
		const bool expected = std::regex_search(line, m, pattern);
		if (expected != found || (found && (m[1].str() != source || m[2].str() != target)))
			std::abort();
	}
	return 0;
}
