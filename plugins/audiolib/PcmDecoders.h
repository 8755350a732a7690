#pragma once
// Decoders for RIFF WAVE files, Ogg Vorbis and raw PCM.
#include "plugins/audiolib/AudioDecoder.h"

#include <memory>

namespace AudioLib
{
/// Shared by the PCM-based decoders: the PCM lies in one span of the source.
class PcmSpanDecoder : public IAudioDecoder
{
public:
    int getFormat() override { return m_valid ? m_format : 0; }
    int getFrequency() override { return m_valid ? m_frequency : 0; }
    bool isSeekingSupported() override { return true; }
    bool isValid() override { return m_valid; }
    int readAudioData(void* output, int amount) override;
    bool setPosition(int position, bool relative) override;
    bool seek(float seconds, bool relative) override;
    float getTotalTime() override;
    int getTotalSize() override { return m_dataSize; }
    int getCompressedSize() override { return m_dataSize; }
    float getCurrentTime() override;
    int getCurrentPosition() override { return m_pos; }
    int getCurrentCompressedPosition() override { return m_pos; }

protected:
    using IAudioDecoder::IAudioDecoder;
    bool m_valid = false;
    int m_format = 0;
    int m_frequency = 0;
    int m_dataOffset = 0;
    int m_dataSize = 0;
    int m_pos = 0;
};

/// PCM WAVE (8 or 16 bits, one or two channels).
class WaveDecoder : public PcmSpanDecoder
{
public:
    explicit WaveDecoder(IDataSource* stream);
    const char* getType() const override { return "cWavDecoder"; }
};

/// Raw PCM of a given format and frequency.
class RawDecoder : public PcmSpanDecoder
{
public:
    RawDecoder(IDataSource* stream, unsigned int frequency, int format);
    const char* getType() const override { return "cRawDecoder"; }
};

/// Ogg Vorbis through vorbisfile, read from the data source.
class OggDecoder : public IAudioDecoder
{
public:
    explicit OggDecoder(IDataSource* stream);
    int getFormat() override;
    int getFrequency() override;
    bool isSeekingSupported() override { return true; }
    bool isValid() override { return m_valid; }
    int readAudioData(void* output, int amount) override;
    bool setPosition(int position, bool relative) override;
    bool seek(float seconds, bool relative) override;
    float getTotalTime() override;
    int getTotalSize() override;
    int getCompressedSize() override;
    float getCurrentTime() override;
    int getCurrentPosition() override;
    int getCurrentCompressedPosition() override;
    const char* getType() const override { return "cOggDecoder"; }

protected:
    ~OggDecoder() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
    bool m_valid = false;
};

/// Frequencies the readers accept.
inline bool IsPlausibleRate(long rate) { return rate >= 1000 && rate <= 384000; }
} // namespace AudioLib
