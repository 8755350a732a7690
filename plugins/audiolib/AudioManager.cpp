/*
 * Plays sounds through OpenAL: a source keeps a decoder and four buffers, and an update pass
 * refills the buffers that have been played and queues them again. That pass runs on a thread
 * started by initialize or, with the loopback device, inside renderLoopback. The create calls pick
 * a decoder factory by extension, or wrap raw samples, and end in one helper that checks the
 * decoder and puts the new source on the manager's list. Sources and manager share one recursive
 * mutex, so calls may nest and event handlers run with it held. Shutting down joins the thread
 * first, then releases the sources, then closes the context and the device.
 */
#include "plugins/audiolib/AudioManager.h"
#include "plugins/audiolib/AlsaMessages.h"
#include "plugins/audiolib/AudioLogger.h"
#include "plugins/audiolib/PcmDecoders.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <unistd.h>

namespace AudioLib
{
namespace
{
// At 44100 Hz in 16-bit stereo a buffer holds 16384 / 4 = 4096 frames, about 93 ms, so four full
// buffers give about 370 ms of sound between refills.
constexpr int kBufferBytes = 16384;
// Has to match the size of AudioSource::m_buffers, since this count is passed to OpenAL together
// with that array.
constexpr int kBufferCount = 4;

// Turns a decoder class into a factory, so that the built-in decoders and those registered from
// outside go through the same table.
template <class D> class DecoderFactory : public IAudioDecoderFactory
{
public:
    IAudioDecoder* CreateAudioDecoder(IDataSource* stream) override { return new D(stream); }
};

// Gives the lookup key for the decoder table: the text after the last dot, in lower case.
// "music.take2.OGG" gives "ogg", and "WAV" without a dot is used whole and gives "wav", so running
// a key through again does not change it. Null gives an empty key.
std::string LowerExtension(const char* name)
{
    std::string ext = name ? name : "";
    const size_t dot = ext.rfind('.');
    if (dot != std::string::npos)
        ext = ext.substr(dot + 1);
    // The character is taken as unsigned because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 may be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return ext;
}

// Splits OpenAL's device list, where a zero byte ends each name and an empty name ends the list.
// For "Speakers", zero, "HDMI", zero, zero, the first step is 8 + 1 = 9 characters and lands on
// the H. A null list gives no names.
std::vector<std::string> SplitList(const ALCchar* list)
{
    std::vector<std::string> names;
    while (list && *list)
    {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}
} // namespace

// Maps the decoder's format code to OpenAL's. Code 2 and any unknown code take the default, 16-bit
// mono.
int ToALFormat(int format)
{
    switch (format)
    {
    case 0: return AL_FORMAT_MONO8;
    case 1: return AL_FORMAT_STEREO8;
    case 3: return AL_FORMAT_STEREO16;
    default: return AL_FORMAT_MONO16;
    }
}

// Locks the manager's mutex until the end of the calling method. It has to be recursive: play2d
// calls play, move calls the position and velocity methods, and a handler may call back into the
// source.
#define SOURCE_LOCK std::lock_guard<std::recursive_mutex> lock(m_manager->mutex())

// ---------------------------------------------------------------- AudioSource

AudioSource::AudioSource(AudioManager* manager, IAudioDecoder* decoder) : m_manager(manager), m_decoder(decoder)
{
    // OpenAL keeps the first error until it is read, so an old one is cleared here; otherwise the
    // check below could blame it on the two calls in between.
    alGetError();
    alGenSources(1, &m_source);
    alGenBuffers(kBufferCount, m_buffers);
    // A source id of 0 marks the failure; CreateFromDecoder tests for it and deletes the object.
    if (alGetError() != AL_NO_ERROR)
        m_source = 0;
    m_alFormat = ToALFormat(decoder->getFormat());
}

AudioSource::~AudioSource()
{
    if (m_source)
    {
        // The order matters: OpenAL refuses to delete a buffer that is still attached to a source,
        // so the source is stopped, emptied and deleted before its buffers.
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        alDeleteBuffers(kBufferCount, m_buffers);
    }
    // The source took over the decoder in its constructor, so it gives the reference back even
    // when no OpenAL source was made.
    m_decoder->drop();
}

// Calls one event method on the handlers, with the manager's lock held by the caller, so a slow
// handler holds up the update of the other sources too.
void AudioSource::Fire(void (ISourceEventHandler::*event)())
{
    // The loop runs over a copy, so a handler may register another or clear the list without
    // upsetting the iteration. The change counts from the next event on.
    const std::vector<ISourceEventHandler*> handlers = m_handlers;
    for (ISourceEventHandler* h : handlers)
        (h->*event)();
}

// Reads until the buffer is full or the stream ends, because one read may return less than was
// asked for. The end is kept in m_streamEnded, which tells update and Restart to ask for no more
// data.
bool AudioSource::FillBuffer(unsigned int buffer)
{
    char data[kBufferBytes];
    int filled = 0;
    bool restarted = false;
    while (filled < kBufferBytes)
    {
        const int n = m_decoder->readAudioData(data + filled, kBufferBytes - filled);
        if (n < 0)
        {
            // A decoding error ends this stream; one line says so.
            if (!m_errorLogged)
                Logger::Get().logError("AudioSource", "decoding error in %s stream; stream ended", m_decoder->getType());
            m_errorLogged = true;
            m_streamEnded = true;
            break;
        }
        if (n == 0)
        {
            // A looping stream is rewound and goes on filling the same buffer, which leaves no gap
            // at the join: if 6000 bytes were left, the sound's first 10384 bytes follow them to
            // make up 16384.
            if (m_loop && !restarted)
            {
                restarted = filled == 0;
                m_decoder->setPosition(0, false);
                continue;
            }
            m_streamEnded = true;
            break;
        }
        restarted = false;
        filled += n;
    }
    // Data read before the end or before an error still counts: the last, shorter buffer is
    // uploaded and true is returned, although m_streamEnded is already set.
    if (filled == 0)
        return false;
    // alBufferData copies the samples, so the local array may go out of scope afterwards.
    alBufferData(buffer, m_alFormat, data, filled, m_decoder->getFrequency());
    return true;
}

void AudioSource::Restart(bool play)
{
    // Buffer 0 detaches the whole queue, but OpenAL accepts that only on a source that is not
    // playing or paused, hence the stop first.
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    m_streamEnded = false;
    m_errorLogged = false;
    for (unsigned int buffer : m_buffers)
    {
        // A short sound uses fewer buffers: 40000 bytes fill two with 16384 and a third with 7232.
        // The third fill sets m_streamEnded, so the fourth is not tried.
        if (m_streamEnded || !FillBuffer(buffer))
            break;
        alSourceQueueBuffers(m_source, 1, &buffer);
    }
    if (play)
        alSourcePlay(m_source);
}

// Resumes a paused source, starts one that is at rest, and leaves one that is already playing as
// it is. onPlay is fired in all three cases.
bool AudioSource::play()
{
    SOURCE_LOCK;
    if (!isValid())
        return false;
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED)
        alSourcePlay(m_source);
    else if (!(state == AL_PLAYING || m_wantPlay))
    {
        // A sound that ran out leaves its decoder at the end and has to be rewound; after stop the
        // decoder is already back at the start.
        if (m_streamEnded)
            m_decoder->setPosition(0, false);
        Restart(true);
    }
    // Set before the event, so a handler asking isPlaying gets true. From here on the manager's
    // update visits the source.
    m_wantPlay = true;
    Fire(&ISourceEventHandler::onPlay);
    return true;
}

bool AudioSource::play2d(bool loop)
{
    SOURCE_LOCK;
    if (!isValid())
        return false;
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.f);
    alSource3f(m_source, AL_POSITION, 0.f, 0.f, 0.f);
    m_loop = loop;
    return play();
}

bool AudioSource::play3d(const Vec3& position, float strength, bool loop)
{
    SOURCE_LOCK;
    if (!isValid())
        return false;
    // The relative flag and the rolloff of 0 from an earlier play2d stay on the OpenAL source, so
    // both are set anew here.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_FALSE);
    Set3(AL_POSITION, position);
    setStrength(strength);
    m_loop = loop;
    return play();
}

void AudioSource::pause()
{
    SOURCE_LOCK;
    if (!isValid())
        return;
    // m_wantPlay is left alone: update still visits a paused source, but finds AL_PAUSED and does
    // not restart it or report it as stopped.
    alSourcePause(m_source);
    Fire(&ISourceEventHandler::onPause);
}

void AudioSource::stop()
{
    SOURCE_LOCK;
    if (!isValid())
        return;
    // Stops and empties the queue, then rewinds, so the next play begins at the start. With
    // m_wantPlay cleared, the manager's update passes the source over, and onStop is not fired a
    // second time.
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    m_decoder->setPosition(0, false);
    m_streamEnded = false;
    m_wantPlay = false;
    Fire(&ISourceEventHandler::onStop);
}

void AudioSource::loop(bool loop)
{
    SOURCE_LOCK;
    m_loop = loop;
}

bool AudioSource::seek(float seconds, bool relative)
{
    SOURCE_LOCK;
    // The decoder moves first; if it cannot, the queue is untouched and the sound goes on as
    // before.
    if (!isValid() || !m_decoder->isSeekingSupported() || !m_decoder->seek(seconds, relative))
        return false;
    // The state has to be read before Restart, which stops the source and throws away the buffers
    // decoded for the old position.
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    Restart(state == AL_PLAYING);
    return true;
}

#define DECODER_QUERY(type, name, call)                                                                                \
    type AudioSource::name()                                                                                           \
    {                                                                                                                  \
        SOURCE_LOCK;                                                                                                   \
        return m_decoder->call();                                                                                      \
    }
// These values come from the decoder, which runs ahead of what is heard by the amount still
// waiting in the queue.
DECODER_QUERY(float, getTotalAudioTime, getTotalTime)
DECODER_QUERY(int, getTotalAudioSize, getTotalSize)
DECODER_QUERY(int, getCompressedAudioSize, getCompressedSize)
DECODER_QUERY(float, getCurrentAudioTime, getCurrentTime)
DECODER_QUERY(int, getCurrentAudioPosition, getCurrentPosition)
DECODER_QUERY(int, getCurrentCompressedAudioPosition, getCurrentCompressedPosition)
#undef DECODER_QUERY

bool AudioSource::update()
{
    SOURCE_LOCK;
    if (!isValid())
        return false;
    Fire(&ISourceEventHandler::onUpdate);
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    // Played buffers must be taken off the queue before they can be filled again. Once the stream
    // has ended they are not put back, so the queue shrinks to nothing.
    while (processed-- > 0)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        if (!m_streamEnded && FillBuffer(buffer))
            alSourceQueueBuffers(m_source, 1, &buffer);
    }
    // Read after the refill on purpose. On a stopped source the old buffers all count as processed
    // and are gone by now, so anything still queued is new data; an empty queue means the sound is
    // over.
    ALint state = 0, queued = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (m_wantPlay && state == AL_STOPPED)
    {
        if (queued > 0)
            alSourcePlay(m_source); // the queue ran dry before it was refilled
        else
        {
            m_wantPlay = false;
            Fire(&ISourceEventHandler::onStop);
        }
    }
    return true;
}

void AudioSource::grab()
{
    SOURCE_LOCK;
    ++m_refs;
}

// Gives back a reference taken with grab. After two grabs m_refs is 3: the first drop returns
// false, the second true, and a third returns false and changes nothing.
bool AudioSource::drop()
{
    SOURCE_LOCK;
    // The manager's own reference goes only through release, so a wrapper
    // that drops never keeps a pointer to a deleted source.
    if (m_refs <= 1)
        return false;
    return --m_refs == 1;
}

bool AudioSource::isValid() { return m_source != 0 && m_decoder->isValid(); }

bool AudioSource::isPlaying()
{
    SOURCE_LOCK;
    if (!isValid())
        return false;
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // A source whose queue ran dry is AL_STOPPED until the next update; m_wantPlay keeps it from
    // being taken for finished in that time.
    return state == AL_PLAYING || (m_wantPlay && state != AL_PAUSED);
}

bool AudioSource::isPaused()
{
    SOURCE_LOCK;
    if (!isValid())
        return false;
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PAUSED;
}

// A source that is not valid counts as stopped, since both queries return false for it.
bool AudioSource::isStopped() { return !isPlaying() && !isPaused(); }

bool AudioSource::isLooping()
{
    SOURCE_LOCK;
    return m_loop;
}

// GetF, Get3, SetF and Set3 carry the property methods below. Without an OpenAL source the getters
// return zeros and the setters do nothing.
float AudioSource::GetF(int param)
{
    SOURCE_LOCK;
    float v = 0.f;
    if (m_source)
        alGetSourcef(m_source, param, &v);
    return v;
}

Vec3 AudioSource::Get3(int param)
{
    SOURCE_LOCK;
    Vec3 v;
    if (m_source)
        alGetSource3f(m_source, param, &v.x, &v.y, &v.z);
    return v;
}

void AudioSource::SetF(int param, float v)
{
    SOURCE_LOCK;
    if (m_source)
        alSourcef(m_source, param, v);
}

void AudioSource::Set3(int param, const Vec3& v)
{
    SOURCE_LOCK;
    if (m_source)
        alSource3f(m_source, param, v.x, v.y, v.z);
}

void AudioSource::setPosition(const Vec3& v) { Set3(AL_POSITION, v); }
void AudioSource::setVelocity(const Vec3& v) { Set3(AL_VELOCITY, v); }
void AudioSource::setDirection(const Vec3& v) { Set3(AL_DIRECTION, v); }
void AudioSource::setRolloffFactor(float v) { SetF(AL_ROLLOFF_FACTOR, v); }
// Shares its property with setRolloffFactor, so the later call wins. A strength of 4 is stored as
// 0.25 and read back as 4; a strength of -2 is stored as 0 and read back as 0.
void AudioSource::setStrength(float v) { SetF(AL_ROLLOFF_FACTOR, v > 0.f ? 1.f / v : 0.f); }
void AudioSource::setMinDistance(float v) { SetF(AL_REFERENCE_DISTANCE, v); }
void AudioSource::setMaxAttenuationDistance(float v) { SetF(AL_MAX_DISTANCE, v); }
void AudioSource::setPitch(float v) { SetF(AL_PITCH, v); }
void AudioSource::setVolume(float v) { SetF(AL_GAIN, v); }
void AudioSource::setMinVolume(float v) { SetF(AL_MIN_GAIN, v); }
void AudioSource::setMaxVolume(float v) { SetF(AL_MAX_GAIN, v); }
void AudioSource::setInnerConeAngle(float v) { SetF(AL_CONE_INNER_ANGLE, v); }
void AudioSource::setOuterConeAngle(float v) { SetF(AL_CONE_OUTER_ANGLE, v); }
void AudioSource::setOuterConeVolume(float v) { SetF(AL_CONE_OUTER_GAIN, v); }

void AudioSource::setDopplerStrength(float v)
{
    SOURCE_LOCK;
    m_dopplerStrength = v;
}

void AudioSource::setDopplerVelocity(const Vec3& v)
{
    SOURCE_LOCK;
    m_dopplerVelocity = v;
}

void AudioSource::move(const Vec3& position)
{
    SOURCE_LOCK;
    // The old position has to be read before it is overwritten. The velocity is the distance
    // covered by this call, whatever time has passed: from x = 1 to x = 3 gives 2.
    const Vec3 old = getPosition();
    setVelocity(Vec3{position.x - old.x, position.y - old.y, position.z - old.z});
    setPosition(position);
}

Vec3 AudioSource::getPosition() { return Get3(AL_POSITION); }
Vec3 AudioSource::getVelocity() { return Get3(AL_VELOCITY); }
Vec3 AudioSource::getDirection() { return Get3(AL_DIRECTION); }
float AudioSource::getRolloffFactor() { return GetF(AL_ROLLOFF_FACTOR); }
float AudioSource::getStrength()
{
    const float rolloff = getRolloffFactor();
    return rolloff > 0.f ? 1.f / rolloff : 0.f;
}
float AudioSource::getMinDistance() { return GetF(AL_REFERENCE_DISTANCE); }
float AudioSource::getMaxDistance() { return GetF(AL_MAX_DISTANCE); }
float AudioSource::getPitch() { return GetF(AL_PITCH); }
float AudioSource::getVolume() { return GetF(AL_GAIN); }
float AudioSource::getMinVolume() { return GetF(AL_MIN_GAIN); }
float AudioSource::getMaxVolume() { return GetF(AL_MAX_GAIN); }
float AudioSource::getInnerConeAngle() { return GetF(AL_CONE_INNER_ANGLE); }
float AudioSource::getOuterConeAngle() { return GetF(AL_CONE_OUTER_ANGLE); }
float AudioSource::getOuterConeVolume() { return GetF(AL_CONE_OUTER_GAIN); }

float AudioSource::getDopplerStrength()
{
    SOURCE_LOCK;
    return m_dopplerStrength;
}

Vec3 AudioSource::getDopplerVelocity()
{
    SOURCE_LOCK;
    return m_dopplerVelocity;
}

void AudioSource::registerEventHandler(ISourceEventHandler* handler)
{
    SOURCE_LOCK;
    // Null and repeated handlers are ignored, so a handler hears an event once. The list does not
    // own its handlers; they have to outlive their registration.
    if (handler && std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end())
        m_handlers.push_back(handler);
}

void AudioSource::unRegisterAllEventHandlers()
{
    SOURCE_LOCK;
    m_handlers.clear();
}

// ------------------------------------------------------------- PluginRegistry

PluginRegistry& PluginRegistry::Get()
{
    static PluginRegistry registry;
    return registry;
}

// Runs the plug-in's own install step before taking the lock, so that step may use the registry.
// If it fails, nothing is stored and no reference is taken.
bool PluginRegistry::installPlugin(IAudioPlugin* plugin, const char* name)
{
    if (!plugin || !plugin->installPlugin())
        return false;
    const std::string key = name ? name : plugin->getPluginName();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Grabbed before the old entry is dropped: when the same plug-in is installed again under its
    // name, its count cannot reach zero in between.
    plugin->grab();
    auto it = m_plugins.find(key);
    if (it != m_plugins.end())
        it->second->drop();
    m_plugins[key] = plugin;
    return true;
}

void PluginRegistry::uninstallPlugin(const char* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_plugins.find(name ? name : "");
    if (it == m_plugins.end())
        return;
    // Called with the registry locked. The mutex is not recursive, so the plug-in must not call
    // the registry from here.
    it->second->uninstallPlugin();
    it->second->drop();
    m_plugins.erase(it);
}

bool PluginRegistry::checkForPlugin(const char* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plugins.count(name ? name : "") > 0;
}

// Returns a copy, so the lock is free again while the caller runs the plug-ins' callbacks. The
// pointers carry no reference of their own.
std::vector<IAudioPlugin*> PluginRegistry::getPlugins()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<IAudioPlugin*> plugins;
    for (auto& entry : m_plugins)
        plugins.push_back(entry.second);
    return plugins;
}

// ----------------------------------------------------------------- DeviceList

DeviceList::DeviceList()
{
    // With this extension OpenAL lists the full set of outputs; without it the basic list is used.
    // List and default name must come from the same set, or the default might not be found in the
    // list.
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    m_devices = SplitList(alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER));
    const ALCchar* def = alcGetString(nullptr, all ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER : ALC_DEFAULT_DEVICE_SPECIFIER);
    m_default = def ? def : "";
}

std::string DeviceList::getDeviceName(unsigned int index) const
{
    return index < m_devices.size() ? m_devices[index] : std::string();
}

// --------------------------------------------------------------- AudioManager

AudioManager::AudioManager()
{
    // m_ownDecoders owns the two built-in factories, while m_decoders holds plain pointers for
    // lookup. Removing or replacing an entry there therefore deletes no factory.
    m_ownDecoders["wav"].reset(new DecoderFactory<WaveDecoder>());
    m_ownDecoders["ogg"].reset(new DecoderFactory<OggDecoder>());
    for (auto& entry : m_ownDecoders)
        m_decoders[entry.first] = entry.second.get();
    // Runs after the built-in decoders are in the table, so a plug-in can replace one by
    // registering its own factory for "wav" or "ogg".
    for (IAudioPlugin* plugin : PluginRegistry::Get().getPlugins())
        plugin->onCreateAudioManager(this);
}

AudioManager::~AudioManager()
{
    // Plug-ins are told last, when the update thread has ended and the sources are gone.
    shutDown();
    for (IAudioPlugin* plugin : PluginRegistry::Get().getPlugins())
        plugin->onDestroyAudioManager(this);
}

// Takes over the device: on failure it is closed here and the caller must not close it again. A
// frequency of 0 or less leaves the choice to OpenAL.
bool AudioManager::OpenContext(void* device, int frequency)
{
    ALCint attrs[] = {ALC_FREQUENCY, frequency, 0};
    ALCcontext* context = alcCreateContext((ALCdevice*)device, frequency > 0 ? attrs : nullptr);
    if (!context || !alcMakeContextCurrent(context))
    {
        if (context)
            alcDestroyContext(context);
        alcCloseDevice((ALCdevice*)device);
        return false;
    }
    m_device = device;
    m_context = context;
    return true;
}

bool AudioManager::initialize(const char* deviceName, int outputFrequency, int effectSlots)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A second call changes nothing: the open device stays, whatever name or frequency is asked
    // for.
    if (m_context)
        return true;
    const char* name = deviceName && *deviceName ? deviceName : nullptr;
    AlsaMessages::TakeFirst();
    ALCdevice* device = alcOpenDevice(name);
    if (!device)
    {
        // one line, with what ALSA said first (no sound card, say) as its reason
        Logger::Get().logCritical("AudioManager", "Failed to create the OpenAL device %s%s.", name ? name : "(default)",
                                  AlsaMessages::TakeReason().c_str());
        return false;
    }
    if (!OpenContext(device, outputFrequency))
    {
        Logger::Get().logCritical("AudioManager", "Failed to create the OpenAL context.");
        return false;
    }
    Logger::Get().logInfo("AudioManager", "OpenAL Version: %s", (const char*)alGetString(AL_VERSION));
    Logger::Get().logInfo("AudioManager", "Vendor: %s", (const char*)alGetString(AL_VENDOR));
    Logger::Get().logInfo("AudioManager", "Open Device: %s",
                          (const char*)alcGetString(device, ALC_ALL_DEVICES_SPECIFIER));
    m_loopback = false;
    // The new thread waits for the lock held here and ends at once if it then finds m_running
    // false. No older thread can be left in m_thread, because shutDown joins it before it clears
    // m_context.
    m_running = true;
    m_thread = std::thread(&AudioManager::UpdateLoop, this);
    return true;
}

bool AudioManager::initializeLoopback(int frequency)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Unlike initialize, this returns false when a device is already open.
    if (m_context || !alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return false;
    auto open = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
    ALCdevice* device = open ? open(nullptr) : nullptr;
    if (!device)
        return false;
    // Fixes the output at 16-bit stereo, which the pointer step in renderLoopback depends on.
    ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                      ALC_FREQUENCY, frequency, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context))
    {
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    m_device = device;
    m_context = context;
    m_loopback = true;
    return true;
}

bool AudioManager::renderLoopback(short* output, int frames)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_loopback || !m_context)
        return false;
    static auto render = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
    // Render in small steps so the queues are refilled as a real device would.
    while (frames > 0)
    {
        // 2500 frames are rendered as 1024, 1024 and 452. A frame is two shorts, so the output
        // moves on by 2048, 2048 and 904, and the caller's array needs room for 5000.
        const int step = std::min(frames, 1024);
        update();
        render((ALCdevice*)m_device, output, step);
        output += step * 2;
        frames -= step;
    }
    return true;
}

void AudioManager::UpdateLoop()
{
    for (;;)
    {
        {
            // The inner block gives the lock back before the sleep, so other threads can reach the
            // manager between passes. Ten milliseconds is short next to the length of a full
            // queue.
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            if (!m_running)
                return;
            update();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// May be called again, as the destructor does; with no context there is nothing left to close. It
// must not run on the update thread, for instance from an event handler there, because a thread
// cannot join itself.
void AudioManager::shutDown()
{
    {
        // The lock is released before the join: the thread needs it to see that m_running is
        // false, and would otherwise wait forever. For the same reason the caller must not hold
        // mutex().
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_running = false;
    }
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Comes before the context is destroyed, because deleting sources and buffers needs a current
    // context.
    releaseAllSources();
    if (m_context)
    {
        // OpenAL wants this order: the context is no longer current when it is destroyed, and the
        // device is closed after its context is gone.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext((ALCcontext*)m_context);
        alcCloseDevice((ALCdevice*)m_device);
        Logger::Get().logInfo("AudioManager", "Manager successfully shutdown.");
    }
    m_context = nullptr;
    m_device = nullptr;
    m_loopback = false;
}

bool AudioManager::isInitialized()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_context != nullptr;
}

void AudioManager::update()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::vector<AudioSource*> sources = m_sources;
    // Sources that were never started, were stopped or have run out are passed over and get no
    // onUpdate.
    for (AudioSource* source : sources)
        if (source->m_wantPlay)
            source->update();
}

// Takes over the decoder on every path: it is dropped here if not valid, and otherwise by the
// source's destructor. The caller holds the lock. The name is used in log lines and is not a
// lookup key.
AudioSource* AudioManager::CreateFromDecoder(const char* name, IAudioDecoder* decoder)
{
    if (!decoder->isValid())
    {
        Logger::Get().logError("AudioManager", "Failed to create audio source %s: the data cannot be decoded.",
                               name ? name : "");
        decoder->drop();
        return nullptr;
    }
    AudioSource* source = new AudioSource(this, decoder);
    if (!source->m_source)
    {
        delete source;
        return nullptr;
    }
    m_sources.push_back(source);
    Logger::Get().logDebug("AudioManager", "Audio source %s created (%s).", name ? name : "", decoder->getType());
    return source;
}

AudioSource* AudioManager::create(const char* name, const char* filename, int fd, bool stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The lookup may come before the check for a null filename, since LowerExtension turns null
    // into an empty key.
    IAudioDecoderFactory* factory = getAudioDecoderFactory(LowerExtension(filename).c_str());
    if (!m_context || !factory || !filename)
    {
        if (m_context && filename)
            Logger::Get().logError("AudioManager", "No decoder for %s.", filename);
        // The descriptor belongs to this call even when it fails early, so it is closed here too.
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    IDataSource* data = nullptr;
    if (stream)
        data = new FileSource(fd);
    else
    {
        const std::vector<char> bytes = MemorySource::ReadDescriptor(fd);
        if (fd >= 0)
            ::close(fd);
        data = new MemorySource(bytes.data(), bytes.size());
    }
    if (!data->isValid())
    {
        Logger::Get().logError("AudioManager", "Failed to open %s.", filename);
        data->drop();
        return nullptr;
    }
    IAudioDecoder* decoder = factory->CreateAudioDecoder(data);
    // Gives up this method's own reference; a decoder that goes on reading from the data has to
    // hold one itself.
    data->drop();
    return CreateFromDecoder(name, decoder);
}

// The extension may be "wav", ".wav" or a whole file name, as LowerExtension reduces them to the
// same key. A missing decoder gives null without a log line.
AudioSource* AudioManager::createFromMemory(const char* name, const char* data, size_t length, const char* extension)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    IAudioDecoderFactory* factory = getAudioDecoderFactory(LowerExtension(extension).c_str());
    if (!m_context || !factory)
        return nullptr;
    MemorySource* source = new MemorySource(data, length);
    IAudioDecoder* decoder = factory->CreateAudioDecoder(source);
    source->drop();
    return CreateFromDecoder(name, decoder);
}

AudioSource* AudioManager::createFromRaw(const char* name, const char* data, size_t length, unsigned int frequency,
                                         int format)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_context)
        return nullptr;
    MemorySource* source = new MemorySource(data, length);
    IAudioDecoder* decoder = new RawDecoder(source, frequency, format);
    source->drop();
    return CreateFromDecoder(name, decoder);
}

// Deletes the source however many references are still out. The pointer is first looked up by
// address alone, so null or an already released source is ignored without being touched.
void AudioManager::release(AudioSource* source)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = std::find(m_sources.begin(), m_sources.end(), source);
    if (it == m_sources.end())
        return;
    // Taken off the list before the event, so a handler that releases the same source again finds
    // nothing and it is not deleted twice.
    m_sources.erase(it);
    source->Fire(&ISourceEventHandler::onRelease);
    delete source;
}

void AudioManager::releaseAllSources()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // release erases from m_sources, so the loop needs a copy. A source that a handler has
    // released in the meantime is skipped by the lookup in release.
    const std::vector<AudioSource*> sources = m_sources;
    for (AudioSource* source : sources)
        release(source);
}

size_t AudioManager::getSourceCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_sources.size();
}

// Replaces the factory already held for that extension. The manager does not own it, so it has to
// stay alive while it is registered.
void AudioManager::registerAudioDecoder(IAudioDecoderFactory* factory, const char* extension)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (factory && extension)
        m_decoders[LowerExtension(extension)] = factory;
}

void AudioManager::unRegisterAudioDecoder(const char* extension)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_decoders.erase(LowerExtension(extension));
}

IAudioDecoderFactory* AudioManager::getAudioDecoderFactory(const char* extension)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_decoders.find(LowerExtension(extension));
    return it == m_decoders.end() ? nullptr : it->second;
}

// Ends in an open if, and the statement written after the macro is its body. The listener belongs
// to the context, so without one setters do nothing and getters return their zero values; a value
// set before initialize is not kept.
#define LISTENER_LOCK                                                                                                  \
    std::lock_guard<std::recursive_mutex> lock(m_mutex);                                                               \
    if (!m_context)

void AudioManager::setPosition(const Vec3& v)
{
    LISTENER_LOCK return;
    alListener3f(AL_POSITION, v.x, v.y, v.z);
}

void AudioManager::setVelocity(const Vec3& v)
{
    LISTENER_LOCK return;
    alListener3f(AL_VELOCITY, v.x, v.y, v.z);
}

void AudioManager::setDirection(const Vec3& v)
{
    LISTENER_LOCK return;
    float orientation[6];
    // OpenAL keeps the listener's orientation as six floats, three for the direction and three for
    // the up vector, set together. Reading them first preserves the up vector.
    alGetListenerfv(AL_ORIENTATION, orientation);
    orientation[0] = v.x;
    orientation[1] = v.y;
    orientation[2] = v.z;
    alListenerfv(AL_ORIENTATION, orientation);
}

void AudioManager::setUpVector(const Vec3& v)
{
    LISTENER_LOCK return;
    float orientation[6];
    // The same read and write back as in setDirection, this time preserving the direction in the
    // first three floats.
    alGetListenerfv(AL_ORIENTATION, orientation);
    orientation[3] = v.x;
    orientation[4] = v.y;
    orientation[5] = v.z;
    alListenerfv(AL_ORIENTATION, orientation);
}

void AudioManager::setMasterVolume(float volume)
{
    LISTENER_LOCK return;
    alListenerf(AL_GAIN, volume);
}

void AudioManager::move(const Vec3& position)
{
    LISTENER_LOCK return;
    // getPosition takes the lock a second time, which the recursive mutex allows. As with a
    // source, the velocity becomes the distance moved in this call, not a speed per second.
    const Vec3 old = getPosition();
    alListener3f(AL_VELOCITY, position.x - old.x, position.y - old.y, position.z - old.z);
    alListener3f(AL_POSITION, position.x, position.y, position.z);
}

Vec3 AudioManager::getPosition()
{
    Vec3 v;
    LISTENER_LOCK return v;
    alGetListener3f(AL_POSITION, &v.x, &v.y, &v.z);
    return v;
}

Vec3 AudioManager::getVelocity()
{
    Vec3 v;
    LISTENER_LOCK return v;
    alGetListener3f(AL_VELOCITY, &v.x, &v.y, &v.z);
    return v;
}

Vec3 AudioManager::getDirection()
{
    Vec3 v;
    LISTENER_LOCK return v;
    float orientation[6];
    alGetListenerfv(AL_ORIENTATION, orientation);
    return Vec3{orientation[0], orientation[1], orientation[2]};
}

Vec3 AudioManager::getUpVector()
{
    Vec3 v;
    LISTENER_LOCK return v;
    float orientation[6];
    alGetListenerfv(AL_ORIENTATION, orientation);
    return Vec3{orientation[3], orientation[4], orientation[5]};
}

float AudioManager::getMasterVolume()
{
    float volume = 0.f;
    LISTENER_LOCK return volume;
    alGetListenerf(AL_GAIN, &volume);
    return volume;
}
} // namespace AudioLib
