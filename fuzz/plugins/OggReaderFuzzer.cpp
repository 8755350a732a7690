/*
 * Puts the Ogg decoder through the same templated routine as the MP3 one.
 */
#include "fuzz/plugins/DecoderFuzzCommon.h"
#include "plugins/audiolib/PcmDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioFuzz::Exercise<AudioLib::OggDecoder>(data, size);
    return 0;
}
