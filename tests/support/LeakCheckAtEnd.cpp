// In the leak-checking builds every test program looks for leaks once its tests
// have run, still inside main: the check the sanitizer makes at exit runs beside
// the exit handlers of the libraries the program loaded (the GL driver ends its
// threads there), and under load its tracer has crashed in them after every test
// had passed. A program that turns the check off (LeakCheckAtExit.h) keeps it off.
#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>

// defined only by programs that turn the check off
#pragma weak __lsan_is_turned_off

namespace
{
	class LeakCheckAtEnd : public ::testing::Environment
	{
	public:
		void TearDown() override
		{
			if (!__lsan_is_turned_off || !__lsan_is_turned_off())
				__lsan_do_leak_check();
		}
	};

	::testing::Environment* const g_leakCheckAtEnd = ::testing::AddGlobalTestEnvironment(new LeakCheckAtEnd);
}
#endif
#endif
