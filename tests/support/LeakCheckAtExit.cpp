/*
 * Keeps one flag that LeakSanitizer asks for just before its check at exit; both public functions
 * set it and nothing clears it, so the choice holds for the rest of the process.
 */
#include "tests/support/LeakCheckAtExit.h"

namespace
{
	bool g_skipLeakCheckAtExit = false;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELM_TEST_LEAK_CHECKS 1
#include <sanitizer/lsan_interface.h>
// LeakSanitizer asks this before its check at exit.
extern "C" int __lsan_is_turned_off() { return g_skipLeakCheckAtExit ? 1 : 0; }
#endif
#endif

void KelmTest::SkipLeakCheckAtExit() { g_skipLeakCheckAtExit = true; }

bool KelmTest::CheckLeaksNowInsteadOfAtExit()
{
	g_skipLeakCheckAtExit = true;
#ifdef KELM_TEST_LEAK_CHECKS
	// The recoverable check returns nonzero on leaks and lets the program go on.
	return __lsan_do_recoverable_leak_check() == 0;
#else
	return true;
#endif
}
