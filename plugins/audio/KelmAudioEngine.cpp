/*
 * Puts the audio library behind the engine's sound interfaces: it creates and frees sources,
 * places the listener, and passes on log lines and source events. A create call lets the library
 * make a source, then wraps it and files the wrapper under its name; from then on the caller works
 * with the wrapper, which forwards to the library. Vectors pass through one conversion in both
 * directions, steered by a coordinate setting that all engines and sources share. Library sources
 * end before their wrappers are deleted, because a wrapper can be the one receiving the source's
 * events.
 */
#include "plugins/audio/KelmAudioEngine.h"

#include "app/ClassDescriptor.h"
#include "io/PathResolver.h"
#include "plugins/audio/KelmAudioCapture.h"
#include "plugins/audio/MP3DecoderPlugin.h"
#include "plugins/audiolib/AudioLogger.h"

#include <AL/al.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace KelmEngine
{
namespace
{
// One setting for the whole process: 1 passes vectors unchanged, any other value mirrors z.
// Atomic, so it can be set while another thread converts a vector.
std::atomic<int> g_coordinateSystem{1};
// Backs the pointers returned by getAvailableDeviceName and getDefaultDeviceName. The next call of
// either on the same thread overwrites the characters, so callers copy the name if they need it
// longer.
thread_local std::string t_deviceName;

AudioLib::Vec3 ToLib(const KELMVECTOR3& v)
{
    const KELMVECTOR3 f = FixCoordinate(v);
    return AudioLib::Vec3{f.x, f.y, f.z};
}

// Uses the same conversion as ToLib, which works because mirroring z twice gives the first value
// again.
KELMVECTOR3 FromLib(const AudioLib::Vec3& v) { return FixCoordinate(KELMVECTOR3(v.x, v.y, v.z)); }

/// Carries the library's log lines to the function the engine registered.
class KelmAudioLogReceiver : public AudioLib::ILogReceiver
{
public:
    explicit KelmAudioLogReceiver(IKelmAudioEngine::LogReceiverFunc func) : m_func(func) {}
    // Passes on the text alone; sender, level and time are dropped. Without a function the line is
    // swallowed.
    bool OnLogMessage(const char* sender, const char* message, AudioLib::LogLevel level, float time) override
    {
        if (m_func)
            m_func(message);
        return true;
    }

private:
    IKelmAudioEngine::LogReceiverFunc m_func;
};

// Guards g_logReceiver, which registerLogReceiver creates and an engine's destructor deletes.
std::mutex g_receiverMutex;
// Belongs to the process and not to one engine. The library's logger is given this pointer, so it
// has to be unregistered there before it is deleted.
KelmAudioLogReceiver* g_logReceiver = nullptr;

class CAudioEngineClassDesc : public ClassDescriptor
{
public:
    // Cast to the interface before it turns into a void pointer: the receiver can only cast back
    // to the exact type the pointer was made from, and that type is IKelmAudioEngine.
    void* Create(bool loading) override { return static_cast<IKelmAudioEngine*>(new CKelmAudioEngine()); }
    const char* ClassName() override { return "IKelmAudioEngine"; }
    Class_ID ClassID() override { return Class_ID(AUDIO_ENGINE_CLASS_ID_A, AUDIO_ENGINE_CLASS_ID_B); }
    const char* Category() override { return "AudioEngine"; }
    void* InstanceHandle() override { return Instance; }

    static void* Instance;
};
void* CAudioEngineClassDesc::Instance = nullptr;
} // namespace

// Mirrors z when the setting is not 1: (1, 2, 3) becomes (1, 2, -3). The setting is read at each
// call, and vectors already handed to the library are not converted again when it changes. A
// position set under 1 and read back under 0 therefore comes out with its z negated.
KELMVECTOR3 FixCoordinate(const KELMVECTOR3& v)
{
    return g_coordinateSystem == 1 ? v : KELMVECTOR3(v.x, v.y, -v.z);
}

// One descriptor for the process, built on the first call and kept until exit; callers must not
// delete it.
ClassDescriptor* AudioEngine_GetClassDesc()
{
    static CAudioEngineClassDesc desc;
    return &desc;
}

// ------------------------------------------------------------ CKelmAudioSource

bool CKelmAudioSource::play() { return m_source->play(); }
bool CKelmAudioSource::play2d(const bool toLoop) { return m_source->play2d(toLoop); }
// Only the position is converted; strength and looping do not depend on the coordinate system.
bool CKelmAudioSource::play3d(const KELMVECTOR3& position, const float soundstr, const bool toLoop)
{
    return m_source->play3d(ToLib(position), soundstr, toLoop);
}
void CKelmAudioSource::pause() { m_source->pause(); }
void CKelmAudioSource::stop() { m_source->stop(); }
void CKelmAudioSource::loop(const bool toLoop) { m_source->loop(toLoop); }
bool CKelmAudioSource::seek(const float& seconds, bool relative) { return m_source->seek(seconds, relative); }
float CKelmAudioSource::getTotalAudioTime() { return m_source->getTotalAudioTime(); }
int CKelmAudioSource::getTotalAudioSize() { return m_source->getTotalAudioSize(); }
int CKelmAudioSource::getCompressedAudioSize() { return m_source->getCompressedAudioSize(); }
float CKelmAudioSource::getCurrentAudioTime() { return m_source->getCurrentAudioTime(); }
int CKelmAudioSource::getCurrentAudioPosition() { return m_source->getCurrentAudioPosition(); }
int CKelmAudioSource::getCurrentCompressedAudioPosition() { return m_source->getCurrentCompressedAudioPosition(); }
bool CKelmAudioSource::update() { return m_source->update(); }
bool CKelmAudioSource::drop() { return m_source->drop(); }
bool CKelmAudioSource::isValid() const { return m_source->isValid(); }
bool CKelmAudioSource::isPlaying() const { return m_source->isPlaying(); }
bool CKelmAudioSource::isPaused() const { return m_source->isPaused(); }
bool CKelmAudioSource::isStopped() const { return m_source->isStopped(); }
bool CKelmAudioSource::isLooping() const { return m_source->isLooping(); }
// Every vector setter converts on the way in and its getter converts back, so callers stay in the
// engine's coordinates throughout. A new vector property needs both halves, or its z comes back
// with the wrong sign in mirrored mode.
void CKelmAudioSource::setPosition(const KELMVECTOR3& v) { m_source->setPosition(ToLib(v)); }
void CKelmAudioSource::setVelocity(const KELMVECTOR3& v) { m_source->setVelocity(ToLib(v)); }
void CKelmAudioSource::setDirection(const KELMVECTOR3& v) { m_source->setDirection(ToLib(v)); }
void CKelmAudioSource::setRolloffFactor(const float& v) { m_source->setRolloffFactor(v); }
void CKelmAudioSource::setStrength(const float& v) { m_source->setStrength(v); }
void CKelmAudioSource::setMinDistance(const float& v) { m_source->setMinDistance(v); }
void CKelmAudioSource::setMaxDistance(const float& v) { m_source->setMaxAttenuationDistance(v); }
void CKelmAudioSource::setPitch(const float& v) { m_source->setPitch(v); }
void CKelmAudioSource::setVolume(const float& v) { m_source->setVolume(v); }
void CKelmAudioSource::setMinVolume(const float& v) { m_source->setMinVolume(v); }
void CKelmAudioSource::setMaxVolume(const float& v) { m_source->setMaxVolume(v); }
void CKelmAudioSource::setInnerConeAngle(const float& v) { m_source->setInnerConeAngle(v); }
void CKelmAudioSource::setOuterConeAngle(const float& v) { m_source->setOuterConeAngle(v); }
void CKelmAudioSource::setOuterConeVolume(const float& v) { m_source->setOuterConeVolume(v); }
void CKelmAudioSource::setDopplerStrength(const float& v) { m_source->setDopplerStrength(v); }
void CKelmAudioSource::setDopplerVelocity(const KELMVECTOR3& v) { m_source->setDopplerVelocity(ToLib(v)); }
// An offset is converted like a position. Mirroring only flips a sign, so the sum of mirrored
// vectors equals the mirrored sum.
void CKelmAudioSource::move(const KELMVECTOR3& v) { m_source->move(ToLib(v)); }
KELMVECTOR3 CKelmAudioSource::getPosition() const { return FromLib(m_source->getPosition()); }
KELMVECTOR3 CKelmAudioSource::getVelocity() const { return FromLib(m_source->getVelocity()); }
KELMVECTOR3 CKelmAudioSource::getDirection() const { return FromLib(m_source->getDirection()); }
float CKelmAudioSource::getRolloffFactor() const { return m_source->getRolloffFactor(); }
float CKelmAudioSource::getStrength() const { return m_source->getStrength(); }
float CKelmAudioSource::getMinDistance() const { return m_source->getMinDistance(); }
float CKelmAudioSource::getMaxDistance() const { return m_source->getMaxDistance(); }
float CKelmAudioSource::getPitch() const { return m_source->getPitch(); }
float CKelmAudioSource::getVolume() const { return m_source->getVolume(); }
float CKelmAudioSource::getMinVolume() const { return m_source->getMinVolume(); }
float CKelmAudioSource::getMaxVolume() const { return m_source->getMaxVolume(); }
float CKelmAudioSource::getInnerConeAngle() const { return m_source->getInnerConeAngle(); }
float CKelmAudioSource::getOuterConeAngle() const { return m_source->getOuterConeAngle(); }
float CKelmAudioSource::getOuterConeVolume() const { return m_source->getOuterConeVolume(); }
float CKelmAudioSource::getDopplerStrength() const { return m_source->getDopplerStrength(); }
KELMVECTOR3 CKelmAudioSource::getDopplerVelocity() const { return FromLib(m_source->getDopplerVelocity()); }

// Takes one handler at a time: while one is set, further ones are ignored until
// unRegisterAllEventHandlers. The library is given the wrapper itself as its handler, and the
// wrapper passes events on to m_handler.
void CKelmAudioSource::registerEventHandler(IAudioSourceEventHandler* handler)
{
    if (m_handler || !m_source)
        return;
    // Set before the library learns of the wrapper, so the first event already finds its receiver.
    m_handler = handler;
    m_source->registerEventHandler(this);
}

// Clears the handler first, so an event raised while the library unregisters ends in Forward and
// no longer reaches it.
void CKelmAudioSource::unRegisterAllEventHandlers()
{
    m_handler = nullptr;
    m_source->unRegisterAllEventHandlers();
}

// Calls the given event on the registered handler, or does nothing when there is none. The five
// event methods below differ only in the member they name.
void CKelmAudioSource::Forward(void (IAudioSourceEventHandler::*event)())
{
    if (m_handler)
        (m_handler->*event)();
}
void CKelmAudioSource::onUpdate() { Forward(&IAudioSourceEventHandler::onUpdate); }
void CKelmAudioSource::onRelease() { Forward(&IAudioSourceEventHandler::onRelease); }
void CKelmAudioSource::onPlay() { Forward(&IAudioSourceEventHandler::onPlay); }
void CKelmAudioSource::onStop() { Forward(&IAudioSourceEventHandler::onStop); }
void CKelmAudioSource::onPause() { Forward(&IAudioSourceEventHandler::onPause); }

// ------------------------------------------------------------ CKelmAudioEngine

CKelmAudioEngine::CKelmAudioEngine()
{
    // Installed before the manager exists: the library tells installed
    // plug-ins of each new manager, and the MP3 plug-in registers "mp3" then.
    m_mp3Plugin = new AudioLib::cMP3DecoderPlugin();
    // The name has to match the one the destructor uninstalls.
    AudioLib::PluginRegistry::Get().installPlugin(m_mp3Plugin, "plugin_mp3");
    m_manager = new AudioLib::AudioManager();
    m_devices = new AudioLib::DeviceList();
    // Reading the OpenAL error also resets it, so an error left over from the set-up is not taken
    // for one of a later call.
    alGetError();
}

// Tears down in order of dependence: log receiver, capture, sources, manager, device list and last
// the MP3 plug-in, whose decoder the sources may be using until they end.
CKelmAudioEngine::~CKelmAudioEngine()
{
    {
        // Unregistered before it is deleted, and both under the lock, so registerLogReceiver on
        // another thread cannot hand the logger a pointer that is being freed. Lines logged during
        // the rest of the teardown no longer reach the engine's function.
        std::lock_guard<std::mutex> lock(g_receiverMutex);
        AudioLib::Logger::Get().unRegisterLogReceiver("KelmEngine");
        delete g_logReceiver;
        g_logReceiver = nullptr;
    }
    delete m_capture;
    if (m_manager)
    {
        // Ends the library's sources and deletes their wrappers while the manager still exists.
        releaseAllSources();
        m_manager->shutDown();
        delete m_manager;
    }
    delete m_devices;
    // The registry holds a reference until the plug-in is uninstalled; another
    // engine may have installed its own under the same name since.
    AudioLib::PluginRegistry& registry = AudioLib::PluginRegistry::Get();
    for (AudioLib::IAudioPlugin* plugin : registry.getPlugins())
    {
        // Compares the plug-in itself and not its name, so one that another engine installed stays
        // in place.
        if (plugin == m_mp3Plugin)
        {
            registry.uninstallPlugin("plugin_mp3");
            // Leaves the loop at once, as the registry has just been changed.
            break;
        }
    }
    // Gives up the reference the engine has held since the constructor; the uninstall above only
    // ended the registry's.
    m_mp3Plugin->drop();
}

bool CKelmAudioEngine::initialize(const char* deviceName, int outputFrequency, int eaxEffectSlots)
{
    return m_manager->initialize(deviceName, outputFrequency, eaxEffectSlots);
}

// Every source pointer handed out before is invalid after this call, those replaced under their
// name included.
void CKelmAudioEngine::shutDown()
{
    // The library ends every source (telling their wrappers); the wrappers go after.
    m_manager->shutDown();
    DeleteWrappers();
}

// Like shutDown, this invalidates every source pointer handed out, but the manager keeps running
// and new sources can be created.
void CKelmAudioEngine::releaseAllSources()
{
    m_manager->releaseAllSources();
    DeleteWrappers();
}

// Deletes only the wrappers, so callers first have the manager end the sources behind them. A
// wrapper is either in m_sources or in m_untracked, as Track moves it from one to the other, so
// none is deleted twice.
void CKelmAudioEngine::DeleteWrappers()
{
    for (auto& entry : m_sources)
        delete entry.second;
    m_sources.clear();
    for (CKelmAudioSource* wrapper : m_untracked)
        delete wrapper;
    m_untracked.clear();
}

// Finds the wrapper by its pointer, since one name may have been used for several sources. After
// creating "a" twice, the map holds the second wrapper and m_untracked the first; releasing the
// first leaves the second under its name. A pointer found in neither place is left alone.
void CKelmAudioEngine::release(IKelmAudioSource* source)
{
    for (auto it = m_sources.begin(); it != m_sources.end(); ++it)
    {
        if (it->second == source)
        {
            // The library's source goes first: it is reached through the wrapper, which may also
            // still be receiving its events.
            m_manager->release(it->second->GetLibrarySource());
            delete it->second;
            m_sources.erase(it);
            // The erase has made the iterator invalid, so the loop must not go on.
            return;
        }
    }
    // one whose name a newer source took is freed as well: kept until shutdown, such sources
    // would use up the device's voices
    const auto untracked = std::find(m_untracked.begin(), m_untracked.end(), source);
    if (untracked != m_untracked.end())
    {
        // Same order as above: the source in the library first, then its wrapper, then the entry.
        m_manager->release((*untracked)->GetLibrarySource());
        delete *untracked;
        m_untracked.erase(untracked);
    }
}

const char* CKelmAudioEngine::getAvailableDeviceName(unsigned int index)
{
    t_deviceName = m_devices->getDeviceName(index);
    return t_deviceName.c_str();
}

unsigned int CKelmAudioEngine::getAvailableDeviceCount() { return m_devices->getDeviceCount(); }

const char* CKelmAudioEngine::getDefaultDeviceName()
{
    t_deviceName = m_devices->getDefaultDeviceName();
    return t_deviceName.c_str();
}

// Wraps a new library source and files it under its name. All create methods end here. A null
// source, the sign of a failed creation, returns null before the map is touched, so an older sound
// of that name keeps its place.
IKelmAudioSource* CKelmAudioEngine::Track(const char* name, AudioLib::AudioSource* source)
{
    if (!source)
        return nullptr;
    // A reference into the map: a new name starts with a null entry, and the assignment below
    // fills it without a second lookup. Sources created without a name share one key, so each
    // replaces the one before in the map.
    CKelmAudioSource*& slot = m_sources[name ? name : ""];
    // A wrapper already under the name stays alive, untracked: callers may
    // still hold it; release() of it frees it, and shutdown frees what is left.
    if (slot)
        m_untracked.push_back(slot);
    slot = new CKelmAudioSource(source);
    return slot;
}

IKelmAudioSource* CKelmAudioEngine::create(const char* name, const char* filename, bool stream)
{
    // Clears an error left by earlier OpenAL calls, so it is not blamed on this source. The other
    // two create methods do the same.
    alGetError();
    // The engine hands over files it wrote (the stream copies of manifest sounds): a relative
    // name is the writable folder's, as every name the file layer writes. The file is opened
    // through the path resolver (in sandbox mode only inside the allowed folders, never
    // through a link that leads out) and read through that descriptor alone.
    KelmEngine::CFileDescriptor file;
    // O_NONBLOCK keeps the open from hanging on a named pipe that nobody writes to; reading an
    // ordinary file is not affected.
    if (filename)
        file = KelmEngine::CPathResolver::OpenForReading(KelmEngine::CPathResolver::WrittenPath(filename), O_RDONLY | O_NONBLOCK);
    // Release gives the descriptor away, so the local object does not close it at the end of this
    // method while the library reads from it.
    return Track(name, m_manager->create(name, filename, file.Release(), stream));
}

// Takes the same way as create, but from bytes in memory; the extension stands in for the one a
// file name would have.
IKelmAudioSource* CKelmAudioEngine::createFromMemory(const char* name, const char* data, size_t length,
                                                     const char* extension)
{
    alGetError();
    return Track(name, m_manager->createFromMemory(name, data, length, extension));
}

// Raw samples carry no header, so the caller has to state frequency and format.
IKelmAudioSource* CKelmAudioEngine::createFromRaw(const char* name, const char* data, size_t length,
                                                  unsigned int frequency, KelmAudioFormats format)
{
    alGetError();
    return Track(name, m_manager->createFromRaw(name, data, length, frequency, format));
}

// These place the listener, not a source. They convert as the source methods do, so both always
// share one coordinate system.
void CKelmAudioEngine::setPosition(const KELMVECTOR3& v) { m_manager->setPosition(ToLib(v)); }
void CKelmAudioEngine::setDirection(const KELMVECTOR3& v) { m_manager->setDirection(ToLib(v)); }
void CKelmAudioEngine::setUpVector(const KELMVECTOR3& v) { m_manager->setUpVector(ToLib(v)); }
void CKelmAudioEngine::setVelocity(const KELMVECTOR3& v) { m_manager->setVelocity(ToLib(v)); }
void CKelmAudioEngine::setMasterVolume(const float& volume) { m_manager->setMasterVolume(volume); }
void CKelmAudioEngine::move(const KELMVECTOR3& v) { m_manager->move(ToLib(v)); }
KELMVECTOR3 CKelmAudioEngine::getPosition() const { return FromLib(m_manager->getPosition()); }
KELMVECTOR3 CKelmAudioEngine::getDirection() const { return FromLib(m_manager->getDirection()); }
KELMVECTOR3 CKelmAudioEngine::getUpVector() const { return FromLib(m_manager->getUpVector()); }
KELMVECTOR3 CKelmAudioEngine::getVelocity() const { return FromLib(m_manager->getVelocity()); }
float CKelmAudioEngine::getMasterVolume() const { return m_manager->getMasterVolume(); }
// Affects every engine and source in the process, from the next vector that is converted.
void CKelmAudioEngine::SetCoordinateSystem(int nLeftHand) { g_coordinateSystem = nLeftHand; }

// The first call builds the capture object, whose constructor looks for a format the recording
// device accepts; later calls return the same one. The engine keeps it and deletes it in its
// destructor.
IKelmAudioCapture* CKelmAudioEngine::CreateGetAudioCapture(bool bCreateIfNotExist)
{
    if (!m_capture)
        m_capture = new CKelmAudioCapture();
    return m_capture;
}

void CKelmAudioEngine::registerLogReceiver(LogReceiverFunc receiver)
{
    AudioLib::Logger& logger = AudioLib::Logger::Get();
    logger.setLogLevel(AudioLib::ELL_INFO);
    // Held until the receiver is registered, so an engine destroyed on another thread cannot
    // delete it between its creation and the last line.
    std::lock_guard<std::mutex> lock(g_receiverMutex);
    if (!g_logReceiver)
        g_logReceiver = new KelmAudioLogReceiver(receiver);
    // Takes away the library's own file and console output, so its lines go to the engine's
    // function instead of appearing twice.
    logger.unRegisterLogReceiver("File");
    logger.unRegisterLogReceiver("Console");
    logger.registerLogReceiver(g_logReceiver, "KelmEngine");
}
} // namespace KelmEngine
