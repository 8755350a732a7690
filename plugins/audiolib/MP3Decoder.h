#pragma once
// MP3 decoding for the audio library: our frame scanner finds the frames,
// libmpg123 turns each into 16-bit PCM.
#include "plugins/audiolib/AudioDecoder.h"
#include "plugins/audiolib/Mp3FrameScanner.h"

#include <cstdint>

struct mpg123_handle_struct;

namespace AudioLib
{
class cMP3Decoder : public IAudioDecoder
{
public:
    /// Scans the whole stream once to find its start, format and PCM size.
    explicit cMP3Decoder(IDataSource* stream);

    int getFormat() override;
    int getFrequency() override;
    bool isSeekingSupported() override { return true; }
    bool isValid() override { return m_valid; }
    int readAudioData(void* output, int amount) override;
    bool setPosition(int position, bool relative) override;
    bool seek(float seconds, bool relative) override;
    float getTotalTime() override;
    int getTotalSize() override { return m_totalSize; }
    int getCompressedSize() override { return m_stream ? m_stream->getSize() : 0; }
    float getCurrentTime() override;
    int getCurrentPosition() override { return m_currentPosition; }
    int getCurrentCompressedPosition() override { return m_stream ? m_stream->getCurrentPosition() : 0; }
    const char* getType() const override { return "cMP3Decoder"; }

    int getDataStart() const { return m_dataStart; }

protected:
    ~cMP3Decoder() override;

private:
    /// Decodes the frame found in data into the frame buffer; false on a decoder failure.
    bool DecodeFrame(const uint8_t* data, const Mp3FrameInfo& frame);
    int ReadBlockSize() const;

    int m_pcmAvailable = 0;
    int m_pcmConsumed = 0;
    int m_samplesPerFrame = 0;
    Mp3FrameInfo m_frameInfo;
    int16_t m_frameBuffer[2304]{};
    mpg123_handle_struct* m_decoder = nullptr;
    bool m_valid = false;
    int m_dataStart = 0;
    int m_channels = 0;
    int m_frequency = 0;
    int m_totalSize = 0;
    int m_currentPosition = 0;
};

class cMP3DecoderFactory : public IAudioDecoderFactory
{
public:
    IAudioDecoder* CreateAudioDecoder(IDataSource* stream) override { return new cMP3Decoder(stream); }
};
} // namespace AudioLib
