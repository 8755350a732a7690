#pragma once
// One offscreen window with a current GL context (SDL's offscreen driver,
// llvmpipe) for the GL tests.
#include "OpenGLWrapper/GLStateCache.h"
#include "platform/RenderContext.h"
#include "platform/RenderWindowSDL.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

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
		/** SDL unloads the GL libraries with the last window, and the leak
		* checker cannot name the code of an unloaded library, so it cannot tell
		* the driver's own small leaks from the engine's. Keeps them loaded. */
		static void KeepGLDriversLoaded()
		{
			dl_iterate_phdr(
				[](dl_phdr_info* info, size_t, void*) {
					const char* name = info->dlpi_name;
					if (name && (std::strstr(name, "libEGL") || std::strstr(name, "libGL") || std::strstr(name, "_dri.so") ||
									std::strstr(name, "libglapi") || std::strstr(name, "libgallium")))
					{
						// RTLD_NOLOAD: only a library already loaded; the handle is kept for good.
						dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
					}
					return 0;
				},
				nullptr);
		}

		KelmEngine::RenderWindowSDL* m_window = nullptr;
		void* m_context = nullptr;
	};
}
