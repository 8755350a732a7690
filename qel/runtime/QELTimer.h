#pragma once
// A runtime state's timer: every period it activates its file with its code
// text through the runtime's routing, with the owning state as the sender.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace QEL
{
class CQELRuntimeState;

/** Milliseconds since the clock was first read (process-wide, monotonic).
 * 64 bits: the count never wraps however long the process runs. */
uint64_t GetDefaultTickCount();

class QELTimer : public std::enable_shared_from_this<QELTimer>
{
public:
	/** The period is seconds / 0.001 in single precision, truncated (0.5 s -> 499 ms). */
	QELTimer(const std::string& fileName, const std::string& code, float seconds);

	/** The next firing is dueMs after nowMs, then every periodMs; a due time
	 * longer than the period fires at the next tick instead. */
	void Change(int dueMs, int periodMs, uint64_t nowMs);
	/** Fires (activates the file from state) when due at nowMs; true when it fired. */
	bool Tick(const std::shared_ptr<CQELRuntimeState>& state, uint64_t nowMs);
	/** Whether the timer is due at nowMs; marks it fired when it is. */
	bool CheckDue(uint64_t nowMs);

	const std::string& GetFileName() const { return m_fileName; }
	const std::string& GetCode() const { return m_code; }
	int GetPeriod() const { return m_period; }

	static int SecondsToPeriod(float seconds);

private:
	std::string m_fileName;
	std::string m_code;
	int m_period;
	/** Signed: Change may place the last firing ahead of the clock. */
	int64_t m_lastTick = 0;
	/** False until the timer fired or was changed: until then it fires once the clock reaches its period. */
	bool m_started = false;
	std::recursive_mutex m_mutex;
};

typedef std::shared_ptr<QELTimer> QELTimer_ptr;
} // namespace QEL
