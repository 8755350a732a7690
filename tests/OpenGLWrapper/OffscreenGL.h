#pragma once
// One offscreen window with a current GL context (SDL's offscreen driver,
// llvmpipe) for the GL tests.
#include "platform/RenderContext.h"
#include "platform/RenderWindowSDL.h"

#include <cstdlib>

namespace KelmTest
{
	/** A window and a device whose context stays current while it lives. */
	class OffscreenGL
	{
	public:
		explicit OffscreenGL(int width = 64, int height = 64)
		{
			setenv("SDL_VIDEODRIVER", "offscreen", 1);
			unsetenv("DISPLAY");
			m_window = new KelmEngine::RenderWindowSDL(width, height);
			m_window->addref();
			KelmEngine::RenderConfiguration config;
			config.renderWindow = m_window;
			m_device = m_context.CreateDevice(config);
		}
		~OffscreenGL()
		{
			delete m_device;
			m_window->Release();
		}
		OffscreenGL(const OffscreenGL&) = delete;
		OffscreenGL& operator=(const OffscreenGL&) = delete;

		bool IsValid() const { return m_device != nullptr; }

	private:
		KelmEngine::RenderWindowSDL* m_window = nullptr;
		KelmEngine::RenderContextSDL m_context;
		KelmEngine::IRenderDevice* m_device = nullptr;
	};
}
