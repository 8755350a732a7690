#pragma once
// Audio capture for the library: a capture device fills a byte buffer on
// the capture object's own thread. The device is reached through
// ICaptureBackend so that a machine without a capture device (or a test)
// can feed samples in place of OpenAL's.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AudioLib
{
class ICaptureBackend
{
public:
    virtual ~ICaptureBackend() = default;
    /// Opens the device for a format (KelmAudioFormats) and frequency; the
    /// device keeps up to bufferBytes of unread samples.
    virtual bool open(const std::string& device, unsigned int frequency, int format, unsigned int bufferBytes) = 0;
    virtual void close() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    /// Sample frames ready to be read.
    virtual unsigned int available() = 0;
    /// Copies frames sample frames (at most available()) into output.
    virtual void read(void* output, unsigned int frames) = 0;
};

/// Makes the backend a new capture object uses; null restores OpenAL's.
void SetCaptureBackendFactory(std::function<ICaptureBackend*()> factory);
/// The names of OpenAL's capture devices and its default.
std::vector<std::string> ListCaptureDevices();
std::string DefaultCaptureDevice();

class AudioCapture
{
public:
    AudioCapture();
    ~AudioCapture();

    bool initialize(const char* deviceName, unsigned int frequency, int format, unsigned int internalBufferSize);
    bool isReady();
    /// Moves what the device holds into the buffer (also when not forced).
    void updateCaptureBuffer(bool force = false);
    void shutdown();
    bool isUpdateThreadRunning();
    const char* getDeviceName();
    unsigned int getFrequency();
    int getFormat();
    unsigned int getInternalBufferSize();
    unsigned int getSampleSize();
    bool setDevice(const char* deviceName);
    bool setFrequency(unsigned int frequency);
    bool setFormat(int format);
    bool setInternalBufferSize(unsigned int internalBufferSize);
    bool beginCapture();
    void stopCapture();
    unsigned int getCapturedAudio(void* outputBuffer, unsigned int outputBufferSize);
    /// Takes the whole buffer.
    std::vector<char> getCapturedAudioBuffer();
    unsigned int getCurrentCapturedAudioSize();

    /// Captured bytes kept at most; later samples are dropped with one log line.
    static constexpr size_t kMaxCapturedBytes = 256u * 1024u * 1024u;

private:
    bool Reopen();
    void UpdateLoop();
    void Pull();

    std::recursive_mutex m_mutex;
    std::unique_ptr<ICaptureBackend> m_backend;
    std::string m_deviceName;
    unsigned int m_frequency = 22050;
    int m_format = 2;
    unsigned int m_bufferSize = 8192;
    bool m_ready = false;
    bool m_capturing = false;
    bool m_overflowLogged = false;
    std::vector<char> m_captured;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::condition_variable_any m_wake;
};
} // namespace AudioLib
