#pragma once
// One offscreen window with a current GL context (SDL's offscreen driver,
// llvmpipe) for the GL tests.
#include "OpenGLWrapper/GLStateCache.h"
#include "platform/RenderContext.h"
#include "platform/RenderWindowSDL.h"

#include "tests/OpenGLWrapper/GLDriverLibraries.h"

#include <cstdlib>

namespace KelmTest
{
	/** A window and a GL context that stays current while it lives. */
	class OffscreenGL
	{
	public:
		explicit OffscreenGL(int width = 64, int height = 64)
		{
			setenv("SDL_VIDEODRIVER", "offscreen", 1);
			unsetenv("DISPLAY");
			m_window = new KelmEngine::RenderWindowSDL(width, height);
			m_window->addref();
			m_context = KelmEngine::RenderContextSDL::CreateGLContext(m_window, nullptr, nullptr);
			KeepGLDriversLoaded();
		}
		~OffscreenGL()
		{
			// The GL layer's caches describe this context.
			KelmEngine::GL::ClearCache();
			m_window->Release();
		}
		OffscreenGL(const OffscreenGL&) = delete;
		OffscreenGL& operator=(const OffscreenGL&) = delete;

		bool IsValid() const { return m_context != nullptr; }

	private:
		KelmEngine::RenderWindowSDL* m_window = nullptr;
		void* m_context = nullptr;
	};
}
