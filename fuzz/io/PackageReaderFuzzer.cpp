// Feeds arbitrary bytes to the package reader (both versions) through a file.
#include "ArchiveFuzzCommon.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace KelmEngine;
	// The process id keeps parallel fuzzers off each other's file; within one process each input
	// overwrites the last.
	static const std::string s_path = "/tmp/kelm_package_fuzz_" + std::to_string(getpid()) + ".pkg";
	FILE* f = std::fopen(s_path.c_str(), "wb");
	if (!f)
		return 0;
	std::fwrite(data, 1, size, f);
	std::fclose(f);
	std::string first;
	GetFirstFileData(reinterpret_cast<const char*>(data), size, first);
	{
		// The inner block destroys the archive before the file under it is removed.
		CZipArchive pkg;
		if (pkg.Open(s_path, 1))
			ExerciseArchive(pkg);
	}
	std::remove(s_path.c_str());
	return 0;
}
