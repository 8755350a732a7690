#pragma once

#include "app/IRenderContext.h"

namespace KelmEngine
{
    /** Creates the GL context of the render window (compatibility profile, 32-bit
    * colour, 16-bit depth, double buffered, no stencil, no multisampling) and,
    * through the factory the renderer registers at start-up, the device that
    * draws through it. */
    class RenderContextSDL : public IRenderContext
    {
    public:
        /** Makes the device for an SDL window, its current GL context and the
        * drawable's size in pixels. The device owns neither. */
        typedef IRenderDevice* (*DeviceFactory)(void* sdlWindow, void* glContext, int width, int height);
        static void SetDeviceFactory(DeviceFactory factory);
        static DeviceFactory GetDeviceFactory();

        /** A new context and device for the configuration's window (a RenderWindowSDL);
        * null when the window has no GL surface, no context can be made or no
        * device factory is registered. */
        IRenderDevice* CreateDevice(const RenderConfiguration& config) override;
        /** Nothing to reset on this platform: true. */
        bool ResetDevice(IRenderDevice* device, const RenderConfiguration& config) override { return true; }

        /** A new GL context for the window, made current; its drawable size goes to
        * width and height. Null when the window has no GL surface. The context
        * lives until the process ends. */
        static void* CreateGLContext(IRenderWindow* window, int* width, int* height);
    };
}
