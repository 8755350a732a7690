#pragma once
#include <string>

namespace KelmEngine
{
class IAttributeFields;
/// The engine-side audio manager as the application and the settings object
/// use it. The audio subsystem registers its instance; without one audio does
/// not start and reports no devices.
class IAudioEngine
{
public:
    virtual ~IAudioEngine() = default;
    /// Starts the audio plug-in's engine; 0 on success.
    virtual int InitAudioEngine() = 0;
    virtual void Update() {}
    virtual void CleanupAudioEngine() {}
    /// Restarts audio on the named output device (empty: the first available).
    virtual void ResetAudioDevice(const std::string& deviceName) {}
    virtual int GetDeviceCount() { return 0; }
    virtual std::string GetDeviceName(int index) { return std::string(); }

    /// The object scripts and tools browse in the attribute tree; null when it has none.
    virtual IAttributeFields* GetAttributeObject() { return nullptr; }

    /// Registers the audio manager (not owned); null removes it.
    static void SetInstance(IAudioEngine* engine);
    static IAudioEngine* GetInstance();
};
} // namespace KelmEngine
