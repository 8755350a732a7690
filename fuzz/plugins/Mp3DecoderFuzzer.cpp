/*
 * Hands each input's raw bytes to the MP3 decoder through the templated Exercise routine.
 */
#include "fuzz/plugins/DecoderFuzzCommon.h"
#include "plugins/audiolib/MP3Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioFuzz::Exercise<AudioLib::cMP3Decoder>(data, size);
    return 0;
}
