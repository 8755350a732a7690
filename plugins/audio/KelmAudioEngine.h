#pragma once
// The audio plug-in: IKelmAudioEngine and IKelmAudioSource over the audio
// library (plugins/audiolib), published through AudioEngine_GetClassDesc.
#include "audio/IKelmAudio.h"
#include "plugins/audiolib/AudioManager.h"

#include <map>
#include <string>
#include <vector>

namespace KelmEngine
{
class ClassDescriptor;
class CKelmAudioCapture;

/// Converts between the engine's and the library's coordinates: z changes
/// sign unless the coordinate-system setting is 1.
KELMVECTOR3 FixCoordinate(const KELMVECTOR3& v);

/// Wraps one library source; the library manager owns the source, the
/// plug-in engine owns the wrapper.
class CKelmAudioSource : public IKelmAudioSource, public AudioLib::ISourceEventHandler
{
public:
    explicit CKelmAudioSource(AudioLib::AudioSource* source) : m_source(source) {}

    bool play() override;
    bool play2d(const bool toLoop) override;
    bool play3d(const KELMVECTOR3& position, const float soundstr, const bool toLoop) override;
    void pause() override;
    void stop() override;
    void loop(const bool toLoop) override;
    bool seek(const float& seconds, bool relative) override;
    float getTotalAudioTime() override;
    int getTotalAudioSize() override;
    int getCompressedAudioSize() override;
    float getCurrentAudioTime() override;
    int getCurrentAudioPosition() override;
    int getCurrentCompressedAudioPosition() override;
    bool update() override;
    bool drop() override;
    bool isValid() const override;
    bool isPlaying() const override;
    bool isPaused() const override;
    bool isStopped() const override;
    bool isLooping() const override;
    void setPosition(const KELMVECTOR3& position) override;
    void setVelocity(const KELMVECTOR3& velocity) override;
    void setDirection(const KELMVECTOR3& direction) override;
    void setRolloffFactor(const float& rolloff) override;
    void setStrength(const float& soundstrength) override;
    void setMinDistance(const float& minDistance) override;
    void setMaxDistance(const float& maxDistance) override;
    void setPitch(const float& pitch) override;
    void setVolume(const float& volume) override;
    void setMinVolume(const float& minVolume) override;
    void setMaxVolume(const float& maxVolume) override;
    void setInnerConeAngle(const float& innerAngle) override;
    void setOuterConeAngle(const float& outerAngle) override;
    void setOuterConeVolume(const float& outerVolume) override;
    void setDopplerStrength(const float& dstrength) override;
    void setDopplerVelocity(const KELMVECTOR3& dvelocity) override;
    void move(const KELMVECTOR3& position) override;
    KELMVECTOR3 getPosition() const override;
    KELMVECTOR3 getVelocity() const override;
    KELMVECTOR3 getDirection() const override;
    float getRolloffFactor() const override;
    float getStrength() const override;
    float getMinDistance() const override;
    float getMaxDistance() const override;
    float getPitch() const override;
    float getVolume() const override;
    float getMinVolume() const override;
    float getMaxVolume() const override;
    float getInnerConeAngle() const override;
    float getOuterConeAngle() const override;
    float getOuterConeVolume() const override;
    float getDopplerStrength() const override;
    KELMVECTOR3 getDopplerVelocity() const override;
    void registerEventHandler(IAudioSourceEventHandler* handler) override;
    void unRegisterAllEventHandlers() override;

    void onUpdate() override;
    void onRelease() override;
    void onPlay() override;
    void onStop() override;
    void onPause() override;

    AudioLib::AudioSource* GetLibrarySource() const { return m_source; }

private:
    void Forward(void (IAudioSourceEventHandler::*event)());

    AudioLib::AudioSource* m_source;
    IAudioSourceEventHandler* m_handler = nullptr;
};

class CKelmAudioEngine : public IKelmAudioEngine
{
public:
    CKelmAudioEngine();
    ~CKelmAudioEngine() override;

    void Release() override { delete this; }
    bool initialize(const char* deviceName, int outputFrequency, int eaxEffectSlots) override;
    void shutDown() override;
    void ReservedOperation() override {}
    IKelmAudioSource* getSoundByName(const char* name) override { return nullptr; }
    void releaseAllSources() override;
    void release(IKelmAudioSource* source) override;
    const char* getAvailableDeviceName(unsigned int index) override;
    unsigned int getAvailableDeviceCount() override;
    const char* getDefaultDeviceName() override;
    /// A source over a file on the disk, opened through the path resolver (a relative name
    /// lies in the writable folder) and read through its descriptor only.
    IKelmAudioSource* create(const char* name, const char* filename, bool stream) override;
    IKelmAudioSource* createFromMemory(const char* name, const char* data, size_t length, const char* extension) override;
    IKelmAudioSource* createFromRaw(const char* name, const char* data, size_t length, unsigned int frequency,
                                    KelmAudioFormats format) override;
    void SetDistanceModel(KelmAudioDistanceModelEnum eDistModel) override {}
    void setPosition(const KELMVECTOR3& pos) override;
    void setDirection(const KELMVECTOR3& dir) override;
    void setUpVector(const KELMVECTOR3& up) override;
    void setVelocity(const KELMVECTOR3& vel) override;
    void setMasterVolume(const float& volume) override;
    void move(const KELMVECTOR3& pos) override;
    KELMVECTOR3 getPosition() const override;
    KELMVECTOR3 getDirection() const override;
    KELMVECTOR3 getUpVector() const override;
    KELMVECTOR3 getVelocity() const override;
    float getMasterVolume() const override;
    void SetCoordinateSystem(int nLeftHand) override;
    IKelmAudioCapture* CreateGetAudioCapture(bool bCreateIfNotExist) override;
    void registerLogReceiver(LogReceiverFunc receiver) override;

    /// For tests: opens OpenAL Soft's loopback device in place of a real one.
    bool initializeLoopback(int frequency) { return m_manager->initializeLoopback(frequency); }
    /// For tests: renders the mix as 16-bit stereo frames.
    bool renderLoopback(short* output, int frames) { return m_manager->renderLoopback(output, frames); }
    AudioLib::AudioManager* GetManager() const { return m_manager; }

private:
    /// Stores a new wrapper of the library source under the name; null for none.
    IKelmAudioSource* Track(const char* name, AudioLib::AudioSource* source);
    void DeleteWrappers();

    AudioLib::AudioManager* m_manager = nullptr;
    AudioLib::IAudioPlugin* m_mp3Plugin = nullptr;
    AudioLib::DeviceList* m_devices = nullptr;
    std::map<std::string, CKelmAudioSource*> m_sources;
    /// Wrappers a later one of the same name replaced in m_sources; release() of one frees it.
    std::vector<CKelmAudioSource*> m_untracked;
    CKelmAudioCapture* m_capture = nullptr;
};

/// The audio engine's class descriptor (one, function-static).
ClassDescriptor* AudioEngine_GetClassDesc();
} // namespace KelmEngine
