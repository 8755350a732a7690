#pragma once

namespace KelmEngine
{
class IRenderDevice;
class IRenderWindow;

/// What the application hands the rendering context when it creates or resets
/// the device. The desktop context reads the screen size and the window; the
/// first four values are the context's own.
struct RenderConfiguration
{
    bool isWindowed = true;
    int colorFormat = 2;
    int depthFormat = 41;
    int multiSampleType = 0;
    int screenWidth = 1024;
    int screenHeight = 768;
    IRenderWindow* renderWindow = nullptr;
};

/// The GL context of a render window; it creates the render device. The
/// platform shell implements it and registers a factory.
class IRenderContext
{
public:
    virtual ~IRenderContext() = default;
    /// A new device for the configuration's window, or null on failure.
    virtual IRenderDevice* CreateDevice(const RenderConfiguration& config) = 0;
    /// Resets the device after its objects were invalidated; false on failure.
    virtual bool ResetDevice(IRenderDevice* device, const RenderConfiguration& config) = 0;

    typedef IRenderContext* (*Factory)();
    /// A new context from the registered factory; null when none is registered.
    static IRenderContext* Create();
    static void SetFactory(Factory factory);
};
} // namespace KelmEngine
