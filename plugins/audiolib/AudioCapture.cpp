/*
 * Gathers recorded sound from a capture device into a byte buffer that callers drain at their own
 * pace. A successful opening starts a thread that wakes about every 10 ms and, while capture runs,
 * moves waiting frames from the backend into m_captured. Each setter stores its value and reopens
 * the device, which ends a running capture, so beginCapture has to be called again afterwards. The
 * mutex is recursive because these methods call one another while holding it.
 */
#include "plugins/audiolib/AudioCapture.h"
#include "plugins/audiolib/AlsaMessages.h"
#include "plugins/audiolib/AudioDecoder.h"
#include "plugins/audiolib/AudioLogger.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cstring>

namespace AudioLib
{
namespace
{
class OpenALCaptureBackend : public ICaptureBackend
{
public:
    ~OpenALCaptureBackend() override { close(); }
    bool open(const std::string& device, unsigned int frequency, int format, unsigned int bufferBytes) override
    {
        // A backend is opened again after each change of settings, so the earlier device is closed
        // first.
        close();
        alcGetError(nullptr);
        // Throws away ALSA messages from earlier calls, so that the reason logged below belongs to
        // this opening.
        AlsaMessages::TakeFirst();
        // An empty name selects the default device. OpenAL counts its buffer in frames: 8192 bytes
        // of format 2, at 2 bytes a frame, become 4096 frames.
        m_device = alcCaptureOpenDevice(device.empty() ? nullptr : device.c_str(), frequency, ToALFormat(format),
                                        bufferBytes / (ALCsizei)FrameBytes(format));
        if (m_device == nullptr)
            Logger::Get().logWarning("AudioCapture", "Failed to open the capture device %s%s.",
                                     device.empty() ? "(default)" : device.c_str(), AlsaMessages::TakeReason().c_str());
        return m_device != nullptr;
    }
    void close() override
    {
        if (m_device)
            alcCaptureCloseDevice(m_device);
        m_device = nullptr;
    }
    void start() override
    {
        if (m_device)
            alcCaptureStart(m_device);
    }
    void stop() override
    {
        if (m_device)
            alcCaptureStop(m_device);
    }
    unsigned int available() override
    {
        ALCint n = 0;
        if (m_device)
            alcGetIntegerv(m_device, ALC_CAPTURE_SAMPLES, 1, &n);
        return n > 0 ? (unsigned int)n : 0;
    }
    void read(void* output, unsigned int frames) override
    {
        if (m_device && frames > 0)
            alcCaptureSamples(m_device, output, (ALCsizei)frames);
    }

private:
    ALCdevice* m_device = nullptr;
};

std::mutex g_factoryMutex;
std::function<ICaptureBackend*()> g_factory;

ICaptureBackend* MakeBackend()
{
    // The lock is held while the factory runs, so a factory must not call
    // SetCaptureBackendFactory: this mutex is not recursive. The caller owns the backend returned.
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    return g_factory ? g_factory() : new OpenALCaptureBackend();
}
} // namespace

// Affects capture objects constructed later; existing ones keep the backend they were made with.
void SetCaptureBackendFactory(std::function<ICaptureBackend*()> factory)
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}

std::vector<std::string> ListCaptureDevices()
{
    std::vector<std::string> names;
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // The list is a run of zero-terminated names closed by an empty one. For "A", "Bc" and the
    // closing zero, the pointer advances by 2, then by 3, and then stops the loop.
    while (list && *list)
    {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

std::string DefaultCaptureDevice()
{
    const ALCchar* name = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
    return name ? name : "";
}

AudioCapture::AudioCapture() : m_backend(MakeBackend()) {}

AudioCapture::~AudioCapture() { shutdown(); }

bool AudioCapture::initialize(const char* deviceName, unsigned int frequency, int format,
                              unsigned int internalBufferSize)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_deviceName = deviceName ? deviceName : "";
        m_frequency = frequency;
        m_format = format;
        m_bufferSize = internalBufferSize;
    }
    return Reopen();
}

bool AudioCapture::Reopen()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_capturing)
        stopCapture();
    // The format and frequency are checked first, so the backend is not asked to open with values
    // outside the range.
    m_ready = m_format >= 0 && m_format <= 3 && m_frequency > 0 &&
              m_backend->open(m_deviceName, m_frequency, m_format, m_bufferSize);
    // The thread outlives a reopening. Starting a second one would assign to a joinable
    // std::thread, which terminates the process.
    if (m_ready && !m_running)
    {
        m_running = true;
        m_thread = std::thread(&AudioCapture::UpdateLoop, this);
    }
    return m_ready;
}

void AudioCapture::UpdateLoop()
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    while (m_running)
    {
        // Waiting releases the mutex, which gives the other methods their chance to run; shutdown
        // cuts the wait short through m_wake.
        m_wake.wait_for(lock, std::chrono::milliseconds(10));
        if (m_capturing)
            Pull();
    }
}

// Called with m_mutex held, from the update thread as well as from callers' threads.
void AudioCapture::Pull()
{
    const unsigned int frames = m_backend->available();
    if (frames == 0)
        return;
    const size_t bytes = (size_t)frames * getSampleSize();
    // A batch that does not fit is dropped whole. With 268435000 bytes held and 200 frames of 4
    // bytes waiting, the sum of 268435800 exceeds the limit of 268435456, so none of the 800 bytes
    // is kept. The frames are still read, to empty the device, and the warning appears once per
    // capture.
    if (m_captured.size() + bytes > kMaxCapturedBytes)
    {
        std::vector<char> discard(bytes);
        m_backend->read(discard.data(), frames);
        if (!m_overflowLogged)
            Logger::Get().logWarning("AudioCapture", "capture buffer full; dropping further samples");
        m_overflowLogged = true;
        return;
    }
    const size_t at = m_captured.size();
    m_captured.resize(at + bytes);
    m_backend->read(m_captured.data() + at, frames);
}

bool AudioCapture::isReady()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_ready;
}

void AudioCapture::updateCaptureBuffer(bool force)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Without force the device is read only during a capture; force also fetches what it holds
    // outside one.
    if (m_ready && (m_capturing || force))
        Pull();
}

void AudioCapture::shutdown()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_capturing)
            stopCapture();
        m_running = false;
    }
    m_wake.notify_all();
    // Joined with the mutex released: the thread must take it again to leave its wait and see that
    // m_running is false, so holding it here would deadlock.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_backend->close();
    m_ready = false;
}

bool AudioCapture::isUpdateThreadRunning() { return m_running; }

const char* AudioCapture::getDeviceName()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Points into m_deviceName, so it lasts only until the name is next set or the object is
    // destroyed.
    return m_deviceName.c_str();
}

unsigned int AudioCapture::getFrequency() { return m_frequency; }
int AudioCapture::getFormat() { return m_format; }
unsigned int AudioCapture::getInternalBufferSize() { return m_bufferSize; }
unsigned int AudioCapture::getSampleSize() { return (unsigned int)FrameBytes(m_format); }

bool AudioCapture::setDevice(const char* deviceName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_deviceName = deviceName ? deviceName : "";
    return Reopen();
}

bool AudioCapture::setFrequency(unsigned int frequency)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_frequency = frequency;
    return Reopen();
}

bool AudioCapture::setFormat(int format)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_format = format;
    return Reopen();
}

bool AudioCapture::setInternalBufferSize(unsigned int internalBufferSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_bufferSize = internalBufferSize;
    return Reopen();
}

bool AudioCapture::beginCapture()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_ready)
        return false;
    // A second call during a capture changes nothing and succeeds; a new capture discards the
    // samples left from the previous one.
    if (!m_capturing)
    {
        m_captured.clear();
        m_overflowLogged = false;
        m_backend->start();
        m_capturing = true;
    }
    return true;
}

void AudioCapture::stopCapture()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_capturing)
        return;
    // Fetches what arrived since the thread's last round before the device stops. The buffer stays
    // readable after that.
    Pull();
    m_backend->stop();
    m_capturing = false;
}

unsigned int AudioCapture::getCapturedAudio(void* outputBuffer, unsigned int outputBufferSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Takes the oldest bytes first: with 1000 held and room for 300, 300 are copied and the other
    // 700 move to the front. A null output removes nothing.
    const unsigned int n = (unsigned int)std::min<size_t>(outputBufferSize, m_captured.size());
    if (n == 0 || !outputBuffer)
        return 0;
    std::memcpy(outputBuffer, m_captured.data(), n);
    m_captured.erase(m_captured.begin(), m_captured.begin() + n);
    return n;
}

std::vector<char> AudioCapture::getCapturedAudioBuffer()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<char> taken;
    // Swapping hands over the storage without a copy and leaves an empty buffer for further
    // samples.
    taken.swap(m_captured);
    return taken;
}

unsigned int AudioCapture::getCurrentCapturedAudioSize()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return (unsigned int)m_captured.size();
}
} // namespace AudioLib
