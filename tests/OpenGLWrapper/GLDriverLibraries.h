#pragma once
// SDL unloads the GL libraries with the last window, and the leak checker
// cannot name the code of an unloaded library, so it cannot tell the GL
// driver's own small leaks (suppressed in tests/lsan.supp) from the engine's.
// GL tests call this once a context exists to keep the driver loaded.
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace KelmTest
{
	inline void KeepGLDriversLoaded()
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
}
