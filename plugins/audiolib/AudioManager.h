#pragma once
// The audio library over OpenAL Soft: a manager that owns the device, the
// listener and every source, decodes through registered decoder factories
// (by file extension) and keeps the sources' buffer queues filled on its own
// update thread.
//
// How the 55 source operations of the plug-in reach OpenAL:
//
// | operation                              | OpenAL                                        |
// |----------------------------------------|-----------------------------------------------|
// | play, play2d, play3d, pause, stop      | alSourcePlay / alSourcePause / alSourceStop;  |
// |                                        | play2d: AL_SOURCE_RELATIVE on, position 0,    |
// |                                        | rolloff 0; play3d: relative off, position and |
// |                                        | strength set first                            |
// | loop, isLooping                        | kept by the layer: the stream restarts at its |
// |                                        | end (AL_LOOPING cannot loop a queue)          |
// | seek, getTotal*/getCurrent*/           | the decoder (its positions, sizes and time);  |
// | getCompressed*                         | a seek refills the queue                      |
// | update                                 | refills processed buffers (update thread)     |
// | drop                                   | the layer's reference count (never the        |
// |                                        | manager's own reference)                      |
// | isValid                                | an OpenAL source and a valid decoder exist    |
// | isPlaying/isPaused/isStopped           | AL_SOURCE_STATE (a stream between buffers     |
// |                                        | counts as playing)                            |
// | setPosition/Velocity/Direction, move   | AL_POSITION / AL_VELOCITY / AL_DIRECTION;     |
// |                                        | move sets AL_VELOCITY to the displacement     |
// | setRolloffFactor                       | AL_ROLLOFF_FACTOR                             |
// | setStrength                            | no OpenAL property: AL_ROLLOFF_FACTOR becomes |
// |                                        | 1 / strength (0 for strength <= 0)            |
// | setMinDistance / setMaxDistance        | AL_REFERENCE_DISTANCE / AL_MAX_DISTANCE       |
// | setPitch / setVolume                   | AL_PITCH / AL_GAIN                            |
// | setMinVolume / setMaxVolume            | AL_MIN_GAIN / AL_MAX_GAIN                     |
// | setInner/OuterConeAngle                | AL_CONE_INNER_ANGLE / AL_CONE_OUTER_ANGLE     |
// | setOuterConeVolume                     | AL_CONE_OUTER_GAIN                            |
// | setDopplerStrength, setDopplerVelocity | no per-source property in OpenAL: the layer   |
// |                                        | keeps the values and returns them             |
// | get*                                   | the same properties read back                 |
// | registerEventHandler, unRegisterAll... | the layer's handler list; events: onUpdate,   |
// |                                        | onRelease, onPlay, onStop, onPause            |
#include "plugins/audiolib/AudioDecoder.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AudioLib
{
struct Vec3
{
    float x = 0.f, y = 0.f, z = 0.f;
};

class ISourceEventHandler
{
public:
    virtual ~ISourceEventHandler() = default;
    virtual void onUpdate() = 0;
    virtual void onRelease() = 0;
    virtual void onPlay() = 0;
    virtual void onStop() = 0;
    virtual void onPause() = 0;
};

class AudioManager;

/// One sound: an OpenAL source fed from a decoder through a queue of
/// buffers. Owned by its manager; every operation takes the manager's lock.
class AudioSource
{
public:
    bool play();
    bool play2d(bool loop);
    bool play3d(const Vec3& position, float strength, bool loop);
    void pause();
    void stop();
    void loop(bool loop);
    bool seek(float seconds, bool relative);
    float getTotalAudioTime();
    int getTotalAudioSize();
    int getCompressedAudioSize();
    float getCurrentAudioTime();
    int getCurrentAudioPosition();
    int getCurrentCompressedAudioPosition();
    bool update();
    /// Takes a reference; drop gives one back (true when only the manager's
    /// own reference is left). The manager's reference ends with release.
    void grab();
    bool drop();
    bool isValid();
    bool isPlaying();
    bool isPaused();
    bool isStopped();
    bool isLooping();
    void setPosition(const Vec3& v);
    void setVelocity(const Vec3& v);
    void setDirection(const Vec3& v);
    void setRolloffFactor(float v);
    void setStrength(float v);
    void setMinDistance(float v);
    void setMaxAttenuationDistance(float v);
    void setPitch(float v);
    void setVolume(float v);
    void setMinVolume(float v);
    void setMaxVolume(float v);
    void setInnerConeAngle(float v);
    void setOuterConeAngle(float v);
    void setOuterConeVolume(float v);
    void setDopplerStrength(float v);
    void setDopplerVelocity(const Vec3& v);
    void move(const Vec3& position);
    Vec3 getPosition();
    Vec3 getVelocity();
    Vec3 getDirection();
    float getRolloffFactor();
    float getStrength();
    float getMinDistance();
    float getMaxDistance();
    float getPitch();
    float getVolume();
    float getMinVolume();
    float getMaxVolume();
    float getInnerConeAngle();
    float getOuterConeAngle();
    float getOuterConeVolume();
    float getDopplerStrength();
    Vec3 getDopplerVelocity();
    void registerEventHandler(ISourceEventHandler* handler);
    void unRegisterAllEventHandlers();

private:
    friend class AudioManager;
    AudioSource(AudioManager* manager, IAudioDecoder* decoder);
    ~AudioSource();
    /// Decodes into one buffer; false when the stream has nothing more.
    bool FillBuffer(unsigned int buffer);
    /// Stops OpenAL, empties the queue and refills it from the decoder.
    void Restart(bool play);
    void Fire(void (ISourceEventHandler::*event)());
    float GetF(int param);
    Vec3 Get3(int param);
    void SetF(int param, float v);
    void Set3(int param, const Vec3& v);

    AudioManager* m_manager;
    IAudioDecoder* m_decoder;
    unsigned int m_source = 0;
    unsigned int m_buffers[4] = {};
    int m_alFormat = 0;
    bool m_loop = false;
    bool m_streamEnded = false;
    bool m_wantPlay = false;
    bool m_errorLogged = false;
    int m_refs = 1;
    float m_dopplerStrength = 1.f;
    Vec3 m_dopplerVelocity;
    std::vector<ISourceEventHandler*> m_handlers;
};

class IAudioPlugin;

/// Installed plug-ins hear of each manager created and destroyed.
class PluginRegistry
{
public:
    static PluginRegistry& Get();
    /// Takes one reference of the plug-in.
    bool installPlugin(IAudioPlugin* plugin, const char* name);
    void uninstallPlugin(const char* name);
    bool checkForPlugin(const char* name);
    std::vector<IAudioPlugin*> getPlugins();

private:
    std::mutex m_mutex;
    std::map<std::string, IAudioPlugin*> m_plugins;
};

class IAudioPlugin : public RefCounted
{
public:
    virtual bool installPlugin() = 0;
    virtual const char* getPluginName() = 0;
    virtual void uninstallPlugin() = 0;
    virtual void onCreateAudioManager(AudioManager* manager) = 0;
    virtual void onDestroyAudioManager(AudioManager* manager) = 0;
};

/// The names of the playback devices and the default one.
class DeviceList
{
public:
    DeviceList();
    unsigned int getDeviceCount() const { return (unsigned int)m_devices.size(); }
    std::string getDeviceName(unsigned int index) const;
    std::string getDefaultDeviceName() const { return m_default; }

private:
    std::vector<std::string> m_devices;
    std::string m_default;
};

class AudioManager
{
public:
    AudioManager();
    ~AudioManager();

    /// Opens the device (empty or null name: the default) and starts the update thread.
    bool initialize(const char* deviceName, int outputFrequency, int effectSlots);
    /// Opens OpenAL Soft's loopback device instead: nothing plays, the mix is
    /// taken with renderLoopback and the queues are refilled there (no thread).
    bool initializeLoopback(int frequency);
    /// Renders frames of 16-bit stereo from the loopback device.
    bool renderLoopback(short* output, int frames);
    /// Ends every source and closes the device.
    void shutDown();
    bool isInitialized();
    /// Refills every playing source's queue.
    void update();

    /// A source over a file the caller opened (fd, taken over and closed here; -1 when it
    /// could not be opened): streamed from it, or read whole first. The decoder is the one
    /// registered for the extension of filename, which names the file in log lines.
    AudioSource* create(const char* name, const char* filename, int fd, bool stream);
    AudioSource* createFromMemory(const char* name, const char* data, size_t length, const char* extension);
    AudioSource* createFromRaw(const char* name, const char* data, size_t length, unsigned int frequency, int format);
    void release(AudioSource* source);
    void releaseAllSources();
    size_t getSourceCount();

    void registerAudioDecoder(IAudioDecoderFactory* factory, const char* extension);
    void unRegisterAudioDecoder(const char* extension);
    IAudioDecoderFactory* getAudioDecoderFactory(const char* extension);

    void setPosition(const Vec3& v);
    void setDirection(const Vec3& v);
    void setUpVector(const Vec3& v);
    void setVelocity(const Vec3& v);
    void setMasterVolume(float volume);
    void move(const Vec3& position);
    Vec3 getPosition();
    Vec3 getDirection();
    Vec3 getUpVector();
    Vec3 getVelocity();
    float getMasterVolume();

    std::recursive_mutex& mutex() { return m_mutex; }

private:
    AudioSource* CreateFromDecoder(const char* name, IAudioDecoder* decoder);
    bool OpenContext(void* device, int frequency);
    void UpdateLoop();

    std::recursive_mutex m_mutex;
    void* m_device = nullptr;
    void* m_context = nullptr;
    bool m_loopback = false;
    std::vector<AudioSource*> m_sources;
    std::map<std::string, IAudioDecoderFactory*> m_decoders;
    std::map<std::string, std::unique_ptr<IAudioDecoderFactory>> m_ownDecoders;
    std::thread m_thread;
    bool m_running = false;
};
} // namespace AudioLib
