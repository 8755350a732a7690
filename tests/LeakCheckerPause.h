#pragma once
// While one of these lives, the leak checker ignores what this thread
// allocates: for calls into a third-party library that sets up process-wide
// state it never frees (OpenCASCADE's STEP session, say), so the test still
// reports the engine's own leaks. Does nothing outside leak-checking builds.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELM_TEST_LEAK_CHECKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KELM_TEST_LEAK_CHECKS)
#define KELM_TEST_LEAK_CHECKS 1
#endif

#ifdef KELM_TEST_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace KelmTest
{
    class LeakCheckerPause
    {
    public:
        LeakCheckerPause()
        {
#ifdef KELM_TEST_LEAK_CHECKS
            __lsan_disable();
#endif
        }
        ~LeakCheckerPause()
        {
#ifdef KELM_TEST_LEAK_CHECKS
            __lsan_enable();
#endif
        }
        LeakCheckerPause(const LeakCheckerPause&) = delete;
        LeakCheckerPause& operator=(const LeakCheckerPause&) = delete;
    };
}
