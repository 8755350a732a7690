// Feeds arbitrary bytes to the light record's text reader, then writes the
// record back and reads that text again: the second read must give the same
// nine fields.
#include "scene/light/LightParam.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string input(reinterpret_cast<const char*>(data), size);
	KelmEngine::CLightParam light;
	light.MakeRedSpotLight();
	light.FromString(input.c_str());

	const std::string text = light.ToString();
	KelmEngine::CLightParam again;
	again.FromString(text.c_str());
	if (again.ToString() != text)
		std::abort();
	return 0;
}
