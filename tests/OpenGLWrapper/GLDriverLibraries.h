#pragma once
// SDL unloads the GL libraries with the last window, and the leak checker
// cannot name the code of an unloaded library, so it cannot tell the GL
// driver's own small leaks (suppressed in tests/lsan.supp) from the engine's.
// GL tests whose context the platform layer did not make call this once a
// context exists; the platform's contexts keep the driver loaded themselves.
#include "OpenGLWrapper/GLDriverLibraries.h"

namespace KelmTest
{
	inline void KeepGLDriversLoaded() { KelmEngine::KeepGLDriverLoaded(); }
}
