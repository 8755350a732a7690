// The replace-file line scanner: never reads out of bounds, and finds what the
// mapping line holds: the first comma with a non-comma byte on each side,
// with the whole comma-free runs around it, checked against a plain linear
// scan written apart from the scanner.
#include "assets/loader/FileReplaceMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string line(reinterpret_cast<const char*>(data), size);
	std::string source, target;
	const bool found = KelmEngine::ScanReplaceLine(line, source, target);

	std::size_t comma = 1;
	while (comma + 1 < size && !(line[comma] == ',' && line[comma - 1] != ',' && line[comma + 1] != ','))
		++comma;
	const bool expected = comma + 1 < size;
	if (expected != found)
		std::abort();
	if (!found)
		return 0;
	const std::size_t before = line.rfind(',', comma - 1);
	const std::size_t start = before == std::string::npos ? 0 : before + 1;
	const std::size_t after = line.find(',', comma + 1);
	const std::size_t end = after == std::string::npos ? size : after;
	if (source != line.substr(start, comma - start) || target != line.substr(comma + 1, end - comma - 1))
		std::abort();
	return 0;
}
