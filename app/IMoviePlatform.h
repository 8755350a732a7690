#pragma once

namespace KelmEngine
{
class IAttributeFields;
/// The movie platform as the application's frame and shutdown use it: it is
/// told when each rendered frame begins and ends (a capture reads the finished
/// frame before it is presented) and releases its codec at clean-up. The
/// character layer registers the platform; without one nothing is captured.
class IMoviePlatform
{
public:
    virtual ~IMoviePlatform() = default;
    virtual void BeginCaptureFrame() {}
    /// Called after the frame is drawn and before it is presented.
    virtual void EndCaptureFrame() {}
    /// Releases the movie codec.
    virtual void Cleanup() {}
    /// The eye separation of stereo viewports.
    virtual float GetStereoEyeSeparation() { return 0.06f; }
    /// The object scripts and tools browse in the attribute tree; null when it has none.
    virtual IAttributeFields* GetAttributeObject() { return nullptr; }

    /// Registers the platform (not owned); null removes it.
    static void SetInstance(IMoviePlatform* platform);
    static IMoviePlatform* GetInstance();
};
} // namespace KelmEngine
