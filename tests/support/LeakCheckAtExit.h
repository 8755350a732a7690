#pragma once

namespace KelmTest
{
	/** Skips LeakSanitizer's check at this process's exit (no effect without it).
	 * For the few GL frame programs in which, under CTest on a loaded machine, the
	 * sanitizer runtime's own tracer (which stops every thread for that check) has
	 * crashed or failed after the tests passed. Every other check stays on. */
	void SkipLeakCheckAtExit();

	/** Runs LeakSanitizer's check now (true without it, or when nothing leaked)
	 * and skips the one at exit: for a GL program whose check at exit the tracer
	 * crashed in, called once the test has freed what it made. */
	bool CheckLeaksNowInsteadOfAtExit();
}
