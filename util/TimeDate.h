#pragma once

#include <cstdint>
#include <string>

namespace KelmEngine
{
    /** Microseconds since the process's time base (taken by the first clock reading). Wall clock, not monotonic. */
    int64_t GetTimeUS();
    /** Milliseconds since the time base (microseconds / 1000, truncated). */
    int64_t GetTimeMS();

    /** The current local date in a format of "yyyy", "yy", "M(M)", "d(d)" and
    * pass-through "%" directives. Null or empty gives "yyyyMMdd". */
    std::string GetDateFormat(const char* format);
    /** The current local time in a format of "H(H)", "m(m)", "s(s)" and
    * pass-through "%" directives. Null or empty gives "HH:mm:ss".
    * Throws std::runtime_error when the local time cannot be computed. */
    std::string GetTimeFormat(const char* format);

    /** The same conversions on a given local broken-down time (year, 1-based month, ...).
    * Used by the two functions above; handy where a fixed time is needed. */
    std::string FormatDate(const char* format, int year, int month, int day);
    std::string FormatTime(const char* format, int year, int month, int day, int hour, int minute, int second);

    /** Universal time in ISO 8601 basic form ("yyyyMMddTHHmmss[.ffffff]") followed by "-" and a process counter. */
    std::string GenerateUniqueIDByTime();
    /** Whole seconds from 2008-01-01 00:00:00 UTC to now. */
    double GetSysDateTime();

    /** Measures a stretch of time in microseconds since the time base. */
    class CKelmTimeInterval
    {
    public:
        explicit CKelmTimeInterval(bool bStartNow = true);
        void Begin();
        /** Current reading minus the start, as 32-bit microseconds (wraps modulo 2^32). */
        int GetIntervalUS() const;
        /** Logs "CKelmTimeInterval: %d us for %s\n". */
        void Print(const char* name) const;
    private:
        int64_t m_nStart;
    };
}
