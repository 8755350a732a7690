#pragma once
#include "audio/IKelmAudio.h"
#include "util/IntrusivePtr.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
/// The engine-side handle of one named sound: at most one plug-in source
/// (owned by the plug-in engine; handed back only by the manager's
/// ReleaseWaveFile), a play request remembered while the sound is loading,
/// and the game times that feed the playback history. Main thread only.
class CAudioSource2 : public intrusive_ptr_single_thread_base, public IAudioSourceEventHandler
{
public:
    CAudioSource2(const char* name, IKelmAudioSource* source) : m_pSource(source), m_name(name ? name : "") {}

    void onUpdate() override {}
    void onRelease() override {}
    void onPlay() override {}
    void onStop() override {}
    void onPause() override {}

    bool play();
    /// Stamps the start time and adds a history record; with bSkipIfPlaying a
    /// playing source is left alone. Without a plug-in source only the loop
    /// request is remembered.
    bool play2d(bool bLoop = false, bool bSkipIfPlaying = false);
    bool play3d(const KELMVECTOR3& position, float strength, bool bLoop);
    void pause();
    void stop();
    void loop(bool bLoop);
    bool IsLooping();
    bool IsPlaying();
    bool IsWaveFileLoopPlaying();
    bool IsAsyncLoadingWhileLoopPlaying() const { return m_bPendingLoop; }
    /// The display name: the file name when set, else the name.
    const std::string& GetFilename() const { return m_filename.empty() ? m_name : m_filename; }
    void SetFilename(const std::string& filename) { m_filename = filename == m_name ? std::string() : filename; }

    const std::string& GetName() const { return m_name; }

    IKelmAudioSource* m_pSource;
    std::string m_name;
    bool m_bPendingLoop = false;
    int32_t m_nStartTime = 0;
    int32_t m_nStopTime = -1;
    int32_t m_nPlayOffset = 0;
    std::string m_filename;
};
typedef boost::intrusive_ptr<CAudioSource2> AudioSourcePtr;

/// One entry of the playback history.
struct AudioPlaybackRecord
{
    std::string m_name;
    int32_t m_nStartTime = 0;
    int32_t m_nStopTime = -1;
    int32_t m_nPlayOffset = 0;
    bool m_bLooping = false;
    int32_t m_nLength = -1;
};
} // namespace KelmEngine
