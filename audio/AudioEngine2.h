#pragma once
#include "app/IAudioEngine.h"
#include "audio/AudioSource2.h"
#include "core/IAttributeFields.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace KelmEngine
{
class IAssetFileEntry;
class CKelmFile;

/// Where the listener is: the current camera's eye and its world up and
/// forward axes.
struct AudioCameraState
{
    KELMVECTOR3 eye, up, forward;
};

/// The recording controller scripts reach through the manager. No recorder
/// implementation is attached, so its operations report failure.
class MCIController
{
public:
    class IRecorder
    {
    public:
        virtual ~IRecorder() = default;
        virtual bool Start() = 0;
        virtual bool Stop() = 0;
        virtual bool Save(const char* filename) = 0;
    };
    ~MCIController() { delete m_pRecorder; }
    bool Start() { return m_pRecorder && m_pRecorder->Start(); }
    bool Stop() { return m_pRecorder && m_pRecorder->Stop(); }
    bool Save(const char* filename) { return m_pRecorder && m_pRecorder->Save(filename); }

private:
    IRecorder* m_pRecorder = nullptr;
};

/// The engine's single audio manager: holds the plug-in's audio engine,
/// lists and switches devices, keeps the master volume, moves the listener
/// with the camera, owns the named sources and wave files and the playback
/// history. Main thread only.
class CAudioEngine2 : public IAttributeFields, public IAudioEngine
{
public:
    enum
    {
        S_OK_ = 0,
        E_FAIL_ = (int)0x80000008
    };
    /// Records kept in the playback history; older ones are dropped first.
    static constexpr size_t kMaxHistoryRecords = 10000;

    static CAudioEngine2& GetInstance();
    CAudioEngine2();
    ~CAudioEngine2() override;

    // IAttributeFields
    int GetAttributeClassID() override { return AttributeClassId::AudioEngine2; }
    const char* GetAttributeClassName() override { return "CAudioEngine2"; }
    const char* GetAttributeClassDescription() override { return ""; }
    int InstallFields(CAttributeClass* pClass, bool bOverride) override;

    // IAudioEngine (the application's view)
    int InitAudioEngine() override;
    void Update() override;
    void CleanupAudioEngine() override;
    void ResetAudioDevice(const std::string& deviceName) override;
    int GetDeviceCount() override;
    std::string GetDeviceName(int index) override;
    IAttributeFields* GetAttributeObject() override { return this; }

    /// Makes the engine InitAudioEngine starts when none is given or held (the
    /// linked-in plug-in), also for a device reset after a failed start;
    /// without it the plug-in file is loaded.
    void SetEngineFactory(std::function<IKelmAudioEngine*()> factory) { m_engineFactory = std::move(factory); }
    /// Replaces how the current camera is read; the default finds none.
    void SetCameraQuery(std::function<bool(AudioCameraState&)> query) { m_cameraQuery = std::move(query); }
    /// Replaces how the game time (milliseconds) is read.
    void SetGameTimeQuery(std::function<int()> query) { m_gameTimeQuery = std::move(query); }

    int InitAudioEngine(IKelmAudioEngine* pInterface);
    bool IsValid() const { return m_pAudioEngine != nullptr; }
    IKelmAudioEngine* GetInterface() { return m_pAudioEngine; }
    const char* GetDeviceName(unsigned int index);
    void EnableAudioEngine(bool enable) { m_bEnableAudioEngine = enable; }
    bool IsAudioEngineEnabled() const { return m_bEnableAudioEngine; }

    void SetGlobalVolume(float volume);
    float GetGlobalVolume() const { return m_fGlobalVolume; }
    void OnSwitch(bool bOn);

    void setPosition(const KELMVECTOR3& v);
    void setDirection(const KELMVECTOR3& v);
    void setUpVector(const KELMVECTOR3& v);
    void setVelocity(const KELMVECTOR3& v);
    void move(const KELMVECTOR3& v);
    KELMVECTOR3 getPosition() const;
    KELMVECTOR3 getDirection() const;
    KELMVECTOR3 getUpVector() const;
    KELMVECTOR3 getVelocity() const;
    void SetDistanceModel(KelmAudioDistanceModelEnum model);

    IKelmAudioCapture* CreateGetAudioCapture();
    int GetCaptureFrequency();
    void SetCaptureFrequency(int frequency);
    float GetCaptureAudioQuality() const { return m_fCaptureAudioQuality; }
    void SetCaptureAudioQuality(float quality) { m_fCaptureAudioQuality = quality; }
    static MCIController& getMCIController();

    void PauseAll();
    void ResumeAll();

    // Named sources and wave files.
    AudioSourcePtr Create(const char* sName, const char* sWavePath, bool bStream);
    AudioSourcePtr Get(const char* sName);
    AudioSourcePtr CreateGet(const char* sName, const char* sWavePath, bool bStream);
    void release(AudioSourcePtr& pSource);
    int PrepareWaveFile(AudioSourcePtr& pSource, const char* sWavePath, bool bStream);
    int PlayWaveFile(const char* sWavePath, bool bLoop, bool bStream = false, int dwPlayOffset = 0);
    int StopWaveFile(const char* sWavePath, KelmAudioFlagsEnum dwFlags = 0);
    int ReleaseWaveFile(const std::string& sWavePath);
    bool IsWaveFileInQueue(const std::string& sWavePath);
    bool IsWaveFileLoopPlaying(const std::string& sWavePath);

    // Playback history.
    std::deque<AudioPlaybackRecord>& SetHistoryWithCaptureBegin();
    std::deque<AudioPlaybackRecord>& SetHistoryWithCaptureEnd();
    std::deque<AudioPlaybackRecord>& GetPlaybackHistory() { return m_playbackHistory; }
    /// Appends a record for the source while a history is recorded.
    void AddHistoryRecord(const CAudioSource2& source);
    /// Sets the stop time of the last record of that display name.
    void CloseHistoryRecord(const std::string& displayName, int32_t stopTime);
    int GetGameTime();

private:
    /// Creates a plug-in source from a file read through CKelmFile.
    IKelmAudioSource* LoadFromMemory(const char* sourceName, const char* fileName, const char* extensionOf);
    /// Loads a manifest file that is present locally; records the file name on the source.
    IKelmAudioSource* LoadManifestFile(IAssetFileEntry* entry, const char* sourceName, const std::string& path,
                                       bool bStream, bool bOverwriteCopy, CAudioSource2* source);
    int PlayLoaded(CAudioSource2* source, bool bLoop);
    void OnPlayFetched(int result, const std::string& name, bool bLoop, bool bStream);
    void OnCreateFetched(int result, IAssetFileEntry* entry, const std::string& name, const std::string& file,
                         bool bStream);

    IKelmAudioEngine* m_pAudioEngine = nullptr;
    bool m_bEnableAudioEngine = true;
    std::map<std::string, AudioSourcePtr> m_audio_file_map;
    std::deque<AudioPlaybackRecord> m_playbackHistory;
    bool m_bRecordingHistory = false;
    std::vector<AudioSourcePtr> m_paused_sources;
    float m_fGlobalVolume = 1.f;
    float m_fGlobalVolumeBeforeSwitch = 0.f;
    float m_fCaptureAudioQuality = 0.1f;
    std::function<IKelmAudioEngine*()> m_engineFactory;
    std::function<bool(AudioCameraState&)> m_cameraQuery;
    std::function<int()> m_gameTimeQuery;
};
} // namespace KelmEngine
