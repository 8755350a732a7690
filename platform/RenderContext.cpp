/*
 * Creates the OpenGL context for an SDL window and hands it to a render device factory registered
 * at run time. SetDeviceFactory must therefore run before CreateDevice, which otherwise logs an
 * error and returns null.
 */
#include "platform/RenderContext.h"

#include "OpenGLWrapper/GLDriverLibraries.h"

#include "platform/RenderWindowSDL.h"
#include "util/Logger.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>

namespace KelmEngine
{
    namespace
    {
        // Null until SetDeviceFactory is called; a later call replaces the earlier factory.
        RenderContextSDL::DeviceFactory g_renderDeviceFactory = nullptr;
    }

    void RenderContextSDL::SetDeviceFactory(DeviceFactory factory) { g_renderDeviceFactory = factory; }
    RenderContextSDL::DeviceFactory RenderContextSDL::GetDeviceFactory() { return g_renderDeviceFactory; }

    void* RenderContextSDL::CreateGLContext(IRenderWindow* window, int* width, int* height)
    {
        // A null window and one of another type both give null here and take the same error path.
        auto* renderWindow = dynamic_cast<RenderWindowSDL*>(window);
        SDL_Window* sdlWindow = renderWindow ? static_cast<SDL_Window*>(renderWindow->GetNativeHandle()) : nullptr;
        if (!sdlWindow)
        {
            CLogger::GetSingleton().WriteFormated("No valid matching OpenGL Pixel Format found\n");
            return nullptr;
        }
        SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
        if (!context)
        {
            CLogger::GetSingleton().WriteFormated("No valid matching OpenGL Pixel Format found\n");
            return nullptr;
        }
        // The context must be current before the GL calls below, which act on the current context.
        SDL_GL_MakeCurrent(sdlWindow, context);
        KeepGLDriverLoaded();
        std::printf("OpenGL version supported by this platform (%s): \n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        // The drawable follows the window's content area, whatever size the configuration asks for.
        int w = 0, h = 0;
        // Measured in pixels, which on a high-DPI display can exceed the window size in screen
        // units.
        SDL_GL_GetDrawableSize(sdlWindow, &w, &h);
        glViewport(0, 0, w, h);
        // Both outputs are optional and are written only on success.
        if (width)
            *width = w;
        if (height)
            *height = h;
        return context;
    }

    IRenderDevice* RenderContextSDL::CreateDevice(const RenderConfiguration& config)
    {
        // Tested first, so no context is created that no device would take.
        if (g_renderDeviceFactory == nullptr)
        {
            CLogger::GetSingleton().WriteFormated("error: no render device is registered\n");
            return nullptr;
        }
        int width = 0, height = 0;
        void* context = CreateGLContext(config.renderWindow, &width, &height);
        if (context == nullptr)
            return nullptr;
        // The unchecked cast relies on CreateGLContext, which returns a context only after its
        // dynamic_cast of the same window succeeded.
        auto* renderWindow = static_cast<RenderWindowSDL*>(config.renderWindow);
        return g_renderDeviceFactory(renderWindow->GetNativeHandle(), context, width, height);
    }
}
