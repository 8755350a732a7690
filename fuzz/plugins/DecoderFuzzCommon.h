#pragma once
// Runs a decoder over fuzzer bytes: every query, a full decode, and moves.
#include "plugins/audiolib/AudioDecoder.h"

#include <cstddef>
#include <cstdint>

namespace AudioFuzz
{
template <class D> void Exercise(const uint8_t* data, size_t size)
{
    AudioLib::MemorySource* source = new AudioLib::MemorySource(data, size);
    D* decoder = new D(source);
    source->drop();
    char out[5000];
    decoder->getFormat();
    decoder->getFrequency();
    decoder->getTotalTime();
    decoder->getTotalSize();
    // Bounded: a looping bug must not hang the fuzzer.
    for (int i = 0; i < 4096 && decoder->readAudioData(out, (int)(size % 4999) + 1) > 0; ++i)
    {
    }
    decoder->setPosition((int)(size / 2), false);
    decoder->readAudioData(out, sizeof out);
    decoder->setPosition(-(int)(size / 3), true);
    decoder->seek(0.5f, false);
    decoder->readAudioData(out, sizeof out);
    decoder->seek(-0.25f, true);
    decoder->getCurrentTime();
    decoder->drop();
}
} // namespace AudioFuzz
