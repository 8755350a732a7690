// The PNG decoder on arbitrary bytes, with conversions and a resize.
#include "ImageFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	KelmFuzz::DecodeConvertResize(data, size);
	return 0;
}
