// The mesh description reader over any bytes: it never reads past them, never
// recurses per nesting level, and reports a load exactly when levels were read.
#include "assets/model/MeshXMLFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1u << 20))
		return 0;
	KelmEngine::CKelmMeshXMLFile file;
	file.directory = "models/";
	// A size of 0 asks the reader for zero-terminated text, so the bytes are handed over
	// with a terminator after them.
	const std::string text(reinterpret_cast<const char*>(data), size);
	const bool loaded = file.LoadFromBuffer(text.c_str(), (int)size);
	if (loaded == file.levelEntries.empty())
		std::abort();
	return 0;
}
