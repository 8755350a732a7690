// The asset manifest's line reader: for every line of the input, an accepted
// line gives a cache path made only of "temp/cache/", a hex digit, "/", the
// 32 hexadecimal digits of its digest and the decimal digits of its size, and
// a key in lower case with '/' separators; an entry made of it checks any
// bytes against its digest without reading outside them.
#include "assets/manifest/AssetManifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void CheckAccepted(const std::string& line, const KelmEngine::AssetManifestLine& parsed)
{
	const std::string& path = parsed.cachePath;
	const std::string prefix = "temp/cache/";
	if (path.compare(0, prefix.size(), prefix) != 0 || path.size() < prefix.size() + 2 + 32 + 1)
		std::abort();
	std::size_t i = prefix.size();
	if (!IsHex(path[i]) || path[i + 1] != '/')
		std::abort();
	i += 2;
	for (std::size_t n = 0; n < 32; ++n, ++i)
		if (!IsHex(path[i]))
			std::abort();
	if (path[prefix.size()] != path[prefix.size() + 2])
		std::abort();
	for (; i < path.size(); ++i)
		if (path[i] < '0' || path[i] > '9')
			std::abort();
	if (parsed.size <= 0)
		std::abort();
	for (char c : parsed.key)
		if (c == '\\' || (c >= 'A' && c <= 'Z'))
			std::abort();
	KelmEngine::AssetFileEntry entry(parsed, line);
	entry.CheckMD5AndSize(line.data(), (int)line.size());
	if (entry.GetRequestQueueID() < 1 || entry.GetRequestQueueID() > 4)
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	std::size_t pos = 0;
	while (pos <= text.size())
	{
		std::size_t end = text.find_first_of("\r\n", pos);
		if (end == std::string::npos)
			end = text.size();
		const std::string line = text.substr(pos, end - pos);
		KelmEngine::AssetManifestLine parsed;
		if (KelmEngine::ParseAssetManifestLine(line, parsed))
			CheckAccepted(line, parsed);
		pos = end + 1;
	}
	return 0;
}
