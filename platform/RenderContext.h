#pragma once

#include "app/IRenderContext.h"
#include "app/IRenderDevice.h"

namespace KelmEngine
{
    /** An OpenGL render device bound to the SDL window's GL context; Present swaps
    * the window. The engine's full OpenGL renderer builds on it. Main thread only. */
    class RenderDeviceSDL : public IRenderDevice
    {
    public:
        /** window is the SDL_Window, context its SDL_GLContext. */
        RenderDeviceSDL(void* window, void* context);
        /** Forgets the context without deleting it: it lives until the process ends. */
        ~RenderDeviceSDL() override;

        bool BeginScene() override { return true; }
        void EndScene() override {}
        /** Makes the context current, follows the window's size and swaps. */
        bool Present() override;
        void Flush() override;
        void SetRenderState(int state, unsigned value) override;
        void SetClearColor(const LinearColor& color) override;
        void SetClearDepth(float depth) override;
        void SetClearStencil(int stencil) override;
        void Clear(bool color, bool depth, bool stencil) override;
        void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) override;

        void* GetGLContext() const { return m_context; }

    private:
        void* m_window;
        void* m_context;
    };

    /** Creates the GL context of the render window (compatibility profile, 32-bit
    * colour, 16-bit depth, double buffered, no stencil, no multisampling) and the
    * device that draws through it. */
    class RenderContextSDL : public IRenderContext
    {
    public:
        /** A new context and device for the configuration's window (a RenderWindowSDL);
        * null when the window has no GL surface or no context can be made. */
        IRenderDevice* CreateDevice(const RenderConfiguration& config) override;
        /** Nothing to reset on this platform: true. */
        bool ResetDevice(IRenderDevice* device, const RenderConfiguration& config) override { return true; }
    };
}
