#pragma once

#include "renderer/RenderDeviceOpenGL.h"

namespace KelmEngine
{
	/** The OpenGL device on an SDL window: Present makes the window's context
	* current and swaps. Holds neither the window nor the context. */
	class RenderDeviceSDL : public RenderDeviceOpenGL
	{
	public:
		/** window is the SDL_Window, context its SDL_GLContext; the device starts
		* with the drawable's size as its target size. */
		RenderDeviceSDL(void* window, void* context, int width, int height);

		bool Present() override;
		void* GetGLContext() const { return m_context; }

	private:
		void* m_window;
		void* m_context;
	};
}
