#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

/** Measures named stretches of code (ranges): shortest, longest, average and
* average-deviation duration, run count and an optional window of individual
* runs; ReportAll_S writes "perf.txt" in the current working folder. Off by
* default, when a start or stop costs one flag test. Main thread only.
* Used as a scoped object it starts its range when built and stops it when
* destroyed (the name must outlive the object). */
class CProfiler
{
public:
    /** One named range. Times are microseconds of KelmEngine::GetTimeUS. */
    struct Range
    {
        std::vector<std::pair<int64_t, int64_t>> frames; // (stop, start) of recorded runs
        std::string name;
        bool started = false;
        int64_t minimum = 1000000000000LL;
        int64_t maximum = -1000000000000LL;
        int64_t average = 0;
        int64_t deviation = 0;
        int32_t count = 0;
        int32_t startFrame = -1;
        int32_t framesWanted = 0;
        int64_t stopTime = 0;
        int64_t startTime = 0;
    };

    explicit CProfiler(const char* name);
    ~CProfiler();
    CProfiler(const CProfiler&) = delete;
    CProfiler& operator=(const CProfiler&) = delete;

    void Start();
    void Stop();

    static void EnableProfiling_S(bool bEnable);
    static bool IsProfilingEnabled_S();
    static void Start_S(const std::string& name);
    static void Stop_S(const std::string& name);
    /** Prepares a range to record the runs from startFrame, at most frameCount of them. */
    static void ResetRange_S(const std::string& name, int startFrame, int frameCount);
    static void Clear_S(const std::string& name);
    /** Writes "perf.txt" with every range; durations are reported in seconds. */
    static void ReportAll_S();
    /** Same report into a given file (used by tests and tools). */
    static void ReportAll_S(const char* filename);
    /** The range's record, or null. */
    static const Range* GetRange_S(const std::string& name);

private:
    static bool m_bEnableProfiling;
    static std::map<std::string, Range>& Ranges();

    const char* m_name;
};
