/*
 * Shows a finished frame by swapping the SDL window's buffers, after making its GL context current
 * on the calling thread.
 */
#include "renderer/RenderDeviceSDL.h"

#include <SDL.h>

namespace KelmEngine
{
	RenderDeviceSDL::RenderDeviceSDL(void* window, void* context, int width, int height) : m_window(window), m_context(context)
	{
		SetTargetSize(width, height);
	}

	bool RenderDeviceSDL::Present()
	{
		auto* window = static_cast<SDL_Window*>(m_window);
		SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(m_context));
		SDL_GL_SwapWindow(window);
		return true;
	}
}
