#pragma once
// When a thread that waits for work spins before it sleeps.
#include <chrono>

namespace QEL
{
/** The bounded, self-limiting spin of a thread that takes work as it comes
 * (a state's thread at its message queue, the network I/O thread at its
 * reactor). After work, the thread keeps looking for more, yielding between
 * looks, for up to its window before it sleeps. The next step of a busy
 * exchange (the answer to a request, the next part of a stream) usually
 * comes within that time and is taken at once: waking a sleeping thread
 * costs more than the exchange itself. After kMisses spins in a row that
 * found nothing the thread sleeps at once, until a sleep ends within
 * the window again: sparse traffic costs no spinning.
 *
 * One object per waiting thread; only that thread calls it:
 *
 *     for (;;) {
 *         if (look()) { spin.Found(); continue; }
 *         if (spin.KeepSpinning()) { std::this_thread::yield(); continue; }
 *         spin.Sleeping();
 *         sleep until there is work;
 *         spin.Woken();
 *     } */
class CQELSpinWait
{
public:
	using Clock = std::chrono::steady_clock;
	static constexpr int kMisses = 3;

	explicit CQELSpinWait(std::chrono::microseconds window) : m_window(window) {}

	/** A look found work. */
	void Found()
	{
		// work that a spin waited for pays for spinning; work that follows
		// other work at once says nothing about it
		if (m_spinning)
			m_misses = 0;
		m_spinning = false;
		m_afterWork = true;
	}
	/** A look found nothing: whether to look again (after a yield) rather
	 * than sleep. The window starts at the first look after work that finds
	 * nothing, so that taking work reads no clock. */
	bool KeepSpinning()
	{
		// once spins keep missing, no clock is read either
		return m_misses < kMisses && KeepSpinningAt(Clock::now());
	}
	/** The thread goes to sleep. */
	void Sleeping() { SleepingAt(Clock::now()); }
	/** The thread woke to work. */
	void Woken() { WokenAt(Clock::now()); }

	// The same steps at a given time.
	bool KeepSpinningAt(Clock::time_point now)
	{
		if (m_misses >= kMisses)
			return false;
		if (m_afterWork)
		{
			m_afterWork = false;
			m_windowStart = now;
		}
		if (now - m_windowStart >= m_window)
			return false;
		m_spinning = true;
		return true;
	}
	void SleepingAt(Clock::time_point now)
	{
		// a spin ran (which only happens below kMisses) and found nothing
		if (m_spinning)
			++m_misses;
		m_spinning = false;
		m_sleep = now;
	}
	void WokenAt(Clock::time_point now)
	{
		// a spin would have caught this: spin again
		if (now - m_sleep < m_window)
			m_misses = 0;
		m_afterWork = true;
	}

private:
	std::chrono::microseconds m_window;
	Clock::time_point m_windowStart{};
	Clock::time_point m_sleep{};
	int m_misses = 0;
	// looks have found nothing since the last work
	bool m_spinning = false;
	// no look has found nothing since the last work
	bool m_afterWork = true;
};
} // namespace QEL
