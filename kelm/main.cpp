// kelm: the engine executable. The platform shell sets the interface language,
// reads the name="value" pairs of the arguments as the command line, opens
// the 1280 x 720 render window unless servermode="true", runs the application
// object until it ends, and exits with the code a script asked for
// (KelmGlobal.Exit). URL arguments reach scripts as command-line events.
// Shutdown does not wait for ever for a runtime state's thread: one that does
// not stop within a few seconds is left, and the process exits at once.
#include "kelm/EngineLayers.h"
#include "platform/WindowDelegate.h"
#include "qel/runtime/QELRuntime.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define KELM_LEAK_CHECK_AT_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELM_LEAK_CHECK_AT_END 1
#endif
#endif
#ifdef KELM_LEAK_CHECK_AT_END
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv)
{
    if (std::setlocale(LC_ALL, "") == nullptr)
        std::setlocale(LC_ALL, "C.UTF-8");
    KelmEngine::RegisterEngineLayers();
    const int code = KelmEngine::RunShell(argc, argv);
    KelmEngine::UnregisterEngineLayers();
    if (QEL::CQELRuntime::HasAbandonedThreads())
    {
        // A runtime state's thread would not stop (its script is a compiled
        // loop): the process ends now with the code asked for, without the
        // teardown of what that thread may still use (the runtime, the log).
        std::fflush(nullptr);
        std::_Exit(code);
    }
#ifdef KELM_LEAK_CHECK_AT_END
    // Sanitizer builds look for leaks here, while the GL driver's threads are idle: the
    // check the sanitizer makes at exit runs beside the driver's exit handlers, which end
    // those threads, and its tracer can fail there.
    __lsan_do_leak_check();
#endif
    return code;
}
