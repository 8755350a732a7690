/*
 * Keeps a table of named sounds on top of a playback engine that is passed in, built by a factory
 * or loaded from a plug-in. Playing or creating a name first enters a source object in the table
 * and attaches engine audio once the file can be read; until then the object is a placeholder.
 * When a manifest file still has to be fetched, a completion callback looks the name up again and
 * finishes the load. Pausing, stopping, releasing and the playback history work on this same
 * table. Cleanup and a device reset detach the sources before the engine drops its own.
 */
#include "audio/AudioEngine2.h"

#include "app/ClassDescriptor.h"
#include "app/FrameRateController.h"
#include "app/Globals.h"
#include "app/PluginManager.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "math/NumberCast.h"
#include "util/Logger.h"
#include "util/MidiMsg.h"
#include "util/StringHelper.h"

#include <cmath>

namespace KelmEngine
{
namespace
{
const char* const kPluginFile = "cAudioEngine.so";

// A plain function, so that InitAudioEngine can hand it to the engine as its log callback; it
// passes the library's messages on to the program's log.
void WriteLibraryLog(const char* msg) { CLogger::GetSingleton().WriteFormated("cAudioEngine: %s \n", msg); }

// A null result means that the manifest does not know the name; the callers then read the name
// directly as a file.
std::shared_ptr<IAssetFileEntry> FindManifestEntry(const std::string& name)
{
    return GetFileAssetServices()->GetAssetFile(name, true, false);
}

// A streamed sound is opened by path, so its extension has to be in the file name. It is taken
// from the requested name: local "cache/abc" requested as "Audio/a.ogg" gives "cache/abc.ogg".
std::string StreamCopyPath(IAssetFileEntry* entry, const std::string& requested)
{
    return entry->GetLocalFileName() + "." + CKelmFile::GetFileExtension(requested);
}
} // namespace

CAudioEngine2& CAudioEngine2::GetInstance()
{
    // Built on the first call and destroyed at program exit, when the destructor runs the cleanup.
    static CAudioEngine2 instance;
    return instance;
}

CAudioEngine2::CAudioEngine2()
{
    // The game clock: the engine settings' child "gameFRC".
    m_gameTimeQuery = [] { return CFrameRateController::GetGlobal(CFrameRateController::FRC_GAME)->GetTime(); };
}

CAudioEngine2::~CAudioEngine2()
{
    CleanupAudioEngine();
    m_paused_sources.clear();
    m_playbackHistory.clear();
}

// Without a clock query the time is 0, so history times then all read 0.
int CAudioEngine2::GetGameTime() { return m_gameTimeQuery ? m_gameTimeQuery() : 0; }

// ------------------------------------------------------------ lifecycle

int CAudioEngine2::InitAudioEngine() { return InitAudioEngine(nullptr); }

// Takes over pInterface if one is given; otherwise keeps the engine already held, or gets one from
// the factory or, without a factory, from the plug-in. Then it opens the first device. When
// opening fails the engine stays held, so another call with null goes straight to opening the
// device again.
int CAudioEngine2::InitAudioEngine(IKelmAudioEngine* pInterface)
{
    if (pInterface)
    {
        // Passing the engine already held must not release it, since the same pointer is used
        // further down.
        if (m_pAudioEngine && m_pAudioEngine != pInterface)
            m_pAudioEngine->Release();
        m_pAudioEngine = pInterface;
    }
    else if (!m_pAudioEngine && m_engineFactory)
    {
        // The engine linked into the program stands where the plug-in file would.
        m_pAudioEngine = m_engineFactory();
    }
    else if (!m_pAudioEngine)
    {
        DLLPlugInEntity* plugin = CPluginManager::GetInstance()->LoadDLL("audioengine", kPluginFile);
        // A plug-in that failed to load skips the loop and ends in the error branch below.
        for (int i = 0; plugin && i < plugin->GetNumberOfClasses(); ++i)
        {
            ClassDescriptor* desc = plugin->GetClassDescriptor(i);
            if (desc && desc->ClassID() == Class_ID(AUDIO_ENGINE_CLASS_ID_A, AUDIO_ENGINE_CLASS_ID_B))
            {
                // Should several classes carry the audio engine ID, the last one wins and the
                // earlier instance is released here.
                if (m_pAudioEngine)
                    m_pAudioEngine->Release();
                m_pAudioEngine = (IKelmAudioEngine*)desc->Create(false);
            }
        }
    }
    // Catches a factory that returned null as well as a plug-in that is absent or has no matching
    // class.
    if (!m_pAudioEngine)
    {
        CLogger::GetSingleton().WriteFormated("error: failed loading audio plugin %s\n", kPluginFile);
        return E_FAIL_;
    }

    CLogger::GetSingleton().WriteFormated("Available Audio Playback Devices: \n");
    const unsigned int count = m_pAudioEngine->getAvailableDeviceCount();
    const std::string defaultName = m_pAudioEngine->getDefaultDeviceName();
    for (unsigned int i = 0; i < count; ++i)
    {
        const std::string name = m_pAudioEngine->getAvailableDeviceName(i);
        CLogger::GetSingleton().WriteFormated(name == defaultName ? "%d : %s [DEFAULT]\n" : "%d : %s\n", (int)i,
                                              StringHelper::AnsiToUTF8(name.c_str()));
    }
    // Device 0 is opened, whichever one the list above marks as default. With no devices the
    // engine gets an empty name and decides itself whether that fails.
    const std::string first = count > 0 ? m_pAudioEngine->getAvailableDeviceName(0) : "";
    if (!m_pAudioEngine->initialize(first.c_str(), -1, 4))
        return E_FAIL_;
    m_pAudioEngine->SetDistanceModel(4);
    m_pAudioEngine->SetCoordinateSystem(0);
    m_pAudioEngine->registerLogReceiver(WriteLibraryLog);
    return S_OK_;
}

// Detaches every source in the table, then lets go of the engine. Handles held elsewhere stay
// usable as objects but have no audio behind them.
void CAudioEngine2::CleanupAudioEngine()
{
    CMidiMsg::GetSingleton().SafeRelease();
    // The table goes first: its sources point into the engine.
    for (auto& entry : m_audio_file_map)
        if (entry.second)
            entry.second->m_pSource = nullptr;
    m_audio_file_map.clear();
    // Paused sources may have left the table since PauseAll, so the loop above need not have
    // reached them. Their pointers have to be cleared too, or ResumeAll would call into a released
    // engine.
    for (AudioSourcePtr& source : m_paused_sources)
        source->m_pSource = nullptr;
    if (m_pAudioEngine)
        m_pAudioEngine->Release();
    // Null is what the other methods test before they use the engine, and it lets a later
    // InitAudioEngine get a new one.
    m_pAudioEngine = nullptr;
}

void CAudioEngine2::ResetAudioDevice(const std::string& deviceName)
{
    if (!m_pAudioEngine)
    {
        InitAudioEngine(nullptr);
        return;
    }
    // shutDown ends every library source: the named sources lose theirs and
    // are loaded again by the next PlayWaveFile or Create.
    for (auto& entry : m_audio_file_map)
        if (entry.second)
            entry.second->m_pSource = nullptr;
    // The paused list itself is kept: a source that is loaded again before ResumeAll is played by
    // it, the others are skipped.
    for (AudioSourcePtr& source : m_paused_sources)
        source->m_pSource = nullptr;
    m_pAudioEngine->shutDown();
    // An empty name selects device 0.
    const std::string name = deviceName.empty() ? std::string(m_pAudioEngine->getAvailableDeviceName(0)) : deviceName;
    if (!m_pAudioEngine->initialize(name.c_str(), -1, 4))
        CLogger::GetSingleton().WriteFormated("error: failed initialize audio device %s\n", name.c_str());
}

int CAudioEngine2::GetDeviceCount() { return m_pAudioEngine ? (int)m_pAudioEngine->getAvailableDeviceCount() : 0; }

// A negative index becomes a very large unsigned value, so it fails the range check of the
// overload below.
std::string CAudioEngine2::GetDeviceName(int index) { return GetDeviceName((unsigned int)index); }

const char* CAudioEngine2::GetDeviceName(unsigned int index)
{
    if (m_pAudioEngine && index < m_pAudioEngine->getAvailableDeviceCount())
        return m_pAudioEngine->getAvailableDeviceName(index);
    return CGlobals::GetString().c_str();
}

// ------------------------------------------------------------ volume and listener

void CAudioEngine2::SetGlobalVolume(float volume)
{
    // An unchanged volume is not sent to the engine again.
    if (volume != m_fGlobalVolume || std::isnan(volume) || std::isnan(m_fGlobalVolume))
    {
        m_fGlobalVolume = volume;
        if (m_pAudioEngine)
            m_pAudioEngine->setMasterVolume(volume);
    }
    // An explicit volume also becomes the one that OnSwitch(true) brings back. After a volume of 0
    // there is nothing to bring back, and switching on does nothing.
    m_fGlobalVolumeBeforeSwitch = m_fGlobalVolume;
}

// Mutes and unmutes by way of the master volume; the sources keep running.
void CAudioEngine2::OnSwitch(bool bOn)
{
    if (!bOn)
    {
        // Only an audible volume is saved, so switching off twice keeps the first value: from 0.8,
        // off saves 0.8 and sets 0, a second off changes nothing, and on restores 0.8.
        if (m_fGlobalVolume > 0.f)
        {
            m_fGlobalVolumeBeforeSwitch = m_fGlobalVolume;
            m_fGlobalVolume = 0.f;
            if (m_pAudioEngine)
                m_pAudioEngine->setMasterVolume(0.f);
        }
    }
    else if (m_fGlobalVolumeBeforeSwitch > 0.f)
        SetGlobalVolume(m_fGlobalVolumeBeforeSwitch);
}

// Moves the listener to the camera. When the camera query is absent or returns false, the listener
// keeps its last placement.
void CAudioEngine2::Update()
{
    AudioCameraState camera;
    if (!m_bEnableAudioEngine || !m_pAudioEngine || !m_cameraQuery || !m_cameraQuery(camera))
        return;
    m_pAudioEngine->move(camera.eye);
    m_pAudioEngine->setUpVector(camera.up);
    m_pAudioEngine->setDirection(camera.forward);
}

// Setters pass the listener value straight to the engine. Nothing is stored here, so a value set
// while there is no engine is lost.
#define AUDIO_SETTER(name)                                                                                             \
    void CAudioEngine2::name(const KELMVECTOR3& v)                                                                     \
    {                                                                                                                  \
        if (m_pAudioEngine)                                                                                            \
            m_pAudioEngine->name(v);                                                                                   \
    }
// Getters ask the engine and return a default-constructed vector when there is none.
#define AUDIO_GETTER(name)                                                                                             \
    KELMVECTOR3 CAudioEngine2::name() const { return m_pAudioEngine ? m_pAudioEngine->name() : KELMVECTOR3(); }
AUDIO_SETTER(setPosition)
AUDIO_SETTER(setDirection)
AUDIO_SETTER(setUpVector)
AUDIO_SETTER(setVelocity)
AUDIO_SETTER(move)
AUDIO_GETTER(getPosition)
AUDIO_GETTER(getDirection)
AUDIO_GETTER(getUpVector)
AUDIO_GETTER(getVelocity)
#undef AUDIO_SETTER
#undef AUDIO_GETTER

void CAudioEngine2::SetDistanceModel(KelmAudioDistanceModelEnum model)
{
    if (m_pAudioEngine)
        m_pAudioEngine->SetDistanceModel(model);
}

// ------------------------------------------------------------ recording

IKelmAudioCapture* CAudioEngine2::CreateGetAudioCapture()
{
    return m_pAudioEngine ? m_pAudioEngine->CreateGetAudioCapture(true) : nullptr;
}

int CAudioEngine2::GetCaptureFrequency()
{
    // The frequency belongs to the engine's capture object; 0 means that there is none to ask.
    IKelmAudioCapture* capture = CreateGetAudioCapture();
    return capture ? (int)capture->getFrequency() : 0;
}

void CAudioEngine2::SetCaptureFrequency(int frequency)
{
    if (IKelmAudioCapture* capture = CreateGetAudioCapture())
        capture->setFrequency((unsigned int)frequency);
}

MCIController& CAudioEngine2::getMCIController()
{
    // One controller for the whole process, independent of whether an engine is loaded.
    static MCIController controller;
    return controller;
}

// ------------------------------------------------------------ pause and resume

void CAudioEngine2::PauseAll()
{
    // The list holds just what this call pauses. A source that was not playing is left out, so
    // ResumeAll does not start it.
    m_paused_sources.clear();
    for (auto& entry : m_audio_file_map)
    {
        CAudioSource2* source = entry.second.get();
        if (!source)
            continue;
        if (source->m_pSource && source->m_pSource->isPlaying())
        {
            source->m_pSource->pause();
            source->m_bPendingLoop = false;
            m_paused_sources.push_back(entry.second);
        }
        else if (!source->m_pSource && source->m_bPendingLoop)
        {
            // A placeholder whose loop waits for its file is paused by dropping the wish, so the
            // fetch does not start it in the middle of a pause. Being in the list, it is played by
            // ResumeAll if its audio has arrived by then.
            source->m_bPendingLoop = false;
            m_paused_sources.push_back(entry.second);
        }
    }
}

void CAudioEngine2::ResumeAll()
{
    for (AudioSourcePtr& source : m_paused_sources)
        if (source->m_pSource)
            source->m_pSource->play();
    m_paused_sources.clear();
}

// ------------------------------------------------------------ named sources

IKelmAudioSource* CAudioEngine2::LoadFromMemory(const char* sourceName, const char* fileName, const char* extensionOf)
{
    CKelmFile file(fileName);
    // Being at the end right after opening is the test for a file with nothing to read.
    if (file.isEof())
        return nullptr;
    const std::string ext = CKelmFile::GetFileExtension(extensionOf);
    return m_pAudioEngine->createFromMemory(sourceName, file.getBuffer(), (size_t)file.getSize(), ext.c_str());
}

IKelmAudioSource* CAudioEngine2::LoadManifestFile(IAssetFileEntry* entry, const char* sourceName,
                                                   const std::string& path, bool bStream, bool bOverwriteCopy,
                                                   CAudioSource2* source)
{
    // Reads the local file into memory, or for streaming lets the engine open a copy that has the
    // right extension. The entry and the engine must not be null, and the file is expected to be
    // local already. bOverwriteCopy remakes the stream copy, turns on the warnings and affects the
    // recorded file name.
    const std::string local = entry->GetLocalFileName();
    if (!bStream)
    {
        CKelmFile file(local.c_str());
        if (file.isEof())
        {
            if (bOverwriteCopy)
                CLogger::GetSingleton().WriteFormated("warning: failed to open audio file %s\n", local.c_str());
            return nullptr;
        }
        // This name is what the playback history shows: the requested path with bOverwriteCopy,
        // which Create sets, and the local file name otherwise.
        if (source)
            source->SetFilename(bOverwriteCopy ? path : local);
        const std::string ext = CKelmFile::GetFileExtension(path);
        return m_pAudioEngine->createFromMemory(sourceName, file.getBuffer(), (size_t)file.getSize(), ext.c_str());
    }
    const std::string copy = StreamCopyPath(entry, path);
    if (source)
        source->SetFilename(copy);
    // Without bOverwriteCopy an existing copy is used as it is, so playing a sound again does not
    // copy its file again.
    if (bOverwriteCopy || !CKelmFile::DoesFileExist(copy.c_str(), false, false))
    {
        if (!CKelmFile::CopyFile(local.c_str(), copy.c_str(), bOverwriteCopy))
        {
            if (bOverwriteCopy)
                CLogger::GetSingleton().WriteFormated("warning: failed to copy audio file from %s to %s\n",
                                                      local.c_str(), copy.c_str());
            return nullptr;
        }
    }
    return m_pAudioEngine->create(sourceName, copy.c_str(), true);
}

// Starts a source that is not playing. One that is already playing goes on without a restart,
// keeps its present loop mode and counts as success, as does a placeholder.
int CAudioEngine2::PlayLoaded(CAudioSource2* source, bool bLoop)
{
    if (source->m_pSource && !source->m_pSource->isPlaying())
        return source->play2d(bLoop, false) ? S_OK_ : E_FAIL_;
    return S_OK_;
}

int CAudioEngine2::PlayWaveFile(const char* sWavePath, bool bLoop, bool bStream, int dwPlayOffset)
{
    // Written as a negated comparison so that a NaN volume is refused as well. While muted, a play
    // request fails and is not remembered for later.
    if (!m_pAudioEngine || !m_bEnableAudioEngine || !(m_fGlobalVolume > 0.f) || !sWavePath)
        return E_FAIL_;
    const std::string path = sWavePath;
    const std::shared_ptr<IAssetFileEntry> entry = FindManifestEntry(path);
    // Looking up by index makes an empty slot for a new name; it is filled below before anything
    // else uses it.
    AudioSourcePtr& slot = m_audio_file_map[path];
    if (slot && slot->m_pSource)
        return PlayLoaded(slot.get(), bLoop);
    // A placeholder waiting for a fetch keeps its answer; one left by a failed
    // load (kept so that handles stay valid) tries the load again.
    if (slot && entry && !entry->DoesFileExist())
        return S_OK_;
    if (!slot)
        slot = new CAudioSource2(sWavePath, nullptr);
    // A copy of the pointer, not the reference into the table, because a completion that runs at
    // once may work on the table.
    AudioSourcePtr source = slot;

    IKelmAudioSource* loaded = nullptr;
    if (!entry)
        loaded = LoadFromMemory(sWavePath, sWavePath, sWavePath);
    else if (!entry->DoesFileExist())
    {
        // The completion may run at once (no asynchronous loader): it finds
        // the placeholder and prepares it.
        entry->SyncFile_Async([this, path, bLoop, bStream](int result, IAssetFileEntry*) {
            OnPlayFetched(result, path, bLoop, bStream);
        });
    }
    else
        loaded = LoadManifestFile(entry.get(), sWavePath, path, bStream, false, source.get());
    if (loaded)
    {
        source->m_pSource = loaded;
        return PlayLoaded(source.get(), bLoop);
    }
    CLogger::GetSingleton().WriteFormated("unable to prepare wave file %s\r\n", sWavePath);
    return E_FAIL_;
}

// Ends the fetch that PlayWaveFile started. After a failed fetch the placeholder stays in the
// table; if the name was released in the meantime, nothing is loaded.
void CAudioEngine2::OnPlayFetched(int result, const std::string& name, bool bLoop, bool bStream)
{
    if (result != 0)
        return;
    AudioSourcePtr source = Get(name.c_str());
    if (!source)
        return;
    // The loop wish is read before the load, which attaches audio and so changes the case.
    // StopWaveFile and PauseAll clear the pending flag, so a loop stopped or paused during the
    // fetch does not start now.
    bool loop = false;
    if (bLoop)
        loop = source->m_pSource ? (source->m_pSource->isLooping() && source->m_pSource->isPlaying())
                                 : source->m_bPendingLoop;
    if (PrepareWaveFile(source, name.c_str(), bStream) == S_OK_ && loop)
        PlayWaveFile(name.c_str(), loop, bStream);
}

// Attaches audio to a placeholder without playing it. A source that already has audio is left
// alone and counts as success.
int CAudioEngine2::PrepareWaveFile(AudioSourcePtr& pSource, const char* sWavePath, bool bStream)
{
    if (!pSource || !sWavePath || !m_pAudioEngine)
        return E_FAIL_;
    if (pSource->m_pSource)
    {
        CLogger::GetSingleton().WriteFormated("warning: repeated all to already prepared wave file %s\n", sWavePath);
        return S_OK_;
    }
    const std::string path = sWavePath;
    IKelmAudioSource* loaded = nullptr;
    if (const std::shared_ptr<IAssetFileEntry> entry = FindManifestEntry(path))
    {
        // A file that is not local yet is a failure here; this method does not start a fetch
        // itself.
        if (!entry->DoesFileExist())
            return E_FAIL_;
        loaded = LoadManifestFile(entry.get(), sWavePath, path, bStream, false, pSource.get());
    }
    else
    {
        loaded = LoadFromMemory(sWavePath, sWavePath, sWavePath);
        if (loaded)
            pSource->SetFilename(path);
    }
    if (!loaded)
        return E_FAIL_;
    pSource->m_pSource = loaded;
    return S_OK_;
}

// Loads a file under a name of its own and returns the source without playing it, unless a loop
// was already waiting. The result is never null: without an engine or a readable file it is a
// placeholder. A null name is stored under the empty string.
AudioSourcePtr CAudioEngine2::Create(const char* sName, const char* sWavePath, bool bStream)
{
    const std::string name = sName ? sName : "";
    const std::string file = sWavePath ? sWavePath : "";
    AudioSourcePtr& slot = m_audio_file_map[name];
    if (!slot)
        slot = new CAudioSource2(name.c_str(), nullptr);
    // An existing object is used again, so handles given out earlier for this name refer to the
    // new audio too.
    AudioSourcePtr source = slot;
    if (source->m_pSource)
        source->m_pSource->stop();
    if (!m_pAudioEngine)
        return source;

    IKelmAudioSource* loaded = nullptr;
    const std::shared_ptr<IAssetFileEntry> entry = FindManifestEntry(file);
    if (source->m_pSource && (!entry || entry->DoesFileExist()))
    {
        // The plug-in source is about to be replaced: handed back first, while
        // the plug-in still tracks it under its name (a new source of the same
        // name would leave it untracked, and nothing could free it then).
        m_pAudioEngine->release(source->m_pSource);
        source->m_pSource = nullptr;
    }
    if (!entry)
    {
        loaded = LoadFromMemory(file.c_str(), file.c_str(), file.c_str());
        if (loaded)
            source->SetFilename(file);
    }
    else if (!entry->DoesFileExist())
    {
        // The strings are copied into the callback because it may run after this call has
        // returned. It also holds the bare engine pointer, so this object has to outlive the
        // fetch.
        entry->SyncFile_Async([this, name, file, bStream](int result, IAssetFileEntry* e) {
            OnCreateFetched(result, e, name, file, bStream);
        });
        return source;
    }
    else
    {
        // The copy is remade on every Create.
        loaded = LoadManifestFile(entry.get(), name.c_str(), file, bStream, true, source.get());
    }
    if (loaded)
    {
        source->m_pSource = loaded;
        // A loop asked for while there was no audio starts as soon as the audio is attached.
        if (source->m_bPendingLoop)
            source->play2d(true, true);
    }
    return source;
}

void CAudioEngine2::OnCreateFetched(int result, IAssetFileEntry* entry, const std::string& name,
                                    const std::string& file, bool bStream)
{
    if (result != 0 || !entry || !entry->DoesFileExist())
        return;
    // The name is looked up again because the table may have changed during the fetch. If it is
    // gone, Create enters it anew and, the file now being local, loads it directly.
    if (AudioSourcePtr source = Get(name.c_str()))
    {
        // Read before the load, since attaching audio can change the answer.
        const bool loopPlaying = source->IsWaveFileLoopPlaying();
        if (PrepareWaveFile(source, file.c_str(), bStream) == S_OK_ && loopPlaying)
            source->play2d(true, true);
    }
    else
        Create(name.c_str(), file.c_str(), bStream);
}

// Searches without adding an entry, and returns an empty pointer for an unknown name. A null name
// is looked up as the empty string.
AudioSourcePtr CAudioEngine2::Get(const char* sName)
{
    auto it = m_audio_file_map.find(sName ? sName : "");
    return it == m_audio_file_map.end() ? AudioSourcePtr() : it->second;
}

// A source found under the name is returned as it is, even a placeholder or one made from another
// file; the path and stream flag matter only for a new name.
AudioSourcePtr CAudioEngine2::CreateGet(const char* sName, const char* sWavePath, bool bStream)
{
    AudioSourcePtr source = Get(sName);
    return source ? source : Create(sName, sWavePath, bStream);
}

void CAudioEngine2::release(AudioSourcePtr& pSource)
{
    // Goes by the source's name, so it is the table entry of that name that is removed. A
    // placeholder has no audio to give back and stays in the table.
    if (pSource && pSource->m_pSource)
        ReleaseWaveFile(pSource->GetName());
}

int CAudioEngine2::StopWaveFile(const char* sWavePath, KelmAudioFlagsEnum dwFlags)
{
    if (!m_pAudioEngine || !m_bEnableAudioEngine)
        return E_FAIL_;
    auto it = m_audio_file_map.find(sWavePath ? sWavePath : "");
    if (it != m_audio_file_map.end() && it->second)
    {
        if (it->second->m_pSource)
            it->second->m_pSource->stop();
        // Clearing the flag also stops a loop that has not begun: a fetch that ends later attaches
        // the audio but does not play it. An unknown name still returns success.
        it->second->m_bPendingLoop = false;
    }
    return S_OK_;
}

int CAudioEngine2::ReleaseWaveFile(const std::string& sWavePath)
{
    // While the engine is disabled nothing is released and the entry stays.
    if (!m_pAudioEngine || !m_bEnableAudioEngine)
        return E_FAIL_;
    auto it = m_audio_file_map.find(sWavePath);
    if (it != m_audio_file_map.end())
    {
        // This copy keeps the object alive until the end of the block, past the removal of its
        // table entry.
        AudioSourcePtr source = it->second;
        if (source && source->m_pSource)
        {
            m_pAudioEngine->release(source->m_pSource);
            // Other handles may still refer to the object; they must find null, not audio that was
            // given back.
            source->m_pSource = nullptr;
        }
        m_audio_file_map.erase(it);
    }
    return S_OK_;
}

bool CAudioEngine2::IsWaveFileInQueue(const std::string& sWavePath)
{
    // Tells only that the name has an entry: placeholders and sounds that have stopped count too.
    return m_audio_file_map.count(sWavePath) > 0;
}

bool CAudioEngine2::IsWaveFileLoopPlaying(const std::string& sWavePath)
{
    auto it = m_audio_file_map.find(sWavePath);
    return it != m_audio_file_map.end() && it->second && it->second->IsWaveFileLoopPlaying();
}

// ------------------------------------------------------------ playback history

void CAudioEngine2::AddHistoryRecord(const CAudioSource2& source)
{
    if (!m_bRecordingHistory)
        return;
    AudioPlaybackRecord record;
    // The file name, not the table key; CloseHistoryRecord has to be given the same name to find
    // the record.
    record.m_name = source.GetFilename();
    record.m_nStartTime = source.m_nStartTime;
    record.m_nStopTime = source.m_nStopTime;
    record.m_nPlayOffset = source.m_nPlayOffset;
    record.m_bLooping = source.m_pSource && source.m_pSource->isLooping();
    // A length of -1 marks a source without audio. Times too large for 32 bits are clamped, not
    // wrapped.
    record.m_nLength = source.m_pSource ? KelmEngine::SaturatingCast<int32_t>(source.m_pSource->getTotalAudioTime()) : -1;
    // Dropping the oldest record first keeps the history at no more than kMaxHistoryRecords
    // entries.
    if (m_playbackHistory.size() >= kMaxHistoryRecords)
        m_playbackHistory.pop_front();
    m_playbackHistory.push_back(std::move(record));
}

void CAudioEngine2::CloseHistoryRecord(const std::string& displayName, int32_t stopTime)
{
    // Searches from the newest record back, so only the latest playback of a name is closed: in A,
    // B, A the third record gets the stop time. A name without a record is ignored.
    for (auto it = m_playbackHistory.rbegin(); it != m_playbackHistory.rend(); ++it)
    {
        if (it->m_name == displayName)
        {
            it->m_nStopTime = stopTime;
            return;
        }
    }
}

// Starts a new history with the sounds that are already playing. The returned reference is the
// live history, which grows as records are added and is emptied by the next call.
std::deque<AudioPlaybackRecord>& CAudioEngine2::SetHistoryWithCaptureBegin()
{
    const int t = GetGameTime();
    m_playbackHistory.clear();
    // Has to be set before the loop, as AddHistoryRecord does nothing while recording is off.
    m_bRecordingHistory = true;
    for (auto& entry : m_audio_file_map)
    {
        CAudioSource2* source = entry.second.get();
        if (source && source->m_pSource && source->m_pSource->isPlaying())
        {
            source->m_nStartTime = t;
            // The sound began before the capture, so the record starts at t and the offset tells
            // how far into the audio it was: one at position 5000 is recorded as starting now from
            // 5000.
            source->m_nPlayOffset = KelmEngine::SaturatingCast<int32_t>(source->m_pSource->getCurrentAudioTime());
            AddHistoryRecord(*source);
        }
    }
    return m_playbackHistory;
}

std::deque<AudioPlaybackRecord>& CAudioEngine2::SetHistoryWithCaptureEnd()
{
    // A single time for all sounds still playing, so their records end together.
    const int t = GetGameTime();
    // Records carry display names, so the end matches them by display name.
    for (auto& entry : m_audio_file_map)
        if (entry.second && entry.second->IsPlaying())
            CloseHistoryRecord(entry.second->GetFilename(), t);
    return m_playbackHistory;
}

// ------------------------------------------------------------ attribute fields

int CAudioEngine2::InstallFields(CAttributeClass* pClass, bool bOverride)
{
    typedef CAudioEngine2 S;
    IAttributeFields::InstallFields(pClass, bOverride);
    // Writing this field switches the output device, which detaches the audio of all named
    // sources; a null value is passed on as an empty name.
    pClass->AddField("DeviceName", FieldType_String,
        [](S* c, const char* v) { c->ResetAudioDevice(v ? v : ""); return 0; },
        [](S* c, const char** v) {
            *v = (c->m_pAudioEngine && c->m_pAudioEngine->getAvailableDeviceCount() > 0)
                     ? c->m_pAudioEngine->getAvailableDeviceName(0)
                     : CGlobals::GetString().c_str();
            return 0;
        },
        nullptr, nullptr, bOverride);
    pClass->AddField("CaptureAudioQuality", FieldType_Float,
        [](S* c, float v) { c->SetCaptureAudioQuality(v); return 0; },
        [](S* c, float* v) { *v = c->GetCaptureAudioQuality(); return 0; }, nullptr, "[0.1, 1]", bOverride);
    pClass->AddField("CaptureFrequency", FieldType_Int,
        [](S* c, int v) { c->SetCaptureFrequency(v); return 0; },
        [](S* c, int* v) { *v = c->GetCaptureFrequency(); return 0; }, nullptr, "16000", bOverride);
    return S_OK_;
}
} // namespace KelmEngine
