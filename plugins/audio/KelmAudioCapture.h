#pragma once
#include "audio/IKelmAudio.h"

#include <memory>

namespace AudioLib
{
class AudioCapture;
}

namespace KelmEngine
{
/// The recording device of the audio plug-in: opens the default capture
/// device in the first format it accepts and saves recordings as RIFF WAVE
/// or Ogg Vorbis. Owned by the plug-in engine.
class CKelmAudioCapture : public IKelmAudioCapture
{
public:
    CKelmAudioCapture();
    ~CKelmAudioCapture() override;

    void Release() override { delete this; }
    bool initialize(const char* deviceName, unsigned int frequency, KelmAudioFormats format,
                    unsigned int internalBufferSize) override;
    bool isReady() override;
    void updateCaptureBuffer(bool force) override;
    void shutdown() override;
    bool isUpdateThreadRunning() override;
    const char* getDeviceName() override;
    unsigned int getFrequency() override;
    KelmAudioFormats getFormat() override;
    unsigned int getInternalBufferSize() override;
    unsigned int getSampleSize() override;
    bool setDevice(const char* deviceName) override;
    bool setFrequency(unsigned int frequency) override;
    bool setFormat(KelmAudioFormats format) override;
    bool setInternalBufferSize(unsigned int internalBufferSize) override;
    bool beginCapture() override;
    void stopCapture() override;
    unsigned int getCapturedAudio(void* outputBuffer, unsigned int outputBufferSize) override;
    KelmAudioCaptureBuffer* getCapturedAudioBuffer() override;
    unsigned int getCurrentCapturedAudioSize() override;
    const char* getAvailableDeviceName(unsigned int index) override;
    unsigned int getAvailableDeviceCount() override;
    const char* getDefaultDeviceName() override;
    /// The name must end in ".wav" or ".ogg" and pass the writable-folder
    /// test; a refused save keeps the recording for the next one.
    int saveToFile(const char* filename, float quality) override;

private:
    std::unique_ptr<AudioLib::AudioCapture> m_capture;
    bool m_capturing = false;
};
} // namespace KelmEngine
