#include "qel/runtime/QELTimer.h"

#include "math/NumberCast.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <chrono>

namespace QEL
{
namespace
{
/** A last firing at most this far ahead of the clock makes the timer due. */
constexpr int64_t kAheadWindowMs = 10000000;
} // namespace

uint64_t GetDefaultTickCount()
{
	using namespace std::chrono;
	static const steady_clock::time_point s_start = steady_clock::now();
	return (uint64_t)duration_cast<milliseconds>(steady_clock::now() - s_start).count();
}

int QELTimer::SecondsToPeriod(float seconds)
{
	// single precision on purpose: 0.5 s gives 499 ms
	volatile float ms = seconds / 0.001f;
	return KelmEngine::SaturatingCast<int>(static_cast<float>(ms));
}

QELTimer::QELTimer(const std::string& fileName, const std::string& code, float seconds)
	: m_fileName(fileName), m_code(code), m_period(SecondsToPeriod(seconds))
{
}

void QELTimer::Change(int dueMs, int periodMs, uint64_t nowMs)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_period = periodMs;
	// The last firing lies (period - due) in the past, so the next one is due
	// ms from now; when due exceeds the period it lies ahead of the clock,
	// and CheckDue fires the timer at the next tick.
	m_lastTick = (int64_t)nowMs + (int64_t)(uint32_t)dueMs - (int64_t)(uint32_t)periodMs;
	m_started = true;
}

bool QELTimer::CheckDue(uint64_t nowMs)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	// the period is read as unsigned; elapsed time is a 64-bit count
	const int64_t period = (int64_t)(uint32_t)m_period;
	bool due;
	if (!m_started)
		due = (int64_t)nowMs >= period;
	else if ((int64_t)nowMs < m_lastTick)
		due = (int64_t)nowMs + kAheadWindowMs >= m_lastTick; // a last firing set ahead by Change
	else
		due = (int64_t)nowMs - m_lastTick >= period;
	if (due)
	{
		m_lastTick = (int64_t)nowMs;
		m_started = true;
	}
	return due;
}

bool QELTimer::Tick(const std::shared_ptr<CQELRuntimeState>& state, uint64_t nowMs)
{
	if (nowMs == 0)
		nowMs = state && state->GetRuntime() ? state->GetRuntime()->GetTickCount() : GetDefaultTickCount();
	if (!CheckDue(nowMs))
		return false;
	// fired outside every lock; a full queue or a missing target is not reported
	if (state && state->GetRuntime())
		state->GetRuntime()->QEL_Activate(state, m_fileName.c_str(), m_code.c_str(), (int)m_code.size(), 0, 2, 3);
	return true;
}
} // namespace QEL
