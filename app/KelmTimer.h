#pragma once

namespace KelmEngine
{
/// The application timer: the application time in seconds, which can be
/// stopped, stepped while stopped, and queried for the time since the last
/// query. All times come from GetTimeUS. Main thread only.
class KelmTimer
{
public:
    KelmTimer() = default;

    void Reset();
    void Start();
    void Stop();
    /// Steps a stopped timer by a tenth of a second.
    void Advance();
    double GetAppTime() const;
    /// The time since the previous call (or Start/Reset), in seconds.
    double GetElapsedTime();
    bool IsStopped() const { return m_bTimerStopped; }

    /// The time now, in seconds since the process's time base.
    static double GetAbsoluteTime();

private:
    double Now() const { return m_bTimerStopped ? m_fStopTime : GetAbsoluteTime(); }

    bool m_bTimerStopped = false;
    double m_fBaseTime = 0;
    double m_fStopTime = 0;
    double m_fLastElapsedTime = 0;
};
} // namespace KelmEngine
