/*
 * Lets scripts play sounds, steer single sources and record audio. The KelmAudio functions go to
 * the one audio engine, with MIDI handed to a separate player, and those that create or find a
 * source wrap the engine's result in a KelmAudioSource. That handle may be empty: its methods test
 * the source, or the interface reached through Plugin(), on each call and fall back to a neutral
 * answer. Recording runs through the engine's capture object in the order start, stop, save.
 */
#include "scriptapi/audio/KelmScriptingAudio.h"

#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "audio/AudioEngine2.h"
#include "audio/AudioPaths.h"
#include "io/KelmFile.h"
#include "util/MidiMsg.h"

#include <vector>

using KelmEngine::CAudioEngine2;
using KelmEngine::CKelmFile;
using KelmEngine::KELMVECTOR3;

namespace KelmScripting
{
namespace
{
// Returns a reference, so callers have no null to test for.
CAudioEngine2& Manager() { return CAudioEngine2::GetInstance(); }

// Breaks one vector into the three separate numbers that the getters hand back to a script.
void Split(const KELMVECTOR3& v, float& x, float& y, float& z)
{
    x = v.x;
    y = v.y;
    z = v.z;
}
} // namespace

// ---------------------------------------------------------------- KelmAudioSource

bool KelmAudioSource::play() { return m_source && m_source->play(); }
bool KelmAudioSource::play2d(bool loop) { return m_source && m_source->play2d(loop, true); }
bool KelmAudioSource::play3d(float x, float y, float z, float strength, bool loop)
{
    return m_source && m_source->play3d(KELMVECTOR3(x, y, z), strength, loop);
}
void KelmAudioSource::pause()
{
    if (m_source)
        m_source->pause();
}
void KelmAudioSource::stop()
{
    if (m_source)
        m_source->stop();
}
void KelmAudioSource::release()
{
    // The release goes through the engine and not through the source, since the engine is the one
    // that hands sources out by name.
    if (m_source)
        Manager().release(m_source);
}
void KelmAudioSource::loop(bool loop)
{
    if (Plugin())
        Plugin()->loop(loop);
}
void KelmAudioSource::move(float x, float y, float z)
{
    if (Plugin())
        Plugin()->move(KELMVECTOR3(x, y, z));
}
bool KelmAudioSource::seek(float seconds, bool relative) { return Plugin() && Plugin()->seek(seconds, relative); }
bool KelmAudioSource::isPlaying() { return m_source && m_source->IsPlaying(); }
// Without an interface the answer is true, so a script that waits for a sound to stop does not
// wait for ever on an empty handle. isPaused does the same, while isPlaying and isLooping answer
// false.
bool KelmAudioSource::isStopped() { return !Plugin() || Plugin()->isStopped(); }
bool KelmAudioSource::isLooping() { return Plugin() && Plugin()->isLooping(); }
bool KelmAudioSource::isPaused() { return !Plugin() || Plugin()->isPaused(); }
// Not the same question as IsValid further down: this one also asks the source itself, while
// IsValid just tells whether there is an interface. Scripts see both names, which differ in the
// first letter's case.
bool KelmAudioSource::isValid() { return Plugin() && Plugin()->isValid(); }
void KelmAudioSource::setPosition(float x, float y, float z)
{
    if (Plugin())
        Plugin()->setPosition(KELMVECTOR3(x, y, z));
}
void KelmAudioSource::setVelocity(float x, float y, float z)
{
    if (Plugin())
        Plugin()->setVelocity(KELMVECTOR3(x, y, z));
}
void KelmAudioSource::setDirection(float x, float y, float z)
{
    if (Plugin())
        Plugin()->setDirection(KELMVECTOR3(x, y, z));
}
void KelmAudioSource::getPosition(float& x, float& y, float& z)
{
    // An empty handle still fills all three numbers, from a default-constructed vector. Velocity
    // and direction work alike.
    Split(Plugin() ? Plugin()->getPosition() : KELMVECTOR3(), x, y, z);
}
void KelmAudioSource::getVelocity(float& x, float& y, float& z)
{
    Split(Plugin() ? Plugin()->getVelocity() : KELMVECTOR3(), x, y, z);
}
void KelmAudioSource::getDirection(float& x, float& y, float& z)
{
    Split(Plugin() ? Plugin()->getDirection() : KELMVECTOR3(), x, y, z);
}
bool KelmAudioSource::IsValid() const { return Plugin() != nullptr; }
std::string KelmAudioSource::GetName() const { return m_source ? m_source->GetName() : std::string(); }
float KelmAudioSource::GetTotalAudioTime() { return Plugin() ? Plugin()->getTotalAudioTime() : 0.f; }
int KelmAudioSource::GetTotalAudioSize() { return Plugin() ? Plugin()->getTotalAudioSize() : 0; }
float KelmAudioSource::GetCurrentAudioTime() { return Plugin() ? Plugin()->getCurrentAudioTime() : 0.f; }
int KelmAudioSource::GetCurrentAudioPosition() { return Plugin() ? Plugin()->getCurrentAudioPosition() : 0; }

// ---------------------------------------------------------------- KelmAudio

KelmAudioSource KelmAudio::Create(const char* name, const char* file, bool stream)
{
    // Whatever the engine returns is wrapped unchecked, null included, so a script gets a handle
    // in any case and asks it with IsValid.
    return KelmAudioSource(Manager().Create(name, file, stream));
}

KelmAudioSource KelmAudio::Get(const char* name) { return KelmAudioSource(Manager().Get(name)); }

KelmAudioSource KelmAudio::CreateGet(const char* name, const char* file, bool stream)
{
    return KelmAudioSource(Manager().CreateGet(name, file, stream));
}

// Wave sounds and MIDI have separate volumes, so both are set to keep them level. GetVolume reads
// back the audio engine's value.
void KelmAudio::SetVolume(float volume)
{
    Manager().SetGlobalVolume(volume);
    KelmEngine::CMidiMsg::GetSingleton().SetVolumeFloat(volume);
}

float KelmAudio::GetVolume() { return Manager().GetGlobalVolume(); }
void KelmAudio::SetDistanceModel(int model) { Manager().SetDistanceModel(model); }
int KelmAudio::PlayMidiMsg(uint32_t msg) { return (int)KelmEngine::CMidiMsg::GetSingleton().PlayMidiMsg(msg); }

bool KelmAudio::PlayWaveFile(const char* file, int loop)
{
    // A std::string must not be built from a null pointer, so nil becomes the empty name and takes
    // the same way as "".
    const std::string name = file ? file : "";
    // An empty name or the extension "mid" goes to the MIDI player. This way returns true whatever
    // the player does, and the loop argument plays no part in it.
    if (name.empty() || CKelmFile::GetFileExtension(name) == "mid")
    {
        KelmEngine::CMidiMsg::PlayMidiFile(name.c_str());
        return true;
    }
    // Loop counts as on from 1 upwards; 0 and negative values play without looping. The engine
    // answers with a number, and anything from 0 up is taken as success.
    return Manager().PlayWaveFile(name.c_str(), loop > 0) >= 0;
}

bool KelmAudio::PlayWaveFile1(const char* file) { return PlayWaveFile(file, 0); }

bool KelmAudio::StopWaveFile(const char* name, bool immediately)
{
    // The flag becomes the engine's stop mode, 2 for an immediate stop and 1 otherwise. Nil is
    // passed on as the empty name, as in ReleaseWaveFile.
    return Manager().StopWaveFile(name ? name : "", immediately ? 2 : 1) >= 0;
}

// With the name alone the stop is immediate.
bool KelmAudio::StopWaveFile1(const char* name) { return StopWaveFile(name, true); }
bool KelmAudio::ReleaseWaveFile(const char* name) { return Manager().ReleaseWaveFile(name ? name : "") >= 0; }

bool KelmAudio::StartRecording()
{
    // The capture object is made on first use and found again later, so start, stop and save all
    // work on the same one. It can be null, which makes starting return false.
    KelmEngine::IKelmAudioCapture* capture = Manager().CreateGetAudioCapture();
    return capture && capture->beginCapture();
}

void KelmAudio::StopRecording()
{
    if (KelmEngine::IKelmAudioCapture* capture = Manager().CreateGetAudioCapture())
        capture->stopCapture();
}

bool KelmAudio::SaveRecording(const char* path)
{
    // Without a path the capture object is not even asked for, and the one test below covers both
    // failures.
    KelmEngine::IKelmAudioCapture* capture = path ? Manager().CreateGetAudioCapture() : nullptr;
    if (!capture)
        return false;
    // The extension picks the format: "take.wav" and "take.ogg" are written by the capture object
    // with the engine's quality setting, while "take.raw" goes on to the byte copy below.
    const std::string ext = CKelmFile::GetFileExtension(path);
    if (ext == "wav" || ext == "ogg")
        return capture->saveToFile(path, Manager().GetCaptureAudioQuality()) > 0;

    // Any other name gets the raw captured bytes.
    const unsigned int size = capture->getCurrentCapturedAudioSize();
    // With nothing captured the method ends here, before a target file is opened, so no empty file
    // is left behind.
    if (size == 0)
        return false;
    // An empty result means that the path may not be written to, and the recording is not saved.
    // From here on target is used and not the script's own path.
    const std::string target = KelmEngine::ResolveWritableAudioFile(path);
    if (target.empty())
        return false;
    std::vector<char> bytes(size, 0);
    // The copy has to be complete before the file is opened. If 32000 bytes were announced and
    // 31000 arrive, the call returns false and a file already at the target stays as it was.
    if (capture->getCapturedAudio(bytes.data(), size) != size)
        return false;
    CKelmFile file;
    if (!file.OpenFile(target.c_str(), false))
        return false;
    file.write(bytes.data(), (int)bytes.size());
    return file.close();
}

bool KelmAudio::IsAudioEngineEnabled() { return Manager().IsAudioEngineEnabled(); }
void KelmAudio::EnableAudioEngine(bool enable) { Manager().EnableAudioEngine(enable); }

void KelmAudio::RegisterNamespace(lua_State* L)
{
    using namespace luabind;
    typedef KelmAudioSource S;
    // Makes a getter and a setter for one float property out of two member pointers. They are
    // captured by value because luabind calls the lambdas long after this function has returned,
    // when references to get and set would dangle. On an empty handle reading gives 0 and writing
    // does nothing.
    auto floatProperty = [](float (KelmEngine::IKelmAudioSource::*get)() const,
                            void (KelmEngine::IKelmAudioSource::*set)(const float&)) {
        return std::make_pair(
            [get](const S& s) { return s.Plugin() ? (s.Plugin()->*get)() : 0.f; },
            [set](S& s, float v) {
                if (s.Plugin())
                    (s.Plugin()->*set)(v);
            });
    };
    typedef KelmEngine::IKelmAudioSource P;
    // In each pair first is the getter and second the setter, which is how they are handed to
    // property() below.
    const auto minDistance = floatProperty(&P::getMinDistance, &P::setMinDistance);
    const auto maxDistance = floatProperty(&P::getMaxDistance, &P::setMaxDistance);
    const auto rolloff = floatProperty(&P::getRolloffFactor, &P::setRolloffFactor);
    const auto strength = floatProperty(&P::getStrength, &P::setStrength);
    const auto volume = floatProperty(&P::getVolume, &P::setVolume);
    const auto pitch = floatProperty(&P::getPitch, &P::setPitch);
    const auto minVolume = floatProperty(&P::getMinVolume, &P::setMinVolume);
    const auto maxVolume = floatProperty(&P::getMaxVolume, &P::setMaxVolume);
    const auto innerCone = floatProperty(&P::getInnerConeAngle, &P::setInnerConeAngle);
    const auto outerCone = floatProperty(&P::getOuterConeAngle, &P::setOuterConeAngle);
    const auto outerConeVolume = floatProperty(&P::getOuterConeVolume, &P::setOuterConeVolume);

    // Properties given a single function, such as TotalAudioTime, can be read but not assigned. In
    // the position, velocity and direction getters the handle itself is argument 1, so _2 to _4
    // are x, y and z; pure_out_value turns them into results, and a script writes local x, y, z =
    // source:getPosition().
    module(L)
    [
        namespace_("KelmAudio", main_thread_only)
        [
            class_<S>("KelmAudioSource")
                .def(constructor<>())
                .property("MinDistance", minDistance.first, minDistance.second)
                .property("MaxDistance", maxDistance.first, maxDistance.second)
                .property("RolloffFactor", rolloff.first, rolloff.second)
                .property("Strength", strength.first, strength.second)
                .property("Volume", volume.first, volume.second)
                .property("Pitch", pitch.first, pitch.second)
                .property("MinVolume", minVolume.first, minVolume.second)
                .property("MaxVolume", maxVolume.first, maxVolume.second)
                .property("InnerConeAngle", innerCone.first, innerCone.second)
                .property("OuterConeAngle", outerCone.first, outerCone.second)
                .property("OuterConeVolume", outerConeVolume.first, outerConeVolume.second)
                .property("TotalAudioTime", &S::GetTotalAudioTime)
                .property("TotalAudioSize", &S::GetTotalAudioSize)
                .property("CurrentAudioTime", &S::GetCurrentAudioTime)
                .property("CurrentAudioPosition", &S::GetCurrentAudioPosition)
                .property("name", &S::GetName)
                .def("play", &S::play)
                .def("play2d", &S::play2d)
                .def("play3d", &S::play3d)
                .def("pause", &S::pause)
                .def("stop", &S::stop)
                .def("release", &S::release)
                .def("loop", &S::loop)
                .def("move", &S::move)
                .def("seek", &S::seek)
                .def("isPlaying", &S::isPlaying)
                .def("isStopped", &S::isStopped)
                .def("isLooping", &S::isLooping)
                .def("isPaused", &S::isPaused)
                .def("isValid", &S::isValid)
                .def("setPosition", &S::setPosition)
                .def("setVelocity", &S::setVelocity)
                .def("setDirection", &S::setDirection)
                .def("getPosition", &S::getPosition, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
                .def("getVelocity", &S::getVelocity, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
                .def("getDirection", &S::getDirection, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
                .def("IsValid", &S::IsValid),
            def("Create", &KelmAudio::Create),
            def("Get", &KelmAudio::Get),
            def("CreateGet", &KelmAudio::CreateGet),
            def("SetVolume", &KelmAudio::SetVolume),
            def("GetVolume", &KelmAudio::GetVolume),
            def("SetDistanceModel", &KelmAudio::SetDistanceModel),
            def("PlayMidiMsg", &KelmAudio::PlayMidiMsg),
            def("PlayWaveFile", &KelmAudio::PlayWaveFile),
            def("PlayWaveFile", &KelmAudio::PlayWaveFile1),
            def("StopWaveFile", &KelmAudio::StopWaveFile),
            def("StopWaveFile", &KelmAudio::StopWaveFile1),
            def("ReleaseWaveFile", &KelmAudio::ReleaseWaveFile),
            def("StartRecording", &KelmAudio::StartRecording),
            def("StopRecording", &KelmAudio::StopRecording),
            def("SaveRecording", &KelmAudio::SaveRecording)
        ]
    ];
}

// Just hands over the function; the table comes into being when RegisterNamespace is run with a
// scripting state.
void RegisterAudioScriptApi() { SetScriptApiBlock(ScriptApiBlock::Audio, &KelmAudio::RegisterNamespace); }
} // namespace KelmScripting
