#include "OpenGLWrapper/GLDriverLibraries.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace KelmEngine
{
	void KeepGLDriverLoaded()
	{
		dl_iterate_phdr(
			[](dl_phdr_info* info, size_t, void*) {
				const char* name = info->dlpi_name;
				if (name && (std::strstr(name, "libEGL") || std::strstr(name, "libGL") || std::strstr(name, "_dri.so") ||
								std::strstr(name, "libglapi") || std::strstr(name, "libgallium")))
				{
					// RTLD_NOLOAD: only a library that is already loaded; the extra reference is kept for good,
					// and RTLD_NODELETE keeps the library mapped even if every reference is dropped.
					dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
				}
				return 0;
			},
			nullptr);
	}

	bool HasCurrentGLContext()
	{
		// Each query is looked up anew: the window layer may load the GL libraries after a first call.
		struct Query { const char* library; const char* function; };
		static const Query queries[] = {
			{"libGLX.so.0", "glXGetCurrentContext"},
			{"libGL.so.1", "glXGetCurrentContext"},
			{"libEGL.so.1", "eglGetCurrentContext"},
		};
		for (const Query& query : queries)
		{
			void* library = dlopen(query.library, RTLD_LAZY | RTLD_NOLOAD);
			if (!library)
				continue;
			using CurrentContext = void* (*)();
			auto current = reinterpret_cast<CurrentContext>(dlsym(library, query.function));
			const bool found = current && current() != nullptr;
			dlclose(library);
			if (found)
				return true;
		}
		return false;
	}
}
