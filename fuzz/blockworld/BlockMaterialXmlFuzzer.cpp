// A world's block material file travels with the world: any bytes are read or refused
// without crashing, and what a read leaves in the table writes a document that reads back
// to the same document.
#include "blockworld/core/BlockMaterialFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace KelmEngine;
	const std::string text(reinterpret_cast<const char*>(data), size);
	BlockMaterialTable table;
	if (!ReadBlockMaterialXml(text, table))
		return 0;
	const std::string written = WriteBlockMaterialXml(table);
	BlockMaterialTable again;
	if (!ReadBlockMaterialXml(written, again) || WriteBlockMaterialXml(again) != written)
		std::abort();
	return 0;
}
