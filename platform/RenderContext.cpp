#include "platform/RenderContext.h"

#include "OpenGLWrapper/GLStateCache.h"
#include "math/Color.h"
#include "platform/RenderWindowSDL.h"
#include "util/Logger.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>

namespace KelmEngine
{
    RenderDeviceSDL::RenderDeviceSDL(void* window, void* context) : m_window(window), m_context(context) {}

    RenderDeviceSDL::~RenderDeviceSDL()
    {
        // The GL state cache describes this device's context, which goes away.
        GL::ClearCache();
        m_context = nullptr;
    }

    bool RenderDeviceSDL::Present()
    {
        auto* window = static_cast<SDL_Window*>(m_window);
        SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(m_context));
        SDL_GL_SwapWindow(window);
        return true;
    }

    void RenderDeviceSDL::Flush()
    {
        glFlush();
    }

    void RenderDeviceSDL::SetRenderState(int state, unsigned value)
    {
        switch (state)
        {
        case RS_ZENABLE:
            value ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            break;
        case RS_ZWRITEENABLE:
            glDepthMask(value ? GL_TRUE : GL_FALSE);
            break;
        case RS_CULLMODE:
            // 1 none, 2 clockwise, 3 counter-clockwise
            if (value == 1)
                glDisable(GL_CULL_FACE);
            else
            {
                glEnable(GL_CULL_FACE);
                glFrontFace(value == 2 ? GL_CCW : GL_CW);
            }
            break;
        case RS_ZFUNC:
        {
            static const GLenum funcs[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
            if (value < sizeof(funcs) / sizeof(funcs[0]))
                glDepthFunc(funcs[value]);
            break;
        }
        default:
            break;
        }
    }

    void RenderDeviceSDL::SetClearColor(const LinearColor& color)
    {
        glClearColor(color.r, color.g, color.b, color.a);
    }

    void RenderDeviceSDL::SetClearDepth(float depth)
    {
        glClearDepth(depth);
    }

    void RenderDeviceSDL::SetClearStencil(int stencil)
    {
        glClearStencil(stencil);
    }

    void RenderDeviceSDL::Clear(bool color, bool depth, bool stencil)
    {
        GLbitfield mask = 0;
        if (color)
            mask |= GL_COLOR_BUFFER_BIT;
        if (depth)
            mask |= GL_DEPTH_BUFFER_BIT;
        if (stencil)
            mask |= GL_STENCIL_BUFFER_BIT;
        if (mask)
            glClear(mask);
    }

    void RenderDeviceSDL::SetViewport(int x, int y, int width, int height, float minZ, float maxZ)
    {
        glViewport(x, y, width, height);
        glDepthRange(minZ, maxZ);
    }

    IRenderDevice* RenderContextSDL::CreateDevice(const RenderConfiguration& config)
    {
        auto* renderWindow = dynamic_cast<RenderWindowSDL*>(config.renderWindow);
        SDL_Window* window = renderWindow ? static_cast<SDL_Window*>(renderWindow->GetNativeHandle()) : nullptr;
        if (!window)
        {
            CLogger::GetSingleton().WriteFormated("No valid matching OpenGL Pixel Format found\n");
            return nullptr;
        }
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context)
        {
            CLogger::GetSingleton().WriteFormated("No valid matching OpenGL Pixel Format found\n");
            return nullptr;
        }
        SDL_GL_MakeCurrent(window, context);
        std::printf("OpenGL version supported by this platform (%s): \n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        // The drawable follows the window's content area, whatever size the configuration asks for.
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        glViewport(0, 0, w, h);
        return new RenderDeviceSDL(window, context);
    }
}
