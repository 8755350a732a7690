// Feeds arbitrary bytes to the field text reader that reads config files
// (name = value lines into dynamic fields), then writes the fields back and
// reads that text into a second object.
#include "core/IAttributeFields.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string input(reinterpret_cast<const char*>(data), size);
	KelmEngine::IAttributeFields fields;
	fields.LoadDynamicFieldsFromString(input);

	std::string saved;
	fields.SaveDynamicFieldsToString(saved);
	KelmEngine::IAttributeFields reloaded;
	reloaded.LoadDynamicFieldsFromString(saved);
	return 0;
}
