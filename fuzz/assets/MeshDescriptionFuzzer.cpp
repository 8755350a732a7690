// The mesh description reader over any bytes: it never reads past them, never
// recurses per nesting level, and reports a load exactly when levels were read.
#include "assets/model/MeshXMLFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1u << 20))
		return 0;
	KelmEngine::CKelmMeshXMLFile file;
	file.directory = "models/";
	const bool loaded = file.LoadFromBuffer(reinterpret_cast<const char*>(data), (int)size);
	if (loaded == file.levelEntries.empty())
		std::abort();
	return 0;
}
