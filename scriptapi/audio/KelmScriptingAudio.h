#pragma once
// The script namespace KelmAudio and its handle class KelmAudioSource: named
// sources, wave files, MIDI, master volume and recording, all through the
// engine's audio manager.
#include "audio/AudioSource2.h"

#include <cstdint>
#include <string>

struct lua_State;

namespace KelmScripting
{
/// A script's handle of one named source; holds a reference, so the object
/// outlives its release from the manager (without a plug-in source then).
class KelmAudioSource
{
public:
    KelmAudioSource() = default;
    explicit KelmAudioSource(KelmEngine::AudioSourcePtr source) : m_source(std::move(source)) {}

    bool play();
    bool play2d(bool loop);
    bool play3d(float x, float y, float z, float strength, bool loop);
    void pause();
    void stop();
    void release();
    void loop(bool loop);
    void move(float x, float y, float z);
    bool seek(float seconds, bool relative);
    bool isPlaying();
    bool isStopped();
    bool isLooping();
    bool isPaused();
    bool isValid();
    void setPosition(float x, float y, float z);
    void setVelocity(float x, float y, float z);
    void setDirection(float x, float y, float z);
    void getPosition(float& x, float& y, float& z);
    void getVelocity(float& x, float& y, float& z);
    void getDirection(float& x, float& y, float& z);
    bool IsValid() const;
    std::string GetName() const;

    float GetTotalAudioTime();
    int GetTotalAudioSize();
    float GetCurrentAudioTime();
    int GetCurrentAudioPosition();

    KelmEngine::IKelmAudioSource* Plugin() const { return m_source ? m_source->m_pSource : nullptr; }

private:
    KelmEngine::AudioSourcePtr m_source;
};

/// The namespace's functions.
class KelmAudio
{
public:
    static KelmAudioSource Create(const char* name, const char* file, bool stream);
    static KelmAudioSource Get(const char* name);
    static KelmAudioSource CreateGet(const char* name, const char* file, bool stream);
    static void SetVolume(float volume);
    static float GetVolume();
    static void SetDistanceModel(int model);
    static int PlayMidiMsg(uint32_t msg);
    static bool PlayWaveFile(const char* file, int loop);
    static bool PlayWaveFile1(const char* file);
    static bool StopWaveFile(const char* name, bool immediately);
    static bool StopWaveFile1(const char* name);
    static bool ReleaseWaveFile(const char* name);
    static bool StartRecording();
    static void StopRecording();
    /// ".wav" and ".ogg" are encoded; other names get the raw bytes. The path
    /// must pass the writable-folder test.
    static bool SaveRecording(const char* path);
    static bool IsAudioEngineEnabled();
    static void EnableAudioEngine(bool enable);

    /// Registers the namespace in a scripting state.
    static void RegisterNamespace(lua_State* L);
};

/// Fills the Audio slot of the script API; called once at start-up.
void RegisterAudioScriptApi();
} // namespace KelmScripting
