#pragma once

namespace KelmTest
{
	/** Skips LeakSanitizer's check at this process's exit (no effect without it).
	 * For the few GL frame programs in which, under CTest on a loaded machine, the
	 * sanitizer runtime's own tracer (which stops every thread for that check) has
	 * crashed or failed after the tests passed. Every other check stays on. */
	void SkipLeakCheckAtExit();
}
