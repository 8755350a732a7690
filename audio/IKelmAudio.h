#pragma once
// The interfaces through which the engine drives an audio engine. The engine
// side (CAudioEngine2, CAudioSource2) never calls an audio library directly;
// the audio plug-in implements these over OpenAL.
#include <cstddef>

namespace KelmEngine
{
struct KELMVECTOR3
{
    float x = 0.f, y = 0.f, z = 0.f;
    KELMVECTOR3() = default;
    KELMVECTOR3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

/// Sample format of raw data and of capture: 8-bit mono, 8-bit stereo,
/// 16-bit mono, 16-bit stereo.
enum KelmAudioFormats
{
    EAF_8BIT_MONO = 0,
    EAF_8BIT_STEREO = 1,
    EAF_16BIT_MONO = 2,
    EAF_16BIT_STEREO = 3
};
inline int AudioFormatChannels(int format) { return (format == 1 || format == 3) ? 2 : 1; }
inline int AudioFormatBits(int format) { return format > 1 ? 16 : 8; }

/// Distance-attenuation model code; only passed through.
typedef int KelmAudioDistanceModelEnum;
/// Flags passed with a stop request; only passed through.
typedef int KelmAudioFlagsEnum;

/// Receives the events of one source; called from the audio update thread too.
class IAudioSourceEventHandler
{
public:
    virtual void onUpdate() = 0;
    virtual void onRelease() = 0;
    virtual void onPlay() = 0;
    virtual void onStop() = 0;
    virtual void onPause() = 0;
};

/// One playable sound, created and owned by the audio engine. Hand it back
/// with IKelmAudioEngine::release; never use it after that or after
/// releaseAllSources.
class IKelmAudioSource
{
public:
    virtual bool play() = 0;
    virtual bool play2d(const bool toLoop = false) = 0;
    virtual bool play3d(const KELMVECTOR3& position, const float soundstr = 1.0f, const bool toLoop = false) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void loop(const bool toLoop) = 0;
    virtual bool seek(const float& seconds, bool relative = false) = 0;
    virtual float getTotalAudioTime() = 0;
    virtual int getTotalAudioSize() = 0;
    virtual int getCompressedAudioSize() = 0;
    virtual float getCurrentAudioTime() = 0;
    virtual int getCurrentAudioPosition() = 0;
    virtual int getCurrentCompressedAudioPosition() = 0;
    virtual bool update() = 0;
    virtual bool drop() = 0;
    virtual bool isValid() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isPaused() const = 0;
    virtual bool isStopped() const = 0;
    virtual bool isLooping() const = 0;
    virtual void setPosition(const KELMVECTOR3& position) = 0;
    virtual void setVelocity(const KELMVECTOR3& velocity) = 0;
    virtual void setDirection(const KELMVECTOR3& direction) = 0;
    virtual void setRolloffFactor(const float& rolloff) = 0;
    virtual void setStrength(const float& soundstrength) = 0;
    virtual void setMinDistance(const float& minDistance) = 0;
    virtual void setMaxDistance(const float& maxDistance) = 0;
    virtual void setPitch(const float& pitch) = 0;
    virtual void setVolume(const float& volume) = 0;
    virtual void setMinVolume(const float& minVolume) = 0;
    virtual void setMaxVolume(const float& maxVolume) = 0;
    virtual void setInnerConeAngle(const float& innerAngle) = 0;
    virtual void setOuterConeAngle(const float& outerAngle) = 0;
    virtual void setOuterConeVolume(const float& outerVolume) = 0;
    virtual void setDopplerStrength(const float& dstrength) = 0;
    virtual void setDopplerVelocity(const KELMVECTOR3& dvelocity) = 0;
    virtual void move(const KELMVECTOR3& position) = 0;
    virtual KELMVECTOR3 getPosition() const = 0;
    virtual KELMVECTOR3 getVelocity() const = 0;
    virtual KELMVECTOR3 getDirection() const = 0;
    virtual float getRolloffFactor() const = 0;
    virtual float getStrength() const = 0;
    virtual float getMinDistance() const = 0;
    virtual float getMaxDistance() const = 0;
    virtual float getPitch() const = 0;
    virtual float getVolume() const = 0;
    virtual float getMinVolume() const = 0;
    virtual float getMaxVolume() const = 0;
    virtual float getInnerConeAngle() const = 0;
    virtual float getOuterConeAngle() const = 0;
    virtual float getOuterConeVolume() const = 0;
    virtual float getDopplerStrength() const = 0;
    virtual KELMVECTOR3 getDopplerVelocity() const = 0;
    virtual void registerEventHandler(IAudioSourceEventHandler* handler) = 0;
    virtual void unRegisterAllEventHandlers() = 0;
};

/// What getCapturedAudioBuffer returns; the caller deletes the bytes and the record.
struct KelmAudioCaptureBuffer
{
    char* data = nullptr;
    size_t length = 0;
    ~KelmAudioCaptureBuffer() { delete[] data; }
};

/// The recording device and its captured samples, owned by the audio engine.
class IKelmAudioCapture
{
public:
    virtual void Release() = 0;
    virtual bool initialize(const char* deviceName = nullptr, unsigned int frequency = 22050,
                            KelmAudioFormats format = EAF_16BIT_MONO, unsigned int internalBufferSize = 8192) = 0;
    virtual bool isReady() = 0;
    virtual void updateCaptureBuffer(bool force = false) = 0;
    virtual void shutdown() = 0;
    virtual bool isUpdateThreadRunning() = 0;
    virtual const char* getDeviceName() = 0;
    virtual unsigned int getFrequency() = 0;
    virtual KelmAudioFormats getFormat() = 0;
    virtual unsigned int getInternalBufferSize() = 0;
    virtual unsigned int getSampleSize() = 0;
    virtual bool setDevice(const char* deviceName) = 0;
    virtual bool setFrequency(unsigned int frequency) = 0;
    virtual bool setFormat(KelmAudioFormats format) = 0;
    virtual bool setInternalBufferSize(unsigned int internalBufferSize) = 0;
    virtual bool beginCapture() = 0;
    virtual void stopCapture() = 0;
    virtual unsigned int getCapturedAudio(void* outputBuffer, unsigned int outputBufferSize) = 0;
    virtual KelmAudioCaptureBuffer* getCapturedAudioBuffer() = 0;
    virtual unsigned int getCurrentCapturedAudioSize() = 0;
    virtual const char* getAvailableDeviceName(unsigned int index) = 0;
    virtual unsigned int getAvailableDeviceCount() = 0;
    virtual const char* getDefaultDeviceName() = 0;
    /// Saves what was recorded as ".wav" or ".ogg"; bytes written, 0 on failure.
    virtual int saveToFile(const char* filename, float quality) = 0;
    virtual ~IKelmAudioCapture() = default;
};

/// The audio device and listener; factory and owner of sources and capture.
class IKelmAudioEngine
{
public:
    typedef void (*LogReceiverFunc)(const char* msg);

    virtual void Release() = 0;
    virtual bool initialize(const char* deviceName = 0x0, int outputFrequency = -1, int eaxEffectSlots = 4) = 0;
    virtual void shutDown() = 0;
    virtual void ReservedOperation() = 0;
    virtual IKelmAudioSource* getSoundByName(const char* name) = 0;
    virtual void releaseAllSources() = 0;
    virtual void release(IKelmAudioSource* source) = 0;
    virtual const char* getAvailableDeviceName(unsigned int index) = 0;
    virtual unsigned int getAvailableDeviceCount() = 0;
    virtual const char* getDefaultDeviceName() = 0;
    virtual IKelmAudioSource* create(const char* name, const char* filename, bool stream = false) = 0;
    virtual IKelmAudioSource* createFromMemory(const char* name, const char* data, size_t length, const char* extension) = 0;
    virtual IKelmAudioSource* createFromRaw(const char* name, const char* data, size_t length, unsigned int frequency,
                                            KelmAudioFormats format) = 0;
    virtual void SetDistanceModel(KelmAudioDistanceModelEnum eDistModel) = 0;
    virtual void setPosition(const KELMVECTOR3& pos) = 0;
    virtual void setDirection(const KELMVECTOR3& dir) = 0;
    virtual void setUpVector(const KELMVECTOR3& up) = 0;
    virtual void setVelocity(const KELMVECTOR3& vel) = 0;
    virtual void setMasterVolume(const float& volume) = 0;
    virtual void move(const KELMVECTOR3& pos) = 0;
    virtual KELMVECTOR3 getPosition() const = 0;
    virtual KELMVECTOR3 getDirection() const = 0;
    virtual KELMVECTOR3 getUpVector() const = 0;
    virtual KELMVECTOR3 getVelocity() const = 0;
    virtual float getMasterVolume() const = 0;
    virtual void SetCoordinateSystem(int nLeftHand) = 0;
    virtual IKelmAudioCapture* CreateGetAudioCapture(bool bCreateIfNotExist = true) = 0;
    virtual void registerLogReceiver(LogReceiverFunc receiver) = 0;
    virtual ~IKelmAudioEngine() = default;
};

/// The class id of the audio engine's class descriptor.
constexpr unsigned long long AUDIO_ENGINE_CLASS_ID_A = 0x2b903a29ULL;
constexpr unsigned long long AUDIO_ENGINE_CLASS_ID_B = 0x57e409cfULL;
} // namespace KelmEngine
