#include "app/KelmTimer.h"

#include "util/TimeDate.h"

namespace KelmEngine
{
double KelmTimer::GetAbsoluteTime()
{
    return (double)GetTimeUS() / 1000.0 / 1000.0;
}

void KelmTimer::Start()
{
    const double t = GetAbsoluteTime();
    if (m_bTimerStopped)
        m_fBaseTime += t - m_fStopTime;
    m_fStopTime = 0;
    m_fLastElapsedTime = t;
    m_bTimerStopped = false;
}

void KelmTimer::Stop()
{
    if (!m_bTimerStopped)
    {
        m_fStopTime = GetAbsoluteTime();
        m_bTimerStopped = true;
    }
}

void KelmTimer::Reset()
{
    const double t = Now();
    m_fBaseTime = t;
    m_fLastElapsedTime = t;
    m_fStopTime = 0;
    m_bTimerStopped = false;
}

void KelmTimer::Advance()
{
    m_fStopTime += 0.1;
}

double KelmTimer::GetAppTime() const
{
    return Now() - m_fBaseTime;
}

double KelmTimer::GetElapsedTime()
{
    const double now = Now();
    const double elapsed = now - m_fLastElapsedTime;
    m_fLastElapsedTime = now;
    return elapsed;
}
} // namespace KelmEngine
