#pragma once

namespace QEL
{
/** Wakes the loop of the thread that hosts the main-thread states when a
 * message from another thread reaches one of them, so that the loop handles
 * it at once (CQELRuntime::ProcessMainThreadMessages) instead of at the next
 * frame. Filled by the application's main loop; without one, the next frame
 * handles the message. */
class IQELMainThreadWaker
{
public:
	virtual ~IQELMainThreadWaker() = default;
	/** Called on the sending thread, at most once until the loop's next pass;
	 * must not block and must not run scripts itself. */
	virtual void WakeMainThread() = 0;
};
} // namespace QEL
