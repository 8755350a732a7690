#include "tests/support/LeakCheckAtExit.h"

namespace
{
	bool g_skipLeakCheckAtExit = false;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// LeakSanitizer asks this before its check at exit.
extern "C" int __lsan_is_turned_off() { return g_skipLeakCheckAtExit ? 1 : 0; }
#endif
#endif

void KelmTest::SkipLeakCheckAtExit() { g_skipLeakCheckAtExit = true; }
