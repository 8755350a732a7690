// Feeds arbitrary bytes to the zip reader and the in-memory first-entry reader.
#include "ArchiveFuzzCommon.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace KelmEngine;
	const char* bytes = reinterpret_cast<const char*>(data);
	std::string first;
	IsZipData(bytes, size);
	GetFirstFileData(bytes, size, first);
	std::string name;
	GetFirstFileInfo(bytes, size, &name);

	auto* copy = new uint8_t[size + 1];
	std::memcpy(copy, data, size);
	CZipArchive zip;
	if (zip.OpenMemFile(copy, static_cast<uint32_t>(size), true))
		ExerciseArchive(zip);
	return 0;
}
